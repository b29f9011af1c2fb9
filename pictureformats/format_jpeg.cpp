#include "pictureformats/format_jpeg.h"
#include "pictureformats/jpegscans.h"
#include "pictureformats/tiledecode.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <optional>

namespace formatparts {

// ---- JPEG ----

qint64 JpegMarkerFrom(Bytes& b, qint64 at)
{
    // As the decoder looks for its next marker: any byte but 0xFF passed over,
    // fill bytes before the marker, and a 0xFF 0x00 pair (no marker).
    constexpr qint64 kBlock = 4096;
    for (qint64 start = at; start < b.Size(); start += kBlock) {
        const QByteArray block = b.At(start, kBlock + 1);
        for (qsizetype i = 0; i + 1 < block.size(); ++i)
            if (quint8(block[i]) == 0xFF && quint8(block[i + 1]) != 0xFF && quint8(block[i + 1]) != 0x00)
                return start + i;
    }
    return -1;
}

std::optional<JpegFrame> JpegFrameOf(Bytes& b)
{
    if (b.At(0, 2) != QByteArray("\xFF\xD8", 2))
        return std::nullopt;
    qint64 at = 2;
    for (int segment = 0; segment < 100000; ++segment) {
        // Bytes between segments (a writer's stray ones, which the decoder
        // passes over with a warning) stand before the next marker.
        if (b.U8(at) != 0xFFu || b.U8(at + 1) == 0xFFu || b.U8(at + 1) == 0x00u)
            at = JpegMarkerFrom(b, at);
        if (at < 0)
            return std::nullopt;
        const auto ff = b.U8(at), marker = b.U8(at + 1);
        if (!ff || !marker || *ff != 0xFF)
            return std::nullopt;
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

int JpegBytesPerPixel(Bytes& b)
{
    // The pixels, and the coefficients of a file of several scans (2
    // bytes a sample) that the decoder keeps whole.
    const auto frame = JpegFrameOf(b);
    if (!frame || frame->components < 1 || frame->components > 4)
        return 0;
    return int(std::max<qint64>(frame->components, 3) + frame->components * 2);
}

} // namespace formatparts

bool JpegEndsShort(QIODevice& file)
{
    const qint64 size = file.size();
    if (size < 2 || !file.seek(size - 2))
        return true;
    return file.read(2) != QByteArray("\xFF\xD9", 2);
}

// The JPEG's segments and coded data, read forward as the format lays them
// out, into a copy without its application (APPn) and comment segments: the
// library's metadata readers (Exif, ICC, IPTC, XMP, comments) read those. The
// first JFIF and Adobe segments stay, cut to their fixed fields (no thumbnail):
// the JPEG decoder itself takes the colour space from them. Markers between
// scans are taken as before the first; bytes after the end marker, and bytes
// between segments (which the decoder passes over), are left out. Empty when
// the segments do not walk (a length past the end of the file, a marker that
// stands alone where a segment belongs) or there are more than
// kSmallJpegMostScans scans.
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
        // Bytes between segments are left out, passed over as the decoder
        // passes over them (a 0xFF 0x00 pair with them).
        while (at < n && !(p[at] == 0xFF && at + 1 < n && p[at + 1] != 0x00 && p[at + 1] != 0xFF)) {
            if (p[at] == 0xFF && at + 1 < n && p[at + 1] == 0xFF) {
                ++at;   // fill before a marker
                continue;
            }
            at += p[at] == 0xFF ? 2 : 1;
        }
        if (at >= n)
            return {};
        ++at;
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