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
// Logs read a line at a time are of any length (PlainLineFile): their bound is
// that of a line. A route log's line (a track point, an NMEA sentence, a plain
// position with its notes), a GPS log's (a logged sentence is a few dozen
// bytes), a path profile's (a name, a number or a row of the profile).
inline constexpr qint64 kRouteLogLine = 4 * kKiB;
inline constexpr qint64 kGpsLogLine = 4 * kKiB;
inline constexpr qint64 kPathProfileLine = 1 * kMiB;
// The most of an overlong line passed over to find its end: a file with a line
// that runs on past this holds no lines, and its reading ends there.
inline constexpr qint64 kLineRunOn = 16 * kMiB;
// The combined coverage data file: a row of about 40 bytes for every cell of the
// largest picture (2^29 pixels, a 32-bit picture of 2 GiB, cells of one pixel),
// after the stations. Read a row at a time; a row is short, a station's line holds
// its name.
inline constexpr qint64 kCoverageData = (qint64(1) << 29) * 40 + 64 * kMiB;
inline constexpr qint64 kCoverageDataLine = 4 * kKiB;
// The clutter table: fifteen lines of a height and a density, and the model's line.
inline constexpr qint64 kClutterTable = 64 * kKiB;
// The updater's version page and an archive's digest, as the site may send them.
inline constexpr qint64 kUpdateSiteText = 1 * kMiB;
// An ADRG chart's header files (.THF, .GEN): a 999 x 999 tile map is 5 MB.
inline constexpr qint64 kAdrgHeader = 16 * kMiB;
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
