// How windows behave in the running program: the picture an operation makes comes
// to the front, the start opens no elevation grid view, the read-out names no
// land-cover class without land-cover data, and the net window's OK leaves the
// pictures as the automatic redraw says. All through the main program's binding,
// started offscreen, modal windows shown by exec as the program shows them.
#include "app/ovxukr/tests/program_run.h"
#include "app/ovxukr/tests/small_map.h"
#include "testing/eventturn.h"
#include "testing/xkbkeymap.h"
#include "testing/xkeystroke.h"

#include "editors/nets/ui/frmnet.h"
#include "geo/cursorinfo.h"
#include "geo/settings_vars.h"
#include "network/netdraw.h"
#include "network/netmodel.h"
#include "picture/bitmaps.h"
#include "picture/keys.h"
#include "picture/picdoc.h"
#include "picture/picturebox.h"
#include "picture/ui/gridwindow.h"
#include "picture/ui/pictureboxview.h"
#include "picture/ui/picwindow.h"
#include "platform/promptsink.h"
#include "radio/settings_vars.h"
#include "radio/ui/frmsunit.h"
#include "render/ui/picpro_dialog.h"
#include "render/ui/view3d_dialog.h"
#include "render/view3d.h"
#include "runtime/engine.h"
#include "runtime/operation.h"
#include "shell/mainwindow.h"
#include "terrain/landcover.h"
#include "terrain/mapmodel.h"
#include "terrain/settings_vars.h"
#include "terrain/ui/cursorinfo_ui.h"
#include "tools/ui/picturetooldialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

class WindowBehaviour : public ProgramRun {
protected:
    void SetUp() override
    {
        ProgramRun::SetUp();
        // Modal windows run their own event loop, as in the program; `play` acts
        // in them and whatever it leaves open is cancelled.
        WindowShownHook = [this](const QString& name, QObject* w, WindowShow how) {
            shown << name;
            auto* dialog = qobject_cast<QDialog*>(w);
            if (how != WindowShow::Modal || !dialog) {
                if (play)
                    play(name, w);
                return;
            }
            QPointer<QDialog> d = dialog;
            QTimer::singleShot(0, d, [this, name, d] {
                if (d && play)
                    play(name, d.data());
                if (d && d->isVisible())
                    d->reject();
            });
            dialog->exec();
            returned << name;
        };
    }
    void TearDown() override
    {
        play = nullptr;
        OperationHooks.ProcessEvents = nullptr;
        ElevationGrid.Redim(1, 1);
        LandCoverGrid.Redim(1, 1);
        LandCoverGridRead = false;
        if (GridView)
            delete GridView.data();
        ProgramRun::TearDown();
    }
    // An 81 x 61 cell map at 24.5 E 49.5 N and its map picture, active.
    frmPic* MapWithPicture()
    {
        ElevationGrid.Redim(81, 61);
        for (int x = 0; x <= 80; ++x)
            for (int y = 0; y <= 60; ++y)
                ElevationGrid(x, y) = int16_t(150 + 2 * x + y);
        MapRecord = {};
        MapRecord.lon = 24.5f;
        MapRecord.lat = 49.5f;
        MapRecord.size = 8;
        MapRecord.hmin = 150, MapRecord.hmax = 370, MapRecord.hmoy = 250;
        MapRecord.minx = 150, MapRecord.maxx = 370;
        ComputeMapCorners(MapRecord);
        auto* w = dynamic_cast<frmPic*>(GreenPictureOfTheMap());
        EXPECT_NE(w, nullptr);
        w->Source = QStringLiteral("Relief.map");
        w->SetCaption(QStringLiteral("Relief.bmp"));
        w->ShowWindow(true, true);
        Activate(w);
        return w;
    }
    // The main window active with w its active picture, and what the window
    // system does with the activation and the focus had its turn.
    static void Activate(frmPic* w)
    {
        MainForm->activateWindow();
        if (auto* s = qobject_cast<QMdiSubWindow*>(w->FrameWindow()))
            MainForm->mdiArea()->setActiveSubWindow(s);
        w->setFocus();
        EXPECT_TRUE(QTest::qWaitFor(
            [w] { return QApplication::activeWindow() == MainForm && ActiveWindowWidget() == w; },
            testsupport::kWaitBoundMs));
        EXPECT_TRUE(testsupport::QueuedEventsRan());
    }
    static QWidget* ActiveWindowWidget()
    {
        QMdiSubWindow* s = MainForm->mdiArea()->activeSubWindow();
        return s ? s->widget() : nullptr;
    }

