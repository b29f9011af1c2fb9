// Pure decisions of the program's start: which file the command line names, the two
// optional override files, the default signal palette, the cursor read-out bits and
// the main window's stored placement. No windows here; start-up applies the results.
#pragma once
#include <QRgb>
#include <QString>
#include <array>

namespace startup {

// The leading numeric part of a text with "." as decimal point (blanks before it are
// skipped, an exponent is honoured); a text without one reads as 0.
double LeadingNumber(const QString& text);

// What the command line (or, without one, the last project) asks start-up to open.
struct CommandLineChoice {
    enum Kind { Nothing, Project, Job, Picture };
    Kind kind = Nothing;
    QString file;          // quotes removed and trimmed, case kept
    bool dropLastProject;  // the command line named a file: the remembered project is not used
};
// argText is the whole argument text, unchanged; lastProject the remembered project name.
CommandLineChoice ChooseCommandLineFile(const QString& argText, const QString& lastProject);

// First line of the elevation-threshold override file; 0 when missing, empty or not a number.
float ReadFixElevThreshold(const QString& path);

// Tile hosts from the map-link override file.
struct MapLinkHosts {
    QString osm;
    QString virtualEarth;
    QString google;
};
// The tile host used when the file does not give a usable one.
inline constexpr const char* BuiltInOsmTileHost = "tile.openstreetmap.org";
// A missing file gives the built-in OpenStreetMap host and no other host.
MapLinkHosts ReadMapLinkFile(const QString& path);

// The default 12-colour signal-level palette (white, blue through green to red, rose).
std::array<QRgb, 12> DefaultLevelPalette();

// A stored cursor read-out value without the 0x20 bit gains the elevation and land-cover bits.
int AdjustCoordinateFormat(int stored);

// The main window's stored placement in twips and the screen size in twips.
struct Placement {
    int left = 1000, top = 1000, width = 6500, height = 6500;
    int childState = 0;  // 0 normal, 2 maximised
};
Placement ChoosePlacement(double left, double top, double width, double height,
                          double screenWidthTwips, double screenHeightTwips);

// The installation identifier made when the stored one is empty.
QString MakeAppId(const QString& volumeSerialHex, bool underWine);

}  // namespace startup

// "LangueIndex" of the registry store, shared by the three programs (read, never
// written, except by the main program's language switch): the number at the head of
// its text, 1 when the value is absent, 0 when it does not fit a 16-bit index.
int ReadLangueIndex();
