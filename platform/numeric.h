// Number constants and whole-number conversions shared by every layer.
//
// Whole-number conversions follow the classic rule of the program's numbers:
// halves go to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2). The one
// overflow rule: a value beyond the target type's range saturates at its
// nearest limit, and NaN becomes 0; the Try form reports both instead.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace num {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kDegToRad = kPi / 180.0;
inline constexpr double kRadToDeg = 180.0 / kPi;

// The sphere of great-circle distances, destinations and coverage areas (km).
inline constexpr double kEarthRadiusKm = 6367.0;
// The mean earth radius of the propagation model's profile geometry (km).
inline constexpr double kEarthRadiusMeanKm = 6370.0;

// Two older spellings the map and link computations have always used; their
// results (and the files written from them) depend on these exact values.
// pi to 14 decimals (link azimuths and elevation angles).
inline constexpr double kPi14 = 3.14159265358979;
// Degrees to radians of the map, picture and coverage geometry (a shade below pi/180).
inline constexpr double kDegToRadMap = 0.017453292519943278;

}  // namespace num

// Halves to even, as a double (the current rounding mode is never changed).
inline double RoundEven(double v) { return std::nearbyint(v); }

// Halves to even into out; false, out unchanged, for NaN, infinity or a value
// beyond 32 bits.
inline bool TryRoundEven(double v, float& out)
{
    if (!std::isfinite(v) || std::fabs(v) > 2147483647.0)
        return false;
    out = static_cast<float>(std::nearbyint(v));
    return true;
}

// Whole-number conversion with the overflow rule above.
template <class Int>
inline Int ToWhole(double v)
{
    if (std::isnan(v))
        return 0;
    const double r = std::nearbyint(v);
    if (r <= double(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    if (r >= double(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(r);
}
inline std::int32_t CLng(double v) { return ToWhole<std::int32_t>(v); }
inline std::int16_t CInt(double v) { return ToWhole<std::int16_t>(v); }

// a / b into out; false, out unchanged, on a zero divisor or a result that is
// not finite.
inline bool TryDivide(double a, double b, double& out)
{
    if (b == 0.0)
        return false;
    const double r = a / b;
    if (!std::isfinite(r))
        return false;
    out = r;
    return true;
}
