// The perspective 3-D view: the program-wide view values (View3D), the
// projection values derived from them (Set3DView), the projection of a grid
// point to a pixel of the 3-D picture (Project3D), the drawing of the current
// map as one filled quadrilateral per cell painted far to near
// (Draw3DPicture), the projection of a position onto an open 3-D picture from
// the view stored on it (ProjectTo3DPicture), and what the 3-D view dialog
// draws and shows without widgets (the wire preview and its captions).
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class PicDoc;
class PictureBox;

struct View3DType {
    // The first eleven fields are one block: the dialog saves it on opening and
    // puts it back on Cancel.
    float ReliefExaggeration = 1;   // factor on elevation differences (amplx)
    float VerticalAngle = 40;       // 0 looks straight down, 89 nearly level (phi)
    float HorizontalAngle = 10;     // azimuth of the line of sight, 0 looks north (theta)
    float RelativeDistance = 850;   // eye to target in grid cells, before the perspective (disto)
    float Perspective = 1;          // multiplies the focal length and the eye distance (aper)
    float MapSizeKm = 10;           // size of the map, km (size)
    float TargetX = 0;              // picture x of the grid centre at ReferenceElevation (ofx)
    float TargetY = 0;              // picture y of the same point (ofy)
    std::int16_t PictureWidth = 0;  // the 3-D picture, pixels
    std::int16_t PictureHeight = 0;
    float ReferenceElevation = 0;   // elevation drawn at zero height, m (hmoy)
    // The next Draw3DPicture opens a new picture (true) or redraws the active one.
    bool DrawIntoNewPicture = false;
    // The flight view's values.
    float FlightSpeed = 500;          // m/s
    float FlightFramesPerSecond = 3;
    float EyeDistance = 20;           // m, between the eyes of a stereo pair
};
extern View3DType View3D;

// The block of the first eleven fields, as the dialog saves and restores it.
struct View3DBlock {
    float ReliefExaggeration, VerticalAngle, HorizontalAngle, RelativeDistance, Perspective, MapSizeKm;
    float TargetX, TargetY;
    std::int16_t PictureWidth, PictureHeight;
    float ReferenceElevation;
    bool operator==(const View3DBlock&) const = default;
};
View3DBlock SaveView3DBlock();
void RestoreView3DBlock(const View3DBlock& block);

// The projection values, written by Set3DView (ProjectTo3DPicture overwrites the
// grid centre and the height scale with those of the drawing).
struct View3DProjectionType {
    float m11 = 0, m12 = 0, HeightOrigin = 0;
    float m21 = 0, m22 = 0, m23 = 0;
    float m31 = 0, m32 = 0, m33 = 0;
    float ScreenOriginX = 0, ScreenOriginY = 0;
    float GridCentreX = 0, GridCentreY = 0;
    float FocalLength = 0, ViewDistance = 0, HeightScale = 0;
};
extern View3DProjectionType View3DProjection;

// clamp: holds the six view parameters to their ranges (perspective 1..5,
// exaggeration 0.001..10, distance 200..3000, vertical 0..89, horizontal
// 0..359, map size 0.1..4000; a value that is no number takes the lower limit).
// Without clamp: the defaults of fields 1 to 10 (the target at the centre of
// the default picture size). Then derives the projection values from the view
// and the bounds of ElevationGrid.
void Set3DView(bool clamp);

// Projects the grid point (x, y) at elevation z m; false (point untouched) when
// it does not lie in front of the eye.
bool Project3D(float x, float y, float z, QPoint& point);

// The number of 3-D pictures made in this run (the last one's number); wider
// than the classic 16 bits so that names never repeat.
extern std::int64_t Pic3DCount;

// The painter's order: calls cell(x, y) for every cell of an nx by ny grid of
// cells (x 0..nx-1, y 0..ny-1), far to near for the horizontal angle, and
// lineDone(outer index, progress value) after each outer line; lineDone
// answering false ends the sweep (then false is answered).
bool SweepCells3D(int nx, int ny, float horizontalAngle, const std::function<void(int x, int y)>& cell,
                  const std::function<bool(int outer, float progress)>& lineDone);

// Draws the 3-D picture of the current map with View3D into a new picture
// (DrawIntoNewPicture) or into the active 3-D picture, draped with the colours
// of SourcePicture, as long operation 7.
void Draw3DPicture();

// The pixel of a position at an elevation (m) on a 3-D picture, from the view
// stored on it; false (x and y untouched) for another kind of picture, a
// position off its map or a point behind the eye. Leaves the picture's view in
// View3D.
bool ProjectTo3DPicture(PicDoc* window, float lon, float lat, float elevation, float& x, float& y);

// ---- the 3-D view dialog without widgets ----

// Place of the preview box for a picture size, in the dialog's pixels.
struct PreviewGeometry {
    double left = 8, top = 8, width = 209, height = 145;
};
PreviewGeometry PreviewBoxGeometry(double pictureWidth, double pictureHeight);
// Draws the wire preview (the map's box between hmin and hmax and the north
// line) into box, sized as PreviewBoxGeometry says.
void Draw3DPreview(PictureBox& box);
// The five view captions: horizontal and vertical angle, distance,
// exaggeration, perspective.
QStringList View3DCaptions();
// The network height caption.
QString NetHeightCaption(float netHeight);
// Raises NetHeight to the highest ground elevation of the units whose flags are
// not zero.
void RaiseNetHeightToUnits();
