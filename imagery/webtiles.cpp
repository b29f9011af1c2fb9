#include "imagery/webtiles.h"

#include "geo/corners.h"
#include "imagery/mergeframe.h"
#include "imagery/settings_vars.h"
#include "imagery/tileaddress.h"
#include "picture/bitmaps.h"
#include "picture/picdoc.h"
#include "picture/warp.h"
#include "platform/helpers.h"
#include "platform/numeric.h"
#include "platform/tempdir.h"
#include "runtime/download.h"
#include "runtime/operation.h"
#include "runtime/settings_vars.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

enum TileStatus : int { NoConnection = 0, Present = 1, Missing = 2 };

TileHosts CurrentHosts()
{
    return TileHosts{OsmTileHost, VirtualEarthTileHost, GoogleMapTileHost, WmsHost, NationalMapHost};
}

bool IsRegularFile(const QString& path)
{
    const QFileInfo fi(path);
    return fi.isFile() && !fi.isSymLink();
}

// A folder below parent, made when missing (with the user's umask); false when
// it is not a real folder afterwards.
bool EnsureFolder(const QString& path)
{
    const QFileInfo fi(path);
    if (fi.isSymLink())
        return false;
    if (fi.isDir())
        return true;
    return QDir().mkdir(path) && QFileInfo(path).isDir();
}

// The cache lookup of one tile: the tree name when the cache folder exists (a flat
// file of the older layout is moved into the tree first), else the flat name.
// Answers the name the tile is looked for under and sets treeFolderOk when the
// tree folder is there to keep a fetched tile.
QString LookUpTile(const QString& folder, int type, int zoom, qint32 xw, const QString& key, bool& treeFolderOk)
{
    treeFolderOk = false;
    QString base = folder;
    if (!base.endsWith('/') && !base.endsWith('\\'))
        base += '/';
    const QString flat = base + key;
    if (!QFileInfo(folder).isDir())
        return flat;
    QString tileFolder = base;
    bool ok = true;
    if (type == MapType::NationalMapTopo || type == MapType::NationalMapImagery) {
        tileFolder += type == MapType::NationalMapTopo ? QStringLiteral("r") : QStringLiteral("a");
        ok = EnsureFolder(tileFolder);
        tileFolder += '/';
    }
    tileFolder += QString::number(zoom);
    ok = ok && EnsureFolder(tileFolder);
    tileFolder += '/' + QString::number(xw);
    ok = ok && EnsureFolder(tileFolder);
    tileFolder += '/';
    QString tree = tileFolder + key;
    treeFolderOk = ok;
    if (IsRegularFile(flat)) {
        if (ok && !QFileInfo::exists(tree))
            QFile::copy(flat, tree);
        if (ok && IsRegularFile(tree))
            QFile::remove(flat);
        else
            tree = flat;
    }
    return tree;
}

// Warps one tile, whose edges are west/south and spans dLon/dLat, into the
// target's pixels: over the tile's rectangle for an elevation map (a latitude-
// longitude rectangle), else through the target's corners mapped into the tile.
// The tile's rows are taken as evenly spaced in latitude.
void DrawTile(PixelArray& pixels, const PixelArray& tile, const PictureFrame& place, const PicDoc& target,
              float west, float south, float dLon, float dLat, int16_t mode, float contrast, float brightness)
{
    if (target.Pictype == 1) {
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        LatLonToPixel(place, west, south + dLat, x1, y1);
        LatLonToPixel(place, west + dLon, south, x2, y2);
        float x0 = 0, y0 = 0, xe = 0, ye = 0;
        if (!TryRoundEven(x1, x0) || !TryRoundEven(y1, y0) || !TryRoundEven(x2, xe) || !TryRoundEven(y2, ye))
            return;
        const double w = double(xe) - x0 + 1, h = double(ye) - y0 + 1;
        if (w < 1 || h < 1 || w > 2147483647.0 || h > 2147483647.0)
            return;
        WarpPixels(pixels, int32_t(x0), int32_t(y0), int32_t(w), int32_t(h), tile, 0, 0, 255, 0, 255, 255, 0, 255,
                   mode, contrast, brightness, true, false, false);
        return;
    }
    const float lat[4] = {target.lat1, target.lat2, target.lat3, target.lat4};
    const float lon[4] = {target.lon1, target.lon2, target.lon3, target.lon4};
    float x[4], y[4];
    for (int c = 0; c < 4; ++c) {
        double fx = 0, fy = 0;
        if (!TryDivide(double(lon[c]) - west, dLon, fx) || !TryDivide(double(lat[c]) - south, dLat, fy))
            return;
        x[c] = float(fx * 255.0);
        y[c] = float((1.0 - fy) * 255.0);
    }
    WarpPixels(pixels, 0, 0, pixels.width, pixels.height, tile, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], mode,
               contrast, brightness, true, false, false);
}

}  // namespace

QString ReserveRunTempFile(const QString& ext)
{
    const QString temp = TempFileName(ext);
    if (temp.isEmpty() || (!QFileInfo::exists(temp) && !CreateExclusiveFile(temp)))
        return {};
    return temp;
}

TargetInputGuard::~TargetInputGuard()
{
    if (doc && PictureIsOpen(doc))
        doc->SetInputEnabled(true);
}

void PrepareMergeTarget(PicDoc* target, TargetInputGuard& guard)
{
    target->SetInputEnabled(false);
    guard.doc = target;
    target->Line1.Visible = target->Line2.Visible = target->Line3.Visible = target->Line5.Visible = false;
    target->Shape2.Visible = false;
}

