// Files that crash, hang or exhaust the image library's readers, and files too
// short for the picture they declare, opened as the program opens them: each is
// refused with its message, in a few seconds, with the program's memory as it
// was. The files are in tests/data/hostile/ (make-hostile.py there writes them
// from the whole ones ImageMagick wrote beside them).
#include "picture/bitmaps.h"
#include "pictureread/readpicture.h"
#include "pictureformats/formats.h"
#include "picture/openpicture.h"
#include "pictureread/picturedecoder.h"
#include "picture/ui/picwindow.h"
#include "platform/memorylimit.h"
#include "platform/promptsink.h"
#include "testing/addressspace.h"
#include "testing/testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

#include <FreeImage.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <tuple>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hostilepicture {

const QString kData = QStringLiteral(OVX_TEST_DATA_DIR "/hostile/");

struct Hostile {
    const char* file;
    int tooLargeWidth;   // 0: refused as unreadable; else the too-large message with this size
    int tooLargeHeight;
};

const Hostile kHostile[] = {
    // What crashed or hung the program.
    {"cut.psd", 0, 0},            // the PSD reader's negative-size fill
    {"cut.xbm", 0, 0},            // the XBM reader reading on at the end of the file
    {"lying.xbm", 0, 0},
    {"no-values.xbm", 0, 0},      // found by the fuzzer: its values never begin
    // Headers declaring more than any side the program holds: the library's
    // readers took gigabytes before any check.
    {"lying.iff", 65535, 65535},
    {"lying.pict", 30000, 30000},
    {"lying.dds", 60000, 60000},
    {"lying-progressive.jpg", 60000, 60000},
    {"bmp97.bmp", 20480, 12},
    // Headers within the limit that the file cannot hold: refused before the
    // bitmap takes memory.
    {"lying.hdr", 0, 0},
    {"lying.jpg", 0, 0},
    {"lying.png", 0, 0},
    {"lying.xpm", 0, 0},
    // A few hundred bytes declaring 12000 x 12000.
    {"made.dds", 0, 0},
    {"made.iff", 0, 0},
    {"no-planes.iff", 0, 0},      // found by the fuzzer: 12000 x 11776 of no bit planes
    {"made.pict", 0, 0},
    {"made.ico", 0, 0},
    {"made.ras", 0, 0},
    {"made-jpeg.tif", 0, 0},
    {"lying.j2k", 0, 0},          // 183 bytes: 7500 tiles declared, one in the file
    {"lying.jp2", 0, 0},
    {"lying-tile.jp2", 0, 0},     // one tile of 12000 x 12000, the header box saying 24 x 16
    {"missing-tile.j2k", 0, 0},   // six tiles, the last not in the file
    // Cut files that opened with the rest made up.
    {"cut.dds", 0, 0},
    {"cut.ras", 0, 0},
    {"cut.ico", 0, 0},
    {"cut.pict", 0, 0},
    {"cut.jp2", 0, 0},
    {"cut.hdr", 0, 0},            // one byte short: the last run cut
    {"loop.iff", 0, 0},           // no header, no body: the reader sought past the end for 4 s
    {"cut-header.iff", 0, 0},     // found by the fuzzer: its bitmap header cut (kept as found)
    {"compressed.ico", 0, 0},     // found by the fuzzer: 106 bytes opened as 12000 x 12000 (kept as found)
    {"short-header.ico", 0, 0},   // found by the fuzzer: a header length of 5, 12000 x 12000 (kept as found)
    {"lying-header.psd", 0, 0},   // found by the fuzzer: 65535 channels of 0 bits held the reader 3 s (kept as found)
    {"reserved-opcode.pict", 0, 0},   // found by the fuzzer: a reserved opcode, then the end of the file (kept as found)
    {"no-pixels.pict", 0, 0},     // found by the fuzzer: drawing opcodes to the end of the file (kept as found)
    {"zero-frame.pict", 0, 0},    // whole pixels under a frame of 0 x 0: opened as 23 x 451 of made-up pixels
    {"negative-frame.pict", 0, 0},   // and under one of -24 x -16
    {"empty-value.xbm", 0, 0},    // found by the fuzzer: an empty value among them (kept as found)
    {"lying-png.ico", 0, 0},      // a PNG of 12000 x 12000 in an icon
    // Frames their scans cannot fill: as many bytes as a bit a block, but
    // scans coding a few of the blocks (the decoder made the rest up, as long
    // as the frame was large).
    {"lying-frame-cmyk.jpg", 0, 0},
    {"lying-frame-cmyk-progressive.jpg", 0, 0},
    {"lying-frame-rgb444.jpg", 0, 0},
};

