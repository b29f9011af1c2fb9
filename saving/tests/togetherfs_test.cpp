// A set saved where the file system has not the one-step moves: no renameat2
// flags (no-replace, exchange), no second names (hard links), no unnamed files,
// no modes, as an exFAT or FAT stick and many shares are; and in a group's
// folder. The refusals one by one through the seams, then a real exFAT file
// system where the machine can mount one.
#include "saving/saving.h"
#include "testing/nolocks.h"
#include "testing/testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::readBytes;
using testsupport::writeBytes;

const QStringList kNames{"s.csv", "n.csv", "t.csv"};
const QByteArray kTheirs = "another program's save";

QByteArray Content(const QString& name, const char* tag)
{
    return QFileInfo(name).baseName().toUtf8() + ' ' + tag;
}

QString FreshDir(const QString& under, const QString& name)
{
    const QString dir = under + "/" + name;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

// Every file in dir, hidden ones too, by content; the folder's lock file aside.
QMap<QString, QByteArray> FilesIn(const QString& dir)
{
    QMap<QString, QByteArray> out;
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name != QLatin1String(kFolderLockName))
            out.insert(name, readBytes(dir + "/" + name));
    return out;
}

// What a file system refuses, through the seams, while it lives.
struct Refusals {
    const char* name;
    int flags = 0;   // renameat2's flags answer this
    int links = 0;   // link(2) answers this
    int modes = 0;   // fchmod(2) answers this
};
const Refusals kNoFlags{"no flags (EINVAL)", EINVAL, 0};
const Refusals kNoFlagsNosys{"no flags (ENOSYS)", ENOSYS, 0};
const Refusals kNoFlagsNoLinks{"no flags, no links, no modes (exFAT, FAT)", EINVAL, EPERM, EPERM};

struct Refuse {
    explicit Refuse(const Refusals& r)
    {
        if (r.flags != 0)
            RenameFlagsRefusedHook = [err = r.flags](unsigned) { return err; };
        if (r.links != 0)
            LinkRefusedHook = [err = r.links](const QByteArray&, const QByteArray&) { return err; };
        if (r.modes != 0)
            ChmodRefusedHook = [err = r.modes](mode_t) { return err; };
    }
    ~Refuse()
    {
        RenameFlagsRefusedHook = nullptr;
        LinkRefusedHook = nullptr;
        ChmodRefusedHook = nullptr;
        NoReplaceStepHook = nullptr;
        FilesTogetherStepHook = nullptr;
        FilesTogetherCheckedHook = nullptr;
    }
};

// Renames someone else's file onto place, as another program saves.
void PutTheirs(const QString& place)
{
    const QString theirs = QFileInfo(place).path() + "/../theirs";
    ASSERT_TRUE(writeBytes(theirs, kTheirs));
    ASSERT_EQ(std::rename(QFile::encodeName(theirs).constData(), QFile::encodeName(place).constData()), 0);
}

// The names under dir a message tells, as they stand in it (the punctuation
// that ends a sentence or a list aside).
QStringList ToldNames(const QString& dir, const QString& told)
{
    QStringList names;
    const QString prefix = dir + "/";
    for (qsizetype at = told.indexOf(prefix); at >= 0; at = told.indexOf(prefix, at + 1)) {
        qsizetype end = at + prefix.size();
        while (end < told.size() && !told[end].isSpace())
            ++end;
        QString name = told.mid(at + prefix.size(), end - at - prefix.size());
        while (!name.isEmpty() && QStringLiteral(".,;:)").contains(name.back()))
            name.chop(1);
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    return names;
}

// The set as a save leaves it: saved, every member whole new; not saved, each
// whole old (the one it adds absent), or holding the newcomer where a copy of
// it is told; the newcomer kept whole at its place or under a visible name the
// message gives; every name the message tells beside the members holds the
// newcomer, and none is hidden; nothing hidden left beside the set.
void ExpectWholeAndTold(const QString& dir, bool saved, const QString& told, bool mayBeReplaced,
                        bool newcomer = true)
{
    const QMap<QString, QByteArray> files = FilesIn(dir);
    QStringList holding;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        EXPECT_FALSE(it.key().startsWith('.')) << "left hidden: " << it.key().toStdString();
        if (it.value() == kTheirs)
            holding << it.key();
    }
    if (!newcomer) {
        EXPECT_TRUE(holding.isEmpty());
    } else if (holding.isEmpty() && mayBeReplaced) {
        // Replaced in the instant between a plain rename's look and its move:
        // what no such file system lets a save promise, and the save says so.
        EXPECT_TRUE(told.contains(QStringLiteral("не можна обіцяти"))) << told.toStdString();
    } else {
        // At its place (a copy of it beside, told, where the old file went
        // with it) or under a told name.
        ASSERT_FALSE(holding.isEmpty());
        for (const QString& name : holding)
            if (!kNames.contains(name))
                EXPECT_TRUE(told.contains(dir + "/" + name)) << name.toStdString() << ": " << told.toStdString();
    }
    for (const QString& name : ToldNames(dir, told)) {
        EXPECT_FALSE(name.startsWith('.')) << "told by a hidden name: " << told.toStdString();
        // The newcomer; or, where an open takes a file the save added out of
        // the set (a record read back is not believed to tell it), that file.
        if (!kNames.contains(name) && !(name.startsWith("n.csv.") && files.value(name) == Content("n.csv", "new")))
            EXPECT_EQ(files.value(name), kTheirs) << name.toStdString() << " told: " << told.toStdString();
    }
    for (const QString& name : kNames) {
        const bool added = name == "n.csv";   // the save adds it
        if (saved)
            EXPECT_EQ(files.value(name), Content(name, "new")) << name.toStdString();
        else if (files.value(name) == kTheirs && !added)
            EXPECT_GT(holding.size(), 1) << name.toStdString() << ": no copy told: " << told.toStdString();
        else if (added && files.value(name) == kTheirs)
            continue;   // put where nothing of the set was, after the undo's move
        else if (added)
            EXPECT_FALSE(files.contains(name)) << name.toStdString();
        else
            EXPECT_EQ(files.value(name), Content(name, "old")) << name.toStdString();
    }
}

std::vector<QString> PathsIn(const QString& dir)
{
    std::vector<QString> paths;
    for (const QString& name : kNames)
        paths.push_back(dir + "/" + name);
    return paths;
}

std::vector<QByteArray> Contents(const char* tag)
{
    std::vector<QByteArray> out;
    for (const QString& name : kNames)
        out.push_back(Content(name, tag));
    return out;
}

// s.csv and t.csv with their old content; n.csv the save adds.
void PlantOld(const QString& dir)
{
    for (const QString& name : kNames)
        if (name != "n.csv")
            ASSERT_TRUE(writeBytes(dir + "/" + name, Content(name, "old")));
}

// The member's place a step of a move without replace works on, if any.
QString MemberPlace(const QString& dir, const QString& from, const QString& to)
{
    for (const QString& name : kNames)
        if (from == dir + "/" + name || to == dir + "/" + name)
            return dir + "/" + name;
    return {};
}

}  // namespace

