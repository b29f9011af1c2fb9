// The perspective 3-D view: the projection against an implementation written
// here from the projection's equations and against Qt's own look-at matrix, the
// checks of the view values, the painter's order, the draped drawing into new
// and existing pictures, stop and bad sources, and the projection of positions
// onto a drawn 3-D picture.
#include "render_fixture.h"

#include "network/netproject.h"   // DefaultMapWidth
#include "render/sourcepicture.h"
#include "render/view3d.h"
#include "runtime/commandindex.h"
#include "runtime/settings.h"

#include <QMatrix4x4>
#include <QVector3D>

#include <cmath>
#include <random>
#include <set>

namespace {

// The projection as its equations read, computed here on its own.
// The view values are 32-bit floats, as the view keeps them.
struct OracleView {
    // The angles are in degrees. dist times persp gives the eye's distance, amp over size scales
    // the heights, tx and ty are the pixel the grid centre lands on, and ref is the height drawn
    // exactly there.
    float h, v, dist, persp, amp, size, tx, ty, ref;
    // The grid's upper bounds, so a grid has nx + 1 by ny + 1 points.
    int nx, ny;
};
// Shifts the point to the grid centre, rotates it by H and V and scales it by focal length over
// depth. The results stay unrounded so that the caller can recognise ties. At a depth of 1 or less
// it returns false and leaves px and py unwritten.
bool OracleProject(const OracleView& o, float x, float y, float z, double& px, double& py)
{
    const double H = double(o.h) * M_PI / 180, V = double(o.v) * M_PI / 180;
    // Each term is worked out in double and then narrowed to float, so the later sums carry the
    // rounding of 32-bit coefficients.
    const float m11 = float(cos(H)), m12 = float(sin(H));
    const float m21 = float(sin(H) * cos(V)), m22 = float(-cos(H) * cos(V)), m23 = float(-sin(V));
    const float m31 = float(sin(H) * sin(V)), m32 = float(-cos(H) * sin(V)), m33 = float(cos(V));
    // Halves round to the even neighbour: an upper bound of 5 gives 2, one of 7 gives 4.
    const float cx = float(std::nearbyint(o.nx / 2.0)), cy = float(std::nearbyint(o.ny / 2.0));
    // Turns metres into grid cells. With amp 1, size 10 and ny 80 it is 1 / 10 * 80 / 1000 = 0.008
    // cells per metre.
    const float hs = float(double(o.amp) / double(o.size) * o.ny / 1000);
    // dy is counted southwards. With both angles 0, m22 is -1, so a point north of the centre
    // still ends above ty on the picture.
    const float dx = x - cx, dy = cy - y, dz = (z - o.ref) * hs;
    // Depth along the line of sight. Seen from straight above it is the eye's distance minus dz,
    // so higher ground is nearer and drawn larger.
    const double d = double(m31) * dx + double(m32) * dy - double(m33) * dz + double(o.dist * o.persp);
    if (d <= 1)
        return false;
    // Pixels per cell at this depth. For level ground at the reference height persp cancels out:
    // dist 850 gives 1000 / 850, about 1.18.
    const double k = double(o.persp * 1000) / d;
    px = k * (double(m11) * dx + double(m12) * dy) + double(o.tx);
    py = double(o.ty) - k * (double(m21) * dx + double(m22) * dy - double(m23) * dz);
    return true;
}

// True when v lies within 1e-6 of a rounding tie such as 12.5, where the smallest difference in
// arithmetic may tip the pixel to either side.
bool NearHalf(double v) { return std::fabs(v - std::floor(v) - 0.5) < 1e-6; }

// Loads an oracle view into the global View3D. The grid is sized first because Set3DView derives
// the centre and the height scale from its bounds.
void SetView(const OracleView& o)
{
    ElevationGrid.Redim(o.nx + 1, o.ny + 1);
    View3D.HorizontalAngle = float(o.h);
    View3D.VerticalAngle = float(o.v);
    View3D.RelativeDistance = float(o.dist);
    View3D.Perspective = float(o.persp);
    View3D.ReliefExaggeration = float(o.amp);
    View3D.MapSizeKm = float(o.size);
    View3D.TargetX = float(o.tx);
    View3D.TargetY = float(o.ty);
    View3D.ReferenceElevation = float(o.ref);
    // With true the values set above are clamped and the projection is derived from them; with
    // false, as used further down, they would be replaced by the defaults.
    Set3DView(true);
}

// The view, the grid, the picture counter and the source picture are globals shared by all tests,
// so the fixture resets them around each one.
class View3DTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        View3D = View3DType();
        // New 3-D pictures are numbered from this counter; the naming test expects the first to be
        // Pic3D1.bmp.
        Pic3DCount = 0;
        SourcePicture = nullptr;
        SettingsFilePath = program + "/ovx.ini";
        ASSERT_TRUE(testsupport::writeBytes(SettingsFilePath, "Start\tyes\r\n"));
    }
    void TearDown() override
    {
        // A test may have set a hook that captures a window pointer, so it is dropped before the
        // base class tears down.
        CommandSurface.activeChild = nullptr;
        RenderTest::TearDown();
        ElevationGrid.Redim(1, 1);
        View3D = View3DType();
    }

    // A map of nx x ny cells (grid upper bounds) at 45.5 N 73.5 W, 10 km, flat at
    // height, and its map picture (nx + 1 by ny + 1 pixels) painted by colourAt.
    frmPic* Map(int nx, int ny, std::int16_t height, const std::function<QRgb(int x, int y)>& colourAt)
    {
        ElevationGrid.Redim(nx + 1, ny + 1);
        ElevationGrid.Fill(height);
        MapRecord.lon = -73.5f;
        MapRecord.lat = 45.5f;
        MapRecord.size = 10;
        MapRecord.hmoy = height;
        MapRecord.hmin = MapRecord.hmax = height;
        // Must follow the record's position and size and come before MapWindow, which is given the
        // corners.
        ComputeMapCorners(MapRecord);
        // Image row 0 is the northern edge, while the grid's y grows northwards, so colourAt sees
        // y running the other way.
        QImage image(nx + 1, ny + 1, QImage::Format_RGB32);
        for (int y = 0; y <= ny; ++y)
            for (int x = 0; x <= nx; ++x)
                image.setPixel(x, y, colourAt(x, y));
        frmPic* w = MapWindow(nx + 1, ny + 1, MapCorners.lon1, MapCorners.lon3, MapCorners.lat3, MapCorners.lat1);
        // The window's previous bitmap is released before its pointer is overwritten.
        FreeDib(w->dib);
        w->dib = ImageToDib(image);
        w->PicCls();
        // The 3-D drawing takes its colours from this picture.
        SourcePicture = w;
        return w;
    }
    // Draws a new 3-D picture straight from above (H 0, V 0) into a 300 x 200 picture.
    frmPic* DrawFromAbove()
    {
        View3D.DrawIntoNewPicture = true;
        // This overwrites the view with the defaults, so the test's own values have to be set
        // after it.
        Set3DView(false);
        View3D.HorizontalAngle = 0;
        View3D.VerticalAngle = 0;
        View3D.PictureWidth = 300;
        View3D.PictureHeight = 200;
        // The middle of the 300 x 200 picture, so the centre of the map lands on pixel (150, 100).
        View3D.TargetX = 150;
        View3D.TargetY = 100;
        const int before = int(PictureWindows().size());
        Draw3DPicture();
        EXPECT_EQ(int(PictureWindows().size()), before + 1);
        // The newest window is the last in the list; null lets the caller's ASSERT_TRUE report
        // that nothing was opened.
        return PictureWindows().isEmpty() ? nullptr : WindowOf(PictureWindows().last());
    }
};

