// The picture operations on the current map picture: elevation bands, flooding,
// shading, grey levels and contours, on small synthetic grids.
#include "render_fixture.h"

#include "geo/cursorinfo.h"
#include "network/coveragesettings.h"
#include "platform/clock.h"
#include "pictureread/readpicture.h"
#include "render/picops.h"
#include "runtime/commandindex.h"
#include "testing/testsupport.h"

#include <QImage>

#include <deque>
#include <random>
#include <set>

namespace {

// Exercises the elevation bands, flooding, shading, grey levels and contours on grids small enough
// to work out by hand or check with a simple oracle. The first tests run the pixel passes directly
// on a PixelArray; the PicOps fixture then runs whole operations on a map window, with prompt
// answers queued beforehand and the bitmap read back afterwards. Grid cells count from 0 with y
// growing northwards, while pixels count from 1 with row 1 at the top, so cell (x, y) is pixel (x
// + 1, UpperY - y + 1). The fixture tests share globals such as ElevationGrid, CursorPosition and
// SourcePicture, so the grid has to be ready before the picture is made from it.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kToolkitRed = 0x0000FF;   // red in the low byte
// Colours are passed in with red in the low byte but stored in pixels with red in the third.
// Passing kToolkitRed and expecting kPixelRed catches a missing byte swap, which would give blue.
constexpr int32_t kPixelRed = 0xFF0000;       // red in the third byte

PixelArray Filled(int width, int height, int32_t value)
{
    PixelArray p;
    // EXPECT rather than ASSERT, because a fatal googletest assertion can only be used in a
    // function that returns void.
    EXPECT_TRUE(AllocPixels(p, width, height));
    std::fill(p.data.begin(), p.data.end(), value);
    return p;
}

// ---- a breadth-first flood as the oracle ----

std::set<std::pair<int, int>> BreadthFirstFlood(const ElevationGridType& g, int x0, int y0, float height)
{
    const float seed = float(g(x0, y0));
    // A negative height floods only cells at exactly the seed's height. Otherwise the water stands
    // at seed plus height: a seed at 10 with height 5 reaches every connected cell up to 15.
    const bool exact = height < 0;
    const float level = exact ? seed : height + seed;
    auto ok = [&](int x, int y) { return exact ? float(g(x, y)) == level : float(g(x, y)) <= level; };
    // The seed is marked before the search starts, so it belongs to the result even when no
    // neighbour can be flooded.
    std::set<std::pair<int, int>> seen{{x0, y0}};
    std::deque<std::pair<int, int>> queue{{x0, y0}};
    while (!queue.empty()) {
        auto [x, y] = queue.front();
        queue.pop_front();
        // All eight neighbours are tried, so water also passes diagonally between two walls. The
        // offset (0, 0) does no harm, as that cell is already in seen.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                // Contains must come before ok, which reads the grid. The insert comes last, and
                // its second is true only for a new cell, so each cell is queued at most once and
                // the search ends.
                if (g.Contains(nx, ny) && ok(nx, ny) && seen.insert({nx, ny}).second)
                    queue.push_back({nx, ny});
            }
    }
    return seen;
}

// The grid cells whose pixels the flood painted (black pixels painted white).
std::set<std::pair<int, int>> Painted(const PixelArray& p, const ElevationGridType& g)
{
    std::set<std::pair<int, int>> out;
    // This works only on a picture that was black before the flood and with a colour that is not
    // black. In a grid of five rows, cell (2, 3) is read from pixel (3, 2).
    for (int y = 0; y < g.ny(); ++y)
        for (int x = 0; x < g.nx(); ++x)
            if (p(x + 1, g.UpperY() - y + 1) != 0)
                out.insert({x, y});
    return out;
}

// A maze of walls (1000 m) with one-cell corridors (0 m) winding from the
// south-west corner, so the scan needs several passes each way.
ElevationGridType Maze(int n)
{
    ElevationGridType g(n, n);
    g.Fill(1000);
    for (int y = 0; y < n; y += 2)
        for (int x = 0; x < n; ++x)
            g(x, y) = 0;
    // Row 1 opens at the right end, row 3 at the left, row 5 at the right again, so the water has
    // to run the full length of every corridor.
    for (int y = 1; y < n; y += 2)
        g((y / 2) % 2 == 0 ? n - 1 : 0, y) = 0;   // the openings alternate sides
    return g;
}

