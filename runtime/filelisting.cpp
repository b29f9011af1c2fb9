// The file dialog's listings: read, ordered and filtered on workers.
#include "runtime/filelisting.h"

#include "runtime/interfacealive.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <map>
#include <optional>
#include <mutex>

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FolderListing ListFolder(const QString& folder, const std::function<bool()>& stopped, bool followLinks)
{
    FolderListing out;
    const QByteArray path = QFile::encodeName(folder);
    DIR* dir = ::opendir(path.constData());
    if (!dir) {
        out.error = errno;
        return out;
    }
    const int fd = ::dirfd(dir);
    for (;;) {
        if (stopped && stopped())
            break;
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (!e) {
            out.error = errno;
            break;
        }
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        ListedEntry entry;
        entry.name = QFile::decodeName(name);
        entry.hidden = name[0] == '.';
        // The details from a look at the entry itself; a link is followed for
        // what it leads to (a link that leads nowhere is a file of no known size).
        struct stat st {};
        bool known = ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (known && S_ISLNK(st.st_mode)) {
            if (!followLinks) {
                entry.link = true;
                entry.type = S_IFLNK;
                out.entries.push_back(std::move(entry));
                continue;
            }
            known = ::fstatat(fd, name, &st, 0) == 0;
        }
        if (known) {
            entry.folder = S_ISDIR(st.st_mode);
            entry.type = st.st_mode & S_IFMT;
            entry.size = S_ISREG(st.st_mode) ? qint64(st.st_size) : -1;
            entry.modified = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
        } else {
            entry.folder = e->d_type == DT_DIR;
        }
        out.entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return out;
}

namespace {

bool IsAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// A character's place in the order of names, case ignored: its code point,
// with the Ukrainian letters outside the run а..я put after the letter they
// follow in the alphabet (ґ after г, є after е, і and ї after и).
int Weight(QChar c)
{
    const char16_t u = c.toCaseFolded().unicode();
    switch (u) {
    case u'ґ': return int(u'г') * 4 + 1;
    case u'є': return int(u'е') * 4 + 1;
    case u'і': return int(u'и') * 4 + 1;
    case u'ї': return int(u'и') * 4 + 2;
    default: return int(u) * 4;
    }
}

int Sign(qint64 v)
{
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

}  // namespace

// Names are compared as runs: a run of digits before a run of other
// characters, digits by their value, other characters by their weight. Being
// a comparison of sequences over one order, it is a total order (the sort
// needs it), whatever the names.
int NaturalCompare(const QString& a, const QString& b)
{
    const qsizetype na = a.size(), nb = b.size();
    qsizetype i = 0, j = 0;
    while (i < na && j < nb) {
        const bool da = IsAsciiDigit(a[i]), db = IsAsciiDigit(b[j]);
        if (da != db)
            return da ? -1 : 1;
        if (da) {
            qsizetype si = i, sj = j;
            while (si < na && a[si] == u'0')
                ++si;
            while (sj < nb && b[sj] == u'0')
                ++sj;
            qsizetype ei = si, ej = sj;
            while (ei < na && IsAsciiDigit(a[ei]))
                ++ei;
            while (ej < nb && IsAsciiDigit(b[ej]))
                ++ej;
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            for (qsizetype k = 0; k < ei - si; ++k)
                if (a[si + k] != b[sj + k])
                    return a[si + k] < b[sj + k] ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        qsizetype ei = i, ej = j;
        while (ei < na && !IsAsciiDigit(a[ei]))
            ++ei;
        while (ej < nb && !IsAsciiDigit(b[ej]))
            ++ej;
        for (; i < ei && j < ej; ++i, ++j)
            if (const int c = Weight(a[i]) - Weight(b[j]))
                return Sign(c);
        if (i < ei || j < ej)
            return i < ei ? 1 : -1;   // the shorter run first
    }
    if (i < na || j < nb)
        return i < na ? 1 : -1;
    return Sign(QString::compare(a, b, Qt::CaseSensitive));
}

struct NameFilter::Compiled {
    QRegularExpression any;
};

QStringList FilterPatterns(const QString& filter)
{
    // The patterns are what the last brackets hold, else the whole text.
    QString patterns = filter;
    const qsizetype open = filter.lastIndexOf(u'(');
    const qsizetype close = filter.lastIndexOf(u')');
    if (open >= 0 && close > open)
        patterns = filter.mid(open + 1, close - open - 1);
    static const QRegularExpression separators(QStringLiteral("[ ;]"));
    return patterns.split(separators, Qt::SkipEmptyParts);
}

QString ExtensionForBareName(const QString& filter, const QString& defaultExtension, bool severalTypes)
{
    if (!severalTypes)
        return defaultExtension;
    QStringList extensions;
    for (const QString& p : FilterPatterns(filter)) {
        const QString ext = p.startsWith(QLatin1String("*.")) ? p.mid(2) : QString();
        if (!ext.isEmpty() && !ext.contains(u'*') && !ext.contains(u'?') && !ext.contains(u'['))
            extensions << ext;
    }
    if (extensions.isEmpty())
        return defaultExtension;
    for (const QString& ext : extensions)
        if (ext.compare(defaultExtension, Qt::CaseInsensitive) == 0)
            return defaultExtension;
    return extensions.first();
}

NameFilter::NameFilter(const QString& filter)
{
    const QStringList list = FilterPatterns(filter);
    if (list.isEmpty() || list.contains(QStringLiteral("*")))
        return;
    // One expression for all the patterns, made once.
    QStringList alternatives;
    for (const QString& p : list)
        alternatives << QRegularExpression::wildcardToRegularExpression(p);
    auto compiled = std::make_shared<Compiled>();
    compiled->any = QRegularExpression(alternatives.join(u'|'), QRegularExpression::CaseInsensitiveOption);
    compiled->any.optimize();
    compiled_ = std::move(compiled);
}

bool NameFilter::Matches(const QString& name) const
{
    return !compiled_ || compiled_->any.match(name).hasMatch();
}

bool MatchesFilter(const QString& name, const QString& filter)
{
    return NameFilter(filter).Matches(name);
}

bool IsNamePattern(const QString& typed)
{
    return typed.contains(u'*') || typed.contains(u'?');
}

QString SizeText(qint64 bytes)
{
    if (bytes < 0)
        return {};
    if (bytes < 1024)
        return QStringLiteral("%1 байт").arg(bytes);
    static const char16_t* const units[] = {u"КБ", u"МБ", u"ГБ", u"ТБ"};
    double value = double(bytes) / 1024;
    int unit = 0;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    // One decimal with the Ukrainian decimal comma, whatever the process locale.
    QString number = QString::number(value, 'f', 1);
    number.replace(u'.', u',');
    return number + u' ' + QString::fromUtf16(units[unit]);
}

QString DateText(qint64 msSinceEpoch)
{
    if (msSinceEpoch == 0)
        return {};
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch).toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString TypeText(const ListedEntry& entry)
{
    if (entry.folder)
        return QStringLiteral("Тека");
    if (entry.link)
        return QStringLiteral("Посилання");
    if (S_ISFIFO(entry.type))
        return QStringLiteral("Іменований канал");
    if (S_ISSOCK(entry.type))
        return QStringLiteral("Сокет");
    if (S_ISCHR(entry.type) || S_ISBLK(entry.type))
        return QStringLiteral("Пристрій");
    const qsizetype dot = entry.name.lastIndexOf(u'.');
    if (dot <= 0 || dot == entry.name.size() - 1)
        return QStringLiteral("Файл");
    return QStringLiteral("Файл ") + entry.name.mid(dot + 1).toUpper();
}

std::vector<ShownEntry> ArrangeListing(const std::vector<ListedEntry>& entries, const ListingView& view,
                                       const std::function<bool()>& stopped)
{
    const NameFilter filter(view.pattern.isEmpty() ? view.filter : view.pattern);
    std::vector<ShownEntry> shown;
    shown.reserve(entries.size());
    size_t seen = 0;
    for (const ListedEntry& e : entries) {
        if ((++seen & 1023) == 0 && stopped && stopped())
            return {};
        if (e.hidden && !view.hidden)
            continue;
        if (!e.folder && !e.link && (view.foldersOnly || !filter.Matches(e.name)))
            continue;   // a link not yet followed may lead to a folder: shown
        shown.push_back({e, SizeText(e.size), DateText(e.modified), TypeText(e)});
    }
    if (stopped && stopped())
        return {};
    const SortColumn column = view.column;
    const bool descending = view.descending;
    std::sort(shown.begin(), shown.end(), [column, descending](const ShownEntry& a, const ShownEntry& b) {
        const bool aFolder = a.entry.folder || a.entry.link, bFolder = b.entry.folder || b.entry.link;
        if (aFolder != bFolder)
            return aFolder;
        int c = 0;
        switch (column) {
        case SortColumn::Size: c = Sign(a.entry.size - b.entry.size); break;
        case SortColumn::Date: c = Sign(a.entry.modified - b.entry.modified); break;
        case SortColumn::Type: c = NaturalCompare(a.typeText, b.typeText); break;
        case SortColumn::Name: break;
        }
        if (c == 0)
            c = NaturalCompare(a.entry.name, b.entry.name);
        return descending ? c > 0 : c < 0;
    });
    return shown;
}

QString ExpandHome(QString typed)
{
    if (typed == u'~' || typed.startsWith(QStringLiteral("~/")))
        typed.replace(0, 1, QDir::homePath());
    return typed;
}

QString UpFolder(const QString& folder)
{
    if (folder == QLatin1String("/") || folder.isEmpty())
        return folder;
    const QString up = QDir::cleanPath(folder + QStringLiteral("/.."));
    return up.isEmpty() ? QStringLiteral("/") : up;
}

CompletionSource CompletionSourceFor(const QString& typed, const QString& shownFolder)
{
    const qsizetype typedSlash = typed.lastIndexOf(u'/');
    if (typedSlash < 0)
        return {};
    const QString expanded = ExpandHome(typed);
    const QString folderPart = expanded.left(expanded.lastIndexOf(u'/') + 1);
    const QString folder =
        QDir::cleanPath(QDir::isAbsolutePath(folderPart) ? folderPart : shownFolder + u'/' + folderPart);
    return {folder, typed.left(typedSlash + 1)};
}

QStringList CompletionNames(const std::vector<ShownEntry>& shown, const QString& typedFolder)
{
    QStringList names;
    names.reserve(qsizetype(shown.size()));
    for (const ShownEntry& s : shown)
        names << typedFolder + s.entry.name;
    return names;
}

std::vector<Place> PlacesFor(const QString& home, const QString& programFolder, const QStringList& usedFolders)
{
    std::vector<Place> places;
    QStringList seen;
    const auto add = [&](const QString& title, const QString& folder) {
        if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
            return;
        const QString clean = QDir::cleanPath(folder);
        if (seen.contains(clean))
            return;
        seen << clean;
        places.push_back({title.isEmpty() ? clean : title, clean});
    };
    add(QStringLiteral("Домашня тека"), home);
    add(QStringLiteral("Тека програми"), programFolder);
    const size_t fixed = places.size();
    for (const QString& f : usedFolders)
        add(QDir(QDir::cleanPath(f)).dirName(), f);
    // Places of one title told apart by the folder where their paths part,
    // put first, where a narrow pane does not cut it: "a/…/2024", "b/…/2024".
    std::map<QString, std::vector<size_t>> byTitle;
    for (size_t i = fixed; i < places.size(); ++i)
        byTitle[places[i].title].push_back(i);
    QStringList titles;
    for (const Place& p : places)
        titles << p.title;
    for (const auto& [title, group] : byTitle) {
        if (group.size() < 2 && titles.count(title) < 2)
            continue;
        std::vector<QStringList> paths;
        for (const size_t i : group)
            paths.push_back(places[i].folder.split(u'/', Qt::SkipEmptyParts));
        // For each, the fewest last names that no other place of the title ends with.
        std::vector<qsizetype> kept;
        for (size_t g = 0; g < group.size(); ++g) {
            const QStringList& mine = paths[g];
            qsizetype k = 2;
            for (; k <= mine.size(); ++k) {
                const QStringList tail = mine.mid(mine.size() - k);
                bool shared = false;
                for (size_t o = 0; o < paths.size() && !shared; ++o)
                    shared = o != g && paths[o].size() >= k && paths[o].mid(paths[o].size() - k) == tail;
                if (!shared)
                    break;
            }
            kept.push_back(k);
            Place& p = places[group[g]];
            if (k > mine.size())
                p.title = p.folder;   // the whole path: nothing shorter tells it apart
            else if (k == 2)
                p.title = mine[mine.size() - 2] + u'/' + mine.last();
            else
                p.title = mine[mine.size() - k] + QStringLiteral("/…/") + mine.last();
        }
        // Shortened titles that meet after all show the names between too.
        QStringList shortened;
        for (const size_t i : group)
            shortened << places[i].title;
        for (size_t g = 0; g < group.size(); ++g) {
            Place& p = places[group[g]];
            if (shortened.count(p.title) > 1 && kept[g] <= paths[g].size())
                p.title = paths[g].mid(paths[g].size() - kept[g]).join(u'/');
        }
    }
    return places;
}

// ---- the file systems ----

namespace {

// A field of the mount table with its escapes ("\040" for a space) undone.
QString Unescaped(const QByteArray& raw)
{
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 3 < raw.size()) {
            const QByteArray octal = raw.mid(i + 1, 3);
            bool ok = false;
            const int c = octal.toInt(&ok, 8);
            if (ok && octal.size() == 3) {
                out += char(c);
                i += 3;
                continue;
            }
        }
        out += raw[i];
    }
    return QFile::decodeName(out);
}

// The server a network file system's source names ("srv:/export",
// "//srv/share", "user@srv:path", "[::1]:/x"), lower case; empty for a file
// system of this machine.
QString ServerOf(const QString& type, const QString& source)
{
    static const QStringList network = {QStringLiteral("nfs"),        QStringLiteral("nfs4"),
                                        QStringLiteral("cifs"),       QStringLiteral("smb3"),
                                        QStringLiteral("smbfs"),      QStringLiteral("fuse.sshfs"),
                                        QStringLiteral("sshfs"),      QStringLiteral("9p"),
                                        QStringLiteral("ceph"),       QStringLiteral("glusterfs"),
                                        QStringLiteral("fuse.glusterfs"), QStringLiteral("afs")};
    if (!network.contains(type) || source.isEmpty())
        return {};
    QString s = source;
    if (s.startsWith(QStringLiteral("//")))   // //server/share
        return s.mid(2).section(u'/', 0, 0).toLower();
    if (const qsizetype at = s.indexOf(u'@'); at >= 0 && at < s.indexOf(u':'))
        s = s.mid(at + 1);   // user@server:path
    if (s.startsWith(u'['))   // [address]:path
        return s.mid(1, s.indexOf(u']') - 1).toLower();
    const qsizetype colon = s.indexOf(u':');
    return (colon >= 0 ? s.left(colon) : s).toLower();
}

}  // namespace

std::vector<MountEntry> MountTableOf(const QByteArray& mountinfo)
{
    std::vector<MountEntry> table;
    for (const QByteArray& line : mountinfo.split('\n')) {
        // id, parent, major:minor, root, mount point, options, optional fields,
        // "-", type, source, super options
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        MountEntry m;
        m.device = QString::fromLatin1(fields[2]);
        m.point = Unescaped(fields[4]);
        if (!m.point.startsWith(u'/'))
            continue;
        m.point = QDir::cleanPath(m.point);
        const qsizetype dash = fields.indexOf(QByteArray("-"), 5);
        if (dash > 0 && dash + 1 < fields.size())
            m.type = Unescaped(fields[dash + 1]);
        if (dash > 0 && dash + 2 < fields.size())
            m.source = Unescaped(fields[dash + 2]);
        table.push_back(std::move(m));
    }
    return table;
}

QString CountKeyOf(const MountEntry& mount)
{
    const QString server = ServerOf(mount.type, mount.source);
    return server.isEmpty() ? QStringLiteral("device ") + mount.device : QStringLiteral("server ") + server;
}

QString FileSystemOf(const QString& folder, const std::vector<MountEntry>& table)
{
    // The longest mount point holding the folder by whole names; of mounts on
    // one point the last, which covers those before it.
    const MountEntry* best = nullptr;
    for (const MountEntry& m : table) {
        const bool holds = m.point == QLatin1String("/") || folder == m.point || folder.startsWith(m.point + u'/');
        if (holds && (!best || m.point.size() >= best->point.size()))
            best = &m;
    }
    return best ? CountKeyOf(*best) : QStringLiteral("/");
}

std::vector<MountEntry> ProcessMountTable()
{
    // The kernel's table, read whole (it is made as it is read: no size ahead).
    QByteArray table;
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char chunk[8192];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n > 0)
                table.append(chunk, n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break;
        }
        ::close(fd);
    }
    if (ListingMountTableHook)
        table += '\n' + ListingMountTableHook();
    return MountTableOf(table);
}

