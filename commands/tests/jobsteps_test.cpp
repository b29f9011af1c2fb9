// What the program's job steps put into the project, map and coverage state, and
// into the coverage runs of the line.
#include "commands/jobrunner.h"
#include "coverage/plots/coveragestate.h"
#include "network/netmodel.h"
#include "radio/linkstate.h"
#include "render/legend.h"
#include "terrain/mapmodel.h"
#include "terrain/settings_vars.h"
#include "platform/memorylimit.h"
#include "testing/addressspace.h"
#include "testing/testsupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

JobLine MakeLine(const QStringList& changes)
{
    QStringList f = QString("a.png\t107\tpat,1.ant\t45\t-2\t30\t200\t1.5\t446\t49.5\t30.5\t100\t5\t00FFFF\tsrtm")
                        .split('\t');
    for (int i = 0; i + 1 < changes.size(); i += 2) {
        const int n = changes[i].toInt();
        while (f.size() < n)
            f << QString();
        f[n - 1] = changes[i + 1];
    }
    NormaliseJobFields(f);
    return JobLine{f};
}

JobCoverageRuns Prepare(const JobLine& line, JobSector* sectorOut = nullptr)
{
    auto runs = std::make_shared<JobCoverageRuns>();
    JobSteps s = ProgramJobSteps(runs);
    s.buildProject(line);
    const int n = JobGridUpper(line.number(13), int(JobRound(line.number(12))));
    s.setupMap(line, n);
    const JobSector sector = JobSectorOf(line, n);
    s.setupCoverage(line, n, sector);
    if (sectorOut)
        *sectorOut = sector;
    return *runs;
}

}  // namespace

TEST(JobSteps, ProjectMapAndCombinedCoverageValues)
{
    const JobCoverageRuns runs = Prepare(MakeLine({"17", "2,5", "24", "7"}));
    EXPECT_EQ(Units.Upper(), 2);
    EXPECT_EQ(Nets.Upper(), 1);
    EXPECT_EQ(RadioSystems.Upper(), 1);
    EXPECT_EQ(PlotUnits.unitA, 1);
    EXPECT_EQ(PlotUnits.unitB, 2);
    EXPECT_EQ(PlotUnits.net, 1);
    EXPECT_EQ(NetMember(1, 1), 0x80);
    EXPECT_EQ(NetMember(1, 2), 0x80);
    EXPECT_FLOAT_EQ(NetMemberHeight(1, 1), 30);
    EXPECT_FLOAT_EQ(NetMemberHeight(1, 2), 1.5f);
    EXPECT_FLOAT_EQ(Nets(1).FreqMin, 446);
    EXPECT_FLOAT_EQ(Nets(1).FreqMax, 446);
    EXPECT_FLOAT_EQ(Units(1).lat, 49.5f);
    EXPECT_FLOAT_EQ(Units(1).lon, 30.5f);
    EXPECT_FLOAT_EQ(RadioSystems(1).AntennaGain, 0);
    EXPECT_FLOAT_EQ(RadioSystems(1).LineLoss, 0);
    // 2.5 W: the threshold moves by 10 log10(2.5) + 30 = 33.98 dB.
    EXPECT_FLOAT_EQ(RadioSystems(1).TxPower, 2.5f);
    EXPECT_NEAR(RadioSystems(1).RxThreshold, -107 + 33.9794, 1e-3);
    EXPECT_EQ(runs.combined.flags, 0x1040);
    EXPECT_EQ(runs.combined.mobile, 2);
    EXPECT_EQ(runs.combined.net, 1);
    EXPECT_EQ(runs.combined.cellSize, 1);
    EXPECT_TRUE(runs.combined.Selected(1, 1));
    EXPECT_FALSE(runs.combined.Selected(2, 1));
    EXPECT_EQ(runs.combined.maxProfilePoints, 2000);
    EXPECT_EQ(PropParams.PropagationMode, 2);
    EXPECT_EQ(MaxPflPts, 2000);
    EXPECT_EQ(MapNoData, -1);
    EXPECT_TRUE(IgnoreMissing);
    EXPECT_FALSE(LandCoverMode);
    EXPECT_EQ(ElevationSources[0].folder, "srtm");
    EXPECT_FLOAT_EQ(MapRecord.size, 10);
    EXPECT_EQ(ElevationGrid.UpperX(), 99);
    EXPECT_EQ(MapRecord.Mapmode, 6);
    EXPECT_FLOAT_EQ(MapRecord.bri, 70);
    EXPECT_FLOAT_EQ(MapRecord.con, 30);
    // No colour scale: the single plot colour ("00FFFF" is yellow) and no upper level.
    EXPECT_EQ(LegendKind, 0);
    EXPECT_EQ(runs.polar.areaColour, 0x00FFFF);
    EXPECT_EQ(runs.combined.fillColour, 0x00FFFF);
    EXPECT_FLOAT_EQ(CombThresholds(1), RadioSystems(1).RxThreshold);
    EXPECT_FLOAT_EQ(CombThresholds(5), 0);
    EXPECT_FLOAT_EQ(runs.combined.Threshold(1), RadioSystems(1).RxThreshold);
    EXPECT_FLOAT_EQ(runs.combined.Threshold(5), 0);
    EXPECT_EQ(runs.polar.aztInc, 0);
}

