// A process in a control group with a memory limit, simulated through the files
// the memory figures are read from (platform/memoryfigures.h): a host with a
// terabyte available and no swap, and the process's group in the unified
// hierarchy with the limit and use given. The figures are read there while the
// object lives.
#pragma once

#include "platform/memoryfigures.h"
#include "testing/testsupport.h"

#include <QByteArray>
#include <QDir>
#include <QString>

namespace testsupport {

class SimulatedMemoryGroup {
public:
    // limit < 0: the group has no limit ("max").
    SimulatedMemoryGroup(qint64 limit, qint64 used)
    {
        const QString root = scratchDir();
        const QString group = root + QStringLiteral("/sys/fs/cgroup/box");
        QDir().mkpath(root + QStringLiteral("/proc/self"));
        QDir().mkpath(group);
        writeBytes(root + QStringLiteral("/proc/meminfo"),
                   "MemTotal: 1073741824 kB\nMemAvailable: 1073741824 kB\nSwapFree: 0 kB\n");
        writeBytes(root + QStringLiteral("/proc/self/cgroup"), "0::/box\n");
        writeBytes(root + QStringLiteral("/sys/fs/cgroup/cgroup.controllers"), "memory\n");
        writeBytes(group + QStringLiteral("/memory.max"), limit < 0 ? QByteArray("max\n") : QByteArray::number(limit));
        writeBytes(group + QStringLiteral("/memory.current"), QByteArray::number(used));
        MemoryFiguresRoot = root;
    }
    ~SimulatedMemoryGroup() { MemoryFiguresRoot = QStringLiteral("/"); }
    SimulatedMemoryGroup(const SimulatedMemoryGroup&) = delete;
    SimulatedMemoryGroup& operator=(const SimulatedMemoryGroup&) = delete;
};

}  // namespace testsupport
