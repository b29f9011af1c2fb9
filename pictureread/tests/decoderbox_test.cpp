// The decoder's box (decoderbox.h), from a decoder built of the real one's
// sources that, handed a picture, tries what a hostile file would make it try
// (tests/breakout/decoderbreakout.cpp): a file read is refused and the picture
// still opens; a file written, truncated, removed or renamed, a socket, a new
// process or program, a signal to the program end the decoder, the file
// untouched, and the program says why in words; a limit of its box stays
// where it was set. And a whole picture within the program's size limits
// opens whatever it takes to decode (a 4000 x 4000 GIF), while a header that
// lies about its size is refused before a decoder allocates for it.
#include "pictureread/picturedecoder.h"
#include "pictureread/readpicture.h"
#include "platform/promptsink.h"
#include "testing/testsupport.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// 24 x 16, 16-bit RGB with a transparent colour: the decoder process reads it.
const QString kBoxedPng = QStringLiteral(OVX_TEST_DATA_DIR "/small/rgb16-transparent.png");

QStringList BoxPromptTexts()
{
    QStringList out;
    for (const PromptRequest& r : AskedPrompts())
        out << r.text;
    return out;
}

class DecoderBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testsupport::scratchDir();
        ClearPrompts();
        EndIdlePictureDecoders();
    }
    void TearDown() override
    {
        PictureDecoderProgramHook = nullptr;
        EndIdlePictureDecoders();
        qunsetenv("OVX_BREAKOUT");
        qunsetenv("OVX_BREAKOUT_PATH");
        ClearPrompts();
    }
    // The test picture read, as a person opens it, by a decoder that tries
    // attempt on path where its decode starts.
    DecodedPicture ReadTrying(const char* attempt, const QString& path)
    {
        qputenv("OVX_BREAKOUT", attempt);
        qputenv("OVX_BREAKOUT_PATH", QFile::encodeName(path));
        PictureDecoderProgramHook = [] { return QStringLiteral(OVX_DECODER_BREAKOUT); };
        // A decoder of its own, started with the attempt.
        EndIdlePictureDecoders();
        ClearPrompts();
        return ReadPictureHere(kBoxedPng, {.decoderOnly = true});
    }
    QString dir;
};

TEST_F(DecoderBox, WhatAHostileFileMakesTheDecoderTryIsRefusedOrEndsIt)
{
    const QByteArray kept = "a planner's project";
    const QString project = dir + "/project.ovx";
    ASSERT_TRUE(testsupport::writeBytes(project, kept));
    // A socket the program's user listens on.
    const QString socketPath = dir + "/listening";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    std::strncpy(at.sun_path, QFile::encodeName(socketPath).constData(), sizeof at.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(listener, 4), 0);

    const struct {
        const char* attempt;
        QString path;
        bool endsTheDecoder;   // else refused, the picture read on
    } cases[] = {
        {"read", project, false},          // a reader's look for a file of its own fails harmlessly
        {"raise", {}, false},              // the system refuses: the limits are hard, no capability left
        {"write", dir + "/new-file", true},
        {"truncate", project, true},
        {"unlink", project, true},
        {"rename", project, true},
        {"socket", socketPath, true},
        {"fork", {}, true},
        {"exec", {}, true},
        {"kill", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attempt);
        const DecodedPicture read = ReadTrying(c.attempt, c.path);
        if (c.endsTheDecoder) {
            EXPECT_EQ(read.outcome, DecodeOutcome::DecoderBrokeOut);
            EXPECT_EQ(read.dib, nullptr);
            // Told in words, as a file made to attack, not a damaged one.
            EXPECT_EQ(PictureForUser(kBoxedPng, read), nullptr);
            EXPECT_EQ(BoxPromptTexts(), QStringList{PictureReaderBrokeOutText(kBoxedPng)});
        } else {
            EXPECT_EQ(read.outcome, DecodeOutcome::Picture);
            EXPECT_EQ(read.size, QSize(24, 16));
            FreeDib(read.dib);
        }
        // Nothing of the user's touched.
        EXPECT_EQ(testsupport::readBytes(project), kept);
        EXPECT_FALSE(QFileInfo::exists(dir + "/new-file"));
        EXPECT_FALSE(QFileInfo::exists(project + ".moved"));
        EXPECT_LT(::accept(listener, nullptr, nullptr), 0);
        EXPECT_EQ(errno, EAGAIN);
    }
    ::close(listener);
    EXPECT_FALSE(PictureReaderBrokeOutText(kBoxedPng).contains("Не вдається прочитати"));
    // The program's own decoder reads on.
    PictureDecoderProgramHook = nullptr;
    const DecodedPicture after = ReadPictureHere(kBoxedPng, {.decoderOnly = true});
    EXPECT_EQ(after.outcome, DecodeOutcome::Picture);
    FreeDib(after.dib);
}

