#include "network/netproject.h"
#include "network/netservices.h"
#include "runtime/commandindex.h"
#include "runtime/recent.h"
#include "terrain/maphooks.h"

#include <gtest/gtest.h>

TEST(BindNetServices, ReachesTheRealServices)
{
    BindNetServices();
    NetServices.SaveSetting(QStringLiteral("NetBindProbe"), QStringLiteral("42"));
    EXPECT_EQ(NetServices.GetSetting(QStringLiteral("NetBindProbe"), QString()), QStringLiteral("42"));

    // The recent list gets the path; the project's own name keeps its case.
    NetFileName = QStringLiteral("/tmp/Some/X.NET");
    NetServices.AddRecentFile(NetFileName);
    EXPECT_EQ(NetFileName, QStringLiteral("/tmp/Some/X.NET"));
    EXPECT_EQ(RecentNets[0].compare(NetFileName, Qt::CaseInsensitive), 0);

    ASSERT_TRUE(ProjectFileNameHook);
    EXPECT_EQ(ProjectFileNameHook(), NetFileName);
    EXPECT_EQ(MainCommandHooks.count(QStringLiteral("mnuFileOpenNet_Click")), 1u);
    EXPECT_EQ(MainCommandHooks.count(QStringLiteral("mnuFileSaveNet_Click")), 1u);

    NetServices = {};
    ProjectFileNameHook = nullptr;
    MainCommandHooks.clear();
}
