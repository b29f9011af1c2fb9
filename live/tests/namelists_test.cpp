// The live windows' unit pickers after a rename made while they are open: the
// GPS window's unit list and the APRS window's unit pool show the new name.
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
