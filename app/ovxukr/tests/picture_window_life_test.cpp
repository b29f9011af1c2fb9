// A window is a picture or is not there: a picture file that gives no picture
// leaves no window, no entry in the Вікно list and nothing holding the keyboard,
// whether it was opened from the menu or named on the command line; a coverage
// asked for with no map picture makes only the picture it draws; and Ctrl with a
// digit gives the picture it switches to a normal or maximized state, never a bare
// title bar. All through the main program's binding, started offscreen.
#include "app/ovxukr/tests/program_run.h"
#include "app/ovxukr/tests/small_map.h"
#include "testing/eventturn.h"
#include "testing/xkbkeymap.h"
#include "testing/xkeystroke.h"

#include "picture/keys.h"
#include "picture/ui/gridwindow.h"
#include "picture/ui/pictureboxview.h"
#include "picture/ui/picwindow.h"
#include "pictureread/readpicture.h"
#include "platform/promptsink.h"
#include "render/drawmap.h"
#include "shell/mainwindow.h"
#include "terrain/mapmodel.h"
#include "testing/testsupport.h"

#include <QAction>
#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace {

// The bytes of a w x h picture of noise in the given format.
QByteArray NoisePicture(int w, int h, const char* format)
{
    QImage image(w, h, QImage::Format_RGB32);
    quint32 state = 2024;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            image.setPixel(x, y, 0xFF000000u | (state >> 8));
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The entries of the Вікно menu's window list, as the menu shows them when it opens.
QStringList WindowMenuEntries()
{
    QMenu* menu = MainForm->menu[6];
    emit menu->aboutToShow();
    QStringList out;
    for (QAction* a : MainForm->WindowListActions())
        if (!a->isSeparator())
            out << a->text();
    return out;
}

int Frames() { return int(MainForm->mdiArea()->subWindowList().size()); }

class PictureWindowLife : public ProgramRun {
protected:
    void SetUp() override
    {
        ProgramRun::SetUp();
        dir = testsupport::scratchDir();
        ClearPrompts();
    }
    void TearDown() override
    {
        WindowShownHook = nullptr;
        ClearPrompts();
        ElevationGrid.Redim(1, 1);
        NewPictureFlag = 0;
        LastPictureNumber = 0;
        if (GridView)
            delete GridView.data();
        ProgramRun::TearDown();
    }
    // Opens path as the user does: File > "Відкрити зображення", the file chosen;
    // the read ends inside the menu item, and what the new window (or the
    // refusal) set going has had its turn.
    void OpenFromMenu(const QString& path)
    {
        QueuePromptText(path);
        MainForm->MenuAction(QStringLiteral("mnuFileOpenPic"))->trigger();
        EXPECT_TRUE(testsupport::QueuedEventsRan());
    }
    QWidget* FocusedFrame() const
    {
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
                return sub;
        return nullptr;
    }
    QString dir;
};

}  // namespace

TEST_F(PictureWindowLife, ARefusedPictureLeavesNoWindowBehind)
{
    const QByteArray jpeg = NoisePicture(240, 160, "JPG");
    ASSERT_TRUE(testsupport::writeBytes(dir + "/whole.jpg", jpeg));
    ASSERT_TRUE(testsupport::writeBytes(dir + "/jpeg_half.jpg", jpeg.left(jpeg.size() / 2)));
    ASSERT_TRUE(testsupport::writeBytes(dir + "/empty.png", QByteArray()));

    OpenFromMenu(dir + "/whole.jpg");
    ASSERT_EQ(PictureWindows().size(), 1);
    auto* shown = dynamic_cast<frmPic*>(PictureWindows()[0]);
    ASSERT_TRUE(shown);
    const QStringList before = WindowMenuEntries();
    ASSERT_EQ(before, QStringList{"&1 ../whole.jpg"});
    QWidget* focusedBefore = FocusedFrame();
    EXPECT_EQ(focusedBefore, shown->FrameWindow());

    for (const char* name : {"jpeg_half.jpg", "empty.png"}) {
        SCOPED_TRACE(name);
        ClearPrompts();
        const QString path = dir + "/" + name;
        OpenFromMenu(path);
        ASSERT_EQ(AskedPrompts().size(), 2);   // the file chooser, then the refusal
        // A JPEG cut short is refused as damaged, so named; an empty file is no picture.
        EXPECT_EQ(AskedPrompts()[1].text, QByteArray(name) == "jpeg_half.jpg"
                                              ? PictureDamagedText(path, PictureDamage::EndsEarly)
                                              : "Не вдається прочитати зображення\r\n" + path);
        EXPECT_EQ(PictureWindows().size(), 1);
        EXPECT_EQ(Frames(), 1);
        EXPECT_EQ(WindowMenuEntries(), before);
        // "Розкласти вертикально" lays out the one picture only.
        MainForm->MenuAction(QStringLiteral("mnuWindowTileVertical"))->trigger();
        EXPECT_EQ(Frames(), 1);
        // The keyboard stays with the picture that had it: Ctrl+1 still switches.
        EXPECT_EQ(FocusedFrame(), focusedBefore);
        EXPECT_EQ(MainForm->mdiArea()->activeSubWindow(), shown->FrameWindow());
    }

    // Opened again, the file already shown keeps its picture when the file has
    // since been damaged: the window stays as it was.
    const int width = DibWidth(shown->dib);
    ASSERT_TRUE(testsupport::writeBytes(dir + "/whole.jpg", jpeg.left(jpeg.size() / 3)));
    ClearPrompts();
    OpenFromMenu(dir + "/whole.jpg");
    ASSERT_EQ(AskedPrompts().size(), 2);
    EXPECT_EQ(AskedPrompts()[1].text, PictureDamagedText(dir + "/whole.jpg", PictureDamage::EndsEarly));
    ASSERT_EQ(PictureWindows().size(), 1);
    EXPECT_EQ(DibWidth(shown->dib), width);
    EXPECT_EQ(Frames(), 1);
}

