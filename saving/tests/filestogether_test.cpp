// The record of files replaced together, read back: its bytes, and what a set's
// open does with a record planted in its place (kept files, a name in the way, a
// FIFO). The same records met by an update's start are in
// runtime/tests/plantedrecords_test.cpp.
#include "saving/saving.h"
#include "saving/tests/together_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace togethertest {

using testsupport::readBytes;
using testsupport::writeBytes;

TEST(FilesTogetherRecord, AnUpdatesRecordReadsBackWhatItWroteAndNamesTheDamageWithItsOffset)
{
    TogetherPlan plan;
    plan.kind = TogetherKind::Update;
    plan.folder = "/program";
    plan.stage = kStage;
    plan.members = {{"libovxeng32.so", true}, {"новий файл %20.txt", false}, {"two\nlines", true}};
    const QByteArray bytes = EncodeTogetherRecord(plan);
    const TogetherRead back = DecodeTogetherRecord(bytes, TogetherKind::Update, "/program");
    ASSERT_TRUE(back.ok) << back.damage.toStdString();
    EXPECT_EQ(back.plan, plan);
    EXPECT_EQ(bytes.count('\n'), 6);   // a line each, whatever the names hold

    // The journal's earlier form, damaged: nothing of it is taken, and the damage
    // is named with the offset of its line.
    const QByteArray head = "OVXFRESH-JOURNAL 1\nstage .ovxfresh-stage-AbC123\n";
    const struct {
        const char* what;
        QByteArray bytes;
        qint64 at;
    } damaged[] = {
        {"empty", "", 0},
        {"cut before its end", head + "replace ovxukr\n", 63},
        {"cut inside a line", head + "replace ovx", 48},
        {"bytes after the end", head + "end\nend\n", 52},
        {"another format", "OVXFRESH-JOURNAL 2\n" + head.mid(19) + "end\n", 0},
        {"a stage outside the folder", "OVXFRESH-JOURNAL 1\nstage ../.ovxfresh-stage-x\nend\n", 19},
        {"a stage of another name", "OVXFRESH-JOURNAL 1\nstage home\nend\n", 19},
        {"a member in a subfolder", head + "replace bin%2Fovxukr\nend\n", 48},
        {"a member above the folder", head + "add ..\nend\n", 48},
        {"the record itself as a member", head + "replace .ovxfresh-journal\nend\n", 48},
        {"a stage as a member", head + "add .ovxfresh-stage-x\nend\n", 48},
        {"a member twice", head + "add a\nreplace a\nend\n", 54},
        {"an unknown word", head + "delete a\nend\n", 48},
    };
    for (const auto& c : damaged) {
        const TogetherRead r = DecodeTogetherRecord(c.bytes, TogetherKind::Update, "/program");
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.damageAt, c.at) << c.what;
        EXPECT_FALSE(r.damage.isEmpty()) << c.what;
        EXPECT_TRUE(r.plan.members.empty()) << c.what;
        EXPECT_TRUE(r.plan.stage.isEmpty()) << c.what;
    }
}