// The most memory the decoder processes this process waited for have had
// resident (0: none was started); the decoders kept for the next picture are
// ended and waited for first.
qint64 DecodersPeak()
{
    EndIdlePictureDecoders();
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    return qint64(r.ru_maxrss) * 1024;
}

// The processor time, in milliseconds, this process and the decoders it waited
// for have used: the work a refusal took, which a machine busy with other work
// does not lengthen as it does the wall time.
qint64 WorkMs()
{
    EndIdlePictureDecoders();
    qint64 ms = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage r{};
        getrusage(who, &r);
        ms += (qint64(r.ru_utime.tv_sec) + r.ru_stime.tv_sec) * 1000 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000;
    }
    return ms;
}

// The memory limit the program gives the decoder for the file at path.
qint64 DecoderLimitFor(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(QFile::encodeName(path).constData(), 16);
    return DecodeLimitsFor(DeclaredPictureSize(fif, f), f.size(), DecodingBytesPerPixel(fif, f)).memoryBytes;
}

// The most address space the process has had, bytes.
qint64 PeakAddressSpace()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmPeak:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

QString Prompts()
{
    QStringList out;
    for (const PromptRequest& r : AskedPrompts())
        out << QStringLiteral("%1 (%2)").arg(r.text).arg(r.style);
    return out.join(" | ");
}

void CloseAll()
{
    for (PicDoc* w : PictureWindows())
        delete w;
}

// Opens every hostile file as the program does; the faults found.
QStringList HostileFaults(const QString& dir)
{
    QStringList faults;
    for (const Hostile& c : kHostile) {
        const QString path = dir + "/" + c.file;
        QFile::remove(path);
        if (!QFile::copy(kData + c.file, path)) {
            faults << QStringLiteral("%1 not copied").arg(c.file);
            continue;
        }
        ClearPrompts();
        const qint64 before = PeakAddressSpace();
        const qint64 workBefore = WorkMs();
        PicDoc* window = OpenPicture(path, 0, false);
        const qint64 ms = WorkMs() - workBefore;
        const qint64 grown = PeakAddressSpace() - before;
        // Too large, or damaged with what is damaged named.
        const QString expected =
            c.tooLargeWidth
                ? QStringLiteral("%1 (%2)").arg(PictureTooLargeText(path, c.tooLargeWidth, c.tooLargeHeight)).arg(int(MsgStyle::Exclamation))
                : path + QStringLiteral("\r\nФайл зображення пошкоджений: ");
        if (window || !PictureWindows().isEmpty())
            faults << QStringLiteral("%1 opened").arg(c.file);
        const bool told = c.tooLargeWidth ? Prompts() == expected
                                          : AskedPrompts().size() == 1 && Prompts().startsWith(expected) &&
                                                Prompts().endsWith(QStringLiteral(" (%1)").arg(int(MsgStyle::Exclamation)));
        if (!told)
            faults << QStringLiteral("%1 asked: %2").arg(c.file, Prompts());
        if (ms > 10000)
            faults << QStringLiteral("%1 took %2 ms of processor time").arg(c.file).arg(ms);
        if (grown > (qint64(64) << 20))
            faults << QStringLiteral("%1: address space grew by %2 MB").arg(c.file).arg(grown >> 20);
        CloseAll();
    }
    return faults;
}

class HostilePictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        CloseAll();
        ClearPrompts();
        dir = testsupport::scratchDir();
    }
    void TearDown() override
    {
        CloseAll();
        ClearPrompts();
    }
    QString dir;
};

// ImageMagick's reading of a file, as a toolkit picture.
QImage OutsideReading(const QString& path)
{
    const QString ppm = path + ".outside.ppm";
    int code = 0;
    testsupport::runProgram("convert", {path, "-depth", "8", "ppm:" + ppm}, &code);
    return QImage(ppm).convertToFormat(QImage::Format_RGB32);
}

}  // namespace hostilepicture

using hostilepicture::HostilePictureTest;