TEST(JobSteps, PowerlessPolarLineWithColourScale)
{
    JobSector sector;
    const JobCoverageRuns runs =
        Prepare(MakeLine({"20", "nothere.dat", "21", "30", "22", "10", "23", "200", "24", "1"}), &sector);
    EXPECT_FLOAT_EQ(RadioSystems(1).TxPower, 0.001f);
    EXPECT_FLOAT_EQ(RadioSystems(1).RxThreshold, -107);
    EXPECT_EQ(runs.polar.flags, 0x40);
    EXPECT_EQ(PropParams.PropagationMode, 1);
    EXPECT_EQ(LegendKind, 1);
    EXPECT_EQ(runs.polar.areaColour, 0);
    EXPECT_EQ(runs.polar.legendKind, 1);
    EXPECT_FLOAT_EQ(CombThresholds(1), -107);
    EXPECT_FLOAT_EQ(CombThresholds(5), -77);
    EXPECT_FLOAT_EQ(LevelValues[5], -92);
    ASSERT_TRUE(sector.polar);
    const PolarRun& polar = runs.polar;
    EXPECT_EQ(polar.unitA, 1);
    EXPECT_EQ(polar.unitB, 2);
    EXPECT_EQ(polar.net, 1);
    EXPECT_FLOAT_EQ(polar.aztMin, 10);
    EXPECT_FLOAT_EQ(polar.aztMax, 200);
    EXPECT_FLOAT_EQ(polar.aztInc, sector.step);
    EXPECT_FLOAT_EQ(polar.dMax, 5);
    EXPECT_EQ(polar.thresholdMode, 1);
    EXPECT_FLOAT_EQ(polar.low, -107);
    EXPECT_FLOAT_EQ(polar.high, -77);
    EXPECT_EQ(polar.areaStyle, 1);
    EXPECT_EQ(polar.contour, 0);
    // The antenna of unit 1; the comma of its file name stays.
    EXPECT_EQ(polar.patternFile, "pat,1.ant");
    EXPECT_EQ(CoverageSettings.AntennaFile, "pat,1.ant           ");
    EXPECT_FLOAT_EQ(polar.antennaAzimuth, 45);
    EXPECT_FLOAT_EQ(polar.antennaTilt, -2);
}

// Every memory refusal of a line fails that line alone: the land-cover grid the
// memory left cannot hold as well (the run goes on with the next line).
TEST(JobSteps, ALandCoverGridTheMemoryCannotHoldFailsItsLine)
{
    OVX_SKIP_UNDER_ASAN();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString dir = testsupport::scratchDir();
    // The map's one tile, all at sea level, and a land-cover folder.
    ASSERT_TRUE(QDir().mkpath(dir + "/srtm") && QDir().mkpath(dir + "/lc"));
    {
        QFile tile(dir + "/srtm/N49E030.hgt");
        ASSERT_TRUE(tile.open(QIODevice::WriteOnly) && tile.resize(2 * 1201 * 1201));
    }
    const auto child = [&] {
        JobSteps s = ProgramJobSteps();
        // 60 km at 10 m: 6000 x 6000 cells, the land-cover grid 36 MB of them.
        const JobLine line = MakeLine({"12", "10", "13", "30", "15", dir + "/srtm", "16", dir + "/lc"});
        s.buildProject(line);
        s.setupMap(line, JobGridUpper(30, 10));
        if (!testsupport::LimitAddressSpaceTo(kMemoryReserve + (std::size_t(20) << 20)))
            std::_Exit(2);
        try {
            s.extract(line);
            std::fprintf(stderr, "extracted\n");
        } catch (const JobLineReported& e) {
            // The line fails with the message that said why; a stop would have
            // ended the whole run instead.
            std::fprintf(stderr, "line failed: %s\n", e.what());
            std::_Exit(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Недостатньо пам'яті для")) ? 0 : 1);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "other fault: %s\n", e.what());
        }
        std::_Exit(1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "line failed");
}

// An antenna height of 0 (or of no number) is the system's, as a net member's 0
// always is; a power of no number is the 1 mW default without a signal layer.
TEST(JobSteps, HeightsOfZeroTakeTheSystemsAntennaHeight)
{
    for (const char* none : {"0", "", "-"}) {
        SCOPED_TRACE(none);
        const JobCoverageRuns runs = Prepare(MakeLine({"6", none, "8", none, "17", none}));
        EXPECT_EQ(NetMemberHeight(1, 1), 0.0f);
        EXPECT_EQ(NetMemberHeight(1, 2), 0.0f);
        EXPECT_GT(RadioSystems(1).AntennaHeight, 0.0f);
        EXPECT_EQ(UnitAntennaHeight(1, 1), RadioSystems(1).AntennaHeight);
        EXPECT_EQ(UnitAntennaHeight(1, 2), RadioSystems(1).AntennaHeight);
        EXPECT_FLOAT_EQ(RadioSystems(1).TxPower, 0.001f);
        EXPECT_EQ(runs.combined.flags, 0x40);
    }
    Prepare(MakeLine({"6", "30m", "8", "1.5 m"}));
    EXPECT_FLOAT_EQ(UnitAntennaHeight(1, 1), 30);
    EXPECT_FLOAT_EQ(UnitAntennaHeight(1, 2), 1.5f);
}