// Checks random points in random views twice: to the exact pixel against OracleProject, and within
// a small tolerance against Qt's camera, which shares no formula with the oracle. A refused point
// must leave the output alone.
TEST_F(View3DTest, ProjectionMatchesTheEquationsAndQtsLookAt)
{
    // A fixed seed repeats the same views on each run, so the view and point numbers in a failure
    // message can be found again.
    std::mt19937 rng(4711);
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    int compared = 0;
    for (int view = 0; view < 60; ++view) {
        const auto f = [&](double a, double b) { return float(uni(a, b)); };
        // The ranges stay inside the limits that Set3DView clamps to; otherwise the view would
        // differ from the one the oracle computes with. Braced initialisers are evaluated from
        // left to right, so the random draws keep their order.
        OracleView o{std::floor(f(0, 359)), std::floor(f(0, 89)), f(200, 3000), f(1, 5), f(0.001, 10), f(0.1, 400),
                     f(0, 1200), f(0, 800), f(-100, 3000), int(uni(2, 800)), int(uni(2, 800))};
        SetView(o);
        // Qt's look-at: world axes east, north, up; the eye on the line of sight
        // ViewDistance before the grid centre at the reference height.
        const double H = o.h * M_PI / 180, V = o.v * M_PI / 180;
        // V 0 gives (0, 0, -1), straight down; as V nears 90 the look turns to the horizontal
        // heading H, with 0 for north and 90 for east.
        const QVector3D look(float(sin(V) * sin(H)), float(sin(V) * cos(H)), float(-cos(V)));
        const float vd = float(o.dist * o.persp);
        QMatrix4x4 camera;
        // The heading serves as the up vector. The vertical axis would be parallel to the line of
        // sight at V 0 and leave the camera's roll undefined.
        camera.lookAt(-look * vd, QVector3D(0, 0, 0), QVector3D(float(sin(H)), float(cos(H)), 0));
        for (int p = 0; p < 40; ++p) {
            const float x = float(uni(0, o.nx)), y = float(uni(0, o.ny)), z = float(uni(-500, 5000));
            double ex = 0, ey = 0;
            // A marker value that shows whether Project3D writes its output when it returns false.
            QPoint got(-7, -7);
            const bool want = OracleProject(o, x, y, z, ex, ey);
            ASSERT_EQ(Project3D(x, y, z, got), want) << view << " " << p;
            if (!want) {
                EXPECT_EQ(got, QPoint(-7, -7));
                continue;
            }
            ++compared;
            // Ties are skipped, as the two computations may round them to different neighbours.
            if (!NearHalf(ex))
                EXPECT_EQ(got.x(), std::nearbyint(ex)) << view << " " << p;
            if (!NearHalf(ey))
                EXPECT_EQ(got.y(), std::nearbyint(ey)) << view << " " << p;
            const float cx = float(std::nearbyint(o.nx / 2.0)), cy = float(std::nearbyint(o.ny / 2.0));
            const float hs = float(o.amp / o.size * o.ny / 1000);
            // Here y is counted northwards from the centre, as Qt's world axes need, and heights
            // are scaled to cells like the other two axes.
            const QVector3D c = camera.map(QVector3D(x - cx, y - cy, (z - float(o.ref)) * hs));
            // Qt's camera looks along its negative z axis.
            const double depth = -c.z();
            // Close to the eye the division magnifies small float differences, so the comparison
            // with Qt is left to points farther off.
            if (depth > 50) {
                const double qx = 1000 * o.persp * c.x() / depth + o.tx;
                const double qy = o.ty - 1000 * o.persp * c.y() / depth;
                // One pixel allows for the rounding of got, and a thousandth of the coordinate for
                // float error: at 2000 the two may differ by 3.
                EXPECT_NEAR(got.x(), qx, 1 + 1e-3 * std::fabs(qx)) << view << " " << p;
                EXPECT_NEAR(got.y(), qy, 1 + 1e-3 * std::fabs(qy)) << view << " " << p;
            }
        }
    }
    // Of the 60 * 40 = 2400 points more than 1500 must have been projected, so the test cannot
    // pass by refusing nearly all of them.
    EXPECT_GT(compared, 1500);
}

