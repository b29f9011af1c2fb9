// What the program's job steps put into the project, map and coverage state.
#include "commands/jobrunner.h"
#include "coverage/plots/coveragestate.h"
#include "network/netmodel.h"
#include "render/legend.h"
#include "terrain/mapmodel.h"
#include "terrain/settings_vars.h"

#include <gtest/gtest.h>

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

void Prepare(const JobLine& line, JobSector* sectorOut = nullptr)
{
    JobSteps s = ProgramJobSteps();
    s.buildProject(line);
    const int n = JobGridUpper(line.number(13), int(JobRound(line.number(12))));
    s.setupMap(line, n);
    const JobSector sector = JobSectorOf(line, n);
    s.setupCoverage(line, n, sector);
    if (sectorOut)
        *sectorOut = sector;
}

}  // namespace

TEST(JobSteps, ProjectMapAndCombinedCoverageValues)
{
    Prepare(MakeLine({"17", "2,5", "24", "7"}));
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
    EXPECT_EQ(PlotFlags, 0x1040);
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
    EXPECT_EQ(ColorArea, 0x00FFFF);
    EXPECT_FLOAT_EQ(CombThresholds(1), RadioSystems(1).RxThreshold);
    EXPECT_FLOAT_EQ(CombThresholds(5), 0);
    EXPECT_EQ(AztInc, 0);
}

TEST(JobSteps, PowerlessPolarLineWithColourScale)
{
    JobSector sector;
    Prepare(MakeLine({"20", "nothere.dat", "21", "30", "22", "10", "23", "200", "24", "1"}), &sector);
    EXPECT_FLOAT_EQ(RadioSystems(1).TxPower, 0.001f);
    EXPECT_FLOAT_EQ(RadioSystems(1).RxThreshold, -107);
    EXPECT_EQ(PlotFlags, 0x40);
    EXPECT_EQ(PropParams.PropagationMode, 1);
    EXPECT_EQ(LegendKind, 1);
    EXPECT_EQ(ColorArea, 0);
    EXPECT_FLOAT_EQ(CombThresholds(1), -107);
    EXPECT_FLOAT_EQ(CombThresholds(5), -77);
    EXPECT_FLOAT_EQ(LevelValues[5], -92);
    ASSERT_TRUE(sector.polar);
    EXPECT_FLOAT_EQ(AztMin, 10);
    EXPECT_FLOAT_EQ(AztMax, 200);
    EXPECT_FLOAT_EQ(AztInc, sector.step);
    EXPECT_FLOAT_EQ(CovLow, -107);
    EXPECT_FLOAT_EQ(CovHigh, -77);
    EXPECT_EQ(AreaStyle, 1);
    // The antenna of unit 1; the comma of its file name stays.
    EXPECT_EQ(PatternFile, "pat,1.ant");
    EXPECT_EQ(CoverageSettings.AntennaFile, "pat,1.ant           ");
    EXPECT_FLOAT_EQ(AntAzt, 45);
    EXPECT_FLOAT_EQ(AntElv, -2);
}
