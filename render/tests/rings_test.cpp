// Range rings: the points against GeographicLib's direct problem on the 6367 km
// sphere (render/tests/data/geodsolve_sphere.txt, written by GeodSolve), the ring
// count, labels, radials, centres, the date line, stops and the picture kinds,
// drawn on picture windows of the drawing fixture.
#include "render_fixture.h"

#include "geo/cursorinfo.h"
#include "network/netmodel.h"
#include "platform/promptsink.h"
#include "render/keep.h"
#include "render/overlay_support.h"
#include "render/rings.h"

#include <QLocale>
#include <QTextStream>

#include <cmath>

namespace {

constexpr std::uint32_t kRed = 0x0000FF;     // toolkit number: red in the lowest byte
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr double kFloatTolerance = 2e-5;     // degrees: the points are 32-bit floats

class Rings : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        InitNetData(1, 3, 1);
        CurrentUnit = 0;
        CursorPosition = {};
        CursorPosition.lon = 30;
        CursorPosition.lat = 45;
    }

    // A map picture of 4 pixels per km around (30 E, 45 N), half-sides in km.
    frmPic* MapAround(double halfWidthKm, double halfHeightKm)
    {
        const double kmPerDegLat = 6367 * num::kDegToRad;
        const double kmPerDegLon = kmPerDegLat * std::cos(45 * num::kDegToRad);
        const float dLon = float(halfWidthKm / kmPerDegLon), dLat = float(halfHeightKm / kmPerDegLat);
        return MapWindow(int(8 * halfWidthKm), int(8 * halfHeightKm), 30 - dLon, 30 + dLon, 45 - dLat, 45 + dLat);
    }

    // The pixel of the point at distance km and azimuth from (lat, lon).
    static bool PixelAt(frmPic* w, float lat, float lon, double km, double azimuth, int& x, int& y)
    {
        float plat = 0, plon = 0, fx = 0, fy = 0;
        if (!DestinationPoint(lat, lon, km, azimuth, plat, plon))
            return false;
        const bool inside = LatLonToPixel(FrameOfPicture(w), plon, plat, fx, fy);
        x = int(fx), y = int(fy);
        return inside;
    }
    // Whether a pixel in the 3 x 3 pixels around (x, y) has the colour.
    static bool Near(frmPic* w, int x, int y, std::uint32_t colour)
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (Px(w, x + dx, y + dy) == colour)
                    return true;
        return false;
    }
    // The share of pixels that are not white in the w x h box centred on (x, y).
    static double Inked(frmPic* w, int x, int y, int bw, int bh)
    {
        int inked = 0, all = 0;
        for (int j = y - bh / 2 + 1; j < y + bh / 2; ++j)
            for (int i = x - bw / 2 + 1; i < x + bw / 2; ++i, ++all)
                inked += Px(w, i, j) != kWhite;
        return all ? double(inked) / all : 0;
    }
    static QStringList AskedTitles()
    {
        QStringList out;
        for (const PromptRequest& r : AskedPrompts())
            out << r.title;
        return out;
    }
};

// ---- the points ------------------------------------------------------------------

TEST_F(Rings, PointsMatchTheDirectProblemOnTheSphere)
{
    QFile file(QStringLiteral(OVX_TEST_DATA_DIR) + "/geodsolve_sphere.txt");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&file);
    int compared = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith('#') || line.trimmed().isEmpty())
            continue;
        const QStringList f = line.split(' ', Qt::SkipEmptyParts);
        ASSERT_EQ(f.size(), 7) << line.toStdString();
        const float lat = f[0].toFloat(), lon = f[1].toFloat();
        const double azimuth = f[2].toDouble(), metres = f[3].toDouble();
        const double wantLat = f[4].toDouble(), wantLon = f[5].toDouble();
        // One point as a ring gives it and one as a radial gives it.
        const std::vector<TracePoint> ring = TraceRing(lat, lon, metres, {azimuth});
        const std::vector<TracePoint> radial = TraceRadial(lat, lon, azimuth, {metres});
        for (const TracePoint& p : {ring.at(0), radial.at(0)}) {
            ASSERT_TRUE(p.valid) << line.toStdString();
            EXPECT_NEAR(p.lat, wantLat, kFloatTolerance) << line.toStdString();
            const double dLon = std::remainder(double(p.lon) - wantLon, 360.0);
            EXPECT_NEAR(dLon, 0, kFloatTolerance) << line.toStdString();
        }
        ++compared;
    }
    EXPECT_GT(compared, 200);
}

