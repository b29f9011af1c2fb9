// JPEG scans damaged in transit, judged against the JPEG library itself. A
// corpus is made at run time from a few seeded pictures (the same on every
// run), coded by the JPEG library as baseline, progressive and restart-marker
// files (and as JPEG strips of a TIFF by the TIFF library), then bits are
// flipped across their scans' coded data. Each file is first decoded by the
// JPEG library alone, which is the judge: a file it decodes with no word opens,
// one it decodes with a "Corrupt JPEG data" warning or refuses is refused as
// damaged, in words, in every route (as the program opens it, in its own
// process for a small one; through the decoder process); a large sequential
// one the weighing itself refuses, before any decode. Stray bytes a writer
// left between the header's segments (after the start, before the tables,
// before a scan's header) still open with the very pixels of the file without
// them, although the library warns of them too; joined with a damaged scan,
// the file is still refused. OVX_DAMAGE_ROUNDS (a number) multiplies the
// flips for a longer run by hand.
#include "pictureformats/dib.h"
#include "pictureread/readpicture.h"
#include "testing/testsupport.h"

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <cstdio>
#include <csetjmp>
#include <cstdlib>
#include <jpeglib.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace jpegscans_tests {
namespace {

int Rounds()
{
    const int rounds = qEnvironmentVariableIntValue("OVX_DAMAGE_ROUNDS");
    return rounds > 0 ? rounds : 1;
}

// A picture of some detail (waves and grain), drawn from seed.
QImage Scene(int w, int h, unsigned seed)
{
    std::mt19937 draw(seed);
    const double fx = 8 + draw() % 40, fy = 6 + draw() % 30, tilt = 30 + draw() % 90;
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int v = 128 + int(60 * std::sin(x / fx) + 50 * std::cos(y / fy + x / tilt));
            const int n = int(draw() % 40);
            row[3 * x] = uchar(std::clamp(v + n - 20, 0, 255));
            row[3 * x + 1] = uchar(std::clamp(v / 2 + n, 0, 255));
            row[3 * x + 2] = uchar(std::clamp(255 - v + n / 2, 0, 255));
        }
    }
    return img;
}

struct Coding {
    const char* name;
    bool progressive = false;
    int restartMcus = 0;   // the restart interval, in MCUs (0: none)
    bool optimized = false;
};

