// Position sharing over UDP on 127.0.0.1: the datagram, receiving and its markers,
// the socket options of each address kind, the receive log and the script replay.
#include "livefixture.h"
#include "waiting.h"

#include "live/udpfeed.h"
#include "network/csvset.h"
#include "network/netdraw.h"
#include "network/netfile.h"
#include "platform/codepage.h"
#include "platform/promptsink.h"
#include "testing/fulldisk.h"

#include <QFile>
#include <QTcpServer>
#include <QDeadlineTimer>
#include <QThread>
#include <QUdpSocket>
#include <netinet/in.h>
#include <poll.h>

#include <algorithm>

namespace {

// A free UDP port of 127.0.0.1.
int FreeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

QByteArray Datagram(int unit, const QString& lon, const QString& lat, const QString& name)
{
    return StringToCp1251(QStringLiteral("%1").arg(unit, 4, 10, QLatin1Char('0')) + '\t' + lon + '\t' + lat + '\t' +
                          name.leftJustified(20) + "\t00:00:00\t");
}

const QString kLon = QStringLiteral("073°30'00.0\"Зх");
const QString kLat = QStringLiteral("45°30'00.0\"Пн");

class UdpShare : public LiveFeed {
protected:
    void SetUp() override
    {
        LiveFeed::SetUp();
        InitNetData(1, 8, 1);
        for (UnitRecord& u : Units.raw())
            u = {};
        Units(1).name = QStringLiteral("Mobile-1");
        GpsSettings.GPSudp = QStringLiteral("127.0.0.1");
        GpsSettings.GPSport = FreeUdpPort();
        GpsSettings.GPSTTL = 1;
        GpsSettings.GPSstatus = 0x18;
        MonitorOpen = false;
        MonitorChangeHook = [this](int unit, const QString& text) { monitor.push_back({unit, text}); };
    }
    void TearDown() override
    {
        MonitorChangeHook = nullptr;
        MonitorOpen = false;
        SetSocketOptionSeam(nullptr);
        SetSleepHook(nullptr);
        NetDrawHooks.ComputeNetLinks = nullptr;
        LiveFeed::TearDown();
    }
    // Sends bytes to the program's port from a socket of the test.
    void SendToProgram(const QByteArray& bytes)
    {
        QUdpSocket s;
        ASSERT_EQ(s.writeDatagram(bytes, QHostAddress::LocalHost, quint16(GpsSettings.GPSport)), bytes.size());
    }
    // Processes the next line, waiting for it to arrive (for long: a loaded machine
    // may deliver late).
    bool ProcessNext()
    {
        const QDeadlineTimer deadline(kArrival);
        do {
            if (ProcessUdp())
                return true;
        } while (WaitForDatagram(deadline));
        return false;
    }
    // Waits until a datagram waits at the program's socket; false at the deadline.
    static bool WaitForDatagram(const QDeadlineTimer& deadline)
    {
        pollfd p{UdpSocket, POLLIN, 0};
        while (!deadline.hasExpired())
            if (::poll(&p, 1, int(std::min<qint64>(deadline.remainingTime(), 1000))) > 0)
                return true;
        return false;
    }
    // Whether nothing waited at the program's socket: a marker datagram (unit 8)
    // sent now is the first line it reads.
    bool OnlyTheMarkerArrives()
    {
        SendToProgram(Datagram(8, kLon, kLat, "Marker"));
        const QDeadlineTimer deadline(kArrival);
        QString first;
        while ((first = ReceiveUdpLine()).isEmpty())
            if (!WaitForDatagram(deadline))
                return false;
        return first.startsWith(QLatin1String("0008"));
    }
    static constexpr int kArrival = kPatience;
    QString LastLogLine()
    {
        const QList<QByteArray> lines = testsupport::readBytes(ReceiveLogPath(QDate(2026, 12, 11))).split('\n');
        return lines.size() >= 2 ? Cp1251ToString(lines[lines.size() - 2]).chopped(1) : QString();
    }

    std::vector<std::pair<int, QString>> monitor;
};

}  // namespace

