#include "live/aprsdecode.h"

#include "live/nmeafields.h"
#include "platform/codepage.h"

#include <QByteArray>
#include <cmath>

namespace {

constexpr unsigned char kCr = 13;
constexpr unsigned char kLf = 10;

// Character p (from 1) of a text, or NUL outside it.
QChar At(const QString& text, int p)
{
    return p >= 1 && p <= text.size() ? text.at(p - 1) : QChar();
}

// The text with control characters (and DEL) left out.
QString WithoutControls(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c.unicode() >= 32 && c.unicode() != 127)
            out.append(c);
    return out;
}

// base-91 value of four characters; false when one is no base-91 digit.
bool Base91(const QString& four, double& value)
{
    value = 0;
    if (four.size() != 4)
        return false;
    for (QChar c : four) {
        const int u = c.unicode();
        if (u < 33 || u > 123)
            return false;
        value = value * 91 + (u - 33);
    }
    return true;
}

}  // namespace

void AprsFrameCutter::reset()
{
    bytes.fill(0);
    bytes[0] = kLf;
    length = 1;
    lastByte = 0;
}

std::optional<int> AprsFrameCutter::feed(unsigned char b)
{
    std::optional<int> ended;
    if ((b == 0 || b == kLf) && lastByte == kCr) {
        ended = length - 1;
        lastFrame = bytes;
        length = 0;
    }
    if (length < kBytes)
        bytes[size_t(length++)] = b;
    lastByte = b;
    return ended;
}

double AprsNumber(const QString& text)
{
    QString t;
    for (QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n'))
            t.append(c);
    int i = 0;
    const int n = int(t.size());
    if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        ++i;
    bool dot = false, digits = false;
    for (; i < n; ++i) {
        const ushort u = t[i].unicode();
        if (u >= '0' && u <= '9')
            digits = true;
        else if (u == '.' && !dot)
            dot = true;
        else
            break;
    }
    if (!digits)
        return 0;
    bool ok = false;
    const double v = t.left(i).toDouble(&ok);
    return ok ? v : 0;
}

QString AprsLogNumber(double value)
{
    QString text = QString::number(value, 'g', 7);
    if (text.contains(QLatin1Char('e')))
        text = QString::number(value, 'f', 7);
    return value < 0 ? text : QLatin1Char(' ') + text;
}

int AprsSymbolIcon(QChar code, QChar table)
{
    if (table == QLatin1Char('\\') && code != QLatin1Char('#'))
        code = QLatin1Char('/');
    if (code == QLatin1Char('!'))
        return 13;
    if (code == QLatin1Char('#')) {
        if (table == QLatin1Char('N'))
            return 28;
        if (table == QLatin1Char('T'))
            return 30;
        if (table == QLatin1Char('R'))
            return 29;
        return 22;
    }
    static const struct {
        char code;
        int icon;
    } kTable[] = {
        {'$', 14}, {'%', 42}, {'&', 43}, {'\'', 36}, {'(', 44}, {'*', 45}, {'+', 23}, {',', 46},
        {'-', 24}, {'.', 25}, {'/', 26}, {':', 10}, {';', 47}, {'<', 37}, {'=', 41}, {'>', 1},
        {'?', 48}, {'@', 49}, {'A', 50}, {'B', 51}, {'C', 52}, {'E', 53}, {'G', 54}, {'H', 55},
        {'I', 56}, {'K', 57}, {'M', 58}, {'N', 59}, {'O', 38}, {'P', 13}, {'R', 39}, {'S', 60},
        {'T', 61}, {'U', 32}, {'V', 62}, {'W', 63}, {'X', 35}, {'Y', 64}, {'Z', 65}, {'[', 66},
        {'\\', 67}, {']', 68}, {'^', 69}, {'_', 27}, {'`', 70}, {'a', 71}, {'b', 33}, {'c', 72},
        {'d', 73}, {'e', 74}, {'f', 10}, {'g', 75}, {'h', 78}, {'i', 77}, {'j', 9}, {'k', 12},
        {'m', 78}, {'n', 79}, {'o', 80}, {'p', 81}, {'q', 82}, {'r', 0}, {'s', 3}, {'t', 83},
        {'u', 40}, {'v', 11}, {'w', 84}, {'x', 85}, {'y', 31}, {'{', 86}, {'|', 87}, {'}', 56},
        {'~', 88},
    };
    for (const auto& e : kTable)
        if (code == QLatin1Char(e.code))
            return e.icon;
    return 0;
}

int AprsSsidIcon(const QString& source)
{
    const qsizetype dash = source.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return 0;
    static const int kSsid[16] = {255, 23, 32, 10, 33, 34, 35, 36, 3, 1, 37, 38, 9, 39, 12, 40};
    const double n = AprsNumber(source.mid(dash + 1));
    if (n == 0)
        return 255;
    if (n != std::floor(n) || n < 1 || n > 15)
        return 0;
    return kSsid[int(n)];
}

namespace {

// A symbol table character of a compressed position: "/", "\", an overlay letter
// "A".."Z" or a number overlay "a".."j".
bool CompressedTable(QChar c)
{
    const ushort u = c.unicode();
    return u == '/' || u == '\\' || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'j');
}

bool Digit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// The compressed block of 13 characters at index at (from 0): symbol table, four
// latitude and four longitude digits of base 91, symbol code, course/speed, type.
// The 12 characters before the type when the block stands there with an acceptable
// position; lat and lon are written whenever the digits are base-91 digits.
QString CompressedAt(const QString& info, int at, float& lat, float& lon)
{
    if (at < 0 || info.size() < at + 13 || !CompressedTable(info.at(at)))
        return {};
    double y = 0, x = 0;
    if (!Base91(info.mid(at + 1, 4), y) || !Base91(info.mid(at + 5, 4), x))
        return {};
    lat = float(90.0 - y / 380926.0);
    lon = float(x / 190463.0 - 180.0);
    if (!AprsPositionValid(lat, lon))
        return {};
    return info.mid(at, 12);
}

// Where the position of a "!", "=", "/" or "@" report stands: after the data type,
// or after the type and the seven timestamp characters ("z", "h" or "/" form).
int PositionIndex(QChar type)
{
    if (type == QLatin1Char('!') || type == QLatin1Char('='))
        return 1;
    if (type == QLatin1Char('/') || type == QLatin1Char('@'))
        return 8;
    return -1;
}

// The digit indexes (from the start of a plain latitude or longitude, after the
// degrees) that position ambiguity blanks, rightmost first.
constexpr int kLatBlankable[4] = {6, 5, 3, 2};
constexpr int kLonBlankable[4] = {16, 15, 13, 12};

}  // namespace

