// Whole-map elevation extraction: the current ElevationGrid is filled from SRTM
// ".hgt" tiles (local, zipped or downloaded), GTOPO30 ".dem" tiles and DTED cells
// (both resampled by the engine library), and BIL grids (TW tile sets and ".bil"
// trees). Each extractor runs as one long operation and changes only the cells its
// files cover; cells of missing tiles keep their value (the "mapNoData" fill or an
// earlier source row's data).
//
// Tile files and their folders are found without regard to letter case and opened
// under the name they have on disk; the texts of the missing-tile questions use
// the lower-case names.
#pragma once

#include "runtime/unzip.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

// The whole-degree tiles the current map touches: latitudes south..north (held to
// -90..89) and longitudes west..east of their south-west corners. Also sets the
// operation's tile count and clears its counter.
struct MapTileRange {
    int south = 0, north = 0, west = 0, east = 0;
};
MapTileRange BeginMapTileRange();

// ---- SRTM ----

// Fills the grid from the SRTM tiles of the source row's folder (or its "srtm"
// subfolder when that holds files), unpacking "<tile>.hgt.zip" files found there and
// downloading missing tiles by "SRTMinternet" when allowed. match: the row names the
// local SRTM folder (map extraction's rule). False only when the user stopped
// (the Stop command, or Abort in the missing-tile question); a tile that could not
// be had is no stop. A zipped tile of the folder that cannot be unpacked shows its
// message (SrtmUnpackMessage) and counts as missing: a damaged or unreadable
// archive (or a temporary folder that cannot be written) leaves that tile out and
// the run goes on with the next; without the zip library the run ends there, the
// tiles after it unread (endedEarly), as it does when a tile to download finds no
// zip library. SrtmMissing says which archives (notUnpacked, the first, with its
// fault; archivesNotUnpacked, all of them) and which tiles are missing: a caller
// that must not go on without them (the batch job) tests notUnpacked and
// endedEarly, not the answer.
//
// A zipped tile (in the folder or downloaded and not kept) is read straight from
// its archive one tile file at a time: only the members named as the tile's files
// (SrtmTileFileNames), each no larger than a one-second tile, are unpacked, each
// alone into a folder of its own in the temporary folder, read and removed.
// Downloaded tiles that are kept are unpacked the same way into the local folder,
// all of them together no larger than kSrtmKeptTileBytes.
bool ExtractSRTM(const QString& folder, bool match);

// The size of a one-second tile (3601 x 3601 posts): no tile file is larger.
inline constexpr qint64 kSrtmWholeTileBytes = 2LL * 3601 * 3601;
// The most a kept download writes for one tile: a one-second tile and as much
// again for its sub-tiles.
inline constexpr qint64 kSrtmKeptTileBytes = 2 * kSrtmWholeTileBytes;

// The file names of tile name in the order they are read: name.hgt, the third
// sub-tiles nameP11.hgt .. nameP33.hgt, then the ninth ones nameT11.hgt .. nameT99.hgt.
QStringList SrtmTileFileNames(const QString& name);

// The message of a zipped tile that could not be unpacked: "DLL UNZIP32 відсутня"
// for the missing zip library alone; "Архів <zip> пошкоджений." for an archive
// that is no zip or whose tile does not read back whole; otherwise the file that
// could not be read or written, with the system's reason.
QString SrtmUnpackMessage(const QString& zip, const UnzipReport& report);

// What the last ExtractSRTM found nowhere: the names of the tiles (e.g. "N45W074")
// that stayed missing (damaged ones and archives not unpacked among them), the
// folder it searched for them, and how many tiles the map covers (all missing: no
// terrain at all); the first zipped tile that could not be unpacked, and whether
// the zip library was the reason.
struct SrtmMissingReport {
    QStringList tiles;
    QString folder;
    int tilesCovered = 0;
    QString notUnpacked;
    bool zipLibraryMissing = false;
    // Why notUnpacked was not (NoLibrary, Unreadable, Damaged or NotWritten), and the
    // message shown for it.
    UnzipFault unpackFault = UnzipFault::None;
    QString unpackMessage;
    // Every zipped tile of the folder that could not be unpacked, in the order met.
    QStringList archivesNotUnpacked;
    // The run ended before every tile was visited (no zip library), not by a stop.
    bool endedEarly = false;
};
extern SrtmMissingReport SrtmMissing;