    QStringList shown, returned;
    std::function<void(const QString&, QObject*)> play;
};

// Every picture an operation makes is the active window and SourcePicture
// afterwards, also when a modal dialog ran the operation and then closed.
TEST_F(WindowBehaviour, NewPicturesComeToTheFront)
{
    // The stereo view draws through the engine's anaglyph: the program's own
    // engine (without it the view is refused and no window is made).
    struct ProgramEngine {
        QString before = EngineFolder;
        ProgramEngine() { EngineFolder = QStringLiteral(OVX_PROGRAM_DIR), EngineUnload(); }
        ~ProgramEngine() { EngineFolder = before, EngineUnload(); }
    } engine;
    frmPic* map = MapWithPicture();
    const struct {
        const char* what;
        std::function<void()> run;
    } operations[] = {
        {"rotated copy (frmRotate)",
         [] { MainForm->MenuAction(QStringLiteral("mnuRot"))->trigger(); }},
        {"north-up copy", [] { MainForm->MenuAction(QStringLiteral("mnuProject"))->trigger(); }},
        {"3-D picture (frmPicPro, frm3Dpic)", [] { MainForm->RunToolbarCommand(14); }},
        {"new picture (Файл > Нова картинка > Малювати)", [this] {
             play = [](const QString&, QObject* w) {
                 if (auto* d = qobject_cast<frmPicPro*>(w))
                     d->Command2->click();
             };
             MainForm->MenuAction(QStringLiteral("mnuFileNewPic"))->trigger();
         }},
        {"stereo picture (frmPicPro)", [this] {
             play = [](const QString&, QObject* w) {
                 if (auto* d = qobject_cast<frmPicPro*>(w))
                     d->Command6->click();
             };
             MainForm->RunToolbarCommand(14);
         }},
    };
    for (const bool maximized : {false, true})
    for (const auto& op : operations) {
        SCOPED_TRACE(op.what);
        SCOPED_TRACE(maximized ? "maximized" : "normal");
        MainForm->ChildState = maximized ? 2 : 0;
        map->SetWindowState(maximized ? 2 : 0);
        Activate(map);
        SourcePicture = map;
        shown.clear();
        returned.clear();
        play = [](const QString&, QObject* w) {
            if (auto* d = qobject_cast<frmRotate*>(w)) {
                d->Text1->setText(QStringLiteral("30"));
                d->Command1->click();
            } else if (auto* d = qobject_cast<frmPicPro*>(w)) {
                d->Command3->click();
            } else if (auto* d = qobject_cast<frm3Dpic*>(w)) {
                d->Text1->setText(QStringLiteral("200"));
                d->Text2->setText(QStringLiteral("150"));
                d->Command1->click();
            }
        };
        const qsizetype before = PictureWindows().size();
        op.run();
        // What the operation's end set going (a dialog's window gone, the main
        // window active again) has had its turn: an older picture it brings back
        // to the front would be there now.
        ASSERT_TRUE(testsupport::QueuedEventsRan());
        shown.sort();
        returned.sort();
        EXPECT_EQ(returned, shown) << "every modal window's exec returned";
        ASSERT_EQ(PictureWindows().size(), before + 1) << "one new picture";
        PicDoc* made = PictureWindows().last();
        EXPECT_EQ(ActiveWindowWidget(), dynamic_cast<QWidget*>(made)) << qPrintable(made->Caption());
        EXPECT_EQ(SourcePicture.data(), made);
        EXPECT_TRUE(dynamic_cast<QWidget*>(made)->isVisible());
        if (maximized)   // the main title carries the active picture's name
            EXPECT_TRUE(MainForm->windowTitle().contains(made->Caption())) << qPrintable(MainForm->windowTitle());
    }
}

// The start shows the map centre's read-out but opens no elevation grid view; it
// opens when the cursor moves.
TEST_F(WindowBehaviour, StartOpensNoElevationGridView)
{
    ASSERT_TRUE(MainForm->mnuViewGrid->isChecked());
    QCoreApplication::processEvents();
    EXPECT_TRUE(GridView.isNull());
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<frmGrid*>(w) && w->isVisible());
    MapWithPicture();
    ShowCursorInfo(MapRecord.lon, MapRecord.lat, false);
    ASSERT_FALSE(GridView.isNull());
    EXPECT_TRUE(GridView->isVisible());
    EXPECT_NE(GridView->Label1[12]->text(), QStringLiteral("-"));
}

