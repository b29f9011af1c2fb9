// The radio link window's texts, steps and decisions, without the window.
#include "radio/linkwindow.h"

#include "network/netmodel.h"
#include "radio/linkgeometry.h"
#include "radio/nettopology.h"
#include "runtime/settings.h"

#include <gtest/gtest.h>

#include <qnamespace.h>

namespace {

// The C locale prints a dot as decimal separator whatever the machine's settings, so the expected
// strings below hold everywhere.
const QLocale C = QLocale::c();
// Passed in as the unit text and also used to build the expected strings, so the checks fix where
// the unit stands and not how it is spelled.
const QString Uv = QStringLiteral("мкВ");

// The level follows from the watts as 10 log10(W) + 30: 1500 W gives 31.76 + 30 = 61.76 dBm. Zero
// and negative powers have no logarithm, so they are raised to 1E-12 W first, which gives -120 +
// 30 = -90 dBm.
TEST(LinkWindowTexts, PowersAndLevels)
{
    struct Case {
        float watts;
        const char* power;
        const char* dbm;
    };
    // The row 0.001f guards the type of the comparison: widened to double it is about
    // 0.00100000005, so a test against the double 0.001 would put it above the limit and print a
    // blank before the W.
    const Case cases[] = {
        {10, "10 W", "40 dBm"},            // the worked example
        {1500, "1.5 kW", "61.76 dBm"},
        {1000, "1000 W", "60 dBm"},        // exactly 1000 W stays in W
        {12345.678f, "12.3457 kW", "70.92 dBm"},
        {0.0015f, "0.0015 W", "1.76 dBm"},
        {0.001f, "0.001W", "0 dBm"},       // 0.001 W or less: the general text directly followed by W
        {0, "1E-12W", "-90 dBm"},          // raised to 1E-12
        {-5, "1E-12W", "-90 dBm"},
    };
    for (const Case& c : cases) {
        // The checks go on after a failure, so the trace is what tells which row a failure belongs
        // to.
        SCOPED_TRACE(c.watts);
        EXPECT_EQ(LinkPowerText(c.watts, C), QString::fromUtf8(c.power));
        EXPECT_EQ(LinkPowerDbmText(c.watts, C), QString::fromUtf8(c.dbm));
    }
}

TEST(LinkWindowTexts, EirpLineLossThresholdAndFieldStrength)
{
    // EIRP = P 10^((G - L) / 10), ERP = EIRP x 0.60976 (python: 14.6218, 8.9158).
    EXPECT_EQ(LinkEirp(10, 2.15, 0.5, C).eirp, "EIRP=14.62 W");
    EXPECT_EQ(LinkEirp(10, 2.15, 0.5, C).erp, "ERP=8.92 W");
    // The limit differs from LinkPowerText, which still prints 1000 W: here kW begins at 1000
    // itself, and 999 is the last whole value in W.
    EXPECT_EQ(LinkEirp(1000, 0, 0, C).eirp, "EIRP=1 kW");   // exactly 1000 W of EIRP is kW
    // The ERP takes its unit from the EIRP and not from its own size: 609.76 W is below 1000 but
    // is shown as 0.61 kW beside an EIRP in kW.
    EXPECT_EQ(LinkEirp(1000, 0, 0, C).erp, "ERP=0.61 kW");
    EXPECT_EQ(LinkEirp(999, 0, 0, C).eirp, "EIRP=999 W");

    // The second argument is the total loss, shown as the first one plus or minus the rest: 0.75 -
    // 0.5 gives "+ 0.25", while a total of 0.25 gives "- 0.25".
    EXPECT_EQ(LinkLineLossText(0.5f, 0.75f, C), "0.5 + 0.25 dB");
    EXPECT_EQ(LinkLineLossText(0.5f, 0.25f, C), "0.5 - 0.25 dB");
    EXPECT_EQ(LinkLineLossText(0.5f, 0.5f, C), "0.5 dB");
    EXPECT_EQ(LinkLineLossText(2, 2.0001f, C), "2 dB") << "a difference that shows as 0 is none";

    // The voltage is 10^((T + 107) / 20) microvolts, so -107 dBm is the point where it is exactly
    // 1.
    EXPECT_EQ(LinkThresholdMicrovoltText(-107, Uv, C), "1" + Uv);
    EXPECT_EQ(LinkThresholdDbmText(-107, C), "-107 dBm");
    EXPECT_EQ(LinkThresholdMicrovoltText(-100, Uv, C), "2.2387" + Uv);   // 10^(7/20)

    // T + L - G + 77.21 + 20 log10 f (python: 11.847057, 20.708193).
    EXPECT_NEAR(LinkRequiredFieldStrength(-107, 0.5f, 2.15, 146), 11.847057, 1e-4);
    // A negative gain raises the field needed: -113.5 + 1.25 + 3 + 77.21 + 52.748 = 20.708.
    EXPECT_NEAR(LinkRequiredFieldStrength(-113.5f, 1.25f, -3.0, 433.92), 20.708193, 1e-4);
    EXPECT_EQ(LinkRequiredFieldText(11.847057f, Uv, C), "11.85 dB" + Uv + "/m");

    // The locale's decimal separator; halves to even.
    const QLocale de(QLocale::German, QLocale::Germany);
    EXPECT_EQ(LinkPowerText(1500, de), "1,5 kW");
    // 0.125 is exact in binary, so this is a true half: rounding halves up would give 0.13.
    EXPECT_EQ(LinkRnd(0.125, 2, C), "0.12");
    EXPECT_EQ(LinkRnd(0.0002, 4, C), "0.0002");
    // The rounded value is a zero that came from a negative number, and it must not show as "-0".
    EXPECT_EQ(LinkRnd(-0.001, 2, C), "0");
    EXPECT_EQ(LinkGeneralText(144, C), "144");
    EXPECT_EQ(LinkGeneralText(2.5f, de), "2,5");
}

// Gets the role names of a topology by way of globals: CurrentTopology has to be set before
// NetTopologyName() runs, which is called for its effect on RoleNames and not for its result. The
// array is returned by value, so a later call does not change the caller's names. CurrentTopology
// keeps the new value.
std::array<QString, 3> RolesOf(int topology)
{
    CurrentTopology = int16_t(topology);
    NetTopologyName();
    return RoleNames;
}

TEST(LinkWindowSMeter, Readings)
{
    // A reading is rounded to a whole number first. Up to 9 it counts S units; above 9 the number
    // itself becomes the part after "S9+". So 9.5 rounds to 10 and shows "S9+10" with one red
    // segment, while 8.5 rounds to 8 and stays below S9.
    struct Case {
        float reading;
        int green;      // bright green segments 1..green
        int red;        // bright red segments 10..9 + red
        const char* caption;
        QRgb colour;
    };
    // Red segments stop at three, so 60 looks like 30 except for its caption. The red caption
    // belongs to a reading of 0 alone: -100 also lights nothing, but its caption is black.
    const Case cases[] = {
        {0, 0, 0, "S0", 0xFF0000},
        {5, 5, 0, "S5", 0},
        {9, 9, 0, "S9", 0},
        {9.5f, 9, 1, "S9+10", 0},   // halves to even: 10
        {8.5f, 8, 0, "S8", 0},      // 8
        {20, 9, 2, "S9+20", 0},
        {30, 9, 3, "S9+30", 0},
        {60, 9, 3, "S9+60", 0},
        {-100, 0, 0, "S-100", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reading);
        const SMeterLook s = SMeterFor(c.reading);
        // Segments count from 1 and the array from 0. An unlit segment is expected in the dark
        // shade of its own colour, so the scale stays visible at S0.
        for (int i = 1; i <= 9; ++i)
            EXPECT_EQ(s.segment[size_t(i - 1)], i <= c.green ? 0x00FF00u : 0x008000u) << i;
        for (int i = 10; i <= 12; ++i)
            EXPECT_EQ(s.segment[size_t(i - 1)], i - 9 <= c.red ? 0xFF0000u : 0x800000u) << i;
        EXPECT_EQ(s.caption, c.caption);
        EXPECT_EQ(s.captionColour, c.colour);
    }
}

TEST(LinkWindowHeights, ButtonsPagesAndSteps)
{
    // The buttons work in half metres: double the height, add or take 1, round halves to even,
    // then halve. 2.3 up is 5.6, rounded to 6, so 3.0; 2.3 down is 3.6, rounded to 4, so 2.0. The
    // result stays within 0.5 to 99999, which the first two lines meet at its ends.
    EXPECT_EQ(LinkHeightButton(0.5, false), 0.5);
    EXPECT_EQ(LinkHeightButton(99999, true), 99999);
    EXPECT_EQ(LinkHeightButton(2.3, false), 2.0);
    EXPECT_EQ(LinkHeightButton(2.3, true), 3.0);
    EXPECT_EQ(LinkHeightButton(2.75, true), 3.0) << "n(6.5) = 6";
    // A page counts in whole steps: height / step, plus or minus 1, rounded halves to even, times
    // the step. An uneven height therefore lands on a multiple of the step, and 25 goes up to 40
    // while 24 goes up to 30.
    EXPECT_EQ(LinkHeightPage(25, 10, true), 40) << "n(3.5) = 4 tens";
    EXPECT_EQ(LinkHeightPage(24, 10, true), 30);
    EXPECT_EQ(LinkHeightPage(25, 10, false), 20) << "n(1.5) = 2 tens";
    EXPECT_NEAR(LinkHeightPage(25, 0.1, true), 25.1, 1e-9);
    // 0.7 - 1 rounds to 0 steps, and the lower limit lifts this to 0.5.
    EXPECT_EQ(LinkHeightPage(0.7, 1, false), 0.5);
    // 9999 + 1 steps of 10 would be 100000, which the upper limit cuts to 99999.
    EXPECT_EQ(LinkHeightPage(99990, 10, true), 99999);
    // Either flag alone changes the step, the first to 0.1 and the second to 10; both together
    // cancel out to the plain step of 1.
    EXPECT_EQ(LinkHeightStep(true, false), 0.1);
    EXPECT_EQ(LinkHeightStep(false, true), 10);
    EXPECT_EQ(LinkHeightStep(true, true), 1);
    EXPECT_EQ(LinkHeightStep(false, false), 1);
}

TEST(LinkWindowSettings, PlacementAndStoredValues)
{
    // Left = max(0, min(screen - window, saved)), in twips.
    EXPECT_EQ(LinkWindowEdge(15360, 10500, "3000", 7), 3000);
    EXPECT_EQ(LinkWindowEdge(15360, 10500, "99999", 7), 4860) << "pulled back onto the screen";
    // The room left is 15360 - 20000 = -4640. The limit at 0 is applied last, so the window's near
    // edge stays on the screen and the far one runs off.
    EXPECT_EQ(LinkWindowEdge(15360, 20000, "3000", 7), 0) << "wider than the screen";
    EXPECT_EQ(LinkWindowEdge(15360, 10500, "-40", 7), 0);
    EXPECT_EQ(LinkWindowEdge(15360, 10500, "abc", 7), 7) << "no number: left where it was";

    struct Options {
        const char* text;
        int value;
    };
    // Only the first element names its type: the loop deduces the list's element type from it, and
    // the bare braces after it are converted to that type. Text that is no number, or is empty,
    // reads as 0, and blanks around a number are ignored.
    for (const Options& o : {Options{"0", 0}, {"15", 15}, {"3", 3}, {"abc", 0}, {"", 0}, {" 5 ", 5}})
        EXPECT_EQ(LinkPatternOptionsFrom(o.text), o.value) << o.text;

    EXPECT_FALSE(LinkShowCoordinatesFrom("0"));
    EXPECT_FALSE(LinkShowCoordinatesFrom("abc"));
    EXPECT_TRUE(LinkShowCoordinatesFrom("-1"));
    // What is written to the settings must read back as the same choice, whichever text stands for
    // it.
    for (bool on : {true, false})
        EXPECT_EQ(LinkShowCoordinatesFrom(LinkShowCoordinatesText(on)), on);
}

// Three nets and four units in a row along latitude 50. Units 1 and 2 share nets 1 and 2, unit 3
// is alone in net 3 and unit 4 is in none, so the pairs 1-2 and 1-3 cover a shared and an unshared
// case.
class LinkNets : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The arguments are nets, units and systems. This comes first because the lines below
        // write into the tables it sets up.
        InitNetData(3, 4, 1);
        for (int u = 1; u <= 4; ++u) {
            Units(u).flags = 1;
            Units(u).lon = 30 + 0.1f * float(u);
            Units(u).lat = 50;
        }
        // The blanks around the first two names are deliberate: the lists of shared nets must show
        // them trimmed.
        Nets(1).name = QStringLiteral("Перша  ");
        Nets(2).name = QStringLiteral(" Друга");
        Nets(3).name = QStringLiteral("Третя");
        for (int k : {1, 2}) {
            // 0x80 marks a member and the low bits hold its role, so unit 1 has role 0 and unit 2
            // has role 1.
            NetMember(k, 1) = 0x80;
            NetMember(k, 2) = 0x81;
        }
        NetMember(3, 3) = 0x80;
    }
};

