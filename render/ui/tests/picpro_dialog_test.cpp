// The picture drawing properties dialog and the keys of the picture windows, in
// a main window with the program's commands: opened from the File items, Ctrl+I
// and the toolbar, played through the window registry's hook, drawing a 201 x 101
// map with the engine library; keys sent to the focused drawing area.
#include "commands/ui/commands.h"
#include "network/netmodel.h"
#include "network/settings_vars.h"
#include "picture/keys.h"
#include "picture/openpicture.h"
#include "picture/picturehost.h"
#include "picture/ui/pictureboxview.h"
#include "picture/ui/picwindow.h"
#include "platform/promptsink.h"
#include "render/drawmap.h"
#include "terrain/palette.h"
#include "render/settings_vars.h"
#include "render/ui/commands.h"
#include "render/ui/picpro_dialog.h"
#include "runtime/commandindex.h"
#include "runtime/engine.h"
#include "runtime/programfolder.h"
#include "runtime/uitext/uitext.h"
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "runtime/settings_vars.h"
#include "runtime/ui/helpers_widgets.h"
#include "render/view3d.h"
#include "geo/unitconversion.h"      // ConversionKind
#include "geo/corners.h"
#include "geo/cursorinfo.h"
#include "picture/waypoint.h"
#include "terrain/ui/cursorinfo_ui.h"
#include "shell/mainwindow.h"
#include "terrain/mapmodel.h"
#include "testing/testsupport.h"
#include "mainwindow_fixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace {

// Shared ground for the dialog tests. A test sets play, then runs a command of the main window;
// the hook installed in SetUp catches the dialog as it is shown and hands it to play, which works
// the controls and presses one of its buttons. The checks after the command then look at the
// globals, the windows and the dialog itself.
class PicProDialog : public ::testing::Test {
protected:
    // The settings, the map and the run state are globals shared by the whole process, so each one
    // the tests rely on is put back to a known value here. Otherwise the outcome would depend on
    // which test ran before.
    void SetUp() override
    {
        dir = testsupport::scratchDir();
        SetProgramFolder(dir);
        SettingsFilePath = dir + "/ovx.ini";
        // The file holds a single entry and no Contour, so a contour interval read from the
        // settings falls back to the caller's default until a test saves one.
        ASSERT_TRUE(testsupport::writeBytes(SettingsFilePath, "Start\tyes\r\n"));
        EngineFolder = QStringLiteral(OVX_PROGRAM_DIR);
        EngineUnload();
        ClearPrompts();
        RunLevel = 0;
        NewPictureFlag = 0;
        KeepChoice = 0;
        LastPictureNumber = 0;
        DrawObject = false;
        ObjectEditorState = {};
        // Must follow the reset of the whole structure on the line above, which would wipe the
        // folder. The dialog's folder box is expected to start with this value.
        ObjectEditorState.ObjectDrive = dir + "/Objects";
        DrawFont = DrawFontRecord{QStringLiteral("DejaVu Sans"), 8, false, false, true};
        ElevationPalette = BuiltInElevationPalette();
        AbsoluteScale = 0;
        ContourInterval = 0;
        ConverterTarget = nullptr;
        ShowUnitConverterHook = nullptr;
        ConversionKind = 0;
        InitNetData(1, 2, 1);
        // The 201 x 101 map.
        ElevationGrid.Redim(201, 101);
        // A plain ramp whose statistics can be worked out by hand: the lowest cell is 10 at (0,
        // 0), the highest is 10 + 200 + 200 = 410 at (200, 100), and the mean is 10 + 100 + 100 =
        // 210. The hmin, hmax and hmoy set below repeat these numbers, so change them together
        // with the formula.
        for (int x = 0; x < 201; ++x)
            for (int y = 0; y < 101; ++y)
                ElevationGrid(x, y) = int16_t(10 + x + 2 * y);
        MapRecord = {};
        MapRecord.lon = -73.5f;
        MapRecord.lat = 45.5f;
        MapRecord.size = 10;
        MapRecord.Mapmode = 2;
        MapRecord.minx = 0;
        MapRecord.maxx = 400;
        MapRecord.con = 50;
        MapRecord.bri = 50;
        MapRecord.light = 315;
        // One bit for each Check1 box, with box i worth 1 shifted left by i: 6 = 2 + 4 ticks boxes
        // 1 and 2 and leaves 0 and 3 clear.
        MapRecord.c1 = 6;
        MapRecord.hmin = 10;
        MapRecord.hmax = 410;
        MapRecord.hmoy = 210;
        MapCorners = {};
        // Takes the record as its input, so it comes after the record's fields have been filled
        // in.
        ComputeMapCorners(MapRecord);
        MapFileName = dir + "/maps/Relief.map";

        // Opening the main window resets the window registry, so the hook below and the factories
        // that single tests register come after this call.
        rendertests::OpenMainWindowWithCommands();
        // Runs for each window the registry shows. The name is recorded first, then a frmPicPro is
        // remembered before play gets it, so the test can still inspect it after the command
        // returns. Windows of another class are recorded but do not start play, so a second window
        // opened from inside play cannot start it again.
        WindowShownHook = [this](const QString& name, QObject* w, WindowShow) {
            shown << name;
            if (auto* d = qobject_cast<frmPicPro*>(w)) {
                dialog = d;
                if (play)
                    play(d);
            }
        };
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it has to go before the fixture does; clearing it
        // first also keeps the closing of the windows from reaching it.
        WindowShownHook = nullptr;
        play = nullptr;
        // A test's hook counts into a local variable by reference, and that variable is already
        // gone when TearDown runs.
        DrawStereoViewHook = nullptr;
        rendertests::CloseMainWindowWithCommands();
        PictureKeyServices = {};
        SettingsFilePath.clear();
        EngineFolder.clear();
        EngineUnload();
        ClearPrompts();
        RunLevel = 0;
        NewPictureFlag = 0;
        ElevationGrid.Redim(1, 1);
        MapFileName.clear();
    }
    // The map drawn into a new picture window (as "Нова картинка" with Draw).
    frmPic* DrawnMap()
    {
        // A nonzero flag asks DrawMap for a new window. It is set back to 0 right after the
        // drawing, because the tests that follow expect Draw to reuse the active window.
        NewPictureFlag = -1;
        // EXPECT rather than ASSERT, since the fatal form needs a function that returns void.
        EXPECT_TRUE(DrawMap(nullptr));
        NewPictureFlag = 0;
        frmPic* w = WindowOf(SourcePicture);
        // The dialog edits the window that is active when it opens, so the new picture is made
        // active before it is returned.
        Activate(w);
        return w;
    }
    // Makes the window's frame the active one in the MDI area, and does nothing to the area if the
    // frame is not a QMdiSubWindow. Serving the pending events afterwards lets the activation take
    // effect before the caller goes on.
    static void Activate(frmPic* w)
    {
        if (auto* s = qobject_cast<QMdiSubWindow*>(w->FrameWindow()))
            MainForm->mdiArea()->setActiveSubWindow(s);
        QCoreApplication::processEvents();
    }
    // True when the box shows its text in pure red, the mark of a value outside the range.
    static bool Red(QLineEdit* box) { return box->palette().color(QPalette::Text) == QColor(255, 0, 0); }

