// Our own reader of small PNG pictures against the image library's plain
// reading of the same file: for every file it takes, the same bitmap field
// for field and byte for byte; every other file left to the caller.
#include "pictureformats/dib.h"
#include "pictureread/libraryread.h"
#include "pictureformats/formats.h"
#include "pictureread/picturedecoder.h"
#include "pictureread/readpicture.h"
#include "pictureformats/format_png.h"
#include "pictureformats/imagelibrary.h"
#include "pictureformats/tiledecode.h"
#include "pictureformats/tests/bitmapdifferences.h"
#include "pictureformats/tests/pngchunks.h"
#include "testing/testsupport.h"

#include <FreeImage.h>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <zlib.h>

using namespace testsupport;

namespace smallpngtest {

using bitmapdifferences::Differences;
using pngchunks::Be32;
using pngchunks::Chunk;

QByteArray Zlib(const QByteArray& raw)
{
    return qCompress(raw, 9).mid(4);   // the zlib stream without Qt's length in front
}

int Channels(int colour)
{
    return colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
}

// Pseudo-random bytes of their own seed.
QByteArray Noise(qsizetype size, quint32 seed)
{
    QByteArray b(size, '\0');
    for (char& c : b) {
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    return b;
}

// Filters rows of the given length (raw, one after another) as a writer
// would, the filter of row y being filterOf(y): the filter byte, then each
// byte less its prediction.
QByteArray Filtered(const QByteArray& raw, qsizetype rowLength, int pixelBytes, const std::function<int(int)>& filterOf)
{
    QByteArray out;
    const int rows = int(raw.size() / rowLength);
    auto at = [&](int y, qsizetype i) -> int { return y < 0 || i < 0 ? 0 : quint8(raw[y * rowLength + i]); };
    for (int y = 0; y < rows; ++y) {
        const int f = filterOf(y);
        out += char(f);
        for (qsizetype i = 0; i < rowLength; ++i) {
            const int x = at(y, i), a = at(y, i - pixelBytes), b = at(y - 1, i), c = at(y - 1, i - pixelBytes);
            int predicted = 0;
            if (f == 1)
                predicted = a;
            else if (f == 2)
                predicted = b;
            else if (f == 3)
                predicted = (a + b) / 2;
            else if (f == 4) {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            out += char(x - predicted);
        }
    }
    return out;
}

struct Png {
    int width = 0, height = 0, depth = 8, colour = 2;
    bool interlaced = false;
    QByteArray before;              // chunks between the header and the data
    QByteArray after;               // chunks between the data and the end
    std::function<int(int)> filterOf = [](int y) { return y % 5; };
    qsizetype piece = 1 << 20;      // image data chunk length
    quint32 seed = 7;
    QByteArray alphabet;            // the bytes the samples are drawn from (any when empty)

    int Bits() const { return depth * Channels(colour); }
    QByteArray Header() const
    {
        QByteArray ihdr = Be32(quint32(width)) + Be32(quint32(height));
        ihdr += char(depth);
        ihdr += char(colour);
        ihdr += QByteArray(2, '\0');
        ihdr += char(interlaced ? 1 : 0);
        return ihdr;
    }
    // The filtered rows, pass after pass when interlaced.
    QByteArray Rows() const
    {
        static const int adam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        QByteArray rows;
        quint32 s = seed;
        auto pass = [&](int w, int h) {
            if (w < 1 || h < 1)
                return;
            const qsizetype length = (qsizetype(w) * Bits() + 7) / 8;
            QByteArray raw = Noise(length * h, s++);
            if (!alphabet.isEmpty())
                for (char& c : raw)
                    c = alphabet[quint8(c) % alphabet.size()];
            rows += Filtered(raw, length, std::max(1, Bits() / 8), filterOf);
        };
        if (!interlaced)
            pass(width, height);
        else
            for (const auto& p : adam7)
                pass((width - p[0] + p[2] - 1) / p[2], (height - p[1] + p[3] - 1) / p[3]);
        return rows;
    }
    QByteArray Bytes(const QByteArray& stream) const
    {
        QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", Header()) + before;
        for (qsizetype at = 0; at < stream.size(); at += piece)
            png += Chunk("IDAT", stream.mid(at, piece));
        return png + after + Chunk("IEND", {});
    }
    QByteArray Bytes() const { return Bytes(Zlib(Rows())); }
};

QByteArray Palette(int colours)
{
    return Chunk("PLTE", Noise(3 * colours, 99));
}

struct Case {
    QString name;
    QByteArray bytes;
    bool ours;   // taken by our reader
};

// The library's reading of a PNG file as the program keeps it: its stored
// samples (no gamma applied), 16-bit ones brought down to 8 bits (null:
// refused).
Dib LibraryReading(const QString& path)
{
    Dib dib = FreeImage_Load(FIF_PNG, QFile::encodeName(path).constData(), PictureLoadFlags(FIF_PNG));
    if (dib && FreeImage_GetImageType(dib) != FIT_BITMAP) {
        Dib eight = EightBitsAChannel(dib, DibWidth(dib), DibHeight(dib));
        FreeDib(dib);
        return eight;
    }
    return dib;
}

// Each file written out, read by our reader from its bytes and by the library
// from the file (as the program keeps it); the bitmaps compared when ours is
// taken. Our reader is also
// given the rows as the weighing of the same bytes inflated them (as a read
// of the file does): it takes the same files and gives the same bitmaps.
void CompareWithLibrary(const std::vector<Case>& cases)
{
    const QString dir = scratchDir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = dir + "/" + c.name + ".png";
        ASSERT_TRUE(writeBytes(path, c.bytes));
        Dib ours = ReadSmallPng(c.bytes);
        Dib library = LibraryReading(path);
        EXPECT_EQ(ours != nullptr, c.ours);
        if (ours) {
            ASSERT_TRUE(library) << "taken by our reader but refused by the library";
            EXPECT_EQ(Differences(ours, library), QStringList());
        }
        const PictureWeighing weighed = WeighPictureBytes(c.bytes);
        Dib fromWeighedRows = ReadSmallPng(c.bytes, weighed.pngRows);
        EXPECT_EQ(fromWeighedRows != nullptr, ours != nullptr) << "rows kept: " << weighed.pngRows.size();
        if (ours && weighed.passed)
            EXPECT_FALSE(weighed.pngRows.isEmpty()) << "the weighing inflated the rows and did not keep them";
        if (ours && fromWeighedRows)
            EXPECT_EQ(Differences(fromWeighedRows, ours), QStringList());
        FreeDib(fromWeighedRows);
        FreeDib(ours);
        if (library)
            FreeImage_Unload(library);
    }
}

// Each colour type and depth taken, with each of the five filters (Paeth on
// the first row and at each row's left edge too), odd widths so that the
// packed rows end inside a byte, interlaced and not, small and tile-sized.
TEST(SmallPng, EveryKindTakenGivesTheLibrarysBitmap)
{
    struct Kind {
        const char* name;
        int colour, depth;
        QByteArray before;
        QByteArray alphabet = {};   // samples drawn from these bytes, so that some are the transparent ones
    };
    const Kind kinds[] = {
        {"rgb8", 2, 8, {}},
        {"rgba8", 6, 8, {}},
        {"greyalpha8", 4, 8, {}},
        {"grey8", 0, 8, {}},
        {"rgb16", 2, 16, {}},
        {"rgba16", 6, 16, {}},
        {"grey16", 0, 16, {}},
        {"greyalpha16", 4, 16, {}},
        {"grey4", 0, 4, {}},
        {"grey2", 0, 2, {}},
        {"grey8-transparent", 0, 8, Chunk("tRNS", QByteArray("\0\x07", 2)), "\x07\x20"},
        {"rgb8-transparent", 2, 8, Chunk("tRNS", QByteArray("\0\x07\0\x0e\0\x15", 6)), "\x07\x0e\x15"},
        {"rgb8-transparent-high-bytes", 2, 8, Chunk("tRNS", QByteArray("\1\x07\2\x0e\3\x15", 6)), "\x07\x0e\x15"},
        {"grey1", 0, 1, {}},
        {"palette8", 3, 8, Palette(256)},
        {"palette8-short", 3, 8, Palette(19)},   // indices past the table's end too
        {"palette4", 3, 4, Palette(16)},
        {"palette2", 3, 2, Palette(3)},
        {"palette1", 3, 1, Palette(2)},
        {"palette8-transparent", 3, 8, Palette(40) + Chunk("tRNS", Noise(13, 5))},
        {"palette4-transparent", 3, 4, Palette(16) + Chunk("tRNS", Noise(16, 6))},
        {"palette2-transparent", 3, 2, Palette(4) + Chunk("tRNS", QByteArray(1, '\0'))},
        {"palette1-transparent", 3, 1, Palette(2) + Chunk("tRNS", QByteArray("\x00\x80", 2))},
    };
    const QSize sizes[] = {{1, 1}, {13, 7}, {33, 17}, {256, 256}};
    std::vector<Case> cases;
    for (const Kind& k : kinds)
        for (const QSize& size : sizes)
            for (const bool interlaced : {false, true})
                for (int shift : {0, 4}) {
                    Png png;
                    png.width = size.width();
                    png.height = size.height();
                    png.colour = k.colour;
                    png.depth = k.depth;
                    png.interlaced = interlaced;
                    png.before = k.before;
                    png.alphabet = k.alphabet;
                    png.filterOf = [shift](int y) { return (y + shift) % 5; };
                    png.seed = quint32(size.width() * 31 + shift);
                    cases.push_back({QStringLiteral("%1-%2x%3%4-f%5")
                                         .arg(k.name)
                                         .arg(size.width())
                                         .arg(size.height())
                                         .arg(interlaced ? "-adam7" : "")
                                         .arg(shift),
                                     png.Bytes(), true});
                }
    CompareWithLibrary(cases);
}

// How the image data lies in its chunks, and the chunks about it: several
// data chunks, split inside a row and inside the zlib header, one empty;
// resolution; metadata passed over unread; bytes after the end.
TEST(SmallPng, ChunksAroundTheRowsAreReadAsTheLibraryReadsThem)
{
    Png base;
    base.width = 45;
    base.height = 21;
    const QByteArray stream = Zlib(base.Rows());
    auto with = [&](const std::function<void(Png&)>& change) {
        Png p = base;
        change(p);
        return p.Bytes(stream);
    };
    auto kind = [&](int colour, int depth, const QByteArray& before) {
        Png p = base;
        p.colour = colour, p.depth = depth, p.before = before;
        return p.Bytes();
    };
    const QByteArray background = "bKGD";
    QByteArray emptyFirst = base.Bytes(stream);
    emptyFirst.insert(emptyFirst.indexOf("IDAT") - 4, Chunk("IDAT", {}));
    QByteArray emptyBetween = with([](Png& p) { p.piece = 100; });
    emptyBetween.insert(emptyBetween.lastIndexOf("IDAT") - 4, Chunk("IDAT", {}));
    const QByteArray metadata = Chunk("tEXt", QByteArray("Software\0tiles", 14)) +
                                Chunk("zTXt", QByteArray("Comment\0\0", 9) + Zlib(QByteArray(100000, 'z'))) +
                                Chunk("iTXt", QByteArray("XML:com.adobe.xmp\0\0\0\0\0<x/>", 26)) +
                                Chunk("tIME", QByteArray("\x07\xea\x0c\x0f\x0c\x00\x00", 7)) + Chunk("prVt", "private");
    const std::vector<Case> cases = {
        {"one-chunk", base.Bytes(stream), true},
        {"7-byte-chunks", with([](Png& p) { p.piece = 7; }), true},
        {"1-byte-chunks", with([](Png& p) { p.piece = 1; }), true},
        {"mid-row-chunks", with([](Png& p) { p.piece = 3 * 45 + 1 + 50; }), true},
        {"empty-data-chunk-first", emptyFirst, true},
        {"empty-data-chunk-between", emptyBetween, true},
        {"resolution", with([](Png& p) { p.before = Chunk("pHYs", Be32(3780) + Be32(2000) + '\1'); }), true},
        {"resolution-no-unit", with([](Png& p) { p.before = Chunk("pHYs", Be32(3780) + Be32(2000) + '\0'); }), true},
        {"metadata-before", with([&](Png& p) { p.before = metadata; }), true},
        {"metadata-after", with([&](Png& p) { p.after = metadata; }), true},
        {"bytes-after-the-end", base.Bytes(stream) + "trailing bytes", true},
        // Colour space and gamma: the samples are read as they are stored,
        // whatever gamma the file gives them.
        {"srgb", with([](Png& p) { p.before = Chunk("sRGB", QByteArray(1, '\0')); }), true},
        {"srgb-bad-intent", with([](Png& p) { p.before = Chunk("sRGB", QByteArray(1, '\7')); }), true},
        {"chrm", with([](Png& p) { p.before = Chunk("cHRM", Noise(32, 3)); }), true},
        {"gamma-45455", with([](Png& p) { p.before = Chunk("gAMA", Be32(45455)); }), true},
        {"gamma-45000", with([](Png& p) { p.before = Chunk("gAMA", Be32(45000)); }), true},
        {"gamma-46000-after-data", with([](Png& p) { p.after = Chunk("gAMA", Be32(46000)); }), true},
        {"gamma-1-rgb16", kind(2, 16, Chunk("gAMA", Be32(100000))), true},
        {"gamma-1", with([](Png& p) { p.before = Chunk("gAMA", Be32(100000)); }), true},
        {"gamma-43000", with([](Png& p) { p.before = Chunk("gAMA", Be32(43000)); }), true},
        {"srgb-with-gamma-1", with([](Png& p) { p.before = Chunk("sRGB", QByteArray(1, '\0')) + Chunk("gAMA", Be32(100000)); }), true},
        {"srgb-gamma-chrm", with([](Png& p) {
             p.before = Chunk("sRGB", QByteArray(1, '\1')) + Chunk("gAMA", Be32(45455)) +
                        Chunk("cHRM", Be32(31270) + Be32(32900) + Be32(64000) + Be32(33000) + Be32(30000) +
                                          Be32(60000) + Be32(15000) + Be32(6000));
         }), true},
        // The background colour, kept as the library keeps it.
        {"background-rgb", with([&](Png& p) { p.before = Chunk(background, QByteArray("\0\x11\0\x22\0\x33", 6)); }), true},
        {"background-rgba", kind(6, 8, Chunk(background, QByteArray("\0\xff\0\0\0\x80", 6))), true},
        {"background-grey8", kind(0, 8, Chunk(background, QByteArray("\0\x21", 2))), true},
        {"background-grey2", kind(0, 2, Chunk(background, QByteArray("\0\x02", 2))), true},
        {"background-grey1", kind(0, 1, Chunk(background, QByteArray("\0\x01", 2))), true},
        {"background-greyalpha", kind(4, 8, Chunk(background, QByteArray("\0\x99", 2))), true},
        {"background-palette8", kind(3, 8, Palette(16) + Chunk(background, "\x05")), true},
        {"background-palette4", kind(3, 4, Palette(16) + Chunk(background, "\x0f")), true},
        {"background-palette4-transparent", kind(3, 4, Palette(16) + Chunk("tRNS", "\x10") + Chunk(background, "\x05")), true},
        // 16-bit samples are brought down into a bitmap without the
        // background and resolution of the library's.
        {"background-rgb16-resolution", kind(2, 16, Chunk(background, QByteArray("\1\x11\2\x22\3\x33", 6)) +
                                                       Chunk("pHYs", Be32(3780) + Be32(2000) + '\1')), true},
        {"background-grey16", kind(0, 16, Chunk(background, QByteArray("\xfe\x21", 2))), true},
    };
    CompareWithLibrary(cases);
}

// Files left to the caller's other path: kinds not taken, chunks by which
// the library changes the samples or keeps more, and anything not plainly
// whole. What the library itself makes of each is not ours to guess: the
// caller's path asks it.
TEST(SmallPng, FilesNotTakenAreLeftToTheLibrary)
{
    Png base;
    base.width = 40;
    base.height = 30;
    const QByteArray rows = base.Rows();
    const QByteArray stream = Zlib(rows);
    auto with = [&](const std::function<void(Png&)>& change) {
        Png p = base;
        change(p);
        return p.Bytes();
    };
    const QByteArray good = base.Bytes(stream);
    auto flipped = [&](const char* type, int from) {
        QByteArray b = good;
        b[b.indexOf(type) + from] = char(b[b.indexOf(type) + from] ^ 1);
        return b;
    };
    QByteArray badFilter = rows;
    badFilter[0] = 5;
    QByteArray twoRuns = good;
    twoRuns.insert(twoRuns.indexOf("IEND") - 4, Chunk("tEXt", QByteArray("a\0b", 3)) + Chunk("IDAT", {}));
    QByteArray paletteAfterData = with([](Png& p) {
        p.colour = 3;
        p.after = Palette(256);
    });
    const std::vector<Case> cases = {
        {"grey16-transparent", with([](Png& p) { p.colour = 0, p.depth = 16, p.before = Chunk("tRNS", QByteArray("\0\x07", 2)); }), false},
        {"rgb16-transparent", with([](Png& p) { p.depth = 16, p.before = Chunk("tRNS", QByteArray("\0\1\0\2\0\3", 6)); }), false},
        {"grey4-transparent", with([](Png& p) { p.colour = 0, p.depth = 4, p.before = Chunk("tRNS", QByteArray("\0\x07", 2)); }), false},
        {"grey8-transparent-past-a-byte", with([](Png& p) { p.colour = 0, p.before = Chunk("tRNS", QByteArray("\1\x07", 2)); }), false},
        {"rgba8-transparent", with([](Png& p) { p.colour = 6, p.before = Chunk("tRNS", QByteArray("\0\1\0\2\0\3", 6)); }), false},
        {"iccp", with([](Png& p) { p.before = Chunk("iCCP", QByteArray("icc\0\0", 5) + Zlib(QByteArray(400, 'c'))); }), false},
        {"background-past-a-byte", with([](Png& p) { p.before = Chunk("bKGD", QByteArray("\1\1\0\2\0\3", 6)); }), false},
        {"background-past-the-depth", with([](Png& p) { p.colour = 0, p.depth = 1, p.before = Chunk("bKGD", QByteArray("\0\2", 2)); }), false},
        {"background-past-the-palette", with([](Png& p) { p.colour = 3, p.before = Palette(4) + Chunk("bKGD", "\x04"); }), false},
        {"background-before-the-palette", with([](Png& p) { p.colour = 3, p.before = Chunk("bKGD", "\x01") + Palette(4); }), false},
        {"significant-bits", with([](Png& p) { p.before = Chunk("sBIT", "\5\6\5"); }), false},
        {"palette-without-plte", with([](Png& p) { p.colour = 3; }), false},
        {"palette-after-data", paletteAfterData, false},
        {"transparency-before-palette",
         with([](Png& p) { p.colour = 3, p.before = Chunk("tRNS", "\1\2") + Palette(256); }), false},
        {"transparency-longer-than-palette",
         with([](Png& p) { p.colour = 3, p.before = Palette(4) + Chunk("tRNS", "\1\2\3\4\5"); }), false},
        {"palette-on-rgb", with([](Png& p) { p.before = Palette(16); }), false},
        {"unknown-critical-chunk", with([](Png& p) { p.before = Chunk("CRIT", "x"); }), false},
        {"header-checksum", flipped("IHDR", 4 + 13), false},
        {"data-checksum", flipped("IDAT", 4), false},
        {"end-checksum", flipped("IEND", 4), false},
        {"no-end", good.left(good.indexOf("IEND") - 4), false},
        {"cut-in-data", good.left(good.indexOf("IDAT") + 40), false},
        {"rows-short", base.Bytes(Zlib(rows.left(rows.size() - 1))), false},
        {"rows-one-byte-more", base.Bytes(Zlib(rows + '\0')), false},
        {"stream-without-its-end", base.Bytes(stream.left(stream.size() - 4)), false},
        {"stream-checksum", base.Bytes(stream.left(stream.size() - 1) + char(stream.back() ^ 1)), false},
        {"bytes-after-the-stream", base.Bytes(stream + "xx"), false},
        {"filter-5", base.Bytes(Zlib(badFilter)), false},
        {"two-data-runs", twoRuns, false},
        {"wider-than-a-tile", with([](Png& p) { p.width = kSmallPictureSide + 1, p.height = 2; }), false},
        {"not-a-png", QByteArray("\x89PNX\r\n\x1a\n", 8) + good.mid(8), false},
    };
    CompareWithLibrary(cases);
}

// Pictures as other writers lay them out (the toolkit's, ImageMagick's with
// its colour chunks and without), each the library's bitmap; and the tile
// code decodes one without its decoder process.
TEST(SmallPng, PicturesOfOtherWritersGiveTheLibrarysBitmap)
{
    const QString dir = scratchDir();
    std::vector<Case> cases;
    QImage image(77, 41, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 3, y * 5, (x * y) & 255, (x + y) * 2 & 255));
    for (const auto& [name, format] : {std::pair{"qt-argb", QImage::Format_ARGB32}, std::pair{"qt-rgb", QImage::Format_RGB32},
                                       std::pair{"qt-grey", QImage::Format_Grayscale8}, std::pair{"qt-indexed", QImage::Format_Indexed8},
                                       std::pair{"qt-mono", QImage::Format_Mono}}) {
        const QString path = dir + "/" + name + ".png";
        ASSERT_TRUE(image.convertToFormat(format).save(path, "PNG"));
        cases.push_back({name, readBytes(path), true});
    }
    if (haveTool("convert")) {
        const QStringList plain = {"-define", "png:exclude-chunk=gAMA,cHRM,bKGD,sRGB,iCCP,date,tIME"};
        const struct {
            const char* name;
            QStringList options;
            bool ours;
        } made[] = {
            {"im-rgb", plain + QStringList{"-define", "png:color-type=2"}, true},
            {"im-rgba", plain + QStringList{"-alpha", "set", "-channel", "A", "-evaluate", "set", "60%", "+channel",
                                            "-define", "png:color-type=6"}, true},
            {"im-palette", plain + QStringList{"-colors", "7", "-define", "png:color-type=3"}, true},
            {"im-grey-adam7", plain + QStringList{"-colorspace", "Gray", "-define", "png:color-type=0", "-interlace", "PNG"}, true},
            // With its usual gamma, chromaticities and background.
            {"im-default-chunks", {"-define", "png:color-type=2"}, true},
            {"im-palette-default-chunks", {"-colors", "5", "-define", "png:color-type=3"}, true},
            {"im-rgba-default-chunks", {"-alpha", "set", "-channel", "A", "-evaluate", "set", "30%", "+channel"}, true},
        };
        for (const auto& m : made) {
            const QString path = dir + "/" + m.name + ".png";
            int code = -1;
            runProgram("convert", QStringList{"-seed", "5", "-size", "61x29", "plasma:red-blue"} + m.options +
                                      QStringList{"-depth", "8", "png:" + path}, &code);
            ASSERT_EQ(code, 0) << m.name;
            cases.push_back({m.name, readBytes(path), m.ours});
        }
    }
    CompareWithLibrary(cases);

    // Through the tile code, with no decoder process to fall back on.
    PictureDecoderProgramHook = [] { return QString(); };
    const DecodedPicture read = ReadPictureUnattended(dir + "/qt-argb.png");
    PictureDecoderProgramHook = nullptr;
    EXPECT_EQ(read.outcome, DecodeOutcome::Picture);
    EXPECT_EQ(read.size, QSize(77, 41));
    const QImage back = DibToImage(read.dib);
    FreeDib(read.dib);
    EXPECT_EQ(back.pixel(10, 20) & 0xFFFFFF, image.pixel(10, 20) & 0xFFFFFF);
}

// Damage the checksums do not tell: a byte of a chunk changed with its
// checksum made right again, or a byte of the rows changed before they are
// compressed (a filter byte among them). Whatever our reader still takes is
// the library's bitmap.
TEST(SmallPng, DamagedFilesItStillTakesAreTheLibrarysBitmap)
{
    std::vector<Png> bases(3);
    bases[0].width = 19, bases[0].height = 11, bases[0].colour = 3, bases[0].depth = 4, bases[0].interlaced = true;
    bases[0].before = Palette(12) + Chunk("tRNS", Noise(5, 4)) + Chunk("bKGD", "\3") +
                      Chunk("pHYs", Be32(3780) + Be32(3780) + '\1');
    bases[1].width = 23, bases[1].height = 9, bases[1].colour = 6;
    bases[1].before = Chunk("sRGB", QByteArray(1, '\0')) + Chunk("gAMA", Be32(45455)) +
                      Chunk("bKGD", QByteArray("\0\1\0\2\0\3", 6));
    bases[2].width = 29, bases[2].height = 13, bases[2].colour = 0, bases[2].depth = 1;
    std::vector<Case> cases;
    quint32 state = 2026;
    auto next = [&](quint32 below) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % below;
    };
    for (int k = 0; k < 600; ++k) {
        const Png& base = bases[size_t(k % 3)];
        QByteArray bytes;
        if (k % 2) {
            // A byte of a chunk's body, the checksum made right.
            bytes = base.Bytes();
            std::vector<qsizetype> bodies;   // offset of each chunk's length field
            for (qsizetype at = 8; at + 12 <= bytes.size(); at += 12 + qFromBigEndian<quint32>(bytes.constData() + at))
                if (qFromBigEndian<quint32>(bytes.constData() + at) > 0)
                    bodies.push_back(at);
            const qsizetype at = bodies[next(quint32(bodies.size()))];
            const quint32 length = qFromBigEndian<quint32>(bytes.constData() + at);
            bytes[at + 8 + next(length)] = char(next(256));
            const QByteArray body = bytes.mid(at + 4, 4 + length);
            qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))),
                         bytes.data() + at + 8 + length);
        } else {
            QByteArray rows = base.Rows();
            rows[next(quint32(rows.size()))] = char(next(k % 4 ? 256 : 6));
            bytes = base.Bytes(Zlib(rows));
        }
        cases.push_back({QStringLiteral("damaged-%1").arg(k), bytes, true});
    }
    // Which of them our reader takes is found, not asserted: the others go on
    // to the library, and none may differ from it.
    int taken = 0;
    for (Case& c : cases) {
        Dib ours = ReadSmallPng(c.bytes);
        c.ours = ours != nullptr;
        taken += c.ours;
        FreeDib(ours);
    }
    EXPECT_GT(taken, 100);
    EXPECT_LT(taken, 600);
    CompareWithLibrary(cases);
}

