// A set's save and an update's install replace files together through one kind
// of record: the same planted records, met by the open of a set and by the start
// after an update, move and delete nothing, and are set aside with a message.
#include "platform/savefile.h"
#include "runtime/updatejournal.h"
#include "testing/testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <tuple>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::readBytes;
using testsupport::scratchDir;
using testsupport::writeBytes;

const QByteArray kPayload = "planted payload";
const QByteArray kOld = "old content";
const char kStage[] = ".ovxfresh-stage-AbC123";

QByteArray Sha(const QByteArray& b)
{
    return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex();
}

// Everything under dir as it is, links not followed: a link by its target, a
// file by its content.
QMap<QString, QByteArray> Snapshot(const QString& dir)
{
    QMap<QString, QByteArray> out;
    const std::function<void(const QString&)> walk = [&](const QString& path) {
        for (const QFileInfo& fi : QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                            QDir::NoDotAndDotDot)) {
            const QString name = QDir(dir).relativeFilePath(fi.filePath());
            if (fi.isSymLink())
                out.insert(name, "-> " + fi.symLinkTarget().toUtf8());
            else if (fi.isDir())
                walk(fi.filePath()), out.insert(name + "/", {});
            else
                out.insert(name, readBytes(fi.filePath()));
        }
    };
    walk(dir);
    return out;
}

// One kind of replacement in its folder beside a folder of the user's own: the
// members main.csv and a.csv with their old content, a new file of each where the
// kind keeps new files, and the record of their replacement.
struct Folder {
    TogetherKind kind;
    QString root = scratchDir() + "/together";
    QString dir = root + "/files";
    QString outside = root + "/outside";

    QString Record() const
    {
        return kind == TogetherKind::Set ? dir + "/.main.csv.ovx-together" : dir + "/.ovxfresh-journal";
    }
    QString Aside() const { return Record() + ".refused"; }
    QString Fresh(const QString& name) const
    {
        return kind == TogetherKind::Set ? dir + "/." + name + ".ovx-new" : dir + "/" + kStage + "/new/" + name;
    }
    QString Kept(const QString& name) const
    {
        return kind == TogetherKind::Set ? dir + "/." + name + ".ovx-old" : dir + "/" + kStage + "/old/" + name;
    }
    QByteArray KindLine() const { return kind == TogetherKind::Set ? "set" : QByteArray("update ") + kStage; }
    // A record in the one form, of the given kind line and member names.
    static QByteArray Bytes(const QByteArray& kindLine, const QList<QByteArray>& names)
    {
        QByteArray out = "ovx files together 3\n" + kindLine + '\n';
        for (const QByteArray& name : names)
            out += name.toPercentEncoding() + '\t' + QByteArray::number(kPayload.size()) + '\t' + Sha(kPayload) +
                   "\treplace\t" + QByteArray::number(kOld.size()) + '\t' + Sha(kOld) + '\n';
        return out + "end\n";
    }
    void Reset()
    {
        QDir(root).removeRecursively();
        QDir().mkpath(outside + "/new");
        QDir().mkpath(dir + "/" + kStage + "/new");
        QDir().mkpath(dir + "/" + kStage + "/old");
        ASSERT_TRUE(writeBytes(outside + "/victim.txt", "the user's own file"));
        ASSERT_TRUE(writeBytes(outside + "/.victim.txt.ovx-new", kPayload));
        ASSERT_TRUE(writeBytes(outside + "/new/victim.txt", kPayload));
        for (const char* name : {"main.csv", "a.csv"}) {
            ASSERT_TRUE(writeBytes(dir + "/" + name, kOld));
            ASSERT_TRUE(writeBytes(Fresh(name), kPayload));
        }
        ASSERT_TRUE(writeBytes(Record(), Bytes(KindLine(), {"main.csv", "a.csv"})));
    }
    // The recovery the kind's users run: the open of the set, the start after an
    // update. True when it refused the record, with its message in *said.
    bool Refused(QString* said) const
    {
        if (kind == TogetherKind::Set) {
            QString detail;
            const FilesTogetherRecovery r =
                RecoverFilesTogether(dir + "/main.csv", &detail, {dir + "/main.csv", dir + "/a.csv"});
            *said = FilesTogetherRefusedText(detail);
            return r == FilesTogetherRecovery::Refused;
        }
        const UpdateRecovery r = RecoverInterruptedUpdate(dir);
        *said = UpdateRecoveryMessage(r);
        return r.kind == UpdateRecovery::Damaged && r.setAside;
    }
    bool NothingLeft() const
    {
        if (kind == TogetherKind::Set)
            return RecoverFilesTogether(dir + "/main.csv") == FilesTogetherRecovery::None;
        return RecoverInterruptedUpdate(dir).kind == UpdateRecovery::Nothing;
    }
};

