// The receiver on a pseudo-terminal and on a TCP host on 127.0.0.1, the log, the
// start of a replay and the socket layer's closing.
#include "livefixture.h"
#include "waiting.h"

#include "platform/codepage.h"
#include "runtime/registry.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace {

// A pseudo-terminal pair: the test writes into the master, the receiver opens the slave.
struct Pty {
    // A value of -1 marks an end that was never opened, and the destructor closes only ends that
    // are 0 or higher.
    int master = -1, slave = -1;
    QString path;
    Pty()
    {
        char name[256] = {};
        // openpty fills in the slave's device name. If it fails, the path stays empty, which a
        // test can check before it points a port at it.
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0)
            path = QString::fromLatin1(name);
    }
    ~Pty()
    {
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }
    // A short write counts as failure just like -1, so true means the whole sentence went in with
    // one call.
    bool write(const QByteArray& b) const { return ::write(master, b.constData(), size_t(b.size())) == b.size(); }
};

// The setting is named after the port, "COM3" for port 3, and its value is the device to open in
// place of the default name. An empty value takes the mapping away again.
void SetComSetting(int port, const QString& value)
{
    RegistrySet(QString::fromLatin1(kRegistryApp), QString::fromLatin1(kRegistrySection),
                QStringLiteral("COM%1").arg(port), value);
}

// Reads until the receiver answers True; false when it did not within kPatience.
bool ReadUntilSentence()
{
    // qWaitFor runs the event loop between calls, so a sentence that arrives in pieces is put
    // together over several reads.
    return QTest::qWaitFor([] { return ReadGpsPort(); }, kPatience);
}

// The values follow from kWorkedRmc: 4807.038 N is 48 + 7.038/60 = 48.1173 degrees, 01131.000 E is
// 11 + 31/60 = 11.51667, and 022.4 knots times 1.852 gives 41.5 km/h.
void ExpectWorkedExample()
{
    EXPECT_FLOAT_EQ(Units(1).lat, 48.1173f);
    EXPECT_FLOAT_EQ(Units(1).lon, 11.51667f);
    EXPECT_EQ(Units(1).flags & 1, 1);
    EXPECT_EQ(GpsTime, QStringLiteral("12:35:19"));
    EXPECT_EQ(StatusText, QStringLiteral("12:35:19UTC 041.5km/hr 084.4°"));
}

class GpsReceiver : public LiveFeed {
protected:
    // Runs after a failed ASSERT too, so a port mapping does not reach the next test. Ports 0 and
    // 257 are not covered here: the test that sets them clears them itself.
    void TearDown() override
    {
        SetComSetting(3, QString());
        SetComSetting(12, QString());
        LiveFeed::TearDown();
    }
};

}  // namespace

TEST_F(GpsReceiver, SerialPortOnAPseudoTerminal)
{
    Pty pty;
    ASSERT_FALSE(pty.path.isEmpty());
    SetComSetting(3, pty.path);
    GpsSettings.GPSstatus = 0x84;
    GpsSettings.GPSserial = 3;
    GpsSettings.GPSspeed = 4800;
    StartGps();
    ASSERT_TRUE(GpsSerialOpen());
    EXPECT_TRUE(visible[0]);
    EXPECT_EQ(colour[0], LampClosed);
    // The exact comparison holds because the lamp time is reckoned from the fixture's own clock,
    // which moves only when it is set.
    EXPECT_DOUBLE_EQ(LampOffTime[0], now + 1);  // a good line set-up: dark green in a second
    EXPECT_FALSE(ReadGpsPort());                // nothing waits: no wait either

    ASSERT_TRUE(pty.write(kWorkedRmc));
    ASSERT_TRUE(ReadUntilSentence());
    ExpectWorkedExample();
    EXPECT_EQ(colour[0], LampLit);

    // Closing releases the port: it opens again.
    CloseGpsSerial();
    EXPECT_FALSE(visible[0]);
    EXPECT_EQ(colour[0], LampClosed);
    // The mapping of port 3 still stands, so this opens the same terminal, now at the other
    // accepted speed.
    OpenGpsSerial(3, 9600);
    EXPECT_TRUE(GpsSerialOpen());
}

