// Which pictures are decoded in the program's own process (JPEG and PNG of a web
// tile's size, weighed whole) and which still go to the decoder process, and
// that both give the same bitmap.
#include "picture/bitmaps.h"
#include "pictureread/readpicture.h"
#include "pictureread/picturedecoder.h"
#include "picture/picturefile.h"
#include "pictureformats/tiledecode.h"
#include "pictureformats/tests/pngchunks.h"
#include "testing/testsupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTimer>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <zlib.h>

using namespace testsupport;

namespace {

QImage Noise(int w, int h, QImage::Format format)
{
    QImage image(w, h, QImage::Format_ARGB32);
    quint32 state = 77;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            image.setPixel(x, y, qRgba(state >> 24, (state >> 16) & 255, x & 255, format == QImage::Format_ARGB32 ? (y * 7) & 255 : 255));
        }
    return image.convertToFormat(format);
}

QByteArray Encoded(const QImage& image, const char* format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

// A JPEG whose frame our header reading and the library's find in different
// places: two bytes of stuffed zero after the start, which the library passes
// over as stray data, read by a plain walk of the segments as a marker whose
// length leaps over the real frame (made large) to a small frame further on.
QByteArray JpegWithHiddenFrame(QByteArray real, int side)
{
    for (qsizetype at = 2; at + 9 < real.size();) {
        const quint8 marker = quint8(real[at + 1]);
        if (marker == 0xC0 || marker == 0xC2) {
            real[at + 5] = char(side >> 8), real[at + 6] = char(side & 255);
            real[at + 7] = char(side >> 8), real[at + 8] = char(side & 255);
            break;
        }
        at += 2 + (quint8(real[at + 2]) << 8 | quint8(real[at + 3]));
    }
    QByteArray bytes = QByteArrayLiteral("\xFF\xD8\xFF\x00") + real.mid(2);
    const qsizetype leap = 4 + (quint8(bytes[4]) << 8 | quint8(bytes[5]));
    EXPECT_LT(bytes.size(), leap);
    bytes.append(leap - bytes.size(), '\0');
    return bytes + QByteArrayLiteral("\xFF\xC0\x00\x11\x08\x00\x40\x00\x40\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xFF\xD9");
}

// The processor time this thread has used, in seconds: what a read takes of
// the interface's own time, whatever else the machine is busy with.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

using pngchunks::Be32;
const auto PngChunk = pngchunks::Chunk;

// A PNG of width x height of the given depth and colour type, its rows (filter
// 0) deflated into stream by the caller, with chunks put before its data.
QByteArray PngOf(int width, int height, int depth, int colour, const QByteArray& stream,
                 const QByteArray& before = {})
{
    QByteArray ihdr = Be32(quint32(width)) + Be32(quint32(height));
    ihdr += char(depth);
    ihdr += char(colour);
    ihdr += QByteArray(3, '\0');
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) + before;
    for (qsizetype at = 0; at < stream.size(); at += 1 << 18)
        png += PngChunk("IDAT", stream.mid(at, 1 << 18));
    return png + PngChunk("IEND", {});
}

// The rows of a width x height 8-bit RGB picture, each after its filter byte.
QByteArray RgbRows(int width, int height)
{
    QByteArray rows;
    for (int y = 0; y < height; ++y) {
        rows += '\0';
        for (int x = 0; x < width; ++x) {
            rows += char(x);
            rows += char(y);
            rows += char((x * y) >> 4);
        }
    }
    return rows;
}

QByteArray Deflated(const QByteArray& raw)
{
    return qCompress(raw, 9).mid(4);   // the zlib stream without Qt's length in front
}

