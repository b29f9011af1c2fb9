// getadrg against gdal_translate's picture of the same GDAL-written chart: tiles at
// scale 1 reproduce it pixel for pixel; clipping, scaling by nearest pixel, and
// refused tiles that leave the array as it was.
#include "engine/charts.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QString kChart = QStringLiteral(OVX_SOURCE_DIR "/imagery/tests/data/adrg");
const QString kImage = kChart + "/a/ABCDEF01/ABCDEF01.IMG";
constexpr int32_t kSentinel = 0x0A0B0C;

QByteArray Path(const QString& p) { return QFile::encodeName(p); }

int32_t Pixel(const QImage& image, int x, int y) { return int32_t(image.pixel(x, y) & 0xFFFFFF); }

TEST(AdrgEngine, TilesAtScaleOneReproduceTheChart)
{
    const QImage ref(kChart + "/a.png");
    ASSERT_EQ(ref.size(), QSize(384, 256));
    std::vector<int32_t> a(384 * 256, kSentinel);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(getadrg(Path(kImage), a.data(), 384, 256, int16_t(r * 3 + c), int16_t(128 * c), int16_t(128 * r), 1, 1),
                      128 * 128);
    int faults = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 384; ++x)
            if (a[size_t(y) * 384 + x] != Pixel(ref, x, y) && ++faults < 5)
                ADD_FAILURE() << "pixel " << x << "," << y;
    EXPECT_EQ(faults, 0);
}

// Negative edges clip; a scaled tile takes the nearest tile pixel; cells outside
// the tile or the array keep their values.
TEST(AdrgEngine, ClipsAndScalesByNearestPixel)
{
    const QImage ref(kChart + "/a.png");
    struct Case {
        const char* what;
        int x0, y0;
        float yScale, xScale;
        int tile, tileColumn, tileRow;   // the tile and where it lies in the chart
    } cases[] = {
        {"negative edges", -28, -50, 1, 1, 4, 1, 1},
        {"shrunk 2 across, 4 down", 10, 5, 4, 2, 0, 0, 0},
        {"enlarged 2 both ways", 30, 40, 0.5f, 0.5f, 2, 2, 0},
    };
    const int w = 100, h = 100;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<int32_t> a(size_t(w) * h, kSentinel);
        ASSERT_GT(getadrg(Path(kImage), a.data(), w, h, int16_t(k.tile), int16_t(k.x0), int16_t(k.y0), k.yScale, k.xScale), 0);
        const double spanX = 128 / k.xScale, spanY = 128 / k.yScale;
        int faults = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool inside = x >= k.x0 && x < k.x0 + spanX && y >= k.y0 && y < k.y0 + spanY;
                const int sx = int((x - k.x0 + 0.5) * k.xScale), sy = int((y - k.y0 + 0.5) * k.yScale);
                const int32_t want = inside ? Pixel(ref, 128 * k.tileColumn + sx, 128 * k.tileRow + sy) : kSentinel;
                if (a[size_t(y) * w + x] != want && ++faults < 5)
                    ADD_FAILURE() << "cell " << x << "," << y;
            }
        EXPECT_EQ(faults, 0);
    }
}

// Anything that cannot be read answers an error and changes nothing.
TEST(AdrgEngine, RefusedTilesLeaveTheArrayAlone)
{
    const QString dir = testsupport::scratchDir();
    QFile in(kImage);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray img = in.readAll();
    // Cut inside the last tile: the field stated length runs past the file's end.
    const QString cut = dir + "/cut.img";
    ASSERT_TRUE(testsupport::writeBytes(cut, img.left(img.size() - 1000)));
    // A directory without the pixel field.
    QByteArray noField = img.left(2048).replace("SCN", "XYZ") + img.mid(2048);
    const QString other = dir + "/nofield.img";
    ASSERT_TRUE(testsupport::writeBytes(other, noField));
    struct Case {
        const char* what;
        QString path;
        int tile;
        float scale;
        int32_t result;
    } cases[] = {
        {"tile past the pixel field", kImage, 6, 1, -1},
        {"tile cut short", cut, 5, 1, -1},
        {"no pixel field", other, 0, 1, -1},
        {"missing file", dir + "/none.img", 0, 1, -1},
        {"a folder", dir, 0, 1, -1},
        {"negative tile", kImage, -1, 1, -2},
        {"zero scale", kImage, 0, 0, -2},
        {"scale not a number", kImage, 0, std::nanf(""), -2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<int32_t> a(64 * 64, kSentinel);
        EXPECT_EQ(getadrg(Path(k.path), a.data(), 64, 64, int16_t(k.tile), 0, 0, k.scale, k.scale), k.result);
        EXPECT_EQ(std::count(a.begin(), a.end(), kSentinel), 64 * 64);
    }
    std::vector<int32_t> a(64 * 64, kSentinel);
    EXPECT_EQ(getadrg(Path(cut), a.data(), 64, 64, 4, 0, 0, 1, 1), 64 * 64);   // whole tiles still read
    EXPECT_EQ(getadrg(nullptr, a.data(), 64, 64, 0, 0, 0, 1, 1), -2);
    EXPECT_EQ(getadrg(Path(kImage), nullptr, 64, 64, 0, 0, 0, 1, 1), -2);
}

}  // namespace
