#include "network/netmodel.h"

#include "platform/memorylimit.h"
#include "testing/addressspace.h"
#include "testing/memorygroup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/resource.h>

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

// Counts that memory cannot hold are refused before anything is made: the link
// cache that drawing the nets makes counts too (300 nets of 3200 units take 10 MB
// of tables and 3 GB of link cache), and every table stays as it was.
TEST(InitNetData, CountsThatMemoryCannotHoldKeepTheTables)
{
    InitNetData(3, 4, 2);
    Units(2).name = FixedText(QStringLiteral("Стара"), kUnitNameLength);
    NetMember(3, 4) = 0x81;
    NetMemberSystem(3, 4) = 2;
    Nets(3).FreqMin = 433;
    RadioSystems(2).TxPower = 5;
    UnitNote(4) = QStringLiteral("нотатка");
    CurrentUnit = 3;
    NetTableMemoryLimit = qint64(1) << 30;
    struct Case {
        int nets, units, systems;
    };
    for (const Case c : {Case{5000, 6000, 100}, Case{300, 3200, 1}, Case{32767, 32767, 32767}}) {
        SCOPED_TRACE(testing::Message() << c.nets << " x " << c.units << " x " << c.systems);
        EXPECT_FALSE(NetCountsFit(c.nets, c.units, c.systems));
        EXPECT_FALSE(InitNetData(c.nets, c.units, c.systems));
        EXPECT_EQ(Nets.Upper(), 3);
        EXPECT_EQ(Units.Upper(), 4);
        EXPECT_EQ(RadioSystems.Upper(), 2);
        EXPECT_EQ(NetMember.UpperNet(), 3);
        EXPECT_EQ(NetMemberTilt.UpperUnit(), 4);
        EXPECT_EQ(UnitSelected.Upper(), 4);
        EXPECT_EQ(SystemCableLoss.Upper(), 2);
        EXPECT_EQ(Units(2).name.trimmed(), QStringLiteral("Стара"));
        EXPECT_EQ(NetMember(3, 4), 0x81);
        EXPECT_EQ(NetMemberSystem(3, 4), 2);
        EXPECT_FLOAT_EQ(Nets(3).FreqMin, 433);
        EXPECT_FLOAT_EQ(RadioSystems(2).TxPower, 5);
        EXPECT_EQ(UnitNote(4), QStringLiteral("нотатка"));
        EXPECT_EQ(CurrentUnit, 3);
    }
    // The tables of 300 x 3200 alone would fit: the link cache is what does not.
    EXPECT_LT(ModelTableBytes(300, 3200, 1), NetTableMemoryLimit);
    EXPECT_EQ(LinkCacheBytes(300, 3200), qint64(300) * 3200 * 3200);
    // Counts that fit are made as ever.
    EXPECT_TRUE(InitNetData(20, 2000, 30));
    EXPECT_EQ(Units.Upper(), 2000);
    EXPECT_EQ(NetMemberSystem(20, 2000), 1);
    EXPECT_EQ(CurrentUnit, 1);
    NetTableMemoryLimit = 0;
}

// A link cache that memory cannot hold is refused and the old one stays, bounds and
// entries; one that fits is made all 0.
TEST(LinkCache, GrowthThatMemoryCannotHoldKeepsTheOldTable)
{
    ASSERT_TRUE(LinkCache.Redim(2, 3));
    LinkCache.Set(2, 3, 1, 60);
    NetTableMemoryLimit = qint64(1) << 30;
    EXPECT_FALSE(LinkCache.Redim(300, 3200));
    EXPECT_FALSE(LinkCache.Redim(32767, 32767));
    EXPECT_EQ(LinkCache.UpperNet(), 2);
    EXPECT_EQ(LinkCache.UpperUnit(), 3);
    EXPECT_EQ(LinkCache.Get(2, 3, 1), 60);
    // The same bounds again clear the entries without a new table.
    EXPECT_TRUE(LinkCache.Redim(2, 3));
    EXPECT_EQ(LinkCache.Get(2, 3, 1), 0);
    EXPECT_TRUE(LinkCache.Redim(10, 2000));   // 40 MB
    EXPECT_EQ(LinkCache.UpperUnit(), 2000);
    EXPECT_EQ(LinkCache.Get(10, 2000, 1999), 0);
    NetTableMemoryLimit = 0;
    LinkCache.Redim(1, 1);
}

// Under an address-space limit (in a process of its own) the limit decides, not
// the machine's memory: counts whose link cache lies beyond it are refused and the
// tables stay; counts within it are made.
// In a control group with a memory limit (a container) the group's room decides,
// not the host's memory: counts whose tables and link cache lie beyond it are
// refused and the tables stay; counts within it pass. Without a limit the host's
// figures decide.
TEST(InitNetData, AControlGroupLimitDecidesWhereThereIsOne)
{
    constexpr qint64 kMB = qint64(1) << 20;
    NetTableMemoryLimit = 0;
    ASSERT_TRUE(InitNetData(3, 4, 2));
    Units(4).name = FixedText(QStringLiteral("Стара"), kUnitNameLength);
    {
        testsupport::SimulatedMemoryGroup group(256 * kMB, 56 * kMB);   // 200 MB left
        EXPECT_TRUE(NetCountsFit(20, 2000, 1));    // 80 MB of link cache
        EXPECT_FALSE(NetCountsFit(50, 3000, 1));   // 450 MB
        EXPECT_FALSE(InitNetData(50, 3000, 1));
        EXPECT_FALSE(LinkCache.Redim(50, 3000));
        EXPECT_EQ(Units.Upper(), 4);
        EXPECT_EQ(Units(4).name.trimmed(), QStringLiteral("Стара"));
    }
    {
        testsupport::SimulatedMemoryGroup group(-1, 56 * kMB);   // no limit: the host's terabyte
        EXPECT_TRUE(NetCountsFit(50, 3000, 1));
    }
}

TEST(InitNetData, AnAddressSpaceLimitDecides)
{
    OVX_SKIP_UNDER_ASAN();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto child = [] {
        InitNetData(3, 4, 2);
        Units(4).name = FixedText(QStringLiteral("Стара"), kUnitNameLength);
        LinkCache.Redim(2, 3);
        LinkCache.Set(2, 3, 1, 60);
        const std::size_t limit = testsupport::AddressSpaceNow() + kMemoryReserve + (std::size_t(64) << 20);
        const rlimit l{rlim_t(limit), rlim_t(limit)};
        if (setrlimit(RLIMIT_AS, &l) != 0)
            std::_Exit(100);
        int faults = 0;
        // 20 nets of 2000 units: 80 MB of link cache, beyond the 64 MB left.
        if (NetCountsFit(20, 2000, 1) || InitNetData(20, 2000, 1) || LinkCache.Redim(20, 2000))
            ++faults;
        if (Units.Upper() != 4 || Units(4).name.trimmed() != QStringLiteral("Стара") || NetMember.UpperNet() != 3)
            ++faults;
        if (LinkCache.UpperUnit() != 3 || LinkCache.Get(2, 3, 1) != 60)
            ++faults;
        // 10 nets of 1000 units: 10 MB.
        if (!InitNetData(10, 1000, 1) || Units.Upper() != 1000 || !LinkCache.Redim(10, 1000))
            ++faults;
        std::_Exit(faults);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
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
