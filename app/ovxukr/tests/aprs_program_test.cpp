// The APRS feed as the program runs it: with APRS on in the settings the start-up
// connects, the main window's timer takes the stations in, and closing the main
// window ends the connection.
#include "app/ovxukr/binding.h"
#include "shell/tests/shell_fixture.h"

#include "live/aprs.h"
#include "live/sockets.h"
#include "live/tests/loopbackhosts.h"
#include "live/ui/aprswindow.h"
#include "runtime/registry.h"
#include "runtime/commandindex.h"
#include "terrain/mapmodel.h"
#include "network/netmodel.h"
#include "runtime/wiring.h"
#include "shell/timer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTcpSocket>
#include <cmath>
#include <QThread>
#include <QElapsedTimer>
#include <QFile>
#include <QCoreApplication>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <thread>
#include <vector>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class AprsProgram : public ShellRun {
protected:
    void SetUp() override
    {
        ShellRun::SetUp();
        BindMainProgram();
        savedMap = MapRecord;
        ClearAprsStations();
        AprsNextUnit = 0;
    }
    void TearDown() override
    {
        StopSockets();
        WindowShownHook = nullptr;
        MapRecord = savedMap;
        AprsSettings = {};
        ClearAprsStations();
        AprsNextUnit = 0;
        ShellRun::TearDown();
    }
    MapRecordType savedMap;
};

}  // namespace

TEST_F(AprsProgram, StartConnectsAndTheTimerPlacesStations)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    SetRegistry("AprsMode", "3");
    SetRegistry("AprsHost", "127.0.0.1");
    SetRegistry("AprsPort", QString::number(server.serverPort()));
    SetRegistry("AprsMinUnit", "2");
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(MainForm);
    EXPECT_TRUE(UnassignedHooks().filter(QStringLiteral("Aprs")).isEmpty()) << UnassignedHooks().join('\n').toStdString();
    EXPECT_EQ(StatusText, QStringLiteral("Прослуховування вузла Packet"));
    ASSERT_GT(AprsSocket, 0);
    ASSERT_TRUE(server.waitForNewConnection(kPatience));
    QTcpSocket* peer = server.nextPendingConnection();
    QByteArray login;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            login += peer->readAll();
            return login.contains("user nocall pass -1 vers ovx " OVX_PROGRAM_VERSION " filter t/p\r\n");
        },
        kPatience))
        << login.toStdString();

    InitNetData(1, 5, 1);
    for (UnitRecord& u : Units.raw())
        u = {};
    peer->write("NOCALL-9>APRS,TCPIP*,qAC,T2TEST:!4903.50N/07201.75W>Test\r\n");
    ASSERT_TRUE(peer->waitForBytesWritten(kPatience));
    double now = 1000;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            TimerTick(now += 0.2);
            return !HeardCall.isEmpty();
        },
        kPatience));
    ASSERT_EQ(HeardCall, QStringList({QStringLiteral("NOCALL-9")}));
    const int unit = FindUnitByName(QStringLiteral("NOCALL-9"));
    EXPECT_EQ(unit, 2);
    EXPECT_NEAR(Units(2).lat, 49.058333, 1e-5);
    EXPECT_EQ(StatusText, QStringLiteral("[NOCALL-9] Test\r"));

    QueuePromptButton(MsgAnswer::Yes);
    MainForm->close();
    EXPECT_EQ(AprsSocket, -1);
    EXPECT_TRUE(peer->state() == QAbstractSocket::UnconnectedState || peer->waitForDisconnected(kPatience));
}

TEST_F(AprsProgram, DefaultSettingsDoNotConnect)
{
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(AprsSocket, -1);
    EXPECT_NE(StatusText, QStringLiteral("Неможливо підключитися до вузла Packet"));
    EXPECT_EQ(AprsSettings.AprsMinUnit, 10);
}

// A pool start of 0 or below, stored by an earlier fault, reads as the default, so
// that heard stations and "Очистити" keep away from the project's own units.
TEST_F(AprsProgram, AStoredPoolStartBelowTheFirstUnitReadsAsTheDefault)
{
    SetRegistry("AprsMinUnit", "0");
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(AprsSettings.AprsMinUnit, 10);
}

