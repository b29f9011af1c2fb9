// Every reader of a file the user names, or of a folder the user chose, given a
// named pipe at its path: it answers at once (no thread waits in an open for a
// writer that never comes), and a reader that has words for a refusal says
// what stands there, naming it.
#include "coverage/studies/bestsites.h"
#include "coverage/studies/covfile.h"
#include "editors/nets/radiosys.h"
#include "editors/units/stationfiles.h"
#include "editors/units/ui/frmunitex.h"
#include "engine/tiles_common.h"
#include "imagery/adrg.h"
#include "imagery/cadrg.h"
#include "imagery/preferences.h"
#include "live/feedstate.h"
#include "picture/bitmaps.h"
#include "picture/signalgrid.h"
#include "platform/promptsink.h"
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
#include "testing/testsupport.h"
#include "tools/objectfile.h"
#include "viewer/pathfile.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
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
    r.said = read();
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

}  // namespace

TEST(NamedPipeReaders, EveryReaderAnswersAtOnceAndNamesThePipe)
{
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

    // Both object file formats take the one routine and answer alike.
    const auto objectsRefused = [](const QString& p) {
        const objects::LoadOutcome out = objects::LoadObjectFile(p, {});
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
         true},
        {"station import (KML)", "s.kml",
         [](const QString& p) {
             QString notPlain;
             EXPECT_FALSE(stations::ReadKmlFile(p, nullptr, &notPlain).has_value());
             return notPlain;
         },
         true},
        {"station export (TXT)", "e.txt", exportRefused, true},
        {"station export (DAT)", "e.dat", exportRefused, true},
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
                  EXPECT_FALSE(tiles::TileFile(name.constData()).open());
              }),
        {"object file (PLT)", "o.plt", objectsRefused, true},
        {"object file (KML)", "o.kml", objectsRefused, true},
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
                  EXPECT_FALSE(ReadLandCoverBlock(colours, 45, -74));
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
                  EXPECT_EQ(log, nullptr);
              }),
        Quiet("internet mirrors", "internet.dat", [](const QString& p) { ReadInternetMirrors(p); }),
        Quiet("radio systems library", "radiosys.dat",
              [](const QString& p) { EXPECT_TRUE(radiosys::ReadLines(p).isEmpty()); }),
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
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.reader);
        const QString dir = testsupport::scratchDir();
        const QString fifo = dir + QLatin1Char('/') + c.name;
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const WatchedRead r = ReadWatched(fifo, [&] { return c.read(fifo); });
        EXPECT_FALSE(r.waited) << "the reader waited in an open of the pipe";
        if (c.saysWhatItIs) {
            EXPECT_TRUE(r.said.contains(fifo)) << r.said.toStdString();
            EXPECT_TRUE(r.said.contains(NotPlainFileReason(S_IFIFO))) << r.said.toStdString();
        } else if (!r.said.isEmpty()) {
            EXPECT_TRUE(r.said.contains(fifo)) << r.said.toStdString();
        }
        EXPECT_EQ(ThreadsInOpen(), 0);
    }
    ClearPrompts();
    LandCoverFile = landCover;
    RunLevel = runLevel;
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
    QTest::qWait(50);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(window->Label2->text().contains(QStringLiteral("stations.txt"))) << window->Label2->text().toStdString();
    EXPECT_EQ(ThreadsInOpen(), 0);
    window.reset();
    SaveIniSetting(QStringLiteral("UnitFile"), remembered);
    ClearPrompts();
}
