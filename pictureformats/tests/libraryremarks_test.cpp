// What the image libraries remark on while reading a file, judged: a remark
// that means pixels were lost (compressed rows cut or corrupt, a critical
// chunk failing its check, LZW codes that end before the rows, a TIFF strip
// whose coded data is corrupt or cut) refuses the file in both routes (as the program
// opens it, in its own process for a small one; through the decoder process);
// a benign one (compressed data past the last row, an ancillary chunk failing
// its check, chunks no reader knows, bytes after the end, a tag no reader
// knows, text without its end) opens with the clean file's pixels. Every
// clean file is written by an outside writer (ImageMagick, tiffcp) from a
// picture whose pixels are the oracle, small and past a tile's side; a damaged file is one zlib or the
// TIFF library itself cannot read whole.
#include "pictureformats/dib.h"
#include "pictureformats/tests/pngchunks.h"
#include "pictureformats/tests/plaintiff.h"
#include "pictureread/readpicture.h"
#include "testing/testsupport.h"

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QScopeGuard>
#include <QtEndian>
#include <gtest/gtest.h>

#include <tiffio.h>
#include <zlib.h>

#include <cstdarg>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace libraryremarks_tests {
namespace {

using pngchunks::Be32;
using pngchunks::Chunk;

// A picture of few colours (a GIF holds it as it is), with flat stretches and grain.
QImage Picture(int w, int h)
{
    std::mt19937 draw(1722);
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = (x / 9 + y / 7) % 2 == 0 ? 64 * ((x / 9) % 4) : 85 * int(draw() % 4);
            img.setPixelColor(x, y, QColor(v, 255 - v, (v * 3) % 256));
        }
    return img;
}

// The picture written by ImageMagick in the given format (its name for it); empty when it is not there.
QByteArray WrittenByImageMagick(const QString& dir, const QImage& img, const QString& format)
{
    if (!testsupport::haveTool("convert"))
        return {};
    const QString in = dir + "/picture.ppm", out = dir + "/picture.written";
    QFile::remove(out);
    if (!img.save(in, "PPM"))
        return {};
    int code = -1;
    testsupport::runProgram("convert", {in, format + ":" + out}, &code);
    return code == 0 ? testsupport::readBytes(out) : QByteArray();
}

struct Case {
    std::string what;
    QByteArray file;
    bool opens;
};

// Reads each case in both routes: one that opens has the picture's pixels,
// one refused is refused as damaged, in words.
void ReadBothRoutes(const QString& path, const std::vector<Case>& cases, const QImage& img)
{
    for (const Case& c : cases) {
        ASSERT_FALSE(c.file.isEmpty()) << c.what;
        ASSERT_TRUE(testsupport::writeBytes(path, c.file));
        for (const bool decoderOnly : {false, true}) {
            PictureReadOptions options;
            options.decoderOnly = decoderOnly;
            const DecodedPicture read = ReadPictureHere(path, options);
            const auto freed = qScopeGuard([&] { FreeDib(read.dib); });
            const std::string route = decoderOnly ? " through the decoder" : " as the program opens it";
            if (c.opens) {
                EXPECT_EQ(read.outcome, DecodeOutcome::Picture) << c.what << route << ": damage " << int(read.damage);
                if (read.outcome == DecodeOutcome::Picture)
                    EXPECT_EQ(DibToImage(read.dib).convertToFormat(QImage::Format_RGB888), img) << c.what << route;
            } else {
                EXPECT_EQ(read.outcome, DecodeOutcome::Damaged) << c.what << route;
                EXPECT_FALSE(PictureDamageWords(read.damage).isEmpty()) << c.what << route;
            }
        }
    }
}

// A PNG's chunks, as the writer left them.
struct PngChunk {
    QByteArray type, data;
};

