// The decoder's process and what it hands over: a large picture's rows cross
// the pipe as the decoder's own pages, whole (held once: the decoder keeps
// none of them) or refused (cut short, past their end, another request's);
// the decoder may write no file; one that refused a file reads no other; it starts with only the descriptors it is
// given; a decoder killed from outside is told apart from a file it refused,
// and the next picture still opens; an answer that trickles is ended, one out
// of its rules told so, bytes said out of turn spoil no later picture, and the
// pages the pipe shares are never written before the program has read them.
// The stand-in decoder (tests/standin/decoderstandin.cpp) answers what the
// real one never would.
#include "pictureformats/dib.h"
#include "pictureread/picturedecoder.h"
#include "pictureread/decoderwire.h"
#include "pictureread/readpicture.h"
#include "platform/promptsink.h"
#include "testing/busycore.h"
#include "testing/testsupport.h"

#include <FreeImage.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <sys/ioctl.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// 24 x 16, 16-bit RGB with a transparent colour: the decoder process reads it.
const QString kPng = QStringLiteral(OVX_TEST_DATA_DIR "/small/rgb16-transparent.png");

int OpenDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

class DecoderHandover : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testsupport::scratchDir();
        real = PictureDecoderProgram();
        ASSERT_FALSE(real.isEmpty());
        qputenv("OVX_REAL_DECODER", QFile::encodeName(real));
        qputenv("OVX_STANDIN_OUT", QFile::encodeName(dir + "/standin.out"));
    }
    void TearDown() override
    {
        PictureDecoderProgramHook = nullptr;
        PictureAnswerReadHook = nullptr;
        PictureDecoderStallMs = kDecoderStallMs;
        qunsetenv("OVX_BREAKOUT");
        ClearPrompts();
        EndIdlePictureDecoders();
        qunsetenv("OVX_STANDIN");
        qunsetenv("OVX_STANDIN_OUT");
        qunsetenv("OVX_REAL_DECODER");
    }
    // The test picture (or the one at path) read through the stand-in in the
    // decoder's place, told how to answer.
    DecodedPicture ReadThroughStandIn(const char* how, const QString& path = kPng,
                                      DecodeReading reading = DecodeReading::Attended)
    {
        qputenv("OVX_STANDIN", how);
        PictureDecoderProgramHook = [] { return QStringLiteral(OVX_DECODER_STANDIN); };
        DecodedPicture read = ReadPictureHere(path, {.reading = reading, .decoderOnly = true});
        // A stand-in that served on is not asked for the next.
        EndIdlePictureDecoders();
        return read;
    }
    QString dir, real;
};

// A picture of side x side at dir, of one colour: from 2400 on, its 24-bit
// bitmap takes more than 16 MB, and the decoder gives its rows as its pages
// (the stand-in gives them so for 2048).
QString LargePng(const QString& dir, int side = 2400)
{
    QImage picture(side, side, QImage::Format_RGB888);
    picture.fill(QColor(1, 2, 3));
    const QString path = dir + QStringLiteral("/large%1.png").arg(side);
    return picture.save(path, "PNG") ? path : QString();
}

// A large bitmap (from 16 MB on) crosses the pipe as the decoder's own
// pages: the stand-in gives the rows of a 2048 x 2048 picture of colour
// (30, 20, 10) so, and the program's bitmap holds them. An answer to another
// request, rows that stop short, or a byte past them is a refusal, with nothing
// left open.
TEST_F(DecoderHandover, ALargeBitmapCrossesThePipeWholeOrIsRefused)
{
    const QString large = LargePng(dir, 2048);
    ASSERT_FALSE(large.isEmpty());
    const DecodedPicture whole = ReadThroughStandIn("large:whole", large);
    ASSERT_EQ(whole.outcome, DecodeOutcome::Picture);
    ASSERT_EQ(whole.size, QSize(2048, 2048));
    for (const int row : {0, 1023, 2047}) {
        const BYTE* line = FreeImage_GetScanLine(whole.dib, row);
        EXPECT_EQ(line[FI_RGBA_RED], 30);
        EXPECT_EQ(line[FI_RGBA_GREEN], 20);
        EXPECT_EQ(line[FI_RGBA_BLUE], 10);
        EXPECT_EQ(line[2047 * 3 + FI_RGBA_RED], 30);
    }
    FreeDib(whole.dib);

    const int descriptors = OpenDescriptors();
    const struct {
        const char* lie;
        AnswerBreach breach;
    } lies[] = {
        {"large:othernumber", AnswerBreach::OtherRequest},
        {"large:short", AnswerBreach::Short},
        {"large:more", AnswerBreach::More},
    };
    for (const auto& l : lies) {
        SCOPED_TRACE(l.lie);
        const DecodedPicture read = ReadThroughStandIn(l.lie, large);
        EXPECT_EQ(read.outcome, DecodeOutcome::DecoderOutOfRules);
        EXPECT_EQ(read.breach, l.breach);
        EXPECT_EQ(read.dib, nullptr);
        FreeDib(read.dib);
    }
    EXPECT_EQ(OpenDescriptors(), descriptors) << "a descriptor was left open";
}

