// putWaypoint: the row made from the cursor position for line and label files,
// and where it goes into the object editor's row list.
#include "geo/cursorinfo.h"
#include "picture/waypoint.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QStringList>
#include <set>

namespace {

// An object editor with a plain row list.
class FakeEditor : public WaypointEditor {
public:
    // By the cases below, 0 is a normal window, 1 a minimized one and 2 a maximized one.
    int WindowState() const override { return state; }
    int ListCount() const override { return int(rows.size()); }
    QString List(int i) const override { return rows.at(i); }
    void SetList(int i, const QString& t) override { rows[i] = t; }
    // AddItem and SetList are the only calls here that change rows, so a row placed in the middle
    // shows up as a longer list with the later rows rewritten.
    void AddItem(const QString& t) override { rows << t; }
    bool Selected(int i) const override { return selected.count(i) > 0; }
    // Selection is kept by index and does not move with the rows, and several rows can be selected
    // at once. The code under test has to clear the old index itself.
    void SetSelected(int i, bool on) override
    {
        if (on)
            selected.insert(i);
        else
            selected.erase(i);
    }
    // Only records the index and leaves the selection alone, so the tests can check the two
    // separately.
    void SetListIndex(int i) override { current = i; }
    bool wsns() const override { return newSegment; }
    void set_wsns(bool on) override { newSegment = on; }
    bool Metric() const override { return metric; }
    int ObjectKind() const override { return kind; }

