// New project, default map size, and the load and save operations around the file format.
#include "netstubs.h"
#include "network/csvset.h"
#include "runtime/dialogs.h"
#include "runtime/interfacealive.h"
#include "runtime/uitext/uitext.h"
#include "platform/memorylimit.h"
#include "testing/addressspace.h"
#include "testing/fulldisk.h"
#include "testing/memorygroup.h"
#include "testing/stalledfiles.h"
#include "stalledwatch.h"
#include "platform/memoryfigures.h"

#include <QFile>
#include <QtEndian>
#include <QFileInfo>

#include <cstring>
#include <map>
#include <optional>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QTemporaryDir>

class NewProjectTest : public NetServicesTest {
protected:
    void SetUp() override
    {
        NetServicesTest::SetUp();
        ProjectFolder.clear();
        ProjectCounter = 0;
        HomePosition = {45.5f, -73.5f, 50};
    }
};

TEST_F(NewProjectTest, StartUpProject)
{
    LandCoverMode = false;
    InitNetData(2, 3, 4);
    NetLineStyle = {1, 2, 3};
    PropParams.PropagationMode = 2;
    NetModified = true;
    NewProject(false);

    EXPECT_EQ(ElevationGrid.nx(), 514);
    EXPECT_EQ(ElevationGrid.ny(), 514);
    EXPECT_EQ(Units.Upper(), 50);
    EXPECT_EQ(Nets.Upper(), 25);
    EXPECT_EQ(RadioSystems.Upper(), 25);
    EXPECT_EQ(NetFileName, QStringLiteral("default.net"));
    EXPECT_EQ(MapFileName, QStringLiteral("default.map"));
    EXPECT_EQ(CoverageTextName, QStringLiteral("default.txt"));
    EXPECT_EQ(CoverageFileName, QStringLiteral("default.cov"));
    EXPECT_FLOAT_EQ(MapRecord.con, 30);
    EXPECT_FLOAT_EQ(MapRecord.bri, 70);
    EXPECT_FLOAT_EQ(MapRecord.light, 335);
    EXPECT_EQ(MapRecord.Mapmode, 5);
    EXPECT_FLOAT_EQ(MapRecord.lon, -73.5f);
    EXPECT_FLOAT_EQ(MapRecord.lat, 45.5f);
    EXPECT_FLOAT_EQ(MapRecord.size, 50);
    EXPECT_EQ(NetLineStyle, (std::array<uint8_t, 3>{175, 181, 129}));
    EXPECT_EQ(PropParams.PropagationMode, 0);
    EXPECT_EQ(PlotUnits.unitA, 1);
    EXPECT_EQ(PlotUnits.unitB, 2);
    EXPECT_EQ(PlotUnits.net, 1);
    EXPECT_EQ(CurrentNet, 1);
    EXPECT_FALSE(NetModified);
    EXPECT_EQ(CombSize, 5);
    EXPECT_EQ(CoverageSettings.AreaColor, 0x00FFFF);
    EXPECT_EQ(CombineColor, 0x00FFFF);
    const std::array<std::array<float, 2>, 4> ranges = {{{1, 40}, {-107, -67}, {1, 100}, {50, 200}}};
    EXPECT_EQ(CombineLevelRange, ranges);
    EXPECT_TRUE(VisualTargetGround);
    EXPECT_FLOAT_EQ(VisualAngleMin, -89);
    EXPECT_FLOAT_EQ(VisualAngleMax, 89);
    EXPECT_FLOAT_EQ(CoverageSettings.MinDistance, 0.01f);
    EXPECT_FLOAT_EQ(CoverageSettings.ThresholdLevel, -107);
    EXPECT_EQ(LandCoverGrid.size(), 1u);
    EXPECT_TRUE(recent.isEmpty());

    LandCoverMode = true;
    NewProject(false);
    EXPECT_EQ(LandCoverGrid.nx(), 514);
    EXPECT_EQ(LandCoverGrid.ny(), 514);
}

TEST_F(NewProjectTest, MaxDistanceFromTheHomeSize)
{
    // size / 10 rounded halves to even, times 10, limited to 50..1000 km
    const std::pair<float, float> cases[] = {{50, 50}, {5, 50}, {125, 120}, {135, 140}, {20000, 1000}};
    for (auto [home, expected] : cases) {
        HomePosition.size = home;
        NewProject(false);
        EXPECT_FLOAT_EQ(CoverageSettings.MaxDistance, expected) << home;
    }
}

TEST_F(NewProjectTest, ProjectsFromTheMenuAreNumberedInTheStartUpFolder)
{
    const QString start = QDir(testsupport::scratchDir()).canonicalPath();
    const QString elsewhere = QDir(testsupport::scratchDir()).canonicalPath();
    QDir::setCurrent(start);
    recent.clear();
    QString caption;
    RecentRefreshHook = [&caption](const QStringList&, const QString& c) { caption = c; };
    NewProject(false);
    QDir::setCurrent(elsewhere);
    NewProject(true);
    EXPECT_EQ(NetFileName, start + QStringLiteral("/net1.net"));
    EXPECT_EQ(QDir::currentPath(), start);
    QDir::setCurrent(elsewhere);
    NewProject(true);
    EXPECT_EQ(NetFileName, start + QStringLiteral("/net2.net"));
    EXPECT_EQ(MapFileName, QStringLiteral("net2.map"));
    EXPECT_EQ(CoverageFileName, start + QStringLiteral("/net2.cov"));
    // Never saved, a new project is no recent project; the caption names it.
    EXPECT_TRUE(recent.isEmpty());
    EXPECT_EQ(caption, QStringLiteral("../net2.net - ") + RecentAppTitle);
    RecentRefreshHook = nullptr;
    EXPECT_EQ(ElevationGrid.nx(), DefaultMapWidth() + 1);
    EXPECT_EQ(ElevationGrid.ny(), DefaultMapHeight() + 1);
}

TEST_F(NewProjectTest, ObjectsFolderUnderTheProgramFolder)
{
    const QString program = QDir(testsupport::scratchDir()).canonicalPath();
    SetProgramFolder(program);
    QDir::setCurrent(program);
    NewProject(true);
    EXPECT_EQ(ObjectEditorState.ObjectDrive, program + QLatin1Char('/'));
    QDir(program).mkdir(QStringLiteral("object"));
    NewProject(true);
    EXPECT_EQ(ObjectEditorState.ObjectDrive, program + QStringLiteral("/object/"));
}

