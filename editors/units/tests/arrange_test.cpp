// The unit list arrangement and apply style on the model, against a python
// reference of the exchange sort and the python reader of the project file.
#include "editors/units/unitarrange.h"
#include "network/netproject.h"
#include "unitfixture.h"
#include "testing/testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kOracle = QStringLiteral(OVX_SOURCE_DIR "/editors/units/tests/data/arrange_oracle.py");
const QString kNetFmt = QStringLiteral(OVX_SOURCE_DIR "/network/tests/data/netfmt.py");

std::vector<int> OracleOrder(int mode, int current)
{
    QStringList args{kOracle, QString::number(mode), QString::number(current)};
    for (int u = 1; u <= Units.Upper(); ++u)
        args << Units(u).name;
    int code = -1;
    const QByteArray out = testsupport::runProgram(QStringLiteral("python3"), args, &code);
    std::vector<int> order{0};
    for (const QByteArray& v : out.trimmed().split(' '))
        if (!v.isEmpty())
            order.push_back(v.toInt());
    return order;
}

}  // namespace

class Arrange : public UnitProject {};

// Name orders: the result, and the permutation against the python reference.
TEST_F(Arrange, SortTableAgreesWithReference)
{
    struct Case {
        QStringList names;
        QStringList sorted;
    };
    const std::vector<Case> cases = {
        {{"b", "a", "c"}, {"a", "b", "c"}},
        {{"", "", "x", "y"}, {"x", "y", "", ""}},
        {{"b", "b", "a"}, {"a", "b", "b"}},
        {{"Abc", "abc", "ABD"}, {"Abc", "abc", "ABD"}},
        {{"zeta", " zz", "alpha"}, {"zz", "alpha", "zeta"}},   // the blank sorts first
        {{"Яма", "армія", "Борщ", "", "Cabin"}, {"Cabin", "армія", "Борщ", "Яма", ""}},
        {{"n3", "", "n1", "", "n2", "N1"}, {"n1", "N1", "n2", "n3", "", ""}},
    };
    const bool python = testsupport::haveTool(QStringLiteral("python3"));
    for (const Case& c : cases) {
        SetNames(c.names);
        std::vector<int> expected;
        if (python)
            expected = OracleOrder(unitarrange::Sort, 0);
        const auto perm = unitarrange::ArrangeUnitData(unitarrange::Sort);
        EXPECT_EQ(Names(), c.sorted) << c.names.join(',').toStdString();
        if (python)
            EXPECT_EQ(perm.order, expected) << c.names.join(',').toStdString();
    }
}

TEST_F(Arrange, UnnamedAtTopEndReversedAndEqualNamesNotStable)
{
    SetNames({"", "", "x"});
    Units(1).lon = 1;
    Units(2).lon = 2;
    unitarrange::ArrangeUnitData(unitarrange::Sort);
    EXPECT_EQ(Units(1).name.trimmed(), "x");
    EXPECT_EQ(Units(2).lon, 2.0f);
    EXPECT_EQ(Units(3).lon, 1.0f);

    SetNames({"b", "b", "a"});
    Units(1).lon = 1;
    Units(2).lon = 2;
    const auto perm = unitarrange::ArrangeUnitData(unitarrange::Sort);
    EXPECT_EQ(perm.order, (std::vector<int>{0, 3, 2, 1}));
    EXPECT_EQ(Units(2).lon, 2.0f);
    EXPECT_EQ(Units(3).lon, 1.0f);
}

TEST_F(Arrange, SortRenumbersAntennaPointers)
{
    SetNames({"b", "a", "c"});
    NetMemberAzimuth(1, 1) = 10003;   // b points at c
    NetMemberAzimuth(2, 1) = 10002;   // b points at a
    NetMemberAzimuth(1, 3) = 900;     // c: a plain azimuth
    unitarrange::ArrangeUnitData(unitarrange::Sort);
    // b is now unit 2.
    EXPECT_EQ(NetMemberAzimuth(1, 2), 10003);
    EXPECT_EQ(NetMemberAzimuth(2, 2), 10001);
    EXPECT_EQ(NetMemberAzimuth(1, 3), 900);
}