// ---- PNGs whose compressed rows cannot hold their picture ----

// A PNG of the header's sides, bit depth and colour type, its image data
// the given stream.
QByteArray PngOf(quint32 width, quint32 height, int depth, int colour, const QByteArray& stream, int interlace = 0)
{
    QByteArray header = Be32(width) + Be32(height);
    header += char(depth);
    header += char(colour);
    header += QByteArray(2, '\0') + char(interlace);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", stream) + Chunk("IEND", {});
}

QByteArray Compressed(const QByteArray& rows)
{
    uLongf size = compressBound(uLong(rows.size()));
    QByteArray out(qsizetype(size), '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(rows.constData()),
                        uLong(rows.size()), 9),
              Z_OK);
    out.truncate(qsizetype(size));
    return out;
}

// Stored deflate blocks of nothing, n bytes of them, in a zlib stream.
QByteArray StoredZeros(int n)
{
    QByteArray out = QByteArray::fromHex("7801");
    for (int left = n; left > 0; left -= 65535) {
        const int k = std::min(left, 65535);
        out += char(left - k == 0 ? 1 : 0);
        out += char(k & 0xFF) + QByteArray(1, char(k >> 8)) + char(~k & 0xFF) + QByteArray(1, char((~k >> 8) & 0xFF));
        out += QByteArray(k, '\0');
    }
    return out;
}

