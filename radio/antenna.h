// Antenna patterns: the ".ant" pattern files, the cache of loaded patterns and the
// gain of a pattern toward any direction for an antenna pointed at a given azimuth
// and tilt.
//
// A ".ant" file is text, one number (dB) per line: lines 1..360 the horizontal cut
// at azimuth 0..359 clockwise from the pointing direction, lines 361..720 the
// vertical cut at 0..359 degrees from the zenith over the front (90 the front
// horizon, 180 down, 270 the back horizon). The names "omni.ant" and "" stand for
// the isotropic antenna (0 dB everywhere, no file needed).
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

// Slots of loaded patterns (1..15); slot 0 is the isotropic antenna.
inline constexpr int kAntennaSlots = 15;
// Lines of a pattern file: two cuts of 360 values.
inline constexpr int kAntennaFileLines = 720;
// Every value of a pattern file is limited to -100..100 dB.
inline constexpr float kAntennaGainLimit = 100.0f;
// Name of the isotropic antenna.
inline constexpr const char* kIsotropicAntenna = "omni.ant";

// One pattern: the two cuts at 0..360 degrees (entry 360 repeats entry 0).
struct AntennaPattern {
    std::array<float, 361> Horizontal{};
    std::array<float, 361> Vertical{};
};

struct AntennaPatternCacheRecord {
    // Index 1..15 used; index 0 stays empty.
    std::array<QString, kAntennaSlots + 1> SlotFile;          // lower-case file name; empty = free
    std::array<AntennaPattern, kAntennaSlots + 1> Patterns{};  // cuts per slot
    int16_t LastSlot = 0;                                     // slot most recently filled
    // Rotation of the last antenna orientation asked for (shared by all slots).
    bool RotationValid = false;
    float RotationAzimuth = 0;
    float RotationTilt = 0;
    std::array<double, 8> m{};   // m1..m8
};
extern AntennaPatternCacheRecord AntennaPatternCache;

// Empties every slot and the rotation cache (a new run; tests).
void ResetAntennaPatternCache();

// Reads the two cuts from the bytes of a pattern file: at most 720 lines ending in
// LF or CR LF; blanks around the number dropped, "," read as ".", the number taken
// from the start of the line (text after it ignored; none gives 0), limited to
// -100..100. A missing or empty vertical line above 180 degrees mirrors the line
// for 360 - angle; any other missing line gives 0. Entries 360 repeat entries 0.
AntennaPattern ParseAntennaPattern(const QByteArray& bytes);

// The path of a pattern file in AntennaFolder, found without regard to case; empty
// when the folder has no such file.
QString FindAntennaFile(const QString& name);

// The slot holding the pattern of the named file: 0 for "omni.ant" or an empty
// name (any case), the slot already holding the lower-case name, else the next
// slot in turn (the 16th different name replaces the one loaded longest ago),
// read from AntennaFolder. A file that is missing or cannot be read leaves the
// slot with all-zero cuts (the isotropic antenna), still under that name.
int16_t LoadAntennaPattern(const QString& fileName);

// Linear interpolation in one cut of a slot; 0 for an angle outside 0..360 (the
// upper neighbour must be at most 360) or a slot outside 1..15.
double HorizontalGainAt(double angle, int slot);
double VerticalGainAt(double angle, int slot);

// Gain in dB (two decimals) of the pattern in slot toward the direction (azimuth
// clockwise from north, elevation above the horizontal; degrees) for an antenna
// pointed at antennaAzimuth and tilted up by antennaTilt. 0 for slot 0.
double AntennaGain(float azimuth, float elevation, float antennaAzimuth, float antennaTilt, int slot);

// The same computation without the cache, for loops on several threads: the
// rotation terms of one pointing made once, and a pattern read in place (null =
// the isotropic antenna). AntennaGain runs through PatternGain.
struct AntennaRotation {
    std::array<double, 8> m{};
};
AntennaRotation AntennaRotationFor(float antennaAzimuth, float antennaTilt);
double PatternGain(const AntennaPattern* pattern, const AntennaRotation& rotation, float azimuth, float elevation);

// The pattern gain of the unit's antenna in the net toward the direction. The
// antenna is that of the unit's system; it points at NetMemberAzimuth / 10 and
// NetMemberTilt / 10, or, for a NetMemberAzimuth of 10000 + t, at unit t (its
// azimuth and elevation angle). A t outside 1..number of units (10000 itself
// gives t = 0) points the antenna at azimuth 0 and tilt 0. The isotropic antenna
// (0 dB) for a net, unit or system outside the tables.
double NetAntennaGain(int net, int unit, float azimuth, float elevation);

// Offers "omni.ant" and then the "*.ant" files of AntennaFolder (any case of the
// extension, sorted without case, a file named exactly "omni.ant" left out)
// through addItem.
void FillAntennaList(const std::function<void(const QString&)>& addItem);
