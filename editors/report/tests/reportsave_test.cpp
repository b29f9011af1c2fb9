// "Файл": the save dialog through the prompt sink, the text file written whole, the
// KML branch, and the desktop's handler started only after a complete write.
#include "editors/report/tests/reportfixture.h"

#include "editors/report/networkkml.h"
#include "saving/saving.h"
#include "runtime/programfolder.h"
#include "runtime/settings.h"
#include "testing/testsupport.h"

#include <QDir>
#include <QFile>

#include <cerrno>

namespace {

class ReportSave : public ReportProject {
protected:
    void SetUp() override
    {
        ReportProject::SetUp();
        SaveIniSetting(QStringLiteral("ReportFileType"), QStringLiteral("txt"));
        dir = testsupport::scratchDir();
        SetLaunchRecording(true);
        ClearRecordedLaunches();
        ClearPrompts();
        savedCwd = QDir::currentPath();
    }
    void TearDown() override
    {
        SaveFileFaultHook = nullptr;
        QDir::setCurrent(savedCwd);
        ReportProject::TearDown();
    }
    QStringList Launched() const
    {
        QStringList out;
        for (const LaunchCall& c : RecordedLaunches())
            out << (c.kind == LaunchCall::Open ? QStringLiteral("open ") : QStringLiteral("run ")) + c.target;
        return out;
    }
    QString dir;
    QString savedCwd;
};

}  // namespace

// The dialog: its title, the text filter first, the project name without ".net";
// the text file is written whole and then opened.
TEST_F(ReportSave, TextFileIsWrittenThenOpened)
{
    const QString path = dir + "/net report.txt";
    QueuePromptText(path);
    NetworkReport(1, 2, 1, 2);
    ASSERT_EQ(AskedPrompts().size(), 1);
    const PromptRequest asked = AskedPrompts()[0];
    EXPECT_EQ(asked.kind, PromptKind::SaveFile);
    EXPECT_EQ(asked.title, QStringLiteral("Зберегти Звіт про стан мережі"));
    EXPECT_TRUE(asked.filter.startsWith(QStringLiteral("Текстовий файл (TXT)|*.txt|Файл KML (KML)|*.kml"))) << asked.filter.toStdString();
    EXPECT_EQ(asked.defaultText, QStringLiteral("/data/nets/demo"));
    EXPECT_EQ(testsupport::readBytes(path), NetworkReportFileBytes(1, 2, 1));
    EXPECT_EQ(Launched(), QStringList{"open " + path});   // one argument, no command line
    EXPECT_EQ(GetIniSetting(QStringLiteral("ReportFileType"), {}), QStringLiteral("txt"));
}

// The filter order follows "ReportFileType"; a chosen "x.csv" gives a text report and
// is remembered; a cancel writes nothing and keeps the setting.
TEST_F(ReportSave, FileTypeSetting)
{
    SaveIniSetting(QStringLiteral("ReportFileType"), QStringLiteral("KML"));
    QueuePromptText(dir + "/x.CSV");
    NetworkReport(1, 2, 0, 2);
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_TRUE(AskedPrompts()[0].filter.startsWith(QStringLiteral("Файл KML (KML)|*.kml|Текстовий файл (TXT)|*.txt")));
    EXPECT_TRUE(testsupport::readBytes(dir + "/x.CSV").startsWith("\xEF\xBB\xBF\r\nOvxUkr\r\n"));
    EXPECT_EQ(GetIniSetting(QStringLiteral("ReportFileType"), {}), QStringLiteral("csv"));

    ClearPrompts();
    ClearRecordedLaunches();
    QueuePromptText(QString(), false);   // cancel
    NetworkReport(1, 2, 0, 2);
    EXPECT_EQ(AskedPrompts().size(), 1);
    EXPECT_TRUE(AskedPrompts()[0].filter.startsWith(QStringLiteral("Текстовий файл (TXT)|*.txt|")));
    EXPECT_EQ(GetIniSetting(QStringLiteral("ReportFileType"), {}), QStringLiteral("csv"));
    EXPECT_TRUE(RecordedLaunches().isEmpty());
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"x.CSV"});
}

