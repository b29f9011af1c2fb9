// The memory figures as the process sees them, read from a system laid out in a
// folder: the host's /proc/meminfo and the control group files of the unified
// hierarchy and of the older memory controller, as the kernel shows them.
#include "platform/memoryfigures.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <utility>
#include <vector>

namespace {

// Each row lays out a small /proc and /sys/fs/cgroup tree under a scratch folder, has
// ReadMemoryFigures read it as if it were the root, and compares the result with hand-worked byte
// counts. The host's meminfo is the same in every row, so differences between rows come from the
// control group files alone. A file left out of a row is part of its input, since it stands for
// something the kernel does not offer there. A last read from a folder given no files checks that
// missing figures come back as -1.
constexpr qint64 kFiguresMB = qint64(1) << 20;

// A host of 16 GB with 12 GB available and 2 GB of free swap.
const QByteArray kFiguresMeminfo = "MemTotal:       16777216 kB\nMemFree:         1048576 kB\n"
                            "MemAvailable:   12582912 kB\nSwapTotal:       4194304 kB\nSwapFree:        2097152 kB\n";

// The memory controller's way of saying "no limit".
const QByteArray kFiguresNoLimitV1 = "9223372036854771712\n";

// Gives a byte count in the form the group files carry it, decimal digits and a newline. The
// argument is in bytes, so callers multiply by kFiguresMB first: 100 * kFiguresMB becomes
// "104857600\n".
QByteArray FigureBytes(qint64 n)
{
    return QByteArray::number(n) + '\n';
}

struct FiguresCase {
    const char* what;
    // Paths have no leading slash, because the loop joins them to the scratch root with one.
    // proc/meminfo is not listed here, as the loop adds it to every row.
    std::vector<std::pair<const char*, QByteArray>> files;   // relative path, content
    // Expected figures in bytes, filled by position, so their order matters in the rows. A
    // groupLimit of -1 means that no group sets a limit. The products need the 64-bit type of
    // kFiguresMB: 16384 MB is already 2^34.
    qint64 total, available, swapFree, groupLimit;
};

}  // namespace