// A picture named on the command line that gives none: the program starts with no
// window at all.
TEST_F(PictureWindowLife, ARefusedPictureOnTheCommandLineLeavesNoWindow)
{
    const QByteArray jpeg = NoisePicture(240, 160, "JPG");
    const QString path = dir + "/jpeg_half.jpg";
    ASSERT_TRUE(testsupport::writeBytes(path, jpeg.left(jpeg.size() / 2)));
    delete MainForm.data();
    ClearPrompts();
    ResetState();
    BindMainProgram();
    ASSERT_EQ(Start(path), 0);
    ASSERT_TRUE(MainForm);
    ASSERT_TRUE(testsupport::QueuedEventsRan());   // what the start set going has had its turn
    QStringList asked;
    for (const PromptRequest& r : AskedPrompts())
        asked << r.text;
    EXPECT_TRUE(asked.contains(PictureDamagedText(path, PictureDamage::EndsEarly))) << asked.join('|').toStdString();
    EXPECT_TRUE(PictureWindows().isEmpty());
    EXPECT_EQ(Frames(), 0);
    EXPECT_TRUE(WindowMenuEntries().isEmpty());
}

// A coverage asked for with no map picture open, answering "Так" to "Малювати
// один?": the map is drawn into one new picture and no empty one is left beside
// it, also after an earlier drawing left the new-picture request set.
TEST_F(PictureWindowLife, ACoverageWithNoPictureDrawsOnlyTheMapPicture)
{
    ElevationGrid.Redim(81, 61);
    ElevationGrid.Fill(150);
    MapRecord = {};
    MapRecord.lon = 24;
    MapRecord.lat = 49;
    MapRecord.size = 8;
    MapRecord.hmin = MapRecord.hmax = MapRecord.hmoy = 150;
    MapRecord.Mapmode = 6;   // a white map: no engine needed
    ComputeMapCorners(MapRecord);
    QStringList shown;
    WindowShownHook = [&](const QString& name, QObject* w, WindowShow) {
        shown << name;
        if (auto* d = qobject_cast<QDialog*>(w))
            QTimer::singleShot(0, d, [d] { d->reject(); });
    };
    for (const int16_t flag : {int16_t(0), int16_t(-1)}) {
        SCOPED_TRACE(flag);
        for (PicDoc* w : PictureWindows())
            w->CloseWindow(1);
        ASSERT_TRUE(QTest::qWaitFor([] { return Frames() == 0; }, testsupport::kWaitBoundMs)) << Frames();
        shown.clear();
        ClearPrompts();
        NewPictureFlag = flag;
        QueuePromptButton(MsgAnswer::Yes);
        MainForm->MenuAction(QStringLiteral("mnuCov0"))->trigger();
        ASSERT_TRUE(testsupport::QueuedEventsRan());   // an empty picture would be there by now
        ASSERT_EQ(AskedPrompts().size(), 1);
        EXPECT_EQ(AskedPrompts()[0].text, "Не знайдено дійсного джерела 2D зображення\r\nМалювати один?");
        EXPECT_EQ(shown, QStringList{"frmCoverage"});
        ASSERT_EQ(PictureWindows().size(), 1);
        EXPECT_EQ(Frames(), 1);
        EXPECT_EQ(WindowMenuEntries().size(), 1);
        PicDoc* map = PictureWindows()[0];
        EXPECT_EQ(SourcePicture.data(), map);
        EXPECT_EQ(DibWidth(map->dib), 81);
        EXPECT_EQ(NewPictureFlag, flag);
    }
}

