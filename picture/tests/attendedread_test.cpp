// A picture read keeps the interface thread serving its events; one that lasts
// shows in the status line and ends on Stop, the decoder process with it.
#include "picture/attendedread.h"
#include "picture/picturedecoder.h"
#include "runtime/operation.h"
#include "testing/testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

using namespace testsupport;

namespace {

class AttendedRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = scratchDir();
        // A BMP: a small JPEG, PNG or GIF is decoded in the program's own
        // process, never by the decoder.
        picture = dir + "/small.bmp";
        QImage image(20, 10, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(picture, "BMP"));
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
        QElapsedTimer clock;
        clock.start();
        QTimer tick;
        tick.setInterval(20);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (++seen.ticks == 1)
                seen.runLevelAtFirst = RunLevel;
            if (clock.elapsed() >= 1000 && seen.runLevelLater < 0) {
                seen.runLevelLater = RunLevel;
                seen.statusLater = StatusText;
                RunLevel = 0;
            }
        });
        tick.start();
        const DecodedPicture d = DecodePictureAttended(picture);
        *took = clock.elapsed();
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
    FreeDib(DecodePictureFile(picture).dib);
    SetStatus(QStringLiteral("Готовий"));
    bool framed = false;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] { framed = framed || RunLevel != 0; });
    tick.start();
    const DecodedPicture d = DecodePictureAttended(picture);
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
    const DecodedPicture d = DecodePictureAttended(picture);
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
    QTimer::singleShot(100, [] { RequestStop(); });
    QElapsedTimer clock;
    clock.start();
    const DecodedPicture d = DecodePictureAttended(picture);
    EXPECT_EQ(d.outcome, DecodeOutcome::Stopped);
    EXPECT_EQ(d.dib, nullptr);
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_FALSE(DecoderAlive());
    EXPECT_EQ(StatusText, QStringLiteral("Готовий"));
    EXPECT_EQ(RunLevel, 0);
}
