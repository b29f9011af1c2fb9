// Another program's X clipboard read by our own connection: each kind of owner
// (one that serves, answers empty, never answers, lies about its size, sends
// too much, dies part-way, serves slowly until stopped) against the bounds.
// A virtual X server of the test's own, an owner program of the tests' own.
#include "platform/sealedfile.h"
#include "platform/x11selection.h"
#include "testing/testsupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <unistd.h>

namespace {

// A virtual X server started by the test, named by DISPLAY while it runs.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        if (!testsupport::haveTool(QStringLiteral("Xvfb")))
            return;
        server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("64x64x24"), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp"), QStringLiteral("-noreset")});
        QByteArray said;
        // The server names its display once it listens: a bound for a server
        // that never starts, not a measure of how fast it does.
        QElapsedTimer bound;
        bound.start();
        while (!said.contains('\n') && server_.state() != QProcess::NotRunning && bound.elapsed() < 60000) {
            server_.waitForReadyRead(200);
            said += server_.readAllStandardOutput();
        }
        if (!said.contains('\n'))
            return;
        display_ = ":" + said.trimmed();
        before_ = qgetenv("DISPLAY");
        qputenv("DISPLAY", display_);
    }
    ~VirtualDisplay()
    {
        if (!display_.isEmpty())
            qputenv("DISPLAY", before_);
        server_.kill();
        server_.waitForFinished(10000);
    }
    bool Up() const { return !display_.isEmpty(); }

private:
    QProcess server_;
    QByteArray display_;
    QByteArray before_;
};

// The owner program, holding the clipboard while it lives.
class Owner {
public:
    Owner(const QString& mode, const QByteArray& bytes, qint64 total = 0)
    {
        file_ = dir_.filePath(QStringLiteral("offered"));
        testsupport::writeBytes(file_, bytes);
        QStringList args{mode, QStringLiteral("image/png"), file_};
        if (total > 0)
            args << QString::number(total);
        owner_.start(QStringLiteral(OVX_CLIPBOARD_OWNER), args);
        owner_.waitForReadyRead(30000);
        ready_ = owner_.readAllStandardOutput().startsWith("ready");
    }
    ~Owner()
    {
        owner_.kill();
        owner_.waitForFinished(10000);
    }
    bool Ready() const { return ready_; }

private:
    QTemporaryDir dir_;
    QString file_;
    QProcess owner_;
    bool ready_ = false;
};

QByteArray Noise(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (char& b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

}  // namespace

TEST(X11Selection, EachKindOfOwnerEndsWithinTheBounds)
{
    VirtualDisplay display;
    if (!display.Up())
        GTEST_SKIP() << "no virtual X server could start (Xvfb)";
    constexpr qint64 kBound = qint64(2) << 20;
    const QByteArray small = Noise(1000);
    const QByteArray parted = Noise(qint64(3) << 19);   // within the bound, sent in parts
    const QByteArray over = Noise(qint64(3) << 20);     // past it
    struct Case {
        const char* mode;
        QByteArray bytes;
        qint64 total;        // slow: how many bytes it would send
        qint64 bound;
        int stallMs;
        int stopAfterMs;     // 0: no stop asked
        SelectionEnd end;
    } cases[] = {
        {"serve", small, 0, kBound, 30000, 0, SelectionEnd::Read},
        {"serve", parted, 0, kBound, 30000, 0, SelectionEnd::Read},
        {"emptyfirst", small, 0, kBound, 30000, 0, SelectionEnd::Empty},
        {"serve", over, 0, kBound, 30000, 0, SelectionEnd::TooLarge},        // announces more than the bound
        {"undersized", over, 0, kBound, 30000, 0, SelectionEnd::TooLarge},   // announces 1 byte, sends more
        {"dies", parted, 0, kBound, 30000, 0, SelectionEnd::OwnerGone},
        {"silent", small, 0, kBound, 300, 0, SelectionEnd::Stalled},
        // Slow, for ever: only the stop ends it.
        {"slow", small, qint64(300) << 20, qint64(1) << 30, 30000, 500, SelectionEnd::Stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.bytes.size()));
        Owner owner(QString::fromLatin1(c.mode), c.bytes, c.total);
        ASSERT_TRUE(owner.Ready());
        QElapsedTimer since;
        since.start();
        // Past 60 s the read is stopped whatever its case: a bound that does
        // not hold shows as the wrong end, not as a hung run.
        const int stopAfter = c.stopAfterMs > 0 ? c.stopAfterMs : 60000;
        X11SelectionReader reader("CLIPBOARD", {c.bound, c.stallMs}, [&] { return since.elapsed() >= stopAfter; });
        SelectionEnd end = SelectionEnd::Broken;
        const QStringList forms = reader.Forms(&end);
        if (QLatin1String(c.mode) == QLatin1String("silent")) {
            EXPECT_EQ(end, SelectionEnd::Stalled) << "its list of forms";
            continue;
        }
        ASSERT_EQ(end, SelectionEnd::Read);
        ASSERT_TRUE(forms.contains(QStringLiteral("image/png"))) << forms.join(' ').toStdString();
        const SelectionForm got = reader.Read(QStringLiteral("image/png"));
        EXPECT_EQ(got.end, c.end);
        if (c.end != SelectionEnd::Read) {
            EXPECT_EQ(got.file, nullptr);
            continue;
        }
        ASSERT_NE(got.file, nullptr);
        EXPECT_EQ(got.bytes, c.bytes.size());
        EXPECT_TRUE(got.file->readAll() == c.bytes) << "the bytes as sent";
        EXPECT_TRUE(IsSealedMemoryFile(got.file->handle()));
        const int fd = got.file->handle();
        EXPECT_EQ(::pwrite(fd, "x", 1, 0), -1) << "written over after the read";
        EXPECT_NE(::ftruncate(fd, 1), 0) << "cut after the read";
    }
    // No owner at all.
    X11SelectionReader reader("CLIPBOARD", {kBound, 30000}, [] { return false; });
    SelectionEnd end = SelectionEnd::Read;
    EXPECT_TRUE(reader.Forms(&end).isEmpty());
    EXPECT_EQ(end, SelectionEnd::NoOwner);
}