// A save on a file system without renameat2's flags, without second names or
// without either, that goes forward or (its last member failing) back: another
// program's file renamed onto a member's place at any step of a move without
// replace is kept whole, at its place or under a visible name the message gives,
// never under a hidden name; the set ends whole old or whole new. Where neither
// flags nor links are had, a file renamed onto the very target of a plain rename
// may be replaced: the save says so.
TEST(FilesTogetherWithoutTheMoves, ANewcomerAtEveryStepOfTheNoReplaceFallBackIsKeptAndTold)
{
    const QString root = testsupport::scratchDir();
    for (const Refusals& r : {kNoFlags, kNoFlagsNosys, kNoFlagsNoLinks}) {
        for (const bool failing : {false, true}) {
            // The steps where a member's place is at stake, counted on a save left alone.
            int steps = 0;
            {
                const QString dir = FreshDir(root, "count");
                PlantOld(dir);
                Refuse refuse(r);
                NoReplaceStepHook = [&](const char*, const QString& from, const QString& to) {
                    steps += !MemberPlace(dir, from, to).isEmpty();
                };
                FilesTogetherStepHook = [&](const QString& step, const QString& path) {
                    return failing && step == "finish" && path == dir + "/t.csv" ? EIO : 0;
                };
                QString why;
                EXPECT_EQ(ReplaceFilesTogether(PathsIn(dir), Contents("new"), &why), !failing) << why.toStdString();
            }
            ASSERT_GT(steps, 0) << r.name;
            for (int k = 1; k <= steps; ++k) {
                // A folder of its own: what a file system cannot promise is said once a folder.
                const QString dir =
                    FreshDir(root, QStringLiteral("%1-%2-step%3").arg(QLatin1String(r.name)).arg(failing).arg(k));
                PlantOld(dir);
                Refuse refuse(r);
                int seen = 0;
                std::string stepName;
                NoReplaceStepHook = [&](const char* step, const QString& from, const QString& to) {
                    const QString place = MemberPlace(dir, from, to);
                    if (place.isEmpty() || ++seen != k)
                        return;
                    stepName = std::string(step) + (place == from ? " (from)" : " (to)");
                    PutTheirs(place);
                };
                FilesTogetherStepHook = [&](const QString& step, const QString& path) {
                    return failing && step == "finish" && path == dir + "/t.csv" ? EIO : 0;
                };
                QString why, notice;
                const bool saved = ReplaceFilesTogether(PathsIn(dir), Contents("new"), &why, &notice);
                SCOPED_TRACE(std::string(r.name) + (failing ? ", last member failing" : "") + ", step " +
                             std::to_string(k) + ": " + stepName + "; " + (why + " " + notice).toStdString());
                ASSERT_FALSE(stepName.empty());
                EXPECT_FALSE(QFileInfo::exists(dir + "/.s.csv.ovx-together"));
                ExpectWholeAndTold(dir, saved, why + "\n" + notice, r.links != 0 && stepName == "looked (to)");
                // The set is never left stuck: the next save saves.
                NoReplaceStepHook = nullptr;
                FilesTogetherStepHook = nullptr;
                QString again;
                EXPECT_TRUE(ReplaceFilesTogether(PathsIn(dir), Contents("new"), &again)) << again.toStdString();
                for (const QString& name : kNames)
                    EXPECT_EQ(readBytes(dir + "/" + name), Content(name, "new")) << name.toStdString();
            }
        }
    }
}

namespace {

struct Cut {};

// A save cut short (as by a kill) at the step of cutAt, leaving its record:
// going forward, every new file at hand; going back, the last one's new file
// gone after s.csv and n.csv were moved.
void CutSave(const QString& dir, bool forward)
{
    PlantOld(dir);
    const QString cutAt = dir + (forward ? "/s.csv" : "/t.csv");
    FilesTogetherStepHook = [&](const QString& step, const QString& path) -> int {
        if (step == "finish" && path == cutAt)
            throw Cut{};
        return 0;
    };
    EXPECT_THROW(ReplaceFilesTogether(PathsIn(dir), Contents("new")), Cut);
    FilesTogetherStepHook = nullptr;
    if (!forward)
        ASSERT_TRUE(QFile::remove(dir + "/.t.csv.ovx-new"));
    ASSERT_TRUE(QFileInfo::exists(dir + "/.s.csv.ovx-together"));
}

// The open's recovery, and what the open says of it.
bool RecoverAndTell(const QString& dir, QString* told)
{
    QString detail;
    QList<QPair<QString, QString>> kept, displaced, copied;
    const FilesTogetherRecovery r = RecoverFilesTogether(dir + "/s.csv", &detail, {}, &kept, &displaced, &copied);
    EXPECT_TRUE(r == FilesTogetherRecovery::Finished || r == FilesTogetherRecovery::Undone)
        << int(r) << " " << detail.toStdString();
    *told = r == FilesTogetherRecovery::Finished ? FilesTogetherMetText(displaced)
                                                 : FilesTogetherKeptText(kept, displaced, copied);
    return r == FilesTogetherRecovery::Finished;
}

}  // namespace

// An open that finishes (every new file at hand) or undoes a save cut short,
// where the file system has second names but refuses renameat2's flags (EINVAL,
// ENOSYS): another program's file in a member's place, put there before the
// open or renamed there at any step of the open's moves on that place, is kept
// whole and named by what the open says; the set ends whole old or whole new.
TEST(FilesTogetherWithoutTheMoves, AnOpenFinishingOrUndoingASaveKeepsAndNamesANewcomer)
{
    const QString root = testsupport::scratchDir();
    for (const Refusals& r : {kNoFlags, kNoFlagsNosys}) {
        for (const bool forward : {true, false}) {
            for (const QString& member : kNames) {
                // The steps of the open's moves on that member's place.
                int steps = 0;
                {
                    const QString dir = FreshDir(root, "count");
                    CutSave(dir, forward);
                    Refuse refuse(r);
                    NoReplaceStepHook = [&](const char*, const QString& from, const QString& to) {
                        steps += MemberPlace(dir, from, to) == dir + "/" + member;
                    };
                    QString told;
                    EXPECT_EQ(RecoverAndTell(dir, &told), forward);
                }
                for (int k = 0; k <= steps; ++k) {
                    const QString dir = FreshDir(root, QStringLiteral("open-%1-%2-%3-%4")
                                                           .arg(QLatin1String(r.name))
                                                           .arg(forward)
                                                           .arg(member)
                                                           .arg(k));
                    CutSave(dir, forward);
                    Refuse refuse(r);
                    const QString place = dir + "/" + member;
                    if (k == 0)
                        PutTheirs(place);
                    int seen = 0;
                    NoReplaceStepHook = [&](const char*, const QString& from, const QString& to) {
                        if (MemberPlace(dir, from, to) == place && ++seen == k)
                            PutTheirs(place);
                    };
                    QString told;
                    const bool finished = RecoverAndTell(dir, &told);
                    SCOPED_TRACE(std::string(r.name) + (forward ? ", forward, " : ", back, ") + member.toStdString() +
                                 ", step " + std::to_string(k) + ": " + told.toStdString());
                    EXPECT_FALSE(QFileInfo::exists(dir + "/.s.csv.ovx-together"));
                    ExpectWholeAndTold(dir, finished, told, false);
                }
            }
        }
    }
}

// A file system whose every link is refused (FAT's EPERM, a share's EXDEV,
// EOPNOTSUPP, ENOSYS, EMLINK), with renameat2's flags or without, and whose
// every mode change answers ENOSYS: set saves succeed (50 where links answer EXDEV), each whole new with
// nothing hidden left; a save killed at each of its moves leaves a set the open
// makes whole old or whole new.
TEST(FilesTogetherWithoutTheMoves, EveryRefusedLinkOrModeIsNoLinksOrNoModes)
{
    const QString root = testsupport::scratchDir();
    for (const int linkErr : {EPERM, EXDEV, EOPNOTSUPP, ENOSYS, EMLINK}) {
        for (const int flagsErr : {0, EINVAL}) {
            const Refusals r{"refused", flagsErr, linkErr, ENOSYS};
            const std::string name = std::string(std::strerror(linkErr)) + (flagsErr ? ", no flags" : ", flags");
            SCOPED_TRACE(name);
            const QString dir = FreshDir(root, QStringLiteral("links-%1-%2").arg(linkErr).arg(flagsErr));
            PlantOld(dir);
            Refuse refuse(r);
            // 50 where a share answers EXDEV, a few for the others: the same path.
            const int rounds = linkErr == EXDEV ? 50 : 5;
            for (int round = 0; round < rounds; ++round) {
                std::vector<QByteArray> bytes;
                for (const QString& n : kNames)
                    bytes.push_back(n.toUtf8() + " round " + QByteArray::number(round));
                QString why;
                ASSERT_TRUE(ReplaceFilesTogether(PathsIn(dir), bytes, &why)) << round << ": " << why.toStdString();
                for (size_t i = 0; i < kNames.size(); ++i)
                    EXPECT_EQ(readBytes(dir + "/" + kNames[i]), bytes[i]) << round;
                EXPECT_EQ(FilesIn(dir).keys(), QStringList({"n.csv", "s.csv", "t.csv"})) << round;
            }
            // Cut at the last member's move, the others moved: the open finishes
            // the save; cut there again with that member's new file gone: the
            // open undoes it.
            for (const bool forward : {true, false}) {
                FilesTogetherStepHook = [&](const QString& step, const QString& path) -> int {
                    if (step == "finish" && path == dir + "/t.csv")
                        throw Cut{};
                    return 0;
                };
                EXPECT_THROW(ReplaceFilesTogether(PathsIn(dir), Contents(forward ? "cut" : "undone")), Cut);
                FilesTogetherStepHook = nullptr;
                if (!forward)
                    ASSERT_TRUE(QFile::remove(dir + "/.t.csv.ovx-new"));
                QString told;
                EXPECT_EQ(RecoverAndTell(dir, &told), forward) << told.toStdString();
                for (const QString& n : kNames)
                    EXPECT_EQ(readBytes(dir + "/" + n), Content(n, "cut")) << forward << " " << n.toStdString();
                EXPECT_EQ(FilesIn(dir).keys(), QStringList({"n.csv", "s.csv", "t.csv"})) << forward;
            }
        }
    }
}

