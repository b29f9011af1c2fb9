// The recovery of an update cut short: each stand of the moves a kill can leave,
// the way chosen, the moves made (and a recovery itself cut short), and what the
// start says. The record's own bytes are tested with the module
// (saving/tests/filestogether_test.cpp).
#include "runtime/updatejournal.h"
#include "testing/testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::readBytes;
using testsupport::scratchDir;

const QString kStage = QStringLiteral(".ovxfresh-stage-AbC123");

bool Put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    return testsupport::writeBytes(path, bytes);
}

// Everything under dir but the stage's empty folders, the folder's own lock file
// (with what stands at its place and its successors) and list of installed
// files: relative name and content.
QMap<QString, QByteArray> Contents(const QString& dir)
{
    QMap<QString, QByteArray> out;
    const QDir d(dir);
    const std::function<void(const QString&)> walk = [&](const QString& path) {
        for (const QFileInfo& fi : QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (fi.fileName().startsWith(QLatin1String(kFolderLockName)) ||
                fi.fileName() == QLatin1String(kUpdateInstalledName))
                continue;
            if (fi.isDir())
                walk(fi.filePath());
            else
                out.insert(d.relativeFilePath(fi.filePath()), readBytes(fi.filePath()));
        }
    };
    walk(dir);
    return out;
}

// A program folder with an update of three members (two replacing old files, one
// new) in the stand each case gives, and its record.
class UpdateRecoveryFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = scratchDir() + "/program";
        QDir().mkpath(folder + "/" + kStage + "/new");
        QDir().mkpath(folder + "/" + kStage + "/old");
        plan = {TogetherKind::Update, folder, kStage,
                {{"libovxeng32.so", true}, {"added.dat", false}, {"ovxukr", true}}};
        ASSERT_TRUE(Put(folder + "/keep.dat", "kept\n"));
    }
    void TearDown() override
    {
        UpdateRecoveryRenameHook = nullptr;
        UpdateRecoveryLinkHook = nullptr;
    }
    QString Target(const QString& n) const { return folder + "/" + n; }
    QString Fresh(const QString& n) const { return folder + "/" + kStage + "/new/" + n; }
    QString Backup(const QString& n) const { return folder + "/" + kStage + "/old/" + n; }
    // Places a member: 'W' waiting, 'K' old kept under a second name in place,
    // 'A' old aside, 'I' installed.
    void Stand(const TogetherMember& m, char stand)
    {
        const QByteArray oldBytes = "old " + m.name.toUtf8(), newBytes = "new " + m.name.toUtf8();
        if (stand == 'K') {
            ASSERT_TRUE(Put(Fresh(m.name), newBytes));
            ASSERT_TRUE(Put(Target(m.name), oldBytes));
            if (m.hasOld)
                ASSERT_EQ(::link(QFile::encodeName(Target(m.name)).constData(),
                                 QFile::encodeName(Backup(m.name)).constData()),
                          0);
        } else if (stand == 'W') {
            ASSERT_TRUE(Put(Fresh(m.name), newBytes));
            if (m.hasOld)
                ASSERT_TRUE(Put(Target(m.name), oldBytes));
        } else if (stand == 'A') {
            ASSERT_TRUE(Put(Fresh(m.name), newBytes));
            ASSERT_TRUE(Put(Backup(m.name), oldBytes));
        } else {
            ASSERT_TRUE(Put(Target(m.name), newBytes));
            if (m.hasOld)
                ASSERT_TRUE(Put(Backup(m.name), oldBytes));
        }
    }
    // The record as an install writes it: the content of each new file and of
    // each old one.
    void Record()
    {
        for (TogetherMember& m : plan.members) {
            const QByteArray fresh = "new " + m.name.toUtf8(), old = "old " + m.name.toUtf8();
            m.size = fresh.size();
            m.digest = QCryptographicHash::hash(fresh, QCryptographicHash::Sha256).toHex();
            if (m.hasOld) {
                m.oldSize = old.size();
                m.oldDigest = QCryptographicHash::hash(old, QCryptographicHash::Sha256).toHex();
            }
        }
        ASSERT_EQ(WriteTogetherRecord(plan), 0);
    }
    // The folder holds every member's old (or new) bytes, nothing of the update
    // beside them but an added file an undo took out of its place and kept
    // ("name.ovx-undone"), and keep.dat.
    void ExpectWhole(bool fresh)
    {
        QMap<QString, QByteArray> want{{"keep.dat", "kept\n"}};
        QMap<QString, QByteArray> got = Contents(folder);
        for (const TogetherMember& m : plan.members) {
            if (fresh || m.hasOld)
                want.insert(m.name, (fresh ? "new " : "old ") + m.name.toUtf8());
            if (!fresh && !m.hasOld && got.contains(m.name + ".ovx-undone"))
                EXPECT_EQ(got.take(m.name + ".ovx-undone"), "new " + m.name.toUtf8());
        }
        EXPECT_EQ(got, want);
        const QStringList dirs = QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_EQ(dirs.filter(QRegularExpression(QStringLiteral("^(?!\\.ovx-folder\\.lock)"))), QStringList());
    }
    QString folder;
    TogetherPlan plan;
};

