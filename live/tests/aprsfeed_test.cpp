// The APRS connection against a Python peer on 127.0.0.1 (started and stopped by
// each test), and the placement of heard stations into the unit pool.
#include "livefixture.h"
#include "loopbackhosts.h"

#include "live/aprs.h"
#include "live/ui/aprswindow.h"
#include "network/unitclicks.h"
#include "terrain/mapmodel.h"
#include "geo/corners.h"
#include "picture/bitmaps.h"
#include "picture/picdoc.h"
#include "picture/picturebox.h"
#include "platform/promptsink.h"
#include "testing/fulldisk.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QTest>
#include <cmath>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString PeerScript() { return QStringLiteral(OVX_SOURCE_DIR "/live/tests/aprs_peer.py"); }

QByteArray Line(const QByteArray& text) { return text + "\r\n"; }

// The whole content of a file once it exists (the peer writes it aside and renames
// it), or empty when it did not come within kPatience.
QByteArray FileOnceThere(const QString& path)
{
    QByteArray content;
    const bool there = QTest::qWaitFor(
        [&] {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                return false;
            content = f.readAll();
            return true;
        },
        kPatience);
    return there ? content : QByteArray();
}

class AprsFeed : public LiveFeed {
protected:
    void SetUp() override
    {
        LiveFeed::SetUp();
        AprsSettings = {};
        AprsSettings.AprsHost = QStringLiteral("127.0.0.1");
        AprsSettings.AprsMode = 3;
        AprsSettings.AprsMinUnit = 1;
        AprsSettings.AprsServerFilter = QStringLiteral("t/p");
        ClearAprsStations();
        AprsNextUnit = 0;
        RunLevel = 0;
    }
    void TearDown() override
    {
        CloseSocketHandle(AprsSocket);
        if (peer.state() != QProcess::NotRunning && !peer.waitForFinished(15000))
            peer.kill();
        OperationHooks.ProcessEvents = nullptr;
        AprsSettings = {};
        ClearAprsStations();
        AprsNextUnit = 0;
        LiveFeed::TearDown();
    }
    // Starts the peer with what it sends after the login; answers its port.
    int StartPeer(const std::vector<QByteArray>& sends)
    {
        QStringList args{PeerScript(), QStringLiteral("serve"), folder + QStringLiteral("/port"),
                         folder + QStringLiteral("/record")};
        for (const QByteArray& s : sends)
            args << QString::fromLatin1(s.toHex());
        peer.start(SystemPython(), args);
        return FileOnceThere(folder + QStringLiteral("/port")).toInt();
    }
    QByteArray Recorded() { return QByteArray::fromHex(FileOnceThere(folder + QStringLiteral("/record"))); }
    // Drains the connection until count calls are heard; false when they were not
    // within kPatience.
    static bool ReceiveCalls(int count)
    {
        return QTest::qWaitFor(
            [count] {
                while (ReceiveAprs()) {
                }
                return HeardCall.size() >= count;
            },
            kPatience);
    }
    QProcess peer;
};

// A port on 127.0.0.1 where nothing listens.
int ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

}  // namespace

TEST_F(AprsFeed, ConnectSendsTheMonitorRequestAndTheLoginThenReadsSplitLines)
{
    AprsSettings.AprsPort = StartPeer({"ONE>APRS,X:!4903.50N/07201.75W>\r", "\nTWO>APRS,X:!4903.50N/07201.75W-\r\n"});
    ASSERT_GT(AprsSettings.AprsPort, 0);
    QStringList statuses;
    OperationHooks.ProcessEvents = [&] { statuses << StatusText; };
    ConnectAprs();
    statuses << StatusText;
    EXPECT_EQ(statuses, QStringList({QStringLiteral("Спроба підключення 127.0.0.1..."),
                                     QStringLiteral("Прослуховування вузла Packet")}));
    EXPECT_GT(AprsSocket, 0);
    EXPECT_TRUE(visible[2]);

    QByteArray expected(36, '\0');
    expected[4] = 0x6D;
    expected += "\r\nuser nocall pass -1 vers ovx " OVX_PROGRAM_VERSION " filter t/p\r\n";
    EXPECT_EQ(Recorded(), expected);

    ASSERT_TRUE(ReceiveCalls(2));
    EXPECT_EQ(HeardCall, QStringList({QStringLiteral("ONE"), QStringLiteral("TWO")}));
    EXPECT_EQ(colour[2], LampLit);
    EXPECT_EQ(Units(1).name.trimmed(), QStringLiteral("ONE"));
    EXPECT_EQ(Units(2).name.trimmed(), QStringLiteral("TWO"));
}

