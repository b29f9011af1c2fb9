// The pure decisions of the start: command line, override files, palette, cursor bits,
// placement.
#include "runtime/startup_logic.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

using namespace startup;

// Each row gives the raw argument and the remembered last project, and checks kind, file and drop
// flag together. An empty argument, or one ending in exe outside quotes, falls back to the last
// project and leaves it remembered. With no last project either, the answer is Nothing.
TEST(StartupCommandLine, ChoosesFileAndKindAsTheTableSays)
{
    struct Case {
        const char* arg;
        const char* last;
        CommandLineChoice::Kind kind;
        const char* file;
        bool drop;
    };
    // Extensions count without regard to case: job.TXT is still a Job and setup.EXE still falls
    // back. Blanks around a quoted argument go along with the quotes.
    const Case cases[] = {
        {"\"/p/My Net.net\"", "Default.net", CommandLineChoice::Project, "/p/My Net.net", true},
        {"/p/x.png", "Default.net", CommandLineChoice::Picture, "/p/x.png", true},
        {"/p/job.TXT", "Default.net", CommandLineChoice::Job, "/p/job.TXT", true},
        {"/p/setup.EXE", "/q/Last.NET", CommandLineChoice::Project, "/q/Last.NET", false},
        {"", "Default.net", CommandLineChoice::Project, "Default.net", false},
        {"  \"/p/A.csv\"  ", "x", CommandLineChoice::Project, "/p/A.csv", true},
        // The "exe" test looks at the text before the quotes go: a quoted exe is a file.
        {"\"/p/setup.exe\"", "Default.net", CommandLineChoice::Picture, "/p/setup.exe", true},
        {"", "", CommandLineChoice::Nothing, "", false},
    };
    for (const Case& c : cases) {
        const CommandLineChoice r = ChooseCommandLineFile(QString::fromUtf8(c.arg), QString::fromUtf8(c.last));
        EXPECT_EQ(r.kind, c.kind) << c.arg;
        EXPECT_EQ(r.file, QString::fromUtf8(c.file)) << c.arg;
        EXPECT_EQ(r.dropLastProject, c.drop) << c.arg;
    }
}

TEST(StartupOverrideFiles, ElevationThresholdFromFirstLine)
{
    const QString dir = testsupport::scratchDir();
    const QString p = dir + "/fix_elev_thr.dat";
    struct Case { const char* content; float expected; };
    const Case cases[] = {{"120\r\n5\r\n", 120}, {"0\r\n", 0}, {"abc\r\n", 0}, {"", 0}, {" 37.5m", 37.5f}};
    for (const Case& c : cases) {
        // The rows share one path, so the reader must take the content afresh on each call; 120
        // kept from the first row would fail the second.
        ASSERT_TRUE(testsupport::writeBytes(p, c.content));
        EXPECT_FLOAT_EQ(ReadFixElevThreshold(p), c.expected) << c.content;
    }
    EXPECT_EQ(ReadFixElevThreshold(dir + "/missing.dat"), 0.0f);
}

