// Sheet names of the National Topographic System.
#include "imagery/ntssheets.h"

#include <gtest/gtest.h>

TEST(NtsSheetName, NamesAndFolderPieces)
{
    const struct {
        double lat, lon;
        int product;
        const char *name, *image, *scale, *band;
    } cases[] = {
        // The worked examples.
        {45.4, -75.7, 1, "031g05.gif", "images", "b50k", "03"},
        {45.4, -75.7, 0, "031g.gif", "images", "b250k", "03"},
        {45.4, -75.7, 2, "031g05.gif", "orthoimages", "o50k", "03"},
        {49.25, -123.1, 1, "092g06.gif", "images", "b50k", "09"},
        {70.5, -100.5, 1, "067f09.gif", "images", "b50k", "06"},
        {82.5, -62.3, 1, "120e12.gif", "images", "b50k", "12"},
        {40.0, -53.0, 1, "000c02.gif", "images", "b50k", "00"},
        // A sheet's south-west corner names that sheet.
        {45.25, -76.0, 1, "031g05.gif", "images", "b50k", "03"},
        // The corners of the accepted area.
        {89.0, -70.0, 0, "c.gif", "images", "b250k", "keep"},
        {45.0, -142.0, 1, "111f04.gif", "images", "b50k", "11"},
        // 80-84 N outside the named bands: series "0", band empty; from 84 N no series.
        {81, -54, 1, "0d03.gif", "images", "b50k", ""},
        {85, -70, 1, "c02.gif", "images", "b50k", "keep"},
        // Exactly 68 N: two columns of 4 degree areas; exactly 80 N: 16 degree series.
        {67.99, -53.0, 0, "006n.gif", "images", "b250k", "00"},
        {68.0, -53.0, 0, "007b.gif", "images", "b250k", "00"},
        {79.99, -57.0, 0, "019h.gif", "images", "b250k", "01"},
        {80.0, -57.0, 0, "120a.gif", "images", "b250k", "12"},
        {80.0, -65.0, 0, "120b.gif", "images", "b250k", "12"},
    };
    for (const auto& c : cases) {
        QString image = "keep", scale = "keep", band = "keep";
        EXPECT_EQ(NtsSheetName(c.lat, c.lon, c.product, image, scale, band), QString::fromLatin1(c.name))
            << c.lat << " " << c.lon;
        EXPECT_EQ(image, QString::fromLatin1(c.image)) << c.lat << " " << c.lon;
        EXPECT_EQ(scale, QString::fromLatin1(c.scale));
        EXPECT_EQ(band, QString::fromLatin1(c.band)) << c.lat << " " << c.lon;
    }
    // Outside: "", and the pieces keep their values.
    for (const auto& [lat, lon] : {std::pair{39.99, -75.0}, std::pair{45.0, -52.99}, std::pair{89.01, -75.0},
                                   std::pair{45.0, -142.01}}) {
        QString image = "i", scale = "s", band = "b";
        EXPECT_EQ(NtsSheetName(lat, lon, 1, image, scale, band), QString());
        EXPECT_EQ(image + scale + band, QStringLiteral("isb"));
    }
}
