// The map properties window's logic: the working map record, the preview of the
// map it describes (corners and resolution), the SRTM folder question and the map
// extraction that turns the working record and the five source rows into the
// current map, its statistics and its picture.
//
// Nothing here shows a window: the steps that belong to windows or to subsystems
// above the terrain data (hiding and unloading the window, the question, the
// picture, the units, the merge window, ...) come in through MapExtractionSteps.
#pragma once

#include "terrain/mapmodel.h"
#include "terrain/settings_vars.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// The working map record of the map properties window, one record of the type of
// MapRecord in its field order: DialogLatLon is (lon, lat), DialogMapSize is size,
// DrawParams are the fields from Mapmode on. The window copies MapRecord into it
// when it loads; the coordinate entry dialog and the city picker write its centre.
extern MapRecordType DialogMapRecord;
// The preview corners of the working record (the shape of MapCorners).
extern MapCornersType DialogCorners;

// Option bits of the record's adjust byte.
inline constexpr uint8_t kMapOptionAdjustUnits = 1;
inline constexpr uint8_t kMapOptionMerge = 2;
inline constexpr uint8_t kMapOptionGrey = 4;

// Bounds of the window's input boxes.
struct MapInputBounds {
    double lower, upper;
};
inline constexpr MapInputBounds kBoundsLon{-180, 179.99999};
inline constexpr MapInputBounds kBoundsLat{-89, 89};
inline constexpr MapInputBounds kBoundsWidth{10, 12000};
inline constexpr MapInputBounds kBoundsHeight{10, 9000};
inline constexpr MapInputBounds kBoundsSize{0.5, 19900};
inline constexpr MapInputBounds kBoundsNoData{-32768, 32767};

// Beyond this many pixels or kilometres the window warns.
inline constexpr int kMapWarnPixels = 2000;
inline constexpr double kMapWarnKm = 2000;

// The texts of the window's preview.
struct MapPreview {
    QString widthKm;     // Text5, "0.00"
    bool warning = false;   // Label14 shown
    QString centreFine;  // Label1: tenth-of-second latitude, a blank, longitude
    QString locator;     // Label2
    QString corners;     // Label10: the four corner blocks and the resolution
};

// updatesize without the window: raises record.size to 0.5 km when below, puts the
// corners of a width x height pixel map of the record into corners and answers the
// preview texts. Corners: north-south span size / 6367 as degrees, east-west span
// that over height times width over cos(latitude), in 64-bit arithmetic. Numbers
// carry the locale's decimal separator; the corner and centre texts are the
// coordinate writers' own.
MapPreview ComputeMapPreview(MapRecordType& record, int width, int height, MapCornersType& corners,
                             const QLocale& locale = QLocale());

// The window caption: "Властивості ../" and the file-name part of mapFileName,
// which becomes "Нова карта" when empty.
QString MapPropertiesCaption(QString& mapFileName);

// The option byte from the three check boxes (bits 1, 2 and 4).
uint8_t MapOptionByte(bool adjustUnits, bool merge, bool grey);

// The SRTM folder check of an extraction. match: a row names the local SRTM folder
// (folder parts compared without case), or the local folder is empty while missing
// tiles are downloaded without keeping them. ask: the question is due (a SRTM row,
// download mode other than 2, no match); text is its text.
struct SrtmFolderCheck {
    bool match = false;
    bool ask = false;
    QString text;
};
// Folders are compared as the folders the tiles are read from and kept in: a folder
// typed or picked without its closing separator is still that folder, not its parent.
// menuCaption and itemCaption name where the local folder is set (the Options menu
// and its internet item); a leading "&" is dropped and the rest trimmed.
SrtmFolderCheck CheckSrtmFolders(const std::array<ElevationSourceRow, 5>& rows, const QString& localPath,
                                 int16_t downloadMode, const QString& menuCaption, const QString& itemCaption);

// A unit as the extraction sees it (position, elevation, locked value).
struct MapExtractionUnit {
    float lon = 0, lat = 0, elevation = 0;
    uint8_t locked = 0;
};

// The new elevation of a unit on a map cell of elevation e: e for a unit at exactly
// 0 on a cell below 0, otherwise the larger of the two.
float AdjustedUnitElevation(float unitElevation, float e);

