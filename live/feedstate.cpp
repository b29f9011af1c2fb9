#include "live/feedstate.h"
#include "platform/helpers.h"
#include "platform/plainfile.h"
#include "platform/readbounds.h"

#include "live/settings_vars.h"
#include "network/netmodel.h"
#include "terrain/gridcell.h"

#include <QFile>
#include <algorithm>
#include <memory>

std::array<double, 3> LampOffTime{};
double GpsSendDue = 0, GpsDrawDue = 0, GpsReplayDue = 0;
bool UnitsMoved = false;
ReplayLog* GpsReplayLog = nullptr;
LampHookSet LampHooks;

namespace {

constexpr qint32 kReplayBit = 2;
// The longest line of a replayed log that is kept (a logged sentence is far shorter).
constexpr qint64 kMaxReplayLine = 4096;

class FileReplayLog final : public ReplayLog {
public:
    explicit FileReplayLog(const QString& path) : path_(path) {}
    // Without waiting, a plain file only: a named pipe is never waited on; and
    // within a GPS log's bound, weighed on the open file.
    bool open() { return OpenPlainFileBounded(path_, file_, readbound::kRouteLog); }
    bool atEnd() override { return !file_.isOpen() || file_.atEnd(); }
    bool reopen() override
    {
        if (file_.isOpen())
            return true;
        return open() && file_.seek(std::min(at_, file_.size()));
    }
    QString readLine() override
    {
        if (!file_.isOpen())
            return {};
        // Only the line feed goes: a logged line keeps its carriage return, which with
        // the checksum makes the four characters the replay leaves off.
        // A logged sentence is a few dozen characters: a longer line keeps its
        // first bytes, the rest of it is passed over in pieces.
        QByteArray line = file_.readLine(kMaxReplayLine);
        if (line.endsWith('\n')) {
            line.chop(1);
        } else {
            for (QByteArray rest = line; !rest.isEmpty() && !rest.endsWith('\n');)
                rest = file_.readLine(kMaxReplayLine);
        }
        return QString::fromLatin1(line);
    }
    void close() override
    {
        if (file_.isOpen())
            at_ = file_.pos();
        file_.close();
    }

private:
    QString path_;
    QFile file_;
    qint64 at_ = 0;   // where a closed log stood
};

}  // namespace

void StoreUnitPosition(UnitRecord& u, float lon, float lat)
{
    u.lon = lon;
    u.lat = lat;
    float x = 0, y = 0, elevation = 0;
    uint8_t cover = 0;
    if (LatLonToGridCell(lon, lat, x, y, elevation, 0, cover))
        u.elevation = elevation;
}

void PaintLamp(int lamp, QRgb colour)
{
    if (LampHooks.colour)
        LampHooks.colour(lamp, colour);
}

void ShowLamp(int lamp, bool shown)
{
    if (LampHooks.show)
        LampHooks.show(lamp, shown);
}

void CloseGpsReplay()
{
    if (GpsReplayLog) {
        GpsReplayLog->close();
        delete GpsReplayLog;
        GpsReplayLog = nullptr;
    }
    GpsSettings.GPSstatus &= ~kReplayBit;
}

void ResumeGpsReplay()
{
    if (GpsReplayLog && !GpsReplayLog->reopen())
        CloseGpsReplay();
}

ReplayLog* OpenReplayLogFile(const QString& path)
{
    auto log = std::make_unique<FileReplayLog>(path);
    if (!log->open())
        return nullptr;
    return log.release();
}
