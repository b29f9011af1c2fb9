// The JPEG corpus of the damage tests, made at run time from seeded pictures
// and judged by the JPEG library itself: pictures of some detail, coded by
// the library with each of its options; the library's full decoding of a
// stream (its pixels, and what its warnings tell); where a stream's scans
// lie; bits flipped across them; a file read in both routes against the
// judgement.
#pragma once

#include "pictureformats/dib.h"
#include "pictureread/readpicture.h"
#include "testing/testsupport.h"

#include <QByteArray>
#include <QImage>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <cstdio>
#include <csetjmp>
#include <cstdlib>
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace jpegcorpus {

// A picture of some detail (waves and grain), drawn from seed.
inline QImage Scene(int w, int h, unsigned seed)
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
    bool arithmetic = false;
};

// A picture of width x height coded by the JPEG library from samples of
// components in the colour space in: set chooses the coding (after the
// library's defaults for it), row(y) gives row y's samples.
template <class Set, class Row>
inline QByteArray EncodeWith(int width, int height, int components, J_COLOR_SPACE in, Set set, Row row)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = in;
    jpeg_set_defaults(&info);
    set(info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW samples = row(int(info.next_scanline));
        jpeg_write_scanlines(&info, &samples, 1);
    }
    jpeg_finish_compress(&info);
    const QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
}

// The picture coded by the JPEG library.
inline QByteArray Encode(const QImage& img, const Coding& coding)
{
    return EncodeWith(
        img.width(), img.height(), 3, JCS_RGB,
        [&coding](jpeg_compress_struct& info) {
            jpeg_set_quality(&info, 85, TRUE);
            info.optimize_coding = coding.optimized ? TRUE : FALSE;
            info.restart_interval = unsigned(coding.restartMcus);
            info.arith_code = coding.arithmetic ? TRUE : FALSE;
            if (coding.progressive)
                jpeg_simple_progression(&info);
        },
        [&img](int y) { return const_cast<JSAMPROW>(img.constScanLine(y)); });
}

// What the JPEG library says of its whole decoding of a stream, by the codes
// of its warnings: nothing; that a scan lost its step (a code of no table, the
// data ending inside a scan, a restart marker out of its turn) or that it
// could not decode it; only that it passed over bytes before a marker (a
// writer's padding, or a scan decoded out of step that ended early); another
// warning.
enum class Verdict { Clean, Corrupt, PassedOver, OtherWarning };

inline constexpr size_t kCarefulPiece = 64;

struct Judge {
    jpeg_error_mgr errors;
    std::jmp_buf failed;
    bool corrupt = false, passedOver = false, other = false;
    // The stream handed over a few bytes at a time: the library's careful
    // decoding then reads every code (given a long buffer it takes a faster
    // way, which passes over a code of no table without a word).
    jpeg_source_mgr source;
    const JOCTET* next = nullptr;
    const JOCTET* end = nullptr;
    size_t piece = kCarefulPiece;
};

inline boolean JudgeFills(j_decompress_ptr info)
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

inline void JudgeSkips(j_decompress_ptr info, long bytes)
{
    while (bytes > long(info->src->bytes_in_buffer)) {
        bytes -= long(info->src->bytes_in_buffer);
        JudgeFills(info);
    }
    info->src->next_input_byte += bytes;
    info->src->bytes_in_buffer -= size_t(bytes);
}

inline void JudgeNothing(j_decompress_ptr) {}

inline void JudgeFails(j_common_ptr info) { std::longjmp(reinterpret_cast<Judge*>(info->err)->failed, 1); }

inline void JudgeHears(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    Judge* judge = reinterpret_cast<Judge*>(info->err);
    switch (info->err->msg_code) {
    case JWRN_HIT_MARKER: case JWRN_HUFF_BAD_CODE: case JWRN_ARITH_BAD_CODE: case JWRN_MUST_RESYNC:
        judge->corrupt = true;
        break;
    case JWRN_EXTRANEOUS_DATA: judge->passedOver = true; break;
    default: judge->other = true; break;
    }
}

// Judged the careful way; hastily (piece: the whole stream at once), the
// library passes over a code of no table without a word. *pixels (when
// given): the decoded picture, 8-bit RGB rows top first.
inline Verdict Judged(const QByteArray& bytes, size_t piece = kCarefulPiece, QByteArray* pixels = nullptr)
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
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        const JDIMENSION rowBytes = info.output_width * JDIMENSION(info.output_components);
        JSAMPARRAY row = info.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, rowBytes, 1);
        while (info.output_scanline < info.output_height) {
            jpeg_read_scanlines(&info, row, 1);
            if (pixels)
                pixels->append(reinterpret_cast<const char*>(row[0]), qsizetype(rowBytes));
        }
        jpeg_finish_decompress(&info);
    } else {
        failed = true;
    }
    jpeg_destroy_decompress(&info);
    if (failed || judge.corrupt)
        return Verdict::Corrupt;
    if (judge.other)
        return Verdict::OtherWarning;
    return judge.passedOver ? Verdict::PassedOver : Verdict::Clean;
}

// Where each scan's coded data lies in a JPEG stream: from after its header
// to the marker that ends it (restart markers inside).
inline std::vector<std::pair<qsizetype, qsizetype>> ScanData(const QByteArray& j)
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
inline QByteArray Flipped(const QByteArray& file, const std::vector<std::pair<qsizetype, qsizetype>>& scans, int bits,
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

// The outcome of a read, in words for a failure's message.
inline std::string Said(const DecodedPicture& read)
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
inline void ReadBothWays(const QString& path, bool opens, const std::string& what, Tally& tally, const QImage* whole = nullptr)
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


// How many of the two routes refuse a file as damaged, in words (0 or 2
// when they agree).
inline int RoutesRefusing(const QString& path)
{
    int refusing = 0;
    for (const bool decoderOnly : {false, true}) {
        PictureReadOptions options;
        options.decoderOnly = decoderOnly;
        const DecodedPicture read = ReadPictureHere(path, options);
        FreeDib(read.dib);
        refusing += read.outcome == DecodeOutcome::Damaged && !PictureDamageWords(read.damage).isEmpty();
    }
    return refusing;
}

} // namespace jpegcorpus