// What the drawing of an extracted map left on screen.
enum class ExtractedMapShown {
    Whole,    // drawn to its end
    Partly,   // stopped or refused, the new map in its window (its picture as far as drawn)
    Not,      // stopped or refused before: the window still shows the picture it had
};

// What the extraction asks of the window and of the subsystems above the terrain
// data. Unset entries are skipped (askSrtm unset: the message box, style 49;
// loadLandCover unset: LoadLandCover).
struct MapExtractionSteps {
    std::function<void()> hideWindow;
    std::function<void()> unloadWindow;
    std::function<int(const QString& text)> askSrtm;   // answers the button (1 OK)
    std::function<void(int page)> openInternetOptions; // page 2: SRTM
    QString optionsMenuCaption = QStringLiteral("&Параметри");
    QString internetItemCaption = QStringLiteral("&Інтернет");
    // Units: the upper bound of the unit array (units 1..upper) and access.
    std::function<int()> unitUpper;
    std::function<MapExtractionUnit(int)> unit;
    std::function<void(int, float)> setUnitElevation;
    std::function<void()> loadPalette;
    // What the picture windows show (the stations' marks, labels and icons, the
    // cursor cross, the other lines and overlays), taken before the extraction's
    // frame clears it. endPictureViews(true) gives it back when the map before
    // comes back (a stop, a refusal or a failure before the new picture), false
    // lets it go: an extraction run to its end leaves the overlays cleared.
    std::function<void()> keepPictureViews;
    std::function<void(bool putBack)> endPictureViews;
    // Draws the map into the picture window of that name (the open one whose caption
    // names the same file, else a new one), and tells what it left on screen.
    std::function<ExtractedMapShown(const QString& pictureName)> drawPicture;
    std::function<void()> openMerge;
    std::function<void()> greyscale;
    std::function<bool()> loadLandCover;
    std::function<bool()> autoRedraw;   // the View menu's automatic redraw is ticked
    std::function<void()> drawNetworks;
    std::function<void()> updateHistory;
};

// What the window hands to the extraction.
struct MapExtractionRequest {
    MapRecordType record;                        // the working record
    int width = 400, height = 400;               // pixels
    std::array<ElevationSourceRow, 5> rows;      // type and folder as typed
    uint8_t option = 0;                          // Check1 + 2 Check3 + 4 Check4
    bool ignoreMissing = false;                  // Check2
    int16_t noData = 0;                          // Text8
};

// What the user typed for an extraction that the SRTM question cancelled: the
// centre, size, drawing options and pixel counts. The current map stays as it
// was, and the map properties window shows these values when it opens next (then
// they are dropped), so that nothing typed is lost while the internet options are
// set.
struct MapDraft {
    MapRecordType record;
    int width = 0, height = 0;
};
extern std::optional<MapDraft> PendingMapDraft;

enum class MapExtractionOutcome {
    NothingToDo,   // no row chosen; the window stays open
    Cancelled,     // the SRTM question was cancelled
    Failed,        // the grid fill or an extractor answered false: the previous map is back
    NoMemory,      // the grid of the typed size cannot be had: said so, the map untouched
    // Стій (or a refusal) in the statistics, the drawing or a step after it: no
    // later step ran and the status says the stop (or the refusal's reason).
    // Where the picture still shows the map before (the statistics, or a
    // drawing stopped before its picture), that map is back, with the stations'
    // elevations and what the pictures showed over it; else the new map stays
    // with its picture as far as drawn.
    Stopped,
    Done,
};

// The map extraction (the Extract button): see the order of its steps in the
// implementation. Folders are used and stored as typed (trimmed).
MapExtractionOutcome MapExtraction(const MapExtractionRequest& request, const MapExtractionSteps& steps);

// The picture name of the drawn map: MapFileName without its last three
// characters (its extension's letters), followed by the setting "PicExt" (default
// "bmp"); a name without an extension (a map never saved, "Нова карта") keeps
// itself whole and takes the picture extension with its point.
QString MapPictureName();

// Whether a window caption names the picture: their file-name parts are equal
// without regard to case.
bool CaptionNamesPicture(const QString& caption, const QString& pictureName);