// A zlib stream of rows followed by zerosMiB mebibytes of zeros, made of one
// flushed block of a mebibyte of zeros repeated: about a kilobyte for each
// mebibyte, with the checksum of the whole.
QByteArray RowsThenZeros(const QByteArray& rows, int zerosMiB)
{
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    auto run = [&](const QByteArray& in, int flush) {
        QByteArray out(int(deflateBound(&z, uLong(in.size()))) + 64, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        z.avail_in = uInt(in.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        EXPECT_NE(deflate(&z, flush), Z_STREAM_ERROR);
        EXPECT_EQ(z.avail_in, 0u);
        out.truncate(out.size() - qsizetype(z.avail_out));
        return out;
    };
    const QByteArray zeros(1 << 20, '\0');
    const QByteArray head = run(rows, Z_FULL_FLUSH);
    const QByteArray block = run(zeros, Z_FULL_FLUSH);
    // After a full flush nothing refers back: the next mebibyte codes the same.
    EXPECT_EQ(run(zeros, Z_FULL_FLUSH), block);
    QByteArray tail = run({}, Z_FINISH);
    deflateEnd(&z);
    uLong adler = adler32(1, reinterpret_cast<const Bytef*>(rows.constData()), uInt(rows.size()));
    const uLong zerosAdler = adler32(1, reinterpret_cast<const Bytef*>(zeros.constData()), uInt(zeros.size()));
    for (int i = 0; i < zerosMiB; ++i)
        adler = adler32_combine(adler, zerosAdler, z_off_t(zeros.size()));
    tail = tail.left(tail.size() - 4) + Be32(quint32(adler));
    return head + block.repeated(zerosMiB) + tail;
}

// The decoder process made unreachable for a scope: only what is decoded in
// this process still gives a picture.
struct NoDecoderProcess {
    NoDecoderProcess() { PictureDecoderProgramHook = [] { return QString(); }; }
    ~NoDecoderProcess() { PictureDecoderProgramHook = nullptr; }
};

}  // namespace

TEST(SmallPictures, TileSizedPicturesDecodeInProcessAsTheDecoderProcessDecodesThem)
{
    const QString dir = scratchDir();
    const QByteArray jpeg = Encoded(Noise(256, 256, QImage::Format_RGB32), "JPG");
    // A progressive file whose refinement of the DC coefficients (a bit a
    // block, whatever came before) comes again and again before the end:
    // more scans than a tile's, though no more passes over its luminance than
    // an encoder may make (the weighing refuses more). (A refinement of the AC
    // coefficients again would be decoded out of step with its bytes.)
    QByteArray manyScans = Encoded(Noise(256, 256, QImage::Format_RGB32), "JPG", true);
    {
        qsizetype refine = -1, next = -1;
        for (qsizetype at = manyScans.indexOf("\xFF\xDA"); at >= 0 && next < 0; at = manyScans.indexOf("\xFF\xDA", at + 2)) {
            if (refine >= 0) {
                next = at;
                break;
            }
            const int count = quint8(manyScans[at + 4]);
            const quint8 ss = quint8(manyScans[at + 5 + 2 * count]), ah = quint8(manyScans[at + 7 + 2 * count]) >> 4;
            if (ss == 0 && ah > 0)
                refine = at;
        }
        ASSERT_GT(next, refine);
        const qsizetype end = manyScans.lastIndexOf("\xFF\xD9");
        const int scans = int(manyScans.count("\xFF\xDA"));
        manyScans.insert(end, manyScans.mid(refine, next - refine).repeated(kSmallJpegMostScans + 1 - scans));
    }
    const QByteArray png = Encoded(Noise(256, 256, QImage::Format_RGB32), "PNG");
    const struct {
        const char* name;
        QByteArray bytes;
        bool weighedIn;   // its bytes may be decoded here
        bool here;        // decoded here (a picture even without the decoder process)
        bool picture;     // a picture at all (through the decoder process when not here)
    } cases[] = {
        {"rgb.png", png, true, true, true},
        {"alpha.png", Encoded(Noise(200, 120, QImage::Format_ARGB32), "PNG"), true, true, true},
        {"palette.png", Encoded(Noise(64, 64, QImage::Format_Indexed8), "PNG"), true, true, true},
        {"side512.png", Encoded(Noise(512, 3, QImage::Format_RGB32), "PNG"), true, true, true},
        {"baseline.jpg", jpeg, true, true, true},
        {"progressive.jpg", Encoded(Noise(256, 256, QImage::Format_RGB32), "JPG", true), true, true, true},
        {"grey.jpg", Encoded(Noise(256, 256, QImage::Format_Grayscale8), "JPG"), true, true, true},
        // Past a tile's size, its length or its scans: the decoder process.
        {"side513.png", Encoded(Noise(513, 3, QImage::Format_RGB32), "PNG"), false, false, true},
        {"long.png", png + QByteArray(int(kSmallPictureBytes), 'x'), false, false, true},
        {"scans.jpg", manyScans, false, false, true},
        // Its frame where the library finds it is 4000 x 4000: never decoded
        // here, and the decoder process refuses it as not the size declared.
        {"hidden-frame.jpg", JpegWithHiddenFrame(Encoded(Noise(64, 64, QImage::Format_RGB32), "JPG"), 4000), false, false, false},
        // 16 bits a channel: read and brought down here by our reader.
        {"deep.png", Encoded(Noise(32, 32, QImage::Format_RGBA64), "PNG"), true, true, true},
        // A BMP of rows stored as they are: our reader.
        {"tile.bmp", Encoded(Noise(16, 16, QImage::Format_RGB32), "BMP"), true, true, true},
        // Cut short: a PNG's compressed rows end short of its rows and the
        // weighing refuses it; a tile-sized JPEG's cut where our checks do not
        // see it, and the library here refuses it as the decoder process does.
        {"cut.png", png.left(png.size() / 2), false, false, false},
        {"cut.jpg", jpeg.left(jpeg.size() / 2), true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + "/" + c.name;
        ASSERT_TRUE(writeBytes(path, c.bytes));
        EXPECT_EQ(SmallPictureDecodesInProcess(c.bytes), c.weighedIn);
        Dib here = nullptr, opened = nullptr;
        {
            // Every reading of a picture file takes the small ones here: a
            // tile's, and the program's open of a picture.
            NoDecoderProcess none;
            here = PictureOf(ReadPictureUnattended(path));
            opened = ReadPictureForUser(path);
        }
        EXPECT_EQ(here != nullptr, c.here);
        EXPECT_EQ(opened != nullptr, c.here);
        FreeDib(opened);
        Dib decoded = PictureOf(ReadPictureUnattended(path));
        // Always the decoder process.
        const DecodedPicture inChild = ReadPictureHere(path, {.reading = DecodeReading::Unattended, .decoderOnly = true});
        Dib child = inChild.outcome == DecodeOutcome::Picture ? inChild.dib : nullptr;
        EXPECT_EQ(decoded != nullptr, c.picture);
        EXPECT_EQ(child != nullptr, c.picture);
        if (here) {
            // The same library behind both: the same pixels, bit for bit.
            const QImage a = DibToImage(here), b = DibToImage(child);
            EXPECT_EQ(a.size(), b.size());
            EXPECT_TRUE(a == b);
        }
        FreeDib(here);
        FreeDib(decoded);
        FreeDib(child);
    }
    // And against another reader: the PNG's pixels are the toolkit's.
    PixelArray px;
    {
        NoDecoderProcess none;
        ASSERT_TRUE(ReadPictureToPixels(dir + "/rgb.png", px));
    }
    const QImage outside = QImage(dir + "/rgb.png").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(QSize(px.width, px.height), outside.size());
    int differing = 0;
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x)
            differing += (uint(px(x + 1, y + 1)) & 0xFFFFFF) != (outside.pixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(differing, 0);
}

// A downloaded tile converted to JPEG is decoded here too; a picture larger than a
// tile still goes to the decoder process.
TEST(SmallPictures, ADownloadedTileIsConvertedWithoutTheDecoderProcess)
{
    const QString dir = scratchDir();
    ASSERT_TRUE(writeBytes(dir + "/tile.png", Encoded(Noise(256, 256, QImage::Format_ARGB32), "PNG")));
    ASSERT_TRUE(writeBytes(dir + "/large.png", Encoded(Noise(600, 20, QImage::Format_RGB32), "PNG")));
    NoDecoderProcess none;
    ASSERT_TRUE(PngToJpeg(dir + "/tile.png", dir + "/tile.png"));
    EXPECT_EQ(QImage(dir + "/tile.png", "JPEG").size(), QSize(256, 256));
    EXPECT_FALSE(PngToJpeg(dir + "/large.png", dir + "/large.jpg"));
    EXPECT_TRUE(QFile::exists(dir + "/large.png"));
}

// A PNG's compressed rows are inflated here only up to the rows' size and one
// byte more: a stream that ends with its rows decodes here, one that gives a
// byte more goes to the decoder process, and the tile whose stream runs on
// with a gigabyte of zeros after its rows never holds the interface for 0.2 s
// of its own processor time between two turns of its events, decoded or refused.
TEST(SmallPictures, RowsThatRunOnPastThePictureLeaveTheInterfaceAtOnce)
{
    const QString dir = scratchDir();
    const QByteArray rows = RgbRows(256, 256);
    const struct {
        const char* name;
        QByteArray stream;
        bool here;
    } cases[] = {
        {"rows.png", Deflated(rows), true},
        {"one-byte-more.png", Deflated(rows + QByteArray(1, '\0')), false},
        {"short.png", Deflated(rows.left(rows.size() - 1)), false},   // refused when weighed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SmallPictureDecodesInProcess(PngOf(256, 256, 8, 2, c.stream)), c.here);
    }

    const QByteArray bomb = PngOf(256, 256, 8, 2, RowsThenZeros(rows, 1100));
    ASSERT_LT(bomb.size(), kSmallPictureBytes);   // a tile's length: only the rows' size tells it apart
    ASSERT_TRUE(writeBytes(dir + "/bomb.png", bomb));
    const double checkStart = ThreadSeconds();
    EXPECT_FALSE(SmallPictureDecodesInProcess(bomb));
    const double check = ThreadSeconds() - checkStart;
    EXPECT_LT(check, 0.05);
    // The interface is held only between two turns of its event loop: the
    // longest stretch of its own processor time between them is what the read
    // holds it for (the turns themselves add up with the wait, which a busy
    // machine makes longer, so their sum is no measure).
    double lastTurn = ThreadSeconds();
    double held = 0;
    QTimer turn;
    turn.setInterval(1);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        const double now = ThreadSeconds();
        held = std::max(held, now - lastTurn);
        lastTurn = now;
    });
    turn.start();
    lastTurn = ThreadSeconds();
    const DecodedPicture read = ReadPictureUnattended(dir + "/bomb.png");
    held = std::max(held, ThreadSeconds() - lastTurn);
    turn.stop();
    EXPECT_LT(held, 0.2) << "outcome " << int(read.outcome);
    if (read.outcome == DecodeOutcome::Picture)
        EXPECT_EQ(read.size, QSize(256, 256));
    FreeDib(read.dib);
}

