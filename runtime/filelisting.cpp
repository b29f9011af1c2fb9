// The file dialog's listings: read, ordered and filtered on workers.
#include "runtime/filelisting.h"

#include "runtime/interfacealive.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <map>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FolderListing ListFolder(const QString& folder, const std::function<bool()>& stopped)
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
        if (known && S_ISLNK(st.st_mode))
            known = ::fstatat(fd, name, &st, 0) == 0;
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

NameFilter::NameFilter(const QString& filter)
{
    // The patterns are what the last brackets hold, else the whole text.
    QString patterns = filter;
    const qsizetype open = filter.lastIndexOf(u'(');
    const qsizetype close = filter.lastIndexOf(u')');
    if (open >= 0 && close > open)
        patterns = filter.mid(open + 1, close - open - 1);
    static const QRegularExpression separators(QStringLiteral("[ ;]"));
    const QStringList list = patterns.split(separators, Qt::SkipEmptyParts);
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
        if (!e.folder && (view.foldersOnly || !filter.Matches(e.name)))
            continue;
        shown.push_back({e, SizeText(e.size), DateText(e.modified), TypeText(e)});
    }
    if (stopped && stopped())
        return {};
    const SortColumn column = view.column;
    const bool descending = view.descending;
    std::sort(shown.begin(), shown.end(), [column, descending](const ShownEntry& a, const ShownEntry& b) {
        if (a.entry.folder != b.entry.folder)
            return a.entry.folder;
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
    const qsizetype fixed = qsizetype(places.size());
    for (const QString& f : usedFolders)
        add(QDir(QDir::cleanPath(f)).dirName(), f);
    // Places of one title told apart by the folder above them.
    QStringList titles;
    for (const Place& p : places)
        titles << p.title;
    for (size_t i = size_t(fixed); i < places.size(); ++i)
        if (titles.count(places[i].title) > 1)
            places[i].title += QStringLiteral(" (") + UpFolder(places[i].folder) + u')';
    return places;
}

// ---- the file systems, the listing pool and the lister ----

QStringList MountPointsOf(const QByteArray& mountinfo)
{
    QStringList points;
    for (const QByteArray& line : mountinfo.split('\n')) {
        // id, parent, major:minor, root, mount point, ...
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        const QByteArray& raw = fields[4];
        QByteArray point;
        point.reserve(raw.size());
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 3 < raw.size()) {
                const QByteArray octal = raw.mid(i + 1, 3);
                bool ok = false;
                const int c = octal.toInt(&ok, 8);
                if (ok && octal.size() == 3) {
                    point += char(c);
                    i += 3;
                    continue;
                }
            }
            point += raw[i];
        }
        if (point.startsWith('/'))
            points << QFile::decodeName(point);
    }
    return points;
}

QString FileSystemOf(const QString& folder, const QStringList& mountPoints)
{
    QString best = QStringLiteral("/");
    for (const QString& point : mountPoints) {
        const QString clean = QDir::cleanPath(point);
        if (clean.size() > best.size() && (folder == clean || folder.startsWith(clean + u'/')))
            best = clean;
    }
    return best;
}

QString FileSystemOf(const QString& folder)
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
    QStringList points = MountPointsOf(table);
    if (ListingMountPointsHook)
        points += ListingMountPointsHook();
    return FileSystemOf(QDir::cleanPath(folder), points);
}

namespace {

// A lister's turn in the pool: the newest ask not yet started, and the file
// system it looks at.
struct Channel {
    std::function<void()> pending;   // under the pool's lock
    QString fileSystem;              // of pending
    bool queued = false;             // in the pool's waiting line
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
};

Pool& ThePool()
{
    static Pool* pool = new Pool;   // never taken apart: its threads may outlive statics
    return *pool;
}

std::atomic<bool> gEnding{false};   // the program ends: every ask stops

void Serve(std::function<void()> job, QString fileSystem)
{
    Pool& pool = ThePool();
    for (;;) {
        job();
        job = nullptr;
        std::lock_guard<std::mutex> hold(pool.lock);
        pool.Give(fileSystem);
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
            pool.Take(fileSystem);
            break;
        }
        if (!job)
            return;
    }
}

