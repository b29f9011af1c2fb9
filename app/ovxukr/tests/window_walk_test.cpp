// Every window of the three programs as the program shows it: each registered window
// and dialog of the main program (modal ones through exec, the others shown), the keep
// question, the path viewer's and the updater's windows. Each must show every caption
// whole (labels, buttons, check boxes, options and its own title), lie inside a
// 1280 x 1024 screen, show each picture over its whole view, keep its width while
// entries of its lists and combo boxes are picked, and close by Esc (the other two
// programs' windows by Esc or their cancel button), a modal one ending its exec.
#include "app/ovxukr/tests/program_run.h"
#include "app/ovxukr/tests/small_map.h"
#include "testing/eventturn.h"

#include "picture/bitmaps.h"
#include "picture/picdoc.h"
#include "picture/picturebox.h"
#include "picture/ui/pictureboxview.h"
#include "picture/ui/picwindow.h"
#include "live/udpfeed.h"
#include "platform/promptsink.h"
#include "render/ui/picpro_dialog.h"
#include "shell/mainwindow.h"
#include "render/keep.h"
#include "commands/toolcommands.h"
#include "coverage/studies/haat.h"
#include "network/netmodel.h"
#include "runtime/ui/fittexts.h"
#include "terrain/mapmodel.h"
#include "updater/ui/binding.h"
#include "updater/ui/form1.h"
#include "viewer/ui/form1.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>

