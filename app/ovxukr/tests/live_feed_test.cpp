// The GPS feed as the program runs it: the start-up opens the receiver, the main
// window's timer reads it and turns the lamp, the GPS log replays, and closing the
// main window closes the port, the sockets and the log.
#include "app/ovxukr/binding.h"
#include "shell/tests/shell_fixture.h"

#include "live/aprs.h"
#include "live/gpsfeed.h"
#include "live/nmea.h"
#include "live/sockets.h"
#include "live/udpfeed.h"
#include "live/ui/gpswindow.h"
#include "live/ui/monitorwindow.h"
#include "network/netdraw.h"
#include "geo/settings_vars.h"
#include "network/netmodel.h"
#include "network/ui/netwindows.h"
#include "network/ui/savenetwindow.h"
#include "runtime/settings.h"
#include "geo/corners.h"
#include "network/netdraw.h"
#include "picture/bitmaps.h"
#include "picture/picturebox.h"
#include "picture/picdoc.h"
#include "picture/ui/pictureboxview.h"
#include "picture/ui/picwindow.h"
#include "terrain/mapmodel.h"
#include "platform/codepage.h"
#include "runtime/commandindex.h"
#include "runtime/ui/windowplace.h"
#include "platform/promptsink.h"
#include "platform/readbounds.h"
#include "live/tests/waiting.h"
#include <QDir>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QUdpSocket>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QByteArray kWorkedRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";

class LiveProgram : public ShellRun {
protected:
    void SetUp() override
    {
        ShellRun::SetUp();
        BindMainProgram();
        SetSecondsSinceMidnightSource([this] { return now; });
        SetCurrentDateSource([] { return QDate(2026, 12, 11); });
        GpsTime.clear();
        GpsAssembler = {};
    }
    void TearDown() override
    {
        CloseGpsLog();
        CloseGpsSerial();
        CloseGpsSockets();
        CloseGpsReplay();
        StopSockets();
        SetCurrentDateSource(nullptr);
        WindowShownHook = nullptr;
        MonitorOpen = false;
        ShellRun::TearDown();
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }
    // A pseudo-terminal as "COM3".
    void MakePty()
    {
        char name[256] = {};
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        SetRegistry("COM3", QString::fromLatin1(name));
    }
    void StartWithUnits()
    {
        ASSERT_EQ(Start(), 0);
        ASSERT_TRUE(MainForm);
        InitNetData(1, 3, 1);
        for (UnitRecord& u : Units.raw())
            u = {};
    }
    // Receiver on "COM3" at 4800 baud, checksums and the log on, unit 1 its own.
    void StartWithReceiverOnPty()
    {
        MakePty();
        SetRegistry("GPSstatus", "133");  // receiver, checksum, log
        SetRegistry("GPSserial", "3");
        SetRegistry("GPSspeed", "4800");
        SetRegistry("GPSunit", "1");
        StartWithUnits();
    }
    // Ticks at t until the unit moved (the bytes are on their way); false when it
    // did not within kPatience.
    bool TickUntilMoved(double t)
    {
        now = t;
        return QTest::qWaitFor(
            [this] {
                TimerTick(now);
                return (Units(1).flags & 1) != 0;
            },
            kPatience);
    }
    void CloseMainWindow()
    {
        QueuePromptButton(MsgAnswer::Yes);
        MainForm->close();
    }
    // The main window closed with the project changed, and the close cancelled in the
    // save list ("Скасувати"); meanwhile runs while the list is up.
    void CloseCancelledInTheSaveList(const std::function<void()>& meanwhile = {})
    {
        int offered = 0;
        NetWindowOpenedHook = [&](QDialog* d) {
            if (auto* s = qobject_cast<frmSaveNet*>(d)) {
                ++offered;
                if (meanwhile)
                    meanwhile();
                s->Command3->click();   // "Скасувати"
            }
        };
        NetModified = true;
        CloseMainWindow();
        NetWindowOpenedHook = nullptr;
        NetModified = false;
        ASSERT_EQ(offered, 1);
        EXPECT_TRUE(CloseCancelled);
    }

    double now = 1000;
    int master = -1, slave = -1;
};

}  // namespace

