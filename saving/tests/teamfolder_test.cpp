// A team's shared folder: members in their own primary groups, the team a
// supplementary group of each, the folder the team's (with the set-group-ID bit
// or without). Every member saves, one at a time; an open that cannot hold the
// folder touches nothing; a member who may no longer write holds nothing back;
// takers are served in the order they came.
#include "saving/saving.h"
#include "saving/tests/lockracers.h"
#include "testing/inchild.h"
#include "testing/testsupport.h"
#include "platform/promptsink.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::readBytes;

// Two members, each in a primary group of their own, and the team's group.
constexpr gid_t kTeam = 65520;
struct Member {
    uid_t uid;
    gid_t group;
};
constexpr Member kAnna{65521, 65521}, kBohdan{65522, 65522};

// A count the children of one test share (made before they are): each child
// takes its turn from it, in the order they come.
std::atomic<int>* SharedCount()
{
    void* at = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return at == MAP_FAILED ? nullptr : new (at) std::atomic<int>(0);
}

// Becomes member in a child process: its own group first, the team's beside it.
bool Become(const Member& m)
{
    const gid_t groups[] = {kTeam};
    return ::setgroups(1, groups) == 0 && ::setgid(m.group) == 0 && ::setuid(m.uid) == 0;
}

// A folder of the team's, mode given, in a top folder anyone may pass through.
QString TeamFolder(const QTemporaryDir& top, const char* name, mode_t mode, uid_t owner = 0)
{
    ::chmod(QFile::encodeName(top.path()).constData(), 0755);
    const QString dir = top.path() + QLatin1Char('/') + QLatin1String(name);
    const QByteArray d = QFile::encodeName(dir);
    if (::mkdir(d.constData(), 0700) != 0 || ::chown(d.constData(), owner, kTeam) != 0 ||
        ::chmod(d.constData(), mode) != 0)
        return {};
    return dir;
}

// The marker SaveByTurns makes for a save under way, in a folder every member
// may write beside the team's: empty when it cannot be made.
QByteArray OverlapMarker(const QTemporaryDir& top)
{
    const QByteArray marks = QFile::encodeName(top.path() + "/marks");
    if (::mkdir(marks.constData(), 0777) != 0 || ::chmod(marks.constData(), 0777) != 0)
        return {};
    return marks + "/a-save-is-inside";
}

// Waits for the folder's lock as a save does (a generous bound, so that a lock
// never had fails the test): Taken, else what the last try said.
FolderLock::Try Hold(FilesTogetherLock& hold, qint64 boundMs = 60000)
{
    QElapsedTimer watchdog;
    watchdog.start();
    FolderLock::Try got;
    while ((got = hold.TryAgain()) == FolderLock::Try::Held && watchdog.elapsed() < boundMs)
        ::usleep(500);
    return got;
}

// Saves the set n times, each save alone (a marker folder made at its first
// step and gone at its last tells an overlap): 'y', 'o' for an overlap, 'f' for
// a save refused or one that said anything, 't' for a lock never had.
char SaveByTurns(const std::vector<QString>& paths, const QByteArray& marker, int n)
{
    bool overlapped = false;
    FilesTogetherStepHook = [&](const QString& step, const QString& path) {
        if (step == "write" && path == paths[0] && ::mkdir(marker.constData(), 0700) != 0)
            overlapped = true;
        if (step == "clean")
            ::rmdir(marker.constData());
        return 0;
    };
    int failed = 0;
    for (int i = 0; i < n; ++i) {
        FilesTogetherLock hold(paths[0]);
        const FolderLock::Try got = Hold(hold);
        if (got == FolderLock::Try::Held)
            return 't';
        const QByteArray text = QByteArray::number(::getuid()) + " " + QByteArray::number(i);
        QString error, said;
        if (!ReplaceFilesTogether(paths, {text, text, text}, &error, &said) || !said.isEmpty()) {
            ++failed;
            std::fprintf(stderr, "uid %u save %d: %s | %s\n", unsigned(::getuid()), i, qPrintable(error),
                         qPrintable(said));
        }
    }
    return overlapped ? 'o' : failed ? 'f' : 'y';
}

}  // namespace

// Two members save one set by turns in the team's folder, with the
// set-group-ID bit and without (the ordinary team folder, where each member's
// files are made in the member's own group): both save every time, never two
// at once, and the lock file is the team's, open to it, whoever made it.
TEST(TeamFolder, MembersInTheirOwnGroupsSaveByTurns)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as two other users";
    for (const mode_t mode : {mode_t(0770), mode_t(02770), mode_t(0775)}) {
        SCOPED_TRACE(QString::number(mode, 8).toStdString());
        QTemporaryDir top(QDir::tempPath() + "/teamfolder-XXXXXX");
        const QString dir = TeamFolder(top, "team", mode);
        ASSERT_FALSE(dir.isEmpty());
        const std::vector<QString> paths{dir + "/s.csv", dir + "/s_Unit.csv", dir + "/s_Net.csv"};
        const QByteArray marker = OverlapMarker(top);
        ASSERT_FALSE(marker.isEmpty());
        std::atomic<int>* turn = SharedCount();
        ASSERT_NE(turn, nullptr);
        lockracers::Racers members(2, [&] {
            return Become(turn->fetch_add(1) == 0 ? kAnna : kBohdan) ? SaveByTurns(paths, marker, 20) : 'u';
        });
        EXPECT_EQ(members.Answers(), "yy");
        struct stat st {};
        ASSERT_EQ(::lstat(lockracers::LockFile(dir).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0660u);
        EXPECT_EQ(st.st_gid, kTeam);
        EXPECT_EQ(readBytes(paths[0]), readBytes(paths[2]));
        // Every file of the set is the team's, whoever saved it last.
        for (const QString& p : paths) {
            ASSERT_EQ(::lstat(QFile::encodeName(p).constData(), &st), 0);
            EXPECT_EQ(st.st_gid, kTeam) << p.toStdString();
        }
    }
}

