// Whether a JPEG decodes to every pixel, asked of the JPEG library the image
// library decodes with (opened at the first such question, as that one is),
// by the codes of its warnings; and which of its messages, passed on by
// another reader as text, name damage.
#include "pictureformats/format_jpeg.h"
#include "pictureformats/jpegscans.h"
#include "pictureformats/tiledecode.h"
#include "platform/memorylimit.h"

#include <FreeImage.h>

#include <QBuffer>
#include <QByteArray>
#include <QRegularExpression>

#include <algorithm>
#include <utility>
#include <vector>

#include <cstdio>
#include <csetjmp>
#include <jpeglib.h>
#include <jerror.h>
#include <dlfcn.h>

#ifndef OVX_JPEG_SONAME
#define OVX_JPEG_SONAME "libjpeg.so.62"
#endif

namespace {

#define OVX_JPEG_FUNCTIONS(X)                                                                                  \
    X(jpeg_std_error) X(jpeg_CreateDecompress) X(jpeg_destroy_decompress) X(jpeg_read_header)                \
    X(jpeg_start_decompress) X(jpeg_read_scanlines) X(jpeg_finish_decompress) X(jpeg_resync_to_restart)

// The warnings whose codes the verdict reads.
constexpr int kToldCodes[] = {JWRN_HIT_MARKER, JWRN_HUFF_BAD_CODE, JWRN_ARITH_BAD_CODE, JWRN_MUST_RESYNC,
                              JWRN_EXTRANEOUS_DATA, JWRN_JPEG_EOF};

struct JpegLibrary {
    bool ok = false;
#define OVX_SLOT(name) decltype(&::name) name = nullptr;
    OVX_JPEG_FUNCTIONS(OVX_SLOT)
#undef OVX_SLOT
    // Each told warning's message as the library loaded words it (its own
    // table, read by code), a pattern its numbers fill: what tells that
    // warning in the text another reader of the library passes on.
    std::vector<std::pair<int, QRegularExpression>> told;
};

// The decoder's state beside the library's: where the file is read from, and
// what the decoding found.
struct Reading {
    jpeg_source_mgr source{};
    jpeg_error_mgr errors{};
    std::jmp_buf failed;
    QIODevice* file = nullptr;
    QByteArray block;
    qsizetype handed = 0;      // the bytes of the block handed to the library
    bool fileEnded = false;    // the decoder asked for bytes after the end of the file
    bool madeUp = false;       // coded data ended inside a scan: the rest of it made up
    bool badCode = false;      // a code of no table, or a restart marker out of its turn
};

// The most bytes handed to the library at a time.
constexpr qsizetype kCarefulPiece = 256;

Reading& Of(j_common_ptr info) { return *static_cast<Reading*>(info->client_data); }

void NoOp(j_decompress_ptr) {}

boolean Fill(j_decompress_ptr info)
{
    Reading& r = Of(reinterpret_cast<j_common_ptr>(info));
    if (r.handed >= r.block.size()) {
        r.block = r.file->read(1 << 16);
        r.handed = 0;
        if (r.block.isEmpty()) {
            // The end of the file: an end marker stands in, as the library's own
            // readers do, and the decoding goes on to tell what it lacks.
            r.fileEnded = true;
            r.block = QByteArray("\xFF\xD9", 2);
        }
    }
    // A few bytes at a time: given fewer than a few blocks' worth, the library
    // decodes its Huffman codes the careful way, which tells a code of no
    // table (its faster way passes over one without a word).
    const qsizetype piece = std::min<qsizetype>(kCarefulPiece, r.block.size() - r.handed);
    info->src->next_input_byte = reinterpret_cast<const JOCTET*>(r.block.constData() + r.handed);
    info->src->bytes_in_buffer = size_t(piece);
    r.handed += piece;
    return TRUE;
}

void Skip(j_decompress_ptr info, long bytes)
{
    while (bytes > 0) {
        if (size_t(bytes) <= info->src->bytes_in_buffer) {
            info->src->next_input_byte += bytes;
            info->src->bytes_in_buffer -= size_t(bytes);
            return;
        }
        bytes -= long(info->src->bytes_in_buffer);
        info->src->bytes_in_buffer = 0;
        Fill(info);
    }
}

void Fail(j_common_ptr info) { std::longjmp(Of(info).failed, 1); }

void Message(j_common_ptr info, int level)
{
    // A warning that the entropy-coded data ran out before the scan did: the
    // decoder would go on with zeros, so those pixels are made up. Nothing
    // more is decoded: the answer is known.
    if (level < 0 && info->err->msg_code == JWRN_HIT_MARKER) {
        Of(info).madeUp = true;
        std::longjmp(Of(info).failed, 1);
    }
    if (level >= 0)
        return;
    switch (info->err->msg_code) {
    case JWRN_HUFF_BAD_CODE: case JWRN_ARITH_BAD_CODE: case JWRN_MUST_RESYNC: Of(info).badCode = true; break;
    default: break;
    }
}

// Whether every coefficient of every component got its last refinement: a
// progressive file cut between scans decodes to a blurred picture without a
// complaint.
bool EveryScanRead(const jpeg_decompress_struct& info)
{
    if (!info.progressive_mode || !info.coef_bits)
        return true;
    for (int c = 0; c < info.num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (info.coef_bits[c][k] != 0)
                return false;
    return true;
}


// A pattern of a message's words as they stand, each number in it (a printf
// conversion) taken as a run of characters without a space.
QRegularExpression MessagePattern(const char* words)
{
    static const QRegularExpression conversion(QStringLiteral("%[-+ #0-9.]*[a-zA-Z]"));
    const QString text = QString::fromLatin1(words);
    QString pattern;
    qsizetype at = 0;
    for (auto it = conversion.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        pattern += QRegularExpression::escape(text.mid(at, m.capturedStart() - at)) + QStringLiteral("(\\S+)");
        at = m.capturedEnd();
    }
    return QRegularExpression(pattern + QRegularExpression::escape(text.mid(at)));
}

// Whether the library loaded is the one this program was built against: it
// takes our version of its decoder (its structures are ours) and its table
// holds as many messages (its codes name the same warnings). The messages of
// the told warnings are taken from that table.
bool TakesOurs(JpegLibrary& l)
{
    Reading r;
    jpeg_decompress_struct info{};
    info.err = l.jpeg_std_error(&r.errors);
    if (r.errors.last_jpeg_message != int(JMSG_LASTMSGCODE) - 1 || !r.errors.jpeg_message_table)
        return false;
    r.errors.error_exit = Fail;
    r.errors.output_message = [](j_common_ptr) {};
    info.client_data = &r;
    if (setjmp(r.failed) != 0)
        return false;
    l.jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof info);
    l.jpeg_destroy_decompress(&info);
    for (const int code : kToldCodes) {
        if (!r.errors.jpeg_message_table[code])
            return false;
        l.told.emplace_back(code, MessagePattern(r.errors.jpeg_message_table[code]));
        l.told.back().second.optimize();   // compiled now, before the decoder's box closes
    }
    return true;
}

const JpegLibrary& Jpeg()
{
    static const JpegLibrary library = [] {
        JpegLibrary l;
        void* lib = dlopen(OVX_JPEG_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return l;
        bool all = true;
#define OVX_FIND(name)                                                          \
    l.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));            \
    all = all && l.name;
        OVX_JPEG_FUNCTIONS(OVX_FIND)
#undef OVX_FIND
        l.ok = all && TakesOurs(l);
        return l;
    }();
    return library;
}