TEST(PlantedTogetherRecord, SetsAndUpdatesRefuseTheSameRecordsAndTouchNothing)
{
    struct Case {
        const char* what;
        std::function<void(Folder&)> plant;
        bool updateOnly = false;
    };
    const auto record = [](Folder& f, const QByteArray& kindLine, const QList<QByteArray>& names) {
        ASSERT_TRUE(writeBytes(f.Record(), Folder::Bytes(kindLine, names)));
    };
    const auto link = [](const QString& target, const QString& at) {
        QFile::remove(at);
        QDir(at).removeRecursively();
        ASSERT_TRUE(QFile::link(target, at)) << at.toStdString();
    };
    const std::vector<Case> cases{
        {"an absolute name", [&](Folder& f) { record(f, f.KindLine(), {"main.csv", (f.outside + "/victim.txt").toUtf8()}); }},
        {"a name through ..", [&](Folder& f) { record(f, f.KindLine(), {"main.csv", "../outside/victim.txt"}); }},
        {"a name in another folder", [&](Folder& f) { record(f, f.KindLine(), {"main.csv", "outside/victim.txt"}); }},
        {"a stage or kind of another place", [&](Folder& f) { record(f, "update ../outside", {"main.csv", "a.csv"}); }},
        {"a hidden name the replacement makes", [&](Folder& f) { record(f, f.KindLine(), {"main.csv", ".a.csv.ovx-new"}); }},
        {"the record's own name", [&](Folder& f) { record(f, f.KindLine(), {"main.csv", ".ovxfresh-journal"}); }},
        {"a member named twice", [&](Folder& f) { record(f, f.KindLine(), {"main.csv", "a.csv", "a.csv"}); }},
        {"a record cut short", [&](Folder& f) {
             const QByteArray whole = Folder::Bytes(f.KindLine(), {"main.csv", "a.csv"});
             ASSERT_TRUE(writeBytes(f.Record(), whole.left(whole.size() - 4)));
         }},
        {"a new file that is a symbolic link", [&](Folder& f) { link(f.outside + "/new/victim.txt", f.Fresh("a.csv")); }},
        {"the record a symbolic link", [&](Folder& f) {
             ASSERT_TRUE(QFile::rename(f.Record(), f.outside + "/record"));
             link(f.outside + "/record", f.Record());
         }},
        {"the stage a symbolic link", [&](Folder& f) { link(f.outside, f.dir + "/" + kStage); }, true},
        {"new/ a symbolic link", [&](Folder& f) { link(f.outside + "/new", f.dir + "/" + kStage + "/new"); }, true},
        {"old/ a symbolic link", [&](Folder& f) { link(f.outside, f.dir + "/" + kStage + "/old"); }, true},
    };
    for (const TogetherKind kind : {TogetherKind::Set, TogetherKind::Update}) {
        Folder f{kind};
        for (const Case& c : cases) {
            if (c.updateOnly && kind == TogetherKind::Set)
                continue;
            SCOPED_TRACE(std::string(c.what) + (kind == TogetherKind::Set ? " (a set)" : " (an update)"));
            f.Reset();
            c.plant(f);
            QMap<QString, QByteArray> want = Snapshot(f.root);
            const QString recordName = QDir(f.root).relativeFilePath(f.Record());
            want.insert(recordName + ".refused", want.take(recordName));
            QString said;
            EXPECT_TRUE(f.Refused(&said));
            EXPECT_TRUE(said.contains(QStringLiteral("відкладено"))) << said.toStdString();
            EXPECT_TRUE(said.contains(QFileInfo(f.Aside()).fileName())) << said.toStdString();
            // Nothing moved or went, inside the folder or outside it: only the
            // record is set aside.
            EXPECT_EQ(Snapshot(f.root), want);
            EXPECT_TRUE(f.NothingLeft());
            EXPECT_EQ(Snapshot(f.root), want);
        }
        // The same record unspoiled is obeyed by either.
        f.Reset();
        QString said;
        EXPECT_FALSE(f.Refused(&said)) << said.toStdString();
        EXPECT_EQ(readBytes(f.dir + "/main.csv"), kPayload);
        EXPECT_EQ(readBytes(f.dir + "/a.csv"), kPayload);
        EXPECT_FALSE(QFileInfo::exists(f.Record()));
    }
}

