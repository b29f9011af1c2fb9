// The elevation palette: 12 colours separated by 11 elevation thresholds, the
// scale values that go with them, and the reader of colour files that fills it
// (or the signal-level palette LevelPalette).
//
// Colours are toolkit colour numbers: red + 256 * green + 65536 * blue.
#pragma once
#include "platform/leadingnumber.h"

#include <QString>

#include <array>
#include <cstdint>

extern std::array<std::int32_t, 12> ElevationPalette;
extern std::array<std::int16_t, 11> ElevationThresholds;   // whole metres, ascending
// Non-zero: the thresholds are fixed elevations from the colour file; 0: they
// follow the map's minx..maxx. -1 after a failed read until the caller sets it.
extern std::int16_t AbsoluteScale;
// 1 one colour per band, 0 smooth transitions.
extern std::int16_t LayeredColours;

// red + 256 green + 65536 blue.
constexpr std::int32_t ToolkitRgb(int red, int green, int blue)
{
    return std::int32_t(red | (green << 8) | (blue << 16));
}

// The palette used when no colour file can be read: colour 0 sea blue, 11 white,
// and for i = 1..10 red = max(100, (i - 5.5) 128), green = max(100, (4.5 - |i - 5.5|) 220),
// blue = max(100, (5.5 - i) 128), each rounded (halves to even) and limited to 255.
std::array<std::int32_t, 12> BuiltInElevationPalette();

long RoundHalfEven(double value);

// Reads a colour file: line 1 "color file" (trimmed, any case), line 2 the scale
// value, line 3 the layered value, lines 4-14 the thresholds, lines 15-26 the
// colours in hexadecimal. which 0 fills the elevation palette with its thresholds
// and scale values (AbsoluteScale is set to -1 first) and remembers the path as
// the elevation colour file; any other value fills LevelPalette only and
// remembers the path as the signal colour file. False, nothing else changed, when
// the file cannot be opened or its first line is not the header. A file that
// ends early still answers True: later entries repeat the last line read.
// A "\" in the path (old settings) is read as "/" when the path as given is not found.
// why, when given, takes the reason a file was not read, in words.
bool ReadColorFile(const QString& path, std::int16_t which, QString* why = nullptr);

// What a colour file holds, as the colour scale editor writes it.
struct ColourFileContent {
    int scale = 0;                            // 0 relative, 1 absolute
    int layered = 0;                          // 0 or 1
    std::array<double, 11> thresholds{};
    std::array<std::int32_t, 12> colours{};   // toolkit colour numbers
    int corner = 0;                           // legend corner 1..4, 0 without legend
};
// The 27 lines of a colour file, each ending in CR LF: "Color File", the scale,
// the layered flag, the 11 thresholds (always with "." as decimal point, so that
// ReadColorFile reads them back under any locale), the 12 colours as upper-case
// hexadecimal of at least six digits ("0000FF" is red) and the legend corner.
QByteArray ColourFileBytes(const ColourFileContent& content);
// Replaces path whole with those lines; false with the reason in *error, the old
// file then untouched.
bool WriteColorFile(const QString& path, const ColourFileContent& content, QString* error = nullptr);

// Makes sure the elevation palette is loaded: while colour 10 is black the
// elevation colour file is read, else (or when that fails) the built-in palette
// with a relative scale. Then, with a relative scale and maxx > minx of the
// current map, threshold i = minx + (maxx - minx) i / 10 rounded.
void LoadElevationPalette();
