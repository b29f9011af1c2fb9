#include "pictureformats/format_textheaders.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <vector>

namespace formatparts {

// The sizes of an XBM header: the "#define <name>_width <n>" and "_height"
// lines before its values; -1 for one not given.
struct XbmHeader {
    qint64 width = -1, height = -1;
    qsizetype open = -1;   // the values' opening brace
};

XbmHeader XbmHeaderOf(const QByteArray& head)
{
    XbmHeader x;
    x.open = head.indexOf('{');
    const QByteArray defines = x.open < 0 ? head : head.left(x.open);
    for (const QByteArray& line : defines.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() != 3 || words[0] != "#define")
            continue;
        bool ok = false;
        const qint64 value = words[2].toLongLong(&ok);
        if (!ok || value < 0)
            continue;
        if (words[1].endsWith("_width"))
            x.width = value;
        else if (words[1].endsWith("_height"))
            x.height = value;
    }
    return x;
}

QSize XbmSize(Bytes& b)
{
    const XbmHeader x = XbmHeaderOf(b.At(0, 4096));
    return Sides(x.width, x.height);
}

bool XbmCannotHold(Bytes& b)
{
    const QByteArray head = b.At(0, 4096);
    const XbmHeader x = XbmHeaderOf(head);
    // Without its size or its values the file holds no picture (the library's
    // reader would read on at its end for ever).
    if (x.width <= 0 || x.height <= 0 || x.open < 0)
        return true;
    const bool shorts = head.left(x.open).contains("short");
    const qint64 need = Mul(CeilDiv(x.width, shorts ? 16 : 8), x.height);
    // Every value is written "0x" and its digits, the values apart by commas
    // and blanks: counted to the last the picture needs. Anything else among
    // them (an empty value, a stray character) is a damaged file, on which the
    // library's reader reads on at the end of the file.
    if (b.Size() - x.open < Mul(need, 3))
        return true;
    ByteStream in(b, x.open + 1);
    for (qint64 values = 0; values < need; ++values) {
        int c = in.Next();
        while (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            c = in.Next();
        const int x2 = in.Next();
        if (c != '0' || (x2 != 'x' && x2 != 'X'))
            return true;
        int digits = 0;
        for (c = in.Next(); std::isxdigit(c); c = in.Next())
            ++digits;
        while (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            c = in.Next();
        if (digits == 0 || (c != ',' && !(c == '}' && values + 1 == need)))
            return true;
    }
    return false;
}

struct XpmHeader {
    qint64 width = -1, height = -1, colours = -1, chars = -1, values = -1;
};

std::optional<XpmHeader> XpmHeaderOf(Bytes& b)
{
    const QByteArray head = b.At(0, 4096);
    const qsizetype open = head.indexOf('{');
    const qsizetype quote = open < 0 ? -1 : head.indexOf('"', open);
    if (quote < 0)
        return std::nullopt;
    XpmHeader x;
    qint64* fields[] = {&x.width, &x.height, &x.colours, &x.chars};
    qsizetype i = quote + 1;
    for (qint64* f : fields) {
        while (i < head.size() && (head[i] == ' ' || head[i] == '\t'))
            ++i;
        if (i >= head.size() || head[i] < '0' || head[i] > '9')
            return std::nullopt;
        *f = 0;
        while (i < head.size() && head[i] >= '0' && head[i] <= '9')
            *f = std::min<qint64>(*f * 10 + (head[i++] - '0'), qint64(1) << 40);   // stays 2^40: no wrap
    }
    x.values = quote;
    return x;
}

QSize XpmSize(Bytes& b) { return SidesOf(XpmHeaderOf(b)); }

bool XpmCannotHold(Bytes& b)
{
    const auto x = XpmHeaderOf(b);
    if (!x)
        return false;
    if (x->width == 0 || x->height == 0 || x->chars == 0)
        return true;
    // A quoted line for every colour and every row, a row's characters cpp a pixel.
    const qint64 colours = Mul(x->colours, Add(x->chars, 4));
    const qint64 rows = Mul(x->height, Add(Mul(x->width, x->chars), 2));
    return b.Size() < Add(x->values, Add(colours, rows));
}

// ---- XPM: colours of 3 or 4 hex digits a channel ----

namespace {

// A change to a file's bytes at an offset.
struct Patch {
    qint64 at;
    QByteArray bytes;
};

// A channel of n hex digits (3 or 4) written anew so that the library, which
// keeps its top 8 bits, reads what the one rule makes of it (SampleOf): those
// 8 bits, then zeros.
QByteArray ChannelForTheLibrary(const QByteArray& digits)
{
    const int n = int(digits.size());
    const quint32 most = (quint32(1) << (4 * n)) - 1;
    const quint32 eight = SampleOf(digits.toUInt(nullptr, 16), most);
    return QByteArray::number(eight << (4 * n - 8), 16).rightJustified(n, '0').toUpper();
}

// The colours of the XPM's colour strings given in 3 or 4 hex digits a
// channel, each made a patch of its channels; none when it has none, or its
// strings end before its colours do (left to the library and its weighing).
std::vector<Patch> WideColourPatches(Bytes& b)
{
    const auto x = XpmHeaderOf(b);
    if (!x || x->chars <= 0)
        return {};
    std::vector<Patch> patches;
    ByteStream in(b, x->values);
    // The header's string, then one string a colour; C comments between them.
    for (qint64 string = 0; string <= x->colours;) {
        int c = in.Next();
        if (c < 0)
            return {};
        if (c == '/') {
            if (in.Next() != '*')
                return {};
            for (int last = 0; (c = in.Next()) >= 0 && !(last == '*' && c == '/'); last = c) {
            }
            continue;
        }
        if (c != '"')
            continue;
        QByteArray text;
        const qint64 start = in.Position();
        while ((c = in.Next()) >= 0 && c != '"' && c != '\n')
            text += char(c);
        if (c != '"')
            return {};
        // A colour's key characters first (which may be anything, '#' among them).
        for (qsizetype i = string == 0 ? text.size() : std::min<qint64>(x->chars, text.size()); i < text.size(); ++i) {
            if (text[i] != '#' || (text[i - 1] != ' ' && text[i - 1] != '\t'))
                continue;
            qsizetype end = i + 1;
            while (end < text.size() && std::isxdigit(quint8(text[end])))
                ++end;
            const qsizetype digits = end - i - 1;
            if (digits != 9 && digits != 12)
                continue;
            const qsizetype n = digits / 3;
            QByteArray made;
            for (int k = 0; k < 3; ++k)
                made += ChannelForTheLibrary(text.mid(i + 1 + k * n, n));
            patches.push_back({start + i + 1, made});
        }
        ++string;
    }
    return patches;
}

// The file as the library reads it (a byte at a time), with the patches in
// place: read a block at a time, each block patched once.
class PatchedFile {
public:
    PatchedFile(QIODevice& file, const std::vector<Patch>& patches) : file_(file), size_(file.size()), patches_(patches) {}

    static unsigned Read(void* buffer, unsigned size, unsigned count, fi_handle h)
    {
        auto* p = static_cast<PatchedFile*>(h);
        if (size == 0)
            return 0;
        char* out = static_cast<char*>(buffer);
        qint64 want = qint64(size) * count, got = 0;
        while (want > 0 && p->Ready()) {
            const qint64 n = std::min<qint64>(want, p->blockAt_ + p->block_.size() - p->pos_);
            std::memcpy(out + got, p->block_.constData() + (p->pos_ - p->blockAt_), size_t(n));
            p->pos_ += n;
            got += n;
            want -= n;
        }
        return unsigned(got / size);
    }
    static unsigned Write(void*, unsigned, unsigned, fi_handle) { return 0; }
    static int Seek(fi_handle h, long offset, int origin)
    {
        auto* p = static_cast<PatchedFile*>(h);
        const qint64 to = (origin == SEEK_CUR ? p->pos_ : origin == SEEK_END ? p->size_ : 0) + offset;
        if (to < 0 || to > p->size_)
            return -1;
        p->pos_ = to;
        return 0;
    }
    static long Tell(fi_handle h) { return long(static_cast<PatchedFile*>(h)->pos_); }

private:
    // Whether the block holds the byte at pos_ (read anew when it does not).
    bool Ready()
    {
        if (pos_ >= blockAt_ && pos_ < blockAt_ + block_.size())
            return true;
        blockAt_ = pos_;
        block_ = At(file_, pos_, qint64(1) << 16);
        // The patches in order of their place, none longer than 12 bytes.
        const qint64 end = blockAt_ + block_.size();
        auto patch = std::lower_bound(patches_.begin(), patches_.end(), blockAt_ - 12,
                                      [](const Patch& q, qint64 from) { return q.at < from; });
        for (; patch != patches_.end() && patch->at < end; ++patch)
            for (qsizetype i = 0; i < patch->bytes.size(); ++i)
                if (patch->at + i >= blockAt_ && patch->at + i < end)
                    block_[patch->at + i - blockAt_] = patch->bytes[i];
        return !block_.isEmpty();
    }

    QIODevice& file_;
    const qint64 size_;
    const std::vector<Patch>& patches_;
    QByteArray block_;
    qint64 blockAt_ = 0, pos_ = 0;
};

}  // namespace

OwnReading ReadWideXpm(QIODevice& file)
{
    Bytes b(file);
    const std::vector<Patch> patches = WideColourPatches(b);
    if (patches.empty())
        return {};
    PatchedFile patched(file, patches);
    FreeImageIO io{PatchedFile::Read, PatchedFile::Write, PatchedFile::Seek, PatchedFile::Tell};
    Dib dib = FreeImage_LoadFromHandle(FIF_XPM, &io, &patched, 0);
    return dib ? Read(dib) : Refused();
}

struct HdrHeader {
    qint64 width = 0, height = 0, data = 0;
};

std::optional<HdrHeader> HdrHeaderOf(Bytes& b)
{
    const QByteArray head = b.At(0, 8192);
    if (!head.startsWith("#?"))
        return std::nullopt;
    const qsizetype blank = head.indexOf("\n\n");
    if (blank < 0)
        return std::nullopt;
    const qsizetype end = head.indexOf('\n', blank + 2);
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> parts = head.mid(blank + 2, end - blank - 2).simplified().split(' ');
    if (parts.size() != 4 || parts[0].size() != 2 || parts[2].size() != 2)
        return std::nullopt;
    bool ok1 = false, ok2 = false;
    const qint64 first = parts[1].toLongLong(&ok1), second = parts[3].toLongLong(&ok2);
    if (!ok1 || !ok2)
        return std::nullopt;
    const bool yFirst = parts[0][1] == 'Y';
    return HdrHeader{yFirst ? second : first, yFirst ? first : second, end + 1};
}

QSize HdrSize(Bytes& b) { return SidesOf(HdrHeaderOf(b)); }

bool HdrCannotHold(Bytes& b)
{
    const auto h = HdrHeaderOf(b);
    if (!h)
        return false;
    if (h->width <= 0 || h->height <= 0)
        return true;
    // A run-coded scan line (widths 8 to 32767): its 4-byte start and each of
    // the four components in runs of up to 127 in 2 bytes; otherwise 4 bytes a
    // pixel.
    const bool coded = h->width >= 8 && h->width <= 0x7FFF;
    const qint64 line = coded ? 4 + 8 * CeilDiv(h->width, 127) : Mul(h->width, 4);
    if (b.Size() < Add(h->data, Mul(line, h->height)))
        return true;
    // The scan lines followed to the last: a file one byte short has its last
    // pixels made up by the reader.
    ByteStream s(b, h->data);
    for (qint64 row = 0; row < h->height; ++row) {
        const int start[4] = {s.Next(), s.Next(), s.Next(), s.Next()};
        if (!coded || start[0] != 2 || start[1] != 2 || (start[2] & 0x80) != 0) {
            // Not run-coded: from here on every pixel is its 4 bytes.
            if (start[3] < 0)
                return true;
            const qint64 rest = Mul(Mul(h->height - row, h->width), 4) - 4;   // its 4 read
            return Add(s.Position(), rest) > b.Size();
        }
        if (start[3] < 0 || (start[2] << 8 | start[3]) != h->width)
            return true;
        for (int component = 0; component < 4; ++component)
            for (qint64 made = 0; made < h->width;) {
                const int count = s.Next();
                if (count <= 0)
                    return true;
                const bool run = count > 128;
                const qint64 n = run ? count - 128 : count;
                if (made + n > h->width || !s.Skip(run ? 1 : n))
                    return true;
                made += n;
            }
    }
    return false;
}

// An XBM whose "#define" lines come after C comments (the library tells an
// XBM only by a first line that is one of them).
bool XbmAfterComments(QIODevice& file, const QString&)
{
    if (!file.seek(0))
        return false;
    const QByteArray head = file.read(4096);
    // Blank lines, C comments and line comments ("//" to the line's end)
    // before the first "#define" (the library tells an XBM only by that line
    // at its very start).
    qsizetype at = 0;
    for (;;) {
        while (at < head.size() && (head[at] == ' ' || head[at] == '\t' || head[at] == '\r' || head[at] == '\n'))
            ++at;
        qsizetype end = -1;
        if (head.mid(at, 2) == "/*") {
            end = head.indexOf("*/", at + 2);
            if (end < 0)
                return false;
            end += 2;
        } else if (head.mid(at, 2) == "//") {
            end = head.indexOf('\n', at + 2);
            if (end < 0)
                return false;
        } else {
            break;
        }
        at = end;
    }
    return at > 0 && head.mid(at, 8) == "#define ";
}

// ---- the portable maps ----

namespace {

// Reads `count` whole numbers of a text header from at (blanks and comments
// between them); false when one is missing. Numbers above 2^40 stay 2^40; a
// signed one reads as -1.
bool HeaderNumbers(const QByteArray& h, int& at, qint64* value, int count)
{
    for (int n = 0; n < count; ++n) {
        while (at < h.size()) {
            if (h[at] == '#') {
                while (at < h.size() && h[at] != '\n' && h[at] != '\r')
                    ++at;
            } else if (h[at] == ' ' || h[at] == '\t' || h[at] == '\n' || h[at] == '\r') {
                ++at;
            } else {
                break;
            }
        }
        // A sign is no part of a size: "-211" is no size at all (a reader that
        // passes over the sign would take it for 211).
        if (at < h.size() && (h[at] == '-' || h[at] == '+')) {
            value[n] = -1;
            ++at;
            while (at < h.size() && h[at] >= '0' && h[at] <= '9')
                ++at;
            continue;
        }
        if (at >= h.size() || h[at] < '0' || h[at] > '9')
            return false;
        value[n] = 0;
        while (at < h.size() && h[at] >= '0' && h[at] <= '9') {
            value[n] = std::min<qint64>(value[n] * 10 + (h[at++] - '0'), qint64(1) << 40);
        }
    }
    return true;
}

}  // namespace

// The binary portable pixmaps: the magic, then width, height and (but for
// bitmaps) the largest sample as text with comments, one blank, then the rows.
qint64 PortableBytes(const QByteArray& h)
{
    if (h.size() < 3 || h[0] != 'P' || h[1] < '1' || h[1] > '6')
        return 0;
    const int kind = h[1] - '0';
    const int numbers = (kind == 1 || kind == 4) ? 2 : 3;
    qint64 value[3] = {0, 0, 1};
    int at = 2;
    if (!HeaderNumbers(h, at, value, numbers) || at >= h.size())
        return 0;
    const qint64 width = value[0], height = value[1], largest = value[2];
    if (width <= 0 || height <= 0 || largest <= 0 || largest > 65535)
        return kNoFileHolds;
    const qint64 samples = Mul(Mul(width, height), kind == 3 || kind == 6 ? 3 : 1);
    // The text forms: at least one character a sample.
    if (kind <= 3)
        return Add(at, samples);
    const qint64 start = at + 1;   // the one blank after the header
    if (kind == 4)
        return Add(start, Mul(CeilDiv(width, 8), height));
    return Add(start, Mul(samples, largest > 255 ? 2 : 1));
}

// The float maps: "PF" (colour) or "Pf" (grey), width and height, the scale
// (its sign the byte order), one blank, then 4 bytes a sample.
qint64 FloatMapBytes(const QByteArray& h)
{
    if (h.size() < 3 || h[0] != 'P' || (h[1] != 'F' && h[1] != 'f'))
        return 0;
    qint64 value[2] = {0, 0};
    int at = 2;
    if (!HeaderNumbers(h, at, value, 2))
        return 0;
    while (at < h.size() && (h[at] == ' ' || h[at] == '\t' || h[at] == '\n' || h[at] == '\r'))
        ++at;
    while (at < h.size() && h[at] != ' ' && h[at] != '\t' && h[at] != '\n' && h[at] != '\r')
        ++at;   // the scale
    if (at >= h.size())
        return 0;
    if (value[0] <= 0 || value[1] <= 0)
        return kNoFileHolds;
    return Add(at + 1, Mul(Mul(Mul(value[0], value[1]), h[1] == 'F' ? 3 : 1), 4));
}


QSize PortableSize(Bytes& b)
{
    const QByteArray head = b.At(0, 4096);
    qint64 sides[2] = {0, 0};
    int at = 2;
    return HeaderNumbers(head, at, sides, 2) ? Sides(sides[0], sides[1]) : QSize();
}

// ---- PAM: portable arbitrary map ----

namespace {

struct PamHeader {
    qint64 width = 0, height = 0, depth = 0, maxval = 0;
    qint64 dataStart = 0;   // 0: no end of the header
};

// The header's fields (each a name and a number on a line of its own; lines of
// comments; TUPLTYPE names what the depth already tells); nullopt for no "P7".
std::optional<PamHeader> PamHeaderOf(QIODevice& file)
{
    const QByteArray head = At(file, 0, 4096);
    if (head.size() < 3 || !head.startsWith("P7") || (head[2] != '\n' && head[2] != '\r'))
        return std::nullopt;
    PamHeader p;
    qint64 at = 3;
    while (at < head.size()) {
        const qint64 end = head.indexOf('\n', qsizetype(at));
        if (end < 0)
            break;
        const QByteArray line = head.mid(qsizetype(at), qsizetype(end - at)).trimmed();
        at = end + 1;
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line == "ENDHDR") {
            p.dataStart = at;
            break;
        }
        const QList<QByteArray> words = line.simplified().split(' ');
        qint64* field = words[0] == "WIDTH" ? &p.width : words[0] == "HEIGHT" ? &p.height
                      : words[0] == "DEPTH" ? &p.depth : words[0] == "MAXVAL" ? &p.maxval : nullptr;
        if (!field)
            continue;
        bool ok = words.size() == 2 && words[1].size() <= 10;
        for (char c : words.value(1))
            ok = ok && c >= '0' && c <= '9';
        *field = ok ? words[1].toLongLong() : -1;
    }
    return p;
}

bool PamWhole(const PamHeader& p, qint64 fileBytes)
{
    if (p.dataStart == 0 || p.width < 1 || p.height < 1 || p.depth < 1 || p.depth > 4 || p.maxval < 1 || p.maxval > 65535)
        return false;
    return fileBytes >= Add(p.dataStart, Mul(Mul(Mul(p.width, p.height), p.depth), p.maxval > 255 ? 2 : 1));
}

}  // namespace

bool IsPam(QIODevice& file, const QString&) { return PamHeaderOf(file).has_value(); }

QSize PamSize(Bytes& b) { return SidesOf(PamHeaderOf(b.File())); }

bool PamCannotHold(Bytes& b)
{
    const auto p = PamHeaderOf(b.File());
    return p && !PamWhole(*p, b.File().size());
}

OwnReading ReadPam(QIODevice& file)
{
    const auto p = PamHeaderOf(file);
    if (!p)
        return {};
    if (!PamWhole(*p, file.size()) || !SideFits(p->width) || !SideFits(p->height) || !file.seek(p->dataStart))
        return Refused();
    Dib dib = NewWhiteDib(int32_t(p->width), int32_t(p->height));
    if (!dib)
        return Refused();
    const qint64 sampleBytes = p->maxval > 255 ? 2 : 1;
    const quint32 most = quint32(p->maxval);
    std::vector<char> row;
    for (qint64 y = 0; y < p->height; ++y) {
        if (!ReadNext(file, row, p->width * p->depth * sampleBytes))
            return Refused(dib);
        BYTE* out = TopRow(dib, int(y));
        const auto sample = [&](qint64 i) {
            return SampleOf(sampleBytes == 2 ? qFromBigEndian<quint16>(row.data() + 2 * i) : quint8(row[size_t(i)]), most);
        };
        for (qint64 x = 0; x < p->width; ++x) {
            const qint64 first = x * p->depth;
            // Grey (and alpha), or red, green and blue (and alpha): alpha is not shown.
            if (p->depth < 3)
                Put(out + 3 * x, sample(first), sample(first), sample(first));
            else
                Put(out + 3 * x, sample(first), sample(first + 1), sample(first + 2));
        }
    }
    return Read(dib);
}

} // namespace formatparts