namespace {

// The content of a regular file; of anything else (a FIFO, which a read would
// wait on, a folder), what it is.
QByteArray ReadEntry(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    if (S_ISDIR(st.st_mode))
        return "<folder>";
    if (!S_ISREG(st.st_mode))
        return "<not a file>";
    return readBytes(path);
}

// What the folder holds: each name with its size and content, for telling
// whether anything was touched.
std::map<std::string, QByteArray> Snapshot(const QString& dir)
{
    std::map<std::string, QByteArray> out;
    for (const QString& name : QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        out[name.toStdString()] = ReadEntry(dir + QLatin1Char('/') + name);
    return out;
}

// Runs what in a child process as member with umask (mask < 0: the one it
// has), and gives what it said (the whole of it; "u" where the child could not
// become the member).
std::string AsMemberSays(const Member& m, int mask, const std::function<std::string()>& what)
{
    return testsupport::InChildSays(
        [&] {
            if (mask >= 0)
                ::umask(mode_t(mask));
            return Become(m);
        },
        what);
}

// Runs what in a child process as member, and gives its answer (one
// character; 'u' where the child could not become the member).
char AsMember(const Member& m, const std::function<char()>& what)
{
    const std::string said = AsMemberSays(m, -1, [&] { return std::string(1, what()); });
    return said.empty() ? 'e' : said[0];
}

char RecoveryLetter(FilesTogetherRecovery r)
{
    switch (r) {
    case FilesTogetherRecovery::None: return '0';
    case FilesTogetherRecovery::AsItStands: return 'a';
    case FilesTogetherRecovery::StickyLeft: return 'k';
    case FilesTogetherRecovery::Foreign: return 'x';
    case FilesTogetherRecovery::NotWhole: return 'n';
    case FilesTogetherRecovery::Finished: return 'f';
    case FilesTogetherRecovery::Undone: return 'd';
    case FilesTogetherRecovery::Stuck: return 's';
    case FilesTogetherRecovery::Busy: return 'b';
    case FilesTogetherRecovery::Refused:
    case FilesTogetherRecovery::RefusedInPlace: return 'r';
    }
    return '?';
}

}  // namespace

// One member saves; the other opens the set meanwhile and cannot hold the
// folder (the lock file an earlier version left the saver's alone). At each
// step of the save, the open finishes, undoes, sets aside and clears nothing:
// it reads the set as it stands or waits. The save, let go on, says what it did,
// truly; killed there instead, it is settled by the next who holds the folder,
// and the set is whole with nothing kept as a stranger's file.
TEST(TeamFolder, AnOpenThatCannotHoldTheFolderTouchesNoSave)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as two other users";
    const struct {
        const char* step;
        int member;   // the member whose step it is; -1: the record
    } steps[] = {{"write", 0}, {"write", 2}, {"keep", 1}, {"record", -1}, {"finish", 0},
                 {"finish", 1}, {"finish", 2}, {"clean", -1}};
    for (const auto& at : steps) {
        for (const bool killed : {false, true}) {
            SCOPED_TRACE(std::string(at.step) + " " + std::to_string(at.member) + (killed ? " killed" : " let go on"));
            QTemporaryDir top(QDir::tempPath() + "/teamfolder-XXXXXX");
            const QString dir = TeamFolder(top, "team", 0770);
            ASSERT_FALSE(dir.isEmpty());
            const std::vector<QString> paths{dir + "/s.csv", dir + "/s_Unit.csv", dir + "/s_Net.csv"};
            const QStringList members{paths[0], paths[1], paths[2]};
            const QString record = dir + "/.s.csv.ovx-together";
            ASSERT_EQ(AsMember(kAnna, [&] { return ReplaceFilesTogether(paths, {"old", "old", "old"}) ? 'y' : 'n'; }),
                      'y');
            // Anna's save, stopped at the step until told to go on.
            int stopped[2], go[2];
            ASSERT_EQ(::pipe(stopped), 0);
            ASSERT_EQ(::pipe(go), 0);
            std::fflush(nullptr);
            const pid_t anna = ::fork();
            if (anna == 0) {
                if (!Become(kAnna))
                    std::_Exit(9);
                FilesTogetherStepHook = [&](const QString& step, const QString& path) {
                    if (step == at.step && path == (at.member < 0 ? record : paths[size_t(at.member)])) {
                        (void)!::write(stopped[1], "p", 1);
                        char c = 0;
                        (void)!::read(go[0], &c, 1);
                    }
                    return 0;
                };
                std::_Exit(ReplaceFilesTogether(paths, {"new!", "new!", "new!"}) ? 0 : 1);
            }
            char c = 0;
            ASSERT_EQ(::read(stopped[0], &c, 1), 1);
            // The lock file as an earlier version made it: Anna's alone.
            ASSERT_EQ(::chmod(lockracers::LockFile(dir).constData(), 0600), 0);
            const auto before = Snapshot(dir);
            const auto bohdanOpens = [&] {
                return AsMember(kBohdan, [&] {
                    QString detail;
                    return RecoveryLetter(RecoverFilesTogether(paths[0], &detail, members));
                });
            };
            const char first = bohdanOpens();
            EXPECT_TRUE(first == 'a' || first == 'n' || first == '0') << first;
            EXPECT_EQ(Snapshot(dir), before);
            int status = 0;
            if (!killed) {
                (void)!::write(go[1], "g", 1);
                ASSERT_EQ(::waitpid(anna, &status, 0), anna);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;   // "saved", and so it is
                for (const QString& p : paths)
                    EXPECT_EQ(readBytes(p), "new!") << p.toStdString();
            } else {
                ::kill(anna, SIGKILL);
                ASSERT_EQ(::waitpid(anna, &status, 0), anna);
                const auto cut = Snapshot(dir);
                const char again = bohdanOpens();
                EXPECT_TRUE(again == 'a' || again == 'n' || again == '0') << again;
                EXPECT_EQ(Snapshot(dir), cut);
                // Anna's next take puts her lock file right; then Bohdan holds the
                // folder and settles the save cut short.
                ASSERT_EQ(AsMember(kAnna, [&] {
                              FolderLock lock(dir);
                              return lock.TryTake() == FolderLock::Try::Taken ? 'y' : 'n';
                          }),
                          'y');
                const char settled = bohdanOpens();
                EXPECT_TRUE(settled == 'f' || settled == 'd' || settled == '0') << settled;
                const QByteArray whole = readBytes(paths[0]);
                EXPECT_TRUE(whole == "old" || whole == "new!") << whole.toStdString();
                for (const QString& p : paths)
                    EXPECT_EQ(readBytes(p), whole) << p.toStdString();
            }
            for (const auto& [name, bytes] : Snapshot(dir))
                EXPECT_EQ(name.find("ovx-undone"), std::string::npos) << name;
            ::close(stopped[0]);
            ::close(stopped[1]);
            ::close(go[0]);
            ::close(go[1]);
        }
    }
}

