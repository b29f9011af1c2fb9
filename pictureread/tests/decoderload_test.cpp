// Pictures read while the machine is busy with other work: whole pictures of
// every format open whole while spinning threads share the decoder's one
// processor core (the test makes the contention itself), the processor limit
// leaves the slowest decoders measured here room to spare, and one decoder
// serves a run of pictures until a file it refuses ends it.
#include "pictureformats/dib.h"
#include "pictureread/libraryread.h"
#include "pictureread/readpicture.h"
#include "pictureformats/formats.h"
#include "pictureread/picturedecoder.h"
#include "testing/busycore.h"
#include "testing/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace {

const QString kData = QStringLiteral(OVX_TEST_DATA_DIR "/hostile/");

// The decoders this process has started and not yet waited for.
// The program's decoders that are running (Z: those that have ended and were
// not waited for).
std::vector<pid_t> Decoders(char state = 0)
{
    std::vector<pid_t> out;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        const QByteArray stat = testsupport::readBytes(QStringLiteral("/proc/%1/stat").arg(pid));
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0 || !stat.mid(stat.indexOf('(') + 1, close - stat.indexOf('(') - 1).startsWith("ovxpicdecode"))
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        const bool ended = fields.value(0) == "Z";
        if ((state == 'Z') == ended && fields.value(1).toInt() == ::getpid())
            out.push_back(pid);
    }
    return out;
}

// The picture as the library reads it in this process, as pixels.
bool InProcess(const QString& path, PixelArray& pixels)
{
    Dib dib = LoadDibFromFile(path);
    const bool ok = dib && DibToPixels(dib, pixels, false);
    FreeDib(dib);
    return ok;
}

class DecoderLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testsupport::scratchDir();
        EndIdlePictureDecoders();
    }
    void TearDown() override
    {
        PictureDecoderIdleMs = kDecoderIdleMs;
        EndIdlePictureDecoders();
    }
    // A picture ImageMagick writes from its plasma and noise; empty when it cannot.
    QString Written(const QString& name, const QStringList& options)
    {
        if (!testsupport::haveTool("convert"))
            return {};
        const QString path = dir + "/" + name;
        int code = -1;
        testsupport::runProgram("convert", QStringList{"-seed", "7"} + options + QStringList{path}, &code);
        return code == 0 && QFile::exists(path) ? path : QString();
    }
    // Several such pictures, their ImageMagick runs started together and waited
    // for together; an empty path for each it could not write.
    QStringList WrittenTogether(const std::vector<std::pair<QString, QStringList>>& pictures)
    {
        QStringList paths;
        if (!testsupport::haveTool("convert")) {
            for (size_t k = 0; k < pictures.size(); ++k)
                paths << QString();
            return paths;
        }
        std::vector<std::unique_ptr<QProcess>> runs;
        for (const auto& [name, options] : pictures) {
            paths << dir + "/" + name;
            runs.push_back(std::make_unique<QProcess>());
            runs.back()->setProcessChannelMode(QProcess::ForwardedChannels);
            runs.back()->start("convert", QStringList{"-seed", "7"} + options + QStringList{paths.last()});
        }
        for (size_t k = 0; k < runs.size(); ++k) {
            QProcess& run = *runs[k];
            const bool written = run.waitForFinished(120000) && run.exitStatus() == QProcess::NormalExit &&
                                 run.exitCode() == 0 && QFile::exists(paths[qsizetype(k)]);
            if (!written)
                paths[qsizetype(k)].clear();
        }
        return paths;
    }
    QString dir;
};