// The picture coded by the JPEG library.
QByteArray Encode(const QImage& img, const Coding& coding)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(img.width());
    info.image_height = JDIMENSION(img.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    info.optimize_coding = coding.optimized ? TRUE : FALSE;
    info.restart_interval = unsigned(coding.restartMcus);
    if (coding.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(img.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    const QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
}

// What the JPEG library says of its whole decoding of a stream.
enum class Verdict { Clean, Corrupt, OtherWarning };

constexpr size_t kCarefulPiece = 64;

struct Judge {
    jpeg_error_mgr errors;
    std::jmp_buf failed;
    bool corrupt = false, other = false;
    // The stream handed over a few bytes at a time: the library's careful
    // decoding then reads every code (given a long buffer it takes a faster
    // way, which passes over a code of no table without a word).
    jpeg_source_mgr source;
    const JOCTET* next = nullptr;
    const JOCTET* end = nullptr;
    size_t piece = kCarefulPiece;
};

boolean JudgeFills(j_decompress_ptr info)
{
    Judge* judge = reinterpret_cast<Judge*>(info->err);
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    if (judge->next >= judge->end) {
        // Past the end, an end marker (as the library's own readers do).
        info->src->next_input_byte = kEnd;
        info->src->bytes_in_buffer = 2;
        return TRUE;
    }
    info->src->next_input_byte = judge->next;
    info->src->bytes_in_buffer = std::min(judge->piece, size_t(judge->end - judge->next));
    judge->next += info->src->bytes_in_buffer;
    return TRUE;
}

void JudgeSkips(j_decompress_ptr info, long bytes)
{
    while (bytes > long(info->src->bytes_in_buffer)) {
        bytes -= long(info->src->bytes_in_buffer);
        JudgeFills(info);
    }
    info->src->next_input_byte += bytes;
    info->src->bytes_in_buffer -= size_t(bytes);
}

void JudgeNothing(j_decompress_ptr) {}

void JudgeFails(j_common_ptr info) { std::longjmp(reinterpret_cast<Judge*>(info->err)->failed, 1); }

void JudgeHears(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    Judge* judge = reinterpret_cast<Judge*>(info->err);
    (std::strncmp(text, "Corrupt JPEG data", 17) == 0 ? judge->corrupt : judge->other) = true;
}

// Judged the careful way; hastily (piece: the whole stream at once), the
// library passes over a code of no table without a word.
Verdict Judged(const QByteArray& bytes, size_t piece = kCarefulPiece)
{
    Judge judge{};
    judge.piece = piece;
    jpeg_decompress_struct info{};
    info.err = jpeg_std_error(&judge.errors);
    judge.errors.error_exit = JudgeFails;
    judge.errors.emit_message = JudgeHears;
    volatile bool failed = false;
    if (setjmp(judge.failed) == 0) {
        jpeg_create_decompress(&info);
        judge.next = reinterpret_cast<const JOCTET*>(bytes.constData());
        judge.end = judge.next + bytes.size();
        judge.source.init_source = JudgeNothing;
        judge.source.fill_input_buffer = JudgeFills;
        judge.source.skip_input_data = JudgeSkips;
        judge.source.resync_to_restart = jpeg_resync_to_restart;
        judge.source.term_source = JudgeNothing;
        info.src = &judge.source;
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        JSAMPARRAY row = info.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                info.output_width * JDIMENSION(info.output_components), 1);
        while (info.output_scanline < info.output_height)
            jpeg_read_scanlines(&info, row, 1);
        jpeg_finish_decompress(&info);
    } else {
        failed = true;
    }
    jpeg_destroy_decompress(&info);
    if (failed || judge.corrupt)
        return Verdict::Corrupt;
    return judge.other ? Verdict::OtherWarning : Verdict::Clean;
}

// Where each scan's coded data lies in a JPEG stream: from after its header
// to the marker that ends it (restart markers inside).
std::vector<std::pair<qsizetype, qsizetype>> ScanData(const QByteArray& j)
{
    std::vector<std::pair<qsizetype, qsizetype>> scans;
    const auto at = [&](qsizetype i) { return quint8(j[i]); };
    for (qsizetype i = 2; i + 3 < j.size();) {
        if (at(i) != 0xFF || at(i + 1) == 0xFF || at(i + 1) == 0) {
            ++i;
            continue;
        }
        const int marker = at(i + 1);
        if (marker == 0xD9)
            break;
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        const qsizetype end = i + 2 + (at(i + 2) << 8 | at(i + 3));
        if (marker != 0xDA) {
            i = end;
            continue;
        }
        qsizetype k = end;
        while (k + 1 < j.size() && !(at(k) == 0xFF && at(k + 1) != 0 && at(k + 1) != 0xFF &&
                                      (at(k + 1) < 0xD0 || at(k + 1) > 0xD7)))
            ++k;
        scans.emplace_back(end, k);
        i = k;
    }
    return scans;
}

// The stream with bits bits flipped across its scans' coded data, from
// offset on (a TIFF strip's within the file).
QByteArray Flipped(const QByteArray& file, const std::vector<std::pair<qsizetype, qsizetype>>& scans, int bits,
                   std::mt19937& draw)
{
    QByteArray q = file;
    qsizetype total = 0;
    for (const auto& [a, b] : scans)
        total += b - a;
    for (int i = 0; i < bits && total > 0; ++i) {
        qsizetype k = qsizetype(draw() % quint64(total));
        for (const auto& [a, b] : scans) {
            if (k < b - a) {
                q[a + k] = char(quint8(q[a + k]) ^ (1u << (draw() % 8)));
                break;
            }
            k -= b - a;
        }
    }
    return q;
}

// Where a marker follows a segment other than a scan's header (stray bytes
// put there stand between segments): the first after the start, the one
// before the quantisation tables, and each scan's header after a segment.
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
    tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return t;
    uint32_t tableBytes = 0;
    void* tables = nullptr;
    if (TIFFGetField(tif, TIFFTAG_JPEGTABLES, &tableBytes, &tables))
        t.tables = QByteArray(static_cast<const char*>(tables), qsizetype(tableBytes));
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s)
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

