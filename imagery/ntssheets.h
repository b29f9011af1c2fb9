// Canadian map sheets (National Topographic System): the name of the sheet that
// holds a position, and the merge of the sheets that cover a picture.
#pragma once
#include <QString>
#include <cstdint>

class PicDoc;

// The sheet holding (lat, lon) at the 1:250,000 level (product 0 or less) or the
// 1:50,000 level (1 topographic, other positive values orthoimage), followed by
// ".gif"; "" outside 40..89 N, 53..142 W (the pieces then keep their values).
// imageFolder, scaleFolder and band are the folder levels of the sheet cache.
QString NtsSheetName(double lat, double lon, int product, QString& imageFolder, QString& scaleFolder,
                     QString& band);

// Fills target (Pictype 0..2; others: nothing happens) with the sheets that cover
// it, row by row from the south: product 0 the 1:250,000 sheets of the cache, 1
// the 1:50,000 topographic sheets, 2 the 1:50,000 orthoimages, each from the
// sheet cache (ToporamaPath, ToporamaSave; an empty folder means no cache) or
// downloaded from the map-sheet archive. Then the sheet index grid when
// SheetIndexGrid is set, and the question for "Toporama".
void FetchNtsMaps(int16_t mode, int16_t product, PicDoc* target);
// The source positions (x, y from the top left, pixels) of target's corners 1..4 in
// the picture (w x h) of the sheet whose south-west corner is (lat, lon): through
// its geographic corners, or with transverseMercator through the bounding rectangle
// of its corners in the transverse Mercator zone of its middle longitude (on the
// ellipsoid of CoordinateGrid). False for a zero span or a position that does not
// project.
bool NtsSheetCorners(const PicDoc& target, bool transverseMercator, float lat, float lon, float latStep,
                     float lonStep, int w, int h, float x[4], float y[4]);
// The address of a sheet's archive for a name of NtsSheetName ("" for product 0).
QString NtsArchiveAddress(const QString& name, int product);
