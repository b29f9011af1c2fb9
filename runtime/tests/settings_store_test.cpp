#include "runtime/registry.h"
#include "saving/saving.h"
#include "runtime/settings.h"
#include "testing/fulldisk.h"
#include "testing/inchild.h"
#include "testing/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::readBytes;
using testsupport::scratchDir;
using testsupport::writeBytes;

namespace {
class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = scratchDir();
        ini = dir + QStringLiteral("/ovx.ini");
        QFile::remove(RegistryFilePath(QStringLiteral("Orvanta")));
        SettingsFilePath = ini;
    }
    void TearDown() override
    {
        SettingsFilePath.clear();
        QFile::remove(RegistryFilePath(QStringLiteral("Orvanta")));
    }
    QString dir, ini;
};
}  // namespace

TEST_F(SettingsStore, FileStoreReadsAndRewritesLineByLine)
{
    struct Case {
        const char* what;
        QByteArray before;  // "-" = no file
        QString getKey, def, got;
        QString saveKey, value;
        QByteArray after;
    } cases[] = {
        {"key matched without case; the line is replaced in place",
         "A\t1\r\nDrawFontbold\tFalse\r\nZ\t2", "DrawFontBold", "True", "False",
         "DrawFontBold", "True", "A\t1\r\nDrawFontBold\tTrue\r\nZ\t2"},
        {"an empty value is a value", "Proxyname\t\r\nX\t1", "Proxyname", "dflt", "",
         "Proxyname", "p:8080", "Proxyname\tp:8080\r\nX\t1"},
        {"3 bytes: no values read, the line kept on write", "a\tb", "a", "d", "d",
         "k", "v", "a\tb\r\nk\tv"},
        {"2 bytes: the write starts from nothing", "ab", "ab", "d", "d", "k", "v", "k\tv"},
        {"5 bytes: reads give defaults", "ab\tcd", "ab", "d", "d", "x", "1", "ab\tcd\r\nx\t1"},
        {"the first of two lines wins; one line is left, spelled as written",
         "Key\t1\r\nkey\t2\r\nZ\t3", "KEY", "d", "1", "kEy", "9", "kEy\t9\r\nZ\t3"},
        {"lines without TAB and text after a second TAB are dropped",
         "junk\r\nA\t1\t2\r\n\r\nB\t2", "A", "d", "1", "C", "3", "A\t1\r\nB\t2\r\nC\t3"},
        {"no CR LF after the last line", "A\t1\r\nB\t2\r\n", "B", "d", "2", "A", "5", "A\t5\r\nB\t2"},
        {"a lone LF stays inside its line", "A\tx\ny\r\nB\t2", "A", "d", "x\ny", "B", "3", "A\tx\ny\r\nB\t3"},
        {"missing file: default, then created", "-", "A", "d", "d", "A", "1", "A\t1"},
    };
    for (const Case& c : cases) {
        QFile::remove(ini);
        if (c.before != "-")
            ASSERT_TRUE(writeBytes(ini, c.before));
        EXPECT_EQ(GetIniSetting(c.getKey, c.def), c.got) << c.what;
        EXPECT_TRUE(SaveIniSetting(c.saveKey, c.value)) << c.what;
        EXPECT_EQ(readBytes(ini), c.after) << c.what;
        if (c.after.size() > 5)  // a file of 5 bytes or less gives no values
            EXPECT_EQ(GetIniSetting(c.saveKey, QStringLiteral("?")), c.value) << c.what;
        else
            EXPECT_EQ(GetIniSetting(c.saveKey, QStringLiteral("?")), QStringLiteral("?")) << c.what;
    }
}