// The code of the told warning a message's text tells (-1: none), and its
// numbers (*numbers, when given).
int ToldCode(const QString& text, QStringList* numbers = nullptr)
{
    const JpegLibrary& lib = Jpeg();
    if (!lib.ok)
        return -1;
    for (const auto& [code, pattern] : lib.told)
        if (const QRegularExpressionMatch m = pattern.match(text); m.hasMatch()) {
            if (numbers)
                *numbers = m.capturedTexts().mid(1);
            return code;
        }
    return -1;
}

// The decoder's errors by the library's manager, its failures and warnings
// ours, state beside it.
void TakeErrors(const JpegLibrary& lib, jpeg_decompress_struct& info, jpeg_error_mgr& errors, void* state,
                void (*fail)(j_common_ptr), void (*warn)(j_common_ptr, int))
{
    info.err = lib.jpeg_std_error(&errors);
    errors.error_exit = fail;
    errors.emit_message = warn;
    errors.output_message = [](j_common_ptr) {};
    info.client_data = state;
}

// The decoder, once made, reading its bytes through fill and skip.
void TakeSource(const JpegLibrary& lib, jpeg_decompress_struct& info, jpeg_source_mgr& source,
                boolean (*fill)(j_decompress_ptr), void (*skip)(j_decompress_ptr, long))
{
    source.init_source = NoOp;
    source.fill_input_buffer = fill;
    source.skip_input_data = skip;
    source.resync_to_restart = lib.jpeg_resync_to_restart;
    source.term_source = NoOp;
    info.src = &source;
}

