// The decoder's process and what it hands over: a large picture's rows cross
// the pipe as the decoder's own pages, whole (held once: the decoder keeps
// none of them) or refused (cut short, past their end, another request's);
// the decoder may write no file; one that refused a file reads no other; it starts with only the descriptors it is
// given; a decoder killed from outside is told apart from a file it refused,
// and the next picture still opens. The stand-in decoder
// (tests/standin/decoderstandin.cpp) answers what the real one never would.
#include "pictureformats/dib.h"
#include "pictureread/picturedecoder.h"
#include "pictureread/readpicture.h"
#include "testing/testsupport.h"

#include <FreeImage.h>

#include <QColor>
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
    // The test picture (or the one at path) read through the stand-in in the
    // decoder's place, told how to answer.
    DecodedPicture ReadThroughStandIn(const char* how, const QString& path = kPng)
    {
        qputenv("OVX_STANDIN", how);
        PictureDecoderProgramHook = [] { return QStringLiteral(OVX_DECODER_STANDIN); };
        DecodedPicture read = ReadPictureHere(path, {.decoderOnly = true});
        // A stand-in that served on is not asked for the next.
        EndIdlePictureDecoders();
        return read;
    }
    QString dir, real;
};

// A picture of side x side at dir, of one colour: from 2400 on, its 24-bit
// bitmap takes more than 16 MB, and the decoder gives its rows as its pages
// (the stand-in gives them so for 2048).
QString LargePng(const QString& dir, int side = 2400)
{
    QImage picture(side, side, QImage::Format_RGB888);
    picture.fill(QColor(1, 2, 3));
    const QString path = dir + QStringLiteral("/large%1.png").arg(side);
    return picture.save(path, "PNG") ? path : QString();
}

// A large bitmap (from 16 MB on) crosses the pipe as the decoder's own
// pages: the stand-in gives the rows of a 2048 x 2048 picture of colour
// (30, 20, 10) so, and the program's bitmap holds them. An answer to another
// request, rows that stop short, or a byte past them is a refusal, with nothing
// left open.
TEST_F(DecoderHandover, ALargeBitmapCrossesThePipeWholeOrIsRefused)
{
    const QString large = LargePng(dir, 2048);
    ASSERT_FALSE(large.isEmpty());
    const DecodedPicture whole = ReadThroughStandIn("large:whole", large);
    ASSERT_EQ(whole.outcome, DecodeOutcome::Picture);
    ASSERT_EQ(whole.size, QSize(2048, 2048));
    for (const int row : {0, 1023, 2047}) {
        const BYTE* line = FreeImage_GetScanLine(whole.dib, row);
        EXPECT_EQ(line[FI_RGBA_RED], 30);
        EXPECT_EQ(line[FI_RGBA_GREEN], 20);
        EXPECT_EQ(line[FI_RGBA_BLUE], 10);
        EXPECT_EQ(line[2047 * 3 + FI_RGBA_RED], 30);
    }
    FreeDib(whole.dib);

    const int descriptors = OpenDescriptors();
    for (const char* lie : {"large:othernumber", "large:short", "large:more"}) {
        SCOPED_TRACE(lie);
        const DecodedPicture read = ReadThroughStandIn(lie, large);
        EXPECT_EQ(read.outcome, DecodeOutcome::Unreadable);
        EXPECT_EQ(read.dib, nullptr);
        FreeDib(read.dib);
    }
    EXPECT_EQ(OpenDescriptors(), descriptors) << "a descriptor was left open";
}

// The decoders this process started, by their process ids.
QStringList ChildDecoders()
{
    QStringList pids;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(QStringLiteral("/proc/self/task/%1/children").arg(task));
        if (children.open(QIODevice::ReadOnly))
            for (const QByteArray& pid : children.readAll().split(' '))
                if (!pid.trimmed().isEmpty())
                    pids << QString::fromLatin1(pid.trimmed());
    }
    return pids;
}