    QString dir;
    QStringList shown;
    // A QPointer turns null when its object is deleted, so ASSERT_TRUE(dialog) proves both that
    // the dialog was opened and that it can still be read.
    QPointer<frmPicPro> dialog;
    // Set it before running the command that opens the dialog; when it is null the hook just
    // records the window.
    std::function<void(frmPicPro*)> play;
};

// ---- the dialog ---------------------------------------------------------------

TEST_F(PicProDialog, MapPictureCaptionTextAndControls)
{
    frmPic* w = DrawnMap();
    ASSERT_NE(w, nullptr);
    // One pixel for each of the 201 grid columns.
    ASSERT_EQ(w->Picture1->Width(), 201);
    play = [](frmPicPro* d) { d->Command5_Click(); };
    MainForm->RunToolbarCommand(14);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "../" + w->filename + " властивості");
    const QString text = dialog->Label1->property("Caption").toString();
    // The statistics with the locale's decimal separator, as the boxes below them.
    EXPECT_EQ(text, "Джерело даних про висоту: " + MapFileName +
                        testsupport::localNumber("\r\nСтатистика карти: Мінімум 10.0 m - Максимум 410.0 m - В середньому 210.0 m") +
                        "\r\nПідходить дані про висоту в пам'яті\r\nШирина =201 Пікселів  Висота=101 Пікселів"
                        "\r\nШлях: ");
    // The Caption property keeps the CR LF line ends, while the text given to the label has plain
    // line feeds. Compare with the one that has the matching line ends.
    EXPECT_EQ(dialog->Label1->text(), QString(text).replace("\r\n", "\n"));
    EXPECT_EQ(dialog->Label6->text(), "Світловий азимут (" + DegreeSign + ")");
    EXPECT_TRUE(dialog->Option1[2]->isChecked());
    EXPECT_FALSE(dialog->Check1[0]->isChecked());
    EXPECT_TRUE(dialog->Check1[1]->isChecked());
    EXPECT_TRUE(dialog->Check1[2]->isChecked());
    EXPECT_FALSE(dialog->Check1[3]->isChecked());
    EXPECT_EQ(dialog->Text1->text(), testsupport::localNumber("0.00"));
    EXPECT_EQ(dialog->Text2->text(), testsupport::localNumber("400.00"));
    EXPECT_EQ(dialog->Text5->text(), "315");
    EXPECT_EQ(dialog->Text7->text(), dir + "/Objects");
    // Neither the settings file nor ContourInterval, which is 0, supplies this number; it is the
    // default.
    EXPECT_EQ(dialog->Text8->text(), "50");
    EXPECT_FALSE(dialog->Check3->isChecked());
    // The font button and the transparent box start disabled because both cities and objects are
    // off. Ticking objects enables the button, and with cities ticked as well the box is enabled
    // too.
    EXPECT_FALSE(dialog->Command4->isEnabled());
    EXPECT_FALSE(dialog->Check5->isEnabled());
    dialog->Check6->click();
    EXPECT_TRUE(dialog->Command4->isEnabled());
    dialog->Check3->click();
    EXPECT_TRUE(dialog->Check5->isEnabled());
    const QStringList captions{dialog->Frame2->title(), dialog->Option1[0]->text(), dialog->Option1[6]->text(),
                               dialog->Command2->text(), dialog->Command3->text(), dialog->Command6->text(),
                               dialog->Command5->text(), dialog->Command7->text(), dialog->Command10->text(),
                               dialog->Label8->text(), dialog->Command4->text()};
    EXPECT_EQ(captions, QStringList({"Режим малювання", "Схил у відтінках сірого", "Білий", "Малювати",
                                     "3D зображення", "Стерео", "Скасувати", "Кольори...", "Огляд…...",
                                     "Диск/шлях до об'єкта", "Font"}));
    // Saves a picture of the dialog when the variable names a folder. It is shown again and the
    // events are served first, so that its layout and painting are done before the grab.
    if (qEnvironmentVariableIsSet("OVX_SHOT_DIR")) {
        dialog->show();
        QCoreApplication::processEvents();
        dialog->grab().save(qEnvironmentVariable("OVX_SHOT_DIR") + "/picpro.png");
    }
}

