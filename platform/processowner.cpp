#include "platform/processowner.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <unistd.h>

namespace {

// The first bytes of a small file of the system's (/proc), empty when it cannot be read.
QByteArray ReadSystemFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    return f.read(4096);
}

}  // namespace

QString ThisHostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return QString::fromLocal8Bit(name);
}

QString ThisBootId()
{
    return QString::fromLatin1(ReadSystemFile(QStringLiteral("/proc/sys/kernel/random/boot_id")))
        .section(QLatin1Char('\n'), 0, 0)
        .trimmed();
}

QString ThisPidSpace()
{
    char target[128] = {};
    const ssize_t n = ::readlink("/proc/self/ns/pid", target, sizeof target - 1);
    return n > 0 ? QString::fromLatin1(target, int(n)) : QString();
}

namespace {

// The fields of /proc/<pid>/stat after the name (which may hold blanks) in its
// parentheses: the state first, the start the 20th; empty when there is none.
QList<QByteArray> StatFieldsAfterName(qint64 pid)
{
    if (pid <= 0)
        return {};
    const QByteArray line = ReadSystemFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    return line.mid(close + 1).simplified().split(' ');
}
constexpr int kStartTimeAfterName = 19;

}  // namespace

qint64 ProcessStartTicks(qint64 pid)
{
    const QList<QByteArray> after = StatFieldsAfterName(pid);
    return after.size() > kStartTimeAfterName ? after[kStartTimeAfterName].toLongLong() : 0;
}

ProcessOwner ThisProcessOwner()
{
    ProcessOwner o;
    o.host = ThisHostName();
    o.boot = ThisBootId();
    o.pidSpace = ThisPidSpace();
    o.pid = ::getpid();
    o.startTicks = ProcessStartTicks(o.pid);
    return o;
}

bool ProcessRunsHere(const ProcessOwner& owner, const ProcessOwner& self)
{
    if (!owner.known() || !owner.sameMachine(self))
        return false;
    const QList<QByteArray> after = StatFieldsAfterName(owner.pid);
    if (after.size() <= kStartTimeAfterName) {
        // Not to be read (another user's, where the system hides it): there all
        // the same unless the system says there is no such process.
        return ::kill(pid_t(owner.pid), 0) == 0 || errno == EPERM;
    }
    // An ended process its parent has not yet collected runs no more.
    const bool ended = after.front() == "Z" || after.front() == "X";
    return !ended && after[kStartTimeAfterName].toLongLong() == owner.startTicks;
}

qint64 UptimeNs()
{
    struct timespec t {};
    if (::clock_gettime(CLOCK_BOOTTIME, &t) != 0)
        return -1;
    return qint64(t.tv_sec) * 1000000000LL + t.tv_nsec;
}
