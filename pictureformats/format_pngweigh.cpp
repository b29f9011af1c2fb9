// PNG weighed (format_png.h): whether its compressed rows can hold its
// picture, the bytes a pixel takes and the colours of its table; and the copy
// without metadata the library decodes in the program.
#include "pictureformats/format_png.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

// ---- the weighing ----

namespace formatparts {

bool IsPngAt(Bytes& b, qint64 at) { return b.At(at, 8) == QByteArray("\x89PNG\r\n\x1a\n", 8); }

QSize PngSizeAt(Bytes& b, qint64 at)
{
    const auto w = b.Be32(at + 16), h = b.Be32(at + 20);
    return w && h ? Sides(*w, *h) : QSize();
}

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

// Whether a stream that gave more than its rows, inflated again (counted
// only) as far as most (twice the rows: a stream that runs on costs no more
// than a few times its rows), fails its check or holds codes no deflate coder
// makes: a bit flipped in a length code gives a few bytes more than the rows
// and leaves the rows the library takes made up, which only the check at the
// stream's end tells (the library stops reading once it has its rows). A
// stream that runs on past that bound, or ends whole, is left to the library.
bool RunsOnPastCheck(Bytes& b, const std::vector<std::pair<qint64, qint64>>& data, qint64 most, PictureDamage* damage)
{
    RowsInflater inflater(most);
    for (const auto& [at, bytes] : data)
        for (qint64 done = 0; done < bytes;) {
            const QByteArray piece = b.At(at + done, std::min<qint64>(bytes - done, qint64(1) << 16));
            if (piece.isEmpty())
                return false;
            done += piece.size();
            inflater.Feed(reinterpret_cast<const unsigned char*>(piece.constData()), piece.size());
            if (inflater.Longer() || inflater.Ended())
                return false;
            if (inflater.Damaged()) {
                if (damage)
                    *damage = inflater.FailedCheck() ? PictureDamage::DataCheck : PictureDamage::CodedData;
                return true;
            }
        }
    return false;
}

// Whether the compressed rows (the image data's bytes at data) end before
// the rows do: inflated, counted only, until what they gave and the most the
// bytes still left could give (1032 bytes a byte) falls short of the rows
// (a stream of stored blocks, or a real picture's rows under a header that
// claims a larger one), the stream ends or breaks short of them, or the rows
// (or the bound weighed) are reached. With out (room for rows and a byte
// more) the rows are inflated into it; *whole then tells whether they came
// whole: exactly their size, the stream ending with the last data byte.
bool RowsEndShort(Bytes& b, const std::vector<std::pair<qint64, qint64>>& data, qint64 coded, qint64 rows,
                  unsigned char* out = nullptr, bool* whole = nullptr, PictureDamage* damage = nullptr)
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
                return rows < kRowsWeighedBytes && RunsOnPastCheck(b, data, Mul(rows, 2), damage);
            if (inflater.Ended() || inflater.Damaged()) {
                if (whole)
                    *whole = inflater.Ended() && !inflater.Trailing() && left == 0 && inflater.Given() == rows;
                // A damaged stream, its rows given or not: what they gave
                // may be off (only the check could tell).
                if (inflater.Damaged() && damage)
                    *damage = inflater.FailedCheck() ? PictureDamage::DataCheck : PictureDamage::CodedData;
                return inflater.Given() < rows || inflater.Damaged();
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
PictureDamage PngDamage(Bytes& b)
{
    PictureDamage damage = PictureDamage::None;
    PngCannotHold(b, nullptr, &damage);
    return damage;
}

bool PngCannotHold(Bytes& b, QByteArray* keep) { return PngCannotHold(b, keep, nullptr); }

bool PngCannotHold(Bytes& b, QByteArray* keep, PictureDamage* damage)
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
        return RowsEndShort(b, data, coded, rows, nullptr, nullptr, damage);
    bool whole = false;
    const bool shortRows =
        RowsEndShort(b, data, coded, rows, reinterpret_cast<unsigned char*>(kept.data()), &whole, damage);
    if (whole) {
        kept.truncate(qsizetype(rows));
        *keep = std::move(kept);
    }
    return shortRows;
}


PictureDamage PngStreamDamage(Bytes& b)
{
    const auto header = PngHeaderOf(b);
    if (!header)
        return PictureDamage::None;
    const qint64 rows = PngRowsBytes(header->width, header->height, int(header->bitsPerPixel), header->interlaced);
    if (rows < kRowsWeighedBytes)
        return PictureDamage::None;
    std::vector<std::pair<qint64, qint64>> data;
    PngChunks<Bytes> chunks(b);
    for (int n = 0; n < (1 << 20); ++n) {
        const auto chunk = chunks.Next();
        if (!chunk)
            break;
        if (chunk->Is("IDAT") && chunk->held > 0)
            data.emplace_back(chunk->DataAt(), chunk->held);
    }
    PictureDamage damage = PictureDamage::None;
    RunsOnPastCheck(b, data, Mul(rows, 2), &damage);
    return damage;
}

QSize PngSize(Bytes& b) { return IsPngAt(b, 0) ? PngSizeAt(b, 0) : QSize(); }

int PngBytesPerPixel(Bytes& b)
{
    // Grey and colour with a transparent colour are widened to an alpha.
    const auto header = PngHeaderOf(b);
    if (!header)
        return 0;
    if (header->colour == 3)
        return 1;
    return header->depth == 16 ? 8 + 4 : 4;   // 16-bit samples brought down to 8 beside
}

qint64 PngTableColours(Bytes& b)
{
    if (b.U8(25) != 3u)
        return -1;
    // The chunks up to the first image data: the palette is before it.
    for (qint64 at = 8, chunks = 0; at < b.Size() && chunks < 1000; ++chunks) {
        const auto length = b.Be32(at);
        const QByteArray type = b.At(at + 4, 4);
        if (!length || type.size() < 4 || type == "IDAT")
            return -1;
        if (type == "PLTE")
            return qint64(*length / 3);
        at = Add(at, Add(12, *length));
    }
    return -1;
}

} // namespace formatparts

// ---- the copy the library decodes in the program ----

namespace {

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

}  // namespace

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

PictureDamage formatparts::PngMessageDamage(const QString& text)
{
    // The PNG library numbers none of its messages: what it says of a chunk
    // starts with the chunk's name. A CRC failing in a critical chunk, rows
    // cut short or corrupt stop the decoding (refused as a file it could not
    // decode); of its errors about the image data, zlib's own words tell a
    // failed check from codes no coder makes. Its benign remarks (data past
    // the last row, an ancillary chunk failing its check) do not come
    // through the image library.
    if (!text.contains(QLatin1String("IDAT:")))
        return PictureDamage::None;
    return text.contains(QLatin1String("incorrect data check")) ? PictureDamage::DataCheck : PictureDamage::CodedData;
}
