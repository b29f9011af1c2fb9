#include "platform/registry.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(Registry, ValuesRoundTripWhateverTheirCharacters)
{
    const QString app = QStringLiteral("OrvantaTest");
    QFile::remove(RegistryFilePath(app));
    const QString values[] = {
        "a,b", "a, b,", "@Variant(x)", "@@x", " lead", "trail ", "x=y", "Київ", "\"q\"", "a;b",
        "C:\\maps\\x.map", "#hash", "[group]", "", "line\nbreak", "true",
    };
    int i = 0;
    for (const QString& v : values)
        ASSERT_TRUE(RegistrySet(app, QStringLiteral("Settings"), QStringLiteral("Key%1").arg(i++), v));
    i = 0;
    for (const QString& v : values) {
        bool found = false;
        EXPECT_EQ(RegistryGet(app, QStringLiteral("Settings"), QStringLiteral("key%1").arg(i++), QStringLiteral("dflt"), &found), v)
            << v.toStdString();
        EXPECT_TRUE(found);
    }
    // Keys with characters of their own survive too, and other sections stay apart.
    ASSERT_TRUE(RegistrySet(app, QStringLiteral("Settings"), QStringLiteral("a/b c"), QStringLiteral("1")));
    ASSERT_TRUE(RegistrySet(app, QStringLiteral("Settings"), QStringLiteral("d\\e%41"), QStringLiteral("2")));
    EXPECT_EQ(RegistryGet(app, QStringLiteral("Settings"), QStringLiteral("A/B C"), {}), QStringLiteral("1"));
    EXPECT_EQ(RegistryGet(app, QStringLiteral("Settings"), QStringLiteral("D\\E%41"), {}), QStringLiteral("2"));
    const auto all = RegistryAll(app, QStringLiteral("Settings"));
    EXPECT_TRUE(all.contains(qMakePair(QStringLiteral("a/b c"), QStringLiteral("1"))));
    EXPECT_TRUE(all.contains(qMakePair(QStringLiteral("d\\e%41"), QStringLiteral("2"))));
    EXPECT_EQ(all.size(), qsizetype(std::size(values)) + 2);
    EXPECT_EQ(RegistryGet(app, QStringLiteral("Other"), QStringLiteral("Key0"), QStringLiteral("none")), QStringLiteral("none"));
    QFile::remove(RegistryFilePath(app));
}
