// Warping a pixel array into a rectangle of another: exact copies, the combine
// modes, near-white transparency, clipping, the row-end and early-stop rules, the
// stop request, and an independent bilinear quad mapping as the oracle.
#include "picture/warp.h"
#include "runtime/operation.h"

#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

// Checks the pixel warp by laying small made-up sources onto prefilled destinations and comparing
// the pixels. Corner positions count from 0 and PixelArray indices from 1, so position (2, 3) is
// index (3, 4). A written pixel takes new low 24 bits and keeps the destination's top byte, so
// this value tells an untouched pixel (unchanged as a whole) from a written one (0xAB still on
// top). The stop tests lower RunLevel, which the fixture sets before each test and puts back
// afterwards.
constexpr int32_t kSentinel = int32_t(0xAB123456u);   // reserved byte set

PixelArray Filled(int w, int h, int32_t v)
{
    PixelArray a;
    EXPECT_TRUE(AllocPixels(a, w, h));
    std::fill(a.data.begin(), a.data.end(), v);
    return a;
}

// The seed fixes the pixels, so a failure repeats. The mask leaves the top byte 0, which lets a
// test OR in the destination's 0xAB to get the expected pixel.
PixelArray Random(int w, int h, unsigned seed)
{
    PixelArray a = Filled(w, h, 0);
    std::mt19937 rng(seed);
    for (auto& v : a.data)
        v = int32_t(rng() & 0xFFFFFF);
    return a;
}

int32_t Grey(int v) { return (v << 16) | (v << 8) | v; }

// Keeps the frame state each test changes and restores it.
struct WarpTest : ::testing::Test {
    // gtest builds a new fixture for each test, and these initialisers run before SetUp, so they
    // hold the values from before the test.
    qint16 savedRun = RunLevel;
    OperationHooksRecord savedHooks = OperationHooks;
    OperationProgressRecord savedProgress = OperationProgress;
    void SetUp() override { RunLevel = 10; }
    // Runs after a failed ASSERT too, so a hook that captured a test's local variable is gone
    // before the next test starts.
    void TearDown() override
    {
        RunLevel = savedRun;
        OperationHooks = savedHooks;
        OperationProgress = savedProgress;
    }
    // The whole source laid unrotated onto a rectangle of its own size at (0, 0).
    static void Copy(PixelArray& d, const PixelArray& s, int16_t mode, float c, float b, bool nearest,
                     bool white = false)
    {
        // Corners are positions of the outermost pixels, so they are one less than the counts: a 4
        // x 3 source has its far corner at (3, 2). With a rectangle of 4 x 3 pixels each step is
        // then exactly one source pixel. The corners go top left, top right, bottom right, bottom
        // left.
        const float w = float(s.width - 1), h = float(s.height - 1);
        WarpPixels(d, 0, 0, s.width, s.height, s, 0, 0, w, 0, w, h, 0, h, mode, c, b, true, nearest, white);
    }
};

TEST_F(WarpTest, FullCornersCopyExactlyAndKeepTheReservedByte)
{
    // 4 x 3 shows the +1 between positions and indices.
    for (auto [w, h] : {std::pair{4, 3}, std::pair{37, 70}}) {
        const PixelArray src = Random(w, h, unsigned(w));
        // Bilinear sampling must give the same copy, because every sample falls on a whole
        // position and its neighbours get no weight.
        for (bool nearest : {true, false}) {
            PixelArray dst = Filled(w, h, kSentinel);
            Copy(dst, src, WarpMode::Replace, 1, 1, nearest);
            for (int y = 1; y <= h; ++y)
                for (int x = 1; x <= w; ++x)
                    ASSERT_EQ(dst(x, y), src(x, y) | int32_t(0xAB000000u))
                        << w << "x" << h << " nearest " << nearest << " at " << x << "," << y;
        }
    }
}