// In a child process under an address-space limit of 600 MB above what it
// uses (less than any of the declared pictures' bitmaps) and an alarm: a crash,
// a hang or an allocation of the declared size ends the child and fails.
TEST_F(HostilePictureTest, EveryHostileFileIsRefusedWithItsMessageQuicklyAndWithinMemory)
{
    using namespace hostilepicture;
    OVX_SKIP_UNDER_ASAN();
    const auto child = [&] {
        ::alarm(240);
        if (!testsupport::LimitAddressSpaceTo((std::size_t(600) << 20) + testsupport::PoolThreadsRoom()) || PrepareForMemoryLimit() < 1) {
            std::fprintf(stderr, "no limit\n");
            std::_Exit(1);
        }
        const QStringList faults = HostileFaults(dir);
        std::fprintf(stderr, "refused: %s\n", faults.isEmpty() ? "all" : faults.join("; ").toUtf8().constData());
        std::fflush(stderr);
        std::_Exit(faults.isEmpty() ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "refused: all");
}

// The decoder's own promise, whatever was weighed in front of it: a file that
// crashes the library, makes it loop or asks it for more than its limit is a
// refusal here, and the program goes on.
TEST_F(HostilePictureTest, ACrashAHangOrAnOverAllocationInTheDecoderIsARefusal)
{
    using namespace hostilepicture;
    ASSERT_FALSE(PictureDecoderProgram().isEmpty()) << "ovxpicdecode is built beside the programs";
    const struct {
        const char* file;
        DecodeLimits limits;
    } cases[] = {
        {"cut.psd", {qint64(512) << 20, 10}},     // crashes the library's reader
        {"lying.xbm", {qint64(512) << 20, 1}},    // loops at the end of the file
        {"cut.xbm", {qint64(512) << 20, 1}},
        {"made.iff", {qint64(64) << 20, 20}},     // asks for a 12000 x 12000 bitmap
        {"loop.iff", {qint64(64) << 20, 1}},      // seeks past the end for ever
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const qint64 workBefore = WorkMs();
        const DecodedPicture d = DecodePictureInChild(kData + c.file, c.limits);
        // Refused (by the decoder's own weighing, damage named, or its end).
        EXPECT_TRUE(d.outcome == DecodeOutcome::Unreadable || d.outcome == DecodeOutcome::Damaged) << int(d.outcome);
        EXPECT_EQ(d.dib, nullptr);
        FreeDib(d.dib);
        // Ended by its processor time at the latest, however busy the machine.
        EXPECT_LT(WorkMs() - workBefore, qint64(c.limits.cpuSeconds) * 1000 + 3000);
    }
    // And a whole file through the same decoder comes back whole.
    const DecodedPicture whole = DecodePictureInChild(kData + "rgb.png", DecodeLimitsFor(QSize(24, 16), 2490, 8));
    ASSERT_EQ(whole.outcome, DecodeOutcome::Picture);
    EXPECT_EQ(DibWidth(whole.dib), 24);
    EXPECT_EQ(DibHeight(whole.dib), 16);
    FreeDib(whole.dib);
}

// The whole files the hostile ones were made from still open, pixel for pixel
// as ImageMagick reads them, and our own reading of their headers gives the
// size the picture has.
TEST_F(HostilePictureTest, WholeFilesOfTheseFormatsOpenAsImageMagickReadsThem)
{
    using namespace hostilepicture;
    if (!testsupport::haveTool("convert"))
        GTEST_SKIP() << "ImageMagick convert is not installed";
    const struct {
        const char* file;
        int tolerance;   // the largest difference of a colour (1: 16-bit samples rounded, a JPEG's transform); 8: the mean
    } cases[] = {
        {"rgb.psd", 1}, {"rgb.xbm", 0}, {"rgb.dds", 0}, {"rgb.ras", 0}, {"palette.ras", 0}, {"rgb.ico", 0},
        {"rgb.pict", 0}, {"rgb.png", 1}, {"rgb.xpm", 1}, {"rgb.jpg", 1}, {"progressive.jpg", 1}, {"rgb444.jpg", 1}, {"jpeg.tif", 8},
        {"rgb.jp2", 1}, {"rgb.j2k", 1}, {"rgb-tiles.j2k", 1}, {"rgb-tiles.jp2", 1}, {"grad.j2k", 1}, {"grad.jp2", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir + "/" + c.file;
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(kData + c.file, path));
        const QImage outside = OutsideReading(path);
        ASSERT_FALSE(outside.isNull());
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(DeclaredPictureSize(FreeImage_GetFileType(QFile::encodeName(path).constData(), 16), f), outside.size());
        }
        ClearPrompts();
        PicDoc* window = OpenPicture(path, 0, false);
        ASSERT_NE(window, nullptr) << Prompts().toStdString();
        PixelArray px;
        ASSERT_TRUE(DibToPixels(window->dib, px, false));
        ASSERT_EQ(QSize(px.width, px.height), outside.size());
        int worst = 0;
        qint64 sum = 0;
        for (int y = 0; y < px.height; ++y)
            for (int x = 0; x < px.width; ++x) {
                const QRgb o = outside.pixel(x, y);
                const int p = px(x + 1, y + 1);
                const int d = std::max({std::abs(((p >> 16) & 255) - qRed(o)), std::abs(((p >> 8) & 255) - qGreen(o)),
                                        std::abs((p & 255) - qBlue(o))});
                sum += d;
                worst = std::max(worst, d);
            }
        if (c.tolerance == 8)
            EXPECT_LE(double(sum) / (px.width * px.height), 3.0);
        else
            EXPECT_LE(worst, c.tolerance);
        CloseAll();
    }
}

