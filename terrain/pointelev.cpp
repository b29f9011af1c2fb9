#include "terrain/pointelev.h"

#include "platform/helpers.h"
#include "runtime/helpers.h"
#include "terrain/settings_vars.h"
#include "terrain/tilefiles.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>

ElevationReaderCacheType ElevationReaderCache;

namespace {

// The value of a reader that did not answer, and the void rules of the families.
constexpr float kNoAnswer = -5000.0f;
constexpr int kSrtmVoidAtOrBelow = -5000;
constexpr int kDtedDemLowestValid = -4999;

// Positions are clamped below the far edge so that the four posts stay in the tile.
constexpr double kEdgeClamp = 0.999999;

// SRTM tiles: 1200 or 3600 intervals per side; accepted file lengths (exclusive).
constexpr qint64 kSrtm3Min = 2500000, kSrtm3Max = 3000000;
constexpr qint64 kSrtm1Min = 25000000, kSrtm1Max = 30000000;

// DTED: 3,428 header bytes (UHL 80, DSI 648, ACC 2,700), then one record per
// longitude line: 8 bytes of record header, the posts, 4 bytes of checksum.
constexpr qint64 kDtedHeaderBytes = 3428;
constexpr qint64 kDtedRecordHeader = 8;

// ".dem" tiles: 120 posts per degree at cell centres; accepted lengths (exclusive).
constexpr qint64 kDemMin = 50000000, kDemMax = 60000000;

double Clamp01(double v) { return VMin(kEdgeClamp, VMax(0.0, v)); }

// Longitude brought into [-180, 180).
double NormaliseLon(double lon)
{
    lon = std::fmod(lon + 180.0, 360.0);
    if (lon < 0)
        lon += 360.0;
    return lon - 180.0;
}

// Latitudes and longitudes a tile name can be built from.
bool UsablePosition(double lat, double lon)
{
    return std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 1000 && std::fabs(lon) <= 1000;
}

QString Digits(int value, int width)
{
    return QStringLiteral("%1").arg(std::abs(value), width, 10, QLatin1Char('0'));
}

// "N45" / "S34" and "W074" / "E018".
QString LatName(int lat0) { return (lat0 >= 0 ? QStringLiteral("N") : QStringLiteral("S")) + Digits(lat0, 2); }
QString LonName(int lon0) { return (lon0 >= 0 ? QStringLiteral("E") : QStringLiteral("W")) + Digits(lon0, 3); }

double Bilinear(double fx, double fy, double h00, double h01, double h10, double h11)
{
    // h(row, column): row r and r + 1, column c and c + 1.
    return ((1 - fx) * h00 + fx * h01) * (1 - fy) + fy * ((1 - fx) * h10 + fx * h11);
}

// ---- DTED geometry ----

enum class DtedHeader { Fits, DoesNotFit, Unreadable };

// The level factor (1, 10, 30) from the latitude interval of the cell's user header
// label and the number of longitude lines from the same label, checked against the
// file length.
DtedHeader DtedGeometryFromHeader(const QString& path, qint64 length, int32_t& level, int32_t& columns)
{
    QFile f;
    if (!OpenForRead(f, path))
        return DtedHeader::Unreadable;
    const QByteArray uhl = f.read(80);
    if (uhl.size() < 80 || !uhl.startsWith("UHL"))
        return DtedHeader::Unreadable;
    bool okInterval = false, okLines = false;
    const int interval = uhl.mid(24, 4).toInt(&okInterval);   // tenths of a second
    const int lines = uhl.mid(47, 4).toInt(&okLines);
    if (!okInterval || !okLines || lines < 2)
        return DtedHeader::Unreadable;
    int l;
    switch (interval) {
    case 300: l = 1; break;    // 30"
    case 30: l = 10; break;    // 3"
    case 10: l = 30; break;    // 1"
    default: return DtedHeader::Unreadable;
    }
    if (length != kDtedHeaderBytes + static_cast<qint64>(lines) * (240LL * l + 14))
        return DtedHeader::DoesNotFit;
    level = l;
    columns = lines;
    return DtedHeader::Fits;
}

// Without a readable header: the level from the length window and the longitude
// intervals from the zone of the cell's equator-side edge.
bool DtedGeometryFromLength(int lat0, qint64 length, int32_t& level, int32_t& columns)
{
    int l;
    if (length > 6000 && length < 40000)
        l = 1;
    else if (length > 600000 && length < 4000000)
        l = 10;
    else if (length > 6000000 && length < 40000000)
        l = 30;
    else
        return false;
    const int zoneLat = std::min(std::abs(lat0), std::abs(lat0 + 1));
    int z;
    if (zoneLat < 50)
        z = 120;
    else if (zoneLat < 70)
        z = 60;
    else if (zoneLat < 75)
        z = 40;
    else if (zoneLat < 80)
        z = 30;
    else
        z = 20;
    level = l;
    columns = z * l + 1;
    return true;
}

int DtedPost(const uchar* p)
{
    // Signed magnitude, most significant byte first.
    const int v = (p[0] << 8) | p[1];
    const int magnitude = v & 0x7FFF;
    return (v & 0x8000) ? -magnitude : magnitude;
}

}  // namespace