TEST_F(GpsReceiver, SerialPortNamesAndRefusedSettings)
{
    // Without a setting, port n is /dev/ttyS(n-1), so port 12 gives ttyS11. A setting for the port
    // wins over that.
    EXPECT_EQ(SerialDeviceName(1), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(SerialDeviceName(12), QStringLiteral("/dev/ttyS11"));
    SetComSetting(12, QStringLiteral("/dev/gps12"));
    EXPECT_EQ(SerialDeviceName(12), QStringLiteral("/dev/gps12"));

    Pty pty;
    SetComSetting(3, pty.path);
    // The numbers out of range also lead to a working terminal, so a refusal can come only from
    // the number and not from a missing device.
    SetComSetting(257, pty.path);
    SetComSetting(0, pty.path);
    struct Refused {
        int port, speed;
    };
    for (const Refused r : {Refused{0, 4800}, Refused{257, 4800}, Refused{3, 19200}, Refused{3, 2400}}) {
        // Port and speed are packed into one number for the failure message: port 3 at 19200 reads
        // 319200.
        SCOPED_TRACE(r.port * 100000 + r.speed);
        colour.clear();
        OpenGpsSerial(r.port, r.speed);
        EXPECT_FALSE(GpsSerialOpen());
        EXPECT_TRUE(visible[0]);
        EXPECT_EQ(colour.count(0), 0u);  // stays dark red from the closing
        // A refused serial setting leaves the status text empty, unlike a failed host connection,
        // which reports an error there.
        EXPECT_EQ(StatusText, QString());
    }
    SetComSetting(257, QString());
    SetComSetting(0, QString());
    // A missing device is never created.
    SetComSetting(3, folder + "/nodevice");
    // Port and speed are both acceptable here, so only the absent device can make the opening
    // fail.
    OpenGpsSerial(3, 4800);
    EXPECT_FALSE(GpsSerialOpen());
    EXPECT_FALSE(QFileInfo::exists(folder + "/nodevice"));
}

TEST_F(GpsReceiver, TcpHostDeliversSentencesEvenSplit)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // 2180 is 0x884: the 0x84 of the serial test plus 0x800, with which StartGps turns to the TCP
    // host.
    GpsSettings.GPSstatus = 2180;
    GpsSettings.LocalGPSHost = QStringLiteral("127.0.0.1");
    GpsSettings.LocalGPSport = server.serverPort();
    StartGps();
    ASSERT_GE(GpsHostSocket, 0);
    EXPECT_TRUE(visible[0]);
    // The system completes the connection for a listening socket before it is accepted, so
    // StartGps could connect on this same thread without waiting for the server.
    ASSERT_TRUE(server.waitForNewConnection(kPatience));
    QTcpSocket* peer = server.nextPendingConnection();
    ASSERT_TRUE(peer);

    peer->write(kWorkedRmc.left(4));
    ASSERT_TRUE(peer->waitForBytesWritten(kPatience));
    // The first four bytes must be read before the rest is sent, or both parts could arrive in one
    // read and the split would go untested. The unfinished text has to survive in the assembler
    // between calls.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            EXPECT_FALSE(ReadGpsPort());
            return GpsAssembler.text == QLatin1String("$GPR");
        },
        kPatience));
    peer->write(kWorkedRmc.mid(4));
    ASSERT_TRUE(peer->waitForBytesWritten(kPatience));
    ASSERT_TRUE(ReadUntilSentence());
    ExpectWorkedExample();
    // Nothing is ever sent to the host: the close of the connection comes after
    // anything the program had sent, and nothing came before it.
    CloseGpsSockets();
    // waitForDisconnected returns false on a socket that is already disconnected, so the state is
    // looked at first.
    ASSERT_TRUE(peer->state() == QAbstractSocket::UnconnectedState || peer->waitForDisconnected(kPatience));
    EXPECT_EQ(peer->readAll(), QByteArray());
}

