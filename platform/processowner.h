// Who a process is, told well enough for another process to judge later whether
// it still runs: the machine (host name, boot, process-id space) and the process
// on it (its identifier and its start in clock ticks after the boot, which a
// process given the same identifier later never shares).
#pragma once
#include <QString>

struct ProcessOwner {
    QString host;
    QString boot;
    QString pidSpace;
    qint64 pid = 0;
    qint64 startTicks = 0;

    bool known() const { return !host.isEmpty() && !boot.isEmpty() && pid > 0 && startTicks > 0; }
    bool sameMachine(const ProcessOwner& o) const
    {
        return host == o.host && boot == o.boot && pidSpace == o.pidSpace;
    }
};

// This process.
ProcessOwner ThisProcessOwner();
// The machine's host name, boot (its boot_id) and process-id space; empty when unknown.
QString ThisHostName();
QString ThisBootId();
QString ThisPidSpace();
// A process's start in clock ticks after the boot, 0 when there is none of that
// identifier here (or it cannot be read).
qint64 ProcessStartTicks(qint64 pid);
// Whether owner, of this machine, runs: its process is there with the start it
// was told with. False for another machine's, which cannot be seen from here.
bool ProcessRunsHere(const ProcessOwner& owner, const ProcessOwner& self);
// How long this machine has been up, in nanoseconds (the boot clock, which no
// setting of the time moves); -1 when unknown.
qint64 UptimeNs();