QString FileSystemOf(const QString& folder)
{
    return FileSystemOf(QDir::cleanPath(folder), ProcessMountTable());
}

// ---- a path walked as the system walks it ----

PathWalk::PathWalk(const QString& path)
{
    rest_ = path.split(u'/', Qt::SkipEmptyParts);
    Settle();
}

PathWalk::PathWalk(const QString& walked, const QString& name) : done_(walked.isEmpty() ? QStringLiteral("/") : walked)
{
    rest_ = name.split(u'/', Qt::SkipEmptyParts);
    Settle();
}

QString PathWalk::Next() const
{
    return Joined(done_, rest_.isEmpty() ? QString() : rest_.first());
}

QString PathWalk::Path() const
{
    QString path = done_;
    for (const QString& name : rest_)
        path = Joined(path, name);
    return path;
}

void PathWalk::Read(int error, const QString& target)
{
    if (Done())
        return;
    if (error == EINVAL) {   // no link: a name walked
        done_ = Next();
        rest_.removeFirst();
        Settle();
        return;
    }
    if (error != 0 || ++hops_ > kMostLinks || target.isEmpty()) {
        ended_ = true;   // not there, not to be read, or links without end: the rest as written
        return;
    }
    rest_.removeFirst();
    rest_ = target.split(u'/', Qt::SkipEmptyParts) + rest_;
    if (target.startsWith(u'/'))
        done_ = QStringLiteral("/");
    Settle();
}

