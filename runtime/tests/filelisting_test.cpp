// The file dialog's listing logic without a window: the natural order of
// names, what a view shows and in which order, a folder's listing with its
// details, the completion of typed paths, the places, and the listing pool:
// its bound on threads held by a folder that does not answer, and only the
// newest ask of a dialog answered.
#include "runtime/filelisting.h"

#include "runtime/interfacealive.h"
#include "testing/stalledfiles.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <set>
#include <random>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// A mount table line that makes folder a network share of its own (server
// srv), as /proc/self/mountinfo gives it.
QByteArray ShareMount(const QString& folder, const QString& device = QStringLiteral("0:999"),
                      const QString& source = QStringLiteral("srv:/export"))
{
    QByteArray point = QFile::encodeName(folder);
    point.replace(" ", "\\040");
    return "9999 1 " + device.toLatin1() + " / " + point + " rw - nfs4 " + source.toLatin1() + " rw\n";
}

bool WaitFor(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

QStringList Names(const std::vector<ShownEntry>& shown)
{
    QStringList out;
    for (const ShownEntry& s : shown)
        out << s.entry.name;
    return out;
}

}  // namespace

// The order a planner expects of a folder of tiles and of Ukrainian names:
// digits by value, case ignored, the alphabet's own order.
TEST(FileListing, NaturalOrder)
{
    const QStringList expected = {
        "1abc", "a",       "A1",   "a2",   "a10",   "a10b",   "b",     "file007", "file7", "File8", "N9",  "N10",
        "N44W072.hgt",     "N44W100.hgt",  "абетка", "гора",  "ґанок", "ерц",     "єнот",  "ирій",  "іграшка",
        "їжак",  "йод",    "я"};
    QStringList shuffled = expected;
    std::mt19937 random(7);
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::sort(shuffled.begin(), shuffled.end(),
              [](const QString& a, const QString& b) { return NaturalCompare(a, b) < 0; });
    EXPECT_EQ(shuffled, expected);
}

// The order is a total one whatever the names (a sort relies on it): no two
// names both before each other, and before is carried through.
TEST(FileListing, NaturalOrderIsTotal)
{
    const QString letters = QStringLiteral("aAbB09_-. зЗіїґєN1");
    std::mt19937 random(11);
    QStringList names;
    for (int i = 0; i < 40; ++i) {
        QString n;
        const int length = 1 + int(random() % 6);
        for (int k = 0; k < length; ++k)
            n += letters[qsizetype(random() % letters.size())];
        names << n << n.toUpper();   // names alike but for their case
    }
    const auto less = [](const QString& a, const QString& b) { return NaturalCompare(a, b) < 0; };
    for (const QString& a : names)
        for (const QString& b : names) {
            ASSERT_EQ(NaturalCompare(a, b) == 0, a == b) << a.toStdString() << " " << b.toStdString();
            ASSERT_FALSE(less(a, b) && less(b, a));
            for (const QString& c : names)
                if (less(a, b) && less(b, c))
                    ASSERT_TRUE(less(a, c)) << a.toStdString() << " " << b.toStdString() << " " << c.toStdString();
        }
}

