// Route coverage and bearings, the network report, the language switch, the
// donation page and the path viewer.
#include "commands/commandops.h"
#include "commands/toolcommands.h"
#include "network/netmodel.h"
#include "picture/picdoc.h"
#include "platform/launcher.h"
#include "platform/promptsink.h"
#include "runtime/registry.h"
#include "render/keep.h"
#include "runtime/operation.h"
#include "runtime/programfolder.h"
#include "runtime/startup_logic.h"
#include "runtime/uitext/uitext.h"
#include "runtime/versioncheck.h"
#include "testing/testsupport.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QtCore/qtestsupport_core.h>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Fixture for the tool commands. Program starts are recorded instead of carried out, prompts are
// answered from a queue, and the hooks in CommandOps and VersionCheckHooks stand in for the rest
// of the program. The tests then check what was asked, launched or stored and that RunLevel is
// back at 0. TearDown drops the hooks, because they refer to locals of the test that set them.
class ToolCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitLanguage();
        for (PicDoc* w : PictureWindows())
            delete w;
        ClearPrompts();
        CommandOps = {};
        CommandOps.clearPictureOverlays = [this] { calls << "ClearPictureOverlays"; };
        RunLevel = 0;
        KeepChoice = 0;
        // Tests that need the real start or the real desktop call switch this off themselves, and
        // TearDown leaves it off.
        SetLaunchRecording(true);
        ClearRecordedLaunches();
    }
    void TearDown() override
    {
        for (PicDoc* w : PictureWindows())
            delete w;
        CommandOps = {};
        VersionCheckHooks = {};
        SetLaunchRecording(false);
        ClearRecordedLaunches();
        ClearPrompts();
        RunLevel = 0;
    }
    static PicDoc* Picture(int kind)
    {
        PicDoc* doc = NewPictureDoc();
        doc->Picture1->Resize(50, 40);
        doc->Picture1->Cls();
        doc->Pictype = int16_t(kind);
        return doc;
    }
    QStringList calls;
};

TEST_F(ToolCommands, RouteAndBearingsAskOnlyAfterADrawing)
{
    struct Case {
        int kind;
        bool drawn;
        int answer;   // keep dialog option; 0 keeps in the picture
        bool shown, asked, cleared;
    };
    // The rows cover each way out: a refused kind, a window that reports no drawing, a drawing
    // kept in the picture and one left temporary. The overlays are cleared in the kept case alone.
    const Case cases[] = {
        {0, true, 0, false, false, false},   // plain picture: nothing
        {1, false, 0, true, false, false},   // the window drew nothing
        {1, true, 0, true, true, true},      // kept
        {2, true, 2, true, true, false},     // left as a temporary drawing
    };
    for (const char* what : {"маршрут", "пеленги"}) {
        for (const Case& c : cases) {
            ClearPrompts();
            calls.clear();
            PicDoc* doc = Picture(c.kind);
            bool shown = false;
            // An answer is queued just where a question is expected, so an unexpected question
            // does not find one prepared for it.
            if (c.asked)
                QueuePromptAnswer(PromptAnswer{0, QString(), true, c.answer, {}});
            DrawingToolCommand(doc, [&] {
                shown = true;
                // SourcePicture has to point at the picture while the window is open, since the
                // callback itself receives no picture.
                EXPECT_EQ(SourcePicture.data(), doc);
                // The pixel is set in every round, but RunLevel goes up only when drawn is true.
                // The second row thus shows that a changed picture without a raised RunLevel
                // brings no question.
                doc->Picture1->PSet(5, 5, 0);
                if (c.drawn)
                    RunLevel = 1;
            }, QString::fromUtf8(what));
            EXPECT_EQ(shown, c.shown) << what << c.kind;
            EXPECT_EQ(AskedPrompts().size(), c.asked ? 1 : 0) << what << c.kind;
            if (c.asked)
                EXPECT_EQ(AskedPrompts().first().text, QStringLiteral("Зберегти %1 у зображенні?").arg(what));
            EXPECT_EQ(calls.contains("ClearPictureOverlays"), c.cleared) << what << c.kind;
            EXPECT_EQ(RunLevel, 0);
        }
    }
}