TEST_F(View3DTest, FixedPointsOfTheProjection)
{
    for (const float h : {0.f, 10.f, 90.f, 181.f, 359.f})
        for (const float v : {0.f, 40.f, 89.f}) {
            // The point tested is the grid centre at the reference height, so each offset is 0 and
            // the target alone decides the pixel: (300.4, 199.6) rounds to (300, 200) at each pair
            // of angles.
            SetView({h, v, 850, 2, 3, 10, 300.4f, 199.6f, 250, 100, 80});
            QPoint p;
            ASSERT_TRUE(Project3D(50, 40, 250, p));
            EXPECT_EQ(p, QPoint(300, 200)) << h << " " << v;
        }
    // From straight above, north up and east to the right.
    SetView({0, 0, 850, 1, 1, 10, 400, 300, 0, 100, 100});
    QPoint centre, east, north;
    ASSERT_TRUE(Project3D(50, 50, 0, centre));
    // Ten cells east at 1000 / 850 pixels per cell are 11.8 pixels, so x goes from 400 to 412
    // while y stays.
    ASSERT_TRUE(Project3D(60, 50, 0, east));
    ASSERT_TRUE(Project3D(50, 60, 0, north));
    EXPECT_GT(east.x(), centre.x());
    EXPECT_EQ(east.y(), centre.y());
    EXPECT_LT(north.y(), centre.y());
    EXPECT_EQ(north.x(), centre.x());
    // Higher ground is drawn higher on an oblique view.
    SetView({10, 40, 850, 1, 1, 10, 400, 300, 0, 100, 100});
    QPoint low, high;
    ASSERT_TRUE(Project3D(50, 50, 0, low));
    // The height scale is 1 / 10 * 100 / 1000 = 0.01, so 1000 m are 10 cells, which lift the point
    // from row 300 to about 292.
    ASSERT_TRUE(Project3D(50, 50, 1000, high));
    EXPECT_LT(high.y(), low.y());
    // Depth exactly 1 is behind the eye: from above, dz = ViewDistance - 1.
    SetView({0, 0, 200, 1, 1, 10, 400, 300, 0, 100, 100});
    // Replaces the derived scale so that z counts directly in cells. With the eye 200 away, height
    // 199 leaves a depth of 1 and is refused, while 198 leaves 2 and is drawn. It has to follow
    // SetView, which would derive the scale anew.
    View3DProjection.HeightScale = 1;
    QPoint untouched(-3, -4);
    EXPECT_FALSE(Project3D(50, 50, 199, untouched));
    EXPECT_EQ(untouched, QPoint(-3, -4));
    EXPECT_TRUE(Project3D(50, 50, 198, untouched));
}