TEST_F(PicProDialog, CtrlIOnTheMapPictureOpensTheDialog)
{
    frmPic* w = DrawnMap();
    play = [](frmPicPro* d) { d->Command5_Click(); };
    // A shortcut is matched in the active window, so the main window is activated and the drawing
    // area given the focus before the key is sent.
    MainForm->activateWindow();
    w->Picture1View->setFocus();
    QTest::keyClick(w->Picture1View, Qt::Key_I, Qt::ControlModifier);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(shown, QStringList({"frmPicPro"}));
    EXPECT_EQ(dialog->windowTitle(), "../" + w->filename + " властивості");
    EXPECT_EQ(LastPictureNumber, 0) << "Ctrl+I is the menu's key, not a window switch";
}

TEST_F(PicProDialog, WorldMapOrNoPictureGivesTheNewPictureTextAndDrawsIntoANewWindow)
{
    frmPic* world = WindowOf(OpenPicture(QString(), -1, false));
    world->Source = world->filename = "Карта світу";
    world->SetCaption("Карта світу");
    world->Pictype = 1;
    // Mode 4 differs from the map record's mode 2 on purpose: the checks below can then tell whose
    // mode the dialog took, and that the drawing left this window as it was.
    world->hmin = 1, world->hmax = 2, world->Mapmode = 4;
    Activate(world);
    play = [](frmPicPro* d) { d->Command2_Click(); };
    const int before = int(PictureWindows().size());
    MainForm->RunToolbarCommand(14);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "../Нове зображення властивості");
    EXPECT_TRUE(dialog->Label1->text().startsWith("Джерело даних про висоту: " + MapFileName + "\n"));
    EXPECT_TRUE(dialog->Label1->text().contains("\nНе підходить дані"));
    EXPECT_TRUE(dialog->Option1[2]->isChecked()) << "the map's mode, not the window's";
    EXPECT_EQ(int(PictureWindows().size()), before + 1) << "drawn into a new window";
    EXPECT_EQ(world->Mapmode, 4);
}

TEST_F(PicProDialog, WithoutAnyWindowCtrlIStillOpensTheDialogAndDrawsANewPicture)
{
    play = [](frmPicPro* d) {
        EXPECT_EQ(d->windowTitle(), "../Нове зображення властивості");
        // The map in memory is what the new picture shows: it fits, at its size.
        EXPECT_TRUE(d->Label1->text().contains("\nПідходить дані"));
        EXPECT_TRUE(d->Label1->text().contains("Ширина =201 Пікселів  Висота=101 Пікселів"));
        d->Command2_Click();
    };
    MainForm->RunToolbarCommand(14);
    ASSERT_TRUE(dialog);
    ASSERT_EQ(PictureWindows().size(), 1);
    EXPECT_EQ(PictureWindows().first()->Picture1->Width(), 201);
}

