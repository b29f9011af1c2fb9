// Every reader of a file the user names, or of a folder the user chose, given a
// named pipe at its path: it answers at once (no thread waits in an open for a
// writer that never comes), and a reader that has words for a refusal says
// what stands there, naming it. The same readers given a 10 GB sparse file, a
// device (a link to /dev/zero) and a file growing while it is read, with and
// without a memory limit: each answers within its bound, the program alive and
// its project as it was, and a reader with words names the file (and, for a
// large file, its size).
#include "coverage/studies/bestsites.h"
#include "commands/jobclaim.h"
#include "commands/jobrunner.h"
#include "coverage/plots/coveragetarget.h"
#include "coverage/studies/coveragedata.h"
#include "coverage/studies/covfile.h"
#include "editors/nets/radiosys.h"
#include "editors/units/stationfiles.h"
#include "editors/units/ui/frmunitex.h"
#include "engine/tiles_common.h"
#include "imagery/adrg.h"
#include "imagery/cadrg.h"
#include "imagery/preferences.h"
#include "live/feedstate.h"
#include "network/netmodel.h"
#include "network/netproject.h"
#include "picture/bitmaps.h"
#include "picture/picturebox.h"
#include "picture/picvalues.h"
#include "picture/signalgrid.h"
#include "radio/antenna.h"
#include "radio/settings_vars.h"
#include "platform/numbertext.h"
#include "platform/promptsink.h"
#include "platform/readbounds.h"
#include "runtime/dialogs.h"
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "runtime/unzip.h"
#include "terrain/citylist.h"
#include "terrain/extract.h"
#include "terrain/landcover.h"
#include "terrain/mapmodel.h"
#include "terrain/palette.h"
#include "terrain/settings_vars.h"
#include "testing/addressspace.h"
#include "testing/testsupport.h"
#include "tools/objectfile.h"
#include "updater/sitefiles.h"
#include "viewer/pathfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// How long a reader may take before it counts as waiting on the pipe (a reader
// that does not wait answers within milliseconds; this is only the watchdog's
// limit, never a measure of speed).
constexpr auto kPatience = 10s;

// The threads of this process that are in an open call now.
int ThreadsInOpen()
{
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(t) + QStringLiteral("/syscall"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        bool ok = false;
        const long call = QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 0).toLong(&ok);
        if (!ok)
            continue;
#ifdef SYS_open
        if (call == SYS_open)
            ++n;
#endif
        if (call == SYS_openat)
            ++n;
    }
    return n;
}

// Runs read here while a watchdog waits for it. A reader still busy when the
// watchdog's patience ends is let go (the pipe is opened at both ends, so that
// an open waiting for a writer or for a reader goes on) and counted as one
// that waited.
struct WatchedRead {
    bool waited = false;
    QString said;
};

WatchedRead ReadWatched(const QString& fifo, const std::function<QString()>& read)
{
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::atomic<bool> waited{false};
    int heldRead = -1;
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        if (cv.wait_for(lock, kPatience, [&] { return done; }))
            return;
        waited = true;
        const QByteArray name = QFile::encodeName(fifo);
        heldRead = ::open(name.constData(), O_RDONLY | O_NONBLOCK);   // a writer's open goes on
        const int w = ::open(name.constData(), O_WRONLY | O_NONBLOCK);  // a reader's open goes on
        if (w >= 0)
            ::close(w);
    });
    WatchedRead r;
    // A reader that throws (a file taken whole runs out of memory) fails its row
    // by name; the table goes on with the next.
    try {
        r.said = read();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "the reader threw: " << e.what();
    } catch (...) {
        ADD_FAILURE() << "the reader threw";
    }
    {
        std::lock_guard lock(m);
        done = true;
    }
    cv.notify_all();
    watchdog.join();
    if (heldRead >= 0)
        ::close(heldRead);
    r.waited = waited;
    return r;
}

QString PromptsSaid()
{
    QStringList texts;
    for (const PromptRequest& p : AskedPrompts())
        texts << p.text;
    return texts.join(QStringLiteral("\n"));
}

struct ReaderCase {
    const char* reader;
    QString name;                                           // the pipe's name in its folder
    std::function<QString(const QString& fifo)> read;       // what the reader said
    bool saysWhatItIs;   // its words name the pipe and say it is one
    bool saysSize = false;   // its words for a large file give its size
    bool writes = false;     // a writer (an export): given a named pipe only
};

