// The 3-D view dialog in a main window with the program's commands: opened by
// "Властивості зображення" on a 3-D picture and by "3D зображення" of the
// drawing properties dialog, its captions, preview, sliders, size boxes and
// buttons, and a 3-D picture that goes through its companion file and back.
#include "commands/ui/commands.h"
#include "network/netmodel.h"
#include "network/netproject.h"
#include "picture/openpicture.h"
#include "picture/savepicture.h"
#include "picture/ui/pictureboxview.h"
#include "picture/ui/picwindow.h"
#include "platform/promptsink.h"
#include "render/drawmap.h"
#include "render/settings_vars.h"
#include "render/ui/picpro_dialog.h"
#include "render/ui/view3d_dialog.h"
#include "render/view3d.h"
#include "runtime/commandindex.h"
#include "runtime/operation.h"
#include "runtime/programfolder.h"
#include "runtime/settings.h"
#include "runtime/settings_vars.h"
#include "shell/mainwindow.h"
#include "terrain/mapmodel.h"
#include "testing/testsupport.h"
#include "mainwindow_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>

namespace {

// Fixture for driving the dialog through the real toolbar command. The view, the net height, the
// map and the elevation grid are globals shared by the whole process, so SetUp gives them known
// values before the main window opens and TearDown puts them back to a neutral state. Tests open
// the dialog with toolbar command 14 and then work on the widget that the window hook has caught
// in the dialog member.
class View3DDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testsupport::scratchDir();
        SetProgramFolder(dir);
        // The settings path is set and its file written before the main window is opened further
        // down.
        SettingsFilePath = dir + "/ovx.ini";
        ASSERT_TRUE(testsupport::writeBytes(SettingsFilePath, "Start\tyes\r\n"));
        ClearPrompts();
        RunLevel = 0;
        NewPictureFlag = 0;
        Pic3DCount = 0;
        View3D = View3DType();
        NetHeight = 2000;
        InitNetData(1, 3, 1);
        // Indices run 0 to 60 and 0 to 40, hence 61 by 41 nodes. The plane 100 + 3x + y has its
        // lowest point at (0,0) with 100, its highest at (60,40) with 100 + 180 + 40 = 320, and a
        // mean of 100 + 90 + 20 = 210. The record's hmin, hmax and hmoy below must stay in step
        // with this formula.
        ElevationGrid.Redim(61, 41);
        for (int x = 0; x <= 60; ++x)
            for (int y = 0; y <= 40; ++y)
                ElevationGrid(x, y) = std::int16_t(100 + 3 * x + y);
        MapRecord = {};
        MapRecord.lon = 30.5f;
        MapRecord.lat = 50.25f;
        MapRecord.size = 6;
        MapRecord.Mapmode = 2;
        MapRecord.hmin = 100;
        MapRecord.hmax = 320;
        MapRecord.hmoy = 210;
        MapCorners = {};
        // Has to follow the filling of MapRecord, because the corners are worked out from it;
        // MapPicture() later copies them into its window.
        ComputeMapCorners(MapRecord);
        rendertests::OpenMainWindowWithCommands();
        // Notes each window name in order of appearance. The drawing properties window is passed
        // at once by pressing its Command3, which brings up the 3-D dialog and so enters this hook
        // a second time. The name is appended before the click, which is why the list reads
        // frmPicPro, then frm3Dpic.
        WindowShownHook = [this](const QString& name, QObject* w, WindowShow) {
            shown << name;
            if (auto* d = qobject_cast<frmPicPro*>(w))
                d->Command3_Click();
            if (auto* d = qobject_cast<frm3Dpic*>(w)) {
                dialog = d;
                if (play)
                    play(d);
            }
        };
    }
    void TearDown() override
    {
        // The hook holds this fixture's pointer, so it goes first: a window shown during the
        // closing below must not call back into a test that is ending.
        WindowShownHook = nullptr;
        play = nullptr;
        rendertests::CloseMainWindowWithCommands();
        SettingsFilePath.clear();
        ClearPrompts();
        RunLevel = 0;
        ElevationGrid.Redim(1, 1);
        View3D = View3DType();
    }
    // The map picture of the current map, active.
    frmPic* MapPicture()
    {
        // An empty name gives a fresh picture window without a file; the bitmap, type, source name
        // and corners are then filled in by hand.
        frmPic* w = WindowOf(OpenPicture(QString(), -1, false));
        QImage image(61, 41, QImage::Format_RGB32);
        image.fill(qRgb(200, 60, 20));
        // The window's old bitmap is released before its handle is overwritten, otherwise the
        // handle would be lost.
        FreeDib(w->dib);
        w->dib = ImageToDib(image);
        w->PicCls();
        // Type 1 makes the window count as a map picture, which the 3-D drawing needs as its
        // source. The test of the declined question sets it to 0 to take that source away.
        w->Pictype = 1;
        w->Source = "Relief.map";
        w->lon1 = MapCorners.lon1, w->lon2 = MapCorners.lon2, w->lon3 = MapCorners.lon3, w->lon4 = MapCorners.lon4;
        w->lat1 = MapCorners.lat1, w->lat2 = MapCorners.lat2, w->lat3 = MapCorners.lat3, w->lat4 = MapCorners.lat4;
        Activate(w);
        return w;
    }
    // A drawn 3-D picture of 500 x 300 with its own view, active.
    frmPic* Drawn3D()
    {
        SourcePicture = MapPicture();
        View3D.DrawIntoNewPicture = true;
        // Fills the view with the defaults, so it comes before the values of this test; called
        // after them it would overwrite them.
        Set3DView(false);
        View3D.HorizontalAngle = 33;
        View3D.VerticalAngle = 55;
        View3D.RelativeDistance = 1200;
        View3D.ReliefExaggeration = 3;
        View3D.Perspective = 2;
        View3D.PictureWidth = 500;
        View3D.PictureHeight = 300;
        // Deliberately off the centre, which for 500 x 300 is (250, 150). A test can then tell a
        // target taken from the picture from one that the dialog has moved to the middle.
        View3D.TargetX = 100;
        View3D.TargetY = 40;
        Draw3DPicture();
        // The new picture is appended to the list of windows, after the map picture it was drawn
        // from.
        frmPic* w = WindowOf(PictureWindows().last());
        Activate(w);
        return w;
    }
    // The toolbar command acts on the active child window, so a picture must be made active before
    // command 14 is run. The event loop is turned once to let the activation take effect.
    static void Activate(frmPic* w)
    {
        if (auto* s = qobject_cast<QMdiSubWindow*>(w->FrameWindow()))
            MainForm->mdiArea()->setActiveSubWindow(s);
        QCoreApplication::processEvents();
    }
    // Red text is how a size box shows that its content was not accepted as typed.
    static bool Red(QLineEdit* box) { return box->palette().color(QPalette::Text) == QColor(255, 0, 0); }
    static QStringList Captions(frm3Dpic* d)
    {
        QStringList out;
        for (QLabel* l : d->Label1)
            out << l->text();
        return out;
    }

    QString dir;
    QStringList shown;
    // A guarded pointer: it turns null if the dialog is deleted, so the tests assert it before
    // use.
    QPointer<frm3Dpic> dialog;
    std::function<void(frm3Dpic*)> play;
};