// Without land-cover data the read-out names no class (the grid's zeros are not
// water); with a tile that holds water or forest it names them.
TEST_F(WindowBehaviour, ReadOutNamesLandCoverOnlyFromData)
{
    MapWithPicture();
    const QString dir = testsupport::scratchDir() + QStringLiteral("/cover");
    QDir().mkpath(dir);
    CoordinateFormat = int16_t(kCursorLandCover | 8);
    ElevationFromFiles = 0;
    LandCoverMode = true;
    LcvInternet = 2;   // local tiles only
    LcvLocalPath = dir;
    LandCoverFile = dir + QStringLiteral("/*.lcv");
    InitLandCoverClasses();
    const QString water = LandCoverClassTables.name[0], forest = LandCoverClassTables.name[1];
    ASSERT_EQ(water, QStringLiteral("Вода"));
    auto readout = [] {
        ShowCursorInfo(MapRecord.lon, MapRecord.lat, false);
        return MainForm->Label1->text();
    };

    RefreshLandCover(true);   // no tile on disk
    EXPECT_FALSE(readout().contains(water)) << qPrintable(readout());

    const QString tile = dir + QLatin1Char('/') + LandCoverTileName(MapRecord.lat, MapRecord.lon);
    for (const auto& [cls, name] : {std::pair{char(1), forest}, {char(0), water}}) {
        ASSERT_TRUE(testsupport::writeBytes(tile, QByteArray(121 * 121, cls)));
        RefreshLandCover(true);
        EXPECT_TRUE(readout().endsWith(QLatin1Char(' ') + name)) << qPrintable(readout());
    }
}

// The net window's OK as the net editor has it: OK itself redraws nothing; the
// network command then, with the automatic redraw ticked, draws the units again
// (icons and names) on the pictures; without it the pictures are left clean until
// the nets are shown again.
TEST_F(WindowBehaviour, NetWindowOkRedrawsAsTheAutomaticRedrawSays)
{
    frmPic* map = MapWithPicture();
    InitNetData(1, 2, 1);
    for (int k = 1; k <= 2; ++k) {
        Units(k).flags = 1;
        Units(k).name = QStringLiteral("U%1").arg(k);
        Units(k).lon = MapRecord.lon + 0.01f * float(k);
        Units(k).lat = MapRecord.lat;
        NetMember(1, k) = 0x81;
    }
    for (const bool autoRedraw : {true, false}) {
        SCOPED_TRACE(autoRedraw ? "automatic redraw" : "no automatic redraw");
        MainForm->mnuViewAutoRedraw->setChecked(autoRedraw);
        DrawNetworks(0);
        ASSERT_TRUE(map->Image1.size() > 2 && map->Image1[1].Visible);
        shown.clear();
        returned.clear();
        play = [autoRedraw](const QString&, QObject* w) {
            if (auto* d = qobject_cast<frmNet*>(w)) {
                // A change each time round (a window closed unchanged leaves the pictures as they are).
                d->Text4->setText(autoRedraw ? QStringLiteral("60") : QStringLiteral("61"));
                d->Command1->click();
            }
        };
        MainForm->MenuAction(QStringLiteral("mnuFileNet"))->trigger();
        QCoreApplication::processEvents();
        EXPECT_EQ(shown, QStringList({"frmNet"}));
        EXPECT_EQ(returned, shown);
        for (int k = 1; k <= 2; ++k) {
            EXPECT_EQ(map->Image1[size_t(k)].Visible, autoRedraw) << k;
            ASSERT_GT(map->Label4.size(), size_t(k));
            EXPECT_EQ(map->Label4[size_t(k)].Visible, autoRedraw) << k;
            if (autoRedraw)
                EXPECT_EQ(map->Label4[size_t(k)].Caption.trimmed(), QStringLiteral("U%1").arg(k));
        }
        // "Показати мережі" > "Усе" (button 37) brings them back in either case.
        MainForm->RunToolbarCommand(37);
        QCoreApplication::processEvents();
        EXPECT_TRUE(map->Image1[1].Visible && map->Label4[1].Visible);
    }
}

