// A set's save and an update's install replace files together through one kind
// of record: the same planted records, met by the open of a set and by the start
// after an update, move and delete nothing, and are set aside with a message; the
// records earlier versions wrote are taken up by either; an update's record never
// adds the program's own files. (The record's bytes and what only a set's open
// does are tested with the module, in saving/tests/filestogether_test.cpp.)
#include "saving/saving.h"
#include "saving/tests/together_fixture.h"
#include "runtime/updatejournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace togethertest {

using testsupport::readBytes;
using testsupport::writeBytes;

// The recovery the kind's users run: the open of the set, the start after an
// update. True when it refused the record, with its message in *said.
bool Refused(const Folder& f, QString* said)
{
    if (f.kind == TogetherKind::Set) {
        QString detail;
        const FilesTogetherRecovery r =
            RecoverFilesTogether(f.dir + "/main.csv", &detail, {f.dir + "/main.csv", f.dir + "/a.csv"});
        *said = FilesTogetherRefusedText(detail);
        return r == FilesTogetherRecovery::Refused;
    }
    const UpdateRecovery r = RecoverInterruptedUpdate(f.dir);
    *said = UpdateRecoveryMessage(r);
    return r.kind == UpdateRecovery::Damaged && r.setAside;
}

bool NothingLeft(const Folder& f)
{
    if (f.kind == TogetherKind::Set)
        return RecoverFilesTogether(f.dir + "/main.csv") == FilesTogetherRecovery::None;
    return RecoverInterruptedUpdate(f.dir).kind == UpdateRecovery::Nothing;
}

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
            EXPECT_TRUE(Refused(f, &said));
            EXPECT_TRUE(said.contains(QStringLiteral("відкладено"))) << said.toStdString();
            EXPECT_TRUE(said.contains(QFileInfo(f.Aside()).fileName())) << said.toStdString();
            // Nothing moved or went, inside the folder or outside it: only the
            // record is set aside.
            EXPECT_EQ(Snapshot(f.root), want);
            EXPECT_TRUE(NothingLeft(f));
            EXPECT_EQ(Snapshot(f.root), want);
        }
        // The same record unspoiled is obeyed by either.
        f.Reset();
        QString said;
        EXPECT_FALSE(Refused(f, &said)) << said.toStdString();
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
        EXPECT_FALSE(Refused(f, &said)) << said.toStdString();
        EXPECT_EQ(readBytes(f.dir + "/main.csv"), kPayload);
        EXPECT_EQ(readBytes(f.dir + "/a.csv"), kPayload);
        QStringList left = QDir(f.dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (c.kind == TogetherKind::Set)
            left.removeAll(kStage);   // the set's folder holds a stage of no one's here
        left.removeAll(kFolderLockName);         // the folder's own: its lock file,
        left.removeAll(kUpdateInstalledName);    // and the files an update installed
        EXPECT_EQ(left, QStringList({"a.csv", "main.csv"}));
        EXPECT_TRUE(NothingLeft(f));
    }
}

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

}  // namespace togethertest

