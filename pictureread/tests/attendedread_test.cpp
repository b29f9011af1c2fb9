// A picture read keeps the interface thread serving its events; one that lasts
// shows in the status line and ends on Stop, the decoder process with it.
#include "runtime/interfacealive.h"
#include "pictureread/readpicture.h"
#include "pictureread/picturedecoder.h"
#include "platform/promptsink.h"
#include "runtime/feedback.h"
#include "runtime/operation.h"
#include "testing/stoppresser.h"
#include "testing/testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;

namespace {

class AttendedRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = scratchDir();
        // A PPM: a small JPEG, PNG, GIF or BMP is decoded in the program's
        // own process, never by the decoder.
        picture = dir + "/small.ppm";
        QImage image(20, 10, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(picture, "PPM"));
        // A stand-in decoder that never answers: it says who it is and sleeps.
        slowDecoder = dir + "/slowdecoder";
        ASSERT_TRUE(writeBytes(slowDecoder, ("#!/bin/sh\necho $$ > '" + dir + "/decoder.pid'\nexec sleep 600\n").toUtf8()));
        QFile::setPermissions(slowDecoder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        RunLevel = 0;
    }
    void TearDown() override
    {
        PictureDecoderProgramHook = nullptr;
        RunLevel = 0;
    }
    void UseSlowDecoder()
    {
        const QString program = slowDecoder;
        PictureDecoderProgramHook = [program] { return program; };
    }
    // Whether the stand-in decoder's process is still there.
    bool DecoderAlive() const
    {
        const pid_t pid = pid_t(readBytes(dir + "/decoder.pid").trimmed().toInt());
        return pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH);
    }

    // What a timer saw while the read ran: how often it ran, and at the first
    // turn and once the read had lasted.
    struct Seen {
        int ticks = 0;
        qint16 runLevelAtFirst = -1;
        qint16 runLevelLater = -1;
        QString statusLater;
    };
    // Reads the picture while a timer ticks; the timer presses Stop (RunLevel 0,
    // as the Stop command does) once the read has lasted a second.
    DecodedPicture ReadAndStop(Seen& seen, qint64* took)
    {
        StopPresser stop;
        stop.atFirstTick = [&] { seen.runLevelAtFirst = RunLevel; };
        stop.atFirstPress = [&] {
            seen.runLevelLater = RunLevel;
            seen.statusLater = StatusText;
        };
        const DecodedPicture d = ReadPictureServed(picture, DecodeReading::Attended);
        *took = stop.elapsed();
        seen.ticks = stop.ticks();
        return d;
    }

    QString dir, picture, slowDecoder;
};

}  // namespace

TEST_F(AttendedRead, AReadThatLastsShowsInTheStatusLineAndStopsOnStop)
{
    UseSlowDecoder();
    SetStatus(QStringLiteral("Готовий"));
    Seen seen;
    qint64 took = 0;
    const DecodedPicture d = ReadAndStop(seen, &took);
    EXPECT_EQ(d.outcome, DecodeOutcome::Stopped);
    EXPECT_EQ(d.dib, nullptr);
    // The timer ran all along (a second of 20 ms turns), the first turns before
    // the read took a frame of its own.
    EXPECT_GE(seen.ticks, 25);
    EXPECT_EQ(seen.runLevelAtFirst, 0);
    EXPECT_EQ(seen.runLevelLater, qint16(OperationCode::Quiet));
    EXPECT_EQ(seen.statusLater, ReadingPictureText(picture));
    EXPECT_EQ(StatusText, QStringLiteral("Зупинено користувачем."));
    EXPECT_EQ(RunLevel, 0);
    // Ended at once, the decoder with it.
    EXPECT_LT(took, 4000);
    EXPECT_FALSE(DecoderAlive());
}

TEST_F(AttendedRead, InsideARunningOperationItsStopEndsTheReadAndItsStatusComesBack)
{
    UseSlowDecoder();
    RunLevel = qint16(OperationCode::MergePictures);
    SetStatus(QStringLiteral("Об'єднання зображень..."));
    Seen seen;
    qint64 took = 0;
    const DecodedPicture d = ReadAndStop(seen, &took);
    EXPECT_EQ(d.outcome, DecodeOutcome::Stopped);
    EXPECT_EQ(seen.runLevelLater, qint16(OperationCode::MergePictures));   // no frame of its own
    EXPECT_EQ(seen.statusLater, ReadingPictureText(picture));
    EXPECT_EQ(StatusText, QStringLiteral("Об'єднання зображень..."));
    EXPECT_EQ(RunLevel, 0);   // the operation's own stop stays asked
    EXPECT_LT(took, 4000);
    EXPECT_FALSE(DecoderAlive());
}

