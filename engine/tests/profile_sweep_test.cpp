// The running statistics of the per-point mode give what the model computes on
// each cut, to the last bit where they claim to: the accumulated distances from B
// (SubtractionChain against the serial loop) and the horizons (the sweep's
// FindHorizons against the model's on the cut).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/itm/itm_state.h"
#include "engine/itm/profile_sweep.h"

namespace {

std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Uniform in [a, b) from the generator's bits (the same on every library).
double Uniform(std::mt19937_64& g, double a, double b) { return a + (b - a) * (double(g() >> 11) * 0x1.0p-53); }

void ExpectChainIsSerial(double x, double xi, int steps, const char* what) {
    itm::SubtractionChain chain;
    chain.Build(x, xi, steps);
    double serial = x;
    ASSERT_EQ(Bits(chain.At(0)), Bits(serial)) << what;
    for (int k = 1; k <= steps; ++k) {
        serial = serial - xi;
        ASSERT_EQ(Bits(chain.At(k)), Bits(serial))
            << what << ": x " << x << " xi " << xi << " step " << k << " of " << steps;
    }
}

}  // namespace

TEST(SubtractionChain, EqualsTheSerialLoopBitForBit) {
    std::mt19937_64 g(20261213);
    // Path lengths n xi as the model forms them, and arbitrary starts.
    for (int c = 0; c < 4000; ++c) {
        const int n = 1 + int(g() % 2002);
        double xi;
        switch (c % 5) {
        case 0: xi = Uniform(g, 1, 1000); break;
        case 1: xi = std::round(Uniform(g, 1, 1000)); break;   // few significant bits
        case 2: xi = 60000.0 / (1 + int(g() % 2000)); break;
        case 3: xi = std::ldexp(Uniform(g, 1, 2), int(g() % 40) - 20); break;
        default: xi = Uniform(g, 1e-3, 1e5); break;
        }
        const double x = c % 3 == 0 ? Uniform(g, 0, 2 * n * xi) : n * xi;
        ExpectChainIsSerial(x, xi, n, "random");
    }
    // A step that lies half-way between two multiples of the ulp (ties), steps far
    // below the ulp, far above the start, and starts at a binade's edge.
    ExpectChainIsSerial(1024.0, std::ldexp(3.0, -43), 2000, "tie");         // 1.5 ulps of [1024, 2048)
    ExpectChainIsSerial(1500.0, std::ldexp(5.0, -43), 2000, "tie");
    ExpectChainIsSerial(3000.0, std::ldexp(1.0, -42), 2000, "half an ulp");
    ExpectChainIsSerial(3000.0, std::ldexp(1.0, -50), 2000, "far below the ulp");
    ExpectChainIsSerial(4096.0, std::ldexp(1.0, -42), 50, "edge, the step one ulp below");
    ExpectChainIsSerial(100.0, 1000.0, 30, "negative values");
    ExpectChainIsSerial(0.0, 90.0, 30, "from zero");
    ExpectChainIsSerial(322 * 93.02325581395348, 93.02325581395348, 322, "the polar step");
}

TEST(ProfileSweep, HorizonsEqualTheModelsOnEveryCut) {
    std::mt19937_64 g(7);
    for (int c = 0; c < 300; ++c) {
        const int n = c % 10 == 0 ? 2 + int(g() % 2000) : 2 + int(g() % 400);
        const double xi = c % 3 == 0 ? Uniform(g, 5, 500) : (c % 3 == 1 ? 90.0 : 60000.0 / 645);
        std::vector<double> ground(size_t(n) + 1), z(size_t(n) + 1);
        const double base = Uniform(g, 0, 1500), amp = Uniform(g, 0, 400);
        const int shape = c % 5;
        for (int i = 0; i <= n; ++i) {
            const double x = double(i) / n;
            double h;
            switch (shape) {
            case 0: h = base + amp * (1 - x); break;                                    // falling from A
            case 1: h = base + amp * x; break;                                          // rising
            case 2: h = base + (std::abs(i - n / 3) < 2 ? amp : 0); break;              // knife edge
            case 3: h = base; break;                                                    // flat (equal angles)
            default: h = base + amp * std::sin(Uniform(g, 0, 40) * x) + Uniform(g, -15, 15); break;
            }
            ground[size_t(i)] = c % 2 == 0 ? std::round(h) : h;
            z[size_t(i)] = ground[size_t(i)] + (i > 0 && i < n && c % 4 == 0 ? 10.0 : 0.0);
        }
        const double hA = Uniform(g, 1, 100), hB = Uniform(g, 1, 20);
        itm::ProfileSweep sweep;
        sweep.Reset(z.data(), ground.data(), n, xi, hA);
        for (int i = 1; i < n; ++i) {
            sweep.SetEnd(i);
            const double raised = z[size_t(i)];
            z[size_t(i)] = ground[size_t(i)];
            itm::PathState a;
            a.hg[0] = hA;
            a.hg[1] = hB;
            a.dist = i * xi;
            a.gme = Uniform(g, 100e-9, 200e-9);
            itm::PathState b = a;
            itm::FindHorizons(a, itm::Profile{z.data(), i, xi});
            sweep.FindHorizons(b);
            for (int j = 0; j < 2; ++j) {
                ASSERT_EQ(Bits(a.the[j]), Bits(b.the[j])) << "profile " << c << " cut " << i << " terminal " << j;
                ASSERT_EQ(Bits(a.dl[j]), Bits(b.dl[j])) << "profile " << c << " cut " << i << " terminal " << j;
            }
            z[size_t(i)] = raised;
        }
    }
}
