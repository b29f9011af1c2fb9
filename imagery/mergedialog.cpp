/*
 * Moves the merge dialog's choices between the settings and one global record, works out presets
 * from a target picture's corners, and turns a request into a call of one source's procedure.
 * ReadMergeSettings fills MergeDialog and WriteMergeSettings stores it, together with settings
 * held in other globals. The two Target functions project points of the picture's latitude and
 * longitude extent to pixels, and write their result only on success, so a caller's value survives
 * a failure. ResolutionOption then turns metres into an option index. DispatchMerge reads nothing
 * from MergeDialog: its caller fills the request.
 */
#include "imagery/mergedialog.h"

#include "geo/corners.h"
#include "imagery/adrg.h"
#include "imagery/cadrg.h"
#include "imagery/mergeframe.h"
#include "imagery/landcovermap.h"
#include "imagery/ntssheets.h"
#include "imagery/settings_vars.h"
#include "imagery/webtiles.h"
#include "platform/leadingnumber.h"
#include "picture/picdoc.h"
#include "platform/numeric.h"
#include "runtime/settings.h"
#include "terrain/settings_vars.h"

#include <QDir>
#include <algorithm>
#include <cmath>

MergeDialogRecord MergeDialog;

namespace {

// The number at the start of a setting's text, or nothing when it holds none.
bool StoredNumber(const QString& key, const QString& def, double& out)
{
    const QString text = GetIniSetting(key, def).trimmed();
    const std::optional<double> v = SettingNumber(text);   // "." or "," as its point
    if (v && std::isfinite(*v)) {
        out = *v;
        return true;
    }
    // Text that is not wholly a number gets a second try by its leading part. On failure out is
    // left not finite, so callers may use it only after true.
    out = LeadingNumberOrNaN(text);
    return std::isfinite(out);
}

void ReadWhole(const QString& key, const QString& def, int16_t& value)
{
    double v;
    if (StoredNumber(key, def, v))
        value = CInt(v);
}

// Unlike ReadWhole, makes no second try with the leading part of the text: value then stays as it
// was.
void ReadSingle(const QString& key, float& value)
{
    // Stored as the program writes it ("0.75") or as a Ukrainian desktop does ("0,75").
    const std::optional<double> v = SettingNumber(GetIniSetting(key, QStringLiteral("1")));
    // The bound lies just under the largest float, about 3.4028e38, so the narrowing cannot
    // overflow.
    if (v && std::isfinite(*v) && std::fabs(*v) <= 3.4e38)
        value = float(*v);
}

QString SingleText(float v)
{
    // Seven digits hide the noise of widening a float: 0.1f is stored as "0.1", not
    // "0.10000000149".
    return QString::number(double(v), 'g', 7);
}

}  // namespace

QString MergeContrastKey(int source)
{
    return QStringLiteral("MergeCon %1").arg(source, 2, 10, QLatin1Char('0'));
}

QString MergeBrightnessKey(int source)
{
    return QStringLiteral("MergeBri %1").arg(source, 2, 10, QLatin1Char('0'));
}

void ReadMergeSettings()
{
    MergeDialogRecord& d = MergeDialog;
    ReadWhole(QStringLiteral("MergeMode"), QStringLiteral("0"), d.OperationMode);
    ReadWhole(QStringLiteral("MergeSource"), QStringLiteral("500"), d.MergeSourceCode);
    // 803 gives source 8, and 1250 gives 12, held to 11. MergeSourceCode itself stays unclamped
    // and is written back that way.
    d.SourceIndex = int16_t(std::clamp(d.MergeSourceCode / 100, 0, kMergeSources - 1));
    for (int i = 0; i < kMergeSources; ++i) {
        ReadSingle(MergeContrastKey(i), d.SourceContrast[size_t(i)]);
        ReadSingle(MergeBrightnessKey(i), d.SourceBrightness[size_t(i)]);
    }
    ReadWhole(QStringLiteral("LandCoverLegend"), QStringLiteral("0"), d.LegendPosition);
    ReadWhole(QStringLiteral("CADRG"), QStringLiteral("0"), d.CadrgSelected);
    d.LastMerge = GetIniSetting(QStringLiteral("LastMerge"), QString());
}

