// The engine's 3-D drawing exports called directly: the observation renderer
// (every output element written, channel masks of the stereo halves, the view
// tilted to the target and its row, progress and stop, eyes and sizes at the edges) and the anaglyph
// (flat ground, a raised block's parallax, rows and stop, sources of another
// size). Run under the sanitizers too (make sanitize).
#include "engine/view3d_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<std::int32_t> g_calls;
std::int32_t g_stopAt = -1;
std::int32_t Recorder(std::int32_t n)
{
    g_calls.push_back(n);
    return n == g_stopAt ? 0 : 1;
}
struct Progress {
    Progress(std::int32_t stopAt = -1)
    {
        g_calls.clear();
        g_stopAt = stopAt;
        setcallback(&Recorder);
    }
    ~Progress() { setcallback(nullptr); }
};

constexpr std::int32_t Rgb(int r, int g, int b) { return r + 256 * g + 65536 * b; }   // toolkit colour

// A 50 x 40 map: a slope rising to the north-east, and its colourful texture.
struct Scene {
    int nx = 50, ny = 40;
    std::vector<std::int16_t> grid;
    std::vector<std::int32_t> texture;
    Scene()
    {
        grid.resize(size_t(nx * ny));
        texture.resize(size_t(nx * ny));
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                grid[size_t(y * nx + x)] = std::int16_t(100 + 2 * x + 3 * y);
                texture[size_t(y * nx + x)] = ((50 + 4 * x) << 16) | ((200 - 3 * y) << 8) | (30 + x + y);
            }
    }
    // Renders into ow x oh with the eye at (ex, ey, eh) towards (tx, ty, th).
    std::int32_t Draw(std::vector<std::int32_t>& out, int ow, int oh, float ex, float ey, float eh, float tx, float ty,
                      float th, std::int32_t c1, std::int32_t c2, std::int32_t c3, float degrees = 40)
    {
        out.assign(size_t(ow) * size_t(oh) + 16, -7);   // 16 guard elements after the array
        return drawpic3D(grid.data(), nx, ny, texture.data(), nx, ny, out.data(), ow, oh, 10.0f,
                         degrees * 0.017453292f, 0.5f, ex, ey, eh, tx, ty, th, c1, c2, c3);
    }
    // The ground elevation under picture pixel (x, y) (grid row ny - 1 - y).
    double Ground(int x, int y) const { return grid[size_t((ny - 1 - y) * nx + x)]; }
    // The cell whose texture colour an output pixel shows; false for any other colour.
    bool CellOf(std::int32_t pixel, int& x, int& gy) const
    {
        for (size_t i = 0; i < texture.size(); ++i)
            if (texture[i] == pixel) {
                x = int(i) % nx;
                gy = int(i) / nx;
                return true;
            }
        return false;
    }
};

}  // namespace

TEST(View3DEngine, DrawPic3DWritesEveryElementAndHonoursTheChannelMasks)
{
    Scene s;
    struct Case {
        const char* what;
        std::int32_t c1, c2, c3;
        std::uint32_t zeroChannels;   // output bits that must be 0 everywhere
    };
    const Case cases[] = {
        {"plain", Rgb(166, 202, 240), Rgb(20, 100, 20), 0, 0},
        {"red half", Rgb(200, 0, 0), Rgb(50, 0, 0), Rgb(255, 0, 0), 0x00FFFF},
        {"cyan half", Rgb(0, 200, 200), Rgb(0, 50, 50), Rgb(0, 255, 255), 0xFF0000},
    };
    for (const Case& c : cases) {
        std::vector<std::int32_t> out;
        s.Draw(out, 64, 48, 5, 35, 400, 45, 5, 150, c.c1, c.c2, c.c3);
        for (size_t i = 0; i < 64 * 48; ++i) {
            ASSERT_NE(out[i], -7) << c.what << " element " << i;
            ASSERT_EQ(std::uint32_t(out[i]) & c.zeroChannels, 0u) << c.what << " element " << i;
        }
        for (size_t i = 64 * 48; i < out.size(); ++i)
            ASSERT_EQ(out[i], -7) << c.what << ": written past the end";
        // The top row is sky.
        EXPECT_EQ(out[0], (c.c1 & 255) << 16 | ((c.c1 >> 8) & 255) << 8 | ((c.c1 >> 16) & 255)) << c.what;
    }
    // The plain view shows the texture's colours on the ground.
    std::vector<std::int32_t> out;
    s.Draw(out, 64, 48, 5, 35, 400, 45, 5, 150, Rgb(166, 202, 240), Rgb(20, 100, 20), 0);
    int textured = 0;
    for (size_t i = 0; i < 64 * 48; ++i)
        for (std::int32_t t : s.texture)
            if (out[i] == t) {
                ++textured;
                break;
            }
    EXPECT_GT(textured, 64 * 48 / 4);
}

