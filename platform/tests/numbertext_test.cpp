#include "platform/helpers.h"   // ReadRegionalNumber
#include "platform/numbertext.h"

#include <QLocale>
#include <cmath>
#include <charconv>
#include <gtest/gtest.h>

TEST(FormatTest, FormatSignedAndPatterns)
{
    struct Case {
        double v;
        const char* pattern;
        const char* expect;
    };
    const Case cases[] = {
        {-0.0004, "0.000", "-0.000"}, {12.3456, "0.00", "12.35"}, {-5, "000", "-005"},
        {3.25, "0.0 m", "3.3 m"},     {1.5, "0.000km", "1.500km"}, {7.123456, " 00.00000", " 07.12346"},
        {0, "0", "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatSigned(c.v, QString::fromUtf8(c.pattern)), QString::fromUtf8(c.expect)) << c.v;
    EXPECT_EQ(FormatNumber(-85.3, "0.0"), "-85.3");
    EXPECT_EQ(FormatNumber(-0.01, "0.0"), "0.0");
}

// The same patterns with the locale's separator: a comma under uk_UA in the number
// only, the text around it as it stands; FormatNumber keeps its point whatever the
// default locale.
TEST(FormatTest, LocalePatternsTakeTheLocaleSeparator)
{
    const QLocale uk(QLocale::Ukrainian, QLocale::Ukraine);
    struct Case {
        double v;
        const char* pattern;
        const char* c;
        const char* uk;
    };
    const Case cases[] = {
        {-0.0004, "0.000", "-0.000", "-0,000"}, {12.3456, "0.00", "12.35", "12,35"}, {-5, "000", "-005", "-005"},
        {3.25, "0.0 m", "3.3 m", "3,3 m"},     {1.5, "0.000km.", "1.500km.", "1,500km."},
        {7.123456, " 00.00000", " 07.12346", " 07,12346"}, {1583.4, "0", "1583", "1583"},
        {0.5, "#.00", ".50", ",50"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LocaleSigned(c.v, QString::fromUtf8(c.pattern), QLocale::c()), QString::fromUtf8(c.c)) << c.v;
        EXPECT_EQ(LocaleSigned(c.v, QString::fromUtf8(c.pattern), uk), QString::fromUtf8(c.uk)) << c.v;
    }
    EXPECT_EQ(LocalePattern(-85.3, "0.0dBm", uk), "-85,3dBm");
    EXPECT_EQ(LocalePattern(-0.01, "0.0", uk), "0,0") << "a value that rounds to zero shows no sign";
    QLocale::setDefault(uk);
    EXPECT_EQ(LocalePattern(40, "0.0"), "40,0") << "the default locale";
    EXPECT_EQ(FormatNumber(40, "0.0"), "40.0");
    EXPECT_EQ(FormatSigned(-2.5, "0.00"), "-2.50");
    QLocale::setDefault(QLocale::system());
}

// The general form against C's own "%.*G" (the standard library's, not Qt): the
// same digits, exponent and rounding for every value, "." in the file form and
// the locale's separator in the people form; zero shows no sign. The values are
// those the four old writers (HAAT report, polar plot boxes, combined coverage
// boxes, the network and picture setting texts) printed alike, and the ones that
// need an exponent, where they differed ("1e-05", "0.000010", "0.0000100") and now
// all take the general form "1E-05".
TEST(GeneralNumberTest, MatchesPrintfGeneralFormInBothSeparators)
{
    const QLocale uk(QLocale::Ukrainian, QLocale::Ukraine);
    const double values[] = {0,        -0.0,       -2.5,         0.1,        0.5,       1e-4,      1e-5,
                             -1e-5,    1e5,        1234567,      12345678,   1e7,       9999999.5, 123456.7,
                             99999.995, 1223.1223, 30.5234,      -73.5,      -107,      1e15,      1e20,
                             3.4e38,   1.00000005, 1.52587890625e-06, 0.000123456789, 999999.95, 0.045, 2.5e-300};
    for (int digits : {7, 15}) {
        for (double v : values) {
            // C's "%.*G" in the C locale, whatever the program's locale.
            char buf[64];
            const auto res = std::to_chars(buf, buf + sizeof buf, v == 0 ? 0.0 : v, std::chars_format::general, digits);
            const QString c = QString::fromLatin1(buf, int(res.ptr - buf)).toUpper();
            QString comma = c;
            comma.replace(QLatin1Char('.'), QLatin1Char(','));
            EXPECT_EQ(GeneralNumber(v, digits), c) << v << " digits " << digits;
            EXPECT_EQ(RegionalGeneralNumber(v, digits, QLocale::c()), c) << v;
            EXPECT_EQ(RegionalGeneralNumber(v, digits, uk), comma) << v;
        }
    }
    // Single values as the boxes and files show them, widened from float.
    const struct {
        float v;
        const char* point;
        const char* comma;
    } singles[] = {
        {0.1f, "0.1", "0,1"},           {30.5234f, "30.5234", "30,5234"}, {1223.1223f, "1223.122", "1223,122"},
        {1e-5f, "1E-05", "1E-05"},      {1e20f, "1E+20", "1E+20"},        {12345678.0f, "1.234568E+07", "1,234568E+07"},
        {-0.0f, "0", "0"},              {1234567.0f, "1234567", "1234567"},
    };
    for (const auto& s : singles) {
        EXPECT_EQ(GeneralNumber(double(s.v), 7), QString::fromLatin1(s.point)) << s.v;
        EXPECT_EQ(RegionalGeneralNumber(double(s.v), 7, uk), QString::fromLatin1(s.comma)) << s.v;
    }
    EXPECT_EQ(RegionalGeneralNumber(12345.5, 7, uk), "12345,5") << "no grouping";
}

// What the people form writes, the regional reader takes back, exponent and all,
// under the locale it was written in.
TEST(GeneralNumberTest, RegionalTextReadsBack)
{
    const QLocale uk(QLocale::Ukrainian, QLocale::Ukraine);
    QLocale::setDefault(uk);
    for (double v : {-2.5, 1e-5, 1.5e-6, 12345678.0, 3.4e38, 0.1, 123456.7}) {
        const QString text = RegionalGeneralNumber(v, 7);
        const std::optional<double> back = ReadRegionalNumber(text);
        ASSERT_TRUE(back.has_value()) << text.toStdString();
        EXPECT_NEAR(*back, v, std::abs(v) * 1e-6) << text.toStdString();
    }
    QLocale::setDefault(QLocale::system());
}

// Texts already written with a point (shortest forms) take the locale's separator
// in its place, and nothing else changes.
TEST(GeneralNumberTest, WithDecimalSeparatorSwapsOnlyThePoint)
{
    const QLocale uk(QLocale::Ukrainian, QLocale::Ukraine);
    EXPECT_EQ(WithDecimalSeparator(QStringLiteral("-48.1173"), uk), "-48,1173");
    EXPECT_EQ(WithDecimalSeparator(QStringLiteral("1.5E-12"), uk), "1,5E-12");
    EXPECT_EQ(WithDecimalSeparator(QStringLiteral("120"), uk), "120");
    EXPECT_EQ(WithDecimalSeparator(QStringLiteral("-48.1173"), QLocale::c()), "-48.1173");
}

// A figure computed from singles at a single's precision: its 7 significant digits
// (what C's "%.7G" gives), written out without exponent; the means the map fits take
// ((44.2f + 44.4f) / 2 is the float 44.300003) show the figures the user placed.
TEST(PlainFloatTextTest, FiguresOfSevenDigitsWithoutExponent)
{
    const QLocale uk(QLocale::Ukrainian, QLocale::Ukraine);
    const float fitted = float((double(44.2f) + double(44.4f)) / 2);
    ASSERT_NE(fitted, 44.3f) << "the mean is not the float nearest 44.3";
    const float values[] = {fitted, -71.40001f, 2500.25f, 0.1f, 123.4f, -73.25f, 30.5234f, 1223.1223f, 0.001234f};
    for (float v : values) {
        char buf[64];
        const auto res = std::to_chars(buf, buf + sizeof buf, double(v), std::chars_format::general, 7);
        const QString c = QString::fromLatin1(buf, int(res.ptr - buf));
        ASSERT_FALSE(c.contains(QLatin1Char('e'))) << c.toStdString();
        EXPECT_EQ(SingleFigureText(v, QLocale::c()), c) << v;
        EXPECT_EQ(SingleFigureText(v, uk), QString(c).replace(QLatin1Char('.'), QLatin1Char(','))) << v;
    }
    EXPECT_EQ(SingleFigureText((double(44.2f) + double(44.4f)) / 2, uk), "44,3");
    EXPECT_EQ(SingleFigureText(-0.0, uk), "0");
    EXPECT_EQ(SingleFigureText(1e-5, QLocale::c()), "0.00001") << "no exponent";
    EXPECT_EQ(SingleFigureText(12345678.0, QLocale::c()), "12345680");
    EXPECT_EQ(SingleFigureText(1e20, QLocale::c()), "100000000000000000000");
}

// A single the program holds shows the shortest digits that read back as that very
// single, so a box filled with it and read again changes nothing.
TEST(PlainFloatTextTest, StoredSinglesReadBackUnchanged)
{
    const QLocale uk(QLocale::Ukrainian, QLocale::Ukraine);
    const float values[] = {-71.40001f, 44.3f, 1223.1223f, 30.52341f, 2500.25f, 0.001234f, -179.99999f, 1e-5f};
    for (float v : values) {
        const QString c = PlainFloatText(v, QLocale::c());
        EXPECT_FALSE(c.contains(QLatin1Char('e'))) << c.toStdString();
        EXPECT_EQ(c.toFloat(), v) << c.toStdString();
        EXPECT_EQ(PlainFloatText(v, uk), QString(c).replace(QLatin1Char('.'), QLatin1Char(',')));
    }
    EXPECT_EQ(PlainFloatText(44.3f, uk), "44,3");
    EXPECT_EQ(PlainFloatText(-0.0f, uk), "0");
}

// Every writer of the one home writes "-" for the minus and no grouping, also under a
// locale whose own minus sign is U+2212 and whose group separator is a blank (sv_SE):
// what it writes, the box reader takes back.
TEST(FormatTest, MinusAndNoGroupingInEveryLocale)
{
    EXPECT_EQ(DigitsPattern(2, 5), "00.00000");
    EXPECT_EQ(DigitsPattern(1, 0), "0");
    EXPECT_EQ(DigitsPattern(3, 1), "000.0");
    const QLocale sv(QLocale::Swedish, QLocale::Sweden);
    ASSERT_NE(sv.negativeSign(), QStringLiteral("-")) << "the toolkit's Swedish data changed";
    struct Case {
        QString text;
        const char* want;
        double value;
    };
    const Case cases[] = {
        {LocaleSigned(-1234.5, "0.0", sv), "-1234,5", -1234.5},
        {LocaleSigned(-0.001, "0.00", sv), "-0,00", 0},
        {LocalePattern(-71.25, "0.000000", sv), "-71,250000", -71.25},
        {RegionalGeneralNumber(-1234.5, 15, sv), "-1234,5", -1234.5},
        {RegionalGeneralNumber(-1e-5, 7, sv), "-1E-05", -1e-5},
        {PlainFloatText(-71.4f, sv), "-71,4", -71.4},
        {PlainFloatText(-1234567.f, sv), "-1234567", -1234567},
    };
    QLocale::setDefault(sv);
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, QString::fromLatin1(c.want));
        const std::optional<double> back = ReadRegionalNumber(c.text);
        ASSERT_TRUE(back.has_value()) << c.want;
        EXPECT_NEAR(*back, c.value, 1e-6) << c.want;
    }
    QLocale::setDefault(QLocale::system());
}