int16_t GetElevation(double lat, double lon, float& elevation)
{
    if (UsablePosition(lat, lon)) {
        lon = NormaliseLon(lon);
        for (int row = static_cast<int>(ElevationSources.size()) - 1; row >= 0; --row) {
            const ElevationSourceRow& src = ElevationSources[static_cast<size_t>(row)];
            bool answered = false;
            switch (src.type) {
            case SourceSrtm: answered = GetSrtmElevation(lat, lon, elevation, src.folder); break;
            case SourceDted: answered = GetDtedElevation(lat, lon, elevation, src.folder); break;
            case SourceGtopo30: answered = GetDemElevation(lat, lon, elevation, src.folder); break;
            default: break;
            }
            if (answered) {
                elevation = static_cast<float>(std::nearbyint(static_cast<double>(elevation) * 100.0) / 100.0);
                return static_cast<int16_t>(row);
            }
        }
    }
    elevation = MapNoData;
    return -1;
}

bool GetSrtmElevation(double lat, double lon, float& elevation, const QString& folderText)
{
    elevation = kNoAnswer;
    if (!UsablePosition(lat, lon))
        return false;
    lon = NormaliseLon(lon);
    const QString folder = FolderWithSlash(folderText);
    const int lat0 = static_cast<int>(std::floor(lat));
    const int lon0 = static_cast<int>(std::floor(lon));
    const int a9 = static_cast<int>(std::floor((lat - lat0) * 9)) + 1;
    const int o9 = static_cast<int>(std::floor((lon - lon0) * 9)) + 1;
    const int a3 = static_cast<int>(std::floor((lat - lat0) * 3)) + 1;
    const int o3 = static_cast<int>(std::floor((lon - lon0) * 3)) + 1;

    ElevationReaderCacheType& c = ElevationReaderCache;
    const bool reuse = TileFile(TileSlotSrtm) && c.srtmKeyed && c.srtmFolder == folder && c.srtmLat == lat0 &&
                       c.srtmLon == lon0 && (!c.ninthOpen || (c.ninthLat == a9 && c.ninthLon == o9)) &&
                       (!c.thirdOpen || (c.thirdLat == a3 && c.thirdLon == o3));
    if (!reuse) {
        c.srtmKeyed = true;
        c.srtmFolder = folder;
        c.srtmLat = static_cast<int16_t>(lat0);
        c.srtmLon = static_cast<int16_t>(lon0);
        c.ninthLat = static_cast<int16_t>(a9);
        c.ninthLon = static_cast<int16_t>(o9);
        c.thirdLat = static_cast<int16_t>(a3);
        c.thirdLon = static_cast<int16_t>(o3);
        c.ninthOpen = c.thirdOpen = false;
        CloseTileFile(TileSlotSrtm);
        if (lat0 < -90 || lat0 >= 90)
            return false;

        const QString name = LatName(lat0) + LonName(lon0);
        const QString base = name;
        const QString alternative = LatName(lat0) + QLatin1Char('/') + name;
        const QString ninth = QStringLiteral("T%1%2").arg(a9).arg(o9);
        const QString third = QStringLiteral("P%1%2").arg(a3).arg(o3);
        struct Candidate { QString rel; int kind; };   // kind: 9 ninth, 3 third, 1 whole
        const Candidate candidates[] = {
            {base + ninth + ".hgt", 9}, {alternative + ninth + ".hgt", 9},
            {base + third + ".hgt", 3}, {alternative + third + ".hgt", 3},
            {base + ".hgt", 1},         {alternative + ".hgt", 1},
        };
        QString path;
        int kind = 0;
        for (const Candidate& cand : candidates) {
            path = FindPathNoCase(folder, cand.rel);
            if (!path.isEmpty()) {
                kind = cand.kind;
                break;
            }
        }
        if (path.isEmpty())
            return false;
        const qint64 length = QFileInfo(path).size();
        int sizeClass;
        if (length > kSrtm3Min && length < kSrtm3Max)
            sizeClass = 1;
        else if (length > kSrtm1Min && length < kSrtm1Max)
            sizeClass = 3;
        else
            return false;
        if (!OpenTileFile(TileSlotSrtm, path))
            return false;
        c.sizeClass = sizeClass;
        c.ninthOpen = kind == 9;
        c.thirdOpen = kind == 3;
    }

    TouchTileFile(TileSlotSrtm);
    const int n = 1200 * c.sizeClass;
    double x, y;
    if (c.ninthOpen) {
        x = Clamp01((lon - lon0) * 9 - (c.ninthLon - 1)) * n;
        y = Clamp01(1 - ((lat - lat0) * 9 - (c.ninthLat - 1))) * n;
    } else if (c.thirdOpen) {
        x = Clamp01((lon - lon0) * 3 - (c.thirdLon - 1)) * n;
        y = Clamp01(1 - ((lat - lat0) * 3 - (c.thirdLat - 1))) * n;
    } else {
        x = Clamp01(lon - lon0) * n;
        y = Clamp01(lat0 + 1 - lat) * n;   // rows from the north edge
    }
    const qint64 col = static_cast<qint64>(std::floor(x));
    const qint64 row = static_cast<qint64>(std::floor(y));
    const double fx = x - col, fy = y - row;
    uchar top[4], bottom[4];
    const qint64 offset = 2 * (row * (n + 1) + col);
    if (!ReadTileBytes(TileSlotSrtm, offset, reinterpret_cast<char*>(top), 4) ||
        !ReadTileBytes(TileSlotSrtm, offset + 2 * (n + 1), reinterpret_cast<char*>(bottom), 4))
        return false;
    const int h00 = qFromBigEndian<int16_t>(top), h01 = qFromBigEndian<int16_t>(top + 2);
    const int h10 = qFromBigEndian<int16_t>(bottom), h11 = qFromBigEndian<int16_t>(bottom + 2);
    if (h00 <= kSrtmVoidAtOrBelow || h01 <= kSrtmVoidAtOrBelow || h10 <= kSrtmVoidAtOrBelow ||
        h11 <= kSrtmVoidAtOrBelow)
        return false;
    elevation = static_cast<float>(Bilinear(fx, fy, h00, h01, h10, h11));
    return elevation > kNoAnswer;
}

