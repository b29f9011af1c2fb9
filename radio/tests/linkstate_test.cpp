#include "radio/linkstate.h"

#include <gtest/gtest.h>

#include <cstddef>

TEST(LinkState, ProfileArraysHoldTheEngineEntries)
{
    EXPECT_EQ(PathProfile.Heights.size(), 2006u);
    EXPECT_EQ(PathProfile.PointLoss.size(), 2006u);
    EXPECT_EQ(PathProfile.PointClass.size(), 2006u);
    EXPECT_EQ(PathProfile.CurvedProfile.size(), 2006u);
    static_assert(sizeof(PropParamsBlock) == 212);
    static_assert(offsetof(PropParamsBlock, HeightA) == 0x2C);
    static_assert(offsetof(PropParamsBlock, PathLoss) == 0x5C);
    static_assert(offsetof(PropParamsBlock, LineOfSight) == 0xC8);
    static_assert(offsetof(PropParamsBlock, ClutterK) == 0x64);
    static_assert(offsetof(PropParamsBlock, ClutterX) == 0x6C);
    static_assert(offsetof(PropParamsBlock, ClutterY) == 0xAC);
    static_assert(offsetof(PropParamsBlock, ClutterM) == 0xD0);
}

TEST(LinkState, AntennaHeightAndLineLoss)
{
    InitNetData(2, 3, 2);
    RadioSystems(2).AntennaHeight = 2;
    RadioSystems(2).LineLoss = 0.5f;
    SystemCableLoss(2) = 0.1f;
    NetMemberSystem(1, 1) = 2;

    NetMemberHeight(1, 1) = 12;
    EXPECT_NEAR(UnitLineLoss(1, 1), 1.5, 1e-5);
    EXPECT_FLOAT_EQ(UnitAntennaHeight(1, 1), 12);
    NetMemberHeight(1, 1) = 1;
    EXPECT_NEAR(UnitLineLoss(1, 1), 0.4, 1e-5);
    // Far below the system's height the loss is held at 0.
    RadioSystems(2).AntennaHeight = 50;
    EXPECT_FLOAT_EQ(UnitLineLoss(1, 1), 0);
    RadioSystems(2).AntennaHeight = 2;

    // Height 0: the system's height, and the system's line loss unchanged (even negative).
    NetMemberHeight(1, 1) = 0;
    RadioSystems(2).LineLoss = -1;
    EXPECT_FLOAT_EQ(UnitAntennaHeight(1, 1), 2);
    EXPECT_FLOAT_EQ(UnitLineLoss(1, 1), -1);

    NetMemberHeight(1, 2) = 9;
    EXPECT_FLOAT_EQ(UnitAntennaHeight(0, 2), 0);
    EXPECT_FLOAT_EQ(UnitAntennaHeight(1, 0), 0);
    EXPECT_FLOAT_EQ(UnitAntennaHeight(3, 1), 0);
    EXPECT_FLOAT_EQ(UnitAntennaHeight(1, 4), 0);
}

TEST(LinkState, SystemNumbersNamingNoSystemGiveZero)
{
    InitNetData(1, 2, 2);
    for (int16_t bad : {int16_t(0), int16_t(-3), int16_t(3), int16_t(10001)}) {
        NetMemberSystem(1, 1) = bad;
        NetMemberHeight(1, 1) = 0;
        EXPECT_FLOAT_EQ(UnitAntennaHeight(1, 1), 0) << bad;
        EXPECT_FLOAT_EQ(UnitLineLoss(1, 1), 0) << bad;
        NetMemberHeight(1, 1) = 7;
        EXPECT_FLOAT_EQ(UnitLineLoss(1, 1), 0) << bad;
    }
}
