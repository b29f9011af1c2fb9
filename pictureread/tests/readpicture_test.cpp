// The route a picture file takes, chosen from its one weighing: refused by the
// weighing alone, decoded in the program (a small JPEG, PNG or GIF), or by the
// decoder process (anything else, and a small picture when asked for it).
#include "pictureformats/formats.h"
#include "pictureformats/tiledecode.h"
#include "pictureread/libraryread.h"
#include "pictureread/picturedecoder.h"
#include "pictureread/readpicture.h"
#include "testing/testsupport.h"

#include <QBuffer>
#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A BMP header of 24-bit pixels declaring w x h, without its rows.
QByteArray BmpHeader(qint32 w, qint32 h)
{
    QByteArray b(54, '\0');
    b[0] = 'B';
    b[1] = 'M';
    qToLittleEndian<quint32>(54, b.data() + 10);
    qToLittleEndian<quint32>(40, b.data() + 14);
    qToLittleEndian<qint32>(w, b.data() + 18);
    qToLittleEndian<qint32>(h, b.data() + 22);
    qToLittleEndian<quint16>(1, b.data() + 26);
    qToLittleEndian<quint16>(24, b.data() + 28);
    return b;
}

TEST(ReadPicture, TheRouteIsChosenFromTheOneWeighing)
{
    const QString dir = testsupport::scratchDir();
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::darkGreen);
    ASSERT_TRUE(small.save(dir + "/small.png", "PNG"));
    ASSERT_TRUE(small.save(dir + "/small.jpg", "JPG"));
    ASSERT_TRUE(small.save(dir + "/small.bmp", "BMP"));
    ASSERT_TRUE(small.save(dir + "/small.ppm", "PPM"));
    // Noise: a PNG longer than a tile's bytes.
    QImage noise(1024, 1024, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, QRandomGenerator::global()->generate());
    ASSERT_TRUE(noise.save(dir + "/large.png", "PNG"));
    ASSERT_TRUE(testsupport::writeBytes(dir + "/text.png", "not a picture at all\n"));
    ASSERT_TRUE(testsupport::writeBytes(dir + "/huge.bmp", BmpHeader(20000, 20000)));
    ASSERT_TRUE(testsupport::writeBytes(dir + "/cut.bmp", BmpHeader(400, 300) + QByteArray(1000, '\x7f')));

    const struct {
        const char* file;
        PictureRoute route;
        DecodeOutcome outcome;   // of the read
        QSize size;              // told by the read
    } cases[] = {
        {"small.png", PictureRoute::InProgram, DecodeOutcome::Picture, QSize(40, 30)},
        {"small.jpg", PictureRoute::InProgram, DecodeOutcome::Picture, QSize(40, 30)},
        {"small.bmp", PictureRoute::InProgram, DecodeOutcome::Picture, QSize(40, 30)},
        {"small.ppm", PictureRoute::Decoder, DecodeOutcome::Picture, QSize(40, 30)},
        {"large.png", PictureRoute::Decoder, DecodeOutcome::Picture, QSize(1024, 1024)},
        {"text.png", PictureRoute::Refused, DecodeOutcome::Unreadable, QSize()},
        {"huge.bmp", PictureRoute::Refused, DecodeOutcome::TooLarge, QSize(20000, 20000)},
        {"cut.bmp", PictureRoute::Refused, DecodeOutcome::Damaged, QSize()},
        {"missing.png", PictureRoute::Refused, DecodeOutcome::Unreadable, QSize()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir + "/" + c.file;
        const PictureWeighing w = WeighPictureFile(path);
        EXPECT_EQ(PictureRouteFor(w), c.route);
        // Asked for the decoder, only what the weighing took goes there.
        EXPECT_EQ(PictureRouteFor(w, true), c.route == PictureRoute::Refused ? c.route : PictureRoute::Decoder);
        const DecodedPicture read = ReadPictureHere(path);
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.size, c.size);
        FreeDib(read.dib);
    }
}

