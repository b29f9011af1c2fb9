// The paste of another program's picture as the user reaches it in the running
// program (Редагувати > Вставити, Вставити як нове зображення): refused, it is
// decided before any window is touched and makes, moves, raises and closes no
// window; a read that lasts is a long operation that Стій ends.
#include "app/ovxukr/tests/program_run.h"
#include "app/ovxukr/tests/small_map.h"
#include "testing/eventturn.h"
#include "testing/windowmanager.h"

#include "commands/clipboardcommands.h"
#include "picture/clipboard.h"
#include "pictureread/picturedecoder.h"
#include "picture/ui/gridwindow.h"
#include "picture/ui/picwindow.h"
#include "platform/promptsink.h"
#include "runtime/operation.h"
#include "shell/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <memory>

namespace {

class PasteWindows : public ProgramRun {
protected:
    void TearDown() override
    {
        PictureDecoderProgramHook = nullptr;
        PictureDecoderStallMs = kDecoderStallMs;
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
        MainForm->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(w->FrameWindow()));
        EXPECT_TRUE(QTest::qWaitFor([w] { return ActivePicture() == w; }, testsupport::kWaitBoundMs));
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

// Another program's picture that goes to the decoder, whose stand-in never
// answers: the paste shows in the status line as a long operation with Стій,
// the windows serving their events; Стій ends it with no window made, no
// message, the status saying so and the decoder ended.
TEST_F(PasteWindows, APasteThatLastsEndsOnStop)
{
    const QString dir = testsupport::scratchDir();
    const QString decoder = dir + "/slowdecoder";
    ASSERT_TRUE(testsupport::writeBytes(decoder, ("#!/bin/sh\necho $$ > '" + dir + "/decoder.pid'\nexec sleep 600\n").toUtf8()));
    QFile::setPermissions(decoder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    PictureDecoderProgramHook = [decoder] { return decoder; };
    PictureDecoderStallMs = 600'000;   // only Стій ends the read, however busy the machine
    auto decoderPid = [&dir] { return pid_t(testsupport::readBytes(dir + "/decoder.pid").trimmed().toInt()); };

    // A portable pixmap: no picture of a web tile's kind, read by the decoder.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray ppm;
    {
        QBuffer out(&ppm);
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&out, "PPM"));
    }
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/x-portable-pixmap"), ppm);
    data->setData(QStringLiteral("application/x-qt-image"), ppm);
    QGuiApplication::clipboard()->setMimeData(data);

    struct Seen {
        int ticks = 0;
        bool stopped = false;
        QString status;
        bool stopOffered = false;
    } seen;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        ++seen.ticks;
        if (seen.stopped || RunLevel == 0 || decoderPid() <= 0)
            return;
        seen.stopped = true;
        seen.status = StatusText;
        seen.stopOffered = MainForm->mnuStop->isEnabled();
        MainForm->mnuStop->trigger();   // Стій
    });
    QTimer::singleShot(30000, [] { RequestStop(); });   // never hang the run
    watch.start();
    ClearPrompts();
    MainForm->MenuAction(QStringLiteral("mnuEditPasteNew"))->trigger();
    watch.stop();

    ASSERT_TRUE(seen.stopped) << "the paste never showed as a long operation";
    EXPECT_EQ(seen.status, QStringLiteral("Читання зображення з буфера обміну..."));
    EXPECT_TRUE(seen.stopOffered);
    EXPECT_TRUE(PictureWindows().isEmpty());
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_EQ(StatusText, QStringLiteral("Зупинено користувачем."));
    EXPECT_EQ(RunLevel, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(decoderPid(), 0) != 0 && errno == ESRCH; },
                                testsupport::kWaitBoundMs))
        << "the decoder was left running";
}

namespace {

// Another program holding the X clipboard (testing/clipboardowner.cpp): mode
// says how it answers; it holds the clipboard while this lives.
class ClipboardOwner {
public:
    // text: offered beside it (none when empty).
    ClipboardOwner(const QString& mode, const QString& target, const QString& file, qint64 total = 0,
                   const QString& text = {})
    {
        if (!text.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("OVX_OWNER_TEXT"), text);
            owner_.setProcessEnvironment(env);
        }
        QStringList args{mode, target, file};
        if (total > 0)
            args << QString::number(total);
        owner_.start(QStringLiteral(OVX_CLIPBOARD_OWNER), args);
        owner_.waitForReadyRead(30000);
        ready_ = owner_.readAllStandardOutput().startsWith("ready");
    }
    ~ClipboardOwner()
    {
        owner_.kill();
        owner_.waitForFinished(10000);
    }
    bool Ready() const { return ready_; }

private:
    QProcess owner_;
    bool ready_ = false;
};

// The most memory this process has held since the last ClearPeakMemory, in kB.
qint64 PeakMemoryKb()
{
    const QByteArray status = testsupport::readBytes(QStringLiteral("/proc/self/status"));
    const qsizetype at = status.indexOf("VmHWM:");
    return at < 0 ? -1 : status.mid(at + 6).trimmed().split(' ').value(0).toLongLong();
}
void ClearPeakMemory()
{
    testsupport::writeBytes(QStringLiteral("/proc/self/clear_refs"), "5");
}

}  // namespace

