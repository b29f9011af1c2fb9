// What memory the process can still have, as the process sees it: the system's
// figures (/proc/meminfo) and, where the process runs in a control group with a
// memory limit (a container, a service unit), that group's limit and use. Inside
// such a group the system's figures are the host's: a request the group cannot
// hold passes them and ends in the kernel's out-of-memory kill.
//
// Every reader of these figures goes through here. The files are read under a
// root folder, so tests lay out a system of their own (a control group with a
// limit) in a folder and point the reader at it.
#pragma once

#include <QString>
#include <QtGlobal>

struct MemoryFigures {
    // Bytes of memory: MemTotal, or the control group's limit when that is lower.
    qint64 total = -1;
    // Bytes of memory still to be had: MemAvailable, or less where the control
    // group's limit leaves less (its limit less its use, page cache it may drop
    // counted free).
    qint64 available = -1;
    // Bytes of swap still free to the process: SwapFree, or less where the group's
    // swap limit leaves less.
    qint64 swapFree = -1;
    // The lowest memory limit of the process's control group and the groups above
    // it, in bytes; -1 when none is set.
    qint64 groupLimit = -1;
};

// The figures read from the files under root: proc/meminfo, proc/self/cgroup and
// the control group files under sys/fs/cgroup (the unified hierarchy's
// memory.max, memory.current, memory.stat, memory.swap.max and
// memory.swap.current at the process's group and each group above it; or the
// memory controller's memory.limit_in_bytes, memory.usage_in_bytes,
// memory.memsw.limit_in_bytes, memory.memsw.usage_in_bytes and memory.stat). A
// figure that cannot be read stays -1.
MemoryFigures ReadMemoryFigures(const QString& root);

// The figures of the system the program runs on: ReadMemoryFigures(MemoryFiguresRoot).
MemoryFigures CurrentMemoryFigures();

// Where CurrentMemoryFigures reads: "/" (tests point it at a folder of their own).
extern QString MemoryFiguresRoot;

// The bytes a large block may still take: available memory and free swap; -1
// when the figures cannot be read.
qint64 AvailableMemoryAndSwap(const MemoryFigures& figures);