// A square spiral corridor at 0 m between 500 m walls, leading in from the edge.
ElevationGridType Spiral(int n)
{
    ElevationGridType g(n, n);
    g.Fill(500);
    // lo and hi bound the walk on both axes, except that the bottom has its own limit loY, since
    // it moves in at a different turn from the left side.
    int x = 0, y = 0, dx = 1, dy = 0, lo = 0, hi = n - 1, loY = 0;
    g(x, y) = 0;
    // A ceiling on the walk; it ends earlier, at the break, once the limits have crossed.
    for (int steps = 0; steps < n * n; ++steps) {
        const int nx = x + dx, ny = y + dy;
        const bool turn = (dx == 1 && nx > hi) || (dy == 1 && ny > hi) || (dx == -1 && nx < lo) || (dy == -1 && ny < loY);
        // When the next cell would pass a limit, only the direction changes; the step itself is
        // tried again on the next round.
        if (turn) {
            // The walk goes right, up, left, down. The limits close in by two cells, which leaves
            // one cell of wall between parallel arms of the corridor.
            if (dx == 1) { dx = 0; dy = 1; }
            else if (dy == 1) { dy = 0; dx = -1; }
            else if (dx == -1) { dx = 0; dy = -1; lo += 2; }
            else { dy = 0; dx = 1; hi -= 2; loY += 2; }
            // For n = 21 the walk ends at (10, 10), which is where the case "spiral from inside"
            // puts its seed.
            if (lo > hi)
                break;
            continue;
        }
        x = nx;
        y = ny;
        g(x, y) = 0;
    }
    return g;
}

ElevationGridType Random(int nx, int ny, unsigned seed)
{
    // The generator is seeded by the caller, so a failing grid can be built again from its number.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> h(0, 9);
    ElevationGridType g(nx, ny);
    // Ten heights in steps of 10 m make equal neighbours common, which gives the exact-height
    // floods something to spread over.
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
            g(x, y) = int16_t(h(rng) * 10);
    return g;
}

TEST(FloodPixels, PaintsWhatABreadthFirstSearchReaches)
{
    struct Case {
        const char* name;
        ElevationGridType grid;
        int x0, y0;
        float height;
    };
    std::vector<Case> cases = {
        {"maze 7", Maze(7), 0, 0, 0},
        {"maze 15", Maze(15), 14, 14, 10},
        {"spiral 21", Spiral(21), 0, 0, 0},
        {"spiral from inside", Spiral(21), 10, 10, 0},
        {"a ridge between two lakes", Maze(9), 4, 4, -1},
    };
    // Seeds 4, 8 and 12 flood at the exact height; the others allow 0, 10 or 20 m above the start,
    // so seed 5 allows 20. The size changes with the seed too, so the grids are not square in
    // general.
    for (unsigned s = 1; s <= 12; ++s)
        cases.push_back({"random", Random(10 + int(s), 7 + int(2 * s), s), int(s % 5), int(s % 3), s % 4 == 0 ? -1.0f : float(s % 3) * 10});
    for (const Case& c : cases) {
        // Painted takes every pixel that is not black as flooded, hence the black start and the
        // white paint.
        PixelArray p = Filled(c.grid.nx(), c.grid.ny(), 0);
        const PixelPass pass = FloodPixels(p, c.grid, c.x0, c.y0, kWhite, c.height, 0, nullptr);
        EXPECT_EQ(pass, PixelPass::Done) << c.name;
        // Comparing the full sets catches both cells missed and cells flooded by mistake.
        EXPECT_EQ(Painted(p, c.grid), BreadthFirstFlood(c.grid, c.x0, c.y0, c.height)) << c.name << " seed " << c.x0 << ","
                                                                                        << c.y0;
    }
}

TEST(FloodPixels, ALoneSeedEndsAfterTwoQuietTurns)
{
    ElevationGridType g(5, 5);
    g.Fill(100);
    // The seed lies at 10 m among cells at 100 m, so the flood level of 15 reaches nothing else.
    g(2, 3) = 10;
    PixelArray p = Filled(5, 5, 0);
    std::vector<int> turns;
    int passes = 0;
    // The callback records each value it is given and returns true to let the flood go on. Two
    // passes without a new cell are enough to end it, and the two values show that it was called
    // twice.
    EXPECT_EQ(FloodPixels(p, g, 2, 3, kWhite, 5, 0, [&](int v) { turns.push_back(v); return true; }, &passes),
              PixelPass::Done);
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(turns, (std::vector<int>{64, 96}));
    EXPECT_EQ(Painted(p, g), (std::set<std::pair<int, int>>{{2, 3}}));
    // Cells at the seed's height beyond the ridge stay dry; a seed off the grid
    // is held to it.
    g(4, 3) = 10;
    p = Filled(5, 5, 0);
    FloodPixels(p, g, 2, 3, kWhite, 0, 0, nullptr);
    // Pixel (5, 2) is cell (4, 3), which is as low as the seed but cut off by a column at 100 m.
    EXPECT_EQ(p(5, 2), 0);
    p = Filled(5, 5, 0);
    // Column 9 is brought back to column 4, the last one, so the flood now starts in the cell that
    // stayed dry just before.
    FloodPixels(p, g, 9, 3, kWhite, 0, 0, nullptr);
    EXPECT_EQ(Painted(p, g), (std::set<std::pair<int, int>>{{4, 3}}));
}

