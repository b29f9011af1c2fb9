// The keys of a picture window: the key codes of the toolkit's keys, the window
// switching table, the key table (Enter, Esc, arrows) and the operation and stereo
// keys, on pictures without windows whose focus and state calls are recorded.
#include "geo/cursorinfo.h"
#include "picture/keys.h"
#include "picture/picdoc.h"
#include "picture/waypoint.h"
#include "runtime/operation.h"
#include "terrain/mapmodel.h"

#include <gtest/gtest.h>

#include <QList>
#include <memory>
#include <vector>

namespace {

struct FakePicture : PicDoc {
    FakePicture() { InitSurfaces(nullptr); }
    void FocusWindow() override { ++focused; }
    void SetWindowState(int s) override { state = s; }
    int focused = 0;
    int state = -1;
};

struct CursorCall {
    float lon, lat;
    bool scroll;
};
struct StereoCall {
    PicDoc* window;
    float x, y, step;
    bool relative;
};

class PictureKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (PicDoc* d : PictureWindows())
            delete d;
        LastPictureNumber = 0;
        RunLevel = 0;
        PauseFlag = false;
        SlowMode = false;
        PictureKeyServices = {};
        PictureKeyServices.showCursorInfo = [this](float lon, float lat, bool scroll) {
            cursor.push_back({lon, lat, scroll});
        };
        PictureKeyServices.showStereoCursor = [this](PicDoc* w, float x, float y, float step, bool rel) {
            stereo.push_back({w, x, y, step, rel});
        };
        PictureKeyServices.lastWindowState = [] { return 2; };
        OperationHooks.ProcessEvents = [] {};
    }
    void TearDown() override
    {
        pictures.clear();
        PictureKeyServices = {};
        WaypointEditorHook = nullptr;
        OperationHooks.ProcessEvents = nullptr;
        RunLevel = 0;
        PauseFlag = false;
        SlowMode = false;
        LastPictureNumber = 0;
    }
    FakePicture* Open()
    {
        pictures.push_back(std::make_unique<FakePicture>());
        return pictures.back().get();
    }
    // A 201 x 101 map picture with the cross at (x, y).
    FakePicture* MapPicture(double x, double y)
    {
        FakePicture* p = Open();
        p->Picture1->Resize(201, 101);
        p->Pictype = 1;
        p->lon1 = p->lon4 = -74;
        p->lon2 = p->lon3 = -73;
        p->lat1 = p->lat2 = 46;
        p->lat3 = p->lat4 = 45.5f;
        p->Line1.X1 = p->Line1.X2 = x;
        p->Line2.Y1 = p->Line2.Y2 = y;
        return p;
    }
    std::vector<std::unique_ptr<FakePicture>> pictures;
    std::vector<CursorCall> cursor;
    std::vector<StereoCall> stereo;
};