// With a map picture active, command 14 goes through the drawing properties and the dialog starts
// from the defaults for a new picture.
TEST_F(View3DDialog, OpensForANewPictureFromTheDrawingPropertiesWithTheDefaults)
{
    MapPicture();
    // Units with flags 1 take part in the net height, those with 0 do not. Of 2500, 3000 and 1200
    // the 3000 is passed over, so the height rises from the 2000 of SetUp to 2500.
    Units(1).flags = 1, Units(1).elevation = 2500;
    Units(2).flags = 0, Units(2).elevation = 3000;   // not counted
    Units(3).flags = 1, Units(3).elevation = 1200;
    MainForm->RunToolbarCommand(14);
    ASSERT_EQ(shown, QStringList({"frmPicPro", "frm3Dpic"}));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(View3D.DrawIntoNewPicture);
    EXPECT_EQ(dialog->windowTitle(), "Нові властивості 3D зображення");
    EXPECT_EQ(NetHeight, 2500);
    // The horizontal angle is padded to three digits and the vertical one to two. The sixth
    // caption belongs to the net height and is not part of the view.
    EXPECT_EQ(Captions(dialog), QStringList({"Горизонтальний кут 010°", "Вертикальний кут 40°",
                                             "Відносна відстань 850", "Перебільшення полегшення 1",
                                             "Ефект перспективи 1", "Покриття мережі 2500m"}));
    EXPECT_EQ(dialog->Text1->text(), QString::number(View3D.PictureWidth));
    EXPECT_EQ(dialog->HScroll2->value(), 10);
    EXPECT_EQ(dialog->VScroll2->value(), 40);
    EXPECT_EQ(dialog->HScroll3->value(), 850);
    EXPECT_EQ(dialog->HScroll1->maximum(), View3D.PictureWidth);
    // The default target is the middle of the picture. nearbyint rounds halves to the even number,
    // as the dialog does, so an odd width gives the same result on both sides.
    EXPECT_EQ(View3D.TargetX, std::nearbyint(View3D.PictureWidth / 2.0));
    const QStringList texts{dialog->Command1->text(), dialog->Command2->text(), dialog->Command3->text(),
                            dialog->Command4->text(), dialog->Label2->text(), dialog->Label3->text()};
    EXPECT_EQ(texts, QStringList({"Малювати", "Скасувати", "За замовчуванням", "Показати мережі",
                                  "Ширина (пікселі)", "Висота (пікселі)"}));
    EXPECT_EQ(dialog->size(), QSize(487, 243));
    // Runs just when the variable names a folder for screenshots; nothing is checked here.
    if (qEnvironmentVariableIsSet("OVX_SHOT_DIR")) {
        dialog->show();
        QCoreApplication::processEvents();
        dialog->grab().save(qEnvironmentVariable("OVX_SHOT_DIR") + "/frm3Dpic.png");
    }
}

