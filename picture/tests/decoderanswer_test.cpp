// The decoder's answer as the program takes it: from a stand-in decoder (a
// script pointed to by PictureDecoderProgramHook) that answers what the real one
// never would, a whole 24 x 16 PNG opens only as what its header declares, every
// lie is a refusal with no size of the lie's in it, a decoder that makes no
// progress is ended for time and told so, and a decoder that is missing or
// cannot run is named as such, once. The stand-ins are shell scripts: a slow
// interpreter's start must not decide a test.
#include "picture/bitmaps.h"
#include "pictureread/readpicture.h"
#include "picture/openpicture.h"
#include "picture/picdoc.h"
#include "pictureread/picturedecoder.h"
#include "platform/promptsink.h"
#include "runtime/operation.h"
#include "runtime/uitext/uitext.h"
#include "testing/testsupport.h"

#include <QColor>
#include <QImage>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

#include <sys/types.h>

#include <FreeImage.h>

namespace {

// 24 x 16, 16-bit RGB with a transparent colour: the decoder process reads it.
const QString kPng = QStringLiteral(OVX_TEST_DATA_DIR "/small/rgb16-transparent.png");

QStringList PromptTexts()
{
    QStringList out;
    for (const PromptRequest& r : AskedPrompts())
        out << r.text;
    return out;
}

class DecoderAnswerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearPrompts();
        dir = testsupport::scratchDir();
    }
    void TearDown() override
    {
        PictureDecoderProgramHook = nullptr;
        PictureDecoderStallMs = kDecoderStallMs;
        for (PicDoc* w : PictureWindows())
            delete w;
        ClearPrompts();
    }
    // A stand-in decoder at dir/name with the given text, executable or not.
    QString StandIn(const QString& name, const QByteArray& text, bool executable = true)
    {
        const QString path = dir + "/" + name;
        EXPECT_TRUE(testsupport::writeBytes(path, text));
        QFile::setPermissions(path, executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                               : QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    void UseDecoder(const QString& path)
    {
        PictureDecoderProgramHook = [path] { return path; };
    }
    QString dir;
};

// Whether the process pid has ended (gone, or a zombie not yet waited for).
bool ProcessGone(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray fields = stat.readAll();
    const qsizetype name = fields.lastIndexOf(')');
    return name < 0 || fields.mid(name + 2, 1) == "Z";
}

// The lines of a stand-in that reads its request and sets $1..$4 to the bytes
// of the request's number, which its answer must repeat.
const QByteArray kReadRequest = "set -- $(head -c 32 | od -An -tu1 -j24 -N4)\n";
// The shell's words that print the request's number, read as above.
const QByteArray kRepeatNumber = "printf \"$(printf '\\\\%03o' \"$@\")\"";

// Every byte as an octal escape of printf's format.
QByteArray Octal(const QByteArray& bytes)
{
    QByteArray format;
    for (const char c : bytes)
        format += QByteArray("\\") + QByteArray::number(quint8(c), 8).rightJustified(3, '0');
    return format;
}

// A stand-in that reads its request, answers this header (its last answer: it
// ends after it) with the request's number and then so many zero bytes.
QByteArray AnswerScript(int outcome, qint64 width, qint64 height, int type, int bpp, qint64 pitch, int colours,
                        int transparent, qint64 payload)
{
    QByteArray header = "OVXPIC1\n";
    for (const qint64 v : {qint64(outcome), width, height, qint64(type), qint64(bpp), pitch, qint64(colours),
                           qint64(transparent)}) {
        const quint32 u = quint32(qint32(v));
        for (int b = 0; b < 4; ++b)
            header += char((u >> (8 * b)) & 0xFF);
    }
    return "#!/bin/sh\n" + kReadRequest + "printf '" + Octal(header) + "'\n" + kRepeatNumber + "\nhead -c " +
           QByteArray::number(payload) + " /dev/zero\n";
}

// A whole answer of a decoder that serves on, of a 24 x 16 picture of one
// colour, as the real decoder sends it: the header before the request's
// number, and the rows after it.
QByteArray ServingHeader()
{
    QByteArray a = "OVXPIC2\n";
    for (const qint32 v : {qint32(DecodeOutcome::Picture), 24, 16, qint32(FIT_BITMAP), 24, 72, 0, 0})
        for (int b = 0; b < 4; ++b)
            a += char((quint32(v) >> (8 * b)) & 0xFF);
    return a;
}
QByteArray ServingRows(QColor colour)
{
    QByteArray a;
    for (int i = 0; i < 24 * 16; ++i) {
        a += char(colour.blue());
        a += char(colour.green());
        a += char(colour.red());
    }
    return a;
}

// The colour of a read picture's top-left pixel.
QColor FirstPixel(Dib dib)
{
    const BYTE* p = FreeImage_GetScanLine(dib, DibHeight(dib) - 1);
    return QColor(p[FI_RGBA_RED], p[FI_RGBA_GREEN], p[FI_RGBA_BLUE]);
}

constexpr int kPicture = int(DecodeOutcome::Picture), kTooLarge = int(DecodeOutcome::TooLarge),
              kNoMemory = int(DecodeOutcome::NoMemory);

TEST_F(DecoderAnswerTest, AnAnswerUnlikeTheHeaderOrTheBitmapsTheDecoderSendsIsRefused)
{
    constexpr DecodeOutcome kOutOfRules = DecodeOutcome::DecoderOutOfRules;
    const struct {
        const char* what;
        QByteArray script;
        DecodeOutcome outcome;
        AnswerBreach breach = AnswerBreach::None;
    } cases[] = {
        {"the header's size, a sound 24-bit bitmap", AnswerScript(kPicture, 24, 16, FIT_BITMAP, 24, 72, 0, 0, 72 * 16),
         DecodeOutcome::Picture},
        {"another size", AnswerScript(kPicture, 20, 10, FIT_BITMAP, 24, 60, 0, 0, 60 * 10), kOutOfRules,
         AnswerBreach::Size},
        {"a float bitmap", AnswerScript(kPicture, 24, 16, FIT_RGBF, 96, 288, 0, 0, 288 * 16), kOutOfRules,
         AnswerBreach::Unlike},
        {"a lying pitch", AnswerScript(kPicture, 24, 16, FIT_BITMAP, 24, qint64(1) << 30, 0, 0, 0), kOutOfRules,
         AnswerBreach::Unlike},
        {"a lying depth", AnswerScript(kPicture, 24, 16, FIT_BITMAP, 128, 384, 0, 0, 384 * 16), kOutOfRules,
         AnswerBreach::Unlike},
        {"a colour table its depth has not", AnswerScript(kPicture, 24, 16, FIT_BITMAP, 24, 72, 256, 0, 1024 + 72 * 16),
         kOutOfRules, AnswerBreach::Unlike},
        {"a negative size", AnswerScript(kPicture, -5, 2000000000, FIT_BITMAP, 24, 72, 0, 0, 0), kOutOfRules,
         AnswerBreach::Size},
        {"too large at a size no header gave", AnswerScript(kTooLarge, -5, 2000000000, 0, 0, 0, 0, 0, 0),
         DecodeOutcome::Unreadable},
        // The decoder ran out of its allowance: too large to decode, at the header's size.
        {"no memory for a bitmap the program holds", AnswerScript(kNoMemory, -5, 2000000000, 0, 0, 0, 0, 0, 0),
         DecodeOutcome::TooLarge},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UseDecoder(StandIn(QStringLiteral("standin%1").arg(++n), c.script));
        ClearPrompts();
        const DecodedPicture d = ReadPictureHere(kPng, {.decoderOnly = true});
        EXPECT_EQ(d.outcome, c.outcome);
        EXPECT_EQ(d.breach, c.breach);
        if (c.outcome == DecodeOutcome::Picture) {
            EXPECT_EQ(DibWidth(d.dib), 24);
            EXPECT_EQ(DibHeight(d.dib), 16);
        } else {
            EXPECT_EQ(d.dib, nullptr);
        }
        FreeDib(d.dib);
        // As the user opens it: a refusal says the file cannot be read (or, for
        // a decoder out of its allowance, too large at the header's size; for
        // one out of its rules, how), never a size or a want of memory the
        // answer made up.
        PicDoc* w = OpenPicture(kPng, 0, false);
        if (c.outcome == DecodeOutcome::Picture) {
            ASSERT_TRUE(w);
            EXPECT_EQ(DibWidth(w->dib), 24);
            EXPECT_TRUE(PromptTexts().isEmpty()) << PromptTexts().join('|').toStdString();
        } else {
            EXPECT_FALSE(w);
            EXPECT_EQ(PromptTexts(), QStringList{c.outcome == DecodeOutcome::TooLarge ? PictureTooLargeToDecodeText(kPng, 24, 16)
                                                 : c.outcome == kOutOfRules ? PictureReaderOutOfRulesText(kPng, c.breach)
                                                                            : "Не вдається прочитати зображення\r\n" + kPng});
        }
        delete w;
    }
}

// A file whose size the program may not read from its header (JPEG 2000):
// the decoder's "too large" stands only then, told without a size, since no
// header of ours gave one (with a header size of ours, the two differ: the file
// cannot be read); its "no memory" is a picture too large to decode at the
// header's size, or, with no header size of ours, a file that cannot be read.
TEST_F(DecoderAnswerTest, ARefusalOfAFileWithoutAHeaderSizeTellsNoSize)
{
    if (!testsupport::haveTool("convert"))
        GTEST_SKIP() << "ImageMagick convert is not installed";
    const QString jp2 = dir + "/whole.jp2";
    int code = -1;
    testsupport::runProgram("convert", {kPng, jp2}, &code);
    ASSERT_EQ(code, 0);
    const bool headerRead = PictureFileSize(jp2).isValid();

    UseDecoder(StandIn("toolarge", AnswerScript(kTooLarge, -5, 2000000000, 0, 0, 0, 0, 0, 0)));
    bool reported = false;
    EXPECT_EQ(ReadPictureForUser(jp2, &reported), nullptr);
    EXPECT_EQ(reported, !headerRead);
    EXPECT_EQ(PromptTexts(), headerRead ? QStringList() : QStringList{PictureTooLargeText(jp2)});

    ClearPrompts();
    UseDecoder(StandIn("nomemory", AnswerScript(kNoMemory, -5, 2000000000, 0, 0, 0, 0, 0, 0)));
    EXPECT_EQ(ReadPictureForUser(jp2, &reported), nullptr);
    EXPECT_EQ(reported, headerRead);
    EXPECT_EQ(PromptTexts(), headerRead ? QStringList{PictureTooLargeToDecodeText(jp2, 24, 16)} : QStringList());
}

// A decoder that makes no progress (it uses no processor time and sends
// nothing) is ended once the stall time has passed, not before, and the read
// is told as ended for time, never as a damaged file; a stop ends the wait at
// once.
TEST_F(DecoderAnswerTest, ADecoderThatMakesNoProgressIsEndedForTimeAndToldSo)
{
    constexpr int kStallMs = 400;
    PictureDecoderStallMs = kStallMs;
    const QString silent = StandIn("silent", "#!/bin/sh\nexec sleep 1000\n");
    UseDecoder(silent);
    QElapsedTimer clock;
    clock.start();
    const DecodedPicture d = ReadPictureHere(kPng, {.decoderOnly = true});
    const qint64 ms = clock.elapsed();
    EXPECT_EQ(d.outcome, DecodeOutcome::TimedOut);
    EXPECT_EQ(d.dib, nullptr);
    EXPECT_EQ(d.size, QSize(24, 16));
    EXPECT_GE(ms, kStallMs) << "ended by the stall time, not before";

    // As the user opens it: the end for time in its own words.
    PicDoc* w = OpenPicture(kPng, 0, false);
    EXPECT_FALSE(w);
    EXPECT_EQ(PromptTexts(), QStringList{PictureReadTimedOutText(kPng)});
    EXPECT_FALSE(PictureReadTimedOutText(kPng).contains("Не вдається прочитати"));

    // One that works (it spins until the test lets it answer, three stall
    // times later) is not ended: only a decoder without progress is. It
    // spins from its start to its answer, which a process of its own reads
    // the request for and writes down meanwhile: the stand-in never sleeps on
    // another process, however long a busy machine takes to start one.
    const QByteArray flag = (dir + "/answer-now").toUtf8(), ready = (dir + "/answer").toUtf8();
    const QByteArray answer = AnswerScript(kPicture, 24, 16, FIT_BITMAP, 24, 72, 0, 0, 72 * 16);
    const QByteArray writeAnswer = answer.mid(QByteArray("#!/bin/sh\n").size() + kReadRequest.size());
    UseDecoder(StandIn("working", "#!/bin/sh\nexec 3<&0\n(\n" + kReadRequest + "{\n" + writeAnswer + "} > '" + ready +
                                      ".part' && mv '" + ready + ".part' '" + ready + "'\n) <&3 &\n" +
                                      "while [ ! -e '" + flag + "' ] || [ ! -e '" + ready + "' ]; do :; done\n" +
                                      "exec cat '" + ready + "'\n"));
    // How long it works is the scenario itself: three stall times, which a
    // busy machine can only make longer, never shorter.
    static constexpr int kWorksForMs = 3 * kStallMs;
    std::thread letter([&flag] {
        std::this_thread::sleep_for(std::chrono::milliseconds(kWorksForMs));
        testsupport::writeBytes(QString::fromUtf8(flag), "now");
    });
    clock.restart();
    const DecodedPicture worked = ReadPictureHere(kPng, {.decoderOnly = true});
    letter.join();
    EXPECT_EQ(worked.outcome, DecodeOutcome::Picture);
    EXPECT_GE(clock.elapsed(), kWorksForMs);
    FreeDib(worked.dib);
    PictureDecoderStallMs = kDecoderStallMs;

    // A stop asked for from another thread, once the decoder has the
    // request, ends the wait at once, as Stopped: the stall time is an hour
    // here, so that only the stop can end it, however busy the machine.
    constexpr int kLongStallMs = 3'600'000;
    PictureDecoderStallMs = kLongStallMs;
    const QString asked = dir + "/asked";
    EndIdlePictureDecoders();
    UseDecoder(StandIn("listening", "#!/bin/sh\n" + kReadRequest + ": > '" + QFile::encodeName(asked) +
                                        "'\nexec sleep 1000\n"));
    DecodeStop stop;
    std::thread stopper([&stop, &asked] {
        // A generous bound: reached only when no request ever comes.
        for (int i = 0; i < 6000 && !QFileInfo::exists(asked); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stop.Request();
    });
    clock.restart();
    const DecodedPicture stopped = ReadPictureHere(kPng, {.stop = &stop, .decoderOnly = true});
    stopper.join();
    EXPECT_TRUE(QFileInfo::exists(asked)) << "the decoder was never asked";
    EXPECT_EQ(stopped.outcome, DecodeOutcome::Stopped);
    EXPECT_LT(clock.elapsed(), kLongStallMs);
}

// A decoder whose answer keeps coming within its grace (the stall time from
// the answer's first byte) is never ended for time: a stand-in that passes the
// real decoder's answer on 150 bytes at a time, each a while after the last,
// gives the picture, attended or unattended (an unattended read's cap counts
// only the time no answer came). One whose answer stops part-way is ended once
// the grace has passed with its bytes below their floor, as out of its rules.
// The stand-ins run the real decoder beneath them (its start on a busy machine
// is their progress) and never end by themselves while a read watches them:
// the read ends them, with all they started.
TEST_F(DecoderAnswerTest, ADecoderWhoseAnswerKeepsComingIsNeverEndedForTime)
{
    const QString real = PictureDecoderProgram();
    ASSERT_FALSE(real.isEmpty());
    // Grace enough for the whole slow answer (it sleeps 0.3 s between its
    // chunks: a few seconds in all), however busy the machine; the answer that
    // stops part-way is ended at a grace of its own.
    constexpr int kGraceMs = 600'000, kStallMs = 2000;
    PictureDecoderStallMs = kGraceMs;
    // stopAfter: the chunks passed on before it says nothing more, until it is
    // ended (0: all); bytes: a chunk's size.
    const auto trickle = [&](const char* name, int stopAfter, int bytes = 150) {
        const QByteArray chunk = (dir + "/" + name + ".chunk").toUtf8();
        const QByteArray stop = stopAfter > 0 ? "  n=$((n+1)); [ $n -ge " + QByteArray::number(stopAfter) +
                                                    " ] && exec sleep 600\n"
                                              : QByteArray();
        return StandIn(name, "#!/bin/sh\nn=0\n'" + QFile::encodeName(real) + "' \"$@\" | while dd bs=" +
                                 QByteArray::number(bytes) + " count=1 of='" + chunk + "' 2>/dev/null && [ -s '" +
                                 chunk + "' ]; do\n  cat '" + chunk + "'\n" + stop + "  sleep 0.3\ndone\n");
    };
    UseDecoder(trickle("slow", 0));
    QElapsedTimer clock;
    clock.start();
    const DecodedPicture d = ReadPictureHere(kPng, {.decoderOnly = true});
    EXPECT_EQ(d.outcome, DecodeOutcome::Picture);
    EXPECT_EQ(d.size, QSize(24, 16));
    EXPECT_GT(clock.elapsed(), kStallMs) << "the answer came in faster than it trickles: nothing was shown";
    FreeDib(d.dib);
    EndIdlePictureDecoders();

    PictureDecoderStallMs = kStallMs;
    UseDecoder(trickle("stops", 2));
    clock.restart();
    const DecodedPicture stopped = ReadPictureHere(kPng, {.decoderOnly = true});
    EXPECT_EQ(stopped.outcome, DecodeOutcome::DecoderOutOfRules);
    EXPECT_EQ(stopped.breach, AnswerBreach::Trickle);
    EXPECT_GE(clock.elapsed(), kStallMs);
    PictureDecoderStallMs = kGraceMs;

    // Unattended, with a cap shorter than the whole answer takes (a cap the
    // real decoder's start on a busy machine stays within): an answer that
    // keeps coming is read whole; a decoder that works on (it spins) and never
    // answers is ended at the cap, though it makes progress.
    const DecodeLimits limits = DecodeLimitsFor(QSize(24, 16), QFileInfo(kPng).size(), 8);
    const DecodeExpected capped{.size = QSize(24, 16), .capMs = 4000};
    UseDecoder(trickle("slower", 0, 60));
    clock.restart();
    const DecodedPicture unattended = DecodePictureInChild(kPng, limits, nullptr, capped);
    EXPECT_EQ(unattended.outcome, DecodeOutcome::Picture);
    EXPECT_EQ(unattended.breach, AnswerBreach::None);
    EXPECT_GT(clock.elapsed(), capped.capMs + 2000);
    FreeDib(unattended.dib);
    EndIdlePictureDecoders();

    UseDecoder(StandIn("spins", "#!/bin/sh\nwhile :; do :; done\n"));
    clock.restart();
    EXPECT_EQ(DecodePictureInChild(kPng, limits, nullptr, capped).outcome, DecodeOutcome::TimedOut);
    EXPECT_GE(clock.elapsed(), capped.capMs);
    EndIdlePictureDecoders();

    // As a person opens a picture, attended and inside a long operation
    // (unattended): the real decoder, its output passed on in blocks of 300
    // bytes (head -c 300) by a process beside it, the last block held until
    // the decoder's output ends, as a wrapper that buffers its output holds
    // it. The decoder told to serve no more when the answer went quiet ends,
    // and the rest comes: a 40 x 30 PPM opens, never ended for time. The
    // process the read watches is the decoder itself (the wrapper's shell
    // becomes it), so that its start on a busy machine is its own progress,
    // counted in its processor time; the blocks pass on as they come.
    QImage ppm(40, 30, QImage::Format_RGB32);
    ppm.fill(QColor(200, 10, 10));
    const QString ppmPath = dir + "/small.ppm";
    ASSERT_TRUE(ppm.save(ppmPath, "PPM"));
    const QByteArray block = (dir + "/block").toUtf8(), fifo = (dir + "/blocks.fifo").toUtf8();
    UseDecoder(StandIn("blocks", "#!/bin/sh\nrm -f '" + fifo + "'\nmkfifo '" + fifo + "' || exit 1\n" +
                                     "while head -c 300 > '" + block + "' && [ -s '" + block + "' ]; do cat '" +
                                     block + "'; done < '" + fifo + "' &\nexec '" + QFile::encodeName(real) +
                                     "' \"$@\" > '" + fifo + "'\n"));
    // The answer's last block comes once the read has gone quiet for half the
    // stall time, well within the grace of its hand-over.
    constexpr int kBlocksStallMs = 4000;
    PictureDecoderStallMs = kBlocksStallMs;
    for (const bool unattended : {false, true}) {
        SCOPED_TRACE(unattended ? "inside a long operation" : "attended");
        ClearPrompts();
        std::optional<OperationScope> operation;
        if (unattended)
            operation.emplace(OperationCode::MergePictures);
        ASSERT_EQ(ReadingForUser(), unattended ? DecodeReading::Unattended : DecodeReading::Attended);
        clock.restart();
        PicDoc* w = OpenPicture(ppmPath, 0, false);
        ASSERT_TRUE(w) << PromptTexts().join(" | ").toStdString();
        EXPECT_EQ(QSize(DibWidth(w->dib), DibHeight(w->dib)), QSize(40, 30));
        EXPECT_EQ(FirstPixel(w->dib), QColor(200, 10, 10));
        EXPECT_GT(clock.elapsed(), kBlocksStallMs / 2) << "the answer came whole before the read went quiet";
        EXPECT_TRUE(PromptTexts().isEmpty()) << PromptTexts().join(" | ").toStdString();
        delete w;
        EndIdlePictureDecoders();
    }
}

// A decoder that is not there, not executable, no program, or that cannot run
// (the system's loader ends it with 127 when its libraries are missing): one
// message that names the program's picture reader and how to have it back,
// never a damaged picture.
TEST_F(DecoderAnswerTest, AMissingOrBrokenDecoderIsNamedOnce)
{
    const struct {
        const char* what;
        QString program;
    } cases[] = {
        {"missing", dir + "/none/ovxpicdecode"},
        {"not executable", StandIn("plain", "#!/bin/sh\nexit 0\n", false)},
        {"no program", StandIn("text", "this is no program\n")},
        {"its libraries missing", StandIn("noloader", "#!/bin/sh\nexit 127\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UseDecoder(c.program);
        EXPECT_EQ(ReadPictureHere(kPng, {.decoderOnly = true}).outcome, DecodeOutcome::NoDecoder);
        ClearPrompts();
        bool reported = false;
        EXPECT_EQ(ReadPictureForUser(kPng, &reported), nullptr);
        EXPECT_TRUE(reported);
        EXPECT_EQ(PromptTexts(), QStringList{PictureReaderMissingText()});
        ClearPrompts();
        EXPECT_FALSE(OpenPicture(kPng, 0, false));
        EXPECT_EQ(PromptTexts(), QStringList{PictureReaderMissingText()}) << "not followed by a damaged picture";
    }
    EXPECT_TRUE(PictureReaderMissingText().contains("ovxpicdecode"));
}

// A decoder stopped from outside before its answer is whole (killed, hung up: a
// signal the program did not send) is told as a stopped reader, never as a
// picture it could not read; one that crashes on the file is told as the
// crash it is. Either way
// the next picture opens, with a new decoder.
TEST_F(DecoderAnswerTest, ADecoderStoppedPartWayIsToldSoAndTheNextPictureOpens)
{
    // The answer of a 24 x 16 picture cut at 500 of its 1152 bitmap bytes.
    const QByteArray partWay = AnswerScript(kPicture, 24, 16, FIT_BITMAP, 24, 72, 0, 0, 500) + "ulimit -c 0\n";
    const struct {
        const char* what;
        QByteArray script;
        DecodeOutcome outcome;
        QString said;
    } cases[] = {
        {"killed before it answers", "#!/bin/sh\n" + kReadRequest + "kill -KILL $$\n", DecodeOutcome::DecoderKilled,
         PictureReaderStoppedText(kPng)},
        {"killed part-way", partWay + "kill -KILL $$\n", DecodeOutcome::DecoderKilled, PictureReaderStoppedText(kPng)},
        {"ended part-way", partWay + "kill -TERM $$\n", DecodeOutcome::DecoderKilled, PictureReaderStoppedText(kPng)},
        {"crashed part-way", partWay + "kill -SEGV $$\n", DecodeOutcome::Unreadable,
         PictureReaderFailedText(kPng, SIGSEGV)},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UseDecoder(StandIn(QStringLiteral("stopped%1").arg(++n), c.script));
        EndIdlePictureDecoders();
        const DecodedPicture d = ReadPictureHere(kPng, {.decoderOnly = true});
        EXPECT_EQ(d.outcome, c.outcome);
        EXPECT_EQ(d.dib, nullptr);
        ClearPrompts();
        EXPECT_FALSE(OpenPicture(kPng, 0, false));
        EXPECT_EQ(PromptTexts(), QStringList{c.said});
        // The next picture, with the program's own decoder.
        PictureDecoderProgramHook = nullptr;
        ClearPrompts();
        PicDoc* w = OpenPicture(kPng, 0, false);
        ASSERT_TRUE(w);
        EXPECT_EQ(DibWidth(w->dib), 24);
        EXPECT_TRUE(PromptTexts().isEmpty());
        delete w;
    }
    EXPECT_FALSE(PictureReaderStoppedText(kPng).contains("Не вдається прочитати"));
}

// A long operation that reads picture after picture (a merge of map tiles) is
// told once and ends with the reason on its status line.
TEST_F(DecoderAnswerTest, AMissingDecoderEndsALoopOverPicturesWithOneMessage)
{
    UseDecoder(dir + "/none/ovxpicdecode");
    int read = 0;
    {
        OperationScope op(OperationCode::MergePictures);
        for (int tile = 0; tile < 3 && RunLevel > 0; ++tile) {
            PixelArray pixels;
            EXPECT_FALSE(LoadImageToPixels(kPng, pixels));
            ++read;
        }
    }
    EXPECT_EQ(read, 1);
    EXPECT_EQ(PromptTexts(), QStringList{PictureReaderMissingText()});
    EXPECT_EQ(StatusText, QString(PictureReaderMissingText()).replace("\r\n", " "));
}

// Each answer must repeat the number of the request it answers, and nothing
// may follow a whole answer: an answer out of turn is a refusal, and a decoder
// that said something no request asked for is ended, never asked again, so
// that its stale answer is never taken for the next picture.
TEST_F(DecoderAnswerTest, AnAnswerOutOfTurnIsRefusedAndNeverTakenForTheNextPicture)
{
    ASSERT_TRUE(testsupport::writeBytes(dir + "/head", ServingHeader()));
    ASSERT_TRUE(testsupport::writeBytes(dir + "/blue", ServingRows(Qt::blue)));
    ASSERT_TRUE(testsupport::writeBytes(dir + "/green", ServingRows(Qt::green)));
    const QByteArray start = "#!/bin/sh\ncd '" + dir.toUtf8() + "'\n" + kReadRequest;
    const QByteArray blue = "cat head\n" + kRepeatNumber + "\ncat blue\n";
    // An answer to a request of another number (or to one not yet sent).
    const QByteArray green = "cat head\nprintf '\\001\\002\\003\\004'\ncat green\n";
    const struct {
        const char* what;
        QByteArray script;
        bool firstWhole;   // the first picture comes (blue)
    } cases[] = {
        {"the request answered with another number", start + green + "exec sleep 600\n", false},
        // It says who it is, and leaves a mark once its second answer is written
        // (unless it is ended for that answer first).
        {"a second answer after a while",
         start + "echo $$ > first.pid\n" + blue + "sleep 0.3\n" + green + ": > second\nexec sleep 600\n", true},
        {"a second answer at once", start + blue + green + "exec sleep 600\n", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UseDecoder(StandIn(QStringLiteral("answers%1").arg(++n), c.script));
        EndIdlePictureDecoders();
        for (int read = 0; read < 3; ++read) {
            const DecodedPicture d = ReadPictureHere(kPng, {.decoderOnly = true});
            if (read == 0 && c.firstWhole) {
                EXPECT_EQ(d.outcome, DecodeOutcome::Picture);
                // Its second answer is there before the next picture is asked:
                // written, or already seen and the decoder ended for it.
                const int first = testsupport::readBytes(dir + "/first.pid").trimmed().toInt();
                ASSERT_GT(first, 0);
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] { return QFileInfo::exists(dir + "/second") || ProcessGone(pid_t(first)); }, 60000));
            }
            // Never the green answer no request asked for: the blue picture
            // (from a new decoder), or a refusal.
            if (d.outcome == DecodeOutcome::Picture)
                EXPECT_EQ(FirstPixel(d.dib), QColor(Qt::blue));
            else
                EXPECT_EQ(d.outcome, DecodeOutcome::DecoderOutOfRules);
            FreeDib(d.dib);
        }
    }
    EndIdlePictureDecoders();
}

}  // namespace