TEST_F(LinkNets, SharedNetsOfTwoUnits)
{
    // Names and net numbers run in parallel, and selected is an index from 0 into both. Preferring
    // net 2 therefore selects entry 1.
    LinkNetList l = LinkSharedNets(1, 2, 2);
    EXPECT_EQ(l.names, QStringList({"Перша", "Друга"}));
    EXPECT_EQ(l.nets, (std::vector<int16_t>{1, 2}));
    EXPECT_EQ(l.selected, 1) << "the net of PlotUnits";
    EXPECT_EQ(LinkSharedNets(1, 2, 3).selected, 0) << "else the first";

    // Without a shared net the lists still hold one entry, the placeholder text with net 0, so
    // selected = 0 stays a valid index.
    l = LinkSharedNets(1, 3, 1);
    EXPECT_EQ(l.names, QStringList({kNoSharedNet}));
    EXPECT_EQ(l.nets, (std::vector<int16_t>{0}));
    EXPECT_EQ(l.selected, 0);

    Units(2).flags = 0;   // not placed: no shared net even as members
    EXPECT_EQ(LinkSharedNets(1, 2, 1).names, QStringList({kNoSharedNet}));
    // A unit number beyond the four of the project is answered like an unshared pair.
    EXPECT_EQ(LinkSharedNets(1, 99, 1).names, QStringList({kNoSharedNet}));
}