// The level the tool window raised for the keep question goes down however the
// command ends: a window (or the question) that throws leaves no operation running
// behind it, which would make every later Esc stop instead of close.
TEST_F(ToolCommands, RouteAndBearingsLeaveNoOperationRunningWhenTheWindowThrows)
{
    struct WindowFailed {};
    for (const char* what : {"маршрут", "пеленги"}) {
        SCOPED_TRACE(what);
        ClearPrompts();
        PicDoc* doc = Picture(1);
        RunLevel = 0;
        EXPECT_THROW(DrawingToolCommand(doc,
                                        [doc] {
                                            doc->Picture1->PSet(5, 5, 0);
                                            RunLevel = 1;   // a drawing left for the keep question
                                            throw WindowFailed{};
                                        },
                                        QString::fromUtf8(what)),
                     WindowFailed);
        // The exception reaches the caller and RunLevel is lowered on the way out. The keep
        // question comes after the window returns, so it is not reached here.
        EXPECT_EQ(RunLevel, 0);
        EXPECT_TRUE(AskedPrompts().isEmpty());
    }
}

TEST_F(ToolCommands, NetworkReportEndsItsOperationOnce)
{
    InitNetData(2, 3, 1);
    int reports = 0;
    QStringList statuses;
    for (bool stop : {true, false}) {
        reports = 0;
        // Stands in for the link computation: it begins the operation and sizes the cache as a
        // real run would. For the stopped round it then sets RunLevel to 0, which is how a stop
        // looks to the command.
        CommandOps.computeNetLinks = [&](int mode) {
            EXPECT_NE(mode, 0);   // every net
            BeginOperation(OperationCode::NetworkLinks);
            LinkCache.Redim(2, 3);
            if (stop)
                RunLevel = 0;
        };
        NetworkReportCommand([&] {
            ++reports;
            // The operation has to be over before the report is shown, so the report callback
            // already sees RunLevel 0.
            EXPECT_EQ(RunLevel, 0);
        });
        EXPECT_EQ(reports, stop ? 0 : 1);
        EXPECT_EQ(StatusText, stop ? QStringLiteral("Зупинено користувачем.") : QStringLiteral("Завершено."));
        // The cache was sized 2 by 3 by the computation. The command shrinks it to 1 by 1
        // afterwards, whether the run was stopped or completed.
        EXPECT_EQ(LinkCache.UpperNet(), 1);
        EXPECT_EQ(LinkCache.UpperUnit(), 1);
        EXPECT_EQ(RunLevel, 0);
    }
    InitNetData(1, 1, 1);
}

TEST_F(ToolCommands, LangueIndexReadsTheLeadingNumber)
{
    const QString app = QString::fromLatin1(kRegistryApp), section = QString::fromLatin1(kRegistrySection);
    // Without a stored value the index is 1, whereas a stored text with no leading digits gives 0,
    // as the "abc" row shows.
    RegistryRemove(app, section, QStringLiteral("LangueIndex"));
    EXPECT_EQ(ReadLangueIndex(), 1);
    const struct {
        const char* stored;
        int index;
    } cases[] = {{"3abc", 3}, {"2", 2}, {"abc", 0}, {" 4", 4}};
    // Reading stops at the first character that is not part of the number, and a leading blank is
    // skipped: "3abc" gives 3 and " 4" gives 4.
    for (const auto& c : cases) {
        RegistrySet(app, section, QStringLiteral("LangueIndex"), QString::fromLatin1(c.stored));
        EXPECT_EQ(ReadLangueIndex(), c.index) << c.stored;
    }
    RegistryRemove(app, section, QStringLiteral("LangueIndex"));
}