namespace {

// The markers of a JPEG's segments (not its coded data) with their lengths.
QList<QPair<int, int>> JpegSegments(const QByteArray& jpeg)
{
    QList<QPair<int, int>> segments;
    const auto* p = reinterpret_cast<const uchar*>(jpeg.constData());
    qsizetype at = 2;
    bool coded = false;
    while (at + 1 < jpeg.size()) {
        if (coded) {
            if (p[at] == 0xFF && p[at + 1] != 0 && !(p[at + 1] >= 0xD0 && p[at + 1] <= 0xD7) && p[at + 1] != 0xFF)
                coded = false;
            else
                ++at;
            continue;
        }
        const int marker = p[at + 1];
        if (marker == 0xD9)
            break;
        const int length = p[at + 2] << 8 | p[at + 3];
        segments << qMakePair(marker, length);
        at += 2 + length;
        coded = marker == 0xDA;
    }
    return segments;
}

QByteArray Segment(int marker, const QByteArray& data)
{
    QByteArray s;
    s += char(0xFF);
    s += char(marker);
    s += char((data.size() + 2) >> 8);
    s += char((data.size() + 2) & 255);
    return s + data;
}

// An Exif segment whose first directory claims 65535 entries, each pointing
// far past the segment.
QByteArray HostileExif()
{
    QByteArray tiff("MM\0\x2a\0\0\0\x08\xFF\xFF", 10);
    for (int i = 0; i < 200; ++i)
        tiff += QByteArray("\x87\x69\0\x04\x7F\xFF\xFF\xFF\x7F\xFF\xFF\xF0", 12);
    return Segment(0xE1, QByteArray("Exif\0\0", 6) + tiff);
}

QStringList PngChunkTypes(const QByteArray& png)
{
    QStringList types;
    for (qsizetype at = 8; at + 8 <= png.size();) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        types << QString::fromLatin1(png.mid(at + 4, 4));
        at += 12 + qsizetype(length);
    }
    return types;
}

}  // namespace