TEST_F(UdpShare, DatagramBytesUnderEveryLocale)
{
    int code = -1;
    const QByteArray expected = QByteArray::fromHex(testsupport::runProgram(
        SystemPython(),
        {"-c", "print(('0005\\t073°30\\'00.0\"Зх\\t45°30\\'00.0\"Пн\\tBase' + ' '*16 + '\\t00:00:00\\t')"
               ".encode('cp1251').hex())"},
        &code).trimmed());
    ASSERT_EQ(code, 0);
    ASSERT_EQ(expected.size(), 64);
    Units(5).lon = -73.5f;
    Units(5).lat = 45.5f;
    Units(5).name = QStringLiteral("Base");
    for (const char* locale : {"C", "uk_UA"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        EXPECT_EQ(UnitDatagram(5), expected) << locale;
    }
    EXPECT_TRUE(UnitDatagram(0).isEmpty());
    EXPECT_TRUE(UnitDatagram(9).isEmpty());
    EXPECT_EQ(SenderText(0xC0A8010Au), QStringLiteral("[192.168.001.010]"));
    EXPECT_EQ(ClassifyShareAddress("192.168.1.255"), ShareAddressKind::Broadcast);
    EXPECT_EQ(ClassifyShareAddress("231.31.31.31"), ShareAddressKind::Dotted);
    EXPECT_EQ(ClassifyShareAddress("group.example"), ShareAddressKind::Name);
}

TEST_F(UdpShare, ReceivedLinesAndTheirMarkers)
{
    GpsSettings.GPSstatus = 0x18 | 0x200;
    GpsSettings.GPSunit = 1;
    OpenUdpGps();
    ASSERT_GE(UdpSocket, 0);
    EXPECT_EQ(StatusText, QStringLiteral("Не вдається доступитися до групи, використовується одноадресна передача."));

    struct Case {
        const char* name;
        QByteArray bytes;
        QString marker;  // "" for none
        int unit;        // the unit that moves, 0 for none
    };
    const std::vector<Case> cases = {
        {"another unit", Datagram(7, kLon, kLat, "Base Seven"), " ", 7},
        {"the own unit", Datagram(1, kLon, kLat, "Intruder"), "*", 0},
        {"unit 0", Datagram(0, kLon, kLat, "Zero"), "*", 0},
        {"beyond the table", Datagram(9, kLon, kLat, "Nine"), "*", 0},
        {"relayed sentence", "$GPRMC,123519,A,4807.038,N", "", 0},
        {"longitude off the earth", Datagram(6, QStringLiteral("190°00'00.0\"Сх"), kLat, "Far"), "*", 0},
        {"latitude off the earth", Datagram(6, kLon, QStringLiteral("95°00'00.0\"Пн"), "Far"), "*", 0},
        {"garbage", QByteArray("\x01\xff\x00zzzz", 7), "*", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (UnitRecord& u : Units.raw())
            u.flags = 0;
        UnitsMoved = false;
        SendToProgram(c.bytes);
        ASSERT_TRUE(ProcessNext());
        const QString line = LastLogLine();
        const QString text = Cp1251ToString(c.bytes).leftJustified(68, '-');
        EXPECT_EQ(line, text + "\t00:00:00\t[127.000.000.001]\t00:16:40" + c.marker);
        EXPECT_EQ(UnitsMoved, c.unit != 0);
        for (int u = 1; u <= 8; ++u)
            EXPECT_EQ(Units(u).flags & 1, u == c.unit ? 1 : 0) << u;
        EXPECT_EQ(colour[2], LampLit);
    }
    EXPECT_FLOAT_EQ(Units(7).lon, -73.5f);
    EXPECT_FLOAT_EQ(Units(7).lat, 45.5f);
    EXPECT_EQ(Units(7).name, QStringLiteral("Base Seven          "));
    EXPECT_EQ(Units(1).name, QStringLiteral("Mobile-1"));
    EXPECT_EQ(Units(6).lon, 0.f);
    EXPECT_EQ(StatusText, QStringLiteral("UDP Rx [127.000.000.001]00:16:40"));

    // The same position again: no move, but the name and the placed bit are taken.
    UnitsMoved = false;
    Units(7).flags = 0;
    SendToProgram(Datagram(7, kLon, kLat, "Renamed"));
    ASSERT_TRUE(ProcessNext());
    EXPECT_FALSE(UnitsMoved);
    EXPECT_EQ(Units(7).flags & 1, 1);
    EXPECT_EQ(Units(7).name.trimmed(), QStringLiteral("Renamed"));

    // A datagram too large for the buffer is lost; the next one is applied.
    SendToProgram(QByteArray(2000, 'x'));
    SendToProgram(Datagram(8, kLon, kLat, "Eight"));
    ASSERT_TRUE(WaitForDatagram(QDeadlineTimer(kArrival)));
    EXPECT_FALSE(ProcessUdp());
    ASSERT_TRUE(ProcessNext());
    EXPECT_EQ(Units(8).flags & 1, 1);

    // Receiving off: waiting datagrams are read and dropped, one per call, unseen.
    GpsSettings.GPSstatus = 0x8 | 0x200;
    const QString before = LastLogLine();
    SendToProgram(Datagram(3, kLon, kLat, "Three"));
    SendToProgram(Datagram(4, kLon, kLat, "Four"));
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(WaitForDatagram(QDeadlineTimer(kArrival)));
        EXPECT_FALSE(ProcessUdp());
    }
    EXPECT_EQ(LastLogLine(), before);
    GpsSettings.GPSstatus = 0x18 | 0x200;
    EXPECT_TRUE(OnlyTheMarkerArrives()) << "both were taken";
    EXPECT_EQ(Units(3).flags & 1, 0);
    EXPECT_EQ(Units(4).flags & 1, 0);

    // The own socket hears what it sends (unicast to 127.0.0.1): marked as the own unit.
    Units(1).lon = 30.5f;
    SendUnitUdp(1);
    EXPECT_EQ(colour[1], LampLit);
    EXPECT_DOUBLE_EQ(LampOffTime[1], now + 1);
    ASSERT_TRUE(ProcessNext());
    EXPECT_TRUE(LastLogLine().startsWith("0001\t030°30'00.0\"Сх"));
    EXPECT_TRUE(LastLogLine().endsWith("*"));
}

// A datagram laid out as the program's own may carry a line break, a tab or NUL
// in its name columns. The name is taken with blanks in their place, the receive
// log keeps one line per datagram, nothing marks the project as changed (a feed
// is no edit), and every unit comes back whole from a CSV set and a project file.
TEST_F(UdpShare, ReceivedNamesWithControlCharactersComeBackWhole)
{
    GpsSettings.GPSstatus = 0x18 | 0x200;
    GpsSettings.GPSunit = 0;
    OpenUdpGps();
    ASSERT_GE(UdpSocket, 0);
    NetModified = false;
    struct Case {
        int unit;
        QString sent;
        QString held;   // as the unit holds it, trimmed
    };
    const QChar nul(0);
    const std::vector<Case> cases = {
        {2, QStringLiteral("Кінь\rВорона"), QStringLiteral("Кінь Ворона")},
        {3, QStringLiteral("Кінь\nВорона"), QStringLiteral("Кінь Ворона")},
        {4, QStringLiteral("Кінь\tВорона"), QStringLiteral("Кінь Ворона")},
        {5, QStringLiteral("Кінь") + nul + QStringLiteral("Ворона"), QStringLiteral("Кінь Ворона")},
        {6, QStringLiteral("\r\nЛ\tА") + nul + QStringLiteral("\r\n"), QStringLiteral("Л А")},
        {7, QStringLiteral("A,\"B\";C"), QStringLiteral("A,\"B\";C")},
    };
    const QString log = ReceiveLogPath(QDate(2026, 12, 11));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        const qsizetype linesBefore = testsupport::readBytes(log).count('\n');
        SendToProgram(Datagram(c.unit, kLon, kLat, c.sent));
        ASSERT_TRUE(ProcessNext());
        EXPECT_EQ(Units(c.unit).name.trimmed(), c.held);
        EXPECT_EQ(Units(c.unit).name.size(), 20);
        EXPECT_FLOAT_EQ(Units(c.unit).lon, -73.5f);
        EXPECT_EQ(testsupport::readBytes(log).count('\n'), linesBefore + 1) << "one line per datagram";
        EXPECT_TRUE(LastLogLine().startsWith(QStringLiteral("%1\t").arg(c.unit, 4, 10, QLatin1Char('0'))));
        EXPECT_TRUE(LastLogLine().endsWith(QStringLiteral(" "))) << "applied";
    }
    EXPECT_FALSE(NetModified);

    const QString set = folder + QStringLiteral("/Прийняті.csv");
    for (QChar separator : {QLatin1Char(','), QLatin1Char(';')}) {
        SCOPED_TRACE(separator.toLatin1());
        const CsvSetFiles files = BuildCsvSet(set, separator, QString(), {}, QString());
        for (size_t i = 0; i < files.paths.size(); ++i)
            ASSERT_TRUE(testsupport::writeBytes(files.paths[i], files.bytes[i]));
        InitNetData(1, 1, 1);
        ASSERT_EQ(ReadCsvSet(set).end, CsvReadEnd::Read);
        ASSERT_EQ(Units.Upper(), 8);
        for (const Case& c : cases) {
            EXPECT_EQ(Units(c.unit).name.trimmed(), c.held) << c.unit;
            EXPECT_FLOAT_EQ(Units(c.unit).lon, -73.5f) << c.unit;
            EXPECT_FLOAT_EQ(Units(c.unit).lat, 45.5f) << c.unit;
        }
    }
    QByteArray bytes;
    QString error;
    ASSERT_TRUE(WriteNetFileBytes(QString(), {}, QString(), &bytes, &error));
    InitNetData(1, 1, 1);
    ASSERT_TRUE(ReadNetFileBytes(bytes).ok);
    for (const Case& c : cases)
        EXPECT_EQ(Units(c.unit).name.trimmed(), c.held) << c.unit;
}