TEST_F(AprsFeed, EmptyFilterLeavesTheFilterOutOfTheLogin)
{
    AprsSettings.AprsServerFilter.clear();
    AprsSettings.AprsPort = StartPeer({});
    ConnectAprs();
    const QByteArray login = Recorded().mid(36);
    EXPECT_EQ(login, QByteArray("\r\nuser nocall pass -1 vers ovx " OVX_PROGRAM_VERSION "\r\n"));
}

TEST_F(AprsFeed, NothingListeningOrApprsOff)
{
    AprsSettings.AprsPort = ClosedPort();
    ConnectAprs();
    EXPECT_EQ(StatusText, QStringLiteral("Неможливо підключитися до вузла Packet"));
    EXPECT_EQ(AprsSocket, -1);
    EXPECT_FALSE(visible[2]);
    EXPECT_FALSE(ReceiveAprs());

    // APRS off (the default mode 2): nothing connects and nothing shows.
    StatusText.clear();
    AprsSettings.AprsMode = 2;
    ConnectAprs();
    EXPECT_TRUE(StatusText.isEmpty());
    EXPECT_EQ(AprsSocket, -1);
}

TEST_F(AprsFeed, AHostThatNeverAnswersLeavesTheWindowRunningAndGivesUpAfterTenSeconds)
{
    // The host's limit is the scenario: the attempt gives up after 10 s, not before
    // (load only delays it), and not much later (a timer a loaded machine fires late
    // stays far within the bound; an attempt without a limit, or with a far longer
    // one, passes it). The connect itself waits at most 0.25 s: one that held the
    // window for the host's limit passes kHeldAtMost.
    constexpr qint64 kLimitMs = 10000, kGivenUpBy = 15000, kHeldAtMost = 5000;
    SilentHost host;
    ASSERT_TRUE(host.full);
    AprsSettings.AprsPort = host.port;
    QElapsedTimer clock;
    clock.start();
    ConnectAprs();
    EXPECT_LT(clock.elapsed(), kHeldAtMost);
    EXPECT_TRUE(AprsConnecting());
    EXPECT_EQ(StatusText, QStringLiteral("Спроба підключення 127.0.0.1..."));
    EXPECT_EQ(AprsSocket, -1);
    // The window's events and the timer's reads go on meanwhile.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            EXPECT_FALSE(ReceiveAprs());
            return !AprsConnecting();
        },
        kPatience));
    EXPECT_GE(clock.elapsed(), kLimitMs - 100);
    EXPECT_LT(clock.elapsed(), kGivenUpBy);
    EXPECT_EQ(StatusText, QStringLiteral("Неможливо підключитися до вузла Packet"));
    EXPECT_EQ(AprsSocket, -1);
    EXPECT_FALSE(visible[2]);

    // Apply during an attempt starts afresh; turning APRS off ends it quietly.
    ConnectAprs();
    EXPECT_TRUE(AprsConnecting());
    StatusText.clear();
    AprsSettings.AprsMode = 2;
    ConnectAprs();
    EXPECT_FALSE(AprsConnecting());
    EXPECT_TRUE(StatusText.isEmpty());
}

TEST_F(AprsFeed, ConnectDiscardsAHalfFrame)
{
    for (char c : QByteArray("HALF>APRS,X:!49"))
        AprsFrames.feed(uchar(c));
    AprsSettings.AprsMode = 2;
    ConnectAprs();
    std::optional<int> end;
    for (char c : Line("NEW>APRS,X:!4903.50N/07201.75W>"))
        end = AprsFrames.feed(uchar(c));
    ASSERT_TRUE(end.has_value());
    const AprsReport r = DecodeAprsFrame(AprsFrames.lastFrame.data(), AprsFrameCutter::kBytes, *end);
    EXPECT_EQ(r.Source, QStringLiteral("NEW"));
    EXPECT_TRUE(r.HasPosition);
}

namespace {

// The bytes waiting at the program's APRS socket.
int AprsBytesWaiting()
{
    int waiting = 0;
    return ::ioctl(AprsSocket, FIONREAD, &waiting) == 0 ? waiting : -1;
}

}  // namespace

