// Settling a set's save cut short before an open reads it, and the waits for a
// set another instance holds: what the open is told of each outcome.
#include "network/csvset.h"

#include "platform/clock.h"
#include "runtime/operation.h"
#include "saving/saving.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace {

// Seconds between two tries of a set's folder held by another instance.
constexpr double kCsvSetLockTryS = 0.05;

QStringList CsvSetMembers(const QString& mainPath)
{
    QStringList members{mainPath};
    for (const QString& f : CsvDataFileNames(mainPath))
        members << f;
    return members;
}

// The record and the reason of a look that could not hold the folder.
QString LookLine(const QString& files, int line)
{
    return files.split(QStringLiteral("\r\n")).value(line);
}

// What stands at each path now: a save puts a new file (a new inode) in each
// place it moves, writes its new files at their hidden names and its record
// beside the set, so that a second look tells a save that touched any of them
// meanwhile, even one begun and ended in between.
QString EntriesNow(const QStringList& paths)
{
    QString out;
    for (const QString& m : paths) {
        struct stat st {};
        if (::lstat(QFile::encodeName(m).constData(), &st) != 0)
            out += QStringLiteral("\r\n-");
        else
            out += QStringLiteral("\r\n%1 %2 %3 %4.%5 %6.%7")
                       .arg(st.st_dev)
                       .arg(st.st_ino)
                       .arg(st.st_size)
                       .arg(st.st_ctim.tv_sec)
                       .arg(st.st_ctim.tv_nsec)
                       .arg(st.st_mtim.tv_sec)
                       .arg(st.st_mtim.tv_nsec);
    }
    return out;
}

// The set as a save changes it: the record's place, and each member's place,
// new file and kept old file. Only looked at, never settled.
QString SetNow(const QString& mainPath)
{
    const QStringList members = CsvSetMembers(mainPath);
    TogetherPlan plan;
    plan.kind = TogetherKind::Set;
    plan.folder = QFileInfo(mainPath).absolutePath();
    QStringList paths{TogetherRecordPath(TogetherKind::Set, plan.folder, QFileInfo(mainPath).fileName())};
    for (const QString& m : members) {
        const TogetherPlaces p = TogetherPlacesOf(plan, QFileInfo(m).fileName());
        paths << m << p.fresh << p.kept;
    }
    return EntriesNow(paths);
}

// A look at the set from an open that does not hold its folder, when the set
// may be read as it stands now: what stands at the record's place and at the
// members' (SetNow), for a second look after the read; empty when it may not.
QString LookAtSetAsItStands(const QString& mainPath, FilesTogetherRecovery recovery)
{
    if (recovery != FilesTogetherRecovery::AsItStands && recovery != FilesTogetherRecovery::None &&
        recovery != FilesTogetherRecovery::Foreign && recovery != FilesTogetherRecovery::StickyLeft)
        return {};
    return SetNow(mainPath);
}

// A wait for a set that makes no progress: nothing at the set's places changed
// (SetNow) for CsvSetStillWaitS. A holder that stopped, a save paused without
// end, a folder no one can settle: the wait ends in words, Стій or not.
class StillWatch {
public:
    explicit StillWatch(const QString& mainPath)
        : mainPath_(mainPath), last_(SetNow(mainPath)), since_(MonotonicMs())
    {
    }
    // Whether nothing changed for the bound, looked at now.
    bool Still()
    {
        const QString now = SetNow(mainPath_);
        if (now != last_) {
            last_ = now;
            since_ = MonotonicMs();
        }
        return double(MonotonicMs() - since_) >= CsvSetStillWaitS * 1000.0;
    }

private:
    QString mainPath_, last_;
    qint64 since_;
};

}  // namespace

double CsvSetStillWaitS = 20;