TEST_F(NewProjectTest, DefaultMapSize)
{
    struct Case {
        const char* what;
        bool p1;
        double p1w, p1h;
        bool p2;
        double p2w, p2h, p2top;
        double mainW, mainH;
        int width, height;
    };
    // Twips, 15 per pixel.
    const Case cases[] = {
        {"panel of 300 twips", true, 300, 0, false, 0, 0, 0, 20000, 9000, 400, 533},
        {"panel 2 wins", true, 3000, 600, true, 6300, 1000, 9000, 20000, 9000, 400, 460},
        {"hidden panels: 300 twips off twice", false, 0, 0, false, 0, 0, 0, 10000, 6000, 627, 333},
        {"halves to even", true, 7807.5, 0, false, 0, 0, 0, 0, 0, 500, 200},
        {"small window", false, 0, 0, false, 0, 0, 0, 1000, 1000, 400, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screen = {};
        screen.panel1Visible = c.p1;
        screen.panel1Width = c.p1w;
        screen.panel1Height = c.p1h;
        screen.panel2Visible = c.p2;
        screen.panel2Width = c.p2w;
        screen.panel2Height = c.p2h;
        screen.panel2Top = c.p2top;
        screen.mainWidth = c.mainW;
        screen.mainHeight = c.mainH;
        EXPECT_EQ(DefaultMapWidth(), c.width);
        EXPECT_EQ(DefaultMapHeight(), c.height);
    }
}

class ProjectFileTest : public NetServicesTest {};

TEST_F(ProjectFileTest, AfterLoadTheMapIsCentredOnThePlacedUnits)
{
    InitNetData(2, 5, 1);
    Units(1).lon = 10;
    Units(1).lat = 50;
    Units(2).lon = 12;
    Units(2).lat = 51;
    Units(3).lon = 0;      // longitude 0: not placed
    Units(3).lat = 70;
    Units(4).lon = 40;     // latitude 0: not placed
    Units(4).lat = 0;
    MapFileName = QStringLiteral("area.map");
    openPictures = {QStringLiteral("one.bmp")};
    const QString dir = QDir(testsupport::scratchDir()).canonicalPath();
    const QString path = dir + QStringLiteral("/units.net");
    SaveNetFile(path);
    ASSERT_TRUE(messages.empty());
    // The project's picture is there; its map is not (a missing map is said).
    WritePicture(dir + QStringLiteral("/one.bmp"));
    ignoreMissingFiles = true;

    MapRecord.lon = MapRecord.lat = MapRecord.size = 0;
    InitNetData(1, 1, 1);
    // A map picture open before: it gets the focus after the load.
    openPictures = {QStringLiteral("open-before.bmp")};
    ops.clear();
    statuses.clear();
    screen = {};
    screen.screenWidth = 1024 * 15;
    screen.screenHeight = 768 * 15;
    status = QStringLiteral("Готовий");
    LoadNetFile(path);
    EXPECT_FLOAT_EQ(MapRecord.lon, 11);
    EXPECT_FLOAT_EQ(MapRecord.lat, 50.5f);
    EXPECT_FLOAT_EQ(MapRecord.size, 120);
    EXPECT_EQ(ElevationGrid.nx(), 1024);
    EXPECT_EQ(ElevationGrid.ny(), 768);
    EXPECT_EQ(QDir::currentPath(), dir);
    // The frame: operation 3 for the map (which ends it), 1 for the pictures,
    // ended by drawing the nets; then the focus.
    EXPECT_EQ(ops, (QStringList{QStringLiteral("begin 3"), QStringLiteral("end"), QStringLiteral("begin 1"),
                                QStringLiteral("draw 0"), QStringLiteral("end"), QStringLiteral("focus")}));
    EXPECT_TRUE(statuses.contains(OperationStatusText(3) + QStringLiteral(" area.map")));
    EXPECT_TRUE(statuses.contains(OperationStatusText(1) + QStringLiteral(" one.bmp")));
    EXPECT_TRUE(PictureOpen(QStringLiteral("one.bmp"))) << "the project's picture is open";
    EXPECT_FALSE(NetModified);

    // Without a placed unit the map record stays as it was.
    for (int i = 1; i <= Units.Upper(); ++i)
        Units(i).lon = 0;
    SaveNetFile(path);
    MapRecord.lon = 3;
    MapRecord.lat = 4;
    MapRecord.size = 77;
    LoadNetFile(path);
    EXPECT_FLOAT_EQ(MapRecord.lon, 3);
    EXPECT_FLOAT_EQ(MapRecord.lat, 4);
    EXPECT_FLOAT_EQ(MapRecord.size, 77);
}

// The names a project stores relative to itself (its map by bare name, a
// picture in a folder below it) are taken in the project's folder, whatever
// folder is current (one holding a file of the same name): each opens the
// project's own file. The working folder becomes the project's all the same,
// changed on a worker: the interface thread changes none.
TEST_F(ProjectFileTest, RelativeNamesOpenInTheProjectsFolderAndTheInterfaceThreadChangesNoFolder)
{
    const QString dir = QDir(testsupport::scratchDir()).canonicalPath();
    const QString elsewhere = QDir(testsupport::scratchDir()).canonicalPath();
    InitNetData(1, 2, 1);
    Units(1).lon = 10;
    Units(1).lat = 50;
    MapFileName = QStringLiteral("area.map");
    openPictures = {QStringLiteral("pics/one.bmp")};
    const QString path = dir + QStringLiteral("/relative.net");
    SaveNetFile(path);
    ASSERT_TRUE(messages.empty());
    WriteMap(dir + QStringLiteral("/area.map"));
    WritePicture(dir + QStringLiteral("/pics/one.bmp"));
    ASSERT_TRUE(testsupport::writeBytes(elsewhere + QStringLiteral("/area.map"), "no map of the project's\n"));

    InitNetData(1, 1, 1);
    openPictures.clear();
    QDir::setCurrent(elsewhere);
    testsupport::StallFolder(dir.toStdString());
    testsupport::ReleaseStalledFolder();   // watched, never held
    LoadNetFile(path);
    WaitForWorkers();
    const int changes = testsupport::MainThreadFolderChanges();
    testsupport::StallFolder({});
    EXPECT_EQ(changes, 0) << "the interface thread changed the working folder";
    EXPECT_EQ(NetFileName, path);
    EXPECT_TRUE(messages.empty()) << messages[0].first.toStdString();
    EXPECT_EQ(ElevationGrid.nx(), 4) << "the project's own map was read";
    EXPECT_EQ(MapFileName, QStringLiteral("area.map")) << "kept as the project stores it";
    EXPECT_TRUE(PictureOpen(QStringLiteral("pics/one.bmp"))) << "the project's picture is open, by its stored name";
    EXPECT_EQ(QDir::currentPath(), dir) << "after the load the working folder is the project's";
}

// A project whose map or clutter table lives on a share that stopped answering:
// the load looks for each on a worker while the window answers (its events are
// served while the look hangs), and the interface thread looks at nothing there.
TEST_F(ProjectFileTest, ALoadWhoseMapOrClutterTableHangsKeepsTheWindowAnswering)
{
    const struct {
        const char* what;
        bool map;
    } cases[] = {{"the map's folder stalls", true}, {"the clutter table's folder stalls", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = QDir(testsupport::scratchDir()).canonicalPath();
        const QString share = QDir(testsupport::scratchDir()).canonicalPath();
        InitNetData(1, 2, 1);
        Units(1).lon = 10;
        Units(1).lat = 50;
        MapFileName = c.map ? share + QStringLiteral("/area.map") : QStringLiteral("area.map");
        const QString keptTable = LandHeightFile;
        LandHeightFile = c.map ? QString() : share + QStringLiteral("/land.dat");
        const QString path = dir + QStringLiteral("/stalled.net");
        SaveNetFile(path);
        LandHeightFile = keptTable;
        WriteMap(dir + QStringLiteral("/area.map"));
        messages.clear();

        StalledLookWatch watch(share);
        LoadNetFile(path);
        watch.End();
        EXPECT_TRUE(watch.servedWhileHeld) << "no look waited on a worker while the window answered";
        EXPECT_EQ(watch.looksBeforeRelease, 0);
        EXPECT_EQ(watch.looks, 0) << "the interface thread looked at " << watch.firstLook;
        EXPECT_EQ(NetFileName, path) << "the project itself loaded";
    }
}

TEST_F(ProjectFileTest, AMapThatIsNowhereIsReportedByName)
{
    InitNetData(1, 1, 1);
    MapFileName = QStringLiteral("/gone/Долина.map");
    const QString dir = QDir(testsupport::scratchDir()).canonicalPath();
    const QString path = dir + QStringLiteral("/lost.net");
    SaveNetFile(path);
    messages.clear();
    LoadNetFile(path);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].first.contains(QStringLiteral("/gone/Долина.map"))) << messages[0].first.toStdString();
    EXPECT_EQ(NetFileName, path) << "the project itself loaded";

    // Beside the project, where the loader looks too: not reported, and opened.
    WriteMap(dir + QStringLiteral("/Долина.map"));
    messages.clear();
    LoadNetFile(path);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(ElevationGrid.nx(), 4) << "the map beside the project was read";
}