TEST_F(LiveProgram, SerialReceiverMovesTheOwnUnitAndTurnsTheLamp)
{
    StartWithReceiverOnPty();
    ASSERT_TRUE(GpsSerialOpen());
    EXPECT_EQ(MainForm->LampColour(0), LampClosed);

    TimerTick(now = 1000.6);
    EXPECT_EQ(MainForm->LampColour(0), LampClosed);
    TimerTick(now = 1001.2);  // a second after a good line set-up
    EXPECT_EQ(MainForm->LampColour(0), LampIdle);

    ASSERT_EQ(::write(master, kWorkedRmc.constData(), size_t(kWorkedRmc.size())), kWorkedRmc.size());
    ASSERT_TRUE(TickUntilMoved(1001.4));
    EXPECT_FLOAT_EQ(Units(1).lat, 48.1173f);
    EXPECT_FLOAT_EQ(Units(1).lon, 11.51667f);
    EXPECT_EQ(GpsTime, QStringLiteral("12:35:19"));
    // The status line in the locale the program runs in.
    EXPECT_EQ(StatusText, QStringLiteral("12:35:19UTC 041.5km/hr 084.4°").replace(QLatin1Char('.'), QLocale().decimalPoint()));
    EXPECT_EQ(MainForm->LampColour(0), qRgb(0, 255, 0));
    TimerTick(now + 0.6);
    EXPECT_EQ(MainForm->LampColour(0), qRgb(0, 255, 0));
    TimerTick(now + 1.2);
    EXPECT_EQ(MainForm->LampColour(0), qRgb(0, 96, 0));

    // Closing the main window closes the log with its last line and releases the port.
    CloseMainWindow();
    EXPECT_FALSE(GpsSerialOpen());
    EXPECT_FALSE(GpsLogOpen());
    EXPECT_EQ(MainForm->Timer1.interval(), 0);
    const QByteArray log = testsupport::readBytes(folder + "/GPS.TXT");
    EXPECT_TRUE(log.endsWith("W6A\r\n")) << log.toStdString();
    OpenGpsSerial(3, 4800);
    EXPECT_TRUE(GpsSerialOpen());
}

TEST_F(LiveProgram, TcpHostFeedAndClosingTheSockets)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    SetRegistry("GPSstatus", "2180");
    SetRegistry("GPSunit", "1");
    SetRegistry("LocalGPSHost", "localhost");
    SetRegistry("LocalGPSport", QString::number(server.serverPort()));
    StartWithUnits();
    EXPECT_EQ(SocketsStarted, 1);
    ASSERT_GE(GpsHostSocket, 0);
    ASSERT_TRUE(server.waitForNewConnection(kPatience));
    QTcpSocket* peer = server.nextPendingConnection();
    peer->write(kWorkedRmc);
    ASSERT_TRUE(peer->waitForBytesWritten(kPatience));
    ASSERT_TRUE(TickUntilMoved(1000.2));
    EXPECT_FLOAT_EQ(Units(1).lat, 48.1173f);
    EXPECT_EQ(MainForm->LampColour(0), qRgb(0, 255, 0));

    CloseMainWindow();
    EXPECT_EQ(SocketsStarted, 0);
    EXPECT_EQ(GpsHostSocket, -1);
    EXPECT_EQ(MainForm->Timer1.interval(), 0);
    EXPECT_TRUE(peer->state() == QAbstractSocket::UnconnectedState || peer->waitForDisconnected(kPatience));
}

TEST_F(LiveProgram, NothingListeningShowsTheConnectError)
{
    int freePort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        freePort = probe.serverPort();
    }
    SetRegistry("GPSstatus", "2180");
    SetRegistry("LocalGPSHost", "127.0.0.1");
    SetRegistry("LocalGPSport", QString::number(freePort));
    StartWithUnits();
    EXPECT_EQ(GpsHostSocket, -1);
    EXPECT_EQ(StatusText, QStringLiteral("Помилка підключення GPS"));
    EXPECT_EQ(MainForm->LampColour(0), qRgb(160, 0, 0));
    EXPECT_FALSE(MainForm->findChild<QWidget*>(QStringLiteral("Shape2_0"))->isHidden());
}

// A track of known points, written as NMEA by gpsbabel, replays to those points one
// position sentence every GPSplay seconds; at its end the replay bit clears.
TEST_F(LiveProgram, ReplayOfAGpsbabelLog)
{
    if (!testsupport::haveTool("gpsbabel"))
        GTEST_SKIP() << "gpsbabel is the oracle";
    struct Point {
        double lat, lon;
    };
    const std::vector<Point> points = {{50.4501, 30.5234}, {50.4512, 30.5301}, {-33.8688, -151.2093}};
    QByteArray gpx =
        "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
        "<trk><trkseg>\n";
    int second = 0;
    for (const Point& p : points)
        gpx += QStringLiteral("<trkpt lat=\"%1\" lon=\"%2\"><time>2026-12-11T10:00:%3Z</time><fix>3d</fix></trkpt>\n")
                   .arg(p.lat, 0, 'f', 4)
                   .arg(p.lon, 0, 'f', 4)
                   .arg(second += 10, 2, 10, QLatin1Char('0'))
                   .toUtf8();
    gpx += "</trkseg></trk>\n</gpx>\n";
    ASSERT_TRUE(testsupport::writeBytes(folder + "/t.gpx", gpx));
    int code = -1;
    testsupport::runProgram("gpsbabel", {"-i", "gpx", "-f", folder + "/t.gpx", "-o", "nmea", "-F", folder + "/t.nmea"},
                            &code);
    ASSERT_EQ(code, 0);

    StartWithUnits();
    GpsSettings.GPSunit = 1;
    GpsSettings.GPSplay = 2;
    GpsSettings.GPSlog = QStringLiteral("t.nmea");
    GpsSettings.GPSstatus = 0x2 | 0x4;
    LiveHooks.startGps();
    ASSERT_NE(GpsReplayLog, nullptr);

    std::vector<Point> seen;
    now = 2000;
    for (int step = 0; step < 40 && GpsReplayLog; ++step) {
        TimerTick(now);
        const Point p{Units(1).lat, Units(1).lon};
        if ((Units(1).flags & 1) && (seen.empty() || seen.back().lat != p.lat || seen.back().lon != p.lon))
            seen.push_back(p);
        TimerTick(now + 1);  // not due yet: no step
        now += 2.01;
    }
    EXPECT_EQ(GpsReplayLog, nullptr);
    EXPECT_EQ(GpsSettings.GPSstatus & 2, 0);
    ASSERT_EQ(seen.size(), points.size());
    for (size_t k = 0; k < points.size(); ++k) {
        EXPECT_NEAR(seen[k].lat, points[k].lat, 2e-5) << k;
        EXPECT_NEAR(seen[k].lon, points[k].lon, 2e-5) << k;
    }
}

