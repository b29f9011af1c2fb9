// One antenna given two ways: as its mast above the ground and as the altitude of
// its top (a height at or above the absolute-height threshold). Every figure the
// program makes from it - the link read-out, the gains and the level at B, the line
// loss and EIRP, a polar, an interference and a combined plot's cell, a route
// point and its data file, the link exports and the network KML - must come out
// the same, and the elevation angles must match hand geometry over the program's
// sphere.
#include "radio/linkmargin.h"  // before the project model, whose PropParams hides the type
#include "coverage/plots/interference.h"
#include "coverage/plots/linkcontext.h"
#include "coverage/plots/polarcoverage.h"
#include "coverage/studies/combined.h"
#include "editors/report/networkkml.h"
#include "network/netmodel.h"
#include "picture/picturebox.h"
#include "radio/antenna.h"
#include "radio/linkbudget.h"
#include "radio/linkexport.h"
#include "radio/linkgeometry.h"
#include "radio/linkprofile.h"
#include "radio/linkreadout.h"
#include "radio/linkstate.h"
#include "radio/linkwindow.h"
#include "radio/pathprofile_bind.h"
#include "radio/settings_vars.h"
#include "route/routedatafile.h"
#include "route/routejob.h"
#include "runtime/uitext/uitext.h"
#include "runtime/settings_vars.h"
#include "terrain/mapmodel.h"
#include "terrain/settings_vars.h"
#include "testing/testsupport.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kGround = 600;      // flat ground everywhere, m
constexpr float kThreshold = 500;   // the absolute-height threshold
constexpr double kMastA = 50, kMastB = 20;

// The elevation angle (degrees) from an antenna top topA toward a top topP that lies
// d metres further along a sphere of radius R: P in A's frame is rP sin(t) ahead
// and rP cos(t) - rA up, with t = d / R.
double HandElevation(double topA, double topP, double d)
{
    const double R = 6367000.0;   // the sphere of the program's profile angles
    const double t = d / R, rA = R + topA, rP = R + topP;
    return std::atan2(rP * std::cos(t) - rA, rP * std::sin(t)) * 180.0 / 3.14159265358979323846;
}

QString Joined(const ReadoutCell& cell)
{
    QString t;
    for (const ReadoutRun& run : cell)
        t += run.text;
    return t;
}

// Everything the program makes of the link A -> B.
struct Figures {
    int intervals = 0;
    double step = 0;
    double elevationAB = 0, elevationBA = 0;   // the link budget's angles
    double angleAt1 = 0, angleAtB = 0;         // the profile angles from A
    QString readoutAngle1;                     // "Кут підн.=" at point 1
    double gainA1 = 0, gainB1 = 0, level1 = 0;
    double gainAB = 0, gainBB = 0, relativeB = 0, levelB = 0;
    float lineLossA = 0, lineLossB = 0;
    QString lossText, eirp, erp;
    double systemGainAB = 0;
    double polarMargin = 0;
    float interferenceLevel = 0;
    double interferencePath = 0;
    int16_t combined = 0;
    double routeSignal = 0, routeAngle = 0;
    QByteArray linkKml, linkText, networkKml, routeKml;
};