// The lying and cut files are weighed by our own reading and refused before
// any decoder is started: no child process ran at all.
TEST_F(HostilePictureTest, LyingAndCutFilesStartNoDecoder)
{
    using namespace hostilepicture;
    const auto child = [&] {
        QStringList faults;
        for (const char* file : {"lying.j2k", "lying.jp2", "lying-tile.jp2", "missing-tile.j2k", "cut.jp2", "cut.hdr", "loop.iff", "cut-header.iff", "compressed.ico", "short-header.ico", "lying-header.psd", "reserved-opcode.pict", "no-pixels.pict", "zero-frame.pict", "negative-frame.pict", "empty-value.xbm",
                                 "made.iff", "made.dds", "made.ico", "made.ras", "made-jpeg.tif", "lying.png",
                                 "lying-png.ico", "lying-frame-cmyk.jpg", "lying-frame-cmyk-progressive.jpg",
                                 "lying-frame-rgb444.jpg"}) {
            const DecodedPicture d = ReadPictureHere(kData + file, {.decoderOnly = true});
            if (d.outcome != DecodeOutcome::Damaged || d.damage == PictureDamage::None || d.dib)
                faults << QStringLiteral("%1: outcome %2").arg(file).arg(int(d.outcome));
            if (DecodersPeak() != 0)
                faults << QStringLiteral("%1: a decoder ran").arg(file);
        }
        std::fprintf(stderr, "weighed: %s\n", faults.isEmpty() ? "all" : faults.join("; ").toUtf8().constData());
        std::fflush(stderr);
        std::_Exit(faults.isEmpty() ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "weighed: all");
}

// A JPEG's weighing bounds its decoding: frames their scans cannot fill, and
// progressive files whose last scan comes again and again (each a pass of the
// decoder over the picture's blocks), are refused in either route before anything
// decodes them, in well under the time a decoder would have.
TEST_F(HostilePictureTest, JpegFramesTheirScansCannotFillAndEndlessScansAreRefusedWhenWeighed)
{
    using namespace hostilepicture;
    // The progressive file with its last scan (of the luminance alone) again
    // and again: 5000 times, and 200 times (fewer scans than any bound on
    // their number, but 120 passes over the frame's blocks).
    const QByteArray progressive = testsupport::readBytes(kData + "progressive.jpg");
    const qsizetype last = progressive.lastIndexOf("\xFF\xDA"), end = progressive.lastIndexOf("\xFF\xD9");
    ASSERT_GT(last, 0);
    ASSERT_GT(end, last);
    // And 63 to 65 times: more passes over the luminance than over the
    // coefficients it has, while the passes over the whole frame stay fewer.
    for (const int times : {5000, 200, 63, 64, 65}) {
        QByteArray scans = progressive;
        scans.insert(end, progressive.mid(last, end - last).repeated(times));
        ASSERT_TRUE(testsupport::writeBytes(dir + QStringLiteral("/scans%1.jpg").arg(times), scans));
    }
    // A baseline frame of 256 x 4000 and one of 4000 x 256 over the data of a
    // 256 x 256 picture of noise: far more bytes than a bit a block, but codes
    // for a sixteenth of the blocks. The whole 256 x 4000 picture opens.
    QImage noise(256, 4000, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 7 + y * 13) & 255, (x * y) & 255, (x ^ y) & 255));
    ASSERT_TRUE(noise.save(dir + "/tall.jpg", "JPG", 90));
    ASSERT_TRUE(noise.copy(0, 0, 256, 256).save(dir + "/square.jpg", "JPG", 90));
    const QByteArray square = testsupport::readBytes(dir + "/square.jpg");
    const qsizetype frame = square.indexOf("\xFF\xC0");
    ASSERT_GT(frame, 0);
    for (const auto& [name, height, width] : {std::tuple{"lying-tall.jpg", 4000, 256}, {"lying-wide.jpg", 256, 4000}}) {
        QByteArray lie = square;
        qToBigEndian<quint16>(quint16(height), lie.data() + frame + 5);
        qToBigEndian<quint16>(quint16(width), lie.data() + frame + 7);
        ASSERT_TRUE(testsupport::writeBytes(dir + "/" + name, lie));
    }
    const auto child = [&] {
        QStringList faults;
        for (const QString& path : {kData + "lying-frame-cmyk.jpg", kData + "lying-frame-cmyk-progressive.jpg",
                                    kData + "lying-frame-rgb444.jpg", dir + "/scans5000.jpg",
                                    dir + "/scans200.jpg", dir + "/scans63.jpg", dir + "/scans64.jpg",
                                    dir + "/scans65.jpg", dir + "/lying-tall.jpg", dir + "/lying-wide.jpg"}) {
            const QString file = QFileInfo(path).fileName();
            for (const bool decoderOnly : {false, true}) {
                const qint64 workBefore = WorkMs();
                const DecodedPicture d = ReadPictureHere(path, {.decoderOnly = decoderOnly});
                const qint64 ms = WorkMs() - workBefore;
                if (d.outcome != DecodeOutcome::Damaged || d.damage == PictureDamage::None || d.dib)
                    faults << QStringLiteral("%1: outcome %2").arg(file).arg(int(d.outcome));
                if (DecodersPeak() != 0)
                    faults << QStringLiteral("%1: a decoder ran").arg(file);
                if (ms > 5000)
                    faults << QStringLiteral("%1 took %2 ms of processor time").arg(file).arg(ms);
            }
        }
        // The whole files the lies were made from open.
        for (const char* file : {"cmyk.jpg", "cmyk-progressive.jpg", "rgb444.jpg", "progressive.jpg"}) {
            const DecodedPicture d = ReadPictureHere(kData + file, {.decoderOnly = true});
            if (d.outcome != DecodeOutcome::Picture || d.size != QSize(24, 16))
                faults << QStringLiteral("%1: outcome %2").arg(file).arg(int(d.outcome));
            FreeDib(d.dib);
        }
        for (const auto& [path, size] : {std::pair{dir + "/tall.jpg", QSize(256, 4000)},
                                         std::pair{dir + "/square.jpg", QSize(256, 256)}}) {
            const DecodedPicture d = ReadPictureHere(path, {.decoderOnly = true});
            if (d.outcome != DecodeOutcome::Picture || d.size != size)
                faults << QStringLiteral("%1: outcome %2").arg(path).arg(int(d.outcome));
            FreeDib(d.dib);
        }
        std::fprintf(stderr, "weighed: %s\n", faults.isEmpty() ? "all" : faults.join("; ").toUtf8().constData());
        std::fflush(stderr);
        std::_Exit(faults.isEmpty() ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "weighed: all");
}

