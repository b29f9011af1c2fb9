// Damaged picture files, each cut or flipped from a small whole file of its
// kind (tests/data/damaged/, make-damaged.py and make-checks.py there):
// compressed data that fails zlib's check (also where a flipped bit leaves
// more than the rows before it), JPEG scans with a bad Huffman code, bytes
// lost, a JPEG-in-TIFF strip ending early, fax lines of the wrong length, SGI
// row tables that lie, BMP runs past their row or the data, Sun raster indices
// past a 2-entry colour map, a TIFF strip whose rows run past the file. Each
// is refused in every route (as the program opens it, through the decoder
// process, as a tile is read), told with the words naming its damage; the
// whole file each was made from opens. So do the files the libraries read
// whole with a warning: JPEGs with stray bytes between segments or padding
// after a scan, TIFF strips
// whose counts fall a few bytes short of rows the file holds, each with the
// pixels ImageMagick reads.
#include "pictureformats/dib.h"
#include "pictureread/readpicture.h"
#include "platform/promptsink.h"
#include "testing/testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSize>
#include <QtEndian>
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>

namespace damagedpictures_tests {
namespace {

const QString kData = QStringLiteral(OVX_TEST_DATA_DIR "/damaged/");

// The largest difference of a sample between a picture read and ImageMagick's
// reading of its file (8-bit RGB, rows top first); -1 when the sizes differ.
int LargestDifference(const DecodedPicture& read, const QString& rgbPath)
{
    QFile f(rgbPath);
    PixelArray px;
    if (!f.open(QIODevice::ReadOnly) || !read.dib || !DibToPixels(read.dib, px, false))
        return -1;
    const QByteArray rgb = f.readAll();
    if (rgb.size() != qsizetype(px.data.size()) * 3)
        return -1;
    int worst = 0;
    for (size_t i = 0; i < px.data.size(); ++i) {
        const int p = int(px.data[i]);
        const int ours[3] = {(p >> 16) & 255, (p >> 8) & 255, p & 255};
        for (int k = 0; k < 3; ++k)
            worst = std::max(worst, std::abs(ours[k] - int(quint8(rgb[qsizetype(3 * i) + k]))));
    }
    return worst;
}

}  // namespace

TEST(DamagedPictures, ADamagedFileIsRefusedWithItsDamageNamedInEveryRouteAndItsWholeFileOpens)
{
    const struct {
        const char* file;
        PictureDamage damage;   // None: a whole file, opened
        QSize size;
        const char* rgb = nullptr;   // ImageMagick's reading of it (8-bit RGB), when it is compared
    } cases[] = {
        {"whole-plasma.png", PictureDamage::None, {23, 17}},
        {"data-check.png", PictureDamage::DataCheck, {}},
        // A bit flipped inside the compressed rows: they inflate to their
        // size, and only the check tells (make-checks.py).
        {"adler-palette.png", PictureDamage::DataCheck, {}},
        {"adler-rgb.png", PictureDamage::DataCheck, {}},
        {"adler-16.png", PictureDamage::DataCheck, {}},
        {"adler-interlaced.png", PictureDamage::DataCheck, {}},
        {"whole-plasma.jpg", PictureDamage::None, {23, 17}},
        {"bad-huffman.jpg", PictureDamage::CodedData, {}},
        // Bytes between segments, which the decoder passes over with a
        // warning: the picture whole, as ImageMagick reads it.
        {"bytes-added.jpg", PictureDamage::None, {23, 17}, "whole-plasma.rgb"},
        {"stray-before-scan.jpg", PictureDamage::None, {23, 17}, "stray-before-scan.rgb"},
        {"zeros-before-tables.jpg", PictureDamage::None, {23, 17}, "zeros-before-tables.rgb"},
        {"bytes-lost.jpg", PictureDamage::EndsEarly, {}},
        // A writer's padding after the scan's last block, before the end
        // marker, which the decoder passes over: the picture whole.
        {"padding-after-scan.jpg", PictureDamage::None, {23, 17}, "whole-plasma.rgb"},
        {"whole-jpeg.tif", PictureDamage::None, {40, 30}},
        {"jpeg-early.tif", PictureDamage::EndsEarly, {}},
        {"whole-g4.tif", PictureDamage::None, {64, 40}},
        {"g4-line-length.tif", PictureDamage::LineLength, {}},
        {"g4-bad-code.tif", PictureDamage::CodedData, {}},
        // Strips stored as they are whose counts are a few bytes short of
        // their rows, which the file holds: read as ImageMagick reads them;
        // a strip whose rows the file does not hold is refused.
        {"short-strip.tif", PictureDamage::None, {23, 17}, "short-strip.rgb"},
        {"short-strips.tif", PictureDamage::None, {23, 17}, "short-strips.rgb"},
        {"strip-past-end.tif", PictureDamage::EndsEarly, {}},
        {"whole-rle.sgi", PictureDamage::None, {23, 17}},
        {"row-mid-run.sgi", PictureDamage::RowTable, {}},
        {"row-short.sgi", PictureDamage::RowTable, {}},
        {"row-in-header.sgi", PictureDamage::RowTable, {}},
        {"row-past-end.sgi", PictureDamage::EndsEarly, {}},
        // Its runs code each row's padding too, as ImageMagick writes them.
        {"whole-rle8.bmp", PictureDamage::None, {23, 17}},
        {"rle8-run-past-row.bmp", PictureDamage::RunPastRow, {}},
        {"rle8-past-data.bmp", PictureDamage::EndsEarly, {}},
        {"rle4-run-past-row.bmp", PictureDamage::RunPastRow, {}},
        {"rle4-past-data.bmp", PictureDamage::EndsEarly, {}},
        {"whole-map2.ras", PictureDamage::None, {5, 3}},
        {"past-map.ras", PictureDamage::IndexPastTable, {}},
        // Its frame's sides damaged: the pixel map inside it no longer fills it.
        {"../samples/palette5x3.pict", PictureDamage::None, {5, 3}},
        {"frame-wider.pict", PictureDamage::HeaderDamaged, {}},
    };
    for (const auto& c : cases) {
        const QString path = kData + c.file;
        const bool whole = c.damage == PictureDamage::None;
        for (const bool decoderOnly : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (decoderOnly ? " through the decoder" : " as the program opens it"));
            PictureReadOptions options;
            options.decoderOnly = decoderOnly;
            const DecodedPicture read = ReadPictureHere(path, options);
            const auto freed = qScopeGuard([&] { FreeDib(read.dib); });
            EXPECT_EQ(read.outcome, whole ? DecodeOutcome::Picture : DecodeOutcome::Damaged);
            EXPECT_EQ(read.damage, c.damage);
            if (whole)
                EXPECT_EQ(read.size, c.size);
            if (c.rgb && read.outcome == DecodeOutcome::Picture)
                EXPECT_LE(LargestDifference(read, kData + c.rgb), 1);
        }
        SCOPED_TRACE(c.file);
        // A tile's read tells why, and what is damaged.
        PixelArray pixels;
        ReadRefusal why;
        EXPECT_EQ(ReadPictureToPixels(path, pixels, &why), whole);
        EXPECT_EQ(why.outcome, whole ? DecodeOutcome::Picture : DecodeOutcome::Damaged);
        EXPECT_EQ(why.damage, c.damage);
        // A person's open says what is damaged.
        ClearPrompts();
        Dib opened = ReadPictureForUser(path);
        EXPECT_EQ(opened != nullptr, whole);
        FreeDib(opened);
        QStringList told;
        for (const PromptRequest& r : AskedPrompts())
            told << r.text;
        EXPECT_EQ(told, whole ? QStringList() : QStringList{PictureDamagedText(path, c.damage)});
        if (!whole)
            EXPECT_TRUE(PictureDamagedText(path, c.damage).contains(PictureDamageWords(c.damage)));
    }
}

