// The engine against an independent run of the classic terrain model by the "splat"
// program (used as an outside oracle, run as a program only). Without terrain files
// it places both sites on flat ground at a fixed elevation; the engine gets the same
// flat profile. Agreement in the propagation mode and within 1 dB.
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>

#include <cmath>

#include "engine/tests/itm_test_support.h"
#include "testing/testsupport.h"

namespace {

struct SplatPath {
    double distanceKm = 0, groundM = 0, loss = 0;
    QString mode;
};

double Field(const QString& text, const QString& pattern) {
    const auto m = QRegularExpression(pattern).match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : NAN;
}

// Runs splat for a transmitter at 45 N 75 W (30 m) and a receiver due north (10 m).
bool RunSplat(double rxLatitude, SplatPath& out) {
    const QString dir = testsupport::scratchDir();
    testsupport::writeBytes(dir + "/tx.qth", "TX\n45.0\n75.0\n30m\n");
    testsupport::writeBytes(dir + "/rx.qth", "RX\n" + QByteArray::number(rxLatitude, 'f', 4) + "\n75.0\n10m\n");
    testsupport::writeBytes(dir + "/tx.lrp",
                            "15.0 ; permittivity\n0.005 ; conductivity\n301.0 ; refractivity\n450.0 ; MHz\n"
                            "5 ; climate\n1 ; vertical\n0.50 ; situations\n0.50 ; time\n");
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir);
    int code = -1;
    testsupport::runProgram("splat", {"-olditm", "-metric", "-t", "tx.qth", "-r", "rx.qth"}, &code);
    QDir::setCurrent(previous);
    const QString report = QString::fromUtf8(testsupport::readBytes(dir + "/TX-to-RX.txt"));
    out.distanceKm = Field(report, R"(Distance to RX: ([-0-9.]+) kilometers)");
    out.groundM = Field(report, R"(Ground elevation: ([-0-9.]+) meters)");
    out.loss = Field(report, R"(Longley-Rice path loss: ([-0-9.]+) dB)");
    const auto m = QRegularExpression(R"(Mode of propagation: ([^\n]+))").match(report);
    out.mode = m.hasMatch() ? m.captured(1).trimmed() : QString();
    return std::isfinite(out.distanceKm) && std::isfinite(out.groundM) && std::isfinite(out.loss);
}

}  // namespace

TEST(SplatOracle, FlatGroundPathsAgreeInModeAndLoss) {
    if (!testsupport::haveTool("splat")) GTEST_SKIP() << "splat not installed";
    struct Case { double rxLatitude; bool lineOfSight; };
    for (const Case c : {Case{45.18, true}, Case{45.6, false}}) {
        SplatPath s;
        ASSERT_TRUE(RunSplat(c.rxLatitude, s)) << c.rxLatitude;
        itmtest::Arrays a;
        a.SetProfile(400, s.distanceKm * 1000 / 400, [&s](double) { return s.groundM; });
        PropParams p = itmtest::BasicParams();
        p.Frequency = 450;
        p.Polarization = 1;
        p.HeightA = 30;
        p.HeightB = 10;
        p.EndPointIndex = 400;
        ASSERT_EQ(a.Run(p), kLRnewOk);
        EXPECT_NEAR(p.PathLoss, s.loss, 1.0) << s.distanceKm << " km";
        EXPECT_EQ(s.mode.contains("Line-Of-Sight", Qt::CaseInsensitive), c.lineOfSight) << s.mode.toStdString();
        EXPECT_EQ(p.LineOfSight != 0, c.lineOfSight) << s.distanceKm << " km";
        if (!c.lineOfSight) {
            EXPECT_TRUE(s.mode.contains("Diffraction", Qt::CaseInsensitive)) << s.mode.toStdString();
            EXPECT_EQ(p.Scatter, 0);
        }
    }
}