// Another program's picture on a real X clipboard (a virtual X server of the
// test's own), its owner a program of the tests' own that misbehaves in each
// way an owner can: it answers empty first (then would give a 5500 x 5500
// picture that the toolkit would decode here), serves 300 MB slowly, serves
// a JPEG as "image/png", or dies part-way. Throughout each paste the interface
// thread serves a 20 ms timer (never more than 500 ms between two turns);
// Стій ends the slow one; nothing of another program's is decoded in this
// process (its memory does not grow by a decoded picture; the one picture
// taken went through the decoder process, its georeference with it); every
// refusal is said in words, a clipboard of a text only and an empty one too.
TEST_F(PasteWindows, AnotherProgramsClipboardIsReadOffTheInterfaceThread)
{
    if (!testsupport::UnderWindowManager()) {
        testsupport::ReportWindowManagerRun(
            testsupport::RunUnderWindowManager(QStringLiteral("PasteWindows.AnotherProgramsClipboardIsReadOffTheInterfaceThread")));
        return;
    }
    // No message box waits for a person in this run of its own: each is read back.
    SetPromptHandler(nullptr);
    const QString dir = testsupport::scratchDir();
    // The decoder, recorded as it starts.
    EndIdlePictureDecoders();
    const QString decoder = PictureDecoderProgram();
    const QString recorded = dir + "/decoder";
    const QString started = dir + "/started";
    ASSERT_TRUE(testsupport::writeBytes(
        recorded, ("#!/bin/sh\necho started >> '" + started + "'\nexec '" + decoder + "' \"$@\"\n").toUtf8()));
    QFile::setPermissions(recorded, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    PictureDecoderProgramHook = [recorded] { return recorded; };

    QImage wide(5500, 5500, QImage::Format_RGB32);
    wide.fill(Qt::darkBlue);
    ASSERT_TRUE(wide.save(dir + "/wide.png", "PNG"));
    QImage photo(300, 200, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    ASSERT_TRUE(photo.save(dir + "/photo.jpg", "JPEG"));
    ASSERT_TRUE(testsupport::writeBytes(dir + "/noise", QByteArray(qint64(3) << 20, 'n')));

    const QString unreadable =
        QStringLiteral("Зображення з буфера обміну не вдалося прочитати. Його не вставлено, вікно не змінено.");
    const QString ownerGone = QStringLiteral("Програма, що тримала буфер обміну, закрилася, не передавши "
                                             "зображення. Його не вставлено, вікно не змінено.");
    const QString noPicture = QStringLiteral("Буфер обміну не містить зображення: нічого не вставлено.");
    // The georeference another copy of the program gives beside its picture.
    ClipboardPicture georeference;
    georeference.lon = {30.5f, 31.5f, 31.5f, 30.5f};
    georeference.lat = {50.5f, 50.5f, 49.5f, 49.5f};
    georeference.kind = 2;
    georeference.source = QStringLiteral("Карта Києва");
    struct Case {
        const char* mode;
        const char* target;
        const char* file;
        qint64 total;     // slow: how many bytes it would serve
        QString said;     // the one message; empty: none
        QSize opened;     // the picture window made; invalid: none
        bool stop;        // Стій once the paste shows as a long operation
    } cases[] = {
        {"emptyfirst", "image/png", "wide.png", 0, unreadable, QSize(), false},
        {"slow", "image/png", "wide.png", qint64(300) << 20, QString(), QSize(), true},
        {"serve", "image/png", "photo.jpg", 0, QString(), QSize(300, 200), false},
        {"dies", "image/png", "noise", 0, ownerGone, QSize(), false},
        {"serve", "UTF8_STRING", "noise", 0, noPicture, QSize(), false},   // a text only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ClipboardOwner owner(QString::fromLatin1(c.mode), QString::fromLatin1(c.target), dir + "/" + c.file, c.total,
                             ClipboardPictureText(georeference));
        ASSERT_TRUE(owner.Ready());
        QFile::remove(started);
        ClearPrompts();
        ClearPeakMemory();
        const qint64 peakBefore = PeakMemoryKb();

        qint64 longest = 0;
        bool stopped = false;
        QElapsedTimer turn;
        turn.start();
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            longest = std::max(longest, turn.restart());
            if (c.stop && !stopped && RunLevel != 0) {
                stopped = true;
                MainForm->mnuStop->trigger();   // Стій
            }
        });
        QTimer::singleShot(60000, [] { RequestStop(); });   // never hang the run
        watch.start();
        MainForm->MenuAction(QStringLiteral("mnuEditPasteNew"))->trigger();
        watch.stop();
        longest = std::max(longest, turn.elapsed());

        EXPECT_LT(longest, 500) << "the interface thread was held (ms)";
        EXPECT_LT(PeakMemoryKb() - peakBefore, 60 * 1024) << "a picture was decoded in this process";
        if (c.stop) {
            EXPECT_TRUE(stopped) << "the paste never showed as a long operation";
            EXPECT_EQ(StatusText, QStringLiteral("Зупинено користувачем."));
        }
        QStringList said;
        for (const PromptRequest& p : AskedPrompts())
            said << p.text;
        EXPECT_EQ(said, c.said.isEmpty() ? QStringList() : QStringList{c.said});
        const QList<PicDoc*> windows = PictureWindows();
        if (!c.opened.isValid()) {
            EXPECT_TRUE(windows.isEmpty());
        } else {
            EXPECT_EQ(windows.size(), 1);
            if (!windows.isEmpty()) {
                EXPECT_EQ(QSize(DibWidth(windows[0]->dib), DibHeight(windows[0]->dib)), c.opened);
                EXPECT_EQ(windows[0]->Source, georeference.source) << "the text beside it";
                EXPECT_FLOAT_EQ(windows[0]->lon2, 31.5f);
                EXPECT_FLOAT_EQ(windows[0]->lat3, 49.5f);
            }
            EXPECT_TRUE(QFile::exists(started)) << "decoded without the decoder process";
        }
        for (PicDoc* w : windows)
            delete w;
    }
    // Every owner gone: an empty clipboard.
    ClearPrompts();
    MainForm->MenuAction(QStringLiteral("mnuEditPasteNew"))->trigger();
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].text, noPicture);
    EXPECT_TRUE(PictureWindows().isEmpty());
}
