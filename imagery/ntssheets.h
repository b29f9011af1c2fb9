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