QStringList PromptTexts()
{
    QStringList out;
    for (const PromptRequest& r : AskedPrompts())
        out << r.text;
    return out;
}

// A decoder that breaks the rules of its answer is told so to the person who
// opened the picture, naming how, never as a file that is no picture: an
// answer to another request, a size past the largest side, a depth it never
// sends, its rows cut short or followed by more.
TEST_F(DecoderHandover, ADecoderOutOfItsRulesIsToldInWords)
{
    const QString large = LargePng(dir, 2048);
    ASSERT_FALSE(large.isEmpty());
    const struct {
        const char* lie;
        QString path;
        AnswerBreach breach;
        const char* said;
    } lies[] = {
        {"large:othernumber", large, AnswerBreach::OtherRequest, "не на той запит"},
        {"size", kPng, AnswerBreach::Size, "розмір зображення поза"},
        {"unlike", kPng, AnswerBreach::Unlike, "якого вона не надсилає"},
        {"large:short", large, AnswerBreach::Short, "не надіславши всіх рядків"},
        {"large:more", large, AnswerBreach::More, "більше, ніж належить"},
    };
    for (const auto& l : lies) {
        SCOPED_TRACE(l.lie);
        ClearPrompts();
        const DecodedPicture read = ReadThroughStandIn(l.lie, l.path);
        EXPECT_EQ(read.outcome, DecodeOutcome::DecoderOutOfRules);
        EXPECT_EQ(read.breach, l.breach);
        bool reported = false;
        EXPECT_EQ(PictureForUser(l.path, read, &reported), nullptr);
        EXPECT_TRUE(reported);
        EXPECT_EQ(PromptTexts(), QStringList{PictureReaderOutOfRulesText(l.path, l.breach)});
        EXPECT_TRUE(PromptTexts().value(0).contains(QString::fromUtf8(l.said))) << PromptTexts().value(0).toStdString();
        EXPECT_TRUE(PromptTexts().value(0).contains("не за своїми правилами"));
    }
}

