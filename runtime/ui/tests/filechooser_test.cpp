// The program's file dialog: over a folder whose looks stall (a network share
// that does not answer) the window answers, typed names and Esc are taken at
// once, the threads a stalled share holds are bounded, and no look at that
// folder is taken on the interface thread, a save's change of folder included;
// over a folder of tens of thousands of files the interface thread never works
// longer than a frame; and what a desktop file dialog gives, case by case.
#include "runtime/ui/filechooser.h"
#include "runtime/ui/widgetprompt.h"

#include "platform/promptsink.h"
#include "runtime/dialogs.h"
#include "runtime/interfacealive.h"
#include "runtime/operation.h"
#include "runtime/programfolder.h"
#include "runtime/recent.h"
#include "runtime/settings.h"
#include "runtime/uitext/uitext.h"
#include "platform/physicalkeys.h"
#include "testing/xkbkeymap.h"
#include "testing/addressspace.h"
#include "testing/busycore.h"
#include "testing/freshcopy.h"
#include "testing/ownclock.h"
#include "testing/stalledfiles.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QStringListModel>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>
#include <utime.h>

namespace {

// A mount table line that makes folder a network share of its own (server
// srv), as /proc/self/mountinfo gives it.
QByteArray ShareMount(const QString& folder, const QString& device = QStringLiteral("0:999"),
                      const QString& source = QStringLiteral("srv:/export"))
{
    QByteArray point = QFile::encodeName(folder);
    point.replace(" ", "\\040");
    return "9999 1 " + device.toLatin1() + " / " + point + " rw - nfs4 " + source.toLatin1() + " rw\n";
}

PromptRequest FileRequest(PromptKind kind, const QString& folder, const QString& filter = QStringLiteral("Мережі|*.net"))
{
    PromptRequest r;
    r.kind = kind;
    r.title = QStringLiteral("Відкрити");
    r.filter = filter;
    r.folder = folder;
    return r;
}

PromptRequest OpenNetRequest(const QString& folder)
{
    return FileRequest(PromptKind::OpenFile, folder);
}

qint64 ThreadCpuMs()
{
    timespec t {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// The threads of this process.
int Threads()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// A heartbeat on the interface thread: the longest time between two beats
// that the thread held them up itself (its own clock: its work and its
// blocking calls, not its waits for a processor, which a busy machine
// lengthens), and the longest work of the thread between two beats (its own
// processor time).
class Heartbeat {
public:
    Heartbeat()
    {
        cpu_ = ThreadCpuMs();
        beat_.setInterval(10);
        QObject::connect(&beat_, &QTimer::timeout, [this] { Beat(); });
        beat_.start();
    }
    void Beat()
    {
        longestGapMs = std::max(longestGapMs, own_.RestartMs());
        const qint64 now = ThreadCpuMs();
        longestTurnMs = std::max(longestTurnMs, now - cpu_);
        cpu_ = now;
    }
    qint64 longestGapMs = 0;   // own time
    qint64 longestTurnMs = 0;

private:
    QTimer beat_;
    testsupport::OwnClock own_;
    qint64 cpu_ = 0;
};

// Asks the window back end (as the prompt sink does with a screen) while act
// runs, once, on the dialog shown; a heartbeat watches the interface thread
// meanwhile.
struct Asked {
    PromptAnswer answer;
    qint64 longestGapMs = 0;
    qint64 longestTurnMs = 0;
    bool seen = false;
};
Asked AskWithDialog(const PromptRequest& r, const std::function<void(FileChooser*)>& act,
                    const std::function<PromptAnswer(const PromptRequest&)>& ask = WidgetPromptHandler)
{
    Asked out;
    Heartbeat heart;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* d = qobject_cast<FileChooser*>(QApplication::activeModalWidget());
        if (!d || out.seen || !d->isVisible())
            return;
        out.seen = true;
        // From a timer of its own: this one goes on watching meanwhile.
        QTimer::singleShot(0, d, [d, act] { act(d); });
    });
    watch.start();
    out.answer = ask(r);
    watch.stop();
    heart.Beat();
    out.longestGapMs = heart.longestGapMs;
    out.longestTurnMs = heart.longestTurnMs;
    return out;
}

QTreeView* ViewOf(FileChooser* c)
{
    return c->findChild<QTreeView*>(QStringLiteral("fileList"));
}

// The names the view shows, in its order.
QStringList Shown(FileChooser* c)
{
    QStringList names;
    QAbstractItemModel* m = ViewOf(c)->model();
    for (int row = 0; row < m->rowCount(); ++row)
        names << m->index(row, 0).data().toString();
    return names;
}

bool Listed(FileChooser* c)
{
    return QTest::qWaitFor([c] { return !c->Listing(); }, 60000);
}

// Runs then, on this thread, once the status line tells of the look at name: the
// look has lasted past its quiet start, the window served meanwhile. A watch on
// the events the look's wait serves (it never waits itself: that wait turns on),
// for as long as the answered timer lives.
std::unique_ptr<QTimer> OnceTheLookShows(const QString& name, std::function<void()> then)
{
    auto watch = std::make_unique<QTimer>();
    watch->setInterval(10);
    QTimer* t = watch.get();
    QObject::connect(t, &QTimer::timeout, [t, status = ChosenFileLookText(name), then = std::move(then)] {
        if (StatusText != status)
            return;
        t->stop();
        then();
    });
    t->start();
    return watch;
}

// The paints a widget has had since it was watched.
class PaintsSeen : public QObject {
public:
    explicit PaintsSeen(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        count += e->type() == QEvent::Paint;
        return false;
    }
};

QLineEdit* NameBox(FileChooser* c)
{
    return c->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

QString StateText(FileChooser* c)
{
    return c->findChild<QLabel*>(QStringLiteral("listState"))->text();
}

class FileChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RunLevel = 0;
        cwd = QDir::currentPath();
        dir = QDir(testsupport::scratchDir()).canonicalPath();
        ASSERT_TRUE(QDir(dir).mkpath(QStringLiteral("share/sub")));
        share = dir + QStringLiteral("/share");
        testsupport::writeBytes(share + QStringLiteral("/a.net"), "x");
        testsupport::writeBytes(share + QStringLiteral("/b.net"), "x");
        testsupport::writeBytes(share + QStringLiteral("/c.txt"), "x");
        // What the dialog keeps between runs, kept apart for each case.
        settingsBefore = SettingsFilePath;
        SettingsFilePath = dir + QStringLiteral("/ovx.ini");
        testsupport::writeBytes(SettingsFilePath, "[Settings]\r\n");
    }
    void TearDown() override
    {
        testsupport::ReleaseStalledFolder();
        WaitForWorkers();
        // The looks the stall held go on once released: every listing thread
        // comes back, none is left to the next case.
        EXPECT_TRUE(QTest::qWaitFor([] { return ListingJobsRunning() == 0; }, 40000))
            << ListingJobsRunning() << " listing threads still held";
        testsupport::StallFolder({});
        ListingMountTableHook = nullptr;
        SetPromptHandler(nullptr);
        QDir::setCurrent(cwd);
        RunLevel = 0;
        SettingsFilePath = settingsBefore;
    }
    QString cwd, dir, share, settingsBefore;
};

}  // namespace

