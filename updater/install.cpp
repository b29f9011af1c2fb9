#include "updater/install.h"

#include "runtime/unzip.h"
#include "runtime/updatejournal.h"
#include "updater/seams.h"
#include "updater/texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

UpdaterSeamSet UpdaterSeams;

namespace {

// What a target is before anything moves.
enum class Target { Absent, Replaceable, Refused };

Target Inspect(const QString& path, struct stat* st)
{
    if (lstat(QFile::encodeName(path).constData(), st) != 0)
        return errno == ENOENT ? Target::Absent : Target::Refused;
    return (S_ISREG(st->st_mode) || S_ISLNK(st->st_mode)) ? Target::Replaceable : Target::Refused;
}

// A program: an executable the system starts (ELF, or a script with "#!"), or a
// member the archive marks executable.
bool IsProgramFile(const QString& path, bool markedExecutable)
{
    if (markedExecutable)
        return true;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(4);
    return head == QByteArray("\x7f" "ELF", 4) || head.startsWith("#!");
}

// Every staged file and the stage's folders on the disk, so that nothing staged can
// be lost once the record says the moves may begin.
bool SyncStage(const QString& stage, const QString& fresh, const QString& backup, const QStringList& names)
{
    for (const QString& name : names)
        if (!SyncToDisk(fresh + name))
            return false;
    return SyncToDisk(fresh) && SyncToDisk(backup) && SyncToDisk(stage);
}

} // namespace

InstallResult InstallUpdateArchive(const QString& archive, const QString& programFolder, const UpdateArchiveCaps& caps,
                                   QStringList* left)
{
    const QString folder = QDir(programFolder).absolutePath() + QLatin1Char('/');
    // One install or recovery at a time. A record of an earlier install that its
    // recovery could not clear stays the one to deal with first.
    const ProgramFolderLock lock(folder);
    if (!lock.held() || QFileInfo::exists(folder + QLatin1String(kUpdateJournalName)))
        return InstallResult::ReplaceFailed;
    // Same file system as the targets, so that every move is one rename; mode 0700.
    QTemporaryDir stage(folder + QLatin1String(kUpdateStagePrefix) + QStringLiteral("XXXXXX"));
    if (!stage.isValid())
        return InstallResult::ReplaceFailed;
    const QString fresh = stage.path() + QStringLiteral("/new/");
    const QString backup = stage.path() + QStringLiteral("/old/");
    if (!QDir().mkdir(fresh) || !QDir().mkdir(backup))
        return InstallResult::ReplaceFailed;

    UnzipFileOptions options;
    options.passwordPrompt = updatertext::kPasswordPrompt;
    options.passwordTitle = updatertext::kAppTitle;
    options.keepModeBits = true;
    QStringList withoutModes;
    options.withoutModeBits = &withoutModes;
    if (!UnzipFile(archive, fresh, options, caps.memberBytes, caps.members, caps.totalBytes))
        return InstallResult::UnzipFailed;
    const QStringList names =
        QDir(fresh).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    if (names.isEmpty())
        return InstallResult::UnzipFailed;

    // Every target is checked before the first one moves.
    UpdateJournal journal;
    journal.stage = QFileInfo(stage.path()).fileName();
    for (const QString& name : names) {
        // Names the program folder's own update files use are never members.
        if (!IsTogetherMemberName(name))
            return InstallResult::ReplaceFailed;
        struct stat st {};
        const Target t = Inspect(folder + name, &st);
        if (t == Target::Refused)
            return InstallResult::ReplaceFailed;
        journal.members.append({name, t == Target::Replaceable});
        // The archive's mode bits say little (an archiver's default of 0600 would
        // lock others out): a file keeps the mode of the file it replaces; a new one
        // gets 0755 when it is a program, else 0644.
        const QString staged = fresh + name;
        mode_t mode = 0644;
        if (t == Target::Replaceable && S_ISREG(st.st_mode))
            mode = st.st_mode & 0777;
        else if (IsProgramFile(staged, !withoutModes.contains(name) && QFileInfo(staged).isExecutable()))
            mode = 0755;
        if (::chmod(QFile::encodeName(staged).constData(), mode) != 0)
            return InstallResult::ReplaceFailed;
    }

    // Everything staged is on the disk, then the record of the moves is: from here
    // on a start that finds the record finishes the moves or undoes them.
    if (!SyncStage(stage.path(), fresh, backup, names))
        return InstallResult::ReplaceFailed;
    // The record gives the content of every new file, and of every old one a file
    // holds, so that a recovery tells a member moved by its content and never
    // installs a staged file that is not the one staged here.
    TogetherPlan plan = UpdatePlanOf(QDir::cleanPath(folder), journal);
    for (TogetherMember& m : plan.members) {
        if (!TogetherContentOf(fresh + m.name, &m.size, &m.digest))
            return InstallResult::ReplaceFailed;
        if (m.hasOld && !TogetherContentOf(folder + m.name, &m.oldSize, &m.oldDigest))
            m.oldSize = -1;   // a link is replaced as a link, told by where it is
    }
    const auto rename = [](const QByteArray& from, const QByteArray& to) {
        return UpdaterSeams.renameFile ? UpdaterSeams.renameFile(from, to) : std::rename(from.constData(), to.constData());
    };
    if (WriteTogetherRecord(plan, rename) != 0)
        return InstallResult::ReplaceFailed;
    stage.setAutoRemove(false);

    // The moves, in the program-file order of the record: each old file keeps a
    // second name in the stage while the new one is renamed over it. A move that
    // fails is undone; what cannot be undone stays in the record for the next start.
    TogetherSeams seams;
    if (UpdaterSeams.renameFile)
        seams.rename = [](const QByteArray& from, const QByteArray& to) { return UpdaterSeams.renameFile(from, to); };
    if (UpdaterSeams.linkFile)
        seams.link = [](const QByteArray& from, const QByteArray& to) { return UpdaterSeams.linkFile(from, to); };
    const TogetherSettled settled = SettleTogether(plan, TogetherWay::OwnEither, seams);
    switch (settled.kind) {
    case TogetherSettled::Finished:
        return InstallResult::Installed;
    case TogetherSettled::Undone:
        return InstallResult::ReplaceFailed;
    case TogetherSettled::Stuck:
        break;
    }
    if (left)
        *left = settled.left;
    return InstallResult::Incomplete;
}