// The team's folder is changed so that its group may only read it (2775 to
// 2755), and a member, a mere reader now, holds a write lock on the lock file
// the team could open: the owner's saves all save, the lock file is put right
// (its owner's alone again), and an open is not told of another instance.
TEST(TeamFolder, AMemberWhoMayNoLongerWriteHoldsNothingBack)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as two other users";
    QTemporaryDir top(QDir::tempPath() + "/teamfolder-XXXXXX");
    const QString dir = TeamFolder(top, "team", 02775, kAnna.uid);
    ASSERT_FALSE(dir.isEmpty());
    const std::vector<QString> paths{dir + "/s.csv", dir + "/s_Unit.csv", dir + "/s_Net.csv"};
    ASSERT_EQ(AsMember(kAnna, [&] { return ReplaceFilesTogether(paths, {"0", "0", "0"}) ? 'y' : 'n'; }), 'y');
    struct stat st {};
    ASSERT_EQ(::lstat(lockracers::LockFile(dir).constData(), &st), 0);
    ASSERT_EQ(st.st_mode & 07777, 0660u);
    // Bohdan opens the lock file while he may, and holds a write lock on it.
    lockracers::Racers reader(1, [&] {
        if (!Become(kBohdan))
            return 'u';
        const int fd = ::open(lockracers::LockFile(dir).constData(), O_RDWR | O_CLOEXEC);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        return fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 'y' : 'n';
    });
    ASSERT_EQ(reader.Answers(), "y");
    ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 02755), 0);
    const char saved = AsMember(kAnna, [&] {
        for (int i = 0; i < 20; ++i) {
            FilesTogetherLock hold(paths[0]);
            if (Hold(hold, 20000) != FolderLock::Try::Taken)
                return 't';
            const QByteArray text = QByteArray::number(i);
            QString error, said;
            if (!ReplaceFilesTogether(paths, {text, text, text}, &error, &said) || !said.isEmpty()) {
                std::fprintf(stderr, "save %d: %s | %s\n", i, qPrintable(error), qPrintable(said));
                return 'f';
            }
        }
        QString detail;
        return RecoverFilesTogether(paths[0], &detail) == FilesTogetherRecovery::None ? 'y' : 'b';
    });
    EXPECT_EQ(saved, 'y');
    EXPECT_EQ(readBytes(paths[0]), "19");
    ASSERT_EQ(::lstat(lockracers::LockFile(dir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Bohdan cannot open it again.
    EXPECT_EQ(AsMember(kBohdan, [&] { return ::open(lockracers::LockFile(dir).constData(), O_RDWR | O_CLOEXEC) < 0 ? 'y' : 'n'; }),
              'y');
}

// Eight takers take the folder's lock back to back, each again as soon as it
// lets go: each is served within a few holders' turns of asking, counted in
// turns (the takes of others between its asking and its take), never in
// seconds.
TEST(TeamFolder, TakersAreServedInTheOrderTheyCame)
{
    const QString dir = testsupport::scratchDir() + "/fair";
    QDir().mkpath(dir);
    const QByteArray log = QFile::encodeName(dir + "/turns.log");
    ::unlink(log.constData());
    constexpr int kTakers = 8, kRounds = 25;
    std::atomic<int>* next = SharedCount();
    ASSERT_NE(next, nullptr);
    lockracers::Racers takers(kTakers, [&] {
        const int me = next->fetch_add(1);
        const int fd = ::open(log.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        const auto say = [fd, me](char what) {
            const char line[3] = {what, char('a' + me), '\n'};
            (void)!::write(fd, line, 3);
        };
        QElapsedTimer watchdog;
        watchdog.start();
        for (int i = 0; i < kRounds; ++i) {
            // Asked once its first try is answered (a process started but not
            // yet scheduled has not asked).
            FolderLock lock(dir);
            lock.TryTake();
            say('w');
            while (lock.TryTake() == FolderLock::Try::Held && watchdog.elapsed() < 120000)
                ::usleep(200);
            if (!lock.held())
                return 't';
            say('t');
            ::usleep(1000);   // a save's work
        }
        return 'y';
    });
    EXPECT_EQ(takers.Answers(), std::string(kTakers, 'y'));
    // Each taker's waits: the takes of others between its asking and its take.
    const QList<QByteArray> lines = readBytes(QFile::decodeName(log)).split('\n');
    std::map<char, int> takenSince;   // per waiting taker: others' takes since it asked
    std::map<char, bool> waiting;
    int longest = 0, takes = 0;
    for (const QByteArray& line : lines) {
        if (line.size() != 2)
            continue;
        const char who = line[1];
        if (line[0] == 'w') {
            waiting[who] = true;
            takenSince[who] = 0;
        } else {
            ++takes;
            for (auto& [other, n] : takenSince)
                if (other != who && waiting[other])
                    ++n;
            longest = std::max(longest, takenSince[who]);
            waiting[who] = false;
        }
    }
    EXPECT_EQ(takes, kTakers * kRounds);
    // In order, a taker waits for the seven others at most; a few more for
    // those that asked in the same instant.
    EXPECT_LE(longest, 2 * (kTakers - 1)) << "the longest wait, in others' turns";
    std::fprintf(stderr, "longest wait: %d turns\n", longest);
    if (qEnvironmentVariableIsSet("OVX_SHOW_TURNS"))
        std::fprintf(stderr, "%s\n", readBytes(QFile::decodeName(log)).replace('\n', ' ').constData());
}

namespace {

// The folder's owner who is not in the team's group: only a primary group of
// its own.
constexpr Member kOlena{65523, 65523};
bool BecomeOutsider(const Member& m)
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(m.group) == 0 && ::setuid(m.uid) == 0;
}

// A folder shared with the team by an ACL alone: root's, mode 0770, the team
// given reading, writing and entering, and the same for every file made there.
QString AclTeamFolder(const QTemporaryDir& top, const char* name)
{
    const QString dir = TeamFolder(top, name, 0770);
    if (dir.isEmpty() || ::chown(QFile::encodeName(dir).constData(), 0, 0) != 0)
        return {};
    const std::string team = std::to_string(kTeam);
    const std::string command = "setfacl -m g:" + team + ":rwx -d -m u::rwx,g::rwx,g:" + team + ":rwx,m::rwx,o::- '" +
                                dir.toStdString() + "'";
    return std::system(command.c_str()) == 0 ? dir : QString();
}

// One line per outcome: what a member's turn said.
std::string Line(const char* what, const QString& text)
{
    return std::string(what) + ": " + text.simplified().toStdString() + "\n";
}

// A member's turn: the set and the ".net" file opened for reading, then each
// saved twice ("read"/"set"/"net" and "ok" or the words of the refusal; the
// notices and the questions asked, "told").
std::string SaveByTurnsSays(const std::vector<QString>& set, const QString& net, const QByteArray& text)
{
    ClearPrompts();
    std::string out;
    for (const QString& p : {set[0], net})
        if (QFile::exists(p)) {
            QFile f(p);
            out += Line("read", f.open(QIODevice::ReadOnly) ? QStringLiteral("ok") : f.errorString());
        }
    for (int i = 0; i < 2; ++i) {
        QString error, notice;
        out += Line("set", ReplaceFilesTogether(set, {text, text, text}, &error, &notice) ? QStringLiteral("ok") : error);
        if (!notice.isEmpty())
            out += Line("told", notice);
        out += Line("net", ReplaceFileWhole(net, text, &error) ? QStringLiteral("ok") : error);
    }
    for (const PromptRequest& asked : AskedPrompts())
        out += Line("told", asked.text);
    return out;
}

}  // namespace

// A team's folder owned by someone outside the team (0770 and 0775, without the
// set-group-ID bit), its lock files made first by the owner or by a member:
// every member's save and open and the owner's can open them, all save by
// turns, and a second instance of the owner waits as any second comer does.
TEST(TeamFolder, AnOwnerOutsideTheGroupAndTheMembersSaveByTurns)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as other users";
    for (const mode_t mode : {mode_t(0770), mode_t(0775)}) {
        for (const bool ownerFirst : {true, false}) {
            SCOPED_TRACE(QString::number(mode, 8).toStdString() + (ownerFirst ? " owner first" : " member first"));
            QTemporaryDir top(QDir::tempPath() + "/teamfolder-XXXXXX");
            const QString dir = TeamFolder(top, "team", mode, kOlena.uid);
            ASSERT_FALSE(dir.isEmpty());
            const std::vector<QString> paths{dir + "/s.csv", dir + "/s_Unit.csv", dir + "/s_Net.csv"};
            const QByteArray marker = OverlapMarker(top);
            ASSERT_FALSE(marker.isEmpty());
            const auto firstSave = [&] {
                QString error;
                const bool ok = ReplaceFilesTogether(paths, {"0", "0", "0"}, &error);
                if (!ok)
                    std::fprintf(stderr, "first save: %s\n", qPrintable(error));
                return ok ? 'y' : 'n';
            };
            lockracers::Racers maker(1, [&] {
                return (ownerFirst ? BecomeOutsider(kOlena) : Become(kAnna)) ? firstSave() : 'u';
            });
            ASSERT_EQ(maker.Answers(), "y");
            std::atomic<int>* turn = SharedCount();
            ASSERT_NE(turn, nullptr);
            lockracers::Racers all(3, [&] {
                const int me = turn->fetch_add(1);
                const bool became = me == 0 ? BecomeOutsider(kOlena) : Become(me == 1 ? kAnna : kBohdan);
                return became ? SaveByTurns(paths, marker, 15) : 'u';
            });
            EXPECT_EQ(all.Answers(), "yyy");
            EXPECT_EQ(readBytes(paths[0]), readBytes(paths[2]));
            // Each opens the set with no word of a folder it cannot hold.
            for (const bool owner : {true, false}) {
                lockracers::Racers opener(1, [&] {
                    if (!(owner ? BecomeOutsider(kOlena) : Become(kBohdan)))
                        return 'u';
                    QString detail;
                    const FilesTogetherRecovery r = RecoverFilesTogether(paths[0], &detail);
                    if (r != FilesTogetherRecovery::None)
                        std::fprintf(stderr, "open: %s\n", qPrintable(detail));
                    return r == FilesTogetherRecovery::None ? 'y' : 'n';
                });
                EXPECT_EQ(opener.Answers(), "y") << (owner ? "the owner" : "a member");
            }
            // Two instances of the owner (and of a member): the second finds it held.
            for (const bool owner : {true, false}) {
                lockracers::Racers twice(1, [&] {
                    if (!(owner ? BecomeOutsider(kOlena) : Become(kAnna)))
                        return 'u';
                    FolderLock one(dir), two(dir);
                    if (one.TryTake() != FolderLock::Try::Taken)
                        return 'n';
                    const FolderLock::Try t = two.TryTake();
                    if (t == FolderLock::Try::CannotLock)
                        std::fprintf(stderr, "second instance: %s\n", qPrintable(two.reason()));
                    return t == FolderLock::Try::Held ? 'y' : 'c';
                });
                EXPECT_EQ(twice.Answers(), "y") << (owner ? "the owner" : "a member");
            }
            // Nobody outside the team and the owner can open the lock files.
            for (const QString& name : QDir(dir).entryList({".ovx-folder.lock*"}, QDir::Files | QDir::Hidden)) {
                const QByteArray at = QFile::encodeName(dir + "/" + name);
                lockracers::Racers stranger(1, [&] {
                    if (!BecomeOutsider(Member{65534, 65534}))
                        return 'u';
                    return ::open(at.constData(), O_RDONLY | O_CLOEXEC) < 0 ? 'y' : 'n';
                });
                EXPECT_EQ(stranger.Answers(), "y") << name.toStdString();
            }
        }
    }
}

// Two members share a folder (the team's group 0770, with the set-group-ID
// bit, or an ACL alone), one whose umask is 077 or 002, the other 002; each
// saves a set and a ".net" file by turns. A umask of 002, or the ACL, lets
// every member open and save; 077 is the member's choice, kept, but said once
// for the folder with the way to share, and the other member's refusal names
// the file, its owner, group and mode and what to ask.
TEST(TeamFolder, EveryUmaskSavesOrIsToldInWords)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as two other users";
    const struct {
        const char* name;
        mode_t mode;
        bool acl;
    } folders[] = {{"0770", 0770, false}, {"2770", 02770, false}, {"acl", 0770, true}};
    for (const auto& folder : folders) {
        for (const mode_t mask : {mode_t(002), mode_t(077)}) {
            SCOPED_TRACE(std::string(folder.name) + " umask " + std::to_string(mask));
            QTemporaryDir top(QDir::tempPath() + "/teamfolder-XXXXXX");
            const QString dir = folder.acl ? AclTeamFolder(top, "team") : TeamFolder(top, "team", folder.mode);
            ASSERT_FALSE(dir.isEmpty()) << "setfacl (the acl package) is needed";
            const std::vector<QString> set{dir + "/s.csv", dir + "/s_Unit.csv", dir + "/s_Net.csv"};
            const QString net = dir + "/p.net";
            const bool shutOut = mask == 077 && !folder.acl;
            const std::string bohdan = AsMemberSays(kBohdan, mask, [&] { return SaveByTurnsSays(set, net, "b"); });
            const std::string anna = AsMemberSays(kAnna, 002, [&] { return SaveByTurnsSays(set, net, "a"); });
            const std::string again = AsMemberSays(kBohdan, mask, [&] { return SaveByTurnsSays(set, net, "B"); });
            // Bohdan's own saves always save.
            for (const std::string& said : {bohdan, again})
                for (const char* what : {"set: ", "net: "})
                    for (size_t at = 0; (at = said.find(what, at)) != std::string::npos; ++at)
                        EXPECT_EQ(said.substr(at + 5, 3), "ok\n") << said;
            if (!shutOut) {
                EXPECT_EQ(anna, "read: ok\nread: ok\nset: ok\nnet: ok\nset: ok\nnet: ok\n");
                EXPECT_EQ(again, "read: ok\nread: ok\nset: ok\nnet: ok\nset: ok\nnet: ok\n");
                EXPECT_EQ(readBytes(set[2]), "B");
                EXPECT_EQ(readBytes(net), "B");
                continue;
            }
            // Told once for the folder, of the set's files and of the ".net"
            // file alike (whichever is made first), with the ways to share.
            size_t told = 0;
            for (size_t at = 0; (at = bohdan.find("told: ", at)) != std::string::npos; ++at)
                ++told;
            EXPECT_EQ(told, 1u) << bohdan;
            EXPECT_NE(bohdan.find("umask 002"), std::string::npos) << bohdan;
            EXPECT_NE(bohdan.find("setfacl -d -m g:"), std::string::npos) << bohdan;
            // Anna is refused in words: the file, its owner, group and mode, what to ask.
            const std::string owner = std::to_string(kBohdan.uid), team = std::to_string(kTeam);
            for (const char* what : {"read: ", "set: ", "net: "}) {
                const size_t at = anna.find(what);
                ASSERT_NE(at, std::string::npos) << what << anna;
                const std::string line = anna.substr(at, anna.find('\n', at) - at);
                EXPECT_NE(line, std::string(what) + "ok");
                if (std::string(what) == "read: ")
                    continue;   // the toolkit's own open, for the look alone
                EXPECT_NE(line.find(std::string(what) == "net: " ? "p.net" : "s.csv"), std::string::npos) << line;
                EXPECT_NE(line.find("власник — " + owner), std::string::npos) << line;
                EXPECT_NE(line.find("група — " + team), std::string::npos) << line;
                EXPECT_NE(line.find("rw------- (0600)"), std::string::npos) << line;
                EXPECT_NE(line.find("Попросіть власника (" + owner + ") дати групі " + team + " право читати й писати"),
                          std::string::npos)
                    << line;
            }
            EXPECT_EQ(readBytes(set[0]), "B");
            if (HasFailure())
                std::fprintf(stderr, "%s", (bohdan + anna + again).c_str());
        }
    }
}