// Reads the tile name (e.g. "N45W074") and its third "P" and ninth "T" sub-tiles
// from folder or folder/<first three letters>/, in that order (a later file wins).
// x0, y0: grid column and row (counted from the NORTH) of the tile's west and north
// edges, exact (fractional), so that each cell is read at its own position; cs, rs: 1200-per-degree posts per grid column and row. True when at least
// one file was read; false at once when the user stopped.
bool ReadSrtmTile(const QString& folder, const QString& name, float x0, float y0, float cs, float rs);

// Whether path is a height file of its full size that can be read; a present file
// that is not is added to SrtmDamagedTiles (and read as missing).
bool IsWholeHgtFile(const QString& path);
// The tile files found damaged (short, unreadable, an archive without a whole
// tile) since the list was last emptied; the batch job names them.
extern QStringList SrtmDamagedTiles;

// Resamples one height file into the grid: 1201 posts a side up to 3,000,000 bytes,
// else 3601 (then the steps are tripled whatever the flags; with 1201 posts a ninth
// sub-tile multiplies them by 9, a third one by 3). A file shorter than its full
// size is not read. Posts of -1000 or below are voids: the cell keeps its value.
void ReadHgtIntoGrid(const QString& path, float x0, float y0, float cs, float rs, bool ninth, bool third);

// The built-in server folders of zipped tiles, one of which is chosen at random
// when "SRTMinternetPath" is empty.
extern const std::array<const char*, 4> SrtmMirrorFolders;

// Tile name of a tile whose south-west corner lies at (lat, lon) whole degrees.
QString SrtmTileName(int lat, int lon);

// ---- GTOPO30 and DTED ----

// Fills the grid from the GTOPO30 tiles folder/<name>/<name>.dem. False when stopped.
bool ExtractGTOPO30(const QString& folder);
// Fills the grid from the DTED cells of folder (its "dted" subfolder). False when stopped.
bool ExtractDTED(const QString& folder);

// The DTED base folder of a source row's folder: one trailing separator and then a
// trailing "/dted" (any case) removed, so "D/data", "D/data/" and "D/data/dted" all
// give "D/data".
QString DtedBaseFolder(const QString& folder);

// The engine calls, by default bound to the engine library; tests set stand-ins.
// Paths are handed over as the file system's bytes of the name.
struct ExtractEngineCalls {
    std::function<void(const QString& path, double x, double y, double cs, double rs, int sixty)> GetTopo30;
    // x0, y0: the exact (fractional) grid column and row of the cell's west and south edges.
    std::function<void(const QString& path, int variant, double x0, double y0, float cs, float rs)> GetDted;
};
extern ExtractEngineCalls ExtractEngine;

// ---- BIL and TW ----

// tw: reads the TW tile set under folder (silently passing over missing tiles);
// otherwise every file under folder whose name ends in ".bil". False when stopped.
bool ExtractTW(const QString& folder, bool tw);

// Reads one BIL grid (with its ".hdr" header and optional ".blw" world file) into
// the cells it covers. A grid that cannot be read (no header, a big-endian,
// multi-band or non-BIL header, no placement, an unknown number of bits, a grid
// size that is not a positive whole number or more than the file holds) is passed
// over: the answer is then the message naming the file and why. Empty when the
// grid was read or lies off the map.
QString ReadBilFile(const QString& path);

// The four candidate files of the TW tile whose south-west corner lies at latitude
// i / 20 and longitude j / 20, in the order they are tried (relative to the folder).
QStringList TwTileCandidates(int i, int j);
