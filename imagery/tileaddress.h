// Web map tiles: the map types of the internet sources and the arithmetic that
// turns a picture's extent and a zoom into tiles, and a tile into its edges, its
// cache key, its request and its cache name. Pure functions, no state.
//
// Every service is addressed on one grid: the spherical Web-Mercator grid of
// 2^z x 2^z tiles of 256 x 256 pixels, columns eastward from 180 W, rows southward
// from about 85.05 N. The WMS services are asked for the latitude-longitude box of
// such a tile, so one cache layout serves all types.
#pragma once
#include <QString>
#include <QtGlobal>

// The map types the merge dialog offers (7 and 8 are not built: no server).
namespace MapType {
enum : int {
    VirtualEarthRoad = 1,
    VirtualEarthHybrid = 2,
    VirtualEarthAerial = 3,
    ToporamaVector = 4,       // WMS, GIF
    GoogleAerial = 5,
    OpenStreetMap = 6,
    ToporamaImage = 9,        // WMS, JPEG
    NationalMapTopo = 15,
    NationalMapImagery = 16,
    GoogleRoad = 17,
};
}

// True for the types above.
bool IsWebMapType(int type);

// The extent of a picture from its four corners (degrees): north and south are
// held within +-89.99999.
struct TileExtent {
    float north = 0, south = 0, west = 0, east = 0;
};
TileExtent ExtentOfCorners(const float lat[4], const float lon[4]);

// The tiles of an extent at a zoom: rows top to bottom, columns west to east,
// both inclusive. Rows outside 0..2^z-1 belong to the range but are not tiles.
struct TileRange {
    qint32 rowFirst = 0, rowLast = -1, colFirst = 0, colLast = -1;
    qint64 Count() const
    {
        return qint64(rowLast - rowFirst + 1) * qint64(colLast - colFirst + 1);
    }
};
// False when a corner is not a finite number (no range then).
bool TileRangeOf(const TileExtent& e, int zoom, TileRange& range);
// The row of a latitude and the column of a longitude at a zoom; false when the
// value cannot be a row or column (not finite, or 1 - sin = 0 at the pole).
bool TileRowOf(float lat, int zoom, qint32& row);
bool TileColumnOf(float lon, int zoom, qint32& col);

// The south edge of row i and its latitude span (north - south), degrees.
void TileRowEdges(qint32 row, int zoom, float& south, float& span);
// The west edge of column j (unwrapped) and its longitude span, degrees.
void TileColumnEdges(qint32 col, int zoom, float& west, float& span);
// The column brought into 0..2^z-1.
qint32 WrapTileColumn(qint32 col, int zoom);

// The key of the tile (row, wrapped column): prefix, symbols, "." and extension;
// "" when it has no symbols (a quadkey at zoom 0) or the type is unknown.
QString TileKey(int type, qint32 row, qint32 wrappedCol, int zoom);
// The extension of a type's tiles ("png", "jpeg", "gif", "jpg").
QString TileExtension(int type);
// The label of the keep question ("OpenStreetMap", "VirtualEarth", ...).
QString TileTypeLabel(int type);

// The hosts of the requests. osm, virtualEarth and google come from "Map_Link.txt";
// wms and nationalMap are ours (imagery/tilehosts.h), each overridable by a setting.
struct TileHosts {
    QString osm, virtualEarth, google, wms, nationalMap;
};
// A template that already names its scheme ("http://", "https://") is taken as it
// stands; any other gets "http://" before it.
QString WithScheme(const QString& host);

// The tile whose request is built.
struct TileSpec {
    int type = 0;
    int zoom = 0;
    qint32 row = 0;
    qint32 col = 0;         // unwrapped
    QString key;            // TileKey of the tile
};
// The request of a tile. For the Virtual Earth types with a template not beginning
// with "v", the template is a local folder: the request is folder/key when that
// file exists, else folder/z/xw/key.
QString TileRequest(const TileSpec& tile, const TileHosts& hosts);

// A number of a WMS box: at most 7 significant digits, ".", no 0 before the point.
QString WmsNumber(float v);
// "&BBOX=west,south,east,north" of a tile.
QString WmsBox(float west, float south, float westSpan, float southSpan);
// The place-name layer of the vector WMS at a zoom ("" at zoom 10 and below).
QString WmsPlaceNameLayer(int zoom);

// Where positions fall in the picture a tile's request brings, in pixels of its
// 256 x 256 grid counted from the centre of the north-west pixel (x east, y
// south); a pixel covers the square of half a pixel around its centre. The tile
// servers draw in Web Mercator: columns even in longitude, rows even in Mercator
// y. A WMS answer is the picture of the box the request writes (EPSG:4326), rows
// even in latitude.
struct TilePlace {
    bool mercator = true;
    int zoom = 0;
    qint32 row = 0, col = 0;                            // col unwrapped
    double west = 0, south = 0, east = 0, north = 0;    // the WMS box as written
};
TilePlace TilePlaceOf(int type, qint32 row, qint32 col, int zoom);
double TilePixelX(const TilePlace& tile, double lon);
double TilePixelY(const TilePlace& tile, double lat);

// The cache name of a tile: folder, then "r"/"a" for types 15/16, then zoom,
// wrapped column and key, joined with "/". "" for an empty folder or key.
QString TileCacheName(const QString& folder, int type, int zoom, qint32 wrappedCol,
                      const QString& key);
