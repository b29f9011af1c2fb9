// GTOPO30 and DTED extraction: the tiles are found here and resampled by the
// engine library (terrain/extract.h, engine/tiles.h).
#include "terrain/extract.h"
#include "runtime/feedback.h"

#include "engine/tiles.h"
#include "runtime/engine.h"
#include "runtime/operation.h"
#include "runtime/uitext/uitext.h"
#include "terrain/mapmodel.h"
#include "terrain/settings_vars.h"
#include "terrain/tilefiles.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {
// Fills the elevation grid from GTOPO30 and DTED tiles. Both extractions take the map corners,
// walk the tiles that overlap them, build each tile's file name and look it up without regard to
// letter case. A tile that is found goes to the engine through ExtractEngine, with its fractional
// position and its posts per grid step. A missing tile is skipped or asked about, and a stop is
// checked after each tile. The corners must be computed before any position is worked out.
constexpr int kStyleAbortRetryIgnore = 50;
// Only these two answers are tested; any other counts as Ignore and moves on to the next tile.
constexpr int kAnswerAbort = 3;
constexpr int kAnswerRetry = 4;

void EngineGetTopo30(const QString& path, double x, double y, double cs, double rs, int sixty)
{
    // Without the engine export the call returns quietly and the grid keeps its values.
    auto fn = reinterpret_cast<EngineGetTopo30Fn>(EngineExport(kEngineExportGetTopo30));
    if (fn == nullptr)
        return;
    // Held in a local because constData() points into it and must stay valid during the engine
    // call.
    const QByteArray bytes = QFile::encodeName(path);
    fn(ElevationGrid.data(), ElevationGrid.nx(), ElevationGrid.ny(), bytes.constData(), x, y, cs, rs,
       static_cast<std::uint8_t>(sixty));
}

void EngineGetDted(const QString& path, int variant, double x0, double y0, float cs, float rs)
{
    auto fn = reinterpret_cast<EngineGetDtedAtFn>(EngineExport(kEngineExportGetDtedAt));
    if (fn == nullptr)
        return;
    const QByteArray bytes = QFile::encodeName(path);
    fn(ElevationGrid.data(), ElevationGrid.nx(), ElevationGrid.ny(), bytes.constData(), variant, x0, y0, cs, rs);
}

bool IsFile(const QString& p) { return !p.isEmpty() && QFileInfo(p).isFile(); }

// Longitude 0 takes W and latitude 0 takes N: (0, 40) gives W000N40, (20, -10) gives E020S10.
QString Topo30Name(int west, int north)
{
    return QStringLiteral("%1%2%3%4")
        .arg(west > 0 ? QLatin1Char('E') : QLatin1Char('W'))
        .arg(std::abs(west), 3, 10, QLatin1Char('0'))
        .arg(north >= 0 ? QLatin1Char('N') : QLatin1Char('S'))
        .arg(std::abs(north), 2, 10, QLatin1Char('0'));
}

// Whether the extraction went on to its end; read before the frame ends.
int Answer()
{
    return !CurrentFeedback().Stopped();
}
}  // namespace

// Both extractions call the engine through this table, so its entries can be replaced without
// touching the loops.
ExtractEngineCalls ExtractEngine{&EngineGetTopo30, &EngineGetDted};

