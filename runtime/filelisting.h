// What the file dialog shows of a folder, without any window: the listing with
// each entry's details, the order (natural: "N9" before "N10", folders first),
// the filter and a typed pattern, hidden names, the completion of typed paths,
// the places. And the one way the dialog lists: FolderLister, whose looks at
// the file system all run on workers of a small shared pool:
//
//   what is asked                   where it runs        what a stall holds
//   a folder listed (and arranged)  the pool (bounded)   one pool thread, given up
//   a folder made, then listed      the pool (bounded)   one pool thread, given up
//   names for a typed path          the pool (bounded)   one pool thread, given up
//   the same listing arranged anew  a worker of its own  nothing: no file is looked at
//
// The pool holds at most kListingJobsMost threads in all dialogs together: a
// folder that does not answer (a stalled network share) holds the thread that
// looks at it, and a folder asked while the threads it may take are held waits
// for one (the dialog says so) instead of starting another. The threads are
// counted by file system as the folder really lies: the worker walks the
// folder's path through its links (PathWalk) and is counted, before each
// look, against the file system that look goes to (FileSystemOf, from the
// mount table alone: a server's shares, and a device's mounts and bind
// mounts, count as one). One file system never takes the last free thread
// while it holds another, so a share that stopped answering holds at most
// kListingJobsMost - 1 of them and the folders of every other disk still
// list; a look that may not take a thread there waits for one and goes on.
// A listing's links that lead to another file system are followed after the
// listing is answered, each counted against where it leads; those the mount
// table puts on the folder's own file system are followed at once, the
// listing answered first when they take longer than a bound. A dialog has one listing under way
// at a time: a new one gives up the one before (its answer is dropped, the
// thread it holds comes back when the folder answers, and counts against the
// file system it waits on until then).
#pragma once
#include "platform/hookslot.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One entry of a folder: its name and what a look at it found.
struct ListedEntry {
    QString name;
    bool folder = false;     // a folder, or a link to one
    bool link = false;       // a link not yet followed: what it leads to is not known (shown as a folder may be)
    unsigned type = 0;       // what stands there (the S_IFMT bits of its mode); 0 when not known
    bool hidden = false;     // a name with a leading "."
    qint64 size = -1;        // bytes; -1 for a folder, a pipe, socket or device, or when not known
    qint64 modified = 0;     // ms since the epoch; 0 when not known
};
// A folder's listing: every entry but "." and "..", in the order read, or the
// system's cause (error) when the folder could not be read (entries read before
// a failure are kept).
struct FolderListing {
    int error = 0;
    std::vector<ListedEntry> entries;
};
// Lists folder (absolute) with each entry's details. stopped, asked between
// entries, ends the listing early. Runs on the calling thread. followLinks
// false: a link is not followed (link set, its details left unknown), for
// the caller to follow where it may look.
FolderListing ListFolder(const QString& folder, const std::function<bool()>& stopped = {}, bool followLinks = true);

// The natural order of names: case ignored, runs of digits by their value
// ("N9" before "N10", "N44W072" before "N44W100"), the Ukrainian letters in
// their alphabet's order; names equal so are ordered by their characters.
// Negative, 0 or positive, as a before, equal to or after b.
int NaturalCompare(const QString& a, const QString& b);

// A filter's patterns, made ready once: a filter in the toolkit's form
// ("Мережі (*.net *.csv)", the patterns in its last brackets) or bare patterns
// ("*.tga", "*.jpg;*.png"); case is ignored; no pattern takes every name.
class NameFilter {
public:
    explicit NameFilter(const QString& filter = {});
    bool Matches(const QString& name) const;

private:
    struct Compiled;
    std::shared_ptr<const Compiled> compiled_;   // null: every name
};
// A filter's patterns: what its last brackets hold, else the whole text.
QStringList FilterPatterns(const QString& filter);
// The extension a save question gives a name typed without one, the type
// filter chosen: where the question offers several types, the type's own
// (defaultExtension when it is one of the type's, else the type's first plain
// "*.ext"), so that a bare name chosen as KML is written as .kml; with one type,
// or a type of no plain extension, defaultExtension.
QString ExtensionForBareName(const QString& filter, const QString& defaultExtension, bool severalTypes);
// Whether name matches one of the patterns of filter (NameFilter).
bool MatchesFilter(const QString& name, const QString& filter);
// Whether a text typed as a name is a pattern that filters the listing ("*",
// "*.tga", "N4?W*") rather than a name.
bool IsNamePattern(const QString& typed);

