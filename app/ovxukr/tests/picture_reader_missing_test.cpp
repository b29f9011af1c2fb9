// The program without its picture reader (ovxpicdecode gone from beside it): the
// map is still drawn whole from the engine's bitmap, said done, and fitted to
// ("Підігнати карту до зображення/вибору" opens the map properties), while a
// picture file opened from the menu gets one message that names the missing
// reader, not a damaged picture. Through the main program's binding, offscreen.
#include "app/ovxukr/tests/program_run.h"

#include "picture/bitmaps.h"
#include "pictureread/picturedecoder.h"
#include "picture/ui/picwindow.h"
#include "platform/promptsink.h"
#include "render/drawmap.h"
#include "render/ui/picpro_dialog.h"
#include "runtime/commandindex.h"
#include "runtime/engine.h"
#include "runtime/operation.h"
#include "runtime/uitext/uitext.h"
#include "shell/mainwindow.h"
#include "terrain/mapmodel.h"
#include "terrain/palette.h"
#include "terrain/ui/mapprowindow.h"
#include "testing/testsupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

class PictureReaderMissing : public ProgramRun {
protected:
    void SetUp() override
    {
        ProgramRun::SetUp();
        EngineFolder = QStringLiteral(OVX_PROGRAM_DIR);   // the drawing engine
        EngineUnload();
        PictureDecoderProgramHook = [] { return QStringLiteral("/nonexistent-folder/ovxpicdecode"); };
        ElevationGrid.Redim(161, 81);
        for (int x = 0; x < 161; ++x)
            for (int y = 0; y < 81; ++y)
                ElevationGrid(x, y) = int16_t(10 + 2 * x + 3 * y);
        MapRecord = {};
        MapRecord.lon = 24;
        MapRecord.lat = 49;
        MapRecord.size = 10;
        MapRecord.Mapmode = 2;
        MapRecord.maxx = 600;
        MapRecord.con = 50;
        MapRecord.bri = 50;
        MapRecord.light = 315;
        MapRecord.hmin = 10;
        MapRecord.hmax = 570;
        MapRecord.hmoy = 290;
        ComputeMapCorners(MapRecord);
        ElevationPalette = BuiltInElevationPalette();
        ClearPrompts();
    }
    void TearDown() override
    {
        PictureDecoderProgramHook = nullptr;
        WindowShownHook = nullptr;
        if (MapPropertiesWindow)
            delete MapPropertiesWindow.data();
        ElevationGrid.Redim(1, 1);
        NewPictureFlag = 0;
        ClearPrompts();
        ProgramRun::TearDown();
    }
};

TEST_F(PictureReaderMissing, TheMapIsDrawnAndAPictureFileIsRefusedByName)
{
    ASSERT_TRUE(PictureDecoderProgram().isEmpty());
    MainForm->show();
    // "Нова картинка", Draw in the drawing properties.
    QStringList shown;
    WindowShownHook = [&](const QString& name, QObject* w, WindowShow) {
        shown << name;
        if (auto* d = qobject_cast<frmPicPro*>(w))
            d->Command2_Click();
        if (auto* m = qobject_cast<frmMapPro*>(w))
            m->hide();
    };
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileNewPic_Click")));
    ASSERT_EQ(PictureWindows().size(), 1);
    PicDoc* map = PictureWindows()[0];
    EXPECT_EQ(DibWidth(map->dib), 161);
    EXPECT_EQ(DibHeight(map->dib), 81);
    EXPECT_EQ(map->Pictype, 1);
    EXPECT_EQ(StatusText, QStringLiteral("Завершено."));
    EXPECT_TRUE(AskedPrompts().isEmpty());

    // Fitting the map to the picture opens the map properties on it.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(WindowOf(map)->FrameWindow()))
        MainForm->mdiArea()->setActiveSubWindow(sub);
    QCoreApplication::processEvents();
    shown.clear();
    MainForm->MenuAction(QStringLiteral("mnuFixmap"))->trigger();
    EXPECT_EQ(shown, QStringList{"frmMapPro"});
    WindowShownHook = nullptr;

    // "Відкрити зображення": the file chooser, then the one message.
    // A PPM needs the decoder (a small PNG or BMP is decoded in the program itself).
    const QString path = testsupport::scratchDir() + "/whole.ppm";
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    ASSERT_TRUE(image.save(path));
    ClearPrompts();
    QueuePromptText(path);
    MainForm->MenuAction(QStringLiteral("mnuFileOpenPic"))->trigger();
    QCoreApplication::processEvents();
    ASSERT_EQ(AskedPrompts().size(), 2);
    EXPECT_EQ(AskedPrompts()[1].text, PictureReaderMissingText());
    EXPECT_EQ(PictureWindows().size(), 1) << "no window for the picture";
}

}  // namespace