TEST_F(WarpTest, ModesOnFlatPictures)
{
    // The Replace rows fit (v - 128) * contrast + 128 * brightness, cut to 0..255: 64 at contrast
    // 2 gives 0, 200 gives 272 and so 255, and 100 at brightness 1.5 gives 164.
    struct Case {
        const char* what;
        int16_t mode;
        // In the Blend rows brightness acts as opacity instead, half of it being the source's
        // share, held to 0..1. At 1, 13 over 10 gives 11.5 and rounds to 12, while 11 over 10
        // gives 10.5 and rounds to the even 10.
        float contrast, brightness;
        bool nearest;
        // Grey levels. "and clamps first" depends on the order of steps: 200 at contrast 2 is 272,
        // cut to 255, and 255 & 0x3C is 0x3C; uncut, 272 & 0x3C would be 0x10.
        int src, dst, expected;
    } cases[] = {
        {"contrast 2 low", WarpMode::Replace, 2, 1, false, 64, 9, 0},
        {"contrast 2 high", WarpMode::Replace, 2, 1, false, 200, 9, 255},
        {"brightness 1.5 lifts", WarpMode::Replace, 1, 1.5f, false, 100, 9, 164},
        {"nearest ignores contrast", WarpMode::Replace, 2, 1, true, 64, 9, 64},
        {"blend 1 averages", WarpMode::Blend, 1, 1, false, 13, 10, 12},
        {"blend 1 half to even", WarpMode::Blend, 1, 1, false, 11, 10, 10},
        {"blend 2 replaces", WarpMode::Blend, 1, 2, false, 200, 10, 200},
        {"blend 3 replaces", WarpMode::Blend, 1, 3, false, 200, 10, 200},
        {"blend 0 keeps", WarpMode::Blend, 1, 0, false, 200, 10, 10},
        {"blend -1 keeps", WarpMode::Blend, 1, -1, false, 200, 10, 10},
        {"blend nearest takes opacity", WarpMode::Blend, 2, 1, true, 13, 10, 12},
        {"blend contrast about grey", WarpMode::Blend, 2, 2, false, 100, 10, 72},
        {"multiply 128 over 128", WarpMode::Multiply, 1, 1, false, 128, 128, 64},
        {"multiply over white", WarpMode::Multiply, 1, 1, false, 77, 255, 77},
        {"multiply over black", WarpMode::Multiply, 1, 1, false, 77, 0, 0},
        {"and", WarpMode::BitwiseAnd, 1, 1, false, 0xF0, 0x3C, 0x30},
        {"and clamps first", WarpMode::BitwiseAnd, 2, 1, false, 200, 0x3C, 0x3C},
        {"unknown mode replaces", 7, 1, 1, false, 77, 10, 77},
    };
    for (const Case& k : cases) {
        // A flat source gives the same value wherever it is sampled, so only the arithmetic of the
        // mode is tested.
        const PixelArray src = Filled(5, 4, Grey(k.src));
        // The source's top byte is 0, so a bitwise AND of whole words would clear the 0xAB that
        // must stay.
        PixelArray dst = Filled(5, 4, Grey(k.dst) | int32_t(0xAB000000u));
        Copy(dst, src, k.mode, k.contrast, k.brightness, k.nearest);
        for (int32_t v : dst.data)
            ASSERT_EQ(v, Grey(k.expected) | int32_t(0xAB000000u)) << k.what;
    }
}

TEST_F(WarpTest, NearWhiteIsTransparentOnlyWhenAllThreeBytesAreHigh)
{
    // The limit lies between 0xFC and 0xFD: one byte of 0xFC is enough to have the pixel written.
    struct Case {
        int32_t src;
        bool written;
    } cases[] = {{0xFDFDFD, false}, {0xFFFFFF, false}, {0xFCFFFF, true}, {0xFFFFFC, true}};
    for (const Case& k : cases) {
        const PixelArray src = Filled(3, 3, k.src);
        PixelArray dst = Filled(3, 3, 0x010203);
        Copy(dst, src, WarpMode::Replace, 1, 1, true, true);
        EXPECT_EQ(dst(2, 2), k.written ? k.src : 0x010203) << std::hex << k.src;
    }
}