TEST_F(UpdateRecoveryFolder, EachStandOfTheMovesIsFinished)
{
    // The stands a kill can leave, member by member in moving order: some
    // installed, one between its two moves, the rest waiting.
    const char* stands[] = {"WWW", "KWW", "AWW", "IWW", "IIW", "IIK", "IIA", "III"};
    for (const char* s : stands) {
        SCOPED_TRACE(s);
        SetUp();
        for (int i = 0; i < 3; ++i)
            Stand(plan.members[i], s[i]);
        Record();
        const UpdateRecovery r = RecoverInterruptedUpdate(folder);
        EXPECT_EQ(r.kind, UpdateRecovery::Completed);
        EXPECT_EQ(r.names, QStringList({"libovxeng32.so", "added.dat", "ovxukr"}));
        ExpectWhole(true);
        EXPECT_EQ(UpdateRecoveryMessage(r), QStringLiteral("Оновлення програми було перервано. Його завершено: нові "
                                                           "файли встановлено (libovxeng32.so, added.dat, ovxukr)."));
        // Nothing more at the next start.
        EXPECT_EQ(RecoverInterruptedUpdate(folder).kind, UpdateRecovery::Nothing);
        ExpectWhole(true);
    }
    // What a finish met at a program file's place and kept is told by name.
    UpdateRecovery met;
    met.kind = UpdateRecovery::Completed;
    met.names = QStringList({"ovxukr"});
    met.displaced = {{folder + "/ovxukr", folder + "/ovxukr.ovx-undone"}};
    EXPECT_TRUE(UpdateRecoveryMessage(met).contains(QStringLiteral("на місці ovxukr, збережено як ovxukr.ovx-undone")))
        << UpdateRecoveryMessage(met).toStdString();
}

TEST_F(UpdateRecoveryFolder, WhatCannotBeFinishedIsUndone)
{
    // A staged new file gone missing: the update cannot be finished, so every old
    // file goes back and the new ones leave the folder.
    Stand(plan.members[0], 'I');
    Stand(plan.members[1], 'I');
    Stand(plan.members[2], 'A');
    QFile::remove(Fresh("ovxukr"));
    Record();
    UpdateRecovery r = RecoverInterruptedUpdate(folder);
    EXPECT_EQ(r.kind, UpdateRecovery::Restored);
    ExpectWhole(false);
    // "Restored" of the files put back only; the file the update added is kept,
    // where the message says.
    const QString said = UpdateRecoveryMessage(r);
    EXPECT_TRUE(said.contains(QStringLiteral("Попередні файли програми відновлено (libovxeng32.so, ovxukr)")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("added.dat, доданий оновленням, прибрано і збережено як "
                                             "added.dat.ovx-undone")))
        << said.toStdString();
    EXPECT_EQ(readBytes(folder + "/added.dat.ovx-undone"), QByteArray("new added.dat"));

    // A move of the completion that fails (a read-only place, say): undone as well.
    SetUp();
    for (int i = 0; i < 3; ++i)
        Stand(plan.members[i], "IIA"[i]);
    UpdateRecoveryRenameHook = [](const QByteArray& from, const QByteArray& to) {
        if (to.endsWith("/ovxukr") && from.contains("/new/")) {
            errno = EROFS;
            return -1;
        }
        return std::rename(from.constData(), to.constData());
    };
    Record();
    r = RecoverInterruptedUpdate(folder);
    EXPECT_EQ(r.kind, UpdateRecovery::Restored);
    ExpectWhole(false);
}

