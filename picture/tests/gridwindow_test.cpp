// The elevation grid view: its keys, cells, "+" and magnifier buttons, its
// placement and the two ways of closing it.
#include "geo/cursorinfo.h"
#include "picture/picturebox.h"
#include "picture/ui/gridwindow.h"
#include "terrain/mapmodel.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class GridWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterGridWindow();
        if (GridView)
            delete GridView.data();
        GridMagnifierShown = false;
        GridWindowLeft = GridWindowTop = 0;
        // A map of 101 x 51 cells from 30 E to 31 E and 50 N to 50.5 N.
        ElevationGrid.Redim(101, 51);
        MapCorners.lon1 = MapCorners.lon4 = 30;
        MapCorners.lon2 = MapCorners.lon3 = 31;
        MapCorners.lat1 = MapCorners.lat2 = 50.5f;
        MapCorners.lat3 = MapCorners.lat4 = 50;
        MapRecord.lon = 30.5f;
        MapRecord.lat = 50.25f;
        GridWindowHooks.showCursorInfo = [this](float lon, float lat, bool scroll) {
            calls.push_back({lon, lat, scroll});
            // What the read-out stores: the position and its cell.
            CursorPosition.lon = lon;
            CursorPosition.lat = lat;
            CursorPosition.x = int(std::lround((lon - 30) * 100));
            CursorPosition.y = int(std::lround((lat - 50) * 100));
        };
        GridWindowHooks.untickGridItem = [this] { ++unticked; };
        GridWindowHooks.pictureKeys = [this](int key, int shift) { keys.push_back({key, shift}); };
        placeCursor(0, 20);
    }
    void TearDown() override
    {
        if (GridView)
            delete GridView.data();
        GridWindowHooks = {};
        GridMagnifierShown = false;
        GridWindowLeft = GridWindowTop = 0;
    }
    void placeCursor(int x, int y)
    {
        CursorPosition.x = x;
        CursorPosition.y = y;
        CursorPosition.lon = 30 + x / 100.0f;
        CursorPosition.lat = 50 + y / 100.0f;
    }
    frmGrid* open()
    {
        frmGrid* g = CreateGridView();
        g->show();
        return g;
    }
    struct Call {
        float lon, lat;
        bool scroll;
    };
    std::vector<Call> calls;
    std::vector<std::pair<int, int>> keys;
    int unticked = 0;
};

TEST_F(GridWindow, ArrowsAndCellsMoveTheCursorOverTheGrid)
{
    frmGrid* g = open();
    EXPECT_EQ(g->windowTitle(), QStringLiteral("Сітка висот (м)"));
    // Left at column 0 stays in column 0, and the read-out is refreshed.
    QTest::keyClick(g, Qt::Key_Left);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FLOAT_EQ(calls[0].lon, 30);
    EXPECT_FLOAT_EQ(calls[0].lat, 50.2f);
    EXPECT_TRUE(calls[0].scroll);
    EXPECT_EQ(CursorPosition.x, 0);
    // Up: one cell north (y grows).
    QTest::keyClick(g, Qt::Key_Up);
    EXPECT_EQ(CursorPosition.y, 21);
    EXPECT_NEAR(calls.back().lat, 50.21, 1e-5);
    QTest::keyClick(g, Qt::Key_Right);
    EXPECT_EQ(CursorPosition.x, 1);
    QTest::keyClick(g, Qt::Key_Down);
    EXPECT_EQ(CursorPosition.y, 20);
    // The top-left cell: two west (clipped at 0) and two north.
    calls.clear();
    g->Label1_Click(0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FLOAT_EQ(calls[0].lon, 30);
    EXPECT_NEAR(calls[0].lat, 50.22, 1e-5);
    // The bottom-right cell near the north-east corner: clipped there.
    placeCursor(100, 50);
    g->Label1_Click(24);
    EXPECT_FLOAT_EQ(calls.back().lon, 31);
    EXPECT_NEAR(calls.back().lat, 50.48, 1e-5);
    // A click on the cell's label reaches the same handler.
    placeCursor(50, 20);
    QTest::mouseClick(g->Label1[6], Qt::LeftButton);
    EXPECT_NEAR(calls.back().lon, 30.49, 1e-5);
    EXPECT_NEAR(calls.back().lat, 50.21, 1e-5);
    // "+": the map centre.
    QTest::mouseClick(g->Command2, Qt::LeftButton);
    EXPECT_FLOAT_EQ(calls.back().lon, 30.5f);
    EXPECT_FLOAT_EQ(calls.back().lat, 50.25f);
    // Every key goes to the picture windows' keys first.
    QTest::keyClick(g, Qt::Key_3, Qt::ControlModifier);
    QTest::keyClick(g, Qt::Key_PageDown);
    QTest::keyClick(g, Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(keys[keys.size() - 3], std::make_pair(51, 2));
    EXPECT_EQ(keys[keys.size() - 2], std::make_pair(34, 0));
    EXPECT_EQ(keys.back(), std::make_pair(49, 3));
}

TEST_F(GridWindow, MagnifierWidensAndSurvivesClosing)
{
    frmGrid* g = open();
    EXPECT_EQ(g->width(), g->Frame1->x() + g->Frame1->width());
    EXPECT_EQ(g->Command1->text(), QStringLiteral(">"));
    QTest::mouseClick(g->Command1, Qt::LeftButton);
    EXPECT_TRUE(GridMagnifierShown);
    EXPECT_EQ(g->Command1->text(), QStringLiteral("<"));
    EXPECT_EQ(g->width(), g->Picture1->Left + 151 + 2);
    EXPECT_EQ(g->Picture1->Width(), 151);
    ASSERT_FALSE(calls.empty());   // refreshed through the read-out
    EXPECT_FALSE(calls.back().scroll);
    // Closed and opened again: still widened.
    UnloadGridView();
    EXPECT_TRUE(GridView.isNull());
    g = open();
    EXPECT_EQ(g->Command1->text(), QStringLiteral("<"));
    EXPECT_EQ(g->width(), g->WideWidth());
    QTest::mouseClick(g->Command1, Qt::LeftButton);
    EXPECT_FALSE(GridMagnifierShown);
    EXPECT_EQ(g->width(), g->NarrowWidth());
}

TEST_F(GridWindow, PlacementAndClosing)
{
    frmGrid* g = open();
    const QRect s = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(g->x(), int(std::lround(0.97 * s.width() - g->width())));
    EXPECT_EQ(g->y(), int(std::lround(0.95 * s.height() - g->height())));
    // Esc closes it; the grid item stays ticked.
    g->move(120, 80);
    QTest::keyClick(g, Qt::Key_Escape);
    EXPECT_TRUE(GridView.isNull());
    EXPECT_EQ(unticked, 0);
    EXPECT_EQ(GridWindowLeft, 120);
    EXPECT_EQ(GridWindowTop, 80);
    // Reopened where it was; the title bar's close unticks the item.
    g = open();
    EXPECT_EQ(g->pos(), QPoint(120, 80));
    g->CloseWithMode(0);
    EXPECT_EQ(unticked, 1);
}

}  // namespace
