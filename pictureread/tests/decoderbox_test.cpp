// The decoder's box (decoderbox.h), from a decoder built of the real one's
// sources that, handed a picture, tries what a hostile file would make it try
// (tests/breakout/decoderbreakout.cpp): a file read or its figures asked by
// name are refused and the picture still opens; a file written, truncated,
// removed or renamed, a socket, a new process or program, a signal to the
// program or to another process of the user (by kill, tkill, tgkill, a queued
// signal, or a socket made to signal it), a call of another architecture,
// memory made executable, a write to a file it holds open (its warm-up
// picture), end the decoder, the file and the target untouched, and the
// program says why in words; a decoder stopped from outside while it works,
// or one that spends its processor time, is told so; a limit of its box stays
// where it was set. And a whole picture within the program's size limits
// opens whatever it takes to decode (a 4000 x 4000 GIF), while a header that
// lies about its size is refused before a decoder allocates for it.
#include "pictureread/picturedecoder.h"
#include "pictureread/readpicture.h"
#include "platform/promptsink.h"
#include "testing/testsupport.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <future>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace {

// 24 x 16, 16-bit RGB with a transparent colour: the decoder process reads it.
const QString kBoxedPng = QStringLiteral(OVX_TEST_DATA_DIR "/small/rgb16-transparent.png");

QStringList BoxPromptTexts()
{
    QStringList out;
    for (const PromptRequest& r : AskedPrompts())
        out << r.text;
    return out;
}

class DecoderBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testsupport::scratchDir();
        ClearPrompts();
        EndIdlePictureDecoders();
    }
    void TearDown() override
    {
        PictureDecoderProgramHook = nullptr;
        EndIdlePictureDecoders();
        qunsetenv("OVX_BREAKOUT");
        qunsetenv("OVX_BREAKOUT_PATH");
        ClearPrompts();
    }
    // The test picture (or picture) read, as a person opens it, by a decoder
    // that tries attempt on path where its decode starts.
    DecodedPicture ReadTrying(const char* attempt, const QString& path, const QString& picture = kBoxedPng)
    {
        qputenv("OVX_BREAKOUT", attempt);
        qputenv("OVX_BREAKOUT_PATH", QFile::encodeName(path));
        PictureDecoderProgramHook = [] { return QStringLiteral(OVX_DECODER_BREAKOUT); };
        // A decoder of its own, started with the attempt.
        EndIdlePictureDecoders();
        ClearPrompts();
        return ReadPictureHere(picture, {.decoderOnly = true});
    }
    QString dir;
};

