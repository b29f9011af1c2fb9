// Magnetic declination from the World Magnetic Model (WMM2025): the coefficient
// file "WMM.COF" of the program folder and our own evaluator of the model's
// spherical-harmonic expansion to degree and order 12.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>

// The answer of the declination call when there is no declination.
inline constexpr double kNoDeclination = 1000.0;
// Degree and order of the model, and the number of its coefficient lines.
inline constexpr int kWmmDegree = 12;
inline constexpr int kWmmCoefficientLines = kWmmDegree * (kWmmDegree + 3) / 2;  // 90
// The header line the coefficient file must start with.
inline constexpr const char* kWmmHeader = "    2025.0            WMM-2025     11/13/2024";
// The model's epoch and the end of its validity (exclusive), decimal years.
inline constexpr double kWmmEpoch = 2025.0;
inline constexpr double kWmmValidUntil = 2030.0;
// Heights the model answers for, km above the ellipsoid.
inline constexpr double kWmmMinHeightKm = -1.0;
inline constexpr double kWmmMaxHeightKm = 850.0;

// The Gauss coefficients (nT) and their yearly change (nT/year), indexed
// [n][m] for n = 1..12, m = 0..n.
struct WmmCoefficients {
    using Table = std::array<std::array<double, kWmmDegree + 1>, kWmmDegree + 1>;
    Table g{}, h{}, gDot{}, hDot{};
};

// Reads the coefficient file's bytes strictly: the header line above, exactly 90
// lines "n m g h gdot hdot" in the order n = 1..12, m = 0..n, each with six
// numeric fields, then one or more closing lines of 9s (blank lines after them
// are allowed). False (coefficients untouched) for anything else.
bool ParseWmmCoefficients(const QByteArray& bytes, WmmCoefficients& out);

// The field at a place: north X, east Y and down Z (nT) and the declination D
// (degrees, east positive).
struct MagneticFieldValue {
    double X = 0, Y = 0, Z = 0, D = 0;
};

// Evaluates the model at geodetic latitude and longitude (degrees, WGS84) and
// height above the ellipsoid (km) for the decimal year. False when the date lies
// outside [2025.0, 2030.0), the height outside -1..850 km, the latitude is not
// inside -90..90 (exclusive: the declination is undefined at a pole) or any value
// is not finite.
bool EvaluateWmm(const WmmCoefficients& c, double decimalYear, double heightKm, double latDeg, double lonDeg,
                 MagneticFieldValue& out);

// The declination call: degrees east of true north at latitude, longitude
// (degrees) and elevation (m, standing in for the height above the ellipsoid),
// for today's date (DecimalYearNow). kNoDeclination (1000) when the coefficient
// file is missing or malformed, or EvaluateWmm answers false. The file is read
// once, at the first call.
double MagneticDeclinationNow(double latDeg, double lonDeg, double elevationM);

// The coefficient file the call reads; unset: "WMM.COF" in the program folder.
// Setting it (tests) also forgets a file read before.
void SetWmmCoefficientFile(const QString& path);
