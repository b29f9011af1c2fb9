// The link profile read-out without its window: the point a click reads, the
// table's cells against the formulas written apart in python
// (radio/tests/data/readout_ref.py), the gains, levels and S readings, and the
// position of the point.
#include "radio/linkmargin.h"  // before the project model, whose PropParams hides the type
#include "network/netmodel.h"
#include "picture/bitmaps.h"
#include "radio/antenna.h"
#include "radio/linkdetails.h"
#include "radio/linkprofile.h"
#include "radio/linkreadout.h"
#include "radio/linkstate.h"
#include "radio/sunits.h"
#include "radio/settings_vars.h"
#include "shell/startup.h"
#include "terrain/mapmodel.h"
#include "terrain/settings_vars.h"
#include "runtime/uitext/uitext.h"
#include "testing/testsupport.h"

#include <QLocale>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <tuple>

namespace {

// The flat link of the read-out: 10 intervals of 100 m (1 km) at 100 MHz.
struct FlatLink {
    bool lossRow = false;     // land cover in use: the table has 3 rows
    bool directional = false; // the cos^2 antennas, A at 60 deg, B at 300 deg
    int warning = 0;
    double topA = 130, topB = 112;
    double nominal0 = 150, nominal1 = 148;
    std::function<double(int)> loss = [](int i) { return i == 0 ? 0.0 : 60.0 + 2 * i; };
    std::function<double(int)> curved = [](int i) { return 100 + 0.05 * i * (10 - i); };
    double worstQ = 0;        // 0: the ratio of point 3, so that point reads "Найгірший"
    float worstDistance = 0.3f;
    double elevationAB = -0.25;
};

class LinkReadoutLogic : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitLanguage();
        InitNetData(1, 2, 2);
        folder = testsupport::scratchDir();
        ASSERT_TRUE(QFile::copy(QStringLiteral(OVX_TEST_DATA_DIR "/cos2lobe.ant"), folder + "/cos2lobe.ant"));
        AntennaFolder = folder + QLatin1Char('/');
        ResetAntennaPatternCache();
        LandCoverMode = false;
        MapCorners = {};
    }
    void TearDown() override { ResetAntennaPatternCache(); }

    void Load(const FlatLink& l)
    {
        const int n = 10;
        PathProfile = {};
        PathProfile.Heights[1] = n;
        PathProfile.Heights[2] = 100;
        for (int i = 0; i <= n; ++i) {
            PathProfile.Heights[size_t(i + 3)] = 100;
            PathProfile.CurvedProfile[size_t(i + 3)] = l.curved(i);
            PathProfile.PointLoss[size_t(i + 3)] = l.loss(i);
        }
        LinkEndHeights = {l.topA, l.topB};
        PropParams = PropParamsBlock{};
        PropParams.Frequency = 100;
        PropParams.HeightA = l.topA - 100;
        PropParams.HeightB = l.topB - 100;
        PropParams.WarningCode = l.warning;
        LandCoverMode = l.lossRow;
        LinkResults = {};
        LinkResults.AzimuthAB = 90;
        LinkResults.AzimuthBA = 270;
        LinkResults.ElevationAB = l.elevationAB;
        LinkResults.NominalSystemGain = {l.nominal0, l.nominal1};
        // Without the antennas' gains, as the budget keeps it: the reverse level
        // must not be taken from here.
        LinkResults.SystemGainBA = l.nominal1 - 9;
        LinkResults.WorstClearanceDistance = l.worstDistance;
        double q = l.worstQ;
        if (q == 0) {
            const double f = 0.3, c = (1 - f) * l.topA + f * l.topB - l.curved(3);
            q = c * 0.001827906 / std::sqrt(f * (1 - f) * 1.0 / 100);
        }
        LinkResults.WorstClearance = float(q);
        // The loss lines as the link details write them, in the locale's numbers.
        LinkLossItems = {testsupport::localNumber(QStringLiteral("Вільний простір = 72.4 dB")),
                         testsupport::localNumber(QStringLiteral("Перешкода (ITM) = 10.5 dB")),
                         testsupport::localNumber(QStringLiteral("Місто = 0.0 dB = x")),
                         testsupport::localNumber(QStringLiteral("Ліс = 3.0 dB")),
                         testsupport::localNumber(QStringLiteral("Статистика = 1.2 dB")), QString()};
        RadioSystems(1).RxThreshold = -110;
        RadioSystems(1).AntennaGain = 6;
        RadioSystems(2).RxThreshold = -107;
        RadioSystems(2).AntennaGain = 3;
        NetMemberSystem(1, 1) = 1;
        NetMemberSystem(1, 2) = 2;
        NetMember(1, 1) = NetMember(1, 2) = 0x80;
        SystemAntenna(1) = l.directional ? QStringLiteral("cos2lobe.ant") : QString();
        SystemAntenna(2) = l.directional ? QStringLiteral("COS2LOBE.ANT") : QString();
        NetMemberAzimuth(1, 1) = 600;
        NetMemberAzimuth(1, 2) = 3000;
        NetMemberTilt(1, 1) = NetMemberTilt(1, 2) = 0;
        Units(1).lon = 30;
        Units(1).lat = 50;
        Units(2).lon = 30.014f;
        Units(2).lat = 50;
    }

    struct Reference {
        std::map<std::tuple<int, int, int>, QString> cells;
        std::map<int, QStringList> gains;
    };
    Reference Python(const FlatLink& l, double field) const
    {
        auto num = [](double v) { return QByteArray::number(v, 'g', 17); };
        QByteArray in = "n=10 step=100 freq=100 hA=" + num(PropParams.HeightA) + " hB=" + num(PropParams.HeightB)
                        + " topA=" + num(l.topA) + " topB=" + num(l.topB) + " elevAB=" + num(l.elevationAB)
                        + " worst=" + num(LinkResults.WorstClearance) + " worstDist=" + num(l.worstDistance)
                        + " azAB=90 azBA=270 nom0=" + num(l.nominal0) + " nom1=" + num(l.nominal1)
                        + " thrA=-110 thrB=-107 gainA=6 gainB=3 urban=0 forest=0 landcover=" + num(l.lossRow)
                        + " warning=" + num(l.warning) + " field=" + num(field)
                        + (l.directional ? " antAzA=60 antAzB=300" : " antAzA=-1 antAzB=-1") + '\n';
        for (auto f : {std::function<double(int)>([](int) { return 100.0; }), l.curved, l.loss}) {
            for (int i = 0; i <= 10; ++i)
                in += num(f(i)) + ' ';
            in += '\n';
        }
        QStringList items;
        for (int k = 0; k < 5; ++k)
            items << LinkLossItems[size_t(k)];
        in += items.join(QLatin1Char('|')).toUtf8() + '\n';
        int code = -1;
        const QByteArray out = testsupport::runProgram(
            QStringLiteral("python3"), {QStringLiteral(OVX_TEST_DATA_DIR "/readout_ref.py")}, &code, in);
        EXPECT_EQ(code, 0) << out.toStdString();
        Reference r;
        for (const QByteArray& line : out.split('\n')) {
            const QStringList f = QString::fromUtf8(line).split(QLatin1Char('\t'));
            if (f.size() == 10 && f[1] == QLatin1String("gains"))
                r.gains[f[0].toInt()] = f.mid(2);
            else if (f.size() == 4)
                r.cells[{f[0].toInt(), f[1].toInt(), f[2].toInt()}] = f[3];
        }
        return r;
    }
    static QString Joined(const ReadoutCell& cell)
    {
        QString t;
        for (const ReadoutRun& run : cell)
            t += run.text;
        return t;
    }

    QString folder;
};

