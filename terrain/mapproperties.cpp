#include "terrain/mapproperties.h"
#include "platform/numbertext.h"
#include "runtime/feedback.h"

#include "geo/coordtext.h"
#include "geo/corners.h"
#include "terrain/gridcell.h"
#include "platform/helpers.h"
#include "runtime/engine.h"
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "runtime/uitext/uitext.h"
#include "terrain/extract.h"
#include "terrain/landcover.h"
#include "terrain/maptools.h"
#include "terrain/tilefiles.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

MapRecordType DialogMapRecord;
MapCornersType DialogCorners;
std::optional<MapDraft> PendingMapDraft;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Statistics presets: any valid cell lowers hmin and raises hmax.
constexpr float kStatMinPreset = 9999;
constexpr float kStatMaxPreset = -999;
constexpr int kSrtmQuestionStyle = 49;
constexpr int kInternetOptionsSrtmPage = 2;
constexpr double kArcsecondsPerDegree = 3600;

QString MenuText(QString caption)
{
    if (caption.startsWith(QLatin1Char('&')))
        caption.remove(0, 1);
    return caption.trimmed();
}

}  // namespace

MapPreview ComputeMapPreview(MapRecordType& record, int width, int height, MapCornersType& corners,
                             const QLocale& locale)
{
    MapPreview p;
    const double w = width, h = height > 0 ? height : 1;
    p.widthKm = LocaleSigned(MapWidthKm(record, width, height), QStringLiteral("0.00"), locale);
    p.warning = width > kMapWarnPixels || height > kMapWarnPixels || record.size > kMapWarnKm;

    FormatLon(record.lon);
    FormatLat(record.lat);
    p.centreFine = LastFinePositionText(locale);
    p.locator = FormatLocator(record.lon, record.lat);

    if (record.size < kBoundsSize.lower)
        record.size = float(kBoundsSize.lower);

    const double size = record.size;
    const double dlat = size / kEarthRadiusKm / kDegToRad;
    const double dlon = dlat / h * w / std::cos(double(record.lat) * kDegToRad);
    const double lat = record.lat, lon = record.lon;
    corners.lat1 = corners.lat2 = float(lat + dlat / 2);
    corners.lat3 = corners.lat4 = float(lat - dlat / 2);
    corners.lon1 = corners.lon4 = float(lon - dlon / 2);
    corners.lon2 = corners.lon3 = float(lon + dlon / 2);

    QStringList lines;
    auto block = [&lines](const char* title, float la, float lo) {
        lines << QString::fromUtf8(title) << FormatLat(la) << FormatLon(lo) << QString();
    };
    block("Вгорі ліворуч", corners.lat1, corners.lon1);
    block("Вгорі праворуч", corners.lat2, corners.lon2);
    block("Внизу ліворуч", corners.lat4, corners.lon4);
    block("Внизу праворуч", corners.lat3, corners.lon3);
    lines << QStringLiteral("Роздільність");
    lines << LocaleSigned(size * 1000.0 / h, QStringLiteral("0.0"), locale) + QStringLiteral(" m/pixel");
    lines << LocaleSigned(size / h / kEarthRadiusKm / kDegToRad * kArcsecondsPerDegree, QStringLiteral("0.00"), locale) +
                 QStringLiteral(" arcsecond");
    p.corners = lines.join(kCrLf);
    return p;
}

QString MapPropertiesCaption(QString& mapFileName)
{
    if (mapFileName.isEmpty())
        mapFileName = QStringLiteral("Нова карта");
    // "../" and the name, as every caption names a file (UpFolderCaption): the
    // platform's separator, never Windows' backslash.
    return QStringLiteral("Властивості ../") + FileNameOfPath(mapFileName);
}

uint8_t MapOptionByte(bool adjustUnits, bool merge, bool grey)
{
    return uint8_t((adjustUnits ? kMapOptionAdjustUnits : 0) | (merge ? kMapOptionMerge : 0) |
                   (grey ? kMapOptionGrey : 0));
}