// A project whose map was never saved stores the name a new project gave its map
// (default.map at the start, net<N>.map from the menu, no folder): it names no map
// of its own, and opening it says nothing about a map. A map the project does name
// that is nowhere is still said.
TEST_F(ProjectFileTest, AMapNeverSavedIsNotReportedMissing)
{
    const QString dir = QDir(testsupport::scratchDir()).canonicalPath();
    const QString path = dir + QStringLiteral("/never.net");
    NewProject(false);
    ASSERT_EQ(MapFileName, QStringLiteral("default.map"));
    const struct {
        QString map;
        bool said;
    } cases[] = {
        {MapFileName, false},
        {QStringLiteral("net12.map"), false},
        {QStringLiteral("NET3.MAP"), false},
        {QStringLiteral("network.map"), true},
        {QStringLiteral("net.map"), true},
        {QStringLiteral("/gone/default.map"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map.toStdString());
        MapFileName = c.map;
        ASSERT_TRUE(SaveNetFile(path));
        messages.clear();
        LoadNetFile(path);
        EXPECT_EQ(NetFileName, path);
        if (c.said) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].first, QStringLiteral("Карту проекту не знайдено: ") + c.map);
        } else {
            EXPECT_TRUE(messages.empty()) << messages.front().first.toStdString();
        }
    }
}

// Counts that memory cannot hold (the tables and the link cache that drawing the
// nets makes) are refused before anything is allocated, with the not-enough-memory
// message: the project in memory stays as it was, is not drawn and stays the
// current one. Once memory holds it, the same file loads.
TEST_F(ProjectFileTest, CountsThatMemoryCannotHoldAreRefusedAndTheProjectStays)
{
    ignoreMissingFiles = true;
    const QString dir = QDir(testsupport::scratchDir()).canonicalPath();
    const QString head = QStringLiteral("\"Orvanta\"\r\n\"$Version\"\r\n\"4000\"\r\n\",\"\r\n\"$Net\"\r\n\"h\"\r\n");
    // Counts whose link cache is twice what this machine has left by its own
    // figures, so that they are refused on any host (32767 units: 1 GB a net).
    const qint64 left = std::max<qint64>(AvailableMemoryAndSwap(CurrentMemoryFigures()), qint64(1) << 30);
    const qint64 perNet = qint64(32767) * 32767;
    const int machineNets = int(std::min<qint64>(32767, 2 * left / perNet + 1));
    if (qint64(machineNets) * perNet <= left)
        GTEST_SKIP() << "more memory than the counts of a project can name";
    const QString csvMachine = dir + QStringLiteral("/many.csv");
    const QString csv300 = dir + QStringLiteral("/wide.csv");
    ASSERT_TRUE(testsupport::writeBytes(
        csvMachine, (head + QStringLiteral("\"%1\",\"32767\",\"100\"\r\n").arg(machineNets)).toLatin1()));
    ASSERT_TRUE(testsupport::writeBytes(csv300, (head + "\"300\",\"3200\",\"1\"\r\n").toLatin1()));
    // A project file of the program's own: 100 nets of 4000 units, 5 MB of tables
    // and 1.6 GB of link cache.
    const QString big = dir + QStringLiteral("/big.net");
    NetTableMemoryLimit = qint64(4) << 30;
    ASSERT_TRUE(InitNetData(100, 4000, 1));
    Units(4000).name = FixedText(QStringLiteral("Остання"), kUnitNameLength);
    NetMember(100, 4000) = 0x81;
    SaveNetFile(big);
    ASSERT_TRUE(messages.empty());

    // A project file larger than memory (sparse: nothing on disk).
    const QString huge = dir + QStringLiteral("/huge.net");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(QByteArray::fromHex("00007a45010001000100")), 10);   // 1 net, 1 unit, 1 system
        ASSERT_TRUE(f.resize(qint64(2) << 30));
    }

    struct Case {
        const char* name;
        QString path;
        qint64 limit;   // 0: the machine's own memory
        qint64 group;   // a control group's limit, simulated; 0: none
        QString what;
    };
    const Case cases[] = {
        {"a link cache twice the machine's memory", csvMachine, 0, 0, NetCountsMemoryWhat(machineNets, 32767, 100)},
        {"tables that fit, a link cache that does not", csv300, qint64(1) << 30, 0,
         QStringLiteral("300 мереж, 3200 станцій і 1 систем")},
        {"a control group of 256 MB", csv300, 0, qint64(256) << 20, QStringLiteral("300 мереж, 3200 станцій і 1 систем")},
        {"the program's own project file", big, qint64(1) << 30, 0, QStringLiteral("100 мереж, 4000 станцій і 1 систем")},
        {"a file larger than memory", huge, qint64(1) << 30, 0, QString()},
    };
    const QString old = dir + QStringLiteral("/old.net");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(InitNetData(3, 4, 2));
        Units(2).name = FixedText(QStringLiteral("Стара"), kUnitNameLength);
        NetMember(3, 4) = 0x81;
        PropParams.PropagationMode = 1;
        NetLineStyle = {1, 2, 3};
        MapFileName = QStringLiteral("old.map");
        NetFileName = old;
        const QStringList before = ModelText();
        NetTableMemoryLimit = c.limit;
        messages.clear();
        ops.clear();
        {
            std::optional<testsupport::SimulatedMemoryGroup> group;
            if (c.group > 0)
                group.emplace(c.group, 0);
            LoadNetFile(c.path);
        }
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].first.contains(NotEnoughMemoryText(c.what))) << messages[0].first.toStdString();
        EXPECT_EQ(messages[0].second, 16);
        EXPECT_EQ(ModelText(), before);
        EXPECT_EQ(NetFileName, old);
        EXPECT_FALSE(ops.contains(QStringLiteral("draw 0")));
    }

    QFile::remove(huge);
    NetTableMemoryLimit = qint64(4) << 30;
    messages.clear();
    ops.clear();
    LoadNetFile(big);
    NetTableMemoryLimit = 0;
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Nets.Upper(), 100);
    EXPECT_EQ(Units.Upper(), 4000);
    EXPECT_EQ(Units(4000).name.trimmed(), QStringLiteral("Остання"));
    EXPECT_EQ(NetMember(100, 4000), 0x81);
    EXPECT_EQ(NetFileName, big);
    EXPECT_TRUE(ops.contains(QStringLiteral("draw 0")));
    InitNetData(25, 50, 25);
}