// A 3-D picture carries its own view, so the command opens the dialog directly and loads that view
// from the window, apart from the target point.
TEST_F(View3DDialog, PictureKeyOnA3DPictureOpensItsViewWithTheTargetAtTheCentre)
{
    frmPic* pic = Drawn3D();
    ASSERT_EQ(pic->Pictype, 3);
    ASSERT_EQ(pic->filename, "Pic3D1.bmp");
    // Wipes the view left over from drawing, so the values checked below must have come from the
    // picture. The flag is then set to true on purpose, to show that the command clears it for an
    // existing 3-D picture.
    View3D = View3DType();
    View3D.DrawIntoNewPicture = true;
    MainForm->RunToolbarCommand(14);
    ASSERT_EQ(shown, QStringList({"frm3Dpic"}));
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(View3D.DrawIntoNewPicture);
    EXPECT_EQ(dialog->windowTitle(), "Властивості Pic3D1.bmp");
    EXPECT_EQ(View3D.HorizontalAngle, 33);
    EXPECT_EQ(View3D.VerticalAngle, 55);
    EXPECT_EQ(View3D.RelativeDistance, 1200);
    EXPECT_EQ(View3D.ReliefExaggeration, 3);
    EXPECT_EQ(View3D.Perspective, 2);
    EXPECT_EQ(View3D.MapSizeKm, 6);
    EXPECT_EQ(View3D.ReferenceElevation, 210);
    EXPECT_EQ(View3D.PictureWidth, 500);
    EXPECT_EQ(View3D.PictureHeight, 300);
    // The picture was drawn with the target at (100, 40). Filling the size boxes while the dialog
    // loads moves it to half of 500 and half of 300.
    EXPECT_EQ(View3D.TargetX, 250);
    EXPECT_EQ(View3D.TargetY, 150);
    EXPECT_EQ(dialog->Text2->text(), "300");

    // Draw redraws into that picture with the changed view.
    dialog->HScroll2->setValue(200);
    dialog->Command1_Click();
    EXPECT_TRUE(dialog->isHidden());
    // Still the map picture and the one 3-D picture: the drawing reused the window instead of
    // adding a third.
    EXPECT_EQ(int(PictureWindows().size()), 2);
    EXPECT_EQ(pic->theta, 200);
    // The redraw also stores the recentred target in the picture, in place of the 100 it was first
    // drawn with.
    EXPECT_EQ(pic->ofx, 250);
    EXPECT_EQ(pic->Source, "3D зображення");
    if (qEnvironmentVariableIsSet("OVX_SHOT_DIR"))
        pic->Picture1->Image.save(qEnvironmentVariable("OVX_SHOT_DIR") + "/pic3d.png");
}