// The outcome of a read, in words for a failure's message.
std::string Said(const DecodedPicture& read)
{
    return "outcome " + std::to_string(int(read.outcome)) + ", damage " + std::to_string(int(read.damage)) + " (" +
           PictureDamageWords(read.damage).toStdString() + ")";
}

struct Tally {
    std::map<std::string, int> counts;
    int wrong = 0;
    std::string firstWrong;
    void Wrong(const std::string& what)
    {
        if (wrong++ < 12)
            firstWrong += "\n  " + what;
    }
};

// A file read in both routes: opened (and its pixels, when given, the same as
// those of whole), or refused as damaged with words.
void ReadBothWays(const QString& path, bool opens, const std::string& what, Tally& tally, const QImage* whole = nullptr)
{
    for (const bool decoderOnly : {false, true}) {
        PictureReadOptions options;
        options.decoderOnly = decoderOnly;
        const DecodedPicture read = ReadPictureHere(path, options);
        const auto freed = qScopeGuard([&] { FreeDib(read.dib); });
        const std::string route = decoderOnly ? " through the decoder" : " as the program opens it";
        const bool told = read.outcome == DecodeOutcome::Damaged && read.damage != PictureDamage::None &&
                          !PictureDamageWords(read.damage).isEmpty();
        ++tally.counts[(opens ? "opens" : "refused") + route];
        if (opens && read.outcome != DecodeOutcome::Picture)
            tally.Wrong(what + route + ": the library reads it clean, but " + Said(read));
        else if (!opens && !told)
            tally.Wrong(what + route + ": the library calls it corrupt, but " + Said(read));
        else if (opens && whole && DibToImage(read.dib).convertToFormat(QImage::Format_RGB888) != *whole)
            tally.Wrong(what + route + ": opened with other pixels than the file without its stray bytes");
    }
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
                ++tally.counts[verdict == Verdict::Clean     ? "judged clean"
                               : verdict == Verdict::Corrupt ? "judged corrupt"
                                                             : "judged with another warning"];
                if (verdict == Verdict::OtherWarning)
                    continue;
                ASSERT_TRUE(testsupport::writeBytes(path, damaged));
                const std::string what = name + " with " + std::to_string(bits) + " bits flipped (" +
                                         std::to_string(i) + ")";
                ReadBothWays(path, verdict == Verdict::Clean, what, tally);
                // A large sequential file: refused by the weighing, before any
                // decode, with what is damaged named.
                if (walked && !coding.progressive && verdict == Verdict::Corrupt) {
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
            for (int tries = 0; tries < (walked ? 0 : 300); ++tries) {
                std::mt19937 same = draw;
                const QByteArray alone = Flipped(whole, scans, 1 + int(draw() % 3), draw);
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
                ReadBothWays(path, verdict == Verdict::Clean,
                             name + " with stray bytes and bits flipped (" + std::to_string(i) + ")", tally);
            }
        }
    }
    if (qEnvironmentVariableIsSet("OVX_DAMAGE_TALLY"))
        for (const auto& [kind, n] : tally.counts)
            std::printf("TALLY %6d %s\n", n, kind.c_str());
    EXPECT_EQ(tally.wrong, 0) << "reads against the library's judgement:" << tally.firstWrong;
    EXPECT_GT(tally.counts["refused through the decoder"], 50) << "the corpus holds few damaged files";
    EXPECT_GT(tally.counts["opens through the decoder"], 50);
    EXPECT_EQ(weighedOut, corruptWalked);
    EXPECT_GT(silentCodes, 0) << "no code of no table the hasty way passes over was made";
    EXPECT_GT(corruptWalked, 3);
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
            ReadBothWays(path, verdict == Verdict::Clean,
                         "TIFF " + std::to_string(seed) + " with " + std::to_string(bits) + " bits flipped (" +
                             std::to_string(i) + ")",
                         tally);
        }
    }
    if (qEnvironmentVariableIsSet("OVX_DAMAGE_TALLY"))
        for (const auto& [kind, n] : tally.counts)
            std::printf("TALLY %6d %s\n", n, kind.c_str());
    EXPECT_EQ(tally.wrong, 0) << "reads against the library's judgement:" << tally.firstWrong;
    EXPECT_GT(tally.counts["refused through the decoder"], 10) << "the corpus holds few damaged files";
}

}  // namespace jpegscans_tests