TEST(LinkReadoutPoint, ClickShiftAndWorstPoint)
{
    struct Case {
        double x;
        int button, shift, point;
    } cases[] = {
        {2.5, 1, 0, 2}, {3.5, 1, 0, 4}, {-3, 1, 0, 0}, {12, 1, 0, 10}, {6.49, 2, 0, 6},
        {7, 1, 1, 0},   {7, 2, 1, 10},  {7, 1, 3, 7},  {7, 2, 5, 7},   {std::nan(""), 1, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadoutPoint(c.x, c.button, c.shift, 10), c.point) << c.x << " shift " << c.shift;

    int p = -1;
    EXPECT_TRUE(WorstFresnelPoint(0.25, 100, p));
    EXPECT_EQ(p, 2) << "2.5 goes to the even point";
    EXPECT_TRUE(WorstFresnelPoint(0.75, 100, p));
    EXPECT_EQ(p, 8);
    p = 7;
    EXPECT_FALSE(WorstFresnelPoint(0.3, 0, p)) << "a step of 0 reads nothing";
    EXPECT_EQ(p, 7);
}

TEST(LinkReadoutTexts, MicrovoltsAndClearances)
{
    // u = 10^((dBm + 107) / 20)
    const std::pair<double, const char*> uv[] = {
        {-50, "707.95"}, {-20, "2.24E+4"}, {-27.0001, "9999.88"}, {-26.99, "1.00E+4"}, {60, "2.24E+8"}};
    for (const auto& [dbm, text] : uv)
        EXPECT_EQ(MicrovoltText(std::pow(10.0, (dbm + 107) / 20)), testsupport::localNumber(QString::fromLatin1(text)))
            << dbm;
    EXPECT_EQ(MicrovoltText(99999.9), testsupport::localNumber(QStringLiteral("1.00E+5")))
        << "a mantissa that rounds to 10";
    EXPECT_EQ(FormatSigned(-1e-9, QStringLiteral("0.0dB")), QStringLiteral("-0.0dB"));
}

TEST(LinkReadoutTexts, PositionAcrossTheDateLine)
{
    struct Case {
        double lonA, lonB, f, mapLon1, mapLon2, lon;
    } cases[] = {
        {179.0, -179.0, 0.5, 170, 190, 180.0},   // east corner beyond 180
        {179.0, -179.0, 0.5, 170, 179.5, 0.0},   // a map that does not cross: straight
        {-179.0, 179.0, 0.5, -190, -170, -180.0}, // west corner before -180
        {30.0, 31.0, 0.25, 29, 32, 30.25},
    };
    for (const Case& c : cases) {
        double lon = 0, lat = 0;
        ReadoutPosition(c.lonA, 50, c.lonB, 52, c.f, c.mapLon1, c.mapLon2, lon, lat);
        EXPECT_NEAR(lon, c.lon, 1e-9) << c.lonA << " " << c.lonB;
        EXPECT_NEAR(lat, 50 + 2 * c.f, 1e-9);
    }
}

TEST_F(LinkReadoutLogic, CellsGainsAndLevelsAgreeWithTheFormulas)
{
    FlatLink plain;
    FlatLink rough;
    rough.lossRow = true;
    rough.directional = true;
    rough.warning = 3;
    rough.topA = 95;
    rough.topB = 101;
    rough.nominal0 = 90;
    rough.nominal1 = 95;
    rough.loss = [](int i) { return 100.0 + 3 * i; };
    // An obstacle over a km at point 5, clearances of both signs elsewhere.
    rough.curved = [](int i) { return i == 5 ? 1334.5 : 90.0 + 2 * i; };
    rough.worstQ = -3.26;
    rough.worstDistance = 0.5f;
    FlatLink blocked = plain;
    blocked.worstQ = -0.6;
    blocked.loss = [](int i) { return 50.0 + i; };
    for (const FlatLink* l : {&plain, &rough, &blocked}) {
        Load(*l);
        const double field = 30.5;
        const Reference ref = Python(*l, field);
        ASSERT_FALSE(ref.cells.empty());
        for (int i = 0; i <= 10; ++i) {
            const LinkReadout r = ComputeLinkReadout(i, 1, 1, 2, field);
            EXPECT_EQ(r.rows, l->lossRow ? 3 : 2);
            for (int row = 0; row < 3; ++row)
                for (int c = 0; c < kReadoutColumns; ++c) {
                    // The reference prints a point; the window shows the locale's separator.
                    const auto it = ref.cells.find({i, row, c});
                    EXPECT_EQ(Joined(r.cells[size_t(row)][size_t(c)]),
                              it == ref.cells.end() ? QString() : testsupport::localNumber(it->second))
                        << "point " << i << " cell " << c << "," << row;
                }
            const auto g = ref.gains.find(i);
            ASSERT_EQ(r.levels, g != ref.gains.end()) << i;
            if (!r.levels)
                continue;
            const QStringList& e = g->second;
            // The reference prints a point; the window shows the gains in the regional format.
            QStringList shown = e.mid(0, 4);
            for (QString& t : shown)
                t.replace(QLatin1Char('.'), QLocale::system().decimalPoint());
            EXPECT_EQ(QStringList({r.gainADbi, r.gainADbd, r.gainBDbi, r.gainBDbd}), shown) << i;
            EXPECT_NEAR(r.level, e[4].toDouble(), 1e-6) << i;
            EXPECT_NEAR(r.relative, e[5].toDouble(), 1e-6) << i;
            EXPECT_NEAR(r.reverseLevel, e[6].toDouble(), 1e-6) << "the reverse level keeps the antenna gains " << i;
            EXPECT_NEAR(r.reverseRelative, e[7].toDouble(), 1e-6) << i;
            EXPECT_EQ(r.sB, SUnits(float(r.level), float(r.relative), 100));
            EXPECT_EQ(r.sA, SUnits(float(r.reverseLevel), float(r.reverseRelative), 100));
            EXPECT_EQ(r.relativeText, Joined(r.cells[size_t(r.rows - 1)][4]));
        }
    }
}

// Under the users' locale every number of the read-out carries the decimal comma,
// the azimuth at an end as well as the levels: one separator in the window.
TEST_F(LinkReadoutLogic, TheUsersLocaleShowsEveryNumberWithAComma)
{
    FlatLink l;
    l.directional = true;
    Load(l);
    const double field = 30.5;
    const Reference ref = Python(l, field);
    ASSERT_FALSE(ref.cells.empty());
    static const QRegularExpression point(QStringLiteral("(?<=\\d)\\.(?=\\d)"));
    QLocale::setDefault(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
    for (int i : {0, 4, 10}) {
        const LinkReadout r = ComputeLinkReadout(i, 1, 1, 2, field);
        for (int row = 0; row < r.rows; ++row)
            for (int c = 0; c < kReadoutColumns; ++c) {
                const auto it = ref.cells.find({i, row, c});
                const QString want = it == ref.cells.end() ? QString() : QString(it->second).replace(point, ",");
                EXPECT_EQ(Joined(r.cells[size_t(row)][size_t(c)]), want) << "point " << i << " cell " << c << "," << row;
            }
    }
    const LinkReadout b = ComputeLinkReadout(10, 1, 1, 2, field);
    EXPECT_EQ(Joined(b.cells[0][0]), QStringLiteral("Азимут=90,00") + DegreeSign);
    EXPECT_TRUE(Joined(b.cells[1][0]).startsWith(QStringLiteral("Згас. шляху="))) << Joined(b.cells[1][0]).toStdString();
    EXPECT_TRUE(Joined(b.cells[1][0]).contains(QLatin1Char(','))) << Joined(b.cells[1][0]).toStdString();
    QLocale::setDefault(QLocale::system());
}

TEST_F(LinkReadoutLogic, RedRunsAndTheSkippedPoint)
{
    FlatLink l;
    l.lossRow = true;
    l.warning = 3;
    l.nominal0 = 60;   // relative levels below 0 from point 1 on
    Load(l);
    const LinkReadout b = ComputeLinkReadout(10, 1, 1, 2, 0);
    const ReadoutCell& loss = b.cells[2][0];
    ASSERT_EQ(loss.size(), 2u);
    EXPECT_EQ(loss[0].colour, kReadoutText);
    EXPECT_EQ(loss[1].text, QStringLiteral(" (3)"));
    EXPECT_EQ(loss[1].colour, kReadoutAlarm);
    EXPECT_EQ(b.cells[2][4].front().colour, kReadoutAlarm) << "a negative relative level";
    EXPECT_EQ(b.cells[2][1].front().colour, kReadoutText) << "the text after it is black again";
    EXPECT_EQ(ComputeLinkReadout(9, 1, 1, 2, 0).cells[2][0].size(), 1u) << "the warning at unit B only";

    // Point 0 has no loss: the distance cell alone, no levels.
    const LinkReadout a = ComputeLinkReadout(0, 1, 1, 2, 0);
    EXPECT_FALSE(a.levels);
    EXPECT_TRUE(a.relativeText.isEmpty());
    int filled = 0;
    for (const auto& row : a.cells)
        for (const ReadoutCell& c : row)
            filled += c.empty() ? 0 : 1;
    EXPECT_EQ(filled, 1);
    EXPECT_EQ(Joined(a.cells[0][4]), testsupport::localNumber(QStringLiteral("Відстань=0.00km ")));

    // A frequency of 0 leaves the Fresnel ratio at 0, never inf or nan.
    PropParams.Frequency = 0;
    const LinkReadout z = ComputeLinkReadout(4, 1, 1, 2, 0);
    EXPECT_EQ(Joined(z.cells[0][3]), testsupport::localNumber(QStringLiteral("Френель=0.0F1")));
}

TEST_F(LinkReadoutLogic, ClearanceTexts)
{
    // c = (1 - f) topA + f topB - curved, with both tops at 100.
    FlatLink l;
    l.topA = l.topB = 100;
    l.curved = [](int i) { return i == 2 ? 1334.5 : i == 6 ? 100.0 : 99.0; };
    Load(l);
    EXPECT_EQ(Joined(ComputeLinkReadout(2, 1, 1, 2, 0).cells[0][2]), testsupport::localNumber("Перешкода=1.23km"));
    EXPECT_EQ(Joined(ComputeLinkReadout(6, 1, 1, 2, 0).cells[0][2]), testsupport::localNumber("Перешкода=0.00m"));
    EXPECT_EQ(Joined(ComputeLinkReadout(5, 1, 1, 2, 0).cells[0][2]), testsupport::localNumber("Просвіт=1.00m"));
    EXPECT_EQ(FormatNumber(12.345, QStringLiteral("0.00m")), QStringLiteral("12.35m"));
}

}  // namespace