// A set's record that calls an existing member "added", with its own content and
// a new file missing for the other: the undo takes that file out of the set but
// keeps it beside it, under the name the message gives; "returned" is said only
// of a file put back (main.csv never left its place).
TEST(FilesTogetherRecord, AnUndoKeepsWhatItTakesOut)
{
    Folder f{TogetherKind::Set};
    f.Reset();
    const QByteArray mine = "the user's unit file";
    ASSERT_TRUE(writeBytes(f.dir + "/a.csv", mine));
    QFile::remove(f.Fresh("main.csv"));
    QFile::remove(f.Fresh("a.csv"));
    ASSERT_TRUE(writeBytes(f.Record(), RecordOf("set", {{"main.csv", kPayload, kOld}, {"a.csv", mine, {}}})));
    QString detail;
    QList<QPair<QString, QString>> kept;
    EXPECT_EQ(RecoverFilesTogether(f.dir + "/main.csv", &detail, {}, &kept), FilesTogetherRecovery::Undone);
    EXPECT_EQ(detail, QString());
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].first, f.dir + "/a.csv");
    EXPECT_EQ(kept[0].second, f.dir + "/a.csv.ovx-undone");
    EXPECT_EQ(readBytes(f.dir + "/a.csv.ovx-undone"), mine);
    EXPECT_EQ(readBytes(f.dir + "/main.csv"), kOld);
    EXPECT_TRUE(FilesTogetherKeptText(kept).contains(f.dir + "/a.csv.ovx-undone"));
    EXPECT_FALSE(QFileInfo::exists(f.Record()));

    // Again, with a file already kept under that name: neither is written over.
    ASSERT_TRUE(writeBytes(f.dir + "/a.csv", mine + " again"));
    ASSERT_TRUE(writeBytes(f.Record(), RecordOf("set", {{"main.csv", kPayload, kOld}, {"a.csv", mine + " again", {}}})));
    EXPECT_EQ(RecoverFilesTogether(f.dir + "/main.csv", &detail, {}, &kept), FilesTogetherRecovery::Undone);
    EXPECT_EQ(readBytes(f.dir + "/a.csv.ovx-undone"), mine);
    EXPECT_EQ(readBytes(f.dir + "/a.csv.ovx-undone-2"), mine + " again");
}

// A refused record whose aside name is taken (a folder there) is set aside under
// the next free name, and said as refused, never as a save cut short; a record
// set aside before is never written over.
TEST(FilesTogetherRecord, ARefusedRecordNeverGoesOverWhatIsAtItsAsideName)
{
    Folder f{TogetherKind::Set};
    f.Reset();
    ASSERT_TRUE(QDir().mkpath(f.Aside()));
    ASSERT_TRUE(writeBytes(f.Record(), Folder::Bytes("set", {"main.csv", "../outside/victim.txt"})));
    QString detail;
    EXPECT_EQ(RecoverFilesTogether(f.dir + "/main.csv", &detail), FilesTogetherRecovery::Refused);
    const QString said = FilesTogetherRefusedText(detail);
    EXPECT_TRUE(said.contains(f.Aside() + "-2")) << said.toStdString();
    EXPECT_TRUE(QFileInfo(f.Aside()).isDir());
    EXPECT_TRUE(QFileInfo(f.Aside() + "-2").isFile());
    EXPECT_EQ(readBytes(f.dir + "/main.csv"), kOld);
    // A save goes on, and the next refused record gets a name of its own.
    ASSERT_TRUE(writeBytes(f.Record(), Folder::Bytes("set", {"main.csv", "../outside/victim.txt"})));
    QString why, notice;
    EXPECT_TRUE(ReplaceFilesTogether({f.dir + "/main.csv"}, {"saved"}, &why, &notice)) << why.toStdString();
    EXPECT_TRUE(notice.contains(f.Aside() + "-3")) << notice.toStdString();
    EXPECT_TRUE(QFileInfo(f.Aside() + "-2").isFile());
    EXPECT_EQ(readBytes(f.dir + "/main.csv"), "saved");
}

// A FIFO in the place of a record, or of a member after the places were looked
// at (put there at the step of its move): refused at once, nothing waits on it.
TEST(FilesTogetherRecord, AFifoInPlaceOfARecordOrAMemberIsRefusedAtOnce)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(60);   // a hang ends the child, and fails the test
        bool ok = true;
        for (const TogetherKind kind : {TogetherKind::Set, TogetherKind::Update}) {
            Folder f{kind};
            f.Reset();
            QFile::remove(f.Record());
            ok = ok && ::mkfifo(QFile::encodeName(f.Record()).constData(), 0666) == 0;
            const TogetherFound found = FindTogetherRecord(kind, f.dir, "main.csv");
            ok = ok && found.kind == TogetherFound::Refused && found.setAside;
            if (!ok)
                std::_Exit(10 + int(found.kind));
        }
        // A set whose undo finds a FIFO put in place of a member after the look.
        Folder f{TogetherKind::Set};
        f.Reset();
        QFile::remove(f.Fresh("a.csv"));   // cannot be finished: undone
        ok = ok && ::link(QFile::encodeName(f.dir + "/main.csv").constData(),
                          QFile::encodeName(f.Kept("main.csv")).constData()) == 0;
        ok = ok && std::rename(QFile::encodeName(f.Fresh("main.csv")).constData(),
                               QFile::encodeName(f.dir + "/main.csv").constData()) == 0;
        FilesTogetherStepHook = [&](const QString& step, const QString& path) {
            if (step == "undo" && path == f.dir + "/main.csv") {
                QFile::remove(path);
                ::mkfifo(QFile::encodeName(path).constData(), 0666);
            }
            return 0;
        };
        const FilesTogetherRecovery r = RecoverFilesTogether(f.dir + "/main.csv");
        FilesTogetherStepHook = nullptr;
        ok = ok && r == FilesTogetherRecovery::Undone && readBytes(f.dir + "/main.csv") == kOld;
        std::_Exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace togethertest

