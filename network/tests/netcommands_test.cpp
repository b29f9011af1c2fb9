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

TEST_F(NetCommands, OpenOffersToSaveFirstAndSaveAsOffersTheSet)
{
    RegisterNetCommands();
    const QString dir = QDir(testsupport::scratchDir()).canonicalPath();
    NetServices.AskCsvSeparator = [] { return QStringLiteral(","); };
    Units(3).name = QStringLiteral("набір");
    Units(3).lat = 50;   // units at (0, 0) are not part of a set
    Units(3).lon = 30;

    // The project is a set: the CSV filter comes first, "csv" is the default, and
    // the name before the first point of the file name is proposed, case kept.
    NetFileName = dir + QStringLiteral("/Alpha.CSV");
    QueuePromptText(dir + QStringLiteral("/Alpha.csv"));
    RunMainCommand(QStringLiteral("mnuFileSaveNet_Click"));
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].filter, QStringLiteral("Файл мережі (CSV)|*.csv|Файл мережі (NET)|*.net"));
    EXPECT_EQ(AskedPrompts()[0].value.toString(), QStringLiteral("csv"));
    EXPECT_EQ(AskedPrompts()[0].defaultText, dir + QStringLiteral("/Alpha"));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/Alpha_NetData.csv")));
    NetFileName = QStringLiteral("noext");
    ClearPrompts();
    QueuePromptText(QString(), false);
    RunMainCommand(QStringLiteral("mnuFileSaveNet_Click"));
    EXPECT_TRUE(AskedPrompts()[0].filter.startsWith(QStringLiteral("Файл мережі (NET)|*.net|")));
    EXPECT_EQ(AskedPrompts()[0].value.toString(), QStringLiteral("net"));

    // Open: the offer comes only after a file was chosen; a cancel there keeps all.
    InitNetData(1, 1, 1);
    int offers = 0;
    bool cancel = true;
    NetServices.CleanNet = [&] {
        ++offers;
        return cancel;
    };
    ClearPrompts();
    QueuePromptText(QString(), false);
    RunMainCommand(QStringLiteral("mnuFileOpenNet_Click"));
    EXPECT_EQ(offers, 0);
    QueuePromptText(dir + QStringLiteral("/Alpha.csv"));
    RunMainCommand(QStringLiteral("mnuFileOpenNet_Click"));
    EXPECT_EQ(offers, 1);
    EXPECT_EQ(Units.Upper(), 1);
    cancel = false;
    QueuePromptText(dir + QStringLiteral("/Alpha.csv"));
    RunMainCommand(QStringLiteral("mnuFileOpenNet_Click"));
    EXPECT_EQ(offers, 2);
    EXPECT_EQ(Units(3).name.trimmed(), QStringLiteral("набір"));
}
