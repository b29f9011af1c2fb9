#include "pictureformats/tiledecode.h"

#include "pictureformats/formats.h"
#include "pictureformats/imagelibrary.h"
#include "pictureformats/format_jpeg.h"
#include "pictureformats/format_png.h"

#include <FreeImage.h>

#include <QBuffer>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace {

// ---- JPEG ----

// The JPEG's segments and coded data, read forward as the format lays them
// out, into a copy without its application (APPn) and comment segments: the
// library's metadata readers (Exif, ICC, IPTC, XMP, comments) read those. The
// first JFIF and Adobe segments stay, cut to their fixed fields (no thumbnail):
// the JPEG decoder itself takes the colour space from them. Markers between
// scans are taken as before the first; bytes after the end marker are left
// out. Empty when the segments do not walk (bytes between segments, a length
// past the end of the file, a marker that stands alone where a segment
// belongs) or there are more than kSmallJpegMostScans scans.
QByteArray JpegWithoutMetadata(const QByteArray& in)
{
    const auto* p = reinterpret_cast<const uchar*>(in.constData());
    const qsizetype n = in.size();
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return {};
    QByteArray out;
    out.reserve(n);
    out.append("\xFF\xD8", 2);
    qsizetype at = 2;
    bool jfif = false, adobe = false, inScan = false;
    int scans = 0;
    while (at < n) {
        if (inScan) {
            // Coded data up to the next marker: a 0xFF there is followed by a
            // stuffed zero or a restart marker, or by more 0xFF (fill).
            const qsizetype start = at;
            while (at < n) {
                if (p[at] != 0xFF) {
                    const void* ff = std::memchr(p + at, 0xFF, size_t(n - at));
                    at = ff ? static_cast<const uchar*>(ff) - p : n;
                    continue;
                }
                qsizetype next = at;
                while (next < n && p[next] == 0xFF)
                    ++next;
                if (next < n && (p[next] == 0x00 || (p[next] >= 0xD0 && p[next] <= 0xD7))) {
                    at = next + 1;
                    continue;
                }
                if (next >= n)
                    at = n;
                break;
            }
            out.append(in.constData() + start, at - start);
            inScan = false;
            continue;
        }
        if (p[at] != 0xFF)
            return {};
        while (at < n && p[at] == 0xFF)
            ++at;
        if (at >= n)
            return {};
        const uchar code = p[at++];
        if (code == 0xD9) {
            out.append("\xFF\xD9", 2);
            return out;
        }
        if (code == 0x00 || code == 0x01 || (code >= 0xD0 && code <= 0xD8) || at + 2 > n)
            return {};
        const int length = p[at] << 8 | p[at + 1];
        if (length < 2 || at + length > n)
            return {};
        const uchar* data = p + at + 2;
        const int dataLength = length - 2;
        if ((code >= 0xE0 && code <= 0xEF) || code == 0xFE) {
            if (code == 0xE0 && !jfif && dataLength >= 14 && std::memcmp(data, "JFIF\0", 5) == 0) {
                // Version, units and densities; no thumbnail.
                jfif = true;
                out.append("\xFF\xE0\x00\x10", 4);
                out.append(reinterpret_cast<const char*>(data), 12);
                out.append("\x00\x00", 2);
            } else if (code == 0xEE && !adobe && dataLength >= 12 && std::memcmp(data, "Adobe", 5) == 0) {
                // Version, flags and the colour transform.
                adobe = true;
                out.append("\xFF\xEE\x00\x0E", 4);
                out.append(reinterpret_cast<const char*>(data), 12);
            }
        } else {
            out.append(char(0xFF));
            out.append(char(code));
            out.append(in.constData() + at, length);
            if (code == 0xDA) {
                if (++scans > kSmallJpegMostScans)
                    return {};
                inScan = true;
            }
        }
        at += length;
    }
    // The file ends without its end marker: the decoder puts one in, and the
    // check of the whole decoding tells what it lacks.
    return out;
}

// ---- PNG ----

// The ancillary chunks the library's decoding of the pixels reads: the
// transparency, and the gamma and colour space it corrects the samples by.
// Fixed fields, read by the PNG decoder itself.
bool PixelChunk(const QByteArray& type)
{
    return type == "tRNS" || type == "gAMA" || type == "sRGB" || type == "cHRM";
}

// The bytes of a PNG's filtered rows as its header declares them (PngRowsBytes);
// 0 for a header no picture has, or one past a small picture's sides.
qint64 PngRowBytes(const QByteArray& ihdr)
{
    PngHeaderFields h;
    if (!ReadSmallPngHeader(reinterpret_cast<const unsigned char*>(ihdr.constData()), h))
        return 0;
    return PngRowsBytes(h.width, h.height, h.BitsPerPixel(), h.interlaced);
}