namespace {

bool HasSetting(const QString& key)
{
    bool found = false;
    RegistryGet(QString::fromLatin1(kRegistryApp), QString::fromLatin1(kRegistrySection), key, QString(), &found);
    return found;
}

AprsReport Heard(const QString& call, float lat, float lon, int symbol)
{
    AprsReport r;
    r.Source = call;
    r.Lat = lat;
    r.Lon = lon;
    r.Symbol = symbol;
    r.HasPosition = true;
    return r;
}

}  // namespace

TEST_F(AprsProgram, WindowEditsTheSettingsAndTheHistory)
{
    ASSERT_EQ(Start(), 0);
    InitNetData(1, 20, 1);
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    AprsSettings.AprsHost = QStringLiteral("127.0.0.1");
    AprsSettings.AprsMinUnit = 10;
    MapRecord.lat = 45.5f;
    MapRecord.lon = -73.5f;
    MapRecord.size = 49.6f;
    QStringList shown;
    WindowShownHook = [&](const QString& name, QObject* w, WindowShow how) {
        shown << name;
        auto* d = qobject_cast<frmAPRS*>(w);
        ASSERT_TRUE(d);
        EXPECT_EQ(how, WindowShow::Modal);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Параметри APRS"));
        EXPECT_EQ(d->Combo1->count(), 0);  // first use: no history
        EXPECT_EQ(d->Combo1->currentText(), QStringLiteral("127.0.0.1"));
        EXPECT_FALSE(d->List1->isEnabled());
        EXPECT_EQ(d->List2->count(), 20);
        EXPECT_EQ(d->List2->item(9)->checkState(), Qt::Checked);
        EXPECT_EQ(d->List2->item(8)->checkState(), Qt::Unchecked);
        d->List2->item(6)->setCheckState(Qt::Checked);  // unit 7
        for (int k = 0; k < 20; ++k)
            EXPECT_EQ(d->List2->item(k)->checkState(), k >= 6 ? Qt::Checked : Qt::Unchecked) << k;
        d->Command7->click();
        EXPECT_EQ(d->Text1->text(), QStringLiteral("t/p"));
        d->Command8->click();
        EXPECT_EQ(d->Text1->text(), QStringLiteral("r/45.5/-73.5/51"));
        d->Check1->setChecked(true);
        EXPECT_TRUE(d->List1->isEnabled());
        d->Text2->setText(QString::number(server.serverPort()));
        d->Command1->click();
        EXPECT_EQ(d->Combo1->count(), 1);
        d->Command5->click();
    };
    MainForm->MenuAction("mnuAPRS")->trigger();
    EXPECT_EQ(shown, QStringList{"frmAPRS"});
    EXPECT_EQ(AprsSettings.AprsMode, 3);  // path drawing stays on
    EXPECT_EQ(AprsSettings.AprsMinUnit, 7);
    EXPECT_EQ(AprsSettings.AprsPort, server.serverPort());
    EXPECT_EQ(AprsSettings.AprsServerFilter, QStringLiteral("r/45.5/-73.5/51"));
    EXPECT_GT(AprsSocket, 0) << StatusText.toStdString();
    for (int n = 1; n <= 5; ++n) {
        EXPECT_TRUE(HasSetting(QStringLiteral("AprsHost%1").arg(n))) << n;
        EXPECT_TRUE(HasSetting(QStringLiteral("AprsPort%1").arg(n))) << n;
    }

    // The toolbar button opens it too; Apply with APRS off keeps host, port and pool
    // start, stores the filter and closes the connection.
    WindowShownHook = [&](const QString& name, QObject* w, WindowShow) {
        shown << name;
        auto* d = qobject_cast<frmAPRS*>(w);
        EXPECT_EQ(d->Combo1->count(), 1);
        d->Check1->setChecked(false);
        d->Combo1->setEditText(QStringLiteral("elsewhere"));
        d->Text2->setText(QStringLiteral("1"));
        d->List2->item(2)->setCheckState(Qt::Checked);
        d->Text1->setText(QStringLiteral(" t/p "));
        d->Command1->click();
        d->Command5->click();
    };
    MainForm->RunToolbarCommand(60);
    EXPECT_EQ(shown, QStringList({"frmAPRS", "frmAPRS"}));
    EXPECT_EQ(AprsSettings.AprsHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(AprsSettings.AprsPort, server.serverPort());
    EXPECT_EQ(AprsSettings.AprsMinUnit, 7);
    EXPECT_EQ(AprsSettings.AprsServerFilter, QStringLiteral("t/p"));
    EXPECT_EQ(AprsSocket, -1);
}

// With a settings file in use the host history is read from it and written to it,
// beside the other APRS settings; the registry is left alone.
TEST_F(AprsProgram, HostHistoryLivesInTheSettingsFile)
{
    testsupport::writeBytes(Ini(), "AprsHost1\tfilehost\r\nAprsPort1\t14580\r\n");
    SetRegistry("AprsHost1", "registryhost");
    SetRegistry("AprsPort1", "8001");
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(SettingsFilePath, Ini());
    InitNetData(1, 20, 1);
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    AprsSettings.AprsHost = QStringLiteral("127.0.0.1");
    WindowShownHook = [&](const QString&, QObject* w, WindowShow) {
        auto* d = qobject_cast<frmAPRS*>(w);
        ASSERT_TRUE(d);
        ASSERT_EQ(d->Combo1->count(), 1);
        EXPECT_EQ(d->Combo1->itemText(0), QStringLiteral("filehost"));
        d->Combo1->setCurrentIndex(0);
        emit d->Combo1->activated(0);   // chosen from the list
        EXPECT_EQ(d->Text2->text(), QStringLiteral("14580"));
        d->Combo1->setEditText(QStringLiteral("127.0.0.1"));
        d->Check1->setChecked(true);
        d->Text2->setText(QString::number(server.serverPort()));
        d->Command1->click();
        EXPECT_EQ(d->Combo1->count(), 2);
        d->Command5->click();
    };
    MainForm->MenuAction("mnuAPRS")->trigger();
    EXPECT_EQ(GetIniSetting(QStringLiteral("AprsHost1"), QString()), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(GetIniSetting(QStringLiteral("AprsPort1"), QString()), QString::number(server.serverPort()));
    EXPECT_EQ(GetIniSetting(QStringLiteral("AprsHost2"), QString()), QStringLiteral("filehost"));
    EXPECT_EQ(GetIniSetting(QStringLiteral("AprsPort2"), QString()), QStringLiteral("14580"));
    EXPECT_EQ(GetIniSetting(QStringLiteral("AprsHost5"), QStringLiteral("<none>")), QString());
    EXPECT_EQ(GetIniSetting(QStringLiteral("AprsPort5"), QString()), QStringLiteral("0"));
    const QByteArray ini = testsupport::readBytes(Ini());
    EXPECT_TRUE(ini.contains("AprsHost1\t127.0.0.1\r\n")) << ini.toStdString();
    // The registry keeps what it had and nothing more.
    EXPECT_EQ(Registry("AprsHost1"), QStringLiteral("registryhost"));
    EXPECT_EQ(Registry("AprsPort1"), QStringLiteral("8001"));
    EXPECT_EQ(Registry("AprsHost2"), QStringLiteral("<none>"));
}

// The host box adds nothing on Enter, and a host picked from its list fills the
// port from that host's own history entry: with entry 1 set, entry 2 empty (port
// 0) and entry 3 set, a host typed and Enter pressed in the box leave the port
// typed beside it (Apply stores and connects to it), and the third host picked
// gives the third entry's port, never the second's.
TEST_F(AprsProgram, TheHostBoxKeepsThePortTypedAndPicksItsOwnEntrysPort)
{
    testsupport::writeBytes(Ini(), "AprsHost1\tfirsthost\r\nAprsPort1\t14580\r\nAprsHost2\t\r\nAprsPort2\t0\r\n"
                                   "AprsHost3\tthirdhost\r\nAprsPort3\t2023\r\nAprsHost4\t\r\nAprsPort4\t0\r\n"
                                   "AprsHost5\t\r\nAprsPort5\t0\r\n");
    ASSERT_EQ(Start(), 0);
    InitNetData(1, 20, 1);
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const QString port = QString::number(server.serverPort());
    AprsSettings.AprsHost = QStringLiteral("firsthost");
    AprsSettings.AprsPort = 14580;
    WindowShownHook = [&](const QString&, QObject* w, WindowShow) {
        auto* d = qobject_cast<frmAPRS*>(w);
        ASSERT_TRUE(d);
        ASSERT_EQ(d->Combo1->count(), 2);
        EXPECT_EQ(d->Combo1->itemText(1), QStringLiteral("thirdhost"));
        d->Combo1->setCurrentIndex(1);
        emit d->Combo1->activated(1);   // chosen from the list
        EXPECT_EQ(d->Text2->text(), QStringLiteral("2023")) << "another entry's port";
        d->Check1->setChecked(true);
        d->Text2->setText(port);
        d->Combo1->lineEdit()->selectAll();
        QTest::keyClicks(d->Combo1->lineEdit(), QStringLiteral("127.0.0.1"));
        QTest::keyClick(d->Combo1->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(d->Text2->text(), port) << "Enter in the host box changed the port";
        EXPECT_EQ(d->Combo1->count(), 2) << "Enter added the typed host to the list";
        EXPECT_EQ(d->Combo1->currentText(), QStringLiteral("127.0.0.1"));
        d->Command1->click();
        d->Command5->click();
    };
    MainForm->MenuAction("mnuAPRS")->trigger();
    EXPECT_EQ(AprsSettings.AprsHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(AprsSettings.AprsPort, server.serverPort());
    EXPECT_EQ(GetIniSetting(QStringLiteral("AprsPort1"), QString()), port);
    EXPECT_GT(AprsSocket, 0) << StatusText.toStdString();
}

TEST_F(AprsProgram, WindowGivesClearsAndReplays)
{
    ASSERT_EQ(Start(), 0);
    InitNetData(1, 50, 1);
    AprsSettings.AprsMode = 3;
    AprsSettings.AprsMinUnit = 10;
    AprsSettings.AprsServerFilter = QStringLiteral("t/p");
    for (const char* call : {"AAA", "BBB", "CCC"})
        PlaceAprsStation(Heard(QString::fromLatin1(call), 45, -73, 26));
    Units(5).flags = 0x7;
    WindowShownHook = [&](const QString&, QObject* w, WindowShow) {
        auto* d = qobject_cast<frmAPRS*>(w);
        EXPECT_EQ(d->Label5->text(), QStringLiteral(" 3 шт."));
        d->List1->setCurrentRow(1);
        d->List2->setCurrentRow(4);
        d->Command2->click();
        EXPECT_EQ(d->List2->item(4)->text(), QStringLiteral("BBB").leftJustified(20));
        d->Command4->click();
        EXPECT_EQ(d->List1->count(), 0);
        d->Command5->click();
    };
    MainForm->MenuAction("mnuAPRS")->trigger();
    EXPECT_EQ(Units(5).name.trimmed(), QStringLiteral("BBB"));
    EXPECT_EQ(UnitIcon(5), 26);
    EXPECT_FLOAT_EQ(Units(5).lat, 45.f);
    EXPECT_EQ(Units(5).flags, 1);
    EXPECT_TRUE(HeardCall.isEmpty());
    EXPECT_TRUE(AprsStationText.isEmpty());
    // The pool units are emptied to what a new unit has: no name, no position and
    // icon 1 (icon byte 0, no high icon bits).
    for (int u = 10; u <= 50; ++u) {
        EXPECT_TRUE(Units(u).name.trimmed().isEmpty()) << u;
        EXPECT_EQ(GetUnitIcon(u), 1) << u;
        EXPECT_EQ(UnitIcon(u), 0) << u;
    }
    PlaceAprsStation(Heard(QStringLiteral("DDD"), 45, -73, 1));
    EXPECT_EQ(FindUnitByName(QStringLiteral("DDD")), 10);

    // "Прочитати" replays a log chosen in the open dialog onto the pool.
    const QString log = folder + QStringLiteral("/replay.txt");
    testsupport::writeBytes(log, "EEE\t10:00:00\t 46\t-74\t 300\r\n");
    QueuePromptText(log);
    WindowShownHook = [&](const QString&, QObject* w, WindowShow) {
        qobject_cast<frmAPRS*>(w)->Command6->click();
    };
    MainForm->MenuAction("mnuAPRS")->trigger();
    const int eee = FindUnitByName(QStringLiteral("EEE"));
    ASSERT_GT(eee, 0);
    EXPECT_FLOAT_EQ(Units(eee).lat, 46.f);
    EXPECT_EQ(UnitIcon(eee), 255);
    EXPECT_EQ(RunLevel, 0);
}

// A project with fewer units than the pool start (10 by default): the unit list has
// no entry to tick, so Apply and "Прочитати" keep the start, and neither heard
// stations, a replayed log nor "Очистити" touch the planner's own units.
TEST_F(AprsProgram, APoolStartPastTheProjectLeavesTheOwnUnitsAlone)
{
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(AprsSettings.AprsMinUnit, 10);
    InitNetData(1, 5, 1);
    for (int u = 1; u <= 5; ++u) {
        Units(u).name = QStringLiteral("Own %1").arg(u).leftJustified(20);
        Units(u).lat = 45.f + float(u);
        Units(u).lon = -73.f;
    }
    const std::vector<UnitRecord> own(Units.raw().begin(), Units.raw().end());
    const auto ownUnitsKept = [&own](const char* when) {
        for (int u = 1; u <= 5; ++u) {
            EXPECT_EQ(Units(u).name, own[size_t(u - 1)].name) << when << ", unit " << u;
            EXPECT_EQ(Units(u).lat, own[size_t(u - 1)].lat) << when << ", unit " << u;
            EXPECT_EQ(Units(u).lon, own[size_t(u - 1)].lon) << when << ", unit " << u;
        }
    };
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    WindowShownHook = [&](const QString&, QObject* w, WindowShow) {
        auto* d = qobject_cast<frmAPRS*>(w);
        ASSERT_TRUE(d);
        ASSERT_EQ(d->List2->count(), 5);
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(d->List2->item(k)->checkState(), Qt::Unchecked) << k;
        d->Check1->setChecked(true);
        d->Combo1->setEditText(QStringLiteral("127.0.0.1"));
        d->Text2->setText(QString::number(server.serverPort()));
        d->Text1->setText(QStringLiteral("t/p"));
        d->Command1->click();   // "Застосувати"
        d->Command5->click();
    };
    MainForm->MenuAction("mnuAPRS")->trigger();
    EXPECT_EQ(AprsSettings.AprsMode & 1, 1);
    EXPECT_EQ(AprsSettings.AprsMinUnit, 10);
    for (const char* call : {"AAA", "BBB", "CCC"})
        PlaceAprsStation(Heard(QString::fromLatin1(call), 45, -73, 26));
    EXPECT_EQ(HeardCall.size(), 3);
    ownUnitsKept("after three heard stations");

    const QString log = folder + QStringLiteral("/replay.txt");
    testsupport::writeBytes(log, "EEE\t10:00:00\t 46\t-74\t 3\r\n");
    QueuePromptText(log);
    WindowShownHook = [&](const QString&, QObject* w, WindowShow) {
        qobject_cast<frmAPRS*>(w)->Command6->click();   // "Прочитати"
    };
    MainForm->MenuAction("mnuAPRS")->trigger();
    EXPECT_EQ(AprsSettings.AprsMinUnit, 10);
    ownUnitsKept("after a replayed log");

    WindowShownHook = [&](const QString&, QObject* w, WindowShow) {
        auto* d = qobject_cast<frmAPRS*>(w);
        d->Command4->click();   // "Очистити"
        d->Command5->click();
    };
    MainForm->MenuAction("mnuAPRS")->trigger();
    EXPECT_TRUE(HeardCall.isEmpty());
    ownUnitsKept("after Очистити");
}

namespace {

qint64 ResidentKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLongLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

QByteArray Rmc(double latMinutes)
{
    const QByteArray body = "GPRMC,123519,A,48" + QByteArray::number(latMinutes, 'f', 3).rightJustified(6, '0') +
                            ",N,01131.000,E,000.0,000.0,230394,,";
    int sum = 0;
    for (char c : body)
        sum ^= uchar(c);
    return "$" + body + "*" + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper() + "\r\n";
}

}  // namespace

// A host that takes no connection (its backlog is full, so the kernel drops the
// request): the start-up goes on at once and the window runs while the attempt waits.
TEST_F(AprsProgram, StartWithAnAprsHostThatNeverAnswersEndsWithinTwelveSeconds)
{
    // The start-up's own bound: a start that waited for the host's 10 s limit on top
    // of its own work would pass it; load delays a start by far less.
    constexpr qint64 kStartedWithinMs = 12000;
    SilentHost host;
    ASSERT_TRUE(host.full);
    SetRegistry("AprsMode", "3");
    SetRegistry("AprsHost", "127.0.0.1");
    SetRegistry("AprsPort", QString::number(host.port));
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(Start(), 0);
    EXPECT_LT(clock.elapsed(), kStartedWithinMs);
    ASSERT_TRUE(MainForm);
    EXPECT_TRUE(MainForm->isEnabled());
    EXPECT_TRUE(AprsConnecting());
    EXPECT_EQ(AprsSocket, -1);
}

// Every frame from a new call, 2,000 a second for 5 s, through the main window's
// timer as the program runs it, while a GPS host sends ten sentences a second: the
// heard list stays at its bound, the memory flat, and the GPS sentences are read as
// they come.
TEST_F(AprsProgram, AStreamOfNewCallsKeepsMemoryFlatAndTheGpsFeedRead)
{
    LoopbackHost aprsHost, gpsHost;
    SetRegistry("AprsMode", "1");
    SetRegistry("AprsHost", "127.0.0.1");
    SetRegistry("AprsPort", QString::number(aprsHost.port));
    SetRegistry("AprsMinUnit", "2");
    SetRegistry("GPSstatus", QString::number(0x4 | 0x800));
    SetRegistry("LocalGPSHost", "127.0.0.1");
    SetRegistry("LocalGPSport", QString::number(gpsHost.port));
    SetRegistry("GPSunit", "1");
    ASSERT_EQ(Start(), 0);
    const int aprsPeer = aprsHost.Accept();
    ASSERT_GE(aprsPeer, 0);
    ASSERT_GE(gpsHost.Accept(), 0);
    ASSERT_GE(GpsHostSocket, 0);
    InitNetData(1, 50, 1);
    for (UnitRecord& u : Units.raw())
        u = {};

    // The rates are the scenario: the peers send on their own clocks (a batch of
    // frames every 50 ms, a sentence every 100 ms) and the program reads on the main
    // window's, a tick every 200 ms.
    constexpr int kFrames = 6000, kBatch = 100;
    constexpr auto kBatchEvery = std::chrono::milliseconds(50), kSentenceEvery = std::chrono::milliseconds(100);
    constexpr qint64 kTickMs = 200;
    std::atomic<bool> aprsDone{false};
    std::atomic<int> framesSent{0};
    std::atomic<double> lastGpsMinutes{0};
    std::thread aprsWriter([&] {
        for (int k = 0; k < kFrames; k += kBatch) {
            QByteArray batch;
            for (int j = k; j < k + kBatch; ++j)
                batch += "N" + QByteArray::number(j).rightJustified(6, '0') +
                         ">APRS,TCPIP*:!4903.50N/07201.75W>load test\r\n";
            if (!aprsHost.Send(batch)) {
                std::fprintf(stderr, "aprs writer: %s\n", std::strerror(errno));
                break;
            }
            framesSent = k + kBatch;
            std::this_thread::sleep_for(kBatchEvery);
        }
        aprsDone = true;
    });
    std::thread gpsWriter([&] {
        for (int i = 1; !aprsDone; ++i) {
            const double minutes = 7 + (i % 1000) * 0.001;
            if (!gpsHost.Send(Rmc(minutes)))
                break;
            lastGpsMinutes = minutes;
            std::this_thread::sleep_for(kSentenceEvery);
        }
    });

    double now = 1000;
    qint64 rssAtBound = 0;
    int maxGpsWaiting = 0;
    QElapsedTimer clock;
    clock.start();
    const QString lastCall = QStringLiteral("N%1").arg(kFrames - 1, 6, 10, QLatin1Char('0'));
    // Bounded by progress, not by the clock: a loaded machine reads slower, and
    // the run ends only once the heard list has not moved for a minute.
    QString lastHeard;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    while (!(aprsDone && !HeardCall.isEmpty() && HeardCall.last() == lastCall) && sinceProgress.elapsed() < kPatience) {
        if (const QString heard = HeardCall.isEmpty() ? QString() : HeardCall.last(); heard != lastHeard || !aprsDone) {
            lastHeard = heard;
            sinceProgress.restart();
        }
        QElapsedTimer tick;
        tick.start();
        int waiting = 0;
        if (::ioctl(GpsHostSocket, FIONREAD, &waiting) == 0)
            maxGpsWaiting = std::max(maxGpsWaiting, waiting);
        TimerTick(now += 0.2);
        QCoreApplication::processEvents();
        if (rssAtBound == 0 && framesSent >= 2000)
            rssAtBound = ResidentKb();
        QThread::msleep(std::max<qint64>(0, kTickMs - tick.elapsed()));
    }
    aprsWriter.join();
    gpsWriter.join();
    // The last sentence may have come after the last tick: the timer ticks on until
    // it is read (a loaded machine delivers late).
    // The unit keeps its latitude as a float (a step of 3.8e-6 degrees near 48):
    // within 1e-5 of the last sentence's and so apart from the one before it
    // (1.7e-5 away).
    const double lastLat = 48 + lastGpsMinutes / 60;
    constexpr double kLatWithin = 1e-5;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            TimerTick(now += 0.2);
            return std::fabs(Units(1).lat - lastLat) <= kLatWithin;
        },
        kPatience));
    const qint64 rssAtEnd = ResidentKb();
    std::fprintf(stderr, "sent %d, socket %d, status %s\n", int(framesSent), AprsSocket, qPrintable(StatusText));
    {   // Where frames not taken stand: unread at the program, unsent at the peer.
        int unread = -1, unsent = -1;
        ::ioctl(AprsSocket, FIONREAD, &unread);
        ::ioctl(aprsPeer, SIOCOUTQ, &unsent);
        std::fprintf(stderr, "heard last %s, unread %d B, unsent %d B\n",
                     qPrintable(HeardCall.isEmpty() ? QString() : HeardCall.last()), unread, unsent);
    }
    std::fprintf(stderr, "load: %d frames, %lld ms, resident %lld kB at the bound -> %lld kB, GPS waiting at most %d B\n",
                 kFrames, qint64(clock.elapsed()), rssAtBound, rssAtEnd, maxGpsWaiting);

    EXPECT_EQ(HeardCall.size(), kMaxHeardStations);
    EXPECT_EQ(HeardCall.last(), lastCall);
    // Heard in the order sent, no frame spliced from two reads: the last calls, one after another.
    qsizetype outOfOrder = -1;
    for (qsizetype k = 0; k < HeardCall.size() && outOfOrder < 0; ++k)
        if (HeardCall.at(k) != QStringLiteral("N%1").arg(kFrames - HeardCall.size() + k, 6, 10, QLatin1Char('0')))
            outOfOrder = k;
    EXPECT_EQ(outOfOrder, -1) << HeardCall.value(outOfOrder).toStdString();
    // Flat: the 4,000 frames after the list reached its bound add no memory to speak of.
    EXPECT_LT(rssAtEnd - rssAtBound, 8 * 1024) << rssAtBound << " kB -> " << rssAtEnd << " kB";
    // The GPS host's sentences never piled up: at most a few ticks' worth waited.
    EXPECT_LT(maxGpsWaiting, 2048);
    EXPECT_NEAR(Units(1).lat, lastLat, kLatWithin);
}