TEST_F(LinkNets, AntennaDirectionsAndPanels)
{
    // The azimuth field holds two kinds of value: 10000 + n points at unit n, and a smaller one is
    // a fixed direction in tenths of a degree. So 10002 follows unit 2, while 450 is 45 degrees.
    // The tilt is in tenths too, -20 being -2 degrees.
    NetMemberAzimuth(1, 1) = 10002;   // points at unit 2
    NetMemberAzimuth(1, 2) = 450;
    NetMemberTilt(1, 2) = -20;
    NetMemberAzimuth(1, 3) = 10099;   // no such unit: nothing pointed at
    double ab = 0, ba = 0;
    UnitAzimuths(1, 2, ab, ba);
    const LinkAntennaDirection a = LinkAntennaDirectionOf(1, 1);
    EXPECT_DOUBLE_EQ(a.azimuth, ab);
    EXPECT_DOUBLE_EQ(a.tilt, UnitElevationAngle(1, 1, 2));
    // Unit 2 lies 0.1 degree east on the same parallel. The great circle to it starts about 0.04
    // degrees north of due east, hence the tolerance.
    EXPECT_NEAR(a.azimuth, 90, 0.1);
    const LinkAntennaDirection b = LinkAntennaDirectionOf(1, 2);
    EXPECT_DOUBLE_EQ(b.azimuth, 45);
    EXPECT_DOUBLE_EQ(b.tilt, -2);
    const LinkAntennaDirection c = LinkAntennaDirectionOf(1, 3);
    EXPECT_EQ(c.azimuth, 0);
    EXPECT_EQ(c.tilt, 0);

    // The panels of a link in net 1: system 1 with 10 W, -107 dBm, 0.5 dB.
    RadioSystems(1).TxPower = 10;
    RadioSystems(1).RxThreshold = -107;
    RadioSystems(1).LineLoss = 0.5f;
    RadioSystems(1).AntennaHeight = 10;
    Nets(1).FreqMin = 144;
    Nets(1).FreqMax = 148;
    // The topology has three role names, for roles 0 to 2, so role 3 has none and roleKnown must
    // say so.
    NetMember(1, 2) = 0x83;   // role 3: the label stays
    // 2.15 and 0 are the antenna gains of A and B, and 146 is the middle of the net's 144 to 148.
    // A's gain enters the EIRP, B's the required field.
    const LinkPanelTexts t = LinkPanelsFor(1, 1, 2, 2.15, 0, 146, RolesOf(0), Uv, C);
    EXPECT_TRUE(t.roleKnown[0]);
    EXPECT_EQ(t.role[0], "Командир");
    EXPECT_FALSE(t.roleKnown[1]);
    EXPECT_EQ(t.system[0], 1);
    EXPECT_EQ(t.power, "10 W");
    EXPECT_EQ(t.powerDbm, "40 dBm");
    EXPECT_EQ(t.lossA, "0.5 dB");
    EXPECT_EQ(t.eirp, "EIRP=14.62 W");
    EXPECT_EQ(t.thresholdUv, "1" + Uv);
    EXPECT_EQ(t.thresholdDbm, "-107 dBm");
    EXPECT_EQ(t.heightA, "10");
    EXPECT_EQ(t.freqMin, "144");
    EXPECT_EQ(t.freqMax, "148");
    // B: T = -107, L = 0.5, G = 0, f = 146 (python: 13.997)
    EXPECT_EQ(t.field, "14 dB" + Uv + "/m");

    // A system number from the project outside the systems: empty system values.
    NetMemberSystem(1, 1) = 40;
    // This is the text PowersAndLevels expects for 0 W.
    EXPECT_EQ(LinkPanelsFor(1, 1, 2, 0, 0, 146, RolesOf(0), Uv, C).power, "1E-12W");
}

