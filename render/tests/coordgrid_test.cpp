// The coordinate grid overlay: spacings, line values, wide lines and label texts
// as tables; drawn on picture windows of the drawing fixture, the lines, the
// labels at the edges of an elevation map, the turned longitude labels (against
// a quarter turn of the scratch box by QImage), transparent labels, stops and
// the picture kinds.
#include "render_fixture.h"

#include "geo/settings_vars.h"   // HemisphereLetters
#include "platform/promptsink.h"
#include "render/coordgrid.h"
#include "render/keep.h"
#include "render/overlay_support.h"
#include "runtime/uitext/uitext.h"

#include <QTransform>

namespace {

constexpr std::uint32_t kBlue = 0xFF0000;    // toolkit number: blue in the highest byte
constexpr std::uint32_t kWhite = 0xFFFFFF;

class CoordinateGrid : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        HemisphereLetters = HemisphereLetterSet{};
        DegreeSign = QStringLiteral("°");
    }
    static int Row(frmPic* w, float lat)
    {
        float x = 0, y = 0;
        LatLonToPixel(FrameOfPicture(w), w->lon1, lat, x, y);
        return int(y);
    }
    static int Column(frmPic* w, float lon)
    {
        float x = 0, y = 0;
        LatLonToPixel(FrameOfPicture(w), lon, w->lat1, x, y);
        return int(x);
    }
    // Pixels of the colour in row y (or column x), from..to.
    static int CountInRow(frmPic* w, int y, int from, int to, std::uint32_t colour)
    {
        int n = 0;
        for (int x = from; x < to; ++x)
            n += Px(w, x, y) == colour;
        return n;
    }
    static int CountInColumn(frmPic* w, int x, int from, int to, std::uint32_t colour)
    {
        int n = 0;
        for (int y = from; y < to; ++y)
            n += Px(w, x, y) == colour;
        return n;
    }
};

// ---- the choices -------------------------------------------------------------------

TEST_F(CoordinateGrid, SpacingsAndWideLines)
{
    struct Case {
        int code;
        double span;
        double latStep, lonStep;
        int latMajor, lonMajor;
    };
    const Case cases[] = {
        {0, 5, 10, 10, 0, 0},
        {1, 5, 1, 1, 10, 10},
        {2, 5, 0.25, 0.25, 4, 4},
        {3, 5, 1.0 / 60, 1.0 / 60, 60, 60},
        {4, 5, 0.1, 0.1, 10, 10},
        {5, 5, 0.01, 0.01, 100, 100},
        {6, 1.5, 1, 2, 1, 2},               // locator squares
        {6, 0.5, 1.0 / 24, 1.0 / 12, 24, 24},   // sub-squares: 2.5 by 5 minutes
        {6, 1.0, 1.0 / 24, 1.0 / 12, 24, 24},
    };
    for (const Case& c : cases) {
        const GridSpacing s = GridSpacingOf(c.code, c.span);
        EXPECT_DOUBLE_EQ(s.latStep, c.latStep) << c.code;
        EXPECT_DOUBLE_EQ(s.lonStep, c.lonStep) << c.code;
        EXPECT_EQ(s.latMajor, c.latMajor) << c.code;
        EXPECT_EQ(s.lonMajor, c.lonMajor) << c.code;
    }

    struct Wide {
        double value, step;
        int major;
        bool wide;
    };
    const Wide wides[] = {
        {45, 1, 10, false}, {50, 1, 10, true},    {-70, 1, 10, true},  {40, 10, 0, false},
        {-74, 0.25, 4, true}, {-73.75, 0.25, 4, false}, {46, 1.0 / 24, 24, true}, {45.5, 0.01, 100, false},
        {3, 1.0 / 60, 60, true}, {2, 1.0 / 12, 24, true}, {1, 1.0 / 12, 24, false},
    };
    for (const Wide& c : wides)
        EXPECT_EQ(GridLineWide(c.value, c.step, c.major), c.wide) << c.value << " by " << c.step;
}

