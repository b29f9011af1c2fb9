/*
 * Converts between latitude/longitude and 256-pixel web map tiles, and builds the keys, request
 * addresses and cache paths for those tiles. Corner coordinates can be reduced to an extent and
 * then to a row and column range at one zoom. A tile's key is built from its wrapped column, and
 * both the request and the cache name take that finished key as input. For drawing, a TilePlace
 * maps coordinates back to pixels, and for the WMS types it reuses the rounded numbers of the
 * request. The functions share only constants, so nothing carries over between calls.
 */
#include "imagery/tileaddress.h"

#include "geo/angles.h"
#include "platform/numeric.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = num::kPi14;
constexpr double kDegToRad = num::kDegToRadMap;
constexpr double k1024Pi = 3216.990877275945;
// Stays short of 90 degrees because the row formula divides by 1 - sin(lat), which vanishes at the
// north pole and would make the whole range fail.
constexpr float kLatLimit = 89.99999f;

double TilesAcross(int zoom) { return std::ldexp(1.0, zoom); }

// For these types the key is just the row number, so zoom and column have to come from the path
// around it.
bool UsesRowKey(int type)
{
    return type == MapType::OpenStreetMap || type == MapType::NationalMapTopo ||
           type == MapType::NationalMapImagery;
}

bool UsesQuadLetters(int type) { return type == MapType::GoogleAerial || type == MapType::GoogleRoad; }

QString KeyPrefix(int type)
{
    switch (type) {
    case MapType::VirtualEarthRoad: return QStringLiteral("r");
    case MapType::VirtualEarthHybrid: return QStringLiteral("h");
    case MapType::VirtualEarthAerial: return QStringLiteral("a");
    default: return {};
    }
}

// Latitude of the edge number k of the rows (degrees); 0 where it is not a number.
double EdgeLatitude(double k, int zoom)
{
    // With n = 2^zoom this equals 2*pi - 4*pi*k/n, the inverse of TileRowOf. At zoom 1, k = 0
    // leads to about 85.05 degrees, k = 1 to the equator and k = 2 to about -85.05.
    const double v = 2.0 * kPi - k1024Pi / (TilesAcross(zoom) * 256.0) * k;
    const double e = std::exp(v);
    double t = 0;
    if (!TryDivide(e - 1.0, e + 1.0, t))
        return 0;
    const double lat = ArcSin(t) / kDegToRad;
    return std::isfinite(lat) ? lat : 0.0;
}

// A WMS 1.1.1 GetMap: STYLES is required even when empty (the layers' own styles);
// the box is west,south,east,north in EPSG:4326, as 1.1.x orders it.
const QString kWmsHead = QStringLiteral(
    "/wms-bin/wms.cgi?VERSION=1.1.1&REQUEST=GetMap&SRS=EPSG:4326&WIDTH=256&HEIGHT=256");
const QString kWmsStyles = QStringLiteral("&STYLES=");
const QString kWmsTail = QStringLiteral("&BGCOLOR=0xFFFFFF&TRANSPARENT=FALSE&QUALITY=HIGH");
const QString kVectorLayers = QStringLiteral(
    "&LAYERS=VEGETATION_2:BNDT_50K/NTDB_50K,ETENDUE_D_EAU_2:BNDT_50K/NTDB_50K,"
    "TERRE_HUMIDE_2:BNDT_50K/NTDB_50K,AGGLOMERATION_2:BNDT_50K/NTDB_50K,"
    "COURBE_DE_NIVEAU_1:BNDT_50K/NTDB_50K,COURS_D_EAU_1:BNDT_50K/NTDB_50K,"
    "ROUTE_ACCES_LIMIT_1:BNDT_50K/NTDB_50K,ROUTE_1:BNDT_50K/NTDB_50K,"
    "TRAVERSE_1:BNDT_50K/NTDB_50K,CHEMIN_DE_FER_1:BNDT_50K/NTDB_50K,"
    "LIGN_TRANSMISSION_1:BNDT_50K/NTDB_50K");