TEST_F(UpdateRecoveryFolder, WhatCannotBePutBackIsNamedAndTheRecordKept)
{
    // The old engine is gone from the stage and the new one is not in place: it
    // can be neither finished nor undone. The rest goes back; the record stays
    // for the next start, which says the same.
    Stand(plan.members[0], 'A');
    Stand(plan.members[1], 'W');
    Stand(plan.members[2], 'W');
    QFile::remove(Backup("libovxeng32.so"));
    QFile::remove(Fresh("libovxeng32.so"));
    Record();
    for (int start = 0; start < 2; ++start) {
        const UpdateRecovery r = RecoverInterruptedUpdate(folder);
        EXPECT_EQ(r.kind, UpdateRecovery::Partial);
        EXPECT_EQ(r.names, QStringList({"libovxeng32.so"}));
        EXPECT_TRUE(UpdateRecoveryMessage(r).contains(QStringLiteral("Не на своєму місці: libovxeng32.so")));
        EXPECT_TRUE(QFile::exists(folder + "/.ovxfresh-journal"));
        EXPECT_EQ(readBytes(Target("ovxukr")), QByteArray("old ovxukr"));
        EXPECT_FALSE(QFile::exists(Target("added.dat")));
    }
}

TEST_F(UpdateRecoveryFolder, ADamagedRecordOrAnInstallUnderWayTouchesNothing)
{
    for (int i = 0; i < 3; ++i)
        Stand(plan.members[i], "IIA"[i]);
    Record();
    const QMap<QString, QByteArray> before = Contents(folder);

    // Another process installing (or recovering) holds the folder: nothing moves,
    // nothing is said.
    {
        const ProgramFolderLock other(folder);
        ASSERT_TRUE(other.held());
        const UpdateRecovery r = RecoverInterruptedUpdate(folder);
        EXPECT_EQ(r.kind, UpdateRecovery::Busy);
        EXPECT_EQ(UpdateRecoveryMessage(r), QString());
    }
    EXPECT_EQ(Contents(folder), before);

    // A record cut short (no end line): named with where it breaks off, and set
    // aside with the stage kept, at this start and the next.
    const QByteArray whole = readBytes(folder + "/.ovxfresh-journal");
    ASSERT_TRUE(Put(folder + "/.ovxfresh-journal", whole.left(whole.size() - 4)));
    const UpdateRecovery r = RecoverInterruptedUpdate(folder);
    EXPECT_EQ(r.kind, UpdateRecovery::Damaged);
    EXPECT_TRUE(UpdateRecoveryMessage(r).contains(QStringLiteral("пошкоджено"))) << UpdateRecoveryMessage(r).toStdString();
    EXPECT_TRUE(UpdateRecoveryMessage(r).contains(QStringLiteral("запис відкладено як .ovxfresh-journal.refused")));
    EXPECT_TRUE(r.detail.contains(QString::number(whole.size() - 4))) << r.detail.toStdString();
    QMap<QString, QByteArray> after = before;
    after.remove(".ovxfresh-journal");
    after[".ovxfresh-journal.refused"] = whole.left(whole.size() - 4);
    EXPECT_EQ(Contents(folder), after);
    EXPECT_EQ(RecoverInterruptedUpdate(folder).kind, UpdateRecovery::Nothing);
    EXPECT_EQ(Contents(folder), after);
}

// A start that waits for another process's install keeps its place in the line
// of those waiting for the folder: one that comes after it (another start, an
// install) does not take the folder first when the holder lets go.
TEST_F(UpdateRecoveryFolder, AStartThatWaitsKeepsItsPlaceInTheLine)
{
    for (int i = 0; i < 3; ++i)
        Stand(plan.members[i], "KWW"[i]);
    Record();
    auto holder = std::make_unique<ProgramFolderLock>(folder);
    ASSERT_TRUE(holder->held());
    ProgramFolderLock waiting(folder);
    EXPECT_EQ(RecoverInterruptedUpdate(folder, &waiting).kind, UpdateRecovery::Busy);
    EXPECT_EQ(RecoverInterruptedUpdate(folder, &waiting).kind, UpdateRecovery::Busy);
    FolderLock later(folder);
    EXPECT_EQ(later.TryTake(), FolderLock::Try::Held);
    holder.reset();
    // The holder is gone: the one that came later still waits behind the start.
    EXPECT_EQ(later.TryTake(), FolderLock::Try::Held);
    const UpdateRecovery r = RecoverInterruptedUpdate(folder, &waiting);
    EXPECT_EQ(r.kind, UpdateRecovery::Completed);
    ExpectWhole(true);
    EXPECT_TRUE(waiting.held());
}

