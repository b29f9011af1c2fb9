#include "runtime/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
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

TEST(Registry, LookupsDoNotScaleWithTheNumberOfKeys)
{
    // Two stores of 10 and 100,000 keys (written as a file, as a long-used store
    // would be); after the first lookup, each lookup visits one key in both.
    const QString app = QStringLiteral("OrvantaTestMany");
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

namespace {
QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void PutFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
}  // namespace

// A store with binary junk in it and a section of the user's own after the junk:
// a write of several keys is one rewrite that reports success, changes the lines
// of its keys and keeps every other byte where it was; the lines that cannot be
// read are named.
TEST(Registry, AWriteKeepsWhatItCannotReadAndSucceeds)
{
    const QString app = QStringLiteral("OrvantaTestJunk");
    const QString path = RegistryFilePath(app);
    // An unbalanced quote, NUL, control and non-UTF-8 bytes, a "[" without "]" (the
    // toolkit's own reader drops the rest of the file from the quote on).
    static const char junkBytes[] = "\x01\x7f\"[oops\x00\xff\xfe=\n\x80\x81 binary \x1b\n[half\n";
    const QByteArray junk(junkBytes, sizeof junkBytes - 1);
    const QByteArray head = "[Settings]\nHomeLat=50.25\nAlpha=1\n";
    const QByteArray user = "\n[User]\nmine=keep me\n; a note of the user's\n";
    PutFile(path, head + junk + user);
    EXPECT_EQ(RegistryUnreadableLines(app), QStringLiteral("4-6"));
    EXPECT_EQ(RegistryGet(app, QStringLiteral("Settings"), QStringLiteral("homelat"), {}), QStringLiteral("50.25"));

    QString error;
    ASSERT_TRUE(RegistrySetMany(app, QStringLiteral("Settings"),
                                {{QStringLiteral("HOMELAT"), QStringLiteral("51")},
                                 {QStringLiteral("Beta"), QStringLiteral("a, b")},
                                 {QStringLiteral("Gamma"), QStringLiteral("Київ")}},
                                &error))
        << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    const QByteArray after = FileBytes(path);
    EXPECT_EQ(after, "[Settings]\nHOMELAT=51\nAlpha=1\nBeta=\"a, b\"\nGamma=" + QStringLiteral("Київ").toUtf8() + "\n" + junk + user)
        << after.toStdString();
    EXPECT_EQ(RegistryGet(app, QStringLiteral("Settings"), QStringLiteral("homelat"), {}), QStringLiteral("51"));
    EXPECT_EQ(RegistryGet(app, QStringLiteral("Settings"), QStringLiteral("beta"), {}), QStringLiteral("a, b"));
    EXPECT_EQ(RegistryGet(app, QStringLiteral("User"), QStringLiteral("mine"), {}), QStringLiteral("keep me"));
    // A single write too.
    ASSERT_TRUE(RegistrySet(app, QStringLiteral("Settings"), QStringLiteral("Alpha"), QStringLiteral("2")));
    EXPECT_TRUE(FileBytes(path).endsWith(junk + user));
    EXPECT_EQ(RegistryUnreadableLines(app), QStringLiteral("6-8"));
    QFile::remove(path);
    EXPECT_EQ(RegistryUnreadableLines(app), QString());
}

// The file reads as the toolkit's own INI reader reads it and the other way round,
// whatever the characters of keys and values.
TEST(Registry, TheToolkitsReaderAndOursAgree)
{
    const QString app = QStringLiteral("OrvantaTestOracle");
    const QString path = RegistryFilePath(app);
    QFile::remove(path);
    const QStringList values = {
        "a,b", "a, b,", "@Variant(x)", "@@x", " lead", "trail ", "x=y", "Київ", "\"q\"", "a;b", "C:\\maps\\x.map",
        "#hash", "[group]", "", "line\nbreak", "tab\tin", QString::fromUtf8("nul\0" "1after", 10), "\x01" "1f", "50,25",
        "😀 ok",
    };
    QList<QPair<QString, QString>> pairs;
    for (int i = 0; i < values.size(); ++i)
        pairs.append({QStringLiteral("Key %1/ї").arg(i), values[i]});
    {
        // Written by the toolkit, read by us.
        QSettings s(path, QSettings::IniFormat);
        s.beginGroup(QStringLiteral("Settings"));
        for (const auto& [k, v] : pairs)
            s.setValue(QString(k).replace(QLatin1Char('/'), QLatin1String("%2F")), v);
        s.endGroup();
        s.sync();
    }
    for (const auto& [k, v] : pairs)
        EXPECT_EQ(RegistryGet(app, QStringLiteral("Settings"), k, QStringLiteral("none")), v) << k.toStdString();
    EXPECT_EQ(RegistryUnreadableLines(app), QString());
    // Written by us, read by the toolkit.
    QFile::remove(path);
    ASSERT_TRUE(RegistrySetMany(app, QStringLiteral("Settings"), pairs));
    QSettings s(path, QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Settings"));
    for (const auto& [k, v] : pairs)
        EXPECT_EQ(s.value(QString(k).replace(QLatin1Char('/'), QLatin1String("%2F"))).toString(), v) << k.toStdString();
    EXPECT_EQ(s.status(), QSettings::NoError);
    QFile::remove(path);

    // Files an editor or a hand left: a UTF-8 byte-order mark before the first
    // section, a key given twice, a section given twice. Both readers take the same
    // values, and a write changes the key where it stands, adding no section.
    const QByteArray bom = "\xEF\xBB\xBF";
    const struct {
        const char* what;
        QByteArray file;
    } files[] = {
        {"byte-order mark", bom + "[Main]\nHome=50\nName=a\n[Other]\nx=1\n"},
        {"byte-order mark, CR LF", bom + "[Main]\r\nHome=50\r\nName=a\r\n"},
        {"key twice", "[Main]\nHome=40\nName=a\nHome=50\n"},
        {"section twice", "[Main]\nHome=40\n[Other]\nx=1\n[Main]\nName=a\nHome=50\n"},
        {"byte-order mark, general keys", bom + "Home=40\nHome=50\nName=a\n[Main]\nHome=1\n"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        const QString section = QByteArray(f.what).contains("general") ? QString() : QStringLiteral("Main");
        PutFile(path, f.file);
        const auto toolkit = [&](const QString& key) {
            QSettings t(path, QSettings::IniFormat);
            t.beginGroup(section.isEmpty() ? QString() : section);
            return t.value(key, QStringLiteral("none")).toString();
        };
        EXPECT_EQ(toolkit(QStringLiteral("Home")), QStringLiteral("50"));
        EXPECT_EQ(RegistryGet(app, section, QStringLiteral("Home"), QStringLiteral("none")), toolkit(QStringLiteral("Home")));
        EXPECT_EQ(RegistryGet(app, section, QStringLiteral("Name"), QStringLiteral("none")), toolkit(QStringLiteral("Name")));
        EXPECT_EQ(RegistryUnreadableLines(app), QString());

        ASSERT_TRUE(RegistrySetMany(app, section, {{QStringLiteral("Home"), QStringLiteral("51")},
                                                   {QStringLiteral("New"), QStringLiteral("n")}}));
        const QByteArray after = FileBytes(path);
        EXPECT_EQ(after.count("[Main]"), f.file.count("[Main]")) << after.toStdString();
        EXPECT_EQ(after.startsWith(bom), f.file.startsWith(bom)) << after.toStdString();
        EXPECT_EQ(after.count(bom), f.file.count(bom)) << after.toStdString();
        for (const char* key : {"Home", "Name", "New"})
            EXPECT_EQ(RegistryGet(app, section, QString::fromLatin1(key), QStringLiteral("none")),
                      toolkit(QString::fromLatin1(key)))
                << key << ": " << after.toStdString();
        EXPECT_EQ(toolkit(QStringLiteral("Home")), QStringLiteral("51"));
        EXPECT_EQ(toolkit(QStringLiteral("New")), QStringLiteral("n"));
    }
    QFile::remove(path);
}