FolderLister::Start Submit(const std::shared_ptr<Channel>& channel, const QString& folder, std::function<void()> job,
                           int& error)
{
    Pool& pool = ThePool();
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
    error = RunAside([job = std::move(job), fileSystem]() mutable { Serve(std::move(job), fileSystem); },
                     [] { gEnding = true; });
    if (error == 0)
        return FolderLister::Start::Started;
    std::lock_guard<std::mutex> hold(ThePool().lock);
    ThePool().Give(fileSystem);
    return FolderLister::Start::Failed;
}

using Stopped = std::function<bool()>;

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

    // The job of a new ask of kind: what fill makes, answered unless a newer
    // ask (or the program's end) stopped it meanwhile.
    std::function<void()> Job(ListingAnswer::Kind kind, const ListingView& view,
                              std::function<void(ListingAnswer&, const Stopped&)> fill)
    {
        int ticket = 0;
        const auto stop = Renew(kind, ticket);
        std::weak_ptr<Shared> weak = shared_from_this();
        return [weak, stop, kind, ticket, view, fill = std::move(fill)] {
            const Stopped stopped = [&stop] { return stop->load() || gEnding.load(); };
            if (stopped())
                return;
            ListingAnswer a;
            a.kind = kind;
            a.ticket = ticket;
            a.view = view;
            fill(a, stopped);
            if (stopped())
                return;
            if (const auto shared = weak.lock())
                Deliver(shared, std::move(a));
        };
    }

    static void Deliver(const std::shared_ptr<Shared>& shared, ListingAnswer answer)
    {
        std::lock_guard<std::mutex> hold(shared->lock);
        if (!shared->context)
            return;
        QMetaObject::invokeMethod(
            shared->context,
            [shared, answer = std::move(answer)] {
                if (shared->gone || answer.ticket != shared->TicketOf(answer.kind))
                    return;   // a newer ask was made meanwhile
                shared->answer(answer);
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

FolderLister::Start FolderLister::List(const QString& folder, const ListingView& view, bool toNearestFolder,
                                       const QString& makeFirst)
{
    auto job = shared_->Job(ListingAnswer::Kind::Listing, view, [folder, toNearestFolder, makeFirst](
                                                                     ListingAnswer& a, const Stopped& stopped) {
        a.folder = folder;
        if (!makeFirst.isEmpty()) {
            const QString made = folder + u'/' + makeFirst;
            if (::mkdir(QFile::encodeName(made).constData(), 0777) == 0)
                a.folder = made;
            else
                a.makeError = errno;
        }
        FolderListing listing = ListFolder(a.folder, stopped);
        // A start folder that is not there: the nearest folder above it that is.
        while (toNearestFolder && (listing.error == ENOENT || listing.error == ENOTDIR) &&
               a.folder != UpFolder(a.folder) && !stopped()) {
            a.folder = UpFolder(a.folder);
            listing = ListFolder(a.folder, stopped);
        }
        a.error = listing.error;
        a.all = std::make_shared<const std::vector<ListedEntry>>(std::move(listing.entries));
        Arranged(a, stopped);
    });
    return Submit(shared_->viewChannel, folder, std::move(job), startError);
}

FolderLister::Start FolderLister::Arrange(std::shared_ptr<const std::vector<ListedEntry>> all, const QString& folder,
                                          const ListingView& view)
{
    auto job = shared_->Job(ListingAnswer::Kind::Arranged, view,
                            [all = std::move(all), folder](ListingAnswer& a, const Stopped& stopped) {
                                a.folder = folder;
                                a.all = all;
                                Arranged(a, stopped);
                            });
    // No file is looked at: a worker of its own, never held by a folder.
    startError = RunAside(std::move(job), [stop = shared_->viewStop] { stop->store(true); });
    return startError == 0 ? Start::Started : Start::Failed;
}

FolderLister::Start FolderLister::Complete(const QString& folder, const QString& typedFolder, const ListingView& view)
{
    auto job = shared_->Job(ListingAnswer::Kind::Completion, view,
                            [folder, typedFolder, view](ListingAnswer& a, const Stopped& stopped) {
                                a.folder = folder;
                                a.typedFolder = typedFolder;
                                const FolderListing listing = ListFolder(folder, stopped);
                                a.error = listing.error;
                                a.names = CompletionNames(ArrangeListing(listing.entries, view, stopped), typedFolder);
                            });
    return Submit(shared_->completionChannel, folder, std::move(job), startError);
}