QString DecodeCompressedPos(const QString& info, float& lat, float& lon)
{
    return CompressedAt(info, PositionIndex(At(info, 1)), lat, lon);
}

bool AprsPositionValid(double lat, double lon)
{
    return std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 90 && std::fabs(lon) <= 180;
}

bool DecodePlainPos(const QString& info, int at, AprsPlainPos& out)
{
    // ddmm.hhN T dddmm.hhW C: the separators, hemispheres and degree digits stand at
    // fixed places; minutes may be blanked for ambiguity.
    if (at < 0 || info.size() < at + 18)
        return false;
    QString f = info.mid(at, 19);
    const QChar ns = f.at(7).toUpper(), ew = f.at(17).toUpper();
    if (f.at(4) != QLatin1Char('.') || f.at(14) != QLatin1Char('.') ||
        (ns != QLatin1Char('N') && ns != QLatin1Char('S')) || (ew != QLatin1Char('E') && ew != QLatin1Char('W')))
        return false;
    for (int k : {0, 1, 9, 10, 11})
        if (!Digit(f.at(k)))
            return false;
    int ambiguity = 0;
    for (int k = 0; k < 4; ++k) {
        const QChar lat = f.at(kLatBlankable[k]), lon = f.at(kLonBlankable[k]);
        if ((!Digit(lat) && lat != QLatin1Char(' ')) || (!Digit(lon) && lon != QLatin1Char(' ')))
            return false;
        if (lat == QLatin1Char(' '))
            ambiguity = k + 1;
    }
    // A blanked digit counts as zero, in the longitude too as far as the latitude is
    // blanked: the position is the lower corner of the ambiguity box.
    for (int k = 0; k < 4; ++k) {
        if (f.at(kLatBlankable[k]) == QLatin1Char(' '))
            f[kLatBlankable[k]] = QLatin1Char('0');
        if (f.at(kLonBlankable[k]) == QLatin1Char(' ') || k < ambiguity)
            f[kLonBlankable[k]] = QLatin1Char('0');
    }
    // Minutes run from 00 to 59: more is no position (it would shift the station
    // by a degree).
    if (f.mid(2, 2).toInt() >= 60 || f.mid(12, 2).toInt() >= 60)
        return false;
    double lat = f.left(2).toDouble() + f.mid(2, 5).toDouble() / 60;
    double lon = f.mid(9, 3).toDouble() + f.mid(12, 5).toDouble() / 60;
    if (ns == QLatin1Char('S'))
        lat = -lat;
    if (ew == QLatin1Char('W'))
        lon = -lon;
    out.lat = float(lat);
    out.lon = float(lon);
    out.table = f.at(8);
    out.code = f.size() > 18 ? f.at(18) : QChar();
    out.ambiguity = ambiguity;
    return true;
}

