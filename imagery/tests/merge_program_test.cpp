// Merging as the program reaches it: the main program's binding, the start
// offscreen, Edit > "&Об’єднати зображення..." over a map picture, the file source
// chosen in the dialog and "Малювати".
#include "app/ovxukr/binding.h"
#include "shell/tests/shell_fixture.h"

#include "imagery/ui/frmmerge.h"
#include "picture/bitmaps.h"
#include "runtime/engine.h"
#include "picture/ui/picwindow.h"
#include "pixel_compare.h"

#include <QFile>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRadioButton>

namespace {

// Runs merges through the started program: the menu action opens the dialog, and the hook called
// at its showing fills it in and applies it, so the merge is over when trigger() returns. Both
// tests first put a white map picture with its corner coordinates into the main window's MDI area
// and make its subwindow the active one, since the merge takes the active picture as its target.
// The result is then read back from the picture's dib. Program bindings are made before Start().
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
        // The hooks capture locals of a test body by reference, so the hook has to go before later
        // closing can show a window.
        WindowShownHook = nullptr;
        delete picture.data();
        ShellRun::TearDown();
    }
    // A QPointer turns null when the window is destroyed elsewhere, for example with the MDI area,
    // so the delete in TearDown cannot free it twice.
    QPointer<frmPic> picture;
};

TEST_F(MergeProgram, TheFileSourceMergesTheFolderIntoTheActiveMapPicture)
{
    // The .dat companions are copied beside their pictures under the same base name, as they hold
    // the georeference.
    const QString folder = testsupport::scratchDir();
    for (const char* n : {"a.png", "a.dat", "b.png", "b.dat"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(OVX_TEST_DATA_DIR "/merge/") + n, folder + "/" + n));

    picture = new frmPic;
    picture->WithFreeImage = true;
    picture->dib = NewWhiteDib(200, 200);
    picture->PicCls();
    picture->Pictype = 2;
    // Corners run 1 north-west, 2 north-east, 3 south-east, 4 south-west. Two degrees over 200
    // pixels give 100 pixels per degree, so pixel (100, 80) lies at 11 E, 49.2 N.
    picture->lon1 = picture->lon4 = 10;
    picture->lon2 = picture->lon3 = 12;
    picture->lat1 = picture->lat2 = 50;
    picture->lat3 = picture->lat4 = 48;
    auto* area = MainForm->findChild<QMdiArea*>();
    QMdiSubWindow* sub = area->addSubWindow(picture);
    sub->show();
    area->setActiveSubWindow(sub);

    int shown = 0;
    WindowShownHook = [&](const QString&, QObject* window, WindowShow) {
        auto* dialog = qobject_cast<frmMerge*>(window);
        // A failed ASSERT leaves just this lambda, not the test; shown then stays 0 and the check
        // after trigger() ends the test.
        ASSERT_NE(dialog, nullptr);
        ++shown;
        dialog->Source[1]->setChecked(true);
        dialog->Text2->setText(folder);
        dialog->Text3->setText("*.png");
        dialog->Apply_Click();
    };
    MainForm->MenuAction("mnuEditMerge")->trigger();
    ASSERT_EQ(shown, 1);

    PixelArray kept;
    ASSERT_TRUE(DibToPixels(picture->dib, kept, false));
    // The shift binds tighter than the &, so this takes bits 16 to 23, the red byte of 0xRRGGBB.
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
    picture = new frmPic;
    picture->WithFreeImage = true;
    picture->dib = NewWhiteDib(150, 100);
    picture->PicCls();
    picture->Pictype = 2;
    // The box is 0.4 by 0.25 degrees on 150 x 100 pixels, or 375 pixels per degree across and 400
    // down. The reference picture compared below matches this box and size, so a change here needs
    // a new reference.
    picture->lon1 = picture->lon4 = -75.9f;
    picture->lon2 = picture->lon3 = -75.5f;
    picture->lat1 = picture->lat2 = 45.45f;
    picture->lat3 = picture->lat4 = 45.2f;
    auto* area = MainForm->findChild<QMdiArea*>();
    QMdiSubWindow* sub = area->addSubWindow(picture);
    sub->show();
    area->setActiveSubWindow(sub);

    WindowShownHook = [&](const QString&, QObject* window, WindowShow) {
        auto* dialog = qobject_cast<frmMerge*>(window);
        ASSERT_NE(dialog, nullptr);
        dialog->Source[6]->setChecked(true);
        dialog->Text6->setText(QStringLiteral(OVX_TEST_DATA_DIR "/adrg/a"));
        // Unticked means ADRG, ticked means CADRG.
        dialog->Check2->setChecked(false);
        dialog->Mode[0]->setChecked(true);
        dialog->Apply_Click();
    };
    MainForm->MenuAction("mnuEditMerge")->trigger();

    PixelArray kept;
    ASSERT_TRUE(DibToPixels(picture->dib, kept, false));
    EXPECT_LT(Rmse(kept, QImage(QStringLiteral(OVX_TEST_DATA_DIR "/adrg/a_warp.png"))), 3.0);
    EXPECT_TRUE(picture->PicIsNew);
    EXPECT_EQ(StatusText, QStringLiteral("Завершено."));
}

}  // namespace
