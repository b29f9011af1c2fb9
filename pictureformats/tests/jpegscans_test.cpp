// JPEG scans damaged in transit, judged against the JPEG library itself. A
// corpus is made at run time from a few seeded pictures (the same on every
// run), coded by the JPEG library as baseline, progressive and restart-marker
// files (and as JPEG strips of a TIFF by the TIFF library), then bits are
// flipped across their scans' coded data. Each file is first decoded by the
// JPEG library alone, which is the judge (jpegcorpus.h): a file it decodes
// with no word opens, one whose scan it tells lost its step (a code of no
// table, data ending inside a scan, a restart marker out of its turn) or that
// it refuses is refused as damaged, in words, in every route (as the program
// opens it, in its own process for a small one; through the decoder
// process); a large sequential one the weighing itself refuses, before any
// decode. A scan decoded out of step that ends before its bytes do draws no
// more than a writer's padding does (bytes passed over before a marker):
// nearly all such files are still refused, by both routes alike. Stray bytes a writer
// left between the header's segments (after the start, before the tables,
// before a scan's header) still open with the very pixels of the file without
// them, although the library warns of them too; joined with a damaged scan,
// the file is still refused. OVX_DAMAGE_ROUNDS (a number) multiplies the
// flips for a longer run by hand.
#include "pictureformats/tests/jpegcorpus.h"
#include "pictureformats/tests/plaintiff.h"
#include "pictureformats/jpegscans.h"

#include <QBuffer>
#include <QDir>
#include <tiffio.h>

