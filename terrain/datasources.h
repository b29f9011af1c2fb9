// The data parameters window's logic: what it shows when it opens, what OK stores,
// the rows of the clutter table and its Defaults, Load and Save.
#pragma once

#include "terrain/landcover.h"
#include "terrain/settings_vars.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// The page of the window chosen last (0 elevation data, 1 land cover); kept while
// the program runs.
inline int16_t DataDialogPage = 0;

// Bounds of the window's boxes and of the clutter values OK takes.
inline constexpr double kDataNoDataLower = -32768, kDataNoDataUpper = 32767;
inline constexpr double kDataPointsLower = 50, kDataPointsUpper = 2000;
inline constexpr double kClutterHeightMax = 200;     // m
inline constexpr double kClutterDensityMax = 1000;   // %

// What the window shows when it opens (and what OK takes back).
struct DataDialogValues {
    int16_t srtmUse = 0;                       // 0 map in memory, 1 files, 2 files strict
    std::array<ElevationSourceRow, 5> rows;    // as the settings hold them
    int16_t noData = 0;
    int32_t points = 2001;                     // MaxPflPts + 1
    bool landCoverMode = true;                 // Check2
    bool iconShown = true;                     // Check3
    bool imgChosen = false;                    // Option2(1)
    QString lcvPattern;                        // folder + "*.lcv"
    QString imgPath;
    QString landCoverText;                     // Text24: the chosen one of the two
};

// Loading the window: reads the source rows from "DRV<i>" (default "C") and
// "DATASOURCE<i>" (default 0, held to 0..5) into ElevationSources and the answer,
// and takes the other values from the program's state and the settings
// "LandcoverLCV" / "LandcoverIMG".
DataDialogValues ReadDataDialogValues();

// The texts of one clutter row's boxes, height (m) and density (%).
struct ClutterRowText {
    QString height, density;
};

// OK, in this order: stores SRTMuse (0 without elevationsFromFiles, else 2 when
// strict, else 1), the icon switch, (with elevationsFromFiles) the no-data height
// and the rows with their folders as typed (trimmed), the number of points less
// one, both land-cover choices, the land-cover file and switch, and the clutter
// table file's name; takes the clutter rows (ApplyClutterRows) and rebuilds the
// class names and colours. LandCoverMode is set but its setting is left to the
// closing of the program.
void ApplyDataDialog(const DataDialogValues& v, bool elevationsFromFiles, bool strict,
                     const std::vector<ClutterRowText>& clutterRows);

// One row of the clutter table as the window shows it.
struct ClutterRowView {
    int cls = 0;
    QString caption;        // " 00   " + class name
    uint32_t colour = 0;    // background, RGB red in the low byte
    bool whiteText = false; // every component at most 160
    QString height;         // m, one decimal at most
    QString density;        // %, whole
    bool enabled = true;    // row 0 (water) is not edited
};
// The rows of the named classes from LandCoverClassTables (updatelh).
std::vector<ClutterRowView> ClutterRows();
// Label4: "M=..", "K=0.000", "X=..", "Y=.." on four lines when M is at least 1.
QString ClutterModelText();

// Defaults: the rows of the built-in values; the tables in use are put back, but
// the clutter model values M, K, X and Y stay 0.
std::vector<ClutterRowView> DefaultClutterRows();

// Load: takes path as LandHeightFile and reloads the tables from it. False (nothing
// changed) for an empty path, or a file that is not read (missing, no plain file,
// past a table's bound, refused), empty or binary: why then takes the file's name
// and the cause, in words.
bool LoadClutterTable(const QString& path, QString* why = nullptr);

// Save: writes the file (a box that is no number gives 0); on success LandHeightFile := path. On failure shows
// "Не вдається зберегти " and the path (style 48) and changes nothing.
bool SaveClutterTable(const QString& path, const std::vector<ClutterRowText>& rows);

// OK, step 7: each row's height held to 0..200 m and density to 0..1000 % (made
// whole, then a fraction) go into the tables; a box that is no number leaves its
// value. rows[i] is class i.
void ApplyClutterRows(const std::vector<ClutterRowText>& rows);

// A box's text as a number ("," read as "."); false when it is no number.
bool BoxNumber(const QString& text, double& value);