TEST_F(Arrange, MoveDownSwapsEveryTableAndRenumbers)
{
    CurrentUnit = 5;
    PlotUnits.unitA = 5;
    PlotUnits.unitB = 6;
    PlotUnits.net = 5;
    CombMobile = 6;
    int16_t interfering = 5;
    UnitEditorHooks.ExtraUnitNumbers = [&] { return std::vector<int16_t*>{&interfering}; };
    NetMemberAzimuth(1, 2) = 10005;
    NetMemberAzimuth(2, 2) = 10006;
    NetMemberAzimuth(1, 3) = 10011;   // no such unit
    NetMemberTilt(1, 5) = 10006;      // tilts are never unit numbers
    const UnitRecord r5 = Units(5), r6 = Units(6);
    const quint64 id5 = UnitIdentity(5), id6 = UnitIdentity(6);
    ASSERT_NE(id5, id6);

    unitarrange::ArrangeUnitData(unitarrange::Down);

    EXPECT_EQ(Units(6).name, r5.name);
    EXPECT_EQ(Units(5).name, r6.name);
    EXPECT_EQ(Units(6).lon, r5.lon);
    EXPECT_EQ(UnitIcon(6), 5);
    EXPECT_EQ(UnitNote(6), "note 5");
    EXPECT_EQ(UnitNote(5), "note 6");
    EXPECT_EQ(UnitSelected(6), 5);
    EXPECT_EQ(UnitIdentity(6), id5);   // each is the unit it was, at its new number
    EXPECT_EQ(UnitIdentity(5), id6);
    EXPECT_EQ(UnitAntennaFile(6), "ant5.ant");
    EXPECT_EQ(UnitAntennaAzimuth(6), 50.0f);
    EXPECT_EQ(UnitAntennaTilt(5), 6.0f);
    for (int n = 1; n <= 2; ++n) {
        EXPECT_EQ(NetMember(n, 6), 0x80 + n);
        EXPECT_EQ(NetMemberSystem(n, 6), 100 * n + 5);
        EXPECT_EQ(NetMemberSystem(n, 5), 100 * n + 6);
        EXPECT_EQ(NetMemberHeight(n, 6), float(10 * n + 5));
        EXPECT_EQ(NetMemberAzimuth(n, 6), n * 1000 + 5);
    }
    EXPECT_EQ(NetMemberTilt(1, 6), 10006);   // moved, not renumbered
    EXPECT_EQ(NetMemberTilt(1, 5), 16);
    EXPECT_EQ(NetMemberAzimuth(1, 2), 10006);
    EXPECT_EQ(NetMemberAzimuth(2, 2), 10005);
    EXPECT_EQ(NetMemberAzimuth(1, 3), 10011);
    EXPECT_EQ(CurrentUnit, 6);
    EXPECT_EQ(PlotUnits.unitA, 6);
    EXPECT_EQ(PlotUnits.unitB, 5);
    EXPECT_EQ(PlotUnits.net, 5);
    EXPECT_EQ(CombMobile, 5);
    EXPECT_EQ(interfering, 6);
    // Untouched units stay.
    EXPECT_EQ(Units(4).name.trimmed(), "Unit4");
    EXPECT_EQ(Units(7).name.trimmed(), "Unit7");
}

TEST_F(Arrange, EndsOfTheListChangeNothing)
{
    LinkCache.Set(1, 2, 1, 77);
    struct Case {
        int mode;
        int current;
    };
    for (Case c : {Case{unitarrange::Up, 1}, Case{unitarrange::Down, 10}, Case{9, 4}}) {
        CurrentUnit = int16_t(c.current);
        const auto perm = unitarrange::ArrangeUnitData(c.mode);
        EXPECT_FALSE(perm.Moved());
        EXPECT_EQ(CurrentUnit, c.current);
        for (int u = 1; u <= 10; ++u) {
            EXPECT_EQ(Units(u).name.trimmed(), QStringLiteral("Unit%1").arg(u));
            EXPECT_EQ(NetMemberSystem(1, u), 100 + u);
        }
    }
    EXPECT_EQ(LinkCache.Get(1, 2, 1), 77) << "nothing moved, the links still hold";
}

// An arrangement that moves units leaves no link of the old order behind.
TEST_F(Arrange, MovedUnitsLeaveNoStaleLink)
{
    LinkCache.Set(1, 6, 5, 77);   // direct link 5-6
    LinkCache.Set(1, 5, 6, 50);
    LinkCache.Set(2, 9, 4, 60);   // 4-9: after moving 5 down, pair (4, 9) is still 4-9
    CurrentUnit = 5;
    unitarrange::ArrangeUnitData(unitarrange::Down);
    for (int n = 1; n <= 2; ++n)
        for (int a = 1; a <= 10; ++a)
            for (int b = 1; b <= 10; ++b)
                ASSERT_EQ(LinkCache.Get(n, a, b), 0) << n << "," << a << "," << b;
    EXPECT_EQ(LinkCache.UpperNet(), 2);
    EXPECT_EQ(LinkCache.UpperUnit(), 10);
}