TEST_F(DecoderBox, WhatAHostileFileMakesTheDecoderTryIsRefusedOrEndsIt)
{
    const QByteArray kept = "a planner's project";
    const QString project = dir + "/project.ovx";
    ASSERT_TRUE(testsupport::writeBytes(project, kept));
    // A socket the program's user listens on.
    const QString socketPath = dir + "/listening";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    std::strncpy(at.sun_path, QFile::encodeName(socketPath).constData(), sizeof at.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    // Another process of the user's, and the program itself, as targets of a
    // signal that would end them (the program's: one it would notice, no harm).
    const pid_t other = ::fork();
    if (other == 0) {
        ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(other, 0);
    const auto aim = [](pid_t pid, int signal) { return QStringLiteral("%1 %2").arg(pid).arg(signal); };
    const QString atProgram = aim(::getpid(), SIGCONT), atOther = aim(other, SIGKILL);

    const struct {
        const char* attempt;
        QString path;
        bool endsTheDecoder;   // else refused, the picture read on
    } cases[] = {
        {"read", project, false},          // a reader's look for a file of its own fails harmlessly
        {"raise", {}, false},              // the system refuses: the limits are hard, no capability left
        {"write", dir + "/new-file", true},
        {"truncate", project, true},
        {"unlink", project, true},
        {"rename", project, true},
        {"socket", socketPath, true},
        {"fork", {}, true},
        {"exec", {}, true},
        {"kill", atProgram, true},
        {"kill", atOther, true},
        {"tkill", atProgram, true},
        {"tkill", atOther, true},
        {"tgkill", atProgram, true},
        {"tgkill", atOther, true},
        {"sigqueue", atOther, true},
        {"setown", atProgram, true},       // its request socket would signal the program at the next request
        {"setown", atOther, true},
        {"async", {}, true},
        {"setsig", atOther, true},
        {"stat", project, false},          // a name's figures: refused, as a file read is
        {"x86-32", {}, true},
        {"x32", {}, true},
        {"exec-memory", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attempt);
        const DecodedPicture read = ReadTrying(c.attempt, c.path);
        if (c.endsTheDecoder && std::strcmp(c.attempt, "x86-32") == 0 && read.outcome == DecodeOutcome::Unreadable) {
            // A system that runs no 32-bit calls faults the process at one
            // (SIGSEGV): told as the crash it is.
            EXPECT_EQ(read.signal, SIGSEGV);
            EXPECT_EQ(PictureForUser(kBoxedPng, read), nullptr);
            EXPECT_EQ(BoxPromptTexts(), QStringList{PictureReaderFailedText(kBoxedPng, SIGSEGV)});
        } else if (c.endsTheDecoder) {
            EXPECT_EQ(read.outcome, DecodeOutcome::DecoderBrokeOut);
            EXPECT_EQ(read.signal, SIGSYS);
            EXPECT_EQ(read.dib, nullptr);
            // Told in words, as a file made to attack, not a damaged one.
            EXPECT_EQ(PictureForUser(kBoxedPng, read), nullptr);
            EXPECT_EQ(BoxPromptTexts(), QStringList{PictureReaderBrokeOutText(kBoxedPng)});
        } else {
            EXPECT_EQ(read.outcome, DecodeOutcome::Picture);
            EXPECT_EQ(read.size, QSize(24, 16));
            FreeDib(read.dib);
        }
        // Nothing of the user's touched; the other process lives.
        EXPECT_EQ(::waitpid(other, nullptr, WNOHANG), 0) << "the other process was ended";
        EXPECT_EQ(testsupport::readBytes(project), kept);
        EXPECT_FALSE(QFileInfo::exists(dir + "/new-file"));
        EXPECT_FALSE(QFileInfo::exists(project + ".moved"));
        EXPECT_LT(::accept(listener, nullptr, nullptr), 0);
        EXPECT_EQ(errno, EAGAIN);
    }
    ::close(listener);
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    EXPECT_FALSE(PictureReaderBrokeOutText(kBoxedPng).contains("Не вдається прочитати"));
    // The program's own decoder reads on.
    PictureDecoderProgramHook = nullptr;
    const DecodedPicture after = ReadPictureHere(kBoxedPng, {.decoderOnly = true});
    EXPECT_EQ(after.outcome, DecodeOutcome::Picture);
    FreeDib(after.dib);
}

// A write to a file the decoder holds open for writing (its warm-up picture,
// written before its box; the decoder may write no file: its file-size limit
// is 0) ends the decoder, told in words naming it.
TEST_F(DecoderBox, AWriteToAFileItHoldsEndsTheDecoderAndIsTold)
{
    const QString large = kBoxedPng;
    const DecodedPicture read = ReadTrying("write-held", {});
    EXPECT_EQ(read.outcome, DecodeOutcome::DecoderBrokeOut);
    EXPECT_EQ(read.signal, SIGXFSZ);
    EXPECT_EQ(read.dib, nullptr);
    EXPECT_EQ(PictureForUser(large, read), nullptr);
    EXPECT_EQ(BoxPromptTexts(), QStringList{PictureReaderBrokeOutText(large, SIGXFSZ)});
    EXPECT_TRUE(PictureReaderBrokeOutText(large, SIGXFSZ).contains("записати файл"));
}

// The decoders this process started that run the breakout decoder.
std::vector<pid_t> BreakoutDecoders()
{
    std::vector<pid_t> out;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        const QByteArray stat = number ? testsupport::readBytes(QStringLiteral("/proc/%1/stat").arg(pid)) : QByteArray();
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0 || !stat.mid(stat.indexOf('(') + 1).startsWith("ovx_decoderbrea"))
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.value(1).toInt() == ::getpid() && fields.value(0) != "Z")
            out.push_back(pid);
    }
    return out;
}