namespace {

const QRect kScreen(0, 0, 1280, 1024);

// How long a window is held open for a look at it (scripts/screenshot takes its
// shot meanwhile): a person's or a script's time, not the program's; only asked
// for by hand, never in a run of the suite.
constexpr int kHoldForALookMs = 8000;

// The bound of a wait for what a window must do (close, come to the front): only
// reached when it never does.
constexpr int kWindowWithinMs = 30000;

// How the program shows the windows whose way is not the plain one of their kind
// (dialogs modal, other windows modeless).
const std::map<QString, WindowShow> kProgramShows = {
    {"frmAntenna", WindowShow::ModalWithoutOwner}, {"frmConversion", WindowShow::Modeless},
    {"frmCustom", WindowShow::Modeless},           {"frmFull", WindowShow::Modeless},
    {"frmAPRS", WindowShow::Modal},                {"frmGPS", WindowShow::Modal},
};

// The tool windows the program opens only inside their command, which takes the
// drawing they leave (the operation level they raise on closing) to the keep
// question and then ends it: the drawing's name in that question.
const std::map<QString, QString> kOpenedByTheirCommand = {
    {"frmFox", QStringLiteral("пеленги")},
    {"frmRoute", QStringLiteral("маршрут")},
};

WindowShow ProgramShow(const QString& name, QObject* w)
{
    const auto it = kProgramShows.find(name);
    if (it != kProgramShows.end())
        return it->second;
    return qobject_cast<QDialog*>(w) ? WindowShow::Modal : WindowShow::Modeless;
}

// The captions that close a window the way its cancel does.
bool IsCancelCaption(QString text)
{
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    for (const char* c : {"Скасувати", "Закрити", "Вихід", "Відміна", "Cancel", "Close", "Exit"})
        if (text.compare(QString::fromUtf8(c), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// What is wrong with a shown window: captions cut, its title cut, out of the screen.
QStringList LayoutFaults(QWidget* w)
{
    QStringList faults;
    for (const QString& c : ClippedTexts(w))
        faults << QStringLiteral("text cut: ") + c;
    // The title in the title-bar font, with the icon and three buttons beside it.
    const QString title = w->windowTitle();
    if (!title.isEmpty()) {
        const QFontMetrics fm(QFontDatabase::systemFont(QFontDatabase::TitleFont));
        const int need = std::min(fm.horizontalAdvance(title) + 3 * fm.height(), kScreen.width());
        if (w->width() < need)
            faults << QStringLiteral("title cut: %1 px for %2 px \"%3\"").arg(w->width()).arg(need).arg(title);
    }
    // A picture covers its view: a view larger than its picture shows a dead strip.
    for (PictureBoxView* v : w->findChildren<PictureBoxView*>()) {
        if (!v->isVisibleTo(w) || !v->box()->HasSurface())
            continue;
        const QSize picture = v->box()->Image.size();
        if (v->width() > picture.width() || v->height() > picture.height())
            faults << QStringLiteral("dead strip: %1 shows %2x%3 in %4x%5")
                          .arg(v->objectName()).arg(picture.width()).arg(picture.height()).arg(v->width()).arg(v->height());
    }
    // A full-screen view covers the screen by design.
    const QRect frame = w->frameGeometry();
    if (!(w->windowState() & Qt::WindowFullScreen) && !kScreen.contains(frame))
        faults << QStringLiteral("outside the screen: %1,%2 %3x%4")
                      .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
    return faults;
}

void LetEventsRun()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Runs what the program has posted to run once its events are served (a frame
// that takes its picture's size after a restore): a marker posted behind it has
// run, so a check made now comes after it.
void RunPostedWork()
{
    ASSERT_TRUE(testsupport::QueuedEventsRan(kWindowWithinMs)) << "the posted marker did not run";
}

// What a user picks in a window: the first few entries of each list and combo
// box, as the keyboard and the mouse pick them. The window must keep its width
// meanwhile (a button does not move from under the mouse). Answers the faults.
QStringList WidthUnderPicks(QWidget* w)
{
    constexpr int kPicks = 4;
    QStringList faults;
    QPointer<QWidget> p = w;
    const int width = w->width();
    auto check = [&](const QString& what) {
        LetEventsRun();
        if (p && p->isVisible() && p->width() != width) {
            faults << QStringLiteral("width %1 -> %2 px when %3").arg(width).arg(p->width()).arg(what);
            return false;
        }
        return bool(p) && p->isVisible();
    };
    for (QComboBox* c : w->findChildren<QComboBox*>()) {
        if (!c->isVisibleTo(w) || !c->isEnabled() || c->count() < 2)
            continue;
        c->setFocus();
        for (int i = 0; i < std::min(kPicks, c->count() - 1); ++i) {
            QTest::keyClick(c, Qt::Key_Down);
            if (!p || !check(c->objectName() + QStringLiteral(" picks \"") + c->currentText() + QLatin1Char('"')))
                return faults;
        }
    }
    for (QListWidget* l : w->findChildren<QListWidget*>()) {
        if (!l->isVisibleTo(w) || !l->isEnabled())
            continue;
        for (int i = 0; i < std::min(kPicks, l->count()); ++i) {
            const QRect r = l->visualItemRect(l->item(i));
            if (r.isEmpty())
                continue;
            QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, r.center());
            if (!p || !check(l->objectName() + QStringLiteral(" picks \"") + l->item(i)->text() + QLatin1Char('"')))
                return faults;
        }
    }
    return faults;
}

// Closes a shown window as the user would: Esc, then its cancel button; the title-bar
// × only for a plain window. Answers the way that closed it, empty when none did.
QString CloseAsUser(QWidget* w)
{
    QPointer<QWidget> p = w;
    QWidget* focus = w->focusWidget() ? w->focusWidget() : w;
    QTest::keyClick(focus, Qt::Key_Escape);
    LetEventsRun();
    if (!p || !p->isVisible())
        return QStringLiteral("Esc");
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
        if (!b->isVisibleTo(w) || !b->isEnabled() || !IsCancelCaption(b->text()))
            continue;
        b->click();
        LetEventsRun();
        if (!p || !p->isVisible())
            return QStringLiteral("cancel");
        break;
    }
    if (qobject_cast<QDialog*>(w))
        return {};
    w->close();
    LetEventsRun();
    return !p || !p->isVisible() ? QStringLiteral("×") : QString();
}

struct Visit {
    bool seen = false;
    bool closed = false;
    bool execReturned = false;
    QString way;   // how it closed: "Esc", "cancel" or "×"
    QStringList faults;
};

// Looks at the window and closes it; a window that would not close is hidden by force
// (so that the walk goes on) and counted a fault.
void Play(QWidget* w, Visit& visit)
{
    visit.seen = true;
    LetEventsRun();
    // For a look at it (scripts/screenshot): OVX_WALK_HOLD=<object name> keeps that
    // window open for the look.
    if (!w->objectName().isEmpty() && qEnvironmentVariable("OVX_WALK_HOLD") == w->objectName()) {
        std::fprintf(stderr, "holding %s\n", qPrintable(w->objectName()));
        std::fflush(stderr);
        QTest::qWait(kHoldForALookMs);
    }
    visit.faults << LayoutFaults(w);
    visit.faults << WidthUnderPicks(w);
    visit.way = CloseAsUser(w);
    visit.closed = !visit.way.isEmpty();
    if (!visit.closed) {
        visit.faults << QStringLiteral("does not close by Esc or its cancel button");
        if (auto* d = qobject_cast<QDialog*>(w))
            d->done(QDialog::Rejected);
        w->hide();
    }
}

// Plays the modal window that opens next (polled: it may open inside a handler),
// while the answered watch lives: the caller holds it over the exec or the wait
// that the window ends, so that it never plays a later window for a visit gone.
std::unique_ptr<QTimer> PlayNextModal(Visit& visit, const QString& objectName = {})
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(10);
    QTimer* watch = timer.get();
    QObject::connect(watch, &QTimer::timeout, [watch, &visit, objectName] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && (objectName.isEmpty() || w->objectName() == objectName) && w->isVisible()) {
            watch->stop();
            Play(w, visit);
        }
    });
    watch->start();
    return timer;
}