// The close's one write of many pairs leaves the file, and what reads give, as
// one write per pair in turn does, in both stores: the oracle is the single write.
TEST_F(SettingsStore, OneWriteOfManyPairsIsTheWritesInTurn)
{
    const QByteArray before = "junk line\r\nA\t1\t2\r\nb\t2\r\nB\t3\r\n\r\nKey\tKeep\r\nКлюч\tстаре";
    const QList<QPair<QString, QString>> pairs = {
        {"a", "9"}, {"New", "n1"}, {"B", "x"}, {"new", "n2"}, {"Ключ", "нове"}, {"Łkey", "ł"},
        {"V", "x\r\ny\tz"}, {"Empty", ""}, {"A", "10"},
    };
    const QStringList reads = {"A", "b", "NEW", "ключ", "Key", "?key", "V", "y", "Empty", "junk line"};
    // The program folder's file.
    ASSERT_TRUE(writeBytes(ini, before));
    GetIniSetting(QStringLiteral("A"), {});   // an index current when the writes come
    for (const auto& [k, v] : pairs)
        ASSERT_TRUE(SaveIniSetting(k, v));
    const QByteArray inTurn = readBytes(ini);
    QStringList readInTurn;
    for (const QString& k : reads)
        readInTurn << GetIniSetting(k, QStringLiteral("<none>"));
    for (const bool indexed : {true, false}) {
        SCOPED_TRACE(indexed ? "index current" : "index of another file state");
        ASSERT_TRUE(writeBytes(ini, before));
        if (indexed)
            GetIniSetting(QStringLiteral("A"), {});
        ASSERT_TRUE(SaveIniSettings(pairs));
        EXPECT_EQ(readBytes(ini), inTurn);
        QStringList read;
        for (const QString& k : reads)
            read << GetIniSetting(k, QStringLiteral("<none>"));
        EXPECT_EQ(read, readInTurn);
    }
    // The per-user store.
    SettingsFilePath.clear();
    const QString user = RegistryFilePath(QStringLiteral("Orvanta"));
    const QByteArray userBefore = "[Settings]\nA=1\nb=2\nB=3\n\n[Other]\nA=other\n";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(user).absolutePath()));
    ASSERT_TRUE(writeBytes(user, userBefore));
    for (const auto& [k, v] : pairs)
        ASSERT_TRUE(SaveIniSetting(k, v));
    const QByteArray userInTurn = readBytes(user);
    readInTurn.clear();
    for (const QString& k : reads)
        readInTurn << GetIniSetting(k, QStringLiteral("<none>"));
    ASSERT_TRUE(writeBytes(user, userBefore));
    ASSERT_TRUE(SaveIniSettings(pairs));
    EXPECT_EQ(readBytes(user), userInTurn);
    QStringList read;
    for (const QString& k : reads)
        read << GetIniSetting(k, QStringLiteral("<none>"));
    EXPECT_EQ(read, readInTurn);
    EXPECT_EQ(RegistryGet(QStringLiteral("Orvanta"), QStringLiteral("Other"), QStringLiteral("a"), {}),
              QStringLiteral("other"));
}

TEST_F(SettingsStore, ValuesHoldingTabOrLineBreaksFollowTheLineRules)
{
    ASSERT_TRUE(SaveIniSetting(QStringLiteral("First"), QStringLiteral("1")));
    ASSERT_TRUE(SaveIniSetting(QStringLiteral("V"), QStringLiteral("x\r\ny\tz")));
    ASSERT_TRUE(SaveIniSetting(QStringLiteral("W"), QStringLiteral("a\tb")));
    EXPECT_EQ(GetIniSetting(QStringLiteral("V"), {}), QStringLiteral("x"));
    EXPECT_EQ(GetIniSetting(QStringLiteral("y"), {}), QStringLiteral("z"));
    EXPECT_EQ(GetIniSetting(QStringLiteral("W"), {}), QStringLiteral("a"));
    ASSERT_TRUE(SaveIniSetting(QStringLiteral("First"), QStringLiteral("2")));
    EXPECT_EQ(readBytes(ini), QByteArray("First\t2\r\nV\tx\r\ny\tz\r\nW\ta"));
}

