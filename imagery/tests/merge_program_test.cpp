// Merging as the program reaches it: the main program's binding, the start
// offscreen, Edit > "&Об’єднати зображення..." over a map picture, the file source
// chosen in the dialog and "Малювати".
#include "app/ovxukr/binding.h"
#include "shell/tests/shell_fixture.h"

#include "imagery/ui/frmmerge.h"
#include "picture/bitmaps.h"
#include "runtime/engine.h"
#include "runtime/settings_vars.h"
#include "imagery/settings_vars.h"
#include "terrain/landcover.h"
#include "terrain/settings_vars.h"
#include "picture/ui/picwindow.h"
#include "pixel_compare.h"

#include <QFile>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <functional>
#include <QRadioButton>

namespace {

class MergeProgram : public ShellRun {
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
        delete picture.data();
        ShellRun::TearDown();
    }
    // A map picture of w x h white pixels over the box, made the active window.
    void OpenMapPicture(int w, int h, float west, float east, float north, float south)
    {
        picture = new frmPic;
        picture->WithFreeImage = true;
        picture->dib = NewWhiteDib(w, h);
        picture->PicCls();
        picture->Pictype = 2;
        picture->lon1 = picture->lon4 = west;
        picture->lon2 = picture->lon3 = east;
        picture->lat1 = picture->lat2 = north;
        picture->lat3 = picture->lat4 = south;
        auto* area = MainForm->findChild<QMdiArea*>();
        QMdiSubWindow* sub = area->addSubWindow(picture);
        sub->show();
        area->setActiveSubWindow(sub);
    }
    // Edit > "&Об’єднати зображення...": the dialog set up by choose, then "Малювати".
    // Answers how often the dialog was shown.
    int MergeThroughTheDialog(const std::function<void(frmMerge*)>& choose)
    {
        int shown = 0;
        WindowShownHook = [&](const QString&, QObject* window, WindowShow) {
            auto* dialog = qobject_cast<frmMerge*>(window);
            ASSERT_NE(dialog, nullptr);
            ++shown;
            choose(dialog);
            dialog->Apply_Click();
        };
        MainForm->MenuAction("mnuEditMerge")->trigger();
        WindowShownHook = nullptr;
        return shown;
    }
    // The picture's bitmap as it was kept.
    PixelArray Kept()
    {
        PixelArray kept;
        EXPECT_TRUE(DibToPixels(picture->dib, kept, false));
        return kept;
    }
    QPointer<frmPic> picture;
};

TEST_F(MergeProgram, TheFileSourceMergesTheFolderIntoTheActiveMapPicture)
{
    const QString folder = testsupport::scratchDir();
    for (const char* n : {"a.png", "a.dat", "b.png", "b.dat"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(OVX_TEST_DATA_DIR "/merge/") + n, folder + "/" + n));

    OpenMapPicture(200, 200, 10, 12, 50, 48);

    ASSERT_EQ(MergeThroughTheDialog([&](frmMerge* d) {
                  d->Source[1]->setChecked(true);
                  d->Text2->setText(folder);
                  d->Text3->setText("*.png");
              }),
              1);

    PixelArray kept = Kept();
    EXPECT_EQ(kept(100, 80) >> 16 & 255, 40);   // b.png lies over a.png there
    EXPECT_EQ(kept(190, 10), 0xFFFFFF);
    EXPECT_TRUE(picture->PicIsNew);
    EXPECT_EQ(StatusText, QStringLiteral("Завершено."));
}

// The chart source: "ADRG - CADRG" with the chart folder typed in draws the
// GDAL-written chart where gdalwarp puts it, and the result is kept.
TEST_F(MergeProgram, TheChartSourceDrawsAdrgIntoTheActiveMapPicture)
{
    EngineFolder = QStringLiteral(OVX_PROGRAM_DIR);   // the chart tiles' engine
    EngineUnload();
    OpenMapPicture(150, 100, -75.9f, -75.5f, 45.45f, 45.2f);

    ASSERT_EQ(MergeThroughTheDialog([&](frmMerge* d) {
                  d->Source[6]->setChecked(true);
                  d->Text6->setText(QStringLiteral(OVX_TEST_DATA_DIR "/adrg/a"));
                  d->Check2->setChecked(false);
                  d->Mode[0]->setChecked(true);
              }),
              1);

    PixelArray kept = Kept();
    EXPECT_LT(Rmse(kept, QImage(QStringLiteral(OVX_TEST_DATA_DIR "/adrg/a_warp.png"))), 3.0);
    EXPECT_TRUE(picture->PicIsNew);
    EXPECT_EQ(StatusText, QStringLiteral("Завершено."));
}

// The land-cover source: "Рослинність" with its legend in the lower right corner
// colours the picture from the land-cover tile under it, and the result is kept.
TEST_F(MergeProgram, TheLandCoverSourceColoursTheActiveMapPicture)
{
    const QString folder = testsupport::scratchDir();
    ASSERT_TRUE(testsupport::writeBytes(folder + "/N45W074.lcv", QByteArray(121 * 121, char(5))));
    LandCoverFile = folder + "/N45W074.lcv";
    LcvInternet = 2;
    OpenMapPicture(200, 200, -73.9f, -73.1f, 45.9f, 45.1f);

    ASSERT_EQ(MergeThroughTheDialog([&](frmMerge* d) {
                  d->Source[5]->setChecked(true);
                  d->Check1->setChecked(true);
                  d->Option2[3]->setChecked(true);
                  d->Mode[0]->setChecked(true);
              }),
              1);
    LandCoverFile.clear();
    LcvInternet = 1;

    PixelArray kept = Kept();
    const uint32_t c = LandCoverColor(5);
    EXPECT_EQ(kept(20, 20) & 0xFFFFFF, ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
    // The legend's black frame lies about 4 pixels in from the lower right corner.
    bool frameRight = false, frameBottom = false;
    for (int i = 194; i < 199; ++i) {
        frameRight = frameRight || (kept(i, 190) & 0xFFFFFF) == 0;
        frameBottom = frameBottom || (kept(190, i) & 0xFFFFFF) == 0;
    }
    EXPECT_TRUE(frameRight);
    EXPECT_TRUE(frameBottom);
    EXPECT_TRUE(picture->PicIsNew);
}

// The map-sheet source: "Internet Toporama - Канада", layer "BNDT 50K", with the
// index grid ticked, draws the cached sheet over the picture and keeps the choice.
TEST_F(MergeProgram, TheMapSheetSourceDrawsCachedSheetsAndTheGrid)
{
    const QString cache = testsupport::scratchDir();
    QDir().mkpath(cache + "/images/b50k/03");
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    ASSERT_TRUE(red.save(cache + "/images/b50k/03/031g05.gif", "PNG"));   // read by content
    const InternetSettingsRecord saved = InternetSettings;
    InternetSettings.ToporamaPath = cache;
    InternetSettings.ToporamaSave = 2;
    OpenMapPicture(150, 75, -75.9f, -75.6f, 45.45f, 45.3f);

    ASSERT_EQ(MergeThroughTheDialog([&](frmMerge* d) {
                  d->Source[4]->setChecked(true);
                  d->Source[401]->setChecked(true);
                  d->Check3->setChecked(true);
                  d->Mode[0]->setChecked(true);
              }),
              1);
    InternetSettings = saved;

    PixelArray kept = Kept();
    EXPECT_EQ(kept(75, 30) & 0xFFFFFF, 0xFF0000u);
    EXPECT_TRUE(picture->PicIsNew);
    EXPECT_EQ(SheetIndexGrid, 1);
}

}  // namespace