QString Num(qint64 v) { return QString::number(v); }

QString WithoutTrailingSlashes(QString folder)
{
    // The size test keeps a lone slash, so a root folder does not turn into an empty path.
    while (folder.size() > 1 && (folder.endsWith('/') || folder.endsWith('\\')))
        folder.chop(1);
    return folder;
}

}  // namespace

bool IsWebMapType(int type)
{
    switch (type) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 9: case 15: case 16: case 17:
        return true;
    default:
        return false;
    }
}

// Takes the plain minimum and maximum, so longitudes must run on across the date line: 179 and 181
// give a narrow extent, 179 and -179 nearly the whole globe.
TileExtent ExtentOfCorners(const float lat[4], const float lon[4])
{
    TileExtent e;
    e.north = std::min(kLatLimit, *std::max_element(lat, lat + 4));
    e.south = std::max(-kLatLimit, *std::min_element(lat, lat + 4));
    e.west = *std::min_element(lon, lon + 4);
    e.east = *std::max_element(lon, lon + 4);
    return e;
}

// Rows count southward from 0 at about 85.05 degrees north; the equator at zoom 1 gives row 1. The
// result is not limited to the grid, so latitudes nearer the north pole give negative rows. On
// failure the output is left untouched.
bool TileRowOf(float lat, int zoom, qint32& row)
{
    const double s = std::sin(double(lat) * kDegToRad);
    double q = 0;
    if (!TryDivide(1.0 + s, 1.0 - s, q) || q <= 0)
        return false;
    const double y = std::floor(TilesAcross(zoom) * 256.0 * (2.0 * kPi - std::log(q)) / 1024.0 / kPi);
    if (!std::isfinite(y) || std::fabs(y) > 2147483647.0)
        return false;
    row = qint32(y);
    return true;
}

bool TileColumnOf(float lon, int zoom, qint32& col)
{
    // Longitude 180 yields 2^zoom, one past the last column, and larger values go further;
    // WrapTileColumn folds them back.
    const double x = std::floor((double(lon) + 180.0) / 360.0 * TilesAcross(zoom));
    if (!std::isfinite(x) || std::fabs(x) > 2147483647.0)
        return false;
    col = qint32(x);
    return true;
}

// North supplies the first row because rows grow southward. The output is written only once all
// four conversions succeed, so a caller never sees a half-filled range.
bool TileRangeOf(const TileExtent& e, int zoom, TileRange& range)
{
    TileRange r;
    if (!TileRowOf(e.north, zoom, r.rowFirst) || !TileRowOf(e.south, zoom, r.rowLast) ||
        !TileColumnOf(e.west, zoom, r.colFirst) || !TileColumnOf(e.east, zoom, r.colLast))
        return false;
    range = r;
    return true;
}

void TileRowEdges(qint32 row, int zoom, float& south, float& span)
{
    south = float(EdgeLatitude(double(row) + 1.0, zoom));
    // Measured from the south edge already rounded to float, so that adding the span back lands on
    // the north edge without a second rounding error.
    span = float(EdgeLatitude(double(row), zoom) - double(south));
}

void TileColumnEdges(qint32 col, int zoom, float& west, float& span)
{
    const double n = TilesAcross(zoom);
    west = float(double(col) / n * 360.0 - 180.0);
    span = float((double(col) + 1.0) / n * 360.0 - 180.0 - double(west));
}

qint32 WrapTileColumn(qint32 col, int zoom)
{
    // The clamp keeps the shift valid and the result within 32 bits. The remainder keeps the sign
    // of the column, hence the correction below: at zoom 2, column -1 becomes 3.
    const qint64 n = qint64(1) << std::clamp(zoom, 0, 30);
    qint64 x = qint64(col) % n;
    if (x < 0)
        x += n;
    return qint32(x);
}

QString TileExtension(int type)
{
    switch (type) {
    case 1: case 6: case 17: return QStringLiteral("png");
    case 2: case 3: case 5: case 9: return QStringLiteral("jpeg");
    case 4: return QStringLiteral("gif");
    case 15: case 16: return QStringLiteral("jpg");
    default: return {};
    }
}

