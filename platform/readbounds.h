// The most bytes each reader of a file the user names takes: what its format
// can hold. A file past its bound is refused with its name and size before it
// is read (ReadPlainFileBounded, platform/plainfile.h). One table, so that the
// bounds are seen side by side.
#pragma once
#include <QtGlobal>

namespace readbound {
inline constexpr qint64 kKiB = qint64(1) << 10;
inline constexpr qint64 kMiB = qint64(1) << 20;
inline constexpr qint64 kGiB = qint64(1) << 30;

// The project file: the largest project memory holds, with its picture list.
// Counts that declare larger tables are weighed first and refused by memory
// (the format can declare about 11 GB); a file past this is refused by its size.
inline constexpr qint64 kProjectFile = 2 * kGiB;
// One file of a CSV project set, or a member it includes ($Include): the net
// matrices of the largest model as text.
inline constexpr qint64 kCsvSetFile = 1 * kGiB;
// Station lists: text (TXT, DAT) and KML (a hundred thousand stations with notes).
inline constexpr qint64 kStationList = 64 * kMiB;
inline constexpr qint64 kStationKml = 256 * kMiB;
// The radio systems library: one line a system.
inline constexpr qint64 kRadioSystems = 16 * kMiB;
// The settings file (and any ini-style settings read at start-up).
inline constexpr qint64 kSettings = 4 * kMiB;
// A job file: one command a line.
inline constexpr qint64 kJobFile = 4 * kMiB;
// Object files (PLT, KML).
inline constexpr qint64 kObjectFile = 256 * kMiB;
// Route logs and GPS logs (a track point a line, days of them).
inline constexpr qint64 kRouteLog = 256 * kMiB;
// A colour scale: a few hundred lines of levels and colours.
inline constexpr qint64 kColourScale = 1 * kMiB;
// An antenna pattern: 360 + 360 gains and a header; read no further than this
// (a longer file gives what its first lines hold).
inline constexpr qint64 kAntennaPattern = 1 * kMiB;
// A city list: a line a place (name, country, position), every town of a continent.
inline constexpr qint64 kCityList = 64 * kMiB;
// A coverage settings file (.cov): a few dozen lines of names and numbers.
inline constexpr qint64 kCoverageFile = 1 * kMiB;
// A picture's companion (.dat: corners and projection).
inline constexpr qint64 kCompanion = 64 * kKiB;
// The header of an elevation tile (.hdr, .blw).
inline constexpr qint64 kTileHeader = 64 * kKiB;
// An SRTM tile: 3601 x 3601 heights of 2 bytes (one arc-second), the largest it comes in.
inline constexpr qint64 kSrtmTile = qint64(3601) * 3601 * 2;
}  // namespace readbound