// A decoder that sends its answer's header and then its rows a byte every 50
// ms (its answer would take a minute) is ended once its grace (the stall time)
// has passed with its bytes below their floor, attended or not (a tile's read
// is unattended), and told so; the next picture opens, read by a new decoder.
// The bound is generous: a busy machine never makes a whole answer trickle.
TEST_F(DecoderHandover, ADecoderThatTricklesItsAnswerIsEndedAndTold)
{
    constexpr int kStallMs = 2000;
    for (const DecodeReading reading : {DecodeReading::Attended, DecodeReading::Unattended}) {
        SCOPED_TRACE(reading == DecodeReading::Attended ? "attended" : "unattended");
        PictureDecoderStallMs = kStallMs;
        QElapsedTimer clock;
        clock.start();
        const DecodedPicture read = ReadThroughStandIn("trickle", kPng, reading);
        const qint64 ms = clock.elapsed();
        EXPECT_EQ(read.outcome, DecodeOutcome::DecoderOutOfRules);
        EXPECT_EQ(read.breach, AnswerBreach::Trickle);
        EXPECT_EQ(read.dib, nullptr);
        EXPECT_LT(ms, 30'000) << "a trickle of a minute was read on";
        ClearPrompts();
        EXPECT_EQ(PictureForUser(kPng, read), nullptr);
        EXPECT_EQ(PromptTexts(), QStringList{PictureReaderOutOfRulesText(kPng, AnswerBreach::Trickle)});
        PictureDecoderProgramHook = nullptr;
        const DecodedPicture next = ReadPictureHere(kPng, {.decoderOnly = true});
        EXPECT_EQ(next.outcome, DecodeOutcome::Picture);
        FreeDib(next.dib);
    }
}

// The hand-over's rule holds however busy the machine is. Ten threads spin on
// the one processor the reading thread, and so the decoder it starts, runs on.
// A healthy decoder whose rows a process of its own copies there (it gets a
// twelfth of the processor or less: its 12 MB answer comes at about 1.3 MB a
// second, a third of the floor, though it copies at 16 MB a second of the
// processor time it gets) is never ended: the picture comes whole. A decoder
// that sleeps between its bytes (1 MB a second at most) is ended as a trickle
// within its bound (the grace of 2 s and a third), long before its whole
// answer (12 s at least).
TEST_F(DecoderHandover, TheHandOverEndsATrickleAndNeverADecoderTheMachineSlows)
{
    const QString large = LargePng(dir, 2048);
    ASSERT_FALSE(large.isEmpty());
    constexpr int kGraceMs = 2000;
    const testsupport::BusyCore busy(10);
    ASSERT_TRUE(busy.Pinned());
    PictureDecoderStallMs = kGraceMs;
    // The large picture read through the stand-in told how; *ms: how long it took.
    const auto timedRead = [this, &large](const char* how, qint64* ms) {
        QElapsedTimer clock;
        clock.start();
        const DecodedPicture read = ReadThroughStandIn(how, large);
        *ms = clock.elapsed();
        return read;
    };
    qint64 ms = 0;
    {
        SCOPED_TRACE("slowed by the machine");
        const DecodedPicture read = timedRead("paced:work", &ms);
        ASSERT_EQ(read.outcome, DecodeOutcome::Picture) << "after " << ms << " ms";
        EXPECT_EQ(read.size, QSize(2048, 2048));
        const BYTE* line = FreeImage_GetScanLine(read.dib, 2047);
        EXPECT_EQ(line[2047 * 3 + FI_RGBA_RED], 30);
        FreeDib(read.dib);
        // The scenario itself: the answer came slower than the floor in wall
        // time (its grace and 3 s for its 12 MB), as only the busy processor
        // can make it.
        EXPECT_GT(ms, kGraceMs + 3000) << "the answer was not slowed: nothing was shown";
    }
    {
        SCOPED_TRACE("a trickle");
        const DecodedPicture read = timedRead("paced:sleep", &ms);
        EXPECT_EQ(read.outcome, DecodeOutcome::DecoderOutOfRules) << "after " << ms << " ms";
        EXPECT_EQ(read.breach, AnswerBreach::Trickle);
        EXPECT_EQ(read.dib, nullptr);
        FreeDib(read.dib);
    }
}

// A decoder that says an earlier answer's header out of turn (300 ms after its
// answer, before its next answer, or right after it) is never asked again, and
// its words are never taken for a later picture: that picture opens whole,
// read by a new decoder, with no word said.
TEST_F(DecoderHandover, ADecodersLateBytesSpoilNoLaterRead)
{
    for (const char* when : {"late:after", "late:next", "late:trailing"}) {
        SCOPED_TRACE(when);
        EndIdlePictureDecoders();
        QFile::remove(dir + "/standin.out");
        qputenv("OVX_STANDIN", when);
        PictureDecoderProgramHook = [] { return QStringLiteral(OVX_DECODER_STANDIN); };
        ClearPrompts();
        const DecodedPicture first = ReadPictureHere(kPng, {.decoderOnly = true});
        ASSERT_EQ(first.outcome, DecodeOutcome::Picture);
        FreeDib(first.dib);
        if (std::strcmp(when, "late:after") == 0)
            for (int i = 0; i < 3000 && !QFileInfo::exists(dir + "/standin.out"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (int n = 0; n < 2; ++n) {
            const DecodedPicture later = ReadPictureHere(kPng, {.decoderOnly = true});
            EXPECT_EQ(later.outcome, DecodeOutcome::Picture) << "read " << n + 2;
            EXPECT_EQ(later.size, QSize(24, 16));
            if (later.dib) {
                const BYTE* line = FreeImage_GetScanLine(later.dib, 0);
                EXPECT_EQ(line[FI_RGBA_RED], 30);
                EXPECT_EQ(line[FI_RGBA_BLUE], 10);
            }
            FreeDib(PictureForUser(kPng, later));
        }
        EXPECT_TRUE(PromptTexts().isEmpty()) << PromptTexts().join(" | ").toStdString();
    }
    EndIdlePictureDecoders();
}

// The real decoder's large bitmap crosses as its pages, and the program reads
// its last part slowly: the decoder holds the pages the pipe still shares
// until the program's next word, so a decoder that writes over its rows as it
// frees them (as an allocator's bookkeeping may, at a freed block's end)
// spoils nothing: the last pixels are exact.
TEST_F(DecoderHandover, ASlowedReaderGetsTheLastPixelsExact)
{
    EndIdlePictureDecoders();
    const QString large = LargePng(dir);
    ASSERT_FALSE(large.isEmpty());
    qputenv("OVX_BREAKOUT", "scribble");
    PictureDecoderProgramHook = [] { return QStringLiteral(OVX_DECODER_BREAKOUT); };
    bool slowed = false;
    // Once the rest of the rows is all in the pipe (the decoder has given its
    // last pages), the reader waits a while before it reads them.
    PictureAnswerReadHook = [&slowed](int fd, size_t left) {
        if (slowed || left > size_t(decoderwire::kAnswerPipeBytes))
            return;
        for (int i = 0; i < 1000; ++i) {
            int held = 0;
            if (::ioctl(fd, FIONREAD, &held) == 0 && size_t(held) >= left)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        slowed = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n == 0 ? "a new decoder" : "the one kept");
        slowed = false;
        const DecodedPicture read = ReadPictureHere(large, {.decoderOnly = true});
        ASSERT_EQ(read.outcome, DecodeOutcome::Picture);
        EXPECT_TRUE(slowed) << "the reader was not slowed";
        const unsigned pitch = FreeImage_GetPitch(read.dib), height = FreeImage_GetHeight(read.dib);
        const BYTE* rows = FreeImage_GetBits(read.dib);
        size_t wrong = 0;
        for (size_t i = 0; i < size_t(pitch) * height; i += 3)
            wrong += rows[i + FI_RGBA_RED] != 1 || rows[i + FI_RGBA_GREEN] != 2 || rows[i + FI_RGBA_BLUE] != 3;
        EXPECT_EQ(wrong, 0u) << "pixels not the picture's, the last at the rows' end";
        FreeDib(read.dib);
    }
    EndIdlePictureDecoders();
}

// The decoders this process started, by their process ids.
QStringList ChildDecoders()
{
    QStringList pids;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(QStringLiteral("/proc/self/task/%1/children").arg(task));
        if (children.open(QIODevice::ReadOnly))
            for (const QByteArray& pid : children.readAll().split(' '))
                if (!pid.trimmed().isEmpty())
                    pids << QString::fromLatin1(pid.trimmed());
    }
    return pids;
}

// The anonymous memory process pid holds now, in bytes (-1: not known).
qint64 HeldBytes(const QString& pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).simplified().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// A decoder, having served a large picture and waiting for the next, may
// write no file: its file-size limit is 0, soft and hard, so that code a file
// took over in it cannot raise it.
TEST_F(DecoderHandover, TheDecoderMayWriteNoFile)
{
    EndIdlePictureDecoders();
    const QString large = LargePng(dir);
    ASSERT_FALSE(large.isEmpty());
    const DecodedPicture read = ReadPictureHere(large, {.decoderOnly = true});
    ASSERT_EQ(read.outcome, DecodeOutcome::Picture);
    FreeDib(read.dib);
    const QStringList decoders = ChildDecoders();
    ASSERT_FALSE(decoders.isEmpty()) << "no decoder waits for the next picture";
    for (const QString& pid : decoders) {
        QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
        ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
        QByteArray line;
        for (const QByteArray& l : limits.readAll().split('\n'))
            if (l.startsWith("Max file size"))
                line = l.simplified();
        EXPECT_EQ(line.toStdString(), "Max file size 0 0 bytes") << "decoder " << pid.toStdString();
    }
}

// A file the decoder's reading refuses (a plain portable map whose samples
// are no numbers) ends the decoder that met it: the picture after it is read
// by another, never by one a refused file has run in.
TEST_F(DecoderHandover, ADecoderThatRefusedAFileReadsNoOtherPicture)
{
    EndIdlePictureDecoders();
    const QString refused = dir + "/refused.ppm";
    QByteArray samples = "P3\n4 4\n255\n";
    for (int i = 0; i < 16; ++i)
        samples += "1 2 x\n";
    ASSERT_TRUE(testsupport::writeBytes(refused, samples));
    const DecodedPicture first = ReadPictureHere(kPng, {.decoderOnly = true});
    ASSERT_EQ(first.outcome, DecodeOutcome::Picture);
    FreeDib(first.dib);
    QStringList before = ChildDecoders();
    ASSERT_EQ(before.size(), 1);
    for (int i = 0; i < 3; ++i) {
        const DecodedPicture read = ReadPictureHere(refused);
        EXPECT_EQ(read.outcome, DecodeOutcome::Damaged);
        EXPECT_EQ(read.dib, nullptr);
        const QStringList after = ChildDecoders();
        for (const QString& pid : before)
            EXPECT_FALSE(after.contains(pid)) << "the decoder that refused the file was kept: " << pid.toStdString();
        before = after;
    }
    const DecodedPicture next = ReadPictureHere(kPng, {.decoderOnly = true});
    EXPECT_EQ(next.outcome, DecodeOutcome::Picture);
    EXPECT_EQ(next.size, QSize(24, 16));
    FreeDib(next.dib);
}

// The real decoder gives a large picture (a bitmap of 31 MB) whole, its
// pixels the image library's reading of the file, and holds none of it once
// it has answered: the picture is held once, by the program.
TEST_F(DecoderHandover, ALargePictureComesWholeAndTheDecoderHoldsItNoMore)
{
    EndIdlePictureDecoders();
    constexpr int kSide = 3200;
    QImage picture(kSide, kSide, QImage::Format_RGB888);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x & 255, y & 255, (x ^ y) & 255));
    const QString path = dir + "/large.png";
    ASSERT_TRUE(picture.save(path, "PNG"));
    const DecodedPicture read = ReadPictureHere(path, {.decoderOnly = true});
    ASSERT_EQ(read.outcome, DecodeOutcome::Picture);
    ASSERT_EQ(read.size, QSize(kSide, kSide));
    const qint64 bitmapBytes = qint64(FreeImage_GetPitch(read.dib)) * kSide;
    const QStringList decoders = ChildDecoders();
    ASSERT_FALSE(decoders.isEmpty()) << "no decoder waits for the next picture";
    for (const QString& pid : decoders) {
        const qint64 held = HeldBytes(pid);
        EXPECT_GE(held, 0);
        EXPECT_LT(held, bitmapBytes / 4) << "decoder " << pid.toStdString() << " still holds the bitmap";
    }
    FIBITMAP* library = FreeImage_Load(FIF_PNG, QFile::encodeName(path).constData(), 0);
    ASSERT_NE(library, nullptr);
    ASSERT_EQ(FreeImage_GetPitch(library), FreeImage_GetPitch(read.dib));
    EXPECT_EQ(std::memcmp(FreeImage_GetBits(library), FreeImage_GetBits(read.dib),
                          size_t(FreeImage_GetPitch(library)) * kSide),
              0);
    FreeImage_Unload(library);
    FreeDib(read.dib);
}