// Sets one field at a time beyond its limits, checks that it moves to the nearer limit and that
// the unlimited fields stay as they are, then checks the derived projection and the defaults.
TEST_F(View3DTest, Set3DViewClampsTheSixParametersAndDerivesTheProjection)
{
    struct Case {
        // A pointer to member lets one loop write and read whichever field the row names.
        float View3DType::*field;
        float value, want;
    };
    // Angles are clamped and not wrapped: 360 becomes 359, not 0. NaN, which compares false with
    // either limit, has to end at the lower one, and the last row shows that a value in range
    // passes unchanged.
    const Case cases[] = {
        {&View3DType::ReliefExaggeration, 0, 0.001f}, {&View3DType::ReliefExaggeration, 11, 10},
        {&View3DType::HorizontalAngle, 360, 359},      {&View3DType::HorizontalAngle, -5, 0},
        {&View3DType::RelativeDistance, 100, 200},     {&View3DType::RelativeDistance, 4000, 3000},
        {&View3DType::Perspective, 6, 5},              {&View3DType::Perspective, 0, 1},
        {&View3DType::VerticalAngle, 95, 89},          {&View3DType::VerticalAngle, -1, 0},
        {&View3DType::MapSizeKm, 5000, 4000},          {&View3DType::MapSizeKm, 0, 0.1f},
        {&View3DType::MapSizeKm, NAN, 0.1f},           {&View3DType::HorizontalAngle, 45, 45},
    };
    ElevationGrid.Redim(6, 8);   // upper bounds 5 and 7: centres 2 and 4 (halves to even)
    for (const Case& c : cases) {
        View3D = View3DType();
        // These five fields get extreme values because Set3DView(true) must not limit them.
        View3D.TargetX = -50000;
        View3D.TargetY = 1e6f;
        View3D.PictureWidth = 5;
        View3D.PictureHeight = 32000;
        View3D.ReferenceElevation = -9999;
        View3D.*c.field = c.value;
        Set3DView(true);
        EXPECT_FLOAT_EQ(View3D.*c.field, c.want) << c.value;
        EXPECT_EQ(View3D.TargetX, -50000);
        EXPECT_EQ(View3D.TargetY, 1e6f);
        EXPECT_EQ(View3D.PictureWidth, 5);
        EXPECT_EQ(View3D.PictureHeight, 32000);
        EXPECT_EQ(View3D.ReferenceElevation, -9999);
    }
    View3D.Perspective = 3;
    View3D.RelativeDistance = 900;
    View3D.ReliefExaggeration = 2;
    View3D.MapSizeKm = 14;
    Set3DView(true);
    // The focal length is 1000 times Perspective and the view distance is 900 * 3. Perspective
    // thus moves the eye away and enlarges by the same factor.
    EXPECT_FLOAT_EQ(View3DProjection.FocalLength, 3000);
    EXPECT_FLOAT_EQ(View3DProjection.ViewDistance, 2700);
    // 7 is the grid's upper y bound, which gives 0.001 cells per metre.
    EXPECT_FLOAT_EQ(View3DProjection.HeightScale, 2.0f / 14 * 7 / 1000);
    EXPECT_EQ(View3DProjection.GridCentreX, 2);
    EXPECT_EQ(View3DProjection.GridCentreY, 4);
    // The height origin is the reference elevation left by the last pass of the loop, taken over
    // unclamped.
    EXPECT_EQ(View3DProjection.HeightOrigin, -9999);

    // The defaults: the target at half the default picture size, not rounded.
    View3D.ReferenceElevation = 321;
    View3D.DrawIntoNewPicture = true;
    Set3DView(false);
    EXPECT_EQ(View3D.ReliefExaggeration, 1);
    EXPECT_EQ(View3D.VerticalAngle, 40);
    EXPECT_EQ(View3D.HorizontalAngle, 10);
    EXPECT_EQ(View3D.RelativeDistance, 850);
    EXPECT_EQ(View3D.Perspective, 1);
    EXPECT_EQ(View3D.MapSizeKm, 10);
    EXPECT_EQ(View3D.PictureWidth, DefaultMapWidth());
    EXPECT_EQ(View3D.PictureHeight, DefaultMapHeight());
    EXPECT_EQ(View3D.TargetX, float(DefaultMapWidth()) / 2);
    EXPECT_EQ(View3D.TargetY, float(DefaultMapHeight()) / 2);
    // The reference height and the new-picture flag are kept when the defaults are loaded.
    EXPECT_EQ(View3D.ReferenceElevation, 321);
    EXPECT_TRUE(View3D.DrawIntoNewPicture);
}