// A connect made while a read places its frames (the placement lets events run,
// and a menu command or Apply in the APRS window may come then) replaces the link
// under the read: the read drops the old link's bytes after that frame, and the new
// link starts from an empty buffer. Every frame heard is whole, in order, from one
// link; none is joined from the old link's half frame and the new link's bytes.
TEST_F(AprsFeed, AConnectInsideAReadStartsTheNewLinkOnItsOwnFrames)
{
    LoopbackHost first, second;
    AprsSettings.AprsPort = first.port;
    ConnectAprs();
    ASSERT_GT(AprsSocket, 0) << StatusText.toStdString();
    // Two whole frames and the start of a third, all in one read.
    const QByteArray old = Line("AAA>APRS,X:!4903.50N/07201.75W>") + Line("BBB>APRS,X:!4903.50N/07201.75W>") +
                           "CCC>APRS,X:!4903.5";
    ASSERT_TRUE(first.Send(old));
    ASSERT_TRUE(QTest::qWaitFor([&] { return AprsBytesWaiting() == old.size(); }, kPatience));
    bool connected = false;
    OperationHooks.ProcessEvents = [&] {
        if (connected || HeardCall.isEmpty())
            return;
        connected = true;   // while the first frame is placed
        AprsSettings.AprsPort = second.port;
        ConnectAprs();
    };
    EXPECT_TRUE(ReceiveAprs());
    ASSERT_TRUE(connected);
    ASSERT_GT(AprsSocket, 0) << StatusText.toStdString();
    OperationHooks.ProcessEvents = nullptr;
    ASSERT_TRUE(second.Send(Line("DDD>APRS,X:!4903.50N/07201.75W>") + Line("EEE>APRS,X:!4903.50N/07201.75W>")));
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            while (ReceiveAprs()) {
            }
            return HeardCall.contains(QStringLiteral("EEE"));
        },
        kPatience));
    EXPECT_EQ(HeardCall, QStringList({QStringLiteral("AAA"), QStringLiteral("DDD"), QStringLiteral("EEE")}));
}

namespace {

AprsReport Report(const QString& source, float lat = 49.5f, float lon = -72.75f, int symbol = 1)
{
    AprsReport r;
    r.Source = source;
    r.Lat = lat;
    r.Lon = lon;
    r.Symbol = symbol;
    r.HasPosition = true;
    r.HeaderLine = QStringLiteral("OV:") + source;
    r.Info = QStringLiteral("!info\r");
    return r;
}

class AprsPlacement : public AprsFeed {
protected:
    void SetUp() override
    {
        AprsFeed::SetUp();
        InitNetData(1, 50, 1);
        for (int u = 1; u <= 50; ++u) {
            Units(u) = {};
            Units(u).name = QString(20, QLatin1Char(' '));
        }
        for (int u = 1; u <= 44; ++u)
            Units(u).lat = 1;  // placed
        Units(3).name = QStringLiteral("W1AW").leftJustified(20);
        AprsSettings.AprsMinUnit = 10;
        AprsSettings.AprsMode = 2;  // not connected; the pool start is still taken
        // A map of 10..11 E, 45..46 N; the reports' default position lies off it.
        savedCorners = MapCorners;
        savedGrid = ElevationGrid;
        ElevationGrid.Redim(11, 21);
        MapCorners = {};
        MapCorners.lon1 = MapCorners.lon4 = 10;
        MapCorners.lon2 = MapCorners.lon3 = 11;
        MapCorners.lat1 = MapCorners.lat2 = 46;
        MapCorners.lat3 = MapCorners.lat4 = 45;
    }
    void TearDown() override
    {
        MapCorners = savedCorners;
        ElevationGrid = savedGrid;
        AprsFeed::TearDown();
    }
    MapCornersType savedCorners;
    ElevationGridType savedGrid;
};

}  // namespace

TEST_F(AprsPlacement, PoolStartsAtTheTopRunAndWraps)
{
    ConnectAprs();
    EXPECT_EQ(AprsNextUnit, 45);
    std::vector<int> taken;
    for (int k = 0; k < 8; ++k) {
        const QString call = QStringLiteral("ST%1").arg(k);
        PlaceAprsStation(Report(call));
        taken.push_back(FindUnitByName(call));
    }
    EXPECT_EQ(taken, std::vector<int>({45, 46, 47, 48, 49, 50, 10, 11}));
}

// A pool start the project does not reach takes no unit at all; one below unit 1
// (a stored 0) starts the pool at unit 1, and no station is lost to a unit 0.
TEST_F(AprsPlacement, PoolStartOutsideTheProject)
{
    const struct Case {
        qint16 minUnit;
        std::vector<int> taken;
    } cases[] = {
        {60, {-1, -1, -1}},
        {0, {1, 2, 3}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.minUnit);
        ClearAprsStations();
        AprsSettings.AprsMinUnit = k.minUnit;
        AprsNextUnit = 0;
        for (int u = 1; u <= 50; ++u)
            Units(u).name = QStringLiteral("Own %1").arg(u).leftJustified(20);
        std::vector<int> taken;
        for (int i = 0; i < 3; ++i) {
            const QString call = QStringLiteral("ST%1").arg(i);
            PlaceAprsStation(Report(call));
            taken.push_back(FindUnitByName(call));
        }
        EXPECT_EQ(taken, k.taken);
        for (int u = 4; u <= 50; ++u)
            EXPECT_EQ(Units(u).name.trimmed(), QStringLiteral("Own %1").arg(u)) << u;
    }
}

