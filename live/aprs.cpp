#include "live/aprs.h"

#include "geo/coordtext.h"
#include "live/feedstate.h"
#include "live/sockets.h"
#include "network/netdraw.h"
#include "network/netmodel.h"
#include "network/projectedit.h"
#include "picture/picdoc.h"
#include "picture/picturebox.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/helpers.h"
#include "platform/plainfile.h"
#include "runtime/dialogs.h"   // PlainReadRefusedText
#include "runtime/operation.h"
#include "runtime/programfolder.h"
#include "saving/saving.h"
#include "platform/promptsink.h"
#include "runtime/uitext/uitext.h"
#include "terrain/gridcell.h"
#include "terrain/mapmodel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QSocketNotifier>
#include <QTimer>
#include <QTime>
#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

AprsFrameCutter AprsFrames;
qint16 AprsNextUnit = 0;

namespace {

constexpr qint32 kUdpReceiveBit = 0x10;
constexpr int kNameLength = 20;
constexpr int kAprsReadSlice = 16 * 1024;
// How long ConnectAprs itself waits for the host's answer; a host that takes longer
// is waited for in the background.
constexpr int kNearHostMs = 250;
constexpr int kPathEntries = 9;
constexpr int kLocked = 255;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kUsedColour = 0x80FF80;    // RGB(128, 255, 128)
constexpr uint32_t kUnusedColour = 0x80FFFF;  // RGB(255, 255, 128), red in the lowest byte
constexpr double kPathRadius = 25;

bool OnMap(float lon, float lat, float& elevation)
{
    float x = 0, y = 0;
    uint8_t cover = 0;
    elevation = 0;
    return LatLonToGridCell(lon, lat, x, y, elevation, 0, cover);
}

// The next unit of the pool; advances AprsNextUnit with its wrap-around. The pool
// never reaches below unit 1, whatever the settings hold.
int TakePoolUnit()
{
    const int minUnit = std::max<int>(1, AprsSettings.AprsMinUnit);
    const int u = std::max<int>(AprsNextUnit, minUnit);
    AprsNextUnit = qint16(u + 1);
    if (AprsNextUnit > Units.Upper())
        AprsNextUnit = qint16(minUnit);
    return u;
}

quint8 IconByte(int symbol)
{
    return symbol >= 0 && symbol <= 255 ? quint8(symbol) : quint8(255);
}

QString FixedName(const QString& name)
{
    return HeldName(name, kNameLength);
}

// True once a failed append was said; a later good one makes the next failure said again.
bool aprsLogFailureSaid = false;

void AppendLogLine(const AprsReport& r)
{
    const int ms = int(std::clamp(SecondsSinceMidnight(), 0.0, 86399.999) * 1000);
    const QChar tab = QLatin1Char('\t');
    const QString line = r.Source + tab + QTime::fromMSecsSinceStartOfDay(ms).toString(QStringLiteral("HH:mm:ss")) +
                         tab + AprsLogNumber(r.Lat) + tab + AprsLogNumber(r.Lon) + tab +
                         AprsLogNumber(IconByte(r.Symbol)) + QStringLiteral("\r\n");
    // The whole line or none: a full disk leaves no torn line and is said once, after
    // the read that met it (the feeds go on while the message is up).
    QString why;
    if (AppendFileWhole(AprsLogPath(), StringToCp1251(line), &why)) {
        aprsLogFailureSaid = false;
    } else if (!aprsLogFailureSaid) {
        aprsLogFailureSaid = true;
        PostMsgBoxU(QStringLiteral("Не вдається записати журнал APRS ") + AprsLogPath() + QStringLiteral("\r\n") + why,
                    MsgStyle::Exclamation);
    }
}

struct PathEntry {
    float lat = 0, lon = 0;
    int unit = 0;
    QString call;
    bool used = false;
};

void LookUpPathCall(const QString& call, PathEntry& entry)
{
    const int unit = FindUnitByName(call);
    if (unit > 0) {
        entry.lat = Units(unit).lat;
        entry.lon = Units(unit).lon;
        entry.unit = unit;
        return;
    }
    const int k = HeardIndexOf(call);
    if (k >= 0) {
        entry.lat = HeardLat.value(k);
        entry.lon = HeardLon.value(k);
        entry.unit = 0;
        entry.call = call;
    }
}

// The digipeater calls after "Via " up to "<".
void ReadPath(const QString& header, std::array<PathEntry, kPathEntries>& path)
{
    const qsizetype via = header.indexOf(QLatin1String("Via "));
    int j = 1;
    QString call;
    for (qsizetype i = via + 4; i < header.size(); ++i) {
        const QChar c = header.at(i);
        if (c == QLatin1Char(',')) {
            if (j <= 6)
                LookUpPathCall(call, path[size_t(j)]);
            call.clear();
            ++j;
        } else if (c == QLatin1Char('<')) {
            break;
        } else if (c == QLatin1Char(' ')) {
            continue;
        } else if (c == QLatin1Char('*')) {
            if (j <= 8)
                path[size_t(j)].used = true;
            path[0].used = false;
        } else {
            call.append(c);
        }
    }
    if (j <= 8)
        LookUpPathCall(call, path[size_t(j)]);
}

void DrawPath(PicDoc* w, const std::array<PathEntry, kPathEntries>& path)
{
    const int kind = PictureKind(w);
    if ((kind != 1 && kind != 2) || !w->Picture1)
        return;
    PictureBox& box = *w->Picture1;
    const PictureFrame frame = FrameOfPicture(w);
    box.DrawMode = DrawModes::CopyPen;
    box.DrawStyle = 0;
    box.FillStyle = 1;
    bool cleared = false, havePrevious = false;
    float px = 0, py = 0;
    for (int i = 0; i < kPathEntries; ++i) {
        const PathEntry& e = path[size_t(i)];
        float x = 0, y = 0;
        if ((e.lat == 0 && e.lon == 0) || !LatLonToPixel(frame, e.lon, e.lat, x, y)) {
            havePrevious = false;
            continue;
        }
        if (!cleared) {
            w->PicCls();
            cleared = true;
        }
        box.DrawStyle = 0;
        box.DrawMode = DrawModes::CopyPen;
        if (i == 0) {
            box.DrawWidth = 4;
            box.Circle(x, y, kPathRadius, kBlack);
            box.DrawWidth = 2;
        } else {
            box.DrawWidth = 3;
            box.Circle(x, y, kPathRadius, kBlack);
            box.DrawStyle = 2;
            box.DrawWidth = 1;
        }
        box.Circle(x, y, kPathRadius, e.used ? kUsedColour : kUnusedColour);
        if (!e.call.isEmpty()) {
            box.DrawStyle = 0;
            box.Line(x, y, x + box.TextWidth(e.call), y + box.TextHeight(e.call), kBlack, true, true);
            box.CurrentX = x;
            box.CurrentY = y;
            box.Print(e.call);
        }
        if (havePrevious) {
            box.DrawStyle = 2;
            box.DrawWidth = 3;
            GdiLine(box, px, py, x, y, kBlack);
            box.DrawWidth = 1;
            GdiLine(box, px, py, x, y, kUnusedColour);
        }
        px = x, py = y;
        havePrevious = true;
    }
    box.DrawStyle = 0;
    box.DrawWidth = 1;
    box.Refresh();
}

// The heard list's index: call -> serial number; entry k has the serial gHeardBase + k.
// Dropping the oldest entry only moves the base, so no serial changes.
QHash<QString, qint64> gHeardIndex;
qint64 gHeardBase = 0;

bool HeardIndexInStep()
{
    if (gHeardIndex.size() != HeardCall.size())
        return false;
    if (HeardCall.isEmpty())
        return true;
    return gHeardIndex.value(HeardCall.first(), -1) == gHeardBase &&
           gHeardIndex.value(HeardCall.last(), -1) == gHeardBase + HeardCall.size() - 1;
}

// Builds the index again when the lists were changed behind its back.
void SyncHeardIndex()
{
    if (HeardIndexInStep())
        return;
    gHeardIndex.clear();
    gHeardBase = 0;
    for (qsizetype k = 0; k < HeardCall.size(); ++k)
        gHeardIndex.insert(HeardCall.at(k), k);  // a repeated call: the last entry
    if (gHeardIndex.size() != HeardCall.size()) {
        // Repeated calls: the index keeps the first of each, like a search from the top.
        gHeardIndex.clear();
        for (qsizetype k = HeardCall.size() - 1; k >= 0; --k)
            gHeardIndex.insert(HeardCall.at(k), k);
    }
}

// Drops the station heard first.
void DropOldestHeard()
{
    gHeardIndex.remove(HeardCall.first());
    ++gHeardBase;
    HeardCall.removeFirst();
    HeardText.removeFirst();
    HeardLon.removeFirst();
    HeardLat.removeFirst();
    HeardSymbol.removeFirst();
}

// The entry of a call in the heard list, a new one at the end when it was not heard.
qsizetype HeardEntryFor(const QString& call)
{
    SyncHeardIndex();
    if (!HeardCall.isEmpty() && HeardCall.at(0).isEmpty())
        return 0;  // an emptied first entry is taken again
    const qsizetype k = HeardIndexOf(call);
    if (k >= 0)
        return k;
    if (HeardCall.size() >= kMaxHeardStations)
        DropOldestHeard();
    const qsizetype n = HeardCall.size();
    HeardCall.resize(n + 1);
    HeardText.resize(n + 1);
    HeardLon.resize(n + 1);
    HeardLat.resize(n + 1);
    HeardSymbol.resize(n + 1);
    HeardCall[n] = call;
    gHeardIndex.insert(call, gHeardBase + n);
    return n;
}

}  // namespace