QString PathWalk::Joined(const QString& folder, const QString& name)
{
    if (name.isEmpty())
        return folder;
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

void PathWalk::Settle()
{
    while (!rest_.isEmpty() && (rest_.first() == QLatin1String(".") || rest_.first() == QLatin1String(".."))) {
        if (rest_.first() == QLatin1String(".."))
            done_ = UpFolder(done_);
        rest_.removeFirst();
    }
}

// ---- the listing pool and the lister ----

namespace {

using Stopped = std::function<bool()>;

// A listing thread's count: the file system it looks at now, moved before
// each look at another one (a link's target) when that one may take it.
class Turn {
public:
    explicit Turn(QString fileSystem, std::function<bool(const QString& from, const QString& to)> move = {})
        : fileSystem_(std::move(fileSystem)), move_(std::move(move))
    {
    }
    const QString& FileSystem() const { return fileSystem_; }
    // Counted against to from now on; false (still counted where it was, and
    // refused set) when to may not take another thread now.
    bool MoveTo(const QString& to)
    {
        if (to == fileSystem_ || !move_)
            return true;
        if (!move_(fileSystem_, to)) {
            refused = to;
            return false;
        }
        fileSystem_ = to;
        return true;
    }
    QString refused;

private:
    QString fileSystem_;
    std::function<bool(const QString&, const QString&)> move_;
};

// A job of the pool: true when it ended; false when it stopped before a look
// at a file system that may not take its thread now (turn.refused), to wait
// for one there and go on where it stopped.
using PoolJob = std::function<bool(Turn&)>;

enum class WalkEnd { Done, Refused, Elsewhere, Stopped };

// Walks on: each name read (readlink, which never follows the link), the
// thread counted first against the file system the read looks at, and at
// the end against the one where the path lies. mayMove false: a look at
// another file system than the thread's is not taken (Elsewhere). The
// folders on the way to asked, the path as it was asked (and counted), are
// read where the thread is counted: no move to the disk of "/" and back for
// every folder of a share.
WalkEnd WalkOn(PathWalk& walk, Turn& turn, const std::vector<MountEntry>& table, bool mayMove, const Stopped& stopped,
               const QString& asked = {})
{
    const auto countOn = [&](const QString& path) {
        if (!asked.isEmpty() && (path == asked || path == QLatin1String("/") || asked.startsWith(path + u'/')))
            return WalkEnd::Done;
        const QString fileSystem = FileSystemOf(path, table);
        if (fileSystem == turn.FileSystem())
            return WalkEnd::Done;
        if (!mayMove)
            return WalkEnd::Elsewhere;
        return turn.MoveTo(fileSystem) ? WalkEnd::Done : WalkEnd::Refused;
    };
    while (!walk.Done()) {
        if (stopped && stopped())
            return WalkEnd::Stopped;
        const QString next = walk.Next();
        if (const WalkEnd end = countOn(next); end != WalkEnd::Done)
            return end;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(QFile::encodeName(next).constData(), target, sizeof target);
        const int error = n < 0 ? errno : 0;
        walk.Read(error, n > 0 ? QFile::decodeName(QByteArray(target, int(n))) : QString());
    }
    return countOn(walk.Path());
}

// The links of entries not yet followed (folder is where the listing was
// read, walked): each target walked and looked at, counted against its own
// file system. mayMove false: only the links whose targets lie on the
// thread's file system. How many are left.
int FollowLinks(std::vector<ListedEntry>& entries, const QString& folder, Turn& turn,
                const std::vector<MountEntry>& table, bool mayMove, const Stopped& stopped)
{
    int left = 0;
    for (ListedEntry& e : entries) {
        if (!e.link)
            continue;
        PathWalk walk(folder, e.name);
        if (WalkOn(walk, turn, table, mayMove, stopped) != WalkEnd::Done) {
            ++left;
            continue;
        }
        e.link = false;
        struct stat st {};
        if (::stat(QFile::encodeName(walk.Path()).constData(), &st) != 0)
            continue;   // a link that leads nowhere: a file of no known size
        e.folder = S_ISDIR(st.st_mode);
        e.type = st.st_mode & S_IFMT;
        e.size = S_ISREG(st.st_mode) ? qint64(st.st_size) : -1;
        e.modified = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
    }
    return left;
}

// A lister's turn in the pool: the newest ask not yet started (or one that
// waits to go on), and the file system it waits for.
struct Channel {
    PoolJob pending;      // under the pool's lock
    QString fileSystem;   // of pending
    bool queued = false;  // in the pool's waiting line
};

// The threads that look at folders for every dialog: at most kListingJobsMost,
// counted by the file system each looks at, each running one ask and then,
// before it leaves, an ask that waited and may start.
struct Pool {
    std::mutex lock;
    int busy = 0;
    std::map<QString, int> busyOn;   // threads by file system
    std::deque<std::weak_ptr<Channel>> waiting;

    // Whether an ask on fileSystem may take a thread now: one free, and the
    // last free one never to a file system that holds one already.
    bool MayStart(const QString& fileSystem) const
    {
        const auto at = busyOn.find(fileSystem);
        const int held = at == busyOn.end() ? 0 : at->second;
        return busy < kListingJobsMost && held < kListingJobsPerFileSystem &&
               (held == 0 || busy < kListingJobsMost - 1);
    }
    void Take(const QString& fileSystem)
    {
        ++busy;
        ++busyOn[fileSystem];
    }
    void Give(const QString& fileSystem)
    {
        --busy;
        if (--busyOn[fileSystem] <= 0)
            busyOn.erase(fileSystem);
    }
    // A running thread counted against to in place of from, when to may take it.
    bool Move(const QString& from, const QString& to)
    {
        std::lock_guard<std::mutex> hold(lock);
        Give(from);
        if (MayStart(to)) {
            Take(to);
            return true;
        }
        Take(from);
        return false;
    }
    // A job that stopped before a file system that could not take it waits
    // for a thread there, unless its lister asked anew meanwhile.
    void WaitAgain(const std::shared_ptr<Channel>& channel, PoolJob job, const QString& fileSystem)
    {
        if (!channel || channel->pending)
            return;   // the lister's newer ask waits already: this one is over
        channel->pending = std::move(job);
        channel->fileSystem = fileSystem;
        if (!channel->queued) {
            channel->queued = true;
            waiting.push_back(channel);
        }
    }
};

Pool& ThePool()
{
    static Pool* pool = new Pool;   // never taken apart: its threads may outlive statics
    return *pool;
}

std::atomic<bool> gEnding{false};   // the program ends: every ask stops

void Serve(PoolJob job, QString fileSystem, std::weak_ptr<Channel> channel)
{
    Pool& pool = ThePool();
    for (;;) {
        Turn turn(fileSystem, [&pool](const QString& from, const QString& to) { return pool.Move(from, to); });
        const bool ended = job(turn);
        std::lock_guard<std::mutex> hold(pool.lock);
        pool.Give(turn.FileSystem());
        if (!ended && !gEnding)
            pool.WaitAgain(channel.lock(), std::move(job), turn.refused);
        job = nullptr;
        // The first ask in line that may start now; the others keep their places.
        for (auto it = pool.waiting.begin(); it != pool.waiting.end() && !gEnding;) {
            const std::shared_ptr<Channel> next = it->lock();
            if (!next || !next->pending) {
                if (next)
                    next->queued = false;
                it = pool.waiting.erase(it);
                continue;
            }
            if (!pool.MayStart(next->fileSystem)) {
                ++it;
                continue;
            }
            pool.waiting.erase(it);
            next->queued = false;
            job = std::move(next->pending);
            next->pending = nullptr;
            fileSystem = next->fileSystem;
            channel = next;
            pool.Take(fileSystem);
            break;
        }
        if (!job)
            return;
    }
}

FolderLister::Start Submit(const std::shared_ptr<Channel>& channel, const QString& folder, PoolJob job, int& error)
{
    Pool& pool = ThePool();
    // Counted at first by the folder's name (nothing of it looked at here);
    // the job moves its count as it finds where the folder really lies.
    const QString fileSystem = FileSystemOf(folder);
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        if (!pool.MayStart(fileSystem)) {
            channel->pending = std::move(job);   // an older ask that waited is dropped
            channel->fileSystem = fileSystem;
            if (!channel->queued) {
                channel->queued = true;
                pool.waiting.push_back(channel);
            }
            return FolderLister::Start::Waiting;
        }
        channel->pending = nullptr;
        pool.Take(fileSystem);
    }
    std::weak_ptr<Channel> weak = channel;
    error = RunAside([job = std::move(job), fileSystem, weak]() mutable { Serve(std::move(job), fileSystem, weak); },
                     [] { gEnding = true; });
    if (error == 0)
        return FolderLister::Start::Started;
    std::lock_guard<std::mutex> hold(ThePool().lock);
    ThePool().Give(fileSystem);
    return FolderLister::Start::Failed;
}

// The answer's listing arranged for its view, with the names shown.
void Arranged(ListingAnswer& a, const Stopped& stopped)
{
    auto shown = std::make_shared<std::vector<ShownEntry>>(
        ArrangeListing(a.all ? *a.all : std::vector<ListedEntry>{}, a.view, stopped));
    a.names = CompletionNames(*shown, {});
    a.shown = std::move(shown);
}

}  // namespace