TEST_F(AprsPlacement, NamedUnitsLockedUnitsAndRepeatedReports)
{
    ConnectAprs();
    PlaceAprsStation(Report(QStringLiteral("W1AW"), 40.f, -70.f, 13));
    EXPECT_FLOAT_EQ(Units(3).lat, 40.f);
    EXPECT_EQ(AprsNextUnit, 45);  // no pool unit taken
    EXPECT_EQ(UnitIcon(3), 13);

    Units(3).locked = 255;
    PlaceAprsStation(Report(QStringLiteral("W1AW"), 41.f, -71.f));
    EXPECT_FLOAT_EQ(Units(3).lat, 40.f);
    ASSERT_EQ(HeardCall.size(), 1);  // the same entry, updated in place
    EXPECT_FLOAT_EQ(HeardLat[0], 41.f);

    PlaceAprsStation(Report(QStringLiteral("K2XYZ")));
    PlaceAprsStation(Report(QStringLiteral("K2XYZ"), 42.f));
    EXPECT_EQ(HeardCall, QStringList({QStringLiteral("W1AW"), QStringLiteral("K2XYZ")}));
    EXPECT_EQ(FindUnitByName(QStringLiteral("K2XYZ")), 45);
    EXPECT_FLOAT_EQ(Units(45).lat, 42.f);
    EXPECT_EQ(AprsNextUnit, 46);
}

// A heard station that takes a pool unit while the APRS window is open: the
// unit pool shows the unit under the station's name at once; a name from the
// feed is no edit of the planner's and marks nothing to save.
TEST_F(AprsPlacement, ThePoolShowsAStationsNameAsItTakesAUnit)
{
    frmAPRS w;
    NetModified = false;
    PlaceAprsStation(Report(QStringLiteral("K9NEW")));
    const int u = FindUnitByName(QStringLiteral("K9NEW"));
    ASSERT_GE(u, 10);   // a pool unit
    ASSERT_LT(u - 1, w.List2->count());
    EXPECT_EQ(w.List2->item(u - 1)->text().trimmed(), QStringLiteral("K9NEW"));
    EXPECT_FALSE(NetModified);
}

TEST_F(AprsPlacement, HeardListIsKeyedByCallAndDropsTheOldest)
{
    const int n = kMaxHeardStations + 100;
    for (int k = 0; k < n; ++k)
        PlaceAprsStation(Report(QStringLiteral("N%1").arg(k)));
    ASSERT_EQ(HeardCall.size(), kMaxHeardStations);
    EXPECT_EQ(HeardText.size(), kMaxHeardStations);
    EXPECT_EQ(HeardLat.size(), kMaxHeardStations);
    EXPECT_EQ(HeardLon.size(), kMaxHeardStations);
    EXPECT_EQ(HeardSymbol.size(), kMaxHeardStations);
    EXPECT_EQ(HeardCall.first(), QStringLiteral("N100"));
    EXPECT_EQ(HeardCall.last(), QStringLiteral("N%1").arg(n - 1));
    EXPECT_EQ(HeardIndexOf(QStringLiteral("N99")), -1);
    EXPECT_EQ(HeardIndexOf(QStringLiteral("N100")), 0);
    // A station heard again keeps its entry.
    PlaceAprsStation(Report(QStringLiteral("N300"), 42.f));
    EXPECT_EQ(HeardIndexOf(QStringLiteral("N300")), 200);
    EXPECT_FLOAT_EQ(HeardLat[200], 42.f);
    EXPECT_EQ(HeardCall.size(), kMaxHeardStations);
    // A dropped station comes back at the end.
    PlaceAprsStation(Report(QStringLiteral("N5")));
    EXPECT_EQ(HeardIndexOf(QStringLiteral("N5")), kMaxHeardStations - 1);
    EXPECT_EQ(HeardCall.first(), QStringLiteral("N101"));

    // The lists changed from outside (Clear, or set by hand) are found all the same.
    ClearAprsStations();
    EXPECT_EQ(HeardIndexOf(QStringLiteral("N300")), -1);
    HeardCall = {QStringLiteral("A"), QStringLiteral("B")};
    EXPECT_EQ(HeardIndexOf(QStringLiteral("B")), 1);
    EXPECT_EQ(HeardIndexOf(QStringLiteral("N300")), -1);
}

TEST_F(AprsPlacement, FindUnitByNameIgnoresCaseButNotTheSsid)
{
    EXPECT_EQ(FindUnitByName(QStringLiteral("w1aw")), 3);
    EXPECT_EQ(FindUnitByName(QStringLiteral(" W1AW ")), 3);
    EXPECT_EQ(FindUnitByName(QStringLiteral("W1AW-9")), -1);
}

