// Signal grids: the per-cell signal values behind a coverage picture, their
// header record and the ".sig" file that carries them beside a picture.
//
// File layout (little-endian, no padding): the 30-byte header below, then the
// cells as 16-bit signed values, row 0 columns 0..Width, then row 1, and so on.
// Cell values are tenths of a dB on an inverted scale; 19000 and above mean no
// value (20000 not computed, 19999 no profile).
#pragma once

#include "platform/largebuffer.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

inline constexpr int16_t SignalGridMark = 23130;  // 0x5A5A
inline constexpr int SignalGridHeaderBytes = 30;
inline constexpr int16_t SignalNoValue = 20000;
inline constexpr int16_t SignalNoProfile = 19999;
inline constexpr int16_t SignalFirstBlank = 19000;  // values from here on show nothing

struct SignalGridRecord {
    int16_t Mark = 0;
    int16_t DisplayUnit = 0;          // 1 dBm, 2 microvolts, 3 dB microvolts/m, other S-units
    float ReferenceGain = 0;          // level base: level = base - (value + ValueOffset) / 10
    float FieldStrengthOffset = 0;    // dB, added for dB microvolts per metre
    float FrequencyMHz = 0;           // for the S-unit scale
    float ThresholdDbm = 0;           // power offset, added for dBm, microvolts and S-units
    float ValueOffset = 0;            // added to a stored value before the division by 10
    int16_t Width = 0;                // upper bound of the column index
    int16_t Height = 0;               // upper bound of the row index
    int16_t CellStep = 0;             // pixels per cell side; below 1 = no layer
    bool operator==(const SignalGridRecord&) const = default;
};

// A grid of cells (0..ub1, 0..ub2), the first index the column, varying fastest.
struct SignalGrid {
    int32_t ub1 = 0;
    int32_t ub2 = 0;
    std::vector<int16_t, LargeBufferAllocator<int16_t>> cells = {0};

    // Makes (0..w, 0..h), every cell fill. False (grid unchanged) for negative bounds
    // or when memory runs out.
    bool Resize(int32_t w, int32_t h, int16_t fill = 0);
    bool Contains(int32_t i, int32_t j) const { return i >= 0 && j >= 0 && i <= ub1 && j <= ub2; }
    int16_t& at(int32_t i, int32_t j) { return cells[size_t(j) * size_t(ub1 + 1) + size_t(i)]; }
    int16_t at(int32_t i, int32_t j) const { return cells[size_t(j) * size_t(ub1 + 1) + size_t(i)]; }
    bool operator==(const SignalGrid&) const = default;
};

// One grid of ResizeSignalGrids and the value of its cells.
struct SignalGridFill {
    SignalGrid* grid = nullptr;
    int16_t fill = 0;
};

// Resize(w, h, fill) of every grid, the grids filled at once on threads of their
// own (most of the cost of a new grid is the system's first touch of its memory,
// which it serves on every core at once). False when any grid could not be made;
// the others are made all the same.
bool ResizeSignalGrids(int32_t w, int32_t h, std::initializer_list<SignalGridFill> grids);

// The program-wide record that coverage computations fill and that picture
// windows copy in (SetSig) and out (GetSig).
extern SignalGridRecord SignalGridInfo;

// When CellStep, Width and Height are all above 0, sets info.Mark and writes
// header and cells, replacing an old file only once the new one is whole;
// otherwise deletes an old file. False (the old file kept, the system's reason
// in *error) when the file could not be written.
bool SaveSignalGrid(const QString& file, SignalGridRecord& info, const SignalGrid& grid,
                    QString* error = nullptr);

// Reads a ".sig" file into info and grid. A missing file changes nothing, and
// says nothing. The header is taken only when its mark is 23130, its cell step
// at least 1, its bounds not negative and, when maxColumns / maxRows are above
// 0, Width + 1 and Height + 1 not above them; otherwise neither info nor grid
// changes. A file whose body is shorter than its header's grid is damaged:
// nothing changes. The file is opened once, without waiting: a name that is
// there but is no plain file (a named pipe, a socket, a device) is not read.
// Whatever is refused is said in *damage, naming the file (what stands there,
// a header that is no signal grid's, a grid larger than the picture, a short
// body, the system's reason). True when taken.
bool LoadSignalGrid(const QString& file, SignalGridRecord& info, SignalGrid& grid, int32_t maxColumns = 0,
                    int32_t maxRows = 0, QString* damage = nullptr);

// The messages of a ".sig" file refused: damaged (shorter than its header's
// grid), foreign (its header is no signal grid's), and larger than the picture.
QString SignalGridDamagedText(const QString& file);
QString SignalGridForeignText(const QString& file);
QString SignalGridTooLargeText(const QString& file, int32_t columns, int32_t rows, int32_t maxColumns,
                               int32_t maxRows);

// S-meter reading of a level: filled by the link analysis when it starts; until
// then a stand-in with the default S-unit options answers (S9 eight steps above
// the threshold; 6 dB per step below 30 MHz, 3 dB from 30 MHz).
extern std::function<int16_t(float levelDbm, float marginDb, float frequencyMHz)> SignalSUnits;
int16_t DefaultSUnits(float levelDbm, float marginDb, float frequencyMHz);
