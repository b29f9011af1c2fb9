// A link over a ridge for the profile and details tests: a map in memory, two
// units on it, the default net and systems, and a stand-in engine whose
// per-point losses and flags the test chooses.
#pragma once

#include "radio/linkmargin.h"  // before the project model, whose PropParams hides the type
#include "network/netmodel.h"
#include "picture/picturebox.h"
#include "radio/linkprofile.h"
#include "radio/linkstate.h"
#include "radio/pathprofile_bind.h"
#include "render/settings_vars.h"
#include "shell/startup.h"
#include "runtime/uitext/uitext.h"
#include "terrain/landcover.h"
#include "terrain/mapmodel.h"
#include "terrain/settings_vars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace linkfixture {

// Ground of the ridge map: 100 m plain, a ridge of 300 m at column 50.
inline int16_t RidgeHeight(int column) { return int16_t(100 + std::max(0, 300 - 20 * std::abs(column - 50))); }
// Columns 30..35 carry forest (class 1, 15 m of clutter), the rest bare ground (12).
inline uint8_t RidgeCover(int column) { return column >= 30 && column <= 35 ? 1 : 12; }

// A 101 x 101 map of 100 km, 1 km per cell, centred at (lon, lat).
inline void RidgeMap(float lon = 30, float lat = 50, const std::function<int16_t(int)>& height = RidgeHeight)
{
    ElevationGrid.Redim(101, 101);
    LandCoverGrid.Redim(101, 101);
    for (int r = 0; r < 101; ++r)
        for (int c = 0; c < 101; ++c) {
            ElevationGrid(c, r) = height(c);
            LandCoverGrid(c, r) = RidgeCover(c);
        }
    MapRecord = {};
    MapRecord.lon = lon;
    MapRecord.lat = lat;
    MapRecord.size = 100;
    ComputeMapCorners(MapRecord);
}

// Puts a unit at the grid position (x, y) of the current map.
inline void PlaceUnit(int unit, double x, double y)
{
    Units(unit).lon = float(MapCorners.lon1 + x * (double(MapCorners.lon2) - MapCorners.lon1) / ElevationGrid.UpperX());
    Units(unit).lat = float(MapCorners.lat3 + y * (double(MapCorners.lat2) - MapCorners.lat3) / ElevationGrid.UpperY());
}

// What the stand-in engine answers.
struct EngineAnswer {
    double pathLoss = 120;
    std::function<double(int i)> pointLoss = [](int) { return 100.0; };
    int lineOfSight = 0, scatter = 0, warning = 0;
    double horizonA = 20000, horizonB = 25000;  // m
    double angleA = 0.004, angleB = 0.003;       // rad
    double curvature = 1.0 / 8500000;           // 1/m
    double freeSpace = 113.2, obstacle = 10.5, urban = 0, forest = 0;
    int calls = 0;
};

class RidgeLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitLanguage();
        InstallPathProfileBinding();
        InitNetData(1, 3, 1);
        NetLineStyle = {175, 181, 129};
        LandCoverMode = true;
        MaxPflPts = 2000;
        ElevationFromFiles = 0;
        FixElevThreshold = 0;
        Def_h1 = 2;
        Def_h2 = 2;
        GetClutterHeight(-1);
        PropParams = PropParamsBlock{};
        RadioSystems(1).AntennaHeight = 30;
        RidgeMap();
        PlaceUnit(1, 10, 50);
        PlaceUnit(2, 90, 50);
        PlaceUnit(3, 10.4, 50);  // beside unit 1: no profile
        Units(1).name = QStringLiteral("Alpha");
        Units(2).name = QStringLiteral("Bravo");
        for (int u = 1; u <= 3; ++u) {
            Units(u).elevation = 100;
            NetMember(1, u) = 0x80;
        }
        LinkMarginEngine = [this] {
            return LRnewCall([this](const double* heights, double* pointLoss, const double*, const double*,
                                    const std::uint8_t*, PropParamsBlock* p) {
                EngineAnswer& e = engine;
                ++e.calls;
                const int n = int(heights[1]);
                for (int i = 0; i <= n; ++i)
                    pointLoss[i + 3] = e.pointLoss(i);
                p->PathLoss = e.pathLoss;
                p->LineOfSight = e.lineOfSight;
                p->Scatter = e.scatter;
                p->WarningCode = e.warning;
                p->HorizonDistanceA = e.horizonA;
                p->HorizonDistanceB = e.horizonB;
                p->HorizonAngleA = e.angleA;
                p->HorizonAngleB = e.angleB;
                p->EarthCurvature = e.curvature;
                p->FreeSpaceLoss = e.freeSpace;
                p->ObstacleLoss = e.obstacle;
                p->UrbanLoss = e.urban;
                p->ForestLoss = e.forest;
                return 0;
            });
        };
        ShowLinkArrowHook = [this](int16_t a, int16_t b, uint32_t colour) { arrows.push_back({a, b, colour}); };
        pic.Resize(1000, 500);
    }
    void TearDown() override
    {
        LinkMarginEngine = nullptr;
        ShowLinkArrowHook = nullptr;
        FixElevThreshold = 0;
        ElevationFromFiles = 0;
    }

    struct Arrow {
        int16_t a, b;
        uint32_t colour;
    };
    EngineAnswer engine;
    std::vector<Arrow> arrows;
    PictureBox pic;
};

}  // namespace linkfixture