TEST(View3DEngine, DrawPic3DLooksAtTheTargetAndAnswersItsRow)
{
    Scene s;
    // Targets on the ground far below and a little below the eye, through a
    // narrow and a wide view: the view tilts to the target, which lies on the
    // middle row with its own ground around it.
    struct Case {
        const char* what;
        float ex, ey, eh;   // the eye: picture pixel and height
        int tx, ty;         // the target, on the ground
        float degrees;
    };
    const Case cases[] = {
        {"from a summit, 12 degrees down, narrow", 5, 35, 3000, 45, 5, 5},
        {"from a summit, 12 degrees down, wide", 5, 35, 3000, 45, 5, 40},
        {"from a summit, 52 degrees down", 20, 20, 3000, 26, 14, 10},
        {"3 degrees down", 45, 5, 700, 10, 30, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::int32_t> out;
        const std::int32_t row = s.Draw(out, 64, 48, c.ex, c.ey, c.eh, float(c.tx), float(c.ty),
                                        float(s.Ground(c.tx, c.ty)), Rgb(166, 202, 240), Rgb(20, 100, 20), 0, c.degrees);
        EXPECT_EQ(row, 24) << "the middle row";
        int x = 0, gy = 0;
        ASSERT_TRUE(s.CellOf(out[size_t(24 * 64 + 32)], x, gy)) << "the centre shows ground of the map";
        EXPECT_NEAR(x, c.tx, 1);
        EXPECT_NEAR(gy, s.ny - 1 - c.ty, 1);
    }
    // A mast above the eye: the view tilts up, the target still on the middle
    // row, the ground in front at the bottom.
    std::vector<std::int32_t> out;
    EXPECT_EQ(s.Draw(out, 64, 48, 5, 35, 125, 45, 5, float(s.Ground(45, 5) + 50), 0, 0, 0, 10), 24);
    int x = 0, gy = 0;
    EXPECT_TRUE(s.CellOf(out[size_t(47 * 64 + 32)], x, gy));
    // Level with the eye: the middle row, the sky above the horizon at the top.
    EXPECT_EQ(s.Draw(out, 64, 48, 5, 35, 300, 45, 5, 300, Rgb(1, 2, 3), 0, 0), 24);
    EXPECT_EQ(out[0], 0x010203);
    // An odd height: the middle row rounded.
    out.assign(64 * 47, 0);
    EXPECT_EQ(drawpic3D(s.grid.data(), s.nx, s.ny, s.texture.data(), s.nx, s.ny, out.data(), 64, 47, 10, 0.7f, 0.5f, 5,
                        35, 3000, 45, 5, 200, 0, 0, 0),
              24);
    // Straight below or above the eye the view tilts no further than 60 degrees:
    // the target lies off the picture, below or above it.
    EXPECT_GT(s.Draw(out, 64, 48, 25, 20, 3000, 25, 20, 200, 0, 0, 0), 48);
    EXPECT_LT(s.Draw(out, 64, 48, 25, 20, 200, 25, 20, 3000, 0, 0, 0), 0);
    EXPECT_GT(s.Draw(out, 64, 48, 25, 20, 3000, 25.2f, 20, 200, 0, 0, 0), 48);
}

TEST(View3DEngine, DrawPic3DReportsColumnsAndStops)
{
    Scene s;
    std::vector<std::int32_t> out;
    {
        Progress p;
        s.Draw(out, 64, 48, 5, 35, 400, 45, 5, 150, 0, 0, 0);
        ASSERT_EQ(g_calls.size(), 64u);
        EXPECT_EQ(g_calls.front(), 1);
        EXPECT_EQ(g_calls.back(), 64);
    }
    {
        Progress p(10);
        s.Draw(out, 64, 48, 5, 35, 400, 45, 5, 150, 0, 0, 0);
        EXPECT_EQ(g_calls.size(), 10u) << "returns at once";
        EXPECT_EQ(out[63], -7) << "the last column is left";
    }
}

TEST(View3DEngine, DrawPic3DStaysInsideItsArraysForAnyEyeAndSize)
{
    Scene s;
    // Eyes and targets at and beyond the edges, on top of each other, and odd sizes.
    const float spots[][4] = {{0, 0, 49, 39}, {49, 39, 0, 0}, {-20, 60, 70, -5}, {25, 20, 25, 20},
                              {0, 39, 0, 39},  {1e9f, -1e9f, 3, 3}};
    for (const auto& p : spots)
        for (int ow : {1, 3, 64})
            for (int oh : {1, 2, 48}) {
                std::vector<std::int32_t> out;
                s.Draw(out, ow, oh, p[0], p[1], 300, p[2], p[3], 200, 0, Rgb(1, 2, 3), 0);
                for (size_t i = size_t(ow * oh); i < out.size(); ++i)
                    ASSERT_EQ(out[i], -7);
            }
    // Zero sizes write nothing; a missing grid or texture still fills the output.
    std::vector<std::int32_t> out(16, -7);
    EXPECT_EQ(drawpic3D(s.grid.data(), 0, 0, s.texture.data(), 0, 0, out.data(), 0, 4, 10, 0.7f, 0.5f, 1, 1, 1, 2,
                        2, 2, 0, 0, 0),
              0);
    EXPECT_EQ(out[0], -7);
    drawpic3D(nullptr, 0, 0, nullptr, 0, 0, out.data(), 4, 4, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0, Rgb(9, 9, 9), 0, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_NE(out[size_t(i)], -7);
    // A texture smaller than the grid is read within its bounds.
    std::vector<std::int32_t> small(4, 0x123456);
    std::vector<std::int32_t> view(64 * 48);
    drawpic3D(s.grid.data(), s.nx, s.ny, small.data(), 2, 2, view.data(), 64, 48, 10, 0.7f, 0.5f, 5, 35, 400, 45, 5,
              150, 0, 0, 0);
}

namespace {

// A 32-bit surface of w x h.
struct Surface {
    std::vector<std::uint32_t> pixels;
    EngineSurface s;
    Surface(int w, int h, std::uint32_t fill = 0)
    {
        pixels.assign(size_t(w) * size_t(h) + 8, fill);
        s.width = w;
        s.height = h;
        s.bytesPerLine = w * 4;
        s.pixels = reinterpret_cast<std::uint8_t*>(pixels.data());
    }
    std::uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(s.width) + size_t(x)]; }
};

}  // namespace