// A file renamed onto a member's place while the save's undo puts that member
// back, its last member having failed: the set ends whole old, and the failure's
// message names where that file is kept, on every kind of file system.
TEST(FilesTogetherWithoutTheMoves, ANewcomerFollowedByAFailingMemberEndsWholeAndNamesTheKeptFile)
{
    const QString root = testsupport::scratchDir();
    const Refusals all{"every move the system's own", 0, 0};
    for (const Refusals& r : {all, kNoFlags, kNoFlagsNoLinks}) {
        SCOPED_TRACE(r.name);
        const QString dir = FreshDir(root, "failing");
        PlantOld(dir);
        Refuse refuse(r);
        bool undoing = false;
        FilesTogetherStepHook = [&](const QString& step, const QString& path) {
            undoing = undoing || step == "undo";
            return step == "finish" && path == dir + "/t.csv" ? EIO : 0;
        };
        bool put = false;
        FilesTogetherCheckedHook = [&](const QString& place) {
            if (undoing && place == dir + "/s.csv" && !put) {
                put = true;
                PutTheirs(place);
            }
        };
        QString why;
        EXPECT_FALSE(ReplaceFilesTogether(PathsIn(dir), Contents("new"), &why));
        EXPECT_TRUE(put);
        EXPECT_TRUE(why.startsWith(dir + "/t.csv")) << why.toStdString();
        EXPECT_EQ(readBytes(dir + "/s.csv.ovx-undone"), kTheirs);
        EXPECT_TRUE(why.contains(dir + "/s.csv.ovx-undone")) << why.toStdString();
        ExpectWholeAndTold(dir, false, why, false);
        EXPECT_EQ(RecoverFilesTogether(dir + "/s.csv"), FilesTogetherRecovery::None);
    }
}

namespace {

// A child process runs body and ends with its answer (0 when it holds).
int InChild(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// A group's folder (set-group-ID, 2775, umask 002): a save killed with its
// record written leaves new files and a record the group may read, and
// another member of the group finishes it on open as the saver's own open would.
TEST(FilesTogetherGroupFolder, AnotherMembersOpenFinishesAKilledSave)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as two members of one group";
    const gid_t group = 65534;
    const uid_t other = 65534;
    const QString root = testsupport::scratchDir();
    ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 0755), 0);
    const QString dir = root + "/team";
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_EQ(::chown(QFile::encodeName(dir).constData(), 0, group), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 02775), 0);
    const int killed = InChild([&] {
        ::umask(002);
        for (const QString& name : kNames)
            if (!writeBytes(dir + "/" + name, Content(name, "old")))
                return 1;
        FilesTogetherStepHook = [&](const QString& step, const QString& path) {
            if (step == "finish" && path == dir + "/n.csv")
                ::raise(SIGKILL);
            return 0;
        };
        ReplaceFilesTogether(PathsIn(dir), Contents("new"));
        return 2;
    });
    ASSERT_EQ(killed, 128 + SIGKILL);
    for (const QString& left : {dir + "/.n.csv.ovx-new", dir + "/.s.csv.ovx-together"}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(left).constData(), &st), 0) << left.toStdString();
        EXPECT_EQ(st.st_gid, group) << left.toStdString();
        EXPECT_TRUE(st.st_mode & S_IRGRP) << left.toStdString() << " " << std::oct << st.st_mode;
    }
    const int opened = InChild([&] {
        if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(other) != 0)
            return 3;
        ::umask(002);
        QString detail;
        const FilesTogetherRecovery r = RecoverFilesTogether(dir + "/s.csv", &detail);
        if (r != FilesTogetherRecovery::Finished) {
            std::fprintf(stderr, "%d %s\n", int(r), detail.toLocal8Bit().constData());
            return 4;
        }
        return 0;
    });
    EXPECT_EQ(opened, 0);
    for (const QString& name : kNames) {
        EXPECT_EQ(readBytes(dir + "/" + name), Content(name, "new")) << name.toStdString();
        // The modes the files had, whoever moved them in.
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(dir + "/" + name).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0664u) << name.toStdString() << " " << std::oct << st.st_mode;
    }
    EXPECT_EQ(FilesIn(dir).keys(), QStringList({"n.csv", "s.csv", "t.csv"}));
}

namespace {

// An exFAT file system made in an image and mounted through its FUSE driver on
// a loop device, as a planner's USB stick is read; why says what was missing
// when it could not be.
class ExfatMount {
public:
    ExfatMount()
    {
        if (::geteuid() != 0) {
            why_ = "not root (loop devices and mounts need it)";
            return;
        }
        if (!QFileInfo::exists("/dev/fuse") || !QFileInfo::exists("/dev/loop-control")) {
            why_ = "no /dev/fuse or /dev/loop-control";
            return;
        }
        for (const char* tool : {"mkfs.exfat", "mount.exfat-fuse", "losetup", "umount"})
            if (QStandardPaths::findExecutable(tool, {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}).isEmpty()) {
                why_ = std::string("no ") + tool + " (scripts/install-deps installs exfat-fuse and exfatprogs)";
                return;
            }
        const QString root = testsupport::scratchDir();
        image_ = root + "/stick.img";
        dir_ = root + "/stick";
        QDir().mkpath(dir_);
        QFile img(image_);
        if (!img.open(QIODevice::WriteOnly) || !img.resize(64 << 20)) {
            why_ = "cannot make the image";
            return;
        }
        img.close();
        QString out;
        if (!Run("mkfs.exfat", {image_}, &out)) {
            why_ = "mkfs.exfat: " + out.toStdString();
            return;
        }
        // Another run taking the same free loop device at once is tried past.
        bool attached = false;
        for (int attempt = 0; attempt < 5 && !attached; ++attempt)
            attached = Run("losetup", {"-f", "--show", image_}, &out);
        if (!attached) {
            why_ = "losetup: " + out.toStdString();
            return;
        }
        loop_ = out.trimmed();
        if (!Run("mount.exfat-fuse", {loop_, dir_}, &out)) {
            why_ = "mount.exfat-fuse: " + out.toStdString();
            return;
        }
        mounted_ = true;
        QFile mounts("/proc/mounts");
        mounts.open(QIODevice::ReadOnly);
        if (!mounts.readAll().contains(" " + QFile::encodeName(dir_) + " fuseblk ")) {
            why_ = "mounted, but not as a FUSE block file system";
            return;
        }
        ok_ = true;
    }
    ~ExfatMount()
    {
        QString out;
        if (mounted_)
            Run("umount", {dir_}, &out);
        if (!loop_.isEmpty())
            Run("losetup", {"-d", loop_}, &out);
    }
    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }
    QString dir() const { return dir_; }

private:
    static bool Run(const QString& tool, const QStringList& args, QString* out)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(tool, args);
        const bool done = p.waitForFinished(60000);
        *out = QString::fromLocal8Bit(p.readAll());
        return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    bool ok_ = false, mounted_ = false;
    std::string why_;
    QString image_, dir_, loop_;
};

}  // namespace