TEST(PixelBlend, FloodAndContourModes)
{
    struct Case {
        int32_t pixel;
        uint32_t colour;
        int mode;
        int32_t want;
    };
    // Mode 1 takes the mean, with halves going to the even number; mode 2 multiplies and divides
    // by 255; the other modes tried, 0 and 7, replace the pixel. Toolkit red in mode 2 keeps only
    // the pixel's red byte, so 0x123456 becomes 0x120000.
    const Case cases[] = {
        {0x000000, kWhite, 1, 0x808080},     // 127.5 halves to 128
        {0x020406, 0x010101, 1, 0x020204},   // 1.5 -> 2, 2.5 -> 2, 3.5 -> 4
        {0x123456, kWhite, 2, 0x123456},     // times 255 / 255
        {0x808080, 0x808080, 2, 0x404040},   // 128 * 128 / 255 = 64.25
        {0x123456, kToolkitRed, 2, 0x120000},
        {0x123456, kToolkitRed, 0, kPixelRed},
        {0x123456, kToolkitRed, 7, kPixelRed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlendPixel(c.pixel, c.colour, c.mode), c.want) << std::hex << c.pixel << " " << c.colour << " " << c.mode;
}

// ---- shading ----

struct Shade {
    PixelArray pixels;
    // The number of pixels the shading altered, so that a test can ask for no shadow anywhere.
    int changed = 0;
};

// A 101 x 101 map of 10 km (100 m cells) with a peak of height at its centre:
// a flat top of 3 x 3 cells, so the rays need not meet a single point.
Shade ShadeOfPeak(int16_t height, double azimuth, double elevation, double reduction)
{
    ElevationGridType g(101, 101);
    for (int y = 49; y <= 51; ++y)
        for (int x = 49; x <= 51; ++x)
            g(x, y) = height;
    // Each byte is 100, so a reduction in percent can be read straight off the result.
    Shade s{Filled(101, 101, 0x646464), 0};
    EXPECT_EQ(ShadePixels(s.pixels, g, azimuth, elevation, reduction, 10, nullptr), PixelPass::Done);
    for (int32_t v : s.pixels.data)
        s.changed += v != 0x646464;
    return s;
}

// How far the shadow reaches from the peak's pixel (51, 51) along a direction.
int ShadowReach(const PixelArray& p, int dx, int dy)
{
    int reach = 0;
    // The loop does not stop at an unchanged pixel, so the result is the farthest shaded one even
    // if there are gaps. Fifty steps from pixel 51 end on the map's edge, at 1 or 101.
    for (int k = 1; k <= 50; ++k)
        if (p(51 + k * dx, 51 + k * dy) != 0x646464)
            reach = k;
    return reach;
}

TEST(ShadePixels, FlatGroundCastsNoShadow)
{
    // A peak of height 0 leaves the grid level, so even a light as low as 5 degrees must change
    // nothing, along the grid or across it.
    for (double elevation : {5.0, 20.0, 60.0}) {
        EXPECT_EQ(ShadeOfPeak(0, 0, elevation, 100).changed, 0) << elevation;
        EXPECT_EQ(ShadeOfPeak(0, 45, elevation, 100).changed, 0) << elevation;
    }
}

TEST(ShadePixels, APeakCastsItsShadowAwayFromTheLight)
{
    // Length in cells beyond the top's edge: height / tan(elevation) / cell size.
    struct Case {
        double azimuth, elevation;
        int dx, dy;   // away from the light, in picture pixels
    };
    const Case cases[] = {
        {0, 30, 0, 1},     // light from the north: the shadow falls south, down the picture
        {0, 15, 0, 1},
        {90, 30, -1, 0},   // from the east: to the west
        {270, 20, 1, 0},
    };
    for (const Case& c : cases) {
        const Shade s = ShadeOfPeak(1000, c.azimuth, c.elevation, 100);
        // The 1 is the step from the centre to the edge of the top. At 30 degrees the shadow is
        // 1000 / 0.577 = 1732 m or 17.3 cells, so 18.3 in all; at 15 degrees it is 38.3, which
        // still fits within the 50 cells to the edge.
        const double expected = 1 + 1000 / std::tan(c.elevation * M_PI / 180) / 100;
        // Three cells of slack allow for the width of the top and for rays that are followed in
        // whole cells.
        EXPECT_NEAR(ShadowReach(s.pixels, c.dx, c.dy), expected, 3) << c.azimuth << " " << c.elevation;
        EXPECT_LE(ShadowReach(s.pixels, -c.dx, -c.dy), 2) << "nothing towards the light";
        // Five cells out is beyond the 3 x 3 top but well inside the shortest shadow of the four
        // cases.
        EXPECT_EQ(s.pixels(51 + 5 * c.dx, 51 + 5 * c.dy), 0) << "reduction 100 is black";
    }
}

TEST(ShadePixels, ReductionIsHeldBetweenNoneAndAll)
{
    struct Case {
        double reduction;
        int32_t shadowed;
    };
    // From 100, a reduction of 50 leaves 50 (0x32) and one of 75 leaves 25 (0x19). Values above
    // 100 act as 100, and negative ones as 0, which leaves the pixel as it was.
    const Case cases[] = {{100, 0}, {150, 0}, {0, 0x646464}, {-5, 0x646464}, {50, 0x323232}, {75, 0x191919}};
    for (const Case& c : cases) {
        const Shade s = ShadeOfPeak(1000, 0, 30, c.reduction);
        EXPECT_EQ(s.pixels(51, 51 + 5), c.shadowed) << c.reduction;
    }
}

// ---- grey levels ----

TEST(GreyPixels, MeanOfTheThreeBytes)
{
    PixelArray p = Filled(3, 1, 0);
    // One full byte of three gives 255 / 3 = 85, which is 0x55; the bytes 1, 2 and 3 further down
    // give 2.
    p(1, 1) = kPixelRed;
    p(2, 1) = 0xFFFFFF;
    p(3, 1) = 0x010203;
    EXPECT_EQ(GreyPixels(p, nullptr), PixelPass::Done);
    EXPECT_EQ(p(1, 1), 0x555555);
    EXPECT_EQ(p(2, 1), 0xFFFFFF);
    EXPECT_EQ(p(3, 1), 0x020202);
}

TEST(GreyPixels, EqualsTheImageToolsAverageGrey)
{
    // grey_out.png is `convert grey_in.png -grayscale Average -depth 16
    // grey_out.png`: the mean at 16 bits, which scales to our byte by the
    // nearest whole number (the mean of three bytes never ends in .5).
    PixelArray in;
    ASSERT_TRUE(LoadImageToPixels(QStringLiteral(OVX_TEST_DATA_DIR "/grey_in.png"), in));
    const QImage want(QStringLiteral(OVX_TEST_DATA_DIR "/grey_out.png"));
    ASSERT_EQ(want.format(), QImage::Format_Grayscale16);
    ASSERT_EQ(GreyPixels(in, nullptr), PixelPass::Done);
    ASSERT_EQ(in.width, want.width());
    ASSERT_EQ(in.height, want.height());
    // Differences are counted and checked once at the end, so a wrong formula gives one failure
    // and not one for each pixel.
    int differ = 0;
    for (int y = 0; y < want.height(); ++y) {
        const auto* line = reinterpret_cast<const quint16*>(want.constScanLine(y));
        for (int x = 0; x < want.width(); ++x) {
            // 65535 / 255 is 257, so dividing by 257 brings a 16-bit grey back to the range of a
            // byte.
            const int g = int(std::lround(line[x] / 257.0));
            // The top byte is masked off because only the three colour bytes are compared.
            differ += (in(x + 1, y + 1) & 0xFFFFFF) != ((g << 16) | (g << 8) | g);
        }
    }
    EXPECT_EQ(differ, 0);
}

// ---- contours ----

// A north-south ramp from 0 m in the south to 1000 m in the north.
ElevationGridType Ramp(int nx = 20, int ny = 101)
{
    ElevationGridType g(nx, ny);
    // With the default 101 rows each row is exactly 10 m above the one south of it. Other row
    // counts are cut to whole metres by the integer division.
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
            g(x, y) = int16_t(y * 1000 / (ny - 1));
    return g;
}

// The picture rows (from 1) holding a changed pixel.
std::vector<int> ChangedRows(const PixelArray& p, int32_t background)
{
    std::vector<int> rows;
    for (int y = 1; y <= p.height; ++y)
        for (int x = 1; x <= p.width; ++x)
            if (p(x, y) != background) {
                rows.push_back(y);
                // One changed pixel is enough, so each row is listed once, from the top down.
                break;
            }
    return rows;
}

TEST(ContourPixels, TenLinesOnARampAndThickDoublesThem)
{
    const ElevationGridType g = Ramp();
    PixelArray p = Filled(20, 101, 0xFFFFFF);
    // The line falls on the higher of two rows in different bands: row 10 at 100 m is in band 1,
    // row 9 at 90 m still in band 0.
    ASSERT_EQ(ContourPixels(p, g, GridPixelRange(g, nullptr), 100, 0, false, false, nullptr), PixelPass::Done);
    // Grid rows 10, 20, .. 100 differ from their southern neighbour: picture rows
    // 101 - y; every column of the line changes.
    std::vector<int> want;
    // Counting y down yields the picture rows in rising order, 1, 11, .. 91, the order ChangedRows
    // returns.
    for (int y = 100; y >= 10; y -= 10)
        want.push_back(101 - y);
    EXPECT_EQ(ChangedRows(p, 0xFFFFFF), want);
    EXPECT_EQ(p(1, 1), 0) << "multiply by black";
    EXPECT_EQ(p(20, 91), 0);

    p = Filled(20, 101, 0xFFFFFF);
    ContourPixels(p, g, GridPixelRange(g, nullptr), 100, 0, false, true, nullptr);
    std::vector<int> thick;
    for (int r : want) {
        // The top line has no row above it to double into, so ten lines give 19 rows and not 20.
        thick.push_back(r == 1 ? 1 : r - 1);
        if (r != 1)
            thick.push_back(r);
    }
    EXPECT_EQ(ChangedRows(p, 0xFFFFFF), thick) << "each line doubled one row up";
}

TEST(ContourPixels, BandNumbersAreFlooredAndBounded)
{
    ElevationGridType g(3, 2);
    g.Fill(0);
    g(1, 1) = -1;   // its western and southern neighbours are at 0
    PixelArray p = Filled(3, 2, 0x808080);
    // Here the line colour is averaged with the pixel, not multiplied as in the black lines of the
    // ramp test, so a white line shows on grey.
    ASSERT_EQ(ContourPixels(p, g, GridPixelRange(g, nullptr), 1, kWhite, true, false, nullptr), PixelPass::Done);
    EXPECT_EQ(p(2, 1), 0xC0C0C0) << "-1 and 0 lie in different bands; (128 + 255) / 2 = 191.5";
    EXPECT_EQ(p(3, 1), 0xC0C0C0) << "and so does its eastern neighbour";

    struct Guard {
        const char* name;
        float interval;
        int width, height;
    };
    const ElevationGridType ramp = Ramp();
    // An interval of 0 gives no bands at all, and 1000 m / 0.01 would need band number 100000. The
    // last picture lacks one row of the grid. Each must be refused as Failed and not drawn in
    // part.
    for (const Guard& c : {Guard{"interval 0", 0, 20, 101}, Guard{"band numbers past 16 bits", 0.01f, 20, 101},
                           Guard{"picture smaller than the grid", 100, 20, 100}}) {
        PixelArray q = Filled(c.width, c.height, 0xFFFFFF);
        EXPECT_EQ(ContourPixels(q, ramp, GridPixelRange(ramp, nullptr), c.interval, 0, false, false, nullptr),
                  PixelPass::Failed)
            << c.name;
    }
}

// ---- the operations on the map picture ----

class PicOps : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        MapRecord.lon = 30.5f;
        MapRecord.lat = 50.5f;
        MapRecord.size = 10;
        MapFileName = "Relief.map";
        CoverageSettings.AreaStyle = 0;
        CursorPosition = CursorPositionRecord{};
        // No picture is the source to begin with; a test that needs one calls MapPicture.
        SourcePicture = nullptr;
    }
    void TearDown() override
    {
        // A test may have set this to a lambda that holds its own window, so it is cleared before
        // that window can be asked for again.
        CommandSurface.activeChild = nullptr;
        // The clock set by the stop test refers to a local variable of that test and must not be
        // read once the test has returned.
        SetMonotonicSource({});
        RenderTest::TearDown();
        ElevationGrid.Redim(1, 1);
        MapFileName.clear();
        CoverageSettings.AreaStyle = 0;
    }
    // The map picture of the current grid, every pixel `pixel`, made SourcePicture.
    frmPic* MapPicture(int32_t pixel)
    {
        // The corners have to be worked out from the record first, since the window gets its
        // limits from MapCorners two lines further down.
        ComputeMapCorners(MapRecord);
        const int nx = ElevationGrid.nx(), ny = ElevationGrid.ny();
        frmPic* w = MapWindow(nx, ny, MapCorners.lon1, MapCorners.lon3, MapCorners.lat3, MapCorners.lat1);
        QImage image(nx, ny, QImage::Format_RGB32);
        // QRgb also has red in the third byte, so the pixel value needs no swap, only an opaque
        // top byte.
        image.fill(QRgb(0xFF000000u | uint32_t(pixel)));
        // The window's own bitmap is released before its pointer is replaced, or it would leak.
        FreeDib(w->dib);
        w->dib = ImageToDib(image);
        w->PicCls();
        // The source name and SourcePicture tie the window to the current map, so the operations
        // find it and need not ask whether to draw one.
        w->Source = MapFileName;
        SourcePicture = w;
        return w;
    }
    static PixelArray Bitmap(frmPic* w)
    {
        PixelArray p;
        EXPECT_TRUE(DibToPixels(w->dib, p, false));
        // The top byte is dropped so that pixels compare equal to plain three-byte colours and to
        // arrays made by Filled.
        for (int32_t& v : p.data)
            v &= 0xFFFFFF;
        return p;
    }
    // Queues the answer to the question an operation asks at its end, so it must be called before
    // the operation. Option 0 keeps the drawing and 3 throws it away.
    static void Keep(int option = 0)
    {
        PromptAnswer a;
        a.accepted = true;
        a.value = option;
        QueuePromptAnswer(a);
    }
    static QString Question()
    {
        // Gives the title of the latest prompt. The empty string means that nothing was asked,
        // provided the prompts were cleared first.
        return AskedPrompts().isEmpty() ? QString() : AskedPrompts().last().title;
    }
};