class AntennaGivenAsAltitude : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallPathProfileBinding();
        InitNetData(1, 2, 1);
        LinkCache.Redim(1, 2);
        ElevationFromFiles = 0;
        MaxPflPts = 2000;
        LandCoverMode = false;
        ProfileExportPoints = 0;
        FixElevThreshold = kThreshold;
        folder = testsupport::scratchDir();
        ASSERT_TRUE(QFile::copy(QStringLiteral(OVX_SOURCE_DIR "/radio/tests/data/cos2lobe.ant"),
                                folder + "/cos2lobe.ant"));
        AntennaFolder = folder + QLatin1Char('/');
        ResetAntennaPatternCache();

        // A 101 x 101 map of 100 km at 600 m, 1 km per cell.
        ElevationGrid.Redim(101, 101);
        LandCoverGrid.Redim(101, 101);
        ElevationGrid.Fill(int16_t(kGround));
        LandCoverGrid.Fill(12);
        MapRecord = {};
        MapRecord.lon = 30;
        MapRecord.lat = 50;
        MapRecord.size = 100;
        ComputeMapCorners(MapRecord);

        // A at column 20, B 7.14 km east of it.
        Place(1, 20, 50);
        Place(2, 27.14, 50);
        Nets(1).FreqMin = Nets(1).FreqMax = 150;
        Nets(1).Topology = 256;
        RadioSystems(1) = SystemRecord{10, -107, 1, 6, 10, {}};
        SystemCableLoss(1) = 0.1f;
        SystemAntenna(1) = QStringLiteral("cos2lobe.ant");
        for (int u = 1; u <= 2; ++u) {
            Units(u).elevation = kGround;
            Units(u).flags = 1;
            Units(u).name = FixedText(QStringLiteral("Unit %1").arg(u), kUnitNameLength);
            NetMember(1, u) = 0x80;
            NetMemberSystem(1, u) = 1;
            UnitAntennaFile(u) = QStringLiteral("cos2lobe.ant");
        }
        // A pointed level at 60 degrees, 30 degrees off the path: its gain toward
        // the path turns with the elevation angle. B points back at 270.
        NetMemberAzimuth(1, 1) = 600;
        NetMemberAzimuth(1, 2) = 2700;
        UnitAntennaAzimuth(1) = 60;
        UnitAntennaTilt(1) = 0;
        LinkCache.Set(1, 1, 2, 60);
        LinkCache.Set(1, 2, 1, 60);

        // Free space by distance: the stand-in engine reads no height, so every
        // difference below comes from the program's own use of the heights.
        LinkMarginEngine = [] {
            return LRnewCall([](const double* h, double* loss, const double*, const double*, const std::uint8_t*,
                                PropParamsBlock* p) {
                const int n = int(h[1]);
                for (int j = 1; j <= n; ++j)
                    loss[3 + j] = 32.45 + 20 * std::log10(p->Frequency) + 20 * std::log10(j * h[2] / 1000.0);
                p->PathLoss = loss[3 + n];
                return 0;
            });
        };
    }
    void TearDown() override
    {
        LinkMarginEngine = nullptr;
        FixElevThreshold = 0;
        ResetAntennaPatternCache();
    }

    static void Place(int unit, double x, double y)
    {
        Units(unit).lon = float(MapCorners.lon1 + x * (double(MapCorners.lon2) - MapCorners.lon1) / 100);
        Units(unit).lat = float(MapCorners.lat3 + y * (double(MapCorners.lat2) - MapCorners.lat3) / 100);
    }

    Figures Compute(float heightA, float heightB)
    {
        NetMemberHeight(1, 1) = heightA;
        NetMemberHeight(1, 2) = heightB;
        Figures f;
        PictureBox pic;
        pic.Resize(800, 400);
        f.intervals = ComputeLinkProfile(pic, 1, 2, 1);
        if (f.intervals < 2)
            return f;
        const int n = f.intervals;
        f.step = PathProfile.Heights[2];
        f.elevationAB = LinkResults.ElevationAB;
        f.elevationBA = LinkResults.ElevationBA;
        f.angleAt1 = ProfileElevationAngle(1, 0);
        f.angleAtB = ProfileElevationAngle(n, 0);

        const LinkPanelTexts panels = LinkPanelsFor(1, 1, 2, LinkResults.PathGainA, LinkResults.PathGainB,
                                                    PropParams.Frequency, {QString(), QString(), QString()},
                                                    QStringLiteral(" uV"));
        f.lossText = panels.lossA;
        f.eirp = panels.eirp;
        f.erp = panels.erp;
        f.lineLossA = UnitLineLoss(1, 1);
        f.lineLossB = UnitLineLoss(1, 2);
        f.systemGainAB = LinkResults.SystemGainAB;
        const LinkReadout at1 = ComputeLinkReadout(1, 1, 1, 2, panels.requiredField);
        f.readoutAngle1 = Joined(at1.cells[0][1]);
        f.gainA1 = at1.gainA;
        f.gainB1 = at1.gainB;
        f.level1 = at1.level;
        const LinkReadout atB = ComputeLinkReadout(n, 1, 1, 2, panels.requiredField);
        f.gainAB = atB.gainA;
        f.gainBB = atB.gainB;
        f.relativeB = atB.relative;
        f.levelB = atB.level;

        // The exports of the link just computed.
        QBuffer kml, text;
        kml.open(QIODevice::WriteOnly);
        text.open(QIODevice::WriteOnly);
        EXPECT_TRUE(WriteLinkKml(kml, 1, 2, 1));
        EXPECT_TRUE(WriteLinkProfileText(text, 1, 2, 1));
        f.linkKml = kml.data();
        f.linkText = text.data();

        // The coverage cells, each from the budget of A toward the mobile B.
        const int slot = LoadAntennaPattern(QStringLiteral("cos2lobe.ant"));
        LinkBudget(1, 2, 1);
        RadialInput radial;
        radial.az = 90;
        radial.x0 = 20;
        radial.y0 = 50;
        radial.step = 1;
        radial.limit = 10;
        radial.ny = 100;
        radial.stepMetres = 1000;
        radial.slot = slot;
        radial.antAzimuth = 60;
        radial.unitA = 1;
        radial.unitB = 2;
        radial.net = 1;
        const std::vector<RadialPoint> points = ComputeRadial(radial);
        f.polarMargin = points.size() >= 7 ? points[6].margin : std::nan("");

        LinkBudget(1, 2, 1);
        OwnedLinkContext c(PropParams, CurrentLinkEngine(1));
        InterferenceTransmitter t;
        t.lon = Units(1).lon;
        t.lat = Units(1).lat;
        t.elevation = Units(1).elevation;
        t.antennaHeight = UnitAntennaHeight(1, 1);
        t.pattern = &AntennaPatternCache.Patterns[size_t(slot)];
        t.rotation = AntennaRotationFor(60, 0);
        t.antennaRadius = 6371000.0 + 650;   // A's top, by hand
        const InterferenceLevel cell = InterferenceCellKernel(c, t, Units(2).lon, Units(2).lat, 6371000.0, true);
        f.interferenceLevel = cell.level;
        f.interferencePath = cell.pathLength;

        LinkBudget(1, 2, 1);
        const float lonB = Units(2).lon, latB = Units(2).lat;
        f.combined = CombinedCellValue(1, 2, 1, lonB, latB, slot, 0);
        Units(2).lon = lonB;
        Units(2).lat = latB;

        LinkBudget(1, 2, 1);
        RoutePointSetup route;
        route.unitA = 1;
        route.unitB = 2;
        route.net = 1;
        route.patternSlot = int16_t(slot);
        route.antennaAzimuth = 60;
        const RoutePointResult r = ComputeRoutePoint(route);
        f.routeSignal = r.signal;
        f.routeAngle = r.elevationAngle;

        // A route data row at B's place: the track runs at the mobile's antenna top.
        RouteDataWriter writer;
        const QString routePath = folder + QStringLiteral("/route.kml");
        EXPECT_TRUE(writer.Open(routePath));
        writer.WriteHeader(RouteDataHeader{});
        RouteDataRow row;
        row.lat = Units(2).lat;
        row.lon = Units(2).lon;
        row.height = kGround;
        row.antennaHeight = UnitAntennaHeight(1, 2);
        writer.WriteRow(row);
        EXPECT_TRUE(writer.Finish());
        QFile routeFile(routePath);
        EXPECT_TRUE(routeFile.open(QIODevice::ReadOnly));
        f.routeKml = routeFile.readAll();

        f.networkKml = NetworkKmlBytes(1);
        return f;
    }

    QString folder;
};

