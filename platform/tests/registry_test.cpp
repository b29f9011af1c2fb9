/*
 * Tests a per-application settings store kept in a file, both through its calls and by rewriting
 * the file directly. Keys are found without regard to case, while values must come back exactly as
 * stored. Each test has an application name of its own and removes that store's file at the end;
 * the cost of lookups is read as a difference of the running RegistryKeyVisits() count.
 */
#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(Registry, ValuesRoundTripWhateverTheirCharacters)
{
    const QString app = QStringLiteral("OrvantaTest");
    QFile::remove(RegistryFilePath(app));
    // Many of these hold something an INI reader or QSettings could take for syntax: commas make
    // lists, a leading @ marks an encoded type, outer spaces are trimmed, and a line break ends
    // the entry.
    const QString values[] = {
        "a,b", "a, b,", "@Variant(x)", "@@x", " lead", "trail ", "x=y", "Київ", "\"q\"", "a;b",
        "C:\\maps\\x.map", "#hash", "[group]", "", "line\nbreak", "true",
    };
    int i = 0;
    for (const QString& v : values)
        ASSERT_TRUE(RegistrySet(app, QStringLiteral("Settings"), QStringLiteral("Key%1").arg(i++), v));
    i = 0;
    for (const QString& v : values) {
        // One stored value is empty, so the text alone cannot tell a stored key from a missing one
        // with an empty default; found can.
        bool found = false;
        EXPECT_EQ(RegistryGet(app, QStringLiteral("Settings"), QStringLiteral("key%1").arg(i++), QStringLiteral("dflt"), &found), v)
            << v.toStdString();
        EXPECT_TRUE(found);
    }
    // Keys with characters of their own survive too, and other sections stay apart.
    ASSERT_TRUE(RegistrySet(app, QStringLiteral("Settings"), QStringLiteral("a/b c"), QStringLiteral("1")));
    // Taken for a percent escape, %41 would come back as A, and the backslash could pass for a
    // group separator.
    ASSERT_TRUE(RegistrySet(app, QStringLiteral("Settings"), QStringLiteral("d\\e%41"), QStringLiteral("2")));
    EXPECT_EQ(RegistryGet(app, QStringLiteral("Settings"), QStringLiteral("A/B C"), {}), QStringLiteral("1"));
    EXPECT_EQ(RegistryGet(app, QStringLiteral("Settings"), QStringLiteral("D\\E%41"), {}), QStringLiteral("2"));
    const auto all = RegistryAll(app, QStringLiteral("Settings"));
    EXPECT_TRUE(all.contains(qMakePair(QStringLiteral("a/b c"), QStringLiteral("1"))));
    EXPECT_TRUE(all.contains(qMakePair(QStringLiteral("d\\e%41"), QStringLiteral("2"))));
    // 16 values and the two odd keys make 18, so the lookups in another case added no entries.
    EXPECT_EQ(all.size(), qsizetype(std::size(values)) + 2);
    EXPECT_EQ(RegistryGet(app, QStringLiteral("Other"), QStringLiteral("Key0"), QStringLiteral("none")), QStringLiteral("none"));
    QFile::remove(RegistryFilePath(app));
}

TEST(Registry, LookupsDoNotScaleWithTheNumberOfKeys)
{
    // Two stores of 10 and 100,000 keys (written as a file, as a long-used store
    // would be); after the first lookup, each lookup visits one key in both.
    const QString app = QStringLiteral("OrvantaTestMany");
    // Opening a QFile for writing does not create its folder, which may not exist yet.
    QDir().mkpath(QFileInfo(RegistryFilePath(app)).absolutePath());
    qint64 perLookup[2] = {};
    int at = 0;
    for (const int keys : {10, 100000}) {
        QByteArray ini = "[Settings]\n";
        for (int i = 0; i < keys; ++i)
            ini += "Key" + QByteArray::number(i) + "=v" + QByteArray::number(i) + "\n";
        QFile f(RegistryFilePath(app));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(ini);
        f.close();
        EXPECT_EQ(RegistryGet(app, QStringLiteral("Settings"), QStringLiteral("KEY7"), {}), QStringLiteral("v7"));
        // Taken after the first lookup, which may have to load the file, so that only the 1000
        // lookups below are counted.
        const qint64 before = RegistryKeyVisits();
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(RegistryGet(app, QStringLiteral("Settings"), QStringLiteral("key%1").arg(i % 10), {}),
                      QStringLiteral("v%1").arg(i % 10));
        perLookup[at++] = RegistryKeyVisits() - before;
        // A write is seen by the next lookup without a new load; so is an outside change.
        ASSERT_TRUE(RegistrySet(app, QStringLiteral("Settings"), QStringLiteral("kEy3"), QStringLiteral("new")));
        const qint64 afterWrite = RegistryKeyVisits();
        EXPECT_EQ(RegistryGet(app, QStringLiteral("Settings"), QStringLiteral("KEY3"), {}), QStringLiteral("new"));
        EXPECT_EQ(RegistryKeyVisits() - afterWrite, 1);
        // Key3 from the file was set as kEy3 and is removed as key3; had the write added a second
        // entry instead of replacing the first, one could still be found.
        RegistryRemove(app, QStringLiteral("Settings"), QStringLiteral("key3"));
        bool found = true;
        RegistryGet(app, QStringLiteral("Settings"), QStringLiteral("Key3"), {}, &found);
        EXPECT_FALSE(found);
    }
    EXPECT_EQ(perLookup[0], 1000);
    EXPECT_EQ(perLookup[1], 1000);

    QFile f(RegistryFilePath(app));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Settings]\nOutside=1\nlonger=thanbefore\n");
    f.close();
    EXPECT_EQ(RegistryGet(app, QStringLiteral("Settings"), QStringLiteral("outside"), {}), QStringLiteral("1"));
    QFile::remove(RegistryFilePath(app));
}
