// The GPS feed as the program runs it: the start-up opens the receiver, the main
// window's timer reads it and turns the lamp, the GPS log replays, and closing the
// main window closes the port, the sockets and the log.
#include "app/ovxukr/binding.h"
#include "shell/tests/shell_fixture.h"

#include "live/gpsfeed.h"
#include "live/nmea.h"
#include "live/sockets.h"
#include "network/netmodel.h"

#include <QDate>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <pty.h>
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
    }
    void TearDown() override
    {
        CloseGpsLog();
        CloseGpsSerial();
        CloseGpsSockets();
        CloseGpsReplay();
        StopSockets();
        SetCurrentDateSource(nullptr);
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
    // Ticks at t until the unit moved (the bytes are on their way) or a second went by.
    void TickUntilMoved(double t)
    {
        now = t;
        for (int i = 0; i < 100 && (Units(1).flags & 1) == 0; ++i) {
            TimerTick(now);
            QThread::msleep(10);
        }
    }
    void CloseMainWindow()
    {
        QueuePromptButton(MsgAnswer::Yes);
        MainForm->close();
    }

    double now = 1000;
    int master = -1, slave = -1;
};

}  // namespace

TEST_F(LiveProgram, SerialReceiverMovesTheOwnUnitAndTurnsTheLamp)
{
    MakePty();
    SetRegistry("GPSstatus", "133");  // receiver, checksum, log
    SetRegistry("GPSserial", "3");
    SetRegistry("GPSspeed", "4800");
    SetRegistry("GPSunit", "1");
    StartWithUnits();
    ASSERT_TRUE(GpsSerialOpen());
    EXPECT_EQ(MainForm->LampColour(0), LampClosed);

    TimerTick(now = 1000.6);
    EXPECT_EQ(MainForm->LampColour(0), LampClosed);
    TimerTick(now = 1001.2);  // a second after a good line set-up
    EXPECT_EQ(MainForm->LampColour(0), LampIdle);

    ASSERT_EQ(::write(master, kWorkedRmc.constData(), size_t(kWorkedRmc.size())), kWorkedRmc.size());
    TickUntilMoved(1001.4);
    EXPECT_FLOAT_EQ(Units(1).lat, 48.1173f);
    EXPECT_FLOAT_EQ(Units(1).lon, 11.51667f);
    EXPECT_EQ(GpsTime, QStringLiteral("12:35:19"));
    EXPECT_EQ(StatusText, QStringLiteral("12:35:19UTC 041.5km/hr 084.4°"));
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
    ASSERT_TRUE(server.waitForNewConnection(5000));
    QTcpSocket* peer = server.nextPendingConnection();
    peer->write(kWorkedRmc);
    ASSERT_TRUE(peer->waitForBytesWritten(2000));
    TickUntilMoved(1000.2);
    EXPECT_FLOAT_EQ(Units(1).lat, 48.1173f);
    EXPECT_EQ(MainForm->LampColour(0), qRgb(0, 255, 0));

    CloseMainWindow();
    EXPECT_EQ(SocketsStarted, 0);
    EXPECT_EQ(GpsHostSocket, -1);
    EXPECT_EQ(MainForm->Timer1.interval(), 0);
    EXPECT_TRUE(peer->waitForDisconnected(2000) || peer->state() == QAbstractSocket::UnconnectedState);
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
