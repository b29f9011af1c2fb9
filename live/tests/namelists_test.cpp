// The live windows' unit lists while units change with the window open: the
// GPS window's unit list and the APRS window's unit pool show the names as they
// are, and the pool follows its units.
#include "live/tests/livefixture.h"

#include "live/ui/aprswindow.h"
#include "live/ui/gpswindow.h"
#include "testing/namelists_check.h"

#include <memory>

namespace {

TEST_F(LiveFeed, UnitPickersShowNamesAsTheyAreAfterARename)
{
    struct Case {
        const char* window;
        std::function<std::unique_ptr<QWidget>()> open;
    };
    const Case cases[] = {
        {"frmGPS", [] { return std::unique_ptr<QWidget>(new frmGPS); }},
        {"frmAPRS", [] { return std::unique_ptr<QWidget>(new frmAPRS); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        ClearUnits();
        Units(2).name = FixedText(QStringLiteral("Bravo"), kUnitNameLength);
        std::unique_ptr<QWidget> w = c.open();
        const testsupport::RenameSeen seen = testsupport::RenameAndLook(
            w.get(), "Bravo", "Браво", [] { Units(2).name = FixedText(QStringLiteral("Браво"), kUnitNameLength); });
        EXPECT_EQ(seen.entries, 1);
        EXPECT_TRUE(seen.stale.isEmpty()) << seen.stale.join(" | ").toStdString();
    }
}

}  // namespace

namespace {

// The APRS window's unit pool while units are added, deleted, renamed or
// renumbered: a row per unit; a unit in the pool stays in it wherever its number
// goes, a unit added at the end joins the pool that runs to the last unit, and
// the pool start the window keeps is the unit ticked first.
TEST_F(LiveFeed, AprsPoolFollowsTheUnitsAsTheyAre)
{
    const QStringList names = {"Alpha", "Bravo", "Charlie", "Delta"};
    for (const testsupport::UnitsChange& c : testsupport::UnitsChanges(3, "Чарлі", 2, 1, 2)) {
        SCOPED_TRACE(c.what);
        InitNetData(1, 4, 1);
        for (int u = 1; u <= 4; ++u)
            Units(u).name = FixedText(names[u - 1], kUnitNameLength);
        AprsSettings.AprsMinUnit = 3;
        frmAPRS w;
        ASSERT_EQ(w.PendingMinUnit, 3);
        const QStringList wrong = testsupport::ChangeAndLookAtMarks(
            w.List2, c, [](int u, std::optional<bool> before) { return before ? *before : u >= 3; });
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join(" | ").toStdString();
        int first = 0;
        for (int u = Units.Upper(); u >= 1; --u)
            if (u <= w.List2->count() && w.List2->item(u - 1)->checkState() == Qt::Checked)
                first = u;
        EXPECT_EQ(w.PendingMinUnit, first);
    }
}

}  // namespace