// Only a datagram laid out as the program sends it is applied: anything else from
// the group (another program, a typing slip in a script) is marked "*" and leaves
// the unit's position, name and flags alone.
TEST_F(UdpShare, DatagramsNotLaidOutAsTheProgramsChangeNothing)
{
    GpsSettings.GPSstatus = 0x18 | 0x200;
    GpsSettings.GPSunit = 1;
    OpenUdpGps();
    ASSERT_GE(UdpSocket, 0);
    const auto tail = [](const QString& name) { return name.leftJustified(20) + "\t00:00:00\t"; };
    const auto raw = [&](const QString& lon, const QString& lat) {
        return StringToCp1251("0005\t" + lon + '\t' + lat + '\t' + tail("Spoof"));
    };
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {"a word after the number", "0005 hello"},
        {"a TAB and words", "0005\tnot a position"},
        {"padded with zeros", "0005 " + QByteArray(60, '0')},
        {"zeros in every column", "0005\t" + QByteArray(59, '0')},
        {"blanks for the position", raw(QString(14, ' '), QString(13, ' '))},
        {"no name field", StringToCp1251("0005\t" + kLon + '\t' + kLat + '\t')},
        {"name field cut short", StringToCp1251("0005\t" + kLon + '\t' + kLat + "\tShort\t00:00:00\t")},
        {"a blank for the first TAB", StringToCp1251("0005 " + kLon + '\t' + kLat + '\t' + tail("Spoof"))},
        {"three-digit unit number", StringToCp1251("005\t" + kLon + '\t' + kLat + '\t' + tail("Spoof"))},
        {"degrees in two digits", raw(QStringLiteral("73°30'00.0\"Зх"), kLat)},
        {"degree sign moved", raw(QStringLiteral("0733°0'00.0\"Зх"), kLat)},
        {"no apostrophe", raw(QStringLiteral("073°30 00.0\"Зх"), kLat)},
        {"comma in the seconds", raw(QStringLiteral("073°30'00,0\"Зх"), kLat)},
        {"no double quote", raw(kLon, QStringLiteral("45°30'00.0 Пн"))},
        {"latitude designator for the longitude", raw(QStringLiteral("073°30'00.0\"Пн"), kLat)},
        {"longitude designator for the latitude", raw(kLon, QStringLiteral("45°30'00.0\"Сх"))},
        {"Latin designators", raw(QStringLiteral("073°30'00.0\"EE"), QStringLiteral("45°30'00.0\"NN"))},
        {"letters for digits", raw(QStringLiteral("07a°30'00.0\"Зх"), kLat)},
        {"sign in the degrees", raw(QStringLiteral("-73°30'00.0\"Зх"), kLat)},
        {"blank in the minutes", raw(QStringLiteral("073° 0'00.0\"Зх"), kLat)},
        {"75 minutes", raw(QStringLiteral("073°75'00.0\"Зх"), kLat)},
        {"60 seconds", raw(kLon, QStringLiteral("45°30'60.0\"Пн"))},
        {"latitude beyond the pole", raw(kLon, QStringLiteral("90°00'00.1\"Пн"))},
        {"position 0, 0", raw(QStringLiteral("000°00'00.0\"Сх"), QStringLiteral("00°00'00.0\"Пн"))},
        {"position 0, 0 west and south", raw(QStringLiteral("000°00'00.0\"Зх"), QStringLiteral("00°00'00.0\"Пд"))},
    };
    Units(5).lon = 30.25f;
    Units(5).lat = 50.5f;
    Units(5).elevation = 120;
    Units(5).name = QStringLiteral("Keep                ");
    Units(5).flags = 0;
    const UnitRecord before = Units(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitsMoved = false;
        SendToProgram(c.bytes);
        ASSERT_TRUE(ProcessNext());
        EXPECT_TRUE(LastLogLine().endsWith('*')) << LastLogLine().toStdString();
        EXPECT_FALSE(UnitsMoved);
        EXPECT_EQ(Units(5).lon, before.lon);
        EXPECT_EQ(Units(5).lat, before.lat);
        EXPECT_EQ(Units(5).elevation, before.elevation);
        EXPECT_EQ(Units(5).name, before.name);
        EXPECT_EQ(Units(5).flags, before.flags);
    }

    // The same datagram as the program lays it out moves the unit.
    SendToProgram(raw(kLon, kLat));
    ASSERT_TRUE(ProcessNext());
    EXPECT_TRUE(LastLogLine().endsWith(' '));
    EXPECT_FLOAT_EQ(Units(5).lon, -73.5f);
    EXPECT_FLOAT_EQ(Units(5).lat, 45.5f);
    EXPECT_EQ(Units(5).name.trimmed(), QStringLiteral("Spoof"));
}

