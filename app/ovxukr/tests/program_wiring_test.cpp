// The main program's own binding, started offscreen: every hook slot a built feature
// needs is assigned, every command of the toolbar and the menus has one handler.
#include "app/ovxukr/binding.h"
#include "shell/tests/shell_fixture.h"

#include "picture/ui/picwindow.h"
#include "platform/hookslot.h"
#include "runtime/wiring.h"

class ProgramWiring : public ShellRun {
protected:
    void SetUp() override
    {
        ShellRun::SetUp();
        BindMainProgram();
    }
};

TEST_F(ProgramWiring, TheMainProgramLeavesNothingUnwired)
{
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(MainForm);
    const QStringList problems = WiringProblems(ProgramCommandNames());
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(CheckProgramWiring(), 0);
}

// The check is not blind: a required slot left unassigned (a planted one, or one of
// the program's own whose Bind… line is gone) and a command registered twice fail it.
TEST_F(ProgramWiring, PlantedFaultsFailTheCheck)
{
    ASSERT_EQ(Start(), 0);
    Hook<void()> planted{"ProgramWiringTest.planted"};
    const auto savedCursor = PictureCursorPosition;
    PictureCursorPosition = nullptr;
    MainCommandHooks.try_emplace(QStringLiteral("mnuFileNewNet_Click"), [](int) {});
    const QStringList problems = WiringProblems(ProgramCommandNames());
    PictureCursorPosition = savedCursor;
    EXPECT_TRUE(problems.contains(QStringLiteral("app/ovxukr/tests: hook ProgramWiringTest.planted is not assigned")))
        << problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(problems.contains(QStringLiteral("picture/ui: hook PictureCursorPosition is not assigned")));
    EXPECT_TRUE(problems.contains(QStringLiteral("command mnuFileNewNet_Click is registered twice")));
    EXPECT_EQ(problems.size(), 3) << problems.join(QLatin1Char('\n')).toStdString();
}
