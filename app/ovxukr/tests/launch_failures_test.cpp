// The help and web page items on a desktop where nothing opens a document or a
// page (the program launcher refusing, as without a launcher or a browser): each
// says why on screen instead of nothing, and the main window stays as it was.
#include "app/ovxukr/tests/program_run.h"

#include "commands/toolcommands.h"
#include "platform/helplauncher.h"
#include "platform/launcher.h"
#include "platform/promptsink.h"
#include "shell/mainwindow.h"
#include "shell/menutable.h"
#include "testing/testsupport.h"

#include <QAction>
#include <QDir>

namespace {

class LaunchFailures : public ProgramRun {
protected:
    void SetUp() override
    {
        ProgramRun::SetUp();
        SetHelpRecording(false);
        helpFile = testsupport::scratchDir() + QStringLiteral("/ovxukr.hlp");
        SetHelpFile(helpFile);
        ClearPrompts();
        ClearRecordedLaunches();
    }
    void TearDown() override
    {
        SetLaunchRecording(false);
        ClearRecordedLaunches();
        ProgramRun::TearDown();
    }
    QStringList Asked() const
    {
        QStringList out;
        for (const PromptRequest& r : AskedPrompts())
            out << r.text;
        return out;
    }
    QString helpFile;
};

}  // namespace

TEST_F(LaunchFailures, HelpItemsSayWhyTheHelpDoesNotOpen)
{
    const struct {
        const char* item;
        bool document;        // the help file is there
        bool launcherWorks;   // something opens it
        int launches;         // what was handed to the launcher
    } cases[] = {
        {"mnuHelpContents", false, true, 0}, {"mnuHelpSearch", false, true, 0},
        {"mnuHelpContents", true, false, 1}, {"mnuHelpSearch", true, false, 1},
        {"mnuHelpContents", true, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.item) + (c.document ? " with the help file" : " without it") +
                     (c.launcherWorks ? "" : ", no launcher"));
        QFile::remove(helpFile);
        if (c.document)
            ASSERT_TRUE(testsupport::writeBytes(helpFile, "help"));
        SetLaunchRecording(true, !c.launcherWorks);
        ClearRecordedLaunches();
        ClearPrompts();
        const Qt::WindowStates before = MainForm->windowState();
        QAction* action = MainForm->MenuAction(QString::fromLatin1(c.item));
        ASSERT_NE(action, nullptr);
        action->trigger();
        EXPECT_EQ(RecordedLaunches().size(), c.launches);
        QStringList expected;
        if (!c.document)
            expected << HelpFileMissingText(QDir::toNativeSeparators(helpFile));
        else if (!c.launcherWorks)
            expected << HelpViewerMissingText(helpFile);
        EXPECT_EQ(Asked(), expected);
        for (const PromptRequest& r : AskedPrompts())
            EXPECT_EQ(r.style, MsgStyle::Exclamation);
        EXPECT_EQ(MainForm->windowState(), before);
    }
}

TEST_F(LaunchFailures, TheDonationPageThatCannotOpenLeavesTheMainWindowAsItWas)
{
    for (const Qt::WindowState state : {Qt::WindowNoState, Qt::WindowMaximized}) {
        SCOPED_TRACE(int(state));
        MainForm->setWindowState(state);
        MainForm->show();
        const Qt::WindowStates before = MainForm->windowState();
        SetLaunchRecording(true, true);
        ClearRecordedLaunches();
        ClearPrompts();
        MainForm->MenuAction(QStringLiteral("mnuDonate"))->trigger();
        ASSERT_EQ(RecordedLaunches().size(), 1);
        EXPECT_EQ(RecordedLaunches()[0].target, QString::fromLatin1(kDonationAddress));
        EXPECT_EQ(Asked(), QStringList{WebPageNotOpenedText(QString::fromLatin1(kDonationAddress))});
        EXPECT_FALSE(MainForm->isMinimized());
        EXPECT_EQ(MainForm->windowState(), before);
    }
    // Where the page opens, the main window is minimised as before, without a word.
    SetLaunchRecording(true, false);
    ClearPrompts();
    MainForm->MenuAction(QStringLiteral("mnuDonate"))->trigger();
    EXPECT_TRUE(MainForm->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(AskedPrompts().isEmpty());
}
