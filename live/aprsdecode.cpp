#include "live/aprsdecode.h"

#include "live/nmeafields.h"
#include "platform/codepage.h"

#include <QByteArray>
#include <cmath>

namespace {

constexpr unsigned char kCr = 13;
constexpr unsigned char kLf = 10;
constexpr int kMarker = 300;  // W once a Mic-E, compressed or NMEA position was found

// Character p (from 1) of a text, or NUL outside it.
QChar At(const QString& text, int p)
{
    return p >= 1 && p <= text.size() ? text.at(p - 1) : QChar();
}

// The characters from position first (from 1) to last, clipped to the text.
QString Span(const QString& text, int first, int last)
{
    first = std::max(first, 1);
    last = std::min<int>(last, int(text.size()));
    return last >= first ? text.mid(first - 1, last - first + 1) : QString();
}

bool ValidPosition(float lat, float lon)
{
    return std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 90.f && std::fabs(lon) <= 180.f;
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

QString DecodeCompressedPos(const QString& info, float& lat, float& lon)
{
    const bool zulu = At(info, 8).toLower() == QLatin1Char('z');
    const QChar type = At(info, 1);
    const bool allowed = zulu ? (type == QLatin1Char('/') || type == QLatin1Char('@'))
                              : (type == QLatin1Char('!') || type == QLatin1Char('='));
    if (!allowed)
        return {};
    const int start = zulu ? 9 : 2;
    const QString block = Span(info, start, start + 11);
    if (block.size() < 10)
        return {};
    double y = 0, x = 0;
    const bool digits = Base91(block.mid(1, 4), y) & Base91(block.mid(5, 4), x);
    lat = float(90.0 - y / 380926.0);
    lon = float(x / 190463.0 - 180.0);
    if (!digits || !ValidPosition(lat, lon))
        return {};
    return block;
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
        else
            digits.append(QLatin1Char(' '));
    }
    double la = AprsNumber(digits.mid(0, 2)) + AprsNumber(digits.mid(2, 2)) / 60 + AprsNumber(digits.mid(4, 2)) / 6000;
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
    const int h = At(info, 4).unicode() - 28;
    double lo = d + m / 60.0 + h / 6000.0;
    if (west)
        lo = -lo;
    lat = float(la);
    lon = float(lo);
    return true;
}

AprsReport DecodeAprsFrame(const unsigned char* bytes, int count, int end)
{
    AprsReport r;
    end = std::min(end, count - 1);
    if (!bytes || end < 0) {
        r.Dropped = true;
        return r;
    }
    auto byteAt = [&](int i) -> int { return i >= 0 && i <= end ? bytes[i] : -1; };
    const QString t = Cp1251ToString(QByteArray(reinterpret_cast<const char*>(bytes), end + 1));

    // Step 1: frame kind. The data length's high byte below 2 keeps text lines out.
    const int kind = byteAt(5);
    const int lengthLow = byteAt(29), lengthHigh = byteAt(30);
    const int announced = lengthLow + 256 * lengthHigh;
    r.Agw = (kind == 'U' || kind == 'T') && lengthLow >= 0 && lengthHigh >= 0 && lengthHigh < 2 &&
            end - (announced + 35) < 4;

    int S = 0;
    bool colon = false;
    if (r.Agw) {
        // Step 2a.
        for (int i = 9; i <= std::min(36, end) && bytes[i] != 0; ++i)
            r.Source.append(t.at(i));
        r.Source = r.Source.trimmed().toUpper();
        for (int i = 19; i <= std::min(36, end) && bytes[i] != 0; ++i)
            r.Destination.append(t.at(i));
        int cr = 37;
        while (cr <= end && bytes[cr] != kCr)
            ++cr;
        r.HeaderLine = t.mid(37, std::max(0, cr - 37));
        if (cr < end)
            S = cr + 1;
    } else {
        // Step 2b.
        int F = 0;
        bool ended = false;
        QChar previous;
        for (int i = 0; i <= end; ++i) {
            const QChar c = t.at(i);
            if (F < 2) {
                if (c == QLatin1Char(',') || c == QLatin1Char('>')) {
                    if (++F == 2)
                        r.HeaderLine = QStringLiteral("OV:") + r.Source + QStringLiteral(" до ") + r.Destination +
                                       QStringLiteral(" Через ");
                } else if (c.unicode() > 32) {
                    (F == 0 ? r.Source : r.Destination).append(c);
                }
            } else if (QStringLiteral(":`'$!=@/}").contains(c) ||
                       (c == QLatin1Char('*') && previous == QLatin1Char(','))) {
                S = i;
                colon = c == QLatin1Char(':');
                ended = true;
                break;
            } else {
                r.HeaderLine.append(c);
            }
            previous = c;
        }
        if (!ended)
            S = F;
    }
    // Step 3. An outside call may hold control characters: they never reach a
    // status line, a unit name or the station log.
    r.Source = WithoutControls(r.Source);
    r.Destination = WithoutControls(r.Destination);
    if (r.Source.isEmpty() || r.Source.size() > 9) {
        r.Dropped = true;
        return r;
    }
    const qsizetype dash = r.Source.indexOf(QLatin1Char('-'));
    if (dash >= 0 && r.Source.mid(dash + 1) == QLatin1String("S")) {
        r.Source = r.Source.left(dash + 1) + QLatin1Char('D');
        r.SsidSwapped = true;
    }

    // Step 4: information field scan.
    int V = colon ? -1 : 0;
    int D1 = 0, D2 = 0, N = 0, W = 0;
    for (int i = S; i <= end; ++i) {
        const QChar c = t.at(i);
        const int p = i - S + 1;
        bool keep = true;
        if (D1 == 0) {
            if (V == -1) {
                if (c == QLatin1Char(':')) {
                    V = 0;
                    S = i + 1;
                    keep = false;
                }
            } else if (c == QLatin1Char('`') || c == QLatin1Char('\'')) {
                D1 = -1;
            } else if (QStringLiteral("$!=@*/").contains(c)) {
                V = i;
            }
            if (c == QLatin1Char('}'))
                V = -1;
        }
        if (V > 0) {
            const QChar u = c.toUpper();
            if (u == QLatin1Char('.')) {
                if (D1 <= 0)
                    D1 = p;
                else if (D2 == 0)
                    D2 = p;
            } else if ((u == QLatin1Char('N') || u == QLatin1Char('S')) && D1 > 0 && N == 0) {
                N = p;
            } else if ((u == QLatin1Char('E') || u == QLatin1Char('W')) && D2 > 0 && W == 0) {
                W = p;
            }
        }
        if (bytes[i] == 0)
            break;
        if (V != -1 && keep)
            r.Info.append(c);
    }
    r.D1 = D1, r.N = N, r.D2 = D2, r.W = W;

    // Step 5: position.
    const QString& info = r.Info;
    QChar code, table;
    if (info.startsWith(QLatin1String("$GPRMC")) || info.startsWith(QLatin1String("$GPGGA"))) {
        // Raw GPS: the sentence's own fields, so that a time with decimals does not
        // shift the position.
        float lat = 0, lon = 0;
        if (NmeaPosition(info.trimmed(), info.startsWith(QLatin1String("$GPGGA")), lat, lon)) {
            r.Lat = lat, r.Lon = lon;
            W = kMarker;
        }
    }
    if (W == 0) {
        float lat = 0, lon = 0;
        if (DecodeMicE(r.Destination, info, lat, lon)) {
            r.Lat = lat, r.Lon = lon;
            code = At(info, 8);
            table = At(info, 9);
            W = kMarker;
        } else {
            const QString block = DecodeCompressedPos(info, lat, lon);
            if (!block.isEmpty()) {
                r.Lat = lat, r.Lon = lon;
                table = At(block, 1);
                code = At(block, 10);
                W = kMarker;
            }
        }
    }
    if (W != kMarker && W != 0 && 0 < D1 && D1 < N && N < D2 && D2 < W) {
        r.Lat = float(AprsNumber(Span(info, D1 - 4, D1 - 3)) + AprsNumber(Span(info, D1 - 2, N - 1)) / 60);
        if (At(info, N).toUpper() == QLatin1Char('S'))
            r.Lat = -r.Lat;
        r.Lon = float(AprsNumber(Span(info, D2 - 5, D2 - 3)) + AprsNumber(Span(info, D2 - 2, W - 1)) / 60);
        if (At(info, W).toUpper() == QLatin1Char('W'))
            r.Lon = -r.Lon;
    }
    const QString tag = QLatin1Char('[') + r.Source + QStringLiteral("] ");
    if (W == 0 || !ValidPosition(r.Lat, r.Lon)) {
        r.Lat = r.Lon = 0;
        r.Status = tag + QStringLiteral("??широта/довгота?? ") + info;
        return r;
    }
    r.HasPosition = true;

    // Step 6: symbol and status.
    if (info.startsWith(QLatin1Char('$'))) {
        r.Status = tag + info;
        r.Symbol = AprsSsidIcon(r.Source);
    } else {
        if (W == kMarker) {
            r.Status = tag + info;
        } else {
            r.Status = tag + info.right(std::max<int>(0, int(info.size()) - W - 1));
            code = At(info, W + 1);
            table = At(info, N + 1);
        }
        r.Symbol = AprsSymbolIcon(code, table);
    }
    // Step 7.
    if (r.SsidSwapped)
        r.Symbol = 22;
    return r;
}