namespace {

int FreeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

QAction* MenuAction(const char* name)
{
    return MainForm->findChild<QAction*>(QString::fromLatin1(name));
}

// The datagrams waiting at a UDP socket, counted without taking them (a peek offset
// walks the queue and is switched off again).
int DatagramsWaiting(int fd)
{
    int offset = 0;
    if (::setsockopt(fd, SOL_SOCKET, SO_PEEK_OFF, &offset, sizeof offset) != 0)
        return -1;
    constexpr int kAtMost = 1000;
    int count = 0;
    char byte = 0;
    while (count < kAtMost && ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT | MSG_TRUNC) >= 0)
        ++count;
    offset = -1;
    ::setsockopt(fd, SOL_SOCKET, SO_PEEK_OFF, &offset, sizeof offset);
    return count;
}

}  // namespace

// The GPS parameters window from the menu: the settings fill it, OK copies the
// edited values back with their limits and restarts the feeds.
TEST_F(LiveProgram, GpsWindowFromTheMenuCopiesBackAndRestarts)
{
    StartWithUnits();
    Units(1).name = QStringLiteral("Alpha");
    Units(2).name = QStringLiteral("Bravo");
    GpsSettings.GPSstatus = 0x2 | 0x80 | 0x800;  // a replay running
    GpsSettings.GPSunit = 7;
    GpsSettings.GPSudp = QStringLiteral("127.0.0.1");
    GpsSettings.GPSport = 3500;
    GpsSettings.LocalGPSHost = QStringLiteral("127.0.0.1");
    const int port = FreeUdpPort();
    QStringList shown;
    WindowShownHook = [&](const QString& name, QObject* w, WindowShow how) {
        shown << name;
        auto* d = qobject_cast<frmGPS*>(w);
        ASSERT_TRUE(d);
        EXPECT_EQ(how, WindowShow::Modal);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Параметри GPS"));
        EXPECT_TRUE(d->Option3[1]->isChecked());
        EXPECT_TRUE(d->Frame5->isHidden());
        EXPECT_FALSE(d->Frame8->isHidden());
        EXPECT_TRUE(d->Check7->isChecked());
        EXPECT_EQ(d->Combo1->count(), 4);
        EXPECT_EQ(d->Combo1->currentIndex(), 3);  // beyond the units: the last one
        EXPECT_EQ(d->Combo1->itemText(1), QStringLiteral("Alpha"));
        d->Option3[0]->setChecked(true);
        EXPECT_FALSE(d->Frame5->isHidden());
        EXPECT_TRUE(d->Frame8->isHidden());
        d->Check3->setChecked(true);  // receive positions
        d->Check4->setChecked(true);
        d->Combo1->setCurrentIndex(2);
        d->Text4->setText(QString::number(port));
        d->Text5->setText(QStringLiteral("40"));
        d->Text9->setText(QStringLiteral("0"));
        d->Command1->click();
    };
    MenuAction("mnuGPS")->trigger();
    EXPECT_EQ(shown, QStringList{"frmGPS"});
    EXPECT_EQ(GpsSettings.GPSstatus, 0x10 | 0x20 | 0x80);
    EXPECT_EQ(GpsSettings.GPSunit, 2);
    EXPECT_EQ(GpsSettings.GPSport, port);
    EXPECT_EQ(GpsSettings.GPSTTL, 31);
    EXPECT_FLOAT_EQ(GpsSettings.GPSplay, 0.2f);
    EXPECT_GE(UdpSocket, 0);  // the feeds restarted

    // Cancel changes nothing and restarts nothing; the toolbar button and the lamp's
    // label open the same window.
    CloseGpsSockets();
    const GpsSettingsRecord before = GpsSettings;
    WindowShownHook = [&](const QString& name, QObject* w, WindowShow) {
        shown << name;
        auto* d = qobject_cast<frmGPS*>(w);
        d->Check1->setChecked(true);
        d->Text3->setText(QStringLiteral("10.0.0.1"));
        d->Command3->click();
    };
    MainForm->RunToolbarCommand(59);
    MainForm->Label3_DblClick(0);
    EXPECT_EQ(shown, QStringList({"frmGPS", "frmGPS", "frmGPS"}));
    EXPECT_EQ(GpsSettings.GPSstatus, before.GPSstatus);
    EXPECT_EQ(GpsSettings.GPSudp, before.GPSudp);
    EXPECT_EQ(UdpSocket, -1);

    // "Відтворити" sets the replay bit and opens the log for replay; "Огляд..." asks
    // for a text file.
    testsupport::writeBytes(folder + "/GPS.TXT", kWorkedRmc);
    GpsSettings.GPSlog = QStringLiteral("GPS.TXT");
    ClearPrompts();
    QueuePromptText(folder + "/GPS.TXT");
    WindowShownHook = [&](const QString&, QObject* w, WindowShow) {
        auto* d = qobject_cast<frmGPS*>(w);
        d->Command4->click();
        EXPECT_EQ(d->Text8->text(), folder + "/GPS.TXT");
        d->Command2->click();
    };
    MenuAction("mnuGPS")->trigger();
    ASSERT_FALSE(AskedPrompts().isEmpty());
    EXPECT_TRUE(AskedPrompts().first().filter.contains(QStringLiteral("*.txt")));
    EXPECT_TRUE(GpsSettings.GPSstatus & 0x2);
    EXPECT_NE(GpsReplayLog, nullptr);
}