// A reader with no words for a refusal: check looks at its answer, and it says nothing.
ReaderCase Quiet(const char* reader, const QString& name, std::function<void(const QString& fifo)> check)
{
    return {reader, name, [check = std::move(check)](const QString& p) {
                check(p);
                return QString();
            },
            false};
}

// What stands at a reader's path.
enum class Given { Pipe, Sparse10G, DeviceLink, Growing };

constexpr qint64 kSparseSize = qint64(10) << 30;

// What the table gives its readers now: a reader that takes pieces at places of
// a large file (a grid, an engine tile) may find them there; a pipe never.
Given gGiven = Given::Pipe;

// The project as the tests look at it: a reader must leave it as it was.
QString ProjectPrint()
{
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(NetFileName)
        .arg(Nets.Upper())
        .arg(Units.Upper())
        .arg(RadioSystems.Upper())
        .arg(NetModified);
}

// A sparse file (no disk taken) that a thread of its own grows while it is
// read: made at size bytes, then, once let go, from `from` 64 MB more a step
// with a pause before each (the pause is the growth's pace, the scenario
// itself), until most bytes or until it is taken apart, which stops its thread.
class GrowingFile {
public:
    GrowingFile(const QString& path, off_t size, off_t from, off_t most, std::chrono::milliseconds pause)
    {
        fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(fd_, 0);
        if (fd_ < 0)
            return;
        EXPECT_EQ(::ftruncate(fd_, size), 0);
        thread_ = std::thread([this, from, most, pause] { Grow(from, most, pause); });
    }
    ~GrowingFile()
    {
        {
            std::lock_guard hold(lock_);
            stop_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    GrowingFile(const GrowingFile&) = delete;
    GrowingFile& operator=(const GrowingFile&) = delete;

    void Go()
    {
        {
            std::lock_guard hold(lock_);
            go_ = true;
        }
        changed_.notify_all();
    }
    // Waits until the file has grown past size (a bound only reached when it
    // stopped growing before): whether it did.
    bool WaitUntilPast(off_t size)
    {
        std::unique_lock hold(lock_);
        changed_.wait_for(hold, 60s, [&] { return size_ >= size || ended_; });
        return size_ >= size;
    }

private:
    void Grow(off_t from, off_t most, std::chrono::milliseconds pause)
    {
        std::unique_lock hold(lock_);
        changed_.wait(hold, [this] { return go_ || stop_; });
        for (off_t size = from; !stop_ && size < most;) {
            // Woken early only to stop.
            if (changed_.wait_for(hold, pause, [this] { return stop_; }))
                break;
            size += off_t(64) << 20;
            if (::ftruncate(fd_, size) != 0)
                break;
            size_ = size;
            changed_.notify_all();
        }
        ended_ = true;
        changed_.notify_all();
    }

    int fd_ = -1;
    std::mutex lock_;
    std::condition_variable changed_;
    bool go_ = false;
    bool stop_ = false;
    bool ended_ = false;
    off_t size_ = 0;
    std::thread thread_;
};

// A file growing while it is read: from 1 MB, 64 MB more every few milliseconds,
// until stopped or at 64 GB. The reader starts once it has passed every
// reader's bound, and it grows on while read.
std::unique_ptr<GrowingFile> GrowingPastEveryBound(const QString& path)
{
    auto file = std::make_unique<GrowingFile>(path, off_t(1) << 20, off_t(1) << 20, off_t(64) << 30, 2ms);
    file->Go();
    EXPECT_TRUE(file->WaitUntilPast(off_t(3) << 30)) << "the file stopped growing before every bound";
    return file;
}

// Makes what is given at path; for a growing file, the file that grows it (held
// by the caller).
std::unique_ptr<GrowingFile> Make(Given given, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    switch (given) {
    case Given::Pipe: EXPECT_EQ(::mkfifo(name.constData(), 0600), 0); break;
    case Given::Sparse10G: {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, kSparseSize), 0);
        ::close(fd);
        break;
    }
    case Given::DeviceLink: EXPECT_EQ(::symlink("/dev/zero", name.constData()), 0); break;
    case Given::Growing: return GrowingPastEveryBound(path);
    }
    return nullptr;
}

