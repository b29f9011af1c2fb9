// Whether a JPEG file decodes to every pixel (picture/picturecheck.h). The JPEG
// library is opened at the first such question, as the image library is; it is
// the one the image library itself decodes with.
#include "picture/picturecheck.h"
#include "platform/lazylibrary.h"
#include "platform/memorylimit.h"

#include <QByteArray>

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

// Decodes the file at an eighth of its size (every coded bit is still read);
// answers 1 whole, 0 not, -1 when it cannot be told.
int Decode(const JpegLibrary& lib, Reading& r)
{
    jpeg_decompress_struct info{};
    info.err = lib.jpeg_std_error(&r.errors);
    r.errors.error_exit = Fail;
    r.errors.emit_message = Message;
    r.errors.output_message = [](j_common_ptr) {};
    info.client_data = &r;
    // Set between setjmp and a failure: kept in memory, not in a register.
    volatile int answer = 0;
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
            answer = -1;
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
            answer = !r.madeUp && (!r.fileEnded || allScans) ? 1 : 0;
        }
    }
    lib.jpeg_destroy_decompress(&info);
    return answer;
}

}  // namespace

bool JpegDecodesWhole(QIODevice& file)
{
    const JpegLibrary& lib = Jpeg();
    if (!lib.ok || !file.seek(0))
        return true;
    Reading r;
    r.file = &file;
    return Decode(lib, r) != 0;
}