TEST_F(PicProDialog, BoxesAreHeldToTheirRangesAndHeightsOpenTheConverter)
{
    DrawnMap();
    play = [this](frmPicPro* d) {
        // A text to type, whether the box should turn red, and a reader for the value that the
        // typing leaves in DrawParams.
        struct Case {
            QLineEdit* box;
            const char* text;
            bool red;
            std::function<float()> stored;
            float want;
        };
        const Case cases[] = {
            {d->Text2, "100000", true, [] { return DrawParams.map.maxx; }, 99999},
            {d->Text2, "1100", false, [] { return DrawParams.map.maxx; }, 1100},
            {d->Text1, "-1000", true, [] { return DrawParams.map.minx; }, -999},
            {d->Text1, "10000", true, [] { return DrawParams.map.minx; }, 9999},
            {d->Text3, "-5", true, [] { return DrawParams.map.con; }, 0},
            {d->Text3, "50", false, [] { return DrawParams.map.con; }, 50},
            {d->Text4, "101", true, [] { return DrawParams.map.bri; }, 100},
            {d->Text5, "361", true, [] { return DrawParams.map.light; }, 360},
            {d->Text5, "abc", false, [] { return DrawParams.map.light; }, 0},
        };
        // setText emits textChanged, so the value is checked and stored at once, without Draw. A
        // number past a limit turns the box red and the limit is stored: 100000 gives 99999 and
        // -1000 gives -999. The order matters for Text2 and Text3, where a good value follows a
        // bad one and shows that the red goes away. Text that is no number counts as 0, which is
        // in range for the azimuth.
        for (const Case& c : cases) {
            c.box->setText(QString::fromLatin1(c.text));
            EXPECT_EQ(Red(c.box), c.red) << c.box->objectName().toStdString() << " " << c.text;
            EXPECT_EQ(c.stored(), c.want) << c.box->objectName().toStdString() << " " << c.text;
        }
        // Shift with a mouse button on a height box: the converter for heights.
        for (QLineEdit* box : {d->Text1, d->Text2, d->Text8}) {
            // Both are cleared before each click, so what the previous box left behind cannot make
            // this one pass.
            ConverterTarget = nullptr;
            ConversionKind = 0;
            QTest::mouseClick(box, Qt::LeftButton, Qt::ShiftModifier);
            EXPECT_EQ(ConverterTarget.data(), box);
            EXPECT_EQ(ConversionKind, 1);
        }
        ConverterTarget = nullptr;
        // Neither half of the gesture is enough: Shift on the contrast box, which holds no height,
        // and a plain click on a height box both leave the target null.
        QTest::mouseClick(d->Text3, Qt::LeftButton, Qt::ShiftModifier);
        QTest::mouseClick(d->Text1, Qt::LeftButton);
        EXPECT_EQ(ConverterTarget.data(), nullptr);
        (void)this;
        d->Command5_Click();
    };
    MainForm->RunToolbarCommand(14);
    ASSERT_TRUE(dialog);
}

TEST_F(PicProDialog, ModesShowHideAndEnableTheirControls)
{
    DrawnMap();
    play = [](frmPicPro* d) {
        // A child of a hidden window reports isVisible() as false, so the dialog has to be on
        // screen before the visibility of Frame1 means anything.
        d->show();
        d->Option1[6]->click();
        EXPECT_FALSE(d->Frame1->isVisible());
        // Mode 3 brings the frame back but switches off contrast, brightness, azimuth and the
        // colours button, while the lower limit can still be edited.
        d->Option1[3]->click();
        EXPECT_TRUE(d->Frame1->isVisible());
        EXPECT_FALSE(d->Text3->isEnabled());
        EXPECT_FALSE(d->Text4->isEnabled());
        EXPECT_FALSE(d->Text5->isEnabled());
        EXPECT_TRUE(d->Text1->isEnabled());
        EXPECT_FALSE(d->Command7->isEnabled());
        d->Option1[4]->click();
        EXPECT_FALSE(d->Text3->isEnabled());
        d->Option1[5]->click();
        EXPECT_TRUE(d->Text3->isEnabled());
        EXPECT_TRUE(d->Command7->isEnabled());
        // The choice reaches DrawParams with the click itself; the map record gets it later, when
        // Draw or Stereo stores it.
        EXPECT_EQ(DrawParams.map.Mapmode, 5);
        d->Command5_Click();
    };
    MainForm->RunToolbarCommand(14);
    ASSERT_TRUE(dialog);
}