const char* GivenName(Given given)
{
    switch (given) {
    case Given::Pipe: return "a named pipe";
    case Given::Sparse10G: return "a 10 GB sparse file";
    case Given::DeviceLink: return "a link to /dev/zero";
    case Given::Growing: return "a file growing while read";
    }
    return "";
}

// A CSV project set whose main file is whole and includes member.
QString SetIncluding(const QString& member)
{
    const QString main = QFileInfo(member).absolutePath() + QStringLiteral("/main.csv");
    const QString text = QStringLiteral("\"t\"\r\n\"$Version\"\r\n\"4000\"\r\n\",\"\r\n\"$Net\"\r\n\"h\"\r\n"
                                        "\"1\",\"1\",\"1\"\r\n\"h\"\r\n\"$Include\"\r\n\"")
                         + member + QStringLiteral("\"\r\n");
    EXPECT_TRUE(testsupport::writeBytes(main, text.toUtf8()));
    return main;
}

// Every reader of the table given what stands at its path: each answers within
// the watchdog's patience, and its words (where it has some) name the file.
void RunReaderTable(Given given);

}  // namespace

namespace {

// Runs test (a case of this program) in a child under a memory limit: 3 GB
// more than the child maps when the case starts (the case sets it, seeing
// OVX_READERS_MEMORY_LIMIT_MB). A reader that took a 10 GB (or an endless)
// file whole fails there, and ends the child, instead of taking the machine's
// memory.
void ExpectPassesInAChildUnderAMemoryLimit(const QString& test)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OVX_READERS_MEMORY_LIMIT_MB"), QStringLiteral("3072"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(child.waitForFinished(600000)) << "the child did not end";
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.right(4000).toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.right(4000).toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.right(4000).toStdString();
}

// In the child: the memory limit, over what the process maps now.
bool LimitedAsTheChild()
{
    const QByteArray extra = qgetenv("OVX_READERS_MEMORY_LIMIT_MB");
    if (extra.isEmpty())
        return false;
    EXPECT_TRUE(testsupport::LimitAddressSpaceTo(std::size_t(extra.toLongLong()) << 20));
    return true;
}

}  // namespace

TEST(NamedPipeReaders, EveryReaderAnswersAtOnceAndNamesThePipe)
{
    RunReaderTable(Given::Pipe);
}

// A large, endless or growing file at a reader's path: refused within the
// reader's bound, by name, never read whole nor the program ended. Under a
// memory limit (a child of this test sets its own address-space limit) every
// reader answers as without one.
TEST(NamedPipeReaders, EveryReaderRefusesALargeFileADeviceAndAGrowingFileByName)
{
    if (!qgetenv("OVX_READERS_MEMORY_LIMIT_MB").isEmpty()) {
        // The limit is taken over what the process maps already: what a reader
        // may still take is that much, far below a 10 GB file.
        OVX_SKIP_UNDER_ASAN();
        ASSERT_TRUE(LimitedAsTheChild());
    }
    for (Given given : {Given::Sparse10G, Given::DeviceLink, Given::Growing}) {
        SCOPED_TRACE(GivenName(given));
        RunReaderTable(given);
    }
}

TEST(NamedPipeReaders, UnderAMemoryLimitEveryReaderAnswersAsWithout)
{
    if (!qgetenv("OVX_READERS_MEMORY_LIMIT_MB").isEmpty())
        GTEST_SKIP() << "the child itself";
    OVX_SKIP_UNDER_ASAN();
    ExpectPassesInAChildUnderAMemoryLimit(
        QStringLiteral("NamedPipeReaders.EveryReaderRefusesALargeFileADeviceAndAGrowingFileByName"));
}

