// The merge of web map tiles and WMS pictures into a georeferenced picture: the
// tiles of one map type at one zoom cover the picture, each taken from its
// service's cache folder or fetched, warped into the picture's pixels and shown
// row by row (imagery/tileaddress.h has the addressing).
#pragma once
#include <QSize>
#include <QString>
#include <cstdint>

class PicDoc;

// The status caption while something is fetched: "Отримати з Інтернету... ".
QString GetFromInternetCaption();

// Covers target (Pictype 0..2; others: nothing happens) with the tiles of mapType
// (MapType) at zoom, combined by mode (WarpMode) with MergeContrast and
// MergeBrightness, then asks whether they stay under the type's label.
void MergeWebTiles(int16_t mode, int mapType, PicDoc* target, int zoom);

// A run's temporary file with the extension, reserved exclusively in the private
// temporary folder; "" when none could be made.
QString ReserveRunTempFile(const QString& ext);
// The start of a merge from the internet: the target becomes the current picture
// and takes the focus, its drawing area takes no input until the returned guard
// goes, and its cursor and selection marks are hidden.
struct TargetInputGuard {
    PicDoc* doc = nullptr;
    ~TargetInputGuard();
};
void PrepareMergeTarget(PicDoc* target, TargetInputGuard& guard);

// Whether a tile's picture, of the size its header claims, is drawn: at most the
// 256 x 256 pixels every request asks for. A larger one (or one whose size cannot
// be read) is refused before it is decoded, left out like a missing tile, and
// the run says so once: BadTileText on the status line; its end names it again
// with every tile it could not read.
bool TileSizeAccepted(QSize claimed);
QString BadTileText(const QString& key, QSize claimed);
// The same refusal as the run's end names it among the tiles it could not read.
QString BadTileReason(QSize claimed);

// The cache folder and save mode (0 fetch, do not keep; 1 fetch and keep; 2 cache
// only) of a map type's service.
QString TileCacheFolder(int mapType);
int TileSaveMode(int mapType);
// Whether a fetched tile of bytes bytes is kept in the cache (the download's
// first block decides the PNG and JPEG kinds).
bool KeepFetchedTile(int mapType, qint64 bytes, bool png, bool jpeg);