// What the program sends it takes back: the sender's own datagram, heard through the
// socket, puts the unit where it was (to the tenth of a second the text carries)
// with its name, in every hemisphere and at the edges of the ranges.
TEST_F(UdpShare, OwnDatagramsRoundTrip)
{
    GpsSettings.GPSstatus = 0x18;
    GpsSettings.GPSunit = 0;   // no own unit: every unit heard back is applied
    OpenUdpGps();
    ASSERT_GE(UdpSocket, 0);
    struct Case {
        float lon, lat;
    };
    const Case cases[] = {
        {30.5234f, 50.4501f},      // north-east
        {-73.5f, 45.5f},           // north-west
        {151.2093f, -33.8688f},    // south-east
        {-58.3816f, -34.6037f},    // south-west
        {180.f, 90.f},             // the date line east, the pole (sent as 180 W)
        {-180.f, -90.f},
        {179.99999f, 89.99999f},   // a hair below the date line and the pole
        {0.f, 51.4779f},           // on the prime meridian
        {-0.0001f, 0.f},           // on the equator, a third of a second west
        {12.f, -0.0001f},
        {359.5f, 10.f},            // wrapped into -180..180
    };
    // Half a tenth of a second, and the steps of single precision near 180 (1.5e-5).
    const double tenth = 0.05 / 3600 + 3e-5;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lon << ", " << c.lat);
        Units(5).lon = c.lon;
        Units(5).lat = c.lat;
        Units(5).name = QStringLiteral("Тачанка-5");
        SendUnitUdp(5);
        Units(5) = UnitRecord{};
        UnitsMoved = false;
        ASSERT_TRUE(ProcessNext());
        EXPECT_TRUE(UnitsMoved);
        double dLon = std::fmod(double(Units(5).lon) - double(c.lon), 360.0);
        if (dLon > 180)
            dLon -= 360;
        if (dLon < -180)
            dLon += 360;
        EXPECT_LE(std::fabs(dLon), tenth) << Units(5).lon;
        EXPECT_LE(std::fabs(double(Units(5).lat) - double(c.lat)), tenth) << Units(5).lat;
        EXPECT_EQ(Units(5).name, QStringLiteral("Тачанка-5").leftJustified(20));
        EXPECT_EQ(Units(5).flags & 1, 1);
    }

    // A position that the text rounds to 0, 0 would read as no position: it is not sent.
    Units(5).lon = 0.00001f;
    Units(5).lat = -0.00001f;
    Units(5).flags = 0;
    SendUnitUdp(5);
    EXPECT_TRUE(OnlyTheMarkerArrives());
    EXPECT_EQ(Units(5).flags & 1, 0);
}

