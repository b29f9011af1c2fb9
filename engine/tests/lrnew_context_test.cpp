// The engine's per-run context: every call through one context answers what a
// fresh LRnew answers, bit for bit (the whole parameter block, every per-point
// loss and the answer code), over a table of profiles and parameter blocks run in
// one sequence, so that whatever the context keeps from one call leaks into none
// of the next: inputs that change the model's constants (frequency, ground,
// polarization, percentages) between calls, the same inputs coming back after a
// change, per-point and far-end calls, clutter, altitude marks, and calls that fail.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/tests/itm_test_support.h"

using itmtest::Arrays;
using itmtest::BasicParams;

namespace {

// The arrays are held by value, so a case can be run many times from the same starting state as
// long as each run works on a copy, as Call does.
struct Case {
    std::string name;
    Arrays arrays;
    PropParams params;
};

// The three waves add up to at most 230 m either way, so heights stay between 70 m and 530 m.
double Hilly(double x) { return 300 + 150 * std::sin(x / 2500) + 60 * std::sin(x / 700 + 1) + 20 * std::cos(x / 230); }
// Level ground at 120 m with a ridge peaking at 500 m at x = 9000. Just inside the ridge's 400 m
// half-width the term turns negative: x = 8610 gives 380 - 390 = -10, a height of 110 m.
double Ridge(double x) { return 120 + (std::fabs(x - 9000) < 400 ? 380 - std::fabs(x - 9000) : 0); }

Arrays Profile(int n, double spacing, const std::function<double(double)>& height) {
    Arrays a;
    a.SetProfile(n, spacing, height);
    return a;
}

// The order of the entries is part of the test, since neighbours are chosen to differ in
// particular inputs. A new case belongs where what the context kept from its predecessor could
// matter.
std::vector<Case> Table() {
    std::vector<Case> t;
    // Each case starts from fresh BasicParams, so a change made for one case does not carry into
    // the next.
    auto add = [&](const std::string& name, Arrays a, const std::function<void(PropParams&)>& change) {
        PropParams p = BasicParams();
        change(p);
        t.push_back({name, std::move(a), p});
    };
    // Leaves EndPointIndex at 0, which asks for a loss at every point.
    const auto same = [](PropParams&) {};
    const auto farEnd = [](PropParams& p) { p.EndPointIndex = 1; };
    add("hilly, per point", Profile(250, 90, Hilly), same);
    add("hilly, far end", Profile(250, 90, Hilly), farEnd);
    add("ridge, far end", Profile(240, 78, Ridge), farEnd);
    add("one interval", Profile(1, 78, Hilly), farEnd);
    add("two intervals, per point", Profile(2, 78, Ridge), same);
    add("longest profile", Profile(kEngineMaxIntervals, 30, Hilly), farEnd);
    add("flat sea", Profile(400, 100, [](double) { return 0.0; }), farEnd);
    add("another frequency", Profile(250, 90, Hilly), [](PropParams& p) { p.Frequency = 146; p.EndPointIndex = 1; });
    // Runs at 450 MHz again straight after 146 MHz, so constants kept from the changed frequency
    // would show here.
    add("back to the first frequency", Profile(250, 90, Ridge), farEnd);
    add("horizontal polarization", Profile(250, 90, Ridge), [](PropParams& p) { p.Polarization = 0; p.EndPointIndex = 1; });
    add("other ground", Profile(250, 90, Ridge), [](PropParams& p) { p.Permittivity = 4; p.Conductivity = 0.001; });
    add("other percentages", Profile(250, 90, Hilly),
        [](PropParams& p) { p.PctTime = 90; p.PctLocation = 10; p.PctSituation = 95; p.EndPointIndex = 1; });
    // Location and situation return to 50 here while time goes from 90 to 99, so the percentages
    // change separately as well as together.
    add("only the time percentage", Profile(250, 90, Hilly), [](PropParams& p) { p.PctTime = 99; p.EndPointIndex = 1; });
    add("refractivity and climate", Profile(250, 90, Hilly),
        [](PropParams& p) { p.Refractivity = 250; p.Climate = 1; p.VariabilityMode = 1; p.EndPointIndex = 1; });
    add("two-ray interference", Profile(200, 50, [](double) { return 10.0; }),
        [](PropParams& p) { p.PropagationMode = 1; p.EndPointIndex = 1; });
    add("two-ray envelope, per point", Profile(200, 50, Hilly), [](PropParams& p) { p.PropagationMode = 0; });
    add("urban extra loss", Profile(250, 90, Hilly), [](PropParams& p) { p.VariabilityMode = 112; p.UrbanLoss = 40; });
    add("forest extra loss", Profile(250, 90, Hilly),
        [](PropParams& p) { p.VariabilityMode = 212; p.ForestLoss = 30; p.EndPointIndex = 1; });
    // Ground is about 370 m at A and 403 m at B. The mark for A is thus an antenna some 280 m up,
    // while the 400 m altitude for B lies about 3 m below its ground and takes the minimum-height
    // path.
    add("altitude marks", Profile(250, 90, Hilly), [](PropParams& p) { p.HeightA = 100650; p.HeightB = 100400; });
    Arrays cluttered = Profile(250, 90, Ridge);
    // Every seventh point gets class 20, which is above the last class of the tables; the others
    // cycle through 0 to 4.
    for (int i = 0; i <= 250; ++i) cluttered.pointClass[size_t(i + 3)] = std::uint8_t(i % 7 == 0 ? 20 : i % 5);
    for (int k = 0; k < kEngineClutterClasses; ++k) {
        cluttered.clutterHeight[k] = k * 3.0;
        // Odd classes have density and even ones do not, so clutter with and without terminal loss
        // is mixed.
        cluttered.clutterFactor[k] = k % 2 ? 0.5 : 0.0;
    }
    add("clutter, per point", cluttered, same);
    add("clutter, far end", cluttered, farEnd);
    add("the first case again", Profile(250, 90, Hilly), same);
    Arrays badProfile = Profile(250, 90, Hilly);
    // Entry 100 is point 97, since heights start at entry 3.
    badProfile.heights[100] = NAN;
    add("a height that is not a number", badProfile, farEnd);
    add("bad variability mode", Profile(250, 90, Hilly), [](PropParams& p) { p.VariabilityMode = 14; });
    add("frequency not above 0", Profile(250, 90, Hilly), [](PropParams& p) { p.Frequency = 0; });
    // A valid case right behind three failing ones, to show that an abandoned call leaves nothing
    // in the context.
    add("after the failures", Profile(240, 78, Ridge), farEnd);
    return t;
}

struct Outcome {
    int code = 0;
    PropParams params{};
    std::vector<double> pointLoss;
};

// Works on copies of the arrays and block because the engine writes its results into them. A null
// context selects plain LRnew, the yardstick for the other calls.
Outcome Call(const Case& c, LRnewContext* context) {
    Arrays a = c.arrays;
    Outcome o;
    o.params = c.params;
    o.code = context != nullptr
                 ? LRnewInContext(context, a.heights.data(), a.pointLoss.data(), a.clutterHeight, a.clutterFactor,
                                  a.pointClass.data(), &o.params)
                 : LRnew(a.heights.data(), a.pointLoss.data(), a.clutterHeight, a.clutterFactor, a.pointClass.data(),
                         &o.params);
    o.pointLoss = a.pointLoss;
    return o;
}

// Comparing bytes is stricter than ==: it tells 0.0 from -0.0 and accepts identical NaN patterns.
// The loss arrays always have the same length, so one size serves both. Failed calls are compared
// too, in the state they left behind.
void ExpectSameBits(const Outcome& fresh, const Outcome& kept, const std::string& name) {
    EXPECT_EQ(fresh.code, kept.code) << name;
    EXPECT_EQ(0, std::memcmp(&fresh.params, &kept.params, sizeof(PropParams))) << name << ": parameter block";
    EXPECT_EQ(0, std::memcmp(fresh.pointLoss.data(), kept.pointLoss.data(), fresh.pointLoss.size() * sizeof(double)))
        << name << ": per-point losses";
}

using ContextPtr = std::unique_ptr<LRnewContext, decltype(&LRnewContextDestroy)>;

TEST(LRnewContext, EveryCallGivesTheBitsOfAFreshCall) {
    const std::vector<Case> table = Table();
    ContextPtr context(LRnewContextCreate(), &LRnewContextDestroy);
    ASSERT_NE(context, nullptr);
    // Twice through, forwards then backwards, so that each case follows others.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t k = 0; k < table.size(); ++k) {
            // The second pass starts with the case that ended the first, so that case also runs
            // twice in a row through the context.
            const Case& c = table[pass == 0 ? k : table.size() - 1 - k];
            ExpectSameBits(Call(c, nullptr), Call(c, context.get()), c.name);
        }
    }
    // The failures are failures through the context too.
    int failures = 0;
    for (const Case& c : table) failures += Call(c, context.get()).code != kLRnewOk;
    // The three are the NaN height, variability mode 14 and frequency 0. A failing case added to
    // the table must be counted here.
    EXPECT_EQ(failures, 3);
}