// For angles in each sector, checks the first two cells and the last, that no cell is missed or
// repeated, and which axis forms the outer loop. Nearer cells must be painted later, since they
// cover those behind them.
TEST_F(View3DTest, SweepPaintsFarToNearByTheSectorOfTheHorizontalAngle)
{
    struct Case {
        float h;
        QPoint first, second, last;
        // True when the sweep goes row by row, with y as the outer loop; false when it goes column
        // by column.
        bool outerY;
    };
    // A grid of 4 x 3 cells; north is y 2, east is x 3.
    const Case cases[] = {
        {10, {3, 2}, {2, 2}, {0, 0}, true},   {0, {3, 2}, {2, 2}, {0, 0}, true},
        {45, {3, 2}, {3, 1}, {0, 0}, false},  {90, {3, 0}, {3, 1}, {0, 2}, false},
        {135, {3, 0}, {2, 0}, {0, 2}, true},  {180, {0, 0}, {1, 0}, {3, 2}, true},
        {225, {0, 0}, {0, 1}, {3, 2}, false}, {270, {0, 2}, {0, 1}, {3, 0}, false},
        {315, {0, 2}, {1, 2}, {3, 0}, true},  {359, {0, 2}, {1, 2}, {3, 0}, true},
        {360, {0, 2}, {1, 2}, {3, 0}, true},
    };
    for (const Case& c : cases) {
        std::vector<QPoint> cells;
        std::vector<int> outers;
        // The second callback runs once per outer line, and its result decides whether the sweep
        // goes on.
        ASSERT_TRUE(SweepCells3D(4, 3, c.h, [&](int x, int y) { cells.emplace_back(x, y); },
                                 [&](int outer, float) {
                                     outers.push_back(outer);
                                     return true;
                                 }));
        ASSERT_EQ(cells.size(), 12u) << c.h;
        EXPECT_EQ(cells.front(), c.first) << c.h;
        EXPECT_EQ(cells[1], c.second) << c.h;
        EXPECT_EQ(cells.back(), c.last) << c.h;
        // Twelve visits to twelve different cells mean that each cell was painted exactly once.
        std::set<std::pair<int, int>> unique;
        for (const QPoint& p : cells)
            unique.insert({p.x(), p.y()});
        EXPECT_EQ(unique.size(), 12u) << c.h;
        EXPECT_EQ(outers.size(), c.outerY ? 3u : 4u) << c.h;
    }
    int drawn = 0;
    // An angle past 360 belongs to no sector: no cell is painted, yet the result is true because
    // nothing stopped the sweep.
    EXPECT_TRUE(SweepCells3D(4, 3, 361, [&](int, int) { ++drawn; }, {}));
    EXPECT_EQ(drawn, 0);
    // The progress values and a stop after the first outer line.
    std::vector<float> progress;
    EXPECT_FALSE(SweepCells3D(4, 3, 10, [&](int, int) { ++drawn; }, [&](int, float v) {
        progress.push_back(v);
        return false;
    }));
    // drawn was still 0, so one full row of four cells was painted before the callback was first
    // asked.
    EXPECT_EQ(drawn, 4);
    EXPECT_EQ(progress, std::vector<float>({4.f}));   // nx * (ny - y) for y = 2
}

