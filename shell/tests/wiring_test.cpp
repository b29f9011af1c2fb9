// The start-up wiring check: unassigned hook slots of built features, and commands
// without a handler that are not on the "not built yet" list.
#include "shell/menutable.h"
#include "runtime/commandindex.h"
#include "runtime/wiring.h"

#include <gtest/gtest.h>

#include <functional>

TEST(Wiring, ListsUnassignedHooksOfBuiltFeaturesOnly)
{
    std::function<void()> set = [] {}, unset;
    const std::vector<HookSlot> hookSlots = {
        {"Hooks.set", "pictures", [&] { return bool(set); }},
        {"Hooks.unset", "closing", [&] { return bool(unset); }},
        {"Hooks.later", "GPS positions", [&] { return bool(unset); }, false},
    };
    EXPECT_EQ(UnassignedHooks(hookSlots), QStringList{"closing: hook Hooks.unset is not assigned"});
    unset = [] {};
    EXPECT_TRUE(UnassignedHooks(hookSlots).isEmpty());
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