class WindowWalk : public ProgramRun {
protected:
    void TearDown() override
    {
        ElevationGrid.Redim(1, 1);
        ProgramRun::TearDown();
    }
    // A small map with its picture, the source picture of the picture tools.
    void MapWithPicture()
    {
        SmallMapWithPicture();
    }
    // Shows a window as ShowWindowObject does in a windowed run (exec for a dialog).
    static void ShowAsProgram(QObject* o, WindowShow how, Visit& visit)
    {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w)
            return;
        if (how == WindowShow::Modeless) {
            w->show();
            w->raise();
            return;
        }
        const auto watch = PlayNextModal(visit, w->objectName());
        if (auto* d = qobject_cast<QDialog*>(w)) {
            d->exec();
            visit.execReturned = true;
            return;
        }
        w->setWindowModality(Qt::ApplicationModal);
        w->show();
        QPointer<QWidget> p = w;
        visit.execReturned = QTest::qWaitFor([p] { return !p || !p->isVisible(); }, kWindowWithinMs);
    }
    // Opens what open opens, plays it and reports what was wrong.
    QStringList Walk(const QString& name, const std::function<QWidget*()>& open, bool modal)
    {
        Visit visit;
        std::unique_ptr<QTimer> watch;
        if (modal)
            watch = PlayNextModal(visit);
        QPointer<QWidget> w = open();
        if (!modal && w && w->isVisible())
            Play(w, visit);
        LetEventsRun();
        QStringList out;
        if (!visit.seen)
            out << QStringLiteral("not shown");
        else if (modal && !visit.closed)
            out << QStringLiteral("exec did not return");
        for (const QString& f : visit.faults)
            out << f;
        for (QString& f : out)
            f = name + QStringLiteral(": ") + f;
        return out;
    }
};