TEST_F(CoordinateGrid, LineValuesStartBelowTheEdge)
{
    EXPECT_EQ(GridLineValues(44.6, 46.4, 1), std::vector<double>({44, 45, 46}));
    EXPECT_EQ(GridLineValues(-74.2, -72.9, 1), std::vector<double>({-75, -74, -73}));
    EXPECT_EQ(GridLineValues(40, 60, 10), std::vector<double>({40, 50, 60}));
    // A locator picture 0.5 degree high: a parallel every 2.5 minutes, the last
    // one on the top edge.
    const std::vector<double> lats = GridLineValues(45.0, 45.5, 1.0 / 24);
    ASSERT_EQ(lats.size(), 13u);
    EXPECT_NEAR(lats.back(), 45.5, 1e-9);
    // One minute over ten degrees: 601 lines.
    EXPECT_EQ(GridLineValues(40, 50, 1.0 / 60).size(), 601u);
}

TEST_F(CoordinateGrid, LabelTexts)
{
    using K = GridLabelKind;
    struct Case {
        bool latitude;
        double value;
        K kind;
        const char* text;
    };
    const Case cases[] = {
        {true, 45, K::DegreesMinutes, "45°00Пн"},
        {true, -33.25, K::DegreesMinutes, "33°15Пд"},
        {false, -73.5, K::DegreesMinutes, "073°30Зх"},
        {false, 30, K::DegreesMinutes, "030°00Сх"},
        {true, 45.5, K::Decimal2, "45.50°"},
        {false, -73.5, K::Decimal2, "-73.50°"},
        {false, -0.001, K::Decimal2, "0.00°"},
        {true, 45.1, K::Decimal1, "45.1°"},
        {true, 45 + 2.5 / 60, K::DegreesMinutesSeconds, "45°02'30\"Пн"},
        {false, 30 + 5.0 / 60, K::DegreesMinutesSeconds, "030°05'00\"Сх"},
    };
    for (const Case& c : cases) {
        const QString text = c.latitude ? GridLatitudeLabel(c.value, c.kind) : GridLongitudeLabel(c.value, c.kind);
        // Decimal labels are read on the picture: the user's decimal separator.
        EXPECT_EQ(text, testsupport::localNumber(QString::fromUtf8(c.text))) << c.value;
    }
}

// Where a label goes: into the picture, then along its line off the legend, by the
// shorter way that has room.
TEST_F(CoordinateGrid, LabelPlaces)
{
    using S = GridLabelSlide;
    const QSize picture(200, 100);
    const QRect legend(0, 0, 80, 30);
    struct Case {
        QRect label;
        QRect legend;
        S slide;
        QPoint at;
    };
    const Case cases[] = {
        {{50, 40, 10, 40}, legend, S::Lengthwise, {50, 40}},    // clear of everything: stays
        {{195, 2, 10, 40}, {}, S::Lengthwise, {190, 2}},        // half beyond the east edge
        {{-4, 2, 10, 40}, {}, S::Lengthwise, {0, 2}},           // half beyond the west edge
        {{20, 90, 40, 12}, {}, S::Sideways, {20, 88}},          // a parallel on the south edge
        {{20, 2, 10, 40}, legend, S::Lengthwise, {20, 30}},     // a meridian's label under the legend
        {{0, 20, 40, 12}, legend, S::Sideways, {80, 20}},       // a parallel's label under it
        {{150, 10, 40, 12}, {120, 0, 80, 30}, S::Sideways, {80, 10}},   // a legend on the right
        {{20, 2, 10, 90}, legend, S::Lengthwise, {20, 2}},      // no room below: stays over it
        {{0, 0, 300, 12}, {}, S::Sideways, {0, 0}},             // wider than the picture
    };
    for (const Case& c : cases) {
        const QRect r = PlaceGridLabel(c.label, picture, c.legend, c.slide);
        EXPECT_EQ(r.topLeft(), c.at) << c.label.x() << "," << c.label.y();
        EXPECT_EQ(r.size(), c.label.size());
    }
}

