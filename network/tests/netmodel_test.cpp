#include "network/netmodel.h"

#include <gtest/gtest.h>

TEST(InitNetData, NamesAndDefaults)
{
    InitNetData(25, 50, 25);
    EXPECT_EQ(Nets.Upper(), 25);
    EXPECT_EQ(Units.Upper(), 50);
    EXPECT_EQ(RadioSystems.Upper(), 25);

    EXPECT_EQ(Units(1).name, QStringLiteral("Станція    1") + QString(8, ' '));
    EXPECT_EQ(Units(1).name.size(), 20);
    EXPECT_EQ(RadioSystems(12).name, QStringLiteral("Система  12").leftJustified(30));
    EXPECT_EQ(RadioSystems(25).name.trimmed(), QStringLiteral("Система  25"));
    EXPECT_EQ(Nets(7).name, QStringLiteral("Мережа  7").leftJustified(30));
    // The number is right-aligned in its width and never cut.
    EXPECT_EQ(DefaultUnitName(2000).trimmed(), QStringLiteral("Станція 2000"));
    EXPECT_EQ(DefaultUnitName(12345).trimmed(), QStringLiteral("Станція12345"));

    bool allSystem1 = true, allMember0 = true;
    for (int n = 1; n <= 25; ++n)
        for (int u = 1; u <= 50; ++u) {
            allSystem1 &= NetMemberSystem(n, u) == 1;
            allMember0 &= NetMember(n, u) == 0;
        }
    EXPECT_TRUE(allSystem1);
    EXPECT_TRUE(allMember0);
    EXPECT_EQ(CurrentUnit, 1);
    for (int u = 1; u <= 50; ++u) {
        EXPECT_EQ(Units(u).flags, 1);
        EXPECT_EQ(Units(u).forecolor, 0xFFFFFF);
        EXPECT_EQ(GetUnitIcon(u), 1);
    }

    const NetRecord& n = Nets(3);
    EXPECT_FLOAT_EQ(n.FreqMin, 144);
    EXPECT_FLOAT_EQ(n.FreqMax, 148);
    EXPECT_EQ(n.Polarization, 1);
    EXPECT_FLOAT_EQ(n.Permittivity, 15);
    EXPECT_FLOAT_EQ(n.Conductivity, 0.005f);
    EXPECT_FLOAT_EQ(n.Refractivity, 301);
    EXPECT_EQ(n.Climate, 5);
    EXPECT_FLOAT_EQ(n.PctTime, 50);
    EXPECT_FLOAT_EQ(n.PctLocation, 50);
    EXPECT_FLOAT_EQ(n.PctSituation, 70);
    EXPECT_EQ(n.Topology, 256);

    const SystemRecord& s = RadioSystems(25);
    EXPECT_FLOAT_EQ(s.TxPower, 10);
    EXPECT_FLOAT_EQ(s.RxThreshold, -107);
    EXPECT_FLOAT_EQ(s.LineLoss, 0.5f);
    EXPECT_FLOAT_EQ(s.AntennaGain, 2);
    EXPECT_FLOAT_EQ(s.AntennaHeight, 2);
}

TEST(InitNetData, LargeUnitNumbersInTheTable)
{
    InitNetData(1, 12345, 1);
    EXPECT_EQ(Units(2000).name.trimmed(), QStringLiteral("Станція 2000"));
    EXPECT_EQ(Units(12345).name, QStringLiteral("Станція12345").leftJustified(20));
}

TEST(InitNetData, TablesAreNetIndexFastest)
{
    InitNetData(3, 4, 2);
    NetMemberTilt(2, 3) = 77;
    // unit 3 starts after units 1 and 2 of all three nets; net 2 is its second entry
    EXPECT_EQ(NetMemberTilt.raw()[(3 - 1) * 3 + (2 - 1)], 77);
}

TEST(InitNetData, LinkCacheKeepsItsBounds)
{
    LinkCache.Redim(2, 3);
    LinkCache.Set(2, 3, 1, 60);
    InitNetData(5, 9, 4);
    EXPECT_EQ(LinkCache.UpperNet(), 2);
    EXPECT_EQ(LinkCache.UpperUnit(), 3);
    EXPECT_EQ(LinkCache.Get(2, 3, 1), 60);
    EXPECT_EQ(LinkCache.Get(2, 1, 3), 0);   // (k, a, b) and (k, b, a) are separate entries
    EXPECT_EQ(LinkCache.Get(3, 1, 1), 0);   // outside the bounds reads as 0
    LinkCache.Redim(1, 1);
}

TEST(SetNetDefaults, OutsideTheBoundsChangesNothingInsideKeepsRelaysNameAndExtraLoss)
{
    InitNetData(4, 2, 1);
    for (int i = 1; i <= 4; ++i) {
        Nets(i).FreqMin = 1;
        Nets(i).Topology = 2;
    }
    for (int bad : {0, -1, 5}) {
        SetNetDefaults(bad);
        for (int i = 1; i <= 4; ++i)
            EXPECT_FLOAT_EQ(Nets(i).FreqMin, 1) << bad;
    }

    Nets(2).MaxRelays = 7;
    Nets(2).name = QStringLiteral("Своя");
    NetExtraLoss(2) = 33.5;
    Nets(2).Climate = 1;
    Nets(2).VariabilityMode = 201;
    SetNetDefaults(2);
    EXPECT_EQ(Nets(2).MaxRelays, 7);
    EXPECT_EQ(Nets(2).name, QStringLiteral("Своя"));
    EXPECT_DOUBLE_EQ(NetExtraLoss(2), 33.5);
    EXPECT_EQ(Nets(2).Climate, 5);
    EXPECT_EQ(Nets(2).VariabilityMode, 0);
    EXPECT_EQ(Nets(2).Topology, 256);
    EXPECT_FLOAT_EQ(Nets(2).FreqMin, 144);
    EXPECT_FLOAT_EQ(Nets(1).FreqMin, 1);
}

TEST(UnitIcon, RoundTripAndStoredForm)
{
    InitNetData(1, 3, 1);
    for (int icon : {1, 255, 256, 257, 1023, 0}) {
        SetUnitIcon(2, icon);
        EXPECT_EQ(GetUnitIcon(2), icon);
    }
    SetUnitIcon(2, 256);
    EXPECT_EQ((Units(2).flags >> 1) & 3, 3);
    EXPECT_EQ(UnitIcon(2), 255);
    SetUnitIcon(2, 0);
    EXPECT_EQ(Units(2).flags & 6, 0);
    EXPECT_EQ(UnitIcon(2), 255);

    Units(1).flags = 7;
    SetUnitIcon(1, 1);
    EXPECT_EQ(Units(1).flags, 1);
    Units(1).flags = 0;
    SetUnitIcon(1, 600);
    EXPECT_EQ(Units(1).flags, 4);
    EXPECT_EQ(UnitIcon(1), 87);
    // Higher bits are cleared, the enabled bit kept.
    Units(3).flags = static_cast<int16_t>(0x0F01);
    SetUnitIcon(3, 2);
    EXPECT_EQ(Units(3).flags, 1);

    // A flags value of -1 (a Boolean true) is first stored as 1.
    Units(3).flags = -1;
    UnitIcon(3) = 41;
    EXPECT_EQ(GetUnitIcon(3), 42);
    EXPECT_EQ(Units(3).flags, 1);

    EXPECT_EQ(GetUnitIcon(0), 0);
    EXPECT_EQ(GetUnitIcon(4), 0);
    SetUnitIcon(4, 5);   // outside the table: nothing happens
}
