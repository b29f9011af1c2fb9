/*
 * Turns unit records into fixed-column text datagrams, and received datagrams back into changes of
 * the unit table. OpenUdpGps sets up the socket and the destination kept in gDestination;
 * SendUnitUdp builds a datagram, reads it back with the receivers' parser and sends it. Incoming
 * data goes from ReceiveUdpLine through ProcessUdp, which checks the columns and applies the
 * position, to LogUdpLine for the monitor and the day's log. ReplayUdpScript feeds positions from
 * a file into the same table and out through SendUnitUdp. Sending and receiving do nothing while
 * UdpSocket is negative.
 */
#include "live/udpfeed.h"
#include "runtime/dialogs.h"

#include "geo/coordtext.h"
#include "geo/settings_vars.h"
#include "live/feedstate.h"
#include "live/nmea.h"
#include "live/settings_vars.h"
#include "live/sockets.h"
#include "network/netdraw.h"
#include "network/netmodel.h"
#include "network/projectedit.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/helpers.h"
#include "runtime/operation.h"
#include "runtime/statusline.h"
#include "runtime/programfolder.h"
#include "saving/saving.h"
#include "platform/promptsink.h"
#include "runtime/uitext/uitext.h"
#include "terrain/palette.h"   // LeadingNumber

#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <arpa/inet.h>
#include <cmath>
#include <limits>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Bits of GpsSettings.GPSstatus. Here kSendBit only helps decide whether lamp 1 lights on opening;
// SendUnitUdp does not test it, so a caller that wants it honoured has to test it first.
constexpr qint32 kSendBit = 0x8;
constexpr qint32 kReceiveBit = 0x10;
constexpr qint32 kDeferredRedrawBit = 0x20;
constexpr qint32 kReceiveLogBit = 0x200;
constexpr int kBufferBytes = 1536;
constexpr int kMaxSentBytes = 99;
// Part of the wire layout: the name fills columns 35 to 54 and a TAB must follow in column 55.
// With another width ReadUdpPosition would refuse the datagrams of stations that use 20.
constexpr int kNameLength = 20;

// Address and port are in network byte order, as sendto takes them. Filled by OpenUdpGps and read
// by SendUnitUdp.
sockaddr_in gDestination{};
std::function<int(int, int, const void*, unsigned, const SocketOptionCall&)> gOptionSeam;

// The real call is wrapped with fd already bound, so the seam never sees the descriptor. The seam
// decides whether the option reaches the system, and its result is what the caller gets.
int SetOption(int fd, int level, int name, const void* value, unsigned length)
{
    const SocketOptionCall real = [fd](int l, int n, const void* v, unsigned len) {
        return ::setsockopt(fd, l, n, v, socklen_t(len));
    };
    return gOptionSeam ? gOptionSeam(level, name, value, length, real) : real(level, name, value, length);
}

int SetIntOption(int fd, int level, int name, int value)
{
    return SetOption(fd, level, name, &value, sizeof value);
}

// Fractions are cut, not rounded: 3661.9 becomes 3661900 ms and "01:01:01". The clamp keeps the
// value inside one day, because a QTime past 24 hours is invalid and has no text.
QString TimeText(double secondsOfDay)
{
    const int ms = int(std::clamp(secondsOfDay, 0.0, 86399.999) * 1000);
    return QTime::fromMSecsSinceStartOfDay(ms).toString(QStringLiteral("hh:mm:ss"));
}