TEST_F(Rings, RingsRadialsAndTheirPointSpacing)
{
    const std::vector<double> ring = RingAzimuths();
    ASSERT_EQ(ring.size(), 361u);
    EXPECT_EQ(ring.front(), 0);
    EXPECT_EQ(ring.back(), 360);
    const std::vector<double> radials = RadialAzimuths();
    ASSERT_EQ(radials.size(), 17u);
    EXPECT_EQ(radials[1], 22.5);
    EXPECT_EQ(radials.back(), 360);
    EXPECT_EQ(RingLabelAzimuths(), std::vector<double>({90, 180, 270}));

    // Points every min(step / 2, reach / 100) from the centre to the reach.
    struct Case {
        double stepM, reach;
        size_t count;
        double spacing;
    };
    for (const Case& c : {Case{10000, 35000, 101, 350}, Case{400, 35000, 176, 200}, Case{1000, 1000, 101, 10}}) {
        const std::vector<double> d = RadialDistances(c.stepM, c.reach);
        ASSERT_EQ(d.size(), c.count) << c.stepM << " " << c.reach;
        EXPECT_EQ(d.front(), 0);
        EXPECT_NEAR(d[1], c.spacing, 1e-9);
        EXPECT_LE(d.back(), c.reach * (1 + 1e-9));
    }
}

TEST_F(Rings, UnitsAndLabels)
{
    struct Case {
        std::int16_t unit;
        float step;
        int n;
        double metres;
        const char* label;
    };
    const Case cases[] = {
        {1, 250, 2, 1, "500m"},   {2, 10, 3, 1000, "30km"}, {2, 2.5, 1, 1000, "2.5km"},
        {3, 1, 2, 1852, "2NM"},   {4, 100, 1, 0.3048, "100'"}, {5, 0.5, 3, 1609, "1.5mi"},
        {0, 7, 1, 1, "7"},        {9, 0.1f, 3, 1, "0.3"},
    };
    // The labels in the user's number format: "2,5km" under a decimal comma.
    const QLocale before;
    for (const QLocale& l : {QLocale::c(), QLocale(QLocale::Ukrainian, QLocale::Ukraine)}) {
        QLocale::setDefault(l);
        for (const Case& c : cases) {
            EXPECT_EQ(RingUnitOf(c.unit).metresPerUnit, c.metres) << c.unit;
            EXPECT_EQ(RingLabelText(c.step, c.n, c.unit), QString::fromUtf8(c.label).replace('.', l.decimalPoint()))
                << c.unit << " " << l.name().toStdString();
        }
    }
    QLocale::setDefault(before);
}

// ---- how far the rings go --------------------------------------------------------

TEST_F(Rings, ThePictureAndTheMaximumSetTheRingCount)
{
    // A picture whose farthest corner lies 35 km from the centre on the flat
    // approximation: the corner box 0.2 degree of latitude and dLon of
    // longitude away.
    const double kmPerDeg = 6367 * num::kDegToRad;
    const double dLat = 0.2, cosMid = std::cos(45 * num::kDegToRad);
    const double dLon = std::sqrt(std::pow(35 / kmPerDeg, 2) - dLat * dLat) / cosMid;
    PictureFrame f;
    f.Pictype = 1;
    f.lon1 = f.lon4 = float(30 - dLon), f.lon2 = f.lon3 = float(30 + dLon);
    f.lat1 = f.lat2 = float(45 + dLat), f.lat3 = f.lat4 = float(45 - dLat);
    EXPECT_NEAR(RingReach(f, 30, 45, 10000, 0, 1000), 35000, 50);

    struct Case {
        float maximum;
        std::vector<double> radii;
    };
    for (const Case& c : {Case{0, {10000, 20000, 30000}}, Case{25, {10000, 20000}}, Case{5, {10000}},
                          Case{30, {10000, 20000, 30000}}, Case{-1, {10000, 20000, 30000}}}) {
        const double reach = RingReach(f, 30, 45, 10000, c.maximum, 1000);
        EXPECT_EQ(RingRadii(10000, reach), c.radii) << c.maximum;
    }
    // Never beyond 20,000 km, whatever the picture.
    PictureFrame world = f;
    world.lon1 = world.lon4 = -180, world.lon2 = world.lon3 = 180;
    world.lat1 = world.lat2 = 90, world.lat3 = world.lat4 = -90;
    EXPECT_EQ(RingReach(world, 0, 0, 1000, 0, 1), 20000000);
}

// ---- drawing -----------------------------------------------------------------------

