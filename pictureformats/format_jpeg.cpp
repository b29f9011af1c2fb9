#include "pictureformats/format_jpeg.h"
#include "pictureformats/tiledecode.h"
#include "platform/lazylibrary.h"
#include "platform/memorylimit.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <memory>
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

static qint64 JpegMarkerFrom(Bytes& b, qint64 at)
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

namespace {

// A component of the frame: its id and sampling factors.
struct FrameComponent {
    int id = 0, h = 1, v = 1;
    bool filled = false;   // a scan codes its DC coefficients (every block's mean)
    int passes = 0;        // the scans that code it (each a pass over its blocks)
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


// A Huffman table of a DHT segment, as a decoder reads its codes: the symbol
// of a code of up to kLookBits bits looked up at once, a longer one by its
// length (the canonical codes of each length follow one another).
struct HuffmanTable {
    static constexpr int kLookBits = 11;
    bool defined = false;
    quint16 look[1 << kLookBits] = {};   // the code's length << 8 | its symbol; 0: longer, or none
    // The same for a code whose extra bits (a DC table's symbol, the low half
    // of an AC table's) lie within the bits looked at too: the length of both
    // << 8 | the symbol; 0: longer, or none.
    quint16 withExtra[1 << kLookBits] = {};
    qint32 maxCode[18] = {};             // the largest code of each length, -1: none
    qint32 firstIndex[17] = {};          // the index of each length's first symbol, less its first code
    quint8 symbols[256] = {};
};

// The tables the scans use: DC and AC, four each.
struct HuffmanTables {
    HuffmanTable dc[4], ac[4];
};

// Takes the tables of a DHT segment whose body is body; false when it is not
// one a decoder takes (the decoder then refuses the file itself).
bool TakeHuffmanTables(const QByteArray& body, HuffmanTables& tables)
{
    qsizetype at = 0;
    while (at < body.size()) {
        if (body.size() - at < 17)
            return false;
        const int tc = quint8(body[at]) >> 4, th = quint8(body[at]) & 15;
        if (tc > 1 || th > 3)
            return false;
        int counts[17] = {};
        int total = 0;
        for (int l = 1; l <= 16; ++l)
            total += counts[l] = quint8(body[at + l]);
        if (total > 256 || body.size() - at - 17 < total)
            return false;
        HuffmanTable& t = (tc == 0 ? tables.dc : tables.ac)[th];
        t = HuffmanTable{};
        std::memcpy(t.symbols, body.constData() + at + 17, size_t(total));
        qint32 code = 0, index = 0;
        for (int l = 1; l <= 16; ++l) {
            // More codes than the length has: no decoder takes the table (and
            // its codes would index past the lookup).
            if (code + counts[l] > (1 << l))
                return false;
            t.firstIndex[l] = index - code;
            for (int i = 0; i < counts[l]; ++i, ++code, ++index) {
                if (l > HuffmanTable::kLookBits)
                    continue;
                const int symbol = t.symbols[index];
                const int extra = tc == 0 ? symbol : symbol & 15;
                const bool withExtra = extra <= 16 && l + extra <= HuffmanTable::kLookBits;
                for (int fill = 0; fill < 1 << (HuffmanTable::kLookBits - l); ++fill) {
                    const int at = (code << (HuffmanTable::kLookBits - l)) | fill;
                    t.look[at] = quint16(l << 8 | symbol);
                    if (withExtra)
                        t.withExtra[at] = quint16((l + extra) << 8 | symbol);
                }
            }
            t.maxCode[l] = counts[l] ? code - 1 : -1;
            code <<= 1;
        }
        t.maxCode[17] = 0x7FFFFFFF;
        t.defined = true;
        at += 17 + total;
    }
    return true;
}

// What a walk over a scan's coded data found: every block coded and the data
// ending there (Fills), the data ending first (RunsOut), bytes left over once
// the blocks are coded (LeftOver: the decoding fell out of step with the
// bytes), a code of no table or a restart marker out of its turn (BadCode).
enum class ScanWalk { Fills, RunsOut, LeftOver, BadCode, CannotTell };

// The coded data of a scan read bit by bit, as a decoder reads it: stuffed
// zeros taken out, ended by a marker (or the end of the file).
class CodedBits {
public:
    CodedBits(Bytes& b, qint64 at) : b_(b), at_(at) {}
    // The next code of table t: its symbol, or -1 when the data ran out before
    // it (-2: no code of the table).
    int Decode(const HuffmanTable& t)
    {
        Fill();
        const quint32 peek = quint32(buffer_ >> 48);   // the next 16 bits (zeros past the end)
        int length = 0, symbol = 0;
        if (const quint16 looked = t.look[peek >> (16 - HuffmanTable::kLookBits)]) {
            length = looked >> 8;
            symbol = looked & 0xFF;
        } else {
            length = HuffmanTable::kLookBits + 1;
            while (length <= 16 && qint32(peek >> (16 - length)) > t.maxCode[length])
                ++length;
            if (length > 16)
                return -2;
            symbol = t.symbols[quint8(t.firstIndex[length] + qint32(peek >> (16 - length)))];
        }
        return Take(length) ? symbol : -1;
    }
    // The next code of table t and the extra bits after it (as many as its
    // symbol says: all of a DC table's, the low half of an AC table's), passed
    // over: its symbol, -1 when the data ran out before they end, -2: no code
    // of the table, -3: a DC symbol past 16.
    int DecodeWithExtra(const HuffmanTable& t, bool dc)
    {
        Fill();
        if (const quint16 looked = t.withExtra[quint32(buffer_ >> (64 - HuffmanTable::kLookBits))])
            return Take(looked >> 8) ? looked & 0xFF : -1;
        const int symbol = Decode(t);
        if (symbol < 0)
            return symbol;
        const int extra = dc ? symbol : symbol & 15;
        if (extra > 16)
            return -3;
        return Skip(extra) ? symbol : -1;
    }
    // Passes over n bits (up to 16): false when the data ran out first.
    bool Skip(int n)
    {
        Fill();
        return Take(n);
    }
    // Whether whole bytes of coded data are left: more than the last byte's
    // fill bits, or bytes before the marker that ends the data.
    bool LeftOver() { return bits_ >= 8 || NextByte() >= 0; }
    // At the restart numbered n (0 to 7): the bits left of the byte are passed
    // over and the restart marker with them (Fills); RunsOut when the data
    // ends there instead, LeftOver when coded data stands before the marker,
    // BadCode for a restart marker of another number.
    ScanWalk Restart(int n)
    {
        // A decoder passes over such bytes, and says so.
        const bool more = LeftOver();
        buffer_ = 0;
        bits_ = 0;
        if (more)
            return ScanWalk::LeftOver;
        while (b_.U8(at_ + 1) == 0xFF)
            ++at_;   // fill before the marker
        const auto ff = b_.U8(at_), marker = b_.U8(at_ + 1);
        if (!ff || !marker || *ff != 0xFF || *marker < 0xD0 || *marker > 0xD7)
            return ScanWalk::RunsOut;
        if (*marker != 0xD0 + n)
            return ScanWalk::BadCode;
        at_ += 2;
        ended_ = false;
        return ScanWalk::Fills;
    }

private:
    int NextByte()
    {
        if (ended_)
            return -1;
        if (pos_ + 1 >= block_.size()) {
            // A byte and the one after it (which tells a stuffed zero from a marker).
            at_ += pos_;
            block_ = b_.At(at_, qint64(1) << 16);
            pos_ = 0;
        }
        if (block_.isEmpty()) {
            ended_ = true;
            return -1;
        }
        const char* data = block_.constData();
        const quint8 c = quint8(data[pos_]);
        if (c != 0xFF) {
            ++pos_;
            return c;
        }
        if (pos_ + 1 < block_.size() && data[pos_ + 1] == 0) {
            pos_ += 2;
            return 0xFF;
        }
        // A marker (or a last 0xFF): the coded data ends before it.
        at_ += pos_;
        block_.clear();
        pos_ = 0;
        ended_ = true;
        return -1;
    }
    // Tops the buffer up once fewer than 16 bits are left in it (each code and
    // each run of extra bits takes at most 16), to more than 56 bits: the
    // bytes are taken a few at a time rather than one for every code, plain
    // ones (no 0xFF) straight from the block read.
    void Fill()
    {
        if (bits_ >= 16)
            return;
        const char* data = block_.constData();
        while (bits_ <= 56) {
            if (!ended_ && pos_ + 1 < block_.size() && quint8(data[pos_]) != 0xFF) {
                buffer_ |= quint64(quint8(data[pos_++])) << (56 - bits_);
                bits_ += 8;
                continue;
            }
            const int c = NextByte();
            if (c < 0)
                return;
            data = block_.constData();
            buffer_ |= quint64(c) << (56 - bits_);
            bits_ += 8;
        }
    }
    bool Take(int n)
    {
        if (n > bits_)
            return false;
        buffer_ <<= n;
        bits_ -= n;
        return true;
    }
    Bytes& b_;
    qint64 at_;
    QByteArray block_;
    qsizetype pos_ = 0;
    quint64 buffer_ = 0;
    int bits_ = 0;
    bool ended_ = false;
};

// Walks the coded data of a Huffman coded scan from at, block by block as the
// decoder decodes it, to tell whether it codes every block of the scan: a
// sequential scan (each block's DC difference and AC coefficients) or a
// progressive scan's first pass at DC (dcOnly). units: the scan's units (its
// MCUs, or its component's blocks), blocksPerUnit those of each component in
// it (with its tables' numbers); restartEvery: the restart interval (0: none).
ScanWalk WalkScan(Bytes& b, qint64 at, qint64 units, const std::vector<std::pair<int, const HuffmanTable*>>& unit,
                  const std::vector<const HuffmanTable*>& acTables, bool dcOnly, qint64 restartEvery)
{
    CodedBits bits(b, at);
    // A code of no table (-2) is one; a DC symbol past 16 (-3) is the table's
    // fault, which the decoder tells.
    const auto failed = [](int code) { return code == -1 ? ScanWalk::RunsOut : code == -2 ? ScanWalk::BadCode
                                                                                         : ScanWalk::CannotTell; };
    for (qint64 u = 0; u < units; ++u) {
        if (restartEvery > 0 && u > 0 && u % restartEvery == 0)
            if (const ScanWalk restarted = bits.Restart(int((u / restartEvery - 1) % 8)); restarted != ScanWalk::Fills)
                return restarted;
        for (size_t c = 0; c < unit.size(); ++c) {
            for (int block = 0; block < unit[c].first; ++block) {
                const int dc = bits.DecodeWithExtra(*unit[c].second, true);
                if (dc < 0)
                    return failed(dc);
                if (dcOnly)
                    continue;
                for (int k = 1; k < 64; ++k) {
                    const int rs = bits.DecodeWithExtra(*acTables[c], false);
                    if (rs < 0)
                        return failed(rs);
                    const int run = rs >> 4, size = rs & 15;
                    if (size == 0) {
                        if (run != 15)
                            break;   // the end of the block
                        k += 15;
                        continue;
                    }
                    k += run;
                }
            }
        }
    }
    // The data ends with the last block: no more than the fill bits of its
    // last byte stand before the marker.
    return bits.LeftOver() ? ScanWalk::LeftOver : ScanWalk::Fills;
}


// Takes what the scans after it need of a segment (marker, at at; its length
// field after it): the Huffman tables of a DHT segment (*sound turns false for tables
// no decoder takes), the restart interval of a DRI one.
void TakeTableSegment(Bytes& b, qint64 at, quint32 marker, quint32 length, HuffmanTables& tables,
                      qint64* restartEvery, bool* sound)
{
    if (marker == 0xC4)
        *sound = TakeHuffmanTables(b.At(at + 4, length - 2), tables) && *sound;
    else if (marker == 0xDD)
        *restartEvery = b.Be16(at + 4).value_or(0);
}

// The segments before the frame (tables may come first).
void TakeTablesBeforeFrame(Bytes& b, qint64 frameAt, HuffmanTables& tables, qint64* restartEvery, bool* sound)
{
    for (qint64 at = 2; at < frameAt;) {
        if (b.U8(at) != 0xFFu || b.U8(at + 1) == 0xFFu || b.U8(at + 1) == 0x00u)
            at = JpegMarkerFrom(b, at);
        if (at < 0 || at >= frameAt)
            return;
        const auto marker = b.U8(at + 1);
        if (!marker || *marker == 0x01 || (*marker >= 0xD0 && *marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const auto length = b.Be16(at + 2);
        if (!length || *length < 2)
            return;
        TakeTableSegment(b, at, *marker, *length, tables, restartEvery, sound);
        at += 2 + *length;
    }
}


// How the coded data of a Huffman coded scan at at (of the components
// inScan, with the tables tableOf) ends, walked as the decoder decodes it. A
// scan whose tables are not all there, or whose data the walk cannot follow
// (a table no decoder takes), is left to the decoder (CannotTell).
ScanWalk WalkScanAt(Bytes& b, qint64 at, const JpegFrame& frame, const std::vector<FrameComponent>& components,
                 const std::vector<int>& inScan, const std::vector<int>& tableOf, const HuffmanTables& tables,
                 bool sequential, qint64 restartEvery)
{
    int hMax = 1, vMax = 1;
    for (const FrameComponent& c : components) {
        hMax = std::max(hMax, c.h);
        vMax = std::max(vMax, c.v);
    }
    std::vector<std::pair<int, const HuffmanTable*>> unit;
    std::vector<const HuffmanTable*> ac;
    for (size_t i = 0; i < inScan.size(); ++i) {
        const FrameComponent& c = components[size_t(inScan[i])];
        const HuffmanTable& dcTable = tables.dc[(tableOf[i] >> 4) & 3];
        const HuffmanTable& acTable = tables.ac[tableOf[i] & 3];
        if ((tableOf[i] >> 4) > 3 || (tableOf[i] & 15) > 3 || !dcTable.defined || (sequential && !acTable.defined))
            return ScanWalk::CannotTell;
        unit.emplace_back(inScan.size() == 1 ? 1 : c.h * c.v, &dcTable);
        ac.push_back(&acTable);
    }
    // A component alone is coded block by block; several, MCU by MCU.
    const qint64 units = inScan.size() == 1 ? ScanBlocks(frame, components, inScan)
                                            : Mul(CeilDiv(frame.width, 8 * hMax), CeilDiv(frame.height, 8 * vMax));
    return WalkScan(b, at, units, unit, ac, !sequential, restartEvery);
}

}  // namespace

PictureDamage JpegDamage(Bytes& b)
{
    constexpr PictureDamage kWhole = PictureDamage::None, kShort = PictureDamage::EndsEarly;
    const auto frame = JpegFrameOf(b);
    if (!frame)
        return kWhole;
    switch (frame->marker) {
    case 0xC0: case 0xC1: case 0xC2:   // Huffman coded blocks: each scan weighed below
        break;
    case 0xC3:   // lossless: a bit a sample at least
        return b.Size() < CeilDiv(Mul(frame->width, frame->height), 8) ? kShort : kWhole;
    case 0xC9: case 0xCA:   // arithmetic coding: no bound on the bits, only on the scans
        break;
    default:
        return kWhole;
    }
    if (b.Size() < OneBitPerBlock(frame->width, frame->height))
        return kShort;
    qint64 at = frame->at;
    std::vector<FrameComponent> components = FrameComponentsAt(b, at, frame->components);
    if (components.empty())
        return kWhole;   // the decoder refuses such a frame itself
    const bool progressive = frame->marker == 0xC2 || frame->marker == 0xCA;
    const bool huffman = frame->marker <= 0xC2;
    at += 2 + *b.Be16(at + 2);
    // The decoder's work: a pass over the blocks of every scan.
    qint64 frameBlocks = 0;
    for (size_t k = 0; k < components.size(); ++k)
        frameBlocks = Add(frameBlocks, ScanBlocks(*frame, components, {int(k)}));
    const qint64 mostWork = Mul(frameBlocks, kMostJpegPasses);
    qint64 work = 0;
    // The tables the scans are decoded with, for the walk over their coded data.
    auto tables = std::make_unique<HuffmanTables>();
    qint64 restartEvery = 0;
    bool tablesSound = huffman && Mul(frame->width, frame->height) > kJpegWalkedFromPixels;
    TakeTablesBeforeFrame(b, frame->at, *tables, &restartEvery, &tablesSound);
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
            TakeTableSegment(b, at, *marker, *length, *tables, &restartEvery, &tablesSound);
            at += 2 + *length;
            continue;
        }
        // A scan: its components, its spectral selection; then its coded data.
        if (++scans > kMostJpegScans)
            return kShort;
        const QByteArray head = b.At(at + 4, *length - 2);
        const int count = head.isEmpty() ? 0 : quint8(head[0]);
        if (count < 1 || head.size() < 1 + 2 * count + 3)
            break;
        std::vector<int> inScan;
        std::vector<int> tableOf;   // each component's tables: DC << 4 | AC
        for (int i = 0; i < count; ++i) {
            const int id = quint8(head[1 + 2 * i]);
            const auto c = std::find_if(components.begin(), components.end(),
                                        [id](const FrameComponent& f) { return f.id == id; });
            if (c == components.end())
                return kWhole;   // the decoder refuses a scan of no component of the frame
            // More passes over a component than any encoder makes of it.
            if (++c->passes > kMostJpegPasses)
                return kShort;
            inScan.push_back(int(c - components.begin()));
            tableOf.push_back(quint8(head[2 + 2 * i]));
        }
        const int ss = quint8(head[1 + 2 * count]);
        const int ah = quint8(head[3 + 2 * count]) >> 4;
        const qint64 blocks = ScanBlocks(*frame, components, inScan);
        work = Add(work, blocks);
        if (work > mostWork)
            return kShort;
        const qint64 dataAt = at + 2 + *length;
        const CodedData data = CodedDataFrom(b, dataAt);
        if (huffman && Mul(data.bytes, 8) < LeastScanBits(blocks, progressive, ss))
            return kShort;
        // A scan that codes blocks whole (a sequential one, a progressive one's
        // first pass at DC) is walked, code by code, as the decoder decodes it:
        // data that ends before its last block leaves the rest to be made up,
        // whatever the frame's shape; data that goes on past it (before its
        // marker, or before a restart marker past its interval) was decoded
        // out of step with its bytes, a damaged scan's garbled blocks.
        if (tablesSound && (!progressive || (ss == 0 && ah == 0))) {
            switch (WalkScanAt(b, dataAt, *frame, components, inScan, tableOf, *tables, !progressive, restartEvery)) {
            case ScanWalk::RunsOut: return kShort;
            case ScanWalk::LeftOver: return PictureDamage::BytesPastScan;
            case ScanWalk::BadCode: return PictureDamage::CodedData;
            case ScanWalk::Fills: case ScanWalk::CannotTell: break;
            }
        }
        if (!progressive || (ss == 0 && ah == 0))
            for (const int k : inScan)
                components[size_t(k)].filled = true;
        at = data.end;
    }
    // A component no scan codes is made up by the decoder, all of it.
    return std::any_of(components.begin(), components.end(), [](const FrameComponent& c) { return !c.filled; })
               ? kShort
               : kWhole;
}

std::vector<JpegStray> JpegStrayBytes(Bytes& b)
{
    std::vector<JpegStray> stray;
    if (b.At(0, 2) != QByteArray("\xFF\xD8", 2))
        return stray;
    // The file's bytes one by one, a block read at a time.
    QByteArray block;
    qint64 blockAt = 0;
    const auto byte = [&](qint64 at) -> int {
        if (at < blockAt || at >= blockAt + block.size()) {
            blockAt = at;
            block = b.At(at, 4096);
            if (block.isEmpty())
                return -1;
        }
        return quint8(block[at - blockAt]);
    };
    qint64 at = 2;
    for (int segment = 0; segment < 100000; ++segment) {
        // The next marker, as the decoder looks for it: every byte but 0xFF
        // counted, a 0xFF 0x00 pair counted as two, fill bytes not.
        qint64 count = 0;
        int marker = -1;
        for (int c = byte(at++); c >= 0; c = byte(at++)) {
            if (c != 0xFF) {
                ++count;
                continue;
            }
            do
                c = byte(at++);
            while (c == 0xFF);
            if (c > 0) {
                marker = c;
                break;
            }
            if (c == 0)
                count += 2;
        }
        if (marker < 0)
            break;
        if (count > 0)
            stray.push_back({count, marker});
        if (marker == 0xD9)
            break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue;
        const auto length = b.Be16(at);
        if (!length || *length < 2)
            break;
        at += *length;
        // A scan's coded data is the scan's: what is left of it is no stray
        // byte between segments.
        if (marker == 0xDA)
            at = CodedDataFrom(b, at).end;
    }
    return stray;
}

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
    qsizetype handed = 0;      // the bytes of the block handed to the library
    bool fileEnded = false;    // the decoder asked for bytes after the end of the file
    bool madeUp = false;       // coded data ended inside a scan: the rest of it made up
    bool badCode = false;      // a code of no table, or a restart marker out of its turn
    std::vector<formatparts::JpegStray> passedOver;   // bytes the decoder passed over before a marker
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
    case JWRN_EXTRANEOUS_DATA:
        Of(info).passedOver.push_back({info->err->msg_parm.i[0], info->err->msg_parm.i[1]});
        break;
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

}  // namespace

