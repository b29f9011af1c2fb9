// The decoder's process and what it hands over: a large picture's rows come
// as a sealed file of memory the program maps (held once, never through the
// pipe), and a handed file that could change under the mapping or is not the
// bitmap's size is a refusal; the decoder starts with only the descriptors it
// is given; a decoder killed from outside is told apart from a file it
// refused, and the next picture still opens. The stand-in decoder
// (tests/standin/decoderstandin.cpp) answers what the real one never would.
#include "pictureformats/dib.h"
#include "pictureread/picturedecoder.h"
#include "pictureread/readpicture.h"
#include "testing/testsupport.h"

#include <FreeImage.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// 24 x 16, 16-bit RGB with a transparent colour: the decoder process reads it.
const QString kPng = QStringLiteral(OVX_TEST_DATA_DIR "/small/rgb16-transparent.png");

// The name of the mapping of this process that holds address p ("" when none).
QString MappingOf(const void* p)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    const auto at = reinterpret_cast<uintptr_t>(p);
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        const QList<QByteArray> range = fields.value(0).split('-');
        if (range.size() != 2)
            continue;
        const uintptr_t from = range[0].toULongLong(nullptr, 16), to = range[1].toULongLong(nullptr, 16);
        if (at >= from && at < to)
            return QString::fromUtf8(fields.mid(5).join(' '));
    }
    return {};
}

int OpenDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

class DecoderHandover : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testsupport::scratchDir();
        real = PictureDecoderProgram();
        ASSERT_FALSE(real.isEmpty());
        qputenv("OVX_REAL_DECODER", QFile::encodeName(real));
        qputenv("OVX_STANDIN_OUT", QFile::encodeName(dir + "/standin.out"));
    }
    void TearDown() override
    {
        PictureDecoderProgramHook = nullptr;
        EndIdlePictureDecoders();
        qunsetenv("OVX_STANDIN");
        qunsetenv("OVX_STANDIN_OUT");
        qunsetenv("OVX_REAL_DECODER");
    }
    // The test picture read through the stand-in in the decoder's place, told
    // how to answer.
    DecodedPicture ReadThroughStandIn(const char* how)
    {
        qputenv("OVX_STANDIN", how);
        PictureDecoderProgramHook = [] { return QStringLiteral(OVX_DECODER_STANDIN); };
        DecodedPicture read = ReadPictureHere(kPng, {.decoderOnly = true});
        // A stand-in that served on is not asked for the next.
        EndIdlePictureDecoders();
        return read;
    }
    QString dir, real;
};

// The stand-in hands the rows of a 24 x 16 picture of colour (30, 20, 10) as a
// file of memory: taken, mapped as the bitmap's pixels, only when the file is
// sealed against every change of its size and bytes and is exactly the
// bitmap's size, the answer's request repeated with one file; every lie is a
// refusal, the handed file closed.
TEST_F(DecoderHandover, AHandedFileIsMappedOnlyWhenSealedAndOfTheBitmapsSize)
{
    const DecodedPicture whole = ReadThroughStandIn("handed:whole");
    ASSERT_EQ(whole.outcome, DecodeOutcome::Picture);
    ASSERT_EQ(whole.size, QSize(24, 16));
    const BYTE* first = FreeImage_GetScanLine(whole.dib, 15);
    EXPECT_EQ(first[FI_RGBA_RED], 30);
    EXPECT_EQ(first[FI_RGBA_GREEN], 20);
    EXPECT_EQ(first[FI_RGBA_BLUE], 10);
    EXPECT_TRUE(MappingOf(FreeImage_GetBits(whole.dib)).startsWith("/memfd:picture"))
        << MappingOf(FreeImage_GetBits(whole.dib)).toStdString();
    // The picture is the program's own to change: a change stays in its copy.
    FreeImage_GetBits(whole.dib)[0] = 99;
    EXPECT_EQ(FreeImage_GetBits(whole.dib)[0], 99);
    FreeDib(whole.dib);

    const int descriptors = OpenDescriptors();
    for (const char* lie : {"handed:unsealed", "handed:writable", "handed:growable", "handed:shrinkable",
                            "handed:short", "handed:long", "handed:plainfile", "handed:othernumber",
                            "handed:twofiles", "handed:nofile"}) {
        SCOPED_TRACE(lie);
        const DecodedPicture read = ReadThroughStandIn(lie);
        EXPECT_EQ(read.outcome, DecodeOutcome::Unreadable);
        EXPECT_EQ(read.dib, nullptr);
        FreeDib(read.dib);
    }
    EXPECT_EQ(OpenDescriptors(), descriptors) << "a handed file was left open";
}