// The folder's group and mode change while four members save, each member in
// both groups, so that each may write the folder at every moment: no save is
// refused for a reader of a lock file, for there is none (a holder that may have
// lost the right to write is passed, as a reader is: two saves may then overlap
// while the folder changes, and the later is refused in words that say so),
// and the set is whole at the end.
TEST(TeamFolder, AFolderWhoseGroupAndModeChangeWhileMembersSaveRefusesNoSave)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as other users";
    constexpr gid_t kOtherTeam = 65519;
    const Member crew[] = {kAnna, kBohdan, {65524, 65524}, {65525, 65525}};
    QTemporaryDir top(QDir::tempPath() + "/teamfolder-XXXXXX");
    const QString dir = TeamFolder(top, "team", 02770);
    ASSERT_FALSE(dir.isEmpty());
    const std::vector<QString> paths{dir + "/s.csv", dir + "/s_Unit.csv", dir + "/s_Net.csv"};
    std::atomic<int>* turn = SharedCount();
    ASSERT_NE(turn, nullptr);
    std::fflush(nullptr);
    const pid_t changer = ::fork();   // changes the folder until it is ended
    ASSERT_GE(changer, 0);
    if (changer == 0) {
        const QByteArray d = QFile::encodeName(dir);
        const mode_t modes[] = {0770, 02775, 0775, 02770};
        for (int i = 0;; ++i) {
            (void)::chown(d.constData(), uid_t(-1), i % 2 ? kOtherTeam : kTeam);
            (void)::chmod(d.constData(), modes[i % 4]);
            ::usleep(300);
        }
    }
    std::string answers;
    {
        lockracers::Racers members(4, [&] {
            const Member m = crew[turn->fetch_add(1)];
            const gid_t groups[] = {kTeam, kOtherTeam};
            if (::setgroups(2, groups) != 0 || ::setgid(m.group) != 0 || ::setuid(m.uid) != 0)
                return 'u';
            int refused = 0;
            for (int i = 0; i < 15; ++i) {
                FilesTogetherLock hold(paths[0]);
                if (Hold(hold) == FolderLock::Try::Held)
                    return 't';
                const QByteArray text = QByteArray::number(::getuid()) + " " + QByteArray::number(i);
                QString error;
                if (ReplaceFilesTogether(paths, {text, text, text}, &error))
                    continue;
                ++refused;
                std::fprintf(stderr, "uid %u save %d: %s\n", unsigned(::getuid()), i, qPrintable(error));
                if (error.contains(QStringLiteral("може лише читати")))   // a reader blamed
                    return 'r';
            }
            std::fprintf(stderr, "uid %u: %d of 15 refused\n", unsigned(::getuid()), refused);
            return 'y';
        });
        answers = members.Answers();
    }
    ::kill(changer, SIGKILL);
    ::waitpid(changer, nullptr, 0);
    EXPECT_EQ(answers, "yyyy");
    // Settled by the next open; every member the same.
    QString detail;
    RecoverFilesTogether(paths[0], &detail);
    EXPECT_EQ(readBytes(paths[0]), readBytes(paths[2]));
}