// On a real exFAT file system (no renameat2 flags, no hard links, no unnamed
// files, no modes): 50 set saves, a save killed at each of its moves and the
// open that finishes or undoes it, and a plain open: every member whole, the
// set whole old or whole new, nothing hidden left beside it, and what such a
// file system cannot promise said once.
TEST(FilesTogetherExfat, SetsSaveAndRecoverOnARealExfatStick)
{
    ExfatMount mount;
    if (!mount.ok())
        GTEST_SKIP() << "cannot mount exFAT here: " << mount.why();
    RecordProperty("file_system", "exfat (FUSE, loop device)");
    const QString dir = mount.dir() + "/project";
    ASSERT_TRUE(QDir().mkpath(dir));
    PlantOld(dir);
    QByteArray last[3];
    int told = 0;
    for (int round = 0; round < 50; ++round) {
        std::vector<QByteArray> bytes;
        for (int i = 0; i < 3; ++i)
            bytes.push_back(kNames[i].toUtf8() + " round " + QByteArray::number(round));
        QString why, notice;
        ASSERT_TRUE(ReplaceFilesTogether(PathsIn(dir), bytes, &why, &notice)) << round << ": " << why.toStdString();
        told += notice.contains(QStringLiteral("не можна обіцяти"));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(readBytes(dir + "/" + kNames[i]), bytes[size_t(i)]) << round;
            last[i] = bytes[size_t(i)];
        }
        EXPECT_EQ(FilesIn(dir).keys(), QStringList({"n.csv", "s.csv", "t.csv"})) << round;
    }
    EXPECT_EQ(told, 1);
    // A save killed at each of its moves, and the open after it.
    const QStringList kills{"finish s.csv", "finish n.csv", "finish t.csv", "clean"};
    for (const QString& kill : kills) {
        SCOPED_TRACE(kill.toStdString());
        const int ended = InChild([&] {
            FilesTogetherStepHook = [&](const QString& step, const QString& path) {
                if (kill == step || kill == step + " " + QFileInfo(path).fileName())
                    ::raise(SIGKILL);
                return 0;
            };
            ReplaceFilesTogether(PathsIn(dir), Contents(kill.toUtf8().constData()));
            return 2;
        });
        ASSERT_EQ(ended, 128 + SIGKILL);
        QString detail;
        const FilesTogetherRecovery r = RecoverFilesTogether(dir + "/s.csv", &detail);
        EXPECT_TRUE(r == FilesTogetherRecovery::Finished || r == FilesTogetherRecovery::Undone ||
                    r == FilesTogetherRecovery::None)
            << int(r) << " " << detail.toStdString();
        const QByteArray tag = kill.toUtf8();
        const bool forward = readBytes(dir + "/s.csv") == Content("s.csv", tag.constData());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(readBytes(dir + "/" + kNames[i]), forward ? Content(kNames[i], tag.constData()) : last[i])
                << kNames[i].toStdString();
        EXPECT_EQ(FilesIn(dir).keys(), QStringList({"n.csv", "s.csv", "t.csv"}));
        // The open after it finds nothing to settle, and the set as it was left.
        EXPECT_EQ(RecoverFilesTogether(dir + "/s.csv"), FilesTogetherRecovery::None);
        for (int i = 0; i < 3; ++i)
            if (forward)
                last[i] = Content(kNames[i], tag.constData());
    }
}

// A save whose undo cannot be made at once (the put-back of a member fails
// too) is told as failed, and its record stays for the next look: that look
// undoes it, never finishes it, on every kind of file system.
TEST(FilesTogetherWithoutTheMoves, AnOpenNeverFinishesASaveToldAsFailed)
{
    const QString root = testsupport::scratchDir();
    const Refusals all{"every move the system's own", 0, 0};
    for (const Refusals& r : {all, kNoFlags, kNoFlagsNoLinks}) {
        SCOPED_TRACE(r.name);
        const QString dir = FreshDir(root, QStringLiteral("told-failed-%1").arg(QLatin1String(r.name)));
        PlantOld(dir);
        {
            Refuse refuse(r);
            FilesTogetherStepHook = [&](const QString& step, const QString& path) {
                return (step == "finish" && path == dir + "/t.csv") || (step == "undo" && path == dir + "/s.csv") ? EIO
                                                                                                                : 0;
            };
            QString why;
            EXPECT_FALSE(ReplaceFilesTogether(PathsIn(dir), Contents("new"), &why));
            EXPECT_TRUE(QFileInfo::exists(dir + "/.s.csv.ovx-together")) << why.toStdString();
        }
        QString detail;
        EXPECT_EQ(RecoverFilesTogether(dir + "/s.csv", &detail), FilesTogetherRecovery::Undone) << detail.toStdString();
        ExpectWholeAndTold(dir, false, detail, false, false);
    }
}

// Another program that holds a member's old file open writes into it while the
// save replaces it: that edit ends under a visible name the save's notice gives,
// never under the hidden kept name a later save would remove, whether the old
// file was kept by a second name, swapped out, or moved aside; and what the
// save could not promise is said only where it moved a file aside.
TEST(FilesTogetherWithoutTheMoves, AnEditIntoTheOldFileIsKeptUnderAToldName)
{
    const QString root = testsupport::scratchDir();
    const Refusals all{"every move the system's own", 0, 0};
    const Refusals noLinks{"no links, the swap works", 0, EPERM};
    const QByteArray edit = "s edited by another program";
    for (const Refusals& r : {all, noLinks, kNoFlagsNoLinks}) {
        SCOPED_TRACE(r.name);
        const QString dir = FreshDir(root, QStringLiteral("edit-%1").arg(QLatin1String(r.name)));
        PlantOld(dir);
        QFile theirs(dir + "/s.csv");
        ASSERT_TRUE(theirs.open(QIODevice::ReadWrite));
        Refuse refuse(r);
        FilesTogetherStepHook = [&](const QString& step, const QString&) {
            if (step == "clean" && theirs.isOpen()) {
                theirs.resize(0);
                theirs.write(edit);
                theirs.close();
            }
            return 0;
        };
        QString why, notice;
        ASSERT_TRUE(ReplaceFilesTogether(PathsIn(dir), Contents("new"), &why, &notice)) << why.toStdString();
        EXPECT_FALSE(theirs.isOpen());
        const QMap<QString, QByteArray> files = FilesIn(dir);
        for (const QString& name : files.keys())
            EXPECT_FALSE(name.startsWith('.')) << "left hidden: " << name.toStdString();
        EXPECT_EQ(files.value("s.csv.ovx-undone"), edit);
        EXPECT_TRUE(notice.contains(dir + "/s.csv.ovx-undone")) << notice.toStdString();
        for (const QString& name : kNames)
            EXPECT_EQ(files.value(name), Content(name, "new"));
        // Where the swap works the save promises all it does with links (no
        // place ever empty); only without either is something left unpromised.
        EXPECT_EQ(notice.contains(QStringLiteral("не можна обіцяти")), r.flags != 0) << notice.toStdString();
    }
}

// A set left with a member holding its new content while its old file is gone
// and the other members' new files are not at hand: the open says what stands
// there as it is (the new file), never that it is neither old nor new.
TEST(FilesTogetherWithoutTheMoves, AStuckSetSaysAMemberHoldsItsNewFile)
{
    const QString dir = FreshDir(testsupport::scratchDir(), "stuck");
    QByteArray record = "ovx files together 3\nset\n";
    for (const QString& name : {QString("s.csv"), QString("t.csv")}) {
        const QByteArray fresh = Content(name, "new"), old = Content(name, "old");
        record += name.toUtf8() + '\t' + QByteArray::number(fresh.size()) + '\t' +
                  QCryptographicHash::hash(fresh, QCryptographicHash::Sha256).toHex() + "\treplace\t" +
                  QByteArray::number(old.size()) + '\t' +
                  QCryptographicHash::hash(old, QCryptographicHash::Sha256).toHex() + '\n';
    }
    record += "end\n";
    ASSERT_TRUE(writeBytes(dir + "/.s.csv.ovx-together", record));
    ASSERT_TRUE(writeBytes(dir + "/s.csv", Content("s.csv", "new")));   // its old file gone
    ASSERT_TRUE(writeBytes(dir + "/t.csv", Content("t.csv", "old")));   // its new file gone
    QString detail;
    EXPECT_EQ(RecoverFilesTogether(dir + "/s.csv", &detail), FilesTogetherRecovery::Stuck);
    EXPECT_TRUE(detail.contains(QStringLiteral("стоїть новий файл набору"))) << detail.toStdString();
    EXPECT_FALSE(detail.contains(QStringLiteral("ні попереднім, ні новим"))) << detail.toStdString();
    EXPECT_EQ(readBytes(dir + "/s.csv"), Content("s.csv", "new"));
    EXPECT_EQ(readBytes(dir + "/t.csv"), Content("t.csv", "old"));
}