int ListingJobsRunning()
{
    std::lock_guard<std::mutex> hold(ThePool().lock);
    return ThePool().busy;
}

// What the lister and its jobs share. context is read by workers under lock
// and cleared as the lister goes; the rest belongs to the context's thread.
struct FolderLister::Shared : std::enable_shared_from_this<FolderLister::Shared> {
    std::mutex lock;
    QObject* context = nullptr;
    std::function<void(const ListingAnswer&)> answer;
    bool gone = false;
    int viewTicket = 0;         // the newest listing or arrangement
    int completionTicket = 0;   // the newest completion
    std::shared_ptr<std::atomic<bool>> viewStop, completionStop;
    std::shared_ptr<Channel> viewChannel = std::make_shared<Channel>();
    std::shared_ptr<Channel> completionChannel = std::make_shared<Channel>();

    int& TicketOf(ListingAnswer::Kind kind)
    {
        return kind == ListingAnswer::Kind::Completion ? completionTicket : viewTicket;
    }

    // A new ask of kind: the one under way given up, its stop handed back.
    std::shared_ptr<std::atomic<bool>> Renew(ListingAnswer::Kind kind, int& ticket)
    {
        std::shared_ptr<std::atomic<bool>>& stop =
            kind == ListingAnswer::Kind::Completion ? completionStop : viewStop;
        if (stop)
            stop->store(true);
        stop = std::make_shared<std::atomic<bool>>(false);
        ticket = ++TicketOf(kind);
        return stop;
    }

