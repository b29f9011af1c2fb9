// Damaged picture files, each cut or flipped from a small whole file of its
// kind (tests/data/damaged/, make-damaged.py there): compressed data that
// fails zlib's check, JPEG scans with a bad Huffman code or bytes lost or
// added before a marker, a JPEG-in-TIFF strip ending early, fax lines of the
// wrong length, SGI row tables that lie, BMP runs past their row or the data,
// Sun raster indices past a 2-entry colour map. Each is refused in every
// route (as the program opens it, through the decoder process, as a tile is
// read), told with the words naming its damage; the whole file each was made
// from opens.
#include "pictureformats/dib.h"
#include "pictureread/readpicture.h"
#include "platform/promptsink.h"

#include <QSize>
#include <gtest/gtest.h>

namespace damagedpictures_tests {
namespace {

const QString kData = QStringLiteral(OVX_TEST_DATA_DIR "/damaged/");

}  // namespace

TEST(DamagedPictures, ADamagedFileIsRefusedWithItsDamageNamedInEveryRouteAndItsWholeFileOpens)
{
    const struct {
        const char* file;
        PictureDamage damage;   // None: a whole file, opened
        QSize size;
    } cases[] = {
        {"whole-plasma.png", PictureDamage::None, {23, 17}},
        {"data-check.png", PictureDamage::DataCheck, {}},
        {"whole-plasma.jpg", PictureDamage::None, {23, 17}},
        {"bad-huffman.jpg", PictureDamage::CodedData, {}},
        {"bytes-added.jpg", PictureDamage::CodedData, {}},
        {"bytes-lost.jpg", PictureDamage::EndsEarly, {}},
        {"whole-jpeg.tif", PictureDamage::None, {40, 30}},
        {"jpeg-early.tif", PictureDamage::EndsEarly, {}},
        {"whole-g4.tif", PictureDamage::None, {64, 40}},
        {"g4-line-length.tif", PictureDamage::LineLength, {}},
        {"g4-bad-code.tif", PictureDamage::CodedData, {}},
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
    };
    for (const auto& c : cases) {
        const QString path = kData + c.file;
        const bool whole = c.damage == PictureDamage::None;
        for (const bool decoderOnly : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (decoderOnly ? " through the decoder" : " as the program opens it"));
            PictureReadOptions options;
            options.decoderOnly = decoderOnly;
            const DecodedPicture read = ReadPictureHere(path, options);
            FreeDib(read.dib);
            EXPECT_EQ(read.outcome, whole ? DecodeOutcome::Picture : DecodeOutcome::Damaged);
            EXPECT_EQ(read.damage, c.damage);
            if (whole)
                EXPECT_EQ(read.size, c.size);
        }
        SCOPED_TRACE(c.file);
        // A tile's read tells why.
        PixelArray pixels;
        DecodeOutcome why = DecodeOutcome::Picture;
        EXPECT_EQ(ReadPictureToPixels(path, pixels, &why), whole);
        EXPECT_EQ(why, whole ? DecodeOutcome::Picture : DecodeOutcome::Damaged);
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

}  // namespace damagedpictures_tests