// A member's save killed at each step before its record is in place, then
// another member's open and save: nothing of it is told as a stranger's file,
// no ".ovx-undone" file is left, and the set is whole. One cut in the middle
// of a new file's writing too (its first bytes alone, owner-only).
TEST(TeamFolder, AMembersSaveKilledBeforeItsRecordIsClearedByAnother)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as two other users";
    const struct {
        const char* step;
        int member;      // -1: the record
        bool halfWrite;  // a new file's first bytes written (the record's draft
                         // written whole), then the kill
    } steps[] = {{"write", 0, false}, {"write", 1, false}, {"write", 2, false}, {"write", 1, true},
                 {"keep", 0, false},  {"keep", 2, false},  {"record", -1, false}, {"record", -1, true}};
    for (const mode_t mode : {mode_t(0770), mode_t(02770)}) {
        for (const auto& at : steps) {
            SCOPED_TRACE(QString::number(mode, 8).toStdString() + " " + at.step + " " + std::to_string(at.member) +
                         (at.halfWrite ? " half-written" : ""));
            QTemporaryDir top(QDir::tempPath() + "/teamfolder-XXXXXX");
            const QString dir = TeamFolder(top, "team", mode);
            ASSERT_FALSE(dir.isEmpty());
            const std::vector<QString> paths{dir + "/s.csv", dir + "/s_Unit.csv", dir + "/s_Net.csv"};
            const QStringList members{paths[0], paths[1], paths[2]};
            const QString record = dir + "/.s.csv.ovx-together";
            ASSERT_EQ(AsMember(kAnna, [&] { return ReplaceFilesTogether(paths, {"old", "old", "old"}) ? 'y' : 'n'; }),
                      'y');
            // Bohdan's save, killed at the step.
            const int status = testsupport::InChildEnds([] { return Become(kBohdan); }, [&] {
                FilesTogetherStepHook = [&](const QString& step, const QString& path) {
                    if (step == at.step && path == (at.member < 0 ? record : paths[size_t(at.member)])) {
                        if (at.halfWrite) {
                            // As the save writes it: owner-only, the team's;
                            // a draft given its mode (umask 002) once whole.
                            const QByteArray hidden = QFile::encodeName(
                                at.member < 0 ? record + ".new"
                                              : dir + "/." + QFileInfo(path).fileName() + ".ovx-new");
                            const int fd = ::open(hidden.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
                            (void)!::fchown(fd, uid_t(-1), kTeam);
                            (void)!::write(fd, "ne", 2);
                            if (at.member < 0)
                                (void)!::fchmod(fd, 0664);
                        }
                        ::raise(SIGKILL);
                    }
                    return 0;
                };
                return ReplaceFilesTogether(paths, {"new!", "new!", "new!"});
            });
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            // Anna opens (nothing to settle), saves, and opens again.
            const std::string anna = AsMemberSays(kAnna, 002, [&] {
                std::string out;
                QString detail, error, notice;
                out += RecoveryLetter(RecoverFilesTogether(paths[0], &detail, members));
                out += ReplaceFilesTogether(paths, {"anna", "anna", "anna"}, &error, &notice) ? 'y' : 'n';
                out += RecoveryLetter(RecoverFilesTogether(paths[0], &detail, members));
                return out + error.simplified().toStdString() + notice.simplified().toStdString();
            });
            EXPECT_EQ(anna, "0y0");
            for (const QString& p : paths)
                EXPECT_EQ(readBytes(p), "anna") << p.toStdString();
            for (const auto& [name, bytes] : Snapshot(dir)) {
                EXPECT_EQ(name.find("ovx-undone"), std::string::npos) << name;
                EXPECT_EQ(name.find("ovx-new"), std::string::npos) << name;
                EXPECT_EQ(name.find("ovx-together"), std::string::npos) << name;
            }
        }
    }
}

namespace {

// Two more members, and the folder's owner among them (Dmytro): in a sticky
// folder only a file's owner and the folder's owner may rename or remove it.
constexpr Member kVira{65523, 65523}, kDmytro{65524, 65524};

// A member's turn in a sticky folder: an open, then a save of the member's own
// content; what the save answered (the whole refusal, when refused).
struct Turn {
    char opened = '?';
    bool saved = false;
    std::string said;
};
Turn TakeTurn(const Member& m, const std::vector<QString>& paths, const QByteArray& text)
{
    const std::string out = AsMemberSays(m, 002, [&] {
        QString detail, error, notice;
        const char opened = RecoveryLetter(
            RecoverFilesTogether(paths[0], &detail, {paths[0], paths[1], paths[2]}));
        const bool saved = ReplaceFilesTogether(paths, {text, text, text}, &error, &notice);
        return std::string(1, opened) + (saved ? 'y' : 'n') + error.simplified().toStdString();
    });
    Turn t;
    t.opened = out.empty() ? 'e' : out[0];
    t.saved = out.size() > 1 && out[1] == 'y';
    t.said = out.size() > 2 ? out.substr(2) : std::string();
    return t;
}

}  // namespace