QString TileTypeLabel(int type)
{
    switch (type) {
    case 1: case 2: case 3: return QStringLiteral("VirtualEarth");
    case 4: case 9: return QStringLiteral("Toporama");
    case 5: case 17: return QStringLiteral("GoogleMap");
    case 6: return QStringLiteral("OpenStreetMap");
    case 15: case 16: return QStringLiteral("NationalMap");
    default: return {};
    }
}

QString TileKey(int type, qint32 row, qint32 wrappedCol, int zoom)
{
    if (!IsWebMapType(type))
        return {};
    QString symbols;
    if (UsesRowKey(type)) {
        symbols = Num(row);
    } else {
        const char* const set = UsesQuadLetters(type) ? "qrts" : "0123";
        for (int k = zoom - 1; k >= 0; --k) {
            // The row bit counts two and the column bit one, from the coarsest level down. Zoom 3,
            // row 5 (101), column 2 (010) gives 212, or trt in letters. At zoom 0 no symbol is
            // produced and the key stays empty.
            const int d = 2 * ((row >> k) & 1) + ((wrappedCol >> k) & 1);
            symbols += QLatin1Char(set[d]);
        }
    }
    if (symbols.isEmpty())
        return {};
    return KeyPrefix(type) + symbols + QLatin1Char('.') + TileExtension(type);
}