// Checks the geometry function by itself and then the view that is placed from it.
TEST_F(View3DDialog, PreviewTakesThePictureProportions)
{
    struct Case {
        int width, height;
        double left, top, w, h;
    };
    // The largest box is 209 x 145 at (8, 8), with a border of one pixel, so 207 x 143 inside. For
    // 800 x 600 the height rules: 143 * 800 / 600 = 190.67, plus 2 is 192.67, and left is 8 + (209
    // - 192.67) / 2 = 16.17. For 1000 x 400 the width rules: 207 * 0.4 + 2 = 84.8, and top is 8 +
    // (145 - 84.8) / 2 = 38.1. The last case fills the box exactly.
    const Case cases[] = {{800, 600, 16.17, 8, 192.67, 145}, {1000, 400, 8, 38.1, 209, 84.8},
                          {207, 143, 8, 8, 209, 145}};
    for (const Case& c : cases) {
        const PreviewGeometry g = PreviewBoxGeometry(c.width, c.height);
        EXPECT_NEAR(g.left, c.left, 0.01) << c.width;
        EXPECT_NEAR(g.top, c.top, 0.01) << c.width;
        EXPECT_NEAR(g.width, c.w, 0.01) << c.width;
        EXPECT_NEAR(g.height, c.h, 0.01) << c.width;
    }
    MapPicture();
    MainForm->RunToolbarCommand(14);
    ASSERT_TRUE(dialog);
    dialog->Text1->setText("800");
    dialog->Text2->setText("600");
    // The surface is the box's inner area.
    EXPECT_EQ(dialog->Picture3View->geometry(), QRect(17, 9, 191, 143));
    dialog->Text1->setText("1000");
    dialog->Text2->setText("400");
    // The outer box lies at (8, 38.1) and is 209 x 84.8. One pixel further in on each side that is
    // (9, 39.1) with 207 x 82.8, rounded to whole pixels.
    EXPECT_EQ(dialog->Picture3View->geometry(), QRect(9, 39, 207, 83));
    // The box of the map is drawn: light grey base or green top in the middle.
    const QImage& img = dialog->Picture3->Image;
    int green = 0;
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            green += (img.pixel(x, y) & 0xFFFFFF) == 0x00FF00;
    EXPECT_GT(green, 50);
}