// Before its first fix the own unit stands at 0, 0: a datagram would move every
// receiver's unit there. Nothing goes out until the unit was placed.
TEST_F(UdpShare, NoDatagramForAUnitNeverPlaced)
{
    GpsSettings.GPSstatus = 0x18;
    GpsSettings.GPSunit = 2;   // the own datagrams come back for unit 1, which they move
    OpenUdpGps();
    ASSERT_GE(UdpSocket, 0);
    PaintLamp(1, LampIdle);
    colour[1] = LampIdle;
    SendUnitUdp(1);
    EXPECT_TRUE(OnlyTheMarkerArrives());
    EXPECT_EQ(Units(1).flags & 1, 0);
    EXPECT_EQ(colour[1], LampIdle);

    Units(1).lat = 50.25f;   // a fix; the longitude may well be 0
    SendUnitUdp(1);
    ASSERT_TRUE(ProcessNext());
    EXPECT_FLOAT_EQ(Units(1).lat, 50.25f);
    EXPECT_EQ(colour[1], LampLit);
}

TEST_F(UdpShare, MonitorGetsTheLinesWithTabsAsBlanks)
{
    GpsSettings.GPSunit = 1;
    MonitorOpen = true;
    OpenUdpGps();
    StatusText.clear();
    SendToProgram(Datagram(3, kLon, kLat, "Three"));
    ASSERT_TRUE(ProcessNext());
    SendToProgram("$GPGGA,1");
    ASSERT_TRUE(ProcessNext());
    ASSERT_EQ(monitor.size(), 2u);
    EXPECT_EQ(monitor[0].first, 3);
    EXPECT_EQ(monitor[0].second, Cp1251ToString(Datagram(3, kLon, kLat, "Three")).leftJustified(68, '-').replace('\t', ' ') +
                                     " 00:00:00 [127.000.000.001] 00:16:40  ");
    EXPECT_EQ(monitor[1].first, 0);
    EXPECT_EQ(StatusText, QString());  // the monitor shows it instead
}