namespace togethertest {

// A member's place replaced by someone else's file between the look that found
// it was the replacement's own and the move of it, going back (the new content
// in place) and going forward (the old one in place, kept by a second name): the
// file that came in between is kept and told, never replaced, and the old
// content goes back to its place.
TEST(FilesTogetherMoves, APlaceReplacedBetweenItsCheckAndItsMoveKeepsTheNewcomer)
{
    const QByteArray theirs = "the user's file, put there a moment ago";
    for (const TogetherKind kind : {TogetherKind::Set, TogetherKind::Update}) {
        for (const bool back : {true, false}) {
            SCOPED_TRACE(std::string(kind == TogetherKind::Set ? "set, " : "update, ") +
                         (back ? "going back" : "going forward"));
            Folder f{kind};
            f.Reset();
            const QString main = f.dir + "/main.csv";
            const TogetherFound found = FindTogetherRecord(kind, f.dir, "main.csv");
            ASSERT_EQ(found.kind, TogetherFound::Plan) << found.why.toStdString();
            ASSERT_EQ(::link(QFile::encodeName(main).constData(), QFile::encodeName(f.Kept("main.csv")).constData()), 0);
            if (back)   // the new content in place, the old kept
                ASSERT_EQ(std::rename(QFile::encodeName(f.Fresh("main.csv")).constData(), QFile::encodeName(main).constData()), 0);
            TogetherSeams seams;
            bool replaced = false;
            seams.checked = [&](const QString& place) {
                if (place != main || replaced)
                    return;
                replaced = true;
                ASSERT_TRUE(writeBytes(f.root + "/theirs", theirs));
                ASSERT_EQ(std::rename(QFile::encodeName(f.root + "/theirs").constData(), QFile::encodeName(main).constData()), 0);
            };
            const TogetherSettled settled = SettleTogether(found.plan, back ? TogetherWay::Back : TogetherWay::Either, seams);
            EXPECT_TRUE(replaced);
            EXPECT_EQ(settled.kind, TogetherSettled::Undone) << settled.why.toStdString();
            EXPECT_EQ(readBytes(main), kOld);
            EXPECT_EQ(settled.displaced.size(), 1);
            for (const auto& [place, kept] : settled.displaced) {
                EXPECT_EQ(place, main);
                EXPECT_EQ(readBytes(kept), theirs);
            }
        }
    }
}

// Going back with a member's place empty and its old file kept: a file put
// at the kept name between the turn-back's look at it and its move (the old
// one taken elsewhere) is never moved into the place; it stays where it was
// put, and the member is told as left.
TEST(FilesTogetherMoves, ATurnBackMovesNothingSwappedInAtAKeptNameAfterItsLook)
{
    const QByteArray theirs = "another program's file, swapped in";
    Folder f{TogetherKind::Set};
    f.Reset();
    const QString main = f.dir + "/main.csv";
    const TogetherFound found = FindTogetherRecord(TogetherKind::Set, f.dir, "main.csv");
    ASSERT_EQ(found.kind, TogetherFound::Plan) << found.why.toStdString();
    ASSERT_EQ(std::rename(QFile::encodeName(main).constData(), QFile::encodeName(f.Kept("main.csv")).constData()), 0);
    TogetherSeams seams;
    bool swapped = false;
    seams.checked = [&](const QString& place) {
        if (place != f.Kept("main.csv") || swapped)
            return;
        swapped = true;
        ASSERT_EQ(std::rename(QFile::encodeName(place).constData(), QFile::encodeName(f.root + "/old").constData()), 0);
        ASSERT_TRUE(writeBytes(place, theirs));
    };
    const TogetherSettled settled = SettleTogether(found.plan, TogetherWay::Back, seams);
    EXPECT_TRUE(swapped);
    EXPECT_EQ(settled.kind, TogetherSettled::Stuck);
    EXPECT_NE(readBytes(main), theirs);
    EXPECT_EQ(readBytes(f.Kept("main.csv")), theirs);
    EXPECT_EQ(readBytes(f.root + "/old"), kOld);
}

}  // namespace togethertest

