// The link window's charts without the window: the distribution of the received
// signal and the margin along the path (the range plot).
#pragma once

#include <cstdint>

class PictureBox;

// The distribution of the path loss of the link last computed and described,
// against the receiver's limit, drawn into pic. Nothing at all without details
// line 3 or with net 0. Runs the propagation model at 50 % and at 84.1 % of time,
// locations and situations; the net's own percentages are put back and the model
// run once more on every way out, so PropParams again holds the net's own link.
// A model run that fails ends the chart with the engine's message.
void DrawSignalChart(PictureBox& pic, int16_t net, int16_t unitA, int16_t unitB);

// The margin over the receiver threshold along the profile of the link last
// computed, coloured by the net's link thresholds, drawn into pic (cleared
// first). Answers the first point where the margin fell below the lower threshold
// (the last point when it never did), or -1 when nothing was plotted (no losses
// per point, no intervals, the same unit at both ends).
int DrawLinkRange(PictureBox& pic, int16_t net, int16_t unitA, int16_t unitB);
