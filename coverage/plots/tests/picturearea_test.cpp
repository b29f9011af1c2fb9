// The ground area a picture shows, against a reference written apart from the
// program (tests/data/picture_area.py prints the table below).
#include "coverage/plots/coveragetarget.h"

#include "picture/picturebox.h"
#include "picture/picvalues.h"

#include <gtest/gtest.h>

#include <array>

namespace {

struct Frame {
    const char* name;
    int kind;
    int width, height;
    std::array<double, 4> lon, lat;
    double areaKm2;
};

double AreaOf(const Frame& f)
{
    PictureBox box;
    EXPECT_TRUE(box.Resize(f.width, f.height));
    PicValues values;
    values.Pictype = int16_t(f.kind);
    values.lon1 = float(f.lon[0]), values.lon2 = float(f.lon[1]), values.lon3 = float(f.lon[2]), values.lon4 = float(f.lon[3]);
    values.lat1 = float(f.lat[0]), values.lat2 = float(f.lat[1]), values.lat3 = float(f.lat[2]), values.lat4 = float(f.lat[3]);
    CoverageTarget target;
    target.box = &box;
    target.values = &values;
    return PictureAreaKm2(target);
}

}  // namespace

TEST(PictureArea, MiddleRowTimesMiddleColumnAsTheReference)
{
    const Frame frames[] = {
        {"10 by 20 km at the equator", 1, 101, 201, {0, 0.08998865951481448, 0.08998865951481448, 0}, {0.08998865951481448, 0.08998865951481448, -0.08998865951481448, -0.08998865951481448}, 200.0},
        {"a degree square at 60 N", 1, 500, 400, {30, 31, 31, 30}, {61, 61, 60, 60}, 6081.070618450754},
        {"across 180 degrees", 1, 300, 200, {179.5, 180.5, 180.5, 179.5}, {51, 51, 50, 50}, 7855.21474975011},
        {"southern hemisphere", 1, 640, 480, {-58.2, -57.1, -57.1, -58.2}, {-34.6, -34.6, -35.4, -35.4}, 8901.581947369303},
        {"an even width", 1, 100, 50, {10, 12, 12, 10}, {46, 46, 45, 45}, 17307.62629717646},
        {"a turned frame", 2, 400, 300, {20.0, 20.9, 21.0, 20.1}, {50.5, 50.6, 50.0, 49.9}, 4352.492721977341},
    };
    for (const Frame& f : frames)
        EXPECT_NEAR(AreaOf(f), f.areaKm2, f.areaKm2 * 2e-5) << f.name;
}

TEST(PictureArea, NoAreaWithoutCorners)
{
    // A plain picture (kind 0) has no positions; no picture box, no target.
    Frame plain{"plain", 0, 100, 100, {0, 1, 1, 0}, {1, 1, 0, 0}, 0};
    EXPECT_EQ(AreaOf(plain), 0);
    EXPECT_EQ(PictureAreaKm2(CoverageTarget{}), 0);
}