TEST_F(PicOps, BandCases)
{
    struct Case {
        const char* name;
        bool solid;
        float lowest, highest;
        uint32_t colour;
        bool selection;
        int32_t inside, outside;   // inside the selection (or everywhere), outside it
    };
    const Case cases[] = {
        {"solid", true, 100, 200, 0x00FF00, false, 0x00FF00, 0x00FF00},
        {"a red tint keeps the red byte", false, 100, 200, kToolkitRed, false, 0xC00000, 0xC00000},
        {"a tint of white leaves it", false, 100, 200, kWhite, false, 0xC0C0C0, 0xC0C0C0},
        {"a tint of black blackens", false, 150, 150, 0, false, 0, 0},
        {"lowest above highest", true, 200, 100, 0x00FF00, false, 0xC0C0C0, 0xC0C0C0},
        {"outside the band", true, 151, 400, 0x00FF00, false, 0xC0C0C0, 0xC0C0C0},
        {"a selection", true, 100, 200, 0xFF0000, true, 0x0000FF, 0xC0C0C0},
    };
    for (const Case& c : cases) {
        ElevationGrid.Redim(8, 6);
        // Every cell is at 150 m, so the limits alone decide: 150 to 150 still paints, which shows
        // that both ends count, while 151 to 400 does not.
        ElevationGrid.Fill(150);
        // Style 2 paints the colour solid and style 4 multiplies it into the picture, which is why
        // a red tint leaves 0xC00000 of 0xC0C0C0.
        CoverageSettings.AreaStyle = c.solid ? 2 : 4;
        frmPic* w = MapPicture(0xC0C0C0);
        w->Shape2 = OverlayShape{};
        if (c.selection) {
            w->Shape2.Visible = true;
            // Covers columns 2 to 4 and rows 1 to 2, counted from 0 at the top left, the same
            // range the check below tests with both ends included.
            w->Shape2.Left = 2, w->Shape2.Top = 1, w->Shape2.Width = 3, w->Shape2.Height = 2;
        }
        ClearPrompts();
        Keep();
        ColorElevationBand(c.lowest, c.highest, c.colour);
        // A band that leaves the picture as it was has nothing to keep.
        const bool changed = c.inside != 0xC0C0C0 || c.outside != 0xC0C0C0;
        EXPECT_EQ(Question(), changed ? QStringLiteral("Зберегти кольори у зображенні?") : QString()) << c.name;
        if (!changed) {
            ClearPrompts();   // the answer queued for a question that did not come
            EXPECT_TRUE(StatusText.startsWith(QStringLiteral("Нічого не намальовано (кольори)"))) << c.name;
        }
        const PixelArray p = Bitmap(w);
        for (int r = 0; r < 6; ++r)
            for (int x = 0; x < 8; ++x) {
                const bool in = !c.selection || (x >= 2 && x <= 4 && r >= 1 && r <= 2);
                ASSERT_EQ(p(x + 1, r + 1), in ? c.inside : c.outside) << c.name << " " << x << "," << r;
            }
        w->CloseWindow(1);
    }
}