QString WithScheme(const QString& host)
{
    if (host.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        host.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return host;
    return QStringLiteral("http://") + host;
}

QString WmsNumber(float v)
{
    QString s = QString::number(double(v), 'g', 7).toUpper();
    if (s.startsWith(QLatin1String("0.")))
        s.remove(0, 1);
    else if (s.startsWith(QLatin1String("-0.")))
        s.remove(1, 1);
    return s;
}

QString WmsBox(float west, float south, float westSpan, float southSpan)
{
    return QStringLiteral("&BBOX=") + WmsNumber(west) + ',' + WmsNumber(south) + ',' +
           WmsNumber(float(west + westSpan)) + ',' + WmsNumber(float(south + southSpan));
}

// The leading comma lets the result be appended directly to the vector layer list. Zooms 11 to 13
// take the 250K names, higher zooms the 50K ones, lower zooms none.
QString WmsPlaceNameLayer(int zoom)
{
    if (zoom > 13)
        return QStringLiteral(",TOPONYME_0:BNDT_50K/NTDB_50K");
    if (zoom > 10)
        return QStringLiteral(",TOPONYME_0:BNDT_250K/NTDB_250K");
    return {};
}

QString TileRequest(const TileSpec& t, const TileHosts& hosts)
{
    const qint32 xw = WrapTileColumn(t.col, t.zoom);
    switch (t.type) {
    case 1: case 2: case 3: {
        const QString& tpl = hosts.virtualEarth;
        // A setting that begins with v is taken as a host suffix, and the first two key
        // characters, such as a2 from a212, pick the server. Any other setting is a folder on
        // disk.
        if (tpl.startsWith('v', Qt::CaseInsensitive))
            return QStringLiteral("http://") + t.key.left(2) + QStringLiteral(".ortho.tiles.") + tpl +
                   QStringLiteral("/tiles/") + t.key + QStringLiteral("?g=1");
        const QString folder = WithoutTrailingSlashes(tpl);
        const QString flat = folder + '/' + t.key;
        // A file directly in the folder wins; otherwise the zoom/column path is returned without
        // checking that it exists.
        if (QFileInfo(flat).isFile())
            return flat;
        return folder + '/' + Num(t.zoom) + '/' + Num(xw) + '/' + t.key;
    }
    case 4:
    case 9: {
        float south = 0, dLat = 0, west = 0, dLon = 0;
        TileRowEdges(t.row, t.zoom, south, dLat);
        TileColumnEdges(t.col, t.zoom, west, dLon);
        const QString layers = t.type == 4
                                   ? QStringLiteral("&FORMAT=image/gif") + kVectorLayers + WmsPlaceNameLayer(t.zoom)
                                   : QStringLiteral("&FORMAT=image/jpeg&LAYERS=CANIMAGE:CANIMAGE/CANIMAGE");
        return WithScheme(hosts.wms) + kWmsHead + layers + kWmsStyles + WmsBox(west, south, dLon, dLat) + kWmsTail;
    }
    case 5:
    case 17:
        return QStringLiteral("http://mt") + (t.type == 5 ? QStringLiteral(".") : QStringLiteral("0.")) +
               hosts.google + (t.type == 5 ? QStringLiteral("/vt/lyrs=s&x=") : QStringLiteral("/vt/lyrs=r&x=")) +
               Num(t.col) + QStringLiteral("&y=") + Num(t.row) + QStringLiteral("&z=") + Num(t.zoom);
    case 6:
        return WithScheme(hosts.osm) + '/' + Num(t.zoom) + '/' + Num(xw) + '/' + t.key;
    case 15:
    case 16:
        return WithScheme(hosts.nationalMap) + QStringLiteral("/arcgis/rest/services/") +
               (t.type == 15 ? QStringLiteral("USGSTopo") : QStringLiteral("USGSImageryOnly")) +
               QStringLiteral("/MapServer/tile/") + Num(t.zoom) + '/' + Num(t.row) + '/' + Num(t.col);
    default:
        return {};
    }
}

// The box fields are filled only for the two non-Mercator types; the others are placed from zoom,
// row and column alone. The float additions must match those in WmsBox.
TilePlace TilePlaceOf(int type, qint32 row, qint32 col, int zoom)
{
    TilePlace t;
    t.zoom = zoom;
    t.row = row;
    t.col = col;
    t.mercator = type != MapType::ToporamaVector && type != MapType::ToporamaImage;
    if (!t.mercator) {
        // The box exactly as the request writes it: the server draws that one.
        float south = 0, dLat = 0, west = 0, dLon = 0;
        TileRowEdges(row, zoom, south, dLat);
        TileColumnEdges(col, zoom, west, dLon);
        t.west = WmsNumber(west).toDouble();
        t.south = WmsNumber(south).toDouble();
        t.east = WmsNumber(float(west + dLon)).toDouble();
        t.north = WmsNumber(float(south + dLat)).toDouble();
    }
    return t;
}

double TilePixelX(const TilePlace& t, double lon)
{
    const double u = t.mercator ? (lon + 180.0) / 360.0 * TilesAcross(t.zoom) - double(t.col)
                                : (lon - t.west) / (t.east - t.west);
    // The half-pixel shift puts pixel centres on whole numbers: the west edge maps to -0.5, the
    // first centre to 0 and the east edge to 255.5.
    return u * 256.0 - 0.5;
}

double TilePixelY(const TilePlace& t, double lat)
{
    double v = 0;
    if (t.mercator) {
        // Web-Mercator y from the top of the grid, in tiles: (1 - ln(tan + sec) / pi) / 2 * 2^z.
        const double merc = std::atanh(std::sin(lat * num::kDegToRad));
        v = (1.0 - merc / num::kPi) / 2.0 * TilesAcross(t.zoom) - double(t.row);
    } else {
        // The WMS picture is in plain degrees, so latitude runs linearly from the north edge down.
        v = (t.north - lat) / (t.north - t.south);
    }
    return v * 256.0 - 0.5;
}

QString TileCacheName(const QString& folder, int type, int zoom, qint32 wrappedCol, const QString& key)
{
    if (folder.isEmpty() || key.isEmpty())
        return {};
    QString name = WithoutTrailingSlashes(folder) + '/';
    // Both National Map types use bare row numbers as keys, so separate subfolders keep their
    // tiles from sharing a path.
    if (type == MapType::NationalMapTopo)
        name += QStringLiteral("r/");
    else if (type == MapType::NationalMapImagery)
        name += QStringLiteral("a/");
    return name + Num(zoom) + '/' + Num(wrappedCol) + '/' + key;
}