bool DecodeMicE(const QString& destination, const QString& info, float& lat, float& lon)
{
    const QChar first = At(info, 1);
    if ((first != QLatin1Char('`') && first != QLatin1Char('\'')) || destination.size() <= 5 || info.size() <= 3)
        return false;
    for (int k = 2; k <= 4; ++k)
        if (At(info, k).unicode() < 28)
            return false;
    bool north = false, offset = false, west = false;
    QString digits;
    int blanks = 0;
    for (int k = 1; k <= 6; ++k) {
        const int v = At(destination, k).unicode();
        const bool digit = v >= '0' && v <= '9';
        const bool letterAJ = v >= 'A' && v <= 'J', blankKL = v == 'K' || v == 'L';
        const bool letterPY = v >= 'P' && v <= 'Y', blankZ = v == 'Z';
        if (!(digit || letterAJ || blankKL || letterPY || blankZ))
            return false;
        if (v >= 80 && v <= 90) {
            north = north || k == 4;
            offset = offset || k == 5;
            west = west || k == 6;
        }
        if (letterPY)
            digits.append(QChar(v - 32));
        else if (letterAJ)
            digits.append(QChar(v - 17));
        else if (digit)
            digits.append(QChar(v));
        else {
            // A digit blanked for ambiguity counts as zero (the lower corner of the box).
            digits.append(QLatin1Char('0'));
            ++blanks;
        }
    }
    if (digits.mid(2, 2).toInt() >= 60)
        return false;   // latitude minutes run from 00 to 59
    double la = digits.mid(0, 2).toDouble() + digits.mid(2, 2).toDouble() / 60 + digits.mid(4, 2).toDouble() / 6000;
    if (!north)
        la = -la;
    int d = At(info, 2).unicode() - 28 + (offset ? 100 : 0);
    if (d >= 180 && d <= 189)
        d -= 80;
    else if (d >= 190 && d <= 199)
        d -= 190;
    int m = At(info, 3).unicode() - 28;
    if (m >= 60)
        m -= 60;
    int h = At(info, 4).unicode() - 28;
    // The longitude is as ambiguous as the latitude: its digits blank from the right
    // in the same places (hundredths, then minutes).
    const int ambiguity = std::min(blanks, 4);
    if (ambiguity >= 1)
        h -= h % 10;
    if (ambiguity >= 2)
        h = 0;
    if (ambiguity >= 3)
        m -= m % 10;
    if (ambiguity >= 4)
        m = 0;
    double lo = d + m / 60.0 + h / 6000.0;
    if (west)
        lo = -lo;
    lat = float(la);
    lon = float(lo);
    return true;
}