// No metadata reader of the image library runs in the program's own process:
// a tile's Exif, ICC profile, comments and text are left out of the copy the
// library decodes here (a JFIF or Adobe segment cut to its fixed fields, the
// PNG chunks that set the pixels' values kept), its pixels are the decoder
// process's from the whole file, and the read takes the interface under 0.2 s
// of its own processor time.
TEST(SmallPictures, MetadataIsNeverReadInProcess)
{
    const QString dir = scratchDir();
    const QByteArray jpeg = Encoded(Noise(256, 256, QImage::Format_RGB32), "JPG");
    const QByteArray progressive = Encoded(Noise(256, 256, QImage::Format_RGB32), "JPG", true);
    const QByteArray metadata = HostileExif() + Segment(0xE2, QByteArray("ICC_PROFILE\0\x01\x01", 14) + QByteArray(3000, 'p')) +
                                Segment(0xED, QByteArray("Photoshop 3.0\0", 14) + QByteArray(500, 'i')) +
                                Segment(0xFE, "a comment") +
                                Segment(0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41));
    // A comment between the scans of a progressive file as well.
    QByteArray betweenScans = progressive;
    betweenScans.insert(betweenScans.indexOf("\xFF\xDA", betweenScans.indexOf("\xFF\xDA") + 2), Segment(0xFE, "later"));
    const QByteArray rgb = RgbRows(64, 48);
    QByteArray palette;   // 16 colours, the first ones transparent
    for (int i = 0; i < 16; ++i)
        palette += QByteArray(1, char(i * 16)) + char(255 - i * 16) + char(i * 8);
    QByteArray indices;
    for (int y = 0; y < 48; ++y)
        indices += '\0' + QByteArray(32, char((y % 16) * 17));
    QByteArray iccp = QByteArray("icc\0\0", 5) + Deflated(QByteArray(4000, 'c'));
    const QByteArray pngMetadata = PngChunk("tEXt", QByteArray("Software\0tiles", 14)) +
                                   PngChunk("zTXt", QByteArray("Comment\0\0", 9) + Deflated(QByteArray(100000, 'z'))) +
                                   PngChunk("iTXt", QByteArray("XML:com.adobe.xmp\0\0\0\0\0<x/>", 26)) +
                                   PngChunk("iCCP", iccp) + PngChunk("eXIf", HostileExif().mid(10)) +
                                   PngChunk("pHYs", QByteArray(9, '\1')) + PngChunk("prVt", "private");
    const QByteArray gamma = PngChunk("gAMA", Be32(100000));
    const QByteArray colours = PngChunk("PLTE", palette) + PngChunk("tRNS", QByteArray("\0\x40\x80", 3));
    // Each file, and the same without its metadata: the decoder process's
    // reading of the latter is the oracle (the library's own Exif reader may
    // well crash on the former, which only the decoder process may do).
    const struct {
        const char* name;
        QByteArray bytes, plain;
    } cases[] = {
        {"exif.jpg", jpeg.left(2) + metadata + jpeg.mid(2), jpeg},
        {"progressive-exif.jpg", progressive.left(2) + metadata + betweenScans.mid(2), progressive},
        {"metadata.png", PngOf(64, 48, 8, 2, Deflated(rgb), pngMetadata), PngOf(64, 48, 8, 2, Deflated(rgb))},
        // Gamma (which the library corrects by) and transparency stay.
        {"gamma.png", PngOf(64, 48, 8, 2, Deflated(rgb), gamma + pngMetadata), PngOf(64, 48, 8, 2, Deflated(rgb), gamma)},
        {"transparent.png", PngOf(64, 48, 4, 3, Deflated(indices), colours + pngMetadata),
         PngOf(64, 48, 4, 3, Deflated(indices), colours)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + "/" + c.name;
        ASSERT_TRUE(writeBytes(path, c.bytes));
        const QByteArray copy = InProcessPictureBytes(c.bytes);
        ASSERT_FALSE(copy.isEmpty());
        if (copy.startsWith("\xFF\xD8")) {
            for (const auto& [marker, length] : JpegSegments(copy)) {
                EXPECT_NE(marker, 0xFE);
                if (marker >= 0xE0 && marker <= 0xEF)
                    EXPECT_TRUE((marker == 0xE0 && length == 16) || (marker == 0xEE && length == 14)) << marker;
            }
        } else {
            for (const QString& type : PngChunkTypes(copy))
                EXPECT_TRUE(QStringList({"IHDR", "PLTE", "tRNS", "gAMA", "IDAT", "IEND"}).contains(type)) << type.toStdString();
        }
        Dib here = nullptr;
        double interfaceTime = 0;
        {
            NoDecoderProcess none;
            const double start = ThreadSeconds();
            here = PictureOf(ReadPictureUnattended(path));
            interfaceTime = ThreadSeconds() - start;
        }
        EXPECT_LT(interfaceTime, 0.2);
        ASSERT_TRUE(writeBytes(path + ".plain", c.plain));
        Dib child = PictureOf(ReadPictureUnattended(path + ".plain"));
        ASSERT_TRUE(here);
        ASSERT_TRUE(child);
        EXPECT_TRUE(DibToImage(here) == DibToImage(child));
        FreeDib(here);
        FreeDib(child);
    }
}

