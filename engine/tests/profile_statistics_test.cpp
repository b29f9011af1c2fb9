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
#include "itm_test_support.h"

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

// The least-squares line through z[ja..jb] (whole indexes, spacing 1), summed
// point by point from ja, given by its heights at 0 and at n.
void PlainFit(const double* z, int n, int ja, int jb, double& z0, double& zn) {
    const double width = jb - ja;
    double x = -0.5 * width;
    const double centre = jb + x;
    double a = 0.5 * (z[ja] + z[jb]);
    double b = 0.5 * (z[ja] - z[jb]) * x;
    for (int i = ja + 1; i < jb; ++i) {
        x += 1.0;
        a += z[i];
        b += z[i] * x;
    }
    a /= width;
    b = b * 12.0 / ((width * width + 2.0) * width);
    z0 = a - b * centre;
    zn = a + b * (n - centre);
}

// The terrain irregularity as written out plainly: the samples stepped one at a
// time, the line fitted, the deviations fully sorted.
double PlainInterdecileRange(const itm::Profile& p, double x1, double x2) {
    const double xa = x1 / p.spacing, xb = x2 / p.spacing;
    if (xb - xa < 2.0) return 0.0;
    const int ka = std::clamp(static_cast<int>(0.1 * (xb - xa + 8.0)), 4, 25);
    const int n = 10 * ka - 5;
    const double sn = n - 1, step = (xb - xa) / sn;
    std::vector<double> v(static_cast<size_t>(n));
    int i = static_cast<int>(xa);
    double offset = xa - static_cast<double>(i + 1);
    for (int j = 0; j < n; ++j) {
        while (offset > 0.0 && i + 1 < p.n) {
            offset -= 1.0;
            ++i;
        }
        v[static_cast<size_t>(j)] = p.z[i + 1] + (p.z[i + 1] - p.z[i]) * offset;
        offset += step;
    }
    double f0 = 0, fn = 0;
    PlainFit(v.data(), n - 1, 0, n - 1, f0, fn);
    const double slope = (fn - f0) / sn;
    for (double& x : v) {
        x -= f0;
        f0 += slope;
    }
    std::sort(v.begin(), v.end(), std::greater<double>());
    return (v[static_cast<size_t>(ka - 1)] - v[static_cast<size_t>(n - ka)]) / (1.0 - 0.8 * std::exp(-(x2 - x1) / 50e3));
}

TEST(ProfileStatistics, TerrainIrregularityIsThatOfThePlainComputation) {
    std::mt19937_64 rng(23);
    std::uniform_real_distribution<double> u(0, 1);
    struct Case {
        std::string name;
        double spacing;
        std::vector<double> z;
    };
    std::vector<Case> cases;
    const auto add = [&](std::string name, int n, double spacing, const std::function<double(int)>& h) {
        Case c{std::move(name), spacing, {}};
        for (int i = 0; i <= n; ++i) c.z.push_back(h(i));
        cases.push_back(std::move(c));
    };
    // The published profiles (real terrain, 78 to 3679 intervals).
    for (const auto& row : itmtest::ReadRows(itmtest::ReferencePath("pfls.csv"), false))
        cases.push_back({"published profile of " + std::to_string(static_cast<int>(row[0])) + " intervals", row[1],
                         std::vector<double>(row.begin() + 2, row.end())});
    ASSERT_EQ(cases.size(), 5u) << "the published profiles are missing";
    add("random heights", 300, 78.3, [&](int) { return 200 + 400 * u(rng); });
    // Samples one, two and three intervals apart at most over the whole profile.
    add("random heights, 240 intervals", 240, 78.3, [&](int) { return 200 + 400 * u(rng); });
    add("random heights, 480 intervals", 480, 78.3, [&](int) { return 200 + 400 * u(rng); });
    add("random heights, 720 intervals", 720, 78.3, [&](int) { return 200 + 400 * u(rng); });
    add("rolling, tenths of a metre", 205, 78.0, [&](int i) { return std::round(10 * (300 + 80 * std::sin(i / 23.0) + 5 * u(rng))) / 10; });
    add("flat", 240, 90.0, [](int) { return 150.0; });
    add("single peak", 180, 78.1, [](int i) { return i == 90 ? 900.0 : 120.0; });
    add("plateaus with ties", 260, 78.2, [](int i) { return 100.0 + 50.0 * (i / 40); });
    add("whole metres, few values", 230, 77.9, [&](int) { return std::round(3 * u(rng)); });
    add("a ramp", 250, 30.0, [](int i) { return 0.5 * i; });
    add("sea and a cliff", 220, 92.6, [](int i) { return i < 150 ? 0.0 : 300.0; });
    add("very short", 3, 78.0, [](int i) { return 10.0 * (i % 2); });
    add("two intervals", 2, 500.0, [](int i) { return 40.0 * i; });
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.z.size()) - 1;
        const itm::Profile p{c.z.data(), n, c.spacing};
        const double d = n * c.spacing;
        // The model's own ranges (a fixed part off each end) and random ones,
        // including ranges shorter than two intervals and ones that run to the end.
        std::vector<std::pair<double, double>> ranges = {{0, d}, {0.1 * d, 0.9 * d}, {450, d - 150}, {0, 1.5 * c.spacing}};
        for (int k = 0; k < 20; ++k) {
            const double a = d * u(rng), b = d * u(rng);
            ranges.push_back({std::min(a, b), std::max(a, b)});
        }
        for (const auto& [x1, x2] : ranges)
            EXPECT_TRUE(SameBits(itm::InterdecileRange(p, x1, x2), PlainInterdecileRange(p, x1, x2)))
                << c.name << " from " << x1 << " to " << x2;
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