TEST_F(PicOps, FloodFromTheCursorInEachMode)
{
    // A basin at 10 m with a 50 m rim; the cursor in the basin's middle.
    struct Case {
        int16_t mode;
        int32_t flooded;
    };
    // Over black, the mean with white is 0x80 a byte, the product stays 0, and modes 0 and 5
    // replace the pixel.
    const Case cases[] = {{1, 0x808080}, {2, 0x000000}, {0, 0xFFFFFF}, {5, 0xFFFFFF}};
    for (const Case& c : cases) {
        ElevationGrid.Redim(7, 5);
        ElevationGrid.Fill(50);
        for (int y = 1; y <= 3; ++y)
            for (int x = 1; x <= 5; ++x)
                ElevationGrid(x, y) = 10;
        // Cell (3, 1) is pixel (4, 4) in this grid of five rows. With height 0 the water stands at
        // 10 m, below the rim.
        CursorPosition.x = 3;
        CursorPosition.y = 1;
        frmPic* w = MapPicture(0);
        ClearPrompts();
        Keep();
        FloodPicture(kWhite, 0, c.mode);
        EXPECT_EQ(Question(), "Зберегти колір у зображенні?");
        const PixelArray p = Bitmap(w);
        EXPECT_EQ(p(4, 4), 0xFFFFFF) << "the seed (3, 1) at row 5 - 1 is replaced, mode " << c.mode;
        // Pixels (2, 2) and (6, 4) are the basin's opposite corners, cells (1, 3) and (5, 1), so
        // the flood has filled all of it in both directions.
        EXPECT_EQ(p(2, 2), c.flooded) << c.mode;
        EXPECT_EQ(p(6, 4), c.flooded) << c.mode;
        EXPECT_EQ(p(1, 1), 0) << "the rim stays dry";
        EXPECT_EQ(p(7, 5), 0);
        w->CloseWindow(1);
    }
}

