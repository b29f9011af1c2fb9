#include "network/netcommands.h"
#include "netstubs.h"
#include "platform/promptsink.h"
#include "runtime/commandindex.h"

#include <QFileInfo>

class NetCommands : public NetServicesTest {
protected:
    void TearDown() override
    {
        ClearPrompts();
        MainCommandHooks.clear();
        NetServicesTest::TearDown();
    }
};

TEST_F(NetCommands, ToolbarSaveAsThenOpenGoThroughTheDialogs)
{
    RegisterNetCommands();
    const QString dir = QDir(testsupport::scratchDir()).canonicalPath();
    const QString path = dir + QStringLiteral("/Toolbar.net");
    Units(2).name = QStringLiteral("з панелі");
    NetFileName = dir + QStringLiteral("/Old.net");

    ClearPrompts();
    QueuePromptText(path);
    EXPECT_TRUE(RunMainCommand(QStringLiteral("mnuFileSaveNet_Click")));
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].kind, PromptKind::SaveFile);
    EXPECT_TRUE(AskedPrompts()[0].filter.contains(QStringLiteral("*.net")));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(NetFileName, path);

    InitNetData(1, 1, 1);
    ClearPrompts();
    QueuePromptText(path);
    EXPECT_TRUE(RunMainCommand(QStringLiteral("mnuFileOpenNet_Click")));
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].kind, PromptKind::OpenFile);
    EXPECT_TRUE(AskedPrompts()[0].filter.contains(QStringLiteral("*.net;*.csv")));
    EXPECT_EQ(Units(2).name.trimmed(), QStringLiteral("з панелі"));

    // A cancelled dialog does nothing.
    ClearPrompts();
    QueuePromptText(QString(), false);
    RunMainCommand(QStringLiteral("mnuFileOpenNet_Click"));
    EXPECT_EQ(Units.Upper(), 50);

    // A handler the command index filled in stays.
    int calls = 0;
    MainCommandHooks[QStringLiteral("mnuFileOpenNet_Click")] = [&calls](int) { ++calls; };
    RegisterNetCommands();
    RunMainCommand(QStringLiteral("mnuFileOpenNet_Click"));
    EXPECT_EQ(calls, 1);
}