// Follows one dialog through the sliders, the size boxes, the defaults and Cancel. The steps build
// on one another, so their order matters.
TEST_F(View3DDialog, SlidersBoxesCancelAndDefaults)
{
    MapPicture();
    // Values unlike the defaults, so that the block put back by Cancel can be told from the
    // defaults the dialog loads on opening.
    View3D.HorizontalAngle = 77;
    View3D.PictureWidth = 345;
    View3D.TargetX = 12;
    const View3DBlock before = SaveView3DBlock();
    MainForm->RunToolbarCommand(14);
    ASSERT_TRUE(dialog);
    // The dialog keeps the block before it loads the defaults. Taken later, it would hold 10
    // instead of 77 for the horizontal angle.
    EXPECT_TRUE(dialog->SavedBlock() == before);
    const float netHeight = NetHeight;

    // A click in the track moves by the page step at once.
    dialog->HScroll2->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // The defaults had replaced 77 by 10, and one page step adds 10. The distance below has a
    // single step of 10 as well: 850 becomes 840.
    EXPECT_EQ(View3D.HorizontalAngle, 20);
    EXPECT_EQ(Captions(dialog)[0], "Горизонтальний кут 020°");
    dialog->HScroll3->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(View3D.RelativeDistance, 840);
    // Dragging the thumb changes nothing until it is released.
    dialog->VScroll2->setSliderDown(true);
    dialog->VScroll2->setSliderPosition(70);
    EXPECT_EQ(View3D.VerticalAngle, 40);
    dialog->VScroll2->setSliderDown(false);
    EXPECT_EQ(View3D.VerticalAngle, 70);
    // The slider goes down to 0, but the view does not keep a flat relief: the value is lifted to
    // 0.001 after the handler has stored it.
    dialog->HScroll4->setValue(0);
    EXPECT_FLOAT_EQ(View3D.ReliefExaggeration, 0.001f);
    dialog->HScroll6->setValue(4321);
    EXPECT_EQ(NetHeight, 4321);
    EXPECT_EQ(Captions(dialog)[5], "Покриття мережі 4321m");

    // The size boxes: out of range turns red and holds the size; the target
    // moves to the new centre.
    struct Typed {
        const char* text;
        int width;
        bool red;
    };
    // Too small or not a number gives the lower limit 200, too large gives the upper limit 10000,
    // both in red. 641 is taken as it is, and its centre 320.5 rounds to the even 320.
    for (const Typed& t : {Typed{"150", 200, true}, Typed{"abc", 200, true}, Typed{"20000", 10000, true},
                           Typed{"641", 641, false}}) {
        dialog->Text1->setText(t.text);
        EXPECT_EQ(View3D.PictureWidth, t.width) << t.text;
        EXPECT_EQ(Red(dialog->Text1), t.red) << t.text;
        EXPECT_EQ(View3D.TargetX, std::nearbyint(t.width / 2.0)) << t.text;
        EXPECT_EQ(dialog->HScroll1->maximum(), t.width) << t.text;
    }

    // Defaults, then Cancel: the saved block comes back, not the net height.
    dialog->Command3_Click();
    EXPECT_EQ(View3D.HorizontalAngle, 10);
    EXPECT_EQ(View3D.VerticalAngle, 40);
    EXPECT_EQ(View3D.PictureWidth, DefaultMapWidth());
    // Changes made after the defaults must be undone by Cancel too, since it returns to the state
    // at opening and not to the last step.
    dialog->HScroll2->setValue(300);
    dialog->Text2->setText("777");
    dialog->Command2_Click();
    EXPECT_TRUE(SaveView3DBlock() == before);
    EXPECT_EQ(NetHeight, 4321);
    // The height of 4321 set with the slider outlives Cancel, and it differs from the one the
    // dialog opened with.
    EXPECT_NE(NetHeight, netHeight);
    EXPECT_TRUE(View3D.DrawIntoNewPicture);
}

TEST_F(View3DDialog, DrawWithoutASourcePictureAndTheUserDecliningStaysOpen)
{
    MapPicture();
    MainForm->RunToolbarCommand(14);
    ASSERT_TRUE(dialog);
    // With no window of type 1 left, Draw finds no source picture and has to ask the user.
    for (PicDoc* w : PictureWindows())
        w->Pictype = 0;   // no map picture any more
    dialog->show();
    // The answer is queued before the click, because the question is put and answered inside it.
    QueuePromptButton(MsgAnswer::No);
    const int windows = int(PictureWindows().size());
    dialog->Command1_Click();
    EXPECT_EQ(AskedPrompts().size(), 1);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(int(PictureWindows().size()), windows);
    dialog->Command2_Click();
}

// Opens the dialog on a 3-D picture and looks for a changed pixel halfway up the mast of one unit.
TEST_F(View3DDialog, ShowNetsDrawsTheMastsOnThe3DPicture)
{
    frmPic* pic = Drawn3D();
    Nets(1).Topology = 256;
    NetMember(1, 1) = 0x81;
    Units(1).flags = 1;
    Units(1).name = "Альфа";
    // The unit stands at the map's own position, at 200 m, well below the net height that forms
    // the top of its mast.
    Units(1).lon = MapRecord.lon, Units(1).lat = MapRecord.lat, Units(1).elevation = 200;
    MainForm->RunToolbarCommand(14);
    ASSERT_TRUE(dialog);
    float gx = 0, gy = 0, tx = 0, ty = 0;
    ASSERT_TRUE(ProjectTo3DPicture(pic, Units(1).lon, Units(1).lat, 200, gx, gy));
    // Projected after the dialog has opened, since opening may raise NetHeight to the highest
    // unit.
    ASSERT_TRUE(ProjectTo3DPicture(pic, Units(1).lon, Units(1).lat, NetHeight, tx, ty));
    // Pixel rows count downwards, so the top has the smaller y. At least ten pixels of mast keep
    // the midpoint clear of both ends.
    ASSERT_LT(ty, gy - 10);
    const QPoint mid(int(gx), int((gy + ty) / 2));
    const QRgb before = pic->Picture1->Image.pixel(mid);
    dialog->show();
    dialog->Command4_Click();
    EXPECT_NE(pic->Picture1->Image.pixel(mid), before) << "the mast is drawn";
    EXPECT_TRUE(dialog->isVisible());
    dialog->Command2_Click();
}

