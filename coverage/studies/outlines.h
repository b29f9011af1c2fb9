// Antenna pattern outlines around stations on a coverage picture: the horizontal
// pattern turned to the antenna azimuth, yellow over a black border, optionally
// over a grey disc that darkens the picture beneath.
#pragma once

#include <QString>

#include <cstdint>

struct CoverageTarget;
struct CombinedRun;

// Outline radius in pixels for 0 dB: large and small.
inline constexpr int kOutlineRadiusLarge = 60;
inline constexpr int kOutlineRadiusSmall = 30;

// Draws the outline of the pattern file, turned to azimuth (degrees clockwise
// from north), around unit on the target: a gain G lies at r (1 + G / 20) pixels,
// never inside the station. Nothing when the unit is not on the picture or any
// step fails.
void DrawAntennaPattern(const CoverageTarget& target, int16_t unit, const QString& patternFile, float azimuth,
                        bool disc, bool large);

// The outlines of the combined coverage's stations on the current picture: every
// unit with UnitSelected bits 1 and 2, other than CombMobile, member of CombNet.
void DrawStationPatterns();
void DrawStationPatterns(const CoverageTarget& target);
// The same for a combined run: its selection, mobile unit, net, antennas and flags.
void DrawStationPatterns(const CoverageTarget& target, const CombinedRun& run);