// "Читати" closes the window and replays the chosen script.
TEST_F(LiveProgram, GpsWindowReadsAPositionScript)
{
    StartWithUnits();
    const QString script = folder + "/log.txt";
    testsupport::writeBytes(script, StringToCp1251(QStringLiteral("0002\t073°30'00\"Зх\t45°30'00\"Пн\r\n")));
    ClearPrompts();
    QueuePromptText(script);
    WindowShownHook = [](const QString&, QObject* w, WindowShow) { qobject_cast<frmGPS*>(w)->Command5->click(); };
    MenuAction("mnuGPS")->trigger();
    EXPECT_FLOAT_EQ(Units(2).lon, -73.5f);
    EXPECT_EQ(StatusText, QStringLiteral("Завершено."));
}

// The monitor from the menu: one line per unit, the received lines with their
// counts, opened once, closed by a main menu, its place kept in twips.
TEST_F(LiveProgram, MonitorShowsTheReceivedLines)
{
    SetRegistry("DebugLeft", "999999");  // off the screen: the designed place
    SetRegistry("DebugTop", "300");
    SetRegistry("DebugWidth", "6000");
    SetRegistry("DebugHeight", "3000");
    StartWithUnits();
    GpsSettings.GPSudp = QStringLiteral("127.0.0.1");
    GpsSettings.GPSport = FreeUdpPort();
    GpsSettings.GPSstatus = 0x10;
    LiveHooks.startGps();
    MenuAction("mnuMonitor")->trigger();
    ASSERT_TRUE(MonitorOpen);
    auto* monitor = qobject_cast<frmDebug*>(OpenWindowOf(QStringLiteral("frmDebug")));
    ASSERT_TRUE(monitor);
    EXPECT_EQ(monitor->windowTitle(), QStringLiteral("Багатоканальний монітор"));
    const double tpp = TwipsPerPixelAt(monitor->logicalDpiX());
    EXPECT_EQ(monitor->x(), int(frmDebug::kDesignLeft / tpp));
    QStringList lines;
    for (int i = 0; i < monitor->List1->count(); ++i)
        lines << monitor->List1->item(i)->text();
    EXPECT_EQ(lines, QStringList({"", "0001", "0002", "0003"}));
    EXPECT_EQ(monitor->List1->width(), monitor->width() - int(std::lround(200 / tpp)));
    EXPECT_EQ(monitor->List1->height(), monitor->height() - int(std::lround(100 / tpp)));
    MainForm->Label3_DblClick(2);  // open already: nothing
    EXPECT_EQ(OpenWindowOf(QStringLiteral("frmDebug")), monitor);

    const QByteArray datagram = StringToCp1251(QStringLiteral("0003\t073°30'00.0\"Зх\t45°30'00.0\"Пн\tCharlie") +
                                               QString(13, ' ') + "\t00:00:00\t");
    QUdpSocket peer;
    for (int k = 0; k < 2; ++k)
        peer.writeDatagram(datagram, QHostAddress::LocalHost, quint16(GpsSettings.GPSport));
    peer.writeDatagram("$GPGGA,1", QHostAddress::LocalHost, quint16(GpsSettings.GPSport));
    ASSERT_TRUE(QTest::qWaitFor([] { return DatagramsWaiting(UdpSocket) == 3; }, kPatience));
    TimerTick(now = 1000.2);  // drains all three in one tick
    const QString text = Cp1251ToString(datagram).leftJustified(68, '-').replace('\t', ' ') +
                         " 00:00:00 [127.000.000.001] 00:16:40  ";
    EXPECT_EQ(monitor->List1->item(3)->text(), text + "2");
    EXPECT_EQ(monitor->List1->item(0)->text(), "$GPGGA,1-" + QString(59, '-') + " 00:00:00 [127.000.000.001] 00:16:40 1");
    // The counts wrap at 2^20; a unit equal to the line count has no line.
    monitor->MonitorCount[1] = (1 << 20) - 1;
    monitor->change(1, "x");
    EXPECT_EQ(monitor->List1->item(1)->text(), "x0");
    monitor->change(4, "y");
    monitor->change(-1, "y");
    EXPECT_EQ(monitor->List1->count(), 4);
    monitor->change(3, "z");
    EXPECT_EQ(monitor->List1->item(3)->text(), "z3");

    // A main menu closes it: the flag clears and the place is stored in twips.
    MainForm->menu_Click(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(MonitorOpen);
    EXPECT_EQ(OpenWindowOf(QStringLiteral("frmDebug")), nullptr);
    EXPECT_NEAR(Registry("DebugLeft").toDouble(), frmDebug::kDesignLeft, 2 * tpp);
    EXPECT_NEAR(Registry("DebugWidth").toDouble(), frmDebug::kDesignWidth, 2 * tpp);
    // Opened again, at the stored place.
    MainForm->RunToolbarCommand(57);
    monitor = qobject_cast<frmDebug*>(OpenWindowOf(QStringLiteral("frmDebug")));
    ASSERT_TRUE(monitor);
    EXPECT_NEAR(monitor->width(), frmDebug::kDesignWidth / tpp, 2);
    monitor->close();
}

// The timer sends the own unit at its first tick and then every GPStx seconds; a
// unit moved by hand goes out once.
TEST_F(LiveProgram, TimerSendsTheOwnUnitAndMovedUnits)
{
    StartWithUnits();
    Units(1).lon = 30.5f;
    Units(1).lat = 50.25f;
    QUdpSocket listener;  // the destination, on 127.0.0.1
    ASSERT_TRUE(listener.bind(QHostAddress::LocalHost, 0));
    GpsSettings.GPSudp = QStringLiteral("127.0.0.1");
    GpsSettings.GPSport = listener.localPort();
    GpsSettings.GPSunit = 1;
    GpsSettings.GPStx = 60;
    GpsSettings.GPSstatus = 0x8 | 0x10;
    LiveHooks.startGps();
    ASSERT_GE(UdpSocket, 0);
    EXPECT_FALSE(MainForm->findChild<QWidget*>(QStringLiteral("Shape2_1"))->isHidden());
    EXPECT_EQ(MainForm->LampColour(1), qRgb(160, 0, 0));
    // What the program sent: the datagrams that arrive before a marker the test
    // sends after it.
    QUdpSocket marker;
    auto received = [&listener, &marker] {
        QStringList units;
        EXPECT_EQ(marker.writeDatagram("MARK", QHostAddress::LocalHost, listener.localPort()), 4);
        bool marked = false;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                while (!marked && listener.hasPendingDatagrams()) {
                    QByteArray d(int(listener.pendingDatagramSize()), '\0');
                    listener.readDatagram(d.data(), d.size());
                    if (d == "MARK")
                        marked = true;
                    else
                        units << QString::fromLatin1(d.left(4));
                }
                return marked;
            },
            kPatience));
        return units;
    };
    TimerTick(now = 1000.2);
    EXPECT_EQ(received(), QStringList{"0001"});
    EXPECT_EQ(MainForm->LampColour(1), qRgb(0, 255, 0));
    TimerTick(now = 1030);
    EXPECT_EQ(received(), QStringList());
    TimerTick(now = 1060.4);
    EXPECT_EQ(received(), QStringList{"0001"});
    TimerTick(now = 1062);
    EXPECT_EQ(MainForm->LampColour(1), qRgb(0, 96, 0));

    // A unit moved by the user is shared once.
    CurrentUnit = 3;
    SetUnitPosition(10.f, 20.f);
    EXPECT_EQ(received(), QStringList{"0003"});
}