    // The step of the newest ask's answer shown last (by kind): an answer of
    // an earlier step that comes after it (one held back, below) is dropped.
    int shownStep[3] = {-1, -1, -1};
    int shownTicket[3] = {0, 0, 0};

    // An answer handed over before the job ends: at once, or (held back)
    // only when no later answer of the same ask has come within the bound.
    struct Early {
        std::function<void(const ListingAnswer&)> now;
        std::function<void(const ListingAnswer&, int boundMs)> heldBack;
    };

    // How a job fills its answer: false when it stopped to wait for a thread
    // (Turn), to be run again and go on; early hands an answer over before
    // the job ends (a listing before its links are followed).
    using Fill = std::function<bool(ListingAnswer&, const Stopped&, Turn&, const Early& early)>;

    // The job of a new ask of kind: what fill makes, answered unless a newer
    // ask (or the program's end) stopped it meanwhile.
    PoolJob Job(ListingAnswer::Kind kind, const ListingView& view, Fill fill)
    {
        int ticket = 0;
        const auto stop = Renew(kind, ticket);
        std::weak_ptr<Shared> weak = shared_from_this();
        return [weak, stop, kind, ticket, view, fill = std::move(fill)](Turn& turn) {
            const Stopped stopped = [&stop] { return stop->load() || gEnding.load(); };
            if (stopped())
                return true;
            ListingAnswer a;
            a.kind = kind;
            a.ticket = ticket;
            a.view = view;
            int step = 0;   // each answer of this ask a step further than the one before
            const auto deliver = [&](const ListingAnswer& answer, int boundMs) {
                const int thisStep = step++;
                if (stopped())
                    return;
                if (const auto shared = weak.lock())
                    Deliver(shared, answer, thisStep, boundMs);
            };
            const Early early{[&](const ListingAnswer& answer) { deliver(answer, 0); }, deliver};
            if (!fill(a, stopped, turn, early))
                return false;
            deliver(a, 0);
            return true;
        };
    }