// The dialog opened on a stalled folder: the window answers, a name typed
// shows at once, Esc closes it at once, also while the typed name's own look
// waits; no look under that folder is taken on the interface thread.
TEST_F(FileChooserTest, AStalledFolderHoldsNoWindow)
{
    testsupport::StallFolder(share.toStdString());
    const PromptRequest r = OpenNetRequest(share);

    // Typed names, then Esc, while the listing waits.
    // Timed by the interface thread's own clock: what it held up itself.
    qint64 typing = -1, escape = -1;
    bool listingShown = false;
    std::optional<testsupport::OwnClock> sinceEsc;
    Asked a = AskWithDialog(r, [&](FileChooser* d) {
        auto* edit = NameBox(d);
        ASSERT_TRUE(edit);
        listingShown = d->Listing();
        testsupport::OwnClock t;
        for (const char* name : {"a", "a.", "a.n", "b.net", "sub/"}) {
            edit->clear();
            QTest::keyClicks(edit, QString::fromLatin1(name));
        }
        typing = t.ElapsedMs();
        EXPECT_EQ(edit->text(), QStringLiteral("sub/"));
        sinceEsc.emplace();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    escape = sinceEsc ? sinceEsc->ElapsedMs() : -1;
    ASSERT_TRUE(a.seen) << "no dialog was shown";
    EXPECT_TRUE(listingShown) << "the listing still waited";
    EXPECT_FALSE(a.answer.accepted);
    EXPECT_GE(typing, 0);
    EXPECT_LT(typing, 1000) << "typed names were taken at once";
    EXPECT_GE(escape, 0);
    EXPECT_LT(escape, 1000) << "Esc closed the dialog at once";
    EXPECT_LT(a.longestGapMs, 1000) << "the window answered all along";
    EXPECT_EQ(testsupport::MainThreadLooks(), 0)
        << "the interface thread looked at " << testsupport::FirstMainThreadLook();

    // A name typed and chosen: looked at on a worker, which waits too; Esc
    // then ends the dialog with nothing chosen, and "Скасувати" does the same.
    for (const bool byButton : {false, true}) {
        SCOPED_TRACE(byButton ? "Скасувати" : "Esc");
        const QString statusBefore = StatusText;
        std::optional<testsupport::OwnClock> sinceCancel;
        qint64 closedAfter = -1;
        a = AskWithDialog(r, [&](FileChooser* d) {
            auto* edit = NameBox(d);
            ASSERT_TRUE(edit);
            edit->clear();
            QTest::keyClicks(edit, QStringLiteral("a.net"));
            // Past the look's quiet start, with the look still waiting.
            QPointer<FileChooser> shown = d;
            const auto watch = OnceTheLookShows(QStringLiteral("a.net"), [shown, byButton, &sinceCancel, &closedAfter] {
                if (!shown)
                    return;
                sinceCancel.emplace();
                if (byButton)
                    for (QAbstractButton* b : shown->findChildren<QAbstractButton*>())
                        if (b->text().remove(u'&') == QStringLiteral("Скасувати") && b->isVisible())
                            b->click();
                if (shown->isVisible() && !byButton)
                    QTest::keyClick(shown, Qt::Key_Escape);
                if (!shown->isVisible())
                    closedAfter = sinceCancel->ElapsedMs();
            });
            QTest::keyClick(edit, Qt::Key_Return);
        });
        ASSERT_TRUE(a.seen);
        EXPECT_FALSE(a.answer.accepted);
        EXPECT_GE(closedAfter, 0) << "the cancel closed the dialog";
        EXPECT_LT(closedAfter, 1000) << "the cancel closed the dialog at once";
        // The look left to its worker after a moment's grace, never waited out.
        ASSERT_TRUE(sinceCancel);
        EXPECT_LT(sinceCancel->ElapsedMs(), 5000);
        EXPECT_LT(a.longestGapMs, 1000) << "the window answered all along";
        EXPECT_GT(testsupport::WaitingLooks(), 0) << "the look still waited";
        // The look's status gone with it, no "Завершено." for a check given up.
        EXPECT_EQ(StatusText, statusBefore);
    }

    // The look told in the dialog itself, with a Скасувати of its own, and what
    // is typed meanwhile kept: that Скасувати ends the look and leaves the
    // dialog open; a look that ends after the name changed takes nothing.
    for (const bool byItsCancel : {true, false}) {
        SCOPED_TRACE(byItsCancel ? "its Скасувати" : "the share answers");
        QString toldDuring, toldAfter, nameAfter;
        bool cancelShown = false, openAfter = false, answeredAtOnce = false;
        const auto laterCame = std::make_shared<bool>(false);
        a = AskWithDialog(r, [&](FileChooser* d) {
            auto* edit = NameBox(d);
            auto* stop = d->findChild<QAbstractButton*>(QStringLiteral("stopCheckButton"));
            ASSERT_TRUE(edit && stop);
            edit->setText(QStringLiteral("a.net"));
            QPointer<FileChooser> shown = d;
            const auto watch = OnceTheLookShows(QStringLiteral("a.net"), [&, shown, edit, stop] {
                if (!shown)
                    return;
                toldDuring = StateText(shown);
                cancelShown = stop->isVisible();
                QTest::keyClicks(edit, QStringLiteral("x"));
                if (byItsCancel) {
                    // Answered in the turn it is pressed: no wait comes after it
                    // in which a timer started with the press could run.
                    QTimer::singleShot(200, [laterCame] { *laterCame = true; });
                    stop->click();
                } else {
                    testsupport::ReleaseStalledFolder();
                }
            });
            QTest::keyClick(edit, Qt::Key_Return);
            answeredAtOnce = !*laterCame;
            openAfter = d->isVisible();
            nameAfter = edit->text();
            toldAfter = StateText(d);
            QTest::keyClick(d, Qt::Key_Escape);
        });
        ASSERT_TRUE(a.seen);
        EXPECT_FALSE(a.answer.accepted);
        EXPECT_EQ(toldDuring, ChosenFileLookText(QStringLiteral("a.net")));
        EXPECT_TRUE(cancelShown);
        EXPECT_TRUE(openAfter) << "the dialog stayed open";
        EXPECT_EQ(nameAfter, QStringLiteral("a.netx")) << "what was typed meanwhile kept";
        if (byItsCancel) {
            EXPECT_TRUE(toldAfter.startsWith(QStringLiteral("Перевірку скасовано"))) << toldAfter.toStdString();
            EXPECT_TRUE(answeredAtOnce) << "its Скасувати waited before it answered";
        }
        EXPECT_LT(a.longestGapMs, 1000) << "the window answered all along";
    }
    EXPECT_EQ(testsupport::MainThreadLooks(), 0)
        << "the interface thread looked at " << testsupport::FirstMainThreadLook();
}

// A share of its own file system that answered and then stopped: sixteen of
// its folders entered one after another, and the way back taken each time.
// The folder above shows at once every time (its last listing, marked as read
// again) with the folder one came from selected; the home folder and a place
// on another disk still list; the threads the process holds grow by no more
// than the pool's bound; Esc closes the dialog within a second. A save
// dialog's OK there leaves the window answering, and once the share answers
// again the save's change of folder is made on a worker. The interface thread
// takes no look at the share all along (chdir, open, fstatat, readlink,
// statfs and getxattr counted with the rest).
TEST_F(FileChooserTest, AStalledShareHoldsBoundedThreadsAndNoWindow)
{
    constexpr int kFolders = 16;
    for (int i = 0; i < kFolders; ++i)
        ASSERT_TRUE(QDir(share).mkdir(QStringLiteral("f%1").arg(i, 2, 10, QChar(u'0'))));
    ListingMountTableHook = [share = share] { return ShareMount(share); };
    const PromptRequest r = OpenNetRequest(share);
    int threadsBefore = 0, threadsAfter = 0, running = -1;
    QStringList shareNames, failures;
    QString homeState = QStringLiteral("not listed"), placeState = QStringLiteral("not listed");
    qint64 escape = -1;
    Asked a = AskWithDialog(r, [&](FileChooser* d) {
        ASSERT_TRUE(Listed(d));
        shareNames = Shown(d);
        testsupport::StallFolder(share.toStdString());
        threadsBefore = Threads();
        auto* folderEdit = d->findChild<QLineEdit*>(QStringLiteral("folderEdit"));
        for (int i = 0; i < kFolders; ++i) {
            const QString name = QStringLiteral("f%1").arg(i, 2, 10, QChar(u'0'));
            folderEdit->setText(share + u'/' + name);
            QTest::keyClick(folderEdit, Qt::Key_Return);
            // The first listings reach the share and are held there before the way back.
            EXPECT_TRUE(QTest::qWaitFor(
                [i] { return testsupport::WaitingLooks() >= std::min(i + 1, kListingJobsPerFileSystem); }, 20000))
                << i;
            QTest::keyClick(folderEdit, Qt::Key_Up, Qt::AltModifier);
            // At once, with no wait: the share's last listing, the folder left selected.
            const QModelIndex current = ViewOf(d)->currentIndex();
            if (d->Folder() != share || Shown(d) != shareNames || !StateText(d).contains(QStringLiteral("знову")) ||
                !d->Listing() || !current.isValid() || current.data().toString() != name)
                failures << QStringLiteral("%1: %2 [%3] %4 selected %5")
                                .arg(name, d->Folder(), Shown(d).join(u' '), StateText(d), current.data().toString());
        }
        // The home folder and a place of another disk list while the share stalls.
        auto* places = d->findChild<QListWidget*>(QStringLiteral("places"));
        for (int row = 0; row < places->count(); ++row) {
            QListWidgetItem* item = places->item(row);
            const QString folder = item->data(Qt::UserRole).toString();
            const bool home = folder == QDir::homePath();
            if (!home && folder != ProgramFolder())
                continue;
            places->setCurrentItem(item);
            emit places->itemClicked(item);
            const bool listed = QTest::qWaitFor([d] { return !d->Listing(); }, 20000);
            (home ? homeState : placeState) = listed && d->Folder() == folder ? StateText(d) : StateText(d) + " (waiting)";
        }
        threadsAfter = Threads();
        running = ListingJobsRunning();
        testsupport::OwnClock sinceEsc;
        QTest::keyClick(d, Qt::Key_Escape);
        if (!d->isVisible())
            escape = sinceEsc.ElapsedMs();
    });
    ASSERT_TRUE(a.seen);
    EXPECT_FALSE(a.answer.accepted);
    EXPECT_EQ(shareNames.size(), kFolders + 3) << shareNames.join(u' ').toStdString();
    EXPECT_TRUE(failures.isEmpty()) << "the way back was not instant:\n" << failures.join(u'\n').toStdString();
    EXPECT_EQ(homeState, QString()) << "the home folder listed beside the stalled share";
    EXPECT_EQ(placeState, QString()) << "the program's folder listed beside the stalled share";
    EXPECT_LE(threadsAfter - threadsBefore, kListingJobsMost) << "threads held by the stalled share";
    EXPECT_LE(running, kListingJobsPerFileSystem);
    EXPECT_GE(escape, 0) << "Esc closed the dialog";
    EXPECT_LT(escape, 1000);
    EXPECT_LT(a.longestGapMs, 1000) << "the window answered all along";
    EXPECT_EQ(testsupport::MainThreadLooks(), 0)
        << "the interface thread looked at " << testsupport::FirstMainThreadLook();
    ListingMountTableHook = nullptr;

    // A save dialog's OK on the stalled share: the window answers while the
    // chosen name's look waits; the share answers again and the name is taken.
    testsupport::ReleaseStalledFolder();
    WaitForWorkers();
    testsupport::StallFolder(share.toStdString());
    qint64 gapWhileStalled = -1;
    a = AskWithDialog(FileRequest(PromptKind::SaveFile, share), [&](FileChooser* d) {
        auto* edit = NameBox(d);
        edit->setText(QStringLiteral("new.net"));
        // The OK waits on the look (the events served meanwhile): the
        // heartbeat is read, and the share released, once the look shows.
        auto heart = std::make_shared<Heartbeat>();
        const auto watch = OnceTheLookShows(QStringLiteral("new.net"), [heart, &gapWhileStalled] {
            heart->Beat();
            gapWhileStalled = heart->longestGapMs;
            testsupport::ReleaseStalledFolder();
        });
        QTest::keyClick(edit, Qt::Key_Return);
    });
    ASSERT_TRUE(a.seen);
    EXPECT_GE(gapWhileStalled, 0);
    EXPECT_LT(gapWhileStalled, 1000) << "the window answered while the chosen name's look waited";
    EXPECT_EQ(a.answer.text, share + QStringLiteral("/new.net"));

    // The save command's side of it (the dialog's answer given): the question
    // before replacing and the change of the current folder wait on the
    // stalled share on workers, the window answering, and go on once it answers.
    WaitForWorkers();
    testsupport::StallFolder(share.toStdString());
    QDir::setCurrent(dir);
    QueuePromptText(share + QStringLiteral("/new.net"));
    bool released = false;
    const auto watch = OnceTheLookShows(share + QStringLiteral("/new.net"), [&released] {
        released = true;
        testsupport::ReleaseStalledFolder();
    });
    Heartbeat heart;
    const QString chosen = ShowSaveDialog(nullptr, share + QStringLiteral("/new.net"), QStringLiteral("Мережі"),
                                          QStringLiteral("*.net"), QStringLiteral("Зберегти"), QStringLiteral("net"));
    heart.Beat();
    EXPECT_TRUE(released) << "the look at the chosen name did not wait on the share";
    EXPECT_EQ(chosen, share + QStringLiteral("/new.net"));
    EXPECT_LT(heart.longestGapMs, 1000) << "the window answered all along";
    EXPECT_EQ(QDir::currentPath(), share) << "the save's folder became the current one";
    EXPECT_EQ(testsupport::MainThreadLooks(), 0)
        << "the interface thread looked at " << testsupport::FirstMainThreadLook();
}

// A link from home onto a stalled share, entered and left 16 times: home
// lists each time at once, its link shown though what it leads to does not
// answer, for the link's looks are counted against the share (never against
// home's disk) and the link is followed only after home's listing is shown.
TEST_F(FileChooserTest, ALinkFromHomeOntoAStalledShareHoldsNoListingOfHome)
{
    constexpr int kFolders = 16;
    for (int i = 0; i < kFolders; ++i)
        ASSERT_TRUE(QDir(share).mkdir(QStringLiteral("f%1").arg(i, 2, 10, QChar(u'0'))));
    const QString home = dir + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/maps")));
    testsupport::writeBytes(home + QStringLiteral("/a.net"), "x");
    ASSERT_EQ(::symlink(QFile::encodeName(share).constData(), QFile::encodeName(home + QStringLiteral("/share")).constData()), 0);
    ListingMountTableHook = [share = share] { return ShareMount(share); };
    QStringList failures, homeShown;
    int waiting = -1, running = -1;
    const Asked a = AskWithDialog(OpenNetRequest(home), [&](FileChooser* d) {
        ASSERT_TRUE(Listed(d));
        EXPECT_EQ(Shown(d), QStringList({"maps", "share", "a.net"}));
        testsupport::StallFolder(share.toStdString());
        auto* folderEdit = d->findChild<QLineEdit*>(QStringLiteral("folderEdit"));
        for (int i = 0; i < kFolders; ++i) {
            const QString name = QStringLiteral("f%1").arg(i, 2, 10, QChar(u'0'));
            folderEdit->setText(home + QStringLiteral("/share/") + name);
            QTest::keyClick(folderEdit, Qt::Key_Return);
            folderEdit->setText(home);
            QTest::keyClick(folderEdit, Qt::Key_Return);
            if (!QTest::qWaitFor([&] { return !d->Listing() && d->Folder() == home; }, 20000) ||
                !Shown(d).contains(QStringLiteral("share")) || !Shown(d).contains(QStringLiteral("a.net")))
            {
                failures << QStringLiteral("%1: %2 [%3] %4").arg(name, d->Folder(), Shown(d).join(u' '), StateText(d));
                break;
            }
        }
        homeShown = Shown(d);
        waiting = testsupport::WaitingLooks();
        running = ListingJobsRunning();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    ASSERT_TRUE(a.seen);
    EXPECT_TRUE(failures.isEmpty()) << "home did not list:\n" << failures.join(u'\n').toStdString();
    EXPECT_TRUE(homeShown.contains(QStringLiteral("share"))) << homeShown.join(u' ').toStdString();
    EXPECT_EQ(waiting, kListingJobsPerFileSystem) << "the share held as many threads as it may, no more";
    EXPECT_LE(running, kListingJobsPerFileSystem);
    EXPECT_LT(a.longestGapMs, 1000) << "the window answered all along";
    EXPECT_EQ(testsupport::MainThreadLooks(), 0)
        << "the interface thread looked at " << testsupport::FirstMainThreadLook();
    ListingMountTableHook = nullptr;
}

// The first visit to home with the share behind its link already stalled,
// whether or not the mount table tells the share from home's disk (a union of
// a disk and a share, a cloud drive's folder: the table cannot): home lists,
// the link shown as a link, while the look at what it leads to still waits;
// once the share answers, the link is shown as the folder it leads to.
TEST_F(FileChooserTest, AFirstVisitToHomeWaitsOnNoLinkOntoAStalledShare)
{
    const QString home = dir + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/maps")));
    testsupport::writeBytes(home + QStringLiteral("/a.net"), "x");
    ASSERT_EQ(::symlink(QFile::encodeName(share).constData(), QFile::encodeName(home + QStringLiteral("/share")).constData()), 0);
    const auto typeOf = [](FileChooser* d, const QString& name) {
        QAbstractItemModel* m = ViewOf(d)->model();
        for (int row = 0; row < m->rowCount(); ++row)
            if (m->index(row, 0).data().toString() == name)
                return m->index(row, 3).data().toString();
        return QString();
    };
    for (const bool toldApart : {true, false}) {
        SCOPED_TRACE(toldApart ? "a share of its own in the mount table" : "the share on home's disk by the table");
        WaitForWorkers();
        ASSERT_TRUE(QTest::qWaitFor([] { return ListingJobsRunning() == 0; }, 40000));
        ListingMountTableHook = toldApart ? std::function<QByteArray()>([share = share] { return ShareMount(share); })
                                          : std::function<QByteArray()>();
        testsupport::StallFolder(share.toStdString());
        QStringList shown;
        QString typeWhileStalled, typeAfter;
        int waitingWhenShown = -1;
        bool listed = false;
        const Asked a = AskWithDialog(OpenNetRequest(home), [&](FileChooser* d) {
            listed = QTest::qWaitFor([d] { return !d->Listing(); }, 25000);
            waitingWhenShown = testsupport::WaitingLooks();
            shown = Shown(d);
            typeWhileStalled = typeOf(d, QStringLiteral("share"));
            testsupport::ReleaseStalledFolder();
            EXPECT_TRUE(QTest::qWaitFor([&] { return typeOf(d, QStringLiteral("share")) == QStringLiteral("Тека"); }, 30000));
            typeAfter = typeOf(d, QStringLiteral("share"));
            QTest::keyClick(d, Qt::Key_Escape);
        });
        ASSERT_TRUE(a.seen);
        EXPECT_TRUE(listed) << "home was not listed";
        EXPECT_EQ(shown, QStringList({"maps", "share", "a.net"}));
        EXPECT_GT(waitingWhenShown, 0) << "home's listing waited for the share behind its link";
        EXPECT_EQ(typeWhileStalled, QStringLiteral("Посилання"));
        EXPECT_EQ(typeAfter, QStringLiteral("Тека"));
        EXPECT_EQ(testsupport::MainThreadLooks(), 0)
            << "the interface thread looked at " << testsupport::FirstMainThreadLook();
    }
    ListingMountTableHook = nullptr;
}

// A save's check of the chosen name whose worker cannot start (the address
// space all but used up, as under a tight ulimit -v) is told, never made on
// the interface thread, where the stalled share would hold the window; the
// name counts as there, so that nothing is replaced without the question. Run
// in a fresh copy of this test program (a forked one would reuse the stacks
// of its parent's threads), whose address space the limit takes; an alarm
// ends a copy that hangs.
TEST_F(FileChooserTest, ASaveCheckWithNoWorkerIsToldNotMadeOnTheInterfaceThread)
{
    OVX_SKIP_UNDER_ASAN();
    constexpr const char* kMarker = "OVX_TEST_TIGHT_ADDRESS_SPACE";
    if (testsupport::InFreshCopy(kMarker)) {
        const QString chosen = share + QStringLiteral("/new.net");
        testsupport::StallFolder(share.toStdString());
        const rlim_t now = rlim_t(testsupport::AddressSpaceNow());
        const rlimit tight{now + (rlim_t(3) << 20), now + (rlim_t(3) << 20)};
        if (now == 0 || ::setrlimit(RLIMIT_AS, &tight) != 0)
            ::_exit(10);
        ClearPrompts();
        const ChosenLook look = LookAtChosenFile(chosen, chosen);
        const bool there = ChosenFileIsThere(chosen);
        if (testsupport::MainThreadLooks() != 0)
            ::_exit(11);
        if (!look.stopped || look.failed == 0 || !there)
            ::_exit(12);
        const QList<PromptRequest> asked = AskedPrompts();
        if (asked.size() != 2 || asked[0].text != FileLookFailedText(chosen, look.failed))
            ::_exit(13);
        ::_exit(0);
    }
    const int status = testsupport::RunInFreshCopy(
        "FileChooserTest.ASaveCheckWithNoWorkerIsToldNotMadeOnTheInterfaceThread", kMarker);
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << "the copy hung or crashed (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no limit set, 11: looked at on the interface thread, 12: not answered "
                                         "as a look that could not be made, 13: not told, 127: not started";
}

// A folder of 30,000 elevation tiles: its listing's arrival, a change of the
// filter and a sort by another column each cost the interface thread less
// than a frame's work (100 ms of its own processor time between two beats of
// a 10 ms heartbeat), beside threads spinning on its processor; nothing it
// waits on itself holds it a second (its own clock, without its waits for
// the processor, which the spinning threads lengthen).
TEST_F(FileChooserTest, AFolderOfThirtyThousandTilesHoldsNoWindow)
{
    const QString tiles = dir + QStringLiteral("/tiles");
    ASSERT_TRUE(QDir().mkpath(tiles));
    int made = 0;
    for (int lat = 0; lat < 100 && made < 30000; ++lat)
        for (int lon = 0; lon < 300 && made < 30000; ++lon, ++made) {
            const QByteArray name = QFile::encodeName(
                tiles + QStringLiteral("/N%1W%2.hgt").arg(lat, 2, 10, QChar(u'0')).arg(lon, 3, 10, QChar(u'0')));
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
    testsupport::writeBytes(tiles + QStringLiteral("/map.tga"), QByteArray(5000, 'x'));
    testsupport::writeBytes(tiles + QStringLiteral("/photo.png"), QByteArray(100, 'x'));
    testsupport::BusyCore busy(2);
    int firstRows = -1, allRows = -1, sizeRows = -1;
    QString first;
    qint64 longestTurn = -1, longestGap = -1;
    Asked a = AskWithDialog(FileRequest(PromptKind::OpenFile, tiles, QStringLiteral("Висоти|*.hgt|Усі файли|*")),
                            [&](FileChooser* d) {
                                // Watched from the dialog up (its first showing is the
                                // toolkit's, whatever the folder), the folder listed anew.
                                Heartbeat heart;
                                d->SetFolder(tiles);
                                EXPECT_TRUE(Listed(d));
                                firstRows = ViewOf(d)->model()->rowCount();
                                d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->setCurrentIndex(1);
                                EXPECT_TRUE(Listed(d));
                                allRows = ViewOf(d)->model()->rowCount();
                                ViewOf(d)->header()->setSortIndicator(1, Qt::DescendingOrder);
                                EXPECT_TRUE(Listed(d));
                                sizeRows = ViewOf(d)->model()->rowCount();
                                first = ViewOf(d)->model()->index(0, 0).data().toString();
                                // The last arrangement painted: a paint asked now
                                // comes after every change before it.
                                PaintsSeen painted(ViewOf(d)->viewport());
                                ViewOf(d)->viewport()->update();
                                EXPECT_TRUE(QTest::qWaitFor([&painted] { return painted.count > 0; }, 30000));
                                heart.Beat();
                                longestTurn = heart.longestTurnMs;
                                longestGap = heart.longestGapMs;
                                QTest::keyClick(d, Qt::Key_Escape);
                            });
    ASSERT_TRUE(a.seen);
    EXPECT_EQ(firstRows, 30000);
    EXPECT_EQ(allRows, 30002);
    EXPECT_EQ(sizeRows, 30002);
    EXPECT_EQ(first, QStringLiteral("map.tga")) << "the largest file first";
    EXPECT_GE(longestTurn, 0);
    EXPECT_LT(longestTurn, 100) << "the longest work of the interface thread between two beats";
    EXPECT_LT(longestGap, 1000) << "the longest time between two beats the interface thread held up itself";
}

// What a desktop file dialog gives, one case each: the dialog is shown on a
// folder of its own, acted on, and what it shows or answers is checked.
TEST_F(FileChooserTest, WhatADesktopDialogGives)
{
    struct Case {
        const char* name;
        PromptKind kind;
        QString filter;
        std::function<QString(const QString& folder)> make;   // the files; answers the start folder
        std::function<void(FileChooser*, const QString& folder)> act;
        int flags = 0;                 // the request's (kPromptFileMustExist: an open for a file to read)
        QString suffix;                // the default extension
        QString answer;                // the path chosen (folder-relative); empty: nothing chosen
        std::function<void(const QString& folder)> after;   // the dialog asked again
    };
    const auto file = [](const QString& path, int size = 1, qint64 mtime = 0) {
        ASSERT_TRUE(testsupport::writeBytes(path, QByteArray(size, 'x')));
        if (mtime) {
            utimbuf times{time_t(mtime), time_t(mtime)};
            ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
        }
    };
    const auto pipe = [](const QString& path) {
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0) << path.toStdString();
    };
    // The start folder as made; a save as the type of that index under a typed name.
    const auto here = [](const QString& f) { return f; };
    const auto savedAs = [](int type, const char* name) {
        return [type, name](FileChooser* c, const QString&) {
            c->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->setCurrentIndex(type);
            NameBox(c)->setText(QString::fromUtf8(name));
            QTest::keyClick(NameBox(c), Qt::Key_Return);
        };
    };
    const Case cases[] = {
        {"names in natural order, folders first", PromptKind::OpenFile, QStringLiteral("Висоти|*.hgt"),
         [&](const QString& f) {
             for (const char* n : {"N10.hgt", "N9.hgt", "n2.hgt", "N44W100.hgt", "N44W072.hgt", "x.txt"})
                 file(f + u'/' + QLatin1String(n));
             for (const char* n : {"a10", "Z", "a9"})
                 QDir(f).mkdir(QLatin1String(n));
             return f;
         },
         [](FileChooser* c, const QString&) {
             EXPECT_EQ(Shown(c), QStringList({"a9", "a10", "Z", "n2.hgt", "N9.hgt", "N10.hgt", "N44W072.hgt",
                                              "N44W100.hgt"}));
         }},
        {"sorted by size by a click on its header, either way, folders first", PromptKind::OpenFile,
         QStringLiteral("Мережі|*.net"),
         [&](const QString& f) {
             file(f + QStringLiteral("/big.net"), 3000);
             file(f + QStringLiteral("/small.net"), 10);
             file(f + QStringLiteral("/mid.net"), 300);
             QDir(f).mkdir(QStringLiteral("sub"));
             return f;
         },
         [](FileChooser* c, const QString&) {
             QHeaderView* header = ViewOf(c)->header();
             QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                               QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
             ASSERT_TRUE(Listed(c));
             EXPECT_EQ(Shown(c), QStringList({"sub", "small.net", "mid.net", "big.net"}));
             QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                               QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
             ASSERT_TRUE(Listed(c));
             EXPECT_EQ(Shown(c), QStringList({"sub", "big.net", "mid.net", "small.net"}));
         }},
        {"sorted by date", PromptKind::OpenFile, QStringLiteral("Мережі|*.net"),
         [&](const QString& f) {
             file(f + QStringLiteral("/a.net"), 1, 1'700'000'300);
             file(f + QStringLiteral("/b.net"), 1, 1'700'000'100);
             file(f + QStringLiteral("/c.net"), 1, 1'700'000'200);
             return f;
         },
         [](FileChooser* c, const QString&) {
             ViewOf(c)->header()->setSortIndicator(2, Qt::AscendingOrder);
             ASSERT_TRUE(Listed(c));
             EXPECT_EQ(Shown(c), QStringList({"b.net", "c.net", "a.net"}));
         }},
        {"Backspace in the list and Alt+Up go up", PromptKind::OpenFile, QStringLiteral("Мережі|*.net"),
         [&](const QString& f) {
             QDir(f).mkpath(QStringLiteral("one/two"));
             return f + QStringLiteral("/one/two");
         },
         [](FileChooser* c, const QString& f) {
             ViewOf(c)->setFocus();
             QTest::keyClick(ViewOf(c), Qt::Key_Backspace);
             EXPECT_EQ(c->Folder(), f + QStringLiteral("/one"));
             ASSERT_TRUE(Listed(c));
             QTest::keyClick(NameBox(c), Qt::Key_Up, Qt::AltModifier);
             EXPECT_EQ(c->Folder(), f);
         }},
        {"a pattern typed shows the files it names, the filter aside", PromptKind::OpenFile,
         QStringLiteral("Малюнки|*.png"),
         [&](const QString& f) {
             for (const char* n : {"a.png", "b.tga", "C.TGA", "d.pcx"})
                 file(f + u'/' + QLatin1String(n));
             return f;
         },
         [](FileChooser* c, const QString&) {
             EXPECT_EQ(Shown(c), QStringList({"a.png"}));
             QTest::keyClicks(NameBox(c), QStringLiteral("*.tga"));
             QTest::keyClick(NameBox(c), Qt::Key_Return);
             ASSERT_TRUE(Listed(c));
             EXPECT_TRUE(c->isVisible()) << "the pattern is no name to open";
             EXPECT_EQ(Shown(c), QStringList({"b.tga", "C.TGA"}));
             NameBox(c)->setText(QStringLiteral("*"));
             QTest::keyClick(NameBox(c), Qt::Key_Return);
             ASSERT_TRUE(Listed(c));
             EXPECT_EQ(Shown(c), QStringList({"a.png", "b.tga", "C.TGA", "d.pcx"}));
         }},
        {"hidden files on request (Ctrl+H and the box)", PromptKind::OpenFile, QStringLiteral("Мережі|*.net"),
         [&](const QString& f) {
             file(f + QStringLiteral("/.hidden.net"));
             file(f + QStringLiteral("/seen.net"));
             return f;
         },
         [](FileChooser* c, const QString&) {
             EXPECT_EQ(Shown(c), QStringList({"seen.net"}));
             QTest::keyClick(NameBox(c), Qt::Key_H, Qt::ControlModifier);
             ASSERT_TRUE(Listed(c));
             EXPECT_EQ(Shown(c), QStringList({".hidden.net", "seen.net"}));
             c->findChild<QCheckBox*>(QStringLiteral("hiddenBox"))->click();
             ASSERT_TRUE(Listed(c));
             EXPECT_EQ(Shown(c), QStringList({"seen.net"}));
         }},
        {"a new folder made and entered", PromptKind::SaveFile, QStringLiteral("Мережі|*.net"),
         [&](const QString& f) { return f; },
         [](FileChooser* c, const QString& f) {
             c->findChild<QAbstractButton*>(QStringLiteral("newFolderButton"))->click();
             auto* edit = c->findChild<QLineEdit*>(QStringLiteral("newFolderEdit"));
             ASSERT_TRUE(edit->isVisible());
             edit->setText(QStringLiteral("Нова тека"));
             QTest::keyClick(edit, Qt::Key_Return);
             ASSERT_TRUE(Listed(c));
             EXPECT_TRUE(QFileInfo(f + QStringLiteral("/Нова тека")).isDir());
             EXPECT_EQ(c->Folder(), f + QStringLiteral("/Нова тека"));
         }},
        {"a save path whose folder is not there told at once", PromptKind::SaveFile, QStringLiteral("Мережі|*.net"),
         [&](const QString& f) { return f; },
         [](FileChooser* c, const QString& f) {
             NameBox(c)->setText(QStringLiteral("nowhere/x.net"));
             QTest::keyClick(NameBox(c), Qt::Key_Return);
             EXPECT_TRUE(c->isVisible()) << "the name was not taken";
             EXPECT_TRUE(StateText(c).contains(QStringLiteral("Теки не знайдено"))) << StateText(c).toStdString();
             EXPECT_TRUE(StateText(c).contains(f + QStringLiteral("/nowhere"))) << StateText(c).toStdString();
         }},
        {"a start folder that is not there opens on the nearest one", PromptKind::Folder, QString(),
         [&](const QString& f) { return f + QStringLiteral("/gone/deeper"); },
         [](FileChooser* c, const QString& f) {
             EXPECT_EQ(c->Folder(), f);
             EXPECT_EQ(StateText(c), QString());
         }},
        {"in an open question a name from another folder goes on moving", PromptKind::OpenFile,
         QStringLiteral("Мережі|*.net"),
         [&](const QString& f) {
             QDir(f).mkdir(QStringLiteral("sub"));
             file(f + QStringLiteral("/a.net"));
             return f;
         },
         [](FileChooser* c, const QString& f) {
             NameBox(c)->setText(QStringLiteral("a.net"));
             ViewOf(c)->setFocus();
             ViewOf(c)->setCurrentIndex(ViewOf(c)->model()->index(0, 0));   // "sub"
             QTest::keyClick(ViewOf(c), Qt::Key_Return);
             EXPECT_EQ(c->Folder(), f + QStringLiteral("/sub"));
             EXPECT_EQ(NameBox(c)->text(), QString());
         }},
        {"a path typed below the folder completes from that folder", PromptKind::OpenFile,
         QStringLiteral("Мережі|*.net"),
         [&](const QString& f) {
             QDir(f).mkpath(QStringLiteral("sub/deep"));
             file(f + QStringLiteral("/sub/N1.net"));
             file(f + QStringLiteral("/sub/N2.txt"));
             return f;
         },
         [](FileChooser* c, const QString&) {
             NameBox(c)->setFocus();
             QTest::keyClicks(NameBox(c), QStringLiteral("sub/N"));
             auto* model = qobject_cast<QStringListModel*>(NameBox(c)->completer()->model());
             ASSERT_TRUE(model);
             EXPECT_TRUE(QTest::qWaitFor([model] { return !model->stringList().isEmpty(); }, 20000));
             EXPECT_EQ(model->stringList(), QStringList({"sub/deep", "sub/N1.net"}));
         }},
        {"Alt with a field's letter when that field has the focus types nothing (ua,us)", PromptKind::OpenFile,
         QStringLiteral("Мережі|*.net"), [&](const QString& f) { return f; },
         [](FileChooser* c, const QString&) {
             InstallLatinShortcutKeys(QCoreApplication::instance());
             XkbKeymap keymap("ua,us");
             ASSERT_TRUE(keymap.Valid());
             // The key of a label's letter in the Ukrainian group, with Alt, as the X server sends it.
             const auto altKey = [&keymap](int letter) {
                 XKeyStroke k = keymap.Stroke(keymap.CodeOf(letter, 0), 0, false, false);
                 k.mods |= Qt::AltModifier;
                 k.state |= 0x8;
                 return k;
             };
             NameBox(c)->setText(QStringLiteral("abc"));
             NameBox(c)->setFocus();
             SendXKey(NameBox(c), altKey(0x406));   // Alt+І: "&Ім'я файлу"
             EXPECT_EQ(NameBox(c)->text(), QStringLiteral("abc"));
             EXPECT_TRUE(NameBox(c)->hasFocus());
             // A key no shortcut takes reaches the box (as when the window system
             // tells the toolkit its window is not the active one): typed nothing either.
             SendXKey(NameBox(c), altKey(0x424));   // Alt+Ф
             EXPECT_EQ(NameBox(c)->text(), QStringLiteral("abc"));
             auto* folderEdit = c->findChild<QLineEdit*>(QStringLiteral("folderEdit"));
             const QString folderText = folderEdit->text();
             folderEdit->setFocus();
             SendXKey(folderEdit, altKey(0x422));   // Alt+Т: "&Тека"
             EXPECT_EQ(folderEdit->text(), folderText);
         }},
        {"a typed pattern is shown, and ends with another folder or the type chosen again", PromptKind::OpenFile,
         QStringLiteral("Малюнки|*.png"),
         [&](const QString& f) {
             for (const char* n : {"a.png", "b.hgt", "sub/c.png", "sub/d.hgt"}) {
                 QDir(f).mkpath(QStringLiteral("sub"));
                 file(f + u'/' + QLatin1String(n));
             }
             return f;
         },
         [](FileChooser* c, const QString& f) {
             auto* line = c->findChild<QLabel*>(QStringLiteral("patternLine"));
             auto* types = c->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
             QTest::keyClicks(NameBox(c), QStringLiteral("*.hgt"));
             QTest::keyClick(NameBox(c), Qt::Key_Return);
             ASSERT_TRUE(Listed(c));
             EXPECT_EQ(Shown(c), QStringList({"sub", "b.hgt"}));
             EXPECT_TRUE(line->isVisible() && line->text().contains(QStringLiteral("*.hgt"))) << line->text().toStdString();
             auto* folderEdit = c->findChild<QLineEdit*>(QStringLiteral("folderEdit"));
             folderEdit->setText(f + QStringLiteral("/sub"));
             QTest::keyClick(folderEdit, Qt::Key_Return);
             ASSERT_TRUE(Listed(c));
             EXPECT_EQ(Shown(c), QStringList({"c.png"})) << "the pictures of the folder entered";
             EXPECT_FALSE(line->isVisible());
             NameBox(c)->setText(QStringLiteral("*"));
             QTest::keyClick(NameBox(c), Qt::Key_Return);
             ASSERT_TRUE(Listed(c));
             EXPECT_EQ(Shown(c), QStringList({"c.png", "d.hgt"}));
             emit types->activated(types->currentIndex());   // the type shown chosen again
             ASSERT_TRUE(Listed(c));
             EXPECT_EQ(Shown(c), QStringList({"c.png"}));
             EXPECT_FALSE(line->isVisible());
         }},
        {"a name not there is told in the dialog, which stays where it was", PromptKind::OpenFile,
         QStringLiteral("Малюнки|*.bmp"),
         [&](const QString& f) {
             file(f + QStringLiteral("/map.bmp"));
             pipe(f + QStringLiteral("/pipe"));
             return f;
         },
         [](FileChooser* c, const QString& f) {
             auto* places = c->findChild<QListWidget*>(QStringLiteral("places"));
             const int placesBefore = places->count();
             const struct Typed {
                 const char* name;
                 QString told;
             } typed[] = {
                 {"nix/A", QStringLiteral("Теки не знайдено: ") + f + QStringLiteral("/nix")},
                 {"Nope", QStringLiteral("Файл не знайдено: ") + f + QStringLiteral("/Nope")},
                 {"pipe", f + QStringLiteral("/pipe ") + NotPlainFileReason(S_IFIFO)},
             };
             for (const Typed& t : typed) {
                 NameBox(c)->setText(QString::fromUtf8(t.name));
                 QTest::keyClick(NameBox(c), Qt::Key_Return);
                 EXPECT_TRUE(c->isVisible()) << t.name;
                 EXPECT_EQ(c->Folder(), f) << t.name;
                 EXPECT_EQ(StateText(c), t.told) << t.name;
                 EXPECT_EQ(NameBox(c)->text(), QString::fromUtf8(t.name)) << "the name kept to be mended";
             }
             QTest::keyClicks(NameBox(c), QStringLiteral("x"));
             EXPECT_EQ(StateText(c), QString()) << "what was told goes with a new name";
             EXPECT_EQ(places->count(), placesBefore) << "no missing folder became a place";
             NameBox(c)->setText(QStringLiteral("map"));   // there with the extension only
             QTest::keyClick(NameBox(c), Qt::Key_Return);
         },
         kPromptFileMustExist, QStringLiteral("bmp"), QStringLiteral("map.bmp")},
        {"a name there as typed never gains the extension; a pipe is listed as one", PromptKind::OpenFile,
         QStringLiteral("Усі файли|*"),
         [&](const QString& f) {
             file(f + QStringLiteral("/N44W072"));
             pipe(f + QStringLiteral("/pipe"));
             return f;
         },
         [](FileChooser* c, const QString&) {
             QAbstractItemModel* m = ViewOf(c)->model();
             ASSERT_EQ(Shown(c), QStringList({"N44W072", "pipe"}));
             EXPECT_EQ(m->index(1, 3).data().toString(), QStringLiteral("Іменований канал"));
             EXPECT_EQ(m->index(1, 1).data().toString(), QString()) << "no size for a pipe";
             // Its type shown whole: the column as wide as the view itself
             // needs for it (the toolkit's own measure, margins and all).
             EXPECT_GE(ViewOf(c)->header()->sectionSize(3), static_cast<QAbstractItemView*>(ViewOf(c))->sizeHintForColumn(3));
             EXPECT_GE(ViewOf(c)->header()->sectionSize(1), static_cast<QAbstractItemView*>(ViewOf(c))->sizeHintForColumn(1));
             EXPECT_GE(ViewOf(c)->header()->sectionSize(2), static_cast<QAbstractItemView*>(ViewOf(c))->sizeHintForColumn(2));
             NameBox(c)->setText(QStringLiteral("N44W072"));
             QTest::keyClick(NameBox(c), Qt::Key_Return);
         },
         kPromptFileMustExist, QStringLiteral("hgt"), QStringLiteral("N44W072")},
        // A save question of two types: a bare name takes the extension of the
        // type chosen, whatever the default extension; a name with its own keeps it.
        {"a bare name saved as the second type takes that type's extension", PromptKind::SaveFile,
         QStringLiteral("Дані про маршрут (txt)|*.txt|Дані про маршрут (kml)|*.kml"), here, savedAs(1, "маршрут"), 0,
         QStringLiteral("txt"), QStringLiteral("маршрут.kml")},
        {"a bare name saved as the first type takes the default extension", PromptKind::SaveFile,
         QStringLiteral("Файл KML (KML)|*.kml|Текстовий файл (TXT)|*.txt"), here, savedAs(0, "звіт"), 0,
         QStringLiteral("kml"), QStringLiteral("звіт.kml")},
        {"a name with an extension of its own keeps it, whatever the type", PromptKind::SaveFile,
         QStringLiteral("Текстовий файл (TXT)|*.txt|Файл KML (KML)|*.kml"), here, savedAs(1, "звіт.csv"), 0,
         QStringLiteral("txt"), QStringLiteral("звіт.csv")},
        {"the folder question: no file types, one \"Тека:\", the folder one came from selected after going up",
         PromptKind::Folder, QString(),
         [&](const QString& f) {
             QDir(f).mkpath(QStringLiteral("a/inner"));
             QDir(f).mkpath(QStringLiteral("b"));
             return f + QStringLiteral("/b");
         },
         [](FileChooser* c, const QString&) {
             EXPECT_FALSE(c->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->isVisible());
             int folderLabels = 0;
             for (QLabel* l : c->findChildren<QLabel*>())
                 folderLabels += l->isVisible() && l->text().remove(u'&') == QStringLiteral("Тека:");
             EXPECT_EQ(folderLabels, 1);
             ViewOf(c)->setFocus();
             QTest::keyClick(ViewOf(c), Qt::Key_Backspace);
             ASSERT_TRUE(Listed(c));
             EXPECT_EQ(ViewOf(c)->currentIndex().data().toString(), QStringLiteral("b"));
             EXPECT_EQ(NameBox(c)->text(), QString()) << "selected to go on from, not chosen";
         }},
        {"the sort column and its order kept for the next time, the settings read anew", PromptKind::OpenFile,
         QStringLiteral("Мережі|*.net"),
         [&](const QString& f) {
             file(f + QStringLiteral("/big.net"), 3000);
             file(f + QStringLiteral("/small.net"), 10);
             file(f + QStringLiteral("/mid.net"), 300);
             return f;
         },
         [](FileChooser* c, const QString&) {
             ViewOf(c)->header()->setSortIndicator(1, Qt::DescendingOrder);
             ASSERT_TRUE(Listed(c));
             EXPECT_EQ(Shown(c), QStringList({"big.net", "mid.net", "small.net"}));
             QTest::keyClick(c, Qt::Key_Escape);   // kept though nothing was chosen
         },
         0, QString(), QString(),
         [](const QString& f) {
             int section = -1;
             Qt::SortOrder order = Qt::AscendingOrder;
             QStringList shown;
             AskWithDialog(FileRequest(PromptKind::SaveFile, f), [&](FileChooser* d) {
                 ASSERT_TRUE(Listed(d));
                 section = ViewOf(d)->header()->sortIndicatorSection();
                 order = ViewOf(d)->header()->sortIndicatorOrder();
                 shown = Shown(d);
                 QTest::keyClick(d, Qt::Key_Escape);
             });
             EXPECT_EQ(section, 1);
             EXPECT_EQ(order, Qt::DescendingOrder);
             EXPECT_EQ(shown, QStringList({"big.net", "mid.net", "small.net"}));
         }},
        {"the last folder, the size and place and the hidden choice kept for the next time", PromptKind::OpenFile,
         QStringLiteral("Малюнки|*.png"),
         [&](const QString& f) {
             QDir(f).mkpath(QStringLiteral("pictures"));
             file(f + QStringLiteral("/pictures/a.png"));
             return f + QStringLiteral("/pictures");
         },
         [](FileChooser* c, const QString&) {
             c->resize(700, 450);
             c->move(40, 30);
             c->findChild<QCheckBox*>(QStringLiteral("hiddenBox"))->setChecked(true);
             NameBox(c)->setText(QStringLiteral("a.png"));
             QTest::keyClick(NameBox(c), Qt::Key_Return);
         },
         0, QString(), QStringLiteral("pictures/a.png"),
         [](const QString& f) {
             // Asked again as a command asks it with no folder of its own: the
             // current one stands in (elsewhere now).
             QDir::setCurrent(QDir::homePath());
             PromptRequest again = FileRequest(PromptKind::OpenFile, QDir::currentPath(), QStringLiteral("Малюнки|*.png"));
             again.flags = kPromptFolderIsDefault;
             QString folderShown;
             QSize size;
             QPoint place;
             bool hidden = false;
             AskWithDialog(again, [&](FileChooser* d) {
                 folderShown = d->Folder();
                 size = d->size();
                 place = d->pos();
                 hidden = d->findChild<QCheckBox*>(QStringLiteral("hiddenBox"))->isChecked();
                 QTest::keyClick(d, Qt::Key_Escape);
             });
             EXPECT_EQ(folderShown, f + QStringLiteral("/pictures"));
             EXPECT_EQ(size, QSize(700, 450));
             EXPECT_EQ(place, QPoint(40, 30));
             EXPECT_TRUE(hidden);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What a dialog keeps (its order above all) kept from the case before: none.
        testsupport::writeBytes(SettingsFilePath, "[Settings]\r\n");
        const QString folder = dir + QStringLiteral("/case%1").arg(++n);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString start = c.make(folder);
        PromptRequest r = FileRequest(c.kind, start, c.filter);
        r.flags = c.flags;
        r.value = c.suffix;
        const Asked a = AskWithDialog(r, [&](FileChooser* d) {
            EXPECT_TRUE(Listed(d));
            c.act(d, folder);
            if (d->isVisible())
                QTest::keyClick(d, Qt::Key_Escape);
        });
        EXPECT_TRUE(a.seen);
        EXPECT_EQ(a.answer.accepted, !c.answer.isEmpty());
        if (!c.answer.isEmpty())
            EXPECT_EQ(a.answer.text, folder + u'/' + c.answer);
        if (c.after)
            c.after(folder);
    }
}

// Where each widget shown stands in the dialog, once its layout has settled.
std::map<QWidget*, QRect> Placed(QWidget* d)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    std::map<QWidget*, QRect> placed;
    for (QWidget* w : d->findChildren<QWidget*>())
        if (w->isVisible())
            placed[w] = QRect(w->mapTo(d, QPoint(0, 0)), w->size());
    return placed;
}

// The widgets shown both times that stand elsewhere the second time.
QStringList Moved(const std::map<QWidget*, QRect>& before, const std::map<QWidget*, QRect>& after)
{
    QStringList moved;
    for (const auto& [w, at] : before)
        if (const auto now = after.find(w); now != after.end() && now->second != at)
            moved << QStringLiteral("%1 %2 (%3,%4 %5x%6 -> %7,%8 %9x%10)")
                         .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                         .arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height())
                         .arg(now->second.x()).arg(now->second.y()).arg(now->second.width()).arg(now->second.height());
    return moved;
}

// Nothing in the dialog moves under the pointer when a line appears: the
// pattern line below the type box, the check's own Скасувати, the new
// folder's name.
TEST_F(FileChooserTest, NothingMovesWhenALineAppears)
{
    QStringList patternMoved, newFolderMoved, checkMoved;
    bool patternShown = false, newFolderShown = false, checkShown = false;
    Asked a = AskWithDialog(FileRequest(PromptKind::SaveFile, share), [&](FileChooser* d) {
        ASSERT_TRUE(Listed(d));
        auto before = Placed(d);
        QTest::keyClicks(NameBox(d), QStringLiteral("*.txt"));
        QTest::keyClick(NameBox(d), Qt::Key_Return);
        ASSERT_TRUE(Listed(d));
        patternShown = d->findChild<QLabel*>(QStringLiteral("patternLine"))->isVisible();
        patternMoved = Moved(before, Placed(d));
        // Ended (the name box cleared) and typed again: the same, again.
        NameBox(d)->clear();
        ASSERT_TRUE(Listed(d));
        patternMoved += Moved(before, Placed(d));
        QTest::keyClicks(NameBox(d), QStringLiteral("*.net"));
        QTest::keyClick(NameBox(d), Qt::Key_Return);
        ASSERT_TRUE(Listed(d));
        patternMoved += Moved(before, Placed(d));
        before = Placed(d);
        d->findChild<QAbstractButton*>(QStringLiteral("newFolderButton"))->click();
        newFolderShown = d->findChild<QLineEdit*>(QStringLiteral("newFolderEdit"))->isVisible();
        newFolderMoved = Moved(before, Placed(d));
        QTest::keyClick(d->findChild<QLineEdit*>(QStringLiteral("newFolderEdit")), Qt::Key_Escape);
        QTest::keyClick(d, Qt::Key_Escape);
    });
    ASSERT_TRUE(a.seen);
    EXPECT_TRUE(patternShown);
    EXPECT_TRUE(patternMoved.isEmpty()) << patternMoved.join(u'\n').toStdString();
    EXPECT_TRUE(newFolderShown);
    EXPECT_TRUE(newFolderMoved.isEmpty()) << newFolderMoved.join(u'\n').toStdString();

    // The check of a typed name on a share that does not answer.
    a = AskWithDialog(OpenNetRequest(share), [&](FileChooser* d) {
        ASSERT_TRUE(Listed(d));
        const auto before = Placed(d);
        testsupport::StallFolder(share.toStdString());
        NameBox(d)->setText(QStringLiteral("a.net"));
        QPointer<FileChooser> shown = d;
        const auto watch = OnceTheLookShows(QStringLiteral("a.net"), [&, shown, before] {
            if (!shown)
                return;
            auto* stop = shown->findChild<QAbstractButton*>(QStringLiteral("stopCheckButton"));
            checkShown = stop->isVisible();
            checkMoved = Moved(before, Placed(shown));
            stop->click();
        });
        QTest::keyClick(NameBox(d), Qt::Key_Return);
        QTest::keyClick(d, Qt::Key_Escape);
    });
    ASSERT_TRUE(a.seen);
    EXPECT_TRUE(checkShown);
    EXPECT_TRUE(checkMoved.isEmpty()) << checkMoved.join(u'\n').toStdString();
}

// Places of one name told apart in what the places pane shows of them, cut
// to its width as the pane cuts it.
TEST_F(FileChooserTest, SameNamePlacesAreToldApartInThePane)
{
    const QStringList recentBefore = [] {
        QStringList r;
        for (const QString& f : RecentNets)
            r << f;
        return r;
    }();
    const QString a = dir + QStringLiteral("/media/USB-A/Проекти/Зв'язок/Мережі/2024"),
                  b = dir + QStringLiteral("/media/USB-B/Проекти/Зв'язок/Мережі/2024");
    RecentNets[0] = a + QStringLiteral("/x.net");
    RecentNets[1] = b + QStringLiteral("/y.net");
    QStringList shownTexts;
    const Asked asked = AskWithDialog(OpenNetRequest(share), [&](FileChooser* d) {
        auto* places = d->findChild<QListWidget*>(QStringLiteral("places"));
        QCoreApplication::processEvents();
        for (int row = 0; row < places->count(); ++row) {
            QListWidgetItem* item = places->item(row);
            const QString folder = item->data(Qt::UserRole).toString();
            if (folder != a && folder != b)
                continue;
            // The text as the pane shows it: elided to the item's width less
            // its icon and margins, and what of it the pane's width leaves seen.
            const QRect at = places->visualItemRect(item);
            const int margins = places->iconSize().width() + 12;
            const QFontMetrics metrics = places->fontMetrics();
            QString seen = metrics.elidedText(item->text(), places->textElideMode(), at.width() - margins);
            const int room = std::min(at.right(), places->viewport()->width()) - at.left() - margins;
            while (!seen.isEmpty() && metrics.horizontalAdvance(seen) > room)
                seen.chop(1);
            shownTexts << seen;
        }
        QTest::keyClick(d, Qt::Key_Escape);
    });
    for (int i = 0; i < recentBefore.size(); ++i)
        RecentNets[i] = recentBefore[i];
    ASSERT_TRUE(asked.seen);
    ASSERT_EQ(shownTexts.size(), 2) << shownTexts.join(u' ').toStdString();
    EXPECT_NE(shownTexts[0], shownTexts[1]) << shownTexts.join(u'|').toStdString();
    EXPECT_TRUE(shownTexts[0].contains(QStringLiteral("USB-")) && shownTexts[1].contains(QStringLiteral("USB-")))
        << shownTexts.join(u' ').toStdString();
}

// Once the folder answers: its listing (folders first, the filter's files),
// names completing from it, a folder typed entered, a name chosen with the
// default extension.
TEST_F(FileChooserTest, TheListingFillsTheListAndTheNames)
{
    PromptRequest r = OpenNetRequest(share);
    r.value = QStringLiteral("net");
    QStringList listed, completions;
    QString folderAfterSub;
    const Asked a = AskWithDialog(r, [&](FileChooser* c) {
        ASSERT_TRUE(Listed(c));
        listed = Shown(c);
        auto* edit = NameBox(c);
        if (auto* m = qobject_cast<QStringListModel*>(edit->completer()->model()))
            completions = m->stringList();
        edit->setText(QStringLiteral("sub"));
        QTest::keyClick(edit, Qt::Key_Return);
        folderAfterSub = c->Folder();
        QTest::keyClicks(edit, QStringLiteral("new"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    ASSERT_TRUE(a.seen);
    EXPECT_EQ(listed, QStringList({"sub", "a.net", "b.net"}));
    EXPECT_EQ(completions, listed);
    EXPECT_EQ(folderAfterSub, share + QStringLiteral("/sub"));
    EXPECT_TRUE(a.answer.accepted);
    EXPECT_EQ(a.answer.text, share + QStringLiteral("/sub/new.net"));
}

// The stall seam sees each kind of call the program or the toolkit may make
// on a name: one made on the interface thread under the watched folder is
// counted, whichever it is.
TEST_F(FileChooserTest, TheStallSeamSeesEveryCallOnTheInterfaceThread)
{
    const QByteArray folder = QFile::encodeName(share);
    const QByteArray file = QFile::encodeName(share + QStringLiteral("/a.net"));
    const struct Case {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"stat", [&] { struct stat st {}; ::stat(file.constData(), &st); }},
        {"lstat", [&] { struct stat st {}; ::lstat(file.constData(), &st); }},
        {"access", [&] { ::access(file.constData(), R_OK); }},
        {"opendir", [&] { if (DIR* d = ::opendir(folder.constData())) ::closedir(d); }},
        {"realpath", [&] { char out[4096]; ::realpath(file.constData(), out); }},
        {"pathconf", [&] { ::pathconf(folder.constData(), _PC_NAME_MAX); }},
        {"chdir", [&] { (void)!::chdir(folder.constData()); }},
        {"open (a file opened by the toolkit)", [&] { QFile f(share + QStringLiteral("/a.net")); f.open(QIODevice::ReadOnly); }},
        {"openat", [&] { const int fd = ::openat(AT_FDCWD, file.constData(), O_RDONLY); if (fd >= 0) ::close(fd); }},
        {"openat by a folder's descriptor", [&] {
             const int dirFd = ::open("/", O_RDONLY | O_DIRECTORY);
             const int fd = ::openat(dirFd, file.constData() + 1, O_RDONLY);
             if (fd >= 0) ::close(fd);
             ::close(dirFd);
         }},
        {"fstatat", [&] { struct stat st {}; ::fstatat(AT_FDCWD, file.constData(), &st, 0); }},
        {"readlink", [&] { char out[256]; (void)!::readlink(file.constData(), out, sizeof out); }},
        {"statfs", [&] { struct statfs st {}; ::statfs(folder.constData(), &st); }},
        {"getxattr", [&] { char out[64]; ::getxattr(file.constData(), "user.x", out, sizeof out); }},
    };
    testsupport::StallFolder(share.toStdString());
    testsupport::ReleaseStalledFolder();   // counted, not held
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = testsupport::MainThreadLooks();
        c.call();
        EXPECT_GT(testsupport::MainThreadLooks(), before);
    }
    QDir::setCurrent(cwd);
}

TEST(FileChooserFilter, PatternsOfTheToolkitsForm)
{
    struct Case {
        const char* name;
        const char* filter;
        bool match;
    } cases[] = {
        {"a.net", "Мережі (*.net *.csv)", true},  {"A.CSV", "Мережі (*.net *.csv)", true},
        {"a.txt", "Мережі (*.net *.csv)", false}, {"a.net.bak", "Мережі (*.net)", false},
        {"x", "", true},                          {"photo.JPG", "Зображення (*.jpg;*.png)", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesFilter(QString::fromUtf8(c.name), QString::fromUtf8(c.filter)), c.match) << c.name;
}