// What the decoding at an eighth of its size (every coded bit is still read)
// found, Whole when every pixel was in the file.
enum class Decoded { Whole, MadeUp, BadCode, Untold };

Decoded DecodeEighth(const JpegLibrary& lib, QIODevice& file)
{
    Reading r;
    r.file = &file;
    jpeg_decompress_struct info{};
    TakeErrors(lib, info, r.errors, &r, Fail, Message);
    // Set between setjmp and a failure: kept in memory, not in a register.
    volatile bool whole = false;
    volatile bool untold = false;   // its coefficients would take more memory than is left: not asked
    if (setjmp(r.failed) == 0) {
        lib.jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof info);
        TakeSource(lib, info, r.source, Fill, Skip);
        lib.jpeg_read_header(&info, TRUE);
        info.scale_num = 1;
        info.scale_denom = 8;
        info.dct_method = JDCT_IFAST;
        info.do_fancy_upsampling = FALSE;
        // A progressive file keeps every coefficient (2 bytes) of every
        // component until its last scan.
        const size_t kept =
            info.progressive_mode ? size_t(info.image_width) * info.image_height * 2 * size_t(info.num_components) : 0;
        if (kept > 0 && !MemoryFits(kept)) {
            untold = true;
        } else {
            lib.jpeg_start_decompress(&info);
            // The row comes from the library's own pool, released with the
            // decoder also when the decoding fails part-way.
            JSAMPARRAY rows = info.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                     info.output_width * JDIMENSION(info.output_components), 1);
            while (info.output_scanline < info.output_height)
                lib.jpeg_read_scanlines(&info, rows, 1);
            const bool allScans = EveryScanRead(info);
            lib.jpeg_finish_decompress(&info);
            whole = !r.madeUp && (!r.fileEnded || allScans);
        }
    }
    lib.jpeg_destroy_decompress(&info);
    if (untold)
        return Decoded::Untold;
    if (!whole)
        return Decoded::MadeUp;
    if (r.badCode)
        return Decoded::BadCode;
    return Decoded::Whole;
}

// ---- A JPEG decoded here, row by row into its bitmap ----

// The reading of a JPEG held in memory or in a file, handed to the library as
// the image library hands it a file (kLibraryPiece bytes at a time, so that
// the library takes its faster and its careful ways over the codes where it
// would there, and tells the same), with the text of every warning it gives.
// The first warning that names damage ends the decoding: the answer is known.
struct RowsReading {
    jpeg_source_mgr source{};
    jpeg_error_mgr errors{};
    std::jmp_buf failed;
    const QByteArray* copy = nullptr;   // the bytes in memory, or
    QIODevice* file = nullptr;          // the file, read a piece at a time
    QByteArray piece;
    qsizetype handed = 0;               // the bytes of the copy handed over
    bool ended = false;                 // the library asked for bytes past the end
    QStringList remarks;
    std::vector<int> passedOverAfter;   // the scans after which it passed over bytes (JpegScanDamage)
    PictureDamage damage = PictureDamage::None;
    Dib dib = nullptr;
};

constexpr qsizetype kLibraryPiece = 4096;

