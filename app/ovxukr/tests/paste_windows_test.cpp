// A paste the program refuses, as the user reaches it in the running program
// (Редагувати > Вставити, Вставити як нове зображення): decided before any
// window is touched, it makes, moves, raises and closes no window.
#include "app/ovxukr/tests/program_run.h"
#include "app/ovxukr/tests/small_map.h"
#include "testing/eventturn.h"

#include "commands/clipboardcommands.h"
#include "picture/clipboard.h"
#include "picture/ui/gridwindow.h"
#include "picture/ui/picwindow.h"
#include "platform/promptsink.h"
#include "runtime/operation.h"
#include "shell/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPointer>
#include <QTest>

namespace {

class PasteWindows : public ProgramRun {
protected:
    void TearDown() override
    {
        if (GridView)
            delete GridView.data();
        QGuiApplication::clipboard()->clear();
        ClearPrompts();
        ProgramRun::TearDown();
    }
    // A map picture of the small map, shown.
    static frmPic* Shown(PicDoc* picture, const QString& caption)
    {
        auto* w = dynamic_cast<frmPic*>(picture);
        EXPECT_NE(w, nullptr);
        if (!w)
            return nullptr;
        w->SetCaption(caption);
        w->ShowWindow(true, true);
        return w;
    }
    static void Activate(frmPic* w)
    {
        MainForm->activateWindow();
        if (auto* s = qobject_cast<QMdiSubWindow*>(w->FrameWindow()))
            MainForm->mdiArea()->setActiveSubWindow(s);
        w->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([w] { return ActivePicture() == w; }, testsupport::kWaitBoundMs));
        EXPECT_TRUE(testsupport::QueuedEventsRan());
    }
    static QWidget* ActivePicture()
    {
        QMdiSubWindow* s = MainForm->mdiArea()->activeSubWindow();
        return s ? s->widget() : nullptr;
    }
    // What the user sees of the windows: the picture windows front to back with
    // their places, the active one, and the program's other windows shown.
    struct Windows {
        QList<QWidget*> stacking;
        QList<QRect> places;
        QWidget* active = nullptr;
        QList<QWidget*> shownTopLevel;
        bool operator==(const Windows&) const = default;
    };
    static Windows Seen()
    {
        Windows w;
        for (QMdiSubWindow* s : MainForm->mdiArea()->subWindowList(QMdiArea::StackingOrder)) {
            w.stacking << s->widget();
            w.places << s->geometry();
        }
        w.active = ActivePicture();
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible())
                w.shownTopLevel << t;
        return w;
    }
};

// Counts the windows shown while it lives (a picture window's frame, a
// program window).
class WindowsShown : public QObject {
public:
    WindowsShown() { qApp->installEventFilter(this); }
    ~WindowsShown() override { qApp->removeEventFilter(this); }
    int windows = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        auto* w = qobject_cast<QWidget*>(watched);
        if (e->type() == QEvent::Show && w && (w->isWindow() || qobject_cast<QMdiSubWindow*>(w)))
            ++windows;
        return QObject::eventFilter(watched, e);
    }
};

QByteArray PngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    image.save(&out, "PNG");
    return bytes;
}

}  // namespace

// Two map pictures and the elevation grid view open, the second picture active;
// another program's 12001 x 200 picture on the clipboard. Each paste command,
// chosen as its menu item or key chooses it, says why with the picture's size
// and the limit, and leaves every window as it was: no new window, none
// raised, moved or closed, the grid view still open, the same picture active.
TEST_F(PasteWindows, ARefusedPasteLeavesEveryWindowWhereItWas)
{
    MainForm->resize(1100, 800);
    MainForm->show();
    frmPic* first = Shown(SmallMapWithPicture(), QStringLiteral("Перша.bmp"));
    frmPic* second = Shown(GreenPictureOfTheMap(), QStringLiteral("Друга.bmp"));
    ASSERT_TRUE(first && second);
    Activate(second);
    // The grid view, as toolbar button 33 opens it.
    MainForm->RunToolbarCommand(33);
    LetEventsRun();
    QPointer<frmGrid> grid = GridView.data();
    ASSERT_TRUE(grid && grid->isVisible());
    // The picture made last is the active one: the one a window closed in
    // front of it would not give the activation back to.
    Activate(second);

    QImage wide(MaxPixelArraySide + 1, 200, QImage::Format_Mono);
    wide.fill(0);
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), PngOf(wide));
    data->setData(QStringLiteral("application/x-qt-image"), PngOf(wide));
    QGuiApplication::clipboard()->setMimeData(data);

    const QString why = ClipboardPictureTooLargeText(MaxPixelArraySide + 1, 200);
    for (const char* item : {"mnuEditPasteNew", "mnuEditPaste"}) {
        SCOPED_TRACE(item);
        const Windows before = Seen();
        const QSize size(second->Picture1->Width(), second->Picture1->Height());
        ClearPrompts();
        WindowsShown shownMeanwhile;
        MainForm->MenuAction(QString::fromLatin1(item))->trigger();
        ASSERT_TRUE(testsupport::QueuedEventsRan());
        EXPECT_EQ(shownMeanwhile.windows, 0) << "a window was shown, if only for a moment";
        ASSERT_EQ(AskedPrompts().size(), 1);
        EXPECT_EQ(AskedPrompts()[0].text, why);
        EXPECT_TRUE(Seen() == before) << "a window was made, raised, moved or closed";
        EXPECT_EQ(PictureWindows().size(), 2);
        EXPECT_TRUE(grid && grid->isVisible()) << "the grid view was closed";
        EXPECT_EQ(ActivePicture(), second);
        EXPECT_EQ(QSize(second->Picture1->Width(), second->Picture1->Height()), size);
        EXPECT_EQ(RunLevel, 0);
    }
}
