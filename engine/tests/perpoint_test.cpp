// The incremental per-point mode of LRnew against the per-prefix one (each cut
// analysed anew): every point within 0.01 dB, except points where a rounding
// difference sends the model into another branch (at most 0.1 % of them, printed
// with both values); the last point's loss is PathLoss in both.
#include "itm_test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

constexpr double kTolerance = 0.01;   // dB

struct Tally {
    long points = 0;
    long outside = 0;
    double largest = 0;   // within the tolerance
};

// Runs both ways on one profile and counts the points.
void Compare(const std::string& name, itmtest::Arrays a, PropParams p, Tally& t) {
    p.EndPointIndex = 0;
    itmtest::Arrays b = a;
    PropParams pa = p, pb = p;
    ASSERT_EQ(LRnewWithMethod(a.heights.data(), a.pointLoss.data(), a.clutterHeight, a.clutterFactor,
                              a.pointClass.data(), &pa, kPerPointIncremental), kLRnewOk) << name;
    ASSERT_EQ(LRnewWithMethod(b.heights.data(), b.pointLoss.data(), b.clutterHeight, b.clutterFactor,
                              b.pointClass.data(), &pb, kPerPointPerPrefix), kLRnewOk) << name;
    const int n = a.n();
    EXPECT_EQ(a.pointLoss[size_t(n) + 3], double(pa.PathLoss)) << name;
    EXPECT_EQ(double(pa.PathLoss), double(pb.PathLoss)) << name;
    for (int i = 1; i < n; ++i) {
        const double d = std::fabs(a.pointLoss[size_t(i) + 3] - b.pointLoss[size_t(i) + 3]);
        ++t.points;
        if (d > kTolerance) {
            ++t.outside;
            std::printf("%s point %d: incremental %.4f dB, per prefix %.4f dB\n", name.c_str(), i,
                        a.pointLoss[size_t(i) + 3], b.pointLoss[size_t(i) + 3]);
        } else {
            t.largest = std::max(t.largest, d);
        }
    }
}

void Check(const Tally& t) {
    EXPECT_GT(t.points, 0);
    EXPECT_LE(double(t.outside), 0.001 * double(t.points)) << t.outside << " of " << t.points;
    std::printf("%ld points, %ld in another branch, largest difference %.2e dB\n", t.points, t.outside, t.largest);
}

}  // namespace

class PerPoint : public itmtest::ReferenceDataTest {};

TEST_F(PerPoint, ReferenceProfilesAgreeWithThePerPrefixPath) {
    const auto cases = itmtest::ReadRows(itmtest::ReferencePath("p2p.csv"), true);
    const auto profiles = itmtest::ReadRows(itmtest::ReferencePath("pfls.csv"), false);
    Tally t;
    for (size_t k = 0; k < cases.size() && k < profiles.size(); ++k) {
        if (profiles[k][0] > kEngineMaxIntervals)
            continue;
        itmtest::Arrays a;
        a.SetProfile(profiles[k]);
        PropParams p = itmtest::BasicParams();
        const auto& c = cases[k];
        p.HeightA = c[0];
        p.HeightB = c[1];
        p.Permittivity = c[2];
        p.Conductivity = c[3];
        p.Refractivity = c[4];
        p.Frequency = c[5];
        p.Polarization = static_cast<int>(c[6]);
        p.Climate = static_cast<int>(c[7]);
        p.PctTime = c[8];
        p.PctLocation = c[9];
        p.PctSituation = c[10];
        p.VariabilityMode = static_cast<int>(c[11]);
        Compare("reference case " + std::to_string(k + 1), a, p, t);
    }
    Check(t);
}

TEST(PerPointShapes, ShapesAndSyntheticTileRadialsAgreeWithThePerPrefixPath) {
    struct Shape {
        const char* name;
        int n;
        std::function<double(double)> h;   // height at x metres
    };
    const Shape shapes[] = {
        {"flat", 300, [](double) { return 100.0; }},
        {"knife edge", 400, [](double x) { return std::fabs(x - 12000) < 100 ? 350.0 : 100.0; }},
        {"rising", 500, [](double x) { return 100 + x / 100; }},
        {"falling", 500, [](double x) { return 600 - x / 100; }},
        {"far crest", 800, [](double x) { return 100 + 300 * std::exp(-std::pow((x - 65000) / 3000, 2)); }},
        {"hills", 2002, [](double x) { return 300 + 150 * std::sin(x / 2500) + 60 * std::sin(x / 700 + 1); }},
    };
    Tally t;
    for (const Shape& s : shapes) {
        for (int prop : {2, 0}) {
            itmtest::Arrays a;
            a.SetProfile(s.n, 90, s.h);
            PropParams p = itmtest::BasicParams();
            p.PropagationMode = prop;
            Compare(s.name, a, p, t);
        }
    }
    // Radials of the project's synthetic tile from its plateau, 322 posts each.
    QTemporaryDir dir;
    const QString script = QStringLiteral(OVX_SOURCE_DIR "/scripts/make-srtm-tile");
    QProcess make;
    make.start(QStringLiteral("python3"), {script, "--tile", "N49E030", "--out", dir.path()});
    if (make.waitForFinished(60000) && make.exitCode() == 0) {
        QFile f(dir.path() + "/N49E030.hgt");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        const int size = 1201;
        ASSERT_EQ(b.size(), size * size * 2);
        auto post = [&](int r, int c) {
            const auto* u = reinterpret_cast<const unsigned char*>(b.constData()) + 2 * (size_t(r) * size + c);
            return double(int16_t(uint16_t(u[0] << 8 | u[1])));
        };
        for (int d = 0; d < 16; ++d) {
            const double az = d * 22.5 * 3.14159265358979 / 180;
            itmtest::Arrays a;
            a.heights[1] = 322;
            a.heights[2] = 92.6;
            for (int i = 0; i <= 322; ++i)
                a.heights[size_t(i) + 3] =
                    post(600 - int(std::lround(i * std::cos(az))), 600 + int(std::lround(i * std::sin(az))));
            Compare("tile radial " + std::to_string(d), a, itmtest::BasicParams(), t);
        }
    } else {
        std::printf("python3 or the tile script missing: the tile radials are left out\n");
    }
    Check(t);
}