// A new file that is not the one the record gives (swapped after the record was
// written) is never put in place: the old files stay, for a set and an update alike.
TEST(PlantedTogetherRecord, ANewFileNotTheOneRecordedIsNotPutInPlace)
{
    for (const TogetherKind kind : {TogetherKind::Set, TogetherKind::Update}) {
        SCOPED_TRACE(kind == TogetherKind::Set ? "a set" : "an update");
        Folder f{kind};
        f.Reset();
        ASSERT_TRUE(writeBytes(f.Fresh("a.csv"), "swapped payload"));
        if (kind == TogetherKind::Set)
            EXPECT_EQ(RecoverFilesTogether(f.dir + "/main.csv"), FilesTogetherRecovery::Undone);
        else
            EXPECT_EQ(RecoverInterruptedUpdate(f.dir).kind, UpdateRecovery::Restored);
        EXPECT_EQ(readBytes(f.dir + "/main.csv"), kOld);
        EXPECT_EQ(readBytes(f.dir + "/a.csv"), kOld);
        EXPECT_FALSE(QFileInfo::exists(f.Record()));
    }
}

// Records earlier versions wrote, found after a save or an install they cut short
// (the first member moved, the second not): taken up under the same rules and
// finished, nothing of them left.
TEST(PlantedTogetherRecord, EarlierFormsAreTakenUp)
{
    const auto pct = [](const QString& s) { return s.toUtf8().toPercentEncoding(); };
    const QByteArray n = QByteArray::number(kPayload.size()), sum = Sha(kPayload);
    const QByteArray on = QByteArray::number(kOld.size()), osum = Sha(kOld);
    struct Case {
        const char* what;
        TogetherKind kind;
        std::function<QByteArray(const Folder&)> bytes;
    };
    const std::vector<Case> cases{
        {"a set's record of names", TogetherKind::Set,
         [&](const Folder&) {
             return "ovx files together 2\nmain.csv\t" + n + '\t' + sum + '\t' + on + '\t' + osum + "\na.csv\t" + n +
                    '\t' + sum + '\t' + on + '\t' + osum + "\nend\n";
         }},
        {"a set's record of paths", TogetherKind::Set,
         [&](const Folder& f) {
             QByteArray out = "ovx files together 1\n";
             for (const QString name : {"main.csv", "a.csv"})
                 out += pct(f.dir + "/" + name) + '\t' + pct(f.Fresh(name)) + '\t' + pct(f.Kept(name)) + '\t' + n +
                        '\t' + sum + '\n';
             return out + "end\n";
         }},
        {"an update's journal", TogetherKind::Update,
         [&](const Folder&) {
             return QByteArray("OVXFRESH-JOURNAL 1\nstage ") + kStage + "\nreplace main.csv\nreplace a.csv\nend\n";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder f{c.kind};
        f.Reset();
        // main.csv moved: its old file kept, its new one in place; a.csv's old file
        // kept by a second name, its new one waiting.
        ASSERT_TRUE(QFile::rename(f.dir + "/main.csv", f.Kept("main.csv")));
        ASSERT_TRUE(QFile::rename(f.Fresh("main.csv"), f.dir + "/main.csv"));
        ASSERT_EQ(::link(QFile::encodeName(f.dir + "/a.csv").constData(), QFile::encodeName(f.Kept("a.csv")).constData()),
                  0);
        ASSERT_TRUE(writeBytes(f.Record(), c.bytes(f)));
        QString said;
        EXPECT_FALSE(f.Refused(&said)) << said.toStdString();
        EXPECT_EQ(readBytes(f.dir + "/main.csv"), kPayload);
        EXPECT_EQ(readBytes(f.dir + "/a.csv"), kPayload);
        QStringList left = QDir(f.dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (c.kind == TogetherKind::Set)
            left.removeAll(kStage);   // the set's folder holds a stage of no one's here
        EXPECT_EQ(left, QStringList({"a.csv", "main.csv"}));
        EXPECT_TRUE(f.NothingLeft());
    }
}

}  // namespace

namespace {

// A record of the one form, a member a line: name, new content, "add" or
// "replace", old content.
QByteArray RecordOf(const QByteArray& kindLine, const QList<std::tuple<QByteArray, QByteArray, QByteArray>>& lines)
{
    QByteArray out = "ovx files together 3\n" + kindLine + '\n';
    for (const auto& [name, fresh, old] : lines)
        out += name + '\t' + QByteArray::number(fresh.size()) + '\t' + Sha(fresh) +
               (old.isNull() ? QByteArray("\tadd\t-\t-\n")
                             : "\treplace\t" + QByteArray::number(old.size()) + '\t' + Sha(old) + '\n');
    return out + "end\n";
}

}  // namespace

// An update never adds the program's own files or its settings: a record that
// calls one of them added (in either form, with the file's own content, beside a
// second added file whose new file is missing, so that an undo would follow) is
// refused and set aside, nothing moves, and nothing is said to be restored.
TEST(PlantedTogetherRecord, AnUpdateNeverAddsTheProgramsOwnFiles)
{
    const QByteArray own = "the program's own file";
    for (const char* name : {"ovxukr", "ovxprofukr", "ovxfreshukr_", "libovxeng32.so", "ovxpicdecode", "ovx.ini"}) {
        for (const bool oldForm : {false, true}) {
            SCOPED_TRACE(std::string(name) + (oldForm ? " (the journal's form)" : ""));
            Folder f{TogetherKind::Update};
            f.Reset();
            ASSERT_TRUE(writeBytes(f.dir + "/" + name, own));
            const QByteArray record =
                oldForm ? QByteArray("OVXFRESH-JOURNAL 1\nstage ") + kStage + "\nadd " + name + "\nadd other.dat\nend\n"
                        : RecordOf(QByteArray("update ") + kStage, {{name, own, {}}, {"other.dat", kPayload, {}}});
            ASSERT_TRUE(writeBytes(f.Record(), record));
            QMap<QString, QByteArray> want = Snapshot(f.root);
            const QString recordName = QDir(f.root).relativeFilePath(f.Record());
            want.insert(recordName + ".refused", want.take(recordName));
            const UpdateRecovery r = RecoverInterruptedUpdate(f.dir);
            EXPECT_EQ(r.kind, UpdateRecovery::Damaged);
            EXPECT_TRUE(r.setAside);
            const QString said = UpdateRecoveryMessage(r);
            EXPECT_TRUE(said.contains(QString::fromLatin1(name))) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("відновлено"))) << said.toStdString();
            EXPECT_EQ(Snapshot(f.root), want);
            EXPECT_EQ(readBytes(f.dir + "/" + name), own);
            // Nor does an install write such a record.
            TogetherPlan plan;
            plan.kind = TogetherKind::Update;
            plan.folder = f.dir;
            plan.stage = kStage;
            plan.members.push_back({QString::fromLatin1(name), false, qint64(own.size()), Sha(own)});
            EXPECT_EQ(WriteTogetherRecord(plan), EINVAL);
        }
    }
}

// A set's record that calls an existing member "added", with its own content and
// a new file missing for the other: the undo takes that file out of the set but
// keeps it beside it, under the name the message gives; "returned" is said only
// of the file put back.
TEST(PlantedTogetherRecord, AnUndoKeepsWhatItTakesOut)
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
    EXPECT_EQ(detail, f.dir + "/main.csv");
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
TEST(PlantedTogetherRecord, ARefusedRecordNeverGoesOverWhatIsAtItsAsideName)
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
TEST(PlantedTogetherRecord, AFifoInPlaceOfARecordOrAMemberIsRefusedAtOnce)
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