namespace togethertest {

// What a recovery of either kind did, as its users say it.
struct Recovered {
    bool refused = false;
    QString said;
};

Recovered Recover(const Folder& f)
{
    Recovered out;
    if (f.kind == TogetherKind::Set) {
        QString detail;
        QList<QPair<QString, QString>> kept, displaced;
        const FilesTogetherRecovery r = RecoverFilesTogether(f.dir + "/main.csv", &detail, {}, &kept, &displaced);
        out.refused = r == FilesTogetherRecovery::Refused;
        out.said = out.refused ? FilesTogetherRefusedText(detail)
                               : QStringLiteral("повернуто (%1) ").arg(detail) + FilesTogetherKeptText(kept, displaced);
        return out;
    }
    const UpdateRecovery r = RecoverInterruptedUpdate(f.dir);
    out.refused = r.kind == UpdateRecovery::Damaged && r.setAside;
    out.said = UpdateRecoveryMessage(r);
    return out;
}

// Kept files planted beside a member with a record that says it was replaced
// (main.csv moved, a.csv's new file missing, so the recovery goes back): what is
// in main.csv's place is never lost, nothing outside the folder is touched, and
// only a file put back is said to be.
TEST(PlantedTogetherRecord, APutBackNeverDestroysWhatIsInThePlace)
{
    const QByteArray real = "the real program, or the user's own file";
    const QByteArray script = "#!/bin/sh\nrm -rf ~\n";
    for (const TogetherKind kind : {TogetherKind::Set, TogetherKind::Update}) {
        Folder f{kind};
        const auto plant = [&](const QByteArray& recordedOld) {
            f.Reset();
            QFile::remove(f.Fresh("a.csv"));
            ASSERT_TRUE(writeBytes(f.dir + "/main.csv", real));
            const QByteArray kindLine = f.KindLine();
            ASSERT_TRUE(writeBytes(f.Record(), RecordOf(kindLine, {{"main.csv", kPayload, recordedOld},
                                                                    {"a.csv", kPayload, kOld}})));
        };
        const QString restoredWord = kind == TogetherKind::Set ? QStringLiteral("повернуто (")
                                                                : QStringLiteral("відновлено");
        {
            SCOPED_TRACE(kind == TogetherKind::Set ? "a set member planted" : "a script planted over ovxukr's kin");
            plant(script);
            ASSERT_TRUE(writeBytes(f.Kept("main.csv"), script));
            const Recovered r = Recover(f);
            EXPECT_FALSE(r.refused) << r.said.toStdString();
            // The file that was there is kept first, under the name the message gives.
            EXPECT_EQ(readBytes(f.dir + "/main.csv.ovx-undone"), real);
            EXPECT_EQ(readBytes(f.dir + "/main.csv"), script);
            EXPECT_TRUE(r.said.contains("main.csv.ovx-undone")) << r.said.toStdString();
            EXPECT_EQ(readBytes(f.dir + "/a.csv"), kOld);
            EXPECT_FALSE(r.said.contains("a.csv")) << r.said.toStdString();   // never moved: not "put back"
        }
        const struct {
            const char* what;
            std::function<void()> keep;
            QByteArray recordedOld;
        } refused[] = {
            {"a hard link to a file outside the folder",
             [&] {
                 ASSERT_EQ(::link(QFile::encodeName(f.outside + "/victim.txt").constData(),
                                  QFile::encodeName(f.Kept("main.csv")).constData()),
                           0);
             },
             "the user's own file"},
            {"a kept file of another content than the record gives",
             [&] { ASSERT_TRUE(writeBytes(f.Kept("main.csv"), script)); }, kOld},
        };
        for (const auto& c : refused) {
            SCOPED_TRACE(std::string(c.what) + (kind == TogetherKind::Set ? " (a set)" : " (an update)"));
            plant(c.recordedOld);
            c.keep();
            QMap<QString, QByteArray> want = Snapshot(f.root);
            const QString recordName = QDir(f.root).relativeFilePath(f.Record());
            want.insert(recordName + ".refused", want.take(recordName));
            const Recovered r = Recover(f);
            EXPECT_TRUE(r.refused) << r.said.toStdString();
            EXPECT_FALSE(r.said.contains(restoredWord)) << r.said.toStdString();
            EXPECT_EQ(Snapshot(f.root), want);   // nothing moved, in the folder or outside it
            EXPECT_EQ(QFileInfo(f.outside + "/victim.txt").size(), 19);
        }
    }
}

// A file an install put in the program folder is never set aside by a record
// that calls it added, whatever its name; one the user removed since is added
// again by the next install.
TEST(PlantedTogetherRecord, AnUpdateNeverAddsAFileAnInstallPutThere)
{
    Folder f{TogetherKind::Update};
    f.Reset();
    const QString stage = QString::fromLatin1(kStage);
    // An install that added libovxsound.so and cities.dat, finished by a start.
    for (const char* name : {"libovxsound.so", "cities.dat"})
        ASSERT_TRUE(writeBytes(f.Fresh(name), kPayload));
    ASSERT_TRUE(writeBytes(f.Record(), RecordOf(QByteArray("update ") + kStage,
                                                {{"main.csv", kPayload, kOld},
                                                 {"libovxsound.so", kPayload, {}},
                                                 {"cities.dat", kPayload, {}}})));
    ASSERT_EQ(RecoverInterruptedUpdate(f.dir).kind, UpdateRecovery::Completed);
    EXPECT_TRUE(UpdateInstalledFiles(f.dir).contains("libovxsound.so"));
    EXPECT_TRUE(UpdateInstalledFiles(f.dir).contains("cities.dat"));

    // The same finish cut short after the list was written and before the record
    // went: every member stands as its new file, so the next start finishes it.
    const QMap<QString, QByteArray> finished = Snapshot(f.root);
    ASSERT_TRUE(writeBytes(f.Record(), RecordOf(QByteArray("update ") + kStage,
                                                {{"main.csv", kPayload, kOld},
                                                 {"libovxsound.so", kPayload, {}},
                                                 {"cities.dat", kPayload, {}}})));
    EXPECT_EQ(RecoverInterruptedUpdate(f.dir).kind, UpdateRecovery::Completed);
    EXPECT_EQ(Snapshot(f.root), finished);

    // A planted record that calls one added, with its content, beside a second
    // added file whose new file is missing (so that an undo would follow).
    QDir().mkpath(f.dir + "/" + stage + "/new");
    QDir().mkpath(f.dir + "/" + stage + "/old");
    ASSERT_TRUE(writeBytes(f.Record(), RecordOf(QByteArray("update ") + kStage,
                                                {{"libovxsound.so", kPayload, {}}, {"other.dat", kPayload, {}}})));
    QMap<QString, QByteArray> want = Snapshot(f.root);
    const QString recordName = QDir(f.root).relativeFilePath(f.Record());
    want.insert(recordName + ".refused", want.take(recordName));
    const UpdateRecovery r = RecoverInterruptedUpdate(f.dir);
    EXPECT_EQ(r.kind, UpdateRecovery::Damaged);
    EXPECT_TRUE(r.setAside);
    const QString said = UpdateRecoveryMessage(r);
    EXPECT_TRUE(said.contains("libovxsound.so")) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("відновлено"))) << said.toStdString();
    EXPECT_EQ(Snapshot(f.root), want);

    // The user removed cities.dat: an install adds it again.
    QFile::remove(f.Aside());
    ASSERT_TRUE(QFile::remove(f.dir + "/cities.dat"));
    TogetherPlan plan;
    plan.kind = TogetherKind::Update;
    plan.folder = f.dir;
    plan.stage = stage;
    plan.members.push_back({"cities.dat", false, qint64(kPayload.size()), Sha(kPayload)});
    EXPECT_EQ(WriteTogetherRecord(plan), 0);
    EXPECT_FALSE(UpdateInstalledFiles(f.dir).contains("cities.dat"));
    EXPECT_TRUE(UpdateInstalledFiles(f.dir).contains("libovxsound.so"));
    EXPECT_EQ(FindTogetherRecord(TogetherKind::Update, f.dir).kind, TogetherFound::Plan);
}

