// The state of the last link computation: the terrain profile, the propagation
// parameter block handed to the engine and the scalar results. Every link
// computation overwrites them; readers take them right after the computation of
// the link they show.
#pragma once

#include "engine/propparams.h"
#include "network/netmodel.h"   // the PropParams instance lives with the project model

#include <array>
#include <cstdint>

// The terrain profile: four fixed arrays of entries 0..2005, handed to the engine
// as they are. Heights: entry 1 = number of intervals n, entry 2 = spacing in
// metres, entries 3..n+3 = ground heights (point i at entry i + 3). PointLoss:
// loss from unit A to point i at entry i + 3. PointClass: land-cover class of
// point i. CurvedProfile: ground height plus earth bulge of point i.
struct PathProfileArrays {
    std::array<double, kEngineArrayEntries> Heights{};
    std::array<double, kEngineArrayEntries> PointLoss{};
    std::array<uint8_t, kEngineArrayEntries> PointClass{};
    std::array<double, kEngineArrayEntries> CurvedProfile{};
};

// The scalar results of the last link.
struct LinkResultsRecord {
    float MinHeight = 0;            // lowest ground height along the profile, m
    float MaxHeight = 0;            // highest ground-plus-clutter height, m
    double Distance = 0;            // path length, km
    double SystemGainAB = 0;        // dB
    double SystemGainBA = 0;        // dB
    double AzimuthAB = 0;           // degrees (-1 when undefined)
    double AzimuthBA = 0;           // degrees
    double ElevationAB = 0;         // elevation angle at A toward B, degrees
    double ElevationBA = 0;         // degrees
    double PathGainA = 0;           // antenna gain of A toward B, dBi
    double PathGainB = 0;           // dBi
    float WorstClearance = 0;       // worst first-Fresnel-zone clearance
    float WorstClearanceDistance = 0;
    std::array<double, 2> NominalSystemGain{}; // A->B, B->A with the systems' own antenna gains
};

extern PathProfileArrays PathProfile;
extern LinkResultsRecord LinkResults;

// Antenna height of the unit in the net, m: its own height in the net, else its
// system's. 0 for a net or unit of 0 or less and for any index outside the tables
// (also a system number that names no system).
float UnitAntennaHeight(int net, int unit);

// Where an antenna stands: the top above sea level and the mast above the ground
// under it. An antenna height at or above a positive absolute-height threshold
// (compared as float32, as the engine call marks it) is the top's altitude, and
// its mast is what lies between that and the ground (below 0 for a top under
// the ground); any other height is the mast, standing on the ground. Every use of
// an antenna height takes its top or its mast from here.
struct AntennaPlace {
    double aboveSea = 0;      // antenna top, m above sea level
    double aboveGround = 0;   // mast, m above the ground
};
AntennaPlace PlaceAntenna(double ground, double height, float threshold);
// Whether a height is given as the antenna's altitude under threshold (the one
// test of the rule above; the engine call marks such heights by it).
bool IsAntennaAltitude(double height, float threshold);
// The same with the program's threshold (FixElevThreshold).
AntennaPlace PlaceAntenna(double ground, double height);
// The antenna of a unit in a net on the unit's stored ground elevation; all 0
// for a unit outside Units.
AntennaPlace UnitAntennaPlace(int net, int unit);

// Line loss of the unit in the net, dB: the system's line loss, plus the cable
// loss per metre for the mast above (or below) the system's mast when the member
// has its own height, never below 0 then; a height given as an altitude counts by
// the mast it makes on the unit's ground, not by the altitude. 0 for any index
// outside the tables.
float UnitLineLoss(int net, int unit);