namespace togethertest {

// An update finished by a start, beside a list of installed files that cannot be
// read: the list is left as it was (never rewritten with only this update's
// names), and no new install writes its record beside it.
TEST(FilesTogetherMoves, AnUnreadableListOfInstalledFilesIsNeverWrittenOver)
{
    Folder f{TogetherKind::Update};
    f.Reset();
    const QString list = f.dir + "/" + kUpdateInstalledName;
    const QByteArray damaged = "ovx installed 1\nlibovxsound.so\n";   // cut before its end
    ASSERT_TRUE(writeBytes(list, damaged));
    EXPECT_TRUE(UpdateInstalledListProblem(f.dir).startsWith(list)) << UpdateInstalledListProblem(f.dir).toStdString();
    const TogetherFound found = FindTogetherRecord(TogetherKind::Update, f.dir);
    ASSERT_EQ(found.kind, TogetherFound::Plan) << found.why.toStdString();
    EXPECT_EQ(SettleTogether(found.plan, TogetherWay::Either).kind, TogetherSettled::Finished);
    EXPECT_EQ(readBytes(f.dir + "/main.csv"), kPayload);
    EXPECT_EQ(readBytes(list), damaged);
    EXPECT_EQ(WriteTogetherRecord(found.plan), EBADMSG);
    EXPECT_FALSE(QFileInfo::exists(f.Record()));
    EXPECT_EQ(readBytes(list), damaged);
}

}  // namespace togethertest

namespace togethertest {

// A save that cannot finish undoes what it did: the file it added to a place
// goes back to its hidden new name and with the rest. A file put in that place
// between the undo's check and its move (another program's save, by a rename or
// written into the file) is kept beside it and told, never dropped with the
// save's own files; the old files are back.
TEST(FilesTogetherMoves, AnUndoKeepsAFileThatArrivedBetweenItsCheckAndItsMove)
{
    const QByteArray theirs = "another program's save";
    for (const bool renamed : {true, false}) {
        SCOPED_TRACE(renamed ? "renamed into the place" : "written into the file in place");
        const QString dir = testsupport::scratchDir() + "/takeout";
        const QString theirsAt = testsupport::scratchDir() + "/theirs";
        QDir().mkpath(dir);
        const std::vector<QString> paths{dir + "/s.csv", dir + "/n.csv", dir + "/t.csv"};
        ASSERT_TRUE(writeBytes(paths[0], "s old"));
        ASSERT_TRUE(writeBytes(paths[2], "t old"));
        FilesTogetherStepHook = [&](const QString& step, const QString& path) {
            return step == "finish" && path == paths[2] ? EIO : 0;
        };
        bool arrived = false;
        FilesTogetherCheckedHook = [&](const QString& place) {
            if (place != paths[1] || arrived)
                return;
            arrived = true;
            if (!renamed) {
                ASSERT_TRUE(writeBytes(place, theirs));
                return;
            }
            ASSERT_TRUE(writeBytes(theirsAt, theirs));
            ASSERT_EQ(std::rename(QFile::encodeName(theirsAt).constData(),
                                  QFile::encodeName(place).constData()), 0);
        };
        QString why, notice;
        EXPECT_FALSE(ReplaceFilesTogether(paths, {"s new", "n new", "t new"}, &why, &notice));
        FilesTogetherStepHook = nullptr;
        FilesTogetherCheckedHook = nullptr;
        EXPECT_TRUE(arrived);
        EXPECT_TRUE(why.startsWith(paths[2])) << why.toStdString();
        EXPECT_EQ(readBytes(paths[0]), "s old");
        EXPECT_EQ(readBytes(paths[2]), "t old");
        EXPECT_EQ(readBytes(dir + "/n.csv.ovx-undone"), theirs);
        EXPECT_TRUE(notice.contains(dir + "/n.csv.ovx-undone")) << notice.toStdString();
        QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        left.removeAll(QString::fromLatin1(kFolderLockName));
        EXPECT_EQ(left, QStringList({"n.csv.ovx-undone", "s.csv", "t.csv"}));
        QDir(dir).removeRecursively();
    }
}

}  // namespace togethertest

