#include "live/gpsform.h"

#include "live/settings_vars.h"
#include "network/netmodel.h"
#include "terrain/palette.h"   // LeadingNumber

#include <algorithm>
#include <cmath>

namespace {

// Bits the window owns (every bit but the replay bit).
constexpr qint32 kWindowBits = 0x1 | 0x4 | 0x8 | 0x10 | 0x20 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800;

QString Number(double v) { return QString::number(v, 'g', 7); }

template <typename T>
T Whole(double v)
{
    return T(std::lround(v));
}

}  // namespace

double LimitNumber(const QString& text, double lower, double upper)
{
    return std::max(std::min(LeadingNumber(text), upper), lower);
}

GpsFormValues LoadGpsForm()
{
    GpsSettingsRecord& g = GpsSettings;
    g.GPSunit = qint16(std::clamp<int>(g.GPSunit, 0, Units.Upper()));
    GpsFormValues v;
    v.status = g.GPSstatus & kWindowBits;
    v.speed9600 = g.GPSspeed == 9600;
    v.unit = g.GPSunit;
    v.serial = QString::number(g.GPSserial);
    v.host = g.LocalGPSHost.trimmed();
    v.hostPort = QString::number(g.LocalGPSport);
    v.udp = g.GPSudp.trimmed();
    v.port = QString::number(g.GPSport);
    v.ttl = QString::number(g.GPSTTL);
    v.tx = Number(g.GPStx);
    v.draw = Number(g.GPSdraw);
    v.log = g.GPSlog.trimmed();
    v.play = Number(g.GPSplay);
    return v;
}

void ApplyGpsForm(const GpsFormValues& v)
{
    GpsSettingsRecord& g = GpsSettings;
    g.GPSstatus = v.status & kWindowBits;
    g.GPSserial = Whole<qint16>(std::clamp(LeadingNumber(v.serial), -32768.0, 32767.0));
    g.GPSspeed = v.speed9600 ? 9600 : 4800;
    g.GPSunit = qint16(std::clamp(v.unit, 0, 32767));
    g.GPSudp = v.udp.trimmed();
    g.GPSport = Whole<qint32>(LimitNumber(v.port, 1, 65535));
    g.GPSTTL = Whole<qint16>(LimitNumber(v.ttl, 0, 31));
    g.GPStx = float(LimitNumber(v.tx, 2, 3600));
    g.GPSdraw = float(LimitNumber(v.draw, 2, 3600));
    g.GPSlog = v.log;
    g.GPSplay = float(LimitNumber(v.play, 0.2, 10));
    g.LocalGPSHost = v.host.trimmed();
    g.LocalGPSport = Whole<qint32>(LimitNumber(v.hostPort, 1, 65535));
}