// A pipe at descriptor 251 and a file, both open without close-on-exec (as a
// launcher may leave them): the decoder has neither, nor anything beside its
// standard input, output and error.
TEST_F(DecoderHandover, TheDecoderStartsWithOnlyTheDescriptorsItIsGiven)
{
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    ASSERT_EQ(::dup2(pipe[0], 251), 251);
    const int file = ::open(QFile::encodeName(kPng).constData(), O_RDONLY);
    ASSERT_GE(file, 0);
    const DecodedPicture read = ReadThroughStandIn("fds");
    ::close(251);
    ::close(pipe[0]);
    ::close(pipe[1]);
    ::close(file);
    EXPECT_EQ(read.outcome, DecodeOutcome::Unreadable);
    QFile listed(dir + "/standin.out");
    ASSERT_TRUE(listed.open(QIODevice::ReadOnly)) << "the stand-in did not run";
    EXPECT_EQ(listed.readAll().toStdString(), "") << "descriptors the decoder was not given";
}

// A decoder killed from outside, in the middle of a picture it announced or
// before its answer, is DecoderKilled (no word on the file); one that crashed
// on the file is a refusal. Either way the next picture opens, read by a new
// decoder (the stand-in gives way to the real one).
TEST_F(DecoderHandover, AKilledDecoderIsToldApartAndTheNextPictureOpens)
{
    const struct {
        const char* how;
        DecodeOutcome outcome;
    } cases[] = {
        {"killed:once", DecodeOutcome::DecoderKilled},
        {"killedearly:once", DecodeOutcome::DecoderKilled},
        {"crash:once", DecodeOutcome::Unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        QFile::remove(dir + "/standin.out");
        const DecodedPicture first = ReadThroughStandIn(c.how);
        EXPECT_EQ(first.outcome, c.outcome);
        EXPECT_EQ(first.dib, nullptr);
        const DecodedPicture next = ReadThroughStandIn(c.how);
        EXPECT_EQ(next.outcome, DecodeOutcome::Picture);
        EXPECT_EQ(next.size, QSize(24, 16));
        FreeDib(next.dib);
    }
}

}  // namespace