// ---- drawing -----------------------------------------------------------------------

TEST_F(CoordinateGrid, OneDegreeLinesOnAMapAndTheQuestion)
{
    frmPic* w = MapWindow(200, 180, 30, 32, 44.6f, 46.4f);
    DrawCoordinateGrid(w, 1, kBlue, 0);
    EXPECT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts().value(0).title, "Зберегти сітка у зображенні?");
    EXPECT_EQ(RunLevel, 0);
    for (float lat : {45.0f, 46.0f}) {
        const int y = Row(w, lat);
        EXPECT_GE(CountInRow(w, y, 0, 200, kBlue), 195) << lat;
        EXPECT_LE(CountInRow(w, y - 1, 10, 90, kBlue) + CountInRow(w, y + 1, 10, 90, kBlue), 0) << "not wide";
    }
    for (float lon : {31.0f}) {
        const int x = Column(w, lon);
        EXPECT_GE(CountInColumn(w, x, 0, 180, kBlue), 175);
        EXPECT_EQ(CountInColumn(w, x + 1, 50, 130, kBlue), 0);
    }
    // No other lines: a row between the parallels is white but for the meridians.
    EXPECT_LE(CountInRow(w, Row(w, 45.5f), 0, 200, kBlue), 3);
}

TEST_F(CoordinateGrid, WideLinesAtTheMajors)
{
    frmPic* w = MapWindow(200, 200, 9.5f, 10.5f, 49.5f, 50.5f);
    DrawCoordinateGrid(w, 2, kBlue, 0);   // 15 minutes; wide every whole degree
    const int y50 = Row(w, 50), y4975 = Row(w, 49.75f);
    EXPECT_GE(CountInRow(w, y50 - 1, 20, 40, kBlue) + CountInRow(w, y50 + 1, 20, 40, kBlue), 20);
    EXPECT_EQ(CountInRow(w, y4975 - 1, 20, 40, kBlue) + CountInRow(w, y4975 + 1, 20, 40, kBlue), 0);
}

TEST_F(CoordinateGrid, LabelsOnAnElevationMapSitAtTheEdges)
{
    frmPic* w = MapWindow(200, 180, 30, 32, 44.6f, 46.4f);
    DrawCoordinateGrid(w, 1, kBlue, GridOptions::Labels);
    if (qEnvironmentVariableIsSet("OVX_SHOT_DIR"))
        w->Picture1->Image.save(qEnvironmentVariable("OVX_SHOT_DIR") + "/grid-labels.png");
    PictureBox& box = *w->Picture1;
    const QString lat45 = "45°00Пн";
    const int lw = int(std::nearbyint(box.TextWidth(lat45))), lh = int(std::nearbyint(box.TextHeight(lat45)));
    // The latitude label of 45 at the left edge: a box in the grid colour with
    // text in its contrast colour (yellow).
    const int y45 = Row(w, 45);
    int boxPixels = 0, textPixels = 0;
    for (int y = y45 - lh / 2 + 1; y < y45 + lh / 2 - 1; ++y)
        for (int x = 0; x < lw; ++x) {
            boxPixels += Px(w, x, y) == kBlue;
            textPixels += Px(w, x, y) == ContrastColour(kBlue);
        }
    EXPECT_GT(textPixels, 10);
    EXPECT_GT(boxPixels, lw * (lh - 2) / 3);

    // The meridian 31's label runs down from the top edge, right of the line.
    const QString lon31 = "031°00Сх";
    const int tw = int(std::nearbyint(box.TextWidth(lon31))), th = int(std::nearbyint(box.TextHeight(lon31)));
    const int x31 = Column(w, 31);
    const int xr = int(std::nearbyint(x31 + th / 2.0));
    int inked = 0;
    for (int y = 2; y < tw + 2; ++y)
        for (int x = xr - th + 1; x <= xr; ++x)
            inked += Px(w, x, y) != kWhite;
    EXPECT_EQ(inked, tw * th) << "a full label box";
    // The meridian 30 on the left edge would overlap the latitude labels: left out.
    EXPECT_EQ(CountInColumn(w, 2, 2, 20, ContrastColour(kBlue)), 0);
    EXPECT_EQ(CountInColumn(w, 2, 2, 20, kBlue), 0);
}