TEST_F(Rings, LabelledRingsEastSouthAndWestAndTheQuestion)
{
    frmPic* w = MapAround(40, 40);
    DrawRings(w, 2, 10, RingFlags::Labels | RingFlags::Rings, kRed, 35);
    EXPECT_EQ(AskedTitles(), QStringList({"Зберегти кільця у зображенні?"}));
    EXPECT_EQ(RunLevel, 0);

    // Kept in the picture (the preselected answer): the bitmap has the rings.
    PictureBox& box = *w->Picture1;
    int x = 0, y = 0;
    ASSERT_TRUE(PixelAt(w, 45, 30, 0, 0, x, y));
    EXPECT_EQ(Px(w, x, y), kRed) << "the centre dot";
    for (int km : {10, 20, 30}) {
        const QString label = QString::number(km) + "km";
        const int bw = int(std::nearbyint(box.TextWidth(label))), bh = int(std::nearbyint(box.TextHeight(label)));
        for (double azimuth : {90.0, 180.0, 270.0}) {
            ASSERT_TRUE(PixelAt(w, 45, 30, km, azimuth, x, y));
            EXPECT_GT(Inked(w, x, y, bw, bh), 0.9) << km << " km at " << azimuth;
        }
        // North: only the ring passes there.
        ASSERT_TRUE(PixelAt(w, 45, 30, km, 0, x, y));
        EXPECT_TRUE(Near(w, x, y, kRed));
        EXPECT_LT(Inked(w, x, y, bw, bh), 0.4) << km << " km north";
        // A ring point away from the labels.
        ASSERT_TRUE(PixelAt(w, 45, 30, km, 45, x, y));
        EXPECT_TRUE(Near(w, x, y, kRed)) << km;
    }
    ASSERT_TRUE(PixelAt(w, 45, 30, 40, 200, x, y));
    EXPECT_FALSE(Near(w, x, y, kRed)) << "no fourth ring";
}

// A label that would cross the picture's edge is moved in and drawn whole.
TEST_F(Rings, LabelsAtThePicturesEdgesStayWholeInside)
{
    struct Case {
        double x, y;
        double left, top;
    };
    const Case cases[] = {
        {100, 100, 85, 94},    // inside: centred
        {8, 100, 0, 94},       // over the left edge
        {195, 100, 170, 94},   // over the right edge
        {100, 3, 85, 0},       // over the top
        {100, 197, 85, 188},   // over the bottom
        {2, 198, 0, 188},      // a corner
    };
    for (const Case& c : cases) {
        const QPointF at = RingLabelCorner(c.x, c.y, 30, 12, 200, 200);
        EXPECT_EQ(at, QPointF(c.left, c.top)) << c.x << ", " << c.y;
    }
    EXPECT_EQ(RingLabelCorner(50, 50, 300, 12, 200, 200).x(), 0) << "wider than the picture: from its left edge";

    // Rings round a cursor 12 km from the west edge: the 10 km label in the west
    // lies 2 km (8 pixels) from the edge, and its box now starts at the edge.
    frmPic* w = MapAround(40, 40);
    const double kmPerDegLon = 6367 * num::kDegToRad * std::cos(45 * num::kDegToRad);
    CursorPosition.lon = float(w->lon1 + 12 / kmPerDegLon);
    DrawRings(w, 2, 10, RingFlags::Labels, kRed, 10);
    PictureBox& box = *w->Picture1;
    const int bw = int(std::nearbyint(box.TextWidth("10km"))), bh = int(std::nearbyint(box.TextHeight("10km")));
    int x = 0, y = 0;
    ASSERT_TRUE(PixelAt(w, CursorPosition.lat, CursorPosition.lon, 10, 270, x, y));
    ASSERT_LT(x, bw / 2) << "the label would cross the edge";
    EXPECT_GT(Inked(w, bw / 2, y, bw, bh), 0.9) << "the whole label box";
    EXPECT_NE(Px(w, 0, y), kWhite);
}