double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

bool CannotHold(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return FileCannotHoldPicture(FIF_PNG, buffer);
}

// A PNG whose compressed rows cannot give the rows its header declares is
// refused when weighed, in a small part of a second of processor time
// (through the decoder process it took the decoder 18 s and more): rows of
// stored blocks that fill the deflate bound but hold a few rows, a real
// picture's rows under a header claiming 12000 x 12000, a stream cut short.
// Whole pictures, the densest included, pass.
TEST(SmallPng, ALyingPngIsRefusedWhenWeighedInMilliseconds)
{
    QByteArray noise(1000 * 126, '\0');   // 1000 rows of 1000 1-bit pixels: filter byte, 125 bytes
    quint32 seed = 3;
    for (qsizetype i = 0; i < noise.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        noise[i] = i % 126 == 0 ? '\0' : char(seed >> 24);
    }
    const QByteArray cut = Compressed(QByteArray(3 * 600 * 400 + 400, '\0'));
    const struct {
        const char* name;
        QByteArray bytes;
    } lies[] = {
        {"stored-blocks", PngOf(12000, 12000, 8, 2, StoredZeros(440 * 1024))},
        {"relabelled-1-bit", PngOf(12000, 12000, 1, 0, Compressed(noise))},
        {"relabelled-interlaced", PngOf(12000, 12000, 1, 0, Compressed(noise), 1)},
        {"cut-stream", PngOf(600, 400, 8, 2, cut.left(cut.size() / 2))},
        {"damaged-stream", PngOf(12000, 12000, 1, 0, QByteArray::fromHex("78da") + QByteArray(40000, '\xFF'))},
    };
    const QString dir = scratchDir();
    for (const auto& lie : lies) {
        SCOPED_TRACE(lie.name);
        const double start = ProcessSeconds();
        EXPECT_TRUE(CannotHold(lie.bytes));
        EXPECT_LT(ProcessSeconds() - start, 0.5);
        const QString path = dir + "/" + QLatin1String(lie.name) + ".png";
        ASSERT_TRUE(writeBytes(path, lie.bytes));
        const DecodedPicture d = ReadPictureHere(path, {.decoderOnly = true});
        EXPECT_NE(d.outcome, DecodeOutcome::Picture);
        FreeDib(d.dib);
    }
    // Whole: flat rows at deflate's densest (about 1030 bytes a byte), real
    // rows, interlaced ones; rows whose stream runs on past them.
    const QByteArray flat(4000 * (1 + 3 * 3000), '\0');
    // 120 x 120 of 8-bit grey in Adam7's seven passes: 14625 bytes of rows.
    const QByteArray interlacedRows(240 + 240 + 465 + 930 + 1830 + 3660 + 7260, '\0');
    for (const QByteArray& whole :
         {PngOf(3000, 4000, 8, 2, Compressed(flat)), PngOf(1000, 1000, 1, 0, Compressed(noise)),
          PngOf(120, 120, 8, 0, Compressed(interlacedRows), 1), PngOf(1000, 1000, 1, 0, Compressed(noise + noise))}) {
        const double start = ProcessSeconds();
        EXPECT_FALSE(CannotHold(whole));
        EXPECT_LT(ProcessSeconds() - start, 0.5);
    }
}

}  // namespace smallpngtest
