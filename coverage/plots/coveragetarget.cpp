#include "coverage/plots/coveragetarget.h"
#include "terrain/mapmodel.h"

#include "picture/keptviews.h"
#include "render/keep.h"
#include "platform/numeric.h"
#include "runtime/operation.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

PictureFrame CoverageTarget::frame() const
{
    PictureFrame f;
    if (values == nullptr)
        return f;
    f.Pictype = values->Pictype;
    f.lon1 = values->lon1; f.lon2 = values->lon2; f.lon3 = values->lon3; f.lon4 = values->lon4;
    f.lat1 = values->lat1; f.lat2 = values->lat2; f.lat3 = values->lat3; f.lat4 = values->lat4;
    if (box != nullptr) {
        f.ScaleWidth = box->Width();
        f.ScaleHeight = box->Height();
    }
    return f;
}

bool CoverageTarget::Commit(const QString& what) const
{
    if (commit)
        return commit(what);
    return CommitOverlay(box, what);
}

bool KeepCoverageDrawing(const CoverageTarget& t, const QString& what, int16_t savedMapmode)
{
    if (t.Commit(what)) {
        if (t.dimSig)
            t.dimSig(0, 0, 0);
        return true;
    }
    MapRecord.Mapmode = savedMapmode;
    const CoverageTarget now = CurrentCoverageTarget ? CurrentCoverageTarget() : CoverageTarget{};
    if (now.box != nullptr && now.box != t.box && now.dimSig)
        now.dimSig(0, 0, 0);
    return false;
}

void ClearCoverageOverlays()
{
    if (CoverageClearOverlays)
        CoverageClearOverlays();
    else if (OperationHooks.ClearPictureOverlays)
        OperationHooks.ClearPictureOverlays();
}

QString CoverageStoppedPartlyText()
{
    return StoppedStatusText() + QStringLiteral(" Покриття намальоване лише частково, не збережене в зображенні.");
}

void SayCoverageStoppedPartly(const CoverageTarget& target, bool drewAny)
{
    if (!drewAny || target.box == nullptr || PictureLeftAsItWas(target.box))
        return;
    SetStatus(CoverageStoppedPartlyText());
}

bool ClearOverlaysAndOfferGreyRedraw(const CoverageTarget& target,
                                     const std::function<void(const CoverageTarget&)>& ask)
{
    const PictureViewsKept shown;
    ClearCoverageOverlays();
    const quint64 stops = StopRequestCount();
    if (ask)
        ask(target);
    if (StopRequestCount() == stops)
        return true;
    shown.PutBack();
    return false;
}

namespace {

// The ground distance between two positions on the 6367 km sphere, by the
// plane approximation: the longitude difference shrunk by the cosine of the
// mean latitude.
double GroundKm(float lat1, float lon1, float lat2, float lon2)
{
    double dLon = std::fabs(double(lon2) - lon1);
    if (dLon >= 360)
        dLon -= 360;
    const double dLat = double(lat2) - lat1;
    const double across = std::cos((double(lat1) + lat2) / 2 * kCoverageDeg) * dLon;
    return std::sqrt(dLat * dLat + across * across) * kCoverageEarthKm * kCoverageDeg;
}

}  // namespace

double PictureAreaKm2(const CoverageTarget& t)
{
    if (!t.valid())
        return 0;
    const PictureFrame f = t.frame();
    const double w = f.ScaleWidth - 1, h = f.ScaleHeight - 1;
    const float x = float(RoundEven(w / 2)), y = float(RoundEven(h / 2));
    float lonA = 0, latA = 0, lonB = 0, latB = 0, lonC = 0, latC = 0, lonD = 0, latD = 0;
    if (!PixelToLatLon(f, x, 0, lonA, latA) || !PixelToLatLon(f, x, float(h), lonB, latB)
        || !PixelToLatLon(f, 0, y, lonC, latC) || !PixelToLatLon(f, float(w), y, lonD, latD))
        return 0;
    const double area = GroundKm(latA, lonA, latB, lonB) * GroundKm(latC, lonC, latD, lonD);
    return std::isfinite(area) ? area : 0;
}

QString PlotCentreOffPictureText(const QString& plot, const QString& who, double lat, double lon)
{
    const QLocale locale;
    return QStringLiteral("%1 не намальовано: %2 (широта %3°, довгота %4°) лежить поза картою. "
                          "Виберіть станцію на карті або поставте її на карту.")
        .arg(plot, who.trimmed(), locale.toString(lat, 'f', 5), locale.toString(lon, 'f', 5));
}