    // The answer on the context's thread, unless a newer ask, or a later step
    // of this one, was answered meanwhile; boundMs: held back that long first.
    static void Deliver(const std::shared_ptr<Shared>& shared, ListingAnswer answer, int step, int boundMs)
    {
        std::lock_guard<std::mutex> hold(shared->lock);
        if (!shared->context)
            return;
        QObject* context = shared->context;
        auto give = [shared, step, answer = std::move(answer)] {
            if (shared->gone || answer.ticket != shared->TicketOf(answer.kind))
                return;   // a newer ask was made meanwhile
            int& shown = shared->shownStep[int(answer.kind)];
            if (shared->shownTicket[int(answer.kind)] != answer.ticket) {
                shared->shownTicket[int(answer.kind)] = answer.ticket;
                shown = -1;
            }
            if (step <= shown)
                return;   // a later step of this ask came first
            shown = step;
            shared->answer(answer);
        };
        if (boundMs <= 0) {
            QMetaObject::invokeMethod(context, std::move(give), Qt::QueuedConnection);
            return;
        }
        QMetaObject::invokeMethod(
            context,
            [context, boundMs, give = std::move(give)]() mutable {
                QTimer::singleShot(boundMs, context, std::move(give));
            },
            Qt::QueuedConnection);
    }
};