namespace {

void RunReaderTable(Given given)
{
    gGiven = given;
    std::signal(SIGPIPE, SIG_IGN);   // a writer let go by the watchdog writes into the pipe
    OperationProgress.ProgressTotal = 1;
    const int16_t runLevel = RunLevel;
    RunLevel = 1;
    const QString landCover = LandCoverFile;
    // Both export formats take the one routine and answer alike.
    const auto exportRefused = [](const QString& p) {
        QString error;
        EXPECT_EQ(stations::ExportStations(p, {}, &error), stations::ExportResult::NotPlain);
        return error;
    };

    // The project, its CSV set and a member it includes load by the one command.
    const auto loadProject = [](const QString& p) {
        ClearPrompts();
        LoadNetFile(p);
        return PromptsSaid();
    };

    // Both object file formats take the one routine and answer alike.
    const auto objectsRefused = [](const QString& p) {
        const objects::LoadOutcome out = objects::LoadObjectFile(p, {});
        if (gGiven != Given::Growing)   // may be read whole before it grows past its bound
            EXPECT_FALSE(out.ok);
        return out.message;
    };

    const ReaderCase cases[] = {
        {"station import (TXT)", "s.txt",
         [](const QString& p) {
             QString notPlain;
             EXPECT_FALSE(stations::ReadStationFile(p, nullptr, &notPlain).has_value());
             return notPlain;
         },
         true, true},
        {"station import (KML)", "s.kml",
         [](const QString& p) {
             QString notPlain;
             EXPECT_FALSE(stations::ReadKmlFile(p, nullptr, &notPlain).has_value());
             return notPlain;
         },
         true, true},
        {"station export (TXT)", "e.txt", exportRefused, true, false, true},
        {"station export (DAT)", "e.dat", exportRefused, true, false, true},
        {"SRTM tile, the look before reading", "N45W074.hgt",
         [](const QString& p) {
             SrtmDamagedTiles.clear();
             EXPECT_FALSE(IsWholeHgtFile(p));
             const QString said = SrtmDamagedTiles.join(QLatin1Char('\n'));
             SrtmDamagedTiles.clear();
             return said;
         },
         false},
        Quiet("SRTM tile, the read", "N46W074.hgt",
              [](const QString& p) { ReadHgtIntoGrid(p, 0, 0, 1, 1, false, false); }),
        Quiet("zipped tile (an archive)", "N47W074.hgt.zip",
              [](const QString& p) {
                  UnzipFault fault = UnzipFault::None;
                  EXPECT_TRUE(UnzipMemberNames(p, &fault).isEmpty());
                  EXPECT_NE(fault, UnzipFault::None);
              }),
        Quiet("elevation tile of the engine (DTED, GTOPO30, ADRG image)", "e045.dt1",
              [](const QString& p) {
                  const QByteArray name = QFile::encodeName(p);
                  const bool opened = tiles::TileFile(name.constData()).open();
                  if (gGiven == Given::Pipe || gGiven == Given::DeviceLink)
                      EXPECT_FALSE(opened);
              }),
        {"object file (PLT)", "o.plt", objectsRefused, true, true},
        {"object file (KML)", "o.kml", objectsRefused, true, true},
        Quiet("ADRG chart header", "transh01.thf",
              [](const QString& p) { EXPECT_TRUE(ReadAdrgHeader(QFileInfo(p).absolutePath()).isEmpty()); }),
        Quiet("CADRG frame", "frame.gn1",
              [](const QString& p) {
                  PixelArray frame;
                  EXPECT_FALSE(ReadCadrgFrame(p, 45, -74, 46, -73, frame));
              }),
        Quiet("land-cover grid", "cover.img",
              [](const QString& p) {
                  LandCoverFile = p;
                  Grid2D<int32_t> colours;
                  const bool read = ReadLandCoverBlock(colours, 45, -74);
                  if (gGiven == Given::Pipe || gGiven == Given::DeviceLink)
                      EXPECT_FALSE(read);
              }),
        Quiet("merge tile's size", "tile.png", [](const QString& p) { EXPECT_FALSE(PictureFileSize(p).isValid()); }),
        {"signal layer", "picture.sig",
         [](const QString& p) {
             SignalGridRecord info;
             SignalGrid grid;
             QString damage;
             EXPECT_FALSE(LoadSignalGrid(p, info, grid, 100, 100, &damage));
             return damage;
         },
         true},
        Quiet("colour scale", "scale.col", [](const QString& p) { EXPECT_FALSE(ReadColorFile(p, 1)); }),
        Quiet("city list", "cities.dat", [](const QString& p) { EXPECT_TRUE(ReadCityList(p).isEmpty()); }),
        Quiet("coverage file", "c.cov", [](const QString& p) { EXPECT_FALSE(LoadCovFile(p).opened); }),
        Quiet("route log of the best sites", "r.plt",
              [](const QString& p) {
                  std::vector<RoutePoint> points;
                  bool useElevation = true;
                  ReadRoutePoints(p, points, useElevation);
                  EXPECT_TRUE(points.empty());
              }),
        Quiet("GPS track replay", "track.log",
              [](const QString& p) {
                  std::unique_ptr<ReplayLog> log(OpenReplayLogFile(p));
                  // A log of any length opens (read as it grows, a line at a
                  // time); a file of zeros ends at its first line.
                  if (gGiven == Given::Pipe || gGiven == Given::DeviceLink) {
                      EXPECT_EQ(log, nullptr);
                  } else if (log) {
                      EXPECT_EQ(log->readLine().size(), readbound::kGpsLogLine);
                      EXPECT_TRUE(log->atEnd());
                  }
              }),
        Quiet("internet mirrors", "internet.dat", [](const QString& p) { ReadInternetMirrors(p); }),
        {"radio systems library", "radiosys.dat",
         [](const QString& p) {
             QString unread;
             const bool none = radiosys::ReadLines(p, &unread).isEmpty();
             if (gGiven != Given::Growing)   // may be read whole before it grows past its bound
                 EXPECT_TRUE(none);
             return unread;
         },
         true, true},
        Quiet("settings file", "ovx.ini",
              [](const QString& p) {
                  const QString before = SettingsFilePath;
                  SettingsFilePath = p;
                  EXPECT_EQ(GetIniSetting(QStringLiteral("UnitFile"), QStringLiteral("none")), QStringLiteral("none"));
                  SettingsFilePath = before;
              }),
        {"map file", "m.map",
         [](const QString& p) {
             ClearPrompts();
             EXPECT_FALSE(OpenMapFile(p));
             return PromptsSaid();
         },
         true},
        {"path profile of the viewer", "p.txt",
         [](const QString& p) {
             ClearPrompts();
             ViewerPath path;
             ReadPathFile(p, path);
             return PromptsSaid();
         },
         true},
        {"project file", "p.net", loadProject, true, true},
        {"CSV project set", "p.csv", loadProject, true, true},
        {"member of a CSV project set ($Include)", "member.csv",
         [&](const QString& p) { return loadProject(SetIncluding(p)); }, true, true},
        {"settings store, a save over a file it cannot read", "ovx.ini",
         [](const QString& p) {
             if (!QFileInfo(p).isFile())
                 return QString();   // the settings file row reads a pipe or a device
             const QString before = SettingsFilePath;
             SettingsFilePath = p;
             const QString said =
                 SaveIniSetting(QStringLiteral("UnitFile"), QStringLiteral("x")) ? QString() : SettingsWriteError();
             SettingsFilePath = before;
             return said;
         },
         false, true},
        {"job file", "job.txt",
         [](const QString& p) {
             JobSteps steps;
             const JobRunResult r = RunJobLines(p, steps);
             return JobEndMessage(p, r, nullptr);
         },
         true, true},
        {"coverage data file", "CoverageData.txt",
         [](const QString& p) {
             // Read off the interface thread: refused in words that name it,
             // nothing drawn and no keep question asked.
             PictureBox box;
             box.Resize(64, 64);
             box.BackColor = 0xFFFFFF;
             box.Cls();
             const QImage blank = box.Image.copy();
             PicValues values;
             values.Pictype = 1;
             values.lon1 = values.lon4 = 30;
             values.lon2 = values.lon3 = 31;
             values.lat1 = values.lat2 = 51;
             values.lat3 = values.lat4 = 50;
             values.Mapmode = 1;
             CoverageTarget t;
             t.box = &box;
             t.values = &values;
             int asked = 0;
             t.commit = [&asked](const QString&) { return ++asked, false; };
             ClearPrompts();
             LoadCoverageData(p, t);
             RunLevel = 1;
             EXPECT_EQ(asked, 0) << "a keep question for nothing drawn";
             EXPECT_EQ(box.Image, blank);
             const QString said = PromptsSaid();
             EXPECT_FALSE(said.isEmpty());
             return said;
         },
         true},
        Quiet("clutter table", "landheight.dat",
              [](const QString& p) {
                  const QString before = LandHeightFile;
                  GetClutterHeight(-1);
                  const double builtIn = GetClutterHeight(5);
                  LandHeightFile = p;
                  GetClutterHeight(-2);   // the built-in values stay
                  EXPECT_EQ(GetClutterHeight(5), builtIn);
                  LandHeightFile = before;
                  GetClutterHeight(-1);
              }),
        Quiet("updater's version file", "version.html",
              [](const QString& p) { EXPECT_TRUE(ReadVersionDigits(p).isEmpty()); }),
        Quiet("updater's digest", "ovx1234ukr.zip.sha256",
              [](const QString& p) { EXPECT_TRUE(ReadDigestFile(p, QStringLiteral("ovx1234ukr.zip")).isEmpty()); }),
        Quiet("antenna pattern", "a.ant",
              [](const QString& p) {
                  const QString folder = AntennaFolder;
                  AntennaFolder = QFileInfo(p).absolutePath() + QLatin1Char('/');
                  ResetAntennaPatternCache();
                  const int16_t slot = LoadAntennaPattern(QStringLiteral("a.ant"));
                  EXPECT_EQ(HorizontalGainAt(90, slot), 0);   // the isotropic antenna
                  AntennaFolder = folder;
              }),
    };
    for (const ReaderCase& c : cases) {
        if (c.writes && given != Given::Pipe)
            continue;
        SCOPED_TRACE(c.reader);
        const QString dir = testsupport::scratchDir();
        const QString fifo = dir + QLatin1Char('/') + c.name;
        const std::unique_ptr<GrowingFile> grower = Make(given, fifo);
        const QString before = ProjectPrint();
        const WatchedRead r = ReadWatched(fifo, [&] { return c.read(fifo); });
        EXPECT_FALSE(r.waited) << "the reader did not answer in time";
        // A file still small when it is read is read as what it then holds (a
        // project file of zeros is an empty project of the oldest layout): of a
        // growing file only the answer in time is asked.
        if (given == Given::Growing) {
            EXPECT_EQ(ThreadsInOpen(), 0);
            ClearPrompts();
            continue;
        }
        EXPECT_EQ(ProjectPrint(), before) << "the project changed";
        const unsigned mode = given == Given::Pipe ? S_IFIFO : S_IFCHR;
        if (c.saysWhatItIs && (given == Given::Pipe || given == Given::DeviceLink) && !c.writes) {
            EXPECT_TRUE(r.said.contains(fifo)) << r.said.toStdString();
            EXPECT_TRUE(r.said.contains(NotPlainFileReason(mode))) << r.said.toStdString();
        } else if (c.saysWhatItIs && given == Given::Pipe) {
            EXPECT_TRUE(r.said.contains(fifo)) << r.said.toStdString();
            EXPECT_TRUE(r.said.contains(NotPlainFileReason(mode))) << r.said.toStdString();
        } else if (c.saysSize && given == Given::Sparse10G) {
            EXPECT_TRUE(r.said.contains(fifo)) << r.said.toStdString();
            // The size as the user reads numbers: grouped as the locale groups them.
            EXPECT_TRUE(r.said.contains(GroupedNumber(kSparseSize))) << r.said.toStdString();
        } else if (!r.said.isEmpty()) {
            EXPECT_TRUE(r.said.contains(fifo)) << r.said.toStdString();
        }
        EXPECT_EQ(ThreadsInOpen(), 0);
        ClearPrompts();
    }
    ClearPrompts();
    LandCoverFile = landCover;
    RunLevel = runLevel;
}

}  // namespace