// The S-unit table as the S-unit command shows it: in this platform's font no
// value touches its neighbour or the band title right of the S9+30 column (the
// IARU preset and own values of four digits), and all of it lies in the picture.
TEST_F(WindowBehaviour, SUnitTableKeepsItsColumnsApart)
{
    SUnitParams = {0, 6, 0, 3};
    QStringList faults;
    int measured = 0;
    play = [&](const QString&, QObject* w) {
        auto* d = qobject_cast<frmSunit*>(w);
        if (!d)
            return;
        const int width = d->width();
        auto look = [&](const QString& what) {
            ++measured;
            const QRect picture = d->Picture1->rect();
            for (int row : {0, 20}) {
                for (int k = 1; k <= 13; ++k) {
                    QLabel* l = d->Label5[k + row];
                    if (!picture.contains(l->geometry()))
                        faults << what + QStringLiteral(": %1 \"%2\" outside the picture").arg(k + row).arg(l->text());
                    // Each label as wide as its text in its font; a character's
                    // width at least between neighbours.
                    const QFontMetrics fm(l->font());
                    if (l->width() < fm.horizontalAdvance(l->text()))
                        faults << what + QStringLiteral(": \"%1\" narrower than its text").arg(l->text());
                    if (k == 1)
                        continue;
                    QLabel* left = d->Label5[k - 1 + row];
                    const int leftEnd = left->geometry().right() + 1, start = l->x();
                    if (start - leftEnd < fm.averageCharWidth())
                        faults << what + QStringLiteral(": \"%1\" and \"%2\" %3 px apart")
                                             .arg(left->text(), l->text()).arg(start - leftEnd);
                }
            }
        };
        d->Option2[1]->click();   // IARU
        look(QStringLiteral("IARU"));
        d->Option2[2]->click();   // own values
        d->Option1[1]->click();
        d->Text1[1]->setText(QStringLiteral("300"));
        d->Text1[3]->setText(QStringLiteral("300"));
        look(QStringLiteral("own S9 levels of 300"));
        EXPECT_EQ(d->width(), width) << "the dialog keeps its width";
        if (const QByteArray out = qgetenv("OVX_SCREENSHOT_DIR"); !out.isEmpty())
            d->grab().save(QString::fromLocal8Bit(out) + "/frmsunit-own.png");
        d->Command2->click();
    };
    MainForm->MenuAction(QStringLiteral("mnuSunit"))->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, QStringList({"frmSunit"}));
    EXPECT_EQ(returned, shown);
    EXPECT_EQ(measured, 2);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(SUnitParams.SU1, 0.0f) << "cancelled";
}

// Space, "s" and Esc in a picture window pause, slow down and stop a real long
// operation: the operation rests the drawing area, and the keys sent where the
// keyboard then is still reach the window.
TEST_F(WindowBehaviour, OperationKeysReachThePictureDuringAnOperation)
{
    frmPic* map = MapWithPicture();
    map->Picture1View->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([map] { return QApplication::focusWidget() == map->Picture1View; },
                                testsupport::kWaitBoundMs));
    {
        OperationScope op(OperationCode::DrawMap);
        ASSERT_GT(RunLevel, 0);
        EXPECT_FALSE(map->Picture1View->isEnabled());
        auto focused = [] {
            QWidget* f = QApplication::focusWidget();
            return f ? f : QApplication::activeWindow();
        };
        ASSERT_TRUE(focused());
        EXPECT_EQ(ActiveWindowWidget(), map);
        SlowMode = false;
        QTest::keyClick(focused(), Qt::Key_S);
        EXPECT_TRUE(SlowMode);
        // The S key as the X server sends it in either group of "ua,us", with or
        // without Shift: each press turns the slow mode over.
        for (const XKeyStroke& s : {xkeys::SUkrainian(), xkeys::ShiftSUkrainian(), xkeys::SLatin()}) {
            const bool before = SlowMode;
            SendXKey(focused(), s);
            EXPECT_EQ(SlowMode, !before) << s.name;
        }
        // Space pauses: the key's handler waits, events running, until a second
        // Space lifts the pause.
        bool pausedMeanwhile = false;
        QTimer::singleShot(0, [&] {
            pausedMeanwhile = PauseFlag;
            QTest::keyClick(focused(), Qt::Key_Space);
        });
        QTest::keyClick(focused(), Qt::Key_Space);
        EXPECT_TRUE(pausedMeanwhile);
        EXPECT_FALSE(PauseFlag);
        EXPECT_GT(RunLevel, 0);
        QTest::keyClick(focused(), Qt::Key_Escape);
        EXPECT_EQ(RunLevel, 0) << "Esc stops the operation";
        RunLevel = 0;       // none left running when the keys went astray
        PauseFlag = false;
    }
    ASSERT_TRUE(testsupport::QueuedEventsRan());   // what the operation's end set going
    EXPECT_TRUE(map->Picture1View->isEnabled());
    EXPECT_EQ(ActiveWindowWidget(), map);
    SlowMode = false;
}