// Whole pictures of the formats whose readers hold most beside their bitmap
// decode within the memory the program gives the decoder, and so does a cut
// file declaring 12000 x 12000 that the weighing lets through: the decoder's
// peak (its resident memory, as the system counts it for the waiting parent)
// stays under that limit and what the decoder has at its start.
TEST_F(HostilePictureTest, TheDecoderStaysWithinTheBitmapItsHeaderDeclaresAndAMargin)
{
    using namespace hostilepicture;
    OVX_SKIP_UNDER_ASAN();
    if (!testsupport::haveTool("convert"))
        GTEST_SKIP() << "ImageMagick convert is not installed";
    const QString source = dir + "/source.png";
    int code = 0;
    testsupport::runProgram("convert", {"-size", "1600x1200", "plasma:fractal", "-seed", "7", source}, &code);
    ASSERT_EQ(code, 0);
    struct Case {
        QString file;
        DecodeOutcome outcome;
    };
    QList<Case> cases = {{kData + "rgb.png", DecodeOutcome::Picture}};   // the decoder's own start
    // The whole pictures written all at once, a conversion each.
    std::vector<std::unique_ptr<QProcess>> conversions;
    for (const auto& [name, options] : std::initializer_list<std::pair<const char*, QStringList>>{
             {"png16.png", {"-depth", "16"}},
             {"progressive.jpg", {"-interlace", "JPEG"}},
             {"whole.jp2", {}},
             {"tiff16.tif", {"-depth", "16"}},
             {"psd16.psd", {"-depth", "16"}},
             {"whole.bmp", {}},
             {"whole.gif", {}}}) {
        const QString path = dir + "/" + name;
        conversions.push_back(std::make_unique<QProcess>());
        conversions.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        conversions.back()->start("convert", QStringList{source} + options + QStringList{path});
        cases.append({path, DecodeOutcome::Picture});
    }
    for (size_t i = 0; i < conversions.size(); ++i) {
        QProcess& p = *conversions[i];
        ASSERT_TRUE(p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            << cases[qsizetype(i) + 1].file.toStdString();
    }
    // 12000 x 12000 of 8-bit colour whose coded rows end after a few of them:
    // more than the weighing inflates of zeros at deflate's densest, then
    // stored deflate blocks of nothing, enough bytes for the rows at the
    // densest. The decoder makes the bitmap, then refuses.
    {
        QByteArray rows;
        {
            z_stream z{};
            ASSERT_EQ(deflateInit(&z, 9), Z_OK);
            const QByteArray zeros(1 << 20, '\0');
            char out[1 << 16];
            for (int mb = 0; mb <= 72; ++mb) {
                z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
                z.avail_in = uInt(zeros.size());
                const int flush = mb == 72 ? Z_SYNC_FLUSH : Z_NO_FLUSH;   // the last: to a whole byte, not ended
                do {
                    z.next_out = reinterpret_cast<Bytef*>(out);
                    z.avail_out = sizeof out;
                    deflate(&z, flush);
                    rows.append(out, qsizetype(sizeof out - z.avail_out));
                } while (z.avail_out == 0);
            }
            deflateEnd(&z);
        }
        const int stored = 440 * 1024 - int(rows.size());
        for (int left = stored; left > 0; left -= 65535) {
            const int n = std::min(left, 65535);
            rows += char(left - n == 0 ? 1 : 0);
            rows += char(n & 0xFF) + QByteArray(1, char(n >> 8)) + char(~n & 0xFF) + QByteArray(1, char((~n >> 8) & 0xFF));
            rows += QByteArray(n, '\0');
        }
        const auto chunk = [](const char* type, const QByteArray& data) {
            QByteArray c(4, '\0');
            qToBigEndian<quint32>(quint32(data.size()), c.data());
            c += QByteArray(type) + data;
            QByteArray crc(4, '\0');
            quint32 sum = 0xFFFFFFFF;   // the chunk's CRC-32 over its type and data
            for (qsizetype i = 4; i < c.size(); ++i) {
                sum ^= quint8(c[i]);
                for (int bit = 0; bit < 8; ++bit)
                    sum = (sum >> 1) ^ (0xEDB88320 & (0 - (sum & 1)));
            }
            qToBigEndian<quint32>(~sum, crc.data());
            return c + crc;
        };
        QByteArray header(13, '\0');
        qToBigEndian<quint32>(12000, header.data());
        qToBigEndian<quint32>(12000, header.data() + 4);
        header[8] = 8;
        header[9] = 2;
        const QString cut = dir + "/cut-12000.png";
        ASSERT_TRUE(testsupport::writeBytes(cut, QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
                                                     chunk("IDAT", rows) + chunk("IEND", {})));
        cases.append({cut, DecodeOutcome::Damaged});
    }
    // Each in a process of its own (forked: the system counts the peak of the
    // children a process waited for); the first gives the decoder's start.
    const auto decodedPeak = [](const Case& c) -> qint64 {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const DecodedPicture d = ReadPictureHere(c.file, {.decoderOnly = true});
            // In 4 MB steps, rounded up: up to 1000 MB.
            std::_Exit(d.outcome == c.outcome ? int(std::min<qint64>((DecodersPeak() + (4 << 20) - 1) >> 22, 250)) + 1 : 0);
        }
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 0)
            return -1;
        return qint64(WEXITSTATUS(status) - 1) << 22;
    };
    const qint64 start = decodedPeak(cases.first());
    ASSERT_GE(start, 0);
    for (const Case& c : cases.mid(1)) {
        SCOPED_TRACE(c.file.toStdString());
        const qint64 limit = DecoderLimitFor(c.file), peak = decodedPeak(c);
        ASSERT_GE(peak, 0) << "not the outcome expected";
        EXPECT_LE(peak, start + limit) << "peak " << (peak >> 20) << " MB, limit " << (limit >> 20) << " MB";
    }
}
