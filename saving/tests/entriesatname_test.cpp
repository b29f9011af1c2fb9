// What another user put at a name the program writes, in every folder a team
// may use: a symbolic link to the saver's private file or to a set's member, a
// FIFO, a socket, a device, a folder. Every way the program writes a file (a
// file replaced whole, in one piece or in pieces; a file copied in; a log's
// record appended; an export appended to) refuses in words naming the entry and
// its owner, writes nothing anywhere, and waits on nothing; the user's own link
// still leads to its target. A file replaced takes the mode a new file takes, or its own
// file's, never another user's entry's, nor that of one swapped in meanwhile.
#include "saving/saving.h"
#include "platform/plainfile.h"
#include "testing/inchild.h"
#include "testing/plantedentry.h"
#include "testing/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <string>

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

// Named, so that its names meet no other test file's where several are
// compiled as one.
namespace entriesatname {

using testsupport::readBytes;
using testsupport::writeBytes;

constexpr gid_t kTeam = 65520;
constexpr uid_t kAnna = 65521, kBohdan = testsupport::kOtherUser;

QByteArray N(const QString& path)
{
    return QFile::encodeName(path);
}

// Anna, in a primary group of her own and the team's beside it, with umask.
bool BecomeAnna(mode_t mask)
{
    const gid_t groups[] = {kTeam};
    ::umask(mask);
    return ::setgroups(1, groups) == 0 && ::setgid(kAnna) == 0 && ::setuid(kAnna) == 0;
}

// Runs what as Anna in a child process; a child that waits on anything longer
// than a generous bound ends, and says nothing.
std::string AsAnna(const std::function<std::string()>& what, mode_t mask = 022)
{
    return testsupport::InChildSays([mask] { return BecomeAnna(mask); },
                                    [&] {
                                        ::alarm(30);
                                        return what();
                                    });
}

struct Entry {
    mode_t kind = 0;   // S_IFMT of the entry, 0 for nothing
    uid_t owner = 0;
    mode_t mode = 0;
    QByteArray bytes;
    bool operator==(const Entry&) const = default;
};
void PrintTo(const Entry& e, std::ostream* os)
{
    *os << "kind 0" << std::oct << e.kind << " owner " << std::dec << e.owner << " mode 0" << std::oct << e.mode
        << std::dec << " \"" << e.bytes.toStdString() << '"';
}

Entry Look(const QString& path)
{
    struct stat st {};
    if (::lstat(N(path).constData(), &st) != 0)
        return {};
    return {mode_t(st.st_mode & S_IFMT), st.st_uid, mode_t(st.st_mode & 07777),
            S_ISREG(st.st_mode) ? readBytes(path) : QByteArray()};
}

std::map<QString, Entry> Snapshot(const QString& dir)
{
    std::map<QString, Entry> out;
    for (const QString& name : QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        out[name] = Look(dir + QLatin1Char('/') + name);
    return out;
}

// A top folder anyone passes through; in it Anna's home (0700) with her private
// file (0600), and the team's folder of the mode given, holding a set of Anna's.
struct Folders {
    QTemporaryDir top{QDir::tempPath() + QStringLiteral("/entriesatname-XXXXXX")};
    QString home, privateFile, team, member;

    explicit Folders(mode_t teamMode)
    {
        ::chmod(N(top.path()).constData(), 0755);
        home = top.path() + QStringLiteral("/anna");
        team = top.path() + QStringLiteral("/team");
        privateFile = home + QStringLiteral("/private.txt");
        member = team + QStringLiteral("/s_Unit.csv");
        ::mkdir(N(home).constData(), 0700);
        ::chown(N(home).constData(), kAnna, kAnna);
        writeBytes(privateFile, "private");
        ::chown(N(privateFile).constData(), kAnna, kAnna);
        ::chmod(N(privateFile).constData(), 0600);
        ::mkdir(N(team).constData(), 0700);
        ::chown(N(team).constData(), 0, kTeam);
        ::chmod(N(team).constData(), teamMode);
        for (const char* name : {"s.csv", "s_Unit.csv", "s_Net.csv"}) {
            const QString p = team + QLatin1Char('/') + QLatin1String(name);
            writeBytes(p, name);
            ::chown(N(p).constData(), kAnna, kTeam);
            ::chmod(N(p).constData(), 0660);
        }
    }
};

bool Plant(const QString& path, mode_t kind, uid_t owner, const QString& target = {})
{
    return testsupport::PlantEntry(path, kind, owner, kTeam, target);
}

// Every way the program writes a file at a name: "y" when it wrote, else "n"
// and its words.
const struct {
    const char* name;
    std::function<std::string(const QString&)> write;
} kWrites[] = {
    {"replaced whole",
     [](const QString& p) {
         QString why;
         return ReplaceFileWhole(p, "anna", &why) ? std::string("y") : "n" + why.toStdString();
     }},
    {"replaced in pieces",
     [](const QString& p) {
         QString why;
         return ReplaceFileWholeWith(p, [](QIODevice& out) { return out.write("an") == 2 && out.write("na") == 2; }, &why)
                    ? std::string("y")
                    : "n" + why.toStdString();
     }},
    {"a file copied in",
     [](const QString& p) {
         // The copy's source, the saver's own, outside the folder written.
         const QString from = QDir::tempPath() + QStringLiteral("/entriesatname-copy-%1").arg(::getpid());
         writeBytes(from, "anna");
         QString why;
         const bool copied = CopyFileWhole(from, p, &why);
         QFile::remove(from);
         return copied ? std::string("y") : "n" + why.toStdString();
     }},
    {"a log's record appended",
     [](const QString& p) {
         QString why;
         return AppendFileWhole(p, "anna", &why) ? std::string("y") : "n" + why.toStdString();
     }},
    {"an export appended to",
     [](const QString& p) {
         QFile f;
         QString why;
         if (!OpenPlainFileToAppendNoWait(p, f, nullptr, nullptr, nullptr, &why))
             return "n" + why.toStdString();
         return f.write("anna") == 4 ? std::string("y") : "n" + f.errorString().toStdString();
     }},
};

// Another user's entry at the name (planted before the save) in every folder a
// team may use: refused by every write in words naming it and its owner; the
// saver's private file, the set and the folder stay as they were, and nothing
// waits on a FIFO. The user's own link leads to its target; an own link that
// leads on to another user's is refused at that link.
TEST(EntriesAtName, EveryWriteRefusesWhatAnotherUserPutThereAndFollowsOnlyItsOwnLinks)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as other users";
    enum Target { None, Private, Member, ForeignLinkToPrivate };
    const struct {
        const char* name;
        mode_t kind;
        uid_t owner;
        Target target;
        bool writes;   // else refused
    } entries[] = {
        {"another's link to the saver's private file", S_IFLNK, kBohdan, Private, false},
        {"another's link to a set's member", S_IFLNK, kBohdan, Member, false},
        {"another's FIFO", S_IFIFO, kBohdan, None, false},
        {"another's socket", S_IFSOCK, kBohdan, None, false},
        {"another's device", S_IFCHR, kBohdan, None, false},
        {"another's folder", S_IFDIR, kBohdan, None, false},
        {"the saver's own link to her private file", S_IFLNK, kAnna, Private, true},
        {"the saver's own link to another's link", S_IFLNK, kAnna, ForeignLinkToPrivate, false},
    };
    const mode_t folderModes[] = {0770, 02770, 03770, 01777, 0777};
    for (const mode_t folderMode : folderModes) {
        for (const auto& e : entries) {
            SCOPED_TRACE(QStringLiteral("folder %1, %2").arg(QString::number(folderMode, 8), QLatin1String(e.name)).toStdString());
            Folders f(folderMode);
            const QString at = f.team + QStringLiteral("/p.net");
            QString target = e.target == Private ? f.privateFile : e.target == Member ? f.member : QString();
            QString foreign;   // the other's link an own link leads to
            if (e.target == ForeignLinkToPrivate) {
                foreign = f.team + QStringLiteral("/elsewhere.net");
                ASSERT_TRUE(Plant(foreign, S_IFLNK, kBohdan, f.privateFile));
                target = foreign;
            }
            if (!Plant(at, e.kind, e.owner, target)) {
                ASSERT_EQ(e.kind, mode_t(S_IFCHR)) << "cannot plant";
                continue;   // no devices may be made here
            }
            const Entry privateBefore = Look(f.privateFile);
            const auto teamBefore = Snapshot(f.team);
            // Every write in turn, in one child: what each said, a line each.
            const std::string said = AsAnna([&] {
                std::string all;
                for (const auto& w : kWrites)
                    all += w.write(at) + '\x1e';
                return all;
            });
            const QStringList answers = QString::fromStdString(said).split(QChar(0x1e));
            ASSERT_EQ(answers.size(), qsizetype(std::size(kWrites)) + 1) << "a write hung or ended the process: " << said;
            for (size_t i = 0; i < std::size(kWrites); ++i) {
                SCOPED_TRACE(kWrites[i].name);
                const QString& answer = answers[qsizetype(i)];
                if (e.writes) {
                    EXPECT_EQ(answer, QStringLiteral("y"));
                    continue;
                }
                EXPECT_TRUE(answer.startsWith(QLatin1Char('n'))) << answer.toStdString();
                EXPECT_TRUE(answer.contains(QDir::toNativeSeparators(foreign.isEmpty() ? at : foreign))) << answer.toStdString();
                EXPECT_TRUE(answer.contains(QStringLiteral("uid %1").arg(kBohdan))) << answer.toStdString();
            }
            if (e.writes) {
                // Replaced three times, then appended to twice; a link still, its target's mode kept.
                EXPECT_EQ(readBytes(f.privateFile), "annaannaanna");
                EXPECT_EQ(Look(at).kind, mode_t(S_IFLNK));
                EXPECT_EQ(Look(f.privateFile).mode, mode_t(0600));
                continue;
            }
            EXPECT_EQ(Look(f.privateFile), privateBefore);
            EXPECT_EQ(Snapshot(f.team), teamBefore);   // the entry, the set, no file left
        }
    }
}

// The mode a save gives the file it puts at a name where something stood: its
// own file's mode; for another member's file, the mode a new file takes (the
// umask's, 022 here), with the team's reading and writing only where the
// folder is a team's; for a FIFO or another user's link swapped in while the
// save wrote, a new file's mode, never theirs nor their target's (the
// private file untouched).
TEST(EntriesAtName, AReplacedFileTakesItsOwnModeOrANewFilesNeverAnotherUsers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as other users";
    enum Stands { OwnFile, OthersFile, FifoSwappedIn, OthersLinkSwappedIn };
    const struct {
        const char* name;
        mode_t folderMode;
        Stands stands;
        mode_t before;   // the replaced file's
        mode_t mode;     // the saved file's
    } cases[] = {
        {"own file 0640", 0770, OwnFile, 0640, 0640},
        {"own file 0666 in a folder all may write", 0777, OwnFile, 0666, 0666},
        {"another member's file 0666 in a team's folder", 02770, OthersFile, 0666, 0664},
        {"another member's file 0660 in a team's folder", 0770, OthersFile, 0660, 0664},
        {"another user's file 0666 in a folder all may write", 0777, OthersFile, 0666, 0644},
        {"a FIFO 0666 swapped in", 0770, FifoSwappedIn, 0, 0644},
        {"a FIFO 0666 swapped in, folder all may write", 0777, FifoSwappedIn, 0, 0644},
        {"another's link to the private file swapped in", 02770, OthersLinkSwappedIn, 0, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folders f(c.folderMode);
        const QString at = f.team + QStringLiteral("/p.net");
        const QString waiting = f.team + QStringLiteral("/.waiting");   // swapped in by a rename, its owner kept
        switch (c.stands) {
        case OwnFile:
        case OthersFile:
            ASSERT_TRUE(writeBytes(at, "old"));
            ASSERT_EQ(::chown(N(at).constData(), c.stands == OwnFile ? kAnna : kBohdan, kTeam), 0);
            ASSERT_EQ(::chmod(N(at).constData(), c.before), 0);
            break;
        case FifoSwappedIn: ASSERT_TRUE(Plant(waiting, S_IFIFO, kBohdan)); break;
        case OthersLinkSwappedIn: ASSERT_TRUE(Plant(waiting, S_IFLNK, kBohdan, f.privateFile)); break;
        }
        const Entry privateBefore = Look(f.privateFile);
        const std::string said = AsAnna([&] {
            if (c.stands == FifoSwappedIn || c.stands == OthersLinkSwappedIn)
                SaveFileFaultHook = [&](const QString&) {
                    (void)::rename(N(waiting).constData(), N(at).constData());
                    return 0;
                };
            QString why;
            return ReplaceFileWhole(at, "anna", &why) ? std::string("y") : "n" + why.toStdString();
        });
        ASSERT_EQ(said, "y");
        const Entry saved = Look(at);
        EXPECT_EQ(saved.kind, mode_t(S_IFREG));
        EXPECT_EQ(saved.owner, kAnna);
        EXPECT_EQ(saved.bytes, "anna");
        EXPECT_EQ(saved.mode, c.mode) << QString::number(saved.mode, 8).toStdString();
        EXPECT_EQ(Look(f.privateFile), privateBefore);
    }
}

}  // namespace entriesatname
