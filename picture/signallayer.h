// The signal layer of a picture window: its own grid of cell values and its own
// copy of the signal grid record, with the read-out of the text under a pixel.
#pragma once

#include "picture/signalgrid.h"

#include <QString>
#include <cstdint>

class SignalLayer {
public:
    SignalGridRecord info;  // all zero when a window loads
    SignalGrid grid;        // one cell (0..0, 0..0) when a window loads

    // A new empty layer of (0..w, 0..h) cells of pix pixels. The cell step is set
    // last: when the grid cannot be made, the record still takes w, h and pix
    // over a one-cell grid.
    void DimSig(int16_t w, int16_t h, int16_t pix);
    // The signal text at a picture pixel, or "".
    QString CurSig(int16_t x, int16_t y) const;
    // Takes the program-wide SignalGridInfo and a copy of grid.
    void SetSig(const SignalGrid& source);
    // When the grid's first upper bound is at least 1: copies the record into
    // SignalGridInfo and the grid into target, answers true.
    bool GetSig(SignalGrid& target) const;
    // Writes the layer as a ".sig" file (nothing is written for an empty layer).
    // False, with the system's reason in *error, when it could not be written.
    bool SigSavePic(const QString& file, QString* error = nullptr);
    // Reads a ".sig" file; a missing, foreign or implausible file (see
    // LoadSignalGrid) leaves the layer unchanged, and a damaged one is also
    // reported. pictureWidth and pictureHeight bound the number of columns and
    // rows (0 = no bound).
    void SigLoadPic(const QString& file, int32_t pictureWidth = 0, int32_t pictureHeight = 0);
};