bool ExtractGTOPO30(const QString& folder)
{
    OperationScope op(OperationCode::ExtractGtopo30);
    CloseTileFile(TileSlotDem);
    ComputeMapCorners(MapRecord);
    const MapCornersType& c = MapCorners;
    const int nx = ElevationGrid.nx(), ny = ElevationGrid.ny();
    const double latSpan = static_cast<double>(c.lat1) - c.lat3;
    const double lonSpan = static_cast<double>(c.lon3) - c.lon1;
    // Guards the divisions below; written as !(span > 0) so that a NaN span is refused too.
    if (nx < 2 || ny < 2 || !(latSpan > 0) || !(lonSpan > 0))
        return Answer();
    const double colsPerDeg = (nx - 1) / lonSpan, rowsPerDeg = (ny - 1) / latSpan;
    // GTOPO30 has 120 posts per degree, so these are posts per grid step: 1 degree over 601
    // columns gives 0.2.
    const double cs = lonSpan / (nx - 1) * 120, rs = latSpan / (ny - 1) * 120;
    // No drive letters here: the folder is used as it stands.
    const QString base = FolderWithSlash(folder);

    // Tile rows start at 90, 40, -10 and -60. For lat1 = 35, floor(55 / 50) = 1 gives 40, the
    // north edge of the row holding the map's top.
    int N = static_cast<int>(std::nearbyint(90 - std::floor((90 - static_cast<double>(c.lat1)) / 50) * 50));
    while (N > std::max(-90.0, static_cast<double>(c.lat3))) {
        // The southernmost row has tiles 60 degrees wide instead of 40, and the engine is told so
        // by the sixty flag.
        const int W = N <= -60 ? 60 : 40;
        const int sixty = N <= -60 ? 1 : 0;
        // West edge of the tile holding lon1: for 25 and a width of 40, floor(205 / 40) = 5 gives
        // 20.
        int E = static_cast<int>(std::floor((c.lon1 + 180.0) / W)) * W - 180;
        while (E < c.lon3) {
            // The exact (fractional) column and row of the tile's west and north edges.
            const double x = (E - static_cast<double>(c.lon1)) * colsPerDeg;
            ProcessWindowEvents();
            const double y = (static_cast<double>(c.lat1) - N) * rowsPerDeg;
            // Only the name is wrapped. E runs on past 180 so that x stays continuous across the
            // date line: 220 is named W140.
            int nameLon = E;
            while (nameLon > 179)
                nameLon -= 360;
            while (nameLon < -180)
                nameLon += 360;
            const QString name = Topo30Name(nameLon, N);
            const QString relative = name + QLatin1Char('/') + name + QStringLiteral(".dem");
            for (;;) {
                const QString path = FindPathNoCase(base, relative);
                if (IsFile(path)) {
                    ExtractEngine.GetTopo30(path, x, y, cs, rs, sixty);
                    ProcessWindowEvents();
                    break;
                }
                if (IgnoreMissing)
                    break;
                const int a = CurrentFeedback().Ask(QStringLiteral("Файл GTOPO30 не знайдено.\r\n") + (base + relative).toLower(),
                                      kStyleAbortRetryIgnore);
                if (a == kAnswerAbort)
                    RunLevel = 0;
                if (a != kAnswerRetry)
                    break;
                ProcessWindowEvents();
            }
            if (CurrentFeedback().Stopped())
                return Answer();
            E += W;
        }
        N -= 50;
    }
    return Answer();
}

// The candidate paths begin with "dted/", so a folder that already ends in it is cut back to its
// parent: "D:\data\DTED\" becomes "D:/data".
QString DtedBaseFolder(const QString& folder)
{
    QString f = folder;
    f.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (f.endsWith(QLatin1Char('/')))
        f.chop(1);
    if (f.size() > 5 && f.right(5).compare(QLatin1String("/dted"), Qt::CaseInsensitive) == 0)
        f.chop(5);
    return f;
}