TEST_F(UdpShare, SocketOptionsOfEachAddressKind)
{
    struct Option {
        int level, name, value;
    };
    std::vector<Option> options;
    SetSocketOptionSeam([&options](int level, int name, const void* value, unsigned length,
                                   const SocketOptionCall& real) {
        int v = length == 1 ? *static_cast<const unsigned char*>(value)
                            : length == sizeof(int) ? *static_cast<const int*>(value) : 0;
        if (level == IPPROTO_IP && name == IP_ADD_MEMBERSHIP) {
            const auto* group = static_cast<const ip_mreq*>(value);
            v = int(ntohl(group->imr_multiaddr.s_addr) >> 24);
            options.push_back({level, name, v});
            // Joining a real group would announce it on the host's network: answer
            // as the system does for a group address, and let it refuse the others.
            return v >= 224 && v <= 239 ? 0 : real(level, name, value, length);
        }
        options.push_back({level, name, v});
        return real(level, name, value, length);
    });
    auto has = [&options](int level, int name, int value) {
        for (const Option& o : options)
            if (o.level == level && o.name == name && o.value == value)
                return true;
        return false;
    };
    SetHostResolver([](const QString&) { return QString(); });
    GpsSettings.GPSTTL = 7;
    struct Case {
        const char* address;
        bool broadcast, joins, unicastText, opens;
        QString status;
    };
    const QString unicast = QStringLiteral("Не вдається доступитися до групи, використовується одноадресна передача.");
    for (const Case& c : {Case{"192.168.1.255", true, false, false, true, QStringLiteral("Готовий отримати...")},
                          Case{"231.31.31.31", false, true, false, true, QStringLiteral("Готовий отримати...")},
                          Case{"192.168.1.20", false, false, true, true, unicast},
                          Case{"nosuchgroup", false, false, false, false,
                               QStringLiteral("Розв’язування nosuchgroup...Помилка!")}}) {
        SCOPED_TRACE(c.address);
        options.clear();
        visible.clear();
        GpsSettings.GPSudp = QString::fromLatin1(c.address);
        OpenUdpGps();
        EXPECT_EQ(UdpSocket >= 0, c.opens);
        EXPECT_EQ(StatusText, c.status);
        EXPECT_TRUE(has(SOL_SOCKET, SO_REUSEADDR, 1));
        EXPECT_EQ(has(SOL_SOCKET, SO_BROADCAST, 1), c.broadcast);
        EXPECT_EQ(has(IPPROTO_IP, IP_ADD_MEMBERSHIP, 231), c.joins);
        if (c.joins || c.unicastText) {
            EXPECT_TRUE(has(IPPROTO_IP, IP_MULTICAST_TTL, 7));
            EXPECT_TRUE(has(IPPROTO_IP, IP_MULTICAST_LOOP, 1));
        }
        EXPECT_EQ(visible[1], c.opens);
        EXPECT_EQ(visible[2], c.opens);
        if (c.opens) {
            EXPECT_EQ(colour[1], LampClosed);
            EXPECT_DOUBLE_EQ(LampOffTime[1], now + 1);
            EXPECT_DOUBLE_EQ(LampOffTime[2], now + 1);
        }
        LampOffTime = {};
    }
}

