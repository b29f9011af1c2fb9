// The engine timing test ("Тест на продуктивність" of the data parameters window):
// times the propagation engine on flat profiles of 100 to 2000 intervals, all 200 km
// long, and answers the text the window shows.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/propparams.h"

// The engine's LRnew (or a stand-in): answers 0 on success.
using EngineTimingCall = std::function<int(const double* heights, double* pointLoss, const double* clutterHeight,
                                           const double* clutterFactor, const std::uint8_t* pointClass,
                                           struct PropParams* p)>;
// A clock in seconds; only differences are used.
using EngineTimingClock = std::function<double()>;

// One measured step: the number of intervals and its time for the five calls, s.
struct EngineTimingStep {
    int intervals = 0;
    double seconds = 0;
};

inline constexpr int kTimingSteps = 20;
inline constexpr int kTimingCallsPerStep = 5;
inline constexpr double kTimingBudgetSeconds = 20.0;
inline constexpr double kTimingPathMetres = 200000.0;
inline constexpr double kTimingMinStepSeconds = 1e-6;

// The steps of the test on the given profile arrays (2006 entries each) and block:
// clears the profile to flat ground at 0 m and class 0, sets the block's inputs
// (300 MHz, N 301, eps 15, sigma 0.005, climate 5, statistics mode 3, antennas 2 m,
// 50/50/50 %, two-ray mode 0, every point, extra losses 0; polarization and clutter
// values kept), then for step i = 1..20 sets n = 100 i and the spacing 2000 / i m
// and calls the engine 5 times, timing the step (at least 1 us). A failing call is
// passed over. After a step that ends more than 20 s after the start the test
// stops. The profile and the block keep the test's values afterwards.
// Answers the result text: "Продуктивність комп’ютера" CR LF "Кількість точок" TAB
// "Орієнтовний час розрахунків" CR LF, then per measured step n (pattern "0"),
// TAB TAB, its time over the time of the last step (pattern "0.000"), CR LF.
// steps, when given, receives the measured steps. An empty clock uses a monotonic
// high-resolution clock.
QString RunEngineTimingTest(double* heights, double* pointLoss, std::uint8_t* pointClass,
                            const double* clutterHeight, const double* clutterFactor, struct PropParams& p,
                            const EngineTimingCall& engine, const EngineTimingClock& clock = {},
                            std::vector<EngineTimingStep>* steps = nullptr);