TEST_F(AttendedRead, AQuickReadTakesNoFrameAndSaysNothing)
{
    // The decoder is started first, as it is once for a run of pictures: its
    // start on a busy machine is no part of a quick read.
    FreeDib(ReadPictureHere(picture, {.decoderOnly = true}).dib);
    SetStatus(QStringLiteral("Готовий"));
    bool framed = false;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] { framed = framed || RunLevel != 0; });
    tick.start();
    const DecodedPicture d = ReadPictureServed(picture, DecodeReading::Attended);
    ASSERT_EQ(d.outcome, DecodeOutcome::Picture);
    EXPECT_EQ(DibWidth(d.dib), 20);
    FreeDib(d.dib);
    EXPECT_FALSE(framed);
    EXPECT_EQ(StatusText, QStringLiteral("Готовий"));
}

// An operation run and ended under the read (from a window the held commands do
// not reach) is no stop: the read's frame goes up again and the picture comes.
TEST_F(AttendedRead, AnotherOperationEndingUnderTheReadIsNoStop)
{
    const QString decoder = PictureDecoderProgram();
    ASSERT_FALSE(decoder.isEmpty());
    // A stand-in that waits for the word to go, then is the decoder.
    const QString gated = dir + "/gateddecoder";
    ASSERT_TRUE(writeBytes(gated, ("#!/bin/sh\nwhile [ ! -e '" + dir + "/go' ]; do sleep 0.02; done\nexec '" +
                                   decoder + "' \"$@\"\n")
                                      .toUtf8()));
    QFile::setPermissions(gated, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    PictureDecoderProgramHook = [gated] { return gated; };
    SetStatus(QStringLiteral("Готовий"));

    struct Seen {
        bool ranOther = false;
        qint16 runLevelAfter = -1;
        QString statusAfter;
    } seen;
    QTimer tick;
    tick.setInterval(20);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!seen.ranOther && RunLevel == qint16(OperationCode::Quiet)) {
            seen.ranOther = true;
            BeginOperation(OperationCode::ExtractBil);
            EndOperation();
        } else if (seen.ranOther && seen.runLevelAfter < 0) {
            seen.runLevelAfter = RunLevel;
            seen.statusAfter = StatusText;
            writeBytes(dir + "/go", "");
        }
    });
    tick.start();
    const DecodedPicture d = ReadPictureServed(picture, DecodeReading::Attended);
    tick.stop();
    ASSERT_TRUE(seen.ranOther);
    EXPECT_EQ(seen.runLevelAfter, qint16(OperationCode::Quiet));
    EXPECT_EQ(seen.statusAfter, ReadingPictureText(picture));
    ASSERT_EQ(d.outcome, DecodeOutcome::Picture);
    EXPECT_EQ(DibWidth(d.dib), 20);
    FreeDib(d.dib);
    EXPECT_EQ(StatusText, QStringLiteral("Завершено."));
    EXPECT_EQ(RunLevel, 0);
}

// The user's stop (a close of the main window) ends the read even before it
// shows in a frame; the status line is left as it was.
TEST_F(AttendedRead, AStopAskedBeforeTheReadShowsEndsIt)
{
    UseSlowDecoder();
    SetStatus(QStringLiteral("Готовий"));
    // Asked at the read's first turn of serving events: before it can show,
    // however busy the machine.
    QTimer::singleShot(0, [] { RequestStop(); });
    QElapsedTimer clock;
    clock.start();
    const DecodedPicture d = ReadPictureServed(picture, DecodeReading::Attended);
    EXPECT_EQ(d.outcome, DecodeOutcome::Stopped);
    EXPECT_EQ(d.dib, nullptr);
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_FALSE(DecoderAlive());
    EXPECT_EQ(StatusText, QStringLiteral("Готовий"));
    EXPECT_EQ(RunLevel, 0);
}

// A file access that does not come back (a stalled network share) while a
// small picture is looked at: the window serves its events all along, Stop
// ends the read, and the read's worker is left to come back when it can.
TEST_F(AttendedRead, AStalledFileAccessEndsOnStopWithTheWindowServed)
{
    std::atomic<bool> release{false}, inside{false}, left{false};
    PictureFileAccessHook = [&](const QString&) {
        inside = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        left = true;
    };
    SetStatus(QStringLiteral("Готовий"));
    Seen seen;
    qint64 took = 0;
    const DecodedPicture d = ReadAndStop(seen, &took);
    EXPECT_TRUE(inside);
    EXPECT_EQ(d.outcome, DecodeOutcome::Stopped);
    EXPECT_EQ(d.dib, nullptr);
    EXPECT_GE(seen.ticks, 25) << "the window served its events while the file did not answer";
    EXPECT_EQ(seen.statusLater, ReadingPictureText(picture));
    EXPECT_EQ(StatusText, QStringLiteral("Зупинено користувачем."));
    EXPECT_LT(took, 6000);
    // The access comes back later: its read ends unseen.
    release = true;
    WaitForWorkers();
    EXPECT_TRUE(left);
    PictureFileAccessHook = nullptr;
}