namespace togethertest {

// A file system that refuses the one-step swap and the no-replace rename (EINVAL
// or ENOSYS, as network file systems answer): going back and going forward, a
// file put in a member's place between the look and the move (renamed there, as
// another program saves, or written into the file there) is kept beside it and
// told, never replaced, and the place is never without a file.
TEST(FilesTogetherMoves, WithoutTheSwapANewcomerIsKeptAndThePlaceNeverEmpty)
{
    const QByteArray theirs = "the user's file, put there a moment ago";
    for (const int refusal : {EINVAL, ENOSYS}) {
        for (const bool back : {true, false}) {
            for (const bool renamed : {true, false}) {
                SCOPED_TRACE(std::string(refusal == EINVAL ? "EINVAL, " : "ENOSYS, ") +
                             (back ? "going back, " : "going forward, ") + (renamed ? "renamed in" : "written in"));
                Folder f{TogetherKind::Set};
                f.Reset();
                const QString main = f.dir + "/main.csv";
                const TogetherFound found = FindTogetherRecord(TogetherKind::Set, f.dir, "main.csv");
                ASSERT_EQ(found.kind, TogetherFound::Plan) << found.why.toStdString();
                ASSERT_EQ(::link(QFile::encodeName(main).constData(), QFile::encodeName(f.Kept("main.csv")).constData()), 0);
                if (back)   // the new content in place, the old kept
                    ASSERT_EQ(std::rename(QFile::encodeName(f.Fresh("main.csv")).constData(),
                                          QFile::encodeName(main).constData()), 0);
                RenameFlagsRefusedHook = [refusal](unsigned) { return refusal; };
                TogetherSeams seams;
                bool arrived = false;
                seams.checked = [&](const QString& place) {
                    if (place != main || arrived)
                        return;
                    arrived = true;
                    if (!renamed) {
                        ASSERT_TRUE(writeBytes(main, theirs));
                        return;
                    }
                    ASSERT_TRUE(writeBytes(f.root + "/theirs", theirs));
                    ASSERT_EQ(std::rename(QFile::encodeName(f.root + "/theirs").constData(), QFile::encodeName(main).constData()), 0);
                };
                std::atomic<bool> stop{false};
                std::atomic<int> empty{0};
                std::thread poller([&] {
                    const QByteArray at = QFile::encodeName(main);
                    struct stat st {};
                    while (!stop)
                        empty += ::lstat(at.constData(), &st) != 0;
                });
                const TogetherSettled settled = SettleTogether(found.plan, back ? TogetherWay::Back : TogetherWay::Either, seams);
                stop = true;
                poller.join();
                RenameFlagsRefusedHook = nullptr;
                EXPECT_TRUE(arrived);
                EXPECT_EQ(empty, 0);
                // Written into the old file going forward, the set is finished; else it is undone.
                const bool finished = !back && !renamed;
                EXPECT_EQ(settled.kind, finished ? TogetherSettled::Finished : TogetherSettled::Undone)
                    << settled.why.toStdString();
                EXPECT_EQ(readBytes(main), finished ? kPayload : kOld);
                ASSERT_EQ(settled.displaced.size(), 1);
                EXPECT_EQ(settled.displaced[0].first, main);
                EXPECT_EQ(readBytes(settled.displaced[0].second), theirs);
                EXPECT_FALSE(QFileInfo::exists(f.Record()));
            }
        }
    }
}

}  // namespace togethertest