TEST_F(PicOps, FloodWithoutAMapPictureAsksAndStopsOnNo)
{
    ElevationGrid.Redim(7, 5);
    frmPic* other = MapWindow(7, 5, 0, 1, 0, 1);   // not the current map
    // The refusal is queued beforehand because the question is asked inside FloodPicture.
    QueuePromptButton(MsgAnswer::No);
    FloodPicture(kWhite, 0, 0);
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].text, "Не знайдено дійсного джерела 2D зображення\r\nМалювати один?");
    EXPECT_EQ(PictureWindows().size(), 1);
    // The open window was not used in place of the missing map picture: it is as white as it was
    // made.
    EXPECT_EQ(Bitmap(other).data, Filled(7, 5, 0xFFFFFF).data);
}

TEST_F(PicOps, ShadeGreyAndContourAskAboutTheirOwnDrawing)
{
    ElevationGrid = Ramp(30, 101);
    frmPic* w = MapPicture(0xFF0000);
    w->light = 0;
    // The ground rises 10 m for each cell of about 100 m, a slope of some 6 degrees, so a light at
    // 30 degrees reaches every cell.
    ShadePicture(30, 100);
    EXPECT_EQ(Question(), QString()) << "no shadow drawn: nothing to keep";
    EXPECT_TRUE(StatusText.startsWith(QStringLiteral("Нічого не намальовано (тінь)"))) << StatusText.toStdString();
    EXPECT_EQ(Bitmap(w).data, Filled(30, 101, 0xFF0000).data) << "a gentle slope under a high sun: no shadow";

    Keep();
    DrawContours(100, 0, false, false);
    EXPECT_EQ(Question(), testsupport::localNumber("Зберегти 100.00 (м) контур у зображенні?"));
    EXPECT_EQ(ChangedRows(Bitmap(w), 0xFF0000).size(), 10u);

    w->Mapmode = 3;
    // A grey picture that is thrown away must leave both the pixels and Mapmode alone; only the
    // kept one below sets Mapmode to 0.
    Keep(3);   // thrown away
    GreyscalePicture();
    EXPECT_EQ(Question(), "Зберегти відтінки сірого у зображенні?");
    EXPECT_EQ(w->Mapmode, 3);
    EXPECT_EQ(Bitmap(w)(1, 5), 0xFF0000);
    Keep();
    GreyscalePicture();
    EXPECT_EQ(w->Mapmode, 0);
    // Row 5 lies between the contour lines in rows 1 and 11, so it still held plain red, whose
    // mean is 0x55.
    EXPECT_EQ(Bitmap(w)(1, 5), 0x555555);
}