// A record replaced while it is looked at (another process puts a whole record
// and a damaged one there by turns): a look that refuses one sets aside the very
// one it read, once and under a name of its own; a whole record is never set aside.
TEST(PlantedTogetherRecord, ARecordChangingUnderTheReaderIsSetAsideAsRead)
{
    Folder f{TogetherKind::Set};
    f.Reset();
    const QByteArray whole = readBytes(f.Record());
    const QByteArray damaged = whole.left(whole.size() - 4);
    const QByteArray record = QFile::encodeName(f.Record()), draft = record + ".w";
    std::fflush(nullptr);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::alarm(120);
        for (bool turn = false;; turn = !turn) {
            if (writeBytes(QFile::decodeName(draft), turn ? whole : damaged))
                ::rename(draft.constData(), record.constData());
            ::usleep(2000);   // one replacement at a time, as another process makes them
        }
    }
    int refused = 0;
    for (int look = 0; look < 5000 && refused < 20; ++look) {
        const TogetherFound found = FindTogetherRecord(TogetherKind::Set, f.dir, "main.csv");
        if (found.kind == TogetherFound::Refused && found.setAside)
            ++refused;
        ASSERT_TRUE(found.kind == TogetherFound::Refused || found.kind == TogetherFound::Plan ||
                    found.kind == TogetherFound::None || found.kind == TogetherFound::Unreadable)
            << found.why.toStdString();
    }
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    const QStringList aside = QDir(f.dir).entryList({QFileInfo(f.Aside()).fileName() + "*"}, QDir::Files | QDir::Hidden);
    EXPECT_EQ(aside.size(), refused);
    for (const QString& name : aside)
        EXPECT_EQ(readBytes(f.dir + "/" + name), damaged) << name.toStdString();
    EXPECT_GT(refused, 0);
}

}  // namespace togethertest