// Every format's whole file, and a JPEG 2000 whose decoder needs a second of
// processor time, through the decoder while three threads spin on its core:
// each opens, pixel for pixel as the library reads it in this process. (A
// wall-clock deadline from the file's work ended the JPEG 2000 on a busy
// machine: the decoder got a quarter of the time it counted on.)
TEST_F(DecoderLoadTest, WholePicturesOpenWhileBusyThreadsShareTheDecodersCore)
{
    QStringList files;
    for (const char* f : {"rgb.psd", "rgb.xbm", "rgb.dds", "rgb.ras", "palette.ras", "rgb.ico", "rgb.pict",
                          "rgb.png", "rgb.xpm", "rgb.jpg", "progressive.jpg", "jpeg.tif", "rgb.jp2", "rgb.j2k",
                          "rgb-tiles.j2k", "rgb-tiles.jp2", "grad.j2k", "grad.jp2", "rgb.hdr"})
        files << kData + f;
    const QString jp2 = Written("large.jp2", {"-size", "1000x750", "plasma:fractal", "-attenuate", "0.3", "+noise",
                                              "Gaussian"});
    if (!jp2.isEmpty())
        files << jp2;

    testsupport::BusyCore busy(3);
    ASSERT_TRUE(busy.Pinned());
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        PixelArray expected, got;
        ASSERT_TRUE(InProcess(path, expected));
        const DecodedPicture d = ReadPictureHere(path, {.reading = DecodeReading::Unattended, .decoderOnly = true});
        ASSERT_EQ(d.outcome, DecodeOutcome::Picture);
        ASSERT_TRUE(DibToPixels(d.dib, got, false));
        FreeDib(d.dib);
        EXPECT_EQ(got.width, expected.width);
        EXPECT_EQ(got.height, expected.height);
        EXPECT_TRUE(got.data == expected.data) << "the pixels differ from the library's own reading";
    }
}