// A feed's log that cannot be written (a folder stands where the log goes) is told
// after the tick that met the failure, once while the failure lasts: the tick ends,
// and the feeds are read while the message is up. The prompt spy stands in for the
// message box, under which the main window's timer goes on ticking. A replayed GPS
// log's line past its bound is told by the same rule.
TEST_F(LiveProgram, ALogThatCannotBeWrittenIsToldAfterTheTickWhileTheFeedsGoOn)
{
    StartWithUnits();
    InitNetData(1, 8, 1);
    for (UnitRecord& u : Units.raw())
        u = {};
    // Positions over UDP with the receive log on.
    GpsSettings.GPSudp = QStringLiteral("127.0.0.1");
    GpsSettings.GPSport = FreeUdpPort();
    GpsSettings.GPSstatus = 0x10 | 0x200;
    LiveHooks.startGps();
    ASSERT_GE(UdpSocket, 0);
    QUdpSocket udpPeer;
    // APRS frames from a host on 127.0.0.1 with the station log on.
    struct Restore {
        ~Restore()
        {
            SetPromptSpy(nullptr);
            StopSockets();
            AprsSettings = {};
            ClearAprsStations();
        }
    } restore;
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    AprsSettings.AprsHost = QStringLiteral("127.0.0.1");
    AprsSettings.AprsPort = server.serverPort();
    AprsSettings.AprsMode = 1;
    AprsSettings.AprsLog = 1;
    AprsSettings.AprsServerFilter = QStringLiteral("t/p");
    ConnectAprs();
    ASSERT_GT(AprsSocket, 0) << StatusText.toStdString();
    ASSERT_TRUE(server.waitForNewConnection(kPatience));
    QTcpSocket* aprsPeer = server.nextPendingConnection();
    ASSERT_TRUE(QDir().mkpath(AprsLogPath()));
    ASSERT_TRUE(QDir().mkpath(ReceiveLogPath(CurrentDate())));

    // A GPS log whose second line is a fix past a logged line's bound (its first
    // bytes move the unit, and the redraw deferred to the tick lets events run after
    // it), then a fix a line.
    const QString gpsLog = folder + QStringLiteral("/replayed.txt");
    QByteArray replayed = "$GPRMC,120000,A,5010.000,N,03020.000,E,003.0,090.0,230394,003.1,W," +
                          QByteArray(int(readbound::kGpsLogLine), 'A') + "\r\n";
    for (int k = 1; k <= 3; ++k)
        replayed += QStringLiteral("$GPRMC,12000%1,A,5015.000,N,03030.000,E,003.0,090.0,230394,003.1,W*6A\r\n")
                        .arg(k)
                        .toLatin1();
    testsupport::writeBytes(gpsLog, "$GPGGA,1*00\r\n" + replayed);

    struct Feed {
        const char* name;
        QString told;                      // a part of the message
        std::function<void(int k)> send;   // the k-th report
        std::function<bool(int k)> heard;
    };
    const Feed feeds[] = {
        {"APRS", QStringLiteral("Не вдається записати журнал APRS ") + AprsLogPath(),
         [&](int k) {
             aprsPeer->write(QStringLiteral("K%1>APRS,X:!4903.50N/07201.75W>\r\n").arg(k).toLatin1());
             aprsPeer->flush();
         },
         [](int k) { return HeardCall.contains(QStringLiteral("K%1").arg(k)); }},
        {"UDP", QStringLiteral("Не вдається записати журнал прийому ") + ReceiveLogPath(CurrentDate()),
         [&](int k) {
             const QString name = QStringLiteral("Udp %1").arg(k);
             udpPeer.writeDatagram(StringToCp1251(QStringLiteral("0004\t073°30'00.0\"Зх\t45°30'00.0\"Пн\t") +
                                                  name.leftJustified(20) + "\t00:00:00\t"),
                                   QHostAddress::LocalHost, quint16(GpsSettings.GPSport));
         },
         [](int k) { return Units(4).name.trimmed() == QStringLiteral("Udp %1").arg(k); }},
        {"GPS replay", gpsLog,
         [&](int k) {
             if (k > 1)
                 return;   // the log holds every line
             GpsSettings.GPSlog = gpsLog;
             GpsSettings.GPSunit = 1;
             GpsSettings.GPSplay = 1;
             GpsSettings.GPSdraw = 1;
             GpsSettings.GPSstatus = 0x2 | 0x4 | 0x20;
             LiveHooks.startGps();
             ASSERT_NE(GpsReplayLog, nullptr);
         },
         [](int k) { return GpsTime == QStringLiteral("12:00:0%1").arg(k); }},
    };
    for (const Feed& feed : feeds) {
        SCOPED_TRACE(feed.name);
        ClearPrompts();
        int told = 0;
        bool wentOn = false;
        SetPromptSpy([&](const PromptRequest& r) {
            if (!r.text.contains(feed.told))
                return;
            if (++told > 1)
                return;
            feed.send(2);
            wentOn = QTest::qWaitFor(
                [&] {
                    TimerTick(now += 0.2);
                    return feed.heard(2);
                },
                kPatience);
        });
        feed.send(1);
        const bool toldOnce = QTest::qWaitFor(
            [&] {
                TimerTick(now += 0.2);
                return told > 0;
            },
            kPatience);
        EXPECT_TRUE(toldOnce);
        EXPECT_TRUE(wentOn) << "the feed waited for the message to be answered";
        // The failure lasts: the next report is not told again.
        feed.send(3);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                TimerTick(now += 0.2);
                return feed.heard(3);
            },
            kPatience));
        ASSERT_TRUE(RunPosted());
        EXPECT_EQ(told, 1);
        SetPromptSpy(nullptr);
    }
}

