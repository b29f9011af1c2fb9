// The network report reached as the user reaches it: Tools > "Звіт про мережу" and
// toolbar button 56 compute every net's links, show the report window modally over
// the main window, and shrink the link table again once it closed.
#include "radio/tests/linkprofile_support.h"   // first: the engine's PropParams type

#include "app/ovxukr/tests/program_run.h"

#include "commands/commandops.h"
#include "editors/report/tests/reportfixture.h"
#include "editors/report/ui/frmreport.h"
#include "runtime/operation.h"
#include "shell/mainwindow.h"

#include <QComboBox>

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