void WriteMergeSettings()
{
    const MergeDialogRecord& d = MergeDialog;
    SaveIniSetting(QStringLiteral("MergeMode"), QString::number(d.OperationMode));
    SaveIniSetting(QStringLiteral("MergeSource"), QString::number(d.MergeSourceCode));
    for (int i = 0; i < kMergeSources; ++i) {
        SaveIniSetting(MergeContrastKey(i), SingleText(d.SourceContrast[size_t(i)]));
        SaveIniSetting(MergeBrightnessKey(i), SingleText(d.SourceBrightness[size_t(i)]));
    }
    SaveIniSetting(QStringLiteral("LandCoverLegend"), QString::number(d.LegendPosition));
    SaveIniSetting(QStringLiteral("CADRG"), QString::number(d.CadrgSelected));
    SaveIniSetting(QStringLiteral("LastMerge"), d.LastMerge);
    SaveIniSetting(QStringLiteral("MergePath"), MergeFolder);
    SaveIniSetting(QStringLiteral("MergeFilter"), MergeFileFilter);
    SaveIniSetting(QStringLiteral("LandCoverFile"), LandCoverFile);
    SaveIniSetting(QStringLiteral("ToporamaGrid"), QString::number(SheetIndexGrid));
}

int16_t ClampSourceLayer(int source, int16_t layer)
{
    switch (source) {
    case MergeSource::Terraserver: {
        // The tens digit is the theme: 35 becomes theme 20 plus digit 5, so 25.
        const int theme = std::clamp(layer / 10, 0, 2) * 10;
        return int16_t(theme + layer % 10);
    }
    case MergeSource::Yahoo:
    case MergeSource::NationalMap:
    case MergeSource::Google: return std::clamp<int16_t>(layer, 1, 2);
    case MergeSource::Toporama: return std::clamp<int16_t>(layer, 0, 4);
    case MergeSource::VirtualEarth: return std::clamp<int16_t>(layer, 1, 3);
    default: return 0;
    }
}

namespace {

struct Extent {
    float latMin, latMax, lonMin, lonMax;
};

// Taking the extremes of all four corners makes the result independent of their order and of the
// picture's rotation.
bool ExtentOf(const PicDoc* t, Extent& e)
{
    if (!t)
        return false;
    e.latMin = std::min({t->lat1, t->lat2, t->lat3, t->lat4});
    e.latMax = std::max({t->lat1, t->lat2, t->lat3, t->lat4});
    e.lonMin = std::min({t->lon1, t->lon2, t->lon3, t->lon4});
    e.lonMax = std::max({t->lon1, t->lon2, t->lon3, t->lon4});
    return true;
}

}  // namespace

bool TargetMetresPerPixel(const PicDoc* target, double& metres)
{
    Extent e;
    if (!ExtentOf(target, e))
        return false;
    const PictureFrame frame = FrameOfPicture(target);
    const float lonMid = (e.lonMin + e.lonMax) / 2;
    float x, yTop, yBottom;
    LatLonToPixel(frame, lonMid, e.latMax, x, yTop);
    LatLonToPixel(frame, lonMid, e.latMin, x, yBottom);
    const double rows = double(yBottom) - yTop;
    if (rows == 0)
        return false;   // would divide by zero: the option keeps its value
    // Degrees per row become metres on a sphere of radius 6367 km: 0.1 degree over 1000 rows gives
    // about 11.1 m.
    const double m = (double(e.latMax) - e.latMin) / rows * num::kDegToRadMap * 6367.0 * 1000.0;
    // A NaN row difference passes the zero test above, because NaN equals nothing, and is stopped
    // here.
    if (!std::isfinite(m))
        return false;
    metres = m;
    return true;
}