namespace {

// The bytes this thread has read so far (rchar of its io record); -1 when the
// system does not tell.
qint64 ThreadBytesRead()
{
    QFile io(QStringLiteral("/proc/thread-self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// What a reader that weighs its file before reading it may meet.
enum class Weighed {
    ReadsOnPastItsSize,   // a file whose size says 0 and that reads on without end (this process's page map)
    GrowsWhileRead,       // just under the bound when weighed, then growing 64 MB at a time
};

// A file of just under bound bytes that starts growing a millisecond after Go():
// 64 MB a step, to 512 MB at most.
std::unique_ptr<GrowingFile> GrowingOnceLetGo(const QString& path, qint64 bound)
{
    return std::make_unique<GrowingFile>(path, off_t(bound - 4096), off_t(bound), off_t(512) << 20, 1ms);
}

}  // namespace

// A reader that weighs its file and then reads it takes no more than its bound
// (and the one piece that finds the file past it), whatever the file holds
// beyond the size it was weighed at: measured by the bytes the reading thread
// read. In a child under a memory limit: a reader that read on would take an
// endless file until memory ran out.
TEST(NamedPipeReaders, AReaderThatWeighsAFileReadsNoFurtherThanItsBound)
{
    OVX_SKIP_UNDER_ASAN();
    if (!LimitedAsTheChild()) {
        ExpectPassesInAChildUnderAMemoryLimit(
            QStringLiteral("NamedPipeReaders.AReaderThatWeighsAFileReadsNoFurtherThanItsBound"));
        return;
    }
    const QString endless = QStringLiteral("/proc/self/pagemap");
    struct Row {
        const char* reader;
        const char* name;
        qint64 bound;
        std::function<void(const QString& path)> read;
    };
    const Row rows[] = {
        {"ADRG chart header", "transh01.thf", readbound::kAdrgHeader,
         [](const QString& p) { EXPECT_TRUE(ReadAdrgHeader(QFileInfo(p).absolutePath()).isEmpty()); }},
        {"BIL header", "grid.hdr", readbound::kTileHeader,
         [](const QString& p) {
             const QString grid = QFileInfo(p).absolutePath() + QStringLiteral("/grid.bil");
             EXPECT_TRUE(testsupport::writeBytes(grid, QByteArray(8, '\0')));
             EXPECT_FALSE(ReadBilFile(grid).isEmpty());
         }},
        {"job log's claim", "out.log", 64 * readbound::kKiB,   // the job log's bound
         [](const QString& p) { EXPECT_LE(ReadJobLogClaim(p).bytes.size(), 64 * readbound::kKiB); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reader);
        for (const Weighed given : {Weighed::ReadsOnPastItsSize, Weighed::GrowsWhileRead}) {
            SCOPED_TRACE(given == Weighed::GrowsWhileRead ? "growing while read" : "holding more than its size");
            const QString path = testsupport::scratchDir() + QLatin1Char('/') + QString::fromLatin1(row.name);
            std::unique_ptr<GrowingFile> grower;
            if (given == Weighed::ReadsOnPastItsSize) {
                if (!QFileInfo(endless).isReadable())
                    continue;
                ASSERT_EQ(::symlink(QFile::encodeName(endless).constData(), QFile::encodeName(path).constData()), 0);
            } else {
                grower = GrowingOnceLetGo(path, row.bound);
            }
            const qint64 before = ThreadBytesRead();
            if (before < 0)
                GTEST_SKIP() << "the system does not tell a thread's bytes read";
            if (grower)
                grower->Go();
            row.read(path);
            const qint64 read = ThreadBytesRead() - before;
            grower.reset();
            EXPECT_LE(read, row.bound + readbound::kMiB + 64 * readbound::kKiB);
        }
    }
    ClearPrompts();
}

// The import window reads the remembered file as it opens: a named pipe there
// is said by name, and the window opens and answers.
TEST(NamedPipeReaders, TheStationImportWindowOpensBesideAPipeAndAnswers)
{
    std::signal(SIGPIPE, SIG_IGN);
    const QString fifo = testsupport::scratchDir() + QStringLiteral("/stations.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString remembered = GetIniSetting(QStringLiteral("UnitFile"), QString());
    SaveIniSetting(QStringLiteral("UnitFile"), fifo);
    ClearPrompts();
    std::unique_ptr<frmUnitEx> window;
    const WatchedRead r = ReadWatched(fifo, [&] {
        window = std::make_unique<frmUnitEx>();
        return PromptsSaid();
    });
    EXPECT_FALSE(r.waited) << "the window waited in an open of the pipe";
    EXPECT_TRUE(r.said.contains(NotPlainFileText(fifo, S_IFIFO))) << r.said.toStdString();
    window->show();
    bool answered = false;
    QTimer::singleShot(0, window.get(), [&answered] { answered = true; });
    EXPECT_TRUE(QTest::qWaitFor([&answered] { return answered; }, 30000));
    EXPECT_TRUE(window->Label2->text().contains(QStringLiteral("stations.txt"))) << window->Label2->text().toStdString();
    EXPECT_EQ(ThreadsInOpen(), 0);
    window.reset();
    SaveIniSetting(QStringLiteral("UnitFile"), remembered);
    ClearPrompts();
}
