// Every window of the three programs as the program shows it: each registered window
// and dialog of the main program (modal ones through exec, the others shown), the keep
// question, the path viewer's and the updater's windows. Each must show every caption
// whole (labels, buttons, check boxes, options and its own title), lie inside a
// 1280 x 1024 screen, show each picture over its whole view, keep its width while
// entries of its lists and combo boxes are picked, and close by Esc or its cancel
// button, a modal one ending its exec.
#include "app/ovxukr/tests/program_run.h"
#include "app/ovxukr/tests/small_map.h"

#include "picture/bitmaps.h"
#include "picture/picdoc.h"
#include "picture/picturebox.h"
#include "picture/ui/pictureboxview.h"
#include "render/keep.h"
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
#include <QPointer>
#include <QScreen>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <map>

namespace {

const QRect kScreen(0, 0, 1280, 1024);

// How the program shows the windows whose way is not the plain one of their kind
// (dialogs modal, other windows modeless).
const std::map<QString, WindowShow> kProgramShows = {
    {"frmAntenna", WindowShow::ModalWithoutOwner}, {"frmConversion", WindowShow::Modeless},
    {"frmCustom", WindowShow::Modeless},           {"frmFull", WindowShow::Modeless},
    {"frmAPRS", WindowShow::Modal},                {"frmGPS", WindowShow::Modal},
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
    QStringList faults;
};

// Looks at the window and closes it; a window that would not close is hidden by force
// (so that the walk goes on) and counted a fault.
void Play(QWidget* w, Visit& visit)
{
    visit.seen = true;
    LetEventsRun();
    // For a look at it (scripts/screenshot): OVX_WALK_HOLD=<object name> keeps that
    // window open for eight seconds.
    if (!w->objectName().isEmpty() && qEnvironmentVariable("OVX_WALK_HOLD") == w->objectName()) {
        std::fprintf(stderr, "holding %s\n", qPrintable(w->objectName()));
        std::fflush(stderr);
        QTest::qWait(8000);
    }
    visit.faults << LayoutFaults(w);
    visit.faults << WidthUnderPicks(w);
    visit.closed = !CloseAsUser(w).isEmpty();
    if (!visit.closed) {
        visit.faults << QStringLiteral("does not close by Esc or its cancel button");
        if (auto* d = qobject_cast<QDialog*>(w))
            d->done(QDialog::Rejected);
        w->hide();
    }
}

// Plays the modal window that opens next (polled: it may open inside a handler).
void PlayNextModal(Visit& visit, const QString& objectName = {})
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, &visit, objectName] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && (objectName.isEmpty() || w->objectName() == objectName) && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            Play(w, visit);
        } else if (++*tries > 300) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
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
        PlayNextModal(visit, w->objectName());
        if (auto* d = qobject_cast<QDialog*>(w)) {
            d->exec();
            visit.execReturned = true;
            return;
        }
        w->setWindowModality(Qt::ApplicationModal);
        w->show();
        QPointer<QWidget> p = w;
        for (int i = 0; i < 500 && p && p->isVisible(); ++i)
            QTest::qWait(10);
        visit.execReturned = !p || !p->isVisible();
    }
    // Opens what open opens, plays it and reports what was wrong.
    QStringList Walk(const QString& name, const std::function<QWidget*()>& open, bool modal)
    {
        Visit visit;
        if (modal)
            PlayNextModal(visit);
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
        const bool opened = ShowRegisteredWindow(name, asked != kProgramShows.end() ? asked->second : WindowShow::Modal);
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
        for (const QString& f : found)
            faults << name + QStringLiteral(": ") + f;
        UnloadRegisteredWindow(name);
        LetEventsRun();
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

}  // namespace