TEST_F(PicOps, AStopLeavesThePictureAsItWasWithoutAQuestion)
{
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"band", [] { ColorElevationBand(0, 2000, 0xFF); }},
        {"flood", [] { FloodPicture(0xFF, 2000, 0); }},
        {"shading", [] { ShadePicture(1, 100); }},
        {"greyscale", [] { GreyscalePicture(); }},
        {"contours", [] { DrawContours(10, 0xFF, true, true); }},
    };
    // A clock that moves on two seconds at each reading: the shading's
    // once-a-second checks come at once.
    qint64 now = 0;
    SetMonotonicSource([&now] { return now += 2000; });
    for (const Case& c : cases) {
        ElevationGrid = Ramp(40, 64);
        ElevationGrid(20, 20) = 3000;
        frmPic* w = MapPicture(0x336699);
        w->light = 0;
        ClearPrompts();
        // Setting RunLevel to 0 while events are processed stands for the user's stop, which each
        // operation has to notice in the middle of its work.
        OperationHooks.ProcessEvents = [] { RunLevel = 0; };
        c.run();
        // The hook is taken out at once, or it would also stop the operation of the next case.
        OperationHooks.ProcessEvents = nullptr;
        EXPECT_TRUE(AskedPrompts().isEmpty()) << c.name;
        EXPECT_EQ(StatusText, "Зупинено користувачем.") << c.name;
        w->PicCls();
        // Point gives the colour with red in the low byte, so the pixel value 0x336699 reads as
        // 0x996633.
        EXPECT_EQ(uint32_t(w->Picture1->Point(20, 20)) & 0xFFFFFFu, 0x996633u) << c.name;
        // Both copies are checked: the picture on the window above and the bitmap behind it here.
        EXPECT_EQ(Bitmap(w).data, Filled(40, 64, 0x336699).data) << c.name;
        w->CloseWindow(1);
    }
}