RowsReading& RowsOf(j_common_ptr info) { return *static_cast<RowsReading*>(info->client_data); }

boolean FillRows(j_decompress_ptr info)
{
    RowsReading& r = RowsOf(reinterpret_cast<j_common_ptr>(info));
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    const JOCTET* bytes = nullptr;
    qsizetype piece = 0;
    if (r.copy) {
        piece = std::min(kLibraryPiece, r.copy->size() - r.handed);
        bytes = reinterpret_cast<const JOCTET*>(r.copy->constData() + r.handed);
        r.handed += piece;
    } else {
        r.piece = r.file->read(kLibraryPiece);
        piece = r.piece.size();
        bytes = reinterpret_cast<const JOCTET*>(r.piece.constData());
    }
    if (piece <= 0) {
        // Past its end an end marker stands in, with the warning the library's
        // own readers give there.
        r.ended = true;
        info->err->msg_code = JWRN_JPEG_EOF;
        info->err->emit_message(reinterpret_cast<j_common_ptr>(info), -1);
        bytes = kEnd;
        piece = 2;
    }
    info->src->next_input_byte = bytes;
    info->src->bytes_in_buffer = size_t(piece);
    return TRUE;
}

void SkipRows(j_decompress_ptr info, long bytes)
{
    while (bytes > long(info->src->bytes_in_buffer)) {
        bytes -= long(info->src->bytes_in_buffer);
        info->src->bytes_in_buffer = 0;
        FillRows(info);
    }
    if (bytes > 0) {
        info->src->next_input_byte += bytes;
        info->src->bytes_in_buffer -= size_t(bytes);
    }
}

void RowsFail(j_common_ptr info) { std::longjmp(RowsOf(info).failed, 1); }

// What a warning's code names damaged (JpegMessageDamage's answer).
PictureDamage CodeDamage(int code)
{
    switch (code) {
    case JWRN_HIT_MARKER: return PictureDamage::EndsEarly;
    case JWRN_HUFF_BAD_CODE: case JWRN_ARITH_BAD_CODE: case JWRN_MUST_RESYNC: return PictureDamage::CodedData;
    default: return PictureDamage::None;
    }
}

void RowsWarn(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    RowsReading& r = RowsOf(info);
    char text[JMSG_LENGTH_MAX] = {};
    info->err->format_message(info, text);
    r.remarks.append(QString::fromLatin1(text));
    ++info->err->num_warnings;
    if (info->err->msg_code == JWRN_EXTRANEOUS_DATA && info->is_decompressor)
        r.passedOverAfter.push_back(reinterpret_cast<j_decompress_ptr>(info)->input_scan_number);
    r.damage = CodeDamage(info->err->msg_code);
    if (r.damage != PictureDamage::None)
        std::longjmp(r.failed, 1);
}

// The picture's density, in the bitmap's dots a metre, as its JFIF segment
// gives it (dots an inch or a centimetre; none without a unit).
void PutDensity(const jpeg_decompress_struct& info, Dib dib)
{
    if (info.density_unit == 1) {
        FreeImage_SetDotsPerMeterX(dib, unsigned(float(info.X_density) / 0.0254f + 0.5f));
        FreeImage_SetDotsPerMeterY(dib, unsigned(float(info.Y_density) / 0.0254f + 0.5f));
    } else if (info.density_unit == 2) {
        FreeImage_SetDotsPerMeterX(dib, unsigned(info.X_density) * 100);
        FreeImage_SetDotsPerMeterY(dib, unsigned(info.Y_density) * 100);
    }
}