// Every refusal of a file of a picture type says what is wrong with it, in
// every route: an index past a GIF's or a TGA's colour table, a file cut in
// its header, in its coded data, before the bytes its header asks for (told
// with where it ends), data no reader could decode.
TEST(DamagedPictures, EveryRefusalSaysWhatIsWrongWithTheFile)
{
    const QString data = QStringLiteral(OVX_TEST_DATA_DIR "/");
    const QString dir = testsupport::scratchDir();
    const auto cut = [&](const char* from, int bytes, const char* to) {
        const QString path = dir + "/" + to;
        EXPECT_TRUE(testsupport::writeBytes(path, testsupport::readBytes(data + from).left(bytes)));
        return path;
    };
    QByteArray letters = "P3\n4 4\n255\n";
    for (int i = 0; i < 16; ++i)
        letters += "1 2 x\n";
    ASSERT_TRUE(testsupport::writeBytes(dir + "/letters.ppm", letters));
    const struct {
        QString path;
        PictureDamage damage;
    } cases[] = {
        {data + "samples/past-table.gif", PictureDamage::IndexPastTable},
        {data + "samples/no-table.gif", PictureDamage::IndexPastTable},
        {data + "samples/past-table-cmap.tga", PictureDamage::IndexPastTable},
        {data + "samples/run-past-map.tga", PictureDamage::IndexPastTable},
        {cut("small/rgb24-bmp3.bmp", 1000, "cut.bmp"), PictureDamage::FileEndsEarly},
        {cut("damaged/whole-plasma.png", 20, "cut-header.png"), PictureDamage::HeaderDamaged},
        {cut("damaged/whole-plasma.png", 300, "cut-data.png"), PictureDamage::EndsEarly},
        {dir + "/letters.ppm", PictureDamage::NotDecodable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        for (const bool decoderOnly : {false, true}) {
            PictureReadOptions options;
            options.decoderOnly = decoderOnly;
            const DecodedPicture read = ReadPictureHere(c.path, options);
            FreeDib(read.dib);
            EXPECT_EQ(read.outcome, DecodeOutcome::Damaged) << (decoderOnly ? "through the decoder" : "as opened");
            EXPECT_EQ(read.damage, c.damage) << (decoderOnly ? "through the decoder" : "as opened");
        }
        ClearPrompts();
        EXPECT_EQ(ReadPictureForUser(c.path), nullptr);
        QStringList told;
        for (const PromptRequest& r : AskedPrompts())
            told << r.text;
        const qint64 size = QFileInfo(c.path).size();
        ASSERT_EQ(told, QStringList{PictureDamagedText(c.path, c.damage, size)});
        EXPECT_TRUE(told[0].contains(PictureDamageWords(c.damage, size)));
        EXPECT_FALSE(PictureDamageWords(c.damage, size).isEmpty());
        if (c.damage == PictureDamage::FileEndsEarly)
            EXPECT_TRUE(told[0].contains(QString::number(size))) << "where the file ends";
    }
}

// A PNG whose compressed rows give more than its rows and fail their check is
// refused whatever its size, in both routes (a large one's stream is read to
// its check once the decode took it); the same stream with its check right
// opens, as ImageMagick reads it (with its remark of too much image data).
TEST(DamagedPictures, APngWhoseStreamFailsItsCheckPastItsRowsIsRefusedWhateverItsSize)
{
    const QString dir = testsupport::scratchDir();
    const auto chunk = [](const char* type, const QByteArray& data) {
        QByteArray c(4, '\0');
        qToBigEndian<quint32>(quint32(data.size()), c.data());
        c += QByteArray(type, 4) + data;
        QByteArray crc(4, '\0');
        qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef*>(c.constData() + 4), uInt(c.size() - 4))),
                              crc.data());
        return c + crc;
    };
    // 40 x 30 (weighed whole) and 4000 x 3000 (more rows than are weighed).
    for (const QSize size : {QSize(40, 30), QSize(4000, 3000)}) {
        const qint64 rowBytes = 1 + qint64(size.width()) * 3;
        QByteArray rows(qsizetype(rowBytes * size.height()), '\0');
        for (qsizetype i = 0; i < rows.size(); ++i)
            rows[i] = i % rowBytes == 0 ? '\0' : char((i * 7 / 5) & 0xFF);
        rows += QByteArray(50, '\0');   // past the rows
        QByteArray stream(qsizetype(compressBound(uLong(rows.size()))), '\0');
        uLongf streamBytes = uLongf(stream.size());
        ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(stream.data()), &streamBytes,
                            reinterpret_cast<const Bytef*>(rows.constData()), uLong(rows.size()), 1),
                  Z_OK);
        stream.truncate(qsizetype(streamBytes));
        QByteArray header(13, '\0');
        qToBigEndian<quint32>(quint32(size.width()), header.data());
        qToBigEndian<quint32>(quint32(size.height()), header.data() + 4);
        header[8] = 8;
        header[9] = 2;
        const auto png = [&](const QByteArray& data) {
            return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", data) + chunk("IEND", {});
        };
        QByteArray failing = stream;
        failing[failing.size() - 1] = char(failing[failing.size() - 1] ^ 1);
        const QString whole = dir + "/whole.png", check = dir + "/check.png";
        ASSERT_TRUE(testsupport::writeBytes(whole, png(stream)));
        ASSERT_TRUE(testsupport::writeBytes(check, png(failing)));
        for (const bool decoderOnly : {false, true}) {
            SCOPED_TRACE(std::to_string(size.width()) + (decoderOnly ? " through the decoder" : " as opened"));
            PictureReadOptions options;
            options.decoderOnly = decoderOnly;
            const DecodedPicture failed = ReadPictureHere(check, options);
            FreeDib(failed.dib);
            EXPECT_EQ(failed.outcome, DecodeOutcome::Damaged);
            EXPECT_EQ(failed.damage, PictureDamage::DataCheck);
            const DecodedPicture opened = ReadPictureHere(whole, options);
            FreeDib(opened.dib);
            EXPECT_EQ(opened.outcome, DecodeOutcome::Picture);
            EXPECT_EQ(opened.size, size);
        }
    }
}

}  // namespace damagedpictures_tests