namespace togethertest {

// A file written at a member's place just after the put-back's swap (another
// program's save, renamed there or written into the file) leaves nothing of the
// set's own to move for that member: the old file is gone. The set is never
// stuck for it: that file stays (or, going forward, is kept beside the member)
// under a name the message gives, the record goes, and the set opens and saves
// again. Met by the save's own undo, by the open after a save cut just after the
// swap (going back), and by an open whose new files are all at hand (going forward).
TEST(FilesTogetherMoves, ANewcomerJustAfterThePutBackLeavesASetThatOpensAndSavesAgain)
{
    const QByteArray theirs = "another program's save";
    enum Way { OwnUndo, CutThenBack, Forward };
    struct Cut {};
    for (const Way way : {OwnUndo, CutThenBack, Forward}) {
        for (const bool renamed : {true, false}) {
            if (way == Forward && !renamed)
                continue;   // the same file in the place either way
            SCOPED_TRACE(std::string(way == OwnUndo ? "the save's own undo, " : way == CutThenBack ? "cut, then opened, " : "opened going forward, ") +
                         (renamed ? "renamed in" : "written in"));
            const QString dir = testsupport::scratchDir() + "/newcomer";
            QDir(dir).removeRecursively();
            QDir().mkpath(dir);
            const std::vector<QString> paths{dir + "/s.csv", dir + "/n.csv", dir + "/t.csv"};
            for (const QString& p : paths)
                ASSERT_TRUE(writeBytes(p, QFileInfo(p).baseName().toUtf8() + " old"));
            const auto putTheirs = [&] {
                if (!renamed) {
                    ASSERT_TRUE(writeBytes(paths[0], theirs));
                    return;
                }
                ASSERT_TRUE(writeBytes(dir + "/../theirs", theirs));
                ASSERT_EQ(std::rename(QFile::encodeName(dir + "/../theirs").constData(),
                                      QFile::encodeName(paths[0]).constData()), 0);
            };
            QString why, notice;
            if (way == Forward) {
                // The new files all at hand, the old ones in place but the first,
                // whose place holds someone else's file and whose kept file is gone.
                for (const QString& p : paths)
                    ASSERT_TRUE(writeBytes(dir + "/." + QFileInfo(p).fileName() + ".ovx-new",
                                           QFileInfo(p).baseName().toUtf8() + " new"));
                QList<std::tuple<QByteArray, QByteArray, QByteArray>> lines;
                for (const QString& p : paths)
                    lines.append({QFileInfo(p).fileName().toUtf8(), QFileInfo(p).baseName().toUtf8() + " new",
                                  QFileInfo(p).baseName().toUtf8() + " old"});
                ASSERT_TRUE(writeBytes(dir + "/.s.csv.ovx-together", RecordOf("set", lines)));
                putTheirs();
            } else {
                // The save fails at its last file and goes back; the file is put in
                // the first one's place just after its swap (at the next rename).
                int stage = 0;
                FilesTogetherStepHook = [&](const QString& step, const QString& path) {
                    if (step == "undo" && path == paths[0])
                        stage = 1;
                    return step == "finish" && path == paths[2] ? EIO : 0;
                };
                RenameFlagsRefusedHook = [&](unsigned flags) {
                    if (stage == 1 && flags == RENAME_EXCHANGE) {
                        stage = 2;
                    } else if (stage == 2) {
                        stage = 3;
                        putTheirs();
                        if (way == CutThenBack)
                            throw Cut{};
                    }
                    return 0;
                };
                if (way == CutThenBack)
                    EXPECT_THROW(ReplaceFilesTogether(paths, {"s new", "n new", "t new"}), Cut);
                else
                    EXPECT_FALSE(ReplaceFilesTogether(paths, {"s new", "n new", "t new"}, &why, &notice));
                FilesTogetherStepHook = nullptr;
                RenameFlagsRefusedHook = nullptr;
                ASSERT_EQ(stage, 3);
                if (way == OwnUndo)
                    EXPECT_TRUE(why.startsWith(paths[2])) << why.toStdString();
            }
            if (way != OwnUndo) {
                QString detail;
                QList<QPair<QString, QString>> kept, displaced, copied;
                const FilesTogetherRecovery r =
                    RecoverFilesTogether(paths[0], &detail, {}, &kept, &displaced, &copied);
                EXPECT_EQ(r, way == Forward ? FilesTogetherRecovery::Finished : FilesTogetherRecovery::Undone)
                    << detail.toStdString();
                notice = way == Forward ? FilesTogetherMetText(displaced) : FilesTogetherKeptText(kept, displaced, copied);
            }
            // Told by name, and kept there; the others whole old (or whole new).
            const QString keptAt = paths[0] + ".ovx-undone";
            EXPECT_TRUE(notice.contains(keptAt)) << notice.toStdString();
            EXPECT_EQ(readBytes(keptAt), theirs);
            EXPECT_EQ(readBytes(paths[0]), way == Forward ? QByteArray("s new") : theirs);
            EXPECT_EQ(readBytes(paths[1]), way == Forward ? QByteArray("n new") : QByteArray("n old"));
            EXPECT_EQ(readBytes(paths[2]), way == Forward ? QByteArray("t new") : QByteArray("t old"));
            EXPECT_FALSE(QFileInfo::exists(dir + "/.s.csv.ovx-together"));
            // The set opens and saves again, and what was kept stays.
            EXPECT_EQ(RecoverFilesTogether(paths[0]), FilesTogetherRecovery::None);
            why.clear();
            EXPECT_TRUE(ReplaceFilesTogether(paths, {"s 2", "n 2", "t 2"}, &why)) << why.toStdString();
            EXPECT_EQ(readBytes(paths[0]), "s 2");
            EXPECT_EQ(readBytes(keptAt), theirs);
            QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden);
            left.removeAll(QString::fromLatin1(kFolderLockName));
            EXPECT_EQ(left, QStringList({"n.csv", "s.csv", "s.csv.ovx-undone", "t.csv"}));
        }
    }
}

