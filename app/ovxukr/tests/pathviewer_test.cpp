// The path viewer as the main program reaches it: Інструменти > "OvxProf" starts the
// program file of the program folder, and the file that the link window's export
// writes for the viewer is read and drawn by the viewer's own start.
#include "radio/tests/linkprofile_support.h"   // first: the engine's PropParams type

#include "app/ovxukr/binding.h"
#include "shell/tests/shell_fixture.h"

#include "platform/launcher.h"
#include "platform/promptsink.h"
#include "radio/ui/frmexport.h"
#include "radio/ui/frmlink.h"
#include "runtime/commandindex.h"
#include "runtime/programfolder.h"
#include "runtime/uitext/uitext.h"
#include "testing/testsupport.h"
#include "viewer/ui/form1.h"

#include <QFileInfo>
#include <QRadioButton>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

class PathViewerFromProgram : public ShellRun {
protected:
    void SetUp() override
    {
        ShellRun::SetUp();
        BindMainProgram();
        ASSERT_EQ(Start(), 0);
        ASSERT_TRUE(MainForm);
    }
    void TearDown() override
    {
        WindowShownHook = nullptr;
        ShellRun::TearDown();
    }
};

TEST_F(PathViewerFromProgram, ToolsMenuStartsTheBuiltProgram)
{
    SetLaunchRecording(true);
    ClearRecordedLaunches();
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuOvxProf_Click")));
    const QList<LaunchCall> launched = RecordedLaunches();
    ASSERT_EQ(launched.size(), 1);
    EXPECT_EQ(launched[0].target, ProgramFolder() + QStringLiteral("/ovxprofukr"));
    EXPECT_TRUE(launched[0].args.isEmpty());
    // The build puts the program into the program folder.
    EXPECT_TRUE(QFileInfo(QStringLiteral(OVX_PROGRAM_DIR "/ovxprofukr")).isExecutable());
}

TEST_F(PathViewerFromProgram, ExportedFileIsReadAndDrawn)
{
    InitNetData(1, 3, 1);
    linkfixture::RidgeMap();
    linkfixture::PlaceUnit(1, 20, 50);
    linkfixture::PlaceUnit(2, 80, 50);
    Units(1).name = QStringLiteral("Альфа");
    Units(2).name = QStringLiteral("Bravo");
    PlotUnits = {1, 2, 0};
    WindowShownHook = [](const QString& name, QObject* window, WindowShow) {
        if (auto* d = qobject_cast<frmExport*>(window); d && name == QLatin1String("frmExport")) {
            d->Option1[0]->click();   // the path viewer
            d->Command1->click();
        }
    };
    SetLaunchRecording(true);
    ClearRecordedLaunches();
    const QString file = testsupport::scratchDir() + QStringLiteral("/export path.txt");
    QueuePromptText(file);
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuRadioLink_Click")));
    frmLink* w = frmLink::Current();
    ASSERT_NE(w, nullptr);
    w->menu1[3]->trigger();
    const QList<LaunchCall> launched = RecordedLaunches();
    ASSERT_EQ(launched.size(), 1);
    ASSERT_EQ(launched[0].args, QStringList{file});
    const int rows = int(testsupport::readBytes(file).split('\n').size()) - 1 - 20;
    ASSERT_GE(rows, 3);

    // The viewer started with the export's arguments.
    ClearPrompts();
    const qint16 language = LanguageIndex;
    Form1* viewer = StartPathViewer(launched[0].args);
    LanguageIndex = language;
    EXPECT_EQ(viewer->LastProfileFile, file);
    EXPECT_TRUE(AskedPrompts().isEmpty());   // no "Помилка у файлі!"
    EXPECT_EQ(viewer->Path.EndName[0], QStringLiteral("Альфа"));
    EXPECT_EQ(viewer->Path.EndName[1], QStringLiteral("Bravo"));
    EXPECT_DOUBLE_EQ(viewer->Path.FrequencyGHz, 0.3);   // no net: the file keeps the start value
    // Every row up to the viewer's 2000 is a point (the fifth column, the path
    // loss, is ignored), drawn.
    EXPECT_EQ(viewer->Geometry.PointCount, std::min(rows, kViewerPoints));
    EXPECT_TRUE(viewer->LastPaint.drawn);
    EXPECT_TRUE(viewer->Label3->isVisible());
    EXPECT_EQ(viewer->Picture1->image.pixelColor(30, 5), QColor(110, 210, 255));
    delete viewer;
    WindowShownHook = nullptr;
    SetLaunchRecording(false);
    ClearRecordedLaunches();
}

}  // namespace