namespace {

// Whether a message of the JPEG library tells of bytes it passed over before a
// marker; *marker (when given) is set to that marker (-1: not read).
bool PassedOverBytes(const QString& text, int* marker = nullptr)
{
    static const QLatin1String kBefore("extraneous bytes before marker 0x");
    const qsizetype at = text.indexOf(kBefore);
    if (at < 0)
        return false;
    if (marker) {
        bool ok = false;
        *marker = text.mid(at + kBefore.size(), 2).toInt(&ok, 16);
        if (!ok)
            *marker = -1;
    }
    return true;
}

}  // namespace

bool JpegPassedOverScanBytes(const QString& text)
{
    int marker = -1;
    return PassedOverBytes(text, &marker) && ((marker >= 0xD0 && marker <= 0xD7) || marker == 0xD9);
}

PictureDamage JpegMessageDamage(const QString& text)
{
    // Bytes passed over before a restart marker or the end marker are the
    // scan's: it was decoded out of step with them. Before another marker
    // they may be a writer's between segments: JpegRemarkedDamage tells.
    if (PassedOverBytes(text))
        return JpegPassedOverScanBytes(text) ? PictureDamage::BytesPastScan : PictureDamage::None;
    // The coded data ended at a marker while the decoder still needed its
    // bits (it made the rest up): never said of a whole file, whose missing
    // end marker alone the library tells in other words. Told at once, not
    // after a second decoding.
    if (text.contains(QLatin1String("premature end of data segment")))
        return PictureDamage::EndsEarly;
    return text.contains(QLatin1String("Corrupt JPEG data")) ? PictureDamage::CodedData : PictureDamage::None;
}

