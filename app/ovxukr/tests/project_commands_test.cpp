// "Зберегти мережі як" and "Відкриті мережі" as the program runs them: toolbar
// buttons 3 and 1 and the File menu, through the program's own binding, with the
// file dialogs answered and the project written and read back.
#include "app/ovxukr/tests/program_run.h"

#include "network/netmodel.h"
#include "network/netproject.h"
#include "network/netservices.h"
#include "network/ui/netwindows.h"
#include "network/ui/savenetwindow.h"
#include "picture/openpicture.h"
#include "picture/picdoc.h"
#include "runtime/uitext/uitext.h"
#include "terrain/mapmodel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QTimer>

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

// With an edited project open, "Відкриті мережі" of a damaged project file (B.net
// cut 10 bytes short) and of a set memory cannot hold: the file is read first, so
// the save list is never offered ("Ні" there would go on without saving); the
// load says why it failed and the open project stays as it was, its units, its
// name and its unsaved changes.
// "Зберегти мережі" (Ctrl+S) then writes the project's own units into A.net.
TEST_F(ProjectCommands, AFailedOpenKeepsTheEditedProject)
{
    const auto name = [](const QString& n) { return FixedText(n, kUnitNameLength); };
    MapFileName.clear();
    ASSERT_TRUE(InitNetData(2, 3, 1));
    for (int u = 1; u <= 3; ++u)
        Units(u).name = name(QStringLiteral("B%1").arg(u));
    const QString b = dir + QStringLiteral("/B.net");
    SaveNetFile(b);
    const QByteArray whole = testsupport::readBytes(b);
    ASSERT_GT(whole.size(), 100);
    const QString cut = dir + QStringLiteral("/cut.net");
    ASSERT_TRUE(testsupport::writeBytes(cut, whole.left(whole.size() - 10)));
    const QString many = dir + QStringLiteral("/many.csv");
    ASSERT_TRUE(testsupport::writeBytes(many, "\"t\"\r\n\"$Version\"\r\n\"4000\"\r\n\",\"\r\n\"$Net\"\r\n\"h\"\r\n"
                                              "\"300\",\"3200\",\"1\"\r\n"));

    ASSERT_TRUE(InitNetData(3, 3, 2));
    for (int u = 1; u <= 3; ++u)
        Units(u).name = name(QStringLiteral("A%1").arg(u));
    const QString a = dir + QStringLiteral("/A.net");
    SaveNetFile(a);
    InitNetData(1, 1, 1);
    NetModified = false;
    ClearPrompts();
    QueuePromptText(a);
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileOpenNet_Click")));
    ASSERT_EQ(NetFileName, a);
    ASSERT_EQ(Units.Upper(), 3);
    Units(2).name = name(QStringLiteral("A2 змінено"));
    NetModified = true;

    QStringList shown;
    bool modal = false;
    QString answer = QStringLiteral("Command2");   // "Ні": on without saving
    NetWindowOpenedHook = [&](QDialog* d) {
        auto* s = qobject_cast<frmSaveNet*>(d);
        if (!s)
            return;
        shown << s->objectName();
        QTimer::singleShot(0, s, [&modal, &answer, s] {
            modal = QApplication::activeModalWidget() == s;
            s->findChild<QPushButton*>(answer)->click();
        });
        s->exec();
    };
    struct Case {
        const char* what;
        QString path;
        QString said;
    };
    const Case cases[] = {
        {"a project file cut 10 bytes short", cut, QStringLiteral("Файл мережі пошкоджено")},
        {"a set memory cannot hold", many, NotEnoughMemoryText(QStringLiteral("300 мереж, 3200 станцій і 1 систем"))},
    };
    NetTableMemoryLimit = qint64(1) << 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        modal = false;
        ClearPrompts();
        QueuePromptText(c.path);
        ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileOpenNet_Click")));
        EXPECT_TRUE(shown.isEmpty());
        QStringList said;
        for (const PromptRequest& r : AskedPrompts())
            if (r.kind != PromptKind::OpenFile)
                said << r.text;
        ASSERT_EQ(said.size(), 1) << said.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(said[0].contains(c.said)) << said[0].toStdString();
        EXPECT_EQ(NetFileName, a);
        EXPECT_EQ(Units.Upper(), 3);
        EXPECT_EQ(Units(1).name.trimmed(), QStringLiteral("A1"));
        EXPECT_EQ(Units(2).name.trimmed(), QStringLiteral("A2 змінено"));
        EXPECT_EQ(Units(3).name.trimmed(), QStringLiteral("A3"));
        EXPECT_TRUE(NetModified) << "closing the program still offers to save the edits";
    }
    NetTableMemoryLimit = 0;

    // Ctrl+S: "Так" in the save list, the project's own file in the file question.
    answer = QStringLiteral("Command1");
    shown.clear();
    ClearPrompts();
    QueuePromptText(a);
    modal = false;
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileSaveAll_Click")));
    EXPECT_EQ(shown, QStringList{QStringLiteral("frmSaveNet")});
    EXPECT_TRUE(modal);
    ASSERT_FALSE(AskedPrompts().isEmpty());
    EXPECT_EQ(AskedPrompts()[0].kind, PromptKind::SaveFile);
    EXPECT_FALSE(NetModified);
    NetWindowOpenedHook = nullptr;
    InitNetData(1, 1, 1);
    LoadNetFile(a);
    ASSERT_EQ(Units.Upper(), 3);
    EXPECT_EQ(Units(1).name.trimmed(), QStringLiteral("A1"));
    EXPECT_EQ(Units(2).name.trimmed(), QStringLiteral("A2 змінено"));
    EXPECT_EQ(Units(3).name.trimmed(), QStringLiteral("A3"));
}