// A sticky team folder (3770, owned by Dmytro, a member): Anna's set, and four
// members each opening and saving it in turn after a save killed at each of
// its steps (Anna's, the files' owner, or Dmytro's, the folder's), or after
// Bohdan left a plain file or a folder at one of the set's hidden names. Each
// save either saves, or is refused before it changes anything in words that
// name the sticky bit and whose file stands in the way (or the folder left at a
// hidden name); the set is whole after each turn of the files' owner or the
// folder's; and nothing is left that stops the folder owner's next save.
TEST(TeamFolder, ASaveInAStickyFolderSavesOrNamesWhoseFileStandsInTheWay)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as other users";
    const struct {
        const char* step;   // the step the save is killed at; nullptr: none
        int member;         // the member whose step it is; -1: the record
        bool byAnna;        // Anna's save killed, else Dmytro's
        const char* planted;   // Bohdan's plain file (or, ending in '/', folder) at this hidden name
    } cases[] = {
        {"write", 0, true, nullptr},   {"write", 2, true, nullptr},    {"keep", 1, true, nullptr},
        {"record", -1, true, nullptr}, {"finish", 0, true, nullptr},   {"finish", 1, true, nullptr},
        {"finish", 2, true, nullptr},  {"clean", -1, true, nullptr},   {"write", 1, false, nullptr},
        {"record", -1, false, nullptr}, {"finish", 1, false, nullptr}, {"clean", -1, false, nullptr},
        {nullptr, 0, false, ".s_Unit.csv.ovx-new"},  {nullptr, 0, false, ".s_Net.csv.ovx-old"},
        {nullptr, 0, false, ".s.csv.ovx-together.new"}, {nullptr, 0, false, ".s_Unit.csv.ovx-old/"},
    };
    const Member turns[] = {kAnna, kBohdan, kVira, kDmytro};
    const char* names[] = {"anna", "bohdan", "vira", "dmytro"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step ? std::string(c.step) + " " + std::to_string(c.member) + (c.byAnna ? " anna" : " dmytro")
                            : std::string("planted ") + c.planted);
        QTemporaryDir top(QDir::tempPath() + "/teamfolder-XXXXXX");
        const QString dir = TeamFolder(top, "team", 03770, kDmytro.uid);
        ASSERT_FALSE(dir.isEmpty());
        const std::vector<QString> paths{dir + "/s.csv", dir + "/s_Unit.csv", dir + "/s_Net.csv"};
        const QString record = dir + "/.s.csv.ovx-together";
        ASSERT_TRUE(TakeTurn(kAnna, paths, "old").saved);
        if (c.step) {
            const Member killed = c.byAnna ? kAnna : kDmytro;
            const auto become = [&] {
                ::umask(002);
                return Become(killed);
            };
            const int status = testsupport::InChildEnds(become, [&] {
                FilesTogetherStepHook = [&](const QString& step, const QString& path) {
                    if (step == c.step && path == (c.member < 0 ? record : paths[size_t(c.member)]))
                        ::raise(SIGKILL);
                    return 0;
                };
                return ReplaceFilesTogether(paths, {"cut!", "cut!", "cut!"});
            });
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        } else {
            const QString at = dir + "/" + QString::fromLatin1(c.planted);
            ASSERT_EQ(AsMember(kBohdan, [&] {
                          ::umask(002);
                          if (at.endsWith('/'))
                              return ::mkdir(QFile::encodeName(at).constData(), 0770) == 0 ? 'y' : 'n';
                          return testsupport::writeBytes(at, "bohdan's") ? 'y' : 'n';
                      }),
                      'y');
        }
        // Each member opens and saves in turn; then the folder's owner again.
        for (int round = 0; round < 2; ++round) {
            for (size_t i = 0; i < 4; ++i) {
                SCOPED_TRACE(std::string(names[i]) + " round " + std::to_string(round));
                const auto before = Snapshot(dir);
                const Turn t = TakeTurn(turns[i], paths, QByteArray(names[i]));
                if (t.saved) {
                    for (const QString& p : paths)
                        EXPECT_EQ(readBytes(p), QByteArray(names[i])) << p.toStdString();
                    continue;
                }
                // Refused in words that name what stands in the way and whose it is.
                const bool sticky = t.said.find("sticky") != std::string::npos &&
                                    (t.said.find(std::to_string(kAnna.uid)) != std::string::npos ||
                                     t.said.find(std::to_string(kBohdan.uid)) != std::string::npos ||
                                     t.said.find(std::to_string(kDmytro.uid)) != std::string::npos);
                const bool folderNamed = c.planted && QByteArray(c.planted).endsWith('/') &&
                                         t.said.find(".s_Unit.csv.ovx-old") != std::string::npos &&
                                         t.said.find(std::to_string(kBohdan.uid)) != std::string::npos;
                EXPECT_TRUE(sticky || folderNamed) << t.said;
                EXPECT_EQ(t.said.find("chmod g+rw"), std::string::npos) << t.said;
                // The files' owner (Anna, before Dmytro saved) and the folder's are
                // refused only for what another left; the others always.
                if (i == 3)
                    EXPECT_TRUE(folderNamed) << t.said;
                if (t.opened != 's' && t.opened != 'f' && t.opened != 'd') {
                    // A refused save changed nothing.
                    EXPECT_EQ(Snapshot(dir), before);
                }
            }
            if (c.planted && QByteArray(c.planted).endsWith('/') && round == 0) {   // Bohdan takes his folder away
                ASSERT_EQ(AsMember(kBohdan, [&] {
                              const QString at = dir + "/" + QString::fromLatin1(c.planted);
                              return ::rmdir(QFile::encodeName(at).constData()) == 0 ? 'y' : 'n';
                          }),
                          'y');
            }
        }
        // The folder's owner saved last: the set is whole, and nothing is left.
        EXPECT_TRUE(TakeTurn(kDmytro, paths, "last").saved);
        for (const QString& p : paths)
            EXPECT_EQ(readBytes(p), "last") << p.toStdString();
        for (const auto& [name, bytes] : Snapshot(dir)) {
            EXPECT_EQ(name.find("ovx-new"), std::string::npos) << name;
            EXPECT_EQ(name.find("ovx-old"), std::string::npos) << name;
            EXPECT_EQ(name.find("ovx-together"), std::string::npos) << name;
        }
    }
}

// A folder or a FIFO at a name a save uses in a team's folder (0770): in a
// member's place, at its new or kept name, left there by Bohdan before Anna's
// save, or put at a kept name in the middle of it (after its looks, before its
// moves). Before: a folder (or anything in a place) is named with its owner
// and nothing is changed; a FIFO at a hidden name is kept aside under a visible
// name and told, and the set saved. In the middle: the save fails, and its turn-back moves back only
// what it moved itself: the member's file stays in its place, the entry stays
// where it was put. Once the entry is gone, the next save saves.
TEST(TeamFolder, AFolderOrFifoAtANameTheSaveUsesIsNamedAndNeverMovedIn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as two other users";
    const struct {
        const char* name;   // in the team's folder
        bool folder;        // else a FIFO
        const char* step;   // put there at this step of Anna's save (nullptr: by Bohdan, before)
        int member;
        char saved;         // 'y' saved, 'n' refused before any change, 'f' failed in its moves
    } cases[] = {
        {".s_Unit.csv.ovx-old", true, nullptr, 0, 'n'},   {".s_Net.csv.ovx-new", true, nullptr, 0, 'n'},
        {"s_Unit.csv", true, nullptr, 0, 'n'},            {"s_Net.csv", false, nullptr, 0, 'n'},
        {".s_Unit.csv.ovx-old", false, nullptr, 0, 'y'},  {".s.csv.ovx-together.new", true, nullptr, 0, 'n'},
        {".s_Unit.csv.ovx-old", true, "record", -1, 'f'},
        {".s_Unit.csv.ovx-old", false, "finish", 1, 'f'}, {".s_Net.csv.ovx-old", true, "finish", 2, 'f'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.folder ? " folder" : " fifo") + (c.step ? " at " : " before") +
                     (c.step ? c.step : ""));
        QTemporaryDir top(QDir::tempPath() + "/teamfolder-XXXXXX");
        const QString dir = TeamFolder(top, "team", 0770);
        ASSERT_FALSE(dir.isEmpty());
        const std::vector<QString> paths{dir + "/s.csv", dir + "/s_Unit.csv", dir + "/s_Net.csv"};
        const QString record = dir + "/.s.csv.ovx-together";
        const QString at = dir + "/" + QString::fromLatin1(c.name);
        const QByteArray atNative = QFile::encodeName(at);
        const auto plant = [&] {
            if (QFileInfo(at).exists())   // a member's place: its file goes first
                ::unlink(atNative.constData());
            return (c.folder ? ::mkdir(atNative.constData(), 0770) : ::mkfifo(atNative.constData(), 0660)) == 0;
        };
        ASSERT_EQ(AsMember(kAnna, [&] { return ReplaceFilesTogether(paths, {"old", "old", "old"}) ? 'y' : 'n'; }), 'y');
        if (!c.step)
            ASSERT_EQ(AsMember(kBohdan, [&] { return plant() ? 'y' : 'n'; }), 'y');
        const auto before = Snapshot(dir);
        const std::string anna = AsMemberSays(kAnna, 002, [&] {
            FilesTogetherStepHook = [&](const QString& step, const QString& path) {
                if (c.step && step == c.step && path == (c.member < 0 ? record : paths[size_t(c.member)]))
                    plant();
                return 0;
            };
            QString error, notice;
            const bool saved = ReplaceFilesTogether(paths, {"anna", "anna", "anna"}, &error, &notice);
            FilesTogetherStepHook = nullptr;
            return std::string(1, saved ? 'y' : 'n') + error.simplified().toStdString() + "|" +
                   notice.simplified().toStdString();
        });
        ASSERT_FALSE(anna.empty());
        const char saved = anna[0] == 'y' ? 'y' : c.step ? 'f' : 'n';
        EXPECT_EQ(saved, c.saved) << anna;
        if (c.saved == 'y') {
            EXPECT_NE(anna.find("ovx-undone"), std::string::npos) << anna;   // the FIFO kept aside, told
            EXPECT_NE(anna.find("FIFO"), std::string::npos) << anna;         // as what it is
        }
        if (c.saved == 'n') {
            EXPECT_EQ(Snapshot(dir), before);   // nothing changed
            EXPECT_NE(anna.find(c.name), std::string::npos) << anna;
            EXPECT_NE(anna.find(std::to_string(kBohdan.uid)), std::string::npos) << anna;   // its owner
        }
        // The entry was never moved into a member's place, nor a member's file
        // out of it: every member holds the old content or the new.
        const QByteArray whole = ReadEntry(paths[0]);
        for (const QString& p : paths) {
            if (p == at)
                continue;
            struct stat st {};
            EXPECT_EQ(::lstat(QFile::encodeName(p).constData(), &st), 0) << p.toStdString();
            EXPECT_TRUE(S_ISREG(st.st_mode)) << p.toStdString();
            EXPECT_EQ(ReadEntry(p), c.saved == 'y' ? QByteArray("anna") : QByteArray("old")) << p.toStdString();
        }
        if (c.saved != 'y') {
            struct stat st {};
            EXPECT_EQ(::lstat(atNative.constData(), &st), 0);
            EXPECT_EQ(c.folder, S_ISDIR(st.st_mode));
        }
        for (const auto& [name, bytes] : Snapshot(dir))
            if (name.find("ovx-undone") != std::string::npos)
                EXPECT_NE(bytes, "old") << name;   // no member's file taken out of its place
        if (HasFailure())
            continue;
        // The entry gone (a place's file back), the next save saves.
        if (c.folder)
            ::rmdir(atNative.constData());
        else
            ::unlink(atNative.constData());
        if (!QFileInfo(at).fileName().startsWith('.'))
            ASSERT_TRUE(testsupport::writeBytes(at, "old"));
        QString detail;
        EXPECT_EQ(AsMember(kBohdan, [&] {
                      QString error, notice;
                      RecoverFilesTogether(paths[0], &detail);
                      return ReplaceFilesTogether(paths, {"next", "next", "next"}, &error, &notice) ? 'y' : 'n';
                  }),
                  'y');
        for (const QString& p : paths)
            EXPECT_EQ(ReadEntry(p), "next") << p.toStdString();
    }
}