TEST_F(Rings, FlagsChooseRingsLabelsBoxesAndRadials)
{
    struct Case {
        std::int16_t flags;
        bool ring, label, box, radial;
    };
    const Case cases[] = {
        {RingFlags::Labels, false, true, true, false},
        {RingFlags::Labels | RingFlags::TransparentLabels, false, true, false, false},
        {RingFlags::Rings, true, false, false, false},
        {RingFlags::Radials, false, false, false, true},
        {RingFlags::Rings | RingFlags::Radials | RingFlags::Labels, true, true, true, true},
    };
    for (const Case& c : cases) {
        frmPic* w = MapAround(20, 20);
        DrawRings(w, 2, 10, c.flags, kRed, 0);
        int x = 0, y = 0;
        ASSERT_TRUE(PixelAt(w, 45, 30, 10, 30, x, y));
        EXPECT_EQ(Near(w, x, y, kRed), c.ring) << c.flags;
        // Radials: at 22.5 degrees, between the rings.
        ASSERT_TRUE(PixelAt(w, 45, 30, 5, 22.5, x, y));
        EXPECT_EQ(Near(w, x, y, kRed), c.radial) << c.flags;
        // The label east at 10 km: its text (the contrast colour of red is cyan)
        // and its box (the top-left corner of the box lies above the text).
        const QString label = "10km";
        PictureBox& box = *w->Picture1;
        const int bw = int(std::nearbyint(box.TextWidth(label))), bh = int(std::nearbyint(box.TextHeight(label)));
        ASSERT_TRUE(PixelAt(w, 45, 30, 10, 90, x, y));
        bool text = false;
        for (int j = y - bh / 2; j < y + bh / 2; ++j)
            for (int i = x - bw / 2; i < x + bw / 2; ++i)
                text = text || Px(w, i, j) == ContrastColour(kRed);
        EXPECT_EQ(text, c.label) << c.flags;
        EXPECT_EQ(Px(w, x - bw / 2 + 1, y - bh / 2) == kRed, c.box) << c.flags;
        w->CloseWindow(1);
    }
}

TEST_F(Rings, CentresFollowTheCurrentUnit)
{
    Units(1) = UnitRecord{30.0f, 45.0f, 0, 1, 0, 0, 0x00FF00, 0x800000, "A"};
    Units(2) = UnitRecord{30.05f, 45.05f, 0, 1, 0, 0, 0x0000FF, 0x008000, "B"};
    Units(3) = UnitRecord{29.95f, 44.95f, 0, 1, 0, 0, 0xFFFFFF, 0x000080, "C"};
    UnitSelected(1) = 1;
    UnitSelected(3) = 3;
    struct Case {
        std::int16_t current;
        bool transparent;
        std::vector<std::uint32_t> rings, texts;
    };
    const Case cases[] = {
        {0, false, {kRed}, {0xFFFF00}},                        // the cursor: contrast of red
        {2, false, {0x008000}, {0x0000FF}},                     // unit 2, not selected
        {2, true, {0x008000}, {0x008000}},                      // transparent labels: the ring colour
        {-1, false, {0x800000, 0x000080}, {0x00FF00, 0xFFFFFF}},   // every selected unit, in unit order
        {7, false, {}, {}},                                     // no such unit
    };
    for (const Case& c : cases) {
        CurrentUnit = c.current;
        std::vector<std::uint32_t> rings, texts;
        for (const RingCentre& r : RingCentres(kRed, c.transparent))
            rings.push_back(r.ringColour), texts.push_back(r.textColour);
        EXPECT_EQ(rings, c.rings) << c.current;
        EXPECT_EQ(texts, c.texts) << c.current;
    }
    // A one-unit project: its unit, selected or not.
    InitNetData(1, 1, 1);
    Units(1).lon = 12;
    CurrentUnit = -1;
    ASSERT_EQ(RingCentres(kRed, false).size(), 1u);
    EXPECT_EQ(RingCentres(kRed, false)[0].lon, 12);

    // Drawn: the dots of the selected units in their own colours; a centre
    // outside the picture is skipped.
    InitNetData(1, 3, 1);
    Units(1) = UnitRecord{30.0f, 45.0f, 0, 1, 0, 0, 0, 0x800000, "A"};
    Units(2) = UnitRecord{31.0f, 45.0f, 0, 1, 0, 0, 0, 0x008000, "B"};   // outside
    Units(3) = UnitRecord{30.05f, 45.05f, 0, 1, 0, 0, 0, 0x000080, "C"};
    for (int u = 1; u <= 3; ++u)
        UnitSelected(u) = 1;
    CurrentUnit = -1;
    frmPic* w = MapAround(20, 20);
    DrawRings(w, 2, 5, RingFlags::Rings, kRed, 0);
    int x = 0, y = 0;
    ASSERT_TRUE(PixelAt(w, 45, 30, 0, 0, x, y));
    EXPECT_EQ(Px(w, x, y), 0x800000u);
    ASSERT_TRUE(PixelAt(w, 45.05f, 30.05f, 0, 0, x, y));
    EXPECT_EQ(Px(w, x, y), 0x000080u);
    ASSERT_TRUE(PixelAt(w, 45.05f, 30.05f, 5, 45, x, y));
    EXPECT_TRUE(Near(w, x, y, 0x000080));
    EXPECT_EQ(AskedPrompts().size(), 1);
}

