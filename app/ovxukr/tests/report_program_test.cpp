// The network report reached as the user reaches it: Tools > "Звіт про мережу" and
// toolbar button 56 compute every net's links, show the report window modally over
// the main window, and shrink the link table again once it closed.
#include "radio/tests/linkprofile_support.h"   // first: the engine's PropParams type

#include "app/ovxukr/tests/program_run.h"

#include "commands/commandops.h"
#include "editors/report/tests/reportfixture.h"
#include "editors/report/networkkml.h"
#include "editors/report/ui/frmreport.h"
#include "platform/launcher.h"
#include "platform/promptsink.h"
#include "runtime/openfile.h"
#include "runtime/operation.h"
#include "shell/mainwindow.h"
#include "testing/testsupport.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>

namespace {

class ReportProgram : public ProgramRun {
protected:
    void SetUp() override
    {
        ProgramRun::SetUp();
        ReportProject::BuildReportProject();
        Units(4).lon = 30.7f;   // every member on the map, so every path can be computed
        Units(4).lat = 50.3f;
    }
    void TearDown() override
    {
        CommandOps.computeNetLinks = nullptr;
        SetLocalDateTimeSource({});
        ProgramRun::TearDown();
    }
};

}  // namespace

TEST_F(ReportProgram, MenuAndToolbarShowTheReportWindow)
{
    QStringList shown;
    int linkedPairs = 0;
    WindowShownHook = [&](const QString& name, QObject* window, WindowShow how) {
        shown << name;
        EXPECT_EQ(how, WindowShow::Modal);
        auto* w = qobject_cast<frmReport*>(window);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWidget(), MainForm.data());
        EXPECT_EQ(w->Combo1->count(), 2);
        EXPECT_EQ(w->Combo1->currentIndex(), 0);
        // The links of every net are there while the window is open.
        EXPECT_EQ(LinkCache.UpperNet(), 2);
        EXPECT_EQ(LinkCache.UpperUnit(), 5);
        linkedPairs = 0;
        for (int a = 1; a <= 3; ++a)
            for (int b = a + 1; b <= 3; ++b)
                linkedPairs += LinkCache.Get(1, b, a) != 0;
        w->close();   // Esc or the close button
    };
    MainForm->MenuAction(QStringLiteral("mnuReport"))->trigger();
    EXPECT_EQ(shown, QStringList{"frmReport"});
    EXPECT_GT(linkedPairs, 0);
    EXPECT_EQ(LinkCache.UpperNet(), 1);
    EXPECT_EQ(LinkCache.UpperUnit(), 1);

    MainForm->RunToolbarCommand(56);
    EXPECT_EQ(shown, QStringList({"frmReport", "frmReport"}));
    EXPECT_EQ(LinkCache.UpperNet(), 1);
    EXPECT_EQ(StatusText, QStringLiteral("Завершено."));
}

// On a desktop without a program for the file, the written report says so and
// names the file instead of being "opened" in silence.
TEST_F(ReportProgram, WrittenFileThatCannotBeOpenedIsNamed)
{
    const QString path = testsupport::scratchDir() + QStringLiteral("/links.kml");
    SetLaunchRecording(true, true);
    ClearRecordedLaunches();
    ClearPrompts();
    WindowShownHook = [&](const QString&, QObject* window, WindowShow) {
        auto* w = qobject_cast<frmReport*>(window);
        ASSERT_NE(w, nullptr);
        QueuePromptText(path);
        w->Command2->click();
        w->close();
    };
    MainForm->MenuAction(QStringLiteral("mnuReport"))->trigger();
    SetLaunchRecording(false);
    EXPECT_TRUE(QFileInfo(path).isFile());
    ASSERT_EQ(RecordedLaunches().size(), 1);
    ClearRecordedLaunches();
    const QList<PromptRequest> asked = AskedPrompts();
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.last().text, WrittenFileNotOpenedText(path));
    EXPECT_TRUE(asked.last().text.endsWith(QDir::toNativeSeparators(path)));
    EXPECT_EQ(asked.last().style, MsgStyle::Exclamation);
}

// A computation the user stopped shows no window.
TEST_F(ReportProgram, StoppedComputationShowsNoWindow)
{
    QStringList shown;
    WindowShownHook = [&](const QString& name, QObject*, WindowShow) { shown << name; };
    CommandOps.computeNetLinks = [](int) {
        BeginOperation(OperationCode::NetworkLinks);
        RunLevel = 0;   // the user stops it
    };
    MainForm->MenuAction(QStringLiteral("mnuReport"))->trigger();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(StatusText, QStringLiteral("Зупинено користувачем."));
    EXPECT_EQ(LinkCache.UpperNet(), 1);
}

// "Файл" with a ".kml" name writes the network KML of the links just computed, whole,
// and opens it; with "direct paths only" it colours by the margins.
TEST_F(ReportProgram, FileButtonWritesTheNetworkKmlAndOpensIt)
{
    const QString dir = testsupport::scratchDir();
    const QString relay = dir + QStringLiteral("/relay.kml");
    const QString direct = dir + QStringLiteral("/direct.kml");
    QByteArray relayBytes, directBytes;
    SetLaunchRecording(true);
    ClearRecordedLaunches();
    ClearPrompts();
    WindowShownHook = [&](const QString&, QObject* window, WindowShow) {
        auto* w = qobject_cast<frmReport*>(window);
        ASSERT_NE(w, nullptr);
        relayBytes = NetworkKmlBytes(1);
        QueuePromptText(relay);
        w->Command2->click();
        w->Option1[0]->click();   // "direct paths only"
        directBytes = NetworkKmlBytes(0);
        QueuePromptText(direct);
        w->Command2->click();
        w->close();
    };
    MainForm->MenuAction(QStringLiteral("mnuReport"))->trigger();
    EXPECT_TRUE(relayBytes.contains("<LineString>"));
    EXPECT_EQ(testsupport::readBytes(relay), relayBytes);
    EXPECT_EQ(testsupport::readBytes(direct), directBytes);
    ASSERT_EQ(RecordedLaunches().size(), 2);
    EXPECT_EQ(RecordedLaunches()[0].target, relay);
    EXPECT_EQ(RecordedLaunches()[1].target, direct);
    if (testsupport::haveTool(QStringLiteral("xmllint"))) {
        int code = -1;
        testsupport::runProgram(QStringLiteral("xmllint"), {QStringLiteral("--noout"), relay, direct}, &code);
        EXPECT_EQ(code, 0);
    }
    SetLaunchRecording(false);
    ClearRecordedLaunches();
    ClearPrompts();
}
