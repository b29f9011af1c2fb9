// The propagation parameter block handed to the engine's LRnew (sixth argument, by address).
//
// It is a record exchanged with the engine library, laid out byte for byte: 212 bytes,
// little-endian, float64 = IEEE double, int32 = signed 32-bit. Several float64 fields sit
// on 4-byte boundaries (0x2C, 0x5C, ...), so the struct is packed to 4 bytes.
//
// Input fields (written by the link budget / link margin, only read by the engine):
//   Frequency .. PctSituation, PropagationMode, EndPointIndex, the clutter values
//   ClutterM/K/X/Y, and UrbanLoss/ForestLoss on the way in (percentages).
// Result fields (written by the engine): PathLoss, the horizons, EarthCurvature,
//   FreeSpaceLoss, ObstacleLoss, UrbanLoss/ForestLoss on the way out (dB), WarningCode,
//   LineOfSight and Scatter.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 4)
struct PropParams {
    double Frequency;          // 0x00 MHz
    double Refractivity;       // 0x08 surface refractivity N0, N-units
    double Permittivity;       // 0x10 relative ground permittivity
    double Conductivity;       // 0x18 ground conductivity, S/m
    std::int32_t Polarization; // 0x20 0 horizontal, 1 vertical
    std::int32_t Climate;      // 0x24 radio climate 1..7
    std::int32_t VariabilityMode; // 0x28 mdvar 0..3 (+10/+20 flags), +100 urban, +200 forest
    double HeightA;            // 0x2C antenna height of A above ground, m (> 99999: altitude + 100000)
    double HeightB;            // 0x34 antenna height of B above ground, m (same marking)
    double PctTime;            // 0x3C percent
    double PctLocation;        // 0x44 percent
    double PctSituation;       // 0x4C percent
    std::int32_t PropagationMode; // 0x54 two-ray for line-of-sight paths: 0 normal, 1 interference, 2 off
    std::int32_t EndPointIndex;   // 0x58 0: loss at every profile point; else n, far end only
    double PathLoss;           // 0x5C total path loss, dB (result; 1000 after an engine error)
    double ClutterK;           // 0x64 clutter-model value K (0..5), engine-side slot
    double ClutterX;           // 0x6C clutter-model value X (0..5), engine-side slot
    double HorizonDistanceA;   // 0x74 m (result)
    double HorizonDistanceB;   // 0x7C m (result)
    double HorizonAngleA;      // 0x84 rad (result)
    double HorizonAngleB;      // 0x8C rad (result)
    double EarthCurvature;     // 0x94 effective earth curvature, 1/m (result)
    double FreeSpaceLoss;      // 0x9C dB (result)
    double ObstacleLoss;       // 0xA4 reference attenuation, dB, signed (result)
    double ClutterY;           // 0xAC clutter-model value Y (0..5), engine-side slot
    double UrbanLoss;          // 0xB4 in: percent of the urban extra loss; out: dB
    double ForestLoss;         // 0xBC in: percent of the forest extra loss; out: dB
    std::int32_t WarningCode;  // 0xC4 model warning level, 0 = none (result)
    std::int32_t LineOfSight;  // 0xC8 0 beyond line of sight; 1 two-ray / plain LOS; 2 blended (result)
    std::int32_t Scatter;      // 0xCC non-zero: troposcatter (when LineOfSight is 0) (result)
    std::int32_t ClutterM;     // 0xD0 clutter-model value M (whole number), spare slot
};
#pragma pack(pop)

static_assert(sizeof(PropParams) == 0xD4, "PropParams is a 212-byte engine record");
static_assert(offsetof(PropParams, Frequency) == 0x00);
static_assert(offsetof(PropParams, Refractivity) == 0x08);
static_assert(offsetof(PropParams, Permittivity) == 0x10);
static_assert(offsetof(PropParams, Conductivity) == 0x18);
static_assert(offsetof(PropParams, Polarization) == 0x20);
static_assert(offsetof(PropParams, Climate) == 0x24);
static_assert(offsetof(PropParams, VariabilityMode) == 0x28);
static_assert(offsetof(PropParams, HeightA) == 0x2C);
static_assert(offsetof(PropParams, HeightB) == 0x34);
static_assert(offsetof(PropParams, PctTime) == 0x3C);
static_assert(offsetof(PropParams, PctLocation) == 0x44);
static_assert(offsetof(PropParams, PctSituation) == 0x4C);
static_assert(offsetof(PropParams, PropagationMode) == 0x54);
static_assert(offsetof(PropParams, EndPointIndex) == 0x58);
static_assert(offsetof(PropParams, PathLoss) == 0x5C);
static_assert(offsetof(PropParams, ClutterK) == 0x64);
static_assert(offsetof(PropParams, ClutterX) == 0x6C);
static_assert(offsetof(PropParams, HorizonDistanceA) == 0x74);
static_assert(offsetof(PropParams, HorizonDistanceB) == 0x7C);
static_assert(offsetof(PropParams, HorizonAngleA) == 0x84);
static_assert(offsetof(PropParams, HorizonAngleB) == 0x8C);
static_assert(offsetof(PropParams, EarthCurvature) == 0x94);
static_assert(offsetof(PropParams, FreeSpaceLoss) == 0x9C);
static_assert(offsetof(PropParams, ObstacleLoss) == 0xA4);
static_assert(offsetof(PropParams, ClutterY) == 0xAC);
static_assert(offsetof(PropParams, UrbanLoss) == 0xB4);
static_assert(offsetof(PropParams, ForestLoss) == 0xBC);
static_assert(offsetof(PropParams, WarningCode) == 0xC4);
static_assert(offsetof(PropParams, LineOfSight) == 0xC8);
static_assert(offsetof(PropParams, Scatter) == 0xCC);
static_assert(offsetof(PropParams, ClutterM) == 0xD0);

// Size of the profile arrays shared with the engine (entries 0 .. 2005) and the longest
// profile they hold (n + 3 <= 2005).
inline constexpr int kEngineArrayEntries = 2006;
inline constexpr int kEngineMaxIntervals = 2002;
// Entries of the per-class clutter tables (classes 0 .. 15).
inline constexpr int kEngineClutterClasses = 16;