// The real decoder hands a large picture (a bitmap of 17 MB) as a file of
// memory, the program's bitmap that file's pages; its pixels are the image
// library's reading of the file.
TEST_F(DecoderHandover, ALargePictureComesAsTheDecodersFileOfMemory)
{
    QImage picture(2400, 2400, QImage::Format_RGB888);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x & 255, y & 255, (x ^ y) & 255));
    const QString path = dir + "/large.png";
    ASSERT_TRUE(picture.save(path, "PNG"));
    const DecodedPicture read = ReadPictureHere(path, {.decoderOnly = true});
    ASSERT_EQ(read.outcome, DecodeOutcome::Picture);
    ASSERT_EQ(read.size, QSize(2400, 2400));
    EXPECT_TRUE(MappingOf(FreeImage_GetBits(read.dib)).startsWith("/memfd:picture"))
        << "the rows did not come as the decoder's file of memory: "
        << MappingOf(FreeImage_GetBits(read.dib)).toStdString();
    FIBITMAP* library = FreeImage_Load(FIF_PNG, QFile::encodeName(path).constData(), 0);
    ASSERT_NE(library, nullptr);
    ASSERT_EQ(FreeImage_GetPitch(library), FreeImage_GetPitch(read.dib));
    EXPECT_EQ(std::memcmp(FreeImage_GetBits(library), FreeImage_GetBits(read.dib),
                          size_t(FreeImage_GetPitch(library)) * 2400),
              0);
    FreeImage_Unload(library);
    FreeDib(read.dib);
}

// A pipe at descriptor 251 and a file, both open without close-on-exec (as a
// launcher may leave them): the decoder has neither, nor anything beside its
// standard input, output and error.
TEST_F(DecoderHandover, TheDecoderStartsWithOnlyTheDescriptorsItIsGiven)
{
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    ASSERT_EQ(::dup2(pipe[0], 251), 251);
    const int file = ::open(QFile::encodeName(kPng).constData(), O_RDONLY);
    ASSERT_GE(file, 0);
    const DecodedPicture read = ReadThroughStandIn("fds");
    ::close(251);
    ::close(pipe[0]);
    ::close(pipe[1]);
    ::close(file);
    EXPECT_EQ(read.outcome, DecodeOutcome::Unreadable);
    QFile listed(dir + "/standin.out");
    ASSERT_TRUE(listed.open(QIODevice::ReadOnly)) << "the stand-in did not run";
    EXPECT_EQ(listed.readAll().toStdString(), "") << "descriptors the decoder was not given";
}

// A decoder killed from outside, in the middle of a picture it announced or
// before its answer, is DecoderKilled (no word on the file); one that crashed
// on the file is a refusal. Either way the next picture opens, read by a new
// decoder (the stand-in gives way to the real one).
TEST_F(DecoderHandover, AKilledDecoderIsToldApartAndTheNextPictureOpens)
{
    const struct {
        const char* how;
        DecodeOutcome outcome;
    } cases[] = {
        {"killed:once", DecodeOutcome::DecoderKilled},
        {"killedearly:once", DecodeOutcome::DecoderKilled},
        {"crash:once", DecodeOutcome::Unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        QFile::remove(dir + "/standin.out");
        const DecodedPicture first = ReadThroughStandIn(c.how);
        EXPECT_EQ(first.outcome, c.outcome);
        EXPECT_EQ(first.dib, nullptr);
        const DecodedPicture next = ReadThroughStandIn(c.how);
        EXPECT_EQ(next.outcome, DecodeOutcome::Picture);
        EXPECT_EQ(next.size, QSize(24, 16));
        FreeDib(next.dib);
    }
}

}  // namespace