// The map's grid of a load (one cell per screen pixel) and of a new project (the
// main window's size) on a screen whose grid memory cannot hold, under an
// address-space limit in a process of its own: each is said with the grid's size;
// the load is refused with the project and the map as they were, the new project
// is made over the map there was. On an ordinary screen both take their grid.
TEST_F(ProjectFileTest, AMapGridMemoryCannotHoldIsRefusedAndTheMapStays)
{
    OVX_SKIP_UNDER_ASAN();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ignoreMissingFiles = true;
    const QString dir = QDir(testsupport::scratchDir()).canonicalPath();
    const QString path = dir + QStringLiteral("/screen.net");
    InitNetData(2, 3, 1);
    Units(3).name = FixedText(QStringLiteral("Нова"), kUnitNameLength);
    MapFileName = QStringLiteral("screen.map");
    SaveNetFile(path);
    ASSERT_TRUE(messages.empty());
    const auto child = [&] {
        QStringList faults;
        const auto asked = [&] {
            QStringList out;
            for (size_t i = 0; i < messages.size(); ++i)
                out << QStringLiteral("%1 (%2)").arg(messages[i].first).arg(messages[i].second);
            messages.clear();
            return out;
        };
        InitNetData(1, 2, 1);
        Units(2).name = FixedText(QStringLiteral("Стара"), kUnitNameLength);
        const QString old = dir + QStringLiteral("/old.net");
        NetFileName = old;
        ElevationGrid.Redim(300, 200);
        ElevationGrid(299, 199) = 7;
        LandCoverGrid.Redim(1, 1);
        MapRecord = {};
        MapRecord.lat = 48.5f;
        MapRecord.size = 20;
        MapFileName = dir + QStringLiteral("/previous.map");
        const auto mapKept = [&] {
            return ElevationGrid.nx() == 300 && ElevationGrid.ny() == 200 && ElevationGrid(299, 199) == 7 &&
                   MapRecord.lat == 48.5f && MapRecord.size == 20 && MapFileName == dir + QStringLiteral("/previous.map");
        };
        const QStringList model = ModelText();
        // 6000 x 5000 pixels: a grid of 60 MB, more than the 40 MB above the reserve.
        screen = {};
        screen.twipsPerPixelX = screen.twipsPerPixelY = 1;
        screen.screenWidth = 6000;
        screen.screenHeight = 5000;
        screen.mainWidth = 6600;    // a default map of 6000 x 5000 pixels
        screen.mainHeight = 6000;
        if (!testsupport::LimitAddressSpaceTo(kMemoryReserve + (std::size_t(40) << 20)))
            std::_Exit(2);
        const QString said = QStringLiteral("Недостатньо пам'яті для сітки висот %1 x %2. (48)");

        ops.clear();
        LoadNetFile(path);
        if (asked() != QStringList{said.arg(6000).arg(5000)})
            faults << QStringLiteral("load: message");
        if (ModelText() != model || NetFileName != old)
            faults << QStringLiteral("load: the project changed");
        if (!mapKept() || !ops.isEmpty())
            faults << QStringLiteral("load: the map changed or was drawn");

        LandCoverMode = true;
        NewProject(true);
        LandCoverMode = false;
        if (asked() != QStringList{said.arg(6001).arg(5001)})
            faults << QStringLiteral("new project: message");
        if (!mapKept() || LandCoverGrid.size() != 1)
            faults << QStringLiteral("new project: the map changed");
        if (!NetFileName.endsWith(QStringLiteral("/net1.net")))
            faults << QStringLiteral("new project: not made");

        // An ordinary screen: the load takes its grid (its map is nowhere, said).
        screen = {};
        LoadNetFile(path);
        asked();
        if (NetFileName != path || Units(3).name.trimmed() != QStringLiteral("Нова") || ElevationGrid.nx() != 1024 ||
            ElevationGrid.ny() != 768 || ElevationGrid(299, 199) != 0)
            faults << QStringLiteral("ordinary load");
        std::fprintf(stderr, "%s\n", faults.join(QStringLiteral("; ")).toUtf8().constData());
        std::fflush(stderr);
        std::_Exit(faults.isEmpty() ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

namespace {

// The bytes the process has read through read calls so far (/proc/self/io); -1
// when that cannot be read.
qint64 BytesReadSoFar()
{
    QFile f(QStringLiteral("/proc/self/io"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

}  // namespace

// Over an open project with unsaved edits, a load that fails for any reason (a
// damaged file, counts the file or memory cannot hold, a set that stops after
// its counts replaced the tables) leaves the project exactly as it was: its
// tables, names, file name, map, clutter table setting and its unsaved changes.
// A save then writes the project's own data.
TEST_F(ProjectFileTest, ALoadThatFailsLeavesTheOpenEditedProjectAsItWas)
{
    ignoreMissingFiles = true;
    const QString dir = QDir(testsupport::scratchDir()).canonicalPath();
    const auto name = [](const QString& n) { return FixedText(n, kUnitNameLength); };
    // B: another project, units B1 to B3.
    ASSERT_TRUE(InitNetData(2, 3, 1));
    for (int u = 1; u <= 3; ++u)
        Units(u).name = name(QStringLiteral("B%1").arg(u));
    const QString b = dir + QStringLiteral("/B.net");
    SaveNetFile(b);
    const QByteArray good = testsupport::readBytes(b);
    ASSERT_GT(good.size(), 100);
    // A: the open project, units A1 to A3, opened as the user does and then edited.
    ASSERT_TRUE(InitNetData(3, 3, 2));
    for (int u = 1; u <= 3; ++u)
        Units(u).name = name(QStringLiteral("A%1").arg(u));
    MapFileName = dir + QStringLiteral("/a.map");
    const QString a = dir + QStringLiteral("/A.net");
    SaveNetFile(a);
    LoadNetFile(a);
    ASSERT_EQ(NetFileName, a);
    Units(2).name = name(QStringLiteral("A2 змінено"));
    NetMember(3, 2) = 0x81;
    NetModified = true;
    ElevationGrid(5, 5) = 77;
    MapRecord.lat = 48.25f;
    LandHeightFile = QStringLiteral("keep.dat");

    QByteArray wideCounts = good;
    qToLittleEndian<int16_t>(400, wideCounts.data() + 6);
    const QString head = QStringLiteral("\"t\"\r\n\"$Version\"\r\n\"4000\"\r\n\",\"\r\n\"$Map\"\r\n\"b.map\"\r\n"
                                        "\"$Land\"\r\n\"b.dat\"\r\n\"$Net\"\r\n\"h\"\r\n");
    const QString unitRow = QStringLiteral("\"$Unit\"\r\n\"1\",\"B1\",\"1\",\"50\",\"30\",\"1\",\"1\",\"0\",\"%1\",\"0\","
                                           "\"\",\"0\"\r\n");
    // A map file given the project ending: the mark 5000 and a map's own bytes.
    QByteArray mapFile(64, '\x11');
    qToLittleEndian<float>(5000.0f, mapFile.data());
    const QString version = QStringLiteral("\"t\"\r\n\"$Version\"\r\n\"4000\"\r\n\",\"\r\n");
    struct Case {
        const char* name;
        QString file;
        QByteArray bytes;
        QString said;   // a part of what is said
    };
    const Case cases[] = {
        {"a project file cut 10 bytes short", QStringLiteral("cut.net"), good.left(good.size() - 10),
         QStringLiteral("Файл мережі пошкоджено")},
        {"counts beyond the file", QStringLiteral("wide.net"), wideCounts, QStringLiteral("Файл мережі пошкоджено")},
        {"a set damaged after its counts", QStringLiteral("damaged.csv"),
         (head + QStringLiteral("\"2\",\"3\",\"3\"\r\n") + unitRow.arg(300)).toUtf8(), QStringLiteral("Переповнення")},
        {"a set that stops after its counts", QStringLiteral("stops.csv"),
         (head + QStringLiteral("\"2\",\"3\",\"3\"\r\n") + unitRow.arg(0) +
          QStringLiteral("\"$Unit\"\r\n\"9\",\"B9\",\"1\",\"1\",\"1\",\"1\",\"1\",\"0\",\"0\",\"0\",\"\",\"0\"\r\n"))
             .toUtf8(),
         QStringLiteral("станція 9 поза межами 1..3")},
        {"a map file with the project ending", QStringLiteral("map.net"), mapFile, QStringLiteral("файл карти")},
        {"a picture with the project ending", QStringLiteral("picture.net"),
         QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489") + QByteArray(600, '\0'),
         QStringLiteral("Файл мережі пошкоджено")},
        {"a spreadsheet", QStringLiteral("sheet.csv"), QByteArray("Name,Height\r\nMast,30\r\n"),
         QStringLiteral("не є набором проекту")},
        {"a set of version 3000", QStringLiteral("v3000.csv"), QByteArray("\"t\"\r\n\"$Version\"\r\n\"3000\"\r\n"),
         QStringLiteral("версії «3000»")},
        {"a set with a missing member", QStringLiteral("member.csv"),
         (version + QStringLiteral("\"$Include\"\r\n\"%1/member_Unit.csv\"\r\n").arg(dir)).toUtf8(),
         QStringLiteral("немає файлу «%1/member_Unit.csv»").arg(dir)},
        {"a set cut after its counts", QStringLiteral("cut.csv"), (head + QStringLiteral("\"2\",\"3\",\"3\"\r\n")).toUtf8(),
         QStringLiteral("немає рядка мережі 1 з 2")},
        {"a set memory cannot hold", QStringLiteral("many.csv"), (head + QStringLiteral("\"300\",\"3200\",\"1\"\r\n")).toUtf8(),
         NotEnoughMemoryText(QStringLiteral("300 мереж, 3200 станцій і 1 систем"))},
    };
    NetTableMemoryLimit = qint64(1) << 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + QLatin1Char('/') + c.file;
        ASSERT_TRUE(testsupport::writeBytes(path, c.bytes));
        const QStringList model = ModelText();
        const auto recentBefore = RecentNets;
        const QString objects = ObjectEditorState.ObjectDrive;
        messages.clear();
        ops.clear();
        LoadNetFile(path);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].first.contains(c.said)) << messages[0].first.toStdString();
        EXPECT_EQ(messages[0].second, 16);
        EXPECT_EQ(ModelText(), model);
        EXPECT_EQ(NetFileName, a);
        EXPECT_EQ(CoverageFileName, dir + QStringLiteral("/A.cov"));
        EXPECT_EQ(ObjectEditorState.ObjectDrive, objects);
        EXPECT_EQ(settings.value(QStringLiteral("LastProject")), a);
        EXPECT_EQ(RecentNets, recentBefore);
        EXPECT_TRUE(NetModified);
        EXPECT_EQ(MapFileName, dir + QStringLiteral("/a.map"));
        EXPECT_EQ(LandHeightFile, QStringLiteral("keep.dat"));
        EXPECT_EQ(ElevationGrid(5, 5), 77);
        EXPECT_FLOAT_EQ(MapRecord.lat, 48.25f);
        EXPECT_TRUE(ops.isEmpty()) << ops.join(QLatin1Char(' ')).toStdString();
    }
    NetTableMemoryLimit = 0;

    // The save writes the open project's own data, to its own file; the files
    // refused are as they were.
    messages.clear();
    SaveNetFile(NetFileName);
    ASSERT_TRUE(messages.empty()) << messages.front().first.toStdString();
    for (const Case& c : cases)
        EXPECT_EQ(testsupport::readBytes(dir + QLatin1Char('/') + c.file), c.bytes) << c.name;
    ASSERT_TRUE(InitNetData(1, 1, 1));
    LoadNetFile(a);
    EXPECT_EQ(Nets.Upper(), 3);
    EXPECT_EQ(Units(1).name.trimmed(), QStringLiteral("A1"));
    EXPECT_EQ(Units(2).name.trimmed(), QStringLiteral("A2 змінено"));
    EXPECT_EQ(Units(3).name.trimmed(), QStringLiteral("A3"));
    EXPECT_EQ(NetMember(3, 2), 0x81);
}

// Opening a project over the open one: the file is read whole before the offer
// to save the open work (NetServices.CleanNet) is made, and the offer sees the
// open project, which is what the save list saves. A file that is refused never
// reaches the offer; a cancelled offer drops what was read. Either way the open
// project, its name, LastProject, the recent list and its mark stay.
TEST_F(ProjectFileTest, OpeningReadsTheFileBeforeTheOfferToSave)
{
    ignoreMissingFiles = true;
    const QString dir = QDir(testsupport::scratchDir()).canonicalPath();
    const auto name = [](const QString& n) { return FixedText(n, kUnitNameLength); };
    ASSERT_TRUE(InitNetData(2, 4, 1));
    Units(1).name = name(QStringLiteral("B1"));
    const QString b = dir + QStringLiteral("/B.net");
    ASSERT_TRUE(SaveNetFile(b));
    const QByteArray good = testsupport::readBytes(b);
    const QString cut = dir + QStringLiteral("/cut.net");
    ASSERT_TRUE(testsupport::writeBytes(cut, good.left(good.size() - 10)));
    const QString pipe = dir + QStringLiteral("/pipe.net");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(InitNetData(3, 3, 2));
    Units(1).name = name(QStringLiteral("A1"));
    const QString a = dir + QStringLiteral("/A.net");
    ASSERT_TRUE(SaveNetFile(a));
    LoadNetFile(a);
    Units(2).name = name(QStringLiteral("A2 змінено"));
    NetModified = true;

    QStringList offers;   // what the offer saw: the project's name and its first unit
    bool cancel = true;
    NetServices.CleanNet = [&] {
        offers << QFileInfo(NetFileName).fileName() + QLatin1Char(' ') + Units(1).name.trimmed() + QLatin1Char(' ') +
                      QString::number(Units.Upper());
        return cancel;
    };
    struct Case {
        const char* name;
        QString path;
        QStringList offers;
        QString said;
    };
    const Case cases[] = {
        {"a damaged project file", cut, {}, QStringLiteral("Файл мережі пошкоджено")},
        {"a file that is not there", dir + QStringLiteral("/net1.net"), {}, QStringLiteral("Не вдається відкрити файл")},
        // Said at once: a named pipe is never waited on for a writer.
        {"a named pipe under a project's name", pipe, {}, NotPlainFileReason(S_IFIFO)},
        {"a whole project, the offer cancelled", b, {QStringLiteral("A.net A1 3")}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList model = ModelText();
        const auto recentBefore = RecentNets;
        offers.clear();
        messages.clear();
        EXPECT_FALSE(OpenNetFile(c.path));
        EXPECT_EQ(offers, c.offers);
        if (c.said.isEmpty()) {
            EXPECT_TRUE(messages.empty());
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_TRUE(messages[0].first.contains(c.said)) << messages[0].first.toStdString();
        }
        EXPECT_EQ(ModelText(), model);
        EXPECT_EQ(NetFileName, a);
        EXPECT_EQ(settings.value(QStringLiteral("LastProject")), a);
        EXPECT_EQ(RecentNets, recentBefore);
        EXPECT_TRUE(NetModified);
    }

    // The offer saves the open project under the name being opened (A.net over
    // itself): what opens is the file as saved, the edits in it.
    cancel = false;
    NetServices.CleanNet = [&] {
        offers << QStringLiteral("saved");
        return !SaveNetFile(NetFileName);
    };
    offers.clear();
    EXPECT_TRUE(OpenNetFile(a));
    EXPECT_EQ(offers, QStringList{QStringLiteral("saved")});
    EXPECT_EQ(NetFileName, a);
    EXPECT_EQ(Units(2).name.trimmed(), QStringLiteral("A2 змінено"));
    EXPECT_FALSE(NetModified);

    // The offer goes on: the project read replaces the open one.
    NetServices.CleanNet = [&] {
        offers << QFileInfo(NetFileName).fileName() + QLatin1Char(' ') + Units(1).name.trimmed() + QLatin1Char(' ') +
                      QString::number(Units.Upper());
        return false;
    };
    offers.clear();
    EXPECT_TRUE(OpenNetFile(b));
    EXPECT_EQ(offers, QStringList{QStringLiteral("A.net A1 3")});
    EXPECT_EQ(NetFileName, b);
    EXPECT_EQ(Units.Upper(), 4);
    EXPECT_EQ(Units(1).name.trimmed(), QStringLiteral("B1"));
    EXPECT_EQ(settings.value(QStringLiteral("LastProject")), b);
    EXPECT_EQ(recent.value(0), b);
    EXPECT_FALSE(NetModified);
}

// The team's group and two of its members, each in a primary group of their own.
constexpr gid_t kTeam = 65520;
constexpr uid_t kAnna = 65521, kBohdan = 65522;

// A project in a team's folder that another member saved for themselves alone
// (a umask of 077: 0600): a member's open of its ".net" file, or of its CSV
// set, is refused in words that name the file, its owner, group and mode and
// what to ask of the owner, never with the system's bare reason.
TEST_F(ProjectFileTest, AProjectAnotherMemberKeptToThemselvesIsRefusedInWords)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as another user";
    QTemporaryDir top(QDir::tempPath() + QStringLiteral("/teamproject-XXXXXX"));
    ::chmod(QFile::encodeName(top.path()).constData(), 0755);
    const QString dir = top.path() + QStringLiteral("/team");
    const QByteArray d = QFile::encodeName(dir);
    ASSERT_EQ(::mkdir(d.constData(), 0770), 0);
    ASSERT_EQ(::chown(d.constData(), 0, kTeam), 0);
    ASSERT_TRUE(InitNetData(2, 2, 1));
    const QString net = dir + QStringLiteral("/p.net"), csv = dir + QStringLiteral("/s.csv");
    ASSERT_TRUE(SaveNetFile(net));
    ASSERT_TRUE(testsupport::writeBytes(csv, "\"$Version\"\r\n\"4000\"\r\n"));
    for (const QString& p : {net, csv}) {
        ASSERT_EQ(::chown(QFile::encodeName(p).constData(), kBohdan, kTeam), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0600), 0);
    }
    // Anna, a member of the team in a primary group of her own, opens each.
    const QByteArray got = ChildAnswer(
        [&] {
            QByteArray out;
            for (const QString& p : {net, csv}) {
                messages.clear();
                out += OpenNetFile(p) ? "opened" : messages.empty() ? "silent" : messages[0].first.simplified().toUtf8();
                out += '\n';
            }
            return out;
        },
        BecomeMember(kAnna, kTeam));
    const QList<QByteArray> lines = got.split('\n');
    ASSERT_GE(lines.size(), 2) << got.toStdString();
    for (int i = 0; i < 2; ++i) {
        const QString line = QString::fromUtf8(lines[i]);
        SCOPED_TRACE(line.toStdString());
        EXPECT_TRUE(line.contains(i == 0 ? net : csv));
        EXPECT_TRUE(line.contains(QStringLiteral("власник — %1").arg(kBohdan)));
        EXPECT_TRUE(line.contains(QStringLiteral("група — %1").arg(kTeam)));
        EXPECT_TRUE(line.contains(QStringLiteral("rw------- (0600)")));
        EXPECT_TRUE(line.contains(QStringLiteral("Попросіть власника (%1) дати групі %2 право читати й писати")
                                      .arg(kBohdan)
                                      .arg(kTeam)));
    }
}

// A member saves the project as "p.net" in the team's folder where another
// member put a link to her private file (in her own home, closed to all) or to
// a member of the team's set, or a FIFO open to all: the save is refused in
// words naming the entry and its owner, nothing waits, the project stays
// unsaved, her private file and the set stay as they were (the set still
// opens), and the entry is left where it stands.
TEST_F(ProjectFileTest, ASaveNeverGoesThroughAnotherMembersLinkNorIntoTheirFifo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as other users";
    QTemporaryDir top(QDir::tempPath() + QStringLiteral("/teamproject-XXXXXX"));
    ::chmod(QFile::encodeName(top.path()).constData(), 0755);
    const QString home = top.path() + QStringLiteral("/anna"), dir = top.path() + QStringLiteral("/team");
    const QString privateFile = home + QStringLiteral("/private.txt");
    ASSERT_EQ(::mkdir(QFile::encodeName(home).constData(), 0700), 0);
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), kAnna, kAnna), 0);
    ASSERT_TRUE(testsupport::writeBytes(privateFile, "private"));
    ASSERT_EQ(::chown(QFile::encodeName(privateFile).constData(), kAnna, kAnna), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(privateFile).constData(), 0600), 0);
    ASSERT_EQ(::mkdir(QFile::encodeName(dir).constData(), 0770), 0);
    ASSERT_EQ(::chown(QFile::encodeName(dir).constData(), 0, kTeam), 0);
    ASSERT_TRUE(InitNetData(2, 2, 1));
    const QString set = dir + QStringLiteral("/s.csv"), net = dir + QStringLiteral("/p.net");
    ASSERT_TRUE(SaveNetFile(set));
    std::map<QString, QByteArray> setBefore;
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden)) {
        const QByteArray p = QFile::encodeName(dir + QLatin1Char('/') + name);
        ASSERT_EQ(::chown(p.constData(), kAnna, kTeam), 0);
        ASSERT_EQ(::chmod(p.constData(), 0660), 0);
        setBefore[name] = testsupport::readBytes(dir + QLatin1Char('/') + name);
    }
    const struct {
        const char* name;
        QString linkTo;   // empty: a FIFO
    } cases[] = {
        {"a link to her private file", privateFile},
        {"a link to a member of the set", dir + QStringLiteral("/s_Unit.csv")},
        {"a FIFO", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray at = QFile::encodeName(net);
        ASSERT_EQ(c.linkTo.isEmpty() ? ::mkfifo(at.constData(), 0666) : ::symlink(QFile::encodeName(c.linkTo).constData(), at.constData()), 0);
        ASSERT_EQ(::lchown(at.constData(), kBohdan, kTeam), 0);
        if (c.linkTo.isEmpty())
            ASSERT_EQ(::chmod(at.constData(), 0666), 0);
        const QByteArray got = ChildAnswer(
            [&] {
                ::alarm(30);   // a save that waits on the FIFO ends here
                NetModified = true;
                messages.clear();
                const bool saved = SaveNetFile(net);
                QByteArray out = saved ? "saved" : messages.empty() ? "silent" : messages[0].first.simplified().toUtf8();
                out += NetModified ? "\nunsaved" : "\nmarked saved";
                out += OpenNetFile(set) ? "\nset opens" : "\nset refused";
                return out;
            },
            BecomeMember(kAnna, kTeam));
        const QList<QByteArray> lines = got.split('\n');
        ASSERT_EQ(lines.size(), 3) << got.toStdString();
        const QString said = QString::fromUtf8(lines[0]);
        EXPECT_TRUE(said.contains(net)) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("uid %1").arg(kBohdan))) << said.toStdString();
        EXPECT_EQ(lines[1], "unsaved");
        EXPECT_EQ(lines[2], "set opens");
        EXPECT_EQ(testsupport::readBytes(privateFile), "private");
        struct stat st {};
        ASSERT_EQ(::lstat(at.constData(), &st), 0);
        EXPECT_EQ(st.st_uid, kBohdan);
        EXPECT_EQ(st.st_mode & S_IFMT, c.linkTo.isEmpty() ? mode_t(S_IFIFO) : mode_t(S_IFLNK));
        EXPECT_EQ(st.st_mode & 07777, c.linkTo.isEmpty() ? mode_t(0666) : st.st_mode & 07777);
        ASSERT_EQ(::unlink(at.constData()), 0);
        std::map<QString, QByteArray> setAfter;
        for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
            setAfter[name] = testsupport::readBytes(dir + QLatin1Char('/') + name);
        EXPECT_EQ(setAfter, setBefore);   // no file of the set changed, none left beside it
    }
}

