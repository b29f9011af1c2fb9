// Overlays drawn over georeferenced pictures: city and label files, object
// (track and label) files from the object folders, and vector text files.
#pragma once
#include "platform/hookslot.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class PicDoc;
class PictureBox;

// The word that opens the label file header ("Orvanta Labels"): a city or label
// file whose first field begins with its first five letters (any case) holds
// east-positive longitudes; any other file west-positive ones.
inline constexpr const char* kLabelFileHeader = "Orvanta Labels";

// Draws the entries of a city or label file on window's Picture1: a cross in the
// entry's colour (not for position code 4), the text placed by the position code
// and an optional box behind it. A name beginning with "cities" (any case) is the
// city file, taken from the program folder (fileName receives the full path) and
// its sixth field ignored; other names are used as given. commitAfter non-zero
// makes the drawing lasting afterwards.
void DrawCities(PicDoc* window, std::int16_t commitAfter, QString& fileName);

// Draws every object file matching pattern (wildcards, any case): from the
// program's "object" folder, the objects folder ObjectDrive and the per-degree
// cell folders the picture covers; a pattern with a folder draws the first match
// of that folder only (pattern is left holding the name part). ".dat" files are
// label files (DrawCities), others track files, drawn as filled areas when filled
// and as lines otherwise (showPoints marks their points). Draws nothing while
// RunLevel is 0 or below.
void DrawObjectFiles(PicDoc* window, QString& pattern, bool filled, std::int16_t showPoints);

// The folders DrawObjectFiles searches for a pattern without a folder, in order,
// each ending in "/": programFolder/object/, the objects folder, then the cell
// folders root/object/<E|W>ddd/<N|S>dd/ west to east (outer) and south to north
// (inner) over the whole degrees the corner longitudes and latitudes span. The
// root is the objects folder without a trailing "/object". A drive letter of old
// settings ("C", "C:") gives no objects folder and the program folder as root.
QStringList ObjectSearchFolders(const QString& programFolder, const QString& objectDrive, const float lons[4],
                                const float lats[4]);
// True when the objects folder setting is such a drive letter of old settings.
bool ObjectDriveNamesNoFolder(const QString& objectDrive);
// The cell folder name parts of a whole-degree longitude and latitude ("W074", "N45").
QString CellLongitudeName(int lon);
QString CellLatitudeName(int lat);

// The message of an object file point that is not a number on the earth (|lat| above
// 90, |lon| above 360, not finite): the file and the line; the point is left out.
// Said once per file, for its first such line.
QString ObjectPointRefusedText(const QString& path, long line);

// Draws one track file (OziExplorer track text) on box: lines, or filled areas
// when filled. The file name's third character "m" (any case) draws with the mask
// mode. Answers false when the file was skipped or ended by an error.
bool DrawTrackFile(PicDoc* window, const QString& path, bool filled, std::int16_t showPoints);

// Draws a vector text file on window as a long operation of its own and ends with
// the keep question ("objects"). window becomes SourcePicture.
void DrawVectorFile(PicDoc* window, const QString& fileName);

// Tests: told the full path of every object file DrawObjectFiles draws.
inline Hook<void(const QString& path)> ObjectFileDrawnHook{"ObjectFileDrawnHook", HookNeed::TestSeam};