// A context's answers follow the inputs of the call alone: many cells of one run,
// with a second context on the same cells in another order.
TEST(LRnewContext, ARunOfCellsGivesTheSameBitsInAnyOrder) {
    std::vector<Case> cells;
    for (int k = 0; k < 40; ++k) {
        PropParams p = BasicParams();
        p.EndPointIndex = 1;
        // The remainder applies to 37 * k, so lengths run from 20 up to at most 419 intervals and
        // wrap: k = 10 gives 390, k = 11 gives 27. Short cells therefore follow long ones.
        const int n = 20 + 37 * k % 400;
        const double shift = k * 611.0;
        cells.push_back({"cell " + std::to_string(k), Profile(n, 78, [shift](double x) { return Hilly(x + shift); }), p});
    }
    ContextPtr forward(LRnewContextCreate(), &LRnewContextDestroy), backward(LRnewContextCreate(), &LRnewContextDestroy);
    std::vector<Outcome> fresh, ahead(cells.size()), behind(cells.size());
    for (const Case& c : cells) fresh.push_back(Call(c, nullptr));
    for (size_t k = 0; k < cells.size(); ++k) ahead[k] = Call(cells[k], forward.get());
    // The test and decrement are one step because k is unsigned: the body sees 39 down to 0 and
    // the loop ends without wrapping. Results are stored by cell, so they line up with the other
    // order.
    for (size_t k = cells.size(); k-- > 0;) behind[k] = Call(cells[k], backward.get());
    for (size_t k = 0; k < cells.size(); ++k) {
        ExpectSameBits(fresh[k], ahead[k], cells[k].name + " forwards");
        ExpectSameBits(fresh[k], behind[k], cells[k].name + " backwards");
    }
}

TEST(LRnewContext, NullContextIsThePlainCall) {
    const Case c{"hilly", Profile(250, 90, Hilly), BasicParams()};
    Outcome viaNull;
    Arrays a = c.arrays;
    viaNull.params = c.params;
    // LRnewInContext is called directly, since Call would turn a null context into plain LRnew and
    // compare that with itself.
    viaNull.code = LRnewInContext(nullptr, a.heights.data(), a.pointLoss.data(), a.clutterHeight, a.clutterFactor,
                                  a.pointClass.data(), &viaNull.params);
    viaNull.pointLoss = a.pointLoss;
    ExpectSameBits(Call(c, nullptr), viaNull, c.name);
    // Destroying a null context has to be accepted without effect.
    LRnewContextDestroy(nullptr);
}

}  // namespace
