// The coverage windows' unit and net lists after a rename made while they are
// open: every entry that showed the old name shows the new one.
#include "coverage/plots/ui/tests/dialogproject.h"

#include "coverage/plots/ui/frmcoverage.h"
#include "coverage/plots/ui/frmhorizon.h"
#include "coverage/plots/ui/frminterference.h"
#include "coverage/plots/ui/frmvisual.h"

#include <gtest/gtest.h>

namespace {

TEST(CoverageWindowNames, ListsShowNamesAsTheyAreAfterARename)
{
    ExpectNamesAsTheyAreAfterRenames({
        {"frmCoverage", true,
         [] {
             PlotUnits = {1, 2, 1};
             return std::unique_ptr<QWidget>(new frmCoverage);
         }},
        {"frmVisual", false, [] { return std::unique_ptr<QWidget>(new frmVisual); }},
        {"frmHorizon", false, [] { return std::unique_ptr<QWidget>(new frmHorizon); }},
        {"frmInterference", true,
         [] {
             DialogProject::Member(1, 3, 1);   // Hill, Tower and Car share Net 1
             auto* w = new frmInterference;
             for (int i = 0; i < 3; ++i)
                 w->Combo1[size_t(i)]->setCurrentIndex(i);
             return std::unique_ptr<QWidget>(w);
         }},
    });
}

}  // namespace
