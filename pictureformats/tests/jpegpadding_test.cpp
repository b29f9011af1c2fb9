// A writer's padding after a scan's data opens whole. Seeded pictures of
// several sizes are coded by several writers (the JPEG library with each of
// its options, ImageMagick, GDAL), then bytes of many kinds and lengths are
// put after a scan's last block: before the end marker, before a restart
// marker, before the next scan, before a DNL segment. The JPEG library's own
// full decoding is the oracle: it decodes each Huffman coded one with the
// clean file's very pixels, at most passing over the bytes with a warning.
// Each such file opens, in both routes (as the program opens it, in its own
// process for a small one; through the decoder process), with the pixels the
// clean file opens with. (An arithmetic decoder reads bytes after its data
// as data, and may decode its last symbols otherwise: those the library
// reads with other pixels are left out.)
#include "pictureformats/tests/jpegcorpus.h"

#include <QDir>

namespace jpegpadding_tests {
namespace {

using namespace jpegcorpus;

// Where padding is put: the file it is put in (the clean one, or one with a
// DNL segment after its last scan) and the place in it.
struct Place {
    std::string what;
    QByteArray file;
    qsizetype at = 0;
};

// The places after a scan's data in the clean file j: before the end marker;
// before a DNL segment (the frame's height again, which the decoder passes
// over) put after the last scan; before the segment after the first scan,
// when another scan follows; before the second restart marker of the first
// scan, when it has them.
std::vector<Place> PaddingPlaces(const QByteArray& j, int height)
{
    const auto scans = ScanData(j);
    if (scans.empty())
        return {};
    std::vector<Place> places{{"before the end marker", j, scans.back().second}};
    QByteArray dnl = j;
    dnl.insert(scans.back().second, QByteArray("\xFF\xDC\x00\x04", 4) + char(height >> 8) + char(height & 0xFF));
    places.push_back({"before a DNL segment", dnl, scans.back().second});
    if (scans.size() > 1)
        places.push_back({"before the next scan", j, scans.front().second});
    int restarts = 0;
    for (qsizetype i = scans.front().first; i + 1 < scans.front().second; ++i)
        if (quint8(j[i]) == 0xFF && quint8(j[i + 1]) >= 0xD0 && quint8(j[i + 1]) <= 0xD7 && ++restarts == 2) {
            places.push_back({"before a restart marker", j, i});
            break;
        }
    return places;
}

// The picture written by an outside writer from a PPM of it; empty when the
// writer is not there or fails.
QByteArray WrittenBy(const QString& dir, const QImage& img, const QString& program, const QStringList& options)
{
    if (!testsupport::haveTool(program))
        return {};
    const QString in = dir + "/scene.ppm", out = dir + "/written.jpg";
    QFile::remove(out);
    if (!img.save(in, "PPM"))
        return {};
    int code = -1;
    const QStringList args = program == "convert" ? QStringList{in} + options + QStringList{out}
                                                  : options + QStringList{in, out};
    testsupport::runProgram(program, args, &code);
    return code == 0 ? testsupport::readBytes(out) : QByteArray();
}

}  // namespace

TEST(JpegPadding, PaddingAfterAScanOpensWithTheCleanFilesPixelsFromEveryWriterAtEverySize)
{
    const QString dir = testsupport::scratchDir() + "/jpegpadding";
    QDir().mkpath(dir);
    const Coding codings[] = {
        {"baseline"},
        {"optimized baseline", false, 0, true},
        {"progressive", true},
        {"baseline with restarts", false, 4},
        {"progressive with restarts", true, 7},
        {"arithmetic", false, 0, false, true},
        {"arithmetic progressive", true, 0, false, true},
    };
    const struct {
        const char* name;
        QString program;
        QStringList options;
    } writers[] = {
        {"ImageMagick", "convert", {"-quality", "85"}},
        {"ImageMagick progressive", "convert", {"-quality", "90", "-interlace", "Plane"}},
        {"GDAL", "gdal_translate", {"-q", "-of", "JPEG"}},
    };
    // Bytes of each kind a writer leaves, short and long (no marker among them).
    std::mt19937 draw(172);
    QByteArray noise(37, '\0');
    for (char& c : noise)
        c = char(draw() % 0xFF);
    const QByteArray paddings[] = {QByteArray(1, '\0'),  QByteArray("\r\n"),   QByteArray("abc"),
                                   QByteArray("\xFF\x00\xFF\x00", 4), QByteArray(8, '\0'), QByteArray(512, '\0'),
                                   noise};
    const struct {
        int w, h;
    } sizes[] = {{640, 480}, {600, 600}, {333, 217}, {1001, 77}};
    Tally tally;
    size_t turn = 0;
    int writersMissing = 0;
    for (const auto& size : sizes) {
        const QImage img = Scene(size.w, size.h, unsigned(size.w + size.h));
        struct File {
            std::string writer;
            QByteArray clean;
            bool arithmetic = false;
        };
        std::vector<File> files;
        for (const Coding& coding : codings)
            files.push_back({std::string("the JPEG library's ") + coding.name, Encode(img, coding), coding.arithmetic});
        for (const auto& writer : writers) {
            const QByteArray written = WrittenBy(dir, img, writer.program, writer.options);
            writersMissing += written.isEmpty();
            if (!written.isEmpty())
                files.push_back({writer.name, written});
        }
        for (const auto& [writer, clean, arithmetic] : files) {
            const std::string name = writer + " " + std::to_string(size.w) + "x" + std::to_string(size.h);
            QByteArray decoded;
            ASSERT_EQ(Judged(clean, kCarefulPiece, &decoded), Verdict::Clean) << name;
            const QString path = dir + "/padded.jpg";
            ASSERT_TRUE(testsupport::writeBytes(path, clean));
            const DecodedPicture reference = ReadPictureHere(path);
            ASSERT_EQ(reference.outcome, DecodeOutcome::Picture) << name << " " << Said(reference);
            const QImage pixels = DibToImage(reference.dib).convertToFormat(QImage::Format_RGB888);
            FreeDib(reference.dib);
            for (const Place& place : PaddingPlaces(clean, size.h)) {
                for (int k = 0; k < 2; ++k) {
                    const QByteArray& padding = paddings[turn++ % std::size(paddings)];
                    QByteArray padded = place.file;
                    padded.insert(place.at, padding);
                    const std::string what = name + " with " + std::to_string(padding.size()) + " bytes " +
                                             place.what;
                    // The oracle: the library decodes it whole, every pixel as the clean file's.
                    QByteArray paddedDecoded;
                    const Verdict verdict = Judged(padded, kCarefulPiece, &paddedDecoded);
                    if (paddedDecoded != decoded && arithmetic) {
                        ++tally.counts["arithmetic coded, read otherwise by the library"];
                        continue;
                    }
                    ASSERT_TRUE(verdict == Verdict::Clean || verdict == Verdict::PassedOver) << what;
                    ASSERT_TRUE(paddedDecoded == decoded) << what << ": the library reads other pixels";
                    ++tally.counts[verdict == Verdict::Clean ? "read by the library without a word"
                                                             : "read by the library passing over bytes"];
                    ASSERT_TRUE(testsupport::writeBytes(path, padded));
                    ReadBothWays(path, true, what, tally, &pixels);
                }
            }
        }
    }
    if (qEnvironmentVariableIsSet("OVX_DAMAGE_TALLY"))
        for (const auto& [kind, n] : tally.counts)
            std::printf("TALLY %6d %s\n", n, kind.c_str());
    EXPECT_EQ(tally.wrong, 0) << "padded files read otherwise than the clean ones:" << tally.firstWrong;
    EXPECT_EQ(writersMissing, 0) << "a writer of the corpus is missing or failed";
    EXPECT_GT(tally.counts["read by the library passing over bytes"], 50);
    EXPECT_GT(tally.counts["read by the library without a word"], 50);
}

}  // namespace jpegpadding_tests