bool JpegDecodesWhole(QIODevice& file) { return JpegRemarkedDamage(file, {}) == PictureDamage::None; }

// The file decoded at an eighth of its size (every coded bit is still read).
PictureDamage JpegRemarkedDamage(QIODevice& file, const QStringList& remarks)
{
    // Bytes the decoder passed over, in a file with none between its
    // segments, are a scan's it decoded out of step: told without decoding.
    if (std::any_of(remarks.begin(), remarks.end(), [](const QString& t) { return PassedOverBytes(t); })) {
        filebound::Bytes b(file);
        if (formatparts::JpegStrayBytes(b).empty())
            return PictureDamage::BytesPastScan;
    }
    const JpegLibrary& lib = Jpeg();
    if (!lib.ok || !file.seek(0))
        return PictureDamage::None;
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
    volatile bool untold = false;   // its coefficients would take more memory than is left: not asked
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
        return PictureDamage::None;
    if (!whole)
        return PictureDamage::EndsEarly;
    if (r.badCode)
        return PictureDamage::CodedData;
    // Every byte passed over must be a writer's between segments, where the
    // decoder met it, as many.
    if (!r.passedOver.empty()) {
        filebound::Bytes b(file);
        if (r.passedOver != formatparts::JpegStrayBytes(b))
            return PictureDamage::BytesPastScan;
    }
    return PictureDamage::None;
}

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
