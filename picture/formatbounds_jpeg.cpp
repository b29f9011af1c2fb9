/*
 * Reads just enough of a JPEG or TIFF to tell its frame, and whether the file has too few bytes
 * for the pixels it declares. JpegFrameOf walks the marker segments to the frame header, which
 * serves both JpegSize and JpegCannotHold. TiffFirstOf gathers the first directory's fields for
 * TiffCannotHold, which sums the coded lengths they point to. Both tests answer false where no
 * frame or directory can be read, or where no bound applies to the coding.
 */
#include "picture/formatbounds_parts.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

namespace formatparts {

// ---- JPEG ----

std::optional<JpegFrame> JpegFrameOf(Bytes& b)
{
    if (b.At(0, 2) != QByteArray("\xFF\xD8", 2))
        return std::nullopt;
    qint64 at = 2;
    // Fill bytes and bare markers use up steps too, so a long run of either cannot keep the loop
    // going.
    for (int segment = 0; segment < 100000; ++segment) {
        const auto ff = b.U8(at), marker = b.U8(at + 1);
        if (!ff || !marker || *ff != 0xFF)
            return std::nullopt;
        if (*marker == 0xFF) {   // fill byte
            ++at;
            continue;
        }
        // These markers stand alone, with no length after them; reading one would take the next
        // marker's bytes for it.
        if (*marker == 0x01 || (*marker >= 0xD0 && *marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (*marker == 0xD9 || *marker == 0xDA)
            return std::nullopt;   // no frame before the scans
        const auto length = b.Be16(at + 2);
        if (!length || *length < 2)
            return std::nullopt;
        // C4, C8 and CC lie in the frame range but are not frame headers.
        if (*marker >= 0xC0 && *marker <= 0xCF && *marker != 0xC4 && *marker != 0xC8 && *marker != 0xCC) {
            const auto h = b.Be16(at + 5), w = b.Be16(at + 7), components = b.U8(at + 9);
            if (!h || !w || !components)
                return std::nullopt;
            return JpegFrame{*marker, qint64(*w), qint64(*h), qint64(*components)};
        }
        // The length counts its own two bytes but not the marker's: a segment at 2 of length 16
        // puts the next marker at 20.
        at += 2 + *length;
    }
    return std::nullopt;
}

QSize JpegSize(Bytes& b)
{
    const auto frame = JpegFrameOf(b);
    return frame ? Sides(frame->width, frame->height) : QSize();
}

bool JpegCannotHold(Bytes& b)
{
    const auto frame = JpegFrameOf(b);
    if (!frame)
        return false;
    switch (frame->marker) {
    case 0xC0: case 0xC1: case 0xC2:   // Huffman coded blocks
        return b.Size() < OneBitPerBlock(frame->width, frame->height);
    // Components are left out, which only lowers the bound: 100 by 100 needs 1250 bytes.
    case 0xC3:   // lossless: a bit a sample at least
        return b.Size() < CeilDiv(Mul(frame->width, frame->height), 8);
    default:     // arithmetic coding: no such bound
        return false;
    }
}

// ---- TIFF ----

struct TiffFirst {
    qint64 width = 0, height = 0, compression = 1;
    qint64 countsAt = -1, countsType = 0, countsN = 0;
};

std::optional<TiffFirst> TiffFirstOf(Bytes& b)
{
    const QByteArray order = b.At(0, 2);
    const bool big = order == "MM";
    if (!big && order != "II")
        return std::nullopt;
    auto u16 = [&](qint64 at) { return big ? b.Be16(at) : b.Le16(at); };
    auto u32 = [&](qint64 at) { return big ? b.Be32(at) : b.Le32(at); };
    const auto magic = u16(2), first = u32(4);
    if (!magic || *magic != 42 || !first)
        return std::nullopt;
    const auto entries = u16(*first);
    if (!entries)
        return std::nullopt;
    TiffFirst t;
    for (quint32 i = 0; i < *entries; ++i) {
        const qint64 e = qint64(*first) + 2 + 12 * qint64(i);
        const auto tag = u16(e), type = u16(e + 2), count = u32(e + 4);
        if (!tag || !type || !count)
            return std::nullopt;
        auto value = [&]() -> qint64 {
            // A short fills the first two bytes of the field, so a big-endian 640 read as 32 bits
            // would come out 65536 times too large.
            const auto v = *type == 3 ? u16(e + 8) : u32(e + 8);
            return v ? qint64(*v) : 0;
        };
        switch (*tag) {
        case 256: t.width = value(); break;
        case 257: t.height = value(); break;
        case 259: t.compression = value(); break;
        case 279:
        case 325:
            t.countsType = *type;
            t.countsN = *count;
            // Counts that fit in four bytes sit in the entry itself: two shorts do, three need 6
            // bytes and are found through an offset.
            t.countsAt = (*type == 3 ? 2 : 4) * qint64(*count) <= 4 ? e + 8 : value();
            break;
        default: break;
        }
    }
    return t;
}

bool TiffCannotHold(Bytes& b)
{
    // JPEG-coded strips or tiles (old and new style): a bit a block at least.
    const auto t = TiffFirstOf(b);
    // The cap on the counts keeps the table read below to 4 MiB.
    if (!t || (t->compression != 6 && t->compression != 7) || t->countsAt < 0 || t->countsN <= 0 ||
        t->countsN > (1 << 20) || (t->countsType != 3 && t->countsType != 4))
        return false;
    const bool big = b.At(0, 2) == "MM";
    const int size = t->countsType == 3 ? 2 : 4;
    const QByteArray counts = b.At(t->countsAt, t->countsN * size);
    if (counts.size() != t->countsN * size)
        return true;
    qint64 coded = 0;
    for (qint64 i = 0; i < t->countsN; ++i) {
        const char* p = counts.constData() + i * size;
        coded = Add(coded, size == 2 ? (big ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p))
                                     : (big ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p)));
    }
    // Declared lengths can exceed the file, so its real size caps their sum.
    return std::min(coded, b.Size()) < OneBitPerBlock(t->width, t->height);
}

} // namespace formatparts