// A two-colour GIF of 4000 x 4000 (16 million pixels, past what one figure
// for every picture gave the decoder) opens whole, as ImageMagick drew it.
TEST_F(DecoderBox, ALargeWholeGifOpens)
{
    if (!testsupport::haveTool("convert"))
        GTEST_SKIP() << "ImageMagick's convert draws the picture";
    const QString gif = dir + "/circle.gif";
    int code = -1;
    testsupport::runProgram("convert", {"-size", "4000x4000", "xc:white", "-fill", "black", "-draw",
                                        "circle 2000,2000 2000,100", "gif:" + gif},
                            &code);
    ASSERT_EQ(code, 0);
    const DecodedPicture read = ReadPictureHere(gif);
    ASSERT_EQ(read.outcome, DecodeOutcome::Picture);
    EXPECT_EQ(read.size, QSize(4000, 4000));
    // Black at the middle, white in a corner.
    Dib rgb = FreeImage_ConvertTo24Bits(read.dib);
    ASSERT_NE(rgb, nullptr);
    RGBQUAD centre{}, corner{};
    FreeImage_GetPixelColor(rgb, 2000, 2000, &centre);
    FreeImage_GetPixelColor(rgb, 5, 5, &corner);
    EXPECT_EQ(int(centre.rgbRed) + centre.rgbGreen + centre.rgbBlue, 0);
    EXPECT_EQ(int(corner.rgbRed) + corner.rgbGreen + corner.rgbBlue, 3 * 255);
    FreeDib(rgb);
    FreeDib(read.dib);
}

// A decoder that runs out of its allowance for a picture the program could
// hold tells the picture too large to decode, with the header's size, not a
// damaged file.
TEST_F(DecoderBox, APicturePastItsAllowanceIsToldTooLargeWithItsSize)
{
    QImage picture(2000, 2000, QImage::Format_RGB888);
    picture.fill(QColor(1, 2, 3));
    const QString png = dir + "/large.png";
    ASSERT_TRUE(picture.save(png, "PNG"));
    qputenv("OVX_BREAKOUT", "hog");
    PictureDecoderProgramHook = [] { return QStringLiteral(OVX_DECODER_BREAKOUT); };
    const DecodedPicture read = ReadPictureHere(png);
    EXPECT_EQ(read.outcome, DecodeOutcome::TooLarge);
    EXPECT_EQ(read.size, QSize(2000, 2000));
    ClearPrompts();
    EXPECT_EQ(PictureForUser(png, read), nullptr);
    EXPECT_EQ(BoxPromptTexts(), QStringList{PictureTooLargeToDecodeText(png, 2000, 2000)});
}

// A lossy WebP whose header says 12000 x 12000 in a few hundred bytes (a
// block of 16 x 16 pixels takes a bit at the least) is refused by the
// weighing, before any decoder makes a bitmap of that size; whole lossy
// WebPs, one of 2000 x 2000 of one colour among them, open.
TEST_F(DecoderBox, ALyingWebpHeaderIsRefusedBeforeTheDecoderAllocates)
{
    if (!testsupport::haveTool("convert"))
        GTEST_SKIP() << "ImageMagick's convert writes the pictures";
    const QString small = dir + "/small.webp", plain = dir + "/plain.webp", lying = dir + "/lying.webp";
    int code = -1;
    testsupport::runProgram("convert", {"-size", "64x64", "-seed", "3", "plasma:fractal", "-quality", "50", "webp:" + small},
                            &code);
    ASSERT_EQ(code, 0);
    testsupport::runProgram("convert", {"-size", "2000x2000", "xc:white", "-quality", "10", "webp:" + plain}, &code);
    ASSERT_EQ(code, 0);
    QByteArray bytes = testsupport::readBytes(small);
    ASSERT_EQ(bytes.mid(12, 4), "VP8 ");
    for (const int at : {26, 28}) {
        bytes[at] = char(12000 & 0xFF);
        bytes[at + 1] = char(12000 >> 8);
    }
    ASSERT_TRUE(testsupport::writeBytes(lying, bytes));
    const PictureWeighing weighed = WeighPictureFile(lying);
    EXPECT_EQ(weighed.declared, QSize(12000, 12000));
    EXPECT_EQ(PictureRouteFor(weighed), PictureRoute::Refused);
    EXPECT_EQ(ReadPictureHere(lying).outcome, DecodeOutcome::Damaged);
    for (const auto& [whole, size] : {std::pair{small, QSize(64, 64)}, std::pair{plain, QSize(2000, 2000)}}) {
        SCOPED_TRACE(whole.toStdString());
        const DecodedPicture read = ReadPictureHere(whole);
        EXPECT_EQ(read.outcome, DecodeOutcome::Picture);
        EXPECT_EQ(read.size, size);
        FreeDib(read.dib);
    }
}

}  // namespace