// Draws a four-coloured map from above, checks what is stored on the new picture and where each
// colour falls, then draws a second picture and finally redraws the first one from the opposite
// side.
TEST_F(View3DTest, DrapesTheMapPictureAndNamesNewPictures)
{
    // Four quadrants of the map picture in four colours; the grid 100 x 80 cells.
    const QRgb nw = qRgb(255, 0, 0), ne = qRgb(0, 0, 255), sw = qRgb(0, 255, 0), se = qRgb(255, 255, 0);
    Map(100, 80, 300, [&](int x, int y) { return y < 40 ? (x < 50 ? nw : ne) : (x < 50 ? sw : se); });
    frmPic* pic = DrawFromAbove();
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->filename, "Pic3D1.bmp");
    EXPECT_EQ(pic->Caption(), "Pic3D1.bmp");
    EXPECT_EQ(pic->Source, "3D зображення");
    EXPECT_EQ(pic->Pictype, 3);
    EXPECT_EQ(pic->Picture1->Width(), 300);
    EXPECT_EQ(pic->Picture1->Height(), 200);
    // w3 and h3 hold the grid's upper bounds, not its point counts.
    EXPECT_EQ(pic->w3, 100);
    EXPECT_EQ(pic->h3, 80);
    EXPECT_FLOAT_EQ(pic->q3, 1.0f / 10 * 80 / 1000);
    EXPECT_EQ(pic->hmoy, 300);
    EXPECT_EQ(pic->lon1, MapCorners.lon1);
    EXPECT_EQ(pic->lat3, MapCorners.lat3);
    EXPECT_EQ(pic->lat4, MapCorners.lat4);
    EXPECT_EQ(pic->theta, 0);
    EXPECT_EQ(pic->disto, 850);
    EXPECT_EQ(pic->ofx, 150);
    ASSERT_TRUE(pic->dib) << "the drawing is lasting";
    EXPECT_EQ(StatusText, "Завершено.");
    // About 1.18 pixels per cell around (150, 100); the grey outside the map.
    const auto at = [&](int x, int y) { return QRgb(pic->Picture1->Image.pixel(x, y)) & 0xFFFFFF; };
    // 25 pixels are about 21 cells and 20 pixels about 17, so each sample lies well inside its
    // quadrant.
    EXPECT_EQ(at(150 - 25, 100 - 20), nw & 0xFFFFFF);
    EXPECT_EQ(at(150 + 25, 100 - 20), ne & 0xFFFFFF);
    EXPECT_EQ(at(150 - 25, 100 + 20), sw & 0xFFFFFF);
    EXPECT_EQ(at(150 + 25, 100 + 20), se & 0xFFFFFF);
    // The map covers about 118 x 94 pixels around the centre, x 91 to 209 and y 53 to 147, so both
    // corner samples lie outside it.
    EXPECT_EQ(at(5, 5), 0x808080u);
    EXPECT_EQ(at(295, 195), 0x808080u);
    // The lasting picture shows the same after a Cls.
    pic->PicCls();
    EXPECT_EQ(at(150 + 25, 100 + 20), se & 0xFFFFFF);

    frmPic* second = DrawFromAbove();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->filename, "Pic3D2.bmp");
    EXPECT_EQ(second->Caption(), "Pic3D2.bmp");

    // Redrawing into the active 3-D picture keeps its name and source.
    CommandSurface.activeChild = [pic]() -> QObject* { return pic; };
    // A text of its own shows whether the redraw keeps the source or writes the default one again.
    pic->Source = "Мій вигляд";
    // The new pictures became SourcePicture; the 3-D dialog takes the map again.
    ASSERT_TRUE(EnsureSourcePicture());
    View3D.DrawIntoNewPicture = false;
    View3D.HorizontalAngle = 180;
    // Only the width changes; the target stays at (150, 100), so the sample points below still
    // fit.
    View3D.PictureWidth = 320;
    const int windows = int(PictureWindows().size());
    Draw3DPicture();
    EXPECT_EQ(int(PictureWindows().size()), windows);
    EXPECT_EQ(pic->filename, "Pic3D1.bmp");
    EXPECT_EQ(pic->Source, "Мій вигляд");
    EXPECT_EQ(pic->theta, 180);
    EXPECT_EQ(pic->Picture1->Width(), 320);
    // Seen from the north the north-west quadrant lies at the lower right.
    EXPECT_EQ(at(150 + 25, 100 + 20), nw & 0xFFFFFF);
}