enum class SortColumn { Name = 0, Size = 1, Date = 2, Type = 3 };

// How a listing is shown.
struct ListingView {
    bool foldersOnly = false;   // a folder question: files are not shown
    QString filter;             // the chosen filter (toolkit's form); empty: all files
    QString pattern;            // a pattern typed in the name box: files by it, the filter aside
    bool hidden = false;        // names with a leading "." shown too
    SortColumn column = SortColumn::Name;
    bool descending = false;
    bool operator==(const ListingView&) const = default;
};

// An entry as shown, its texts made with it.
struct ShownEntry {
    ListedEntry entry;
    QString sizeText;
    QString dateText;
    QString typeText;
};
// The texts of the detail columns.
QString SizeText(qint64 bytes);
QString DateText(qint64 msSinceEpoch);
QString TypeText(const ListedEntry& entry);

// What of entries view shows, in its order: folders first whatever the column
// and direction, then the files; ties of any column by natural name order.
// stopped, asked now and then, ends early (what is made then is not to be used).
std::vector<ShownEntry> ArrangeListing(const std::vector<ListedEntry>& entries, const ListingView& view,
                                       const std::function<bool()>& stopped = {});

// A name typed below the shown folder ("sub/N4", "~/maps/x", "/data/t"): the
// folder its names complete from (absolute), and the typed part up to its last
// "/" (kept in front of each completion). Nothing to list for a plain name.
struct CompletionSource {
    QString folder;
    QString typedFolder;
};
CompletionSource CompletionSourceFor(const QString& typed, const QString& shownFolder);
// The completions of a source's listing: typedFolder before each name shown.
QStringList CompletionNames(const std::vector<ShownEntry>& shown, const QString& typedFolder);
// "~" and "~/..." with the home folder in front.
QString ExpandHome(QString typed);
// The folder above folder ("/" stays).
QString UpFolder(const QString& folder);

// One place of the dialog's side list.
struct Place {
    QString title;
    QString folder;
};
// Home, the program folder, then usedFolders (the folders used lately, most
// recent first; absolute), each folder once; empty and relative ones passed over.
// A used folder is titled by its name; places of the same name by the name
// where their paths part, then the name, the folders between left out
// ("a/share", "b/share"; "a/…/2024", "b/…/2024"; the whole path when it is
// the shorter), so that the part telling them apart comes first, where a
// narrow places pane does not cut it.
std::vector<Place> PlacesFor(const QString& home, const QString& programFolder, const QStringList& usedFolders);

// What a listing job answers.
struct ListingAnswer {
    enum class Kind { Listing, Arranged, Completion };
    Kind kind = Kind::Listing;
    int ticket = 0;
    QString folder;        // the folder listed (a start folder's nearest existing one)
    int error = 0;         // the system's cause when the folder could not be read
    int makeError = 0;     // a folder to be made and not made: the system's cause
    std::shared_ptr<const std::vector<ListedEntry>> all;   // the whole listing
    std::shared_ptr<const std::vector<ShownEntry>> shown;  // as view shows it
    ListingView view;      // the view it was arranged for
    QStringList names;     // Completion: the completions; else the names shown
    QString typedFolder;   // Completion: what they were asked for
};

// A listing's links are followed after it is read: when they are not all
// followed within this bound, the listing is answered first, its links shown
// as links, and again once they are.
constexpr int kLinkFollowBoundMs = 250;

// Every listing thread of every dialog, running or held by a folder that does
// not answer.
int ListingJobsRunning();
constexpr int kListingJobsMost = 4;
// The listing threads one file system holds, at most.
constexpr int kListingJobsPerFileSystem = kListingJobsMost - 1;

