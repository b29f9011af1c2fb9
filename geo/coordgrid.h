// The selected coordinate grid: its name and the ellipsoid that grid references and
// profile extraction use.
#pragma once
#include "platform/hookslot.h"

#include <QString>

#include <cstdint>
#include <functional>

struct CoordinateGridType {
    QString name = QStringLiteral("QRA");   // "QRA", "UTM", "MGRS" or a grid file's display name
    double a = 6378137.0;                   // semi-major axis, m (WGS84)
    double b = 6356752.314;                 // semi-minor axis, m
    int16_t rowOffset = 10;                 // added when choosing the MGRS 100-km row letter
    double addedEasting = 0;                // m, added by the projection
    double addedNorthing = 0;               // m
    // Last projection result (whole metres).
    int32_t zone = 0;
    int32_t easting = 0;
    int32_t northing = 0;

    // Derived constants of the ellipsoid.
    double E2() const { return (a * a - b * b) / (a * a); }   // first eccentricity squared
    double Ep2() const { return E2() / (1 - E2()); }          // second eccentricity squared
    double N() const { return (a - b) / (a + b); }            // third flattening
    // Meridian-arc coefficients A' to E' (metres).
    double Ap() const
    {
        const double n = N();
        return a * (1 - n + 5.0 / 4.0 * (n * n - n * n * n) + 81.0 / 64.0 * (n * n * n * n - n * n * n * n * n));
    }
    double Bp() const
    {
        const double n = N();
        return 3.0 / 2.0 * a * (n - n * n + 7.0 / 8.0 * (n * n * n - n * n * n * n) + 55.0 / 64.0 * n * n * n * n * n);
    }
    double Cp() const
    {
        const double n = N();
        return 15.0 / 16.0 * a * (n * n - n * n * n + 3.0 / 4.0 * (n * n * n * n - n * n * n * n * n));
    }
    double Dp() const
    {
        const double n = N();
        return 35.0 / 48.0 * a * (n * n * n - n * n * n * n + 11.0 / 16.0 * n * n * n * n * n);
    }
    double Ep() const
    {
        const double n = N();
        return 315.0 / 512.0 * a * (n * n * n * n - n * n * n * n * n);
    }
};

extern CoordinateGridType CoordinateGrid;

// Grid references of grids other than "QRA" (set by the grid reference writer):
// (longitude, latitude) -> text.
extern Hook<QString(double lon, double lat)> GridReferenceWriter;