// The team's folder given another group (the team now only passes through and
// reads), its lock file made since for that group: a member's save is refused
// in words that name the folder, its group and mode, never the lock file's
// mode (which the member could not have changed anything by).
TEST(TeamFolder, AFolderThatShutsAMemberOutIsNamedNotItsLockFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as another user";
    constexpr gid_t kRegrouped = 65519;   // a group no member is in
    QTemporaryDir top(QDir::tempPath() + "/teamfolder-XXXXXX");
    const QString dir = TeamFolder(top, "team", 02775);
    ASSERT_FALSE(dir.isEmpty());
    ASSERT_EQ(::chown(QFile::encodeName(dir).constData(), 0, kRegrouped), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 02775), 0);
    ASSERT_TRUE(testsupport::writeBytes(QFile::decodeName(lockracers::LockFile(dir)), {}));
    ASSERT_EQ(::chown(lockracers::LockFile(dir).constData(), 0, kRegrouped), 0);
    ASSERT_EQ(::chmod(lockracers::LockFile(dir).constData(), 0660), 0);
    const std::vector<QString> paths{dir + "/s.csv", dir + "/s_Unit.csv", dir + "/s_Net.csv"};
    const std::string said = AsMemberSays(kAnna, 002, [&] {
        QString error;
        return ReplaceFilesTogether(paths, {"a", "a", "a"}, &error) ? std::string("saved") : error.toStdString();
    });
    EXPECT_NE(said.find(("у теці " + dir).toStdString()), std::string::npos) << said;
    EXPECT_EQ(said.find(".ovx-folder.lock вам не можна"), std::string::npos) << said;
    EXPECT_EQ(said.find("chmod g+rw)"), std::string::npos) << said;
}

// A project file saved whole in a sticky team folder: its owner and the
// folder's save it; another member is refused, before anything is written, in
// words that name the sticky bit and the file's owner, and nothing is left.
TEST(TeamFolder, AFileSavedWholeInAStickyFolderIsItsOwnersAndTheFoldersOwners)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as other users";
    QTemporaryDir top(QDir::tempPath() + "/teamfolder-XXXXXX");
    const QString dir = TeamFolder(top, "team", 03770, kDmytro.uid);
    ASSERT_FALSE(dir.isEmpty());
    const QString net = dir + "/p.net";
    const auto save = [&](const Member& m, const QByteArray& text) {
        return AsMemberSays(m, 002, [&] {
            QString error;
            return ReplaceFileWhole(net, text, &error) ? std::string("y") : "n" + error.simplified().toStdString();
        });
    };
    EXPECT_EQ(save(kAnna, "anna"), "y");
    const auto before = Snapshot(dir);
    const std::string bohdan = save(kBohdan, "bohdan");
    EXPECT_NE(bohdan.find("sticky"), std::string::npos) << bohdan;
    EXPECT_NE(bohdan.find(std::to_string(kAnna.uid)), std::string::npos) << bohdan;
    EXPECT_EQ(Snapshot(dir), before);
    EXPECT_EQ(save(kDmytro, "dmytro"), "y");
    EXPECT_EQ(ReadEntry(net), "dmytro");
}

// Another member's plain file that no one else may read (0600, 0000) at the
// record's name or the lock's second name in a team's folder (0770): it holds
// no one back. Each member saves, again and again; a file at the record's
// name is set aside and said where, one at the lock's name is passed over.
TEST(TeamFolder, AnotherMembersUnreadableFileAtTheRecordOrLockNameHoldsNoOneBack)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as other users";
    const struct {
        const char* name;
        mode_t mode;
        bool toldAside;   // the save's notice names where it went
    } cases[] = {
        {".s.csv.ovx-together", 0600, true},
        {".s.csv.ovx-together", 0000, true},
        {".ovx-folder.lock-2", 0600, false},
        {".ovx-folder.lock-2", 0000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.mode));
        QTemporaryDir top(QDir::tempPath() + "/teamfolder-XXXXXX");
        const QString dir = TeamFolder(top, "team", 0770);
        ASSERT_FALSE(dir.isEmpty());
        const std::vector<QString> paths{dir + "/s.csv", dir + "/s_Unit.csv", dir + "/s_Net.csv"};
        ASSERT_EQ(AsMember(kAnna, [&] { return ReplaceFilesTogether(paths, {"old", "old", "old"}) ? 'y' : 'n'; }), 'y');
        const QByteArray at = QFile::encodeName(dir + "/" + QString::fromLatin1(c.name));
        ASSERT_EQ(AsMember(kBohdan, [&] {
                      const int fd = ::open(at.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
                      const bool made = fd >= 0 && ::write(fd, "bohdan's", 8) == 8 && ::fchmod(fd, c.mode) == 0;
                      if (fd >= 0)
                          ::close(fd);
                      return made ? 'y' : 'n';
                  }),
                  'y');
        for (const Member& m : {kAnna, kVira, kAnna}) {
            const QByteArray text = QByteArray::number(m.uid);
            const std::string said = AsMemberSays(m, 002, [&] {
                QString error, notice;
                const bool saved = ReplaceFilesTogether(paths, {text, text, text}, &error, &notice);
                return (saved ? "y" : "n") + error.toStdString() + "|" + notice.toStdString();
            });
            ASSERT_FALSE(said.empty());
            EXPECT_EQ(said[0], 'y') << said;
            EXPECT_EQ(said.find("chmod g+r"), std::string::npos) << said;
            for (const QString& p : paths)
                EXPECT_EQ(ReadEntry(p), text) << p.toStdString();
        }
        bool aside = false;
        for (const auto& [name, bytes] : Snapshot(dir))
            aside = aside || (name != c.name && bytes == "bohdan's");
        EXPECT_EQ(aside, c.toldAside);   // set aside whole, never removed
    }
}