// Pictures read whole one after another on one thread, larger and smaller in
// turn (a file of memory holds each for the decoder, used again for the next):
// each comes as the library reads it, never with bytes of the one before.
TEST_F(DecoderLoadTest, PicturesOfEverySizeOneAfterAnotherComeAsTheirFilesHoldThem)
{
    struct Sides {
        int width, height;
    };
    const Sides sides[] = {{400, 300}, {9, 7}, {600, 500}, {400, 300}, {1, 1}, {9, 7}};
    for (size_t k = 0; k < std::size(sides); ++k) {
        const auto [w, h] = sides[k];
        QImage image(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixel(x, y, qRgb((x * 7 + int(k) * 40) & 255, (y * 5) & 255, (x ^ y) & 255));
        const QString path = dir + QStringLiteral("/turn%1.bmp").arg(k);
        ASSERT_TRUE(image.save(path, "BMP"));
        SCOPED_TRACE(path.toStdString());
        PixelArray expected, got;
        ASSERT_TRUE(InProcess(path, expected));
        const DecodedPicture d = ReadPictureHere(path, {.decoderOnly = true});
        ASSERT_EQ(d.outcome, DecodeOutcome::Picture);
        ASSERT_TRUE(DibToPixels(d.dib, got, false));
        FreeDib(d.dib);
        EXPECT_EQ(got.width, w);
        EXPECT_EQ(got.height, h);
        EXPECT_TRUE(got.data == expected.data) << "the pixels differ from the library's own reading";
    }
}

// The processor time the program gives a file is several times what its
// decoder takes here, measured in the same run on the slowest decoders of
// their kinds (a whole file never meets the limit).
TEST_F(DecoderLoadTest, TheProcessorLimitLeavesTheSlowestDecodersRoomToSpare)
{
    const QStringList noisy{"-size", "1600x1200", "plasma:fractal", "-attenuate", "0.3", "+noise", "Gaussian"};
    const struct {
        const char* name;
        QStringList options;
    } cases[] = {
        {"slow.jp2", noisy},
        {"slow.png", noisy + QStringList{"-depth", "16", "-alpha", "on", "-interlace", "PNG"}},
        {"slow.jpg", noisy + QStringList{"-interlace", "Plane", "-quality", "95"}},
        {"slow.webp", noisy + QStringList{"-define", "webp:lossless=true"}},
    };
    std::vector<std::pair<QString, QStringList>> pictures;
    for (const auto& c : cases)
        pictures.emplace_back(c.name, c.options);
    const QStringList paths = WrittenTogether(pictures);
    for (size_t k = 0; k < std::size(cases); ++k) {
        const auto& c = cases[k];
        SCOPED_TRACE(c.name);
        const QString& path = paths[qsizetype(k)];
        if (path.isEmpty())
            GTEST_SKIP() << "ImageMagick cannot write " << c.name;
        timespec start{}, end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        PixelArray pixels;
        ASSERT_TRUE(InProcess(path, pixels));
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        const double took = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(QFile::encodeName(path).constData(), 16);
        const DecodeLimits limits = DecodeLimitsFor(QSize(1600, 1200), f.size(), DecodingBytesPerPixel(fif, f),
                                                    DecodesSlowly(fif));
        EXPECT_GE(limits.cpuSeconds, 3 * took) << "decoded in " << took << " s of processor time";
    }
}

// One decoder serves picture after picture; a file it refuses (this cut PSD
// once crashed the library's reader, and is now refused before the library
// reads it) ends it; one that served its share leaves the next to
// one started ahead, and no decoder is left behind. (A decoder that crashes
// leaves the next picture to a new one: the stand-in's crash in the hand-over
// tests.)
TEST_F(DecoderLoadTest, OneDecoderServesARunOfPicturesAndARefusalEndsIt)
{
    ASSERT_FALSE(PictureDecoderProgram().isEmpty()) << "ovxpicdecode is built beside the programs";
    // No decoder here ends for waiting, however long a busy machine makes the
    // run: the decoders counted are the ones the run's own rules start.
    PictureDecoderIdleMs = 3'600'000;
    EndIdlePictureDecoders();
    std::vector<pid_t> first;
    for (int i = 0; i < 20; ++i) {
        const DecodedPicture d = ReadPictureHere(kData + "rgb.png", {.decoderOnly = true});
        ASSERT_EQ(d.outcome, DecodeOutcome::Picture);
        FreeDib(d.dib);
        const std::vector<pid_t> now = Decoders();
        if (first.empty()) {
            ASSERT_EQ(now.size(), 1u);
            first = now;
        }
        // The one serving, and from its 16th picture on its replacement.
        EXPECT_EQ(now.size(), i < 15 ? 1u : 2u) << "picture " << i;
        EXPECT_NE(std::find(now.begin(), now.end(), first[0]), now.end()) << "a new decoder for picture " << i;
    }
    const DecodedPicture refused = DecodePictureInChild(kData + "cut.psd", {qint64(512) << 20, 10});
    EXPECT_EQ(refused.outcome, DecodeOutcome::Damaged);
    const std::vector<pid_t> left = Decoders();
    EXPECT_EQ(std::find(left.begin(), left.end(), first[0]), left.end()) << "the decoder that refused the file serves on";
    // With the idle ones ended, the next picture has a new decoder.
    EndIdlePictureDecoders();
    const DecodedPicture after = ReadPictureHere(kData + "rgb.png", {.decoderOnly = true});
    ASSERT_EQ(after.outcome, DecodeOutcome::Picture);
    FreeDib(after.dib);
    const std::vector<pid_t> next = Decoders();
    ASSERT_EQ(next.size(), 1u);
    EXPECT_NE(next, first);
    // A decoder serves 256 pictures (more while its replacement, started early
    // in them, is not ready yet); the replacement, started ahead, serves next.
    const auto alive = [](pid_t pid) {
        const std::vector<pid_t> now = Decoders();
        return std::find(now.begin(), now.end(), pid) != now.end();
    };
    // Every decoder seen beside it from its 100th picture on, while it serves.
    std::vector<pid_t> during;
    int reads = 1;
    for (; reads < 2 * 256 && alive(next[0]); ++reads) {
        const DecodedPicture d = ReadPictureHere(kData + "rgb.png", {.decoderOnly = true});
        ASSERT_EQ(d.outcome, DecodeOutcome::Picture);
        FreeDib(d.dib);
        if (reads >= 100 && alive(next[0]))
            for (const pid_t pid : Decoders())
                if (std::find(during.begin(), during.end(), pid) == during.end())
                    during.push_back(pid);
    }
    EXPECT_GE(reads, 256);
    const std::vector<pid_t> successor = Decoders();
    ASSERT_EQ(successor.size(), 1u);
    EXPECT_NE(successor, next);
    EXPECT_NE(std::find(during.begin(), during.end(), successor[0]), during.end()) << "not started ahead";
    const DecodedPicture served = ReadPictureHere(kData + "rgb.png", {.decoderOnly = true});
    ASSERT_EQ(served.outcome, DecodeOutcome::Picture);
    FreeDib(served.dib);
    EXPECT_EQ(Decoders(), successor);
    // The one it replaced was not waited for as it was told to end: it is at
    // a later picture, and no ended decoder is left unwaited.
    QElapsedTimer clock;   // a generous bound, reached only when one is never waited for
    clock.start();
    while (!Decoders('Z').empty() && clock.elapsed() < 60000) {
        QThread::msleep(20);
        const DecodedPicture later = ReadPictureHere(kData + "rgb.png", {.decoderOnly = true});
        ASSERT_EQ(later.outcome, DecodeOutcome::Picture);
        FreeDib(later.dib);
    }
    EXPECT_TRUE(Decoders('Z').empty());
    EXPECT_EQ(Decoders(), successor);
    EndIdlePictureDecoders();
    EXPECT_TRUE(Decoders().empty());
}


// ImageMagick's reading of a picture, kept beside it as a binary PPM: its
// pixels as 0xRRGGBB, top row first; empty when it cannot be read.
std::vector<quint32> ImageMagickReading(const QString& ppm, int* width, int* height)
{
    const QByteArray bytes = testsupport::readBytes(ppm);
    const QList<QByteArray> head = bytes.left(64).split('\n');
    if (head.size() < 4 || head[0] != "P6" || head[2] != "255")
        return {};
    const QList<QByteArray> sides = head[1].split(' ');
    *width = sides.value(0).toInt();
    *height = sides.value(1).toInt();
    const qsizetype start = head[0].size() + head[1].size() + head[2].size() + 3;
    if (bytes.size() != start + qsizetype(*width) * *height * 3)
        return {};
    std::vector<quint32> pixels;
    for (qsizetype i = start; i < bytes.size(); i += 3)
        pixels.push_back(quint32(quint8(bytes[i])) << 16 | quint32(quint8(bytes[i + 1])) << 8 | quint8(bytes[i + 2]));
    return pixels;
}

// A bitmap's pixels as 0xRRGGBB, top row first.
std::vector<quint32> Pixels(Dib dib)
{
    std::vector<quint32> pixels;
    FIBITMAP* rgb = FreeImage_ConvertTo24Bits(dib);
    if (!rgb)
        return pixels;
    for (int y = int(FreeImage_GetHeight(rgb)) - 1; y >= 0; --y) {
        const BYTE* p = FreeImage_GetScanLine(rgb, y);
        for (unsigned x = 0; x < FreeImage_GetWidth(rgb); ++x, p += 3)
            pixels.push_back(quint32(p[FI_RGBA_RED]) << 16 | quint32(p[FI_RGBA_GREEN]) << 8 | p[FI_RGBA_BLUE]);
    }
    FreeImage_Unload(rgb);
    return pixels;
}

// A run-length coded BMP whose stream skips every pixel (it only moves out of
// the picture), read after other pictures in the same decoder: every pixel is
// the colour ImageMagick gives a skipped one (the first of the colour table),
// never memory the pictures before it left. And one whose stream writes every
// pixel (runs of two colours in turn, pixels one by one) as ImageMagick reads it.
TEST_F(DecoderLoadTest, PixelsARunLengthStreamSkipsAreTheBackgroundAfterOtherPictures)
{
    // Pictures of the same size and depth first, of noise: what they leave
    // behind shows in a bitmap that is not cleared.
    QStringList before;
    for (int k = 0; k < 4; ++k) {
        QImage image(64, 48, k % 2 ? QImage::Format_RGB32 : QImage::Format_Indexed8);
        if (image.format() == QImage::Format_Indexed8) {
            image.setColorCount(256);
            for (int i = 0; i < 256; ++i)
                image.setColor(i, qRgb(i, (i * 7) & 255, (i * 13) & 255));
        }
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const int v = (x * 31 + y * 17 + k * 5) * 2654435761u >> 24;
                if (image.format() == QImage::Format_Indexed8)
                    image.setPixel(x, y, uint(v & 255));
                else
                    image.setPixel(x, y, qRgb(v & 255, (v * 3) & 255, (v * 5) & 255));
            }
        before << dir + QStringLiteral("/noise%1.bmp").arg(k);
        ASSERT_TRUE(image.save(before.last(), "BMP"));
    }
    for (const char* name : {"rle8-moves", "rle4-moves", "rle4-whole"}) {
        SCOPED_TRACE(name);
        const QString rle = QStringLiteral(OVX_TEST_DATA_DIR "/rle/") + name;
        int width = 0, height = 0;
        const std::vector<quint32> expected = ImageMagickReading(rle + ".ppm", &width, &height);
        ASSERT_EQ(expected.size(), size_t(64 * 48));
        for (int round = 0; round < 3; ++round) {
            for (const QString& path : before) {
                const DecodedPicture d = ReadPictureHere(path, {.decoderOnly = true});
                ASSERT_EQ(d.outcome, DecodeOutcome::Picture);
                FreeDib(d.dib);
            }
            const DecodedPicture d = ReadPictureHere(rle + ".bmp", {.decoderOnly = true});
            ASSERT_EQ(d.outcome, DecodeOutcome::Picture);
            EXPECT_EQ(DibWidth(d.dib), width);
            EXPECT_EQ(DibHeight(d.dib), height);
            const std::vector<quint32> got = Pixels(d.dib);
            FreeDib(d.dib);
            const auto differ = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
            EXPECT_TRUE(got == expected) << "round " << round << ": pixel " << (differ.first - got.begin()) << " is "
                                         << std::hex << (differ.first != got.end() ? *differ.first : 0u)
                                         << ", ImageMagick reads "
                                         << (differ.second != expected.end() ? *differ.second : 0u);
        }
    }
}

}  // namespace