// The PNG's signature and chunks into a copy with its critical chunks and the
// ancillary ones of PixelChunk (the library's readers of text, profiles, Exif
// and the rest never see the others), its compressed rows inflated on the way
// (RowsInflater, counting only). Empty when the header is not one the rows can
// be weighed by, a chunk's head is no chunk's, an unknown critical chunk or a
// second run of image data comes, or the rows inflate to more than their size.
// A damaged stream is left to the library, which refuses it as it would the
// file. A file cut inside a chunk keeps what it has of an image data chunk: the
// library refuses it as it would the file.
QByteArray PngWithoutMetadata(const QByteArray& in)
{
    const qsizetype n = in.size();
    if (n < 8 + 8 + 13 + 4 || in.mid(12, 4) != "IHDR" || qFromBigEndian<quint32>(in.constData() + 8) != 13)
        return {};
    const qint64 rowBytes = PngRowBytes(in.mid(16, 13));
    if (rowBytes <= 0)
        return {};
    RowsInflater inflater(rowBytes);
    QByteArray out;
    out.reserve(n);
    out.append(in.constData(), 8);
    PngMemory memory(in);
    PngChunks<PngMemory> chunks(memory);
    bool first = true;
    while (const std::optional<PngChunk> c = chunks.Next()) {
        if (first != c->Is("IHDR") || chunks.SecondDataRun())
            return {};
        first = false;
        if (c->Is("IDAT")) {
            inflater.Feed(reinterpret_cast<const unsigned char*>(in.constData() + c->DataAt()), c->held);
            if (inflater.Longer())
                return {};
        }
        const QByteArray type(c->type, 4);
        if (c->Critical() && !c->Is("IHDR") && !c->Is("PLTE") && !c->Is("IDAT") && !c->Is("IEND"))
            return {};
        if (c->Critical() || PixelChunk(type))
            out.append(in.constData() + c->at, std::min<qsizetype>(12 + qsizetype(c->length), n - c->at));
    }
    return chunks.Damaged() || inflater.Longer() ? QByteArray() : out;
}

// ---- both ----

// The sides the library's own header reading finds in the bytes, no pixel
// decoded; invalid when it refuses them. Our header reading and the library's
// may part where a file strays from the format (the JPEG reader passes over
// bytes between segments that a plain walk of the segments takes for one), and
// the library decodes the frame it finds.
QSize LibrarySides(const QByteArray& bytes, FREE_IMAGE_FORMAT fif)
{
    if (!ImageLibraryLoaded())
        return {};
    BYTE* data = const_cast<BYTE*>(reinterpret_cast<const BYTE*>(bytes.constData()));
    FIMEMORY* stream = FreeImage_OpenMemory(data, DWORD(bytes.size()));
    if (!stream)
        return {};
    ImageLibraryMessages messages;
    QSize sides;
    if (Dib header = FreeImage_LoadFromMemory(fif, stream, FIF_LOAD_NOPIXELS)) {
        sides = QSize(int(std::min<unsigned>(FreeImage_GetWidth(header), INT_MAX)),
                      int(std::min<unsigned>(FreeImage_GetHeight(header), INT_MAX)));
        FreeDib(header);
    }
    FreeImage_CloseMemory(stream);
    return sides;
}

}  // namespace

Dib DecodeCopyHere(const QByteArray& bytes, FREE_IMAGE_FORMAT fif, bool* wide)
{
    *wide = false;
    if (!ImageLibraryLoaded())
        return nullptr;
    // The library only reads from a stream it is given to load from.
    BYTE* data = const_cast<BYTE*>(reinterpret_cast<const BYTE*>(bytes.constData()));
    FIMEMORY* stream = FreeImage_OpenMemory(data, DWORD(bytes.size()));
    if (!stream)
        return nullptr;
    ImageLibraryMessages messages;
    Dib dib = FreeImage_LoadFromMemory(fif, stream, PictureLoadFlags(fif));
    FreeImage_CloseMemory(stream);
    if (!dib)
        return nullptr;
    // As a picture file is opened: a JPEG whose reading drew a remark is
    // decoded once more to tell whether every pixel was in the file.
    if (fif == FIF_JPEG && !messages.Texts().isEmpty()) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        if (!JpegDecodesWhole(buffer)) {
            FreeDib(dib);
            return nullptr;
        }
    }
    *wide = FreeImage_GetImageType(dib) != FIT_BITMAP;
    if (*wide || DibWidth(dib) > kSmallPictureSide || DibHeight(dib) > kSmallPictureSide) {
        FreeDib(dib);
        return nullptr;
    }
    return dib;
}

QByteArray SmallPictureCopy(const QByteArray& bytes, FREE_IMAGE_FORMAT fif, QSize declared)
{
    if (fif != FIF_PNG && fif != FIF_JPEG)
        return {};
    if (!declared.isValid() || declared.width() < 1 || declared.height() < 1 ||
        declared.width() > kSmallPictureSide || declared.height() > kSmallPictureSide)
        return {};
    const QByteArray copy = fif == FIF_PNG ? PngWithoutMetadata(bytes) : JpegWithoutMetadata(bytes);
    if (copy.isEmpty())
        return {};
    // Last, as it costs most: the frame the library will decode is the one
    // weighed.
    return LibrarySides(copy, fif) == declared ? copy : QByteArray();
}