QString CsvSetStillText(const QString& mainPath, bool save, bool heldElsewhere, bool noLocks)
{
    const QString seconds = QString::number(CsvSetStillWaitS, 'g', 3);
    // Where the disk cannot lock, a save under way leaves its record beside
    // the set before its moves: the set may be whole, and no lock ever comes.
    const QString why =
        heldElsewhere
            ? QStringLiteral("теку набору вже %1 с тримає інший примірник програми, а в наборі нічого не змінюється (той "
                             "примірник, можливо, завис, зупинений або чекає на відповідь)")
                  .arg(seconds)
        : noLocks
            ? QStringLiteral("файлова система теки набору не вміє блокувати файли, поруч із набором стоїть запис "
                             "збереження, яке веде інший примірник програми, а за %1 с у наборі нічого не змінилося "
                             "(той примірник, можливо, завис, зупинений або чекає на відповідь)")
                  .arg(seconds)
            : QStringLiteral("набір частково старий, частково новий, теку не вдається заблокувати, а за %1 с у наборі "
                             "нічого не змінилося: його збереження ніхто не завершує")
                  .arg(seconds);
    const QString then =
        noLocks && !heldElsewhere
            ? QStringLiteral("%1 знову, коли те збереження закінчиться; якщо той примірник закрито, не "
                             "закінчивши його, наступне відкриття чи збереження набору його завершить або скасує.")
                  .arg(save ? QStringLiteral("Збережіть набір") : QStringLiteral("Відкрийте набір"))
        : !heldElsewhere ? QStringLiteral("Відкрийте набір, коли теку можна буде заблокувати: тоді перерване "
                                          "збереження буде завершено або скасовано.")
        : save ? QStringLiteral("Збережіть його знову, коли той примірник закінчить або буде закритий.")
               : QStringLiteral("Відкрийте набір знову, коли той примірник закінчить або буде закритий.");
    return mainPath + QStringLiteral("\r\n") +
           (save ? QStringLiteral("Набір не збережено: %1. %2") : QStringLiteral("Нічого не прочитано: %1. %2"))
               .arg(why, then);
}

QString CsvSetUnlockedWaitText(const QString& mainPath, const QString& reason, bool noLocks)
{
    if (noLocks)
        return QStringLiteral("Файлова система теки набору %1 не вміє блокувати файли (%2), а поруч із набором стоїть "
                              "запис збереження, яке ще не закінчилося; чекаю, доки воно закінчиться (Стій: не "
                              "чекати)...")
            .arg(QFileInfo(mainPath).fileName(), reason);
    return QStringLiteral("Теку набору %1 не вдається заблокувати (%2), а набір зараз частково старий, частково новий: "
                          "його зберігає інший примірник програми або його збереження перервано; чекаю, доки набір "
                          "стане цілим (Стій: не чекати)...")
        .arg(QFileInfo(mainPath).fileName(), reason);
}