TEST_F(UdpShare, ReceiveLogNamesStayInTheProgramFolder)
{
    const QDate day(2026, 12, 11);
    struct Case {
        int own;
        QString name, file;
    };
    for (const Case& c : {Case{1, "Mobile-1", "Log_Mobile_1_12_11_2026.txt"},
                          Case{0, "", "Log_Багатоадресна_12_11_2026.txt"},
                          Case{1, "../../x", "Log_.._.._x_12_11_2026.txt"},
                          Case{1, "a:b*c?\"<>|\\\x01", "Log_a_b_c________12_11_2026.txt"}}) {
        GpsSettings.GPSunit = qint16(c.own);
        Units(1).name = c.name;
        EXPECT_EQ(ReceiveLogPath(day), folder + "/" + c.file) << c.name.toStdString();
    }
    // Each line appended as one CR LF line in code page 1251; csv (TAB) reads it back.
    GpsSettings.GPSunit = 1;
    Units(1).name = QStringLiteral("Mobile-1");
    GpsSettings.GPSstatus = 0x200;
    LogUdpLine(QStringLiteral("0005\tПн\tone"));
    LogUdpLine(QStringLiteral("$GPGGA"));
    const QString path = folder + "/Log_Mobile_1_12_11_2026.txt";
    EXPECT_EQ(testsupport::readBytes(path), StringToCp1251("0005\tПн\tone\r\n$GPGGA\r\n"));
    int code = -1;
    const QByteArray rows = testsupport::runProgram(
        SystemPython(),
        {"-c", "import csv,sys\nfor r in csv.reader(open(sys.argv[1], encoding='cp1251', newline=''), "
               "delimiter='\\t'): print(len(r), r[-1])",
         path},
        &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(QString::fromUtf8(rows), QStringLiteral("3 one\n1 $GPGGA\n"));
}

TEST_F(UdpShare, ScriptReplayPausesSendsAndReportsItsEnd)
{
    GpsSettings.GPSunit = 1;
    OpenUdpGps();
    int redraws = 0;
    NetDrawHooks.ComputeNetLinks = [&redraws](int) { ++redraws; };
    SetSleepHook([this](int ms) { now += ms / 1000.0; });
    auto script = [this](const QByteArray& text) {
        const QString path = folder + "/script.txt";
        testsupport::writeBytes(path, StringToCp1251(QString::fromUtf8(text)));
        return path;
    };
    // The units of the lines that came before a marker datagram sent now.
    auto sentUnits = [this] {
        SendToProgram(Datagram(8, kLon, kLat, "Marker"));
        QStringList units;
        const QDeadlineTimer deadline(kArrival);
        while (true) {
            const QString l = ReceiveUdpLine();
            if (l.startsWith(QLatin1String("0008")))
                break;
            if (!l.isEmpty())
                units << l.left(4);
            else if (!WaitForDatagram(deadline))
                return units << QStringLiteral("no marker");
        }
        return units;
    };
    const QByteArray pos5 = "0005\t073°30'00\"Зх\t45°30'00\"Пн\r\n";
    const QByteArray body = pos5 + "DELAY\t3\r\n0006\t010°00'00\"сх\t50°00'00\"пн\r\n0007\t010°00'00\"Сх\t50°00'00\"Пд\r\n";

    const double start = now;
    ReplayUdpScript(script(body));
    EXPECT_NEAR(now - start, 3, 0.05);
    EXPECT_EQ(StatusText, QStringLiteral("Завершено."));
    EXPECT_EQ(redraws, 2);  // at the delay line and after the last line
    EXPECT_FLOAT_EQ(Units(5).lon, -73.5f);
    EXPECT_FLOAT_EQ(Units(5).lat, 45.5f);
    EXPECT_FLOAT_EQ(Units(6).lon, 10.f);
    EXPECT_FLOAT_EQ(Units(6).lat, 50.f);
    EXPECT_FLOAT_EQ(Units(7).lat, -50.f);
    EXPECT_EQ(Units(6).flags, 0);  // the flags stay
    EXPECT_EQ(sentUnits(), QStringList({"0005", "0006", "0007"}));

    // Delays are held to 1..10 s; an empty line ends the script; skipped lines.
    struct Delay {
        const char* value;
        double seconds;
    };
    for (const Delay d : {Delay{"0", 1}, Delay{"60", 10}}) {
        const double t0 = now;
        ReplayUdpScript(script(QByteArray("delay\t") + d.value + "\r\n"));
        EXPECT_NEAR(now - t0, d.seconds, 0.05) << d.value;
    }
    ReplayUdpScript(script("0009\t073°30'00\"Зх\t45°30'00\"Пн\r\n0004\t000°00'00\"Сх\t00°00'00\"Пн\r\n" + pos5 +
                           "\r\n0006\t073°30'00\"Зх\t45°30'00\"Пн\r\n"));
    EXPECT_EQ(sentUnits(), QStringList({"0005"}));

    // A stop during the pause: the user's stop is reported, not a normal end.
    SetSleepHook([this](int ms) {
        now += ms / 1000.0;
        RunLevel = 0;
    });
    ReplayUdpScript(script(body));
    EXPECT_EQ(StatusText, QStringLiteral("Зупинено користувачем."));
    // A file that cannot be opened says so.
    ReplayUdpScript(folder + "/missing.txt");
    EXPECT_EQ(StatusText, QStringLiteral("Не вдається відкрити ") + folder + "/missing.txt");
    // A script with no line to replay (empty, a letter, a picture) says so with
    // its name, never as a normal end.
    SetSleepHook([this](int ms) { now += ms / 1000.0; });
    const QString unusable = folder + "/unusable.txt";
    for (const QByteArray& bytes : {QByteArray(), QByteArray("Dear planner,\r\nthe map is ready.\r\n"),
                                    QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)}) {
        SCOPED_TRACE(bytes.size());
        ASSERT_TRUE(testsupport::writeBytes(unusable, bytes));
        ReplayUdpScript(unusable);
        EXPECT_EQ(StatusText, QStringLiteral("У файлі ") + unusable +
                                  QStringLiteral(" немає жодного рядка сценарію (номер станції, довгота, широта або "
                                                 "delay): нічого не відтворено."));
    }
}

