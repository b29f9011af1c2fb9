// The world map window: one picture window captioned "Карта світу" showing the
// whole earth, either the program's built-in world picture or the user's world
// picture file ("wmap.bmp", else "wmap.jpg", in the program folder). The swap
// command switches between the two (WmapMode 1 built-in, 2 file).
#pragma once

#include "platform/hookslot.h"

#include <QImage>
#include <QString>
#include <functional>

class PicDoc;

// Shows the world map window. A second request restores a minimised window and
// focuses it; swap closes the open one and opens it with the other picture. The
// swap item ("mnuSwapWmap") is enabled while a world picture file exists; without
// one the built-in picture is shown and WmapMode becomes 1.
void ShowWorldMap(bool swap);

// The open world map window (found by its caption), or null.
PicDoc* WorldMapWindow();
// The user's world picture file: "wmap.bmp" in the program folder, else
// "wmap.jpg"; empty when neither exists.
QString WorldPictureFile();
// The built-in world picture: equirectangular, 721 x 361 pixels, two per degree
// with both edge rows and columns included (column 0 is 180 W, row 0 is 90 N).
QImage BuiltInWorldPicture();

// Brings the cursor read-out up to date after the world map was shown (the
// read-out lives with the map's windows, which bind it).
inline Hook<void()> WorldMapCursorInfoHook{"WorldMapCursorInfoHook"};