// Mended: a project name shorter than four characters used to end "Файл" before the
// dialog. Now it proposes "report"; only a real ".xxx" ending is taken off, and a
// name without a folder goes to the program folder.
TEST_F(ReportSave, ProposedName)
{
    const QString pf = ProgramFolder() + "/";
    const std::pair<QString, QString> cases[] = {
        {"", pf + "report"},
        {"a.n", pf + "report"},
        {"/p/demo.net", "/p/demo"},
        {"/p/demo", "/p/demo"},
        {"/p/y.ab", "/p/y.ab"},
        {"demo.net", pf + "demo"},
    };
    for (const auto& [project, proposed] : cases)
        EXPECT_EQ(ProposedReportName(project), proposed) << project.toStdString();

    NetFileName = QStringLiteral("ab");
    const QString path = dir + "/short.txt";
    QueuePromptText(path);
    NetworkReport(1, 2, 1, 2);
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].defaultText, pf + "report");
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(Launched(), QStringList{"open " + path});
}

// Mended: the editor used to be started on a file that was never written. Now a
// failed write keeps the older file, says so, and starts nothing.
TEST_F(ReportSave, FailedWriteKeepsTheOldFileAndStartsNothing)
{
    const QString path = dir + "/old.txt";
    ASSERT_TRUE(testsupport::writeBytes(path, "older report"));
    SaveFileFaultHook = [](const QString&) { return ENOSPC; };
    QueuePromptText(path);
    QueuePromptButton(MsgAnswer::Yes);   // replace the existing file
    QueuePromptButton(MsgAnswer::Ok);
    NetworkReport(1, 2, 1, 2);
    EXPECT_EQ(testsupport::readBytes(path), QByteArray("older report"));
    EXPECT_TRUE(RecordedLaunches().isEmpty());
    const QList<PromptRequest> asked = AskedPrompts();
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[2].kind, PromptKind::Message);
    EXPECT_EQ(asked[2].text, QStringLiteral("Не вдається зберегти ") + path);
    EXPECT_EQ(asked[2].style, 48);

    // A folder that does not exist: the same message.
    ClearPrompts();
    SaveFileFaultHook = nullptr;
    const QString nowhere = dir + "/missing/r.txt";
    QueuePromptText(nowhere);
    NetworkReport(1, 2, 1, 2);
    ASSERT_EQ(AskedPrompts().size(), 2);
    EXPECT_EQ(AskedPrompts()[1].text, QStringLiteral("Не вдається зберегти ") + nowhere);
    EXPECT_TRUE(RecordedLaunches().isEmpty());
}

// A KML choice goes to the KML writer; its viewer starts only when the file was
// written, otherwise the message.
TEST_F(ReportSave, KmlChoice)
{
    const QString path = dir + "/net.kml";
    QueuePromptText(path);
    NetworkReport(1, 2, 1, 2);
    EXPECT_EQ(GetIniSetting(QStringLiteral("ReportFileType"), {}), QStringLiteral("kml"));
    if (QFile::exists(path)) {
        EXPECT_TRUE(testsupport::readBytes(path).startsWith("\xEF\xBB\xBF"));
        EXPECT_EQ(Launched(), QStringList{"open " + path});
    } else {
        EXPECT_TRUE(RecordedLaunches().isEmpty());
        ASSERT_EQ(AskedPrompts().size(), 2);
        EXPECT_EQ(AskedPrompts()[1].text, QStringLiteral("Не вдається зберегти ") + path);
    }

    // A KML file that cannot be written: never a viewer.
    ClearPrompts();
    ClearRecordedLaunches();
    const QString nowhere = dir + "/missing/net.kml";
    QueuePromptText(nowhere);
    NetworkReport(1, 2, 1, 2);
    EXPECT_TRUE(RecordedLaunches().isEmpty());
    ASSERT_EQ(AskedPrompts().size(), 2);
    EXPECT_EQ(AskedPrompts()[1].text, QStringLiteral("Не вдається зберегти ") + nowhere);
    EXPECT_EQ(AskedPrompts()[1].style, 48);
}

// With the KML writer in place, the viewer opens the written ".kml" file.
TEST_F(ReportSave, KmlViewerOpensTheWrittenFile)
{
    if (NetworkKmlBytes(1).isEmpty())
        GTEST_SKIP() << "the KML writer is not in this build";
    const QString path = dir + "/viewer.kml";
    QueuePromptText(path);
    NetworkReport(1, 2, 1, 2);
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(testsupport::readBytes(path), NetworkKmlBytes(1));
    EXPECT_EQ(Launched(), QStringList{"open " + path});
}