// The decoding proper, between setjmp and the library's failures: r.dib the
// bitmap once its rows are all read; false where the picture is not one this
// reading takes (its colours, a side past mostSide when given, no memory for
// its bitmap).
bool DecodeRows(const JpegLibrary& lib, jpeg_decompress_struct& info, RowsReading& r, int mostSide)
{
    lib.jpeg_read_header(&info, TRUE);
    if (info.image_width < 1 || info.image_height < 1 ||
        (mostSide > 0 && (info.image_width > JDIMENSION(mostSide) || info.image_height > JDIMENSION(mostSide))))
        return false;
    int bpp = 0;
    switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE: info.out_color_space = JCS_GRAYSCALE; bpp = 8; break;
    // The bitmap's own order of the colours, put by the library itself.
    case JCS_YCbCr: case JCS_RGB: info.out_color_space = FI_RGBA_RED == 2 ? JCS_EXT_BGR : JCS_EXT_RGB; bpp = 24; break;
    default: return false;   // CMYK and others: the image library's ways
    }
    // The accurate transform and smooth colour (PictureLoadFlags: JPEG_ACCURATE).
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    // A file of several scans has them all read here, before a row is made.
    lib.jpeg_start_decompress(&info);
    // One that ended before its last scan would show a blurred picture
    // without a word: refused before its rows are made.
    if (r.ended && !EveryScanRead(info)) {
        r.damage = PictureDamage::EndsEarly;
        return false;
    }
    if (info.output_components != bpp / 8)
        return false;
    const int width = int(info.output_width), height = int(info.output_height);
    r.dib = bpp == 24 ? NewUnwrittenDib(width, height, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK)
                      : NewUnwrittenDib(width, height, 8);
    if (!r.dib)
        return false;
    if (bpp == 8) {
        RGBQUAD* grey = FreeImage_GetPalette(r.dib);
        for (int i = 0; i < 256; ++i)
            grey[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    }
    PutDensity(info, r.dib);
    // Every row at once (bottom row first in the bitmap): the library fills as
    // many as it has at each call.
    std::vector<JSAMPROW> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[size_t(y)] = FreeImage_GetScanLine(r.dib, height - 1 - y);
    while (info.output_scanline < info.output_height)
        lib.jpeg_read_scanlines(&info, rows.data() + info.output_scanline, info.output_height - info.output_scanline);
    lib.jpeg_finish_decompress(&info);
    return true;
}

// The reading r set up with its source, decoded: false where it is not one
// this reading takes or the library failed on it (r.dib null), true with the
// bitmap, or with none and r.damage when a warning named damage.
bool DecodeJpegRows(RowsReading& r, int mostSide)
{
    const JpegLibrary& lib = Jpeg();
    if (!lib.ok)
        return false;
    jpeg_decompress_struct info{};
    TakeErrors(lib, info, r.errors, &r, RowsFail, RowsWarn);
    volatile bool taken = false;
    if (setjmp(r.failed) == 0) {
        lib.jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof info);
        TakeSource(lib, info, r.source, FillRows, SkipRows);
        taken = DecodeRows(lib, info, r, mostSide);
    }
    lib.jpeg_destroy_decompress(&info);
    if (taken && r.damage == PictureDamage::None)
        return true;
    FreeDib(r.dib);
    r.dib = nullptr;
    return r.damage != PictureDamage::None;
}

// What the walk over every scan finds damaged (JpegRemarkedDamage's first
// look): with a decoding of ours beside it, its second look (a decoding at an
// eighth, read the careful way) tells nothing more: ours stops at the same
// warnings and tells a file that ends before its last scan; a code of no
// table its faster way passes over, the walk finds.
PictureDamage WalkedDamage(QIODevice& file, const std::vector<int>* passedOverAfter)
{
    if (!file.seek(0))
        return PictureDamage::None;
    filebound::Bytes b(file);
    return formatparts::JpegScanDamage(b, true, passedOverAfter);
}

// A decoding of r that drew a remark, judged by the walk over the scans it
// passed over bytes after: its bitmap dropped and its damage named where the
// walk finds damage.
void JudgeRemarked(RowsReading& r, QIODevice& file)
{
    if (const PictureDamage walked = WalkedDamage(file, &r.passedOverAfter); walked != PictureDamage::None) {
        FreeDib(r.dib);
        r.dib = nullptr;
        r.damage = walked;
    }
}

}  // namespace