int HeardIndexOf(const QString& call)
{
    SyncHeardIndex();
    const auto it = gHeardIndex.constFind(call);
    if (it == gHeardIndex.constEnd())
        return -1;
    const qsizetype k = it.value() - gHeardBase;
    return k >= 0 && k < HeardCall.size() && HeardCall.at(k) == call ? int(k) : -1;
}

QString AprsLogPath() { return ProgramFolder() + QStringLiteral("/APRS_log.txt"); }

int FindUnitByName(const QString& name)
{
    const QString wanted = name.trimmed().toUpper();
    for (int u = 1; u <= Units.Upper(); ++u)
        if (Units(u).name.trimmed().toUpper() == wanted)
            return u;
    return -1;
}

QByteArray AprsConnectBuffer()
{
    QByteArray buffer(36, '\0');
    buffer[4] = 'm';
    QString login = QStringLiteral("\r\nuser nocall pass -1 vers ovx ") + QStringLiteral(OVX_PROGRAM_VERSION);
    const QString filter = AprsSettings.AprsServerFilter;
    if (!filter.isEmpty())
        login += QStringLiteral(" filter ") + filter;
    login += QStringLiteral("\r\n");
    for (QChar c : login)
        buffer.append(char(c.unicode() & 0xFF));
    return buffer;
}