// What a set's save finds under its hidden names with no record beside them:
// its own leftovers (a new file and a record's draft of a save cut short, an
// empty private name, a private second name of a member) go; a user's edit
// kept under the kept name, another user's file under the new file's name and
// a file taken whole under a private name are kept, under visible names the
// notice gives, with what they held; also where every numbered undone name is
// taken. The save after it finds nothing more to tell.
TEST(FilesTogetherLeftovers, OnlyWhatASaveOfOursWroteGoes)
{
    const QByteArray edit = "the user's edit, kept", stranger = "another user's file", taken = "a file taken whole";
    for (const bool namesTaken : {false, true}) {
        SCOPED_TRACE(namesTaken ? "every numbered undone name taken" : "undone names free");
        const QString dir = FreshDir(testsupport::scratchDir(), QStringLiteral("leftovers-%1").arg(namesTaken));
        PlantOld(dir);
        if (namesTaken)
            for (int n = 1; n <= 100; ++n)
                ASSERT_TRUE(writeBytes(dir + "/s.csv.ovx-undone" + (n == 1 ? QString() : "-" + QString::number(n)), "x"));
        const auto plant = [&](const QString& name, const QByteArray& bytes) {
            ASSERT_TRUE(writeBytes(dir + "/" + name, bytes));
        };
        plant(".t.csv.ovx-new", "t cut short");
        plant(".s.csv.ovx-together.new", "a draft cut short");
        plant(".ovx-moving-AbCdEfGhIj", {});
        ASSERT_EQ(::link(QFile::encodeName(dir + "/t.csv").constData(),
                         QFile::encodeName(dir + "/.ovx-moving-BcDeFgHiJk").constData()), 0);
        plant(".s.csv.ovx-old", edit);
        plant(".ovx-moving-CdEfGhIjKl", taken);
        QList<QByteArray> kept{edit, taken};
        if (::geteuid() == 0) {
            plant(".n.csv.ovx-new", stranger);
            ASSERT_EQ(::chown(QFile::encodeName(dir + "/.n.csv.ovx-new").constData(), 65534, 65534), 0);
            kept << stranger;
        }
        QString why, notice;
        ASSERT_TRUE(ReplaceFilesTogether(PathsIn(dir), Contents("new"), &why, &notice)) << why.toStdString();
        const QMap<QString, QByteArray> files = FilesIn(dir);
        for (const QString& name : files.keys())
            EXPECT_FALSE(name.startsWith('.')) << "left hidden: " << name.toStdString();
        for (const QString& name : kNames)
            EXPECT_EQ(files.value(name), Content(name, "new"));
        // Each kept file under a visible name the notice gives.
        QList<QByteArray> told;
        for (const QString& name : ToldNames(dir, notice))
            if (!name.startsWith('.'))
                told << files.value(name);
        for (const QByteArray& bytes : kept)
            EXPECT_TRUE(told.contains(bytes)) << bytes.toStdString() << " not told: " << notice.toStdString();
        EXPECT_FALSE(told.contains("t cut short")) << notice.toStdString();
        // Nothing more to tell, and what was kept stays.
        const QMap<QString, QByteArray> before = FilesIn(dir);
        notice.clear();
        ASSERT_TRUE(ReplaceFilesTogether(PathsIn(dir), Contents("new"), &why, &notice)) << why.toStdString();
        EXPECT_TRUE(notice.isEmpty()) << notice.toStdString();
        EXPECT_EQ(FilesIn(dir), before);
    }
}

// Two instances saving one set at once, each round new content, where the
// folder cannot be locked (ENOLCK): each save either saves or fails in words
// that say what happened (never a disk error no disk gave, nor the system's
// untranslated text), the set ends whole as one of them wrote it, and next to
// nothing is kept beside it: a save meets the other's files under way and
// stops, changing nothing, rather than undoing the other's moves and keeping
// its files as ones met in the places (without a lock a look and a move are
// never one step: the odd collision still keeps a file, told).
TEST(FilesTogetherUnlocked, TwoSavesAtOnceTellWhatHappened)
{
    const QString dir = FreshDir(testsupport::scratchDir(), "unlocked");
    PlantOld(dir);
    const QString said = dir + "/../said";
    testsupport::NoLocks none;
    const auto saver = [&](int who) {
        const pid_t pid = ::fork();
        if (pid != 0)
            return pid;
        QFile out(said + QString::number(who));
        if (!out.open(QIODevice::WriteOnly))
            ::_exit(1);
        for (int round = 0; round < 100; ++round) {
            std::vector<QByteArray> bytes;
            for (const QString& n : kNames)
                bytes.push_back(n.toUtf8() + " by " + QByteArray::number(who) + " round " + QByteArray::number(round));
            QString why;
            if (!ReplaceFilesTogether(PathsIn(dir), bytes, &why))
                out.write(why.toUtf8().replace("\r\n", " | ") + '\n');
        }
        out.close();
        ::_exit(0);
    };
    const pid_t first = saver(1), second = saver(2);
    for (const pid_t pid : {first, second}) {
        int status = -1;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // Told by what happened: no disk error no disk gave, no untranslated
    // system text, no bare "exists" without saying what stands there.
    int failed = 0;
    for (int who : {1, 2}) {
        for (const QByteArray& line : readBytes(said + QString::number(who)).split('\n')) {
            if (line.isEmpty())
                continue;
            ++failed;
            const QString text = QString::fromUtf8(line);
            for (const int err : {EIO, ENOENT, EEXIST})
                EXPECT_FALSE(text.contains(qt_error_string(err))) << who << ": " << line.toStdString();
        }
    }
    RecordProperty("failed_saves", failed);
    const QStringList kept = QStringList(FilesIn(dir).keys()).filter(".ovx-undone");
    RecordProperty("files_beside", int(FilesIn(dir).size()));
    RecordProperty("kept_beside", int(kept.size()));
    // The set whole, as one of the two wrote it, and nothing beside it.
    const QByteArray last = readBytes(dir + "/s.csv").mid(QByteArray("s.csv").size());
    for (const QString& name : kNames)
        EXPECT_EQ(readBytes(dir + "/" + name), name.toUtf8() + last) << name.toStdString();
    EXPECT_LE(kept.size(), 12) << kept.join(' ').toStdString();
}

// A set's save where the folder cannot be locked, met by what another save left
// beside the set, as a table: a save killed at any step (its files touched a
// moment ago, its process gone) holds the next one back no longer, which saves
// at once, the set whole new and nothing hidden left; a save under way in
// another instance still stops it, in the words that say so; files whose
// writer cannot be seen from here (another computer's claim, or no claim) stop
// it in words that say what is known, and are left as they are.
TEST(FilesTogetherUnlocked, AKilledSaveHoldsTheNextBackNoLongerAndALiveOneStill)
{
    enum class Other { Killed, Live, OtherHost, Unclaimed };
    struct Case {
        const char* name;
        Other other;
        const char* step;     // where the other save is cut or held
        const char* member;
    };
    const Case cases[] = {
        {"killed writing its new files", Other::Killed, "write", "t.csv"},
        {"killed before its record", Other::Killed, "record", nullptr},
        {"killed in its moves", Other::Killed, "finish", "n.csv"},
        {"under way in another instance", Other::Live, "record", nullptr},
        {"another computer's", Other::OtherHost, nullptr, nullptr},
        {"of a writer that says nothing", Other::Unclaimed, nullptr, nullptr},
    };
    testsupport::NoLocks none;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = FreshDir(testsupport::scratchDir(), QStringLiteral("unlocked-other"));
        PlantOld(dir);
        int toParent[2], toChild[2];
        ASSERT_EQ(::pipe(toParent), 0);
        ASSERT_EQ(::pipe(toChild), 0);
        pid_t child = -1;
        if (c.other == Other::Killed || c.other == Other::Live) {
            child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                FilesTogetherStepHook = [&](const QString& step, const QString& path) {
                    if (step != QLatin1String(c.step) || (c.member && path != dir + "/" + c.member))
                        return 0;
                    if (c.other == Other::Killed)
                        ::raise(SIGKILL);
                    char byte = 1;
                    if (::write(toParent[1], &byte, 1) != 1 || ::read(toChild[0], &byte, 1) != 1)
                        ::_exit(3);
                    return 0;
                };
                QString why;
                const bool saved = ReplaceFilesTogether(PathsIn(dir), Contents("theirs"), &why);
                ::_exit(saved ? 0 : 2);
            }
        }
        if (c.other == Other::Killed) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
        } else if (c.other == Other::Live) {
            struct pollfd held {toParent[0], POLLIN, 0};
            ASSERT_EQ(::poll(&held, 1, 120000), 1) << "the other save never reached its step";
        } else {
            ASSERT_TRUE(writeBytes(dir + "/.s.csv.ovx-new", "s theirs"));
            if (c.other == Other::OtherHost)
                ASSERT_TRUE(writeBytes(dir + "/.s.csv.ovx-saver-Ab12Cd",
                                       "ovx saver 1\nhost=elsewhere\nboot=b0\npidns=pid%3A%5B1%5D\npid=7\n"
                                       "start=9\nend\n"));
        }
        const QMap<QString, QByteArray> before = FilesIn(dir);
        QString why, notice;
        const bool saved = ReplaceFilesTogether(PathsIn(dir), Contents("new"), &why, &notice);
        if (c.other == Other::Killed) {
            EXPECT_TRUE(saved) << why.toStdString();
            for (const QString& name : kNames)
                EXPECT_EQ(readBytes(dir + "/" + name), Content(name, "new")) << name.toStdString();
            for (const QString& name : FilesIn(dir).keys())
                EXPECT_FALSE(name.startsWith('.')) << "left: " << name.toStdString();
        } else {
            EXPECT_FALSE(saved);
            const QString words = c.other == Other::Live        ? TogetherCollisionText()
                                  : c.other == Other::OtherHost ? FilesTogetherUnseenSaveText("«elsewhere»")
                                                                : FilesTogetherUnseenSaveText();
            EXPECT_TRUE(why.endsWith(words)) << why.toStdString();
            EXPECT_EQ(FilesIn(dir), before) << "a save that stops changes nothing";
        }
        if (c.other == Other::Live) {
            const char byte = 1;
            ASSERT_EQ(::write(toChild[1], &byte, 1), 1);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other save failed: " << status;
            for (const QString& name : kNames)
                EXPECT_EQ(readBytes(dir + "/" + name), Content(name, "theirs")) << name.toStdString();
        }
        for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
            ::close(fd);
    }
}

