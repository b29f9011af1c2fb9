#include "network/netproject.h"
#include "network/netservices.h"
#include "runtime/commandindex.h"
#include "terrain/maphooks.h"

#include <gtest/gtest.h>

TEST(BindNetServices, ReachesTheRealServices)
{
    BindNetServices();
    NetFileName = QStringLiteral("/tmp/Some/X.NET");
    ASSERT_TRUE(ProjectFileNameHook);
    EXPECT_EQ(ProjectFileNameHook(), NetFileName);
    // The project commands are the command index's: nothing here stands in for them.
    EXPECT_EQ(MainCommandHooks.count(QStringLiteral("mnuFileOpenNet_Click")), 0u);
    EXPECT_EQ(MainCommandHooks.count(QStringLiteral("mnuFileSaveNet_Click")), 0u);

    NetServices = {};
    ProjectFileNameHook = nullptr;
    MainCommandHooks.clear();
}
