// Keeping a drawing: the choices of the keep question and their effects.
#include "picture/openpicture.h"
#include "picture/ui/picwindow.h"
#include "platform/promptsink.h"
#include "render/keep.h"
#include "runtime/operation.h"

#include <gtest/gtest.h>

namespace {

// Pixel values hold red in the lowest byte, so 0x0000FF is red and not blue.
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kWhite = 0xFFFFFF;

// Each test starts with one picture window: a white 50 x 40 bitmap and a red line that is on
// screen only. Whether that line survives a repaint from the bitmap tells a kept drawing from one
// that was not.
class KeepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (PicDoc* w : PictureWindows())
            delete w;
        ClearPrompts();
        KeepChoice = 0;
        KeepWithoutAsking = false;
        // Any value but 0 counts as a running operation; at 0 CommitOverlay keeps nothing. The
        // tests look for this 5 again afterwards to see that keeping does not end the operation.
        RunLevel = 5;
        win = WindowOf(OpenPicture("", 2, false));
        ASSERT_NE(win, nullptr);
        win->Pictype = 2;
        win->lon1 = 30, win->lat1 = 51, win->lon3 = 31, win->lat3 = 50;
        win->dib = NewWhiteDib(50, 40);
        // PicCls repaints the window from its bitmap and wipes whatever was only drawn on it, so
        // it has to come after the bitmap is set and before the line is drawn.
        win->PicCls();
        // The line runs along y = 5 from x = 0 to 20, so it covers (3, 5), the point the tests
        // probe.
        win->Picture1->Line(0, 5, 20, 5, kRed);  // the drawing
        SourcePicture = win;
    }
    void TearDown() override
    {
        for (PicDoc* w : PictureWindows())
            delete w;
        ClearPrompts();
        RunLevel = 0;
        KeepChoice = 0;
    }
    // Queues the reply before the question comes up, so call it ahead of CommitOverlay. Options: 0
    // keeps in this picture, 1 makes a new picture, 2 leaves the drawing temporary, 3 discards it.
    static void answer(int option)
    {
        PromptAnswer a;
        a.accepted = true;
        a.value = option;
        QueuePromptAnswer(a);
    }
    // Whether the window's bitmap holds the drawing.
    bool bitmapHasDrawing(frmPic* w)
    {
        // This wipes a drawing that is only on screen, so read the screen with Point before
        // calling the helper, and draw again afterwards if the next step needs a drawing.
        w->PicCls();
        return w->Picture1->Point(3, 5) == kRed;
    }
    frmPic* win = nullptr;
};

TEST_F(KeepTest, KeepWithoutAskingStoresInThePictureOnce)
{
    KeepWithoutAsking = true;
    EXPECT_TRUE(CommitOverlay(win->Picture1, "кільця"));
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_TRUE(win->PicIsNew);
    EXPECT_FALSE(KeepWithoutAsking);
    EXPECT_EQ(RunLevel, 5);
    EXPECT_TRUE(bitmapHasDrawing(win));

    CommitOverlay(win->Picture1, "кільця");
    EXPECT_TRUE(AskedPrompts().isEmpty()) << "the drawing is the picture now: nothing new to keep";
    // A row not yet in the bitmap gives the next call something new to ask about.
    win->Picture1->Line(0, 9, 20, 9, kRed);
    CommitOverlay(win->Picture1, "кільця");
    ASSERT_EQ(AskedPrompts().size(), 1) << "the next call asks";
    EXPECT_EQ(AskedPrompts()[0].title, "Зберегти кільця у зображенні?");
}

TEST_F(KeepTest, PreselectionAfterEachChoice)
{
    struct Case {
        qint16 before;
        int preselected;
    };
    // Only a remembered 3 (discard) is replaced, by 0; the other values, even the unknown 9, are
    // preselected unchanged.
    const Case cases[] = {{3, 0}, {1, 1}, {2, 2}, {0, 0}, {9, 9}};
    for (const Case& c : cases) {
        ClearPrompts();
        KeepChoice = c.before;
        // Choice 2 leaves the line on screen and out of the bitmap, so the next round still has a
        // drawing to ask about. After 0 or 3 it would not.
        answer(2);
        CommitOverlay(win->Picture1, "сітка");
        ASSERT_EQ(AskedPrompts().size(), 1);
        EXPECT_EQ(AskedPrompts()[0].value.toInt(), c.preselected) << c.before;
        EXPECT_EQ(KeepChoice, 2);
    }
}

TEST_F(KeepTest, ResultsAndEffectsOfTheChoices)
{
    // 3: not kept, the drawing disappears.
    answer(3);
    EXPECT_FALSE(CommitOverlay(win->Picture1, "objects"));
    EXPECT_EQ(win->Picture1->Point(3, 5), kWhite);
    EXPECT_FALSE(bitmapHasDrawing(win));

    // 2: kept as temporary: still on screen, not in the bitmap.
    win->Picture1->Line(0, 5, 20, 5, kRed);
    answer(2);
    // False although the line stays visible: the result is true only when the drawing went into
    // this picture's bitmap.
    EXPECT_FALSE(CommitOverlay(win->Picture1, "objects"));
    EXPECT_EQ(win->Picture1->Point(3, 5), kRed);
    EXPECT_FALSE(bitmapHasDrawing(win));

    // 0: kept in this picture.
    win->Picture1->Line(0, 5, 20, 5, kRed);
    answer(0);
    EXPECT_TRUE(CommitOverlay(win->Picture1, "objects"));
    EXPECT_TRUE(bitmapHasDrawing(win));
    EXPECT_EQ(RunLevel, 5);

    // An unknown remembered choice with nobody answering discards.
    KeepChoice = 9;
    // Row 20, because the line at y = 5 is already in the bitmap and drawing it again would change
    // nothing.
    win->Picture1->Line(0, 20, 20, 20, kRed);
    EXPECT_FALSE(CommitOverlay(win->Picture1, "objects"));
    EXPECT_EQ(win->Picture1->Point(3, 20), kWhite);
}

