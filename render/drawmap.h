// Drawing the current elevation map into a picture window through the engine's
// map drawing export, and the overlays of a new map picture.
#pragma once

#include "engine/fastdraw.h"   // EngineMapRecord
#include "terrain/mapmodel.h"

#include <cstdint>

class PicDoc;

// -1 asks the next map drawing to open a new picture window; set by the commands
// that want one and cleared by them afterwards (DrawMap only sets it).
extern std::int16_t NewPictureFlag;
// The free contour interval in metres (contour bit 8); 0 until set.
extern float ContourInterval;

// The map record as the engine receives it, and back.
EngineMapRecord ToEngineRecord(const MapRecordType& record);
void FromEngineRecord(const EngineMapRecord& engine, MapRecordType& record);

// Renders the current map into window (an open picture; none, or NewPictureFlag
// set, draws into a new picture and sets NewPictureFlag
// to -1), copies the map's corners and drawing values into it and draws the
// overlays of a map picture. Mode 6 gives a white picture without the engine.
// The drawn window is SourcePicture, also when stopped. True when the drawing
// ran to its end (neither stopped nor failed). A map the engine cannot draw (no
// drawing function in the engine library, a grid beyond its 16-bit counts, a
// bitmap it left that cannot be read) is refused with its reason on the status
// line (MapNotDrawnText, MapPictureUnreadableText), not reported as the user's
// stop. The engine's bitmap is read in the program (ReadMapBitmap), never by
// the picture decoder. *mapInWindow (when given) tells whether the drawn window
// now carries the map drawn (its picture whole or as far as drawn, or a new
// window's empty picture with its corners and values), as against the picture
// and values it had, which a drawing stopped or refused in the engine leaves.
bool DrawMap(PicDoc* window, bool* mapInWindow = nullptr);
// Why a map was not drawn: the engine library without its drawing function, or
// a grid of nx x ny cells beyond the engine's 16-bit counts.
QString MapNotDrawnText(bool engineMissing, int nx, int ny);
// Why a map was not drawn: the engine left a file that is not the bitmap it
// writes (or not all of it). Refused as MapNotDrawnText is.
QString MapPictureUnreadableText();

// The pictures drawn from the current map before its first save take the name it
// was saved under as their source (shown on the status line when a picture is
// activated, kept in its companion): a map picture whose source is the map's
// former name, "Нова карта" or empty, and whose corners are the map's. Pictures
// of other maps keep theirs.
void NameFirstSavedMapInItsPictures(const QString& formerName, const QString& savedPath);

// The overlays of a new map picture: object files (F0, L0 ... F9, L9, then label
// files) when DrawObject, the cities when the map's city flag is set, and the
// elevation legend in mode 5 when its position is above 0; then the drawing is
// made lasting. Nothing at all unless one of them is wanted; a stop skips the
// rest and the commit.
void DrawNewMapOverlays(PicDoc* window);