// Saves a 3-D picture, edits its companion file and checks the view that the dialog shows after
// each reopening.
TEST_F(View3DDialog, A3DPictureGoesThroughItsCompanionAndBack)
{
    frmPic* pic = Drawn3D();
    const QString path = dir + "/View.bmp";
    ASSERT_TRUE(SavePicture(pic, path, true));
    QFile dat(dir + "/View.dat");
    ASSERT_TRUE(dat.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = dat.readAll().split('\n');
    dat.close();
    // The final line break leaves an empty piece after the split; it is dropped so that the count
    // covers the real lines.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    ASSERT_EQ(lines.size(), 18);
    EXPECT_EQ(lines[0].trimmed(), "3");
    // The original window is closed, so the view can only come back through the files.
    pic->CloseWindow(1);
    QCoreApplication::processEvents();

    struct Case {
        const char* what;
        QByteArray amplx, phi, theta;   // lines 7, 8, 9
        float wantAmplx, wantPhi, wantTheta;
    };
    // Exaggeration ends up between 0.001 and 10, the vertical angle starts at 0 and the horizontal
    // one stops at 359: 50 gives 10, -7 gives 0, 720 gives 359. Text that is no number counts as
    // 0, which for the exaggeration is again lifted to 0.001.
    const Case cases[] = {{"as saved", lines[6], lines[7], lines[8], 3, 55, 33},
                          {"out of range", "50", "-7", "720", 10, 0, 359},
                          {"no numbers", "abc", "x1", "", 0.001f, 0, 0}};
    for (const Case& c : cases) {
        QList<QByteArray> edited = lines;
        edited[6] = c.amplx + "\r";
        edited[7] = c.phi + "\r";
        edited[8] = c.theta + "\r";
        ASSERT_TRUE(testsupport::writeBytes(dir + "/View.dat", edited.join('\n') + '\n'));
        frmPic* back = WindowOf(OpenPicture(path, 0, false));
        ASSERT_TRUE(back) << c.what;
        EXPECT_EQ(back->Pictype, 3) << c.what;
        Activate(back);
        // Both the view and the list of shown windows would otherwise carry over from the previous
        // case and hide a value that was not loaded.
        View3D = View3DType();
        shown.clear();
        MainForm->RunToolbarCommand(14);
        ASSERT_EQ(shown, QStringList({"frm3Dpic"})) << c.what;
        EXPECT_FLOAT_EQ(View3D.ReliefExaggeration, c.wantAmplx) << c.what;
        EXPECT_EQ(View3D.VerticalAngle, c.wantPhi) << c.what;
        EXPECT_EQ(View3D.HorizontalAngle, c.wantTheta) << c.what;
        // The lines that were not edited must come through unharmed in each case, also next to
        // unreadable ones.
        EXPECT_EQ(View3D.RelativeDistance, 1200) << c.what;
        EXPECT_EQ(View3D.Perspective, 2) << c.what;
        EXPECT_EQ(View3D.MapSizeKm, 6) << c.what;
        EXPECT_EQ(View3D.ReferenceElevation, 210) << c.what;
        EXPECT_EQ(View3D.PictureWidth, 500) << c.what;
        EXPECT_EQ(View3D.PictureHeight, 300) << c.what;
        EXPECT_EQ(View3D.TargetX, 250) << c.what;
        // The dialog is cancelled before its picture is closed, so the next case starts without
        // either.
        dialog->Command2_Click();
        back->CloseWindow(1);
        QCoreApplication::processEvents();
    }
}

}  // namespace