// The rows' size as the header gives it, for packed depths and for
// interlaced pictures (seven passes, some of them empty in a small or a
// one-row picture), against the pictures ImageMagick writes: each decodes
// here, to the pixels the toolkit's own reader finds.
TEST(SmallPictures, InterlacedAndPackedRowsDecodeInProcess)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    const QString dir = scratchDir();
    const QStringList grey1 = {"-colorspace", "Gray", "-define", "png:bit-depth=1", "-define", "png:color-type=0"};
    const QStringList grey4 = {"-colorspace", "Gray", "-define", "png:bit-depth=4", "-define", "png:color-type=0"};
    const QStringList rgb = {"-define", "png:color-type=2"};
    const QStringList rgba = {"-alpha", "set", "-channel", "A", "-evaluate", "set", "60%", "+channel",
                              "-define", "png:color-type=6"};
    const QStringList palette = {"-colors", "7", "-define", "png:color-type=3"};
    const struct {
        const char* name;
        QSize size;
        QStringList options;
        bool interlaced;
    } cases[] = {
        {"grey1-3x5-adam7", {3, 5}, grey1, true},     {"grey1-255x17", {255, 17}, grey1, false},
        {"grey1-1x9-adam7", {1, 9}, grey1, true},     {"grey4-1x1-adam7", {1, 1}, grey4, true},
        {"grey4-255x17-adam7", {255, 17}, grey4, true}, {"rgb-7x1-adam7", {7, 1}, rgb, true},
        {"rgb-512x512-adam7", {512, 512}, rgb, true}, {"rgba-3x5-adam7", {3, 5}, rgba, true},
        {"palette-255x17-adam7", {255, 17}, palette, true}, {"palette-1x1", {1, 1}, palette, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + "/" + c.name + ".png";
        int code = -1;
        runProgram("convert",
                   QStringList{"-seed", "5", "-size", QStringLiteral("%1x%2").arg(c.size.width()).arg(c.size.height()),
                               "plasma:red-blue"} +
                       c.options + QStringList{"-depth", "8", "-interlace", c.interlaced ? "PNG" : "none", "png:" + path},
                   &code);
        ASSERT_EQ(code, 0);
        const QByteArray bytes = readBytes(path);
        ASSERT_GT(bytes.size(), 28);
        ASSERT_EQ(bytes.at(28) != 0, c.interlaced);
        EXPECT_TRUE(SmallPictureDecodesInProcess(bytes));
        PixelArray px;
        {
            NoDecoderProcess none;
            ASSERT_TRUE(ReadPictureToPixels(path, px));
        }
        const QImage outside = QImage(path).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(QSize(px.width, px.height), outside.size());
        int differing = 0;
        for (int y = 0; y < px.height; ++y)
            for (int x = 0; x < px.width; ++x)
                differing += (uint(px(x + 1, y + 1)) & 0xFFFFFF) != (outside.pixel(x, y) & 0xFFFFFF);
        EXPECT_EQ(differing, 0);
    }
}