namespace {

// A connect in progress: the socket, when it gives up, and what watches it.
struct PendingConnect {
    qint64 deadlineMs = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> timer;
};
PendingConnect gPending;

// May run inside the notifier's or the timer's own signal: they go with the next
// turn of the event loop.
void StopWatchingConnect()
{
    if (gPending.notifier) {
        gPending.notifier->setEnabled(false);
        gPending.notifier.release()->deleteLater();
    }
    if (gPending.timer) {
        gPending.timer->stop();
        gPending.timer.release()->deleteLater();
    }
}

// The receive lamp: shown while the connection is up or UDP receiving is on.
void ShowAprsLamp()
{
    if (AprsSocket > 0 || (GpsSettings.GPSstatus & kUdpReceiveBit)) {
        ShowLamp(2, true);
        LampOffTime[2] = SecondsSinceMidnight() + 1;
    } else {
        ShowLamp(2, false);
    }
}

void FailConnect()
{
    StopWatchingConnect();
    CloseSocketHandle(AprsConnectingSocket);
    CloseSocketHandle(AprsSocket);
    SetStatus(QStringLiteral("Неможливо підключитися до вузла Packet"));
    ShowAprsLamp();
}

// The connection is made: back to blocking mode, the request and login go out.
void FinishConnect()
{
    StopWatchingConnect();
    const int fd = AprsConnectingSocket;
    AprsConnectingSocket = -1;
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    AprsSocket = fd;
    const QByteArray buffer = AprsConnectBuffer();
    if (::send(fd, buffer.constData(), size_t(buffer.size()), MSG_NOSIGNAL) <= 0) {
        FailConnect();
        return;
    }
    SetStatus(QStringLiteral("Прослуховування вузла Packet"));
    ShowAprsLamp();
}

// Looks at a connect in progress, waiting at most waitMs: finishes it, fails it
// (refused, or no answer within the GPS host's limit), or leaves it waiting.
void CheckPendingConnect(int waitMs = 0)
{
    if (AprsConnectingSocket < 0) {
        StopWatchingConnect();
        return;
    }
    pollfd p{AprsConnectingSocket, POLLOUT, 0};
    int ready = 0;
    do
        ready = ::poll(&p, 1, waitMs);
    while (ready < 0 && errno == EINTR);
    if (ready == 1) {
        int error = 0;
        socklen_t len = sizeof error;
        if (getsockopt(AprsConnectingSocket, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0)
            FinishConnect();
        else
            FailConnect();
        return;
    }
    if (MonotonicMs() >= gPending.deadlineMs)
        FailConnect();
}

// The window thread goes on while the host answers: the socket's readiness and the
// time limit finish the connect (and so does ReceiveAprs, for a run without events).
void WatchConnect()
{
    gPending.deadlineMs = MonotonicMs() + qint64(kGpsHostConnectSeconds) * 1000;
    if (!QCoreApplication::instance())
        return;
    gPending.notifier = std::make_unique<QSocketNotifier>(AprsConnectingSocket, QSocketNotifier::Write);
    QObject::connect(gPending.notifier.get(), &QSocketNotifier::activated, [] { CheckPendingConnect(); });
    gPending.timer = std::make_unique<QTimer>();
    gPending.timer->setSingleShot(true);
    QObject::connect(gPending.timer.get(), &QTimer::timeout, [] { CheckPendingConnect(); });
    gPending.timer->start(kGpsHostConnectSeconds * 1000 + 10);
}

// The destination of AprsHost:AprsPort; false when the host has no IPv4 address.
bool AprsAddress(sockaddr_in& address)
{
    address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(std::clamp<qint32>(AprsSettings.AprsPort, 0, 65535)));
    const QString host = AprsSettings.AprsHost;
    if (inet_pton(AF_INET, host.toLatin1().constData(), &address.sin_addr) == 1)
        return true;
    const QString dotted = ResolveHost(host);
    return !dotted.isEmpty() && inet_pton(AF_INET, dotted.toLatin1().constData(), &address.sin_addr) == 1;
}

// Counts the ConnectAprs calls, each a new link: a connect that began while events
// ran leaves the older its say, and a read goes on only while the link it read from
// is still the one open.
int gConnectGeneration = 0;

// Starts the connect; false when it failed at once. The socket becomes the pending
// connect only once connect() was called: the timer's ReceiveAprs, which runs while
// events are let through, never looks at a socket that is not connecting yet.
bool StartConnect()
{
    const int generation = gConnectGeneration;
    StartWinsock();
    sockaddr_in address{};
    if (!AprsAddress(address))
        return false;
    SetStatus(QStringLiteral("Спроба підключення ") + AprsSettings.AprsHost + QStringLiteral("..."));
    LetEventsRun();
    if (generation != gConnectGeneration)
        return true;  // a newer connect took over while events ran
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return false;
    }
    AprsConnectingSocket = fd;
    WatchConnect();
    CheckPendingConnect(kNearHostMs);  // a host nearby answers at once
    return true;
}

}  // namespace