// A set lists only pictures it can open again. A picture never saved carries a
// generated name ("Зображення1.bmp") and no file: it is left out, and the save
// says so by its name; a picture read from its file is listed by that file's
// path. Reopened, the set shows that picture and says nothing of pictures; a
// listed picture whose file has gone meanwhile is named at the open (and stays in
// the project's list).
TEST_F(ProjectCommands, ASetListsOnlyThePicturesItOpensAgain)
{
    NetServices.AskCsvSeparator = [] { return QStringLiteral(","); };
    Units(3).lat = 50;
    Units(3).lon = 30;
    const QString scan = dir + QStringLiteral("/scan.png");
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(qRgb(30, 160, 90));
    ASSERT_TRUE(image.save(scan));
    ASSERT_NE(OpenPicture(scan, 2, false), nullptr);
    PicDoc* fresh = OpenPicture(QString(), 2, false);
    ASSERT_NE(fresh, nullptr);
    const QString freshName = fresh->filename;
    ASSERT_TRUE(freshName.startsWith(QStringLiteral("Зображення"))) << freshName.toStdString();
    const auto pictureMessages = [] {
        QStringList out;
        for (const PromptRequest& r : AskedPrompts())
            if (r.kind == PromptKind::Message && !r.text.contains(QStringLiteral("Карт")))
                out << r.text;
        return out;
    };
    const auto closeAll = [] {
        for (PicDoc* w : PictureWindows())
            w->CloseWindow(1);
        QCoreApplication::processEvents();
    };

    const QString set = dir + QStringLiteral("/Pictures.csv");
    ClearPrompts();
    ASSERT_TRUE(SaveNetFile(set));
    QStringList said = pictureMessages();
    ASSERT_EQ(said.size(), 1) << said.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(said[0].contains(freshName)) << said[0].toStdString();
    // The main file's picture section, as a spreadsheet reads it.
    const QStringList lines = QString::fromLatin1(testsupport::readBytes(set)).split(QStringLiteral("\r\n"));
    const qsizetype from = lines.indexOf(QStringLiteral("\"$Picture\""));
    const qsizetype to = lines.indexOf(QStringLiteral("\"$Land\""));
    ASSERT_TRUE(from >= 0 && to > from) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lines.mid(from + 1, to - from - 1), QStringList{QLatin1Char('"') + scan + QLatin1Char('"')});

    closeAll();
    ClearPrompts();
    LoadNetFile(set);
    EXPECT_EQ(NetFileName, set);
    QStringList open;
    for (PicDoc* w : PictureWindows())
        open << w->filename;
    EXPECT_EQ(open, QStringList{scan});
    EXPECT_TRUE(pictureMessages().isEmpty()) << pictureMessages().join(QLatin1Char('|')).toStdString();

    closeAll();
    ASSERT_TRUE(QFile::remove(scan));
    ClearPrompts();
    LoadNetFile(set);
    said = pictureMessages();
    ASSERT_EQ(said.size(), 1) << said.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(said[0].contains(scan)) << said[0].toStdString();
    EXPECT_EQ(KeptProjectPictures(), QStringList{scan});
    ClearPrompts();
}

}  // namespace
