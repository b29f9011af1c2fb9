// Two small bindings of the program: the start-up's read-out of the map centre, and
// the interference plot's interfering unit following its unit when the unit window
// arranges the units.
#include "app/ovxukr/binding.h"
#include "shell/tests/shell_fixture.h"

#include "coverage/plots/coveragestate.h"
#include "editors/units/ui/frmunit.h"
#include "editors/units/ui/unitwindows.h"
#include "editors/units/unitarrange.h"
#include "network/netmodel.h"
#include "terrain/ui/cursorinfo_ui.h"

#include <QAction>

namespace {

// Runs each test on a shell with the main program's bindings on top. The base set-up comes first,
// and the tests call Start themselves, so each can prepare its globals before or after it.
class ProgramBindings : public ShellRun {
protected:
    void SetUp() override
    {
        ShellRun::SetUp();
        BindMainProgram();
    }
    void TearDown() override
    {
        // The hook and IntfUnit are globals that outlive the fixture, so a value left here would
        // reach the next test.
        UnitWindowOpenedHook = nullptr;
        IntfUnit = 3;
        ShellRun::TearDown();
    }
};

// Reads either decimal mark: "12,5" and "12.5" both give 12.5. Text that is no number gives 0,
// which neither expected coordinate equals.
double Number(QString text)
{
    return text.replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble();
}

}  // namespace

TEST_F(ProgramBindings, StartShowsTheMapCentreReadout)
{
    SetRegistry("HomeLat", "12.5");
    SetRegistry("HomeLon", "-33.25");
    // Emptied so that only this start can supply the numbers.
    LastDecLat.clear();
    LastDecLon.clear();
    ASSERT_EQ(Start(), 0);
    EXPECT_DOUBLE_EQ(Number(LastDecLat), 12.5) << LastDecLat.toStdString();
    EXPECT_DOUBLE_EQ(Number(LastDecLon), -33.25) << LastDecLon.toStdString();
}

TEST_F(ProgramBindings, SortingTheUnitsRenumbersTheInterferingUnit)
{
    ASSERT_EQ(Start(), 0);
    InitNetData(1, 3, 1);
    Units(1).name = QStringLiteral("Charlie").leftJustified(20);
    Units(2).name = QStringLiteral("Alpha").leftJustified(20);
    Units(3).name = QStringLiteral("Bravo").leftJustified(20);
    IntfUnit = 1;  // Charlie
    // Sorting gives Alpha, Bravo, Charlie: Charlie moves from 1 to 3, and IntfUnit must move with
    // it.
    UnitWindowOpenedHook = [](frmUnit* w) { w->ArrangeUnits(unitarrange::Sort); };
    MainForm->MenuAction(QStringLiteral("mnuFileUnit"))->trigger();
    ASSERT_EQ(Units(3).name.trimmed(), QStringLiteral("Charlie"));
    EXPECT_EQ(IntfUnit, 3);
}