bool TargetTileZoom(const PicDoc* target, int& zoom)
{
    Extent e;
    if (!ExtentOf(target, e))
        return false;
    const PictureFrame frame = FrameOfPicture(target);
    const float latMid = (e.latMin + e.latMax) / 2;
    float x1, y1, x2, y2;
    LatLonToPixel(frame, e.lonMin, latMid, x1, y1);
    LatLonToPixel(frame, e.lonMax, latMid, x2, y2);
    // The distance uses both axes, so a tilted parallel is measured along its real length.
    const double p = std::hypot(double(x2) - x1, double(y2) - y1);
    // Written as a negation so that NaN is refused too.
    if (!(p > 0))
        return false;
    const double d = (double(e.lonMax) - e.lonMin) / p * 256.0;
    if (!(d > 0) || !std::isfinite(d))
        return false;   // no width, or an infinite span: the bars keep their values
    // At zoom 0 one 256-pixel tile spans 360 degrees, and each level halves that. For 0.5 degree
    // over 1024 pixels d is 0.125, and log2(2880) is about 11.49, so zoom 11.
    const double z = RoundEven(std::log2(360.0 / d));
    if (!std::isfinite(z))
        return false;
    // This only bounds the conversion to int; it is not a range of zooms that tiles exist for.
    zoom = int(std::clamp(z, -1000.0, 1000.0));
    return true;
}

int ResolutionOption(double metres, int current)
{
    static const double values[6] = {1, 2, 4, 8, 16, 32};
    // Searched from the coarsest down, so the first hit is the answer: 11.1 m gives index 3 (8 m),
    // while 0.6 m matches none.
    for (int k = 5; k >= 0; --k)
        if (values[k] <= metres)
            return k;
    return current;
}

QString PatternForFolder(const QString& folder)
{
    // The order decides for a mixed folder: one with PNG and JPEG files gives "*.png".
    for (const char* ext : {"bmp", "png", "jpg"}) {
        const QString pattern = QStringLiteral("*.") + QLatin1String(ext);
        if (!ListMergeFiles(folder, pattern).isEmpty())
            return pattern;
    }
    return QStringLiteral("*.*");
}

QString ChartFolderOf(const QString& text)
{
    return text.trimmed();
}

// The layer must already be in its source's range, since the arithmetic below does not check it.
// Contrast and brightness are not in the request: sources 0 and 1 take them from MergeContrast and
// MergeBrightness, which must be set before the call.
void DispatchMerge(const MergeRequest& r)
{
    const int16_t mode = r.mode;
    const int16_t layer = r.layer;
    switch (r.source) {
    case MergeSource::OtherPicture:
        // Without a chosen picture no operation starts and the target is untouched.
        if (r.other)
            SetMergedPicture(r.other, r.target, mode, true, r.nearWhite);
        break;
    case MergeSource::Files: MergePictures(r.target, mode); break;
    case MergeSource::Terraserver: MergeWebTiles(mode, 15, r.target, r.zoom); break;
    // Layers 1 and 2 become 8 and 7; a layer of 0 would give 9, which Toporama's layer 3 uses.
    case MergeSource::Yahoo: MergeWebTiles(mode, 9 - layer, r.target, r.zoom); break;
    case MergeSource::Toporama:
        // Layers 0 to 2 are map sheets, passed in reverse order (0 becomes 2); 3 and 4 are web
        // tiles.
        if (layer <= 2)
            FetchNtsMaps(mode, int16_t(2 - layer), r.target);
        else
            MergeWebTiles(mode, layer == 3 ? 9 : 4, r.target, r.zoom);
        break;
    case MergeSource::LandCover: DrawLandCoverMap(mode, r.target, r.legendPosition); break;
    case MergeSource::Adrg:
        if (r.cadrg)
            MergeCadrg(mode, r.target);
        else
            ImportAdrgMap(mode, r.target);
        break;
    case MergeSource::VirtualEarth: MergeWebTiles(mode, layer, r.target, r.zoom); break;
    case MergeSource::NationalMap: MergeWebTiles(mode, layer == 2 ? 16 : 15, r.target, r.zoom); break;
    case MergeSource::Google: MergeWebTiles(mode, layer == 2 ? 5 : 17, r.target, r.zoom); break;
    case MergeSource::OpenStreetMap: MergeWebTiles(mode, 6, r.target, r.zoom); break;
    default: break;   // 7: nothing
    }
}