std::vector<PngChunk> ChunksOf(const QByteArray& png)
{
    std::vector<PngChunk> chunks;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const quint32 n = qFromBigEndian<quint32>(png.constData() + at);
        chunks.push_back({png.mid(at + 4, 4), png.mid(at + 8, n)});
        at += 12 + qsizetype(n);
    }
    return chunks;
}

// The file of chunks, with the given compressed rows in one IDAT where the
// writer's first stood; extra chunks put before it.
QByteArray PngOf(const std::vector<PngChunk>& chunks, const QByteArray& stream, const QByteArray& before = {})
{
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    bool rowsPut = false;
    for (const PngChunk& c : chunks) {
        if (c.type != "IDAT")
            out += Chunk(c.type, c.data);
        else if (!rowsPut) {
            out += before + Chunk("IDAT", stream);
            rowsPut = true;
        }
    }
    return out;
}

QByteArray Deflated(const QByteArray& raw)
{
    uLongf n = compressBound(uLong(raw.size()));
    QByteArray out(qsizetype(n), '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(raw.constData()),
                  uLong(raw.size()), 9) != Z_OK)
        return {};
    out.resize(qsizetype(n));
    return out;
}

// zlib's reading of a stream: its bytes, and whether it ended whole with its check right.
QByteArray Inflated(const QByteArray& stream, bool* whole)
{
    z_stream z{};
    inflateInit(&z);
    QByteArray out;
    char buffer[4096];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
    z.avail_in = uInt(stream.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        if (rc == Z_BUF_ERROR && z.avail_in == 0)
            break;
    }
    inflateEnd(&z);
    *whole = rc == Z_STREAM_END;
    return out;
}

}  // namespace

