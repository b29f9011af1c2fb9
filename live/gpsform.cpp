#include "live/gpsform.h"

#include "live/settings_vars.h"
#include "network/netmodel.h"
#include "platform/helpers.h"
#include "platform/numbertext.h"
#include "platform/numeric.h"   // ToWhole: a whole number typed with a fraction, as every box reads it
#include "terrain/palette.h"   // LeadingNumber

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Bits the window owns (every bit but the replay bit).
constexpr qint32 kWindowBits = 0x1 | 0x4 | 0x8 | 0x10 | 0x20 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800;

// The window's numbers as the user reads them: the general form with the user's
// decimal separator ("1,5" under uk_UA).
QString Number(double v) { return RegionalGeneralNumber(v, 7); }

// A typed number: the whole text by the user's locale rules ("1,5" and "1.5" alike),
// else its leading number as the settings read it ("5 s" gives 5, no number 0).
double BoxValue(const QString& text)
{
    if (const std::optional<double> v = ReadRegionalNumber(text); v && std::isfinite(*v))
        return *v;
    return LeadingNumber(text);
}

}  // namespace

double LimitNumber(const QString& text, double lower, double upper)
{
    return std::max(std::min(BoxValue(text), upper), lower);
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
    g.GPSserial = ToWhole<qint16>(std::clamp(BoxValue(v.serial), -32768.0, 32767.0));
    g.GPSspeed = v.speed9600 ? 9600 : 4800;
    g.GPSunit = qint16(std::clamp(v.unit, 0, 32767));
    g.GPSudp = v.udp.trimmed();
    g.GPSport = ToWhole<qint32>(LimitNumber(v.port, 1, 65535));
    g.GPSTTL = ToWhole<qint16>(LimitNumber(v.ttl, 0, 31));
    g.GPStx = float(LimitNumber(v.tx, 2, 3600));
    g.GPSdraw = float(LimitNumber(v.draw, 2, 3600));
    g.GPSlog = v.log;
    g.GPSplay = float(LimitNumber(v.play, 0.2, 10));
    g.LocalGPSHost = v.host.trimmed();
    g.LocalGPSport = ToWhole<qint32>(LimitNumber(v.hostPort, 1, 65535));
}