TEST_F(PicProDialog, DrawStoresTheChoicesAndTheCommandRedrawsTheActivePicture)
{
    frmPic* w = DrawnMap();
    // Kept to show that Draw changes the drawing choices in the record and leaves the map's place
    // and size alone.
    const MapRecordType before = MapRecord;
    play = [](frmPicPro* d) {
        d->Option1[5]->click();
        d->Text1->setText("100");
        d->Text2->setText("1100");
        d->Check1[0]->setChecked(true);
        d->Check1[1]->setChecked(false);
        d->Check1[3]->setChecked(true);
        d->Text8->setText("25");
        d->Check3->setChecked(true);
        d->Check6->setChecked(false);
        // The spaces around the folder are there to be trimmed; the checks below expect the bare
        // path.
        d->Text7->setText("  /data/Objects  ");
        d->Command2->click();
    };
    const int windows = int(PictureWindows().size());
    QAction* item = MainForm->MenuAction("mnuFilePic");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), QKeySequence("Ctrl+I"));
    item->trigger();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(int(PictureWindows().size()), windows) << "the active window was redrawn";
    EXPECT_EQ(MapRecord.Mapmode, 5);
    // Boxes 0, 2 and 3 are ticked, so 1 + 4 + 8 = 13. The 2 that was in the starting value 6 is
    // gone because box 1 was cleared.
    EXPECT_EQ(MapRecord.c1, 1 + 4 + 8);
    EXPECT_EQ(MapRecord.minx, 100);
    EXPECT_EQ(MapRecord.maxx, 1100);
    EXPECT_EQ(MapRecord.lon, before.lon);
    EXPECT_EQ(MapRecord.size, before.size);
    // A ticked cities box is stored as -1, not 1.
    EXPECT_EQ(MapCorners.city, -1);
    EXPECT_EQ(ContourInterval, 25);
    EXPECT_EQ(GetIniSetting("Contour", "50"), "25");
    EXPECT_EQ(ObjectEditorState.ObjectDrive, "/data/Objects");
    EXPECT_EQ(w->ObjDrive, "/data/Objects");
    // Draw spreads eleven thresholds evenly over the range 100 to 1100. The step is (1100 - 100) /
    // 10 = 100, so entry 1 is 200 and entry 10 is the upper limit.
    EXPECT_EQ(ElevationThresholds[1], 200);
    EXPECT_EQ(ElevationThresholds[10], 1100);
    EXPECT_EQ(w->Mapmode, 5);
    EXPECT_EQ(w->minx, 100);
    EXPECT_EQ(SourcePicture.data(), static_cast<PicDoc*>(w));
    EXPECT_EQ(RunLevel, 0) << "the drawing ended";
}

TEST_F(PicProDialog, WhiteModeGivesTheWindowItsModeBack)
{
    frmPic* w = DrawnMap();
    play = [](frmPicPro* d) {
        d->Option1[6]->click();
        d->Command2_Click();
    };
    MainForm->RunToolbarCommand(14);
    EXPECT_EQ(MapRecord.Mapmode, 6);
    // The map record keeps the chosen mode 6, yet the window ends with the mode 2 it had before
    // the drawing, so the two differ after a white drawing.
    EXPECT_EQ(w->Mapmode, 2);
}

TEST_F(PicProDialog, CancelKeepsTheMapButTheFontBackgroundStays)
{
    DrawnMap();
    const MapRecordType record = MapRecord;
    const MapCornersType corners = MapCorners;
    // 40 is neither the 75 typed below nor the default 50, so the later check can tell a kept
    // setting from an overwritten one and from a missing one.
    SaveIniSetting("Contour", "40");
    // Starts as true so that the single click below has to turn it off.
    DrawFont.Transparent = true;
    play = [](frmPicPro* d) {
        d->Option1[0]->click();
        d->Text2->setText("999");
        d->Check3->click();
        d->Check6->click();
        d->Text7->setText("/elsewhere");
        d->Text8->setText("75");
        EXPECT_TRUE(d->Check5->isEnabled());
        EXPECT_TRUE(d->Check5->isChecked());
        // This box writes straight to DrawFont instead of waiting for Draw, which is why Cancel
        // has nothing to take back and the change outlives the dialog.
        d->Check5->click();   // acts at once
        EXPECT_FALSE(DrawFont.Transparent);
        d->Command5->click();
    };
    MainForm->RunToolbarCommand(14);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(MapRecord, record);
    EXPECT_EQ(MapCorners, corners);
    EXPECT_FALSE(DrawObject);
    EXPECT_EQ(ObjectEditorState.ObjectDrive, dir + "/Objects");
    EXPECT_EQ(GetIniSetting("Contour", "50"), "40");
    EXPECT_FALSE(DrawFont.Transparent);
    EXPECT_EQ(RunLevel, 0);
}