SrtmFolderCheck CheckSrtmFolders(const std::array<ElevationSourceRow, 5>& rows, const QString& localPath,
                                 int16_t downloadMode, const QString& menuCaption, const QString& itemCaption)
{
    SrtmFolderCheck c;
    const QString local = SrtmFolderOf(localPath);
    QStringList others;
    bool anySrtm = false;
    for (const ElevationSourceRow& row : rows) {
        if (row.type != SourceSrtm)
            continue;
        anySrtm = true;
        const QString part = SrtmFolderOf(row.folder);
        if (part.compare(local, Qt::CaseInsensitive) == 0)
            c.match = true;
        else
            others << part;
    }
    if (local.isEmpty() && downloadMode == 0)
        c.match = true;
    c.ask = anySrtm && downloadMode != 2 && !c.match;
    QString text = MenuText(menuCaption) + QStringLiteral(" - ") + MenuText(itemCaption) +
                   QStringLiteral(" - SRTM") + kCrLf;
    for (const QString& o : others)
        text += o + kCrLf;
    text += QStringLiteral("<>") + kCrLf + local;
    c.text = text;
    return c;
}

float AdjustedUnitElevation(float unitElevation, float e)
{
    if (e < 0 && unitElevation == 0)
        unitElevation = e;
    return unitElevation > e ? unitElevation : e;
}

QString MapPictureName()
{
    const QString ext = GetIniSetting(QStringLiteral("PicExt"), QStringLiteral("bmp"));
    if (!FileNameOfPath(MapFileName).contains(QLatin1Char('.')))
        return MapFileName + QLatin1Char('.') + ext;
    return MapFileName.left(std::max<qsizetype>(0, MapFileName.size() - 3)) + ext;
}

bool CaptionNamesPicture(const QString& caption, const QString& pictureName)
{
    return FileNameOfPath(caption).compare(FileNameOfPath(pictureName), Qt::CaseInsensitive) == 0;
}

namespace {

// 7-8. The settings and the source rows, kept and saved. Folders keep their case:
// they name folders of a file system that tells cases apart.
std::array<ElevationSourceRow, 5> SaveSourceRows(const MapExtractionRequest& request)
{
    IgnoreMissing = request.ignoreMissing;
    MapNoData = request.noData;
    SaveIniSetting(QStringLiteral("IGNMIS"), SettingText(IgnoreMissing));
    SaveIniSetting(QStringLiteral("mapNoData"), QString::number(MapNoData));
    std::array<ElevationSourceRow, 5> rows;
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].folder = request.rows[i].folder.trimmed();
        rows[i].type = std::clamp<int16_t>(request.rows[i].type, SourceNone, SourceBil);
        ElevationSources[i] = rows[i];
        SaveIniSetting(QStringLiteral("DRV%1").arg(i), rows[i].folder);
        SaveIniSetting(QStringLiteral("DATASOURCE%1").arg(i), QString::number(rows[i].type));
    }
    return rows;
}

// What the pictures showed before the extraction: given back with the map
// before, else let go when the extraction ends.
class PictureViewsTaken {
public:
    explicit PictureViewsTaken(const MapExtractionSteps& steps) : steps_(steps)
    {
        if (steps_.keepPictureViews)
            steps_.keepPictureViews();
    }
    ~PictureViewsTaken() { End(false); }
    void GiveBack() { End(true); }
    PictureViewsTaken(const PictureViewsTaken&) = delete;
    PictureViewsTaken& operator=(const PictureViewsTaken&) = delete;

private:
    void End(bool putBack)
    {
        if (ended_)
            return;
        ended_ = true;
        if (steps_.endPictureViews)
            steps_.endPictureViews(putBack);
    }
    const MapExtractionSteps& steps_;
    bool ended_ = false;
};

// The map an extraction replaces, kept until the new one is complete: a stopped or
// refused extraction puts it back, so the open picture still shows the current map
// (the status line says which: the user's stop or the refusal's reason), and the
// pictures show again what they showed over it before the extraction cleared it.
// The grid is moved in, not copied: a copy of a large grid would need its memory
// a second time.
struct KeptMap {
    MapRecordType record = MapRecord;
    MapCornersType corners = MapCorners;
    ElevationGridType grid;
    bool modified = MapModified;
    PictureViewsTaken* views = nullptr;