TEST_F(KeepTest, KeepAsNewPictureCopiesPictureDrawingAndSignalLayer)
{
    for (bool withLayer : {false, true}) {
        // Each round needs a fresh window, so the fixture's steps are called by hand; this also
        // deletes the window made before the test body.
        SetUp();
        if (withLayer)
            win->DimSig(2, 2, 4);
        answer(1);
        EXPECT_FALSE(CommitOverlay(win->Picture1, "кільця"));
        // Choice 1 moves SourcePicture to the new window, while win still points to the one drawn
        // on.
        frmPic* made = WindowOf(SourcePicture);
        ASSERT_NE(made, nullptr);
        ASSERT_NE(made, win);
        EXPECT_EQ(PictureWindows().size(), 2);
        EXPECT_EQ(made->Pictype, 2);
        EXPECT_FLOAT_EQ(made->lon3, 31);
        EXPECT_FLOAT_EQ(made->lat1, 51);
        EXPECT_EQ(DibWidth(made->dib), 50);
        EXPECT_TRUE(made->PicIsNew);
        EXPECT_TRUE(bitmapHasDrawing(made)) << "picture plus drawing";
        EXPECT_EQ(win->Picture1->Point(3, 5), kWhite) << "the window drawn on is as before";
        EXPECT_FALSE(bitmapHasDrawing(win));
        SignalGrid grid;
        EXPECT_EQ(made->GetSig(grid), withLayer);
        // The cell step is the third argument of DimSig, here 4; without a layer it reads 0.
        EXPECT_EQ(made->Signal().info.CellStep, withLayer ? 4 : 0);
        EXPECT_EQ(RunLevel, 5);
        TearDown();
    }
}

TEST_F(KeepTest, NoRunningOperationChangesNothing)
{
    RunLevel = 0;
    KeepWithoutAsking = true;
    EXPECT_FALSE(CommitOverlay(win->Picture1, "кільця"));
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_FALSE(KeepWithoutAsking);
    // Checked before bitmapHasDrawing, whose repaint would remove the line.
    EXPECT_EQ(win->Picture1->Point(3, 5), kRed);
    EXPECT_FALSE(bitmapHasDrawing(win));
    EXPECT_FALSE(win->PicIsNew);
    EXPECT_EQ(RunLevel, 0);
    // With an operation running again, the null picture box alone accounts for the refusal.
    RunLevel = 1;
    KeepWithoutAsking = true;
    EXPECT_FALSE(CommitOverlay(nullptr, "кільця")) << "no picture box: nothing to keep";
}

}  // namespace

namespace {

// A drawing that left the picture as it was (nothing in view, no source, an empty
// file) asks nothing, keeps nothing and says why when the operation ends, also
// when asked to keep without asking (the one-shot request is dropped); the same
// picture with one pixel drawn is asked about.
TEST_F(KeepTest, APictureLeftAsItWasIsNeverOfferedForKeeping)
{
    struct Case {
        const char* what;
        bool drawn;
        bool withoutAsking;
    } cases[] = {
        {"nothing drawn", false, false},
        {"nothing drawn, keep without asking", false, true},
        {"one pixel drawn", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearPrompts();
        RunLevel = 0;
        // Starts as true so that the false expected below must come from CommitOverlay.
        bool kept = true;
        {
            // The scope has to close before StatusText is checked, since the closing text is set
            // when the operation ends.
            OperationScope op(OperationCode::DrawMap);
            // Removes the line drawn in SetUp; otherwise the "nothing drawn" cases would have a
            // drawing to keep.
            win->PicCls();
            if (c.drawn)
                win->Picture1->PSet(10, 10, kRed);
            KeepWithoutAsking = c.withoutAsking;
            answer(2);
            kept = CommitOverlay(win->Picture1, QStringLiteral("кільця"), QStringLiteral("жодного центру"));
            EXPECT_EQ(RunLevel, int(OperationCode::DrawMap));
        }
        EXPECT_FALSE(KeepWithoutAsking);
        EXPECT_FALSE(kept);   // left as a temporary drawing, or nothing to keep
        EXPECT_EQ(AskedPrompts().size(), c.drawn ? 1 : 0);
        if (c.drawn) {
            EXPECT_EQ(StatusText, QStringLiteral("Завершено."));
        } else {
            EXPECT_FALSE(win->PicIsNew);
            EXPECT_EQ(StatusText, NothingDrawnText(QStringLiteral("кільця"), QStringLiteral("жодного центру")));
            EXPECT_TRUE(StatusText.contains(QStringLiteral("жодного центру")));
        }
        ClearPrompts();
    }
    // The note is the end of that operation only.
    {
        OperationScope op(OperationCode::DrawMap);
    }
    EXPECT_EQ(StatusText, QStringLiteral("Завершено."));
}

}  // namespace
