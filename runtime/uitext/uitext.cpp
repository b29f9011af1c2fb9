// Stored texts, conversions, window translation, caption and list helpers.
#include "runtime/uitext/uitext.h"

#include "platform/codepage.h"
#include "platform/helpers.h"

#include <QFont>

// Decodes stored texts, marked by a leading "$!", and converts between QString, cp1251 bytes and
// UTF-16. DecodeStored strips the mark and HexText reads the rest, either as a language table
// number or as hex digits; unmarked text passes unchanged.
bool IsStoredText(const QString& text)
{
    return text.size() > 2 && text.startsWith(QLatin1String("$!"));
}

QString HexText(const QString& stored)
{
    if (stored.left(3).toUpper() == QLatin1String("H_X")) {
        int n = 0;
        // The bound prevents overflow: n is at most 99999999 before a step, so at most 999999999
        // after it.
        for (qsizetype i = 3; i < stored.size() && stored[i].isDigit() && n < 100000000; ++i)
            n = n * 10 + stored[i].digitValue();
        return LanguageText(n);
    }
    QString out;
    out.reserve(stored.size() / 4 + 1);
    // Four hex digits give one UTF-16 unit, so "043C043A" becomes two characters.
    for (qsizetype i = 0; i < stored.size(); i += 4)
        out.append(QChar(char16_t(HexVal(stored.mid(i, 4)) & 0xFFFF)));
    return out;
}

QString DecodeStored(const QString& text)
{
    return IsStoredText(text) ? HexText(text.mid(2)) : text;
}

QString CodePageToWide(const QByteArray& codePageText)
{
    return Cp1251ToString(codePageText);
}

QByteArray WideToCodePage(const QString& text)
{
    return StringToCp1251(text);
}

std::u16string ToWideParam(const QString& text)
{
    return text.toStdU16String();
}

QByteArray WideBufferToCodePage(const char16_t* buffer, qsizetype length)
{
    if (!buffer)
        return {};
    // Without a NUL inside length the result is empty, not the whole buffer.
    for (qsizetype i = 0; i < length; ++i)
        if (buffer[i] == 0)
            return WideToCodePage(QString::fromUtf16(buffer, i));
    return {};
}

void ApplyFontRule(QFont& font)
{
    if (IsWine() && font.family().startsWith(QLatin1String("ms"), Qt::CaseInsensitive))
        font.setFamily(QStringLiteral("Sans Serif"));
}