TEST_F(PicProDialog, StereoStoresWithoutDrawingAndThreeDStoresNothing)
{
    frmPic* w = DrawnMap();
    // A marker value: Stereo stores the new folder for the object editor, but the window's own
    // copy changes with a drawing, and none takes place here.
    w->ObjDrive = "old";
    int stereo = 0;
    // Called when the stereo button has stored the choices. RunLevel is still 0 at that point, so
    // the command that opened the dialog finds no request to draw.
    DrawStereoViewHook = [&stereo] {
        ++stereo;
        EXPECT_EQ(RunLevel, 0);
    };
    play = [](frmPicPro* d) {
        d->Option1[1]->click();
        d->Text7->setText("/data/Stereo");
        d->Command6_Click();
    };
    const int windows = int(PictureWindows().size());
    MainForm->RunToolbarCommand(14);
    EXPECT_EQ(stereo, 1);
    EXPECT_EQ(MapRecord.Mapmode, 1);
    EXPECT_EQ(ObjectEditorState.ObjectDrive, "/data/Stereo");
    EXPECT_EQ(w->ObjDrive, "old");
    EXPECT_EQ(w->Mapmode, 2) << "the command drew nothing";
    EXPECT_EQ(int(PictureWindows().size()), windows);

    // 3-D: nothing stored, the flag set and the 3-D dialog shown over the map picture.
    RegisterWindowFactory("frm3Dpic", [](QObject*) -> QObject* { return new QWidget(); });
    const MapRecordType record = MapRecord;
    // Cleared first, so that finding it set afterwards can be put down to the 3-D button.
    View3D.DrawIntoNewPicture = false;
    play = [](frmPicPro* d) {
        d->Option1[4]->click();
        d->Command3_Click();
    };
    // Drops the name recorded by the stereo half, so the list below holds just the windows of this
    // run, in the order they were shown.
    shown.clear();
    Activate(w);
    MainForm->RunToolbarCommand(14);
    EXPECT_EQ(shown, QStringList({"frmPicPro", "frm3Dpic"}));
    EXPECT_TRUE(View3D.DrawIntoNewPicture);
    EXPECT_EQ(MapRecord, record);
    EXPECT_EQ(SourcePicture.data(), static_cast<PicDoc*>(w));
    EXPECT_TRUE(AskedPrompts().isEmpty());
}

