// "Зберегти мережі як" and "Відкриті мережі" as the program runs them: toolbar
// buttons 3 and 1 and the File menu, through the program's own binding, with the
// file dialogs answered and the project written and read back.
#include "app/ovxukr/tests/program_run.h"

#include "network/netmodel.h"
#include "network/netservices.h"
#include "terrain/mapmodel.h"

#include <QDir>
#include <QFileInfo>

namespace {

class ProjectCommands : public ProgramRun {
protected:
    void SetUp() override
    {
        ProgramRun::SetUp();
        dir = QDir(testsupport::scratchDir()).canonicalPath();
        MapModified = false;
        NetModified = false;
    }
    void TearDown() override
    {
        ClearPrompts();
        ProgramRun::TearDown();
    }
    QString dir;
};

TEST_F(ProjectCommands, ToolbarSaveAsThenOpenGoThroughTheDialogs)
{
    const QString path = dir + QStringLiteral("/Toolbar.net");
    Units(2).name = QStringLiteral("з панелі");
    NetFileName = dir + QStringLiteral("/Old.net");

    ClearPrompts();
    QueuePromptText(path);
    MainForm->RunToolbarCommand(3);
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].kind, PromptKind::SaveFile);
    EXPECT_TRUE(AskedPrompts()[0].filter.contains(QStringLiteral("*.net")));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(NetFileName, path);

    InitNetData(1, 1, 1);
    MapModified = NetModified = false;
    ClearPrompts();
    QueuePromptText(path);
    MainForm->RunToolbarCommand(1);
    ASSERT_GE(AskedPrompts().size(), 1);   // then what the project's load reports
    EXPECT_EQ(AskedPrompts()[0].kind, PromptKind::OpenFile);
    EXPECT_TRUE(AskedPrompts()[0].filter.contains(QStringLiteral("*.net;*.csv")));
    EXPECT_EQ(Units(2).name.trimmed(), QStringLiteral("з панелі"));

    // A cancelled dialog does nothing.
    const int units = Units.Upper();
    ClearPrompts();
    QueuePromptText(QString(), false);
    MainForm->MenuAction(QStringLiteral("mnuFileOpenNet"))->trigger();
    EXPECT_EQ(AskedPrompts().size(), 1);   // the dialog only
    EXPECT_EQ(Units.Upper(), units);
    EXPECT_EQ(NetFileName, path);
}

TEST_F(ProjectCommands, OpenOffersToSaveFirstAndSaveAsOffersTheSet)
{
    NetServices.AskCsvSeparator = [] { return QStringLiteral(","); };
    Units(3).name = QStringLiteral("набір");
    Units(3).lat = 50;   // units at (0, 0) are not part of a set
    Units(3).lon = 30;

    // The project is a set: the CSV filter comes first, "csv" is the default, and
    // the name before the extension is proposed, case kept.
    NetFileName = dir + QStringLiteral("/Alpha.CSV");
    QueuePromptText(dir + QStringLiteral("/Alpha.csv"));
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileSaveNet_Click")));
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].filter, QStringLiteral("Файл мережі (CSV)|*.csv|Файл мережі (NET)|*.net"));
    EXPECT_EQ(AskedPrompts()[0].value.toString(), QStringLiteral("csv"));
    EXPECT_EQ(AskedPrompts()[0].defaultText, dir + QStringLiteral("/Alpha"));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/Alpha_NetData.csv")));
    NetFileName = QStringLiteral("noext");
    ClearPrompts();
    QueuePromptText(QString(), false);
    RunMainCommand(QStringLiteral("mnuFileSaveNet_Click"));
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_TRUE(AskedPrompts()[0].filter.startsWith(QStringLiteral("Файл мережі (NET)|*.net|")));
    EXPECT_EQ(AskedPrompts()[0].value.toString(), QStringLiteral("net"));

    // Open: the save-all offer comes only after a file was chosen; a cancel there
    // keeps everything.
    InitNetData(1, 1, 1);
    MapModified = true;   // unsaved work: the offer is made
    int offers = 0;
    bool cancel = true;
    SaveAllOfferHook = [&] {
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
    MapModified = false;
}

}  // namespace