// What a view shows of a listing and in which order, folders first always.
TEST(FileListing, ArrangedForTheView)
{
    const auto file = [](const char* name, qint64 size, qint64 modified) {
        ListedEntry e;
        e.name = QString::fromUtf8(name);
        e.size = size;
        e.modified = modified;
        e.hidden = name[0] == '.';
        return e;
    };
    const auto folder = [](const char* name) {
        ListedEntry e;
        e.name = QString::fromUtf8(name);
        e.folder = true;
        e.hidden = name[0] == '.';
        return e;
    };
    const std::vector<ListedEntry> entries = {
        file("N10.hgt", 300, 3000), file("N9.hgt", 200, 1000), file("map.TGA", 5000, 2000), file(".cfg", 1, 1),
        folder("maps10"),           folder("maps9"),           folder(".git"),              file("notes", 10, 4000),
    };
    ListingView hgt;
    hgt.filter = QStringLiteral("Висоти (*.hgt)");
    ListingView bySizeDown = hgt;
    bySizeDown.column = SortColumn::Size;
    bySizeDown.descending = true;
    ListingView all;
    ListingView byDate;
    byDate.column = SortColumn::Date;
    ListingView byType;
    byType.column = SortColumn::Type;
    ListingView pattern = hgt;
    pattern.pattern = QStringLiteral("*.tga");
    ListingView hidden;
    hidden.hidden = true;
    ListingView folders;
    folders.foldersOnly = true;
    ListingView nameDown;
    nameDown.descending = true;
    const struct Case {
        const char* name;
        ListingView view;
        QStringList shown;
    } cases[] = {
        {"the filter, natural order", hgt, {"maps9", "maps10", "N9.hgt", "N10.hgt"}},
        {"by size, largest first", bySizeDown, {"maps10", "maps9", "N10.hgt", "N9.hgt"}},
        {"no filter: every file", all, {"maps9", "maps10", "map.TGA", "N9.hgt", "N10.hgt", "notes"}},
        {"by date", byDate, {"maps9", "maps10", "N9.hgt", "map.TGA", "N10.hgt", "notes"}},
        {"by type", byType, {"maps9", "maps10", "notes", "N9.hgt", "N10.hgt", "map.TGA"}},
        {"a typed pattern, the filter aside", pattern, {"maps9", "maps10", "map.TGA"}},
        {"hidden names on request", hidden, {".git", "maps9", "maps10", ".cfg", "map.TGA", "N9.hgt", "N10.hgt", "notes"}},
        {"a folder question: folders only", folders, {"maps9", "maps10"}},
        {"names backwards, folders still first", nameDown, {"maps10", "maps9", "notes", "N10.hgt", "N9.hgt", "map.TGA"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Names(ArrangeListing(entries, c.view)), c.shown);
    }
    // The texts of the detail columns come with the entries.
    const std::vector<ShownEntry> shown = ArrangeListing({file("a.hgt", 2048, 0), folder("x")}, all);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].typeText, QStringLiteral("Тека"));
    EXPECT_EQ(shown[0].sizeText, QString());
    EXPECT_EQ(shown[1].typeText, QStringLiteral("Файл HGT"));
    EXPECT_EQ(shown[1].sizeText, QStringLiteral("2,0 КБ"));
}

// A real folder's listing: each entry's size, date and kind as the system
// tells them (read back through the toolkit's own look), hidden names marked,
// a link to a folder a folder, a link to nowhere a file of no known size.
TEST(FileListing, AFoldersListingWithItsDetails)
{
    const QString dir = testsupport::scratchDir() + QStringLiteral("/listed");
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/sub")));
    testsupport::writeBytes(dir + QStringLiteral("/N44W072.hgt"), QByteArray(2500, 'x'));
    testsupport::writeBytes(dir + QStringLiteral("/.hidden"), "x");
    ASSERT_EQ(::symlink("sub", QFile::encodeName(dir + QStringLiteral("/to-sub")).constData()), 0);
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(dir + QStringLiteral("/broken")).constData()), 0);
    const FolderListing listing = ListFolder(dir);
    EXPECT_EQ(listing.error, 0);
    QStringList names;
    for (const ListedEntry& e : listing.entries) {
        names << e.name;
        SCOPED_TRACE(e.name.toStdString());
        const QFileInfo info(dir + u'/' + e.name);
        EXPECT_EQ(e.hidden, e.name.startsWith(u'.'));
        if (e.name == QLatin1String("broken")) {
            EXPECT_FALSE(e.folder);
            EXPECT_EQ(e.size, -1);
            continue;
        }
        EXPECT_EQ(e.folder, info.isDir());
        EXPECT_EQ(e.size, info.isDir() ? -1 : info.size());
        EXPECT_EQ(e.modified, info.lastModified().toMSecsSinceEpoch());
    }
    names.sort();
    EXPECT_EQ(names, QStringList({".hidden", "N44W072.hgt", "broken", "sub", "to-sub"}));
    EXPECT_EQ(ListFolder(dir + QStringLiteral("/none")).error, ENOENT);
}

