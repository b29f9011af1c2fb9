// The land-cover picture: the grid path on the current map's own picture, the block
// path from one-degree tiles of known classes otherwise, the legend in each corner,
// stops, and a land-cover grid smaller than the picture.
#include "imagery/landcovermap.h"
#include "imagery/mergedialog.h"
#include "imagery/settings_vars.h"
#include "render/keep.h"

#include "merge_fixture.h"
#include "pixel_compare.h"
#include "picture/openpicture.h"
#include "picture/picturebox.h"
#include "runtime/uitext/uitext.h"
#include "terrain/landcover.h"
#include "terrain/mapmodel.h"
#include "terrain/settings_vars.h"
#include "terrain/tilefiles.h"

#include <QDir>
#include <set>

using namespace testsupport;

namespace {

const QString kQuestion = QStringLiteral("Зберегти Рослинність у зображенні?");

// A class colour (red in the low byte) as 0xRRGGBB.
int32_t Colour(int cls)
{
    const uint32_t c = LandCoverColor(uint8_t(cls));
    return int32_t(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
}

class LandCoverPicture : public MergeTest {
protected:
    void SetUp() override
    {
        MergeTest::SetUp();
        dir = scratchDir();
        CloseTileFile(TileSlotLandCover);
        LandCoverMode = true;
        LcvInternet = 2;   // never download
        LcvInternetPath.clear();
        LcvLocalPath = dir + "/local";
        QDir().mkpath(LcvLocalPath);
        // One-degree tiles of one class each around 45 N, 74 W.
        QDir().mkpath(dir + "/tiles");
        WriteTile(45, -75, 1);
        WriteTile(45, -74, 2);
        WriteTile(44, -75, 3);
        WriteTile(44, -74, 4);
        LandCoverFile = dir + "/tiles/N45W074.lcv";
    }
    void TearDown() override
    {
        OperationHooks.ProcessEvents = nullptr;
        CloseTileFile(TileSlotLandCover);
        LandCoverFile.clear();
        LcvInternet = 1;
        LcvLocalPath.clear();
        LandCoverMode = true;
        ElevationGrid.Redim(1, 1);
        LandCoverGrid.Redim(1, 1);
        MapRecord = {};
        ComputeMapCorners(MapRecord);
        MergeTest::TearDown();
    }
    void WriteTile(int lat, int lon, int cls)
    {
        const QString name = QStringLiteral("/tiles/N%1W%2.lcv").arg(lat).arg(-lon, 3, 10, QLatin1Char('0'));
        ASSERT_TRUE(writeBytes(dir + name, QByteArray(121 * 121, char(cls))));
    }
    // A current map of 60 x 40 cells around 44.6 N, 73.3 W (inside the tile of
    // class 4): classes 5 in the north row, 6 in the south row, 7 elsewhere.
    void MakeMap()
    {
        ElevationGrid.Redim(60, 40);
        MapRecord = {};
        MapRecord.lat = 44.6f;
        MapRecord.lon = -73.3f;
        MapRecord.size = float(0.3 * kEarthRadiusKm * kDegToRad);
        ComputeMapCorners(MapRecord);
        LandCoverGrid.Redim(60, 40);
        LandCoverGrid.Fill(7);
        for (int x = 0; x < 60; ++x) {
            LandCoverGrid(x, 39) = 5;
            LandCoverGrid(x, 0) = 6;
        }
    }
public:
    // The map's own picture (or a variant of it).
    PicDoc* MapPicture(int w = 60, int h = 40, float shift = 0)
    {
        const MapCornersType& m = MapCorners;
        PicDoc* d = GeoPicture(Flat(w, h, qRgb(0, 0, 0)), 1, GeoBox{m.lon1 + shift, m.lon3, m.lat1, m.lat3});
        d->lon2 = m.lon2;
        d->lon4 = m.lon4;
        d->lat2 = m.lat2;
        d->lat4 = m.lat4;
        d->lon1 = m.lon1 + shift;
        return d;
    }

protected:
    QString dir;
};

// The grid path: the picture's top row is the map's north row; nothing read from
// the tiles (they would give class 4).
TEST_F(LandCoverPicture, TheMapsOwnPictureTakesTheGrid)
{
    MakeMap();
    PicDoc* d = MapPicture();
    DrawLandCoverMap(0, d, 0);
    const PixelArray p = Bitmap(d);
    EXPECT_EQ(At(p, 30, 0), Colour(5));
    EXPECT_EQ(At(p, 30, 39), Colour(6));
    EXPECT_EQ(At(p, 30, 20), Colour(7));
    EXPECT_TRUE(Asked(kQuestion));
}

// Everything else takes the blocks: the tile of class 4 fills the picture.
TEST_F(LandCoverPicture, OtherPicturesTakeTheBlocks)
{
    struct Case {
        const char* what;
        std::function<PicDoc*(LandCoverPicture*)> make;
    } cases[] = {
        {"corners slightly moved", [](LandCoverPicture* t) { return t->MapPicture(60, 40, 0.001f); }},
        {"a stereo picture", [](LandCoverPicture* t) { PicDoc* d = t->MapPicture(); d->Source = "Stereo 1"; return d; }},
        {"the world map", [](LandCoverPicture* t) { PicDoc* d = t->MapPicture(); d->Source = PictureWorldMapCaption; return d; }},
        {"two pixels wider", [](LandCoverPicture* t) { return t->MapPicture(62, 40); }},
        {"only classes 0 and 15", [](LandCoverPicture* t) {
             LandCoverGrid.Fill(15);
             LandCoverGrid(3, 3) = 0;
             return t->MapPicture();
         }},
        {"land cover off", [](LandCoverPicture* t) {
             LandCoverMode = false;
             return t->MapPicture();
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        MakeMap();
        LandCoverMode = true;
        PicDoc* d = k.make(this);
        DrawLandCoverMap(0, d, 0);
        EXPECT_EQ(At(Bitmap(d), 30, 0), Colour(4));
        EXPECT_EQ(At(Bitmap(d), 30, 20), Colour(4));
        d->CloseWindow(1);
    }
}

// A half-degree picture over the corner of four tiles reads the north-west,
// north-east, south-west and south-east blocks with a progress total of 4, each
// where it lies. Only the block due next lies on disk (swapped in as the progress
// advances), so a block read out of turn finds no tile and leaves its quarter black.
TEST_F(LandCoverPicture, FourBlocksInOrder)
{
    const QStringList order{"N45W075.lcv", "N45W074.lcv", "N44W075.lcv", "N44W074.lcv"};
    QDir().mkpath(dir + "/stash");
    for (const QString& t : order)
        ASSERT_TRUE(QFile::rename(dir + "/tiles/" + t, dir + "/stash/" + t));
    ASSERT_TRUE(QFile::copy(dir + "/stash/" + order[0], dir + "/tiles/" + order[0]));
    PicDoc* d = GeoPicture(Flat(100, 100, qRgb(0, 0, 0)), 2, GeoBox{-74.25f, -73.75f, 45.25f, 44.75f});
    float total = 0;
    bool started = false;
    int placed = 0;
    OperationHooks.ProcessEvents = [&] {
        if (RunLevel != 10)
            return;
        if (!started) {   // the operation has begun: no block read yet
            started = true;
            ProgressDisplay.Percent = 0;
            return;
        }
        total = OperationProgress.ProgressTotal;
        const int done = ProgressDisplay.Percent / 25;
        if (done > placed && done < 4) {
            QFile::remove(dir + "/tiles/" + order[placed]);
            QFile::copy(dir + "/stash/" + order[done], dir + "/tiles/" + order[done]);
            placed = done;
        }
    };
    DrawLandCoverMap(0, d, 0);
    OperationHooks.ProcessEvents = nullptr;
    EXPECT_EQ(placed, 3);
    EXPECT_EQ(total, 4.0f);
    const PixelArray p = Bitmap(d);
    EXPECT_EQ(At(p, 20, 20), Colour(1));
    EXPECT_EQ(At(p, 80, 20), Colour(2));
    EXPECT_EQ(At(p, 20, 80), Colour(3));
    EXPECT_EQ(At(p, 80, 80), Colour(4));
}

// No land-cover source for the picture (no tile of its place, no land-cover file,
// no map) and no legend: the picture stays as it was and nothing is offered for
// keeping; with a legend, the legend is drawn and offered.
TEST_F(LandCoverPicture, NothingDrawnIsNeverOfferedForKeeping)
{
    LandCoverFile.clear();
    for (const int16_t legend : {int16_t(0), int16_t(3)}) {
        SCOPED_TRACE(legend);
        ClearPrompts();
        PicDoc* d = GeoPicture(Flat(120, 80, qRgb(40, 90, 160)), 2, GeoBox{10.1f, 10.6f, 20.6f, 20.1f});
        const QImage before = d->Picture1->Image.copy();
        DrawLandCoverMap(0, d, legend);
        EXPECT_EQ(Asked(kQuestion), legend != 0);
        EXPECT_EQ(d->Picture1->Image == before, legend == 0);
        d->CloseWindow(1);
    }
}

// Every map source of "Об'єднати" (F7) with nothing to draw on the picture asks
// nothing, leaves the picture as it was and says why in the status line at the
// operation's end; the same source with something to draw asks.
TEST_F(LandCoverPicture, EverySourceWithNothingToDrawAsksNothingAndSaysWhy)
{
    const QString tiles = LandCoverFile;
    struct Case {
        const char* name;
        int16_t source;
        bool something;
        QString what;
        std::function<void()> setUp;
        GeoBox box;
    };
    const GeoBox nowhere{10.1f, 10.6f, 20.6f, 20.1f};
    const GeoBox tileBox{-74.25f, -73.75f, 45.25f, 44.75f};
    const QString empty = dir + "/no pictures";
    QDir().mkpath(empty);
    const QString one = dir + "/one picture";
    QDir().mkpath(one);
    const Case cases[] = {
        {"land cover, no source for the place", MergeSource::LandCover, false, QStringLiteral("Рослинність"),
         [] { LandCoverFile.clear(); }, nowhere},
        {"land cover, its tiles", MergeSource::LandCover, true, QStringLiteral("Рослинність"),
         [tiles] { LandCoverFile = tiles; }, tileBox},
        {"picture files, none in the folder", MergeSource::Files, false, QStringLiteral("об'єднане зображення"),
         [empty] {
             MergeFolder = empty;
             MergeFileFilter = QStringLiteral("*.png");
         },
         tileBox},
        {"picture files, one over the picture", MergeSource::Files, true, QStringLiteral("об'єднане зображення"),
         [this, one, tileBox] {
             folder = one;
             WriteGeoFile("x.png", Flat(50, 50, qRgb(255, 0, 0)), 1, tileBox);
             MergeFolder = one;
             MergeFileFilter = QStringLiteral("*.png");
         },
         tileBox},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        ClearPrompts();
        PicDoc* d = GeoPicture(Flat(100, 100, qRgb(255, 255, 255)), 2, c.box);
        const QImage before = d->Picture1->Image.copy();
        MergeRequest r;
        r.source = c.source;
        r.target = d;
        DispatchMerge(r);
        const QString question = QStringLiteral("Зберегти ") + c.what + QStringLiteral(" у зображенні?");
        EXPECT_EQ(Asked(question), c.something);
        EXPECT_EQ(AskedPrompts().size(), c.something ? 1 : 0);
        if (!c.something) {
            EXPECT_EQ(d->Picture1->Image, before);
            EXPECT_TRUE(StatusText.startsWith(NothingDrawnText(c.what, QString()).section(':', 0, 0)))
                << StatusText.toStdString();
        }
        d->CloseWindow(1);
    }
}

// The legend in each corner: the box of every pixel the legend changed on a white
// picture without land cover (far from every tile), 15 bars of the named classes,
// white text on water, black text on a light bar.
TEST_F(LandCoverPicture, LegendCornersAndRows)
{
    const int w = 400, h = 320;
    struct Case {
        int16_t position;
        bool left, top;   // the corner it must touch (4-pixel margin, 2 on the left and top)
    } cases[] = {{1, true, true}, {2, false, true}, {3, false, false}, {4, true, false}, {5, true, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.position);
        PicDoc* d = GeoPicture(Flat(w, h, qRgb(255, 255, 255)), 2, GeoBox{10.1f, 10.6f, 20.6f, 20.1f});
        DrawLandCoverMap(0, d, k.position);
        const PixelArray p = Screen(d);
        int x0 = w, x1 = -1, y0 = h, y1 = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (At(p, x, y) != 0xFFFFFF) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        ASSERT_GE(x1, 0);
        if (k.left)
            EXPECT_EQ(x0, 2);
        else
            EXPECT_NEAR(x1, w - 4, 1);
        if (k.top)
            EXPECT_EQ(y0, 2);
        else
            EXPECT_NEAR(y1, h - 4, 1);
        // The bars, read down a column just inside the frame.
        std::set<int32_t> bars;
        for (int y = y0; y <= y1; ++y)
            bars.insert(At(p, x0 + 3, y));
        for (int c = 0; c < 15; ++c)
            EXPECT_TRUE(bars.count(Colour(c))) << "class " << c;
        // Text colours: white pixels on water's bar (class 0, first row), black on
        // the light bar of class 9 (tenth row).
        const double th = (y1 - y0 + 1 - 4) / 15.0;
        const auto countIn = [&](int row, int32_t colour) {
            int n = 0;
            for (int y = int(y0 + 2 + row * th + 1); y < int(y0 + 2 + (row + 1) * th - 1); ++y)
                for (int x = x0 + 3; x < x1 - 2; ++x)
                    n += At(p, x, y) == colour;
            return n;
        };
        EXPECT_GT(countIn(0, 0xFFFFFF), 5);
        EXPECT_EQ(countIn(0, 0), 0);
        EXPECT_GT(countIn(9, 0), 5);
        EXPECT_TRUE(Asked(kQuestion));
        d->CloseWindow(1);
    }
    PicDoc* d = GeoPicture(Flat(w, h, qRgb(255, 255, 255)), 2, GeoBox{10.1f, 10.6f, 20.6f, 20.1f});
    DrawLandCoverMap(0, d, 0);
    EXPECT_EQ(Rmse(Screen(d), Flat(w, h, qRgb(255, 255, 255))), 0.0);
}

// A stop in either loop draws nothing, with no legend and no question.
TEST_F(LandCoverPicture, AStopDrawsNothing)
{
    for (bool grid : {true, false}) {
        SCOPED_TRACE(grid);
        ClearPrompts();
        MakeMap();
        PicDoc* d = grid ? MapPicture() : GeoPicture(Flat(100, 100, qRgb(0, 0, 0)), 2, GeoBox{-74.25f, -73.75f, 45.25f, 44.75f});
        OperationHooks.ProcessEvents = [] {
            if (RunLevel == 10 && OperationProgress.ProgressTotal > 0)
                RunLevel = 0;
        };
        DrawLandCoverMap(0, d, 3);
        OperationHooks.ProcessEvents = nullptr;
        const int w = d->Picture1->ScaleWidth(), h = d->Picture1->ScaleHeight();
        EXPECT_EQ(Rmse(Screen(d), Flat(w, h, qRgb(0, 0, 0))), 0.0);
        EXPECT_EQ(Rmse(Bitmap(d), Flat(w, h, qRgb(0, 0, 0))), 0.0);
        EXPECT_TRUE(AskedPrompts().isEmpty());
        d->CloseWindow(1);
    }
}

// Land cover on with a grid smaller than the picture: nothing drawn and nothing
// read outside the grid.
TEST_F(LandCoverPicture, ASmallerGridEndsWithoutDrawing)
{
    MakeMap();
    LandCoverGrid.Redim(30, 20);
    LandCoverGrid.Fill(5);
    PicDoc* d = MapPicture();
    DrawLandCoverMap(0, d, 2);
    EXPECT_EQ(Rmse(Screen(d), Flat(60, 40, qRgb(0, 0, 0))), 0.0);
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_EQ(labels.last(), QStringLiteral("Завершено."));
}

}  // namespace