TEST_F(WindowWalk, EveryWindowShowsItsTextsAndCloses)
{
    MapWithPicture();
    // Stations of net 1 with long names, for the windows that list them.
    const char* stations[] = {"Washington Monument", "Mount Greylock Tower", "Київська телевежа"};
    for (int k = 1; k <= 3; ++k) {
        Units(k).name = QString::fromUtf8(stations[k - 1]);
        Units(k).flags = 1;
        Units(k).lon = MapRecord.lon + 0.01f * float(k);
        Units(k).lat = MapRecord.lat;
        NetMember(1, k) = 0x81;
    }
    // Questions a window asks on its way out take their default answer, also when
    // the walk runs on a real screen.
    SetPromptHandler({});
    QStringList faults;
    int walked = 0;

    // The main program's registered windows, each the way the program shows it.
    const QStringList names = RegisteredWindowNames();
    EXPECT_GE(names.size(), 30);
    for (const QString& name : names) {
        Visit visit;
        WindowShow how = WindowShow::Modeless;
        WindowShownHook = [&visit, &how](const QString& n, QObject* w, WindowShow) {
            how = ProgramShow(n, w);
            ShowAsProgram(w, how, visit);
        };
        const auto asked = kProgramShows.find(name);
        const WindowShow show = asked != kProgramShows.end() ? asked->second : WindowShow::Modal;
        bool opened = false;
        if (const auto command = kOpenedByTheirCommand.find(name); command != kOpenedByTheirCommand.end())
            DrawingToolCommand(SourcePicture, [&] { opened = ShowRegisteredWindow(name, show); }, command->second);
        else
            opened = ShowRegisteredWindow(name, show);
        WindowShownHook = nullptr;
        ++walked;
        QStringList found;
        if (!opened) {
            found << QStringLiteral("not opened");
        } else if (how == WindowShow::Modeless) {
            if (QWidget* w = qobject_cast<QWidget*>(OpenWindowOf(name)))
                Play(w, visit);
            else
                found << QStringLiteral("not shown");
        } else {
            if (!visit.seen)
                found << QStringLiteral("not shown");
            else if (!visit.execReturned)
                found << QStringLiteral("exec did not return");
        }
        found << visit.faults;
        // Each window of the program, a tool window as a dialog, closes by Esc.
        if (visit.closed && visit.way != QLatin1String("Esc"))
            found << QStringLiteral("does not close by Esc (closed by %1)").arg(visit.way);
        for (const QString& f : found)
            faults << name + QStringLiteral(": ") + f;
        UnloadRegisteredWindow(name);
        LetEventsRun();
        // A window once closed leaves no operation running: Esc in every later
        // window would stop it instead of closing.
        if (RunLevel != 0) {
            faults << name + QStringLiteral(": leaves the operation level %1 once closed").arg(RunLevel);
            RunLevel = 0;
        }
    }

    // The keep question after a contour, modal as CommitOverlay asks it.
    faults << Walk(QStringLiteral("frmKeep"),
                   [] {
                       if (ShowKeepDialogHook)
                           ShowKeepDialogHook(KeepQuestion(QStringLiteral("50.00 (м) контур")));
                       return nullptr;
                   },
                   true);
    ++walked;

    // The path viewer's window, as its main() opens it.
    faults << Walk(QStringLiteral("ovxprofukr Form1"), [] { return StartPathViewer({}); }, false);
    ++walked;

    // The updater's window at its first step, as its main() opens it.
    BindUpdaterProgram();
    QPointer<UpdaterForm> updater;
    faults << Walk(QStringLiteral("ovxfreshukr_ UpdaterForm"),
                   [&updater] { return updater = OpenUpdaterWindow({}); }, false);
    delete updater.data();
    ++walked;

    EXPECT_GE(walked, 33);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// The coverage dialogs that once stayed open: shown modal through the program's
// binding, each way out closes them and ends their exec; "Згенерувати" writes the
// report and closes too.
TEST_F(WindowWalk, CoverageDialogsCloseEveryWay)
{
    MapWithPicture();
    struct Way {
        const char* window;
        const char* how;   // "Esc", "×" or a button's object name
    };
    const Way ways[] = {
        {"frmHaat", "Esc"},          {"frmHaat", "Command2"},      {"frmHaat", "×"},     {"frmHaat", "Command1"},
        {"frmHorizon", "Esc"},       {"frmHorizon", "×"},
        {"frmInterference", "Esc"},  {"frmInterference", "Command3"}, {"frmInterference", "×"},
        {"frmVisual", "Esc"},        {"frmVisual", "Cancel"},      {"frmVisual", "×"},
    };
    for (const Way& way : ways) {
        const QString name = QString::fromLatin1(way.window), how = QString::fromUtf8(way.how);
        QFile::remove(HaatFileName());
        bool played = false, execReturned = false, hidden = false;
        QPointer<QDialog> shown;
        WindowShownHook = [&](const QString&, QObject* o, WindowShow mode) {
            auto* d = qobject_cast<QDialog*>(o);
            ASSERT_TRUE(d);
            EXPECT_EQ(mode, WindowShow::Modal);
            shown = d;
            QTimer::singleShot(0, d, [&, d] {
                played = true;
                if (how == QLatin1String("Esc"))
                    QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Escape);
                else if (how == QStringLiteral("×"))
                    d->windowHandle()->close();
                else if (auto* b = d->findChild<QPushButton*>(how))
                    b->click();
                LetEventsRun();
                hidden = !d->isVisible();
                if (d->isVisible())
                    d->done(QDialog::Rejected);   // so that the test goes on
            });
            d->exec();
            execReturned = true;
        };
        EXPECT_TRUE(ShowRegisteredWindow(name, WindowShow::Modal)) << way.window;
        WindowShownHook = nullptr;
        EXPECT_TRUE(played) << way.window << " " << way.how;
        EXPECT_TRUE(hidden) << way.window << " stays open after " << way.how;
        EXPECT_TRUE(execReturned) << way.window << " " << way.how;
        if (name == QLatin1String("frmHaat") && how == QLatin1String("Command1"))
            EXPECT_TRUE(QFile::exists(HaatFileName()));
        UnloadRegisteredWindow(name);
    }
}