// A save cut short just after a member's swap (its new file in place, the old
// one under both its kept name and the new file's name): the open finishes the
// save and leaves no hidden file beside the set.
TEST(FilesTogetherMoves, ASaveCutJustAfterASwapLeavesNothingBesideTheSet)
{
    const QString dir = testsupport::scratchDir() + "/afterswap";
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    const QStringList names{"s.csv", "n.csv", "t.csv"};
    const auto hidden = [&](const QString& name, const char* tag) { return dir + "/." + name + "." + tag; };
    QList<std::tuple<QByteArray, QByteArray, QByteArray>> lines;
    for (const QString& name : names) {
        const QByteArray base = QFileInfo(name).baseName().toUtf8();
        lines.append({name.toUtf8(), base + " new", base + " old"});
        ASSERT_TRUE(writeBytes(dir + "/" + name, base + " old"));
        ASSERT_TRUE(writeBytes(hidden(name, "ovx-new"), base + " new"));
    }
    // The first member's swap made: the new file in its place, the old one kept
    // and still under the new file's name.
    ASSERT_EQ(::link(QFile::encodeName(dir + "/s.csv").constData(),
                     QFile::encodeName(hidden("s.csv", "ovx-old")).constData()), 0);
    ASSERT_EQ(std::rename(QFile::encodeName(hidden("s.csv", "ovx-new")).constData(),
                          QFile::encodeName(dir + "/s.csv").constData()), 0);
    ASSERT_EQ(::link(QFile::encodeName(hidden("s.csv", "ovx-old")).constData(),
                     QFile::encodeName(hidden("s.csv", "ovx-new")).constData()), 0);
    ASSERT_TRUE(writeBytes(dir + "/.s.csv.ovx-together", RecordOf("set", lines)));

    QString detail;
    EXPECT_EQ(RecoverFilesTogether(dir + "/s.csv", &detail), FilesTogetherRecovery::Finished) << detail.toStdString();
    for (const QString& name : names)
        EXPECT_EQ(readBytes(dir + "/" + name), QFileInfo(name).baseName().toUtf8() + " new");
    QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    left.removeAll(QString::fromLatin1(kFolderLockName));
    EXPECT_EQ(left, QStringList({"n.csv", "s.csv", "t.csv"}));
    QDir(dir).removeRecursively();
}

}  // namespace togethertest
