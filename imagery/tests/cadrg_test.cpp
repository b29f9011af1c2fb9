// Compressed chart frames written by the test-side encoder (encode_frame.py, which
// also paints the picture a reader must decode), a GDAL-written uncompressed frame,
// and the merge of every frame under the chart folder.
#include "imagery/cadrg.h"

#include "merge_fixture.h"
#include "pixel_compare.h"
#include "runtime/operation.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>

using namespace testsupport;

namespace {

const QString kData = QStringLiteral(OVX_TEST_DATA_DIR "/cadrg");
constexpr int32_t kSentinel = 0x123456;
// The encoder's default corners: 45.0-45.25 N, 76.0-75.5 W.
constexpr float kSouth = 45.0f, kNorth = 45.25f, kWest = -76.0f, kEast = -75.5f;

class Cadrg : public MergeTest {
protected:
    void SetUp() override
    {
        MergeTest::SetUp();
        if (!haveTool("python3"))
            GTEST_SKIP() << "python3 is needed for the frame encoder";
        RunLevel = 10;
        dir = scratchDir();
    }
    void TearDown() override
    {
        OperationHooks.ProcessEvents = nullptr;
        AdrgFolder = QStringLiteral("C");
        MergeTest::TearDown();
    }
    // Writes a frame with the encoder's options into path (and the picture it must
    // decode to into expect when given).
    static void Encode(const QString& path, const QStringList& options, const QString& expect = {})
    {
        QStringList args{kData + "/encode_frame.py", path};
        if (!expect.isEmpty())
            args << "--expect" << expect;
        int code = -1;
        const QByteArray out = runProgram("python3", args + options, &code);
        ASSERT_EQ(code, 0) << out.toStdString();
    }
    static PixelArray Sentinel()
    {
        PixelArray p;
        AllocPixels(p, 1, 1);
        p.data[0] = kSentinel;
        return p;
    }
    QString dir;
};

TEST_F(Cadrg, ReadBigEndian)
{
    QByteArray bytes("\x01\x02\x03\xFF\x7F", 5);
    QBuffer b(&bytes);
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    quint64 v = 0;
    ASSERT_TRUE(ReadBigEndian(4, b, v));
    EXPECT_EQ(v, 0x010203FFu);
    ASSERT_TRUE(ReadBigEndian(1, b, v));
    EXPECT_EQ(v, 0x7Fu);
    EXPECT_FALSE(ReadBigEndian(1, b, v));
}

// Frames that decode: the reader's picture equals the encoder's, pixel for pixel.
TEST_F(Cadrg, FramesDecodeAsEncoded)
{
    struct Case {
        const char* what;
        QStringList options;
    } cases[] = {
        // Codes 0xABC and 0x123 first; colour indices up to NELUT (216) itself,
        // which stays white.
        {"C4 round trip", {"--code-pair", "ABC,123"}},
        // Subframe (0, 1) not stored: white, and (0, 2) follows (0, 0) directly.
        {"M4 with a subframe left out", {"--ic", "M4", "--missing", "0,1;3,4", "--seed", "5"}},
        {"data offset 64 reads the codebook at 77", {"--d", "64", "--book-at", "77"}},
        {"few colours, many white", {"--nelut", "40", "--nicom", "2"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QString path = dir + "/frame.ntf", expect = dir + "/frame.ppm";
        Encode(path, k.options, expect);
        PixelArray frame = Sentinel();
        ASSERT_TRUE(ReadCadrgFrame(path, 45.1f, -75.9f, 45.2f, -75.6f, frame));
        EXPECT_EQ(frame.width, kCadrgFrameSide);
        EXPECT_EQ(frame.height, kCadrgFrameSide);
        const QImage want(expect);
        ASSERT_EQ(want.size(), QSize(kCadrgFrameSide, kCadrgFrameSide));
        EXPECT_EQ(Rmse(frame, want), 0.0);
        EXPECT_FLOAT_EQ(CadrgFrameBounds.South, kSouth);
        EXPECT_FLOAT_EQ(CadrgFrameBounds.North, kNorth);
        EXPECT_FLOAT_EQ(CadrgFrameBounds.West, kWest);
        EXPECT_FLOAT_EQ(CadrgFrameBounds.East, kEast);
        if (k.options.contains("--code-pair")) {
            // The codes as stored: the first subframe begins AB C1 23.
            const QByteArray bytes = readBytes(path);
            const int data = 400 + 433 + 25 + 3 * 216;
            EXPECT_EQ(bytes.mid(data + 4 + 65536, 3), QByteArray("\xAB\xC1\x23", 3));
        }
        if (k.options.contains("--missing")) {
            EXPECT_EQ(At(frame, 256 + 100, 100), 0xFFFFFF);
            EXPECT_EQ(At(frame, 4 * 256 + 5, 3 * 256 + 7), 0xFFFFFF);
        }
    }
}

TEST_F(Cadrg, CornersFromTheCornerText)
{
    const QString path = dir + "/corners.ntf";
    Encode(path, {"--igeolo", "501200N0053000E501200N0053000E501200S0053000W501200S0053000W"});
    PixelArray frame = Sentinel();
    ASSERT_TRUE(ReadCadrgFrame(path, -1, -1, 1, 1, frame));
    EXPECT_FLOAT_EQ(CadrgFrameBounds.North, 50.2f);
    EXPECT_FLOAT_EQ(CadrgFrameBounds.East, 5.5f);
    EXPECT_FLOAT_EQ(CadrgFrameBounds.South, -50.2f);
    EXPECT_FLOAT_EQ(CadrgFrameBounds.West, -5.5f);
}

// Everything that is not a decodable frame over the box answers False and leaves
// the caller's array as it was.
TEST_F(Cadrg, RefusedFrames)
{
    const QString good = dir + "/good.ntf";
    Encode(good, {});
    const QByteArray bytes = readBytes(good);
    // Offsets of the encoder's layout: header 400 bytes, subheader 433, no comments.
    const int sub = 400, info = sub + 433, data = info + 25 + 3 * 216;
    int n = 0;
    const auto write = [&](const QByteArray& b) {
        const QString p = dir + QStringLiteral("/bad%1.ntf").arg(++n);
        writeBytes(p, b);
        return p;
    };
    const auto patched = [&](int at, const QByteArray& text) { return write(QByteArray(bytes).replace(at, text.size(), text)); };
    struct Case {
        const char* what;
        QString path;
        float minLon = -75.9f;
        bool boundsKept = false;   // CadrgFrameBounds must not change
    } cases[] = {
        {"only touching the box", good, kEast},
        {"no image segment", patched(360, "000"), -75.9f, true},
        {"corners not geographic", patched(sub + 371, "U"), -75.9f, true},
        {"corners trimmed short", patched(sub + 372 + 59, " "), -75.9f, true},
        {"uncompressed", patched(info, "NC")},
        {"one colour table", patched(info + 19, "1")},
        {"header length past the end", patched(354, "999999"), -75.9f, true},
        {"subheader length past the end", patched(363, "999999")},
        {"comments past the end", patched(sub + 432, "9")},
        {"colour tables past the end", patched(info + 20, "99999")},
        {"data offset past the end", patched(data + 2, QByteArray("\xff\xff", 2))},
        {"image length past the end, file cut",
         write(QByteArray(bytes).replace(369, 10, "0099999999").left(data + 4 + 65536 + 6144 * 3 + 100))},
        {"cut in the header", write(bytes.left(370)), -75.9f, true},
        {"cut in the subheader", write(bytes.left(600)), -75.9f, true},
        {"cut in the colour tables", write(bytes.left(info + 25 + 300))},
        {"cut in the codebook", write(bytes.left(data + 4 + 30000))},
        {"cut in a subframe", write(bytes.left(data + 4 + 65536 + 6144 + 10))},
        {"missing file", dir + "/none.ntf", -75.9f, true},
        {"a folder", dir, -75.9f, true},
        {"empty path", "", -75.9f, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CadrgFrameBounds = CadrgFrameBoundsRecord{1, 2, 3, 4};
        PixelArray frame = Sentinel();
        EXPECT_FALSE(ReadCadrgFrame(k.path, 45.1f, k.minLon, 45.2f, -75.0f, frame));
        EXPECT_EQ(frame.width, 1);
        EXPECT_EQ(frame.data[0], kSentinel);
        if (k.boundsKept)
            EXPECT_EQ(CadrgFrameBounds.South, 1.0f);
    }

    // A stop after a subframe; a stop before the call.
    PixelArray frame = Sentinel();
    OperationHooks.ProcessEvents = [] { RunLevel = 0; };
    EXPECT_FALSE(ReadCadrgFrame(good, 45.1f, -75.9f, 45.2f, -75.6f, frame));
    EXPECT_EQ(frame.data[0], kSentinel);
    OperationHooks.ProcessEvents = nullptr;
    EXPECT_FALSE(ReadCadrgFrame(good, 45.1f, -75.9f, 45.2f, -75.6f, frame));
    EXPECT_EQ(frame.data[0], kSentinel);
}

// GDAL's uncompressed frame: its corners read back as gdalinfo reports them (the
// corner text holds pixel centres, gdalinfo the outer edges half a pixel out, both
// rounded to whole seconds), and the frame itself is refused.
TEST_F(Cadrg, GdalFrameCornersThenRefused)
{
    const QString corners = QString::fromUtf8(readBytes(kData + "/nc_corners.txt"));
    const QRegularExpression pair(QStringLiteral("\\(\\s*([-\\d.]+),\\s*([-\\d.]+)\\)"));
    auto it = pair.globalMatch(corners);
    ASSERT_TRUE(it.hasNext());
    const auto upperLeft = it.next();
    ASSERT_TRUE(it.hasNext());
    const auto lowerRight = it.next();
    const double west = upperLeft.captured(1).toDouble(), north = upperLeft.captured(2).toDouble();
    const double east = lowerRight.captured(1).toDouble(), south = lowerRight.captured(2).toDouble();
    const double halfX = (east - west) / 64 / 2, halfY = (north - south) / 64 / 2, second = 1.0 / 3600;
    PixelArray frame = Sentinel();
    EXPECT_FALSE(ReadCadrgFrame(kData + "/gdal_nc.ntf", 50.3f, 5.6f, 50.4f, 5.9f, frame));
    EXPECT_EQ(frame.data[0], kSentinel);
    EXPECT_NEAR(CadrgFrameBounds.West, west + halfX, second);
    EXPECT_NEAR(CadrgFrameBounds.East, east - halfX, second);
    EXPECT_NEAR(CadrgFrameBounds.North, north - halfY, second);
    EXPECT_NEAR(CadrgFrameBounds.South, south + halfY, second);
}

class CadrgMerge : public Cadrg {
protected:
    // Two flat frames: colour index 7 over the default corners and index 100
    // three folders deep over 45.1-45.35 N, 75.8-75.3 W.
    void TwoFrames()
    {
        QDir().mkpath(dir + "/s1/s2/s3");
        Encode(dir + "/s1/s2/s3/z2.ntf", {"--flat", "100", "--igeolo",
                                          "452100N0754800W452100N0751800W450600N0751800W450600N0754800W"});
        Encode(dir + "/y1.ntf", {"--flat", "7"});
        AdrgFolder = dir;
    }
    PicDoc* Target() { return GeoPicture(Flat(140, 70, qRgb(0, 0, 0)), 2, GeoBox{-76.0f, -75.3f, 45.35f, 45.0f}); }
    // The colour the encoder gives index v.
    static int32_t Colour(int v) { return ((v * 37 + 11) % 256) << 16 | ((v * 91 + 13) % 256) << 8 | ((v * 53 + 101) % 256); }
    static int X(float lon) { return int(std::lround((lon + 76.0) / 0.7 * 139)); }
    static int Y(float lat) { return int(std::lround((45.35 - lat) / 0.35 * 69)); }
};

TEST_F(CadrgMerge, LaterFramesLieOnTop)
{
    TwoFrames();
    PicDoc* d = Target();
    const QString base = QStringLiteral("base text");
    onLabel = [&](const QString& text) {
        if (text == OperationStatusText(10))
            SetStatus(base);
    };
    MergeCadrg(0, d);
    onLabel = nullptr;
    const PixelArray p = Bitmap(d);
    EXPECT_EQ(At(p, X(-75.9f), Y(45.05f)), Colour(7));
    EXPECT_EQ(At(p, X(-75.6f), Y(45.2f)), Colour(100));   // both: the later one
    EXPECT_EQ(At(p, X(-75.4f), Y(45.3f)), Colour(100));
    EXPECT_EQ(At(p, X(-75.9f), Y(45.3f)), 0);            // neither
    EXPECT_TRUE(labels.contains(base + "y1.ntf"));
    EXPECT_TRUE(labels.contains(base + "z2.ntf"));
    EXPECT_LT(labels.indexOf(base + "y1.ntf"), labels.indexOf(base + "z2.ntf"));
    EXPECT_TRUE(Asked(QStringLiteral("Зберегти CADRG у зображенні?")));
}

// No frame read: nothing drawn, so nothing is offered for keeping; a stop asks
// nothing either.
TEST_F(CadrgMerge, NoFramesAndAStopAskNothing)
{
    for (const QString& folder : {scratchDir(), QStringLiteral("C")}) {
        ClearPrompts();
        AdrgFolder = folder;
        PicDoc* d = Target();
        MergeCadrg(0, d);
        EXPECT_EQ(At(Bitmap(d), 70, 35), 0);
        EXPECT_TRUE(AskedPrompts().isEmpty());
    }

    TwoFrames();
    ClearPrompts();
    PicDoc* d = Target();
    // Stop after the first file's frame: the second file is passed over.
    OperationHooks.ProcessEvents = [&] {
        if (std::any_of(labels.begin(), labels.end(), [](const QString& l) { return l.endsWith(QLatin1String("y1.ntf")); }))
            RunLevel = 0;
    };
    MergeCadrg(0, d);
    OperationHooks.ProcessEvents = nullptr;
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_FALSE(std::any_of(labels.begin(), labels.end(), [](const QString& l) { return l.endsWith(QLatin1String("z2.ntf")); }));
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QString& l) { return l.endsWith(QLatin1String("y1.ntf")); }));

    // Not a map picture: nothing begins.
    labels.clear();
    d->Pictype = 3;
    MergeCadrg(0, d);
    EXPECT_TRUE(labels.isEmpty());
}

TEST_F(CadrgMerge, StopDuringTheSearchOfAThousandFilesEndsTheMerge)
{
    // A chart folder of 1000 files in 40 subfolders, the one real frame last.
    for (int i = 0; i < 1000; ++i) {
        const QString sub = dir + QStringLiteral("/s%1").arg(i / 25, 2, 10, QLatin1Char('0'));
        QDir().mkpath(sub);
        ASSERT_TRUE(testsupport::writeBytes(sub + QStringLiteral("/f%1.ntf").arg(i, 4, 10, QLatin1Char('0')), "x"));
    }
    Encode(dir + "/s39/z9.ntf", {"--flat", "7"});
    AdrgFolder = dir;
    PicDoc* d = Target();
    ClearPrompts();
    // Стій, pressed some event services past the operation frame's start (its
    // own 100 passes).
    int served = 0;
    OperationHooks.ProcessEvents = [&served] {
        if (RunLevel > 0 && ++served == 110)
            RequestStop();
    };
    MergeCadrg(0, d);
    OperationHooks.ProcessEvents = nullptr;
    EXPECT_EQ(served, 110);
    // The frame loop was given only what the search had found when it was
    // stopped: some files, not all.
    EXPECT_GT(OperationProgress.ProgressTotal, 0.0f);
    EXPECT_LT(OperationProgress.ProgressTotal, 1001.0f) << "the search ran to its end";
    EXPECT_EQ(At(Bitmap(d), 70, 35), 0);
    EXPECT_TRUE(AskedPrompts().isEmpty());
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.last(), QStringLiteral("Зупинено користувачем."));
}

}  // namespace