TEST(LibraryRemarks, APngOpensWithItsPixelsDespiteBenignRemarksAndIsRefusedWhereRowsWereLost)
{
    const QString dir = testsupport::scratchDir() + "/libraryremarks";
    QDir().mkpath(dir);
    if (!testsupport::haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not there";
    // A small picture (read in the program's own process) and one past a
    // tile's side; RGB and palette rows.
    for (const auto& [w, h, format] : {std::tuple{97, 61, "png"}, std::tuple{97, 61, "png8"},
                                       std::tuple{700, 530, "png"}}) {
        const QImage img = Picture(w, h);
        const QByteArray clean = WrittenByImageMagick(dir, img, format);
        const std::string kind = std::string(format) + " " + std::to_string(w) + "x" + std::to_string(h) + ", ";
        ASSERT_FALSE(clean.isEmpty()) << kind;
        const std::vector<PngChunk> chunks = ChunksOf(clean);
        QByteArray stream;
        for (const PngChunk& c : chunks)
            if (c.type == "IDAT")
                stream += c.data;
        bool whole = false;
        const QByteArray rows = Inflated(stream, &whole);
        ASSERT_TRUE(whole);
        const QByteArray text = Chunk("tEXt", QByteArray("Comment\0made by hand", 20));
        QByteArray badText = text;
        badText[badText.size() - 1] = char(badText[badText.size() - 1] ^ 0x10);
        QByteArray badRows = PngOf(chunks, stream);
        const qsizetype idat = badRows.indexOf("IDAT");
        badRows[idat + 4 + stream.size() + 1] = char(badRows[idat + 4 + stream.size() + 1] ^ 0x01);
        std::vector<Case> cases = {
            {"the clean file", clean, true},
            {"compressed data past the last row", PngOf(chunks, Deflated(rows + QByteArray(300, '\0'))), true},
            {"a tEXt chunk failing its check", PngOf(chunks, stream, badText), true},
            {"a chunk no reader knows", PngOf(chunks, stream, Chunk("raNd", "whatever it holds")), true},
            {"bytes after its end", clean + QByteArray("\0\0trailing\r\n", 12), true},
            {"the compressed rows cut in half", PngOf(chunks, stream.left(stream.size() / 2)), false},
            {"the compressed rows without their last bytes", PngOf(chunks, stream.left(stream.size() - 9)), false},
            {"the rows' chunk failing its check", badRows, false},
            {"compressed rows whose check is wrong",
             PngOf(chunks, stream.left(stream.size() - 1) + char(stream.back() ^ 0x40)), false},
        };
        // Bits flipped in the compressed rows (the chunk's own check made right):
        // zlib cannot read them whole.
        std::mt19937 draw(1723);
        for (int flipped = 0, tries = 0; flipped < 4 && tries < 100; ++tries) {
            QByteArray bad = stream;
            const qsizetype at = 2 + qsizetype(draw() % quint32(stream.size() - 6));
            bad[at] = char(bad[at] ^ (1 << (draw() % 8)));
            bool readWhole = true;
            if (Inflated(bad, &readWhole) == rows && readWhole)
                continue;
            cases.push_back(
                {"a bit flipped at " + std::to_string(at) + " of the compressed rows", PngOf(chunks, bad), false});
            ++flipped;
        }
        // The palette failing its check.
        if (const qsizetype plte = clean.indexOf("PLTE"); plte > 0) {
            QByteArray badPalette = clean;
            badPalette[plte + 5] = char(badPalette[plte + 5] ^ 0x08);
            cases.push_back({"the palette failing its check", badPalette, false});
        }
        for (Case& c : cases)
            c.what = kind + c.what;
        ReadBothRoutes(dir + "/remarked.png", cases, img);
    }
}

TEST(LibraryRemarks, AGifOpensWithItsPixelsPastItsTrailerAndIsRefusedWhereItsCodesEndEarly)
{
    const QString dir = testsupport::scratchDir() + "/libraryremarks";
    QDir().mkpath(dir);
    if (!testsupport::haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not there";
    // A small picture (read in the program's own process) and one past a tile's side.
    for (const auto& [w, h] : {std::pair{97, 61}, std::pair{700, 530}}) {
        const QImage img = Picture(w, h);
        const QByteArray clean = WrittenByImageMagick(dir, img, "gif");
        const std::string kind = std::to_string(w) + "x" + std::to_string(h) + ", ";
        ASSERT_TRUE(clean.endsWith(';')) << kind;
        // Where the first image's coded data starts: after its descriptor (and
        // its colour table) and the LZW code size.
        qsizetype at = 13 + ((quint8(clean[10]) & 0x80) ? 3 * (2 << (quint8(clean[10]) & 7)) : 0);
        while (at < clean.size() && clean[at] == '!') {   // extensions
            at += 2;
            while (at < clean.size() && clean[at] != 0)
                at += quint8(clean[at]) + 1;
            ++at;
        }
        ASSERT_EQ(clean[at], ',');
        const quint8 flags = quint8(clean[at + 9]);
        const qsizetype data = at + 10 + ((flags & 0x80) ? 3 * (2 << (flags & 7)) : 0) + 1;
        const qsizetype coded = clean.size() - 1 - data;
        // The coded data cut at a fraction, its sub-blocks closed and the trailer put after.
        const auto cutAt = [&](qsizetype keep) {
            QByteArray out = clean.left(data);
            for (qsizetype b = data; b < data + keep;) {
                const int n = quint8(clean[b]);
                if (n == 0 || b + 1 + n > data + keep) {
                    const int left = int(std::max<qsizetype>(data + keep - b - 1, 0));
                    if (left > 0)
                        out += char(left) + clean.mid(b + 1, left);
                    break;
                }
                out += clean.mid(b, 1 + n);
                b += 1 + n;
            }
            return out + QByteArray("\0;", 2);
        };
        std::vector<Case> cases = {
            {"the clean file", clean, true},
            {"bytes after its trailer", clean + QByteArray("\0\0trailing\r\n", 12), true},
            {"without its trailer", clean.left(clean.size() - 1), true},
            {"its coded data cut at a half", cutAt(coded / 2), false},
            {"its coded data cut at nine tenths", cutAt(coded * 9 / 10), false},
            {"the file cut inside its coded data", clean.left(data + coded / 3), false},
        };
        for (Case& c : cases)
            c.what = kind + c.what;
        ReadBothRoutes(dir + "/remarked.gif", cases, img);
    }
}

TEST(LibraryRemarks, ATiffOfEveryCodingOpensDespiteBenignTagsAndIsRefusedWhereAStripIsCorrupt)
{
    const QString dir = testsupport::scratchDir() + "/libraryremarks";
    QDir().mkpath(dir);
    if (!testsupport::haveTool("tiffcp"))
        GTEST_SKIP() << "tiffcp is not there";
    const QImage img = Picture(97, 61);
    const QString plain = dir + "/plain.tif", coded = dir + "/coded.tif";
    ASSERT_TRUE(WritePlainRgbTiff(plain, img, 8, "made by hand"));
    for (const char* coding : {"lzw", "zip", "packbits", "none"}) {
        int code = -1;
        QFile::remove(coded);
        testsupport::runProgram("tiffcp", {"-c", coding, plain, coded}, &code);
        ASSERT_EQ(code, 0) << coding;
        const QByteArray clean = testsupport::readBytes(coded);
        ASSERT_TRUE(clean.startsWith("II*"));
        // The directory's entries, patched in place: a tag no reader knows in
        // place of the description's, the description without its end.
        const qsizetype ifd = qFromLittleEndian<quint32>(clean.constData() + 4);
        const int entries = qFromLittleEndian<quint16>(clean.constData() + ifd);
        QByteArray unknownTag = clean, unended = clean, cut = clean;
        qsizetype firstStrip = -1, firstCount = 0;
        for (int e = 0; e < entries; ++e) {
            const qsizetype entry = ifd + 2 + 12 * e;
            const int tag = qFromLittleEndian<quint16>(clean.constData() + entry);
            const quint32 count = qFromLittleEndian<quint32>(clean.constData() + entry + 4);
            const quint32 value = qFromLittleEndian<quint32>(clean.constData() + entry + 8);
            if (tag == 270) {
                qToLittleEndian<quint16>(65000, unknownTag.data() + entry);
                unended[qsizetype(value + count - 1)] = 'X';
            }
            if (tag == 273)
                firstStrip = qFromLittleEndian<quint32>(clean.constData() + value);
            if (tag == 279) {   // counts of 2 or 4 bytes; the first one's halved in cut
                const bool shorts = qFromLittleEndian<quint16>(clean.constData() + entry + 2) == 3;
                firstCount = shorts ? qFromLittleEndian<quint16>(clean.constData() + value)
                                    : qFromLittleEndian<quint32>(clean.constData() + value);
                if (shorts)
                    qToLittleEndian<quint16>(quint16(firstCount / 2), cut.data() + value);
                else
                    qToLittleEndian<quint32>(quint32(firstCount / 2), cut.data() + value);
            }
        }
        ASSERT_GT(firstStrip, 0) << coding;
        ASSERT_LE(firstStrip + firstCount, clean.size()) << coding;
        ASSERT_NE(unknownTag, clean) << coding;
        const std::string name(coding);
        std::vector<Case> cases = {
            {name + ", clean", clean, true},
            {name + ", with a tag no reader knows", unknownTag, true},
            {name + ", with its description's text without its end", unended, true},
        };
        if (std::string(coding) != "none") {
            // The first strip's coded data overwritten in its middle: the
            // TIFF library's own decoder errs or warns on it.
            QByteArray corrupt = clean;
            for (qsizetype i = firstStrip + firstCount / 3; i < firstStrip + firstCount * 2 / 3; ++i)
                corrupt[i] = char(0xFF);
            cases.push_back({name + ", its first strip's coded data corrupt", corrupt, false});
            cases.push_back({name + ", its first strip's coded data cut in half", cut, false});
        }
        ReadBothRoutes(dir + "/remarked.tif", cases, img);
    }
}

}  // namespace libraryremarks_tests
