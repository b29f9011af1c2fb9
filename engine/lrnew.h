// LRnew: the propagation model on one terrain profile, exported by libovxeng32.so.
//
// Arguments (all by address, arrays of 2006 entries, tables of 16):
//   heights        [1] = n intervals (1..2002), [2] = spacing (m), [3 .. n+3] = ground
//                  heights of points 0..n from unit A; read only.
//   pointLoss      [i+3] = loss from A to a receiver at point i (written when
//                  EndPointIndex is 0, else only [n+3]); may be null.
//   clutterHeight  per land-cover class, m: inner profile points are raised by it.
//   clutterFactor  per class density (0 = none): scales the clutter loss of a
//                  terminal standing below the clutter height of its class.
//   pointClass     [i+3] = land-cover class of point i (above 15 counts as 15); read only.
//   p              the parameter block: input fields read, result fields written.
// The tables and pointClass may be null (no clutter). Answers 0 on success; any
// other value is a failure and leaves the result fields and pointLoss untouched.
// Never throws.
//
// What the engine adds to the terrain model:
// - Antenna heights above 99999 are altitudes above sea level + 100000; the height
//   above ground is then (h - 100000) minus the ground at that end (for the per-point
//   losses, at point i). Every height is kept at least kMinAntennaHeight.
// - Clutter: points 0 < i < n are raised by clutterHeight[class]; the two ends never
//   are. The density adds the terminal clutter loss of each end (ITU-R P.452
//   height-gain correction, link_extras.h) to ObstacleLoss.
// - The clutter values ClutterM, ClutterK, ClutterX and ClutterY of the block are
//   received and not used.
// - PropagationMode 0 / 1 on a line-of-sight path (LineOfSight 1 or 2): the reference
//   attenuation becomes the two-ray envelope (0) or interference (1) loss over the
//   effective heights; with a worst first-Fresnel-zone clearance w (in radii, on the
//   raised profile under the effective curvature) below 0.6 the two are blended,
//   A = (w/0.6) A_2ray + (1 - w/0.6) A_ref, and LineOfSight is 2. Mode 2 (or any
//   other value): the model alone, LineOfSight 1 on every line-of-sight path.
// - VariabilityMode div 100 = 1: urban extra loss (Okumura-Hata urban correction x
//   UrbanLoss %); 2: forest extra loss (Weissberger, foliage depth ForestLoss % of the
//   path, at most 400 m). Added to PathLoss and to every per-point loss.
// - PathLoss = FreeSpaceLoss + ObstacleLoss + (the model's variability) + UrbanLoss +
//   ForestLoss, kept at least kMinLoss dB.
#pragma once

#include <cstdint>

#include "engine/propparams.h"

#define OVX_LRNEW_EXPORT extern "C" __attribute__((visibility("default")))

inline constexpr const char* kEngineExportLRnew = "LRnew";

// Antenna heights are kept at least this high above ground, m.
inline constexpr double kMinAntennaHeight = 0.5;
// Losses are kept at least this high, dB, so that every per-point loss is above 0.
inline constexpr double kMinLoss = 0.01;

// Failure codes of LRnew.
inline constexpr int kLRnewOk = 0;
inline constexpr int kLRnewBadArgument = 1;     // a null profile or parameter block
inline constexpr int kLRnewBadProfile = 2;      // n outside 1..2002 or spacing <= 0
inline constexpr int kLRnewBadInput = 3;        // a non-finite input or frequency <= 0
inline constexpr int kLRnewBadVariability = 4;  // undefined variability mode
inline constexpr int kLRnewNotComputable = 5;   // the model gave a non-finite result (for example a
                                                // refractivity that leaves no positive earth curvature)
inline constexpr int kLRnewInternalError = 6;

typedef int (*EngineLRnewFn)(const double* heights, double* pointLoss, const double* clutterHeight,
                             const double* clutterFactor, const std::uint8_t* pointClass, struct PropParams* p);

OVX_LRNEW_EXPORT int LRnew(const double* heights, double* pointLoss, const double* clutterHeight,
                           const double* clutterFactor, const std::uint8_t* pointClass, struct PropParams* p) noexcept;

// How the losses at every point (EndPointIndex 0) are computed: incremental (the
// terrain statistics of each cut from running ones along the profile; LRnew's
// way) or per prefix (each cut analysed anew; the reference of the incremental
// one, for tests and benchmarks). The two agree within 0.01 dB except at points
// where a rounding difference sends the model into another branch.
inline constexpr int kPerPointIncremental = 0;
inline constexpr int kPerPointPerPrefix = 1;

OVX_LRNEW_EXPORT int LRnewWithMethod(const double* heights, double* pointLoss, const double* clutterHeight,
                                     const double* clutterFactor, const std::uint8_t* pointClass, struct PropParams* p,
                                     int method) noexcept;

// The engine's context of one run: a loop that calls the model for many profiles
// with the same parameters (a coverage run, one context per thread) keeps in it
// what does not change from call to call: the constants of the frequency, ground,
// polarization and percentages (prepared again whenever one of those inputs
// differs from the last call's), the raised profile and the per-point buffers.
// LRnewInContext answers exactly what LRnew answers for the same arguments, bit for
// bit, whatever calls came before; a null context is LRnew itself. A context is used
// by one thread at a time.
struct LRnewContext;

inline constexpr const char* kEngineExportLRnewContextCreate = "LRnewContextCreate";
inline constexpr const char* kEngineExportLRnewContextDestroy = "LRnewContextDestroy";
inline constexpr const char* kEngineExportLRnewInContext = "LRnewInContext";

typedef LRnewContext* (*EngineLRnewContextCreateFn)();
typedef void (*EngineLRnewContextDestroyFn)(LRnewContext* context);
typedef int (*EngineLRnewInContextFn)(LRnewContext* context, const double* heights, double* pointLoss,
                                      const double* clutterHeight, const double* clutterFactor,
                                      const std::uint8_t* pointClass, struct PropParams* p);

// A new context (null when out of memory); LRnewContextDestroy(null) does nothing.
OVX_LRNEW_EXPORT LRnewContext* LRnewContextCreate() noexcept;
OVX_LRNEW_EXPORT void LRnewContextDestroy(LRnewContext* context) noexcept;
OVX_LRNEW_EXPORT int LRnewInContext(LRnewContext* context, const double* heights, double* pointLoss,
                                    const double* clutterHeight, const double* clutterFactor,
                                    const std::uint8_t* pointClass, struct PropParams* p) noexcept;