// A stage (or its new/ or old/) that is a symbolic link to a folder outside, or a
// record or a staged file that is one: the start moves nothing in or out, sets the
// record aside and says so.
TEST_F(UpdateRecoveryFolder, ALinkedStageMovesNothingAndIsSetAside)
{
    const QString outside = scratchDir() + "/outside";
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    const std::vector<Case> cases{
        {"the stage", [&] {
             QDir(folder + "/" + kStage).removeRecursively();
             ASSERT_TRUE(QFile::link(outside, folder + "/" + kStage));
         }},
        {"new/", [&] {
             QDir(folder + "/" + kStage + "/new").removeRecursively();
             ASSERT_TRUE(QFile::link(outside + "/new", folder + "/" + kStage + "/new"));
         }},
        {"old/", [&] {
             QDir(folder + "/" + kStage + "/old").removeRecursively();
             ASSERT_TRUE(QFile::link(outside + "/old", folder + "/" + kStage + "/old"));
         }},
        {"a staged file", [&] {
             ASSERT_TRUE(QFile::link(outside + "/new/ovxukr", Fresh("ovxukr")));
         }},
        {"the record", [&] {
             ASSERT_TRUE(QFile::rename(folder + "/.ovxfresh-journal", outside + "/journal"));
             ASSERT_TRUE(QFile::link(outside + "/journal", folder + "/.ovxfresh-journal"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        QDir(outside).removeRecursively();
        QDir().mkpath(outside + "/new");
        QDir().mkpath(outside + "/old");
        ASSERT_TRUE(Put(outside + "/new/ovxukr", "planted ovxukr"));
        ASSERT_TRUE(Put(outside + "/new/libovxeng32.so", "planted engine"));
        ASSERT_TRUE(Put(outside + "/new/added.dat", "planted added"));
        ASSERT_TRUE(Put(Target("ovxukr"), "old ovxukr"));
        ASSERT_TRUE(Put(Target("libovxeng32.so"), "old libovxeng32.so"));
        if (std::string(c.what) != "a staged file")
            ASSERT_TRUE(Put(Fresh("ovxukr"), "new ovxukr"));
        Record();
        c.plant();
        const QMap<QString, QByteArray> outsideBefore = Contents(outside + "/new");
        const UpdateRecovery r = RecoverInterruptedUpdate(folder);
        EXPECT_EQ(r.kind, UpdateRecovery::Damaged);
        EXPECT_TRUE(r.setAside);
        EXPECT_TRUE(UpdateRecoveryMessage(r).contains(QStringLiteral("запис відкладено"))) << UpdateRecoveryMessage(r).toStdString();
        EXPECT_EQ(readBytes(Target("ovxukr")), "old ovxukr");
        EXPECT_EQ(readBytes(Target("libovxeng32.so")), "old libovxeng32.so");
        EXPECT_FALSE(QFileInfo::exists(Target("added.dat")));
        EXPECT_EQ(Contents(outside + "/new"), outsideBefore);
        EXPECT_TRUE(QDir(outside + "/old").isEmpty());
        EXPECT_FALSE(QFileInfo(folder + "/.ovxfresh-journal").exists() ||
                     QFileInfo(folder + "/.ovxfresh-journal").isSymLink());
        EXPECT_EQ(RecoverInterruptedUpdate(folder).kind, UpdateRecovery::Nothing);
        EXPECT_EQ(readBytes(Target("ovxukr")), "old ovxukr");
    }
}

// A recovery cut short at each of its moves, going forward and going back, is
// taken up by the next start: the folder whole, and a program file never absent
// at any cut.
TEST_F(UpdateRecoveryFolder, ARecoveryCutShortAtAnyMoveIsTakenUpByTheNextStart)
{
    struct Cut {};
    for (const bool back : {false, true}) {
        for (int k = 0;; ++k) {
            SCOPED_TRACE((back ? "back, cut at move " : "forward, cut at move ") + std::to_string(k));
            SetUp();
            // Forward: the first member installed, the others waiting. Back: the
            // same with the last one's new file gone.
            for (int i = 0; i < 3; ++i)
                Stand(plan.members[i], "IWW"[i]);
            if (back)
                QFile::remove(Fresh("ovxukr"));
            Record();
            int moves = 0;
            const auto count = [&](const QByteArray& from, const QByteArray& to, bool link) {
                if (moves++ == k)
                    throw Cut{};
                return link ? ::link(from.constData(), to.constData()) : std::rename(from.constData(), to.constData());
            };
            UpdateRecoveryRenameHook = [&](const QByteArray& a, const QByteArray& b) { return count(a, b, false); };
            UpdateRecoveryLinkHook = [&](const QByteArray& a, const QByteArray& b) { return count(a, b, true); };
            bool cut = false;
            try {
                RecoverInterruptedUpdate(folder);
            } catch (const Cut&) {
                cut = true;
            }
            UpdateRecoveryRenameHook = nullptr;
            UpdateRecoveryLinkHook = nullptr;
            if (!cut)
                break;   // every move was passed: done
            EXPECT_TRUE(QFileInfo::exists(Target("ovxukr")));
            EXPECT_TRUE(QFileInfo::exists(Target("libovxeng32.so")));
            const UpdateRecovery r = RecoverInterruptedUpdate(folder);
            EXPECT_EQ(r.kind, back ? UpdateRecovery::Restored : UpdateRecovery::Completed);
            ExpectWhole(!back);
            EXPECT_GT(k + 1, 0);
        }
    }
}

TEST_F(UpdateRecoveryFolder, WithoutARecordLeftOverStagesGo)
{
    // An install killed while unpacking, or after its record was removed: its stage
    // (and a draft of a record never renamed) are all that is left.
    Stand(plan.members[0], 'I');
    ASSERT_TRUE(Put(Fresh("ovxukr"), "new ovxukr"));
    ASSERT_TRUE(Put(folder + "/.ovxfresh-journal.new", "OVXFRESH-JOURNAL 1\n"));
    // A folder of the user's that only begins like a stage is not the install's.
    ASSERT_TRUE(Put(folder + "/.ovxfresh-stage-of-mine/notes.txt", "mine\n"));
    const UpdateRecovery r = RecoverInterruptedUpdate(folder);
    EXPECT_EQ(r.kind, UpdateRecovery::Nothing);
    EXPECT_EQ(UpdateRecoveryMessage(r), QString());
    EXPECT_EQ(Contents(folder), (QMap<QString, QByteArray>{{"keep.dat", "kept\n"},
                                                           {"libovxeng32.so", "new libovxeng32.so"},
                                                           {".ovxfresh-stage-of-mine/notes.txt", "mine\n"}}));
}

// A start that finds a record and something else at the folder's lock place
// (a folder of files too): nothing moves unheld, the start says what stands
// there, untouched; once it is gone, the record is obeyed.
TEST_F(UpdateRecoveryFolder, WhatElseIsAtTheLockPlaceIsToldAndTheStartRecoversOnceItIsGone)
{
    QByteArray at;
    const struct {
        const char* what;
        std::function<bool()> make;
    } cases[] = {
        {"a FIFO", [&] { return ::mkfifo(at.constData(), 0600) == 0; }},
        {"a socket", [&] { return ::mknod(at.constData(), S_IFSOCK | 0600, 0) == 0; }},
        {"a link", [&] { return ::symlink("keep.dat", at.constData()) == 0; }},
        {"an empty folder", [&] { return ::mkdir(at.constData(), 0700) == 0; }},
        {"a folder of files", [&] { return Put(QFile::decodeName(at) + "/inside", "mine"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        SetUp();
        at = QFile::encodeName(folder + "/" + kFolderLockName);
        for (int i = 0; i < 3; ++i)
            Stand(plan.members[i], "IWA"[i]);
        Record();
        ASSERT_TRUE(c.make());
        const UpdateRecovery held = RecoverInterruptedUpdate(folder);
        EXPECT_EQ(held.kind, UpdateRecovery::Unlocked);
        EXPECT_TRUE(UpdateRecoveryMessage(held).contains(QFile::decodeName(at))) << UpdateRecoveryMessage(held).toStdString();
        EXPECT_TRUE(QFileInfo::exists(folder + "/" + kUpdateJournalName));
        if (QFileInfo::exists(QFile::decodeName(at) + "/inside"))
            EXPECT_EQ(readBytes(QFile::decodeName(at) + "/inside"), QByteArray("mine"));
        ASSERT_TRUE(QFileInfo(QFile::decodeName(at)).isDir() && !QFileInfo(QFile::decodeName(at)).isSymLink()
                        ? QDir(QFile::decodeName(at)).removeRecursively()
                        : ::unlink(at.constData()) == 0);
        EXPECT_EQ(RecoverInterruptedUpdate(folder).kind, UpdateRecovery::Completed);
        ExpectWhole(true);
    }
}

}  // namespace