TEST_F(WarpTest, RectanglesAreClippedToTheDestination)
{
    const PixelArray src = Filled(10, 10, 0x00FF00);
    struct Case {
        int x, y, w, h;
        // Indices count from 1 while x and y count from 0. For {5, 6, 10, 10} column 5 + 1 = 6 is
        // the first, and the 8 x 8 destination ends the range at 8. For {-3, -2, 6, 5} the columns
        // -2..3 are cut to 1..3.
        int firstX, lastX, firstY, lastY;   // written range; first > last: none
    } cases[] = {
        {-3, -2, 6, 5, 1, 3, 1, 3},
        {5, 6, 10, 10, 6, 8, 7, 8},
        {8, 0, 4, 4, 1, 0, 1, 0},
        {-10, -10, 5, 5, 1, 0, 1, 0},
    };
    for (const Case& k : cases) {
        PixelArray dst = Filled(8, 8, kSentinel);
        WarpPixels(dst, k.x, k.y, k.w, k.h, src, 0, 0, 9, 0, 9, 9, 0, 9, 0, 1, 1, true, true, false);
        for (int y = 1; y <= 8; ++y)
            for (int x = 1; x <= 8; ++x) {
                const bool in = x >= k.firstX && x <= k.lastX && y >= k.firstY && y <= k.lastY;
                ASSERT_EQ(dst(x, y), in ? int32_t(0xAB00FF00u) : kSentinel) << k.x << "," << k.y << " at " << x << "," << y;
            }
    }
}

TEST_F(WarpTest, OnePixelRectanglesTakeTheTopLeftEnd)
{
    PixelArray src = Random(6, 5, 3);
    // With a single row or column there is no second position to step towards, so the corner at
    // the start of that side must be taken.
    PixelArray row = Filled(6, 1, 0), col = Filled(1, 5, 0), dot = Filled(1, 1, 0);
    WarpPixels(row, 0, 0, 6, 1, src, 0, 0, 5, 0, 5, 4, 0, 4, 0, 1, 1, true, true, false);
    WarpPixels(col, 0, 0, 1, 5, src, 0, 0, 5, 0, 5, 4, 0, 4, 0, 1, 1, true, true, false);
    // Only the first corner differs from the whole source here: position (2, 3) is the pixel
    // src(3, 4).
    WarpPixels(dot, 0, 0, 1, 1, src, 2, 3, 5, 0, 5, 4, 0, 4, 0, 1, 1, true, true, false);
    for (int x = 1; x <= 6; ++x)
        EXPECT_EQ(row(x, 1), src(x, 1));
    for (int y = 1; y <= 5; ++y)
        EXPECT_EQ(col(1, y), src(1, y));
    EXPECT_EQ(dot(1, 1), src(3, 4));
}

// A source band seen only by rows 40..50 of a 300-row rectangle: the rows below
// are never visited (no progress step after row 32), yet rows above it are.
TEST_F(WarpTest, EndsAfterTheFirstEmptyRowBelowTheSourceArea)
{
    int events = 0;
    // The hook is called at a progress step, so the count tells how far down the rows the warp
    // went.
    OperationHooks.ProcessEvents = [&] { ++events; };
    const PixelArray src = Filled(10, 11, 0x0000FF);
    PixelArray dst = Filled(10, 300, 0);
    // Row r sees source y = (r - 1) * 299 / 299 - 39: inside for rows 40..50.
    WarpPixels(dst, 0, 0, 10, 300, src, 0, -39, 9, -39, 9, 260, 0, 260, 0, 1, 1, true, true, false);
    // Rows 1 to 39 are empty as well, but they lie above the source. Ending at the first empty row
    // of any kind would leave the whole destination 0.
    for (int y = 1; y <= 300; ++y)
        ASSERT_EQ(dst(5, y), (y >= 40 && y <= 50) ? 0x0000FF : 0) << y;
    EXPECT_EQ(events, 1);   // row 32 only; a full scan would reach row 288
}

TEST_F(WarpTest, StopAtRow32KeepsTheRowsDoneSoFar)
{
    // With 100 rows and a total of 100, row 32 reads as 32 percent.
    OperationProgress.ProgressTotal = 100;
    ProgressDisplay.Percent = -1;
    // The stop arrives at the first progress step, when row 32 is already written, so rows 33
    // onwards must stay 0.
    OperationHooks.ProcessEvents = [] { RunLevel = 0; };
    const PixelArray src = Filled(4, 100, 0x123456);
    PixelArray dst = Filled(4, 100, 0);
    WarpPixels(dst, 0, 0, 4, 100, src, 0, 0, 3, 0, 3, 99, 0, 99, 0, 1, 1, false, true, false);
    for (int y = 1; y <= 100; ++y)
        ASSERT_EQ(dst(1, y), y <= 32 ? 0x123456 : 0) << y;
    EXPECT_EQ(ProgressDisplay.Percent, 32);   // the progress display was fed row 32
}