bool AprsConnecting() { return AprsConnectingSocket >= 0; }

void CancelAprsConnect()
{
    StopWatchingConnect();
    CloseSocketHandle(AprsConnectingSocket);
}

void ConnectAprs()
{
    // The first free unit of the pool: the unbroken run of unplaced units at the top.
    if (AprsNextUnit == 0) {
        const int lowest = std::max<int>(1, AprsSettings.AprsMinUnit);
        for (int u = Units.Upper(); u >= lowest; --u) {
            if (Units(u).lon != 0 || Units(u).lat != 0)
                break;
            AprsNextUnit = qint16(u);
        }
    }
    ++gConnectGeneration;
    CancelAprsConnect();
    CloseSocketHandle(AprsSocket);
    // A half frame of the connection before is no part of the next one's frames.
    AprsFrames.reset();
    if (AprsSettings.AprsMode & 1) {
        if (AprsSettings.AprsLog > 0)
            ClearPictureOverlays();
        if (!StartConnect()) {
            FailConnect();
            return;
        }
    }
    ShowAprsLamp();
}

bool ReceiveAprs()
{
    // One read at a time: a read begun inside another's events would cut the bytes
    // after the first read's from a buffer without the first read's tail.
    static bool reading = false;
    if (reading)
        return false;
    if (AprsConnectingSocket >= 0)
        CheckPendingConnect();
    if (AprsSocket <= 0)
        return false;
    int waiting = 0;
    if (::ioctl(AprsSocket, FIONREAD, &waiting) != 0) {
        SetStatus(QStringLiteral("Помилка каналу Packet"));
        return false;
    }
    if (waiting < 1)
        return false;
    // At most a slice per call, so that the timer's drain loop can stop between slices.
    waiting = std::min(waiting, kAprsReadSlice);
    QByteArray data(waiting, '\0');
    const ssize_t got = ::recv(AprsSocket, data.data(), size_t(waiting), MSG_DONTWAIT);
    if (got <= 0)
        return false;
    // A frame's placement lets events run, and a connect may come then (a menu
    // command, Apply in the APRS window). The read cuts its bytes in a buffer of its
    // own and gives it back only while its link is still the one open: the new
    // link's buffer never takes a byte of the old link, and the rest of the old
    // link's bytes go with it.
    const int link = gConnectGeneration;
    AprsFrameCutter frames = AprsFrames;
    reading = true;
    struct ReadEnds {
        ~ReadEnds() { reading = false; }
    } readEnds;
    for (ssize_t k = 0; k < got; ++k) {
        if (const std::optional<int> end = frames.feed(uchar(data.at(k)))) {
            HandleAprsFrame(frames.lastFrame, *end);
            if (link != gConnectGeneration)
                return true;
            LampOffTime[2] = SecondsSinceMidnight() + 1;
            PaintLamp(2, LampLit);
        }
    }
    AprsFrames = frames;
    return true;
}

