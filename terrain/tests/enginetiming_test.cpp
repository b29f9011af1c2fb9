/*
 * Checks the engine timing test, which calls a propagation engine on ever longer profiles and
 * returns a text table of relative times. The engine and the clock are both passed in, so the
 * tests use fakes that share one variable: the engine advances it and the clock reads it. Results
 * are therefore exact and no real time passes. The cases cover a full run of twenty steps, an
 * early stop once the total time is too long, and an engine that throws.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include <vector>

#include "terrain/enginetiming.h"
#include "testing/testsupport.h"

namespace {

// Profile arrays and a fake engine that advances a fake clock by (n / 100) x 2 ms per
// call, so that step i takes i x 10 ms.
struct TimingBench {
    // The arrays start with values other than zero, 7 here and 9 for the classes, so the tests can
    // see that the run overwrites them with its own flat profile.
    std::vector<double> heights = std::vector<double>(2006, 7.0);
    std::vector<double> pointLoss = std::vector<double>(2006, 0.0);
    std::vector<std::uint8_t> classes = std::vector<std::uint8_t>(2006, 9);
    double clutterHeight[16] = {};
    double clutterFactor[16] = {};
    PropParams p{};
    double now = 1000.0;
    double secondsPerCallPer100 = 0.002;
    std::vector<int> seenIntervals;
    std::vector<double> seenSpacing;

    // Runs the timing test with the fake engine and clock. The engine reads the interval count
    // from h[1] and the spacing from h[2], the head of the profile array; the heights follow from
    // index 3. A null steps pointer means that only the text is wanted.
    QString Run(std::vector<EngineTimingStep>* steps = nullptr) {
        auto engine = [this](const double* h, double*, const double*, const double*, const std::uint8_t*,
                             PropParams*) {
            seenIntervals.push_back(static_cast<int>(h[1]));
            seenSpacing.push_back(h[2]);
            now += secondsPerCallPer100 * h[1] / 100;
            return 0;
        };
        return RunEngineTimingTest(heights.data(), pointLoss.data(), classes.data(), clutterHeight, clutterFactor,
                                   p, engine, [this] { return now; }, steps);
    }
};

const QString kHeader = QStringLiteral("Продуктивність комп’ютера\r\nКількість точок\tОрієнтовний час розрахунків\r\n");

}  // namespace

TEST(EngineTiming, TableOfRelativeTimes) {
    TimingBench b;
    // Set to non-zero values so that the checks at the end can tell "kept" from "cleared".
    b.p.Polarization = 1;
    b.p.ClutterM = 3;
    const QString text = b.Run();
    QString expected = kHeader;
    // Times are relative to the last step. Step 1 takes 10 ms and step 20 takes 200 ms, which
    // gives 0.050 and 1.000.
    for (int i = 1; i <= 20; ++i)
        expected += QString::number(100 * i) + "\t\t" + testsupport::localNumber(QString::number(i / 20.0, 'f', 3)) + "\r\n";
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(text.contains(testsupport::localNumber(QStringLiteral("100\t\t0.050\r\n"))));
    EXPECT_TRUE(text.endsWith(testsupport::localNumber(QStringLiteral("2000\t\t1.000\r\n"))));
    // Five calls per step on 200 km paths.
    ASSERT_EQ(b.seenIntervals.size(), 100u);
    for (size_t k = 0; k < b.seenIntervals.size(); ++k) {
        // Calls 0 to 4 belong to step 1 with 100 intervals, and calls 95 to 99 to step 20 with
        // 2000.
        EXPECT_EQ(b.seenIntervals[k], 100 * static_cast<int>(k / 5 + 1));
        // The path length is fixed, so the spacing shrinks as the count grows: 2000 m at 100
        // intervals, 100 m at 2000.
        EXPECT_DOUBLE_EQ(b.seenIntervals[k] * b.seenSpacing[k], 200000.0);
    }
    // The test's profile and inputs stay; polarization and the clutter values are kept.
    for (int i = 3; i < 2006; ++i) ASSERT_EQ(b.heights[i], 0.0);
    for (auto c : b.classes) ASSERT_EQ(c, 0);
    // Copies: the record is packed, and a reference to a field may be misaligned.
    const auto p = b.p;
    const double frequency = p.Frequency, heightA = p.HeightA, heightB = p.HeightB;
    EXPECT_EQ(frequency, 300);
    EXPECT_EQ(int(p.VariabilityMode), 3);
    EXPECT_EQ(heightA, 2);
    EXPECT_EQ(heightB, 2);
    EXPECT_EQ(int(p.PropagationMode), 0);
    EXPECT_EQ(int(p.EndPointIndex), 0);
    EXPECT_EQ(int(p.Polarization), 1);
    EXPECT_EQ(int(p.ClutterM), 3);
}

TEST(EngineTiming, StopsAfterTheStepThatPassesTwentySeconds) {
    TimingBench b;
    b.secondsPerCallPer100 = 0;  // replaced below: every step takes 3 s
    std::vector<EngineTimingStep> steps;
    auto engine = [&b](const double*, double*, const double*, const double*, const std::uint8_t*, PropParams*) {
        // Five calls of 0.6 s make 3 s per step. After six steps 18 s have passed and the run goes
        // on; the seventh brings 21 s and is the last.
        b.now += 3.0 / 5;
        return 0;
    };
    const QString text = RunEngineTimingTest(b.heights.data(), b.pointLoss.data(), b.classes.data(), b.clutterHeight,
                                             b.clutterFactor, b.p, engine, [&b] { return b.now; }, &steps);
    ASSERT_EQ(steps.size(), 7u);
    const QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
    // Two heading lines, then one line per completed step.
    ASSERT_EQ(lines.size(), 2 + 7);
    // All steps took equally long, so the first and the last row both show 1.000.
    EXPECT_EQ(lines.last(), testsupport::localNumber(QStringLiteral("700\t\t1.000")));
    EXPECT_EQ(lines[2], testsupport::localNumber(QStringLiteral("100\t\t1.000")));
}

TEST(EngineTiming, WithoutAWorkingEngineEveryStepKeepsItsFloor) {
    TimingBench b;
    std::vector<EngineTimingStep> steps;
    // The engine throws before any time passes. The exception must not leave the timing test, and
    // all twenty steps are still made.
    auto failing = [](const double*, double*, const double*, const double*, const std::uint8_t*, PropParams*) -> int {
        throw 1;
    };
    const QString text = RunEngineTimingTest(b.heights.data(), b.pointLoss.data(), b.classes.data(), b.clutterHeight,
                                             b.clutterFactor, b.p, failing, [&b] { return b.now; }, &steps);
    ASSERT_EQ(steps.size(), 20u);
    // The clock never moved, so each step counts as the minimum time. Without that floor the
    // relative times would be zero divided by zero.
    for (const auto& s : steps) EXPECT_EQ(s.seconds, kTimingMinStepSeconds);
    EXPECT_TRUE(text.endsWith(testsupport::localNumber(QStringLiteral("2000\t\t1.000\r\n"))));
    EXPECT_TRUE(text.contains(testsupport::localNumber(QStringLiteral("100\t\t1.000\r\n"))));
}