TEST_F(View3DTest, ABadSourceGivesOnlyTheGreyBackgroundAndSaysSo)
{
    struct Case {
        const char* what;
        int width, height;   // of the source; 0: no bitmap
    };
    // The map has 20 x 15 cells, so the smallest usable source is 20 x 16; the last two rows each
    // miss it by one pixel.
    const Case cases[] = {{"no bitmap", 0, 0}, {"one column short", 19, 16}, {"one row short", 20, 15}};
    for (const Case& c : cases) {
        frmPic* src = Map(20, 15, 100, [](int, int) { return qRgb(0, 0, 255); });
        // Map has just made a good source. Only its bitmap is replaced, so the grid and the map
        // record stay valid.
        FreeDib(src->dib);
        src->dib = c.width ? NewWhiteDib(c.width, c.height) : nullptr;
        frmPic* pic = DrawFromAbove();
        ASSERT_TRUE(pic) << c.what;
        EXPECT_EQ(StatusText, "Немає дійсного джерельного 2D зображення") << c.what;
        EXPECT_EQ(pic->Picture1->Image.pixel(150, 100) & 0xFFFFFF, 0x808080u) << c.what;
        EXPECT_EQ(pic->dib, nullptr) << c.what;
        // The picture's geometry is stored even though nothing was draped.
        EXPECT_EQ(pic->w3, 20) << c.what;
    }
    // A source exactly nx wide and ny + 1 high is enough.
    frmPic* src = Map(20, 15, 100, [](int, int) { return qRgb(0, 0, 255); });
    FreeDib(src->dib);
    QImage exact(20, 16, QImage::Format_RGB32);
    exact.fill(qRgb(0, 0, 255));
    src->dib = ImageToDib(exact);
    frmPic* pic = DrawFromAbove();
    ASSERT_TRUE(pic);
    EXPECT_EQ(StatusText, "Завершено.");
    EXPECT_EQ(pic->Picture1->Image.pixel(150, 100) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(View3DTest, AStopEndsTheSweepUncommittedWithTheViewStored)
{
    Map(60, 50, 100, [](int, int) { return qRgb(0, 0, 255); });
    int lines = 0;
    // The stop comes once the first cells are on the picture.
    OperationHooks.ProcessEvents = [&] {
        // After the hook has set RunLevel to 0, later calls return here, which keeps lines at 1.
        if (RunLevel != 7)
            return;
        // The 3-D picture is told from the map by its type and its width of 300; the map picture
        // is only 61 wide.
        for (PicDoc* d : PictureWindows())
            if (d->Pictype == 3 && d->Picture1 && d->Picture1->Image.width() == 300) {
                bool blue = false;
                for (int x = 0; x < 300 && !blue; ++x)
                    for (int y = 0; y < 200 && !blue; ++y)
                        blue = (d->Picture1->Image.pixel(x, y) & 0xFFFFFF) == 0xFF;
                if (blue) {
                    ++lines;
                    // Dropping RunLevel is the request to stop, which the drawing notices at its
                    // next check.
                    RunLevel = 0;
                }
            }
    };
    frmPic* pic = DrawFromAbove();
    // The hook holds a reference to the local lines, so it is removed before anything can leave
    // the function, the ASSERT below included.
    OperationHooks.ProcessEvents = nullptr;
    ASSERT_TRUE(pic);
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(StatusText, "Зупинено користувачем.");
    // The view and the corners are stored despite the stop, so positions can still be projected
    // onto the unfinished picture.
    EXPECT_EQ(pic->w3, 60);
    EXPECT_EQ(pic->lon1, MapCorners.lon1);
    // Only the northern line was drawn: the southern edge of the map is still grey.
    EXPECT_EQ(pic->Picture1->Image.pixel(150, 100 + 25) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(pic->dib, nullptr);
    pic->PicCls();
    EXPECT_FALSE(pic->Picture1->Visible) << "nothing lasting to show";
}

TEST_F(View3DTest, ProjectToPictureUsesTheViewStoredOnThePicture)
{
    Map(100, 80, 300, [](int, int) { return qRgb(10, 20, 30); });
    // Replaces the flat ground by a slope from 200 in the south-west to 460 in the north-east; the
    // record's hmoy stays at 300.
    for (int x = 0; x <= 100; ++x)
        for (int y = 0; y <= 80; ++y)
            ElevationGrid(x, y) = std::int16_t(200 + x + 2 * y);
    View3D.DrawIntoNewPicture = true;
    Set3DView(false);
    View3D.HorizontalAngle = 30;
    View3D.VerticalAngle = 50;
    View3D.PictureWidth = 400;
    View3D.PictureHeight = 300;
    View3D.TargetX = 200;
    View3D.TargetY = 150;
    Draw3DPicture();
    frmPic* pic = WindowOf(PictureWindows().last());
    ASSERT_EQ(pic->Pictype, 3);
    // A copy, because ProjectTo3DPicture below sets the global projection anew.
    const View3DProjectionType drawn = View3DProjection;
    QPoint sw, ne;
    // The expected pixels are taken now, while the globals still describe the drawn view.
    ASSERT_TRUE(Project3D(0, 0, 500, sw));
    ASSERT_TRUE(Project3D(100, 80, 500, ne));

    // The current map changes; the picture keeps its geometry.
    ElevationGrid.Redim(31, 17);
    MapRecord.hmoy = 5;
    // With the grid, the mean height and the view all changed, a right answer can only come from
    // the values stored on the picture.
    View3D = View3DType();
    float x = -1, y = -1;
    ASSERT_TRUE(ProjectTo3DPicture(pic, pic->lon4, pic->lat4, 500, x, y));
    EXPECT_EQ(QPoint(int(x), int(y)), sw);
    ASSERT_TRUE(ProjectTo3DPicture(pic, pic->lon2, pic->lat1, 500, x, y));
    EXPECT_EQ(QPoint(int(x), int(y)), ne);
    // The call leaves the picture's view in the global View3D and its projection; whatever stood
    // there before is lost.
    EXPECT_EQ(View3D.HorizontalAngle, 30);
    EXPECT_EQ(View3D.ReferenceElevation, 300);
    EXPECT_EQ(View3DProjection.HeightScale, drawn.HeightScale);
    // Half of the picture's 100 cells; the present grid, with an upper bound of 30, would give 15.
    EXPECT_EQ(View3DProjection.GridCentreX, 50);

    // Off the map, or another kind of picture: false, x and y untouched.
    x = y = -1;
    // The edges themselves belong to the map, as the corner calls above show; a single float step
    // beyond them is refused.
    EXPECT_FALSE(ProjectTo3DPicture(pic, pic->lon1, std::nextafter(pic->lat1, 90.f), 500, x, y));
    EXPECT_FALSE(ProjectTo3DPicture(pic, std::nextafter(pic->lon1, -180.f), pic->lat1, 500, x, y));
    // The same corner projected a moment ago, so only the picture's type can cause the refusal.
    pic->Pictype = 1;
    EXPECT_FALSE(ProjectTo3DPicture(pic, pic->lon4, pic->lat4, 500, x, y));
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
}

}  // namespace