FolderLister::FolderLister(QObject* context, std::function<void(const ListingAnswer&)> answer)
    : shared_(std::make_shared<Shared>())
{
    shared_->context = context;
    shared_->answer = std::move(answer);
}

FolderLister::~FolderLister()
{
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        shared_->context = nullptr;
        shared_->gone = true;
    }
    for (const auto& stop : {shared_->viewStop, shared_->completionStop})
        if (stop)
            stop->store(true);
    std::lock_guard<std::mutex> hold(ThePool().lock);
    shared_->viewChannel->pending = nullptr;
    shared_->completionChannel->pending = nullptr;
}

namespace {

// Where a listing job stands, kept while it waits for a thread on the file
// system it was about to look at.
struct ListingSteps {
    QString folder;              // the folder as asked (or its nearest, or the one made)
    std::optional<PathWalk> walk;
    bool walked = false;
    bool makeTried = false;
    int makeError = 0;
};

}  // namespace

FolderLister::Start FolderLister::List(const QString& folder, const ListingView& view, bool toNearestFolder,
                                       const QString& makeFirst)
{
    auto steps = std::make_shared<ListingSteps>();
    steps->folder = folder;
    auto job = shared_->Job(
        ListingAnswer::Kind::Listing, view,
        [steps, toNearestFolder, makeFirst](ListingAnswer& a, const Stopped& stopped, Turn& turn, const Shared::Early& early) {
            const std::vector<MountEntry> table = ProcessMountTable();
            FolderListing listing;
            for (;;) {
                // Where the folder lies, walked through its links, each look
                // counted against the file system it looks at.
                if (!steps->walked) {
                    if (!steps->walk)
                        steps->walk.emplace(steps->folder);
                    switch (WalkOn(*steps->walk, turn, table, true, stopped, steps->folder)) {
                    case WalkEnd::Refused: return false;
                    case WalkEnd::Stopped: return true;
                    default: break;
                    }
                    steps->walked = true;
                }
                const QString lies = steps->walk->Path();
                if (!makeFirst.isEmpty() && !steps->makeTried) {
                    steps->makeTried = true;
                    if (::mkdir(QFile::encodeName(PathWalk::Joined(lies, makeFirst)).constData(), 0777) == 0) {
                        steps->folder = PathWalk::Joined(steps->folder, makeFirst);
                        steps->walk.reset();
                        steps->walked = false;
                        continue;
                    }
                    steps->makeError = errno;
                }
                listing = ListFolder(lies, stopped, false);
                // A start folder that is not there: the nearest folder above it that is.
                if (toNearestFolder && (listing.error == ENOENT || listing.error == ENOTDIR) &&
                    steps->folder != UpFolder(steps->folder) && !stopped()) {
                    steps->folder = UpFolder(steps->folder);
                    steps->walk.reset();
                    steps->walked = false;
                    continue;
                }
                break;
            }
            const QString lies = steps->walk->Path();
            a.folder = steps->folder;
            a.makeError = steps->makeError;
            a.error = listing.error;
            a.all = std::make_shared<const std::vector<ListedEntry>>(listing.entries);
            Arranged(a, stopped);
            const bool links = std::any_of(listing.entries.begin(), listing.entries.end(),
                                           [](const ListedEntry& e) { return e.link; });
            if (!links || stopped())
                return true;
            // The listing with its links not yet followed, shown unless they
            // are followed within the bound: what a link leads to may not
            // answer though the mount table puts it on the folder's own file
            // system (a union of a disk and a share, a cloud drive's folder).
            early.heldBack(a, kLinkFollowBoundMs);
            // The links whose targets lie on the folder's own file system
            // followed now; those that lead elsewhere after the listing is
            // answered, each counted against where it leads: a share that does
            // not answer behind a link never holds the folder's listing.
            const int elsewhere = FollowLinks(listing.entries, lies, turn, table, false, stopped);
            a.all = std::make_shared<const std::vector<ListedEntry>>(listing.entries);
            Arranged(a, stopped);
            if (elsewhere == 0 || stopped())
                return true;
            early.now(a);
            FollowLinks(listing.entries, lies, turn, table, true, stopped);
            a.all = std::make_shared<const std::vector<ListedEntry>>(std::move(listing.entries));
            Arranged(a, stopped);
            return true;
        });
    return Submit(shared_->viewChannel, folder, std::move(job), startError);
}

