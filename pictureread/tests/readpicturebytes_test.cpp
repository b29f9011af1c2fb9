// A picture's bytes already in memory (the clipboard's, another program's) are
// read as the file of those bytes is: the same weighing, route and decoder,
// the same answer, pixel for pixel.
#include "pictureformats/tiledecode.h"
#include "pictureread/readpicture.h"
#include "platform/sealedfile.h"
#include "testing/testsupport.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Checks the two ways into the picture reader that take no path, a byte array and an open memory
// file, with pictures encoded in memory by Qt's own writers. One test writes each byte array to a
// scratch file, reads both and compares the results field by field. The other puts the same BMP
// into a sealed and an unsealed memory file and expects a picture from the sealed one alone. Each
// test frees the bitmaps its reads hand back.
QByteArray SavedAs(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    image.save(&out, format);
    return bytes;
}

QImage RandomPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The fixed seed gives the same pixels on every run, and noise hardly compresses, so a 1024 x
    // 1024 PNG stays near its raw 3 MB.
    QRandomGenerator random(167);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random.generate());
    return image;
}

TEST(PictureBytes, AreReadAsTheFileOfThoseBytes)
{
    QImage green(40, 30, QImage::Format_RGB32);
    green.fill(Qt::darkGreen);
    const QByteArray largePng = SavedAs(RandomPicture(1024, 1024), "PNG");
    // At three bytes a pixel the rows alone take 800 * 800 * 3 = 1,920,000 bytes.
    const QByteArray largeBmp = SavedAs(RandomPicture(800, 800).convertToFormat(QImage::Format_RGB888), "BMP");
    // Without these two checks a raised limit would quietly turn the large cases into more small
    // ones.
    ASSERT_GT(largePng.size(), kSmallPictureBytes);
    ASSERT_GT(largeBmp.size(), kSmallPictureBytes);
    // The last case keeps only the 54 bytes of BMP headers and overwrites the width, four
    // little-endian bytes at offset 18, with 0x4E21 = 20001.
    const struct {
        const char* what;
        QByteArray bytes;
        DecodeOutcome outcome;
    } cases[] = {
        {"a small PNG, read in the program", SavedAs(green, "PNG"), DecodeOutcome::Picture},
        {"a small PPM, read by the decoder", SavedAs(green, "PPM"), DecodeOutcome::Picture},
        {"a PNG past a small picture's bytes", largePng, DecodeOutcome::Picture},
        {"a BMP past a small picture's bytes", largeBmp, DecodeOutcome::Picture},
        {"a large PNG cut short", largePng.left(largePng.size() * 3 / 4), DecodeOutcome::Damaged},
        {"a large BMP cut short", largeBmp.left(largeBmp.size() / 2), DecodeOutcome::Damaged},
        {"bytes of no picture", QByteArray(3 << 20, 'x'), DecodeOutcome::Unreadable},
        {"a BMP header past the largest side",
         SavedAs(green, "BMP").left(54).replace(18, 4, QByteArray("\x21\x4e\x00\x00", 4)), DecodeOutcome::TooLarge},
    };
    const QString dir = testsupport::scratchDir();
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a file of its own, with no suffix to hint at its format.
        const QString path = dir + QStringLiteral("/picture%1").arg(++k);
        ASSERT_TRUE(testsupport::writeBytes(path, c.bytes));
        const DecodedPicture file = ReadPictureHere(path);
        const DecodedPicture bytes = ReadPictureBytesHere(c.bytes);
        // Comparing the two reads alone would also pass if both went wrong in the same way, so the
        // expected outcome is checked first.
        EXPECT_EQ(bytes.outcome, c.outcome);
        EXPECT_EQ(bytes.outcome, file.outcome);
        EXPECT_EQ(bytes.size, file.size);
        EXPECT_EQ(bytes.damage, file.damage);
        EXPECT_EQ(bytes.format, file.format);
        EXPECT_EQ(bytes.fileBytes, c.bytes.size());
        if (c.outcome == DecodeOutcome::Picture)
            EXPECT_TRUE(DibToImage(bytes.dib) == DibToImage(file.dib)) << "not the same pixels";
        FreeDib(file.dib);
        FreeDib(bytes.dib);
    }
}

}  // namespace

// Another program's bytes are decoded only from a sealed file of memory, which
// no one can change between the weighing and the decode: the same bytes in a
// file that is not sealed are refused unread. Small and large, in the program's
// route and the decoder's.
TEST(PictureBytes, OnlyASealedFileIsReadAsAnotherProgramsBytes)
{
    // As BMPs these come to about 3.6 KB and 5.4 MB.
    for (const QSize size : {QSize(40, 30), QSize(1500, 1200)}) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&out, "BMP"));
        for (const bool sealed : {true, false}) {
            SCOPED_TRACE(std::to_string(size.width()) + (sealed ? " sealed" : " not sealed"));
            const int fd = NewSealableMemoryFile("picture");
            ASSERT_GE(fd, 0);
            ASSERT_TRUE(WriteWhole(fd, bytes.constData(), bytes.size()));
            std::shared_ptr<QFile> file;
            if (sealed) {
                file = SealedFileOf(fd);
            } else {
                file = std::make_shared<QFile>();
                // AutoCloseHandle hands the descriptor to the QFile, which closes it when the last
                // shared pointer goes.
                ASSERT_TRUE(file->open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle));
            }
            ASSERT_NE(file, nullptr);
            const DecodedPicture read = ReadPictureSealedFileHere(file);
            EXPECT_EQ(read.outcome, sealed ? DecodeOutcome::Picture : DecodeOutcome::Unreadable);
            // A refusal must leave no bitmap behind, not merely report a failed outcome.
            EXPECT_EQ(read.dib != nullptr, sealed);
            if (read.dib)
                EXPECT_EQ(QSize(DibWidth(read.dib), DibHeight(read.dib)), size);
            FreeDib(read.dib);
        }
    }
}