// A decoder left waiting for the next picture ends after a while (it holds its
// libraries' memory for nothing) and is waited for as it ends, with no picture
// read meanwhile (no zombie left until the next one); the next picture is read
// whole by a new one.
TEST_F(DecoderLoadTest, AnIdleDecoderEndsAndTheNextPictureStillComes)
{
    ASSERT_FALSE(PictureDecoderProgram().isEmpty()) << "ovxpicdecode is built beside the programs";
    EndIdlePictureDecoders();
    // Kept after a picture asked with a wait of an hour (seen kept however
    // busy the machine), then asked for another with a wait of 300 ms.
    PictureDecoderIdleMs = 3'600'000;
    const DecodedPicture first = ReadPictureHere(kData + "rgb.png", {.decoderOnly = true});
    ASSERT_EQ(first.outcome, DecodeOutcome::Picture);
    FreeDib(first.dib);
    const std::vector<pid_t> kept = Decoders();
    ASSERT_EQ(kept.size(), 1u);
    PictureDecoderIdleMs = 300;
    const DecodedPicture second = ReadPictureHere(kData + "rgb.png", {.decoderOnly = true});
    ASSERT_EQ(second.outcome, DecodeOutcome::Picture);
    FreeDib(second.dib);
    EXPECT_TRUE(QTest::qWaitFor([] { return Decoders().empty(); }, 60000)) << "the idle decoder still runs";
    EXPECT_TRUE(QTest::qWaitFor([] { return Decoders('Z').empty(); }, 60000))
        << "the idle decoder ended and was not waited for";
    const DecodedPicture next = ReadPictureHere(kData + "rgb.png", {.decoderOnly = true});
    EXPECT_EQ(next.outcome, DecodeOutcome::Picture);
    FreeDib(next.dib);
    PictureDecoderIdleMs = kDecoderIdleMs;
    EndIdlePictureDecoders();
}

// A slow run (a picture every 20 ms, while a decoder waits idle 1.5 s): the
// replacement started early in a decoder's share ends idle long before the
// share is served; it is never taken for ready, another is started in time,
// and the 257th picture goes to a decoder that was there before the 256th
// (none is started for it).
TEST_F(DecoderLoadTest, InASlowRunThe257thPictureFindsItsDecoderStarted)
{
    ASSERT_FALSE(PictureDecoderProgram().isEmpty()) << "ovxpicdecode is built beside the programs";
    PictureDecoderIdleMs = 1500;
    std::vector<pid_t> before256;
    for (int i = 1; i <= 257; ++i) {
        if (i == 256)
            before256 = Decoders();
        const DecodedPicture d = ReadPictureHere(kData + "rgb.png", {.decoderOnly = true});
        ASSERT_EQ(d.outcome, DecodeOutcome::Picture) << "picture " << i;
        FreeDib(d.dib);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    PictureDecoderIdleMs = kDecoderIdleMs;
    for (const pid_t pid : Decoders())
        EXPECT_NE(std::find(before256.begin(), before256.end(), pid), before256.end())
            << "decoder " << pid << " was started for the 256th or 257th picture";
    EndIdlePictureDecoders();
}
