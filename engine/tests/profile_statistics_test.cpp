// The terrain statistics of a profile against plain definitions: the deciles of
// the interdecile range against a full sort, and the horizons against the
// point-by-point search with distances accumulated one interval at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/itm/itm_state.h"

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ProfileStatistics, DecilesAreThoseOfAFullSort) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-1, 1);
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string name;
        std::function<double(int, int)> value;   // (index, count)
    };
    const std::vector<Case> cases = {
        {"spread", [&](int, int) { return 100 * u(rng); }},
        {"whole metres, many ties", [&](int, int) { return std::round(5 * u(rng)); }},
        {"one spike far above", [&](int j, int) { return j == 7 ? 1e6 : 1e-3 * u(rng); }},
        {"a spike each side", [&](int j, int n) { return j == 0 ? -1e9 : j == n - 1 ? 1e9 : u(rng); }},
        {"two clusters", [&](int j, int) { return (j % 2 ? 400.0 : -400.0) + 1e-9 * u(rng); }},
        {"all equal", [&](int, int) { return 12.5; }},
        {"all equal but one", [&](int j, int) { return j == 3 ? 12.75 : 12.5; }},
        {"a range of a few units in the last place", [&](int j, int) { return 1.0 + (j % 5) * 2.220446049250313e-16; }},
        {"tiny numbers", [&](int, int) { return 1e-310 * u(rng); }},
        {"both ends of the range", [&](int j, int) { return j % 3 == 0 ? -1.7e308 : j % 3 == 1 ? 1.7e308 : u(rng); }},
        {"infinities", [&](int j, int) { return j == 2 ? inf : j == 5 ? -inf : u(rng); }},
        {"ramp", [&](int j, int) { return 0.25 * j; }},
    };
    for (const Case& c : cases)
        for (int ka = 4; ka <= 25; ka += 3) {
            const int n = 10 * ka - 5;
            std::vector<double> v(static_cast<size_t>(n));
            for (int j = 0; j < n; ++j) v[static_cast<size_t>(j)] = c.value(j, n);
            std::vector<double> sorted = v;
            std::sort(sorted.begin(), sorted.end(), std::greater<double>());
            double upper = 0, lower = 0;
            itm::SelectDeciles(v.data(), n, ka, upper, lower);
            EXPECT_TRUE(SameBits(upper, sorted[static_cast<size_t>(ka - 1)])) << c.name << " ka " << ka;
            EXPECT_TRUE(SameBits(lower, sorted[static_cast<size_t>(n - ka)])) << c.name << " ka " << ka;
        }
}

// The horizons as the search over every point finds them.
void PlainHorizons(itm::PathState& s, const itm::Profile& p) {
    const double ae = 1.0 / s.gme;
    const double za = p.z[0] + s.hg[0], zb = p.z[p.n] + s.hg[1], d = s.dist;
    double theA = (zb - za) / d - d / (2 * ae), theB = -(zb - za) / d - d / (2 * ae);
    double dlA = d, dlB = d, da = 0, db = d;
    for (int i = 1; i < p.n; ++i) {
        da = da + p.spacing;
        db = db - p.spacing;
        const double ta = (p.z[i] - za) / da - da / (2 * ae), tb = -(zb - p.z[i]) / db - db / (2 * ae);
        if (ta > theA) theA = ta, dlA = da;
        if (tb > theB) theB = tb, dlB = db;
    }
    s.the[0] = theA, s.the[1] = theB, s.dl[0] = dlA, s.dl[1] = dlB;
}

TEST(ProfileStatistics, HorizonsAreThoseOfThePointByPointSearch) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(0, 1);
    struct Case {
        std::string name;
        int n;
        double spacing;
        std::function<double(int)> height;
    };
    const std::vector<Case> cases = {
        {"rolling, 93 m", 300, 93.0, [&](int i) { return std::round(10 * (300 + 80 * std::sin(i / 23.0) + 5 * u(rng))) / 10; }},
        {"two points", 2, 30.0, [&](int i) { return 100.0 + i; }},
        {"three points, a ridge", 3, 1000.0, [&](int i) { return i == 1 ? 900.0 : 100.0; }},
        {"flat", 450, 92.6, [&](int) { return 150.0; }},
        {"equal ridges (the nearer wins)", 200, 90.0, [&](int i) { return i == 50 || i == 150 ? 600.0 : 200.0; }},
        {"steep rise to B", 400, 30.9, [&](int i) { return 10.0 * i; }},
        {"sea level and below", 120, 250.0, [&](int i) { return -5.0 + (i % 7); }},
        {"the longest fast path", 2048, 92.6, [&](int i) { return 200 + 300 * u(rng) * (i % 13 == 0); }},
        {"longer than the fast path", 2049, 92.6, [&](int i) { return 200 + 300 * u(rng) * (i % 11 == 0); }},
        {"spacing not a round number", 777, 38.53333333333, [&](int i) { return 100 * std::cos(i / 70.0) + u(rng); }},
    };
    for (const Case& c : cases)
        for (double gme : {157e-9, 1e-12, 2.5e-7}) {
            std::vector<double> z(static_cast<size_t>(c.n) + 1);
            for (int i = 0; i <= c.n; ++i) z[static_cast<size_t>(i)] = c.height(i);
            const itm::Profile p{z.data(), c.n, c.spacing};
            itm::PathState a{}, b{};
            a.gme = b.gme = gme;
            a.hg[0] = b.hg[0] = 30;
            a.hg[1] = b.hg[1] = 10;
            a.dist = b.dist = c.n * c.spacing;
            itm::FindHorizons(a, p);
            PlainHorizons(b, p);
            for (int j = 0; j < 2; ++j) {
                EXPECT_TRUE(SameBits(a.the[j], b.the[j])) << c.name << " gme " << gme << " side " << j;
                EXPECT_TRUE(SameBits(a.dl[j], b.dl[j])) << c.name << " gme " << gme << " side " << j;
            }
        }
}

}  // namespace