// Another member's entry (a plain file, a FIFO, a folder) at a hidden name
// the set's save uses, in a sticky team folder (3770, Dmytro's): a save of
// Anna's is refused in words that name its owner and the command that takes
// it away; that member runs the command as the words give it, and the set's
// owner and the folder's save again.
TEST(TeamFolder, AStickyFoldersLeftoverGoesByTheCommandItsWordsGive)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as other users";
    const struct {
        const char* name;
        char kind;   // 'f' file, 'p' FIFO, 'd' folder
    } cases[] = {
        {".s_Unit.csv.ovx-new", 'f'}, {".s_Unit.csv.ovx-new", 'p'}, {".s_Net.csv.ovx-old", 'd'},
        {".s.csv.ovx-together.new", 'p'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.kind);
        QTemporaryDir top(QDir::tempPath() + "/teamfolder-XXXXXX");
        const QString dir = TeamFolder(top, "team", 03770, kDmytro.uid);
        ASSERT_FALSE(dir.isEmpty());
        const std::vector<QString> paths{dir + "/s.csv", dir + "/s_Unit.csv", dir + "/s_Net.csv"};
        ASSERT_EQ(AsMember(kAnna, [&] { return ReplaceFilesTogether(paths, {"old", "old", "old"}) ? 'y' : 'n'; }), 'y');
        const QByteArray at = QFile::encodeName(dir + "/" + QString::fromLatin1(c.name));
        ASSERT_EQ(AsMember(kBohdan, [&] {
                      ::umask(002);
                      const bool made = c.kind == 'd' ? ::mkdir(at.constData(), 0770) == 0
                                        : c.kind == 'p' ? ::mkfifo(at.constData(), 0660) == 0
                                                        : testsupport::writeBytes(QFile::decodeName(at), "bohdan's");
                      return made ? 'y' : 'n';
                  }),
                  'y');
        const std::string said = AsMemberSays(kAnna, 002, [&] {
            QString error;
            return ReplaceFilesTogether(paths, {"anna", "anna", "anna"}, &error) ? std::string("saved")
                                                                                 : error.toStdString();
        });
        ASSERT_NE(said, "saved");
        EXPECT_NE(said.find(std::to_string(kBohdan.uid)), std::string::npos) << said;
        EXPECT_EQ(said.find("відкрити або зберегти набір"), std::string::npos) << said;   // no step that fails
        // The command the words give, run by the entry's owner.
        const size_t from = said.find("(rm ");
        ASSERT_NE(from, std::string::npos) << said;
        const std::string command = said.substr(from + 1, said.find(')', from) - from - 1);
        EXPECT_EQ(AsMember(kBohdan, [&] { return std::system(command.c_str()) == 0 ? 'y' : 'n'; }), 'y') << command;
        // The files' owner and the folder's: the two a sticky folder lets save them.
        for (const Member& m : {kAnna, kDmytro}) {
            const QByteArray text = QByteArray::number(m.uid);
            EXPECT_EQ(AsMember(m, [&] { return ReplaceFilesTogether(paths, {text, text, text}) ? 'y' : 'n'; }), 'y');
            EXPECT_EQ(ReadEntry(paths[1]), text);
        }
    }
}

// A symbolic link of Bohdan's in the place of one of the set's files: Anna's
// save is refused before anything changes, in words that name the link, as a
// link, and its owner, and the place once.
TEST(TeamFolder, ALinkInAMembersPlaceIsNamedWithItsOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as other users";
    QTemporaryDir top(QDir::tempPath() + "/teamfolder-XXXXXX");
    const QString dir = TeamFolder(top, "team", 0770);
    ASSERT_FALSE(dir.isEmpty());
    const std::vector<QString> paths{dir + "/s.csv", dir + "/s_Unit.csv", dir + "/s_Net.csv"};
    ASSERT_EQ(AsMember(kAnna, [&] { return ReplaceFilesTogether(paths, {"old", "old", "old"}) ? 'y' : 'n'; }), 'y');
    const QByteArray place = QFile::encodeName(paths[1]);
    ASSERT_EQ(AsMember(kBohdan, [&] {
                  return ::unlink(place.constData()) == 0 && ::symlink("s.csv", place.constData()) == 0 ? 'y' : 'n';
              }),
              'y');
    const auto before = Snapshot(dir);
    const std::string said = AsMemberSays(kAnna, 002, [&] {
        QString error;
        return ReplaceFilesTogether(paths, {"anna", "anna", "anna"}, &error) ? std::string("saved") : error.toStdString();
    });
    EXPECT_NE(said.find("символьне посилання"), std::string::npos) << said;
    EXPECT_NE(said.find(std::to_string(kBohdan.uid)), std::string::npos) << said;
    const std::string placeText = paths[1].toStdString();
    const size_t first = said.find(placeText);
    ASSERT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find(placeText, first + 1), std::string::npos) << said;   // once
    EXPECT_EQ(Snapshot(dir), before);
}

// A sticky team folder (3770, Dmytro's) and Anna's set in it: Bohdan's save
// is refused only over a file it would have to replace. Saving the very
// content that stands there replaces nothing and is saved; changing one file
// of Anna's is refused over that file alone, never over one whose content
// stays.
TEST(TeamFolder, AStickyFolderRefusesOnlyWhatTheSaveWouldReplace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as other users";
    const struct {
        const char* what;
        std::vector<QByteArray> bytes;
        bool saved;
    } cases[] = {
        {"the same content", {"s", "unit", "net"}, true},
        {"the units changed", {"s", "units of bohdan", "net"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir top(QDir::tempPath() + "/teamfolder-XXXXXX");
        const QString dir = TeamFolder(top, "team", 03770, kDmytro.uid);
        ASSERT_FALSE(dir.isEmpty());
        const std::vector<QString> paths{dir + "/s.csv", dir + "/s_Unit.csv", dir + "/s_Net.csv"};
        ASSERT_EQ(AsMember(kAnna, [&] { return ReplaceFilesTogether(paths, {"s", "unit", "net"}) ? 'y' : 'n'; }), 'y');
        const auto before = Snapshot(dir);
        const std::string said = AsMemberSays(kBohdan, 002, [&] {
            QString error;
            return ReplaceFilesTogether(paths, c.bytes, &error) ? std::string("saved") : error.toStdString();
        });
        EXPECT_EQ(said == "saved", c.saved) << said;
        EXPECT_EQ(Snapshot(dir), before);   // nothing of Anna's moved, nothing left
        if (!c.saved) {
            EXPECT_NE(said.find(paths[1].toStdString()), std::string::npos) << said;
            EXPECT_EQ(said.find(paths[0].toStdString()), std::string::npos) << said;
        }
    }
}

// A save that meets another member's record at its record's place while it
// holds the folder, the folder's group and mode changed meanwhile (as a change
// of them lets another member's save in beside it): told as that change and a
// member's save, never as a program that takes no lock; nothing is changed.
TEST(TeamFolder, ASaveMetWhileTheFolderChangedBlamesTheChangeNotAnotherProgram)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as another user";
    QTemporaryDir top(QDir::tempPath() + "/teamfolder-XXXXXX");
    const QString dir = TeamFolder(top, "team", 02770, kAnna.uid);   // Anna's, so that she may change it
    ASSERT_FALSE(dir.isEmpty());
    const std::vector<QString> paths{dir + "/s.csv", dir + "/s_Unit.csv", dir + "/s_Net.csv"};
    ASSERT_EQ(AsMember(kAnna, [&] { return ReplaceFilesTogether(paths, {"old", "old", "old"}) ? 'y' : 'n'; }), 'y');
    const QByteArray record = QFile::encodeName(dir + "/.s.csv.ovx-together");
    const QByteArray d = QFile::encodeName(dir);
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "the folder changed" : "the folder as it was");
        const std::string said = AsMemberSays(kAnna, 002, [&] {
            FilesTogetherStepHook = [&](const QString& step, const QString&) {
                if (step == "record") {
                    if (changed && (::chown(d.constData(), uid_t(-1), kAnna.group) != 0 || ::chmod(d.constData(), 0770) != 0))
                        return EIO;
                    testsupport::writeBytes(QFile::decodeName(record), "another member's record");
                }
                return 0;
            };
            QString error;
            const bool saved = ReplaceFilesTogether(paths, {"anna", "anna", "anna"}, &error);
            FilesTogetherStepHook = nullptr;
            return saved ? std::string("saved") : error.toStdString();
        });
        EXPECT_NE(said, "saved");
        EXPECT_EQ(said.find("змінила інша програма") == std::string::npos, changed) << said;
        if (changed)
            EXPECT_NE(said.find("групу чи права змінили"), std::string::npos) << said;
        for (const QString& p : paths)
            EXPECT_EQ(ReadEntry(p), "old") << p.toStdString();
        ::unlink(record.constData());
        ASSERT_EQ(::chown(d.constData(), uid_t(-1), kTeam), 0);
        ASSERT_EQ(::chmod(d.constData(), 02770), 0);
    }
}
