#include "platform/codepage.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

TEST(Codepage, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    EXPECT_EQ(StringToCp1251(Cp1251ToString(all)), all);
}

TEST(Codepage, AgreesWithIconvForEveryByteButUnassigned)
{
    if (!testsupport::haveTool("iconv"))
        GTEST_SKIP() << "iconv not installed";
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        if (b != 0x98)
            all.append(static_cast<char>(b));
    int code = 0;
    QByteArray utf8 = testsupport::runProgram("iconv", {"-f", "CP1251", "-t", "UTF-8"}, &code, all);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(Cp1251ToString(all), QString::fromUtf8(utf8));
}

TEST(Codepage, MissingCharacterBecomesQuestionMark)
{
    EXPECT_EQ(StringToCp1251(QString::fromUtf8("Київ €✓")), QByteArray("\xCA\xE8\xBF\xE2 \x88?"));
}

TEST(Codepage, Utf8BomIsOptional)
{
    EXPECT_EQ(Utf8ToString("\xEF\xBB\xBF\xD0\x9C"), QString::fromUtf8("М"));
    EXPECT_EQ(Utf8ToString("\xD0\x9C"), QString::fromUtf8("М"));
    EXPECT_EQ(StringToUtf8("a", true), QByteArray("\xEF\xBB\xBF" "a"));
}
