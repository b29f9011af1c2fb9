#include "platform/memoryfigures.h"

#include "platform/helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

QString MemoryFiguresRoot = QStringLiteral("/");

namespace {

// Limits from this size on mean "no limit": the memory controller shows an unset
// limit as the largest page-aligned 63-bit number.
constexpr qint64 kNoLimit = qint64(1) << 60;

QByteArray SmallFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(qint64(1) << 20);
}

// The number a control group file holds; -1 when the file is missing or holds
// no number ("max").
qint64 NumberFile(const QString& path)
{
    bool ok = false;
    const qint64 v = SmallFile(path).trimmed().toLongLong(&ok);
    return ok && v >= 0 ? v : -1;
}

// A limit file's value; -1 for no limit.
qint64 LimitFile(const QString& path)
{
    const qint64 v = NumberFile(path);
    return v < kNoLimit ? v : -1;
}

// One line "key value" of a memory.stat file; -1 when it is not there.
qint64 StatField(const QByteArray& stat, const QByteArray& key)
{
    for (const QByteArray& line : stat.split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() == 2 && parts[0] == key) {
            bool ok = false;
            const qint64 v = parts[1].toLongLong(&ok);
            return ok ? v : -1;
        }
    }
    return -1;
}

// The smaller of two figures where -1 stands for none.
void Narrow(qint64& figure, qint64 value)
{
    if (value >= 0 && (figure < 0 || value < figure))
        figure = value;
}

// The room a control group leaves: limit less use, page cache it may drop
// counted free.
qint64 RoomUnder(qint64 limit, qint64 used, qint64 droppable)
{
    const qint64 held = std::max<qint64>(0, std::max<qint64>(used, 0) - std::max<qint64>(droppable, 0));
    return std::max<qint64>(0, limit - held);
}

struct GroupRoom {
    qint64 limit = -1;    // the lowest memory limit
    qint64 memory = -1;   // the least memory room
    qint64 swap = -1;     // the least swap room
};

// The folders of a group and of every group above it up to the hierarchy's
// mount. A group path the mount does not show (a container that sees only its
// own group, at the mount itself) is the mount.
QStringList GroupLevels(const QString& mount, const QString& group)
{
    QString path = QDir::cleanPath(mount + QLatin1Char('/') + group);
    if (!path.startsWith(mount) || !QFileInfo(path).isDir())
        path = mount;
    QStringList levels{path};
    while (path.size() > mount.size()) {
        path = path.left(path.lastIndexOf(QLatin1Char('/')));
        if (path.size() < mount.size())
            break;
        levels << path;
    }
    return levels;
}

// The unified hierarchy: memory.max and memory.swap.max at every level.
void UnifiedRoom(const QStringList& levels, GroupRoom& room)
{
    for (const QString& dir : levels) {
        const qint64 max = LimitFile(dir + QStringLiteral("/memory.max"));
        if (max >= 0) {
            Narrow(room.limit, max);
            const QByteArray stat = SmallFile(dir + QStringLiteral("/memory.stat"));
            Narrow(room.memory, RoomUnder(max, NumberFile(dir + QStringLiteral("/memory.current")),
                                          StatField(stat, "inactive_file")));
        }
        const qint64 swapMax = LimitFile(dir + QStringLiteral("/memory.swap.max"));
        if (swapMax >= 0)
            Narrow(room.swap, RoomUnder(swapMax, NumberFile(dir + QStringLiteral("/memory.swap.current")), 0));
    }
}

// The memory controller of the older hierarchy: memory.limit_in_bytes at every
// level, and memory.memsw.limit_in_bytes where swap is accounted: one limit for
// memory and swap together, so the group's swap is what that limit leaves beyond
// its memory room (none when the two limits are equal), whatever the host has free.
void ControllerRoom(const QStringList& levels, GroupRoom& room)
{
    for (const QString& dir : levels) {
        const qint64 limit = LimitFile(dir + QStringLiteral("/memory.limit_in_bytes"));
        const qint64 both = LimitFile(dir + QStringLiteral("/memory.memsw.limit_in_bytes"));
        if (limit < 0 && both < 0)
            continue;
        const QByteArray stat = SmallFile(dir + QStringLiteral("/memory.stat"));
        qint64 droppable = StatField(stat, "total_inactive_file");
        if (droppable < 0)
            droppable = StatField(stat, "inactive_file");
        qint64 memory = -1;
        if (limit >= 0) {
            Narrow(room.limit, limit);
            memory = RoomUnder(limit, NumberFile(dir + QStringLiteral("/memory.usage_in_bytes")), droppable);
        }
        if (both >= 0) {
            const qint64 together = RoomUnder(both, NumberFile(dir + QStringLiteral("/memory.memsw.usage_in_bytes")),
                                              droppable);
            Narrow(memory, together);
            Narrow(room.swap, std::max<qint64>(0, together - memory));
        }
        Narrow(room.memory, memory);
    }
}

// The groups of the process (proc/self/cgroup): "0::/path" in the unified
// hierarchy, "n:...memory...:/path" for the memory controller.
GroupRoom GroupRoomUnder(const QString& base)
{
    GroupRoom room;
    const QString groups = base + QStringLiteral("/sys/fs/cgroup");
    for (const QByteArray& line : SmallFile(base + QStringLiteral("/proc/self/cgroup")).split('\n')) {
        const qsizetype a = line.indexOf(':');
        const qsizetype b = a < 0 ? -1 : line.indexOf(':', a + 1);
        if (b < 0)
            continue;
        const QByteArray controllers = line.mid(a + 1, b - a - 1);
        const QString path = QString::fromUtf8(line.mid(b + 1)).trimmed();
        if (line.left(a) == "0" && controllers.isEmpty()) {
            // The unified hierarchy is the mount itself, or "unified" beside the
            // older controllers.
            const QString mount = QFileInfo::exists(groups + QStringLiteral("/cgroup.controllers"))
                                      ? groups
                                      : groups + QStringLiteral("/unified");
            UnifiedRoom(GroupLevels(mount, path), room);
        } else if (controllers.split(',').contains("memory")) {
            ControllerRoom(GroupLevels(groups + QStringLiteral("/memory"), path), room);
        }
    }
    return room;
}

}  // namespace

MemoryFigures ReadMemoryFigures(const QString& root)
{
    const QString base = root == QStringLiteral("/") ? QString() : QDir::cleanPath(root);
    MemoryFigures f;
    const QByteArray meminfo = SmallFile(base + QStringLiteral("/proc/meminfo"));
    const auto bytes = [&meminfo](const char* field) {
        const qint64 kb = MeminfoKb(meminfo, field);
        return kb < 0 ? qint64(-1) : kb * 1024;
    };
    f.total = bytes("MemTotal");
    f.available = bytes("MemAvailable");
    f.swapFree = bytes("SwapFree");

    const GroupRoom g = GroupRoomUnder(base);
    f.groupLimit = g.limit;
    Narrow(f.total, g.limit);
    Narrow(f.available, g.memory);
    Narrow(f.swapFree, g.swap);
    return f;
}

MemoryFigures CurrentMemoryFigures()
{
    return ReadMemoryFigures(MemoryFiguresRoot);
}

qint64 AvailableMemoryAndSwap(const MemoryFigures& figures)
{
    if (figures.available < 0)
        return -1;
    return figures.available + std::max<qint64>(figures.swapFree, 0);
}