bool GetDtedElevation(double lat, double lon, float& elevation, const QString& folderText)
{
    elevation = kNoAnswer;
    if (!UsablePosition(lat, lon))
        return false;
    const QString folder = FolderWithSlash(folderText);
    const int lat0 = static_cast<int>(std::floor(lat));
    const int lon0 = static_cast<int>(std::floor(lon));

    ElevationReaderCacheType& c = ElevationReaderCache;
    const bool reuse = TileFile(TileSlotDted) && c.dtedKeyed && c.dtedFolder == folder && c.dtedLat == lat0 &&
                       c.dtedLon == lon0;
    if (!reuse) {
        c.dtedKeyed = true;
        c.dtedFolder = folder;
        c.dtedLat = static_cast<int16_t>(lat0);
        c.dtedLon = static_cast<int16_t>(lon0);
        CloseTileFile(TileSlotDted);

        const QString cell = LonName(lon0) + QLatin1Char('/') + LatName(lat0);
        QString path;
        for (const char* ext : {".dt2", ".dt1", ".dt0"}) {
            for (const char* sub : {"", "dted/"}) {
                path = FindPathNoCase(folder, QLatin1String(sub) + cell + QLatin1String(ext));
                if (!path.isEmpty())
                    break;
            }
            if (!path.isEmpty())
                break;
        }
        if (path.isEmpty())
            return false;
        const qint64 length = QFileInfo(path).size();
        int32_t level = 0, columns = 0;
        // A header that does not fit the length rejects the file; only an unreadable
        // header falls back to the length windows and zones.
        switch (DtedGeometryFromHeader(path, length, level, columns)) {
        case DtedHeader::Fits: break;
        case DtedHeader::DoesNotFit: return false;
        case DtedHeader::Unreadable:
            if (!DtedGeometryFromLength(lat0, length, level, columns))
                return false;
            break;
        }
        if (!OpenTileFile(TileSlotDted, path))
            return false;
        c.dtedLevel = level;
        c.dtedColumns = columns;
    }

    TouchTileFile(TileSlotDted);
    const qint64 l = c.dtedLevel;
    const double x = Clamp01(lon - lon0) * (c.dtedColumns - 1);   // columns from the west edge
    const double y = Clamp01(lat - lat0) * 120.0 * l;            // posts from the south edge
    const qint64 col = static_cast<qint64>(std::floor(x));
    const qint64 row = static_cast<qint64>(std::floor(y));
    const double fx = x - col, fy = y - row;
    const qint64 record = 240 * l + 14;
    const qint64 offset = kDtedHeaderBytes + kDtedRecordHeader + col * record + 2 * row;
    uchar west[4], east[4];
    if (!ReadTileBytes(TileSlotDted, offset, reinterpret_cast<char*>(west), 4) ||
        !ReadTileBytes(TileSlotDted, offset + record, reinterpret_cast<char*>(east), 4))
        return false;
    const int hc0 = DtedPost(west), hc1 = DtedPost(west + 2);     // column c, rows r and r + 1
    const int hd0 = DtedPost(east), hd1 = DtedPost(east + 2);     // column c + 1
    if (hc0 < kDtedDemLowestValid || hc1 < kDtedDemLowestValid || hd0 < kDtedDemLowestValid ||
        hd1 < kDtedDemLowestValid)
        return false;
    elevation = static_cast<float>(((1 - fy) * hc0 + fy * hc1) * (1 - fx) + fx * ((1 - fy) * hd0 + fy * hd1));
    return elevation > kNoAnswer;
}

