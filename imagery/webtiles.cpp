#include "imagery/webtiles.h"

#include "geo/corners.h"
#include "imagery/mergeframe.h"
#include "imagery/settings_vars.h"
#include "imagery/tileaddress.h"
#include "picture/bitmaps.h"
#include "picture/picdoc.h"
#include "pictureread/readpicture.h"
#include "picture/warp.h"
#include "platform/helpers.h"
#include "saving/saving.h"
#include "platform/numeric.h"
#include "platform/tempdir.h"
#include "runtime/download.h"
#include "runtime/operation.h"
#include "runtime/settings_vars.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <utility>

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

// The side of the pictures the requests ask for (WIDTH and HEIGHT of a WMS).
constexpr int kTileSide = 256;

// A copy into the cache; false with the system's reason in error when it could
// not be written (no part of it is left then).
bool CopyIntoCache(const QString& from, const QString& to, QString& error)
{
    QString why;
    if (CopyFileWhole(from, to, &why))
        return true;
    error = WriteFailureText(to, why);
    return false;
}

// What a run shows once, however many tiles it concerns: a refused tile, a
// cache that cannot be written. Each is said like a lost connection (status
// line, a second); the run goes on.
struct RunNotes {
    bool badTileShown = false;
    bool cacheFailureShown = false;
    void BadTile(const QString& text)
    {
        if (!std::exchange(badTileShown, true))
            ShowDownloadFailure(text, false);
    }
    void CacheFailure(const QString& text)
    {
        if (!std::exchange(cacheFailureShown, true))
            ShowDownloadFailure(QStringLiteral("Плитку не збережено в кеші. ") + text, false);
    }
};

// The cache lookup of one tile: the tree name when the cache folder exists (a flat
// file of the older layout is moved into the tree first), else the flat name.
// Answers the name the tile is looked for under and sets treeFolderOk when the
// tree folder is there to keep a fetched tile.
QString LookUpTile(const QString& folder, int type, int zoom, qint32 xw, const QString& key, bool& treeFolderOk,
                   QString& copyError)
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
        if (ok && !QFileInfo::exists(tree) && !CopyIntoCache(flat, tree, copyError))
            ok = false;
        if (ok && IsRegularFile(tree))
            QFile::remove(flat);
        else
            tree = flat;
    }
    return tree;
}

// The position of a target pixel (from its top-left pixel, 0-based): the target's
// pixels lie bilinearly between its corners, the corner pixels' centres on them.
void TargetPixelPosition(const PicDoc& target, const PixelArray& pixels, double x, double y, double& lon,
                         double& lat)
{
    const double u = pixels.width > 1 ? x / (double(pixels.width) - 1.0) : 0.0;
    const double v = pixels.height > 1 ? y / (double(pixels.height) - 1.0) : 0.0;
    lon = target.lon1 * (1 - u) * (1 - v) + target.lon2 * u * (1 - v) + target.lon3 * u * v + target.lon4 * (1 - u) * v;
    lat = target.lat1 * (1 - u) * (1 - v) + target.lat2 * u * (1 - v) + target.lat3 * u * v + target.lat4 * (1 - u) * v;
}

// Warps one tile into the target's pixels: each target pixel takes the tile's
// picture at its position (TilePixelX/Y: Mercator rows for the tile servers). An
// elevation map (a latitude-longitude rectangle) is warped over the tile's
// rectangle only, other targets over their whole array.
void DrawTile(PixelArray& pixels, const PixelArray& tile, const PicDoc& target, const TilePlace& where, float west,
              float south, float dLon, float dLat, int16_t mode, float contrast, float brightness)
{
    double x0 = 0, y0 = 0, x1 = double(pixels.width) - 1, y1 = double(pixels.height) - 1;
    if (target.Pictype == 1) {
        // The tile's columns and rows in the rectangle, and a pixel more on each
        // side: the tile's edge pixels reach half a pixel out.
        double ua = 0, ub = 0, va = 0, vb = 0;
        const double dx = double(target.lon2) - target.lon1, dy = double(target.lat4) - target.lat1;
        if (!TryDivide(double(west) - target.lon1, dx, ua) || !TryDivide(double(west) + dLon - target.lon1, dx, ub) ||
            !TryDivide(double(south) + dLat - target.lat1, dy, va) || !TryDivide(double(south) - target.lat1, dy, vb))
            return;
        const double w = x1, h = y1;
        x0 = std::max(x0, std::floor(std::min(ua, ub) * w) - 1);
        x1 = std::min(x1, std::ceil(std::max(ua, ub) * w) + 1);
        y0 = std::max(y0, std::floor(std::min(va, vb) * h) - 1);
        y1 = std::min(y1, std::ceil(std::max(va, vb) * h) + 1);
        if (!(x0 <= x1 && y0 <= y1))
            return;
    }
    const double cx[4] = {x0, x1, x1, x0};
    const double cy[4] = {y0, y0, y1, y1};
    double xs[4], lats[4];
    for (int c = 0; c < 4; ++c) {
        double lon = 0;
        TargetPixelPosition(target, pixels, cx[c], cy[c], lon, lats[c]);
        xs[c] = TilePixelX(where, lon);
        if (!std::isfinite(xs[c]) || !std::isfinite(lats[c]))
            return;
    }
    WarpPixelsRowsOf(pixels, int32_t(x0), int32_t(y0), int32_t(x1 - x0 + 1), int32_t(y1 - y0 + 1), tile, xs, lats,
                     [&where](double lat) { return TilePixelY(where, lat); }, mode, contrast, brightness);
}