// What a recompute shows of a pair: the pair's own figures with a net, the link's
// only when it was computed, nothing of a role the topology does not name.
TEST_F(LinkNets, PanelsShowOnlyWhatThePairHas)
{
    // Panels need a net and two different units. The link figures need more than one interval
    // besides. The profile needs the two units and the intervals but no net, which is why the
    // fourth row draws one without panels.
    struct Case {
        const char* what;
        int net, a, b, intervals;
        bool panels, linkFigures, profile;
    };
    const Case cases[] = {
        {"a computed link", 1, 1, 2, 80, true, true, true},
        {"one spot (no interval)", 1, 1, 2, 0, true, false, false},
        {"a profile of one interval", 1, 1, 2, 1, true, false, false},
        {"no shared net, profile drawn", 0, 1, 3, 80, false, false, true},
        {"no shared net, one spot", 0, 1, 3, 0, false, false, false},
        {"one unit on both sides", 1, 2, 2, 80, false, false, false},
        {"no unit chosen", 1, 0, 2, 80, false, false, false},
    };
    RadioSystems(1).TxPower = 5;
    // Differs from the 6 dBi handed in below, so the EIRP tells which gain was used: 2.15 would
    // give 7.31 W instead of 17.74 W.
    RadioSystems(1).AntennaGain = 2.15f;
    RadioSystems(1).LineLoss = 0.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LinkShownPlan plan = PlanLinkShown(c.net, c.a, c.b, c.intervals);
        EXPECT_EQ(plan.panels, c.panels);
        EXPECT_EQ(plan.linkFigures, c.linkFigures);
        EXPECT_EQ(plan.profile, c.profile);
        // An earlier link's gain (6 dBi) handed in: used only for a computed link.
        const LinkPanelTexts t = LinkPanelsShown(plan, c.net, c.a, c.b, 6, 6, 146, RolesOf(0), Uv, C);
        EXPECT_EQ(t.power.isEmpty(), !c.panels);
        EXPECT_EQ(t.thresholdDbm.isEmpty(), !c.panels);
        EXPECT_EQ(t.eirp.isEmpty(), !c.linkFigures);
        EXPECT_EQ(t.erp.isEmpty(), !c.linkFigures);
        EXPECT_EQ(t.field.isEmpty(), !c.linkFigures);
        // The number behind the field text has to be cleared as well, since an empty text alone
        // would not show that a value was left in it.
        if (!c.linkFigures)
            EXPECT_EQ(t.requiredField, 0);
    }
    // 5 W, 6 dBi, 0.5 dB: EIRP = 5 x 10^0.55 (python: 17.7412).
    EXPECT_EQ(LinkPanelsShown(PlanLinkShown(1, 1, 2, 80), 1, 1, 2, 6, 6, 146, RolesOf(0), Uv, C).eirp,
              "EIRP=17.74 W");
    // A role the topology does not name shows no role, not the label's last one.
    NetMember(1, 2) = 0x83;
    const LinkPanelTexts t = LinkPanelsShown(PlanLinkShown(1, 1, 2, 80), 1, 1, 2, 6, 6, 146, RolesOf(0), Uv, C);
    EXPECT_EQ(t.role[0], "Командир");
    // LinkPanelsFor reports such a role through roleKnown; here the text itself must come out
    // empty.
    EXPECT_EQ(t.role[1], QString());
}