TEST_F(AntennaGivenAsAltitude, EveryFigureIsTheSameEitherWay)
{
    // Each antenna as its mast, and as the altitude of its top on the 600 m ground.
    struct Case {
        float heightA, heightB;
    } cases[] = {{50, 20}, {650, 20}, {50, 620}, {650, 620}};
    const Figures mast = Compute(cases[0].heightA, cases[0].heightB);
    ASSERT_GE(mast.intervals, 2);

    // Hand geometry: A's top at 650 m, B's at 620 m.
    const double atPoint1 = HandElevation(kGround + kMastA, kGround + kMastB, mast.step);
    const double atB = HandElevation(kGround + kMastA, kGround + kMastB, mast.intervals * mast.step);
    EXPECT_NEAR(mast.angleAt1, atPoint1, 1e-9);
    EXPECT_NEAR(mast.angleAtB, atB, 1e-9);
    EXPECT_NEAR(mast.routeAngle, atB, 1e-9);
    EXPECT_NEAR(mast.elevationAB, atB, 0.01) << "the budget's angle, over the ellipsoid's radius";
    EXPECT_EQ(mast.readoutAngle1, QStringLiteral("Кут підн.=")
                                      + testsupport::localNumber(QString::number(atPoint1, 'f', 3)) + DegreeSign);
    // The cable runs up 40 m of mast above the system's 10 m: 1 + 4 dB.
    EXPECT_FLOAT_EQ(mast.lineLossA, 5.0f);
    EXPECT_FLOAT_EQ(mast.lineLossB, 2.0f);
    // The stations and the link line at the antenna tops.
    EXPECT_EQ(mast.networkKml.count(",650 "), 2) << mast.networkKml.toStdString();
    EXPECT_EQ(mast.networkKml.count(",620 "), 2) << mast.networkKml.toStdString();
    EXPECT_EQ(mast.routeKml.count(",620 "), 1) << mast.routeKml.toStdString();

    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "A " << k.heightA << " m, B " << k.heightB << " m");
        const Figures f = Compute(k.heightA, k.heightB);
        ASSERT_EQ(f.intervals, mast.intervals);
        EXPECT_DOUBLE_EQ(f.elevationAB, mast.elevationAB);
        EXPECT_DOUBLE_EQ(f.elevationBA, mast.elevationBA);
        EXPECT_NEAR(f.angleAt1, atPoint1, 1e-9);
        EXPECT_NEAR(f.angleAtB, atB, 1e-9);
        EXPECT_EQ(f.readoutAngle1, mast.readoutAngle1);
        EXPECT_DOUBLE_EQ(f.gainA1, mast.gainA1);
        EXPECT_DOUBLE_EQ(f.gainB1, mast.gainB1);
        EXPECT_DOUBLE_EQ(f.level1, mast.level1);
        EXPECT_DOUBLE_EQ(f.gainAB, mast.gainAB);
        EXPECT_DOUBLE_EQ(f.gainBB, mast.gainBB);
        EXPECT_DOUBLE_EQ(f.relativeB, mast.relativeB);
        EXPECT_DOUBLE_EQ(f.levelB, mast.levelB);
        EXPECT_FLOAT_EQ(f.lineLossA, mast.lineLossA);
        EXPECT_FLOAT_EQ(f.lineLossB, mast.lineLossB);
        EXPECT_EQ(f.lossText, mast.lossText);
        EXPECT_EQ(f.eirp, mast.eirp);
        EXPECT_EQ(f.erp, mast.erp);
        EXPECT_DOUBLE_EQ(f.systemGainAB, mast.systemGainAB);
        EXPECT_DOUBLE_EQ(f.polarMargin, mast.polarMargin);
        EXPECT_FLOAT_EQ(f.interferenceLevel, mast.interferenceLevel);
        EXPECT_NEAR(f.interferencePath, mast.interferencePath, 1e-6);
        EXPECT_EQ(f.combined, mast.combined);
        EXPECT_DOUBLE_EQ(f.routeSignal, mast.routeSignal);
        EXPECT_NEAR(f.routeAngle, atB, 1e-9);
        EXPECT_EQ(f.linkKml, mast.linkKml);
        EXPECT_EQ(f.linkText, mast.linkText);
        EXPECT_EQ(f.networkKml, mast.networkKml);
        EXPECT_EQ(f.routeKml, mast.routeKml);
    }
}

}  // namespace
