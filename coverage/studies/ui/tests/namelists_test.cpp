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

namespace {

// The combined coverage's station list while units are added, deleted, renamed
// or renumbered with the window open: a row per unit, each choice staying with
// its unit, a unit added chosen as its selection on the pictures is; the
// selection the window stores is exactly the chosen units.
TEST(StudyWindowNames, CombinedStationChoiceFollowsTheUnitsAsTheyAre)
{
    for (const testsupport::UnitsChange& c : testsupport::UnitsChanges(2, "Вежа", 2, 1, 3)) {
        SCOPED_TRACE(c.what);
        DialogProject p;
        UnitSelected(1) = 1;   // Hill selected on the pictures
        frmCombine w;
        w.List1->item(1)->setSelected(true);   // Tower chosen here
        const testsupport::MarksSeen seen = testsupport::ChangeAndLookAtMarks(
            w.List1, c, [](int u, std::optional<bool> before) {
                return before ? *before : (UnitSelected.Get(u) & 1) != 0;
            });
        EXPECT_TRUE(seen.wrong.isEmpty()) << seen.wrong.join(" | ").toStdString();
        w.Command8->click();
        for (int u = 1; u <= Units.Upper(); ++u)
            EXPECT_EQ((UnitSelected(u) & 1) != 0, bool(seen.marked[size_t(u - 1)]))
                << Units(u).name.trimmed().toStdString();
    }
}

}  // namespace