// Where the folder cannot be locked, another instance's save may write its
// record in the very moment this one looks for a save cut short, as a table:
// a save (or an open) that looks as the other starts, with or without a killed
// save's claim beside the set, and a save that meets one under way for longer
// than a leftover's age. What it reads is the other's record under way: it
// stops there changing nothing (a save in the words that say so, an open
// told to wait for that save to end), never settling that record while its writer
// moves the same files (the two undid each other's moves: a member's file
// gone from its place). The other then saves, the set whole as it wrote it.
TEST(FilesTogetherUnlocked, ARecordWrittenAsThisSaveLooksIsTheOthers)
{
    struct Case {
        const char* name;
        bool open;           // an open looks, not a save
        bool killedBeside;   // a killed save's claim is beside the set
        bool atLook;         // the other starts as this one looks (else it is under way before, for longer
                             // than a leftover's age)
        const char* heldAt = "finish";   // the other's step it is held at: its first move, or ("keep")
                                         // its new files written and its record not yet
    };
    const Case cases[] = {
        {"a save, the other starting as it looks", false, false, true},
        {"a save beside a killed save's claim, the other starting as it looks", false, true, true},
        {"a save beside a killed save's claim, the other writing its new files as it looks", false, true, true,
         "keep"},
        {"an open, the other starting as it looks", true, false, true},
        {"a save, the other under way for longer than a leftover's age", false, false, false},
    };
    const auto withoutClaims = [](QMap<QString, QByteArray> files) {
        for (const QString& name : files.keys())
            if (name.contains(QLatin1String(".ovx-saver-")))   // each save's claim, while it runs
                files.remove(name);
        return files;
    };
    testsupport::NoLocks none;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = FreshDir(testsupport::scratchDir(), QStringLiteral("unlocked-look"));
        PlantOld(dir);
        if (c.killedBeside) {
            const pid_t killed = ::fork();
            ASSERT_GE(killed, 0);
            if (killed == 0) {
                FilesTogetherStepHook = [](const QString&, const QString&) { return ::raise(SIGKILL); };
                ReplaceFilesTogether(PathsIn(dir), Contents("killed"));
                ::_exit(3);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(killed, &status, 0), killed);
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
        }
        int go[2], atMoves[2], on[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(atMoves), 0);
        ASSERT_EQ(::pipe(on), 0);
        // The other save, held at its first move (its record written) until told to go on.
        const pid_t other = ::fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            char byte = 0;
            if (::read(go[0], &byte, 1) != 1)
                ::_exit(3);
            FilesTogetherStepHook = [&](const QString& step, const QString& path) {
                char b = 1;
                struct pollfd told {on[0], POLLIN, 0};
                if (step == QLatin1String(c.heldAt) && path == dir + "/s.csv" &&
                    (::write(atMoves[1], &b, 1) != 1 || ::poll(&told, 1, 120000) != 1 || ::read(on[0], &b, 1) != 1))
                    ::_exit(3);
                return 0;
            };
            ::_exit(ReplaceFilesTogether(PathsIn(dir), Contents("theirs")) ? 0 : 2);
        }
        QMap<QString, QByteArray> before;
        bool started = false;
        const auto startOther = [&] {
            started = true;
            const char byte = 1;
            struct pollfd at {atMoves[0], POLLIN, 0};
            if (::write(go[1], &byte, 1) == 1 && ::poll(&at, 1, 120000) == 1)
                before = withoutClaims(FilesIn(dir));
        };
        if (c.atLook) {
            FilesTogetherLookHook = [&](const QString&) {
                if (!started)
                    startOther();
            };
        } else {
            UnlockedLeftoverAgeHook = [] { return qint64(0); };
            startOther();
        }
        QString why;
        bool saved = false;
        FilesTogetherRecovery found = FilesTogetherRecovery::None;
        if (c.open)
            found = RecoverFilesTogether(dir + "/s.csv", &why);
        else
            saved = ReplaceFilesTogether(PathsIn(dir), Contents("new"), &why);
        FilesTogetherLookHook = nullptr;
        UnlockedLeftoverAgeHook = nullptr;
        EXPECT_FALSE(before.isEmpty()) << "the other save never reached its step";
        EXPECT_TRUE(before.contains(".s.csv.ovx-new"));
        if (c.open) {
            EXPECT_EQ(found, FilesTogetherRecovery::NotWhole) << why.toStdString();
        } else {
            EXPECT_FALSE(saved);
            EXPECT_TRUE(why.endsWith(TogetherCollisionText())) << why.toStdString();
        }
        EXPECT_EQ(withoutClaims(FilesIn(dir)), before) << "a look that meets a save under way changes nothing";
        const char byte = 1;
        EXPECT_EQ(::write(on[1], &byte, 1), 1);
        int status = 0;
        ASSERT_EQ(::waitpid(other, &status, 0), other);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other save failed: " << status;
        for (const QString& name : kNames)
            EXPECT_EQ(readBytes(dir + "/" + name), Content(name, "theirs")) << name.toStdString();
        for (const QString& name : withoutClaims(FilesIn(dir)).keys())
            EXPECT_FALSE(name.startsWith('.') || name.contains(".ovx-undone")) << "left: " << name.toStdString();
        for (int fd : {go[0], go[1], atMoves[0], atMoves[1], on[0], on[1]})
            ::close(fd);
    }
}

