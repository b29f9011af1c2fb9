/*
 * Converts text to and from code page 1251 and UTF-8. Bytes below 0x80 are the same in both
 * directions; the upper half goes through one table, indexed directly for decoding and searched or
 * inverted for encoding. Since both encoders draw on that table, a change to it reaches them and
 * the decoder together.
 */
#include "platform/codepage.h"

#include <array>
#include <unordered_map>

namespace {

// Characters of bytes 0x80..0xFF in code page 1251; 0x98 has none and keeps its own value.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Inverts kHighHalf once, at first use: U+0410 stands at index 64, so it maps to byte 0xC0.
const std::unordered_map<char16_t, char>& reverseTable()
{
    static const std::unordered_map<char16_t, char> table = [] {
        std::unordered_map<char16_t, char> t;
        for (int i = 0; i < 128; ++i)
            t.emplace(kHighHalf[i], static_cast<char>(0x80 + i));
        return t;
    }();
    return table;
}

} // namespace

QString Cp1251ToString(const QByteArray& bytes)
{
    if (bytes.isEmpty()) {
        QString none;
        none.reserve(0);
        return none;
    }
    // One unit per byte, so the size is known beforehand and the loop fills every uninitialized
    // place.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* to = out.data();
    for (char c : bytes) {
        // Where char is signed, byte 0xC0 would be -64, pass the test below 0x80 and miss the
        // table.
        const auto b = static_cast<unsigned char>(c);
        *to++ = b < 0x80 ? QChar(b) : QChar(kHighHalf[b - 0x80]);
    }
    return out;
}

QByteArray StringToCp1251(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    const auto& rev = reverseTable();
    // Works on UTF-16 units, so a character outside the basic plane, being a surrogate pair,
    // becomes two question marks.
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            out.append(static_cast<char>(u));
            continue;
        }
        auto it = rev.find(u);
        out.append(it == rev.end() ? '?' : it->second);
    }
    return out;
}

char Cp1251Byte(char16_t unit) noexcept
{
    if (unit < 0x80)
        return static_cast<char>(unit);
    // Scans up to 128 entries instead of using reverseTable(), whose first call allocates. Its
    // results must stay equal to those of StringToCp1251.
    for (size_t i = 0; i < kHighHalf.size(); ++i)
        if (kHighHalf[i] == unit)
            return static_cast<char>(0x80 + i);
    return '?';
}

QString Utf8ToString(const QByteArray& bytes)
{
    // The mark is three bytes long and is not part of the text: EF BB BF 41 decodes as "A".
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    return QString::fromUtf8(bytes);
}

QByteArray StringToUtf8(const QString& text, bool withBom)
{
    // Empty text with withBom set still yields the three bytes of the mark.
    QByteArray out = withBom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    out.append(text.toUtf8());
    return out;
}