TEST_F(GpsReceiver, TcpHostNamesAndFailures)
{
    EXPECT_EQ(ResolveHost(QStringLiteral("127.0.0.1")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ResolveHost(QStringLiteral(" localhost ")), QStringLiteral("127.0.0.1"));

    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // The probe takes a port and gives it back at the end of the block, which leaves a number
    // nobody listens on. The server is still open, so the two ports differ.
    int freePort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        freePort = probe.serverPort();
    }
    QStringList asked;
    // An empty answer means the name is unknown. The names are recorded to show that each start
    // asks exactly once, with the name as it was set.
    SetHostResolver([&asked](const QString& name) {
        asked << name;
        return name == QLatin1String("gpshost") ? QStringLiteral("127.0.0.1") : QString();
    });
    GpsSettings.GPSstatus = 2180;
    struct Case {
        const char* host;
        int port;
        bool connects;
    };
    // One success and the two ways to fail: a name that does not resolve, and a resolved host that
    // refuses the connection. Both failures give the same status text.
    for (const Case c : {Case{"gpshost", server.serverPort(), true}, Case{"nowhere", server.serverPort(), false},
                         Case{"gpshost", freePort, false}}) {
        SCOPED_TRACE(c.host);
        StatusText.clear();
        asked.clear();
        GpsSettings.LocalGPSHost = QString::fromLatin1(c.host);
        GpsSettings.LocalGPSport = c.port;
        StartGps();
        EXPECT_EQ(asked, QStringList{QString::fromLatin1(c.host)});
        EXPECT_EQ(GpsHostSocket >= 0, c.connects);
        EXPECT_EQ(StatusText, c.connects ? QString() : QStringLiteral("Помилка підключення GPS"));
        EXPECT_TRUE(visible[0]);
        EXPECT_EQ(colour[0], LampClosed);
        EXPECT_FALSE(ReadGpsPort());
    }
}