// Memory a read's worker cannot have (its buffers) is met on the interface
// thread as a read refused for want of memory, said there: nothing is thrown
// through the handler and the event loop that called the read, and never
// std::terminate in the worker. A read given up after a stop that fails later
// fails unseen. Run in a fresh copy of this test program: a failure that ends
// the program ends only the copy.
TEST_F(AttendedRead, AFailedAllocationInTheWorkerIsMetOnTheInterfaceThread)
{
    if (qEnvironmentVariableIsSet("OVX_TEST_WORKER_WITHOUT_MEMORY")) {
        PictureFileAccessHook = [](const QString&) { throw std::bad_alloc(); };
        int code = 0;
        try {
            const DecodedPicture d = ReadPictureServed(picture, DecodeReading::Attended);
            FreeDib(d.dib);
            if (d.outcome != DecodeOutcome::NoMemory || d.dib)
                code = 11;
        } catch (...) {
            code = 11;
        }
        try {
            const int said = NotEnoughMemoryCount();
            Dib dib = ReadPictureForUser(picture);
            if (dib || NotEnoughMemoryCount() != said + 1)
                code = code ? code : 12;
            FreeDib(dib);
        } catch (...) {
            code = code ? code : 12;
        }
        // Given up after a stop, then failing.
        std::atomic<bool> release{false};
        PictureFileAccessHook = [&](const QString&) {
            // Stopped once the worker is inside: the stop reaches the
            // interface thread through its queue of events.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] { RequestStop(); }, Qt::QueuedConnection);
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            throw std::bad_alloc();
        };
        try {
            if (ReadPictureServed(picture, DecodeReading::Attended).outcome != DecodeOutcome::Stopped)
                code = code ? code : 13;
        } catch (...) {
            code = code ? code : 14;
        }
        release = true;
        WaitForWorkers();
        PictureFileAccessHook = nullptr;
        const DecodedPicture d = ReadPictureServed(picture, DecodeReading::Attended);
        if (d.outcome != DecodeOutcome::Picture)
            code = code ? code : 15;
        FreeDib(d.dib);
        std::fflush(nullptr);
        ::_exit(code);
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(60);
        ::setenv("OVX_TEST_WORKER_WITHOUT_MEMORY", "1", 1);
        const char* argv[] = {"test_ovx_picture",
                              "--gtest_filter=AttendedRead.AFailedAllocationInTheWorkerIsMetOnTheInterfaceThread",
                              nullptr};
        ::execv("/proc/self/exe", const_cast<char* const*>(argv));
        ::_exit(20);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the copy ended by signal " << WTERMSIG(status) << " (std::terminate: 6)";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "11: the read's failure not answered as want of memory, 12: the open's not "
                                         "said, 13: a stop "
                                         "not answered, 14: a given-up read's failure thrown, 15: no read after, "
                                         "20: not started";
}

// A read whose worker thread cannot start (the address space is all but used
// up, as under a tight ulimit -v) is refused at once with the cause named; it
// never waits for a read that was not started. Run in a fresh copy of this
// test program (a forked one would reuse the stacks of its parent's threads),
// whose address space the limit takes; an alarm ends a copy that hangs.
TEST_F(AttendedRead, AReadWhoseWorkerCannotStartIsRefusedWithItsCause)
{
    const bool limitedCopy = qEnvironmentVariableIsSet("OVX_TEST_TIGHT_ADDRESS_SPACE");
    QImage image(600, 600, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    ASSERT_TRUE(image.save(picture, "PPM"));
    if (limitedCopy) {
        long pages = 0;
        if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(f);
        }
        const rlim_t now = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE));
        const rlimit tight{now + (rlim_t(3) << 20), now + (rlim_t(3) << 20)};
        if (pages <= 0 || ::setrlimit(RLIMIT_AS, &tight) != 0)
            ::_exit(10);
        ClearPrompts();
        const DecodedPicture d = ReadPictureServed(picture, DecodeReading::Attended);
        if (d.outcome != DecodeOutcome::NoWorker || d.error == 0 || d.dib)
            ::_exit(11);
        bool reported = false;
        if (ReadPictureForUser(picture, &reported) || !reported)
            ::_exit(12);
        const QList<PromptRequest> asked = AskedPrompts();
        if (asked.size() != 1 || asked[0].text != PictureReadNotStartedText(picture, d.error))
            ::_exit(13);
        ::_exit(0);
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(60);
        ::setenv("OVX_TEST_TIGHT_ADDRESS_SPACE", "1", 1);
        const char* argv[] = {"test_ovx_picture",
                              "--gtest_filter=AttendedRead.AReadWhoseWorkerCannotStartIsRefusedWithItsCause", nullptr};
        ::execv("/proc/self/exe", const_cast<char* const*>(argv));
        ::_exit(14);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the copy hung or crashed (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no limit set, 11: not refused for its worker, 12: not said, 13: "
                                         "said otherwise, 14: not started";
}