// A tile as the status line names it: OpenStreetMap's in its z/x/y form.
QString TileShownKey(int type, int zoom, qint32 xw, const QString& key)
{
    return type == MapType::OpenStreetMap ? QStringLiteral("%1/%2/%3").arg(zoom).arg(xw).arg(key) : key;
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

bool TileSizeAccepted(QSize claimed)
{
    return claimed.width() >= 1 && claimed.height() >= 1 && claimed.width() <= kTileSide &&
           claimed.height() <= kTileSide;
}

QString BadTileText(const QString& key, QSize claimed)
{
    if (!claimed.isValid())
        return QStringLiteral("Плитку %1 відхилено: розмір зображення не прочитано").arg(key);
    return QStringLiteral("Плитку %1 відхилено: зображення %2 x %3 пікселів, запитано %4 x %4")
        .arg(key)
        .arg(claimed.width())
        .arg(claimed.height())
        .arg(kTileSide);
}

QString BadTileReason(QSize claimed)
{
    if (!claimed.isValid())
        return QStringLiteral("розмір не прочитано");
    return QStringLiteral("%1 x %2 пікселів, запитано %3 x %3").arg(claimed.width()).arg(claimed.height()).arg(kTileSide);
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
    frame.CallUnread(QStringLiteral("плиток"));
    const QString startStatus = StatusText;
    TargetInputGuard inputBack;
    PrepareMergeTarget(target, inputBack);

    // The run's one temporary file.
    const QString temp = ReserveRunTempFile(TileExtension(type));
    if (temp.isEmpty()) {
        const QString why = QStringLiteral("Не вдалося створити тимчасовий файл у ") + PrivateTempDir();
        ShowDownloadFailure(why, false);
        frame.Fail(why);
        return;
    }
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

    const TileHosts hosts = CurrentHosts();
    const QString folder = TileCacheFolder(type);
    const int saveMode = TileSaveMode(type);
    const qint64 tilesAcross = qint64(1) << std::clamp(zoom, 0, 30);
    const float contrast = float(MergeContrast), brightness = float(MergeBrightness);
    int done = 0;
    PixelArray tile;
    RunNotes notes;
    // Why a fetch brought no tile: named at the run's end.
    DownloadFailureLog failures;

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
                QString cacheName, copyError;
                if (!folder.isEmpty()) {
                    cacheName = LookUpTile(folder, type, zoom, xw, key, treeFolderOk, copyError);
                    if (!copyError.isEmpty())
                        notes.CacheFailure(copyError);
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
                    const qsizetype failedBefore = failures.failures.size();
                    if (saveMode < 2)
                        status = DownloadFile(request, temp, key, false, false, true);
                    if (status != Present && failures.failures.size() > failedBefore) {
                        const QString words = DownloadFailureWords(failures.failures.last());
                        const QString shownKey = TileShownKey(type, zoom, xw, key);
                        if (status == NoConnection) {
                            // The run cannot go on: its end says why, never "Завершено.".
                            QString cause = words;
                            cause[0] = cause[0].toLower();
                            frame.Fail(QStringLiteral("Об'єднання %1 перервано на плитці %2: %3.")
                                           .arg(TileTypeLabel(type), shownKey, cause));
                            return;
                        }
                        frame.Unfetched(shownKey, words);
                    }
                    if (status == Present && saveMode == 1 && treeFolderOk && cacheName != temp &&
                        KeepFetchedTile(type, QFileInfo(temp).size(), DownloadedPng, DownloadedJpeg)) {
                        QFile::remove(cacheName);
                        if (!CopyIntoCache(temp, cacheName, copyError))
                            notes.CacheFailure(copyError);
                    }
                    tileFile = temp;
                }
                if (status == NoConnection) {
                    if (RunLevel != 0)   // else the stop's own end
                        frame.Fail(
                            QStringLiteral("Об'єднання %1 перервано на плитці %2: не вдалося підключитися до Інтернету.")
                                .arg(TileTypeLabel(type), TileShownKey(type, zoom, xw, key)));
                    return;
                }
                if (status == Present) {
                    const QString shownKey = TileShownKey(type, zoom, xw, key);
                    SetStatus(startStatus + shownKey);
                    // A picture larger than asked for is refused before it is
                    // decoded: no tile server sends one.
                    const QSize size = PictureFileSize(tileFile);
                    ReadRefusal why;
                    if (!TileSizeAccepted(size)) {
                        notes.BadTile(BadTileText(key, size));
                        frame.Unread(shownKey, BadTileReason(size));
                    } else if (ReadPictureToPixels(tileFile, tile, &why)) {
                        DrawTile(pixels, tile, *target, TilePlaceOf(type, row, col, zoom), west, south, dLon, dLat,
                                 mode, contrast, brightness);
                        frame.Drew();
                    } else {
                        frame.Unread(shownKey, why);
                    }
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