// Ctrl with the O key opens the project whichever keyboard group is active: the
// press as the X server sends it under "ua,us" in the Latin group, in the Ukrainian
// group (the toolkit's xcb platform then puts the Latin key into it), and as an
// input method or a synthetic key hands it on, the Cyrillic letter kept. Each press
// triggers the menu item once and its handler asks once for the project file.
TEST_F(WindowBehaviour, CtrlWithTheOKeyOpensTheProjectInEveryGroup)
{
    QAction* open = MainForm->MenuAction(QStringLiteral("mnuFileOpenNet"));
    ASSERT_TRUE(open);
    ASSERT_EQ(open->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    MainForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == MainForm; }, testsupport::kWaitBoundMs));
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : MainForm;
    for (const XKeyStroke& s : {xkeys::CtrlOLatin(), xkeys::CtrlOUkrainianXcb(), xkeys::CtrlOUkrainianLetter(),
                                xkeys::CtrlOSpareCode()}) {
        QSignalSpy triggered(open, &QAction::triggered);
        ClearPrompts();
        SendXKey(target, s);
        QCoreApplication::processEvents();
        EXPECT_EQ(triggered.count(), 1) << s.name;
        int fileQuestions = 0;
        for (const PromptRequest& r : AskedPrompts())
            fileQuestions += r.kind == PromptKind::OpenFile ? 1 : 0;
        EXPECT_EQ(fileQuestions, 1) << s.name;
    }
    ClearPrompts();
}

// Letters typed into a text box stay as typed in the Ukrainian group: only a key
// with Ctrl or Alt stands for its Latin key. Ctrl with the A key in the box is
// still the box's own select-all.
TEST_F(WindowBehaviour, TextBoxesKeepCyrillicLettersAndTheirCtrlA)
{
    QLineEdit box(MainForm);
    box.show();
    box.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&box] { return box.hasFocus(); }, testsupport::kWaitBoundMs));
    SendXKey(&box, xkeys::AUkrainian());
    SendXKey(&box, xkeys::SUkrainian());
    SendXKey(&box, xkeys::ShiftSUkrainian());
    EXPECT_EQ(box.text(), QStringLiteral("фіІ"));
    box.setCursorPosition(0);
    SendXKey(&box, xkeys::CtrlAUkrainianLetter());
    EXPECT_EQ(box.selectedText(), QStringLiteral("фіІ"));
}

// Counts the menu's shortcuts that fire and keeps them from acting.
class ShortcutCounter : public QObject {
public:
    explicit ShortcutCounter(QWidget* window)
    {
        for (QAction* a : window->findChildren<QAction*>())
            if (!a->shortcut().isEmpty())
                a->installEventFilter(this);
    }
    QStringList fired;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::Shortcut)
            return false;
        fired << static_cast<QAction*>(watched)->shortcut().toString();
        return true;
    }
};