// Three pictures laid out side by side, the first clicked: Ctrl+1 (the key of 1 in
// either keyboard group, pressed wherever the keyboard is, the elevation grid
// window the click opened included) keeps it as it is, normal, at its place;
// Ctrl+2 goes to the second as it is. Once one is maximized, the picture switched
// to takes the state the last laid out one had: normal or maximized, never
// minimized or collapsed to its title bar.
TEST_F(PictureWindowLife, CtrlDigitGivesTheWindowANormalOrMaximizedState)
{
    SmallMapWithPicture();
    while (PictureWindows().size() < 3)
        GreenPictureOfTheMap();
    QList<frmPic*> pictures;
    for (PicDoc* d : PictureWindows()) {
        pictures << dynamic_cast<frmPic*>(d);
        pictures.back()->ShowWindow(true, true);
    }
    MainForm->resize(900, 600);
    MainForm->show();
    MainForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm.data()));
    MainForm->MenuAction(QStringLiteral("mnuWindowTileVertical"))->trigger();
    ASSERT_TRUE(testsupport::QueuedEventsRan());   // the layout the tiling set going
    QList<QRect> tiled;
    for (frmPic* p : pictures) {
        EXPECT_EQ(p->WindowState(), 0);
        tiled << p->FrameWindow()->geometry();
    }
    ASSERT_GT(tiled[0].height(), 100);
    // A click on picture 1.
    QTest::mouseClick(pictures[0]->Picture1View, Qt::LeftButton, {}, QPoint(10, 10));
    // What the click set going (the elevation grid window it opens, shown and
    // active) has had its turn before the keys, as for a user.
    ASSERT_TRUE(testsupport::QueuedEventsRan());
    ASSERT_TRUE(QTest::qWaitFor([&] { return MainForm->mdiArea()->activeSubWindow() == pictures[0]->FrameWindow(); },
                                testsupport::kWaitBoundMs));

    auto press = [](XkbKeymap& keymap, int digit, int group) {
        const xkb_keycode_t code = keymap.CodeOf('0' + digit, group);
        ASSERT_NE(code, 0u);
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        ASSERT_TRUE(to);
        SendXKey(to, keymap.Stroke(code, group, false, true, XkbKeymap::AsXcb));
        // What the switch set going (a state, a layout) has had its turn.
        ASSERT_TRUE(testsupport::QueuedEventsRan());
    };
    XkbKeymap keymap("ua,us");
    ASSERT_TRUE(keymap.Valid());
    for (const int group : {0, 1}) {
        for (const int digit : {1, 1, 2, 2, 1}) {
            SCOPED_TRACE(testing::Message() << "group " << group << ", Ctrl+" << digit);
            press(keymap, digit, group);
            frmPic* wanted = pictures[digit - 1];
            EXPECT_EQ(LastPictureNumber, digit);
            EXPECT_TRUE(QTest::qWaitFor([&] { return MainForm->mdiArea()->activeSubWindow() == wanted->FrameWindow(); },
                                        testsupport::kWaitBoundMs));
            EXPECT_EQ(QApplication::activeWindow(), MainForm.data());
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(pictures[k]->WindowState(), 0) << "picture " << k + 1;
                EXPECT_EQ(pictures[k]->FrameWindow()->geometry(), tiled[k]) << "picture " << k + 1;
            }
        }
    }

    // The user maximizes picture 2.
    pictures[1]->SetWindowState(2);
    ASSERT_TRUE(QTest::qWaitFor([] { return LastPictureWindowState == 2; }, testsupport::kWaitBoundMs))
        << LastPictureWindowState;
    for (const int digit : {3, 3, 1, 2, 2}) {
        SCOPED_TRACE(testing::Message() << "maximized, Ctrl+" << digit);
        const int state = LastPictureWindowState;
        ASSERT_TRUE(state == 0 || state == 2) << state;
        press(keymap, digit, 0);
        frmPic* wanted = pictures[digit - 1];
        EXPECT_EQ(LastPictureNumber, digit);
        EXPECT_EQ(wanted->WindowState(), state);
        EXPECT_TRUE(QTest::qWaitFor([&] { return MainForm->mdiArea()->activeSubWindow() == wanted->FrameWindow(); },
                                    testsupport::kWaitBoundMs));
        // Not collapsed: the window shows its whole picture (81 x 61).
        EXPECT_GE(wanted->height(), wanted->Picture1->Height());
        EXPECT_GE(wanted->width(), wanted->Picture1->Width());
    }
}