// A host is found by its line's position: first osm, second virtualEarth, fourth google; the "x"
// on the third line reaches no field. A leading apostrophe blanks a line without moving those
// after it. A first line that is blanked or has no dot, such as "nodot", gives the built-in host.
TEST(StartupOverrideFiles, MapLinkHosts)
{
    const QString dir = testsupport::scratchDir();
    const QString p = dir + "/Map_Link.txt";
    const QString builtIn = QString::fromLatin1(BuiltInOsmTileHost);
    struct Case {
        const char* content;
        QString osm, ve, google;
    };
    const Case cases[] = {
        {"'tile.example.org\r\nve.example\r\nx\r\ngoogle.example\r\n", builtIn, "ve.example", "google.example"},
        {"", builtIn, "", ""},
        {" osm.example.net \r\n'comment\r\n\r\n'no google\r\n", "osm.example.net", "", ""},
        {"nodot\r\n/local/tiles\r\n", builtIn, "/local/tiles", ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(testsupport::writeBytes(p, c.content));
        const MapLinkHosts h = ReadMapLinkFile(p);
        EXPECT_EQ(h.osm, c.osm) << c.content;
        EXPECT_EQ(h.virtualEarth, c.ve) << c.content;
        EXPECT_EQ(h.google, c.google) << c.content;
    }
    // No file: the built-in host serves, the other two sources stay hidden.
    const MapLinkHosts none = ReadMapLinkFile(dir + "/none.txt");
    EXPECT_EQ(none.osm, builtIn);
    EXPECT_TRUE(none.virtualEarth.isEmpty());
    EXPECT_TRUE(none.google.isEmpty());
}

// Entries are indexed by level, and neighbours may be equal: 5 and 6 are both {100, 255, 100}.
// Entry 1, {100, 100, 255}, packs to 0xFF6464.
TEST(StartupPalette, DefaultLevelPaletteMatchesTheWorkedExample)
{
    const int expected[12][3] = {{255, 255, 255}, {100, 100, 255}, {100, 220, 255}, {100, 255, 255},
                                 {100, 255, 192}, {100, 255, 100}, {100, 255, 100}, {192, 255, 100},
                                 {255, 255, 100}, {255, 220, 100}, {255, 100, 100}, {255, 50, 90}};
    const auto p = DefaultLevelPalette();
    for (int i = 0; i < 12; ++i) {
        // red in the low byte, as colour files and legends hold colours
        EXPECT_EQ(p[i] & 0xFF, unsigned(expected[i][0])) << i;
        EXPECT_EQ((p[i] >> 8) & 0xFF, unsigned(expected[i][1])) << i;
        EXPECT_EQ((p[i] >> 16) & 0xFF, unsigned(expected[i][2])) << i;
        EXPECT_EQ(p[i] >> 24, 0u) << i;
    }
}

// 7 has none of the bits in 0x38 and gains all three: 7 | 0x38 = 63. 0x20 already has one of them
// and comes back unchanged, so the other two stay off.
TEST(StartupCursorBits, OldValuesGainElevationAndLandCover)
{
    EXPECT_EQ(AdjustCoordinateFormat(7), 63);
    EXPECT_EQ(AdjustCoordinateFormat(61), 61);
    EXPECT_EQ(AdjustCoordinateFormat(0x20), 0x20);
    EXPECT_EQ(AdjustCoordinateFormat(0), 0x38);
}

TEST(StartupPlacement, ValidityRules)
{
    // Screen 1280 x 1024 at 96 dpi: 19200 x 15360 twips.
    const double W = 19200, H = 15360;
    struct Case { double l, t, w, h; bool valid; };
    // The last row sits just inside the limits: left W - 1 = 19199, height H - 1 = 15359.
    const Case cases[] = {
        {1000, 1000, 6500, 6500, true},
        {0, 0, 0, 0, false},          // written after a close while maximised
        {W, 1000, 6500, 6500, false}, // left equal to the screen width
        {1000, 1000, 6500, H, false}, // height equal to the screen height
        {1000, H + 500, 6500, 6500, true},  // the top is not compared
        {-1, 1000, 6500, 6500, false},
        {W - 1, 0, 1, H - 1, true},
    };
    for (const Case& c : cases) {
        const Placement p = ChoosePlacement(c.l, c.t, c.w, c.h, W, H);
        if (c.valid) {
            EXPECT_EQ(p.childState, 0);
            EXPECT_EQ(p.left, int(c.l));
            EXPECT_EQ(p.height, int(c.h));
        } else {
            // One bad value discards all four: a height equal to H also replaces the left and top
            // given. The fallback equals the first row's valid placement, so childState is what
            // tells the two apart.
            EXPECT_EQ(p.childState, 2);
            EXPECT_EQ(p.left, 1000);
            EXPECT_EQ(p.top, 1000);
            EXPECT_EQ(p.width, 6500);
            EXPECT_EQ(p.height, 6500);
        }
    }
}

// The Wine flag is passed in, so both answers can be checked on one machine.
TEST(StartupIdentity, AppIdUnderWineStartsWithL)
{
    EXPECT_EQ(MakeAppId("1A2B", true), "L1A2B");
    EXPECT_EQ(MakeAppId("1A2B", false), "1A2B");
}