void HandleAprsFrame(const std::array<unsigned char, AprsFrameCutter::kBytes>& frame, int end)
{
    const AprsReport report = DecodeAprsFrame(frame.data(), AprsFrameCutter::kBytes, end);
    if (report.Dropped)
        return;
    SetStatus(report.Status);
    if (report.HasPosition)
        PlaceAprsStation(report);
}

void PlaceAprsStation(const AprsReport& r)
{
    // 1. Without a server filter only stations on the map are taken.
    float elevation = 0;
    if (!OnMap(r.Lon, r.Lat, elevation) && AprsSettings.AprsServerFilter.isEmpty())
        return;
    // 2. Heard list.
    const int symbol = r.SsidSwapped ? 22 : r.Symbol;
    const qsizetype k = HeardEntryFor(r.Source);
    HeardCall[k] = r.Source;
    HeardLat[k] = r.Lat;
    HeardLon[k] = r.Lon;
    HeardSymbol[k] = IconByte(symbol);
    HeardText[k] = FormatLat(r.Lat) + QLatin1Char('/') + FormatLon(r.Lon) + QStringLiteral("\r\n") + r.HeaderLine +
                   QStringLiteral("\r\n") + r.Info +
                   GeneralDateText(QDateTime(CurrentDate(), QTime::fromMSecsSinceStartOfDay(int(
                                                 std::clamp(SecondsSinceMidnight(), 0.0, 86399.0) * 1000))));
    // 3. While a long operation runs only the heard list follows the station.
    if (RunLevel != 0)
        return;
    // 4. Log line.
    AprsReport logged = r;
    logged.Symbol = symbol;
    if (AprsSettings.AprsLog > 0)
        AppendLogLine(logged);
    // 5. Unit.
    int u = FindUnitByName(r.Source);
    if (u == -1)
        u = TakePoolUnit();
    if (!Units.InBounds(u))
        return;
    std::array<PathEntry, kPathEntries> path;
    path[0].unit = u;
    path[0].used = true;
    UnitRecord& unit = Units(u);
    if (unit.locked == kLocked) {
        path[0].lat = unit.lat;
        path[0].lon = unit.lon;
    } else {
        unit.elevation = elevation;
        const QString name = FixedName(r.Source);
        const bool renamed = unit.name != name;
        unit.name = name;
        if (UnitIcon.InBounds(u))
            UnitIcon(u) = IconByte(symbol);
        unit.lon = r.Lon;
        unit.lat = r.Lat;
        path[0].lat = r.Lat;
        path[0].lon = r.Lon;
        DrawUnits(u, 2);
        // A pool unit that took the station's name: the open lists show it.
        if (renamed)
            TellProjectWatchers();
    }
    // 6. Path of a frame heard through digipeaters.
    if (AprsSettings.AprsLog != 0 || !r.HeaderLine.contains(QLatin1String("Via ")))
        return;
    ReadPath(r.HeaderLine, path);
    if (!(AprsSettings.AprsMode & 2))
        return;
    for (PicDoc* w : PictureWindows())
        DrawPath(w, path);
    for (const PathEntry& e : path)
        if (e.unit > 0)
            DrawUnits(e.unit, 0);
}