TEST_F(AprsPlacement, OffTheMapWithoutFilterIsNotStored)
{
    AprsSettings.AprsServerFilter.clear();
    PlaceAprsStation(Report(QStringLiteral("FAR")));
    EXPECT_TRUE(HeardCall.isEmpty());
    AprsSettings.AprsServerFilter = QStringLiteral("t/p");
    PlaceAprsStation(Report(QStringLiteral("FAR")));
    EXPECT_EQ(HeardCall, QStringList({QStringLiteral("FAR")}));
}

TEST_F(AprsPlacement, RecordModeWritesTheStationLog)
{
    AprsSettings.AprsLog = 1;
    ConnectAprs();
    now = 12 * 3600 + 34 * 60 + 56;
    AprsReport r = Report(QStringLiteral("NOCALL-9"), float(49 + 3.5 / 60), float(-(72 + 1.75 / 60)), 1);
    r.HeaderLine = QStringLiteral("1:Fm NOCALL-9 To APRS Via DIGI1* <UI>");
    PlaceAprsStation(r);
    PlaceAprsStation(Report(QStringLiteral("Q"), -1.5f, 2.25f, 255));

    QFile f(AprsLogPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("NOCALL-9\t12:34:56\t 49.05833\t-72.02917\t 1\r\n"
                                      "Q\t12:34:56\t-1.5\t 2.25\t 255\r\n"));
    // Python's csv module reads it back as TAB-separated rows.
    QProcess py;
    py.start(SystemPython(),
             {QStringLiteral("-c"),
              QStringLiteral("import csv,sys\nrows=list(csv.reader(open(sys.argv[1],newline=''),delimiter='\\t'))\n"
                             "print(len(rows), rows[0][0], float(rows[0][2]), float(rows[0][3]), int(rows[1][4]))"),
              AprsLogPath()});
    ASSERT_TRUE(py.waitForFinished(kPatience));
    EXPECT_EQ(py.readAllStandardOutput().trimmed(), QByteArray("2 NOCALL-9 49.05833 -72.02917 255"));
}

TEST_F(AprsPlacement, DuringALongOperationOnlyTheHeardListFollows)
{
    AprsSettings.AprsLog = 1;
    ConnectAprs();
    RunLevel = 5;
    PlaceAprsStation(Report(QStringLiteral("BUSY")));
    RunLevel = 0;
    EXPECT_EQ(HeardCall, QStringList({QStringLiteral("BUSY")}));
    EXPECT_EQ(FindUnitByName(QStringLiteral("BUSY")), -1);
    EXPECT_FALSE(QFile::exists(AprsLogPath()));
}

TEST_F(AprsPlacement, NameLabelClickShowsTheHeardText)
{
    AprsSettings.AprsMode = 3;
    PlaceAprsStation(Report(QStringLiteral("NOCALL-9")));
    const int u = FindUnitByName(QStringLiteral("NOCALL-9"));
    ASSERT_GT(u, 0);
    const QString text = UnitInfoText(u);
    EXPECT_TRUE(text.startsWith(QStringLiteral("NOCALL-9\r\n") + HeardText[0])) << text.toStdString();
    EXPECT_TRUE(HeardText[0].contains(QStringLiteral("\r\nOV:NOCALL-9\r\n!info\r")));
}

