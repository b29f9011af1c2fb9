// Finding the map picture of the current map before an operation takes colours or
// positions from it.
#include "render_fixture.h"

#include "platform/promptsink.h"
#include "render/sourcepicture.h"
#include "runtime/commandindex.h"

namespace {

class SourcePictureTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        ClearPrompts();
        ElevationGrid.Redim(201, 101);
        MapRecord.lon = -73.5f;
        MapRecord.lat = 45.5f;
        MapRecord.size = 10;
        ComputeMapCorners(MapRecord);
        MapFileName = "Relief.map";
        SourcePicture = nullptr;
    }
    void TearDown() override
    {
        CommandSurface.activeChild = nullptr;
        ClearPrompts();
        RenderTest::TearDown();
        ElevationGrid.Redim(1, 1);
        MapFileName.clear();
    }
    frmPic* MapPicture()
    {
        frmPic* w = MapWindow(201, 101, MapCorners.lon1, MapCorners.lon3, MapCorners.lat3, MapCorners.lat1);
        w->Source = MapFileName;
        return w;
    }
};

TEST_F(SourcePictureTest, TheActiveStereoPictureIsSkippedForTheMapPictureItWasMadeFrom)
{
    MapWindow(50, 50, 0, 1, 0, 1);
    frmPic* map = MapPicture();
    frmPic* stereo = MapPicture();
    stereo->Source = "Stereo - Стереоскопічний вигляд (червоний і синій)";
    CommandSurface.activeChild = [stereo]() -> QObject* { return stereo; };
    EXPECT_TRUE(EnsureSourcePicture());
    EXPECT_EQ(SourcePicture.data(), static_cast<PicDoc*>(map));
    // The active map picture is taken first.
    frmPic* second = MapPicture();
    CommandSurface.activeChild = [second]() -> QObject* { return second; };
    EXPECT_TRUE(EnsureSourcePicture());
    EXPECT_EQ(SourcePicture.data(), static_cast<PicDoc*>(second));
    EXPECT_TRUE(AskedPrompts().isEmpty());
}

TEST_F(SourcePictureTest, WithoutAMapPictureTheUserIsAsked)
{
    frmPic* off = MapPicture();
    off->lon1 += 0.0002f;   // corners off
    frmPic* world = MapPicture();
    world->Source = "Карта світу";
    QueuePromptButton(MsgAnswer::No);
    const int before = int(PictureWindows().size());
    EXPECT_FALSE(EnsureSourcePicture());
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].text, "Не знайдено дійсного джерела 2D зображення\r\nМалювати один?");
    EXPECT_EQ(AskedPrompts()[0].style, 36);
    EXPECT_EQ(SourcePicture.data(), nullptr);
    EXPECT_EQ(int(PictureWindows().size()), before);
}

// Yes, but the map cannot be drawn (a grid beyond the engine's 16-bit counts):
// the new picture made for it goes again, and nothing is taken as the source.
TEST_F(SourcePictureTest, AMapThatCannotBeDrawnLeavesNoEmptyPicture)
{
    ElevationGrid.Redim(40000, 3);
    ComputeMapCorners(MapRecord);
    QueuePromptButton(MsgAnswer::Yes);
    EXPECT_FALSE(EnsureSourcePicture());
    EXPECT_EQ(AskedPrompts().size(), 1);
    EXPECT_TRUE(PictureWindows().isEmpty());
    EXPECT_EQ(SourcePicture.data(), nullptr);
}

}  // namespace