namespace {

// Step 1: an AGW monitor frame, or a text line. The data length's high byte below
// 2 keeps text lines out.
bool IsAgwFrame(const unsigned char* bytes, int end)
{
    auto byteAt = [&](int i) -> int { return i >= 0 && i <= end ? bytes[i] : -1; };
    const int kind = byteAt(5);
    const int lengthLow = byteAt(29), lengthHigh = byteAt(30);
    const int announced = lengthLow + 256 * lengthHigh;
    return (kind == 'U' || kind == 'T') && lengthLow >= 0 && lengthHigh >= 0 && lengthHigh < 2 &&
           end - (announced + 35) < 4;
}

// Where the information field starts, and whether a ":" before it is to be passed.
struct InfoStart {
    int index = 0;
    bool colon = false;
};

// Step 2a: the AGW header's calls and the engine's header line.
InfoStart ReadAgwHeader(const unsigned char* bytes, const QString& t, int end, AprsReport& r)
{
    for (int i = 9; i <= std::min(36, end) && bytes[i] != 0; ++i)
        r.Source.append(t.at(i));
    r.Source = r.Source.trimmed().toUpper();
    for (int i = 19; i <= std::min(36, end) && bytes[i] != 0; ++i)
        r.Destination.append(t.at(i));
    int cr = 37;
    while (cr <= end && bytes[cr] != kCr)
        ++cr;
    r.HeaderLine = t.mid(37, std::max(0, cr - 37));
    InfoStart start;
    if (cr < end)
        start.index = cr + 1;
    return start;
}

QString RebuiltHeader(const AprsReport& r)
{
    return QStringLiteral("OV:") + r.Source + QStringLiteral(" до ") + r.Destination + QStringLiteral(" Через ");
}

// Step 2b: source ">" destination "," path ":" information field. A line without a
// path ends the destination at the ":".
InfoStart ReadTextHeader(const QString& t, int end, AprsReport& r)
{
    int F = 0;
    QChar previous;
    for (int i = 0; i <= end; ++i) {
        const QChar c = t.at(i);
        if (F == 1 && c == QLatin1Char(':')) {
            r.HeaderLine = RebuiltHeader(r);
            return {i, true};
        }
        if (F < 2) {
            if (c == QLatin1Char(',') || c == QLatin1Char('>')) {
                if (++F == 2)
                    r.HeaderLine = RebuiltHeader(r);
            } else if (c.unicode() > 32) {
                (F == 0 ? r.Source : r.Destination).append(c);
            }
        } else if (QStringLiteral(":`'$!=@/}").contains(c) ||
                   (c == QLatin1Char('*') && previous == QLatin1Char(','))) {
            return {i, c == QLatin1Char(':')};
        } else {
            r.HeaderLine.append(c);
        }
        previous = c;
    }
    return {F, false};
}

// Step 3: false when the frame is to be dropped; the SSID "S" becomes "D". An outside
// call may hold control characters: they never reach a status line, a unit name or
// the station log.
bool CheckSource(AprsReport& r)
{
    r.Source = WithoutControls(r.Source);
    r.Destination = WithoutControls(r.Destination);
    if (r.Source.isEmpty() || r.Source.size() > 9)
        return false;
    const qsizetype dash = r.Source.indexOf(QLatin1Char('-'));
    if (dash >= 0 && r.Source.mid(dash + 1) == QLatin1String("S")) {
        r.Source = r.Source.left(dash + 1) + QLatin1Char('D');
        r.SsidSwapped = true;
    }
    return true;
}

// Step 4: the information field up to a NUL or the frame's end (its CR included).
// A ":" to pass and the embedded header of a relayed packet ("}" as data type, up to
// its ":") are left out.
QString ReadInfoField(const unsigned char* bytes, const QString& t, int end, InfoStart start)
{
    int i = start.index;
    bool skipping = start.colon;
    for (;;) {
        if (skipping) {
            while (i <= end && bytes[i] != 0 && t.at(i) != QLatin1Char(':'))
                ++i;
            if (i > end || bytes[i] == 0)
                return {};
            ++i;
            skipping = false;
        }
        if (i <= end && t.at(i) == QLatin1Char('}')) {
            skipping = true;
            continue;
        }
        break;
    }
    int last = i;
    while (last <= end && bytes[last] != 0)
        ++last;
    return t.mid(i, last - i);
}

// The data types whose first character says what the field is; any other field may
// hold a "!" position within its first 40 characters.
bool KnownDataType(QChar c) { return QStringLiteral("!\"#$%')*/:;<=>?@T[_`{}").contains(c); }

// Step 5: the position, as the data type and the field's layout say.
struct FoundPosition {
    bool found = false;
    bool killed = false;   // a killed object or item
    bool plain = false;
    int at = -1;           // a plain position's index
    AprsPlainPos pos;
};

// A plain position at index at or, where allowed, a compressed one.
FoundPosition PositionAt(const QString& info, int at, bool compressedAllowed)
{
    FoundPosition f;
    if (at < 0 || at >= info.size())
        return f;
    if (Digit(info.at(at))) {
        f.found = f.plain = DecodePlainPos(info, at, f.pos);
        f.at = at;
    } else if (compressedAllowed) {
        const QString block = CompressedAt(info, at, f.pos.lat, f.pos.lon);
        if (!block.isEmpty()) {
            f.found = true;
            f.pos.table = At(block, 1);
            f.pos.code = At(block, 10);
        }
    }
    return f;
}

FoundPosition FindPosition(const AprsReport& r)
{
    const QString& info = r.Info;
    const QChar type = At(info, 1);
    FoundPosition f;
    if (type == QLatin1Char('`') || type == QLatin1Char('\'')) {
        f.found = DecodeMicE(r.Destination, info, f.pos.lat, f.pos.lon);
        f.pos.code = At(info, 8);
        f.pos.table = At(info, 9);
    } else if (type == QLatin1Char('$')) {
        f.found = NmeaPosition(info.trimmed(), f.pos.lat, f.pos.lon);
    } else if (PositionIndex(type) > 0) {
        f = PositionAt(info, PositionIndex(type), true);
    } else if (type == QLatin1Char(';')) {
        // Object: nine characters of name, "*" (live) or "_" (killed), the timestamp.
        const QChar state = At(info, 11);
        if (state == QLatin1Char('_'))
            f.killed = true;
        else if (state == QLatin1Char('*'))
            f = PositionAt(info, 18, false);
    } else if (type == QLatin1Char(')')) {
        // Item: a name of 3 to 9 characters ended by "!" (live) or "_" (killed).
        qsizetype mark = -1;
        for (qsizetype i = 1; i < std::min<qsizetype>(info.size(), 11); ++i)
            if (info.at(i) == QLatin1Char('!') || info.at(i) == QLatin1Char('_')) {
                mark = i;
                break;
            }
        if (mark >= 4 && info.at(mark) == QLatin1Char('_'))
            f.killed = true;
        else if (mark >= 4)
            f = PositionAt(info, int(mark) + 1, false);
    } else if (!KnownDataType(type)) {
        const qsizetype bang = info.indexOf(QLatin1Char('!'));
        if (bang > 0 && bang < 40)
            f = PositionAt(info, int(bang) + 1, true);
    }
    if (f.found && !AprsPositionValid(f.pos.lat, f.pos.lon))
        f.found = false;
    return f;
}

// Step 6: the icon and the status line of a report with a position.
void SetSymbolAndStatus(const FoundPosition& f, AprsReport& r)
{
    const QString tag = QLatin1Char('[') + r.Source + QStringLiteral("] ");
    if (r.Info.startsWith(QLatin1Char('$'))) {
        r.Status = tag + r.Info;
        r.Symbol = AprsSsidIcon(r.Source);
        return;
    }
    r.Status = tag + (f.plain ? r.Info.mid(f.at + 19) : r.Info);
    r.Symbol = AprsSymbolIcon(f.pos.code, f.pos.table);
}

}  // namespace