TEST_F(ToolCommands, LanguageSwitch)
{
    const QString app = QString::fromLatin1(kRegistryApp), section = QString::fromLatin1(kRegistrySection);
    // 7 is not an index this test switches to, so finding it later proves that the command has not
    // written the setting.
    RegistrySet(app, section, QStringLiteral("LangueIndex"), QStringLiteral("7"));
    int closes = 0, ends = 0;
    bool closeGoesThrough = false;
    // Plays the main window's answer to the close request: false means that it refused to close.
    VersionCheckHooks.closeMainWindow = [&] {
        ++closes;
        return closeGoesThrough;
    };
    // Counts the calls instead of ending the program, which would take the test process with it.
    VersionCheckHooks.endProgram = [&](int) { ++ends; };
    auto stored = [&] { return RegistryGet(app, section, QStringLiteral("LangueIndex"), QString()); };

    // The current language: no question.
    LanguageIndex = 1;
    // The requested index equals LanguageIndex, so the command returns without asking.
    LanguageSwitchCommand(1);
    EXPECT_TRUE(AskedPrompts().isEmpty());
    LanguageIndex = 0;

    // No.
    QueuePromptButton(MsgAnswer::No);
    LanguageSwitchCommand(1);
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].text, QStringLiteral("Switch to eng ?\r\n\r\n** Must close and re-open the program **"));
    EXPECT_EQ(AskedPrompts()[0].style, 36);
    EXPECT_EQ(closes, 0);

    // Yes, then the close is refused.
    QueuePromptButton(MsgAnswer::Yes);
    LanguageSwitchCommand(1);
    EXPECT_EQ(closes, 1);
    // The new index is stored only once the window has closed. A refused close therefore leaves
    // the old setting, starts no second copy and does not end the program.
    EXPECT_EQ(stored(), "7");
    EXPECT_TRUE(RecordedLaunches().isEmpty());
    EXPECT_EQ(ends, 0);

    // Yes, and the close goes through.
    closeGoesThrough = true;
    QueuePromptButton(MsgAnswer::Yes);
    LanguageSwitchCommand(1);
    EXPECT_EQ(stored(), "1");
    ASSERT_EQ(RecordedLaunches().size(), 1);
    // The restart launches this same executable without arguments, after the setting is stored,
    // and then ends the running copy once.
    EXPECT_EQ(RecordedLaunches()[0].target, QCoreApplication::applicationFilePath());
    EXPECT_TRUE(RecordedLaunches()[0].args.isEmpty());
    EXPECT_EQ(ends, 1);
    RegistryRemove(app, section, QStringLiteral("LangueIndex"));
}

// Records the addresses the desktop is asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QStringList urls;
public slots:
    // Qt finds this handler by its name "open", so it must remain a slot that takes a QUrl.
    void open(const QUrl& url) { urls << url.toString(); }
};

TEST_F(ToolCommands, DonationPageOpensAfterMinimising)
{
    // With recording off the address goes through QDesktopServices, where the handler registered
    // below catches it before a browser would open.
    SetLaunchRecording(false);
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    QStringList order;
    // The callback notes how many addresses had been opened when it ran. "minimised:0" therefore
    // proves that the window is minimised first.
    DonateCommand([&] { order << "minimised:" + QString::number(recorder.urls.size()); });
    // The handler is removed while the recorder still exists, so Qt keeps no registration for an
    // object that is about to be destroyed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(order, QStringList{"minimised:0"});
    EXPECT_EQ(recorder.urls, QStringList{QString::fromLatin1(kDonationAddress)});
    EXPECT_TRUE(QString::fromLatin1(kDonationAddress).endsWith("/paypal.html"));
}

TEST_F(ToolCommands, PathViewerStartsWithoutArguments)
{
    SetLaunchRecording(false);
    const QString folder = testsupport::scratchDir();
    // The viewer is looked up in the program folder, so a scratch folder decides whether one is
    // found.
    SetProgramFolder(folder);
    // A missing viewer: nothing happens, nothing is asked.
    StartPathViewerCommand();
    EXPECT_TRUE(AskedPrompts().isEmpty());
    // A fake viewer records its arguments.
    const QString log = folder + "/args.log";
    const QString script = folder + "/ovxprofukr";
    // The script writes the number of its arguments to the log, so a start without arguments
    // leaves "argc=0".
    testsupport::writeBytes(script, QStringLiteral("#!/bin/sh\necho \"argc=$#\" > '%1'\n").arg(log).toUtf8());
    // A newly written file is not executable, so without this permission the start would fail.
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
    StartPathViewerCommand();
    // The viewer runs on its own: its line is there once it ends with its newline.
    ASSERT_TRUE(QTest::qWaitFor([&log] { return testsupport::readBytes(log).endsWith('\n'); }, 60000));
    EXPECT_EQ(testsupport::readBytes(log).trimmed(), "argc=0");
    EXPECT_TRUE(AskedPrompts().isEmpty());
}

}  // namespace

#include "toolcommands_test.moc"