namespace {

// A map of 101 x 101 cells round 30.5 E 50.25 N and its shown north-up picture of
// side x side white pixels.
PicDoc* ShownMapPicture(int side)
{
    MapRecord = {};
    MapRecord.lon = 30.5f, MapRecord.lat = 50.25f, MapRecord.size = 10;
    ElevationGrid.Redim(101, 101);
    ComputeMapCorners(MapRecord);
    PicDoc* d = NewPictureDoc();
    d->Pictype = 1;
    FreeDib(d->dib);
    d->dib = NewWhiteDib(side, side);
    d->PicCls();
    d->lon1 = d->lon4 = MapCorners.lon1, d->lon2 = d->lon3 = MapCorners.lon2;
    d->lat1 = d->lat2 = MapCorners.lat2, d->lat3 = d->lat4 = MapCorners.lat3;
    d->ShowWindow(true, true);
    return d;
}

}  // namespace

// While the pointer is over a picture and "Координати миші" is ticked, the read-out
// under the mouse keeps the status line: a GPS line arriving meanwhile waits and is
// shown when the pointer leaves. With the item unticked the GPS line shows at once.
TEST_F(LiveProgram, MouseReadoutKeepsTheStatusLineWhileGpsLinesArrive)
{
    StartWithUnits();
    testsupport::writeBytes(folder + "/GPS.TXT", kWorkedRmc + kWorkedRmc + kWorkedRmc + kWorkedRmc);
    GpsSettings.GPSunit = 1;
    GpsSettings.GPSplay = 1;
    GpsSettings.GPSlog = QStringLiteral("GPS.TXT");
    GpsSettings.GPSstatus = 0x2 | 0x4;
    LiveHooks.startGps();
    ASSERT_NE(GpsReplayLog, nullptr);
    const QString gpsLine =
        QStringLiteral("12:35:19UTC 041.5km/hr 084.4°").replace(QLatin1Char('.'), QLocale().decimalPoint());

    PicDoc* d = ShownMapPicture(101);
    frmPic* w = WindowOf(d);
    ASSERT_NE(w, nullptr);
    QWidget* view = w->Picture1View;
    auto move = [view](QPoint p) {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), view->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    };
    auto leave = [view] {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(view, &e);
    };
    auto gpsLineArrives = [this] {
        GpsTime.clear();
        for (int i = 0; i < 5 && GpsTime.isEmpty(); ++i)
            TimerTick(now += 1.01);
        ASSERT_EQ(GpsTime, QStringLiteral("12:35:19"));
    };
    CoordinateFormat = 4;

    // Ticked: the read-out stays through the GPS line, which shows on leaving.
    MainForm->mnuMouseCoor->setChecked(true);
    move({10, 10});
    const QString readout = MainForm->Label2->text();
    EXPECT_EQ(readout, QStringLiteral("X=10 Y=90"));
    gpsLineArrives();
    EXPECT_EQ(MainForm->Label2->text(), readout);
    EXPECT_EQ(StatusText, readout);
    leave();
    EXPECT_EQ(MainForm->Label2->text(), gpsLine);
    // Back over the picture, the read-out takes the line again and keeps it.
    move({20, 30});
    EXPECT_EQ(MainForm->Label2->text(), QStringLiteral("X=20 Y=70"));
    gpsLineArrives();
    EXPECT_EQ(MainForm->Label2->text(), QStringLiteral("X=20 Y=70"));

    // Unticked: nothing holds the line, the GPS line shows at once.
    MainForm->mnuMouseCoor->setChecked(false);
    move({30, 40});
    gpsLineArrives();
    EXPECT_EQ(MainForm->Label2->text(), gpsLine);
    d->CloseWindow(1);
}