// The digits in columns first..first + count - 1 (1-based) as a number; -1 when a
// column holds anything but a digit.
int DigitColumns(const QString& line, int first, int count)
{
    // Checked before the loop, which indexes without a test of its own. From column 1 with count
    // 4, "0012" gives 12 and the short "12" gives -1.
    if (line.size() < first - 1 + count)
        return -1;
    int v = 0;
    for (int i = first - 1; i < first - 1 + count; ++i) {
        const char16_t c = line[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

bool MarkAt(const QString& line, int column, QChar mark)
{
    return line.size() >= column && line[column - 1] == mark;
}

// Degrees, minutes and seconds with tenths in the layout the formatters write:
// degreeDigits digits, the degree sign, two digits, "'", "ss.s", the double quote
// and one of the two designators, from column first on. Negative for the second
// designator; NaN when a column does not hold what it should.
double DmsColumns(const QString& line, int first, int degreeDigits, const QString& positive,
                  const QString& negative)
{
    // NaN stands for a refusal because 0 and negative numbers are possible coordinates.
    constexpr double kNot = std::numeric_limits<double>::quiet_NaN();
    const int d = DigitColumns(line, first, degreeDigits);
    const int at = first + degreeDigits;
    if (d < 0 || !MarkAt(line, at, QChar(0x00B0)))
        return kNot;
    const int m = DigitColumns(line, at + 1, 2);
    if (m < 0 || m >= 60 || !MarkAt(line, at + 3, QLatin1Char('\'')))
        return kNot;
    const int s = DigitColumns(line, at + 4, 2), tenths = DigitColumns(line, at + 7, 1);
    if (s < 0 || s >= 60 || !MarkAt(line, at + 6, QLatin1Char('.')) || tenths < 0 ||
        !MarkAt(line, at + 8, QLatin1Char('"')))
        return kNot;
    // at is the 1-based column of the degree sign while mid() counts from 0, so at + 8 is the
    // double quote for MarkAt but the first designator letter here.
    const QString letters = line.mid(at + 8, positive.size());
    // 30 degrees, 15 minutes and 30.5 seconds give 30 + 0.25 + 0.00847 = 30.25847.
    const double v = d + m / 60.0 + (s + tenths / 10.0) / 3600.0;
    if (letters == positive && positive.size() == negative.size())
        return v;
    if (letters == negative && positive.size() == negative.size())
        return -v;
    return kNot;
}

// Rounds to the nearest whole number, so 12.6 becomes 13. The bound keeps the value within what
// int can hold; anything beyond it, NaN included, gives -1.
int RoundedUnit(const QString& text)
{
    const double v = LeadingNumber(text);
    return std::fabs(v) < 1e6 ? int(std::lrint(v)) : -1;
}

// Sender, parser and ProcessUdp all bring names to this one form, so the comparison with a stored
// name finds real changes and not differences of padding.
QString FixedName(const QString& name)
{
    return HeldName(name, kNameLength);
}

// Characters that may not stand in a file name become "_".
QString SafeFileNamePart(QString text)
{
    for (QChar& c : text) {
        if (c.unicode() < 32 || c == QChar(0x7F) || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    return text;
}

// True once a failed append was said; a later good one makes the next failure said again.
bool receiveLogFailureSaid = false;

void AppendReceiveLog(const QString& line)
{
    // The whole line or none: a full disk leaves no torn line and is said once, after
    // the read that met it (the feeds go on while the message is up).
    const QString path = ReceiveLogPath(CurrentDate());
    QString why;
    // The path is built anew for each line, so the first line after midnight goes to the next
    // day's file.
    if (AppendFileWhole(path, StringToCp1251(line) + "\r\n", &why)) {
        receiveLogFailureSaid = false;
    } else if (!receiveLogFailureSaid) {
        // Set before the message is posted, so lines that fail while it is still up add no second
        // one.
        receiveLogFailureSaid = true;
        PostMsgBoxU(QStringLiteral("Не вдається записати журнал прийому ") + path + QStringLiteral("\r\n") + why,
                    MsgStyle::Exclamation);
    }
}

}  // namespace

ShareAddressKind ClassifyShareAddress(const QString& address)
{
    if (address.right(4) == QLatin1String(".255"))
        return ShareAddressKind::Broadcast;
    in_addr a{};
    return inet_pton(AF_INET, address.toLatin1().constData(), &a) == 1 ? ShareAddressKind::Dotted
                                                                         : ShareAddressKind::Name;
}

QByteArray UnitDatagram(int unit)
{
    if (!Units.InBounds(unit))
        return {};
    const UnitRecord& u = Units(unit);
    FormatLon(u.lon);
    FormatLat(u.lat);
    // The formatters leave their result in shared variables, so the texts are copied before the
    // decimal comma is changed to the point the parser demands.
    QString lon = LastLonText, lat = LastLatText;
    CommaToPoint(lon);
    CommaToPoint(lat);
    const QChar tab = QLatin1Char('\t');
    const QString text = QStringLiteral("%1").arg(unit, 4, 10, QLatin1Char('0')) + tab + lon + tab + lat + tab +
                         FixedName(u.name) + tab +
                         (GpsTime.isEmpty() ? QStringLiteral("00:00:00") : GpsTime) + tab;
    // Cut after the conversion, when one character is one byte. The usual layout is 5 + 15 + 14 +
    // 21 + 9 = 64 bytes with its TABs, well under the limit.
    return StringToCp1251(text).left(kMaxSentBytes);
}

UdpPosition ReadUdpPosition(const QString& line)
{
    // Columns (1-based) of the datagram with two-character designators.
    constexpr int kLonColumn = 6, kLatColumn = 21, kNameColumn = 35;
    UdpPosition p;
    const QChar tab = QLatin1Char('\t');
    const int unit = DigitColumns(line, 1, 4);
    // The TABs are checked before any field is read. A five-digit unit number such as 12345 puts a
    // digit in column 5 and is refused here.
    if (unit < 0 || !MarkAt(line, 5, tab) || !MarkAt(line, kLatColumn - 1, tab) ||
        !MarkAt(line, kNameColumn - 1, tab) || !MarkAt(line, kNameColumn + kNameLength, tab))
        return p;
    const HemisphereLetterSet& h = HemisphereLetters;
    if (h.east.size() != 2 || h.north.size() != 2)
        return p;   // the layout has two-character designators
    const double lon = DmsColumns(line, kLonColumn, 3, h.east, h.west);
    const double lat = DmsColumns(line, kLatColumn, 2, h.north, h.south);
    // Written as !(x <= limit) so that the NaN of a failed DmsColumns is refused too: comparisons
    // with NaN are false, and x > limit would let it through.
    if (!(std::fabs(lon) <= 180) || !(std::fabs(lat) <= 90) || (lon == 0 && lat == 0))
        return p;
    p.ok = true;
    p.unit = unit;
    p.lon = float(lon);
    p.lat = float(lat);
    // The name as the program holds it: a control character a sender put in is a blank.
    p.name = FixedName(line.mid(kNameColumn - 1, kNameLength));
    return p;
}

// Takes host byte order because the shifts read the first part of the address from the top byte.
// The result is 17 characters for any address, a width ProcessUdp counts on.
QString SenderText(quint32 address)
{
    return QStringLiteral("[%1.%2.%3.%4]")
        .arg((address >> 24) & 0xFF, 3, 10, QLatin1Char('0'))
        .arg((address >> 16) & 0xFF, 3, 10, QLatin1Char('0'))
        .arg((address >> 8) & 0xFF, 3, 10, QLatin1Char('0'))
        .arg(address & 0xFF, 3, 10, QLatin1Char('0'));
}

QString ReceivedLine(const QByteArray& datagram, quint32 sender, const QString& gpsTime, double secondsOfDay)
{
    const QChar tab = QLatin1Char('\t');
    // One datagram, one line of the log: a line break that a sender put into it
    // becomes a blank.
    QString text = Cp1251ToString(datagram);
    for (QChar& ch : text)
        if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n'))
            ch = QLatin1Char(' ');
    // Padding aligns the columns of the log: a 64-byte datagram gets four dashes. A longer text is
    // not cut, so its later columns move right.
    return text.leftJustified(68, QLatin1Char('-')) + tab +
           (gpsTime.isEmpty() ? QStringLiteral("00:00:00") : gpsTime) + tab + SenderText(sender) + tab +
           TimeText(secondsOfDay);
}

QString ReceiveLogPath(const QDate& date)
{
    // Unit 0 means no own unit here, even if the table has a record 0, so the general name is
    // used.
    const int own = GpsSettings.GPSunit;
    QString name = own >= 1 && Units.InBounds(own) ? Units(own).name.trimmed() : QStringLiteral("Багатоадресна");
    name = SafeFileNamePart(name);
    QString file = QStringLiteral("Log_") + name + QLatin1Char('_') + date.toString(QStringLiteral("MM-dd-yyyy")) +
                   QStringLiteral(".txt");
    // Changes the dashes of the date and also those of the unit name: "Alfa-1" becomes "Alfa_1".
    // It runs before the folder is put in front, so a dash in the folder's path stays.
    file.replace(QLatin1Char('-'), QLatin1Char('_'));
    return ProgramFolder() + QLatin1Char('/') + file;
}

void SetSocketOptionSeam(std::function<int(int, int, const void*, unsigned, const SocketOptionCall&)> seam)
{
    gOptionSeam = std::move(seam);
}

void OpenUdpGps()
{
    CloseGpsSockets();
    StartWinsock();
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0)
        return;
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    // Has to come before bind to have effect; it lets several programs on one machine listen on
    // the same port.
    SetIntOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
    // Clamped before narrowing: 70000 becomes 65535, where a bare cast would wrap it to 4464.
    const quint16 port = quint16(std::clamp<qint32>(GpsSettings.GPSport, 0, 65535));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    gDestination = {};
    gDestination.sin_family = AF_INET;
    gDestination.sin_port = htons(port);
    const QString address = GpsSettings.GPSudp;
    inet_pton(AF_INET, address.toLatin1().constData(), &gDestination.sin_addr);
    SetStatus(QStringLiteral("Готовий отримати..."));

    const ShareAddressKind kind = ClassifyShareAddress(address);
    if (kind == ShareAddressKind::Broadcast) {
        SetIntOption(fd, SOL_SOCKET, SO_BROADCAST, 1);
    } else {
        if (kind == ShareAddressKind::Name) {
            SetStatus(QStringLiteral("Розв’язування ") + address + QStringLiteral("..."));
            // Gives the status line a chance to show the message before the name is looked up.
            LetEventsRun();
            const QString dotted = ResolveHost(address);
            if (dotted.isEmpty() ||
                inet_pton(AF_INET, dotted.toLatin1().constData(), &gDestination.sin_addr) != 1) {
                SetStatus(StatusText + QStringLiteral("Помилка!"));
                ::close(fd);
                return;
            }
        }
        ip_mreq group{};
        group.imr_multiaddr = gDestination.sin_addr;
        group.imr_interface.s_addr = htonl(INADDR_ANY);
        // Joining fails for the address of a single station. That is no reason to give up: the
        // socket stays open and datagrams go to that one address.
        if (SetOption(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0)
            SetStatus(QStringLiteral("Не вдається доступитися до групи, використовується одноадресна передача."));
        const unsigned char ttl = uchar(std::clamp<int>(GpsSettings.GPSTTL, 0, 255));
        SetOption(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
        // Datagrams sent to the group also come back to this machine, so other programs on it hear
        // them. ProcessUdp drops the echo of the own unit by its number.
        const unsigned char loop = 1;
        SetOption(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
    }
    // Stored only once destination and options are settled. The failed lookup above closes fd and
    // leaves without its ever getting here.
    UdpSocket = fd;

    const qint32 st = GpsSettings.GPSstatus;
    const double now = SecondsSinceMidnight();
    if (st & (kSendBit | kReceiveBit)) {
        ShowLamp(1, true);
        LampOffTime[1] = now + 1;
    }
    if ((st & kReceiveBit) || AprsSocketOpen()) {
        ShowLamp(2, true);
        LampOffTime[2] = now + 1;
    }
}

void SendUnitUdp(int unit)
{
    if (UdpSocket < 0 || !Units.InBounds(unit))
        return;
    // A unit that was never placed (still at 0, 0: no fix yet) would move every
    // receiver's unit to 0°, 0°.
    if (Units(unit).lon == 0 && Units(unit).lat == 0)
        return;
    // The text holds tenths of a second, so a unit at 0.00001° on both axes passes the test above
    // but is written as 0, 0. Reading the finished datagram back catches that.
    const QByteArray datagram = UnitDatagram(unit);
    // What the receivers would refuse goes nowhere (a position that reads as 0, 0,
    // a unit number the four columns cannot hold).
    const UdpPosition sent = ReadUdpPosition(Cp1251ToString(datagram));
    if (!sent.ok || sent.unit != unit)
        return;
    ::sendto(UdpSocket, datagram.constData(), size_t(datagram.size()), MSG_NOSIGNAL,
             reinterpret_cast<const sockaddr*>(&gDestination), sizeof gDestination);
    PaintLamp(1, LampLit);
    LampOffTime[1] = SecondsSinceMidnight() + 1;
}

QString ReceiveUdpLine()
{
    if (UdpSocket < 0)
        return {};
    char buffer[kBufferBytes];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    // MSG_TRUNC makes the call return the datagram's full length even when the buffer held less;
    // without it a cut datagram would look complete.
    const ssize_t got = ::recvfrom(UdpSocket, buffer, sizeof buffer, MSG_TRUNC | MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got <= 0 || got > kBufferBytes)
        return {};  // nothing waits, or a datagram too large for the buffer: lost
    return ReceivedLine(QByteArray(buffer, int(got)), ntohl(from.sin_addr.s_addr), GpsTime,
                        SecondsSinceMidnight());
}

bool ProcessUdp()
{
    // Read before the receive bit is tested, so with receiving off each call still takes one
    // waiting datagram out of the socket.
    QString line = ReceiveUdpLine();
    if (line.isEmpty() || !(GpsSettings.GPSstatus & kReceiveBit))
        return false;
    // Lines starting with "$" move no unit; they go straight to the monitor, under unit 0, and to
    // the log.
    if (!line.startsWith(QLatin1Char('$'))) {
        // Any station (or any program on the group) can send: only a datagram laid
        // out as this program sends it, for another unit of the table, is applied.
        const UdpPosition p = ReadUdpPosition(line);
        const int unit = p.unit;
        const float lon = p.lon, lat = p.lat;
        if (!p.ok || unit < 1 || unit == GpsSettings.GPSunit || !Units.InBounds(unit)) {
            // The last character of a logged line tells its fate: "*" for refused, a blank for
            // applied.
            line += QLatin1Char('*');
        } else {
            UnitRecord& u = Units(unit);
            const QString name = FixedName(p.name);
            const bool renamed = u.name != name;
            u.name = name;
            if (u.lon != lon || u.lat != lat) {
                UnitsMoved = true;
                StoreUnitPosition(u, lon, lat);
                // Drawn at once only while no long operation runs and the deferred bit is clear.
                // Otherwise UnitsMoved, set above, is what remains to tell of the move.
                if (RunLevel == 0 && !(GpsSettings.GPSstatus & kDeferredRedrawBit))
                    DrawUnits(unit, 1);
            }
            u.flags |= 1;
            // A unit that took the sender's name: the open lists show it.
            if (renamed)
                TellProjectWatchers();
            if (!MonitorOpen) {
                const qsizetype at = line.indexOf(QLatin1Char('['), 52);
                if (at >= 0)
                    SetFeedStatus(QStringLiteral("UDP Rx ") + line.mid(at, 17) + TimeText(SecondsSinceMidnight()));
            }
            line += QLatin1Char(' ');
        }
    }
    LampOffTime[2] = SecondsSinceMidnight() + 1;
    PaintLamp(2, LampLit);
    LogUdpLine(line);
    return true;
}

void LogUdpLine(const QString& line)
{
    if (MonitorOpen && MonitorChangeHook) {
        QString text = line;
        text.replace(QLatin1Char('\t'), QLatin1Char(' '));
        text += QLatin1Char(' ');
        // The first four columns are the sender's unit number: "0012..." is shown for unit 12.
        MonitorChangeHook(line.startsWith(QLatin1Char('$')) ? 0 : RoundedUnit(line.left(4)), text);
    }
    if (GpsSettings.GPSstatus & kReceiveLogBit)
        AppendReceiveLog(line);
}

void ReplayUdpScript(const QString& path)
{
    OperationScope operation(OperationCode(1));
    QFile file;
    int error = 0;
    unsigned mode = 0;
    if (!OpenForRead(file, path, &error, &mode)) {
        // Ended before the status is set, so that the operation's own closing report does not
        // replace the reason of the failure.
        operation.End();
        SetStatus(QStringLiteral("Не вдається відкрити ") + path +
                  (error == 0 ? QStringLiteral(": ") + NotPlainFileReason(mode) : QString()));
        return;
    }
    const double length = std::max<double>(1, double(file.size()));
    bool delaySeen = false;
    int placed = 0;   // positions stored
    QStringList fields;
    for (;;) {
        // Fresh empty fields for each line, so a short line cannot keep values of the one before
        // it.
        fields = QStringList(10, QString());
        if (ReadDelimitedLine(file, fields, 1) <= 0)
            break;
        LetEventsRun();
        if (RunLevel == 0)
            return;  // stopped: the scope reports it
        const QString first = fields.value(0);
        if (first.compare(QLatin1String("delay"), Qt::CaseInsensitive) == 0) {
            delaySeen = true;
            DrawNetworks(-1);
            OperationProgress.ProgressTotal = 100;
            ShowProgress(float(double(file.pos()) / length * 100));
            // Seconds, held between 1 and 10: "delay" with 30 waits 10.
            const double pause = std::clamp(LeadingNumber(fields.value(1)), 1.0, 10.0);
            const double start = SecondsSinceMidnight();
            for (;;) {
                double waited = SecondsSinceMidnight() - start;
                // The clock restarts at midnight: from 86399 to 1 the difference is -86398, and
                // adding 86400 gives the true 2 seconds.
                if (waited < 0)
                    waited += 86400;  // past midnight
                if (waited >= pause || RunLevel == 0)
                    break;
                LetEventsRun();
                SleepMs(20);
            }
            continue;
        }
        const int unit = RoundedUnit(first);
        if (!Units.InBounds(unit))
            continue;
        const QString lonText = fields.value(1), latText = fields.value(2);
        // Fixed positions, whole seconds only: 50, 27 and 15 give 50 + (27 + 15 / 60) / 60 =
        // 50.45417.
        double lat = LeadingNumber(latText.mid(0, 2)) +
                     (LeadingNumber(latText.mid(3, 2)) + LeadingNumber(latText.mid(6, 2)) / 60) / 60;
        // Without the north designator at its end, a latitude counts as south; longitudes do the
        // same with east.
        if (!latText.endsWith(HemisphereLetters.north, Qt::CaseInsensitive))
            lat = -lat;
        double lon = LeadingNumber(lonText.mid(0, 3)) +
                     (LeadingNumber(lonText.mid(4, 2)) + LeadingNumber(lonText.mid(7, 2)) / 60) / 60;
        if (!lonText.endsWith(HemisphereLetters.east, Qt::CaseInsensitive))
            lon = -lon;
        if (lat == 0 && lon == 0)
            continue;
        StoreUnitPosition(Units(unit), float(lon), float(lat));
        ++placed;
        // Until the first "delay" each unit is drawn as it is read. From then on the units of one
        // step appear together, when the next "delay" redraws the networks.
        if (!delaySeen)
            DrawUnits(unit, 2);
        // Comes after the position is stored, since SendUnitUdp takes it from the table. Nothing
        // goes out while the socket is closed.
        SendUnitUdp(unit);
    }
    if (RunLevel != 0) {
        DrawNetworks(0);  // ends a frame of its own
        RunLevel = 1;     // so the replay's end reports "Завершено."
        if (placed == 0 && !delaySeen)
            NoteAtOperationEnd(QStringLiteral("У файлі ") + path +
                               QStringLiteral(" немає жодного рядка сценарію (номер станції, довгота, широта або "
                                              "delay): нічого не відтворено."));
    }
}