TEST_F(SettingsStore, FileIsCp1251AsIconvReadsIt)
{
    if (!testsupport::haveTool(QStringLiteral("iconv")))
        GTEST_SKIP();
    ASSERT_TRUE(SaveIniSetting(QStringLiteral("City"), QString::fromUtf8("Київ")));
    ASSERT_TRUE(SaveIniSetting(QStringLiteral("WorldMap"), QString::fromUtf8("Карта світу")));
    int code = 0;
    const QByteArray utf8 = testsupport::runProgram(QStringLiteral("iconv"), {"-f", "CP1251", "-t", "UTF-8", ini}, &code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(QString::fromUtf8(utf8), QString::fromUtf8("City\tКиїв\r\nWorldMap\tКарта світу"));
    EXPECT_EQ(GetIniSetting(QStringLiteral("city"), {}), QString::fromUtf8("Київ"));
}

TEST_F(SettingsStore, RegistryStoreMatchesKeysWithoutCase)
{
    SettingsFilePath.clear();
    struct {
        QString written, read;
    } cases[] = {
        {"DrawFontBold", "DrawFontbold"},
        {"AprsServerFilter", "APRSserverFilter"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(SaveIniSetting(c.read, QStringLiteral("old")));
        ASSERT_TRUE(SaveIniSetting(c.written, QStringLiteral("new")));
        EXPECT_EQ(GetIniSetting(c.read, QStringLiteral("dflt")), QStringLiteral("new"));
    }
    EXPECT_EQ(RegistryAll(QStringLiteral("Orvanta"), QStringLiteral("Settings")).size(), 2);
    ASSERT_TRUE(SaveIniSetting(QStringLiteral("Proxyname"), QString()));
    EXPECT_EQ(GetIniSetting(QStringLiteral("proxyname"), QStringLiteral("dflt")), QString());
    EXPECT_EQ(GetIniSetting(QStringLiteral("Missing"), QStringLiteral("dflt")), QStringLiteral("dflt"));
    // The file lives in the user's configuration folder of this test run.
    EXPECT_TRUE(RegistryFilePath(QStringLiteral("Orvanta")).startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
}

TEST_F(SettingsStore, MigrationCopiesPairsWithNameAndValue)
{
    // No registry settings: an empty settings file stays 0 bytes.
    ASSERT_TRUE(writeBytes(ini, {}));
    ChooseSettingsStore(dir);
    EXPECT_EQ(SettingsFilePath, ini);
    EXPECT_TRUE(QFileInfo::exists(ini));
    EXPECT_EQ(QFileInfo(ini).size(), 0);

    RegistrySet("Orvanta", "Settings", "HomeLat", "50.45");
    RegistrySet("Orvanta", "Settings", "Empty", "");
    RegistrySet("Orvanta", "Settings", "City", QString::fromUtf8("Львів"));
    ASSERT_TRUE(writeBytes(ini, "ab"));
    ChooseSettingsStore(dir);
    const QByteArray bytes = readBytes(ini);
    EXPECT_EQ(bytes.split('\n').size(), 2);
    EXPECT_TRUE(bytes.contains("HomeLat\t50.45"));
    EXPECT_TRUE(bytes.contains("City\t\xCB\xFC\xE2\xB3\xE2"));
    EXPECT_FALSE(bytes.contains("Empty"));
    EXPECT_FALSE(bytes.endsWith("\r\n"));

    // A file of 5 bytes or more is used as it is; without one the registry is used.
    ChooseSettingsStore(dir);
    EXPECT_EQ(readBytes(ini), bytes);
    ChooseSettingsStore(scratchDir());
    EXPECT_TRUE(SettingsFilePath.isEmpty());
}

TEST_F(SettingsStore, FailedWriteKeepsTheOldFileAndAnswersFailure)
{
    const QByteArray old("A\t1\r\nB\t2");
    ASSERT_TRUE(writeBytes(ini, old));
    // The file itself may be written; its folder may not.
    ::chmod(QFile::encodeName(dir).constData(), 0555);
    bool result = true;
    if (::geteuid() == 0) {
        // Root writes anywhere: try it as an unprivileged user in a child process.
        ASSERT_EQ(::chown(QFile::encodeName(ini).constData(), 65534, 65534), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            ::_exit(SaveIniSetting(QStringLiteral("B"), QStringLiteral("9")) ? 1 : 0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 3) << "cannot drop privileges";
        result = WEXITSTATUS(status) != 0;
    } else {
        result = SaveIniSetting(QStringLiteral("B"), QStringLiteral("9"));
    }
    ::chmod(QFile::encodeName(dir).constData(), 0755);
    EXPECT_FALSE(result);
    EXPECT_EQ(readBytes(ini), old);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary left
}

TEST_F(SettingsStore, AFullDiskKeepsTheOldFileAndLookupsStayRight)
{
    testsupport::FullDisk disk;
    SettingsFilePath = disk.dir() + QStringLiteral("/ovx.ini");
    QByteArray old;
    for (int i = 0; i < 200; ++i)
        old += "Key" + QByteArray::number(i) + "\tvalue " + QByteArray::number(i) + "\r\n";
    old += "Last\tone";
    ASSERT_TRUE(writeBytes(SettingsFilePath, old));
    EXPECT_EQ(GetIniSetting(QStringLiteral("key7"), {}), QStringLiteral("value 7"));
    disk.fill();
    EXPECT_FALSE(SaveIniSetting(QStringLiteral("Key7"), QStringLiteral("a much longer value than before")));
    EXPECT_EQ(readBytes(SettingsFilePath), old);
    EXPECT_EQ(GetIniSetting(QStringLiteral("KEY7"), {}), QStringLiteral("value 7"));
    EXPECT_EQ(QDir(disk.dir()).entryList(QDir::Files).size(), 1);   // no temporary left
}

TEST_F(SettingsStore, LookupsFollowWritesAndOutsideChanges)
{
    ASSERT_TRUE(writeBytes(ini, "A\t1\r\nb\t2\r\nB\t3"));
    EXPECT_EQ(GetIniSetting(QStringLiteral("B"), {}), QStringLiteral("2"));   // the first line of a key
    ASSERT_TRUE(SaveIniSetting(QStringLiteral("a"), QStringLiteral("9")));
    EXPECT_EQ(GetIniSetting(QStringLiteral("A"), {}), QStringLiteral("9"));
    // Rewritten by someone else (another length, or another file put in its place): seen.
    ASSERT_TRUE(writeBytes(ini, "a\t8\r\nb\t2"));
    EXPECT_EQ(GetIniSetting(QStringLiteral("A"), {}), QStringLiteral("8"));
    ASSERT_TRUE(writeBytes(ini + ".new", "a\t7\r\nb\t2"));
    ASSERT_EQ(::rename(QFile::encodeName(ini + ".new").constData(), QFile::encodeName(ini).constData()), 0);
    EXPECT_EQ(GetIniSetting(QStringLiteral("A"), {}), QStringLiteral("7"));
}

TEST(SettingsForms, WriteFormsReadBack)
{
    EXPECT_EQ(SettingText(qint16(-5)), QStringLiteral("-5"));
    EXPECT_EQ(SettingText(quint8(255)), QStringLiteral("255"));
    EXPECT_EQ(SettingText(true), QStringLiteral("True"));
    EXPECT_EQ(SettingText(false), QStringLiteral("False"));
    EXPECT_EQ(SettingText(45.5f), QStringLiteral("45.5"));
    EXPECT_EQ(SettingText(-73.5), QStringLiteral("-73.5"));
    for (float f : {0.1f, 12.345678f, -1e-7f, 3.4e38f, 2000.0f}) {
        float back = 0;
        ASSERT_TRUE(ReadSettingNumber(SettingText(f), back)) << f;
        EXPECT_EQ(back, f);
    }
    for (double d : {0.1, 1.0 / 3.0, -123456.789}) {
        double back = 0;
        ASSERT_TRUE(ReadSettingNumber(SettingText(d), back));
        EXPECT_EQ(back, d);
    }
}

// Writes of the store killed before their end leave hidden ".ovx.ini-" files
// beside it; the first write of the next run removes them, and only them: a
// user's files of other names, and the file of a write still running elsewhere,
// stay. Under umask 077 a new settings file is 0600.
TEST_F(SettingsStore, LeftoversOfKilledWritesGoAndTheUmaskHolds)
{
    // Real kills inside a write: the child stops at the full-disk seam, which is
    // called once the new file is written and before it is renamed.
    int killed = 0;
    for (int run = 0; run < 3; ++run) {
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            SaveFileFaultHook = [](const QString&) -> int {
                ::raise(SIGKILL);
                return 0;
            };
            SaveIniSetting(QStringLiteral("K"), QStringLiteral("v"));
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        killed += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    EXPECT_EQ(killed, 3);   // every kill landed inside the write
    // Each run cleared what the run before it left: the last one's is there.
    const QStringList left = QDir(dir).entryList({".ovx.ini-*"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();
    ASSERT_TRUE(writeBytes(dir + "/.ovx.ini-old", "user's"));
    ASSERT_TRUE(writeBytes(dir + "/ovx.ini.bak", "user's"));
    // A write running in another process holds its file.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        QString made;
        const int fd = CreateHeldSaveFile(dir + "/.ovx.ini-", &made);
        const char c = fd >= 0 ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    const mode_t before = ::umask(077);
    SettingsFilePath = ini;
    EXPECT_TRUE(SaveIniSetting(QStringLiteral("K"), QStringLiteral("v")));
    ::umask(before);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(ini).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QStringList now = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(now.size(), 4) << now.join(' ').toStdString();   // ovx.ini, the user's two, the living write's
    EXPECT_TRUE(now.contains(".ovx.ini-old") && now.contains("ovx.ini.bak") && now.contains("ovx.ini"));
    for (const QString& l : left)
        EXPECT_FALSE(now.contains(l)) << l.toStdString();
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
}

// Another instance clears what killed writes left while this one writes, over and
// over: a write in progress holds its new file until it has its name, so none of
// the writes here fails.
TEST_F(SettingsStore, AWriteIsNeverTakenForALeftoverByAnotherInstance)
{
    ASSERT_TRUE(SaveIniSetting(QStringLiteral("K"), QStringLiteral("0")));
    std::fflush(nullptr);
    const pid_t clearer = ::fork();
    ASSERT_GE(clearer, 0);
    if (clearer == 0) {
        for (;;)
            RemoveSaveLeftovers(dir, QStringLiteral(".ovx.ini-"));
    }
    int failed = 0;
    for (int i = 1; i <= 2000; ++i)
        failed += !SaveIniSetting(QStringLiteral("K"), QString::number(i));
    ::kill(clearer, SIGKILL);
    ::waitpid(clearer, nullptr, 0);
    EXPECT_EQ(failed, 0) << SettingsWriteError().toStdString();
    EXPECT_EQ(GetIniSetting(QStringLiteral("K"), QString()), QStringLiteral("2000"));
}

// The settings file's name holds another user's link to a private file of this
// user's, a FIFO open to all, or this user's own link: the first two are
// refused in words naming them and their owner, the private file untouched and
// nothing waited on; the own link leads to its target and stays a link.
TEST_F(SettingsStore, AnotherUsersLinkOrAFifoAtItsNameIsRefusedAndOwnLinksLeadOn)
{
    const QString own = dir + QStringLiteral("/private.ini");
    const struct {
        const char* name;
        mode_t kind;
        uid_t owner;   // -1: this user
        bool writes;
    } cases[] = {
        {"another user's link to a private file", S_IFLNK, 65534, false},
        {"a FIFO", S_IFIFO, 65534, false},
        {"this user's own link", S_IFLNK, uid_t(-1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.owner != uid_t(-1) && ::geteuid() != 0)
            continue;   // another user's entry can be planted only as the administrator
        QFile::remove(ini);
        ASSERT_TRUE(writeBytes(own, "A\t1\r\n"));
        ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0600), 0);
        const QByteArray at = QFile::encodeName(ini);
        ASSERT_EQ(c.kind == S_IFLNK ? ::symlink(QFile::encodeName(own).constData(), at.constData())
                                    : ::mkfifo(at.constData(), 0666),
                  0);
        if (c.owner != uid_t(-1))
            ASSERT_EQ(::lchown(at.constData(), c.owner, c.owner), 0);
        const std::string said = testsupport::InChildSays([] { return true; }, [] {
            ::alarm(30);   // a write that waits on the FIFO ends here
            const bool saved = SaveIniSetting(QStringLiteral("B"), QStringLiteral("9"));
            return (saved ? "y" : "n") + SettingsWriteError().toStdString();
        });
        ASSERT_FALSE(said.empty()) << "the write waited or ended the process";
        struct stat st {};
        ASSERT_EQ(::lstat(at.constData(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.kind);   // still what was put there
        if (c.writes) {
            EXPECT_EQ(said[0], 'y') << said;
            EXPECT_EQ(readBytes(own), "A\t1\r\nB\t9");
            continue;
        }
        EXPECT_EQ(said[0], 'n');
        EXPECT_NE(said.find(ini.toStdString()), std::string::npos) << said;
        EXPECT_NE(said.find("uid 65534"), std::string::npos) << said;
        EXPECT_EQ(readBytes(own), "A\t1\r\n");
    }
    QFile::remove(ini);
}