// The picture window keys as the X server delivers them under "ua,us" in both
// groups and under "de" and "fr", the keymap compiled from the system's keyboard
// data: Ctrl with a digit key switches to that picture window (with Shift, ten
// more), Ctrl with plus or minus steps, and a punctuation key or a letter outside
// A-Z switches nothing. None of them fires a menu shortcut; Ctrl with the letter
// of a menu shortcut fires it once in every layout and group.
TEST_F(WindowBehaviour, PictureKeysAndShortcutsInEveryLayout)
{
    MapWithPicture();
    while (PictureWindows().size() < 20) {
        PicDoc* w = GreenPictureOfTheMap();
        w->ShowWindow(true, true);
    }
    const QList<PicDoc*> windows = PictureWindows();
    auto* fifth = dynamic_cast<frmPic*>(windows[4]);
    ASSERT_TRUE(fifth);
    ShortcutCounter shortcuts(MainForm);
    constexpr int kNone = 5;   // the window switched to before each key: none other
    const struct Case {
        const char* layouts;
        int group;
        int character;   // what the key gives without Shift in that group
        bool shift;
        int window;      // the picture window switched to
    } cases[] = {
        {"ua,us", 0, '1', false, 1},  {"ua,us", 0, '3', false, 3},  {"ua,us", 0, '2', true, 12},   // "\""
        {"ua,us", 0, '4', true, 14},  // ";"
        {"ua,us", 0, '\'', false, kNone}, {"ua,us", 0, '\'', true, kNone},   // the key left of 1
        {"ua,us", 0, 0x414, false, kNone},   // "д" on the "l" key
        {"ua,us", 1, '2', false, 2},  {"ua,us", 1, '1', true, 11},   {"ua,us", 1, '0', false, 10},
        {"ua,us", 1, '\'', false, kNone}, {"ua,us", 1, ';', false, kNone}, {"ua,us", 1, '/', true, kNone},
        {"ua,us", 1, '\'', true, kNone},  {"ua,us", 1, '-', false, 4},  {"ua,us", 1, '=', false, 6},
        {"de", 0, '1', false, 1},     {"de", 0, '2', true, 12},      {"de", 0, 0xdf, false, kNone},   // ß
        {"de", 0, 0xdc, false, kNone}, {"de", 0, 0xd6, false, kNone},  {"de", 0, 0xc4, false, kNone},   // Ü Ö Ä
        {"de", 0, '#', false, kNone}, {"de", 0, '-', false, 4},      {"de", 0, '+', false, 6},
        {"fr", 0, 0xc9, false, kNone}, {"fr", 0, '"', false, kNone},  {"fr", 0, '&', false, kNone},   // É
        {"fr", 0, '\'', false, kNone}, {"fr", 0, 0xc9, true, 12},      {"fr", 0, '&', true, 11},
        {"fr", 0, '-', false, 4},
    };
    for (const XkbKeymap::Delivery how : {XkbKeymap::AsXcb, XkbKeymap::AsInputMethod})
    for (const Case& c : cases) {
        XkbKeymap keymap(c.layouts);
        ASSERT_TRUE(keymap.Valid()) << c.layouts;
        const xkb_keycode_t code = keymap.CodeOf(c.character, c.group);
        ASSERT_NE(code, 0u) << c.layouts << " has no key for " << c.character;
        const XKeyStroke s = keymap.Stroke(code, c.group, c.shift, true, how);
        SCOPED_TRACE(s.name);
        SCOPED_TRACE(how == XkbKeymap::AsXcb ? "as xcb delivers it" : "as an input method hands it on");
        LastPictureNumber = kNone;
        shortcuts.fired.clear();
        SendXKey(fifth->Picture1View, s);
        EXPECT_EQ(LastPictureNumber, c.window);
        if (c.window != kNone)
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return ActiveWindowWidget() == dynamic_cast<QWidget*>(windows[c.window - 1]); },
                testsupport::kWaitBoundMs));
        EXPECT_TRUE(shortcuts.fired.isEmpty()) << shortcuts.fired.join(QLatin1Char(' ')).toStdString();
    }

    // Ctrl with each key of the main block: the menu shortcut of the key's Latin
    // letter (in the Ukrainian group, the letter the Latin group gives) fires once.
    QStringList menuLetters;
    for (QAction* a : MainForm->findChildren<QAction*>())
        if (a->shortcut().toString().startsWith(QLatin1String("Ctrl+")))
            menuLetters << a->shortcut().toString().mid(5);
    ASSERT_GE(menuLetters.size(), 10);
    for (const auto& [layouts, group] : {std::pair{"ua,us", 0}, std::pair{"ua,us", 1}, std::pair{"de", 0},
                                         std::pair{"fr", 0}}) {
        XkbKeymap keymap(layouts);
        int fired = 0;
        for (xkb_keycode_t code = 10; code <= 61; ++code) {
            const int latin = keymap.At(code, keymap.Groups() - 1, false, false).key;
            const int own = keymap.At(code, group, false, false).key;
            const int letter = own >= 'A' && own <= 'Z' ? own : group == 0 && keymap.Groups() == 2 ? latin : 0;
            const bool menu = letter != 0 && menuLetters.contains(QString(QChar(letter)));
            for (const XkbKeymap::Delivery how : {XkbKeymap::AsXcb, XkbKeymap::AsInputMethod}) {
                const XKeyStroke s = keymap.Stroke(code, group, false, true, how);
                shortcuts.fired.clear();
                LastPictureNumber = kNone;
                SendXKey(fifth->Picture1View, s);
                if (menu)
                    EXPECT_EQ(shortcuts.fired, QStringList{QStringLiteral("Ctrl+") + QChar(letter)}) << s.name;
                else
                    EXPECT_TRUE(shortcuts.fired.isEmpty())
                        << s.name << " fired " << shortcuts.fired.join(QLatin1Char(' ')).toStdString();
                fired += menu ? 1 : 0;
            }
        }
        EXPECT_EQ(fired, 2 * menuLetters.size()) << layouts << " group " << group;
    }
    LastPictureNumber = 0;
}

}  // namespace