TEST_F(Arrange, SavedProjectAfterArrangementsReadsBack)
{
    if (!testsupport::haveTool(QStringLiteral("python3")))
        GTEST_SKIP() << "python3 not found";
    SetNames({"b", "a", "c", "", "d"});
    for (int u = 1; u <= 5; ++u) {
        UnitIcon(u) = uint8_t(u);
        UnitNote(u) = QStringLiteral("n%1").arg(u);
        NetMemberAzimuth(1, u) = int16_t(10000 + (u % 5) + 1);   // each points at the next
        NetMemberAzimuth(2, u) = int16_t(u * 10);
    }
    CurrentUnit = 2;
    unitarrange::ArrangeUnitData(unitarrange::Sort);      // a b c d ""
    unitarrange::ArrangeUnitData(unitarrange::Up);        // CurrentUnit (a, now 1) cannot go up
    CurrentUnit = 3;
    unitarrange::ArrangeUnitData(unitarrange::Down);      // a b d c ""

    const QString path = testsupport::scratchDir() + QStringLiteral("/arranged.net");
    SaveNetFile(path);
    int code = -1;
    const QByteArray json = testsupport::runProgram(QStringLiteral("python3"), {kNetFmt, QStringLiteral("parse"), path}, &code);
    ASSERT_EQ(code, 0) << json.toStdString();
    const QJsonObject p = QJsonDocument::fromJson(json).object();
    QStringList names;
    for (const auto& u : p["units"].toArray())
        names << u.toObject()["name"].toString().trimmed();
    EXPECT_EQ(names, (QStringList{"a", "b", "d", "c", ""}));
    // Old numbers: b=1 a=2 c=3 ""=4 d=5; old pointer of u: next unit (u % 5) + 1.
    // a (old 2) pointed at c (old 3) -> now 4; b (old 1) at a -> 1; d (old 5) at b -> 2;
    // c (old 3) at "" (old 4) -> 5; "" (old 4) at d (old 5) -> 3.
    const QJsonArray az = p["azimuth"].toArray();   // net fastest
    ASSERT_EQ(az.size(), 10);
    const int want[5] = {10004, 10001, 10002, 10005, 10003};
    const int plain[5] = {20, 10, 50, 30, 40};
    for (int u = 0; u < 5; ++u) {
        EXPECT_EQ(az[2 * u].toInt(), want[u]) << u + 1;
        EXPECT_EQ(az[2 * u + 1].toInt(), plain[u]) << u + 1;
    }
    const QJsonArray icon = p["icon"].toArray();
    EXPECT_EQ(icon[0].toInt(), 2);
    EXPECT_EQ(icon[2].toInt(), 5);
    EXPECT_EQ(p["notes"].toArray()[3].toString(), "n3");
}

TEST_F(Arrange, ApplyStyleCopiesStyleToOthers)
{
    Units(3).flags = 0 + 2 * 2;   // inactive, icon high bits 2
    Units(3).style = 0x83;
    Units(3).forecolor = 0x123456;
    Units(3).backcolor = 0x654321;
    UnitIcon(3) = 77;
    const UnitRecord before7 = Units(7);

    // One selected: every other unit.
    std::vector<bool> one(10, false);
    one[2] = true;
    EXPECT_EQ(unitarrange::ApplyStyle(3, one), 9);
    for (int u : {1, 7, 10}) {
        EXPECT_EQ(Units(u).flags, 4);
        EXPECT_EQ(Units(u).style, 0x83);
        EXPECT_EQ(Units(u).forecolor, 0x123456);
        EXPECT_EQ(Units(u).backcolor, 0x654321);
        EXPECT_EQ(UnitIcon(u), 77);
        EXPECT_FALSE(Units(u).flags & 1) << "the inactive style makes the others inactive";
    }
    EXPECT_EQ(Units(7).name, before7.name);
    EXPECT_EQ(Units(7).lon, before7.lon);
    EXPECT_EQ(UnitNote(7), "note 7");

    // Three selected, the current among them: the other two only.
    SetUp();
    Units(10).style = 0x05;
    std::vector<bool> three(10, false);
    three[1] = three[4] = three[9] = true;
    EXPECT_EQ(unitarrange::ApplyStyle(10, three), 2);
    EXPECT_EQ(Units(2).style, 0x05);
    EXPECT_EQ(Units(5).style, 0x05);
    EXPECT_EQ(Units(3).style, 0);
    EXPECT_EQ(unitarrange::ApplyStyle(11, three), 0);
}