// A project file that declares huge counts in a few kilobytes on disk (a sparse
// file of 3.3 GB) is refused on its counts before it is read: memory cannot hold
// them, or the file is too short for their tables. The bytes the process reads
// stay far below the file's size, and the project stays as it was.
TEST_F(ProjectFileTest, ASparseFileDeclaringHugeCountsIsRefusedUnread)
{
    const qint64 readAtStart = BytesReadSoFar();
    if (readAtStart < 0)
        GTEST_SKIP() << "the bytes read cannot be counted here";
    const QString path = QDir(testsupport::scratchDir()).canonicalPath() + QStringLiteral("/sparse.net");
    struct Case {
        const char* name;
        qint64 size;
        QString said;
    };
    const Case cases[] = {
        {"counts memory cannot hold", qint64(3300) << 20,
         NotEnoughMemoryText(NetCountsMemoryWhat(32767, 32767, 32767))},
        {"tables longer than the file", qint64(1) << 30,
         QStringLiteral("Файл мережі пошкоджено: для таблиць потрібно")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(QByteArray::fromHex("00007a45ff7fff7fff7f")), 10);   // 32767 of each
            ASSERT_TRUE(f.resize(c.size));
        }
        ASSERT_TRUE(InitNetData(2, 3, 1));
        Units(3).name = FixedText(QStringLiteral("Стара"), kUnitNameLength);
        NetFileName = QStringLiteral("/p/old.net");
        NetModified = true;
        const QStringList model = ModelText();
        messages.clear();
        const qint64 before = BytesReadSoFar();
        LoadNetFile(path);
        const qint64 read = BytesReadSoFar() - before;
        EXPECT_LT(read, qint64(1) << 20) << "the file was read";
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].first.contains(c.said)) << messages[0].first.toStdString();
        EXPECT_EQ(ModelText(), model);
        EXPECT_EQ(NetFileName, QStringLiteral("/p/old.net"));
        EXPECT_TRUE(NetModified);
    }
    QFile::remove(path);
}

