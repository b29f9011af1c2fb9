// The study windows' unit and net lists after a rename made while they are open:
// every entry that showed the old name shows the new one.
#include "coverage/plots/ui/tests/dialogproject.h"

#include "coverage/studies/ui/frmbestsites.h"
#include "coverage/studies/ui/frmcombine.h"
#include "coverage/studies/ui/frmfresnel.h"
#include "coverage/studies/ui/frmhaat.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace {

// The central unit Hill and the mobile unit Tower chosen: the net list shows
// the net they share.
template <class Window>
std::unique_ptr<QWidget> WithUnitsChosen()
{
    auto* w = new Window;
    w->Combo2[0]->setCurrentIndex(0);
    w->Combo2[1]->setCurrentIndex(1);
    return std::unique_ptr<QWidget>(w);
}

TEST(StudyWindowNames, ListsShowNamesAsTheyAreAfterARename)
{
    ExpectNamesAsTheyAreAfterRenames({
        {"frmBestSites", true, [] { return WithUnitsChosen<frmBestSites>(); }},
        {"frmFresnel", true, [] { return WithUnitsChosen<frmFresnel>(); }},
        {"frmCombine", true, [] { return std::unique_ptr<QWidget>(new frmCombine); }},
        {"frmHaat", false, [] { return std::unique_ptr<QWidget>(new frmHaat); }},
    });
}

}  // namespace