// Run by udp_namespaces.sh inside the network namespaces it makes; skipped elsewhere.
TEST_F(UdpShare, NamespaceSends)
{
    const QByteArray mode = qgetenv("OVX_UDP_NETNS");
    if (mode.isEmpty())
        GTEST_SKIP() << "run by live/tests/udp_namespaces.sh";
    Units(5).lon = -73.5f;
    Units(5).lat = 45.5f;
    Units(5).name = QStringLiteral("Base");
    GpsSettings.GPSunit = 5;
    GpsSettings.GPSTTL = 3;
    GpsSettings.GPSport = qEnvironmentVariableIntValue("OVX_UDP_PORT");
    GpsSettings.GPSudp = mode == "multicast" ? QStringLiteral("231.31.31.31")
                       : mode == "broadcast" ? QStringLiteral("10.200.0.255")
                                             : QStringLiteral("10.200.0.2");
    OpenUdpGps();
    ASSERT_GE(UdpSocket, 0);
    EXPECT_EQ(StatusText == QStringLiteral("Не вдається доступитися до групи, використовується одноадресна передача."),
              mode == "unicast");
    SendUnitUdp(5);
    if (mode == "multicast") {
        // The peer's answer moves unit 7; the own datagram comes back marked.
        const QDeadlineTimer deadline(kArrival);
        while (!(Units(7).flags & 1) && (ProcessUdp() || WaitForDatagram(deadline))) {
        }
        EXPECT_FLOAT_EQ(Units(7).lon, 10.f);
        EXPECT_FLOAT_EQ(Units(7).lat, 50.f);
    }
}

// On a full disk the receive log gets no torn line, and the failure is said once.
TEST_F(UdpShare, FullDiskReceiveLogSaysOnceAndLeavesNoTornLine)
{
    testsupport::FullDisk disk;
    SetProgramFolder(disk.dir());
    GpsSettings.GPSstatus = 0x18 | 0x200;   // the receive log on
    GpsSettings.GPSunit = 1;
    OpenUdpGps();
    ASSERT_GE(UdpSocket, 0);
    const QString log = ReceiveLogPath(QDate(2026, 12, 11));
    disk.fill();
    ClearPrompts();
    for (int i = 0; i < 3; ++i) {
        SendToProgram(Datagram(7, kLon, kLat, QStringLiteral("Full %1").arg(i)));
        ASSERT_TRUE(ProcessNext());
    }
    EXPECT_EQ(testsupport::readBytes(log), QByteArray());
    ASSERT_TRUE(RunPosted());
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_TRUE(AskedPrompts()[0].text.startsWith(QStringLiteral("Не вдається записати журнал прийому ") + log + "\r\n"))
        << AskedPrompts()[0].text.toStdString();
    ClearPrompts();
}

// The disk fills up within a line: the log keeps what it had, and the message gives
// the system's reason, not the toolkit's word for a write that stopped short.
TEST_F(UdpShare, FullDiskWithinALineGivesTheSystemsReason)
{
    testsupport::FullDisk disk;
    SetProgramFolder(disk.dir());
    GpsSettings.GPSstatus = 0x18 | 0x200;   // the receive log on
    GpsSettings.GPSunit = 1;
    OpenUdpGps();
    ASSERT_GE(UdpSocket, 0);
    const QString log = ReceiveLogPath(QDate(2026, 12, 11));
    SendToProgram(Datagram(7, kLon, kLat, QStringLiteral("Good")));   // a good line first
    ASSERT_TRUE(ProcessNext());
    QByteArray old = testsupport::readBytes(log);
    ASSERT_FALSE(old.isEmpty());
    old += QByteArray(4096 - 5 - old.size(), 'o');   // 5 bytes left in the log's last page
    ASSERT_TRUE(testsupport::writeBytes(log, old));
    disk.fill();
    ClearPrompts();
    SendToProgram(Datagram(7, kLon, kLat, QStringLiteral("Full")));
    ASSERT_TRUE(ProcessNext());
    EXPECT_EQ(testsupport::readBytes(log), old);
    ASSERT_TRUE(RunPosted());
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].text,
              QStringLiteral("Не вдається записати журнал прийому ") + log + "\r\nNo space left on device");
    ClearPrompts();
}