TEST_F(ProjectFileTest, PathsThatLoadNothing)
{
    const QString dir = testsupport::scratchDir();
    testsupport::writeBytes(dir + QStringLiteral("/abc.text"), "x");
    testsupport::writeBytes(dir + QStringLiteral("/.net"), "x");
    const QString shortPath = QStringLiteral("a.ne");
    QDir::setCurrent(dir);
    testsupport::writeBytes(dir + QLatin1Char('/') + shortPath, "x");
    for (const QString& p : {dir + QStringLiteral("/missing.net"), dir + QStringLiteral("/abc.text"), shortPath,
                             QStringLiteral(".net")}) {
        SCOPED_TRACE(p.toStdString());
        InitNetData(2, 2, 2);
        Units(1).name = QStringLiteral("сторож");
        NetModified = true;
        NetFileName = QStringLiteral("before.net");
        messages.clear();
        LoadNetFile(p);
        EXPECT_EQ(Units(1).name, QStringLiteral("сторож"));
        if (p.endsWith(QStringLiteral("missing.net"))) {
            // A missing project is said, by its name.
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_TRUE(messages[0].first.contains(p));
        } else {
            EXPECT_TRUE(messages.empty());
        }
        EXPECT_TRUE(NetModified) << "nothing was loaded: the unsaved changes stay";
        EXPECT_EQ(NetFileName, QStringLiteral("before.net"));
        EXPECT_FALSE(settings.contains(QStringLiteral("LastProject")));
        EXPECT_TRUE(ops.isEmpty());
    }

    // A CSV file without set sections (a spreadsheet) is no project: refused,
    // said, and the open project stays the current one.
    const QString csv = dir + QStringLiteral("/set.csv");
    testsupport::writeBytes(csv, "x");
    messages.clear();
    LoadNetFile(csv);
    EXPECT_EQ(NetFileName, QStringLiteral("before.net"));
    EXPECT_FALSE(settings.contains(QStringLiteral("LastProject")));
    EXPECT_EQ(Units(1).name, QStringLiteral("сторож"));
    EXPECT_TRUE(ops.isEmpty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].first.contains(QStringLiteral("не є набором проекту"))) << messages[0].first.toStdString();
}