namespace jpegscans_tests {
namespace {

using namespace jpegcorpus;

int Rounds()
{
    const int rounds = qEnvironmentVariableIntValue("OVX_DAMAGE_ROUNDS");
    return rounds > 0 ? rounds : 1;
}

std::vector<qsizetype> BetweenSegments(const QByteArray& j)
{
    std::vector<qsizetype> places{2};
    const auto at = [&](qsizetype i) { return quint8(j[i]); };
    bool afterScan = false;
    for (qsizetype i = 2; i + 3 < j.size();) {
        if (at(i) != 0xFF || at(i + 1) == 0xFF || at(i + 1) == 0 || (at(i + 1) >= 0xD0 && at(i + 1) <= 0xD7)) {
            ++i;
            continue;
        }
        const int marker = at(i + 1);
        if (marker == 0xD9)
            break;
        if (!afterScan && (marker == 0xDB || marker == 0xDA) && i != 2)
            places.push_back(i);
        afterScan = marker == 0xDA;
        i += 2 + (at(i + 2) << 8 | at(i + 3));
    }
    return places;
}

// The JPEG strips of a TIFF, written by the TIFF library (YCbCr, 16 rows a
// strip): the file, and each strip's place in it.
struct JpegTiff {
    QByteArray file;
    QByteArray tables;   // its JPEG tables (a stream of their own)
    std::vector<std::pair<qsizetype, qsizetype>> strips;   // offset, bytes
};

JpegTiff ReadJpegTiff(const QString& path);

JpegTiff WriteJpegTiff(const QString& path, const QImage& img)
{
    JpegTiff t;
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return t;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(img.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(img.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 85);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    for (int y = 0; y < img.height(); ++y)
        TIFFWriteScanline(tif, const_cast<uchar*>(img.constScanLine(y)), uint32_t(y), 0);
    TIFFClose(tif);
    return ReadJpegTiff(path);
}

// A JPEG-coded TIFF as its writer left it: its tables, each strip's or
// tile's place.
JpegTiff ReadJpegTiff(const QString& path)
{
    JpegTiff t;
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return t;
    uint32_t tableBytes = 0;
    void* tables = nullptr;
    if (TIFFGetField(tif, TIFFTAG_JPEGTABLES, &tableBytes, &tables))
        t.tables = QByteArray(static_cast<const char*>(tables), qsizetype(tableBytes));
    const uint32_t pieces = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    for (uint32_t s = 0; s < pieces; ++s)
        t.strips.emplace_back(qsizetype(TIFFGetStrileOffset(tif, s)), qsizetype(TIFFGetStrileByteCount(tif, s)));
    TIFFClose(tif);
    t.file = testsupport::readBytes(path);
    return t;
}

// A strip's JPEG stream whole: its tables, then its own segments.
QByteArray StripStream(const JpegTiff& t, const QByteArray& file, size_t strip)
{
    const auto [offset, bytes] = t.strips[strip];
    return t.tables.left(t.tables.size() - 2) + file.mid(offset + 2, bytes - 2);
}

// The little-endian TIFF file with piece s's coded bytes replaced by coded,
// put at the file's end (its offset and count in the directory changed).
QByteArray WithPieceAtEnd(const QByteArray& file, size_t s, const QByteArray& coded)
{
    if (!file.startsWith("II*"))
        return {};
    const auto u16 = [&](qsizetype at) { return quint32(quint8(file[at])) | quint32(quint8(file[at + 1])) << 8; };
    const auto u32 = [&](qsizetype at) { return u16(at) | u16(at + 2) << 16; };
    QByteArray out = file;
    const auto put = [&](qsizetype at, quint32 v, int bytes) {
        for (int k = 0; k < bytes; ++k)
            out[at + k] = char(v >> (8 * k));
    };
    const qsizetype dir = u32(4);
    for (quint32 e = 0; e < u16(dir); ++e) {
        const qsizetype at = dir + 2 + 12 * qsizetype(e);
        const quint32 tag = u16(at);
        if (tag != 273 && tag != 279 && tag != 324 && tag != 325)
            continue;
        const int bytes = u16(at + 2) == 3 ? 2 : 4;
        const qsizetype values = u32(at + 4) * quint32(bytes) <= 4 ? at + 8 : qsizetype(u32(at + 8));
        put(values + qsizetype(s) * bytes, tag == 273 || tag == 324 ? quint32(file.size()) : quint32(coded.size()), bytes);
    }
    return out + coded;
}

}  // namespace

TEST(JpegScans, AScanDecodedOutOfStepIsRefusedInWordsAsTheLibraryCallsItWhileStrayBytesBetweenSegmentsOpen)
{
    const QString dir = testsupport::scratchDir() + "/jpegscans";
    QDir().mkpath(dir);
    const Coding codings[] = {
        {"baseline"},
        {"optimized baseline", false, 0, true},
        {"progressive", true},
        {"baseline with restarts", false, 3},
        {"progressive with restarts", true, 5},
    };
    // Small pictures (read in the program's own process as it opens them)
    // and one past a tile's size, whose sequential scans the weighing walks.
    const struct {
        int w, h;
        unsigned seed;
    } scenes[] = {{160, 120, 1}, {203, 97, 2}, {640, 480, 3}};
    std::mt19937 draw(167);
    Tally tally;
    int weighedOut = 0, corruptWalked = 0, silentCodes = 0;
    int passedOver = 0, passedOverRefused = 0;
    // A file the library decodes passing over bytes, after bits flipped: both
    // routes alike; refused, nearly always.
    const auto weighPassedOver = [&](const QString& path, const std::string& what) {
        const int refusing = RoutesRefusing(path);
        if (refusing == 1)
            tally.Wrong(what + ": one route refuses it, the other opens it");
        ++passedOver;
        passedOverRefused += refusing == 2;
        return refusing == 2;
    };
    for (const auto& scene : scenes) {
        const QImage img = Scene(scene.w, scene.h, scene.seed);
        const bool walked = qint64(scene.w) * scene.h > 512 * 512;
        for (const Coding& coding : codings) {
            const QByteArray whole = Encode(img, coding);
            const std::string name = std::string(coding.name) + " " + std::to_string(scene.w) + "x" +
                                     std::to_string(scene.h);
            ASSERT_EQ(Judged(whole), Verdict::Clean) << name;
            const QString path = dir + "/scan.jpg";
            ASSERT_TRUE(testsupport::writeBytes(path, whole));
            ReadBothWays(path, true, name + " whole", tally);
            const DecodedPicture reference = ReadPictureHere(path);
            const QImage pixels = DibToImage(reference.dib).convertToFormat(QImage::Format_RGB888);
            FreeDib(reference.dib);
            const auto scans = ScanData(whole);
            ASSERT_FALSE(scans.empty());
            // Bits flipped across the scans.
            const int flips = (walked ? 6 : 10) * Rounds();
            for (int i = 0; i < flips; ++i) {
                const int bits = 1 + int(draw() % 8);
                const QByteArray damaged = Flipped(whole, scans, bits, draw);
                const Verdict verdict = Judged(damaged);
                ++tally.counts[verdict == Verdict::Clean        ? "judged clean"
                               : verdict == Verdict::Corrupt    ? "judged corrupt"
                               : verdict == Verdict::PassedOver ? "judged passing over bytes"
                                                                : "judged with another warning"];
                if (verdict == Verdict::OtherWarning)
                    continue;
                ASSERT_TRUE(testsupport::writeBytes(path, damaged));
                const std::string what = name + " with " + std::to_string(bits) + " bits flipped (" +
                                         std::to_string(i) + ")";
                const bool refused = verdict == Verdict::PassedOver ? weighPassedOver(path, what)
                                                                    : verdict == Verdict::Corrupt;
                if (verdict != Verdict::PassedOver)
                    ReadBothWays(path, verdict == Verdict::Clean, what, tally);
                // A large sequential file: refused by the weighing, before any
                // decode, with what is damaged named.
                if (walked && !coding.progressive && refused) {
                    ++corruptWalked;
                    const PictureWeighing w = WeighPictureFile(path);
                    if (!w.passed && w.refusal == DecodeOutcome::Damaged && w.damage != PictureDamage::None)
                        ++weighedOut;
                    else
                        tally.Wrong(what + ": the weighing passed it");
                }
            }
            // Stray bytes between segments, at each such place and at all of
            // them together: opened with the pixels of the file without them.
            const auto places = BetweenSegments(whole);
            const QByteArray strays[] = {QByteArray("\x12\x34\x56\x78", 4), QByteArray(3, '\0'),
                                         QByteArray("\x5A\xFF\x00\x01", 4)};
            QByteArray everywhere = whole;
            for (size_t k = places.size(); k-- > 0;) {
                const QByteArray& stray = strays[k % std::size(strays)];
                QByteArray one = whole;
                one.insert(places[k], stray);
                everywhere.insert(places[k], stray);
                ASSERT_TRUE(testsupport::writeBytes(path, one));
                ReadBothWays(path, true, name + " with stray bytes at " + std::to_string(places[k]), tally, &pixels);
            }
            ASSERT_TRUE(testsupport::writeBytes(path, everywhere));
            ReadBothWays(path, true, name + " with stray bytes between every segment", tally, &pixels);
            // A code of no table that the library's hasty way passes over
            // without a word, and nothing else amiss, in a file with stray
            // bytes (whose warning is all the library's first message tells).
            // Drawn apart from the rounds' flips: the same search whatever
            // their number.
            std::mt19937 search(scene.seed * 131 + unsigned(coding.restartMcus * 7 + coding.progressive * 3 + coding.optimized));
            for (int tries = 0; tries < (walked ? 0 : 300); ++tries) {
                std::mt19937 same = search;
                const QByteArray alone = Flipped(whole, scans, 1 + int(search() % 3), search);
                if (Judged(alone) != Verdict::Corrupt || Judged(alone, size_t(alone.size())) != Verdict::Clean)
                    continue;
                const QByteArray both = Flipped(everywhere, ScanData(everywhere), 1 + int(same() % 3), same);
                ASSERT_TRUE(testsupport::writeBytes(path, both));
                ++silentCodes;
                ReadBothWays(path, false, name + " with stray bytes and a code of no table", tally);
                break;
            }
            // Stray bytes and bits flipped: judged as the same bits flipped
            // in the file without them (the library warns of stray bytes too).
            for (int i = 0; i < 3 * Rounds(); ++i) {
                std::mt19937 same = draw;
                const QByteArray alone = Flipped(whole, scans, 6, draw);
                const QByteArray both = Flipped(everywhere, ScanData(everywhere), 6, same);
                const Verdict verdict = Judged(alone);
                if (verdict == Verdict::OtherWarning)
                    continue;
                ASSERT_TRUE(testsupport::writeBytes(path, both));
                const std::string what = name + " with stray bytes and bits flipped (" + std::to_string(i) + ")";
                if (verdict == Verdict::PassedOver)
                    weighPassedOver(path, what);
                else
                    ReadBothWays(path, verdict == Verdict::Clean, what, tally);
            }
        }
    }
    if (qEnvironmentVariableIsSet("OVX_DAMAGE_TALLY"))
        for (const auto& [kind, n] : tally.counts)
            std::printf("TALLY %6d %s\n", n, kind.c_str());
    EXPECT_EQ(tally.wrong, 0) << "reads against the library's judgement:" << tally.firstWrong;
    EXPECT_GT(tally.counts["refused through the decoder"] + passedOver, 50) << "the corpus holds few damaged files";
    EXPECT_GT(tally.counts["opens through the decoder"], 50);
    EXPECT_EQ(weighedOut, corruptWalked);
    EXPECT_GT(silentCodes, 0) << "no code of no table the hasty way passes over was made";
    EXPECT_GT(corruptWalked, 3);
    EXPECT_GT(passedOver, 20);
    EXPECT_GE(passedOverRefused * 10, passedOver * 9) << passedOverRefused << " of " << passedOver
                                                      << " scans decoded out of step that end early refused";
}

// A scan whose decoding fell out of step only in its last few bytes, which the
// decoder reads ahead of its codes and decodes without a word (the library
// reads the file clean): with stray bytes between the header's segments, the
// one thing the decoder remarks on, the file opens as it does without them,
// in both routes and with the same pixels, as it does without its end marker.
// Only the scans after which the decoder passed over bytes are judged by the
// walk.
TEST(JpegScans, AScanTheLibraryReadsCleanIsNotJudgedForStrayBytesElsewhere)
{
    const QString dir = testsupport::scratchDir() + "/jpegscans";
    QDir().mkpath(dir);
    const QString path = dir + "/silent.jpg";
    int found = 0;
    Tally tally;
    for (const unsigned seed : {1u, 2u, 3u}) {
        const QImage img = Scene(160, 120, seed);
        const QByteArray whole = Encode(img, {"baseline"});
        const auto scans = ScanData(whole);
        ASSERT_EQ(scans.size(), 1u);
        // Its last 12 bytes, where a decoding that fell out of step ends
        // within what the decoder read ahead.
        const std::vector<std::pair<qsizetype, qsizetype>> tail{{scans[0].second - 12, scans[0].second}};
        std::mt19937 draw(seed * 977);
        for (int tries = 0; tries < 4000; ++tries) {
            const QByteArray alone = Flipped(whole, tail, 1 + int(draw() % 4), draw);
            if (Judged(alone) != Verdict::Clean)
                continue;
            QBuffer buffer;
            buffer.setData(alone);
            buffer.open(QIODevice::ReadOnly);
            filebound::Bytes b(buffer);
            if (formatparts::JpegScanDamage(b, true) != PictureDamage::BytesPastScan)
                continue;
            ASSERT_TRUE(testsupport::writeBytes(path, alone));
            const DecodedPicture reference = ReadPictureHere(path);
            ASSERT_EQ(reference.outcome, DecodeOutcome::Picture);
            const QImage pixels = DibToImage(reference.dib).convertToFormat(QImage::Format_RGB888);
            FreeDib(reference.dib);
            QByteArray strayed = alone;
            const std::vector<qsizetype> places = BetweenSegments(alone);
            for (auto at = places.rbegin(); at != places.rend(); ++at)   // from the last: the places stand
                if (*at < scans[0].first)
                    strayed.insert(*at, QByteArray("\x12\x34\x56\x78", 4));
            ASSERT_TRUE(testsupport::writeBytes(path, strayed));
            ReadBothWays(path, true, "seed " + std::to_string(seed) + " try " + std::to_string(tries), tally, &pixels);
            // Without its end marker (which the decoder puts in), the same.
            ASSERT_TRUE(testsupport::writeBytes(path, alone.left(alone.size() - 2)));
            ReadBothWays(path, true, "seed " + std::to_string(seed) + " try " + std::to_string(tries) + " without its end marker",
                         tally, &pixels);
            if (++found >= 3)
                break;
        }
    }
    EXPECT_GT(found, 0) << "no scan out of step that the library reads clean was made";
    EXPECT_EQ(tally.wrong, 0) << tally.firstWrong;
}

// The same for JPEG strips in a TIFF: each strip's stream (its tables, then
// its own segments) judged by the JPEG library; a file with a corrupt strip
// is refused as damaged in words, one whose strips all decode clean opens.
TEST(JpegScans, ATiffStripDecodedOutOfStepIsRefusedInWordsAsTheLibraryCallsIt)
{
    const QString dir = testsupport::scratchDir() + "/jpegscans";
    QDir().mkpath(dir);
    std::mt19937 draw(1670);
    Tally tally;
    int passedOver = 0, passedOverRefused = 0;
    for (const unsigned seed : {4u, 5u}) {
        const QString path = dir + "/strips.tif";
        const JpegTiff t = WriteJpegTiff(path, Scene(seed == 4 ? 120 : 96, 64, seed));
        ASSERT_FALSE(t.file.isEmpty());
        ASSERT_FALSE(t.strips.empty());
        ReadBothWays(path, true, "whole TIFF " + std::to_string(seed), tally);
        // Each strip's coded data, within the file.
        std::vector<std::pair<qsizetype, qsizetype>> scans;
        for (size_t s = 0; s < t.strips.size(); ++s) {
            ASSERT_EQ(Judged(StripStream(t, t.file, s)), Verdict::Clean);
            const QByteArray strip = t.file.mid(t.strips[s].first, t.strips[s].second);
            for (const auto& [a, b] : ScanData(strip))
                scans.emplace_back(t.strips[s].first + a, t.strips[s].first + b);
        }
        ASSERT_FALSE(scans.empty());
        for (int i = 0; i < 24 * Rounds(); ++i) {
            const int bits = 1 + int(draw() % 6);
            const QByteArray damaged = Flipped(t.file, scans, bits, draw);
            Verdict verdict = Verdict::Clean;
            for (size_t s = 0; s < t.strips.size() && verdict != Verdict::Corrupt; ++s)
                if (const Verdict v = Judged(StripStream(t, damaged, s)); v != Verdict::Clean)
                    verdict = v;
            ++tally.counts[verdict == Verdict::Clean ? "judged clean" : "judged otherwise"];
            if (verdict == Verdict::OtherWarning)
                continue;
            ASSERT_TRUE(testsupport::writeBytes(path, damaged));
            const std::string what =
                "TIFF " + std::to_string(seed) + " with " + std::to_string(bits) + " bits flipped (" + std::to_string(i) + ")";
            // Bytes passed over: judged as in a JPEG file, both routes alike;
            // refused, nearly always.
            if (verdict == Verdict::PassedOver) {
                const int refusing = RoutesRefusing(path);
                if (refusing == 1)
                    tally.Wrong(what + ": one route refuses it, the other opens it");
                ++passedOver;
                passedOverRefused += refusing == 2;
                continue;
            }
            ReadBothWays(path, verdict == Verdict::Clean, what, tally);
        }
    }
    EXPECT_GE(passedOverRefused * 10, passedOver * 9) << passedOverRefused << " of " << passedOver
                                                      << " strips decoded out of step that end early refused";
    if (qEnvironmentVariableIsSet("OVX_DAMAGE_TALLY"))
        for (const auto& [kind, n] : tally.counts)
            std::printf("TALLY %6d %s\n", n, kind.c_str());
    EXPECT_EQ(tally.wrong, 0) << "reads against the library's judgement:" << tally.firstWrong;
    EXPECT_GT(tally.counts["refused through the decoder"] + passedOverRefused, 10) << "the corpus holds few damaged files";
}

// A writer's padding before a strip's or tile's end marker, in JPEG-coded
// TIFFs of several writers (the TIFF library itself, tiffcp in strips and in
// tiles, GDAL): the JPEG library decodes each such piece with the clean
// piece's very pixels, only passing over the bytes. Each such file opens in
// both routes with the pixels of the clean file, as a JPEG file with the same
// padding does.
TEST(JpegScans, PaddingBeforeATiffPiecesEndMarkerOpensWithTheCleanFilesPixels)
{
    const QString dir = testsupport::scratchDir() + "/jpegscans";
    QDir().mkpath(dir);
    const QString plain = dir + "/plain.tif", written = dir + "/written.tif", path = dir + "/padded.tif";
    const QImage img = Scene(203, 97, 6);
    // The picture uncompressed, for the other writers to code.
    ASSERT_TRUE(WritePlainRgbTiff(plain, img, 16));
    const struct {
        const char* name;
        QString program;
        QStringList options;
    } writers[] = {
        {"the TIFF library", {}, {}},
        {"tiffcp in strips", "tiffcp", {"-c", "jpeg", "-r", "16"}},
        {"tiffcp in tiles", "tiffcp", {"-c", "jpeg", "-t", "-w", "64", "-l", "32"}},
        {"GDAL", "gdal_translate", {"-q", "-co", "COMPRESS=JPEG", "-co", "BLOCKYSIZE=24"}},
    };
    std::mt19937 draw(1721);
    QByteArray noise(37, '\0');
    for (char& c : noise)
        c = char(draw() % 0xFF);
    const QByteArray paddings[] = {QByteArray(1, '\0'), QByteArray("\r\n"), QByteArray("\xFF\x00\xFF\x00", 4),
                                   QByteArray(8, '\0'), noise};
    Tally tally;
    int padded = 0, passedOver = 0;
    size_t turn = 0;
    for (const auto& writer : writers) {
        JpegTiff t;
        if (writer.program.isEmpty()) {
            t = WriteJpegTiff(written, img);
        } else {
            if (!testsupport::haveTool(writer.program))
                continue;
            QFile::remove(written);
            int code = -1;
            testsupport::runProgram(writer.program, writer.options + QStringList{plain, written}, &code);
            ASSERT_EQ(code, 0) << writer.name;
            t = ReadJpegTiff(written);
        }
        ASSERT_FALSE(t.file.isEmpty()) << writer.name;
        ASSERT_GT(t.strips.size(), 2u) << writer.name;
        ASSERT_TRUE(testsupport::writeBytes(path, t.file));
        const DecodedPicture reference = ReadPictureHere(path);
        ASSERT_EQ(reference.outcome, DecodeOutcome::Picture) << writer.name << " " << Said(reference);
        const QImage pixels = DibToImage(reference.dib).convertToFormat(QImage::Format_RGB888);
        FreeDib(reference.dib);
        for (const size_t s : {size_t(0), t.strips.size() / 2, t.strips.size() - 1}) {
            QByteArray clean;
            ASSERT_EQ(Judged(StripStream(t, t.file, s), kCarefulPiece, &clean), Verdict::Clean) << writer.name;
            const QByteArray piece = t.file.mid(t.strips[s].first, t.strips[s].second);
            ASSERT_TRUE(piece.endsWith("\xFF\xD9")) << writer.name;
            for (int k = 0; k < 2; ++k) {
                const QByteArray& padding = paddings[turn++ % std::size(paddings)];
                const QByteArray coded = piece.left(piece.size() - 2) + padding + piece.right(2);
                const QByteArray file = WithPieceAtEnd(t.file, s, coded);
                ASSERT_FALSE(file.isEmpty()) << writer.name;
                const std::string what = std::string(writer.name) + ", " + std::to_string(padding.size()) +
                                         " bytes before the end marker of piece " + std::to_string(s);
                // The oracle: the library decodes the piece's very pixels,
                // passing over the padding (a byte or two it may read as the
                // scan's last without a word).
                QByteArray decoded;
                const QByteArray stream = t.tables.left(t.tables.size() - 2) + coded.mid(2);
                const Verdict verdict = Judged(stream, kCarefulPiece, &decoded);
                ASSERT_TRUE(verdict == Verdict::PassedOver || verdict == Verdict::Clean) << what;
                ASSERT_EQ(decoded, clean) << what;
                passedOver += verdict == Verdict::PassedOver;
                ASSERT_TRUE(testsupport::writeBytes(path, file));
                ReadBothWays(path, true, what, tally, &pixels);
                ++padded;
            }
        }
    }
    EXPECT_EQ(tally.wrong, 0) << "padded pieces read against the library's judgement:" << tally.firstWrong;
    EXPECT_GE(padded, 6 * 2);
    EXPECT_GE(passedOver, padded / 2) << "the library passed over few of the paddings";
}

}  // namespace jpegscans_tests