TEST_F(Rings, NothingToDrawAsksNothing)
{
    // Pictures without corners to draw by, and a centre outside the picture.
    for (std::int16_t kind : {0, 3, 4}) {
        frmPic* w = MapAround(10, 10);
        int x = 0, y = 0;
        ASSERT_TRUE(PixelAt(w, 45, 30, 0, 0, x, y));
        w->Pictype = kind;
        StatusText = "before";
        DrawRings(w, 2, 1, RingFlags::Rings | RingFlags::Labels, kRed, 0);
        EXPECT_EQ(Px(w, x, y), kWhite) << kind;
        EXPECT_EQ(StatusText, "before") << "no operation was begun or ended";
        w->CloseWindow(1);
    }
    CursorPosition.lon = 40;
    frmPic* w = MapAround(10, 10);
    DrawRings(w, 2, 1, RingFlags::Rings, kRed, 0);
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_EQ(RunLevel, 0);
}

TEST_F(Rings, AStepOrReachOfZeroDrawsTheCentreDotOnly)
{
    for (float step : {0.0f, -5.0f, std::nanf("")}) {
        frmPic* w = MapAround(10, 10);
        DrawRings(w, 2, step, RingFlags::Rings | RingFlags::Labels | RingFlags::Radials, kRed, 0);
        int x = 0, y = 0;
        ASSERT_TRUE(PixelAt(w, 45, 30, 0, 0, x, y));
        EXPECT_EQ(Px(w, x, y), kRed) << step;
        int inked = 0;
        for (int j = 0; j < w->Picture1->Height(); ++j)
            for (int i = 0; i < w->Picture1->Width(); ++i)
                inked += Px(w, i, j) != kWhite;
        EXPECT_LT(inked, 40) << "only the dot, for step " << step;
        w->CloseWindow(1);
    }
    EXPECT_TRUE(RingRadii(1000, 0).empty());
    EXPECT_TRUE(RadialDistances(1000, 0).empty());
    EXPECT_TRUE(RingRadii(0, 1000).empty());
}

TEST_F(Rings, AStopEndsAfterTheCurrentRingWithoutTheQuestion)
{
    frmPic* w = MapAround(40, 40);
    int x10 = 0, y10 = 0, x20 = 0, y20 = 0;
    ASSERT_TRUE(PixelAt(w, 45, 30, 10, 45, x10, y10));
    ASSERT_TRUE(PixelAt(w, 45, 30, 20, 45, x20, y20));
    // The user stops as soon as the first ring is on screen.
    OperationHooks.ProcessEvents = [&] {
        if (RunLevel != 0 && Near(w, x10, y10, kRed))
            RunLevel = 0;
    };
    DrawRings(w, 2, 10, RingFlags::Rings, kRed, 0);
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_EQ(StatusText, "Зупинено користувачем.");
    EXPECT_TRUE(Near(w, x10, y10, kRed)) << "what was drawn stays on screen";
    EXPECT_FALSE(Near(w, x20, y20, kRed));
    // Not kept: the picture's own bitmap comes back on the next clear.
    w->PicCls();
    EXPECT_FALSE(Near(w, x10, y10, kRed));
}

TEST_F(Rings, ARingAcrossTheDateLineIsBrokenThere)
{
    // A ring of 20 km around 179.8 E reaches 180.16 E (-179.84).
    const std::vector<TracePoint> ring = TraceRing(60, 179.8f, 20000, RingAzimuths());
    int strokes = 0;
    for (const TracePoint& p : ring)
        strokes += p.valid && p.penUp;
    EXPECT_EQ(strokes, 3) << "the start, going east across 180 and coming back";

    // On a picture from 178 E to 180 E nothing is joined across it: the western
    // half of the picture stays white.
    frmPic* w = MapWindow(400, 200, 178, 180, 59.5f, 60.5f);
    CursorPosition.lon = 179.8f;
    CursorPosition.lat = 60;
    DrawRings(w, 2, 20, RingFlags::Rings, kRed, 20);
    int inked = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            inked += Px(w, x, y) != kWhite;
    EXPECT_EQ(inked, 0);
    int x = 0, y = 0;
    ASSERT_TRUE(PixelAt(w, 60, 179.8f, 20, 270, x, y));
    EXPECT_TRUE(Near(w, x, y, kRed));
}

}  // namespace