TEST(LinkWindowDecisions, ViewDispatcher)
{
    // The field coords is the setting before the click. Index 12 flips it, so its label follows
    // the new state, and it draws the profile, view 1, again. With coordinates on, the label shows
    // in views 1 and 4 but not in 3.
    struct Case {
        int index;
        bool route, coords;
        bool run, toggle, label2, prepare;
        int view;
    };
    const Case cases[] = {
        {1, false, false, true, false, false, true, 1},
        {1, false, true, true, false, true, true, 1},
        {4, false, true, true, false, true, true, 4},
        {3, false, true, true, false, false, true, 3},
        {12, false, false, true, true, true, true, 1},    // coordinates on, label shown in the profile
        {12, false, true, true, true, false, true, 1},
        {9, false, true, true, false, false, false, 0},   // submenu heads only hide the label
        {11, false, true, true, false, false, false, 0},
        {7, false, false, true, false, false, true, 7},
        {12, true, false, false, false, false, false, 0}, // the route window: nothing above 5
        {7, true, false, false, false, false, false, 0},
        {5, true, false, true, false, false, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const LinkViewPlan p = PlanLinkView(c.index, c.route, c.coords);
        EXPECT_EQ(p.run, c.run);
        EXPECT_EQ(p.toggleCoordinates, c.toggle);
        EXPECT_EQ(p.showLabel2, c.label2);
        EXPECT_EQ(p.prepare, c.prepare);
        EXPECT_EQ(p.view, c.view);
    }
    // The scale adds 5 % on both sides: from 500 it starts at -25 and is 550 wide. A length of 40
    // is scaled as if it were 100, which keeps a very short one from filling the picture.
    double left = 0, width = 0;
    LinkDetailsScale(40, left, width);
    EXPECT_DOUBLE_EQ(width, 110);
    EXPECT_DOUBLE_EQ(left, -5);
    LinkDetailsScale(500, left, width);
    EXPECT_DOUBLE_EQ(width, 550);
    EXPECT_DOUBLE_EQ(left, -25);
}

TEST(LinkWindowDecisions, Keys)
{
    using A = LinkKeyAction;
    // While something runs (runLevel above 0) Escape stops it and PageUp does nothing; at level 0
    // Escape closes. The field same means one unit on both sides, which leaves the link keys
    // without an action.
    struct Case {
        int key;
        bool shift, ctrl;
        int runLevel;
        LinkFocus focus;
        bool same;
        A action;
        bool pictureKeys;
    };
    // pictureKeys is set in the Ctrl rows even where the action is None, so the two results have
    // to be checked apart. The codes 219 and 221 must work beside Qt's own bracket key: 221 and
    // Key_BracketRight both give Side1. The page keys also work from a height field, but Left
    // needs the focus on the picture.
    const Case cases[] = {
        {Qt::Key_Escape, false, false, 3, LinkFocus::Other, false, A::Stop, false},
        {Qt::Key_Escape, false, false, 0, LinkFocus::Other, false, A::Close, false},
        {Qt::Key_PageUp, false, false, 3, LinkFocus::Picture, false, A::None, false},   // busy: nothing
        {Qt::Key_2, false, true, 0, LinkFocus::Other, false, A::None, true},
        {Qt::Key_T, false, true, 0, LinkFocus::Picture, false, A::ToggleSide, true},
        {Qt::Key_P, false, true, 0, LinkFocus::Other, false, A::FocusPicture, true},
        {219, false, true, 0, LinkFocus::Other, false, A::Side0, true},
        {221, false, true, 0, LinkFocus::Other, false, A::Side1, true},
        {Qt::Key_BracketRight, false, true, 0, LinkFocus::Other, false, A::Side1, true},
        {Qt::Key_T, false, true, 0, LinkFocus::List, false, A::None, true},      // lists keep their keys
        {Qt::Key_T, false, true, 0, LinkFocus::Other, true, A::None, true},      // same unit twice
        {Qt::Key_PageUp, false, true, 0, LinkFocus::Other, true, A::None, true},
        {Qt::Key_PageUp, true, false, 0, LinkFocus::Height1, false, A::PageUp, false},
        {Qt::Key_PageDown, false, false, 0, LinkFocus::Other, false, A::PageDown, false},
        {Qt::Key_Left, false, false, 0, LinkFocus::Picture, false, A::Left, false},
        {Qt::Key_Left, false, false, 0, LinkFocus::Height0, false, A::None, false},
        {Qt::Key_Up, false, false, 0, LinkFocus::Picture, false, A::Up, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const LinkKeyPlan p = PlanLinkKey(c.key, c.shift, c.ctrl, false, c.runLevel, c.focus, c.same);
        EXPECT_EQ(p.action, c.action);
        EXPECT_EQ(p.pictureKeys, c.pictureKeys);
    }
}

}  // namespace