// Another program's file renamed onto a member's place, or written into the
// old file there, as the save moves that member, and then a later member's
// move failing, on every kind of file system: the save fails and keeps that
// file under a name it tells, and the next save saves, the set whole new.
TEST(FilesTogetherWithoutTheMoves, ANewcomerThenAFailingMemberLeavesASetTheNextSaveSaves)
{
    const QString root = testsupport::scratchDir();
    const Refusals all{"every move the system's own", 0, 0};
    for (const Refusals& r : {all, kNoFlags, kNoFlagsNosys, kNoFlagsNoLinks}) {
        for (const bool renamed : {true, false}) {
            SCOPED_TRACE(std::string(r.name) + (renamed ? ", renamed in" : ", written into the old file"));
            const QString dir = FreshDir(root, QStringLiteral("then-failing-%1-%2").arg(QLatin1String(r.name)).arg(renamed));
            PlantOld(dir);
            Refuse refuse(r);
            FilesTogetherStepHook = [&](const QString& step, const QString& path) {
                return step == "finish" && path == dir + "/t.csv" ? EIO : 0;
            };
            bool put = false;
            FilesTogetherCheckedHook = [&](const QString& place) {
                if (put || place != dir + "/s.csv")
                    return;
                put = true;
                if (renamed)
                    PutTheirs(place);
                else
                    ASSERT_TRUE(writeBytes(place, kTheirs));
            };
            QString why, notice;
            EXPECT_FALSE(ReplaceFilesTogether(PathsIn(dir), Contents("new"), &why, &notice));
            EXPECT_TRUE(put);
            FilesTogetherStepHook = nullptr;
            FilesTogetherCheckedHook = nullptr;
            QString again, againNotice;
            EXPECT_TRUE(ReplaceFilesTogether(PathsIn(dir), Contents("new"), &again, &againNotice))
                << why.toStdString() << "\n" << again.toStdString();
            ExpectWholeAndTold(dir, true, why + "\n" + notice + "\n" + againNotice, false);
        }
    }
}

// On a disk with second names but without renameat2's flags, a save killed
// just before each private name of its moves goes (the move made, its file at
// both names): the next save and the next open tell no file as a stranger's
// and keep none aside, and the set is whole.
TEST(FilesTogetherWithoutTheMoves, AKillBeforeAPrivateNameGoesLeavesNoStrangersFile)
{
    const QString dir = FreshDir(testsupport::scratchDir(), "privatekill");
    std::vector<QString> paths;
    for (const QString& name : kNames)
        paths.push_back(dir + "/" + name);
    // How many private names a save takes there.
    int taken = 0;
    {
        Refuse refuse(kNoFlags);
        std::vector<QByteArray> old;
        for (const QString& name : kNames)
            old.push_back(Content(name, "old"));
        ASSERT_TRUE(ReplaceFilesTogether(paths, old));
        NoReplaceStepHook = [&](const char* step, const QString&, const QString&) { taken += QByteArray(step) == "taken"; };
        std::vector<QByteArray> again;
        for (const QString& name : kNames)
            again.push_back(Content(name, "again"));
        ASSERT_TRUE(ReplaceFilesTogether(paths, again));
    }
    ASSERT_GT(taken, 0);
    for (int k = 0; k < taken; ++k) {
        SCOPED_TRACE("killed before private name " + std::to_string(k) + " went");
        Refuse refuse(kNoFlags);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int seen = 0;
            NoReplaceStepHook = [&](const char* step, const QString&, const QString&) {
                if (QByteArray(step) == "taken" && seen++ == k)
                    ::raise(SIGKILL);
            };
            std::vector<QByteArray> fresh;
            for (const QString& name : kNames)
                fresh.push_back(Content(name, "new"));
            ReplaceFilesTogether(paths, fresh);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        QString detail, why, notice;
        const FilesTogetherRecovery r = RecoverFilesTogether(paths[0], &detail);
        EXPECT_NE(r, FilesTogetherRecovery::Stuck) << detail.toStdString();
        std::vector<QByteArray> next;
        for (const QString& name : kNames)
            next.push_back(Content(name, "next"));
        EXPECT_TRUE(ReplaceFilesTogether(paths, next, &why, &notice)) << why.toStdString();
        EXPECT_FALSE(notice.contains(QStringLiteral("жодне збереження не залишало"))) << notice.toStdString();
        EXPECT_EQ(FilesIn(dir).keys(), (QStringList{"n.csv", "s.csv", "t.csv"}));
        for (const QString& name : kNames)
            EXPECT_EQ(readBytes(dir + "/" + name), Content(name, "next"));
    }
}

// The first refused call of a kind tells the disk's row for the rest of the
// save: renameat2's flags are tried once, not at every step, and where second
// names are refused too a link is tried once. A file that alone can have no
// more names (EMLINK) takes its own fall-back: the disk's links are tried
// still. On "links, no flags" the instant a rename over a kept place admits is
// said, once for the folder, as on exFAT.
TEST(FilesTogetherWithoutTheMoves, TheDisksRowIsFoundOnceASave)
{
    const QString root = testsupport::scratchDir();
    struct Case {
        const char* name;
        int links;        // what link(2) answers: always, or (EMLINK) the first call only
        int flagCalls;    // the flags tried this often in one save
        int linkCalls;    // links tried this often (-1: more than once)
    };
    const Case cases[] = {
        {"links, no flags", 0, 1, -1},
        {"neither (exFAT, FAT)", EPERM, 1, 1},
        {"links, no flags, one file without more names", EMLINK, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = FreshDir(root, QStringLiteral("row-%1").arg(QLatin1String(c.name).left(24)));
        PlantOld(dir);
        int flagCalls = 0, linkCalls = 0;
        Refuse refuse(Refusals{c.name, EINVAL, 0});
        RenameFlagsRefusedHook = [&](unsigned) {
            ++flagCalls;
            return EINVAL;
        };
        LinkRefusedHook = [&](const QByteArray&, const QByteArray&) {
            ++linkCalls;
            if (c.links == EMLINK)
                return linkCalls == 1 ? EMLINK : 0;
            return c.links;
        };
        for (int save = 0; save < 2; ++save) {
            flagCalls = linkCalls = 0;
            QString why, notice;
            ASSERT_TRUE(ReplaceFilesTogether(PathsIn(dir), Contents(save ? "again" : "new"), &why, &notice))
                << why.toStdString();
            EXPECT_EQ(flagCalls, c.flagCalls) << save;
            if (c.linkCalls < 0)
                EXPECT_GT(linkCalls, 1) << save;
            else
                EXPECT_EQ(linkCalls, c.linkCalls) << save;
            // Said at the folder's first save, not again.
            EXPECT_EQ(notice.contains(QStringLiteral("не можна обіцяти")), save == 0) << save << notice.toStdString();
            for (const QString& name : kNames)
                EXPECT_EQ(readBytes(dir + "/" + name), Content(name, save ? "again" : "new"));
            EXPECT_EQ(FilesIn(dir).keys(), QStringList({"n.csv", "s.csv", "t.csv"})) << save;
        }
    }
}

namespace {

// A disk with second names but without renameat2's flags (NFS-, SMB-like) on
// which the old file of s.csv may have no more than names names (EMLINK; one
// of them outside the folder, so that it has two): each call of a save's moves
// (a link, a step of a move without replace, a member's step, a look before a
// move) is told to at() first; t.csv's step fails where failing says.
QString OtherName(const QString& dir)
{
    return dir + ".s.csv-other-name";
}
void PlantFull(const QString& dir)
{
    PlantOld(dir);
    QFile::remove(OtherName(dir));
    ASSERT_EQ(::link(QFile::encodeName(dir + "/s.csv").constData(), QFile::encodeName(OtherName(dir)).constData()), 0);
}
struct FullFileDisk {
    FullFileDisk(const QString& dir, bool failing, const std::function<void(const std::string& step)>& at,
                 nlink_t names = 2)
        : refuse(kNoFlags)
    {
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(OtherName(dir)).constData(), &st), 0);
        LinkRefusedHook = [at, st, names](const QByteArray& from, const QByteArray& to) {
            at("link " + from.toStdString() + " " + to.toStdString());
            struct stat f {};
            return ::lstat(from.constData(), &f) == 0 && f.st_dev == st.st_dev && f.st_ino == st.st_ino &&
                           f.st_nlink >= names
                       ? EMLINK
                       : 0;
        };
        NoReplaceStepHook = [at](const char* step, const QString& from, const QString& to) {
            at(std::string(step) + " " + from.toStdString() + " " + to.toStdString());
        };
        FilesTogetherStepHook = [at, failing, dir](const QString& step, const QString& path) {
            at((step + " " + path).toStdString());
            return failing && step == "finish" && path == dir + "/t.csv" ? EIO : 0;
        };
        FilesTogetherCheckedHook = [at](const QString& place) { at("checked " + place.toStdString()); };
    }
    Refuse refuse;
};