    void PutBack()
    {
        MapRecord = record;
        MapCorners = corners;
        ElevationGrid = std::move(grid);
        MapModified = modified;
        SetStatus(StoppedStatusText());
        RunLevel = 0;
        if (views)
            views->GiveBack();
    }
};

// 11-13. The grid from the rows, lower layer first (after the no-data fill); false
// when one of them fails or is stopped.
bool ExtractSourceRows(const std::array<ElevationSourceRow, 5>& rows, const SrtmFolderCheck& check)
{
    if (MapNoData != 0 && !FillElevation(MapNoData))
        return false;
    for (const ElevationSourceRow& row : rows) {
        bool ok = true;
        switch (row.type) {
        case SourceSrtm: ok = ExtractSRTM(row.folder, check.match); break;
        case SourceDted: ok = ExtractDTED(row.folder); break;
        case SourceGtopo30: ok = ExtractGTOPO30(row.folder); break;
        case SourceTw: ok = ExtractTW(row.folder, true); break;
        case SourceBil: ok = ExtractTW(row.folder, false); break;
        default: break;
        }
        if (!ok)
            return false;
    }
    return true;
}

// 14. Units on the map follow its elevations. Answers the elevations they had,
// to be put back when the map does not stay.
struct UnitElevationsKept {
    std::vector<std::pair<int, float>> before;
    void PutBack(const MapExtractionSteps& steps) const
    {
        if (steps.setUnitElevation)
            for (const auto& [unit, elevation] : before)
                steps.setUnitElevation(unit, elevation);
    }
};

UnitElevationsKept AdjustUnitElevations(const MapRecordType& record, const MapExtractionSteps& steps)
{
    UnitElevationsKept kept;
    if (!((record.adjust & kMapOptionAdjustUnits) && steps.unitUpper && steps.unit && steps.setUnitElevation))
        return kept;
    const int upper = steps.unitUpper();
    for (int k = 1; k <= upper; ++k) {
        const MapExtractionUnit u = steps.unit(k);
        if (u.locked == 255)
            continue;
        float x = 0, y = 0, e = 0;
        uint8_t cover = 0;
        if (LatLonToGridCell(u.lon, u.lat, x, y, e, 0, cover)) {
            kept.before.emplace_back(k, u.elevation);
            steps.setUnitElevation(k, AdjustedUnitElevation(u.elevation, e));
        }
    }
    return kept;
}

// 15. Statistics through the engine.
void ComputeMapStatistics()
{
    MapRecord.hmin = kStatMinPreset;
    MapRecord.hmax = kStatMaxPreset;
    EngineGetMapStat(MapRecord, ElevationGrid, MapNoData);
    if (MapRecord.hmin > MapRecord.hmax)
        MapRecord.hmin = MapRecord.hmax = MapNoData;
    MapRecord.minx = MapRecord.hmin;
    MapRecord.maxx = MapRecord.hmax;
}

// 16-23. Palette, picture, options, land cover, networks, history. Each step
// after the picture runs only while the user has not stopped the extraction and
// no step was refused: a stopped run ends with the stop's words, never with a
// later step's "Завершено.". A picture that still shows the map before takes
// the map back; the history records the map that stays.
MapExtractionOutcome ShowExtractedMap(const MapRecordType& record, const MapExtractionSteps& steps, KeptMap& previous,
                                      const UnitElevationsKept& units)
{
    if (steps.loadPalette)
        steps.loadPalette();
    const quint64 stops = StopRequestCount();
    const ExtractedMapShown shown =
        steps.drawPicture ? steps.drawPicture(MapPictureName()) : ExtractedMapShown::Whole;
    if (shown == ExtractedMapShown::Not) {
        units.PutBack(steps);
        previous.PutBack();
        return MapExtractionOutcome::Stopped;
    }
    const auto cut = [&] {
        return shown != ExtractedMapShown::Whole || StopRequestCount() != stops || !OperationRefusal().isEmpty();
    };
    const auto last = [&] {
        if (steps.updateHistory)
            steps.updateHistory();
        RunLevel = 0;
        return MapExtractionOutcome::Stopped;
    };
    if (cut())
        return last();
    if ((record.adjust & kMapOptionMerge) && steps.openMerge)
        steps.openMerge();
    if ((record.adjust & kMapOptionGrey) && steps.greyscale)
        steps.greyscale();
    if (cut())
        return last();
    if (steps.loadLandCover)
        steps.loadLandCover();
    else
        LoadLandCover();
    if (cut())
        return last();
    if (steps.autoRedraw && steps.autoRedraw() && (steps.unitUpper ? steps.unitUpper() : 0) <= 50 &&
        steps.drawNetworks)
        steps.drawNetworks();
    if (cut())
        return last();
    if (steps.updateHistory)
        steps.updateHistory();
    return MapExtractionOutcome::Done;
}

}  // namespace