TEST_F(WarpTest, NoProgressStillHonoursAStopFromTheEventLoop)
{
    OperationProgress.ProgressTotal = 100;
    ProgressDisplay.Percent = -1;
    // The timer fires only when queued events are processed. The stop therefore shows that the
    // warp runs the event loop at row 32 even with progress turned off.
    QTimer::singleShot(0, [] { RunLevel = 0; });
    const PixelArray src = Filled(4, 100, 0x123456);
    PixelArray dst = Filled(4, 100, 0);
    WarpPixels(dst, 0, 0, 4, 100, src, 0, 0, 3, 0, 3, 99, 0, 99, 0, 1, 1, true, true, false);
    for (int y = 1; y <= 100; ++y)
        ASSERT_EQ(dst(1, y), y <= 32 ? 0x123456 : 0) << y;
    // Still the -1 set above: the display was not fed.
    EXPECT_EQ(ProgressDisplay.Percent, -1);
}

// The oracle: each destination pixel's place (u, v) in the rectangle mapped by the
// bilinear blend of the four corners, then sampled bilinearly, in double precision.
TEST_F(WarpTest, AgreesWithAnIndependentBilinearQuadMapping)
{
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> jitter(-6, 6);
    for (int round = 0; round < 12; ++round) {
        const int sw = 40 + int(rng() % 30), sh = 30 + int(rng() % 30);
        const PixelArray src = Random(sw, sh, rng());
        // At least 20 each way, so the divisions by dw - 1 and dh - 1 below never meet zero.
        const int dw = 20 + int(rng() % 40), dh = 20 + int(rng() % 40);
        const int dx = int(rng() % 5), dy = int(rng() % 5);
        // A convex quadrilateral well inside the source.
        double cx[4] = {8 + jitter(rng), sw - 9 + jitter(rng), sw - 9 + jitter(rng), 8 + jitter(rng)};
        // The jitter stays within 6, so positions lie between 2 and sh - 3, and the neighbour at
        // y0 + 1 is still inside the source. With sh at least 30 the bottom corners also stay
        // below the top ones.
        double cy[4] = {8 + jitter(rng), 8 + jitter(rng), sh - 9 + jitter(rng), sh - 9 + jitter(rng)};
        // The offsets are at most 4, so the 10 spare rows and columns leave a margin past the
        // rectangle.
        PixelArray dst = Filled(dw + 10, dh + 10, kSentinel);
        WarpPixels(dst, dx, dy, dw, dh, src, float(cx[0]), float(cy[0]), float(cx[1]), float(cy[1]),
                   float(cx[2]), float(cy[2]), float(cx[3]), float(cy[3]), 0, 1, 1, true, false, false);
        for (int r = 1; r <= dh; ++r)
            for (int c = 1; c <= dw; ++c) {
                const double u = double(c - 1) / (dw - 1), v = double(r - 1) / (dh - 1);
                const double px = (1 - u) * (1 - v) * cx[0] + u * (1 - v) * cx[1] + u * v * cx[2] + (1 - u) * v * cx[3];
                const double py = (1 - u) * (1 - v) * cy[0] + u * (1 - v) * cy[1] + u * v * cy[2] + (1 - u) * v * cy[3];
                const int x0 = int(std::floor(px)), y0 = int(std::floor(py));
                const double tx = px - x0, ty = py - y0;
                const int32_t got = dst(c + dx, r + dy);
                for (int shift : {0, 8, 16}) {
                    // Takes positions from 0 and adds 1 for the array index.
                    auto at = [&](int x, int y) { return double((src(x + 1, y + 1) >> shift) & 0xFF); };
                    const double want = (at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx) * (1 - ty)
                        + (at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx) * ty;
                    // One level of difference is allowed for rounding to whole bytes and for
                    // corners passed as float.
                    ASSERT_LE(std::fabs(((got >> shift) & 0xFF) - want), 1.0)
                        << "round " << round << " at " << c << "," << r;
                }
            }
        // Looks at the first row below the rectangle: with dy 2 and dh 20 the rectangle fills rows
        // 3..22, and this is row 23.
        for (int c = 1; c <= dst.width; ++c)   // outside the rectangle: untouched
            ASSERT_EQ(dst(c, dy + dh + 1), kSentinel);
    }
}

}  // namespace