FolderLister::Start FolderLister::Arrange(std::shared_ptr<const std::vector<ListedEntry>> all, const QString& folder,
                                          const ListingView& view)
{
    auto job = shared_->Job(ListingAnswer::Kind::Arranged, view,
                            [all = std::move(all), folder](ListingAnswer& a, const Stopped& stopped, Turn&,
                                                           const Shared::Early&) {
                                a.folder = folder;
                                a.all = all;
                                Arranged(a, stopped);
                                return true;
                            });
    // No file is looked at: a worker of its own, never held by a folder.
    startError = RunAside(
        [job = std::move(job)] {
            Turn none(QString{});
            job(none);
        },
        [stop = shared_->viewStop] { stop->store(true); });
    return startError == 0 ? Start::Started : Start::Failed;
}

FolderLister::Start FolderLister::Complete(const QString& folder, const QString& typedFolder, const ListingView& view)
{
    auto walk = std::make_shared<PathWalk>(folder);
    auto job = shared_->Job(
        ListingAnswer::Kind::Completion, view,
        [walk, folder, typedFolder, view](ListingAnswer& a, const Stopped& stopped, Turn& turn, const Shared::Early&) {
            const std::vector<MountEntry> table = ProcessMountTable();
            switch (WalkOn(*walk, turn, table, true, stopped, folder)) {
            case WalkEnd::Refused: return false;
            case WalkEnd::Stopped: return true;
            default: break;
            }
            a.folder = folder;
            a.typedFolder = typedFolder;
            FolderListing listing = ListFolder(walk->Path(), stopped, false);
            FollowLinks(listing.entries, walk->Path(), turn, table, false, stopped);
            a.error = listing.error;
            a.names = CompletionNames(ArrangeListing(listing.entries, view, stopped), typedFolder);
            return true;
        });
    return Submit(shared_->completionChannel, folder, std::move(job), startError);
}
