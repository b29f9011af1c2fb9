// Saving a picture window: the picture in the format its extension names, its
// signal layer, and the side files that carry its georeference:
//   base + "dat"  the companion (kind, corners, source, drawing or 3-D values),
//   base + "inf"  corner information text (elevation map pictures),
//   base + "geo"  tie points (elevation map pictures),
//   base + "kml"  ground overlay (north-up pictures),
//   base + "tag"  GeoTIFF description, and <base without point>_geo.tif made from
//                 it by the outside tool geotifcp (north-up TIFF pictures),
//   base + "sig"  the signal layer.
// The base is the saved path without its extension, keeping the point.
//
// The side-file texts are built here without widgets (savepicture.cpp): code page
// 1251 and CR LF (LF for the GeoTIFF description), the KML in UTF-8 with a byte-order mark, "." as the decimal
// point whatever the locale. SavePicture itself is in savepicture_run.cpp.
#pragma once
#include "platform/hookslot.h"

#include "picture/picvalues.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class PicDoc;

// ---- number forms ----

// A 4-byte float in plain decimal with at most 7 significant digits, no exponent,
// "-" when negative (-73.61f gives "-73.61").
QString WrittenFloat(float value);
// The same, with one blank in front when not negative.
QString SignedBlankFloat(float value);

// ---- names ----

// The path without its extension (see PictureFileExtension), keeping the point.
QString SideFileBase(const QString& path);
// Whether the path's file name ends in an extension as the side files take it
// (".png", ".tiff"); without one they would take a part of the name ("noext"
// would give "ndat").
bool PathHasExtension(const QString& path);
// The refusal of a name without an extension: the path and why (Ukrainian).
QString NoExtensionText(const QString& path);
// "<path> зображення не розпізнається": no picture format has that extension.
QString PictureNotRecognisedText(const QString& path);
// Why no picture can be written under path, by its name alone: no extension
// (NoExtensionText), or one that names no picture format, "dat" too
// (PictureNotRecognisedText). Empty when the name will do.
QString PictureNameFault(const QString& path);
// Whether a save dialog asks before replacing the chosen file: whenever a picture file
// of that name exists (looked at on a worker: ChosenFileIsThere). A companion-only save (a ".dat" chosen) is asked about by the
// picture writer itself, which asks before it replaces an existing companion.
bool SaveDialogAsksForPicture(const QString& chosen);
// The GeoTIFF copy: the base without its point + "_geo.tif".
QString GeoTiffCopyPath(const QString& path);
// All four corner pairs within 0.0001 degree: |lat1-lat2|, |lat3-lat4|,
// |lon1-lon4|, |lon2-lon3|.
bool IsNorthUp(const PicValues& v);

// ---- side-file texts ----

// The companion: 6 lines, 19 for an elevation map (kind 1), 18 for a 3-D picture (kind 3).
QByteArray CompanionDatBytes(const PicValues& v);
// Corner information: north-west and south-east corners, and the title line
// AppTitle + " - " + fileName cut to min(30, length - 4) characters.
QByteArray CornerInfoBytes(const PicValues& v, const QString& fileName);
// One corner of the corner information text ("45.30.60N, 073.30.00W").
QString CornerInfoLine(float lat, float lon);
// Tie points: the file name twice, corner 1 at (0, 0) and corner 3 at
// (innerWidth - 1, innerHeight - 1).
QByteArray TiePointBytes(const PicValues& v, const QString& fileName, int innerWidth, int innerHeight);
// The KML ground overlay naming fileName, in UTF-8 with a byte-order mark. Its box
// is the picture's outer edges: the corners (the corner pixels' centres) widened
// by half a pixel of the outerWidth x outerHeight picture on each side.
QByteArray GroundOverlayKmlBytes(const PicValues& v, const QString& fileName, int outerWidth, int outerHeight);
// The GeoTIFF description: tie point at corner 1, pixel sizes from the outer size.
// Lines end with LF alone, the form the GeoTIFF tool reads here.
QByteArray GeoTiffTagBytes(const PicValues& v, int outerWidth, int outerHeight);

// ---- saving ----

// Saves window to path. quiet (batch and coverage saves): no options dialog, no
// overwrite question, caption and filename unchanged, the picture taken as the
// drawing area shows it. A path ending in "dat" rewrites only the side files.
// Success shows "<name> було збережено" in the status bar; failures are asked
// about or reported in a message box. A name without an extension is refused
// (NoExtensionText) before anything is written. The picture is written first:
// in a quiet save, a picture that is not written (an extension of no picture
// format, no image library) ends the save with its reason, and neither the
// signal layer nor a side file is written for it; a save with questions asks
// whether the side files are still wanted. True when the picture (or, for "dat",
// the side files) and every side file it writes reached the disk. The question
// about an existing companion comes after the picture and its signal layer are
// written: No keeps the old side files and answers whether the picture was written.
// A quiet save waits for the GeoTIFF tool (RunGeoTiffTool) and fails when it makes
// no copy; a save with questions starts it and goes on (StartGeoTiffTool). On
// failure *failure (when given) holds the message shown.
bool SavePicture(PicDoc* window, const QString& path, bool quiet, QString* failure = nullptr);

// The message of a GeoTIFF copy not made: "Не вдалося створити копію GeoTIFF
// <copy>", a line break and the reason.
QString GeoTiffCopyFailedText(const QString& copyPath, const QString& reason);

// The GeoTIFF tool as an absolute path, or "" when none: "geotifcp" in the
// program folder, else the system's found on the absolute entries of PATH.
QString FindGeoTiffTool();
// Where SavePicture looks the tool up; tests replace it. Unset: FindGeoTiffTool.
inline Hook<QString()> GeoTiffToolLookup{"GeoTiffToolLookup", HookNeed::TestSeam};

// Shows the PNG options before a PNG, GIF or TIFF is saved with questions; the
// window layer binds it (picture/ui/png_dialog.h). Unset: no options asked.
inline Hook<void()> ShowPngOptionsHook{"ShowPngOptionsHook"};
