// Drawing the UTM grid over picture windows, offscreen with scripted answers.
#include "geo/gridref.h"
#include "geo/ui/utmgriddraw.h"
#include "geo/utmgrid.h"
#include "picture/bitmaps.h"
#include "picture/openpicture.h"
#include "picture/ui/picwindow.h"
#include "platform/promptsink.h"
#include "render/keep.h"
#include "render/overlay_support.h"
#include "runtime/operation.h"
#include "runtime/uitext/uitext.h"

#include <gtest/gtest.h>

namespace {

// Colours are written as 0xBBGGRR, so 0x0000FF further down is red.
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;

// The tests share process-wide state: open picture windows, recorded prompts, RunLevel, the event
// hook and the selected grid. SetUp and TearDown both reset it, since a leftover hook or window
// would change the next test's result.
class UtmGridDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitLanguage();
        SelectCoordinateGrid("UTM");
        for (PicDoc* w : PictureWindows())
            delete w;
        ClearPrompts();
        KeepChoice = 0;
        KeepWithoutAsking = false;
        RunLevel = 0;
        OperationHooks.ProcessEvents = nullptr;
    }
    void TearDown() override
    {
        for (PicDoc* w : PictureWindows())
            delete w;
        ClearPrompts();
        RunLevel = 0;
        OperationHooks.ProcessEvents = nullptr;
        SelectCoordinateGrid("QRA");
    }
    // Opens a blank picture whose corners run clockwise from the north-west: 1 and 2 share the
    // north latitude, 3 and 4 the south. TearDown deletes the window through PictureWindows().
    frmPic* Picture(float west, float east, float south, float north, int16_t kind = 1, int w = 400, int h = 300)
    {
        frmPic* win = WindowOf(OpenPicture("", 2, false));
        EXPECT_NE(win, nullptr);
        win->Pictype = kind;
        win->lon1 = win->lon4 = west;
        win->lon2 = win->lon3 = east;
        win->lat1 = win->lat2 = north;
        win->lat3 = win->lat4 = south;
        win->dib = NewWhiteDib(w, h);
        win->PicCls();
        SourcePicture = win;
        return win;
    }
    // Counts pixels of any colour but white, so 0 means that nothing was drawn on the blank
    // picture.
    static int Inked(frmPic* w)
    {
        int n = 0;
        const int W = int(w->Picture1->ScaleWidth()), H = int(w->Picture1->ScaleHeight());
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                n += w->Picture1->Point(x, y) != kWhite;
        return n;
    }
    // Gives each prompt as "style|text", so one comparison covers both the icon style and the
    // wording; prompts other than messages give their title.
    static QStringList Messages()
    {
        QStringList out;
        for (const PromptRequest& r : AskedPrompts())
            out << QString("%1|%2").arg(r.style).arg(r.kind == PromptKind::Message ? r.text : r.title);
        return out;
    }
};

TEST_F(UtmGridDrawTest, SpacingAgainstPictureSize)
{
    // 0.8 degrees wide, under the 2 x 0 + 1 = 1 degree allowed for choice 0, and wholly in zone
    // 18, so no zone message precedes the report.
    frmPic* small = Picture(-73.9f, -73.1f, 45.2f, 45.8f);
    StatusText.clear();
    DrawUtmGrid(small, 0, kBlack, 0);
    EXPECT_GT(Inked(small), 1000);
    EXPECT_EQ(StatusText, "Завершено.");
    const QStringList asked = Messages();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0], "0|" + PlanUtmGrid(FrameOfPicture(small), 0, 0).report);
    EXPECT_TRUE(asked[0].contains("Сітка UTM\r\nПівнічний азимут = "));
    EXPECT_EQ(asked[1], QString("0|") + KeepQuestion("Сітка UTM"));
    EXPECT_EQ(RunLevel, 0);

    // 1.2 degrees wide: over the 1 degree allowed at 100 m but under the 2 x 1 + 1 = 3 degrees at
    // 1000 m, so the same window is first refused and then drawn.
    frmPic* wide = Picture(-74.1f, -72.9f, 45.2f, 45.8f);
    ClearPrompts();
    StatusText.clear();
    DrawUtmGrid(wide, 0, kBlack, 0);
    EXPECT_EQ(Inked(wide), 0);
    EXPECT_EQ(Messages(), QStringList({"48|Занадто велика область, щоб Малювати сітку"}));
    EXPECT_FALSE(StatusText.isEmpty()) << "the operation ends on every way out";
    ClearPrompts();
    DrawUtmGrid(wide, 1, kBlack, 0);
    EXPECT_GT(Inked(wide), 500);
    EXPECT_EQ(Messages().size(), 2);
}

