#include "live/feedstate.h"
#include "platform/helpers.h"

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

class FileReplayLog final : public ReplayLog {
public:
    explicit FileReplayLog(const QString& path) : path_(path) {}
    // Without waiting, a plain file only: a named pipe is never waited on.
    bool open() { return OpenForRead(file_, path_); }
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
        QByteArray line = file_.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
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
