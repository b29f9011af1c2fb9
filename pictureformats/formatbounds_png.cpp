#include "pictureformats/formatbounds_parts.h"
#include "pictureformats/pngparts.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <new>
#include <cstdint>
#include <optional>
#include <vector>

namespace formatparts {

// ---- BMP, ICO ----

QSize BmpSize(Bytes& b, qint64 at)
{
    const auto info = b.Le32(at);
    if (!info)
        return {};
    if (*info == 12) {
        const auto w = b.Le16(at + 4), h = b.Le16(at + 6);
        return w && h ? Sides(*w, *h) : QSize();
    }
    // The header's own length names it: the OS/2 form's (16 to 64 bytes) or
    // Windows' versions (40, 52, 56, 108, 124). Any other number is no BMP
    // header, and what follows it no size.
    const bool known = (*info >= 16 && *info <= 64) || *info == 108 || *info == 124;
    const auto w = b.Le32(at + 4), h = b.Le32(at + 8);
    if (!known || !w || !h)
        return {};
    return Sides(qint32(*w), std::abs(qint64(qint32(*h))));
}

struct IcoImage {
    qint64 offset = 0, bytes = 0;
};

std::optional<IcoImage> FirstIcon(Bytes& b)
{
    const auto reserved = b.Le16(0), type = b.Le16(2), count = b.Le16(4);
    if (!reserved || *reserved != 0 || !type || (*type != 1 && *type != 2) || !count || *count == 0)
        return std::nullopt;
    const auto bytes = b.Le32(14), offset = b.Le32(18);
    if (!bytes || !offset)
        return std::nullopt;
    return IcoImage{qint64(*offset), qint64(*bytes)};
}

bool IsPngAt(Bytes& b, qint64 at) { return b.At(at, 8) == QByteArray("\x89PNG\r\n\x1a\n", 8); }

QSize PngSizeAt(Bytes& b, qint64 at)
{
    const auto w = b.Be32(at + 16), h = b.Be32(at + 20);
    return w && h ? Sides(*w, *h) : QSize();
}

QSize IcoSize(Bytes& b)
{
    const auto icon = FirstIcon(b);
    if (!icon)
        return {};
    if (IsPngAt(b, icon->offset))
        return PngSizeAt(b, icon->offset);
    const auto w = b.Le32(icon->offset + 4), h = b.Le32(icon->offset + 8);
    // The height counts the colour rows and the mask's.
    return w && h ? Sides(qint32(*w), qint32(*h) / 2) : QSize();
}

bool IcoCannotHold(Bytes& b)
{
    const auto icon = FirstIcon(b);
    if (!icon)
        return false;
    if (Add(icon->offset, 40) > b.Size())
        return true;
    if (IsPngAt(b, icon->offset)) {
        // A PNG picture in the icon: weighed as a PNG file of its own.
        Bytes inner(b.File(), icon->offset, icon->bytes);
        return PngCannotHold(inner);
    }
    const qint64 at = icon->offset;
    // The library reads an icon's rows as they are, whatever its compression
    // and header length fields say: they must be there (after the header's
    // length or 40 bytes, the less).
    const auto info = b.Le32(at), w = b.Le32(at + 4), h = b.Le32(at + 8), bits = b.Le16(at + 14),
               used = b.Le32(at + 32);
    if (!info || !w || !h || !bits || !used)
        return false;
    const qint64 width = qint32(*w), rows = qint32(*h) / 2;
    if (width <= 0 || rows <= 0)
        return true;
    const qint64 colours = *used != 0 ? qint64(*used) : (*bits <= 8 ? qint64(1) << *bits : 0);
    // The colour rows, then the mask (one bit a pixel); a 32-bit icon carries
    // its mask in its alpha, and some writers leave the other out.
    qint64 need = Add(Add(at + std::min<qint64>(*info, 40), Mul(colours, 4)), Mul(RowBytes(width, *bits, 4), rows));
    if (*bits < 32)
        need = Add(need, Mul(RowBytes(width, 1, 4), rows));
    return b.Size() < need;
}

// ---- PNG ----

std::optional<PngHeader> PngHeaderOf(Bytes& b)
{
    if (!IsPngAt(b, 0) || b.At(12, 4) != "IHDR")
        return std::nullopt;
    const auto w = b.Be32(16), h = b.Be32(20), depth = b.U8(24), colour = b.U8(25), interlace = b.U8(28);
    if (!w || !h || !depth || !colour || !interlace)
        return std::nullopt;
    int channels = 0;
    switch (*colour) {
    case 0: case 3: channels = 1; break;
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return std::nullopt;
    }
    return PngHeader{qint64(*w), qint64(*h), qint64(channels) * qint64(*depth), int(*depth), int(*colour), *interlace == 1};
}

namespace {

// The most bytes the compressed rows are inflated to while weighed (counted,
// not kept; about 70 ms of processor time at worst): every picture of up to
// about 2900 x 2900 8-bit RGBA is weighed whole, a larger one up to as many
// rows, and a small file's rows, whatever its header claims, always whole.
constexpr qint64 kRowsWeighedBytes = qint64(32) << 20;

// The most rows kept for the reader after them (a picture of the small
// route's sides, 16-bit RGBA and interlaced, takes a little over 2 MB).
constexpr qint64 kRowsKeptBytes = qint64(4) << 20;

// Whether the compressed rows (the image data's bytes at data) end before
// the rows do: inflated, counted only, until what they gave and the most the
// bytes still left could give (1032 bytes a byte) falls short of the rows
// (a stream of stored blocks, or a real picture's rows under a header that
// claims a larger one), the stream ends or breaks short of them, or the rows
// (or the bound weighed) are reached. With out (room for rows and a byte
// more) the rows are inflated into it; *whole then tells whether they came
// whole: exactly their size, the stream ending with the last data byte.
bool RowsEndShort(Bytes& b, const std::vector<std::pair<qint64, qint64>>& data, qint64 coded, qint64 rows,
                  unsigned char* out = nullptr, bool* whole = nullptr)
{
    RowsInflater inflater(std::min(rows, kRowsWeighedBytes), out);
    qint64 left = coded;
    for (const auto& [at, bytes] : data) {
        for (qint64 done = 0; done < bytes;) {
            const QByteArray piece = b.At(at + done, std::min<qint64>(bytes - done, qint64(1) << 16));
            if (piece.isEmpty())
                return inflater.Given() < rows;
            done += piece.size();
            left -= piece.size();
            inflater.Feed(reinterpret_cast<const unsigned char*>(piece.constData()), piece.size());
            if (inflater.Longer())
                return false;   // the rows, or as far as they are weighed
            if (inflater.Ended() || inflater.Damaged()) {
                if (whole)
                    *whole = inflater.Ended() && !inflater.Trailing() && left == 0 && inflater.Given() == rows;
                return inflater.Given() < rows;
            }
            // A few bytes in the inflater's bit buffer may still give a match.
            if (Add(inflater.Given(), Mul(Add(left, 8), 1032)) < rows)
                return true;
        }
    }
    return inflater.Given() < rows;
}

}  // namespace

// Whether a PNG's compressed rows cannot hold the rows its header declares:
// fewer bytes than the rows need at deflate's densest (1032 bytes a byte), or
// a stream that, inflated, ends short of them. With keep, rows of up to
// kRowsKeptBytes that came whole are kept there (else it is left empty).
bool PngCannotHold(Bytes& b, QByteArray* keep)
{
    const auto header = PngHeaderOf(b);
    if (!header)
        return false;
    if (header->width == 0 || header->height == 0)
        return true;
    // The image data chunks' bytes (those the file holds).
    std::vector<std::pair<qint64, qint64>> data;
    qint64 coded = 0;
    PngChunks<Bytes> chunks(b);
    for (int n = 0; n < (1 << 20); ++n) {
        const auto chunk = chunks.Next();
        if (!chunk)
            break;
        if (chunk->Is("IDAT") && chunk->held > 0) {
            data.emplace_back(chunk->DataAt(), chunk->held);
            coded = Add(coded, chunk->held);
        }
    }
    const qint64 rows = PngRowsBytes(header->width, header->height, int(header->bitsPerPixel), header->interlaced);
    if (Mul(coded, 1032) < rows)
        return true;
    QByteArray kept;
    if (keep && rows <= kRowsKeptBytes) {
        try {
            kept = QByteArray(qsizetype(rows + 1), Qt::Uninitialized);
        } catch (const std::bad_alloc&) {
            kept.clear();   // no room: counted only, as any larger picture's
        }
    }
    if (kept.isEmpty())
        return RowsEndShort(b, data, coded, rows);
    bool whole = false;
    const bool shortRows =
        RowsEndShort(b, data, coded, rows, reinterpret_cast<unsigned char*>(kept.data()), &whole);
    if (whole) {
        kept.truncate(qsizetype(rows));
        *keep = std::move(kept);
    }
    return shortRows;
}

} // namespace formatparts