// Thresholds set in the colour scale editor (opened from the dialog's colours
// button) outlive Stereo and Cancel; only Draw spreads them over the range.
TEST_F(PicProDialog, StereoAndCancelKeepTheThresholdsOfTheColourScaleEditor)
{
    DrawnMap();
    AbsoluteScale = 0;
    RegisterWindowFactory("frmColors", [](QObject*) -> QObject* { return new QWidget(); });
    // A copy of the fixture's hook, so the wrapper below can pass on the other windows and play
    // still runs for the dialog.
    const auto shownBefore = WindowShownHook;
    // Plays the user's part in the colour scale editor: when it is shown, every threshold becomes
    // 7. It returns without forwarding, so the editor does not appear in the shown list.
    WindowShownHook = [shownBefore](const QString& name, QObject* w, WindowShow how) {
        if (name == "frmColors") {
            ElevationThresholds.fill(7);   // the user's own scale
            return;
        }
        shownBefore(name, w, how);
    };
    int stereo = 0;
    DrawStereoViewHook = [&stereo] { ++stereo; };
    const std::array<std::int16_t, 11> sevens{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    struct Case {
        const char* button;
        bool spread;
    };
    for (const Case c : {Case{"Stereo", false}, Case{"Cancel", false}, Case{"Draw", true}}) {
        SCOPED_TRACE(c.button);
        // Wiped before each round, so the sevens checked inside play come from this round's visit
        // to the editor and not from the one before.
        ElevationThresholds.fill(0);
        // The case is captured by value. An ASSERT that fails in here leaves just this lambda,
        // without pressing a closing button, and does not end the test.
        play = [c](frmPicPro* d) {
            // Mode 5 enables the colours button, which the assertion below needs before the button
            // can be clicked.
            d->Option1[5]->click();
            d->Text1->setText("100");
            d->Text2->setText("1100");
            ASSERT_TRUE(d->Command7->isEnabled());
            d->Command7->click();
            ASSERT_EQ(ElevationThresholds[0], 7) << "the editor was shown";
            if (QString(c.button) == "Stereo")
                d->Command6->click();
            else if (QString(c.button) == "Cancel")
                d->Command5->click();
            else
                d->Command2->click();
        };
        MainForm->RunToolbarCommand(14);
        ASSERT_TRUE(dialog);
        if (c.spread) {
            // The range 100 to 1100 in ten steps of 100 replaces the sevens, the first entry being
            // the lower limit itself.
            EXPECT_EQ(ElevationThresholds[0], 100);
            EXPECT_EQ(ElevationThresholds[1], 200);
            EXPECT_EQ(ElevationThresholds[10], 1100);
        } else {
            EXPECT_EQ(ElevationThresholds, sevens);
        }
    }
    EXPECT_EQ(stereo, 1);
    EXPECT_EQ(MapRecord.Mapmode, 5) << "Draw stored the mode";
}

TEST_F(PicProDialog, NewPictureOpensDrawsAndCentresOnlyAfterDraw)
{
    // First round: cancelling a new picture must leave no window behind and must put
    // NewPictureFlag back to 0, or a later drawing would open a window nobody asked for.
    play = [](frmPicPro* d) { d->Command5_Click(); };
    MainForm->RunToolbarCommand(11);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "../Нове зображення властивості");
    EXPECT_TRUE(PictureWindows().isEmpty());
    EXPECT_EQ(NewPictureFlag, 0);

    // Any nonzero value would do here; the check at the end expects the command to have cleared
    // it.
    KeepChoice = 2;
    play = [](frmPicPro* d) { d->Command2_Click(); };
    // Read after the cancelled round, so the expected name is right whether or not that round used
    // up a number.
    const int n = NewPictureCounter;
    MainForm->MenuAction("mnuFileNewPic")->trigger();
    ASSERT_EQ(PictureWindows().size(), 1);
    frmPic* w = WindowOf(PictureWindows().first());
    EXPECT_EQ(w->filename, "Зображення" + QString::number(n + 1) + ".bmp");
    EXPECT_EQ(SourcePicture.data(), static_cast<PicDoc*>(w));
    EXPECT_EQ(w->Pictype, 1);
    EXPECT_EQ(w->Picture1->Width(), 201);
    EXPECT_EQ(KeepChoice, 0);
    EXPECT_EQ(NewPictureFlag, 0);
}

// ---- the keys of the picture windows ----------------------------------------

class PictureWindowKeys : public PicProDialog {
protected:
    // Draws three pictures on top of the base setup. Their order in the list is the order the
    // window numbers follow, so windows[0] is number 1, and the last one drawn is the active one
    // at the start.
    void SetUp() override
    {
        PicProDialog::SetUp();
        for (int i = 0; i < 3; ++i)
            windows << DrawnMap();
    }
    // Null when no subwindow is active or when the active one does not hold a picture window.
    frmPic* ActiveWindow() const
    {
        QMdiSubWindow* s = MainForm->mdiArea()->activeSubWindow();
        return s ? qobject_cast<frmPic*>(s->widget()) : nullptr;
    }
    // Sends the key to the drawing area of the given window after giving it the focus, the way a
    // key typed by the user would arrive.
    void Key(frmPic* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        w->Picture1View->setFocus();
        QTest::keyClick(w->Picture1View, Qt::Key(key), mods);
    }
    QList<frmPic*> windows;
};

