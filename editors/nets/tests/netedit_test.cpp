// The model side of the network properties window: variability word, style bytes,
// propagation mode, relay counts, roles, direction texts, topology names.
#include "netfixture.h"

#include "editors/nets/netcodes.h"
#include "radio/nettopology.h"

TEST(NetEdit, VariabilityWordKeepsEachPart)
{
    // The word holds kind * 100 + mode, so 203 is kind 2 with mode 3. Each setter must replace its
    // own part and leave the other, which is why clearing the mode gives 200.
    int16_t w = 0;
    w = WithVariabilityMode(w, 3);
    EXPECT_EQ(w, 3);
    w = WithExtraLossKind(w, 2);
    EXPECT_EQ(w, 203);
    w = WithVariabilityMode(w, 0);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(ExtraLossKindOf(w), 2);
    EXPECT_EQ(VariabilityModeOf(w), 0);
    // 1 * 100 + 2. In the next check 400 * 100 + 5 = 40005 lies above 32767, so the word must come
    // back as 5.
    EXPECT_EQ(WithExtraLossKind(int16_t(2), 1), 102);
    // A kind that would leave 16 bits keeps the word.
    EXPECT_EQ(WithExtraLossKind(int16_t(5), 400), 5);
}

TEST(NetEdit, LineStyleStoredAndShown)
{
    // Green 10, yellow 20: yellow never above green; all drawn, dark background.
    auto s = StoreLineStyle(20, 10, {true, true, true}, true);
    // 188 is 10 + 50 + 128: the level in dB offset by 50, plus the draw flag in the top bit.
    // Yellow asked for 20 and is held down to green's 10, so both bytes agree.
    EXPECT_EQ(s[0], 188);
    EXPECT_EQ(s[1], 188);
    // 128 + 1: the third draw box and the dark background are both set. With both clear, the next
    // case expects 0.
    EXPECT_EQ(s[2], 129);
    // 60 is byte 99, -60 is byte 1; the flags follow the boxes.
    s = StoreLineStyle(-60, 60, {false, true, false}, false);
    // Levels stop at 49 and -49 dB, so the bytes stay within 1..99 and never reach the flag bit.
    EXPECT_EQ(s[1], 99 | 128);
    EXPECT_EQ(s[0], 1);
    EXPECT_EQ(s[2], 0);
    // A box without a number counts as 0 dB.
    s = StoreLineStyle(0, 0, {false, false, false}, false);
    EXPECT_EQ(s[0], 50);
    EXPECT_EQ(s[1], 50);
    // The new-project style shows yellow -3 and green +3 with everything ticked.
    const LineStyleView v = ShowLineStyle({175, 181, 129});
    // 175 - 128 - 50 = -3 and 181 - 128 - 50 = 3: showing undoes the offset and the flag that
    // storing put in.
    EXPECT_EQ(v.threshold[0], -3);
    EXPECT_EQ(v.threshold[1], 3);
    EXPECT_TRUE(v.draw[0] && v.draw[1] && v.draw[2] && v.dark);
}

TEST(NetEdit, PropagationModeOptions)
{
    // With the second argument set, the first one picks between 1 and 2; mode 0 comes from the
    // second one being false.
    EXPECT_EQ(StorePropagationMode(false, true), 2);
    EXPECT_EQ(StorePropagationMode(true, true), 1);
    EXPECT_EQ(StorePropagationMode(true, false), 0);
    // A mode of 5 is not two-ray: the option falls back to 0 and the options are disabled. The
    // last check expects option 0 for a negative mode too.
    const PropagationModeView off = ShowPropagationMode(5);
    EXPECT_FALSE(off.twoRay);
    EXPECT_EQ(off.option, 0);
    EXPECT_FALSE(off.optionsEnabled);
    const PropagationModeView one = ShowPropagationMode(1);
    EXPECT_TRUE(one.twoRay);
    EXPECT_EQ(one.option, 1);
    EXPECT_TRUE(one.optionsEnabled);
    EXPECT_EQ(ShowPropagationMode(-3).option, 0);
}