TEST_F(ProjectFileTest, PathsKeepTheirCase)
{
    const QString dir = QDir(testsupport::scratchDir()).canonicalPath();
    const QString upper = dir + QStringLiteral("/A.NET");
    Units(1).name = QStringLiteral("перший");
    SaveNetFile(upper);
    EXPECT_TRUE(QFileInfo::exists(upper));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/a.net")));
    EXPECT_EQ(NetFileName, upper);
    EXPECT_EQ(settings.value(QStringLiteral("LastProject")), upper);
    EXPECT_EQ(CoverageFileName, dir + QStringLiteral("/A.cov"));
    EXPECT_EQ(CoverageTextName, dir + QStringLiteral("/A.txt"));
    EXPECT_EQ(ObjectEditorState.ObjectDrive, dir + QLatin1Char('/'));
    EXPECT_EQ(recent.value(0), upper);
    EXPECT_EQ(status, QStringLiteral("A.NET було збережено"));

    InitNetData(1, 1, 1);
    LoadNetFile(upper);
    EXPECT_EQ(Units(1).name, QStringLiteral("перший").leftJustified(20)) << "the upper-case file was read";
    EXPECT_EQ(NetFileName, upper);
    EXPECT_EQ(CoverageFileName, dir + QStringLiteral("/A.cov"));
    EXPECT_TRUE(messages.empty());
}