// One line of a mount table in the form of /proc/self/mountinfo.
struct MountEntry {
    QString point;    // where it is mounted, the table's escapes ("\040") undone
    QString device;   // "major:minor": the device a look at a file there finds (st_dev)
    QString type;     // "ext4", "nfs4", "cifs", ...
    QString source;   // "/dev/sda1", "srv:/export", "//srv/share", ...
};
std::vector<MountEntry> MountTableOf(const QByteArray& mountinfo);
// What the listing pool counts a mount's threads by: the server of a network
// file system ("server srv": a server that stops answering stalls every share
// of it), else the device ("device 0:52": a bind mount, or a second mount of
// one device, is the same device).
QString CountKeyOf(const MountEntry& mount);
// The count key of the file system folder (absolute, its links resolved)
// lies on: that of the longest mount point holding it by whole names, the
// last of several on one point ("/" when none). Nothing of the folder itself
// is looked at: the table alone tells.
QString FileSystemOf(const QString& folder, const std::vector<MountEntry>& table);
// The process's own table (/proc/self/mountinfo, kept by the kernel, never on
// a disk), with the lines ListingMountTableHook adds.
std::vector<MountEntry> ProcessMountTable();
// The same for the folder as written, from the process's own table.
QString FileSystemOf(const QString& folder);
// Mount table lines added to the process's own (tests: a folder that stands
// for a network share of its own, a bind mount).
inline Hook<QByteArray()> ListingMountTableHook{"ListingMountTableHook", HookNeed::TestSeam};

// A path (absolute) walked name by name as the system walks it: each name
// read as a link (readlink, which never looks at what a link leads to), a
// link's target put in its place, "." and ".." taken by name once the folder
// above is known. Where each next read looks is known before it is made, so
// the worker that walks is counted against that file system first: a link
// from home onto a share that does not answer holds a thread counted against
// the share, never against home.
class PathWalk {
public:
    explicit PathWalk(const QString& path);
    // name (a link's name, say) in walked, a folder known to hold no link.
    PathWalk(const QString& walked, const QString& name);
    // No name left to read: the path is where it lies (or, ended early on a
    // name not there or a loop of links, the rest as written).
    bool Done() const { return ended_ || rest_.isEmpty(); }
    // The path whose last name is read next.
    QString Next() const;
    // The read of Next(): the system's cause (EINVAL: no link; another: not
    // there or not to be read), or 0 and the link's target.
    void Read(int error, const QString& target);
    // Where the path lies, as far as walked, the rest as written.
    QString Path() const;
    static QString Joined(const QString& folder, const QString& name);
    static constexpr int kMostLinks = 40;   // as the system allows

private:
    void Settle();
    QString done_ = QStringLiteral("/");   // walked: no link in it
    QStringList rest_;
    int hops_ = 0;
    bool ended_ = false;
};

// One dialog's listings. Answers come on context's thread, through answer,
// only for the newest ask of their kind; none after the lister is gone.
class FolderLister {
public:
    enum class Start { Started, Waiting, Failed };
    FolderLister(QObject* context, std::function<void(const ListingAnswer&)> answer);
    ~FolderLister();
    FolderLister(const FolderLister&) = delete;
    FolderLister& operator=(const FolderLister&) = delete;

    // Lists folder and arranges it for view, giving up the listing under way.
    // toNearestFolder: a folder that is not there gives its nearest existing
    // folder above it. makeFirst: a folder of that name made in folder first,
    // then listed. Failed (startError set): no thread could start.
    Start List(const QString& folder, const ListingView& view, bool toNearestFolder = false,
               const QString& makeFirst = {});
    // Arranges the last listing anew for view on a worker (no look at a file).
    Start Arrange(std::shared_ptr<const std::vector<ListedEntry>> all, const QString& folder, const ListingView& view);
    // Lists folder for the completion of what was typed as typedFolder, the
    // names view shows.
    Start Complete(const QString& folder, const QString& typedFolder, const ListingView& view);
    int startError = 0;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};
