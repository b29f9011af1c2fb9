// The start-up wiring check: unassigned hook slots of built features, and commands
// without a handler that are not on the "not built yet" list.
#include "shell/menutable.h"
#include "runtime/commandindex.h"
#include "runtime/wiring.h"
#include "platform/hookslot.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <functional>

namespace {
bool Lists(const QStringList& problems, const QString& name)
{
    for (const QString& p : problems)
        if (p.contains(QStringLiteral(" ") + name + QStringLiteral(" ")))
            return true;
    return false;
}
}  // namespace

TEST(Wiring, ListsUnassignedRequiredSlotsFromTheRegistry)
{
    Hook<void()> set{"WiringTest.set"};
    Hook<void()> unset{"WiringTest.unset"};
    Hook<int(int)> seam{"WiringTest.seam", HookNeed::TestSeam};
    set = [] {};
    QStringList problems = UnassignedHooks();
    EXPECT_FALSE(Lists(problems, "WiringTest.set"));
    EXPECT_FALSE(Lists(problems, "WiringTest.seam"));
    EXPECT_TRUE(problems.contains(QStringLiteral("shell/tests: hook WiringTest.unset is not assigned")))
        << problems.join('\n').toStdString();
    unset = [] {};
    EXPECT_FALSE(Lists(UnassignedHooks(), "WiringTest.unset"));
    // A slot that is gone leaves the registry.
    {
        Hook<void()> gone{"WiringTest.gone"};
        EXPECT_TRUE(Lists(UnassignedHooks(), "WiringTest.gone"));
    }
    EXPECT_FALSE(Lists(UnassignedHooks(), "WiringTest.gone"));
}

// Tests save a record of slots and restore it: copies must not register, and a restore
// must bring back exactly the function (or the emptiness) saved, even through a
// std::function.
TEST(Wiring, SavedCopiesOfSlotsDoNotRegisterAndRestoreExactly)
{
    struct Record {
        Hook<int(int)> twice{"WiringTest.Record.twice"};
        Hook<void(float&)> fill{"WiringTest.Record.fill"};
    } record;
    const size_t before = RegisteredHookSlots().size();
    record.twice = [](int x) { return 2 * x; };
    const Record saved = record;
    std::function<void(float&)> keptFill = record.fill;
    EXPECT_EQ(RegisteredHookSlots().size(), before);
    record.twice = nullptr;
    record.fill = [](float& v) { v = 1; };
    record = saved;
    record.fill = keptFill;
    ASSERT_TRUE(record.twice);
    EXPECT_EQ(record.twice(21), 42);
    EXPECT_FALSE(record.fill);   // empty before, empty again (not a wrapper around a copy)
    EXPECT_TRUE(record.fill == nullptr);
    EXPECT_EQ(RegisteredHookSlots().size(), before);
    const auto registered = RegisteredHookSlots();
    const auto it = std::find_if(registered.begin(), registered.end(),
                                 [](const HookSlotInfo& s) { return s.name == "WiringTest.Record.twice"; });
    ASSERT_NE(it, registered.end());
    EXPECT_EQ(it->owner, "shell/tests");
    EXPECT_TRUE(it->assigned);
}

TEST(Wiring, ReportsACommandRegisteredTwice)
{
    const auto saved = MainCommandHooks;
    MainCommandHooks.clear();
    int ran = 0;
    MainCommandHooks.try_emplace(QStringLiteral("mnuFileNewNet_Click"), [&](int) { ran = 1; });
    EXPECT_TRUE(CommandsRegisteredTwice().isEmpty());
    MainCommandHooks.try_emplace(QStringLiteral("mnuFileNewNet_Click"), [&](int) { ran = 2; });
    MainCommandHooks.try_emplace(QStringLiteral("mnuFileNewNet_Click"), [&](int) { ran = 3; });
    EXPECT_EQ(CommandsRegisteredTwice(), QStringList{"command mnuFileNewNet_Click is registered twice"});
    EXPECT_TRUE(WiringProblems({}).contains(QStringLiteral("command mnuFileNewNet_Click is registered twice")));
    RunMainCommand(QStringLiteral("mnuFileNewNet_Click"));
    EXPECT_EQ(ran, 1);   // the first handler stays
    MainCommandHooks.clear();
    EXPECT_TRUE(CommandsRegisteredTwice().isEmpty());
    MainCommandHooks = saved;
}

TEST(Wiring, ListsCommandsWithoutAHandlerOnce)
{
    const auto saved = MainCommandHooks;
    MainCommandHooks.clear();
    MainCommandHooks[QStringLiteral("mnuFileOpenNet_Click")] = [](int) {};
    const QStringList names = {"mnuFileOpenNet_Click", "mnuCov_Click", "mnuCov_Click", "mnuGPS_Click", ""};
    EXPECT_EQ(UnhandledCommands(names, {"mnuGPS_Click"}), QStringList{"mnuCov_Click"});
    MainCommandHooks = saved;
}

TEST(Wiring, ToolbarNamesAndTheNotBuiltListAgree)
{
    const QStringList toolbar = ToolbarCommandNames();
    EXPECT_FALSE(toolbar.contains(QString()));
    EXPECT_FALSE(toolbar.contains(QStringLiteral("mnuStop_Click")));   // the window runs Stop itself
    EXPECT_EQ(toolbar.count(QStringLiteral("mnuCov_Click")), 1);
    // Every name on the "not built yet" list is a real command name: a toolbar
    // button's or a menu item's.
    const QStringList menus = MenuHandlerNames();
    for (const QString& n : NotBuiltYetCommands())
        EXPECT_TRUE(toolbar.contains(n) || menus.contains(n)) << n.toStdString();
    // With no handler at all, exactly the names not on the list are reported.
    const auto saved = MainCommandHooks;
    MainCommandHooks.clear();
    const QStringList missing = UnhandledCommands(toolbar, NotBuiltYetCommands());
    qsizetype listed = 0;
    for (const QString& n : toolbar)
        listed += NotBuiltYetCommands().contains(n) ? 1 : 0;
    EXPECT_EQ(missing.size(), toolbar.size() - listed);
    MainCommandHooks = saved;
}