AprsReport DecodeAprsFrame(const unsigned char* bytes, int count, int end)
{
    AprsReport r;
    end = std::min(end, count - 1);
    if (!bytes || end < 0) {
        r.Dropped = true;
        return r;
    }
    const QString t = Cp1251ToString(QByteArray(reinterpret_cast<const char*>(bytes), end + 1));
    r.Agw = IsAgwFrame(bytes, end);
    const InfoStart start = r.Agw ? ReadAgwHeader(bytes, t, end, r) : ReadTextHeader(t, end, r);
    if (!CheckSource(r)) {
        r.Dropped = true;
        return r;
    }
    r.Info = ReadInfoField(bytes, t, end, start);

    const FoundPosition f = FindPosition(r);
    r.Killed = f.killed;
    if (!f.found) {
        r.Status = QLatin1Char('[') + r.Source + QStringLiteral("] ??широта/довгота?? ") + r.Info;
        return r;
    }
    r.Lat = f.pos.lat;
    r.Lon = f.pos.lon;
    r.HasPosition = true;
    if (f.plain) {
        r.D1 = f.at + 5, r.N = f.at + 8, r.D2 = f.at + 15, r.W = f.at + 18;
        r.Ambiguity = f.pos.ambiguity;
    }
    SetSymbolAndStatus(f, r);
    // Step 7.
    if (r.SsidSwapped)
        r.Symbol = 22;
    return r;
}