TEST(FileListing, TypedPathsCompleteFromTheirFolder)
{
    const QString home = QDir::homePath();
    const struct Case {
        const char* typed;
        QString folder;
        QString typedFolder;
    } cases[] = {
        {"N44", QString(), QString()},
        {"sub/N4", "/data/maps/sub", "sub/"},
        {"sub/deeper/", "/data/maps/sub/deeper", "sub/deeper/"},
        {"../other/x", "/data/other", "../other/"},
        {"/srv/t", "/srv", "/srv/"},
        {"~/x", home, "~/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const CompletionSource s = CompletionSourceFor(QString::fromUtf8(c.typed), QStringLiteral("/data/maps"));
        EXPECT_EQ(s.folder, c.folder);
        EXPECT_EQ(s.typedFolder, c.typedFolder);
    }
    ListingView all;
    ListedEntry n1;
    n1.name = QStringLiteral("N1.net");
    EXPECT_EQ(CompletionNames(ArrangeListing({n1}, all), QStringLiteral("sub/")), QStringList({"sub/N1.net"}));
}

TEST(FileListing, PlacesHomeProgramAndTheFoldersUsedLately)
{
    const std::vector<Place> places =
        PlacesFor(QStringLiteral("/home/u"), QStringLiteral("/opt/prog"),
                  {QStringLiteral("/data/maps/"), QString(), QStringLiteral("relative"), QStringLiteral("/home/u"),
                   QStringLiteral("/data/maps"), QStringLiteral("/data/nets")});
    QStringList folders, titles;
    for (const Place& p : places) {
        folders << p.folder;
        titles << p.title;
    }
    EXPECT_EQ(folders, QStringList({"/home/u", "/opt/prog", "/data/maps", "/data/nets"}));
    EXPECT_EQ(titles, QStringList({"Домашня тека", "Тека програми", "maps", "nets"}));
    // Places of one name told apart by where their paths part, put first (a
    // narrow pane cuts the end of a title, or its middle).
    struct Case {
        QStringList used;
        QStringList titles;   // after home's
    };
    const Case cases[] = {
        {{"/mnt/a/share", "/mnt/b/share", "/data/maps"}, {"a/share", "b/share", "maps"}},
        {{"/mnt/a/projects/2024", "/mnt/b/projects/2024"}, {"a/…/2024", "b/…/2024"}},
        {{"/srv/very long share name on the first server/x/y/z/2024",
          "/srv/very long share name on the second server/x/y/z/2024"},
         {"very long share name on the first server/…/2024", "very long share name on the second server/…/2024"}},
        {{"/x", "/a/x"}, {"/x", "a/x"}},
        // Shortened titles that would meet show the folders between.
        {{"/p/a/x/n", "/q/b/x/n", "/a/y/z/n", "/d/y/z/n"}, {"a/x/n", "b/…/n", "a/y/z/n", "d/…/n"}},
    };
    for (const Case& c : cases) {
        titles.clear();
        for (const Place& p : PlacesFor(QStringLiteral("/home/u"), QString(), c.used))
            titles << p.title;
        EXPECT_EQ(titles, QStringList{"Домашня тека"} + c.titles) << c.used.join(u' ').toStdString();
    }
}

// What a listing thread is counted by, from the mount table alone: the mount
// of the longest point holding the folder by whole names (the last of several
// on one point), the table's escapes undone; a network share by its server
// (two exports of one server are one), any other mount by its device (a bind
// mount, a second mount of one device, is the device st_dev gives).
TEST(FileListing, TheFileSystemOfAFolderFromTheMountTable)
{
    const QByteArray table = "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
                             "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
                             "40 27 0:40 / /mnt/share rw - nfs srv:/x rw\n"
                             "41 40 0:41 / /mnt/share/deep rw - nfs SRV:/y rw\n"
                             "42 27 0:42 / /mnt/My\\040Maps rw - cifs //other/m rw\n"
                             "43 27 0:43 / /mnt/v6 rw shared:7 - nfs4 [fd00::1]:/z rw\n"
                             "44 27 0:44 / /mnt/ssh rw - fuse.sshfs me@far:/home rw\n"
                             "50 27 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n"
                             "51 27 8:17 /maps /home/u/maps-bound rw - vfat /dev/sdb1 rw\n"
                             "52 27 8:17 / /mnt/usb-again rw - vfat /dev/sdb1 rw\n"
                             "53 27 0:60 / /mnt/over rw - tmpfs tmpfs rw\n"
                             "54 27 0:61 / /mnt/over rw - tmpfs tmpfs rw\n";
    const std::vector<MountEntry> mounts = MountTableOf(table);
    ASSERT_EQ(mounts.size(), 12u);
    EXPECT_EQ(mounts[4].point, QStringLiteral("/mnt/My Maps"));
    EXPECT_EQ(mounts[5].type, QStringLiteral("nfs4"));
    EXPECT_EQ(mounts[5].source, QStringLiteral("[fd00::1]:/z")) << "the optional fields before \"-\" passed over";
    const struct Case {
        const char* folder;
        const char* key;
    } cases[] = {
        {"/", "device 254:0"},
        {"/home/u/maps", "device 254:0"},
        {"/mnt/sharex", "device 254:0"},
        {"/mnt/share", "server srv"},
        {"/mnt/share/a/b", "server srv"},
        {"/mnt/share/deep/n", "server srv"},   // another export of the same server
        {"/mnt/My Maps/x", "server other"},
        {"/mnt/v6/x", "server fd00::1"},
        {"/mnt/ssh/x", "server far"},
        {"/media/usb/maps", "device 8:17"},
        {"/home/u/maps-bound/n", "device 8:17"},   // a bind mount of it
        {"/mnt/usb-again", "device 8:17"},         // a second mount of the same device
        {"/mnt/over/x", "device 0:61"},            // the last mount on a point covers the one before
        {"/proc/self", "device 0:20"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileSystemOf(QString::fromUtf8(c.folder), mounts), QString::fromUtf8(c.key)) << c.folder;
    EXPECT_EQ(FileSystemOf(QStringLiteral("/x"), {}), QStringLiteral("/")) << "no table: one file system";
    // The process's own table, and the lines a test adds to it.
    struct stat st {};
    ASSERT_EQ(::stat("/proc/self", &st), 0);
    EXPECT_EQ(FileSystemOf(QStringLiteral("/proc/self")),
              QStringLiteral("device %1:%2").arg(major(st.st_dev)).arg(minor(st.st_dev)))
        << "the mount's device is the one a look at a file there finds";
    ListingMountTableHook = [] { return ShareMount(QStringLiteral("/tmp/ovx share"), "0:999", "Srv:/a"); };
    EXPECT_EQ(FileSystemOf(QStringLiteral("/tmp/ovx share/x")), QStringLiteral("server srv"));
    ListingMountTableHook = nullptr;
}

// A path walked as the system walks it, name by name, each link's target in
// its place, read by a stand-in for readlink: where each read looks is known
// before it is made.
TEST(FileListing, APathWalkedThroughItsLinks)
{
    const std::map<QString, QString> links = {
        {"/home/u/share", "/mnt/nfs"},   // a link from home onto a share
        {"/home/u/rel", "../u/maps"},    // relative, with ".."
        {"/home/u/maps", "/data/maps"},
        {"/loop/a", "/loop/b"},
        {"/loop/b", "/loop/a"},
    };
    const std::set<QString> missing = {"/home/u/gone"};
    const auto walk = [&](const QString& path, QStringList* reads = nullptr) {
        PathWalk w(path);
        while (!w.Done()) {
            const QString next = w.Next();
            if (reads)
                *reads << next;
            if (missing.count(next))
                w.Read(ENOENT, {});
            else if (const auto at = links.find(next); at != links.end())
                w.Read(0, at->second);
            else
                w.Read(EINVAL, {});
        }
        return w.Path();
    };
    QStringList reads;
    EXPECT_EQ(walk(QStringLiteral("/home/u/share/f01"), &reads), QStringLiteral("/mnt/nfs/f01"));
    EXPECT_EQ(reads, QStringList({"/home", "/home/u", "/home/u/share", "/mnt", "/mnt/nfs", "/mnt/nfs/f01"}))
        << "the link read on home; what it leads to read under the share";
    EXPECT_EQ(walk(QStringLiteral("/home/u/rel/N44")), QStringLiteral("/data/maps/N44"));
    EXPECT_EQ(walk(QStringLiteral("/home/u/share/../x")), QStringLiteral("/mnt/x")) << "\"..\" of where the link led";
    EXPECT_EQ(walk(QStringLiteral("/home/u/gone/deeper")), QStringLiteral("/home/u/gone/deeper"));
    EXPECT_EQ(walk(QStringLiteral("/loop/a/x")).left(6), QStringLiteral("/loop/")) << "a loop of links ends";
    EXPECT_EQ(walk(QStringLiteral("/")), QStringLiteral("/"));
}

// Listings of a share that does not answer hold at most
// kListingJobsPerFileSystem threads, and never the last free one: an ask past
// that waits (a dialog's newer ask replacing its older one) and starts when a
// thread comes back, while a folder of another disk lists at once; each
// lister is answered its newest ask only, with the nearest existing folder for
// a start folder that is not there, and a folder made before it is listed.
TEST(FileListing, TheListingPoolIsBoundedByFileSystemAndAnswersTheNewestAsk)
{
    const QString dir = QDir(testsupport::scratchDir()).canonicalPath();
    const QString share = dir + QStringLiteral("/share");
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(QDir().mkpath(share + QStringLiteral("/f%1").arg(i)));
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/local")));
    ListingMountTableHook = [share] { return ShareMount(share); };   // the share a file system of its own
    QObject context;
    constexpr int kListers = 6;
    std::vector<std::unique_ptr<FolderLister>> listers;
    std::vector<std::vector<ListingAnswer>> answers(kListers);
    for (int i = 0; i < kListers; ++i)
        listers.push_back(std::make_unique<FolderLister>(
            &context, [&answers, i](const ListingAnswer& a) { answers[size_t(i)].push_back(a); }));

    testsupport::StallFolder(share.toStdString());
    std::vector<FolderLister::Start> starts;
    for (int i = 0; i < kListers; ++i)
        starts.push_back(listers[size_t(i)]->List(share + QStringLiteral("/f%1").arg(i), {}));
    EXPECT_TRUE(WaitFor([] { return testsupport::WaitingLooks() >= kListingJobsPerFileSystem; }));
    EXPECT_EQ(ListingJobsRunning(), kListingJobsPerFileSystem);
    EXPECT_EQ(testsupport::WaitingLooks(), kListingJobsPerFileSystem) << "looks held by the stalled share";
    for (int i = 0; i < kListers; ++i)
        EXPECT_EQ(starts[size_t(i)],
                  i < kListingJobsPerFileSystem ? FolderLister::Start::Started : FolderLister::Start::Waiting)
            << i;
    // The last lister asks once more, on another disk: its older ask, waiting,
    // is replaced, and the thread kept for the other disks lists it now.
    EXPECT_EQ(listers.back()->List(dir + QStringLiteral("/local/gone"), {}, true), FolderLister::Start::Started);
    EXPECT_TRUE(WaitFor([&] { return !answers.back().empty(); })) << "a local folder listed beside the stall";
    EXPECT_EQ(testsupport::WaitingLooks(), kListingJobsPerFileSystem);

    // The first lister gives its stalled ask up for a folder made first, on
    // the other disk too; the fourth asks the share once more and waits.
    EXPECT_EQ(listers.front()->List(dir + QStringLiteral("/local"), {}, false, QStringLiteral("Нова тека")),
              FolderLister::Start::Started);
    EXPECT_EQ(listers[3]->List(share + QStringLiteral("/f7"), {}), FolderLister::Start::Waiting)
        << "no new thread past the bound";
    EXPECT_TRUE(WaitFor([&] { return !answers.front().empty(); }));

    testsupport::ReleaseStalledFolder();
    EXPECT_TRUE(WaitFor([] { return ListingJobsRunning() == 0; }));
    WaitForWorkers();
    WaitFor([&] { return answers[3].size() == 1 && answers[4].size() == 1; }, 5000);
    QCoreApplication::processEvents();
    for (int i = 0; i < kListers; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(answers[size_t(i)].size(), 1u) << "the newest ask answered, and it alone";
    }
    EXPECT_EQ(answers.front()[0].folder, dir + QStringLiteral("/local/Нова тека"));
    EXPECT_EQ(answers.front()[0].makeError, 0);
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/local/Нова тека")).isDir());
    EXPECT_EQ(answers[1][0].folder, share + QStringLiteral("/f1"));
    EXPECT_EQ(answers[3][0].folder, share + QStringLiteral("/f7"));
    EXPECT_EQ(answers.back()[0].folder, dir + QStringLiteral("/local")) << "the nearest folder that is there";
    EXPECT_EQ(answers.back()[0].error, 0);
    testsupport::StallFolder({});
    ListingMountTableHook = nullptr;
}

// Two names of one stalled file system count as one against the bound: two
// mounts of one device (a bind mount), two exports of one server, and a link
// onto the share from a folder of another disk. However the share is asked
// for, it holds at most kListingJobsPerFileSystem threads, and a folder of
// another disk still lists beside it.
TEST(FileListing, TwoNamesOfOneStalledFileSystemCountAsOne)
{
    const QString dir = QDir(testsupport::scratchDir()).canonicalPath();
    const QString one = dir + QStringLiteral("/one"), two = dir + QStringLiteral("/two");
    const QString local = dir + QStringLiteral("/local"), link = local + QStringLiteral("/to-two");
    for (const QString& share : {one, two})
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(QDir().mkpath(share + QStringLiteral("/f%1").arg(i)));
    ASSERT_TRUE(QDir().mkpath(local));
    ASSERT_EQ(::symlink(QFile::encodeName(two).constData(), QFile::encodeName(link).constData()), 0);
    const struct Case {
        const char* name;
        QByteArray table;
        QString second;   // the second name the share is asked by
    } cases[] = {
        {"a bind mount: one device at two points",
         ShareMount(one, "0:998", "/dev/sdz").replace("nfs4", "ext4") +
             ShareMount(two, "0:998", "/dev/sdz").replace("nfs4", "ext4"),
         two},
        {"two exports of one server", ShareMount(one, "0:997", "srv:/a") + ShareMount(two, "0:996", "srv:/b"), two},
        {"a link from another disk onto the share", ShareMount(one, "0:995") + ShareMount(two, "0:995"), link},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListingMountTableHook = [table = c.table] { return table; };
        QObject context;
        std::vector<std::unique_ptr<FolderLister>> listers;
        std::vector<int> answered(7, 0);
        for (int i = 0; i < 7; ++i)
            listers.push_back(std::make_unique<FolderLister>(&context, [&answered, i](const ListingAnswer&) {
                ++answered[size_t(i)];
            }));
        testsupport::StallFolder(one.toStdString());
        testsupport::AlsoStallFolder(two.toStdString());
        // Asked by the first name as often as the bound allows, then by the second.
        for (int i = 0; i < 6; ++i)
            listers[size_t(i)]->List((i < 3 ? one : c.second) + QStringLiteral("/f%1").arg(i % 3), {});
        EXPECT_TRUE(WaitFor([] { return testsupport::WaitingLooks() >= kListingJobsPerFileSystem; }));
        WaitFor([] { return testsupport::WaitingLooks() > kListingJobsPerFileSystem; }, 300);
        EXPECT_EQ(testsupport::WaitingLooks(), kListingJobsPerFileSystem) << "looks held by the one stalled share";
        EXPECT_EQ(ListingJobsRunning(), kListingJobsPerFileSystem);
        // Another disk lists beside it.
        EXPECT_NE(listers[6]->List(local, {}), FolderLister::Start::Failed);
        EXPECT_TRUE(WaitFor([&] {
            QCoreApplication::processEvents();
            return answered[6] > 0;
        }, 10000)) << "a local folder listed beside the stall";
        testsupport::ReleaseStalledFolder();
        EXPECT_TRUE(WaitFor([] { return ListingJobsRunning() == 0; }));
        WaitForWorkers();
        listers.clear();
        testsupport::StallFolder({});
    }
    ListingMountTableHook = nullptr;
}