TEST_F(PictureWindowKeys, CtrlDigitAndPageKeysSwitchWindows)
{
    frmPic* a = windows[0];
    Activate(a);
    Key(a, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(ActiveWindow(), windows[2]);
    EXPECT_EQ(LastPictureNumber, 3);
    // The third window is the last one, so Page Down stays there and does not wrap round to the
    // first.
    Key(windows[2], Qt::Key_PageDown);
    EXPECT_EQ(ActiveWindow(), windows[2]);
    EXPECT_EQ(LastPictureNumber, 3);
    Key(windows[2], Qt::Key_PageUp);
    EXPECT_EQ(ActiveWindow(), windows[1]);
    // There is no fifth window: the request is ignored, and LastPictureNumber keeps the 2 that
    // Page Up left.
    Key(windows[1], Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(ActiveWindow(), windows[1]);
    EXPECT_EQ(LastPictureNumber, 2);
    // Ctrl+Shift+1 arrives as "!": it asks for 11, which is not there.
    Key(windows[1], Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(LastPictureNumber, 2);
    // The keys of another window switch the same way.
    HandlePictureWindowKeys(49, 2);
    // Key code 49 is the digit 1, and the 2 passed with it stands for Ctrl, so this is Ctrl+1
    // without a key event.
    EXPECT_EQ(ActiveWindow(), windows[0]);
    EXPECT_EQ(LastPictureNumber, 1);
}

TEST_F(PictureWindowKeys, EscStopsTheOperationOrClearsSelectionsAndOverlays)
{
    frmPic* b = windows[1];
    // The values work as bits: clearing the selection drops the lowest one and keeps the rest, so
    // 3 becomes 2 and 1 becomes 0.
    UnitSelected(1) = 3;
    UnitSelected(2) = 1;
    // The line is on another window than the one that gets the key, so the test shows that Esc
    // clears overlays beyond its own window.
    windows[2]->Line3.Visible = true;
    // While RunLevel is not 0, the first Esc just stops the operation and leaves selections and
    // lines alone; it takes a second Esc to clear them.
    RunLevel = 4;
    Key(b, Qt::Key_Escape);
    EXPECT_EQ(RunLevel, 0);
    EXPECT_EQ(UnitSelected(1), 3);
    EXPECT_TRUE(windows[2]->Line3.Visible);
    Key(b, Qt::Key_Escape);
    EXPECT_EQ(UnitSelected(1), 2);
    EXPECT_EQ(UnitSelected(2), 0);
    EXPECT_FALSE(windows[2]->Line3.Visible);
}

TEST_F(PictureWindowKeys, ArrowsMoveTheCrossAndTheCursorPosition)
{
    frmPic* a = windows[0];
    Activate(a);
    float lon = 0, lat = 0;
    // Goes from a pixel to a position so that the cross is sure to land inside the picture, with
    // room to move on each side.
    ASSERT_TRUE(PixelToLatLon(FrameOfPicture(a), 50, 40, lon, lat));
    ShowCursorInfo(lon, lat, false);
    ASSERT_TRUE(a->Line1.Visible);
    const double x = a->Line1.X1, y = a->Line2.Y1;
    Key(a, Qt::Key_Right);
    EXPECT_EQ(a->Line1.X1, x + 1);
    EXPECT_EQ(a->Line2.Y1, y);
    float lon2 = 0, lat2 = 0;
    // The expected position is worked out afresh from the moved pixel, and the small tolerance
    // allows for float rounding.
    PixelToLatLon(FrameOfPicture(a), float(x + 1), float(y), lon2, lat2);
    EXPECT_NEAR(CursorPosition.lon, lon2, 1e-4);
    EXPECT_NEAR(CursorPosition.lat, lat2, 1e-4);
    Key(a, Qt::Key_Down);
    // Pixel rows are counted from the top, so Down adds one.
    EXPECT_EQ(a->Line2.Y1, y + 1);
}

TEST_F(PictureWindowKeys, SAndSpaceActOnlyDuringAnOperation)
{
    frmPic* a = windows[0];
    Key(a, Qt::Key_S);
    Key(a, Qt::Key_Space);
    EXPECT_FALSE(SlowMode);
    EXPECT_FALSE(PauseFlag);
    // Any level other than 0 counts as a running operation, and the same keys that did nothing
    // above now take effect.
    RunLevel = 2;
    Key(a, Qt::Key_S, Qt::ShiftModifier);
    EXPECT_TRUE(SlowMode);
    Key(a, Qt::Key_S);
    EXPECT_FALSE(SlowMode);
    // Space pauses; a second Space, arriving while the handler waits (at its
    // first turn of serving events), goes on.
    QTimer::singleShot(0, [a] { QTest::keyClick(a->Picture1View, Qt::Key_Space); });
    // This call does not return until the pause is over, so the second Space has to be queued
    // beforehand; sent after this line, it would come too late and the test would hang.
    Key(a, Qt::Key_Space);
    EXPECT_FALSE(PauseFlag);
    // Pausing and going on must not end the operation or change its level.
    EXPECT_EQ(RunLevel, 2);
    RunLevel = 0;
}

TEST_F(PictureWindowKeys, EnterAddsAWaypointWhileTheEditorAddsPoints)
{
    int asked = 0;
    // Counts how often the key asks for the editor. Returning null means there is no editor to add
    // a point to, so the test sees the request alone.
    WaypointEditorHook = [&asked]() -> WaypointEditor* {
        ++asked;
        return nullptr;
    };
    Key(windows[0], Qt::Key_Return);
    EXPECT_EQ(asked, 0);
    ObjectEditorState.AddingPoints = true;
    Key(windows[0], Qt::Key_Return);
    EXPECT_EQ(asked, 1);
    // The hook holds a reference to the local counter and TearDown does not clear it, so it has to
    // be removed here.
    WaypointEditorHook = nullptr;
    ObjectEditorState.AddingPoints = false;
}

}  // namespace
