#include "tools/picturetools.h"

#include "platform/numbertext.h"

#include "coverage/plots/coveragestate.h"   // kAreaSolid
#include "network/coveragesettings.h"
#include "platform/helpers.h"
#include "platform/numeric.h"
#include "runtime/settings.h"

#include <cmath>

namespace {

QString Setting(const char* key, const char* fallback)
{
    return GetIniSetting(QString::fromLatin1(key), QString::fromLatin1(fallback)).trimmed();
}

void Store(const char* key, const QString& value)
{
    SaveIniSetting(QString::fromLatin1(key), value);
}

// A stored number held to lower..upper (VMin with the upper bound, then VMax
// with the lower), as text in the user's form ("15,5" under a decimal comma,
// whichever separator the setting was stored with); "" when the setting holds
// no number.
QString HeldSetting(const char* key, const char* fallback, double lower, double upper)
{
    double v = 0;
    if (!TypedNumber(Setting(key, fallback), v))
        return QString();
    return RegionalGeneralNumber(VMax(VMin(v, upper), lower), 15);
}

}  // namespace

bool TypedNumber(const QString& text, double& value)
{
    QString t = text.trimmed();
    bool ok = false;
    value = t.toDouble(&ok);
    if (!ok) {
        CommaToPoint(t);
        value = t.toDouble(&ok);
    }
    return ok && std::isfinite(value);
}

uint32_t StoredColour(const QString& key, uint32_t fallback)
{
    double v = 0;
    const QString text = GetIniSetting(key, QString::number(fallback)).trimmed();
    if (!TypedNumber(text, v) || v < 0 || v > 0xFFFFFFFFu)
        return fallback;
    return uint32_t(std::llround(v));
}

// ---- frmFlood ----

FloodOpening OpenFloodDialog()
{
    FloodOpening o;
    o.heightText = Setting("FloodHeight", "1");
    double h = 0;
    o.underCursor = !TypedNumber(o.heightText, h) || h < 0;
    o.colour = StoredColour(QStringLiteral("FloodCol"), kFloodDefaultColour);
    double m = 0;
    if (!TypedNumber(Setting("FloodMod", "0"), m))
        m = 0;
    o.mode = int(VMax(VMin(RoundEven(m), 2.0), 0.0));
    return o;
}

FloodDraw DrawFloodDialog(const QString& heightText, bool underCursor, uint32_t colour, int mode)
{
    Store("FloodHeight", heightText);
    Store("FloodCol", QString::number(colour));
    Store("FloodMod", QString::number(mode));
    FloodDraw d;
    d.colour = colour;
    d.mode = int16_t(mode);
    double h = 0;
    if (underCursor) {
        d.height = -1;
        d.call = true;
    } else if (TypedNumber(heightText, h)) {
        d.height = float(h);
        d.call = true;
    }
    return d;
}

// ---- frmRotate ----

RotateDraw DrawRotateDialog(const QString& angleText, const QString& stretchText)
{
    RotateDraw d;
    double a = 0, s = 1;
    if (!TypedNumber(angleText, a))
        a = 0;
    // A stretch that is no number counts as 1: the rotation never gets 0.
    if (!TypedNumber(stretchText, s))
        s = 1;
    d.angle = float(VMax(VMin(a, 360.0), -360.0));
    d.factor = float(VMax(VMin(s, 20.0), 0.05));
    d.call = !(d.factor == 1.0f && d.angle == 0.0f);
    return d;
}

// ---- frmStrat ----

BandOpening OpenBandDialog()
{
    BandOpening o;
    o.lowestText = Setting("Strath1", "1");
    o.highestText = Setting("Strath2", "1");
    o.colour = StoredColour(QStringLiteral("Stratcol"), 0);
    o.solid = (CoverageSettings.AreaStyle & kAreaSolid) != 0;
    return o;
}

void SetBandSolid(bool solid)
{
    if (solid)
        CoverageSettings.AreaStyle = int16_t(CoverageSettings.AreaStyle | kAreaSolid);
    else
        CoverageSettings.AreaStyle = int16_t(CoverageSettings.AreaStyle & ~kAreaSolid);
}

BandDraw DrawBandDialog(const QString& lowestText, const QString& highestText, uint32_t colour)
{
    Store("Strath1", lowestText);
    Store("Strath2", highestText);
    Store("Stratcol", QString::number(colour));
    BandDraw d;
    d.colour = colour;
    double lo = 0, hi = 0;
    if (TypedNumber(lowestText, lo) && TypedNumber(highestText, hi)) {
        d.lowest = float(lo);
        d.highest = float(hi);
        d.call = true;
    }
    return d;
}

// ---- frmShadow ----

ShadowOpening OpenShadowDialog()
{
    return ShadowOpening{HeldSetting("LightElevation", "15", 0, 80), HeldSetting("LightReduction", "30", 0, 100)};
}

ShadowDraw DrawShadowDialog(const QString& elevationText, const QString& reductionText)
{
    ShadowDraw d;
    d.elevationBad = !TypedNumber(elevationText, d.elevation);
    d.reductionBad = !TypedNumber(reductionText, d.reduction);
    if (!d.call())
        return d;
    Store("LightElevation", elevationText);
    Store("LightReduction", reductionText);
    return d;
}

// ---- frmContour ----

ContourOpening OpenContourDialog()
{
    ContourOpening o;
    o.intervalText = Setting("Contour", kContourDefaultInterval);
    // A number shows in the user's form, whichever separator it was stored with.
    if (double stored = 0; TypedNumber(o.intervalText, stored))
        o.intervalText = RegionalGeneralNumber(stored, 15);
    o.colour = StoredColour(QStringLiteral("ContourCol"), kContourDefaultColour);
    double m = 0;
    o.add = TypedNumber(Setting("ContourMod", "0"), m) && m == 1;
    return o;
}

ContourOpening ContourDefaults()
{
    return ContourOpening{QString::fromLatin1(kContourDefaultInterval), kContourDefaultColour, false};
}

ContourDraw DrawContourDialog(const QString& intervalText, uint32_t colour, bool add, bool thick)
{
    ContourDraw d;
    double interval = 0;
    const bool number = TypedNumber(intervalText, interval);
    // An interval of 0 or below would divide by zero or mark nonsense: refused.
    if (number && !(interval > 0)) {
        d.refused = true;
        return d;
    }
    Store("Contour", intervalText.trimmed());
    Store("ContourCol", QString::number(colour));
    Store("ContourMod", add ? QStringLiteral("1") : QStringLiteral("0"));
    d.colour = colour;
    d.add = add;
    d.thick = thick;
    if (number) {
        d.interval = float(interval);
        d.call = true;
    }
    return d;
}