namespace {

// Red pixels (the unit's name colour below) in a rectangle of a picture box.
int RedPixels(const QImage& image, QRect r)
{
    int n = 0;
    r = r.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90;
        }
    return n;
}

}  // namespace

// "Залишити трасу на карті" chosen in the GPS window starts the track on clean
// pictures: the name printed with the nets before does not stay behind at the start
// as a second copy of the unit. The unit leaves a trail of dots and shows one label,
// where it is now.
TEST_F(LiveProgram, KeptTrackStartsOnCleanPictures)
{
    StartWithUnits();
    UnitRecord& u = Units(1);
    u.name = QStringLiteral("Alpha");
    u.lon = 30.5f, u.lat = 50.25f, u.flags = 1;
    u.forecolor = 0x0000FF, u.backcolor = 0xFFFFFF;   // red on white
    PicDoc* d = ShownMapPicture(300);
    float x0 = 0, y0 = 0;
    ASSERT_TRUE(LatLonToPixel(FrameOfPicture(d), u.lon, u.lat, x0, y0));
    const QRect nameAtStart(int(x0) - 30, int(y0) + 4, 60, 10);   // below the track's row
    DrawUnits(0, 0);   // the nets as drawn before
    ASSERT_GT(RedPixels(d->Picture1->Image, nameAtStart), 0) << "the name is printed into the picture";

    // A walk east, one fix a second, replayed with the track kept.
    QByteArray log;
    for (int i = 1; i <= 8; ++i)
        log += QStringLiteral("$GPRMC,1200%1,A,5015.000,N,030%2,E,003.0,090.0,230394,003.1,W*6A\r\n")
                   .arg(i, 2, 10, QLatin1Char('0'))
                   .arg(QString::number(30.0 + 0.4 * i, 'f', 4))
                   .toLatin1();
    testsupport::writeBytes(folder + "/walk.txt", log);
    WindowShownHook = [&](const QString&, QObject* w, WindowShow) {
        auto* g = qobject_cast<frmGPS*>(w);
        ASSERT_TRUE(g);
        g->Combo1->setCurrentIndex(1);
        g->Check8->setChecked(true);   // "Залишити трасу на карті"
        g->Text8->setText(folder + "/walk.txt");
        g->Text9->setText(QStringLiteral("1"));
        g->Command2->click();   // "Відтворити"
    };
    MenuAction("mnuGPS")->trigger();
    WindowShownHook = nullptr;
    ASSERT_TRUE(GpsSettings.GPSstatus & 0x100);
    for (int i = 0; i < 40 && GpsReplayLog; ++i)
        TimerTick(now += 1.01);
    ASSERT_EQ(GpsReplayLog, nullptr);

    float x1 = 0, y1 = 0;
    ASSERT_TRUE(LatLonToPixel(FrameOfPicture(d), u.lon, u.lat, x1, y1));
    ASSERT_GT(x1 - x0, 40) << "the unit walked away from its start";
    EXPECT_EQ(RedPixels(d->Picture1->Image, nameAtStart), 0) << "no second copy at the start";
    int labels = 0;
    for (const OverlayLabel& l : d->Label4)
        labels += l.Visible;
    EXPECT_EQ(labels, 1);
    EXPECT_NEAR(d->Label4[1].Left + 15, x1, 25);   // the one label is where the unit is
    EXPECT_GT(RedPixels(d->Picture1->Image, QRect(int(x0), int(y0) - 2, int(x1 - x0), 5)), 0) << "the trail";
    d->CloseWindow(1);
}

