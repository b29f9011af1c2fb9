#include "pictureformats/jpegscans.h"
#include "platform/memorylimit.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace formatparts {

namespace {

// A component of the frame: its id and sampling factors.
struct FrameComponent {
    int id = 0, h = 1, v = 1;
    int quantTable = 0;    // the number of its quantisation table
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
        f.quantTable = quint8(c[3 * i + 2]) & 3;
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

// The tables the scans use: Huffman DC and AC, four each, and the
// quantisation tables (each step in the zigzag order; 0: no table).
struct HuffmanTables {
    HuffmanTable dc[4], ac[4];
    quint16 quant[4][64] = {};
};

// Takes the quantisation tables of a DQT segment whose body is body (those
// no decoder takes are left out).
void TakeQuantTables(const QByteArray& body, HuffmanTables& tables)
{
    for (qsizetype at = 0; at < body.size();) {
        const int precision = quint8(body[at]) >> 4, tq = quint8(body[at]) & 15;
        const qsizetype bytes = precision == 0 ? 64 : 128;
        if (tq > 3 || precision > 1 || body.size() - at - 1 < bytes)
            return;
        for (int k = 0; k < 64; ++k)
            tables.quant[tq][k] = precision == 0 ? quint8(body[at + 1 + k])
                                                 : quint16(quint8(body[at + 1 + 2 * k]) << 8 | quint8(body[at + 2 + 2 * k]));
        at += 1 + bytes;
    }
}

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
// ending there, or only a writer's padding after it (Fills), the data ending
// first (RunsOut), bytes left over once the blocks are coded after bits that
// are no fill (OutOfStep: the decoding fell out of step with the bytes), a
// code of no table or a restart marker out of its turn (BadCode).
enum class ScanWalk { Fills, RunsOut, OutOfStep, BadCode, CannotTell };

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
    // The next n bits (up to 16) as a number; -1 when the data ran out first.
    int Bits(int n)
    {
        Fill();
        if (n > bits_)
            return -1;
        const int value = n == 0 ? 0 : int(buffer_ >> (64 - n));
        Take(n);
        return value;
    }
    // Passes over n bits (up to 16): false when the data ran out first.
    bool Skip(int n)
    {
        Fill();
        return Take(n);
    }
    // How the data ends once the last block (of the scan, or of a restart
    // interval) is decoded. An encoder fills the rest of the last byte with
    // one bits; a writer may pad with bytes of any kind after it, which the
    // decoder passes over (Fills). Bytes left after bits that are no fill,
    // or after coefficients no picture's samples give (strayed), are the
    // scan's own, decoded out of step with them (OutOfStep): a decoding that
    // lost its step ends on any bit of a byte, its next bits as often zero as
    // one, and reads codes of any size.
    ScanWalk End(bool strayed)
    {
        const int rest = bits_ % 8;
        const bool filled = rest == 0 || (buffer_ >> (64 - rest)) == (quint64(1) << rest) - 1;
        const bool more = bits_ >= 8 || NextByte() >= 0;
        buffer_ = 0;
        bits_ = 0;
        if (!more)
            return ScanWalk::Fills;
        if (!filled || strayed)
            return ScanWalk::OutOfStep;
        while (NextByte() >= 0) {
        }   // the padding, passed over up to the marker
        return ScanWalk::Fills;
    }
    // At the restart numbered n (0 to 7): the bits left of the byte (and a
    // writer's padding after them) are passed over and the restart marker
    // with them (Fills); RunsOut when the data ends there instead, OutOfStep
    // as End says, BadCode for a restart marker of another number.
    ScanWalk Restart(int n, bool strayed)
    {
        if (const ScanWalk ended = End(strayed); ended != ScanWalk::Fills)
            return ended;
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

// A scan's header as the walk reads it: its components (indices into the
// frame's), each one's tables (DC << 4 | AC), its spectral selection and its
// successive approximation (the bit its coefficients are coded to, and the
// one they were before).
struct ScanHead {
    std::vector<int> inScan, tableOf;
    int ss = 0, se = 63, ah = 0, al = 0;
};

// A component's blocks in a unit of a scan as the walk decodes them: their
// tables, the largest coefficient a picture's samples give at each place of
// the zigzag order, and (a progressive file's) which of each block's coefficients are
// not zero so far, which its refinements read a bit of.
struct ScanPart {
    int blocks = 1;
    const HuffmanTable* dc = nullptr;
    const HuffmanTable* ac = nullptr;
    std::array<qint64, 64> most{};
    std::vector<quint64>* nonzero = nullptr;
};

// A scan as the walk decodes it: its units (its MCUs, or its component's
// blocks when it codes one alone), their parts, and its restart interval (0:
// none).
struct ScanPlan {
    qint64 units = 0;
    qint64 restartEvery = 0;
    bool sequential = true;
    int ss = 0, se = 63, ah = 0, al = 0;
    std::vector<ScanPart> parts;
};

// Walks the coded data of a Huffman coded scan, block by block as the
// decoder decodes it, to tell whether it codes every block of the scan and
// ends there (its padding after): a sequential scan (each block's DC
// difference and AC coefficients) or a progressive scan's pass (the first at
// DC, a DC refinement, the first at a band of AC, an AC refinement).
class ScanWalker {
public:
    ScanWalker(Bytes& b, qint64 at, const ScanPlan& plan) : bits_(b, at), plan_(plan), dc_(plan.parts.size(), 0) {}
    ScanWalk Walk()
    {
        for (qint64 u = 0; u < plan_.units; ++u) {
            if (plan_.restartEvery > 0 && u > 0 && u % plan_.restartEvery == 0) {
                const int n = int((u / plan_.restartEvery - 1) % 8);
                if (const ScanWalk restarted = bits_.Restart(n, strayed_ || eobRun_ > 0); restarted != ScanWalk::Fills)
                    return restarted;
                std::fill(dc_.begin(), dc_.end(), 0);
                eobRun_ = 0;
                strayed_ = false;
            }
            for (size_t c = 0; c < plan_.parts.size(); ++c)
                for (int block = 0; block < plan_.parts[c].blocks; ++block)
                    if (const ScanWalk walked = Block(c, u); walked != ScanWalk::Fills)
                        return walked;
        }
        // The data ends with the last block: the fill bits of its last byte,
        // and a writer's padding, stand before the marker. A run of blocks
        // that ends at once going on past them is no encoder's.
        return bits_.End(strayed_ || eobRun_ > 0);
    }

private:
    // A code of no table (-2) is one; a DC symbol past 16 (-3) is the table's
    // fault, which the decoder tells.
    static ScanWalk Failed(int code)
    {
        return code == -1 ? ScanWalk::RunsOut : code == -2 ? ScanWalk::BadCode : ScanWalk::CannotTell;
    }
    // A coefficient at place k of size bits (shifted by al) past the scan's
    // band, or past what a picture gives: the decoding strayed.
    void Weigh(const ScanPart& p, int k, int size, int al)
    {
        if (k > plan_.se || (qint64(1) << (size - 1 + al)) > p.most[size_t(k)])
            strayed_ = true;
    }
    ScanWalk Block(size_t c, qint64 unit)
    {
        if (plan_.sequential)
            return Sequential(plan_.parts[c], c);
        if (plan_.ss == 0)
            return plan_.ah == 0 ? Dc(plan_.parts[c], c, plan_.al) : (bits_.Bits(1) < 0 ? ScanWalk::RunsOut
                                                                                       : ScanWalk::Fills);
        return plan_.ah == 0 ? FirstAc(plan_.parts[c], unit) : RefineAc(plan_.parts[c], unit);
    }
    // A block's DC difference, added to the component's.
    ScanWalk Dc(const ScanPart& p, size_t c, int al)
    {
        const int size = bits_.Decode(*p.dc);
        if (size < 0)
            return Failed(size);
        if (size > 16)
            return ScanWalk::CannotTell;
        const int extra = bits_.Bits(size);
        if (extra < 0)
            return ScanWalk::RunsOut;
        dc_[c] += size > 0 && extra < (1 << (size - 1)) ? qint64(extra) - (qint64(1) << size) + 1 : extra;
        if ((std::abs(dc_[c]) << al) > p.most[0])
            strayed_ = true;
        return ScanWalk::Fills;
    }
    ScanWalk Sequential(const ScanPart& p, size_t c)
    {
        if (const ScanWalk dc = Dc(p, c, 0); dc != ScanWalk::Fills)
            return dc;
        for (int k = 1; k < 64; ++k) {
            const int rs = bits_.DecodeWithExtra(*p.ac, false);
            if (rs < 0)
                return Failed(rs);
            const int run = rs >> 4, size = rs & 15;
            if (size == 0) {
                if (run != 15)
                    break;   // the end of the block
                k += 15;
                continue;
            }
            k += run;
            Weigh(p, k, size, 0);
        }
        return ScanWalk::Fills;
    }
    // A progressive scan's first pass at a band of AC coefficients: a run of
    // blocks may end at once (an end-of-band run).
    ScanWalk FirstAc(const ScanPart& p, qint64 block)
    {
        if (eobRun_ > 0) {
            --eobRun_;
            return ScanWalk::Fills;
        }
        for (int k = plan_.ss; k <= plan_.se; ++k) {
            const int rs = bits_.Decode(*p.ac);
            if (rs < 0)
                return Failed(rs);
            const int run = rs >> 4, size = rs & 15;
            if (size == 0) {
                if (run == 15) {
                    k += 15;
                    continue;
                }
                const int more = bits_.Bits(run);
                if (more < 0)
                    return ScanWalk::RunsOut;
                eobRun_ = (qint64(1) << run) + more - 1;
                break;
            }
            k += run;
            if (!bits_.Skip(size))
                return ScanWalk::RunsOut;
            Weigh(p, k, size, plan_.al);
            if (p.nonzero && k <= 63)
                (*p.nonzero)[size_t(block)] |= quint64(1) << k;
        }
        return ScanWalk::Fills;
    }
    // A progressive scan's refinement of a band of AC coefficients: a bit for
    // each coefficient not zero so far, passed over; new ones of one bit.
    ScanWalk RefineAc(const ScanPart& p, qint64 block)
    {
        quint64& nonzero = (*p.nonzero)[size_t(block)];
        const auto correct = [&](int k) { return !(nonzero >> k & 1) || bits_.Bits(1) >= 0; };
        int k = plan_.ss;
        if (eobRun_ == 0) {
            for (; k <= plan_.se; ++k) {
                const int rs = bits_.Decode(*p.ac);
                if (rs < 0)
                    return Failed(rs);
                int run = rs >> 4;
                const int size = rs & 15;
                if (size > 1)
                    return ScanWalk::BadCode;   // a refinement's new coefficient is of one bit
                if (size == 1 && bits_.Bits(1) < 0)
                    return ScanWalk::RunsOut;
                if (size == 0 && run != 15) {
                    const int more = bits_.Bits(run);
                    if (more < 0)
                        return ScanWalk::RunsOut;
                    eobRun_ = (qint64(1) << run) + more;
                    break;
                }
                // Coefficients not zero so far are refined; zero ones count the run down.
                for (; k <= plan_.se; ++k) {
                    if (nonzero >> k & 1) {
                        if (!correct(k))
                            return ScanWalk::RunsOut;
                    } else if (--run < 0) {
                        break;
                    }
                }
                if (size == 1 && k <= plan_.se)
                    nonzero |= quint64(1) << k;
                else if (size == 1)
                    strayed_ = true;   // a new coefficient past the band
            }
        }
        if (eobRun_ > 0) {
            for (; k <= plan_.se; ++k)
                if (!correct(k))
                    return ScanWalk::RunsOut;
            --eobRun_;
        }
        return ScanWalk::Fills;
    }

    CodedBits bits_;
    const ScanPlan& plan_;
    std::vector<qint64> dc_;   // each component's DC coefficient so far
    qint64 eobRun_ = 0;        // blocks left of an end-of-band run
    bool strayed_ = false;     // a coefficient past what a picture gives, since the last restart
};

// Takes what the scans after it need of a segment (marker, at at; its length
// field after it): the Huffman tables of a DHT segment (*sound turns false for tables
// no decoder takes), the quantisation tables of a DQT one, the restart
// interval of a DRI one.
void TakeTableSegment(Bytes& b, qint64 at, quint32 marker, quint32 length, HuffmanTables& tables,
                      qint64* restartEvery, bool* sound)
{
    if (marker == 0xC4)
        *sound = TakeHuffmanTables(b.At(at + 4, length - 2), tables) && *sound;
    else if (marker == 0xDB)
        TakeQuantTables(b.At(at + 4, length - 2), tables);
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


// How the coded data of a Huffman coded scan at at (of the components and
// tables head names) ends, walked as the decoder decodes it; AC passes of a
// progressive file only when walkAc (nonzero: each component's coefficients
// not zero so far, a block each). A scan whose tables are not all there, or
// whose data the walk cannot follow (a table no decoder takes), is left to
// the decoder (CannotTell).
ScanWalk WalkScanAt(Bytes& b, qint64 at, const JpegFrame& frame, int precision,
                    const std::vector<FrameComponent>& components, const ScanHead& head, const HuffmanTables& tables,
                    bool progressive, qint64 restartEvery, std::vector<std::vector<quint64>>* nonzero)
{
    int hMax = 1, vMax = 1;
    for (const FrameComponent& c : components) {
        hMax = std::max(hMax, c.h);
        vMax = std::max(vMax, c.v);
    }
    // A sequential scan codes every coefficient, whatever its header says.
    ScanPlan plan{.restartEvery = restartEvery, .sequential = !progressive, .ss = progressive ? head.ss : 0,
                  .se = progressive ? head.se : 63, .ah = head.ah, .al = head.al};
    const bool acPass = progressive && head.ss > 0;
    if (acPass && (!nonzero || head.inScan.size() != 1))
        return ScanWalk::CannotTell;
    // The largest coefficient samples of precision bits give: 8 x
    // 2^(precision - 1) at DC, the transform's bound (at AC less: 928 for 8
    // bits), then over the quantisation step, rounded.
    const qint64 bound = qint64(1024) << std::clamp(precision - 8, 0, 8);
    for (size_t i = 0; i < head.inScan.size(); ++i) {
        const FrameComponent& c = components[size_t(head.inScan[i])];
        const int dc = head.tableOf[i] >> 4, ac = head.tableOf[i] & 15;
        if (dc > 3 || ac > 3 || (!acPass && !tables.dc[dc].defined) || ((!progressive || acPass) && !tables.ac[ac].defined))
            return ScanWalk::CannotTell;
        ScanPart part{.blocks = head.inScan.size() == 1 ? 1 : c.h * c.v, .dc = &tables.dc[dc], .ac = &tables.ac[ac]};
        for (int k = 0; k < 64; ++k) {
            const quint16 step = tables.quant[c.quantTable][k];
            part.most[size_t(k)] = step ? bound / step + 1 : std::numeric_limits<qint64>::max() / 2;
        }
        if (acPass) {
            std::vector<quint64>& map = (*nonzero)[size_t(head.inScan[i])];
            map.resize(size_t(ScanBlocks(frame, components, head.inScan)));
            part.nonzero = &map;
        }
        plan.parts.push_back(part);
    }
    // A component alone is coded block by block; several, MCU by MCU.
    plan.units = head.inScan.size() == 1 ? ScanBlocks(frame, components, head.inScan)
                                         : Mul(CeilDiv(frame.width, 8 * hMax), CeilDiv(frame.height, 8 * vMax));
    return ScanWalker(b, at, plan).Walk();
}

// The walk's state over a frame's segments: the frame, its components, the
// tables its scans are decoded with, the decoder's work so far, and which
// coefficients the scans so far coded, to which bit.
struct FrameWalk {
    JpegFrame frame;
    std::vector<FrameComponent> components;
    bool progressive = false, huffman = false;
    int precision = 8;          // the bits of its samples
    bool walked = false;        // its Huffman coded scans are walked code by code
    // A progressive file's passes at AC are walked too, each component's
    // coefficients not zero so far kept for its refinements.
    bool walkAc = false;
    std::vector<std::vector<quint64>> nonzero;
    qint64 mostWork = 0, work = 0;
    int scans = 0;
    std::unique_ptr<HuffmanTables> tables = std::make_unique<HuffmanTables>();
    qint64 restartEvery = 0;
    // Each component's coefficients: the lowest bit a scan coded (-1: none),
    // as the decoder keeps them; 0 for all once a progressive file is whole.
    std::vector<std::array<int, 64>> lowestBit;
    bool cut = false;           // its segments run to the end of the file, with no end marker
    const std::vector<int>* passedOverAfter = nullptr;   // JpegScanDamage's
};

// A scan's header at at (its segment length bytes long) and its coded data,
// weighed and (where w walks them) walked; *next: where the marker after
// its data stands. The walk's answer where it is known here (damage found,
// or None for a scan the decoder refuses itself); none to go on.
std::optional<PictureDamage> WeighScan(Bytes& b, qint64 at, quint32 length, FrameWalk& w, qint64* next)
{
    constexpr PictureDamage kShort = PictureDamage::EndsEarly;
    *next = b.Size();
    if (++w.scans > kMostJpegScans)
        return kShort;
    const QByteArray head = b.At(at + 4, length - 2);
    const int count = head.isEmpty() ? 0 : quint8(head[0]);
    if (count < 1 || head.size() < 1 + 2 * count + 3)
        return std::nullopt;   // nothing more is walked
    ScanHead scan;
    std::vector<int>& inScan = scan.inScan;
    for (int i = 0; i < count; ++i) {
        const int id = quint8(head[1 + 2 * i]);
        const auto c = std::find_if(w.components.begin(), w.components.end(),
                                    [id](const FrameComponent& f) { return f.id == id; });
        if (c == w.components.end())
            return PictureDamage::None;   // the decoder refuses a scan of no component of the frame
        // More passes over a component than any encoder makes of it.
        if (++c->passes > kMostJpegPasses)
            return kShort;
        inScan.push_back(int(c - w.components.begin()));
        scan.tableOf.push_back(quint8(head[2 + 2 * i]));
    }
    const int ss = scan.ss = quint8(head[1 + 2 * count]);
    const int se = scan.se = std::min(quint8(head[2 + 2 * count]), quint8(63));
    const int ah = scan.ah = quint8(head[3 + 2 * count]) >> 4, al = scan.al = quint8(head[3 + 2 * count]) & 15;
    const qint64 blocks = ScanBlocks(w.frame, w.components, inScan);
    w.work = Add(w.work, blocks);
    if (w.work > w.mostWork)
        return kShort;
    const qint64 dataAt = at + 2 + length;
    const CodedData data = CodedDataFrom(b, dataAt);
    *next = data.end;
    if (w.huffman && Mul(data.bytes, 8) < LeastScanBits(blocks, w.progressive, ss))
        return kShort;
    const bool wholeBlocks = !w.progressive || (ss == 0 && ah == 0);
    // A scan that codes blocks whole (a sequential one, a progressive one's
    // first pass at DC) is walked, code by code, as the decoder decodes it,
    // and so are the other passes of a progressive file where w says: data
    // that ends before its last block leaves the rest to be made up,
    // whatever the frame's shape; a scan decoded out of step with its bytes
    // garbles its blocks.
    if (w.walked && (wholeBlocks || w.walkAc)) {
        switch (WalkScanAt(b, dataAt, w.frame, w.precision, w.components, scan, *w.tables, w.progressive,
                           w.restartEvery, w.walkAc ? &w.nonzero : nullptr)) {
        case ScanWalk::RunsOut: return kShort;
        case ScanWalk::OutOfStep:
            if (!w.passedOverAfter ||
                std::find(w.passedOverAfter->begin(), w.passedOverAfter->end(), w.scans) != w.passedOverAfter->end())
                return PictureDamage::BytesPastScan;
            break;
        case ScanWalk::BadCode: return PictureDamage::CodedData;
        case ScanWalk::Fills: break;
        case ScanWalk::CannotTell: w.walkAc = false; break;   // the refinements after it would be read wrong
        }
    }
    for (const int k : inScan) {
        if (wholeBlocks)
            w.components[size_t(k)].filled = true;
        for (int coefficient = w.progressive ? ss : 0; coefficient <= (w.progressive ? se : 63); ++coefficient)
            w.lowestBit[size_t(k)][size_t(coefficient)] = w.progressive ? al : 0;
    }
    return std::nullopt;
}

// The segments after the frame (at at), each scan weighed against the blocks
// it codes; where bytes stand between segments, the next marker is looked
// for, as the decoder does. The walk's answer where a scan tells it.
std::optional<PictureDamage> WeighSegments(Bytes& b, qint64 at, FrameWalk& w, bool* sound)
{
    while (true) {
        const auto ff = b.U8(at), marker = b.U8(at + 1);
        if (!ff || !marker) {
            w.cut = true;
            break;
        }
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
            TakeTableSegment(b, at, *marker, *length, *w.tables, &w.restartEvery, sound);
            w.walked = w.walked && *sound;
            at += 2 + *length;
            continue;
        }
        if (const auto scan = WeighScan(b, at, *length, w, &at))
            return scan;
    }
    return std::nullopt;
}

}  // namespace

PictureDamage JpegScanDamage(Bytes& b, bool everyFrame, const std::vector<int>* passedOverAfter)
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
    FrameWalk w;
    w.passedOverAfter = passedOverAfter;
    w.frame = *frame;
    w.components = FrameComponentsAt(b, frame->at, frame->components);
    if (w.components.empty())
        return kWhole;   // the decoder refuses such a frame itself
    w.lowestBit.resize(w.components.size());
    for (auto& bits : w.lowestBit)
        bits.fill(-1);
    w.progressive = frame->marker == 0xC2 || frame->marker == 0xCA;
    w.huffman = frame->marker <= 0xC2;
    // The decoder's work: a pass over the blocks of every scan.
    qint64 frameBlocks = 0;
    for (size_t k = 0; k < w.components.size(); ++k)
        frameBlocks = Add(frameBlocks, ScanBlocks(*frame, w.components, {int(k)}));
    w.mostWork = Mul(frameBlocks, kMostJpegPasses);
    bool sound = true;   // the tables are ones a decoder takes
    TakeTablesBeforeFrame(b, frame->at, *w.tables, &w.restartEvery, &sound);
    w.walked = w.huffman && sound && (everyFrame || Mul(frame->width, frame->height) > kJpegWalkedFromPixels);
    // Its passes at AC keep 64 bits a block, where memory holds them.
    w.walkAc = everyFrame && w.progressive && MemoryFits(size_t(Mul(frameBlocks, 8)));
    w.nonzero.resize(w.components.size());
    w.precision = b.U8(frame->at + 4).value_or(8);
    if (const auto found = WeighSegments(b, frame->at + 2 + *b.Be16(frame->at + 2), w, &sound))
        return *found;
    // A component no scan codes is made up by the decoder, all of it; so are
    // the coefficients a progressive file cut short (no end marker) never
    // refines to their last bit.
    if (std::any_of(w.components.begin(), w.components.end(), [](const FrameComponent& c) { return !c.filled; }))
        return kShort;
    if (w.progressive && w.cut)
        for (const auto& bits : w.lowestBit)
            if (std::any_of(bits.begin(), bits.end(), [](int bit) { return bit != 0; }))
                return kShort;
    return kWhole;
}

PictureDamage JpegDamage(Bytes& b) { return JpegScanDamage(b, false); }

} // namespace formatparts
