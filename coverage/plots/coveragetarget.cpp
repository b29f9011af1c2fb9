#include "coverage/plots/coveragetarget.h"

#include "render/keep.h"
#include "runtime/operation.h"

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

void ClearCoverageOverlays()
{
    if (CoverageClearOverlays)
        CoverageClearOverlays();
    else if (OperationHooks.ClearPictureOverlays)
        OperationHooks.ClearPictureOverlays();
}

namespace {

double SphereKm(double lat1, double lon1, double lat2, double lon2)
{
    const double k = kCoverageDeg;
    const double c = std::sin(lat1 * k) * std::sin(lat2 * k)
                     + std::cos(lat1 * k) * std::cos(lat2 * k) * std::cos((lon2 - lon1) * k);
    return kCoverageEarthKm * std::acos(std::clamp(c, -1.0, 1.0));
}

}  // namespace

double PictureAreaKm2(const CoverageTarget& t)
{
    if (!t.valid())
        return 0;
    const PictureFrame f = t.frame();
    const float w = float(f.ScaleWidth), h = float(f.ScaleHeight);
    float lonA = 0, latA = 0, lonB = 0, latB = 0, lonC = 0, latC = 0, lonD = 0, latD = 0;
    PixelToLatLon(f, 0, h / 2, lonA, latA);
    PixelToLatLon(f, w, h / 2, lonB, latB);
    PixelToLatLon(f, w / 2, 0, lonC, latC);
    PixelToLatLon(f, w / 2, h, lonD, latD);
    return SphereKm(latA, lonA, latB, lonB) * SphereKm(latC, lonC, latD, lonD);
}