TEST_F(PicOps, APictureSmallerThanTheGridIsLeftAlone)
{
    ElevationGrid = Ramp(30, 101);
    frmPic* w = MapPicture(0x336699);
    QImage narrower(29, 101, QImage::Format_RGB32);   // a bitmap a column short of the grid
    narrower.fill(QRgb(0xFF336699u));
    FreeDib(w->dib);
    w->dib = ImageToDib(narrower);
    // The unary plus turns each lambda into a plain function pointer; without it the list would
    // mix different types and auto could not be deduced.
    for (auto run : {+[] { ColorElevationBand(0, 2000, 0xFF); }, +[] { DrawContours(10, 0xFF, true, false); },
                     +[] { ShadePicture(1, 100); }, +[] { FloodPicture(0xFF, 2000, 0); }}) {
        // The source and the active window are set again for each run, so that no operation
        // depends on what the one before left there.
        SourcePicture = w;
        CommandSurface.activeChild = [w]() -> QObject* { return w; };
        ClearPrompts();
        run();
        EXPECT_TRUE(AskedPrompts().isEmpty());
        EXPECT_EQ(Bitmap(w).data, Filled(29, 101, 0x336699).data);
    }
}

TEST_F(PicOps, AnUnreadableBitmapStopsTheGreyLevels)
{
    ElevationGrid = Ramp(30, 101);
    frmPic* w = MapPicture(0x336699);
    FreeDib(w->dib);
    // The pointer is cleared because the bitmap it named has just been freed; a null bitmap is
    // what the operation then has to cope with.
    w->dib = nullptr;
    GreyscalePicture();
    // A bitmap that cannot be read ends the operation with the same status text as a stop, and
    // with no question about keeping.
    EXPECT_EQ(StatusText, "Зупинено користувачем.");
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_EQ(uint32_t(w->Picture1->Point(3, 3)) & 0xFFFFFFu, 0x996633u);
}

}  // namespace