// A path as a command line or a list may bring it, in quotes, with blanks
// around it or inside it: the quotes and outer blanks go before the file is
// looked for, and the project loads under its plain name.
TEST_F(ProjectFileTest, AQuotedPathWithBlanksLoadsTheProject)
{
    const QString dir = QDir(testsupport::scratchDir()).canonicalPath() + QStringLiteral("/з пробілами");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString path = dir + QStringLiteral("/мій проект.net");
    Units(1).name = QStringLiteral("записаний");
    ASSERT_TRUE(SaveNetFile(path));
    for (const QString& given : {QLatin1Char('"') + path + QLatin1Char('"'), QStringLiteral("  \"") + path + QStringLiteral("\"  "),
                                 QStringLiteral("\t") + path + QStringLiteral(" "), QStringLiteral(" \"") + path + QStringLiteral(" \" ")}) {
        SCOPED_TRACE(given.toStdString());
        InitNetData(1, 1, 1);
        NetFileName = QStringLiteral("before.net");
        messages.clear();
        LoadNetFile(given);
        EXPECT_EQ(Units(1).name.trimmed(), QStringLiteral("записаний")) << "the project was not read";
        EXPECT_EQ(NetFileName, path);
        EXPECT_TRUE(messages.empty());
    }
    // One that is not there is said by its plain name.
    messages.clear();
    const QString missing = dir + QStringLiteral("/немає.net");
    LoadNetFile(QStringLiteral(" \"") + missing + QStringLiteral("\" "));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, QStringLiteral("Не вдається відкрити файл ") + missing);
    EXPECT_EQ(NetFileName, path);
}

TEST_F(ProjectFileTest, AFullDiskKeepsTheOldProjectAndSaysWhy)
{
    testsupport::FullDisk disk;
    const QString path = disk.dir() + QStringLiteral("/keep.net");
    SaveNetFile(path);
    const QByteArray old = testsupport::readBytes(path);
    ASSERT_GT(old.size(), 100);
    disk.fill();
    messages.clear();
    NetModified = true;
    UnitNote(1) = QStringLiteral("a longer note than before");
    SaveNetFile(path);
    EXPECT_EQ(testsupport::readBytes(path), old);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].first.endsWith(QStringLiteral("\r\nNo space left on device")));
    EXPECT_TRUE(SaveFailureSaid(messages[0], path)) << messages[0].first.toStdString();
    EXPECT_TRUE(NetModified);
}

// A disk that fills up in the middle of a save (a little room left, a project
// larger than it) names the system's reason for a project file and for a set,
// as for a disk full from the start; the old files and the mark stay.
TEST_F(ProjectFileTest, ADiskThatFillsWithinTheSaveNamesTheReason)
{
    testsupport::FullDisk disk;
    if (!disk.real())
        GTEST_SKIP() << "no small file system can be mounted here";
    NetServices.AskCsvSeparator = [] { return QStringLiteral(","); };
    ASSERT_TRUE(InitNetData(2, 40, 1));
    const QString net = disk.dir() + QStringLiteral("/fills.net");
    const QString csv = disk.dir() + QStringLiteral("/fills.csv");
    SaveNetFile(net);
    SaveNetFile(csv);
    ASSERT_TRUE(messages.empty()) << messages.front().first.toStdString();
    QStringList files{net, csv};
    for (const QString& f : CsvDataFileNames(csv))
        files << f;
    std::vector<QByteArray> old;
    for (const QString& f : files)
        old.push_back(testsupport::readBytes(f));
    disk.fill();
    // Some room again: the save begins to write and the disk fills within it.
    QFile filler(disk.dir() + QStringLiteral("/.filler"));
    ASSERT_TRUE(filler.resize(std::max<qint64>(0, filler.size() - 24 * 1024)));
    for (int u = 1; u <= 40; ++u) {
        Units(u).lat = 50;
        Units(u).lon = 30 + u * 0.01f;
        UnitNote(u) = QString(3000, QLatin1Char('n'));   // 120 KB of notes
    }
    const QString reason = qt_error_string(ENOSPC);
    for (const QString& path : {net, csv}) {
        SCOPED_TRACE(path.toStdString());
        messages.clear();
        NetModified = true;
        SaveNetFile(path);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].first.contains(reason)) << messages[0].first.toStdString();
        EXPECT_TRUE(SaveFailureSaid(messages[0], path)) << messages[0].first.toStdString();
        EXPECT_TRUE(NetModified);
        for (int i = 0; i < files.size(); ++i)
            EXPECT_EQ(testsupport::readBytes(files[i]), old[size_t(i)]) << files[i].toStdString();
    }
}

TEST_F(ProjectFileTest, FailedSaveKeepsTheOldFileAndSaysSo)
{
    const QString dir = testsupport::scratchDir();
    const QString path = dir + QStringLiteral("/keep.net");
    testsupport::writeBytes(path, "old project");
    NetFileName = QStringLiteral("current.net");
    NetModified = true;
    UnitNote(1) = QString(40000, QLatin1Char('n'));   // cannot be represented
    SaveNetFile(path);
    EXPECT_EQ(testsupport::readBytes(path), QByteArray("old project"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(messages[0].first.isEmpty());
    EXPECT_TRUE(SaveFailureSaid(messages[0], path)) << messages[0].first.toStdString();
    EXPECT_EQ(NetFileName, QStringLiteral("current.net"));
    EXPECT_TRUE(NetModified);
    EXPECT_TRUE(recent.isEmpty());
    EXPECT_FALSE(settings.contains(QStringLiteral("LastProject")));
    EXPECT_FALSE(status.contains(QStringLiteral("збережено")));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("keep.net")}) << "no temporary left";

    // A folder that does not exist: the same message, with the file system's description.
    messages.clear();
    UnitNote(1).clear();
    const QString nowhere = dir + QStringLiteral("/no/such/folder/p.net");
    SaveNetFile(nowhere);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(SaveFailureSaid(messages[0], nowhere)) << messages[0].first.toStdString();
    EXPECT_TRUE(NetModified);

    // Other endings: nothing written.
    for (const QString& p : {dir + QStringLiteral("/p.txt"), dir + QStringLiteral("/p.csvx")}) {
        messages.clear();
        SaveNetFile(p);
        EXPECT_FALSE(QFileInfo::exists(p));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], std::make_pair(QStringLiteral("Не вдається зберегти ") + p, 48));
    }
}

TEST(PrimaryScreenMetrics, NinetySixDotsPerInchAreFifteenTwipsPerPixel)
{
    const ScreenMetricsRecord m = PrimaryScreenMetrics();
    EXPECT_DOUBLE_EQ(m.twipsPerPixelX, 15);
    EXPECT_DOUBLE_EQ(m.twipsPerPixelY, 15);
    EXPECT_GT(m.screenWidth, 0);
    EXPECT_GT(m.screenHeight, 0);
}
