// The route job's arithmetic without windows: the result of one route point (the
// terrain profile from the central station to the mobile unit where it stands, the
// link budget, the propagation engine and the central antenna's pattern), and the
// distance between two route points.
#pragma once

#include <cstdint>

// What the point result needs besides the units and the net.
struct RoutePointSetup {
    int unitA = 0;             // central station
    int unitB = 0;             // mobile station, already moved to the point
    int net = 0;
    int direction = 0;         // 0 central transmits, 1 central receives, 2 the weaker side
    int16_t patternSlot = 0;   // of the central antenna (0 isotropic)
    float antennaAzimuth = 0;
    float antennaTilt = 0;
    bool useFileHeights = false;
    float fileHeight = 0;      // the record's or point's height, m
};

// Why a point result could not be computed.
enum class RoutePointFault : uint8_t { None, ProfileTooLong, NoValue };

struct RoutePointResult {
    int intervals = 0;         // of the terrain profile; 0: nothing computed
    double signal = 0;         // relative signal, dB
    double threshold = 0;      // receiver threshold of the receiving unit, dBm
    int receiver = 0;          // the receiving unit
    double distance = 0;       // km
    double azimuth = 0;        // degrees, central station to the point
    double elevationAngle = 0; // degrees at the central antenna
    double ground = 0;         // ground height used at the mobile station, m
    double urbanLoss = 0, forestLoss = 0;   // dB
    int lineOfSight = 0;
    bool fault = false;        // a profile beyond the arrays or a non-finite value
    RoutePointFault why = RoutePointFault::None;
};

// The point result for the mobile unit at its current position. Uses the
// nominal gains the last LinkBudget of the job left. An engine failure shows its
// message once for the point and counts as a path loss of 1000 dB.
RoutePointResult ComputeRoutePoint(const RoutePointSetup& s);

// The route distance between two points, km: the flat-earth leg with the earth
// radius of 6367 km and the height difference.
double RouteDistanceKm(double lat1, double lon1, double h1, double lat2, double lon2, double h2);

// Whether the central unit receives in the job's direction: direction 1, or 2
// when the system gain A -> B is greater than B -> A (a tie: the mobile receives).
bool RouteCentralReceives(int direction, double gainAB, double gainBA);
