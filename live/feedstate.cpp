#include "live/feedstate.h"
#include "platform/helpers.h"
#include "platform/plainfile.h"
#include "platform/readbounds.h"
#include "runtime/dialogs.h"

#include "live/settings_vars.h"
#include "network/netmodel.h"
#include "terrain/gridcell.h"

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
    // Without waiting, a plain file only: a named pipe is never waited on. A log
    // of any length, read a line at a time as it is written.
    bool open() { return file_.Open(path_, readbound::kGpsLogLine, nullptr, PlainLineFile::Reach::GrowingLog); }
    bool atEnd() override { return file_.AtEnd(); }
    bool reopen() override
    {
        if (file_.IsOpen())
            return true;
        return open() && file_.Seek(at_);
    }
    QString readLine() override
    {
        // Only the line feed goes: a logged line keeps its carriage return, which with
        // the checksum makes the four characters the replay leaves off.
        // A logged sentence is a few dozen characters: a longer line keeps its
        // first bytes, the rest of it is passed over.
        QByteArray line;
        file_.Next(line);
        return QString::fromLatin1(line);
    }
    QString takeLineFault() override
    {
        if (told_ || file_.LineFault().ok())
            return {};
        told_ = true;
        return PlainReadRefusedText(path_, file_.LineFault());
    }
    void close() override
    {
        if (file_.IsOpen())
            at_ = file_.Pos();
        file_.Close();
    }

private:
    QString path_;
    PlainLineFile file_;
    qint64 at_ = 0;   // where a closed log stood
    bool told_ = false;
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