// A decoder stopped from outside (SIGSTOP) while it works is told so as it
// stops, whatever the machine's load: the stop is the system's word, not a
// wait of the watch's (the read's stall time is long, and a decoder that
// works on is never ended for it). One that works on past the processor time
// the picture's limits give it is ended by that limit, and told so.
TEST_F(DecoderBox, AWorkingDecoderStoppedOrOutOfTimeIsToldWhatEndedIt)
{
    auto read = std::async(std::launch::async, [this] { return ReadTrying("spin", {}); });
    // Stopped once it has begun to work (every decoder of the read: none works
    // on unseen).
    while (read.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        for (const pid_t pid : BreakoutDecoders()) {
            const QByteArray stat = testsupport::readBytes(QStringLiteral("/proc/%1/stat").arg(pid));
            if (stat.mid(stat.lastIndexOf(')') + 2, 1) == "R")
                ::kill(pid, SIGSTOP);
        }
    const DecodedPicture stopped = read.get();
    EXPECT_EQ(stopped.outcome, DecodeOutcome::DecoderKilled);
    EXPECT_EQ(stopped.signal, SIGSTOP);
    EXPECT_EQ(PictureForUser(kBoxedPng, stopped), nullptr);
    EXPECT_EQ(BoxPromptTexts(), QStringList{PictureReaderSuspendedText(kBoxedPng, SIGSTOP)});
    EXPECT_TRUE(BoxPromptTexts().value(0).contains("SIGSTOP"));

    const DecodedPicture spent = ReadTrying("spin", {});
    EXPECT_EQ(spent.outcome, DecodeOutcome::Unreadable);
    EXPECT_EQ(spent.signal, SIGXCPU);
    EXPECT_EQ(PictureForUser(kBoxedPng, spent), nullptr);
    EXPECT_EQ(BoxPromptTexts(), QStringList{PictureReaderFailedText(kBoxedPng, SIGXCPU)});
    EXPECT_TRUE(BreakoutDecoders().empty());
}

// A two-colour GIF of 4000 x 4000 (16 million pixels, past what one figure
// for every picture gave the decoder) opens whole, as ImageMagick drew it.
TEST_F(DecoderBox, ALargeWholeGifOpens)
{
    if (!testsupport::haveTool("convert"))
        GTEST_SKIP() << "ImageMagick's convert draws the picture";
    const QString gif = dir + "/circle.gif";
    int code = -1;
    testsupport::runProgram("convert", {"-size", "4000x4000", "xc:white", "-fill", "black", "-draw",
                                        "circle 2000,2000 2000,100", "gif:" + gif},
                            &code);
    ASSERT_EQ(code, 0);
    const DecodedPicture read = ReadPictureHere(gif);
    ASSERT_EQ(read.outcome, DecodeOutcome::Picture);
    EXPECT_EQ(read.size, QSize(4000, 4000));
    // Black at the middle, white in a corner.
    Dib rgb = FreeImage_ConvertTo24Bits(read.dib);
    ASSERT_NE(rgb, nullptr);
    RGBQUAD centre{}, corner{};
    FreeImage_GetPixelColor(rgb, 2000, 2000, &centre);
    FreeImage_GetPixelColor(rgb, 5, 5, &corner);
    EXPECT_EQ(int(centre.rgbRed) + centre.rgbGreen + centre.rgbBlue, 0);
    EXPECT_EQ(int(corner.rgbRed) + corner.rgbGreen + corner.rgbBlue, 3 * 255);
    FreeDib(rgb);
    FreeDib(read.dib);
}

// A decoder that runs out of its allowance for a picture the program could
// hold tells the picture too large to decode, with the header's size, not a
// damaged file.
TEST_F(DecoderBox, APicturePastItsAllowanceIsToldTooLargeWithItsSize)
{
    QImage picture(2000, 2000, QImage::Format_RGB888);
    picture.fill(QColor(1, 2, 3));
    const QString png = dir + "/large.png";
    ASSERT_TRUE(picture.save(png, "PNG"));
    qputenv("OVX_BREAKOUT", "hog");
    PictureDecoderProgramHook = [] { return QStringLiteral(OVX_DECODER_BREAKOUT); };
    const DecodedPicture read = ReadPictureHere(png);
    EXPECT_EQ(read.outcome, DecodeOutcome::TooLarge);
    EXPECT_EQ(read.size, QSize(2000, 2000));
    ClearPrompts();
    EXPECT_EQ(PictureForUser(png, read), nullptr);
    EXPECT_EQ(BoxPromptTexts(), QStringList{PictureTooLargeToDecodeText(png, 2000, 2000)});
}

// A lossy WebP whose header says 12000 x 12000 in a few hundred bytes (a
// block of 16 x 16 pixels takes a bit at the least) is refused by the
// weighing, before any decoder makes a bitmap of that size; whole lossy
// WebPs, one of 2000 x 2000 of one colour among them, open.
TEST_F(DecoderBox, ALyingWebpHeaderIsRefusedBeforeTheDecoderAllocates)
{
    if (!testsupport::haveTool("convert"))
        GTEST_SKIP() << "ImageMagick's convert writes the pictures";
    const QString small = dir + "/small.webp", plain = dir + "/plain.webp", lying = dir + "/lying.webp";
    int code = -1;
    testsupport::runProgram("convert", {"-size", "64x64", "-seed", "3", "plasma:fractal", "-quality", "50", "webp:" + small},
                            &code);
    ASSERT_EQ(code, 0);
    testsupport::runProgram("convert", {"-size", "2000x2000", "xc:white", "-quality", "10", "webp:" + plain}, &code);
    ASSERT_EQ(code, 0);
    QByteArray bytes = testsupport::readBytes(small);
    ASSERT_EQ(bytes.mid(12, 4), "VP8 ");
    for (const int at : {26, 28}) {
        bytes[at] = char(12000 & 0xFF);
        bytes[at + 1] = char(12000 >> 8);
    }
    ASSERT_TRUE(testsupport::writeBytes(lying, bytes));
    const PictureWeighing weighed = WeighPictureFile(lying);
    EXPECT_EQ(weighed.declared, QSize(12000, 12000));
    EXPECT_EQ(PictureRouteFor(weighed), PictureRoute::Refused);
    EXPECT_EQ(ReadPictureHere(lying).outcome, DecodeOutcome::Damaged);
    for (const auto& [whole, size] : {std::pair{small, QSize(64, 64)}, std::pair{plain, QSize(2000, 2000)}}) {
        SCOPED_TRACE(whole.toStdString());
        const DecodedPicture read = ReadPictureHere(whole);
        EXPECT_EQ(read.outcome, DecodeOutcome::Picture);
        EXPECT_EQ(read.size, size);
        FreeDib(read.dib);
    }
}

}  // namespace