// The decoder reads the file that was weighed: a picture too large to be read
// whole, replaced at its name between its weighing and its decode, opens as the
// file weighed (or is refused), never as the replacement.
TEST(ReadPicture, TheDecoderReadsTheFileWeighedNotOneReplacedAtItsName)
{
    const QString dir = testsupport::scratchDir();
    // 800 x 800 of 24 bits: 1.9 MB, more than the weighing reads whole.
    const auto save = [&dir](const QString& name, QColor colour) {
        QImage picture(800, 800, QImage::Format_RGB888);
        picture.fill(colour);
        EXPECT_TRUE(picture.save(dir + "/" + name, "BMP"));
        return dir + "/" + name;
    };
    const QString path = save("picture.bmp", Qt::darkGreen);
    ASSERT_GT(QFileInfo(path).size(), kSmallPictureBytes);
    for (const bool decoderOnly : {false, true}) {
        SCOPED_TRACE(decoderOnly);
        const QString weighed = save("weighed.bmp", Qt::darkGreen);
        const QString replacement = save("replacement.bmp", Qt::red);
        ASSERT_EQ(std::rename(QFile::encodeName(weighed).constData(), QFile::encodeName(path).constData()), 0);
        int swapped = 0;
        PictureWeighedHook = [&](const QString& name) {
            if (name == path && std::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(path).constData()) == 0)
                ++swapped;
        };
        const DecodedPicture read = ReadPictureHere(path, {.decoderOnly = decoderOnly});
        PictureWeighedHook = nullptr;
        EXPECT_EQ(swapped, 1);
        ASSERT_EQ(read.outcome, DecodeOutcome::Picture);
        ASSERT_EQ(read.size, QSize(800, 800));
        RGBQUAD pixel{};
        ASSERT_TRUE(FreeImage_GetPixelColor(read.dib, 400, 400, &pixel));
        EXPECT_EQ(QColor(pixel.rgbRed, pixel.rgbGreen, pixel.rgbBlue).name(), QColor(Qt::darkGreen).name());
        FreeDib(read.dib);
    }
}

}  // namespace

