// JPEG: its header and scans weighed (formatbounds_parts.h), and whether it
// decodes to every pixel (picturecheck.h), by the JPEG library the image
// library decodes with, opened at the first such question as that one is.
#include "pictureformats/formatbounds_parts.h"
#include "pictureformats/picturecheck.h"
#include "platform/lazylibrary.h"
#include "platform/memorylimit.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include <cstdio>
#include <csetjmp>
#include <jpeglib.h>
#include <jerror.h>
#include <dlfcn.h>

#ifndef OVX_JPEG_SONAME
#define OVX_JPEG_SONAME "libjpeg.so.62"
#endif

namespace formatparts {

// ---- JPEG ----

std::optional<JpegFrame> JpegFrameOf(Bytes& b)
{
    if (b.At(0, 2) != QByteArray("\xFF\xD8", 2))
        return std::nullopt;
    qint64 at = 2;
    for (int segment = 0; segment < 100000; ++segment) {
        const auto ff = b.U8(at), marker = b.U8(at + 1);
        if (!ff || !marker || *ff != 0xFF)
            return std::nullopt;
        if (*marker == 0xFF) {   // fill byte
            ++at;
            continue;
        }
        if (*marker == 0x01 || (*marker >= 0xD0 && *marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (*marker == 0xD9 || *marker == 0xDA)
            return std::nullopt;   // no frame before the scans
        const auto length = b.Be16(at + 2);
        if (!length || *length < 2)
            return std::nullopt;
        if (*marker >= 0xC0 && *marker <= 0xCF && *marker != 0xC4 && *marker != 0xC8 && *marker != 0xCC) {
            const auto h = b.Be16(at + 5), w = b.Be16(at + 7), components = b.U8(at + 9);
            if (!h || !w || !components)
                return std::nullopt;
            return JpegFrame{*marker, qint64(*w), qint64(*h), qint64(*components), at};
        }
        at += 2 + *length;
    }
    return std::nullopt;
}

QSize JpegSize(Bytes& b) { return SidesOf(JpegFrameOf(b)); }

namespace {

// A component of the frame: its id and sampling factors.
struct FrameComponent {
    int id = 0, h = 1, v = 1;
    bool filled = false;   // a scan codes its DC coefficients (every block's mean)
};

// The frame's components from its segment at at; empty when they are not ones
// a decoder takes (sampling factors of 1 to 4, ids told apart).
std::vector<FrameComponent> FrameComponentsAt(Bytes& b, qint64 at, qint64 count)
{
    if (count < 1 || count > 4)
        return {};
    const QByteArray c = b.At(at + 10, 3 * count);
    if (c.size() != 3 * count)
        return {};
    std::vector<FrameComponent> components;
    for (qint64 i = 0; i < count; ++i) {
        FrameComponent f;
        f.id = quint8(c[3 * i]);
        f.h = quint8(c[3 * i + 1]) >> 4;
        f.v = quint8(c[3 * i + 1]) & 15;
        if (f.h < 1 || f.h > 4 || f.v < 1 || f.v > 4)
            return {};
        for (const FrameComponent& o : components)
            if (o.id == f.id)
                return {};
        components.push_back(f);
    }
    return components;
}

// The entropy-coded data of a scan from at on: its bytes (restart markers
// left out), and where the marker that ends it begins (the end of the file
// when none does). A 0xFF there is followed by a stuffed zero, a restart
// marker, or more 0xFF before a marker.
struct CodedData {
    qint64 bytes = 0;
    qint64 end = 0;
};

CodedData CodedDataFrom(Bytes& b, qint64 at)
{
    CodedData d;
    constexpr qint64 kBlock = qint64(1) << 16;
    for (qint64 start = at; start < b.Size();) {
        const QByteArray block = b.At(start, kBlock);
        const char* p = block.constData();
        const qint64 n = block.size();
        qint64 i = 0;
        while (i < n) {
            const void* ff = std::memchr(p + i, 0xFF, size_t(n - i));
            if (!ff) {
                d.bytes += n - i;
                i = n;
                break;
            }
            const qint64 f = static_cast<const char*>(ff) - p;
            d.bytes += f - i;
            i = f;
            if (f + 1 >= n)
                break;   // what follows the 0xFF tells: read with the next block
            const quint8 next = quint8(p[f + 1]);
            if (next == 0x00) {
                d.bytes += 2;
                i = f + 2;
            } else if (next >= 0xD0 && next <= 0xD7) {
                i = f + 2;
            } else if (next == 0xFF) {
                i = f + 1;   // fill before a marker
            } else {
                d.end = start + f;
                return d;
            }
        }
        if (i == 0)
            break;   // the file ends on a 0xFF (or cannot be read)
        start += i;
    }
    d.end = b.Size();
    return d;
}

// The 8 x 8 blocks a scan of the frame codes of the components inScan (indices
// into components): as many as the decoder decodes, whole units of the
// component's blocks alone, whole units of the MCUs when the scan interleaves
// components. Each is a step of the decoder's pass over the scan.
qint64 ScanBlocks(const JpegFrame& frame, const std::vector<FrameComponent>& components,
                  const std::vector<int>& inScan)
{
    int hMax = 1, vMax = 1;
    for (const FrameComponent& c : components) {
        hMax = std::max(hMax, c.h);
        vMax = std::max(vMax, c.v);
    }
    qint64 blocks = 0;
    for (const int k : inScan) {
        const FrameComponent& c = components[size_t(k)];
        if (inScan.size() == 1) {
            const qint64 w = CeilDiv(Mul(frame.width, c.h), hMax), h = CeilDiv(Mul(frame.height, c.v), vMax);
            blocks = Add(blocks, Mul(CeilDiv(w, 8), CeilDiv(h, 8)));
        } else {
            const qint64 mcus = Mul(CeilDiv(frame.width, 8 * hMax), CeilDiv(frame.height, 8 * vMax));
            blocks = Add(blocks, Mul(mcus, c.h * c.v));
        }
    }
    return blocks;
}

// The fewest bits a Huffman coded scan of blocks blocks takes: every block
// needs a code for its DC difference and one that ends its AC coefficients in
// a sequential scan, a code for its DC difference in a progressive scan's
// first pass at DC, a bit in a DC refinement; an AC pass of a progressive
// scan may pass over 32767 blocks at a time and is given no bound.
qint64 LeastScanBits(qint64 blocks, bool progressive, int ss)
{
    if (progressive && ss > 0)
        return 0;
    return progressive ? blocks : Mul(blocks, 2);
}

}  // namespace

bool JpegCannotHold(Bytes& b)
{
    const auto frame = JpegFrameOf(b);
    if (!frame)
        return false;
    switch (frame->marker) {
    case 0xC0: case 0xC1: case 0xC2:   // Huffman coded blocks: each scan weighed below
        break;
    case 0xC3:   // lossless: a bit a sample at least
        return b.Size() < CeilDiv(Mul(frame->width, frame->height), 8);
    case 0xC9: case 0xCA:   // arithmetic coding: no bound on the bits, only on the scans
        break;
    default:
        return false;
    }
    if (b.Size() < OneBitPerBlock(frame->width, frame->height))
        return true;
    qint64 at = frame->at;
    std::vector<FrameComponent> components = FrameComponentsAt(b, at, frame->components);
    if (components.empty())
        return false;   // the decoder refuses such a frame itself
    const bool progressive = frame->marker == 0xC2 || frame->marker == 0xCA;
    const bool huffman = frame->marker <= 0xC2;
    at += 2 + *b.Be16(at + 2);
    // The decoder's work: a pass over the blocks of every scan.
    qint64 frameBlocks = 0;
    for (size_t k = 0; k < components.size(); ++k)
        frameBlocks = Add(frameBlocks, ScanBlocks(*frame, components, {int(k)}));
    const qint64 mostWork = Mul(frameBlocks, kMostJpegPasses);
    qint64 work = 0;
    // The segments after the frame, each scan weighed against the blocks it
    // codes; where bytes stand between segments, the next marker is looked
    // for, as the decoder does.
    int scans = 0;
    while (at < b.Size()) {
        const auto ff = b.U8(at), marker = b.U8(at + 1);
        if (!ff || !marker)
            break;
        if (*ff != 0xFF || *marker == 0xFF || *marker == 0x00) {
            at = CodedDataFrom(b, at).end;
            continue;
        }
        if (*marker == 0xD9)
            break;
        if (*marker == 0x01 || (*marker >= 0xD0 && *marker <= 0xD8)) {
            at += 2;
            continue;
        }
        const auto length = b.Be16(at + 2);
        if (!length || *length < 2)
            break;
        if (*marker >= 0xC0 && *marker <= 0xCF && *marker != 0xC4 && *marker != 0xC8 && *marker != 0xCC)
            break;   // a second frame: the decoder refuses it
        if (*marker != 0xDA) {
            at += 2 + *length;
            continue;
        }
        // A scan: its components, its spectral selection; then its coded data.
        if (++scans > kMostJpegScans)
            return true;
        const QByteArray head = b.At(at + 4, *length - 2);
        const int count = head.isEmpty() ? 0 : quint8(head[0]);
        if (count < 1 || head.size() < 1 + 2 * count + 3)
            break;
        std::vector<int> inScan;
        for (int i = 0; i < count; ++i) {
            const int id = quint8(head[1 + 2 * i]);
            const auto c = std::find_if(components.begin(), components.end(),
                                        [id](const FrameComponent& f) { return f.id == id; });
            if (c == components.end())
                return false;   // the decoder refuses a scan of no component of the frame
            inScan.push_back(int(c - components.begin()));
        }
        const int ss = quint8(head[1 + 2 * count]);
        const int ah = quint8(head[3 + 2 * count]) >> 4;
        const qint64 blocks = ScanBlocks(*frame, components, inScan);
        work = Add(work, blocks);
        if (work > mostWork)
            return true;
        const CodedData data = CodedDataFrom(b, at + 2 + *length);
        if (huffman && Mul(data.bytes, 8) < LeastScanBits(blocks, progressive, ss))
            return true;
        if (!progressive || (ss == 0 && ah == 0))
            for (const int k : inScan)
                components[size_t(k)].filled = true;
        at = data.end;
    }
    // A component no scan codes is made up by the decoder, all of it.
    return std::any_of(components.begin(), components.end(), [](const FrameComponent& c) { return !c.filled; });
}

} // namespace formatparts

namespace {

#define OVX_JPEG_FUNCTIONS(X)                                                                                  \
    X(jpeg_std_error) X(jpeg_CreateDecompress) X(jpeg_destroy_decompress) X(jpeg_read_header)                \
    X(jpeg_start_decompress) X(jpeg_read_scanlines) X(jpeg_finish_decompress) X(jpeg_resync_to_restart)

struct JpegLibrary {
    bool ok = false;
#define OVX_SLOT(name) decltype(&::name) name = nullptr;
    OVX_JPEG_FUNCTIONS(OVX_SLOT)
#undef OVX_SLOT
};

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
        l.ok = all;
        return l;
    }();
    return library;
}

// The decoder's state beside the library's: where the file is read from, and
// what the decoding found.
struct Reading {
    jpeg_source_mgr source{};
    jpeg_error_mgr errors{};
    std::jmp_buf failed;
    QIODevice* file = nullptr;
    QByteArray block;
    bool fileEnded = false;    // the decoder asked for bytes after the end of the file
    bool madeUp = false;       // coded data ended inside a scan: the rest of it made up
};

Reading& Of(j_common_ptr info) { return *static_cast<Reading*>(info->client_data); }

void NoOp(j_decompress_ptr) {}

boolean Fill(j_decompress_ptr info)
{
    Reading& r = Of(reinterpret_cast<j_common_ptr>(info));
    r.block = r.file->read(1 << 16);
    if (r.block.isEmpty()) {
        // The end of the file: an end marker stands in, as the library's own
        // readers do, and the decoding goes on to tell what it lacks.
        r.fileEnded = true;
        r.block = QByteArray("\xFF\xD9", 2);
    }
    info->src->next_input_byte = reinterpret_cast<const JOCTET*>(r.block.constData());
    info->src->bytes_in_buffer = size_t(r.block.size());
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
    // decoder goes on with zeros, so those pixels are made up.
    if (level < 0 && info->err->msg_code == JWRN_HIT_MARKER)
        Of(info).madeUp = true;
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

}  // namespace

// The file decoded at an eighth of its size (every coded bit is still read).
bool JpegDecodesWhole(QIODevice& file)
{
    const JpegLibrary& lib = Jpeg();
    if (!lib.ok || !file.seek(0))
        return true;
    Reading r;
    r.file = &file;
    jpeg_decompress_struct info{};
    info.err = lib.jpeg_std_error(&r.errors);
    r.errors.error_exit = Fail;
    r.errors.emit_message = Message;
    r.errors.output_message = [](j_common_ptr) {};
    info.client_data = &r;
    // Set between setjmp and a failure: kept in memory, not in a register.
    volatile bool whole = false;
    if (setjmp(r.failed) == 0) {
        lib.jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof info);
        r.source.init_source = NoOp;
        r.source.fill_input_buffer = Fill;
        r.source.skip_input_data = Skip;
        r.source.resync_to_restart = lib.jpeg_resync_to_restart;
        r.source.term_source = NoOp;
        info.src = &r.source;
        lib.jpeg_read_header(&info, TRUE);
        info.scale_num = 1;
        info.scale_denom = 8;
        info.dct_method = JDCT_IFAST;
        info.do_fancy_upsampling = FALSE;
        // A progressive file keeps every coefficient until its last scan.
        const size_t kept = info.progressive_mode ? size_t(info.image_width) * info.image_height * 2 * 4 : 0;
        if (kept > 0 && !MemoryFits(kept)) {
            whole = true;   // it cannot be told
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
    return whole;
}