TEST(View3DEngine, Top3DOnFlatGroundKeepsEveryPixelInPlace)
{
    const int w = 40, h = 30;
    std::vector<std::int16_t> grid(size_t(w * h), 250);
    Surface source(w, h), target(w, h, 0xDEADBEEF);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            source.pixels[size_t(y * w + x)] = 0xFF000000u | std::uint32_t((x * 6) << 16 | (y * 8) << 8 | 7);
    Progress p;
    top3d(grid.data(), w, h, &source.s, &target.s, 0.02f, 250);
    EXPECT_EQ(g_calls.size(), size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t s = source.at(x, y), t = target.at(x, y);
            const std::uint32_t grey = (((s >> 16) & 255) * 30 + ((s >> 8) & 255) * 59 + (s & 255) * 11) / 100;
            ASSERT_EQ((t >> 16) & 255, grey) << x << " " << y;
            ASSERT_EQ(t & 255, grey) << x << " " << y;
            ASSERT_EQ((t >> 8) & 255, 0u) << x << " " << y;
        }
    EXPECT_EQ(target.pixels[size_t(w * h)], 0xDEADBEEF) << "nothing past the end";
}

TEST(View3DEngine, Top3DMovesARaisedBlocksImagesApart)
{
    // A white block 10 pixels wide raised 400 m above the base; scale 0.02 gives 8 pixels.
    const int w = 60, h = 20;
    std::vector<std::int16_t> grid(size_t(w * h), 100);
    Surface source(w, h, 0xFF000000), target(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 20; x < 30; ++x) {
            grid[size_t((h - 1 - y) * w + x)] = 500;
            source.pixels[size_t(y * w + x)] = 0xFFFFFFFF;
        }
    top3d(grid.data(), w, h, &source.s, &target.s, 0.02f, 100);
    const int row = 10;
    int redFirst = -1, blueFirst = -1;
    for (int x = 0; x < w; ++x) {
        if (redFirst < 0 && ((target.at(x, row) >> 16) & 255) > 128)
            redFirst = x;
        if (blueFirst < 0 && (target.at(x, row) & 255) > 128)
            blueFirst = x;
    }
    ASSERT_GE(redFirst, 0);
    ASSERT_GE(blueFirst, 0);
    EXPECT_NEAR(redFirst - blueFirst, 8, 1);
}

TEST(View3DEngine, Top3DStopsAfterTheRowAndReadsOddSizesSafely)
{
    const int w = 30, h = 20;
    std::vector<std::int16_t> grid(size_t(w * h), 300);
    Surface source(w, h, 0xFF808080), target(w, h, 0x12345678);
    {
        Progress p(5);
        top3d(grid.data(), w, h, &source.s, &target.s, 10.0f, 0);
        EXPECT_EQ(g_calls.size(), 5u);
    }
    EXPECT_NE(target.at(0, 4), 0x12345678u) << "the rows done stay";
    EXPECT_EQ(target.at(0, 5), 0x12345678u) << "nothing after the stop";
    // Sources and grids one pixel larger or smaller than the target.
    for (int d : {-1, 1}) {
        std::vector<std::int16_t> g(size_t((w + d) * (h + d)), 900);
        Surface src(w + d, h + d, 0xFFFFFFFF), dst(w, h);
        top3d(g.data(), w + d, h + d, &src.s, &dst.s, 0.5f, 0);
        EXPECT_EQ(dst.pixels[size_t(w * h)], 0u);
        Surface big(w - d, h - d);
        top3d(grid.data(), w, h, &src.s, &big.s, 0.5f, 0);
    }
    // Empty surfaces are left alone.
    Surface none(0, 0);
    EXPECT_EQ(top3d(grid.data(), w, h, &none.s, &target.s, 1, 0), 0);
    EXPECT_EQ(top3d(grid.data(), w, h, &source.s, nullptr, 1, 0), 0);
}