namespace {

// Whether the set's folder is on a disk that cannot lock at all (as against
// one locked by another, or closed to this user).
bool FolderCannotLock(const QString& mainPath)
{
    const FilesTogetherLock probe(mainPath);
    return probe.state() == FolderLock::Try::CannotLock && probe.noLocks();
}

// What an open is told when its wait for a set it could not hold was stopped
// (reason: why the folder cannot be locked; record: the save's record).
QString NotWholeStoppedText(const QString& reason, const QString& record, bool noLocks)
{
    if (noLocks)
        return QStringLiteral("Очікування зупинено: нічого не прочитано. Файлова система теки набору не вміє блокувати "
                              "файли (%1), а поруч із набором стоїть запис збереження %2, яке ще не закінчилося: його "
                              "веде інший примірник програми. Відкрийте набір знову, коли те збереження закінчиться; "
                              "якщо той примірник закрито, не закінчивши його, наступне відкриття чи збереження набору "
                              "його завершить або скасує.")
            .arg(reason, record);
    return QStringLiteral("Очікування зупинено: нічого не прочитано. Теку набору не вдається заблокувати (%1), а набір "
                          "частково старий, частково новий (запис збереження %2): його зберігає інший примірник "
                          "програми або його збереження перервано. Відкрийте набір, коли теку можна буде заблокувати: "
                          "тоді перерване збереження буде завершено або скасовано.")
        .arg(reason, record);
}

// What a look at a set cut short found, and what it kept where.
struct SetLook {
    FilesTogetherRecovery recovery = FilesTogetherRecovery::None;
    QString files;
    QList<QPair<QString, QString>> kept, displaced, copied;
    bool stalled = false;
    bool noLocks = false;   // the folder's disk cannot lock
};

// Not held, the set is never finished nor undone from here: a save under way
// ends it, or one who can hold the folder does (this open too, once it can).
// Waited for as the user sees (Стій ends it), while the set changes
// (StillWatch: a wait that makes no progress ends in words, look->stalled).
void WaitForSetWhole(const QString& mainPath, const QStringList& members, SetLook* look)
{
    ResumeOperation(int(OperationCode::Quiet));
    SetStatus(LookLine(look->files, 1) == FilesTogetherBusyText()
                  ? CsvSetWaitText(mainPath)
                  : CsvSetUnlockedWaitText(mainPath, LookLine(look->files, 1), look->noLocks));
    // One lock across the wait keeps this open's place in the line of those
    // waiting for the folder; once it holds the folder, the look settles.
    FilesTogetherLock waiting(mainPath);
    StillWatch watch(mainPath);
    // A save waited for ends when it lets the folder go: its record gone,
    // it still holds the folder for a moment, and is waited for until then.
    const auto saveUnderWay = [&] {
        return look->recovery == FilesTogetherRecovery::NotWhole ||
               (look->recovery == FilesTogetherRecovery::None && waiting.state() == FolderLock::Try::Held);
    };
    bool stalled = false;
    while (saveUnderWay() && RunLevel != 0 && !(stalled = watch.Still())) {
        PauseSeconds(kCsvSetLockTryS);
        waiting.TryAgain();
        look->recovery = RecoverFilesTogether(mainPath, &look->files, members, &look->kept, &look->displaced,
                                              &look->copied);
    }
    // Stopped (Стій) or stalled after the record went, the folder still held:
    // the set is whole as it stands, read so (the holder's files are new).
    look->stalled = stalled && saveUnderWay() &&
                    !(look->recovery == FilesTogetherRecovery::None && waiting.state() == FolderLock::Try::Held);
    EndOperation();
}

// What an open is told of the set's save cut short, as the look found it.
// lookOnly: the folder held elsewhere, the set read as it stands.
QString SetLookText(const QString& mainPath, const SetLook& look, bool lookOnly)
{
    const QString& files = look.files;
    switch (look.recovery) {
    case FilesTogetherRecovery::Foreign:
        // No save cut short: the set is read as it stands, and what stands at
        // its record's place is named.
        return mainPath + QStringLiteral("\r\n") + LookLine(files, 1) +
               QStringLiteral(" Набір цілий: його прочитано таким, як він є.");
    case FilesTogetherRecovery::None:
        if (lookOnly)
            return QStringLiteral("Набір %1 зараз тримає інший примірник програми, а набір цілий: його прочитано "
                                  "таким, як він є.")
                .arg(mainPath);
        return {};
    case FilesTogetherRecovery::AsItStands:
        return QStringLiteral("Теку набору %1 не вдається заблокувати (%2), тому збереження, що залишило поруч із "
                              "набором запис %3, звідси не завершено й не скасовано: набір прочитано таким, як він є, "
                              "а він цілий. Запис залишено тому, хто зможе заблокувати теку.")
            .arg(mainPath, LookLine(files, 1), LookLine(files, 0));
    case FilesTogetherRecovery::StickyLeft:
        // The folder was held here: what keeps this open from settling is the
        // sticky bit on another member's files, told as such.
        return mainPath + QStringLiteral("\r\n") +
               QStringLiteral("Набір цілий: його прочитано таким, як він є. Поруч із ним лишилося перерване збереження "
                              "іншого учасника команди, яке звідси не завершено й не скасовано: %1")
                   .arg(LookLine(files, 1));
    case FilesTogetherRecovery::NotWhole:
        if (LookLine(files, 1) == FilesTogetherBusyText())
            return CsvSetWaitStoppedText(mainPath, false);
        return mainPath + QStringLiteral("\r\n") + NotWholeStoppedText(LookLine(files, 1), LookLine(files, 0), look.noLocks);
    case FilesTogetherRecovery::Finished: {
        const QString finished =
            QStringLiteral("Збереження набору проекту %1 було перервано; його завершено із записаних файлів.").arg(mainPath);
        const QString met = FilesTogetherMetText(look.displaced);
        return met.isEmpty() ? finished : finished + QLatin1Char(' ') + met;
    }
    case FilesTogetherRecovery::Undone: {
        // "Returned" only of the files put back; a file the save had added is
        // kept where the message says.
        QStringList back;
        for (const QString& f : files.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            back << QFileInfo(f).fileName();
        const QString undone =
            back.isEmpty()
                ? QStringLiteral("Збереження набору проекту %1 було перервано; його скасовано.").arg(mainPath)
                : QStringLiteral("Збереження набору проекту %1 було перервано; повернуто попередні файли набору (%2).")
                      .arg(mainPath, back.join(QStringLiteral(", ")));
        const QString keptText = FilesTogetherKeptText(look.kept, look.displaced, look.copied);
        return keptText.isEmpty() ? undone : undone + QLatin1Char(' ') + keptText;
    }
    case FilesTogetherRecovery::RefusedInPlace:
    case FilesTogetherRecovery::Refused:
        return mainPath + QStringLiteral("\r\n") + FilesTogetherRefusedText(files);
    case FilesTogetherRecovery::Busy:
        return mainPath + QStringLiteral("\r\n") + FilesTogetherBusyText() + QStringLiteral(" Нічого не прочитано.");
    case FilesTogetherRecovery::Stuck: break;
    }
    return mainPath + QStringLiteral("\r\nНабір проекту неповний: його збереження було перервано, і його не вдається "
                                     "ні завершити, ні скасувати. Нічого не прочитано.\r\n") + files;
}

}  // namespace

QString SettleCsvSetSave(const QString& mainPath, bool* stuck, QString* asItStands)
{
    const QStringList members = CsvSetMembers(mainPath);
    // Whether another process holds the folder now (its save under way, or its
    // settling): the look below is then only a look.
    const auto heldElsewhere = [&mainPath] {
        const FilesTogetherLock probe(mainPath);
        return probe.state() == FolderLock::Try::Held;
    };
    SetLook look;
    look.recovery = RecoverFilesTogether(mainPath, &look.files, members, &look.kept, &look.displaced, &look.copied);
    look.noLocks = look.recovery == FilesTogetherRecovery::NotWhole && FolderCannotLock(mainPath);
    if (look.recovery == FilesTogetherRecovery::NotWhole)
        WaitForSetWhole(mainPath, members, &look);
    const FilesTogetherRecovery recovery = look.recovery;
    // Read as it stands, the folder held elsewhere: so looked at again after the read.
    const bool lookOnly = recovery == FilesTogetherRecovery::AsItStands || recovery == FilesTogetherRecovery::StickyLeft ||
                          ((recovery == FilesTogetherRecovery::None || recovery == FilesTogetherRecovery::Foreign) &&
                           heldElsewhere());
    if (asItStands)
        *asItStands = lookOnly ? LookAtSetAsItStands(mainPath, recovery) : QString();
    if (stuck)
        *stuck = recovery == FilesTogetherRecovery::Stuck || recovery == FilesTogetherRecovery::Busy ||
                 recovery == FilesTogetherRecovery::NotWhole;
    if (look.stalled)
        return CsvSetStillText(mainPath, false, LookLine(look.files, 1) == FilesTogetherBusyText(), look.noLocks);
    return SetLookText(mainPath, look, lookOnly);
}

QString CsvSetWaitText(const QString& mainPath)
{
    return QStringLiteral("Набір %1 зараз зберігає інший примірник програми; чекаю на нього (Стій: не чекати)...")
        .arg(QFileInfo(mainPath).fileName());
}

QString CsvSetWaitStoppedText(const QString& mainPath, bool save)
{
    return mainPath + QStringLiteral("\r\n") +
           (save ? QStringLiteral("Очікування на інший примірник програми зупинено: набір не збережено.")
                 : QStringLiteral("Очікування на інший примірник програми зупинено: нічого не прочитано."));
}

QString CsvSetUnlockedSaveFailedText(const QString& reason, const QString& error)
{
    // What the save met says whose doing it was, where that is known: no guess
    // here of another instance at work.
    return QStringLiteral("Набір не збережено (теку набору не вдається заблокувати: %1). Збереження зустріло:\r\n%2")
        .arg(reason, error);
}

bool HoldCsvSetFolder(FilesTogetherLock& hold, const QString& mainPath, bool* stalled)
{
    if (stalled)
        *stalled = false;
    if (hold.state() != FolderLock::Try::Held)
        return true;
    // The wait is a long operation (events served, why it waits shown, Стій ends it)
    // that draws nothing: its frame is raised without clearing what the pictures show.
    // A holder that changes nothing of the set for the bound is waited for no more.
    ResumeOperation(int(OperationCode::Quiet));
    SetStatus(CsvSetWaitText(mainPath));
    StillWatch watch(mainPath);
    bool still = false;
    while (hold.TryAgain() == FolderLock::Try::Held && RunLevel != 0 && !(still = watch.Still()))
        PauseSeconds(kCsvSetLockTryS);
    EndOperation();
    if (stalled)
        *stalled = still && hold.state() == FolderLock::Try::Held;
    return hold.state() != FolderLock::Try::Held;
}

QString CsvSetLookAgain(const QString& mainPath)
{
    // Only a look: nothing is settled here, so that whatever this open
    // finishes or undoes was settled, and told, by its settling.
    return SetNow(mainPath);
}