// The anonymous memory process pid holds now, in bytes (-1: not known).
qint64 HeldBytes(const QString& pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).simplified().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// A decoder, having served a large picture and waiting for the next, may
// write no file: its file-size limit is 0, soft and hard, so that code a file
// took over in it cannot raise it.
TEST_F(DecoderHandover, TheDecoderMayWriteNoFile)
{
    EndIdlePictureDecoders();
    const QString large = LargePng(dir);
    ASSERT_FALSE(large.isEmpty());
    const DecodedPicture read = ReadPictureHere(large, {.decoderOnly = true});
    ASSERT_EQ(read.outcome, DecodeOutcome::Picture);
    FreeDib(read.dib);
    const QStringList decoders = ChildDecoders();
    ASSERT_FALSE(decoders.isEmpty()) << "no decoder waits for the next picture";
    for (const QString& pid : decoders) {
        QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
        ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
        QByteArray line;
        for (const QByteArray& l : limits.readAll().split('\n'))
            if (l.startsWith("Max file size"))
                line = l.simplified();
        EXPECT_EQ(line.toStdString(), "Max file size 0 0 bytes") << "decoder " << pid.toStdString();
    }
}

// A file the decoder's reading refuses (a plain portable map whose samples
// are no numbers) ends the decoder that met it: the picture after it is read
// by another, never by one a refused file has run in.
TEST_F(DecoderHandover, ADecoderThatRefusedAFileReadsNoOtherPicture)
{
    EndIdlePictureDecoders();
    const QString refused = dir + "/refused.ppm";
    QByteArray samples = "P3\n4 4\n255\n";
    for (int i = 0; i < 16; ++i)
        samples += "1 2 x\n";
    ASSERT_TRUE(testsupport::writeBytes(refused, samples));
    const DecodedPicture first = ReadPictureHere(kPng, {.decoderOnly = true});
    ASSERT_EQ(first.outcome, DecodeOutcome::Picture);
    FreeDib(first.dib);
    QStringList before = ChildDecoders();
    ASSERT_EQ(before.size(), 1);
    for (int i = 0; i < 3; ++i) {
        const DecodedPicture read = ReadPictureHere(refused);
        EXPECT_EQ(read.outcome, DecodeOutcome::Damaged);
        EXPECT_EQ(read.dib, nullptr);
        const QStringList after = ChildDecoders();
        for (const QString& pid : before)
            EXPECT_FALSE(after.contains(pid)) << "the decoder that refused the file was kept: " << pid.toStdString();
        before = after;
    }
    const DecodedPicture next = ReadPictureHere(kPng, {.decoderOnly = true});
    EXPECT_EQ(next.outcome, DecodeOutcome::Picture);
    EXPECT_EQ(next.size, QSize(24, 16));
    FreeDib(next.dib);
}

// The real decoder gives a large picture (a bitmap of 31 MB) whole, its
// pixels the image library's reading of the file, and holds none of it once
// it has answered: the picture is held once, by the program.
TEST_F(DecoderHandover, ALargePictureComesWholeAndTheDecoderHoldsItNoMore)
{
    EndIdlePictureDecoders();
    constexpr int kSide = 3200;
    QImage picture(kSide, kSide, QImage::Format_RGB888);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x & 255, y & 255, (x ^ y) & 255));
    const QString path = dir + "/large.png";
    ASSERT_TRUE(picture.save(path, "PNG"));
    const DecodedPicture read = ReadPictureHere(path, {.decoderOnly = true});
    ASSERT_EQ(read.outcome, DecodeOutcome::Picture);
    ASSERT_EQ(read.size, QSize(kSide, kSide));
    const qint64 bitmapBytes = qint64(FreeImage_GetPitch(read.dib)) * kSide;
    const QStringList decoders = ChildDecoders();
    ASSERT_FALSE(decoders.isEmpty()) << "no decoder waits for the next picture";
    for (const QString& pid : decoders) {
        const qint64 held = HeldBytes(pid);
        EXPECT_GE(held, 0);
        EXPECT_LT(held, bitmapBytes / 4) << "decoder " << pid.toStdString() << " still holds the bitmap";
    }
    FIBITMAP* library = FreeImage_Load(FIF_PNG, QFile::encodeName(path).constData(), 0);
    ASSERT_NE(library, nullptr);
    ASSERT_EQ(FreeImage_GetPitch(library), FreeImage_GetPitch(read.dib));
    EXPECT_EQ(std::memcmp(FreeImage_GetBits(library), FreeImage_GetBits(read.dib),
                          size_t(FreeImage_GetPitch(library)) * kSide),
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