QString GetFromInternetCaption()
{
    return QStringLiteral("Отримати з Інтернету... ");
}

QString TileCacheFolder(int type)
{
    switch (type) {
    case 1: case 2: case 3: return InternetSettings.VirtualEarthPath;
    case 4: case 9: return InternetSettings.ToporamaPath;
    case 5: case 17: return InternetSettings.GoogleMapPath;
    case 6: return InternetSettings.OpenStreetMapPath;
    case 15: case 16: return InternetSettings.NationalMapPath;
    default: return {};
    }
}

int TileSaveMode(int type)
{
    switch (type) {
    case 1: case 2: case 3: return InternetSettings.VirtualEarthSave;
    case 4: case 9: return InternetSettings.ToporamaSave;
    case 5: case 17: return InternetSettings.GoogleMapSave;
    case 6: return InternetSettings.OpenStreetMapSave;
    case 15: case 16: return InternetSettings.NationalMapSave;
    default: return 0;
    }
}

bool KeepFetchedTile(int type, qint64 bytes, bool png, bool jpeg)
{
    switch (type) {
    case 2: case 3: case 4: case 5: case 9: return bytes >= 1100;
    case 1: case 6: case 17: return bytes > 50 && png;
    case 15: case 16: return bytes > 50 && jpeg;
    default: return false;
    }
}

void MergeWebTiles(int16_t mode, int type, PicDoc* target, int zoom)
{
    LetEventsRun();
    if (!target || !PictureIsOpen(target) || target->Pictype > 2 || !IsWebMapType(type))
        return;

    SourcePicture = target;
    target->FocusWindow();
    MergeFrame frame(target);
    const QString startStatus = StatusText;
    TargetInputGuard inputBack;
    PrepareMergeTarget(target, inputBack);

    // The run's one temporary file.
    const QString temp = ReserveRunTempFile(TileExtension(type));
    if (temp.isEmpty())
        return;
    struct TempGone {
        QString path;
        ~TempGone() { QFile::remove(path); }
    } tempGone{temp};

    const float lat[4] = {target->lat1, target->lat2, target->lat3, target->lat4};
    const float lon[4] = {target->lon1, target->lon2, target->lon3, target->lon4};
    TileRange range;
    if (!TileRangeOf(ExtentOfCorners(lat, lon), zoom, range))
        return;
    if (!frame.LoadTarget())
        return;
    PixelArray& pixels = frame.Target();
    OperationProgress.ProgressTotal = float(range.Count());

    const PictureFrame place = FrameOfPicture(target);
    const TileHosts hosts = CurrentHosts();
    const QString folder = TileCacheFolder(type);
    const int saveMode = TileSaveMode(type);
    const qint64 tilesAcross = qint64(1) << std::clamp(zoom, 0, 30);
    const float contrast = float(MergeContrast), brightness = float(MergeBrightness);
    int done = 0;
    PixelArray tile;

    for (qint32 row = range.rowFirst; row <= range.rowLast; ++row) {
        float south = 0, dLat = 0;
        TileRowEdges(row, zoom, south, dLat);
        const bool inGrid = row >= 0 && row < tilesAcross;
        for (qint32 col = range.colFirst; inGrid && col <= range.colLast; ++col) {
            float west = 0, dLon = 0;
            TileColumnEdges(col, zoom, west, dLon);
            const qint32 xw = WrapTileColumn(col, zoom);
            const QString key = TileKey(type, row, xw, zoom);
            if (!key.isEmpty()) {
                const QString request = TileRequest(TileSpec{type, zoom, row, col, key}, hosts);
                // Cache lookup; an empty folder setting means no cache at all.
                int status = Missing;
                QString tileFile;
                bool treeFolderOk = false;
                QString cacheName;
                if (!folder.isEmpty()) {
                    cacheName = LookUpTile(folder, type, zoom, xw, key, treeFolderOk);
                    if (IsRegularFile(cacheName)) {
                        status = Present;
                        tileFile = cacheName;
                    }
                }
                if (status == Missing) {
                    QString marker;
                    if (SlowMode) {
                        PauseSeconds(0.5);
                        marker = QStringLiteral("[S]");
                    }
                    SetStatus(GetFromInternetCaption() + key + marker);
                    if (saveMode < 2)
                        status = DownloadFile(request, temp, key, false, false, true);
                    if (status == Present && saveMode == 1 && treeFolderOk && cacheName != temp &&
                        KeepFetchedTile(type, QFileInfo(temp).size(), DownloadedPng, DownloadedJpeg)) {
                        QFile::remove(cacheName);
                        QFile::copy(temp, cacheName);
                    }
                    tileFile = temp;
                }
                if (status == NoConnection)
                    return;
                if (status == Present) {
                    SetStatus(startStatus + (type == MapType::OpenStreetMap
                                                 ? QStringLiteral("%1/%2/%3").arg(zoom).arg(xw).arg(key)
                                                 : key));
                    if (LoadImageToPixels(tileFile, tile))
                        DrawTile(pixels, tile, place, *target, west, south, dLon, dLat, mode, contrast, brightness);
                }
            }
            // Tile end.
            LetEventsRun();
            if (RunLevel == 0)
                return;
            ShowProgress(float(++done));
            LetEventsRun();
        }
        PixelsToPicture(*target->Picture1, pixels, 0);
        target->RefreshView();
    }
    frame.Keep(TileTypeLabel(type));
}