// The set saved again over what a save cut short left and its next look
// settled: saved, whole new, and nothing told or kept as a file no save left.
void ExpectTheNextSaveFindsNoStranger(const QString& dir, nlink_t names)
{
    FullFileDisk disk(dir, false, [](const std::string&) {}, names);
    QString why, notice;
    EXPECT_TRUE(ReplaceFilesTogether(PathsIn(dir), Contents("next"), &why, &notice)) << why.toStdString();
    EXPECT_FALSE(notice.contains(QStringLiteral("жодне збереження не залишало"))) << notice.toStdString();
    EXPECT_EQ(FilesIn(dir).keys(), (QStringList{"n.csv", "s.csv", "t.csv"})) << notice.toStdString();
    for (const QString& name : kNames)
        EXPECT_EQ(readBytes(dir + "/" + name), Content(name, "next")) << name.toStdString();
}

}  // namespace

// On "links, no flags", a member whose old file can have no more names
// (EMLINK) is kept by a copy, one that can have one more by that name alone;
// the row's promise holds for either: a watcher
// looking at its place at every call of the save, going forward or (the last
// member failing) back, finds it there; a file put in the place between the
// look and the move is kept and told, never replaced; a kill at every call
// (and one while the copy is written) leaves a set the open, or the next save,
// makes whole old or whole new, with no file told or kept as a stranger's.
TEST(FilesTogetherWithoutTheMoves, AMemberWithoutMoreNamesIsKeptByACopyItsPlaceNeverEmpty)
{
    const QString root = testsupport::scratchDir();
    const auto nothing = [](const std::string&) {};
    // How many names the old file may have (2: no more), and whether the
    // last member fails.
    const std::pair<nlink_t, bool> cases[] = {{2, false}, {2, true}, {3, false}, {3, true}};
    for (const auto& [names, failing] : cases) {
        SCOPED_TRACE(std::string(names == 2 ? "no more names" : "one more name") +
                     (failing ? ", the last member failing" : ", saved"));
        const QString watched = FreshDir(root, "full-watch");
        std::vector<std::string> steps;
        {
            PlantFull(watched);
            std::vector<std::string> empty;
            FullFileDisk disk(
                watched, failing,
                [&](const std::string& step) {
                    steps.push_back(step);
                    if (!QFileInfo::exists(watched + "/s.csv"))
                        empty.push_back(step);
                },
                names);
            QString why, notice;
            EXPECT_EQ(ReplaceFilesTogether(PathsIn(watched), Contents("new"), &why, &notice), !failing)
                << why.toStdString();
            EXPECT_TRUE(empty.empty()) << "s.csv not in its place at: " << empty.front();
            ExpectWholeAndTold(watched, !failing, why + "\n" + notice, false, false);
            EXPECT_EQ(FilesIn(watched).keys(), failing ? QStringList({"s.csv", "t.csv"})
                                                       : QStringList({"n.csv", "s.csv", "t.csv"}));
        }
        ASSERT_GT(steps.size(), 5u);

        // A newcomer at each look before a move out of s.csv's place.
        int newcomers = 0;
        for (size_t k = 0; k < steps.size(); ++k) {
            if (steps[k] != "checked " + (watched + "/s.csv").toStdString())
                continue;
            ++newcomers;
            const QString dir = FreshDir(root, QStringLiteral("full-newcomer-%1-%2-%3").arg(names).arg(failing).arg(k));
            PlantFull(dir);
            size_t seen = 0;
            QString why, notice;
            bool saved = false;
            {
                FullFileDisk disk(
                    dir, failing,
                    [&](const std::string&) {
                        if (seen++ == k)
                            PutTheirs(dir + "/s.csv");
                    },
                    names);
                saved = ReplaceFilesTogether(PathsIn(dir), Contents("new"), &why, &notice);
            }
            // Kept whole under a name told: before the old file is kept, as
            // that file (the set saved), after it, as a file met in the place
            // (the set back whole old).
            SCOPED_TRACE("newcomer at " + steps[k] + ": " + (why + " " + notice).toStdString());
            ExpectWholeAndTold(dir, saved, why + "\n" + notice, false);
        }
        EXPECT_GT(newcomers, 0);

        // A kill at each call, and at the end. Where the copy is whole and the
        // old file still in its place, the same kill again with the copy cut
        // to its first bytes (a kill while it is written), and with t.csv's
        // new file gone (the open then goes back). The open of another
        // process settles it; every other time the save is cut short in this
        // process instead (its call fails out of it), and its next save here
        // settles it.
        enum Then { AsLeft, CopyCutShort, NewFileGone };
        Then then = AsLeft;
        bool copyMet = false;
        for (size_t k = 0; k <= steps.size(); ++k) {
            const QString dir = FreshDir(
                root, QStringLiteral("full-kill-%1-%2-%3-%4").arg(names).arg(failing).arg(k).arg(int(then)));
            PlantFull(dir);
            const bool here = k % 2 == 1 && then == AsLeft;
            size_t seen = 0;
            const auto cut = [&](const std::string&) {
                if (seen++ != k)
                    return;
                if (here)
                    throw Cut{};
                ::raise(SIGKILL);
            };
            std::fflush(nullptr);
            const pid_t child = here ? 1 : ::fork();
            ASSERT_GE(child, 0);
            if (child == 0 || here) {
                FullFileDisk disk(dir, failing, cut, names);
                try {
                    ReplaceFilesTogether(PathsIn(dir), Contents("new"));
                } catch (const Cut&) {
                }
                if (!here)
                    ::_exit(0);
            }
            int status = 0;
            if (!here)
                ASSERT_EQ(::waitpid(child, &status, 0), child);
            SCOPED_TRACE("killed at " + (k < steps.size() ? steps[k] : std::string("the end")) +
                         (then == CopyCutShort  ? ", the copy cut short"
                          : then == NewFileGone ? ", t.csv's new file gone"
                                                : ""));
            const QString kept = dir + "/.s.csv.ovx-old";
            struct stat place {}, copy {};
            const bool copied = ::lstat(QFile::encodeName(kept).constData(), &copy) == 0 &&
                                ::lstat(QFile::encodeName(dir + "/s.csv").constData(), &place) == 0 &&
                                copy.st_ino != place.st_ino && readBytes(kept) == Content("s.csv", "old") &&
                                readBytes(dir + "/s.csv") == Content("s.csv", "old");
            if (then != AsLeft)
                ASSERT_TRUE(copied);
            if (then == CopyCutShort)
                ASSERT_TRUE(QFile::resize(kept, 3));
            if (then == NewFileGone)
                ASSERT_TRUE(QFile::remove(dir + "/.t.csv.ovx-new"));
            if (!here) {
                FullFileDisk disk(dir, false, nothing, names);
                QString detail;
                QList<QPair<QString, QString>> aside, displaced, copies;
                const FilesTogetherRecovery r =
                    RecoverFilesTogether(dir + "/s.csv", &detail, {}, &aside, &displaced, &copies);
                EXPECT_NE(r, FilesTogetherRecovery::Stuck) << detail.toStdString();
                if (then == NewFileGone)
                    EXPECT_EQ(r, FilesTogetherRecovery::Undone) << detail.toStdString();
                EXPECT_TRUE(aside.isEmpty() && displaced.isEmpty() && copies.isEmpty()) << detail.toStdString();
                if (r != FilesTogetherRecovery::None)
                    ExpectWholeAndTold(dir, r == FilesTogetherRecovery::Finished, detail, false, false);
                const bool isNew = readBytes(dir + "/s.csv") == Content("s.csv", "new");
                for (const QString& name : kNames) {
                    const QByteArray whole =
                        name == "n.csv" && !isNew ? QByteArray() : Content(name, isNew ? "new" : "old");
                    EXPECT_EQ(readBytes(dir + "/" + name), whole) << name.toStdString();
                }
            }
            ExpectTheNextSaveFindsNoStranger(dir, names);
            // The same kill again, once, for each of the others.
            if (then == AsLeft && copied && !copyMet)
                then = CopyCutShort;
            else if (then == CopyCutShort)
                then = NewFileGone;
            else
                then = AsLeft;
            copyMet = copyMet || copied;
            if (then != AsLeft)
                --k;
        }
        EXPECT_EQ(copyMet, names == 2);
    }
}