// A close of the program cancelled in the save list while the GPS log replays: the
// replay goes on from where it stood, and the replay bit stays, in memory and in
// the settings written, also at the next close.
TEST_F(LiveProgram, ACancelledCloseKeepsTheGpsReplay)
{
    StartWithUnits();
    testsupport::writeBytes(folder + "/GPS.TXT", kWorkedRmc + kWorkedRmc + kWorkedRmc + kWorkedRmc);
    GpsSettings.GPSunit = 1;
    GpsSettings.GPSplay = 1;
    GpsSettings.GPSlog = QStringLiteral("GPS.TXT");
    GpsSettings.GPSstatus = 0x2 | 0x4;
    LiveHooks.startGps();
    ASSERT_NE(GpsReplayLog, nullptr);
    const auto lineArrives = [this] {
        GpsTime.clear();
        for (int i = 0; i < 5 && GpsTime.isEmpty(); ++i)
            TimerTick(now += 1.01);
        return GpsTime == QStringLiteral("12:35:19");
    };
    ASSERT_TRUE(lineArrives());

    int offered = 0;
    NetWindowOpenedHook = [&offered](QDialog* d) {
        if (auto* s = qobject_cast<frmSaveNet*>(d)) {
            ++offered;
            s->Command3->click();   // "Скасувати"
        }
    };
    for (int close = 1; close <= 2; ++close) {
        SCOPED_TRACE(close);
        NetModified = true;
        CloseMainWindow();
        EXPECT_EQ(offered, close);
        EXPECT_TRUE(CloseCancelled);
        EXPECT_TRUE(ended.empty());
        EXPECT_EQ(GetIniSetting(QStringLiteral("GPSstatus"), QString()), QStringLiteral("6"));
        EXPECT_EQ(GpsSettings.GPSstatus & 0x2, 0x2);
        ASSERT_NE(GpsReplayLog, nullptr);
        EXPECT_TRUE(lineArrives()) << "the replay goes on";
    }
    NetWindowOpenedHook = nullptr;
    NetModified = false;
}

// A close cancelled in the save list while a local receiver feeds the GPS log: the
// close closed the log with every file, and after the cancel the log takes the next
// sentences again, appended after the ones it had.
TEST_F(LiveProgram, ACancelledCloseKeepsTheGpsLogWriting)
{
    StartWithReceiverOnPty();
    ASSERT_TRUE(GpsSerialOpen());
    ASSERT_TRUE(GpsLogOpen());
    const QString log = folder + "/GPS.TXT";
    const auto sentenceLogged = [&](double t) {
        const qint64 before = QFileInfo(log).size();
        if (::write(master, kWorkedRmc.constData(), size_t(kWorkedRmc.size())) != kWorkedRmc.size())
            return false;
        now = t;
        return QTest::qWaitFor(
            [&] {
                TimerTick(now += 0.01);
                return QFileInfo(log).size() > before;
            },
            kPatience);
    };
    const QByteArray started = testsupport::readBytes(log);
    ASSERT_TRUE(sentenceLogged(1001.4));
    const QByteArray beforeClose = testsupport::readBytes(log);
    const QByteArray line = beforeClose.mid(started.size());
    ASSERT_TRUE(line.endsWith("W6A\r\n")) << line.toStdString();

    CloseCancelledInTheSaveList();
    EXPECT_TRUE(ended.empty());
    EXPECT_TRUE(GpsLogOpen());
    for (double t : {1010.0, 1020.0})
        EXPECT_TRUE(sentenceLogged(t)) << "the log grows after the cancel, at " << t;
    EXPECT_EQ(testsupport::readBytes(log), beforeClose + line + line);
}

// The same cancelled close with a log that cannot be opened again (a folder stands
// where its file was): said with its path, and the program goes on without it.
TEST_F(LiveProgram, AGpsLogThatDoesNotReopenAfterACancelledCloseIsSaid)
{
    StartWithReceiverOnPty();
    ASSERT_TRUE(GpsLogOpen());
    const QString log = folder + "/GPS.TXT";
    ClearPrompts();
    CloseCancelledInTheSaveList([&] {
        QFile::remove(log);
        QDir().mkdir(log);
    });
    EXPECT_TRUE(ended.empty());
    EXPECT_FALSE(GpsLogOpen());
    bool said = false;
    for (const PromptRequest& r : AskedPrompts())
        said = said || (r.text.startsWith("Не вдається знову відкрити журнал GPS ") && r.text.contains("GPS.TXT"));
    EXPECT_TRUE(said);
    QDir(log).removeRecursively();
}