// The rule under test is that total, available and free swap are each the smaller of the host's
// figure and what the group leaves. Limits count from the groups above as well as from the
// process's own, and a limit of "max" or the older controller's huge number changes nothing.
TEST(MemoryFigures, AControlGroupLimitNarrowsTheHostsFigures)
{
    // The unified hierarchy's entry has the number 0 and an empty controller list. Its path /box
    // leads to the files under sys/fs/cgroup/box; rows about other groups write their own entry.
    const QByteArray unified = "0::/box\n";
    // Available memory is limit minus usage plus the inactive file cache: 512 - 200 + 50 = 362 MB.
    // Under the older controller the cache comes from total_inactive_file, hence the decoy
    // inactive_file of 1 byte. There swap is the combined limit less the memory limit, minus the
    // swap in use: (1536 - 1024) - (800 - 700) = 412 MB. The combined room also caps memory: with
    // 1100 - 900 = 200 MB left, available is 200 although the memory limit alone would leave 1024
    // - 600 = 424, and swap stops at 0 instead of going negative.
    const FiguresCase cases[] = {
        {"no control group file", {}, 16384 * kFiguresMB, 12288 * kFiguresMB, 2048 * kFiguresMB, -1},
        {"a group without a limit",
         {{"proc/self/cgroup", unified}, {"sys/fs/cgroup/cgroup.controllers", "memory\n"},
          {"sys/fs/cgroup/box/memory.max", "max\n"}, {"sys/fs/cgroup/box/memory.current", FigureBytes(100 * kFiguresMB)}},
         16384 * kFiguresMB, 12288 * kFiguresMB, 2048 * kFiguresMB, -1},
        {"512 MB, 200 MB used of which 50 MB cache it may drop, no swap",
         {{"proc/self/cgroup", unified}, {"sys/fs/cgroup/cgroup.controllers", "memory\n"},
          {"sys/fs/cgroup/box/memory.max", FigureBytes(512 * kFiguresMB)}, {"sys/fs/cgroup/box/memory.current", FigureBytes(200 * kFiguresMB)},
          {"sys/fs/cgroup/box/memory.stat", "anon 157286400\nfile 52428800\ninactive_file " + FigureBytes(50 * kFiguresMB)},
          {"sys/fs/cgroup/box/memory.swap.max", "0\n"}},
         512 * kFiguresMB, 362 * kFiguresMB, 0, 512 * kFiguresMB},
        {"the limit of the group above",
         {{"proc/self/cgroup", "0::/box/job\n"}, {"sys/fs/cgroup/cgroup.controllers", "memory\n"},
          {"sys/fs/cgroup/box/memory.max", FigureBytes(1024 * kFiguresMB)}, {"sys/fs/cgroup/box/memory.current", FigureBytes(900 * kFiguresMB)},
          {"sys/fs/cgroup/box/memory.swap.max", FigureBytes(64 * kFiguresMB)},
          {"sys/fs/cgroup/box/memory.swap.current", FigureBytes(16 * kFiguresMB)},
          {"sys/fs/cgroup/box/job/memory.max", "max\n"}, {"sys/fs/cgroup/box/job/memory.current", FigureBytes(800 * kFiguresMB)}},
         1024 * kFiguresMB, 124 * kFiguresMB, 48 * kFiguresMB, 1024 * kFiguresMB},
        {"a container that sees its own group at the mount",
         {{"proc/self/cgroup", "0::/docker/4f1e\n"}, {"sys/fs/cgroup/cgroup.controllers", "memory\n"},
          {"sys/fs/cgroup/memory.max", FigureBytes(256 * kFiguresMB)}, {"sys/fs/cgroup/memory.current", FigureBytes(56 * kFiguresMB)}},
         256 * kFiguresMB, 200 * kFiguresMB, 2048 * kFiguresMB, 256 * kFiguresMB},
        {"the memory controller beside the unified hierarchy",
         {{"proc/self/cgroup", "4:memory:/job\n0::/\n"}, {"sys/fs/cgroup/unified/cgroup.controllers", "\n"},
          {"sys/fs/cgroup/memory/memory.limit_in_bytes", kFiguresNoLimitV1},
          {"sys/fs/cgroup/memory/job/memory.limit_in_bytes", FigureBytes(1024 * kFiguresMB)},
          {"sys/fs/cgroup/memory/job/memory.usage_in_bytes", FigureBytes(700 * kFiguresMB)},
          {"sys/fs/cgroup/memory/job/memory.stat", "inactive_file 1\ntotal_inactive_file " + FigureBytes(100 * kFiguresMB)}},
         1024 * kFiguresMB, 424 * kFiguresMB, 2048 * kFiguresMB, 1024 * kFiguresMB},
        {"the memory controller without a limit",
         {{"proc/self/cgroup", "4:cpu,memory:/job\n"}, {"sys/fs/cgroup/memory/job/memory.limit_in_bytes", kFiguresNoLimitV1},
          {"sys/fs/cgroup/memory/job/memory.usage_in_bytes", FigureBytes(700 * kFiguresMB)}},
         16384 * kFiguresMB, 12288 * kFiguresMB, 2048 * kFiguresMB, -1},
        // Swap accounted: memory.memsw.limit_in_bytes limits memory and swap together.
        {"the memory controller with memory and swap limited alike (no swap for the group)",
         {{"proc/self/cgroup", "4:memory:/job\n"},
          {"sys/fs/cgroup/memory/job/memory.limit_in_bytes", FigureBytes(1024 * kFiguresMB)},
          {"sys/fs/cgroup/memory/job/memory.usage_in_bytes", FigureBytes(700 * kFiguresMB)},
          {"sys/fs/cgroup/memory/job/memory.memsw.limit_in_bytes", FigureBytes(1024 * kFiguresMB)},
          {"sys/fs/cgroup/memory/job/memory.memsw.usage_in_bytes", FigureBytes(700 * kFiguresMB)},
          {"sys/fs/cgroup/memory/job/memory.stat", "total_inactive_file " + FigureBytes(100 * kFiguresMB)}},
         1024 * kFiguresMB, 424 * kFiguresMB, 0, 1024 * kFiguresMB},
        {"the memory controller with 512 MB of swap beyond memory, 100 MB of it used",
         {{"proc/self/cgroup", "4:memory:/job\n"},
          {"sys/fs/cgroup/memory/job/memory.limit_in_bytes", FigureBytes(1024 * kFiguresMB)},
          {"sys/fs/cgroup/memory/job/memory.usage_in_bytes", FigureBytes(700 * kFiguresMB)},
          {"sys/fs/cgroup/memory/job/memory.memsw.limit_in_bytes", FigureBytes(1536 * kFiguresMB)},
          {"sys/fs/cgroup/memory/job/memory.memsw.usage_in_bytes", FigureBytes(800 * kFiguresMB)},
          {"sys/fs/cgroup/memory/job/memory.stat", "total_inactive_file " + FigureBytes(100 * kFiguresMB)}},
         1024 * kFiguresMB, 424 * kFiguresMB, 412 * kFiguresMB, 1024 * kFiguresMB},
        {"the memory controller with swap used beyond a lowered memory and swap limit",
         {{"proc/self/cgroup", "4:memory:/job\n"},
          {"sys/fs/cgroup/memory/job/memory.limit_in_bytes", FigureBytes(1024 * kFiguresMB)},
          {"sys/fs/cgroup/memory/job/memory.usage_in_bytes", FigureBytes(600 * kFiguresMB)},
          {"sys/fs/cgroup/memory/job/memory.memsw.limit_in_bytes", FigureBytes(1100 * kFiguresMB)},
          {"sys/fs/cgroup/memory/job/memory.memsw.usage_in_bytes", FigureBytes(900 * kFiguresMB)}},
         1024 * kFiguresMB, 200 * kFiguresMB, 0, 1024 * kFiguresMB},
        {"the memory and swap limit of the group above, none of the job's own",
         {{"proc/self/cgroup", "4:memory:/box/job\n"},
          {"sys/fs/cgroup/memory/box/memory.limit_in_bytes", FigureBytes(2048 * kFiguresMB)},
          {"sys/fs/cgroup/memory/box/memory.usage_in_bytes", FigureBytes(1024 * kFiguresMB)},
          {"sys/fs/cgroup/memory/box/memory.memsw.limit_in_bytes", FigureBytes(2304 * kFiguresMB)},
          {"sys/fs/cgroup/memory/box/memory.memsw.usage_in_bytes", FigureBytes(1024 * kFiguresMB)},
          {"sys/fs/cgroup/memory/box/job/memory.limit_in_bytes", kFiguresNoLimitV1},
          {"sys/fs/cgroup/memory/box/job/memory.memsw.limit_in_bytes", kFiguresNoLimitV1},
          {"sys/fs/cgroup/memory/box/job/memory.usage_in_bytes", FigureBytes(512 * kFiguresMB)}},
         2048 * kFiguresMB, 1024 * kFiguresMB, 256 * kFiguresMB, 2048 * kFiguresMB},
        {"the memory controller with swap accounting but no limit on it",
         {{"proc/self/cgroup", "4:memory:/job\n"},
          {"sys/fs/cgroup/memory/job/memory.limit_in_bytes", FigureBytes(1024 * kFiguresMB)},
          {"sys/fs/cgroup/memory/job/memory.usage_in_bytes", FigureBytes(700 * kFiguresMB)},
          {"sys/fs/cgroup/memory/job/memory.memsw.limit_in_bytes", kFiguresNoLimitV1},
          {"sys/fs/cgroup/memory/job/memory.memsw.usage_in_bytes", FigureBytes(800 * kFiguresMB)}},
         1024 * kFiguresMB, 324 * kFiguresMB, 2048 * kFiguresMB, 1024 * kFiguresMB},
        {"a limit above what the host has left",
         {{"proc/self/cgroup", unified}, {"sys/fs/cgroup/cgroup.controllers", "memory\n"},
          {"sys/fs/cgroup/box/memory.max", FigureBytes(32768 * kFiguresMB)}, {"sys/fs/cgroup/box/memory.current", FigureBytes(1024 * kFiguresMB)}},
         16384 * kFiguresMB, 12288 * kFiguresMB, 2048 * kFiguresMB, 32768 * kFiguresMB},
    };
    for (const FiguresCase& c : cases) {
        // The checks below are shared by all rows, so a failure needs this text to tell which row
        // it came from.
        SCOPED_TRACE(c.what);
        // Asked for anew in each pass: a group file remaining from the previous row would change
        // the figures of a row that counts on its absence.
        const QString root = testsupport::scratchDir();
        // A copy, since the rows are const and meminfo still has to be appended.
        std::vector<std::pair<const char*, QByteArray>> files = c.files;
        files.emplace_back("proc/meminfo", kFiguresMeminfo);
        for (const auto& [path, content] : files) {
            const QString file = root + QLatin1Char('/') + QLatin1String(path);
            // Group files lie several folders deep, and writing one needs its parent to exist. A
            // failed ASSERT leaves the whole test, so the later rows do not run either.
            ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
            ASSERT_TRUE(testsupport::writeBytes(file, content));
        }
        const MemoryFigures f = ReadMemoryFigures(root);
        EXPECT_EQ(f.total, c.total);
        // With a limit of 32768 MB and 1024 in use the group would leave 31744 MB, but the host
        // has 12288 available, so the host's figure stands.
        EXPECT_EQ(f.available, c.available);
        EXPECT_EQ(f.swapFree, c.swapFree);
        // Reported as the group sets it, not cut to the host's size: the 32768 MB row expects that
        // number here while total stays at 16384.
        EXPECT_EQ(f.groupLimit, c.groupLimit);
        // The sum must not count room twice; where combined use has outgrown its limit it is 200 +
        // 0 MB.
        EXPECT_EQ(AvailableMemoryAndSwap(f), c.available + c.swapFree);
    }
    // Nothing readable: every figure unknown.
    const MemoryFigures none = ReadMemoryFigures(testsupport::scratchDir());
    // Unknown is -1, which keeps it apart from a real 0 such as the free swap of a group allowed
    // none.
    EXPECT_EQ(none.total, -1);
    // Unknown parts are not added up, which would give -2; the sum is itself the single value -1.
    EXPECT_EQ(AvailableMemoryAndSwap(none), -1);
}