    QStringList rows;
    std::set<int> selected;
    int state = 0;
    int current = -1;
    bool newSegment = false;
    bool metric = false;
    // 0 is a line file with six header rows, 1 a label file with one.
    int kind = 0;
};

// A line file: six header rows and three points.
FakeEditor LineFile()
{
    FakeEditor e;
    e.rows = {"OziExplorer Track Point File Version 2.1", "WGS 84", "Altitude is in Feet", "Reserved 3",
              "0,2,255,Track,0,0,2,8421376", "3", "45.00000,-73.00000,1,100", "45.10000,-73.10000,0,110",
              "45.20000,-73.20000,0,120"};
    return e;
}

// Longitude comes first here, while the row text puts latitude first.
const WaypointInput kPoint{-73.6f, 45.5f, 100};

TEST(Waypoint, LineRowCarriesTheSegmentAndTheElevationInTheEditorsUnit)
{
    FakeEditor e = LineFile();
    // A one-time flag: the first row made carries 1 and clears it, so the second row carries 0.
    e.newSegment = true;
    EXPECT_EQ(WaypointRow(e, kPoint), "45.50000,-73.60000,1,328");   // 100 m = 328.08 ft
    EXPECT_FALSE(e.newSegment) << "used once";
    EXPECT_EQ(WaypointRow(e, kPoint), "45.50000,-73.60000,0,328");
    e.metric = true;
    EXPECT_EQ(WaypointRow(e, kPoint), "45.50000,-73.60000,0,100");
    // Halves go to the even number.
    EXPECT_EQ(WaypointRow(e, {0, 0, 100.5f}), "0.00000,0.00000,0,100");
    // 101.5 goes up to 102 where 100.5 went down to 100, and -3.5 goes to -4, which rounding
    // halves upwards would make -3.
    EXPECT_EQ(WaypointRow(e, {0, 0, 101.5f}), "0.00000,0.00000,0,102");
    EXPECT_EQ(WaypointRow(e, {0, 0, -3.5f}), "0.00000,0.00000,0,-4");
}

TEST(Waypoint, CoordinatesUseAPointWhateverTheLocale)
{
    const QLocale before;
    // Ukrainian writes decimals with a comma, which would split a coordinate into two fields of
    // the row.
    QLocale::setDefault(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
    FakeEditor e = LineFile();
    e.metric = true;
    EXPECT_EQ(WaypointRow(e, kPoint), "45.50000,-73.60000,0,100");
    // Reached even when the check above fails, since EXPECT does not leave the test.
    QLocale::setDefault(before);
}

TEST(Waypoint, LabelRows)
{
    FakeEditor e;
    e.kind = 1;
    // With no label row to copy from, the new row gets FF, an empty text, 0 and -1.
    e.rows = {"Orvanta Labels"};
    EXPECT_EQ(WaypointRow(e, kPoint), "FF,45.50000,-73.60000,,0,-1");
    // The text holds a comma of its own. Everything but the two coordinates is carried over, so
    // the row must not be cut apart at each comma.
    e.rows << "FF00,46.00000,-74.00000,Hill, north,2,-1";
    EXPECT_EQ(WaypointRow(e, kPoint), "FF00,45.50000,-73.60000,Hill, north,2,-1");
}

TEST(Waypoint, TheRowGoesAfterTheSelectedRowOrAtTheEnd)
{
    struct Case {
        const char* name;
        std::set<int> selected;
        int state;
        // Rows 0..5 are the header and 6..8 the points. Selecting 7 puts the new row at 8 and
        // moves the old row 8 to 9; a selected header row gives 6, and no selection gives 9, the
        // end.
        int newIndex;   // -1: nothing changes
    };
    const Case cases[] = {
        {"second point selected", {7}, 0, 8},
        // The header stays: the point goes to the first data row.
        {"first header row selected", {0}, 0, 6},
        {"a middle header row selected", {3}, 0, 6},
        {"last header row selected", {5}, 0, 6},
        {"last row selected", {8}, 0, 9},
        {"none selected", {}, 0, 9},
        {"maximized editor", {}, 2, 9},
        {"two rows selected", {6, 7}, 0, -1},
        {"editor minimized", {7}, 1, -1},
    };
    for (const Case& c : cases) {
        FakeEditor e = LineFile();
        e.metric = true;
        e.selected = c.selected;
        e.state = c.state;
        const QStringList before = e.rows;
        PutWaypoint(e, kPoint);
        if (c.newIndex < 0) {
            EXPECT_EQ(e.rows, before) << c.name;
            // A refused call must leave the selection alone as well as the rows.
            EXPECT_EQ(e.selected, c.selected) << c.name;
            continue;
        }
        QStringList want = before;
        want.insert(c.newIndex, "45.50000,-73.60000,0,100");
        EXPECT_EQ(e.rows, want) << c.name;
        EXPECT_EQ(e.selected, std::set<int>({c.newIndex})) << c.name;
        // The list index is checked only when the row was added at the end.
        if (c.newIndex == want.size() - 1)
            EXPECT_EQ(e.current, c.newIndex) << c.name;
    }
}

TEST(Waypoint, SelectedHeaderRowOfAnEmptyObjectAppendsTheFirstPoint)
{
    FakeEditor track = LineFile();
    // Keeps just the header, so the first data index, 6, is also the end of the list.
    track.rows = track.rows.mid(0, 6);
    track.metric = true;
    track.selected = {2};
    PutWaypoint(track, kPoint);
    // ASSERT, because rows[6] is read below and must exist.
    ASSERT_EQ(track.rows.size(), 7);
    EXPECT_EQ(track.rows[2], "Altitude is in Feet");
    EXPECT_EQ(track.rows[6], "45.50000,-73.60000,0,100");
    EXPECT_EQ(track.selected, std::set<int>({6}));
    EXPECT_EQ(track.current, 6);

    FakeEditor labels;
    labels.kind = 1;
    labels.rows = {"Orvanta Labels", "FF,1.00000,2.00000,a,0,-1"};
    labels.selected = {0};
    PutWaypoint(labels, kPoint);
    // The label header is one row, so the new label goes to index 1 and pushes the old one down.
    EXPECT_EQ(labels.rows, QStringList({"Orvanta Labels", "FF,45.50000,-73.60000,a,0,-1", "FF,1.00000,2.00000,a,0,-1"}));
    EXPECT_EQ(labels.selected, std::set<int>({1}));
}

TEST(Waypoint, PutWaypointTakesTheCursorPositionIntoTheBoundEditor)
{
    FakeEditor e = LineFile();
    CursorPosition = {};
    CursorPosition.lon = -73.6f;
    CursorPosition.lat = 45.5f;
    CursorPosition.elevation = 100;
    putWaypoint();   // no editor: nothing
    // The hook holds a reference to the local editor, so it is cleared right after the call,
    // before e goes away.
    WaypointEditorHook = [&e]() -> WaypointEditor* { return &e; };
    putWaypoint();
    WaypointEditorHook = nullptr;
    // Nothing is selected, so the row lands at the end, and metric is off, so 100 m is written as
    // 328 ft.
    EXPECT_EQ(e.rows.last(), "45.50000,-73.60000,0,328");
    CursorPosition = {};
}

}  // namespace