// The main window's title names the maximized picture however it became the
// maximized one: restored and maximized again by its frame's own buttons, or
// picked in the Вікно menu while another picture is maximized.
TEST_F(PictureWindowLife, TheTitleNamesTheMaximizedPictureHoweverItBecameSo)
{
    for (const char* name : {"/Ліс.png", "/Поле.png"}) {
        ASSERT_TRUE(testsupport::writeBytes(dir + name, NoisePicture(240, 160, "PNG")));
        OpenFromMenu(dir + name);
    }
    QList<frmPic*> pictures;
    for (PicDoc* d : PictureWindows()) {
        pictures << dynamic_cast<frmPic*>(d);
        ASSERT_TRUE(pictures.back());
    }
    ASSERT_EQ(pictures.size(), 2);
    frmPic* a = pictures[0];
    frmPic* b = pictures[1];
    auto* fb = qobject_cast<QMdiSubWindow*>(b->FrameWindow());
    ASSERT_TRUE(fb);
    MainForm->resize(900, 600);
    MainForm->show();
    MainForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm.data()));
    const QString plain = MainCaptionWithPicture(nullptr);
    const QString withA = MainCaptionWithPicture(a), withB = MainCaptionWithPicture(b);
    ASSERT_NE(withA, withB);
    ASSERT_NE(withA, plain);

    // Whether the title comes to name what it should as the frames settle.
    auto titleBecomes = [](const QString& wanted) -> testing::AssertionResult {
        if (QTest::qWaitFor([&] { return MainForm->windowTitle() == wanted; }, testsupport::kWaitBoundMs))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the title is \"" << MainForm->windowTitle().toStdString()
                                           << "\", not \"" << wanted.toStdString() << '"';
    };
    fb->showMaximized();   // the frame's own maximize button
    ASSERT_TRUE(QTest::qWaitFor([&] { return b->WindowState() == 2; }, testsupport::kWaitBoundMs));
    EXPECT_TRUE(titleBecomes(withB));
    fb->showNormal();      // its restore button
    EXPECT_TRUE(titleBecomes(plain));
    fb->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b->WindowState() == 2; }, testsupport::kWaitBoundMs));
    EXPECT_TRUE(titleBecomes(withB)) << "restore, then maximize";

    // Every change of the main window's layout keeps the name: the toolbar and
    // the status bar hidden and shown again (Переглянути), the main window
    // resized.
    for (const char* item : {"mnuViewToolbar", "mnuViewToolbar", "mnuViewStatusBar", "mnuViewStatusBar"}) {
        SCOPED_TRACE(item);
        MainForm->MenuAction(QString::fromLatin1(item))->trigger();
        // What the layout change does later (the relayout, the frames' resize)
        // has had its turn: a name it drops is gone by now.
        ASSERT_TRUE(testsupport::QueuedEventsRan());
        EXPECT_EQ(b->WindowState(), 2);
        EXPECT_TRUE(titleBecomes(withB));
    }
    MainForm->resize(800, 560);
    ASSERT_TRUE(testsupport::QueuedEventsRan());
    EXPECT_TRUE(titleBecomes(withB)) << "resized";

    // Вікно: the entry of picture a, as the menu lists it when it opens.
    emit MainForm->menu[6]->aboutToShow();
    QAction* entryOfA = nullptr;
    for (QAction* act : MainForm->WindowListActions())
        if (!act->isSeparator() && act->text().startsWith(QStringLiteral("&1 ")))
            entryOfA = act;
    ASSERT_TRUE(entryOfA);
    entryOfA->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return MainForm->mdiArea()->activeSubWindow() == a->FrameWindow(); },
                                testsupport::kWaitBoundMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return a->WindowState() == 2; }, testsupport::kWaitBoundMs));
    EXPECT_TRUE(titleBecomes(withA)) << "a pick in Вікно";
}
