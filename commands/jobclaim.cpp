#include "commands/jobclaim.h"
#include "platform/helpers.h"

#include "platform/codepage.h"
#include "platform/plainfile.h"
#include "platform/processowner.h"
#include "saving/saving.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The most a line's log holds (a few short lines); a larger file is no job's log.
constexpr qint64 kMaxJobLogBytes = 64 * 1024;
// The log's stamps are whole seconds: a run started within them may have written it.
constexpr qint64 kStampSlackSeconds = 1;

QString SystemReason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

[[noreturn]] void Fail(const QString& path, const QString& why)
{
    throw JobLineError((path + QStringLiteral(": ") + why).toStdString());
}

QByteArray ReadSmallFile(const QString& path)
{
    QFile f;
    if (!OpenForRead(f, path))
        return {};
    return f.read(kMaxJobLogBytes);
}

// The program file of a process as "<device>:<inode>" (a program replaced on disk
// while it runs keeps its own), empty when unknown.
QString ProgramOf(const QString& pid)
{
    struct stat st {};
    if (::stat(QStringLiteral("/proc/%1/exe").arg(pid).toLocal8Bit().constData(), &st) != 0)
        return {};
    return QStringLiteral("%1:%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
}

// The program's name as the system keeps it for a process ("/proc/<pid>/comm").
QByteArray ProcessName(const QString& pid)
{
    return ReadSmallFile(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed();
}

// A process's start, seconds since the epoch, from its start ticks and the boot
// time (/proc/stat); 0 when unknown.
qint64 ProcessStartSeconds(const QString& pid)
{
    const qint64 ticks = ProcessStartTicks(pid.toLongLong());
    qint64 bootSeconds = 0;
    for (const QByteArray& l : ReadSmallFile(QStringLiteral("/proc/stat")).split('\n'))
        if (l.startsWith("btime "))
            bootSeconds = l.mid(6).trimmed().toLongLong();
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    return bootSeconds > 0 && perSecond > 0 && ticks > 0 ? bootSeconds + ticks / perSecond : 0;
}

// The run identifier of a stamped log line ("<word>\t<run id>\t..."), 0 when none.
qint64 StampedRunId(const QByteArray& line)
{
    const QList<QByteArray> parts = line.split('\t');
    bool ok = false;
    const qint64 id = parts.size() >= 2 ? parts.at(1).toLongLong(&ok) : 0;
    return ok && id > 0 ? id : 0;
}

// A name beside path that no other run uses.
QString OwnName(const QString& path, const char* what)
{
    const QFileInfo f(path);
    return f.path() + QStringLiteral("/.") + f.fileName() +
           QStringLiteral(".%1.%2.%3").arg(::getpid()).arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'))
               .arg(QString::fromLatin1(what));
}

// Whether the name `to` holds the file `from`: the same file, or its bytes.
bool HoldsFile(const QString& to, const QString& from)
{
    struct stat a {}, b {};
    const QByteArray fa = QFile::encodeName(from), fb = QFile::encodeName(to);
    if (::stat(fa.constData(), &a) != 0 || ::stat(fb.constData(), &b) != 0)
        return false;
    if (a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        return true;
    const QByteArray mine = ReadSmallFile(from);
    return !mine.isEmpty() && a.st_size == b.st_size && ReadSmallFile(to) == mine;
}

// Gives from the name `from` the name `to` when no file has it: 0, or the errno.
int LinkNoReplace(const QString& from, const QString& to)
{
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    const auto link = JobClaimLink ? JobClaimLink : [](const char* x, const char* y) { return ::link(x, y); };
    if (link(a.constData(), b.constData()) == 0) {
        ::unlink(a.constData());
        return 0;
    }
    int err = errno;
    if (err == EEXIST) {
        // A link sent again by a network file system answers "exists" when its
        // first sending made it: believed only when the name holds our file.
        if (HoldsFile(to, from)) {
            ::unlink(a.constData());
            return 0;
        }
        return err;
    }
    // A file system without hard links: the rename that never replaces. Where
    // it has neither, the link's answer stands.
    const int renamed = RenameNoReplace(from, to);
    if (renamed == 0)
        return 0;
    return renamed == EINVAL || renamed == ENOSYS || renamed == EOPNOTSUPP ? err : renamed;
}

// This machine's boot, UTC (/proc/stat), invalid when unknown.
QDateTime BootStartedUtc()
{
    for (const QByteArray& l : ReadSmallFile(QStringLiteral("/proc/stat")).split('\n'))
        if (l.startsWith("btime "))
            return QDateTime::fromSecsSinceEpoch(l.mid(6).trimmed().toLongLong(), Qt::UTC);
    return {};
}

// Writes bytes into a new file of this run's own beside path: its name, or a
// JobLineError.
QString WriteOwnFile(const QString& path, const QByteArray& bytes)
{
    const QString own = OwnName(path, "claim");
    QFile f(own);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        Fail(path, f.errorString());
    bool ok = f.write(bytes) == bytes.size() && f.flush();
    QString why = ok ? QString() : f.errorString();
    if (const int err = ok && SaveFileFaultHook ? SaveFileFaultHook(path) : 0; err != 0) {
        ok = false;   // tests: a full disk
        why = SystemReason(err);
    }
    f.close();
    if (!ok) {
        QFile::remove(own);
        Fail(path, why);
    }
    return own;
}

}  // namespace

std::function<int(const char* from, const char* to)> JobClaimLink;

JobClaimOwner ThisJobClaimOwner()
{
    JobClaimOwner o = LocalJobProcess(::getpid());
    o.host = ThisHostName();
    o.boot = ThisBootId();
    o.pidSpace = ThisPidSpace();
    o.bootStartedUtc = BootStartedUtc();
    return o;
}

JobClaimOwner LocalJobProcess(qint64 pid)
{
    JobClaimOwner o;
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return o;
    if (pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return o;
    const QString id = QString::number(pid);
    o.pid = pid;
    o.startTicks = ProcessStartTicks(pid);
    o.program = ProgramOf(id);
    return o;
}

QString JobClaimOwnerFields(const JobClaimOwner& o, const QDateTime& utc)
{
    const auto clean = [](QString s) { return s.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')); };
    return QStringLiteral("utc=%1\thost=%2\tboot=%3\tpidns=%4\tstart=%5\tprogram=%6")
        .arg(utc.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")), clean(o.host), clean(o.boot),
             clean(o.pidSpace))
        .arg(o.startTicks)
        .arg(clean(o.program));
}

JobLogClaim ReadJobLogClaim(const QString& logPath)
{
    JobLogClaim claim;
    claim.path = logPath;
    const QFileInfo info(logPath);
    claim.modified = info.lastModified();
    // Weighed on the open file and read no further than its bound: a log that
    // grows meanwhile past it is no claim, as a larger one is not.
    PlainFileRead read = ReadPlainFileBounded(logPath, kMaxJobLogBytes);
    if (!read.ok())
        return claim;
    claim.bytes = std::move(read.bytes);
    if (claim.bytes.isEmpty()) {
        claim.jobLog = true;   // made, and nothing written into it
        claim.empty = true;
        return claim;
    }
    if (!claim.bytes.startsWith("BEGIN\t") || StampedRunId(claim.bytes.left(claim.bytes.indexOf('\r'))) == 0)
        return claim;
    claim.jobLog = true;
    for (const QByteArray& line : claim.bytes.split('\n')) {
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        if (l.startsWith("BEGIN\t")) {
            claim.runId = StampedRunId(l);
            claim.ended = claim.failed = false;
            claim.owner = JobClaimOwner{};
            claim.begunUtc = QDateTime();
            const QList<QByteArray> parts = l.split('\t');
            claim.begun = parts.size() >= 4 ? QDateTime::fromString(QString::fromLatin1(parts[2] + ' ' + parts[3]),
                                                                    QStringLiteral("MM-dd-yyyy HH:mm:ss"))
                                            : QDateTime();
            for (qsizetype i = 4; i < parts.size(); ++i) {
                const QString field = Cp1251ToString(parts[i]);
                const QString key = field.section(QLatin1Char('='), 0, 0);
                const QString value = field.section(QLatin1Char('='), 1);
                if (key == QLatin1String("utc"))
                    claim.begunUtc = QDateTime::fromString(value, Qt::ISODate);
                else if (key == QLatin1String("host"))
                    claim.owner.host = value;
                else if (key == QLatin1String("boot"))
                    claim.owner.boot = value;
                else if (key == QLatin1String("pidns"))
                    claim.owner.pidSpace = value;
                else if (key == QLatin1String("start"))
                    claim.owner.startTicks = value.toLongLong();
                else if (key == QLatin1String("program"))
                    claim.owner.program = value;
            }
            claim.owner.pid = claim.runId;
            claim.renewedUtc = claim.begunUtc;
        } else if (l.startsWith("RENEW\t") && claim.runId != 0 && StampedRunId(l) == claim.runId) {
            for (const QByteArray& part : l.split('\t'))
                if (part.startsWith("utc=")) {
                    const QDateTime at = QDateTime::fromString(QString::fromLatin1(part.mid(4)), Qt::ISODate);
                    if (at.isValid() && (!claim.renewedUtc.isValid() || at > claim.renewedUtc))
                        claim.renewedUtc = at;
                }
        } else if (l.startsWith("END\t")) {
            claim.ended = true;
        } else if (l.startsWith("FAILED\t")) {
            claim.failed = true;
        }
    }
    return claim;
}

bool JobRunIsGoing(qint64 runId, const QDateTime& begun)
{
    const JobClaimOwner p = LocalJobProcess(runId);
    if (p.pid == 0)
        return false;
    const QString pid = QString::number(runId);
    // An identifier the system gave to another program since is no run of ours,
    // nor is a process that started after the line was begun.
    const QByteArray name = ProcessName(pid);
    if (!name.isEmpty() && name != ProcessName(QStringLiteral("self")))
        return false;
    const qint64 started = ProcessStartSeconds(pid);
    return !begun.isValid() || started == 0 || started <= begun.toSecsSinceEpoch() + kStampSlackSeconds;
}

QString JobClaimRenewLine(qint64 runId, const QDateTime& when)
{
    return JobStampLine(QStringLiteral("RENEW"), runId, when) + QStringLiteral("\tutc=") +
           when.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

namespace {

// A claim's last sign of life: its last renewal, or its BEGIN.
QDateTime LastStamp(const JobLogClaim& claim)
{
    return claim.renewedUtc.isValid() ? claim.renewedUtc : claim.begunUtc;
}

// Whether a time tells of life within the window before now. One further ahead
// of now than the window tells nothing: a clock that far off, or a stamp that was
// garbled, would otherwise hold a claim for ever.
bool WithinWindow(const QDateTime& at, const QDateTime& now, qint64 windowSeconds)
{
    if (!at.isValid())
        return false;
    const qint64 age = at.toUTC().secsTo(now);
    return age <= windowSeconds && age >= -windowSeconds;
}

// The claim of this host written before this boot began: its run ended with it.
// A stamp after that, or a log changed since (on the folder's clock), is another
// machine's of the same name.
bool FromAnEarlierBoot(const JobLogClaim& claim, const JobClaimOwner& self, const JobFolderClock& clock)
{
    const QDateTime last = LastStamp(claim);
    const bool changedSince =
        claim.modified.isValid() && claim.modified.toUTC() >= clock.onFolderClock(self.bootStartedUtc);
    return claim.owner.host == self.host && claim.owner.boot != self.boot && self.bootStartedUtc.isValid() &&
           last.isValid() && last.addSecs(kStampSlackSeconds) < self.bootStartedUtc && !changedSince;
}

// The clock given, or the one of the claim's folder read now.
JobFolderClock ClockOf(const JobLogClaim& claim, const JobFolderClock& clock)
{
    return clock.valid() ? clock : ReadJobFolderClock(QFileInfo(claim.path).path());
}

QString UtcStamp(const QDateTime& t)
{
    return t.isValid() ? t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")) : QStringLiteral("never");
}

}  // namespace

namespace {

// A clock file lives from its making to its removal a moment later: one older
// than this on the folder's own clock was left by a run killed in between.
constexpr qint64 kStaleClockSeconds = 600;

// Removes the clock files runs killed while reading the clock left, on any host
// (their names are of the clock's own making, each used once): judged by their
// change on the folder's clock against the file this run has just made there,
// never by a machine's clock. A file whose run still looks at it needs it no
// more once it has been made.
void SweepStaleClockFiles(const QString& folder, qint64 folderNow)
{
    const QStringList names = QDir(folder).entryList({QStringLiteral(".ovx-clock.*.clock")},
                                                     QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 &&
            st.st_mtim.tv_sec + kStaleClockSeconds < folderNow)
            ::unlink(path.constData());
    }
}

}  // namespace

JobFolderClock ReadJobFolderClock(const QString& folder, const QDateTime& localUtc)
{
    JobFolderClock clock;
    const QByteArray name = QFile::encodeName(OwnName(folder + QStringLiteral("/ovx-clock"), "clock"));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    struct stat st {};
    const bool stamped = fd >= 0 && ::fstat(fd, &st) == 0;
    const int err = errno;
    clock.localUtc = localUtc.isValid() ? localUtc.toUTC() : QDateTime::currentDateTimeUtc();
    if (fd >= 0) {
        ::close(fd);
        ::unlink(name.constData());
    }
    if (!stamped) {
        clock.why = folder + QStringLiteral(": ") + SystemReason(err);
        return clock;
    }
    clock.folderUtc =
        QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, Qt::UTC);
    SweepStaleClockFiles(folder, st.st_mtim.tv_sec);
    return clock;
}

bool JobClaimIsGoing(const JobLogClaim& claim, const JobClaimOwner& self,
                     const std::function<JobClaimOwner(qint64)>& probe, const JobFolderClock& clock, int staleSeconds)
{
    if (!claim.jobLog || claim.ended || claim.failed)
        return false;
    if (!claim.empty && !claim.owner.known())
        return JobRunIsGoing(claim.runId, claim.begun);
    if (!claim.empty && claim.owner.sameMachine(self)) {
        const JobClaimOwner seen = probe ? probe(claim.owner.pid) : LocalJobProcess(claim.owner.pid);
        return seen.pid == claim.owner.pid && seen.startTicks == claim.owner.startTicks &&
               (claim.owner.program.isEmpty() || seen.program == claim.owner.program);
    }
    // What is left is judged by the log's last change on the folder's own clock:
    // no clock of a machine, this one's or the claim's, tells it.
    const JobFolderClock folder = ClockOf(claim, clock);
    if (!folder.valid())
        return true;
    if (claim.empty)
        return WithinWindow(claim.modified, folder.folderUtc, kFreshEmptyClaimSeconds - 1);
    if (FromAnEarlierBoot(claim, self, folder))
        return false;
    // Its process cannot be seen from here: it goes while it renews its claim.
    return WithinWindow(claim.modified, folder.folderUtc, staleSeconds);
}

QString JobClaimStaleReason(const JobLogClaim& claim, const JobClaimOwner& self, const JobFolderClock& clock,
                            int staleSeconds)
{
    if (claim.empty)
        return QStringLiteral("an empty claim left for more than %1 s").arg(kFreshEmptyClaimSeconds);
    const QString run = QStringLiteral("run %1").arg(claim.runId);
    if (claim.failed)
        return run + QStringLiteral(" gave the line up");
    if (!claim.owner.known())
        return run + QStringLiteral(" of this machine is over");
    const QString who = run + QStringLiteral(" on host %1 (boot %2, %3)")
                                  .arg(claim.owner.host, claim.owner.boot, claim.owner.pidSpace);
    if (claim.owner.sameMachine(self))
        return who + QStringLiteral(": its process is over");
    const JobFolderClock folder = ClockOf(claim, clock);
    if (FromAnEarlierBoot(claim, self, folder))
        return who + QStringLiteral(": last stamped %1, before this host's boot at %2")
                         .arg(UtcStamp(LastStamp(claim)), UtcStamp(self.bootStartedUtc));
    const QString holds = QStringLiteral("; a claim holds %1 s after its last renewal").arg(staleSeconds);
    const QString now = QStringLiteral(" (the folder's clock reads %1)").arg(UtcStamp(folder.folderUtc));
    if (claim.modified.isValid() && folder.folderUtc.secsTo(claim.modified) > staleSeconds)
        return who + QStringLiteral(": its log changed at %1, ahead of the folder's own clock").arg(UtcStamp(claim.modified)) +
               now + holds;
    return who + QStringLiteral(": not renewed since %1").arg(UtcStamp(claim.modified)) + now + holds;
}

QByteArray JobClaimBytes(const QString& text)
{
    QByteArray bytes;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        bytes += StringToCp1251(line) + QByteArray("\r\n");
    return bytes;
}

bool MakeJobClaim(const QString& logPath, const QString& text)
{
    const QByteArray bytes = JobClaimBytes(text);
    const QString own = WriteOwnFile(logPath, bytes);
    const int err = LinkNoReplace(own, logPath);
    if (err == 0)
        return true;
    QFile::remove(own);
    if (err == EEXIST)
        return false;
    if (err != EPERM && err != ENOTSUP && err != EOPNOTSUPP && err != ENOSYS && err != EINVAL && err != EMLINK &&
        err != EXDEV)
        Fail(logPath, SystemReason(err));
    // A file system with neither links nor a rename that never replaces: made
    // new-only and written at once; an empty claim is judged fresh meanwhile.
    QFile direct(logPath);
    if (!direct.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        if (QFileInfo::exists(logPath))
            return false;
        Fail(logPath, direct.errorString());
    }
    if (direct.write(bytes) != bytes.size()) {
        const QString why = direct.errorString();
        direct.close();
        QFile::remove(logPath);
        Fail(logPath, why);
    }
    return true;
}

bool TakeOverStaleJobClaim(const QString& logPath, const QByteArray& judged, const QString& text)
{
    const QByteArray name = QFile::encodeName(logPath);
    // Never through a link planted in its place.
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return MakeJobClaim(logPath, text);   // gone meanwhile: made as a new one
        Fail(logPath, SystemReason(errno));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // One run alone: the lock of the log's folder, held until its claim is in
    // place. It lies on a file only those who may write the folder may open:
    // someone who may only read the log (and lock it) holds back no run. Another
    // holder (a run taking over a line beside it) has it a moment: waited for a
    // while, then the line is left as taken up by another. A file system without
    // locks leaves the checks below alone.
    FolderLock folderLock(QFileInfo(logPath).absolutePath());
    QElapsedTimer waited;
    waited.start();
    while (folderLock.TryTake() == FolderLock::Try::Held && waited.elapsed() < kTakeOverWaitMs)
        ::usleep(10000);
    if (folderLock.state() == FolderLock::Try::Held)
        return false;   // another run takes it over now
    if (folderLock.state() == FolderLock::Try::CannotLock && !folderLock.noLocks())
        Fail(logPath, folderLock.reason());
    // The name still holds the file judged, with the bytes judged: not renewed, nor
    // taken over by a run that held the lock before.
    struct stat held {}, named {};
    if (::fstat(fd, &held) != 0 || ::lstat(name.constData(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino)
        return false;
    QByteArray bytes(int(kMaxJobLogBytes + 1), '\0');
    qint64 got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(bytes.size() - got), off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(int(got));
    if (bytes != judged)
        return false;
    const QString own = WriteOwnFile(logPath, JobClaimBytes(text));
    if (::rename(QFile::encodeName(own).constData(), name.constData()) != 0) {
        const int err = errno;
        QFile::remove(own);
        Fail(logPath, SystemReason(err));
    }
    return true;
}

bool JobClaimStillOurs(const QString& logPath, const QByteArray& claim)
{
    return ReadSmallFile(logPath).startsWith(claim);
}