// A named pipe at the path the decoder's own reading or the decoder asked by
// name is given: refused at once, never waited on for a writer. Each case runs in
// a child whose alarm ends it (and fails the case) where an open waits.
TEST(ReadPicture, ANamedPipeAtAReadersPathIsRefusedAtOnce)
{
    const QString pipe = testsupport::scratchDir() + "/picture.gif";
    ::unlink(QFile::encodeName(pipe).constData());
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const struct {
        const char* what;
        std::function<bool()> refused;
    } cases[] = {
        {"a GIF loaded by type", [&] { return LoadDibOfType(pipe, FIF_GIF) == nullptr; }},
        {"a PAM's declared size", [&] { return !DeclaredSize(pipe, kFifPam).isValid(); }},
        {"a GIF's declared size", [&] { return !DeclaredSize(pipe, FIF_GIF).isValid(); }},
        {"the decoder asked by name",
         [&] { return DecodePictureInChild(pipe, {qint64(512) << 20, 10}).outcome != DecodeOutcome::Picture; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(10);
            std::_Exit(c.refused() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

namespace {

// 16-bit PNGs of every colour kind, with and without interlacing, with and
// without a transparent colour, made by
// ImageMagick (its plasma: every filter, no two rows alike), read by the
// decoder's reading (LoadDibFromFile: our reader of 16-bit rows, one row at a
// time) into the very bitmap the library's reading of the whole 16-bit
// picture brought down to 8 bits gives; a file with a checksum wrong or its
// rows cut short is left to the library, which refuses it as before.
// ImageMagick's options for a square of the picture made its one transparent
// colour, written as a tRNS chunk of a picture of PNG colour type colourType.
QStringList Keyed(int colourType)
{
    return {"-fill", "white", "-draw", "rectangle 5,5 20,20", "-transparent", "white", "-define",
            QStringLiteral("png:color-type=%1").arg(colourType)};
}

TEST(WidePng, SixteenBitRowsReadOneAtATimeGiveTheLibrarysBitmap)
{
    if (!testsupport::haveTool("convert"))
        GTEST_SKIP() << "ImageMagick convert is not installed";
    const QString dir = testsupport::scratchDir();
    const struct {
        const char* what;
        QStringList options;
        const char* format;
    } cases[] = {
        {"RGB", {}, "PNG48"},
        {"RGB with alpha", {"-alpha", "set", "-channel", "A", "-evaluate", "set", "60%", "+channel"}, "PNG64"},
        {"grey", {"-colorspace", "Gray"}, "PNG48"},
        {"grey with alpha", {"-colorspace", "Gray", "-alpha", "set", "-channel", "A", "-evaluate", "set", "30%", "+channel"},
         "PNG64"},
        {"RGB interlaced", {"-interlace", "PNG"}, "PNG48"},
        {"grey with alpha interlaced", {"-colorspace", "Gray", "-alpha", "set", "-interlace", "PNG"}, "PNG64"},
        // One transparent colour (a tRNS chunk): RGB with an alpha, as the library reads it.
        {"RGB with a transparent colour", Keyed(2), "PNG48"},
        {"grey with a transparent colour", QStringList{"-colorspace", "Gray"} + Keyed(0), "PNG48"},
        {"RGB with a transparent colour interlaced", QStringList{"-interlace", "PNG"} + Keyed(2), "PNG48"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir + QStringLiteral("/wide%1.png").arg(++n);
        int code = -1;
        testsupport::runProgram("convert", QStringList{"-size", "67x45", "-seed", QString::number(n), "plasma:"} +
                                               c.options + QStringList{"-depth", "16", QString(c.format) + ":" + path},
                                &code);
        ASSERT_EQ(code, 0);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const OwnReading ours = ReadWithOwnReader(FIF_PNG, file);
        ASSERT_TRUE(ours.ours) << "not taken by our reader";
        Dib wide = FreeImage_Load(FIF_PNG, QFile::encodeName(path).constData(), PNG_IGNOREGAMMA);
        ASSERT_TRUE(wide);
        ASSERT_NE(FreeImage_GetImageType(wide), FIT_BITMAP) << "not read as 16-bit samples by the library";
        Dib library = EightBitsAChannel(wide, DibWidth(wide), DibHeight(wide));
        FreeDib(wide);
        ASSERT_TRUE(library);
        ASSERT_TRUE(ours.dib);
        EXPECT_EQ(FreeImage_GetBPP(ours.dib), FreeImage_GetBPP(library));
        ASSERT_EQ(FreeImage_GetPitch(ours.dib), FreeImage_GetPitch(library));
        EXPECT_EQ(std::memcmp(FreeImage_GetBits(ours.dib), FreeImage_GetBits(library),
                              size_t(FreeImage_GetPitch(library)) * 45),
                  0);
        FreeDib(library);
        FreeDib(ours.dib);

        // Damaged: the last chunk's checksum (IEND's) wrong, or the file cut
        // inside its rows: left to the library.
        const QByteArray bytes = testsupport::readBytes(path);
        QByteArray badSum = bytes;
        badSum[badSum.size() - 1] = char(badSum[badSum.size() - 1] ^ 1);
        for (const QByteArray& damaged : {badSum, bytes.left(bytes.size() - 40)}) {
            QBuffer buffer;
            buffer.setData(damaged);
            ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
            const OwnReading left = ReadWithOwnReader(FIF_PNG, buffer);
            EXPECT_FALSE(left.ours);
            EXPECT_EQ(left.dib, nullptr);
        }
    }
}

}  // namespace

namespace {

// A progressive JPEG of 3000 x 2400 (its coefficients some 43 MB, held whole
// while it decodes) cut short inside its scans is refused by the decoder as
// ending early, never shown with what the JPEG library makes up for the rest; whole, it
// opens.
TEST(CutJpeg, AProgressiveJpegCutShortIsRefusedInTheDecoder)
{
    if (!testsupport::haveTool("convert"))
        GTEST_SKIP() << "ImageMagick convert is not installed";
    const QString dir = testsupport::scratchDir();
    const QString whole = dir + "/progressive.jpg", cut = dir + "/cut.jpg";
    int code = -1;
    testsupport::runProgram("convert", {"-size", "3000x2400", "-seed", "3", "plasma:",
                                        "-interlace", "JPEG", "-quality", "92", whole},
                            &code);
    ASSERT_EQ(code, 0);
    const QByteArray bytes = testsupport::readBytes(whole);
    ASSERT_TRUE(testsupport::writeBytes(cut, bytes.left(bytes.size() * 6 / 10)));
    const DecodedPicture read = ReadPictureHere(whole, {.decoderOnly = true});
    EXPECT_EQ(read.outcome, DecodeOutcome::Picture);
    FreeDib(read.dib);
    const DecodedPicture refused = ReadPictureHere(cut, {.decoderOnly = true});
    EXPECT_EQ(refused.outcome, DecodeOutcome::Damaged);
    EXPECT_EQ(refused.damage, PictureDamage::EndsEarly);
    EXPECT_EQ(refused.dib, nullptr);
    FreeDib(refused.dib);
}

}  // namespace