// On an elevation map with its legend in the top-left corner: the labels that
// would lie under the legend move along their lines off it, the label of the
// meridian on the east edge lies whole inside the picture, and the legend stays.
TEST_F(CoordinateGrid, LabelsKeepInsideThePictureAndOffTheLegend)
{
    frmPic* w = MapWindow(600, 400, 30, 36, 44.6f, 48.1f);
    ElevationLegendPosition = 1;
    LegendKind = 0;
    DrawLegend(w);
    w->dib = PictureToDib(*w->Picture1, w->dib, 0, 0, 0, 0);   // the legend is part of the map picture
    KeepWithoutAsking = true;
    PictureBox& box = *w->Picture1;
    const QRect legend = LegendAreaOf(&box).intersected(box.Image.rect());
    ASSERT_FALSE(legend.isEmpty());
    const QImage legendBefore = box.Image.copy(legend);
    DrawCoordinateGrid(w, 1, kBlue, GridOptions::Labels);
    if (qEnvironmentVariableIsSet("OVX_SHOT_DIR"))
        box.Image.save(qEnvironmentVariable("OVX_SHOT_DIR") + "/grid-labels-legend.png");
    EXPECT_EQ(box.Image.copy(legend), legendBefore);
    auto fullBox = [&](int left, int top, int width, int height) {
        int inked = 0;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x)
                inked += Px(w, x, y) != kWhite;
        return inked == width * height;
    };
    // The meridians under the legend: their labels start right below it.
    int moved = 0;
    for (int lon = 31; lon <= 35; ++lon) {
        const QString text = GridLongitudeLabel(lon, GridLabelKind::DegreesMinutes);
        const int tw = int(std::nearbyint(box.TextWidth(text))), th = int(std::nearbyint(box.TextHeight(text)));
        const int xr = int(std::nearbyint(Column(w, float(lon)) + th / 2.0));
        const bool under = xr - th + 1 <= legend.right() && xr >= legend.left();
        const int top = under ? legend.bottom() + 1 : 2;
        EXPECT_TRUE(fullBox(xr - th + 1, top, th, tw)) << lon << (under ? " below the legend" : " at the top");
        moved += under;
    }
    EXPECT_GE(moved, 1) << "the legend covers a meridian's label";
    // The east edge: the label of 36 E ends on the last column.
    const QString east = GridLongitudeLabel(36, GridLabelKind::DegreesMinutes);
    const int ew = int(std::nearbyint(box.TextWidth(east))), eh = int(std::nearbyint(box.TextHeight(east)));
    EXPECT_TRUE(fullBox(600 - eh, 2, eh, ew));
    // The parallel of 48 N runs under the legend: its label starts right of it.
    const int y48 = Row(w, 48);
    ASSERT_LT(y48, legend.bottom());
    const QString lat48 = GridLatitudeLabel(48, GridLabelKind::DegreesMinutes);
    const int lw = int(std::nearbyint(box.TextWidth(lat48))), lh = int(std::nearbyint(box.TextHeight(lat48)));
    EXPECT_TRUE(fullBox(legend.right() + 1, y48 - lh / 2 + 1, lw, lh - 2));
}