bool GiveHeardStationToUnit(const QString& call, int unit)
{
    const int k = HeardIndexOf(call);
    if (k < 0 || call.isEmpty() || !Units.InBounds(unit))
        return false;
    CurrentUnit = int16_t(unit);
    UnitRecord& u = Units(unit);
    u.name = FixedName(call);
    if (UnitIcon.InBounds(unit))
        UnitIcon(unit) = HeardSymbol.value(k, 255);
    u.flags = int16_t(u.flags & 1);
    SetUnitPosition(HeardLon.value(k), HeardLat.value(k));
    return true;
}

void ClearAprsStations()
{
    HeardCall.clear();
    HeardText.clear();
    HeardLon.clear();
    HeardLat.clear();
    HeardSymbol.clear();
    gHeardIndex.clear();
    gHeardBase = 0;
    AprsNextUnit = AprsSettings.AprsMinUnit;
    for (int u = std::max<int>(AprsSettings.AprsMinUnit, 1); u <= Units.Upper(); ++u) {
        UnitRecord& unit = Units(u);
        unit.name = QString(kNameLength, QLatin1Char(' '));
        unit.lat = 0;
        unit.lon = 0;
        // Icon byte 0 with the high icon bits cleared below: icon 1, as a new unit.
        if (UnitIcon.InBounds(u))
            UnitIcon(u) = 0;
        unit.flags = int16_t(unit.flags & 1);
    }
}

bool ReplayAprsLine(const QStringList& fields)
{
    if (fields.size() <= 3 || fields.value(3).isEmpty())
        return false;
    const QString call = fields.value(0).trimmed();
    // A replayed position passes the checks of a live one: on the earth and finite.
    const double lonValue = AprsNumber(fields.value(3));
    const double latValue = AprsNumber(fields.value(2));
    if (!AprsPositionValid(latValue, lonValue))
        return false;
    int u = FindUnitByName(call);
    const float lon = float(lonValue);
    const float lat = float(latValue);
    float elevation = 0;
    if (!OnMap(lon, lat, elevation) && AprsSettings.AprsServerFilter.isEmpty())
        return true;
    if (u == -1)
        u = TakePoolUnit();
    if (!Units.InBounds(u))
        return true;
    UnitRecord& unit = Units(u);
    unit.elevation = elevation;
    unit.name = FixedName(call.left(kNameLength));
    // An icon that does not fit the byte is "no icon"; the replay goes on.
    const double icon = std::round(AprsNumber(fields.value(4)));
    if (UnitIcon.InBounds(u))
        UnitIcon(u) = IconByte(icon >= 0 && icon <= 255 ? int(icon) : 255);
    unit.lon = lon;
    unit.lat = lat;
    DrawUnits(u, 2);
    return true;
}

void ReplayAprsLog(const QString& path)
{
    OperationScope operation(OperationCode(20));
    // Opened before anything is cleared: a log that cannot be read changes nothing.
    QFile file;
    int error = 0;
    unsigned mode = 0;
    if (!OpenForRead(file, path, &error, &mode)) {
        PlainFileRead refused;
        refused.fault = error == 0 ? PlainReadFault::NotPlain : PlainReadFault::CannotOpen;
        refused.error = error;
        refused.mode = mode;
        refused.path = path;
        RefuseOperation(PlainReadRefusedText(path, refused));
        return;
    }
    ClearPictureOverlays();
    int placed = 0;
    for (;;) {
        QStringList fields(6, QString());
        const int n = ReadDelimitedLine(file, fields, 1);
        if (n == 0 && file.atEnd())
            break;
        fields = fields.mid(0, std::max(0, n));
        if (ReplayAprsLine(fields))
            ++placed;
        LetEventsRun();
        if (RunLevel == 0)
            return;
    }
    if (placed == 0)
        NoteAtOperationEnd(QStringLiteral("У файлі ") + path +
                           QStringLiteral(" немає жодного рядка журналу станцій (позивний, час, широта, довгота, "
                                          "значок): нічого не відтворено."));
}

QString AprsRangeFilter()
{
    auto number = [](double v) {
        QString text = QString::number(v, 'g', 7);
        if (text.contains(QLatin1Char('e')))
            text = QString::number(v, 'f', 7);
        return text;
    };
    return QStringLiteral("r/") + number(MapRecord.lat) + QLatin1Char('/') + number(MapRecord.lon) +
           QLatin1Char('/') + QString::number(std::lround(MapRecord.size) + 1);
}