TEST_F(UtmGridDrawTest, TwoZonesAndColour)
{
    // The zone boundary at 72 W lies inside: -72.5 gives floor(107.5 / 6) + 1 = 18 and -71.7 gives
    // 19, while the centre, -72.1, is still in 18.
    frmPic* w = Picture(-72.5f, -71.7f, 45.2f, 45.8f);
    DrawUtmGrid(w, 1, 0x0000FF, 0);
    const QStringList asked = Messages();
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[0], "48|Сітка поширюється на сусідню зону");
    EXPECT_TRUE(asked[1].startsWith("0|Сітка UTM"));
    // Lines in the given colour over the whole picture, both halves.
    int left = 0, right = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            if (w->Picture1->Point(x, y) == 0x0000FF)
                (x < 200 ? left : right)++;
    EXPECT_GT(left, 100);
    EXPECT_GT(right, 100);
    // The drawn lines are those of the plan, in the centre's zone.
    const UtmGridPlan plan = PlanUtmGrid(FrameOfPicture(w), 1, 0);
    EXPECT_EQ(plan.zone, 18);
    for (const UtmGridSegment& s : plan.Segments()) {
        const double mx = (s.x1 + s.x2) / 2, my = (s.y1 + s.y2) / 2;
        // Middles close to the edge are skipped, so the one-pixel search around them stays inside
        // the 400 x 300 picture.
        if (mx > 2 && mx < 397 && my > 2 && my < 297) {
            // Some pixel next to the segment's middle is inked.
            bool hit = false;
            for (int dy = -1; dy <= 1 && !hit; ++dy)
                for (int dx = -1; dx <= 1 && !hit; ++dx)
                    hit = w->Picture1->Point(std::lrint(mx) + dx, std::lrint(my) + dy) == 0x0000FF;
            EXPECT_TRUE(hit) << mx << "," << my;
        }
    }
}

TEST_F(UtmGridDrawTest, PicturesWithoutCornersAreLeftAlone)
{
    // Kinds 3 and 4 are turned away by the first check in DrawUtmGrid; kind 0 passes it and is
    // stopped by the plan, which stays unusable.
    for (int16_t kind : {0, 3, 4}) {
        frmPic* w = Picture(-73.9f, -73.1f, 45.2f, 45.8f, kind);
        ClearPrompts();
        StatusText.clear();
        DrawUtmGrid(w, 0, kBlack, 0);
        EXPECT_EQ(Inked(w), 0) << kind;
        EXPECT_TRUE(AskedPrompts().isEmpty()) << kind;
        EXPECT_FALSE(StatusText.isEmpty()) << kind;
    }
    StatusText.clear();
    DrawUtmGrid(nullptr, 0, kBlack, 0);
    EXPECT_FALSE(StatusText.isEmpty());
}

TEST_F(UtmGridDrawTest, StopKeepsTheLinesSoFar)
{
    frmPic* full = Picture(-73.9f, -73.1f, 45.2f, 45.8f);
    DrawUtmGrid(full, 0, kBlack, 0);
    // The ink of an undisturbed run over the same corners, against which the stopped run is
    // measured.
    const int all = Inked(full);
    ClearPrompts();

    frmPic* w = Picture(-73.9f, -73.1f, 45.2f, 45.8f);
    // Stop once some lines are on the picture.
    OperationHooks.ProcessEvents = [w] {
        // Called between lines; clearing RunLevel makes the drawing loop leave after the line just
        // drawn.
        if (RunLevel != 0 && Inked(w) > 3000)
            RunLevel = 0;
    };
    DrawUtmGrid(w, 0, kBlack, 0);
    const int drawn = Inked(w);
    // The two bounds together show that the loop left early and that the lines already drawn were
    // not wiped.
    EXPECT_GT(drawn, 3000);
    EXPECT_LT(drawn, all / 2);
    EXPECT_TRUE(AskedPrompts().isEmpty()) << "neither report nor keep question";
    EXPECT_EQ(StatusText, "Зупинено користувачем.");
    EXPECT_EQ(RunLevel, 0);
}

}  // namespace
