// The observation view: what an observer at unit A sees towards unit B across
// the current map, drawn by the engine's observation renderer plain or as a
// red/cyan stereo pair, into a picture box or a new observation window; with a
// frame count, a flight from A towards B written as numbered BMP files in the
// program folder's "frames".
#pragma once

#include <QString>
#include <cstdint>

class PictureBox;

// The observation windows opened in this run (the last one's number).
extern std::int32_t ObservationWindowCount;

// Draws the view from unitA towards unitB of net (below 1: no net) with a
// horizontal view angle in degrees into box; NewPictureFlag non-zero opens a new
// observation window and points box at its drawing surface. frames above 0 asks
// for a flight along the path.
void DrawObservationView(PictureBox*& box, std::int16_t net, std::int16_t unitA, std::int16_t unitB, float viewAngle,
                         bool stereo, std::int16_t frames);

// The number of frames of a flight over length metres: length / max(1, speed) *
// frames per second, halves to even; 0 when it rounds to 0, is no number or
// exceeds 32767 (nothing is drawn then).
int FlightFrameCount(double lengthMetres, float speed, float framesPerSecond);
// The eye offset in grid cells of an eye distance in metres on a map of sizeKm
// spanning gridUpperY rows.
double EyeOffsetCells(float eyeDistance, int gridUpperY, float sizeKm);
// The folder of the flight frames, the program folder's "frames", and the name
// of frame i ("flig0007.bmp").
QString FlightFramesFolder();
QString FlightFrameName(int i);