TEST(NetEdit, RoundingOfRelaysAndDirections)
{
    // Halves go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4; the result is held within
    // 0..20.
    struct Case {
        double in;
        int relays;
    } cases[] = {{2.5, 2}, {3.5, 4}, {25, 20}, {-1, 0}, {0.4, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(RelayCountOf(c.in), c.relays) << c.in;
    EXPECT_EQ(TenthsOf(123.4), 1234);
    EXPECT_EQ(TenthsOf(0.05), 0);    // 0.5 tenths: halves to even
    // 1.5 tenths, and the even neighbour is 2; together with the line above this tells the rule
    // from plain rounding up or down.
    EXPECT_EQ(TenthsOf(0.15), 2);
    EXPECT_EQ(TenthsOf(-90), -900);
    EXPECT_EQ(TenthsText(1234), testsupport::localNumber(QStringLiteral("123.4")));
    EXPECT_EQ(TenthsText(-20), QStringLiteral("-2"));
    EXPECT_EQ(TenthsText(0), QStringLiteral("0"));
    // 0.005f is slightly below 0.005 once widened to double, so this fails if more than seven
    // digits are shown.
    EXPECT_EQ(SingleText(0.005f), testsupport::localNumber(QStringLiteral("0.005")));
    // Member heights have the same limits as the system height box, 0.5 to 99999.
    EXPECT_FLOAT_EQ(MemberHeightOf(0), 0.5f);
    EXPECT_FLOAT_EQ(MemberHeightOf(150000), 99999.0f);
}

TEST(NetEdit, TopologyNamesAndRoles)
{
    struct Case {
        int code;
        const char16_t* name;
        const char16_t* roles[3];
    } cases[] = {
        {0, u"Голос (аналог)", {u"Командир", u"Підлеглий", u"Ретрансляція"}},
        {1, u"Зірка", {u"Майстер", u"Слуга", u""}},
        {2, u"Кластер", {u"Вузол", u"Термінал", u""}},
        {7, u"Кластер", {u"Вузол", u"Термінал", u""}},
    };
    // Code 7 expects the same texts as code 2. Star and cluster have two roles, so their third
    // name must be empty and not left over from the voice row before them.
    for (const Case& c : cases) {
        CurrentTopology = int16_t(c.code);
        EXPECT_EQ(NetTopologyName(), QString::fromUtf16(c.name));
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(RoleNames[size_t(r)], QString::fromUtf16(c.roles[r])) << c.code << r;
    }
}

TEST(NetEdit, CodeNamesAreTheOptionCaptions)
{
    EXPECT_EQ(PolarizationName(1), QStringLiteral("Вертикаль"));
    EXPECT_EQ(VariabilityModeName(3), QStringLiteral("Мовлення"));
    EXPECT_EQ(ClimateName(7), QStringLiteral("Морський помірний над морем"));
    // Code 0 has no climate and gives an empty text.
    EXPECT_EQ(ClimateName(0), QString());
    EXPECT_EQ(ExtraLossKindName(2), QStringLiteral("Ліс"));
}

TEST_F(NetProject, StarMasterRuleTouchesEveryOtherUnit)
{
    // The low byte is the topology code, 1 for a star. In a member byte 0x80 marks membership and
    // the low bits hold the role.
    Nets(2).Topology = 256 + 1;   // star
    NetMember(2, 1) = 0x00;       // no member, role 0
    NetMember(2, 2) = 0x81;
    NetMember(2, 3) = 0x80;
    NetMember(2, 4) = 0x80;
    // Unit 3 takes role 0, so the others must go to role 1: unit 4 turns from 0x80 to 0x81, while
    // unit 2 already has it.
    ChooseMemberRole(2, 3, 0, true);
    EXPECT_EQ(NetMember(2, 1), 0x01);   // non-members too
    EXPECT_EQ(NetMember(2, 2), 0x81);
    EXPECT_EQ(NetMember(2, 3), 0x80);
    EXPECT_EQ(NetMember(2, 4), 0x81);
    // Without the check, or in a voice or cluster net, only the chosen unit changes.
    for (int topology : {256 + 1, 256, 256 + 2}) {
        Nets(1).Topology = int16_t(topology);
        // False for the star alone, so that pass tests the missing check, and the voice and
        // cluster passes test that the check has no effect there.
        const bool setMaster = topology != 256 + 1;
        NetMember(1, 1) = 0x00;
        NetMember(1, 2) = 0x80;
        ChooseMemberRole(1, 2, 0, setMaster);
        // Unit 1 is the one that tells: the star rule would have made it 0x01.
        EXPECT_EQ(NetMember(1, 1), 0x00) << topology;
        EXPECT_EQ(NetMember(1, 2), 0x80) << topology;
    }
}

TEST_F(NetProject, CopiesRestoreAndBuffer)
{
    // The copies must be taken before the edits below, because Restore goes back to the state at
    // the time of taking.
    NetWorkingCopies c;
    c.Create();
    for (int s = 1; s <= 2; ++s)
        c.TakeSystem(s);
    for (int n = 1; n <= 3; ++n)
        c.TakeNet(n);
    // One more than the three nets taken. Taking nets does not fill the paste buffer, so HasCopy
    // stays false until CopyNet.
    EXPECT_EQ(c.NetSlots(), 4);
    EXPECT_FALSE(c.HasCopy());
    c.CopyNet(1);
    c.PasteNet(3);
    EXPECT_EQ(Nets(3).name, Nets(1).name);
    // 0x81 and 12.5 are what the fixture gives unit 2 in net 1, so the paste carries members and
    // heights as well as the name.
    EXPECT_EQ(NetMember(3, 2), 0x81);
    EXPECT_FLOAT_EQ(NetMemberHeight(3, 2), 12.5f);
    RadioSystems(2).AntennaGain = 30;
    SystemAntenna(2) = QStringLiteral("dipole.ant");
    // One call must undo both the pasted net and the edited system, including the antenna name
    // kept in its own array.
    c.Restore();
    EXPECT_EQ(Nets(3).name, FixedText(QStringLiteral("Data net"), kNetNameLength));
    EXPECT_EQ(NetMember(3, 2), 0);
    EXPECT_FLOAT_EQ(RadioSystems(2).AntennaGain, 9);
    EXPECT_EQ(SystemAntenna(2), QStringLiteral("yagi.ant"));
}