TEST(PictureKeyCodes, KeysGiveTheirCodesNotTheirCharacters)
{
    struct Case {
        int key;
        bool keypad;
        int code;
    };
    const Case cases[] = {
        {Qt::Key_Return, false, 13}, {Qt::Key_Enter, true, 13},     {Qt::Key_Escape, false, 27},
        {Qt::Key_Space, false, 32},  {Qt::Key_PageUp, false, 33},   {Qt::Key_PageDown, false, 34},
        {Qt::Key_Left, false, 37},   {Qt::Key_Up, false, 38},       {Qt::Key_Right, false, 39},
        {Qt::Key_Down, false, 40},   {Qt::Key_Left, true, 37},      {Qt::Key_0, false, 48},
        {Qt::Key_9, false, 57},      {Qt::Key_A, false, 65},        {Qt::Key_S, false, 83},
        {Qt::Key_Z, false, 90},      {Qt::Key_F1, false, 112},      {Qt::Key_F4, false, 115},
        {Qt::Key_F12, false, 123},   {Qt::Key_Plus, true, 107},     {Qt::Key_Minus, true, 109},
        {Qt::Key_Plus, false, 187},  {Qt::Key_Equal, false, 187},   {Qt::Key_Minus, false, 189},
        {Qt::Key_Underscore, false, 189},
        // The digit row with Shift held: the symbols come back as the digits.
        {Qt::Key_Exclam, false, 49}, {Qt::Key_At, false, 50},       {Qt::Key_NumberSign, false, 51},
        {Qt::Key_Dollar, false, 52}, {Qt::Key_Percent, false, 53},  {Qt::Key_AsciiCircum, false, 54},
        {Qt::Key_Ampersand, false, 55}, {Qt::Key_Asterisk, false, 56}, {Qt::Key_ParenLeft, false, 57},
        {Qt::Key_ParenRight, false, 48}, {Qt::Key_1, true, 97},
        // Either symbol of a punctuation key gives that key's code.
        {Qt::Key_Semicolon, false, 186},   {Qt::Key_Colon, false, 186},      {Qt::Key_Slash, false, 191},
        {Qt::Key_Question, false, 191},    {Qt::Key_QuoteLeft, false, 192},  {Qt::Key_AsciiTilde, false, 192},
        {Qt::Key_BracketLeft, false, 219}, {Qt::Key_BraceLeft, false, 219},  {Qt::Key_Backslash, false, 220},
        {Qt::Key_Bar, false, 220},         {Qt::Key_BracketRight, false, 221}, {Qt::Key_BraceRight, false, 221},
        {Qt::Key_Apostrophe, false, 222},  {Qt::Key_QuoteDbl, false, 222},   {Qt::Key_Comma, false, 188},
        {Qt::Key_Less, false, 188},        {Qt::Key_Period, false, 190},     {Qt::Key_Greater, false, 190},
        {Qt::Key_Slash, true, 111},        {Qt::Key_Period, true, 110},      {Qt::Key_Shift, false, 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VirtualKeyOf(c.key, c.keypad), c.code) << std::hex << c.key << " keypad " << c.keypad;
    EXPECT_EQ(ShiftBitsOf(int(Qt::ShiftModifier | Qt::ControlModifier)), 3);
    EXPECT_EQ(ShiftBitsOf(int(Qt::AltModifier | Qt::KeypadModifier)), 4);
}

TEST_F(PictureKeys, SwitchingTable)
{
    // key, shift, LastPictureNumber before, windows open -> window activated (0 none), number after.
    struct Case {
        int key, shift, last, windows, activated, after;
    };
    const Case cases[] = {
        {51, 2, 0, 3, 3, 3},      // Ctrl+3: the third
        {34, 0, 3, 3, 0, 3},      // then Page Down: nothing
        {33, 0, 3, 3, 2, 2},      // and Page Up: the second
        {53, 2, 0, 3, 0, 0},      // Ctrl+5 with three: nothing
        {33, 0, 0, 3, 0, 0},      // Page Up at start asks for -1
        {34, 0, 0, 3, 1, 1},      // Page Down at start: the first
        {48, 2, 0, 10, 10, 10},   // Ctrl+0 asks for 10
        {48, 2, 0, 9, 0, 0},
        {49, 3, 0, 11, 11, 11},   // Ctrl+Shift+1: 11
        {48, 3, 0, 20, 20, 20},   // Ctrl+Shift+0: 20
        {49, 7, 0, 11, 1, 1},     // Ctrl+Shift+Alt+1: no +10
        {49, 6, 0, 11, 1, 1},     // Ctrl+Alt+1
        {107, 2, 1, 3, 2, 2},     // Ctrl + keypad plus: next
        {187, 2, 1, 3, 2, 2},     // Ctrl + "=+"
        {109, 2, 2, 3, 1, 1},     // Ctrl + keypad minus: previous
        {189, 2, 1, 3, 0, 1},     // Ctrl + "-" from the first: nothing
        {65, 2, 0, 17, 17, 17},   // Ctrl+A asks for 17
        {65, 2, 0, 3, 0, 0},
        {33, 1, 3, 3, 0, 3},      // Shift+Page Up: no switching
        {34, 2, 1, 3, 0, 1},      // Ctrl+Page Down: code 34 is not above 47
        {49, 0, 0, 3, 0, 0},      // "1" alone
        {49, 1, 0, 3, 0, 0},      // Shift+1 alone
    };
    for (const Case& c : cases) {
        pictures.clear();
        for (int i = 0; i < c.windows; ++i)
            Open();
        LastPictureNumber = qint16(c.last);
        HandlePictureWindowKeys(c.key, c.shift);
        for (int i = 0; i < c.windows; ++i) {
            const bool want = i + 1 == c.activated;
            EXPECT_EQ(pictures[size_t(i)]->focused, want ? 1 : 0) << c.key << "/" << c.shift << " window " << i + 1;
            EXPECT_EQ(pictures[size_t(i)]->state, want ? 2 : -1) << c.key << "/" << c.shift;
        }
        EXPECT_EQ(LastPictureNumber, c.after) << c.key << "/" << c.shift << " from " << c.last;
    }
}

TEST_F(PictureKeys, EscStopsARunningOperationOrClearsSelectionsWhenIdle)
{
    FakePicture* p = MapPicture(10, 10);
    int cleared = 0, overlays = 0;
    PictureKeyServices.clearUnitSelections = [&cleared] { ++cleared; };
    PictureKeyServices.clearPictureOverlays = [&overlays] { ++overlays; };
    RunLevel = 5;
    const quint64 stops = StopRequestCount();
    PictureKeyDown(p, 27, 0);
    EXPECT_EQ(RunLevel, 0);
    EXPECT_EQ(StopRequestCount(), stops + 1) << "a stop the user asked, as Стій";
    EXPECT_EQ(cleared, 0);
    EXPECT_EQ(overlays, 0);
    PictureKeyDown(p, 27, 0);
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(overlays, 1);
    EXPECT_TRUE(stereo.empty()) << "Esc never places the stereo markers";
}

TEST_F(PictureKeys, EnterAddsAWaypointOnlyWhileTheEditorAddsPoints)
{
    FakePicture* p = MapPicture(10, 10);
    int asked = 0;
    WaypointEditorHook = [&asked]() -> WaypointEditor* {
        ++asked;
        return nullptr;
    };
    bool adding = false;
    PictureKeyServices.addingPoints = [&adding] { return adding; };
    PictureKeyDown(p, 13, 0);
    EXPECT_EQ(asked, 0);
    adding = true;
    PictureKeyDown(p, 13, 0);
    EXPECT_EQ(asked, 1);
}

TEST_F(PictureKeys, ArrowsMoveTheCrossOnePixelAndStopAtTheEdge)
{
    FakePicture* p = MapPicture(200, 50);
    PictureKeyDown(p, 37, 0);   // left
    ASSERT_EQ(cursor.size(), 1u);
    EXPECT_NEAR(cursor[0].lon, -74 + 199 / 200.0, 1e-5);
    EXPECT_NEAR(cursor[0].lat, 46 - 50 / 100.0 * 0.5, 1e-5);
    EXPECT_TRUE(cursor[0].scroll);
    PictureKeyDown(p, 39, 0);   // right: off the picture
    EXPECT_EQ(cursor.size(), 1u);
    p->Line2.Y1 = 0;
    PictureKeyDown(p, 38, 0);   // up from the top row
    EXPECT_EQ(cursor.size(), 1u);
    PictureKeyDown(p, 40, 0);
    ASSERT_EQ(cursor.size(), 2u);
    EXPECT_NEAR(cursor[1].lat, 46 - 0.005, 1e-5);
    // Idle: every key but Esc also places the stereo markers at the cross.
    EXPECT_EQ(stereo.size(), 4u);
    EXPECT_FALSE(stereo.back().relative);
    EXPECT_EQ(stereo.back().x, 200);
}

TEST_F(PictureKeys, ArrowsOnAPerspectivePictureStepOneGridCell)
{
    FakePicture* p = Open();
    p->Pictype = 3;
    ElevationGrid.Redim(201, 101);
    MapCorners = {};
    MapCorners.lon1 = MapCorners.lon4 = -74;
    MapCorners.lon2 = MapCorners.lon3 = -73;
    MapCorners.lat1 = MapCorners.lat2 = 46;
    MapCorners.lat3 = MapCorners.lat4 = 45;
    CursorPosition = {};
    CursorPosition.lon = -73.5f;
    CursorPosition.lat = 45.5f;
    CursorPosition.x = 100;
    CursorPosition.y = 50;
    PictureKeyDown(p, 39, 0);
    PictureKeyDown(p, 37, 0);
    PictureKeyDown(p, 38, 0);
    PictureKeyDown(p, 40, 0);
    ASSERT_EQ(cursor.size(), 4u);
    EXPECT_FLOAT_EQ(cursor[0].lon, float(-74 + 101 / 200.0));
    EXPECT_FLOAT_EQ(cursor[0].lat, 45.5f);
    EXPECT_FLOAT_EQ(cursor[1].lon, float(-74 + 99 / 200.0));
    EXPECT_FLOAT_EQ(cursor[2].lat, float(45 + 51 / 100.0));
    EXPECT_FLOAT_EQ(cursor[2].lon, -73.5f);
    EXPECT_FLOAT_EQ(cursor[3].lat, float(45 + 49 / 100.0));
    for (const CursorCall& c : cursor)
        EXPECT_FALSE(c.scroll) << "no window scrolls";
    ElevationGrid.Redim(1, 1);
    MapCorners = {};
}

TEST_F(PictureKeys, KeypadPlusAndMinusChangeTheStereoDepth)
{
    FakePicture* a = Open();
    FakePicture* b = Open();
    PictureKeyDown(a, 107, 0);
    PictureKeyDown(a, 109, 0);
    ASSERT_EQ(stereo.size(), 2u);
    EXPECT_EQ(stereo[0].step, 1);
    EXPECT_EQ(stereo[1].step, -1);
    EXPECT_TRUE(stereo[0].relative);
    EXPECT_EQ(stereo[0].x, 0);
    // Ctrl + keypad plus: switches to the next window and changes the depth of
    // the window where it was pressed.
    stereo.clear();
    LastPictureNumber = 1;
    PictureKeyDown(a, 107, 2);
    EXPECT_EQ(b->focused, 1);
    EXPECT_EQ(LastPictureNumber, 2);
    ASSERT_EQ(stereo.size(), 1u);
    EXPECT_EQ(stereo[0].window, a);
    EXPECT_EQ(stereo[0].step, 1);
}

TEST_F(PictureKeys, SpaceAndSDuringAnOperationPauseAndSlowIt)
{
    FakePicture* p = MapPicture(10, 10);
    // Idle: neither changes.
    PictureKeyDown(p, 32, 0);
    PictureKeyDown(p, 83, 0);
    EXPECT_FALSE(PauseFlag);
    EXPECT_FALSE(SlowMode);
    RunLevel = 3;
    stereo.clear();
    for (int shift : {0, 1}) {
        PictureKeyDown(p, 83, shift);
        EXPECT_EQ(SlowMode, shift == 0) << shift;
    }
    PictureKeyDown(p, 115, 0);   // F4 shares the code of "s"
    EXPECT_TRUE(SlowMode);
    SlowMode = false;
    // Space pauses and waits in the handler until a second Space (a nested call
    // while events run) lifts the pause.
    int waits = 0;
    OperationHooks.ProcessEvents = [&waits, p] {
        if (++waits == 3)
            PictureKeyDown(p, 32, 0);
    };
    PictureKeyDown(p, 32, 0);
    EXPECT_FALSE(PauseFlag);
    EXPECT_GE(waits, 3);
    EXPECT_EQ(RunLevel, 3);
    EXPECT_TRUE(stereo.empty()) << "no markers while an operation runs";
}

TEST_F(PictureKeys, WithoutAStereoCursorTheMarkersHide)
{
    FakePicture* p = MapPicture(10, 10);
    PictureKeyServices.showStereoCursor = nullptr;
    for (OverlayShape& s : p->Shape1)
        s.Visible = true;
    PictureKeyDown(p, 65, 0);
    for (const OverlayShape& s : p->Shape1)
        EXPECT_FALSE(s.Visible);
}

}  // namespace