bool GetDemElevation(double lat, double lon, float& elevation, const QString& folderText)
{
    elevation = kNoAnswer;
    if (!UsablePosition(lat, lon))
        return false;
    const QString folder = FolderWithSlash(folderText);
    const int north = 90 - static_cast<int>(std::floor((90 - lat) / 50)) * 50;
    int west, columns, rows;
    if (north <= -60) {
        west = static_cast<int>(std::floor((lon + 180) / 60)) * 60 - 180;
        columns = 7200;
        rows = 3600;
    } else {
        west = static_cast<int>(std::floor((lon + 180) / 40)) * 40 - 180;
        columns = 4800;
        rows = 6000;
    }

    ElevationReaderCacheType& c = ElevationReaderCache;
    const bool reuse = TileFile(TileSlotDem) && c.demKeyed && c.demFolder == folder && c.demNorth == north &&
                       c.demWest == west;
    if (!reuse) {
        c.demKeyed = true;
        c.demFolder = folder;
        c.demNorth = static_cast<int16_t>(north);
        c.demWest = static_cast<int16_t>(west);
        c.demColumns = columns;
        c.demRows = rows;
        CloseTileFile(TileSlotDem);
        // Tiles are named by their west and north edges; the published tile whose
        // west edge is 0 is "W000S60" (an "E000" name is accepted as well).
        QStringList names;
        const QString latPart = (north >= 0 ? QStringLiteral("N") : QStringLiteral("S")) + Digits(north, 2);
        if (west == 0)
            names << QStringLiteral("W000") + latPart << QStringLiteral("E000") + latPart;
        else
            names << LonName(west) + latPart;
        QString path;
        for (const QString& name : names) {
            path = FindPathNoCase(folder, name + QLatin1Char('/') + name + QStringLiteral(".dem"));
            if (!path.isEmpty())
                break;
        }
        if (path.isEmpty())
            return false;
        const qint64 length = QFileInfo(path).size();
        if (length <= kDemMin || length >= kDemMax)
            return false;
        if (!OpenTileFile(TileSlotDem, path))
            return false;
    }

    TouchTileFile(TileSlotDem);
    // Within half a post of the tile's edge the edge post holds (fraction 1 on the last).
    const double x = VMin(c.demColumns - 1.0, VMax(0.0, (lon - west) * 120 - 0.5));
    const double y = VMin(c.demRows - 1.0, VMax(0.0, (north - lat) * 120 - 0.5));
    const qint64 col = std::min<qint64>(static_cast<qint64>(std::floor(x)), c.demColumns - 2);
    const qint64 row = std::min<qint64>(static_cast<qint64>(std::floor(y)), c.demRows - 2);
    const double fx = x - col, fy = y - row;
    const qint64 offset = 2 * (row * c.demColumns + col);
    uchar top[4], bottom[4];
    if (!ReadTileBytes(TileSlotDem, offset, reinterpret_cast<char*>(top), 4) ||
        !ReadTileBytes(TileSlotDem, offset + 2LL * c.demColumns, reinterpret_cast<char*>(bottom), 4))
        return false;
    const int h00 = qFromBigEndian<int16_t>(top), h01 = qFromBigEndian<int16_t>(top + 2);
    const int h10 = qFromBigEndian<int16_t>(bottom), h11 = qFromBigEndian<int16_t>(bottom + 2);
    if (h00 < kDtedDemLowestValid || h01 < kDtedDemLowestValid || h10 < kDtedDemLowestValid ||
        h11 < kDtedDemLowestValid)
        return false;
    elevation = static_cast<float>(Bilinear(fx, fy, h00, h01, h10, h11));
    return elevation > kNoAnswer;
}