// The heard text ends with the moment it was heard in the general date form: the
// short date and the time with its seconds.
TEST_F(AprsPlacement, HeardTextEndsWithTheDateAndTheTimeToTheSecond)
{
    now = 9 * 3600 + 5 * 60 + 4.25;
    struct Case {
        QLocale locale;
        const char* stamp;
    };
    const Case cases[] = {{QLocale(QLocale::Ukrainian, QLocale::Ukraine), "11.12.26 09:05:04"},
                          {QLocale::c(), "11 Dec 2026 09:05:04"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        QLocale::setDefault(c.locale);
        PlaceAprsStation(Report(QStringLiteral("NOCALL-9")));
        ASSERT_FALSE(HeardText.isEmpty());
        EXPECT_TRUE(HeardText[0].endsWith(QStringLiteral("!info\r") + QString::fromUtf8(c.stamp)))
            << HeardText[0].toStdString();
    }
}

TEST_F(AprsPlacement, ClearGiveAndReplay)
{
    ConnectAprs();
    PlaceAprsStation(Report(QStringLiteral("GIVEN"), 30.f, 20.f, 7));
    Units(5).flags = 0x7;
    ASSERT_TRUE(GiveHeardStationToUnit(QStringLiteral("GIVEN"), 5));
    EXPECT_EQ(Units(5).name, QStringLiteral("GIVEN").leftJustified(20));
    EXPECT_EQ(UnitIcon(5), 7);
    EXPECT_FLOAT_EQ(Units(5).lat, 30.f);
    EXPECT_EQ(Units(5).flags, 1);

    ClearAprsStations();
    EXPECT_TRUE(HeardCall.isEmpty());
    EXPECT_TRUE(HeardText.isEmpty());
    EXPECT_EQ(Units(45).name.trimmed(), QString());
    EXPECT_EQ(Units(10).lat, 0.f);
    EXPECT_EQ(Units(9).lat, 1.f);
    PlaceAprsStation(Report(QStringLiteral("NEXT")));
    EXPECT_EQ(FindUnitByName(QStringLiteral("NEXT")), 10);

    // The replay moves locked units and takes any icon outside a byte as none.
    Units(3).locked = 255;
    QFile log(folder + QStringLiteral("/replay.txt"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("W1AW\t10:00:00\t 45.5\t-73.5\t-1\r\nNEWONE\t10:00:01\t 46\t-74\t 300\r\nbad line\r\n"
              "NEWTWO\t10:00:02\t 47\t-75\t 12\r\n");
    log.close();
    ReplayAprsLog(log.fileName());
    EXPECT_FLOAT_EQ(Units(3).lat, 45.5f);
    EXPECT_EQ(UnitIcon(3), 255);
    const int one = FindUnitByName(QStringLiteral("NEWONE")), two = FindUnitByName(QStringLiteral("NEWTWO"));
    ASSERT_GT(one, 0);
    ASSERT_GT(two, 0);
    EXPECT_EQ(UnitIcon(one), 255);
    EXPECT_EQ(UnitIcon(two), 12);
    EXPECT_EQ(HeardCall, QStringList({QStringLiteral("NEXT")}));
}

// A log the replay cannot open, or one that holds no station line, is told in
// the status line with its name and why, never as a normal end.
TEST_F(AprsPlacement, ReplayOfAnUnusableLogSaysWhy)
{
    const QString missing = folder + QStringLiteral("/gone.txt");
    const QString aFolder = folder + QStringLiteral("/a folder.txt");
    QDir().mkpath(aFolder);
    const QString empty = folder + QStringLiteral("/empty.txt");
    const QString letter = folder + QStringLiteral("/letter.txt");
    const QString picture = folder + QStringLiteral("/picture.txt");
    for (const auto& [name, bytes] : {std::pair{empty, QByteArray()},
                                      std::pair{letter, QByteArray("Dear planner,\r\nthe map is ready.\r\n")},
                                      std::pair{picture, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)}}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const QString nothing =
        QStringLiteral(" немає жодного рядка журналу станцій (позивний, час, широта, довгота, значок): нічого не відтворено.");
    const struct {
        QString file, status;
    } cases[] = {
        {missing, missing + QStringLiteral(" Файл не знайдено. Перевірте назву файлу.")},
        {aFolder, aFolder + QStringLiteral(" Це тека, а не файл. Його не відкрито.")},
        {empty, QStringLiteral("У файлі ") + empty + nothing},
        {letter, QStringLiteral("У файлі ") + letter + nothing},
        {picture, QStringLiteral("У файлі ") + picture + nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        StatusText.clear();
        RunLevel = 0;
        const auto before = Units.raw();
        ReplayAprsLog(c.file);
        EXPECT_EQ(StatusText, c.status);
        EXPECT_EQ(RunLevel, 0);
        for (size_t u = 0; u < before.size(); ++u)
            EXPECT_EQ(Units.raw()[u].name, before[u].name) << u;
    }
}

TEST_F(AprsPlacement, ReplayStopsOnStop)
{
    QFile log(folder + QStringLiteral("/long.txt"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    for (int k = 0; k < 1000; ++k)
        log.write(QStringLiteral("R%1\t10:00:00\t 45\t-73\t 1\r\n").arg(k).toLatin1());
    log.close();
    OperationHooks.ProcessEvents = [&] {
        if (FindUnitByName(QStringLiteral("R20")) > 0)
            RunLevel = 0;  // the Stop button
    };
    ReplayAprsLog(log.fileName());
    EXPECT_EQ(RunLevel, 0);
    EXPECT_EQ(StatusText, QStringLiteral("Зупинено користувачем."));
    EXPECT_GT(FindUnitByName(QStringLiteral("R3")), 0);
    EXPECT_EQ(FindUnitByName(QStringLiteral("R21")), -1);
    EXPECT_EQ(FindUnitByName(QStringLiteral("R999")), -1);
}

namespace {

// The picture's pixels as ImageMagick reads the saved file: colour of (x, y).
std::map<std::pair<int, int>, QRgb> MagickPixels(const QImage& image, const QString& folder)
{
    const QString png = folder + QStringLiteral("/path.png");
    image.save(png);
    if (qEnvironmentVariableIsSet("APRS_PATH_PNG"))
        image.save(qEnvironmentVariable("APRS_PATH_PNG"));
    QProcess p;
    p.start(QStringLiteral("convert"), {png, QStringLiteral("txt:-")});
    p.waitForFinished(30000);
    std::map<std::pair<int, int>, QRgb> out;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        // "12,34: (255,255,128)  #FFFF80  srgb(...)"
        const int colon = line.indexOf(':'), hash = line.indexOf('#');
        if (colon < 0 || hash < 0 || line.startsWith('#'))
            continue;
        const QList<QByteArray> xy = line.left(colon).split(',');
        out[{xy.value(0).toInt(), xy.value(1).toInt()}] = 0xFF000000u | line.mid(hash + 1, 6).toUInt(nullptr, 16);
    }
    return out;
}

int CountNear(const std::map<std::pair<int, int>, QRgb>& px, float cx, float cy, double r0, double r1, QRgb colour)
{
    int n = 0;
    for (const auto& [at, c] : px) {
        const double d = std::hypot(at.first - cx, at.second - cy);
        if (d >= r0 && d <= r1 && c == colour)
            ++n;
    }
    return n;
}

class AprsPath : public AprsPlacement {
protected:
    void SetUp() override
    {
        AprsPlacement::SetUp();
        if (!testsupport::haveTool(QStringLiteral("convert")))
            GTEST_SKIP() << "ImageMagick is not installed";
        map = NewPictureDoc();
        map->Pictype = 1;
        map->lon1 = map->lon4 = 10;
        map->lon2 = map->lon3 = 11;
        map->lat1 = map->lat2 = 46;
        map->lat3 = map->lat4 = 45;
        map->Picture1->Resize(200, 200);
        map->Picture1->BackColor = 0x808080;
        map->Picture1->Cls();
        map->Picture1->Picture = map->Picture1->Image.copy();
        map->WithFreeImage = true;
        map->dib = ImageToDib(map->Picture1->Image);
        // DIGI1 is a unit, DIGI2 a heard station.
        Units(20).name = QStringLiteral("DIGI1").leftJustified(20);
        Units(20).lon = 10.2f;
        Units(20).lat = 45.8f;
        PlaceAprsStation(Report(QStringLiteral("DIGI2"), 45.8f, 10.8f));
        AprsSettings.AprsMode = 3;
    }
    void TearDown() override
    {
        delete map;
        AprsPlacement::TearDown();
    }
    QPointF Pixel(float lon, float lat)
    {
        float x = 0, y = 0;
        LatLonToPixel(FrameOfPicture(map), lon, lat, x, y);
        return {x, y};
    }
    PicDoc* map = nullptr;
};

constexpr QRgb kBlackPx = 0xFF000000u, kYellowPx = 0xFFFFFF80u, kGreenPx = 0xFF80FF80u;

}  // namespace

TEST_F(AprsPath, CirclesAndDottedLinesThroughTheDigipeaters)
{
    AprsReport r = Report(QStringLiteral("ST"), 45.2f, 10.5f);
    r.HeaderLine = QStringLiteral("1:Fm ST To APRS Via DIGI1,DIGI2* <UI pid=F0 Len=20 >");
    PlaceAprsStation(r);
    const auto px = MagickPixels(map->Picture1->Image, folder);
    ASSERT_FALSE(px.empty());
    const QPointF st = Pixel(10.5f, 45.2f), d1 = Pixel(10.2f, 45.8f), d2 = Pixel(10.8f, 45.8f);
    // The station: a yellow ring inside its black ring; DIGI2 (which repeated the
    // frame) green, DIGI1 yellow, both dotted over black.
    EXPECT_GT(CountNear(px, st.x(), st.y(), 23.5, 26.5, kYellowPx), 60);
    EXPECT_GT(CountNear(px, st.x(), st.y(), 25.5, 27.5, kBlackPx), 30);
    EXPECT_EQ(CountNear(px, st.x(), st.y(), 20, 30, kGreenPx), 0);
    EXPECT_GT(CountNear(px, d2.x(), d2.y(), 24, 26, kGreenPx), 20);
    EXPECT_GT(CountNear(px, d2.x(), d2.y(), 24, 26, kBlackPx), 20);
    EXPECT_GT(CountNear(px, d1.x(), d1.y(), 24, 26, kYellowPx), 20);
    EXPECT_EQ(CountNear(px, d1.x(), d1.y(), 20, 30, kGreenPx), 0);
    // The lines: black with yellow dots half-way between the points.
    for (const auto& [a, b] : {std::pair{st, d1}, std::pair{d1, d2}}) {
        const QPointF mid = (a + b) / 2;
        EXPECT_GT(CountNear(px, mid.x(), mid.y(), 0, 6, kYellowPx), 2);
        EXPECT_GT(CountNear(px, mid.x(), mid.y(), 0, 6, kBlackPx), 2);
    }
}

TEST_F(AprsPath, DirectOrWithoutPathDrawingLeavesThePicture)
{
    PlaceAprsStation(Report(QStringLiteral("ST"), 45.2f, 10.5f));  // heard directly
    const QImage before = map->Picture1->Image.copy();
    AprsReport r = Report(QStringLiteral("ST"), 45.2f, 10.5f);
    PlaceAprsStation(r);
    EXPECT_EQ(map->Picture1->Image, before);
    AprsSettings.AprsMode = 1;
    r.HeaderLine = QStringLiteral("1:Fm ST To APRS Via DIGI1,DIGI2* <UI>");
    PlaceAprsStation(r);
    EXPECT_EQ(map->Picture1->Image, before);
}

// A crafted replay log: positions off the earth or beyond a float are refused as a
// live report's would be; the good line after them is still replayed.
TEST_F(AprsPlacement, ReplayRefusesPositionsOffTheEarth)
{
    QFile log(folder + QStringLiteral("/crafted.txt"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("LAT95\t10:00:00\t 95\t-73.5\t 1\r\n"
              "LATM91\t10:00:00\t-91\t 10\t 1\r\n"
              "LON181\t10:00:00\t 45\t 181\t 1\r\n"
              "HUGE\t10:00:00\t 1234567890123456789012345678901234567890\t 10\t 1\r\n"
              "HUGELON\t10:00:00\t 45\t-1234567890123456789012345678901234567890\t 1\r\n"
              "GOOD\t10:00:00\t 45.25\t 10.5\t 12\r\n");
    log.close();
    for (const QStringList& fields : {QStringList{"LAT95", "10:00:00", " 95", "-73.5", " 1"},
                                      QStringList{"HUGE", "10:00:00", QString(40, '9'), " 10", " 1"}})
        EXPECT_FALSE(ReplayAprsLine(fields)) << fields[0].toStdString();
    ReplayAprsLog(log.fileName());
    for (const char* call : {"LAT95", "LATM91", "LON181", "HUGE", "HUGELON"})
        EXPECT_EQ(FindUnitByName(QString::fromLatin1(call)), -1) << call;
    const int good = FindUnitByName(QStringLiteral("GOOD"));
    ASSERT_GT(good, 0);
    EXPECT_FLOAT_EQ(Units(good).lat, 45.25f);
    EXPECT_FLOAT_EQ(Units(good).lon, 10.5f);
    for (const UnitRecord& u : Units.raw()) {
        EXPECT_TRUE(std::isfinite(u.lat) && std::fabs(u.lat) <= 90);
        EXPECT_TRUE(std::isfinite(u.lon) && std::fabs(u.lon) <= 180);
    }
}

// On a full disk the station log gets no torn line, and the failure is said once.
TEST_F(AprsPlacement, FullDiskStationLogSaysOnce)
{
    testsupport::FullDisk disk;
    SetProgramFolder(disk.dir());
    AprsSettings.AprsLog = 1;
    ConnectAprs();
    disk.fill();
    ClearPrompts();
    PlaceAprsStation(Report(QStringLiteral("ONE"), -1.5f, 2.25f, 1));
    PlaceAprsStation(Report(QStringLiteral("TWO"), -1.5f, 2.25f, 1));
    EXPECT_EQ(testsupport::readBytes(AprsLogPath()), QByteArray());
    ASSERT_TRUE(RunPosted());
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_TRUE(AskedPrompts()[0].text.startsWith(QStringLiteral("Не вдається записати журнал APRS ") + AprsLogPath() +
                                                  "\r\n"))
        << AskedPrompts()[0].text.toStdString();
    ClearPrompts();
}

// The disk fills up within a line: the log keeps what it had, and the message gives
// the system's reason, not the toolkit's word for a write that stopped short.
TEST_F(AprsPlacement, FullDiskWithinALineGivesTheSystemsReason)
{
    testsupport::FullDisk disk;
    SetProgramFolder(disk.dir());
    AprsSettings.AprsLog = 1;
    ConnectAprs();
    PlaceAprsStation(Report(QStringLiteral("ZERO"), -1.5f, 2.25f, 1));   // a good line first
    QByteArray old = testsupport::readBytes(AprsLogPath());
    ASSERT_FALSE(old.isEmpty());
    old += QByteArray(4096 - 5 - old.size(), 'o');   // 5 bytes left in the log's last page
    ASSERT_TRUE(testsupport::writeBytes(AprsLogPath(), old));
    disk.fill();
    ClearPrompts();
    PlaceAprsStation(Report(QStringLiteral("ONE"), -1.5f, 2.25f, 1));
    EXPECT_EQ(testsupport::readBytes(AprsLogPath()), old);
    ASSERT_TRUE(RunPosted());
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].text,
              QStringLiteral("Не вдається записати журнал APRS ") + AprsLogPath() + "\r\nNo space left on device");
    ClearPrompts();
}