TEST_F(GpsReceiver, LogGetsAStartLineAndEachAcceptedSentence)
{
    GpsSettings.GPSstatus = 0x1 | 0x4 | 0x80;
    GpsSettings.GPSserial = 0;  // no port: the log still starts
    now = 3723.5;               // 01:02:03
    StartGps();
    ASSERT_TRUE(GpsLogOpen());
    QByteArray wrong = kWorkedRmc;
    wrong.replace("*6A", "*6B");
    QByteArray invalid = kWorkedRmc;
    // The checksum is the XOR of the characters, so it must change with the letter: A (41) to V
    // (56) differs by 17 hex, and 6A XOR 17 is 7D. The sentence is therefore refused for its V,
    // not for its checksum.
    invalid.replace(",A,", ",V,").replace("*6A", "*7D");
    HandleGpsBytes(kWorkedRmc + wrong + invalid);
    CloseGpsLog();

    const QString path = folder + "/GPS.TXT";
    const QByteArray bytes = testsupport::readBytes(path);
    const QLocale loc;
    const QString start = QStringLiteral("Стартовий журнал ") + loc.toString(QTime(1, 2, 3), QLocale::ShortFormat) +
                          " " + loc.toString(QDate(2026, 12, 11), QLocale::ShortFormat);
    // Of the three sentences only the first is logged, and without the asterisk before its
    // checksum: "W*6A" becomes "W6A".
    EXPECT_EQ(bytes, StringToCp1251(start) + "\r\n" +
                         "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W6A\r\n");
    // An outside decoder checks the encoding independently of StringToCp1251, where the tool is
    // installed.
    if (testsupport::haveTool("iconv")) {
        int code = -1;
        const QByteArray utf8 = testsupport::runProgram(
            "iconv", {"-f", "CP1251", "-t", "UTF-8", path}, &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(QString::fromUtf8(utf8).split("\r\n").value(0), start);
    }

    // A second start appends; an absolute name is used as given.
    StartGps();
    CloseGpsLog();
    // Three line ends: the first start line, the accepted sentence and the second start line.
    EXPECT_EQ(testsupport::readBytes(path).count("\r\n"), 3);
    const QString other = testsupport::scratchDir() + "/track.log";
    GpsSettings.GPSlog = other;
    StartGps();
    CloseGpsLog();
    EXPECT_TRUE(testsupport::readBytes(other).startsWith(StringToCp1251("Стартовий журнал ")));
    // Closed for a moment (as the closing does while it asks about unsaved
    // work), the log opens again by the name it was opened by and goes on.
    QString why;
    ASSERT_TRUE(ReopenGpsLog(&why)) << why.toStdString();
    HandleGpsBytes(kWorkedRmc);
    CloseGpsLog();
    EXPECT_TRUE(testsupport::readBytes(other).endsWith("W6A\r\n")) << testsupport::readBytes(other).toStdString();
}

TEST_F(GpsReceiver, ReplayStartsNothingElse)
{
    Pty pty;
    SetComSetting(3, pty.path);
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    testsupport::writeBytes(folder + "/GPS.TXT", kWorkedRmc);
    GpsSettings.GPSserial = 3;
    GpsSettings.GPSspeed = 4800;
    GpsSettings.LocalGPSport = server.serverPort();
    GpsSettings.LocalGPSHost = QStringLiteral("127.0.0.1");
    // Serial port, host and log file are all usable, so bit 0x2 alone must keep them shut. The
    // second value adds the host bit 0x800.
    for (qint32 bits : {0x2 | 0x4 | 0x8 | 0x10 | 0x1, 0x2 | 0x4 | 0x800}) {
        GpsSettings.GPSstatus = bits;
        StartGps();
        EXPECT_NE(GpsReplayLog, nullptr);
        EXPECT_FALSE(GpsSerialOpen());
        EXPECT_EQ(GpsHostSocket, -1);
        EXPECT_EQ(UdpSocket, -1);
        EXPECT_FALSE(GpsLogOpen());
    }
    // No connection came to the host: one the test makes now is the first it takes.
    QTcpSocket marker;
    marker.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(marker.waitForConnected(kPatience));
    ASSERT_TRUE(server.waitForNewConnection(kPatience));
    QTcpSocket* first = server.nextPendingConnection();
    ASSERT_TRUE(first);
    // The server hands out connections in order of arrival, so a connection made by StartGps would
    // have come out before the marker.
    EXPECT_EQ(first->peerPort(), marker.localPort());
    EXPECT_FALSE(server.hasPendingConnections());
    CloseGpsReplay();
    // Closing the replay also clears its bit in the settings, so the next StartGps would not begin
    // it again.
    EXPECT_EQ(GpsSettings.GPSstatus & 2, 0);
    // A missing log opens nothing.
    GpsSettings.GPSstatus = 0x2;
    GpsSettings.GPSlog = QStringLiteral("missing.txt");
    StartGps();
    EXPECT_EQ(GpsReplayLog, nullptr);
    EXPECT_FALSE(QFileInfo::exists(folder + "/missing.txt"));
}

TEST_F(LiveFeed, SocketLayerStartsOnceAndClosesTheLamps)
{
    EXPECT_TRUE(StartWinsock());
    // Further starts answer false and leave the count at 1, so a single StopSockets brings it back
    // to 0.
    EXPECT_FALSE(StartWinsock());
    EXPECT_FALSE(StartWinsock());
    EXPECT_EQ(SocketsStarted, 1);
    StopSockets();
    EXPECT_EQ(SocketsStarted, 0);

    for (int aprs : {7, -1}) {
        SCOPED_TRACE(aprs);
        AprsSocket = aprs;
        // Both lamps begin visible, so a hidden one was hidden by CloseGpsSockets.
        visible = {{1, true}, {2, true}};
        colour.clear();
        CloseGpsSockets();
        EXPECT_EQ(colour[1], LampClosed);
        EXPECT_EQ(colour[2], LampClosed);
        EXPECT_FALSE(visible[1]);
        EXPECT_EQ(visible[2], aprs > 0);  // an open APRS connection keeps Rx
    }
}
