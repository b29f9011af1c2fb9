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
#include <random>

#include <unistd.h>

namespace {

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
    // Two shares of one name told apart by the folder above them.
    titles.clear();
    for (const Place& p : PlacesFor(QStringLiteral("/home/u"), QString(),
                                    {QStringLiteral("/mnt/a/share"), QStringLiteral("/mnt/b/share"),
                                     QStringLiteral("/data/maps")}))
        titles << p.title;
    EXPECT_EQ(titles, QStringList({"Домашня тека", "share (/mnt/a)", "share (/mnt/b)", "maps"}));
}

// The file system of a folder, from the mount table alone: the longest mount
// point holding it by whole names, the table's escapes undone.
TEST(FileListing, TheFileSystemOfAFolderFromTheMountTable)
{
    const QByteArray table = "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
                             "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
                             "40 27 0:40 / /mnt/share rw - nfs srv:/x rw\n"
                             "41 40 0:41 / /mnt/share/deep rw - nfs srv:/y rw\n"
                             "42 27 0:42 / /mnt/My\\040Maps rw - cifs //srv/m rw\n";
    const QStringList points = MountPointsOf(table);
    EXPECT_EQ(points, QStringList({"/proc", "/", "/mnt/share", "/mnt/share/deep", "/mnt/My Maps"}));
    const struct Case {
        const char* folder;
        const char* fileSystem;
    } cases[] = {
        {"/home/u/maps", "/"},          {"/mnt/share", "/mnt/share"}, {"/mnt/share/a/b", "/mnt/share"},
        {"/mnt/sharex", "/"},           {"/mnt/share/deep/n", "/mnt/share/deep"},
        {"/mnt/My Maps/x", "/mnt/My Maps"}, {"/", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileSystemOf(QString::fromUtf8(c.folder), points), QString::fromUtf8(c.fileSystem)) << c.folder;
    // The process's own table knows its root and /proc.
    EXPECT_EQ(FileSystemOf(QStringLiteral("/proc/self")), QStringLiteral("/proc"));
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
    ListingMountPointsHook = [share] { return QStringList{share}; };   // the share a file system of its own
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
    ListingMountPointsHook = nullptr;
}