MapExtractionOutcome MapExtraction(const MapExtractionRequest& request, const MapExtractionSteps& steps)
{
    // 1. Nothing to extract: the window stays as it is.
    bool anyRow = false;
    for (const ElevationSourceRow& row : request.rows)
        anyRow = anyRow || row.type > SourceNone;
    if (!anyRow)
        return MapExtractionOutcome::NothingToDo;

    // 2. The operation; the window hides. What the pictures show is taken
    // before the frame clears it.
    PictureViewsTaken views(steps);
    OperationScope op(OperationCode::MapStatistics);
    if (steps.hideWindow)
        steps.hideWindow();
    MapRecordType record = request.record;
    record.adjust = request.option;

    // 7-8.
    const std::array<ElevationSourceRow, 5> rows = SaveSourceRows(request);

    // 9-10. The SRTM folder check, asked before the current map is touched: a
    // cancelled question leaves the map and its picture as they were and reports
    // the stop.
    const SrtmFolderCheck check = CheckSrtmFolders(rows, SrtmLocalPath, SrtmInternet, steps.optionsMenuCaption,
                                                   steps.internetItemCaption);
    if (check.ask) {
        const int answer = steps.askSrtm ? steps.askSrtm(check.text) : CurrentFeedback().Ask(check.text, kSrtmQuestionStyle);
        if (answer != 1) {
            PendingMapDraft = MapDraft{record, request.width, request.height};
            RunLevel = 0;
            op.End();
            if (steps.unloadWindow)
                steps.unloadWindow();
            if (steps.openInternetOptions)
                steps.openInternetOptions(kInternetOptionsSrtmPage);
            return MapExtractionOutcome::Cancelled;
        }
    }

    // 3-6. The record and a fresh grid of zeros; the map they replace is kept. A
    // grid of the typed size that memory cannot hold is refused before the current
    // map is touched: the map and its picture stay, the typed values are offered again.
    ElevationGridType fresh;
    try {
        fresh.Redim(request.width, request.height);
    } catch (const std::bad_alloc&) {
        PendingMapDraft = MapDraft{record, request.width, request.height};
        ReportNotEnoughMemory(ElevationGridMemoryWhat(request.width, request.height));
        RunLevel = 0;
        op.End();
        if (steps.unloadWindow)
            steps.unloadWindow();
        return MapExtractionOutcome::NoMemory;
    }
    KeptMap previous;
    previous.views = &views;
    previous.grid = std::move(ElevationGrid);
    ElevationGrid = std::move(fresh);
    MapRecord = record;
    RunLevel = 1;
    MapModified = true;
    ComputeMapCorners(MapRecord);

    // 11-13. Filling and each extraction begin and end the frame themselves; the
    // first of them ends this one.
    op.HandOver();
    if (steps.unloadWindow)
        steps.unloadWindow();
    if (!ExtractSourceRows(rows, check)) {
        previous.PutBack();
        return MapExtractionOutcome::Failed;
    }
    // 14.
    const UnitElevationsKept units = AdjustUnitElevations(record, steps);
    // 15. A stop here leaves the map before, which its picture still shows.
    op.Restart(OperationCode::MapStatistics);
    ComputeMapStatistics();
    if (!op.End()) {
        units.PutBack(steps);
        previous.PutBack();
        return MapExtractionOutcome::Stopped;
    }
    // 16-23.
    const MapExtractionOutcome outcome = ShowExtractedMap(record, steps, previous, units);
    RunLevel = 0;
    return outcome;
}