// The keep question is the dialog's caption: the dialog is wide enough for all of it
// in the title-bar font (up to the screen's width), and Esc leaves the choice standing.
TEST_F(WindowWalk, KeepQuestionShowsItsWholeCaption)
{
    const QString question = KeepQuestion(QStringLiteral("50.00 (м) контур"));
    const QFontMetrics fm(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
    KeepChoice = 1;
    int width = 0;
    QString caption;
    bool execReturned = false;
    QTimer::singleShot(0, [&] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_TRUE(w);
        width = w->width();
        caption = w->windowTitle();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    ASSERT_TRUE(ShowKeepDialogHook);   // the program's way of asking
    ShowKeepDialogHook(question);
    execReturned = true;
    EXPECT_TRUE(execReturned);
    EXPECT_EQ(caption, question);
    EXPECT_GE(width, std::min(fm.horizontalAdvance(question) + 3 * fm.height(), screen)) << width;
    EXPECT_EQ(KeepChoice, 1);
}

// A picture window showing a plain picture of the given size, as a picture file
// opens.
frmPic* PictureOfSize(int width, int height, const QString& caption, QRgb colour = qRgb(90, 140, 200))
{
    PicDoc* d = NewPictureDoc();
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    d->WithFreeImage = true;
    d->dib = ImageToDib(image);
    d->PicCls();
    d->Pictype = 0;
    d->SetCaption(caption);
    d->ShowWindow(true, true);
    return dynamic_cast<frmPic*>(d);
}

QMdiSubWindow* FrameOf(PicDoc* d)
{
    auto* w = dynamic_cast<frmPic*>(d);
    return w ? qobject_cast<QMdiSubWindow*>(w->FrameWindow()) : nullptr;
}

// The Window menu's arrangements with three pictures, one of them maximised and one
// made by "Нова картинка" meanwhile: the new picture comes to the front as the
// active window; cascade and tiles then give every picture a usable size inside the
// area (never a bare title bar), and the icons of minimised ones line up along the
// bottom.
TEST_F(WindowWalk, ArrangementsKeepEveryPictureUsable)
{
    MainForm->resize(1000, 760);
    MainForm->show();
    LetEventsRun();
    PicDoc* map = SmallMapWithPicture();
    map->ShowWindow(true, true);
    frmPic* large = PictureOfSize(700, 520, QStringLiteral("../large.png"));
    ASSERT_TRUE(large);
    large->BringToFront();
    large->SetWindowState(2);
    LetEventsRun();
    ASSERT_TRUE(FrameOf(large)->isMaximized());

    // Файл > Нова картинка > Малювати over the maximised picture.
    WindowShownHook = [](const QString&, QObject* o, WindowShow) {
        auto* d = qobject_cast<frmPicPro*>(o);
        if (!d)
            return;
        QTimer::singleShot(0, d, [d] { d->Command2->click(); });
        d->exec();
    };
    MainForm->MenuAction(QStringLiteral("mnuFileNewPic"))->trigger();
    WindowShownHook = nullptr;
    QMdiArea* area = MainForm->mdiArea();
    // The new picture made, then its frame active in front.
    EXPECT_TRUE(QTest::qWaitFor(
        [area] {
            return PictureWindows().size() == 3 && FrameOf(PictureWindows().last()) &&
                   area->activeSubWindow() == FrameOf(PictureWindows().last());
        },
        kWindowWithinMs));
    RunPostedWork();
    ASSERT_EQ(PictureWindows().size(), 3);
    PicDoc* made = PictureWindows().last();
    ASSERT_TRUE(FrameOf(made));
    EXPECT_EQ(area->activeSubWindow(), FrameOf(made));
    EXPECT_EQ(area->subWindowList(QMdiArea::StackingOrder).last(), FrameOf(made)) << "in front";
    EXPECT_TRUE(FrameOf(made)->isVisible());
    EXPECT_EQ(SourcePicture.data(), made);

    const QSize room = area->viewport()->size();
    const QRect inside(QPoint(0, 0), room);
    // What each window must keep at least: its whole picture as far as the area
    // allows, and never less than a usable part of it.
    const QSize usable(std::min(240, room.width()), std::min(180, room.height()));
    auto expectUsable = [&](const char* what) {
        RunPostedWork();   // what a frame does once restored (it takes its picture's size)
        for (PicDoc* d : PictureWindows()) {
            SCOPED_TRACE(testing::Message() << what << " " << qPrintable(d->Caption()));
            QMdiSubWindow* f = FrameOf(d);
            EXPECT_FALSE(f->isMaximized());
            EXPECT_FALSE(f->isMinimized());
            EXPECT_TRUE(inside.contains(f->geometry()))
                << f->geometry().x() << "," << f->geometry().y() << " " << f->width() << "x" << f->height();
            EXPECT_GE(f->widget()->height(), 32);
            EXPECT_GE(f->widget()->width(), 32);
        }
    };
    MainForm->MenuAction(QStringLiteral("mnuWindowCascade"))->trigger();
    expectUsable("cascade");
    // In a cascade each frame keeps its own size (at least a usable one), bounded
    // by the area from its corner; the corners step right and down, front last.
    const QList<QMdiSubWindow*> stack = area->subWindowList(QMdiArea::StackingOrder);
    ASSERT_EQ(stack.size(), 3);
    EXPECT_EQ(stack.last(), FrameOf(made));
    EXPECT_EQ(area->activeSubWindow(), FrameOf(made));
    for (qsizetype i = 1; i < stack.size(); ++i) {
        EXPECT_GT(stack[i]->x(), stack[i - 1]->x());
        EXPECT_GT(stack[i]->y(), stack[i - 1]->y());
    }
    for (QMdiSubWindow* f : stack) {
        auto* pic = qobject_cast<frmPic*>(f->widget());
        const QSize room = inside.size() - QSize(f->x(), f->y());
        const QSize want = PictureFrameSize(pic).expandedTo(usable).boundedTo(room);
        EXPECT_GE(f->width(), std::min(usable.width(), room.width())) << qPrintable(pic->Caption());
        EXPECT_GE(f->height(), std::min(usable.height(), room.height())) << qPrintable(pic->Caption());
        if (pic == large)
            EXPECT_EQ(f->size(), want) << f->width() << "x" << f->height();
    }

    // Tiles: three bands of the whole width, then three strips of the whole height.
    for (const bool stacked : {true, false}) {
        large->SetWindowState(2);   // one maximised again
        LetEventsRun();
        MainForm->MenuAction(QString::fromLatin1(stacked ? "mnuWindowTileHorizontal" : "mnuWindowTileVertical"))->trigger();
        expectUsable(stacked ? "tile horizontally" : "tile vertically");
        for (PicDoc* d : PictureWindows()) {
            const QRect g = FrameOf(d)->geometry();
            if (stacked) {
                EXPECT_EQ(g.width(), room.width());
                EXPECT_NEAR(g.height(), room.height() / 3, 1);
            } else {
                EXPECT_EQ(g.height(), room.height());
                EXPECT_NEAR(g.width(), room.width() / 3, 1);
            }
        }
    }

    // Two minimised: their icons along the bottom, side by side; the third keeps
    // its tile.
    const QRect kept = FrameOf(made)->geometry();
    FrameOf(map)->showMinimized();
    FrameOf(large)->showMinimized();
    MainForm->MenuAction(QStringLiteral("mnuWindowArrangeIcons"))->trigger();
    LetEventsRun();
    const QRect a = FrameOf(map)->geometry(), b = FrameOf(large)->geometry();
    EXPECT_EQ(a.bottom(), room.height() - 1);
    EXPECT_EQ(b.bottom(), room.height() - 1);
    EXPECT_FALSE(a.intersects(b));
    EXPECT_EQ(FrameOf(made)->geometry(), kept);
}

// A shot of the cascade for a look at it (scripts/screenshot): OVX_WALK_CASCADE=1
// holds three pictures, one of them maximised, for half the look, then their
// cascade for a whole one.
TEST_F(WindowWalk, CascadeForALook)
{
    if (qEnvironmentVariable("OVX_WALK_CASCADE") != QLatin1String("1"))
        GTEST_SKIP() << "for a screenshot only";
    MainForm->resize(1000, 760);
    MainForm->show();
    PictureOfSize(300, 200, QStringLiteral("../first.png"), qRgb(60, 160, 60));
    PictureOfSize(700, 520, QStringLiteral("../large.png"));
    frmPic* third = PictureOfSize(400, 300, QStringLiteral("../small.png"), qRgb(220, 180, 60));
    third->SetWindowState(2);
    std::fprintf(stderr, "holding the pictures before the cascade\n");
    std::fflush(stderr);
    QTest::qWait(kHoldForALookMs / 2);
    MainForm->MenuAction(QStringLiteral("mnuWindowCascade"))->trigger();
    std::fprintf(stderr, "holding the cascade\n");
    std::fflush(stderr);
    QTest::qWait(kHoldForALookMs);
}

// The tool windows the program opens without a place of their own open centred
// over the main window's picture area, on the screen: the flight replay (View >
// Політ), the object editor and the map properties that "Підігнати карту до
// станцій" opens. Each then closes by Esc.
TEST_F(WindowWalk, ToolWindowsOpenCentredOverTheMainWindow)
{
    MapWithPicture();
    // The main window over the screen, as large as the screen allows.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    MainForm->show();
    LetEventsRun();
    const QSize frame = MainForm->frameGeometry().size() - MainForm->size();
    MainForm->move(screen.topLeft());
    MainForm->resize(screen.size() - frame);
    LetEventsRun();
    QMdiArea* area = MainForm->mdiArea();
    const QPoint centre = QRect(area->mapToGlobal(QPoint(0, 0)), area->size()).center();
    const struct {
        const char* item;
        const char* window;
    } opens[] = {
        {"mnuViewFlight", "frmAnimate"},
        {"mnuObject", "frmObject"},
        {"mnuFitMapUnits", "frmMapPro"},
    };
    for (const auto& o : opens) {
        SCOPED_TRACE(o.window);
        QRect placed;
        QString name;
        QPointer<QWidget> shown;
        WindowShownHook = [&](const QString&, QObject* w, WindowShow) {
            shown = qobject_cast<QWidget*>(w);
            if (!shown)
                return;
            shown->show();
            LetEventsRun();
            placed = shown->frameGeometry();
            name = shown->objectName();
            // Closed as the user does, once the command is waiting for it.
            QTimer::singleShot(0, shown, [shown] {
                if (shown)
                    QTest::keyClick(shown->focusWidget() ? shown->focusWidget() : shown.data(), Qt::Key_Escape);
            });
        };
        QueuePromptButton(MsgAnswer::Yes);   // the object editor asks before it closes
        MainForm->MenuAction(QString::fromLatin1(o.item))->trigger();
        const bool closed = QTest::qWaitFor([&shown] { return !shown || !shown->isVisible(); }, kWindowWithinMs);
        WindowShownHook = nullptr;
        ClearPrompts();
        ASSERT_EQ(name, QString::fromLatin1(o.window)) << "not shown";
        const std::string where = QStringLiteral("%1,%2 %3x%4 for the centre %5,%6")
                                      .arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())
                                      .arg(centre.x()).arg(centre.y()).toStdString();
        EXPECT_LE(std::abs(placed.center().x() - centre.x()), 2) << where;
        EXPECT_LE(std::abs(placed.center().y() - centre.y()), 2) << where;
        // On the screen, as far as its size lets it (the offscreen screen is small).
        EXPECT_TRUE(placed.width() > screen.width() ||
                    (placed.left() >= screen.left() && placed.right() <= screen.right())) << where;
        EXPECT_TRUE(placed.height() > screen.height() ||
                    (placed.top() >= screen.top() && placed.bottom() <= screen.bottom())) << where;
        EXPECT_TRUE(closed) << "Esc did not close it";
    }
}

// The position monitor, a modeless tool window, closes by Esc as the dialogs do.
TEST_F(WindowWalk, MonitorClosesByEsc)
{
    MainForm->show();
    MonitorOpen = false;
    MainForm->MenuAction(QStringLiteral("mnuMonitor"))->trigger();
    LetEventsRun();
    auto* w = qobject_cast<QWidget*>(OpenWindowOf(QStringLiteral("frmDebug")));
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->isVisible());
    EXPECT_TRUE(MonitorOpen);
    QPointer<QWidget> alive = w;
    QWidget* list = w->findChild<QListWidget*>();
    ASSERT_TRUE(list);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Escape);
    LetEventsRun();
    EXPECT_TRUE(!alive || !alive->isVisible());
    EXPECT_FALSE(MonitorOpen);
}

}  // namespace