TEST_F(CoordinateGrid, LongitudeLabelsAreTurnedAQuarterClockwise)
{
    // A georeferenced picture: the label of the last meridian (31 E) is centred
    // on its crossing with the middle parallel.
    frmPic* w = MapWindow(200, 180, 30, 31, 44.6f, 46.4f);
    w->Pictype = 2;
    DrawCoordinateGrid(w, 1, kBlue, GridOptions::Labels);
    PictureBox& scratch = *w->Picture3;
    const QString text = "031°00Сх";
    const int tw = int(std::nearbyint(scratch.TextWidth(text))), th = int(std::nearbyint(scratch.TextHeight(text)));
    ASSERT_GE(scratch.Width(), tw);
    // The oracle: the scratch box's label turned by QImage.
    const QImage turned = scratch.Image.copy(0, 0, tw, th).transformed(QTransform().rotate(90));
    ASSERT_EQ(turned.size(), QSize(th, tw));
    float x = 0, y = 0;
    LatLonToPixel(FrameOfPicture(w), 31, 45.5f, x, y);
    // On the east edge: the label moves in to end on the last column.
    const int xr = std::min(int(std::nearbyint(x + th / 2.0)), w->Picture1->Width() - 1);
    const int top = int(std::nearbyint(y - tw / 2.0));
    int compared = 0, differ = 0;
    for (int j = 0; j < tw; ++j)
        for (int i = 0; i < th; ++i) {
            const int px = xr - th + 1 + i, py = top + 2 + j;
            ++compared;
            const QRgb want = turned.pixel(i, j) & 0xFFFFFF;
            const QRgb got = w->Picture1->Image.pixel(px, py) & 0xFFFFFF;
            differ += want != got;
        }
    EXPECT_EQ(differ, 0) << "of " << compared;
}

TEST_F(CoordinateGrid, TransparentLabelsHaveNoBoxes)
{
    frmPic* w = MapWindow(200, 180, 30, 32, 44.6f, 46.4f);
    DrawCoordinateGrid(w, 1, kBlue, GridOptions::Labels | GridOptions::TransparentLabels);
    PictureBox& box = *w->Picture1;
    const QString lon31 = "031°00Сх";
    const int tw = int(std::nearbyint(box.TextWidth(lon31))), th = int(std::nearbyint(box.TextHeight(lon31)));
    const int x31 = Column(w, 31);
    const int xr = int(std::nearbyint(x31 + th / 2.0));
    int text = 0, other = 0;
    for (int y = 2; y < tw + 2; ++y)
        for (int x = xr - th + 1; x <= xr; ++x) {
            if (x == x31 || y == Row(w, 46))
                continue;   // the grid lines
            const std::uint32_t p = Px(w, x, y);
            text += p == ContrastColour(kBlue);
            other += p != kWhite && p != ContrastColour(kBlue);
        }
    EXPECT_GT(text, 10);
    EXPECT_EQ(other, 0) << "only the text pixels are copied";
    // The latitude label of 45 without its box.
    const int y45 = Row(w, 45);
    EXPECT_EQ(CountInRow(w, y45 - 3, 2, 20, kBlue), 0) << "the meridian of 30 E is column 0";
}

TEST_F(CoordinateGrid, OtherPicturesAndStops)
{
    for (std::int16_t kind : {0, 3, 4}) {
        frmPic* w = MapWindow(100, 100, 30, 32, 44.6f, 46.4f);
        w->Pictype = kind;
        StatusText = "before";
        DrawCoordinateGrid(w, 1, kBlue, GridOptions::Labels);
        EXPECT_EQ(CountInRow(w, Row(w, 45), 0, 100, kBlue), 0) << kind;
        EXPECT_EQ(StatusText, "before") << kind;
        w->CloseWindow(1);
    }
    EXPECT_TRUE(AskedPrompts().isEmpty());

    // A stop after the first parallel: it stays on screen, nothing more is drawn,
    // no question.
    frmPic* w = MapWindow(200, 180, 30, 32, 44.6f, 46.4f);
    const int y46 = Row(w, 46);
    OperationHooks.ProcessEvents = [&] {
        if (RunLevel != 0 && CountInRow(w, Row(w, 45), 0, 200, kBlue) > 0)
            RunLevel = 0;
    };
    DrawCoordinateGrid(w, 1, kBlue, GridOptions::Labels);
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_GT(CountInRow(w, Row(w, 45), 0, 200, kBlue), 190);
    EXPECT_EQ(CountInRow(w, y46, 0, 200, kBlue), 0);
    EXPECT_EQ(StatusText, "Зупинено користувачем.");
}

}  // namespace
