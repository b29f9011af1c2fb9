#include "picture/formatbounds_parts.h"

#include <QByteArray>

#include <algorithm>
#include <cctype>
#include <optional>

namespace formatparts {

// ---- XBM, XPM, HDR (text headers) ----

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

} // namespace formatparts