std::optional<Dib> DecodeSmallJpegCopy(const QByteArray& copy, QStringList* remarks, PictureDamage* damage)
{
    if (copy.isEmpty())
        return std::nullopt;
    RowsReading r;
    r.copy = &copy;
    if (!DecodeJpegRows(r, kSmallPictureSide))
        return std::nullopt;
    // A decoding that drew a remark is judged as the decoder process judges
    // a file's (ReadJpegRows).
    if (r.damage == PictureDamage::None && !r.remarks.isEmpty()) {
        QBuffer buffer;
        buffer.setData(copy);
        if (buffer.open(QIODevice::ReadOnly))
            JudgeRemarked(r, buffer);
    }
    if (remarks)
        *remarks = r.remarks;
    if (damage)
        *damage = r.damage;
    return r.dib;
}

OwnReading ReadJpegRows(QIODevice& file)
{
    if (!Jpeg().ok || !file.seek(0))
        return {};
    // A file cut short is told as such before it is decoded (the decoder
    // would make up what it lacks): its refusal takes less than its decode.
    // No scan is judged for bytes left yet: the decoder has said of none
    // that it passed over any.
    const bool endsShort = JpegEndsShort(file);
    const std::vector<int> noScan;
    if (endsShort)
        if (const PictureDamage cut = WalkedDamage(file, &noScan); cut != PictureDamage::None)
            return {.ours = true, .damage = cut};
    if (!file.seek(0))
        return {};
    RowsReading r;
    r.file = &file;
    if (!DecodeJpegRows(r, 0))
        return {};
    // A decoding that drew a remark (bytes passed over, its end marker
    // missing) is kept only where the walk finds no damage (for a file cut
    // short, walked already, where the decoder passed over bytes).
    if (r.damage == PictureDamage::None && !r.remarks.isEmpty() && (!endsShort || !r.passedOverAfter.empty()))
        JudgeRemarked(r, file);
    return {.ours = true, .dib = r.dib, .damage = r.damage};
}

bool JpegPassedOverScanBytes(const QString& text)
{
    QStringList numbers;
    if (ToldCode(text, &numbers) != JWRN_EXTRANEOUS_DATA || numbers.size() < 2)
        return false;
    bool ok = false;
    const int marker = numbers[1].toInt(&ok, 16);
    return ok && ((marker >= 0xD0 && marker <= 0xD7) || marker == 0xD9);
}

bool JpegDataEndedEarly(const QString& text) { return ToldCode(text) == JWRN_JPEG_EOF; }

PictureDamage JpegMessageDamage(const QString& text)
{
    // The coded data ended at a marker while the decoder still needed its
    // bits (it made the rest up): never said of a whole file, whose missing
    // end marker alone the library tells with another warning. A code of no
    // table, a restart marker out of its turn: the scan lost its step. Told
    // at once, not after a second decoding. Bytes passed over are a writer's
    // padding as often as a scan's own: JpegRemarkedDamage tells.
    return CodeDamage(ToldCode(text));
}

bool JpegDecodesWhole(QIODevice& file) { return JpegRemarkedDamage(file, {}) == PictureDamage::None; }

PictureDamage JpegRemarkedDamage(QIODevice& file, const QStringList&)
{
    const JpegLibrary& lib = Jpeg();
    if (!lib.ok || !file.seek(0))
        return PictureDamage::None;
    // The scans walked first, whatever the frame's size: data that ends
    // before a scan's last block (a file cut short), a code of no table, a
    // scan decoded out of step with bytes left after it are told without a
    // decoding, the cheaper answer. Bytes passed over after a scan's last
    // block are a writer's padding when the bits before them are the
    // encoder's fill and the coefficients are ones a picture gives.
    filebound::Bytes b(file);
    if (const PictureDamage walked = formatparts::JpegScanDamage(b, true); walked != PictureDamage::None)
        return walked;
    // What the walk does not follow (arithmetic coding, tables it cannot
    // read) the library's decoding tells.
    if (!file.seek(0))
        return PictureDamage::None;
    switch (DecodeEighth(lib, file)) {
    case Decoded::MadeUp: return PictureDamage::EndsEarly;
    case Decoded::BadCode: return PictureDamage::CodedData;
    case Decoded::Whole: case Decoded::Untold: break;
    }
    return PictureDamage::None;
}