bool ExtractDTED(const QString& folder)
{
    // Must come before the spans are taken, since it computes the corners that c refers to.
    const MapTileRange range = BeginMapTileRange();
    const MapCornersType& c = MapCorners;
    const int s = range.south, n = range.north, w = range.west, e = range.east;
    OperationScope op(OperationCode::ExtractDted);
    CloseTileFile(TileSlotDted);

    const int nx = ElevationGrid.nx(), ny = ElevationGrid.ny();
    const double latSpan = static_cast<double>(c.lat1) - c.lat3;
    const double lonSpan = static_cast<double>(c.lon3) - c.lon1;
    if (nx < 2 || ny < 2 || !(latSpan > 0) || !(lonSpan > 0))
        return Answer();
    const float rs = static_cast<float>(latSpan * 1200 / (ny - 1));
    const QString base = DtedBaseFolder(folder);

    for (int g = w; g <= e; ++g) {
        for (int t = s; t <= n; ++t) {
            ProcessWindowEvents();
            // The exact (fractional) column and row of the cell's west and south edges.
            const double x0 = (g - static_cast<double>(c.lon1)) / lonSpan * (nx - 1);
            // Counted upward from the south edge, unlike the GTOPO30 row, which counts down from
            // the north.
            const double y0 = (t - static_cast<double>(c.lat3)) / latSpan * (ny - 1);
            // Worked out per cell because the rate of posts along a parallel depends on the
            // latitude t; rs is the same for all.
            const float cs = static_cast<float>(lonSpan * DtedLevel1Rate(t) / (nx - 1));
            int nameLon = g;
            if (nameLon > 179)
                nameLon -= 360;
            if (nameLon < -180)
                nameLon += 360;
            const QString lonPart = QStringLiteral("%1%2").arg(nameLon < 0 ? QLatin1Char('W') : QLatin1Char('E'))
                                        .arg(std::abs(nameLon), 3, 10, QLatin1Char('0'));
            const QString latPart = QStringLiteral("%1%2").arg(t < 0 ? QLatin1Char('S') : QLatin1Char('N'))
                                        .arg(std::abs(t), 2, 10, QLatin1Char('0'));
            // Tried in order, and the first file found wins, so DT2 is preferred and DT0 comes
            // last. For N49 E030 the third entry is dted/E0300000/N490000.DT1, the only one passed
            // with variant -1.
            const struct {
                QString relative;
                int variant;
            } candidates[] = {
                {QStringLiteral("dted/") + lonPart + QLatin1Char('/') + latPart + QStringLiteral(".DT2"), 0},
                {QStringLiteral("dted/") + lonPart + QLatin1Char('/') + latPart + QStringLiteral(".DT1"), 0},
                {QStringLiteral("dted/") + lonPart + QStringLiteral("0000/") + latPart + QStringLiteral("0000.DT1"), -1},
                {QStringLiteral("dted/") + lonPart + QLatin1Char('/') + latPart + QStringLiteral(".DT0"), 0},
            };
            for (;;) {
                bool read = false;
                for (const auto& cand : candidates) {
                    const QString path = FindPathNoCase(base, cand.relative);
                    if (IsFile(path)) {
                        ExtractEngine.GetDted(path, cand.variant, x0, y0, cs, rs);
                        read = true;
                        break;
                    }
                }
                if (read || IgnoreMissing)
                    break;
                const QString shown = (base + QStringLiteral("/dted/") + lonPart + QLatin1Char('/') + latPart
                                       + QStringLiteral(".dt")).toLower() + QStringLiteral("0/1/2");
                const int a = CurrentFeedback().Ask(QStringLiteral("Файл DTED не знайдено.\r\n") + shown, kStyleAbortRetryIgnore);
                if (a == kAnswerAbort)
                    RunLevel = 0;
                if (a != kAnswerRetry) {
                    ProcessWindowEvents();
                    break;
                }
            }
            if (CurrentFeedback().Stopped())
                return Answer();
            // Cells skipped as missing count too, so a run that reaches its end arrives at
            // TileCount.
            OperationProgress.TilesDone += 1;
        }
    }
    return Answer();
}

MapTileRange BeginMapTileRange()
{
    OperationProgress.TilesDone = 0;
    ComputeMapCorners(MapRecord);
    const MapCornersType& c = MapCorners;
    MapTileRange r;
    r.south = std::max(-90, static_cast<int>(std::floor(c.lat3)));
    // Cells are named by their south edge, so 89 is the last one below the pole. Longitudes are
    // not limited here; callers wrap them when naming.
    r.north = std::min(89, static_cast<int>(std::floor(c.lat1)));
    r.west = static_cast<int>(std::floor(c.lon1));
    r.east = static_cast<int>(std::floor(c.lon3));
    OperationProgress.TileCount = (r.north - r.south + 1) * (r.east - r.west + 1);
    return r;
}
