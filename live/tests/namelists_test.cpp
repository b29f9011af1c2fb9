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
// renumbered: a row per unit; the pool runs from its first unit (Charlie, ticked
// first) to the last unit wherever Charlie's number goes, a unit added at the end
// joins it, and the pool start the window keeps is Charlie's number.
TEST_F(LiveFeed, AprsPoolFollowsTheUnitsAsTheyAre)
{
    const QStringList names = {"Alpha", "Bravo", "Charlie", "Delta"};
    for (const testsupport::UnitsChange& c : testsupport::UnitsChanges(3, "Чарлі", 2, 2, 3)) {
        SCOPED_TRACE(c.what);
        InitNetData(1, 4, 1);
        for (int u = 1; u <= 4; ++u)
            Units(u).name = FixedText(names[u - 1], kUnitNameLength);
        AprsSettings.AprsMinUnit = 3;
        frmAPRS w;
        ASSERT_EQ(w.PendingMinUnit, 3);
        const auto start = [] {
            for (int u = 1; u <= Units.Upper(); ++u)
                if (Units(u).name.trimmed() == "Charlie" || Units(u).name.trimmed() == "Чарлі")
                    return u;
            return 0;
        };
        const testsupport::MarksSeen seen = testsupport::ChangeAndLookAtMarks(
            w.List2, c, [&start](int u, std::optional<bool>) { return u >= start(); });
        EXPECT_TRUE(seen.wrong.isEmpty()) << seen.wrong.join(" | ").toStdString();
        EXPECT_EQ(w.PendingMinUnit, start());
    }
}

}  // namespace
