// Legends: texts, white levels, corners and the link-quality ramp.
#include "render_fixture.h"

#include "network/settings_vars.h"
#include "network/coveragesettings.h"
#include "network/netmodel.h"
#include "render/settings_vars.h"
#include "runtime/uitext/uitext.h"

#include <QLocale>

namespace {

// Checks the texts, level counts, corner positions and colours of the map legends, partly by
// calling the text functions directly and partly by drawing a legend on a window and reading its
// pixels back. The code under test takes its input from globals such as LevelPalette, LevelValues,
// RainbowNbCol and CoverageSettings, so SetUp gives them known values before each test. A drawing
// test must set LegendKind and the matching legend position before it calls DrawLegend. Where it
// is checked, the call leaves LegendKind at 0 and LastLegendKind at the kind drawn plus one.
class LegendTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        InitLanguage();
        QLocale::setDefault(QLocale::c());
        // Neighbouring levels differ by 20 in red, more than the tolerance of 12 in Shows, so one
        // level's full colour cannot pass for the next one's.
        for (int i = 0; i < 12; ++i)
            LevelPalette[i] = QRgb(ToolkitRgb(20 * i, 100, 200 - 10 * i));
        RainbowNbCol = 12;
        CoverageSettings.ThresholdMode = 1;
        LevelValues.fill(0);
    }
    void TearDown() override
    {
        // The default locale belongs to the whole process, so a test that switched to Ukrainian
        // must not leave it to the tests that follow.
        QLocale::setDefault(QLocale::c());
        RenderTest::TearDown();
    }
    // Whether any pixel of the window is within 12 per component of the colour
    // (a ramp reaches its full colour only in the column its outline covers).
    static bool Shows(frmPic* w, std::uint32_t colour)
    {
        auto near = [](std::uint32_t a, std::uint32_t b) {
            // The shifts 0, 8 and 16 visit the three colour bytes; the top byte is not compared. A
            // difference of 12 still passes, 13 does not.
            for (int s = 0; s < 24; s += 8)
                if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > 12)
                    return false;
            return true;
        };
        for (int y = 0; y < w->Picture1->Height(); ++y)
            for (int x = 0; x < w->Picture1->Width(); ++x)
                if (near(Px(w, x, y), colour))
                    return true;
        return false;
    }
};

TEST_F(LegendTest, SignalValuesSpreadOverTheLevelsInTheUsersNotation)
{
    RainbowNbCol = 5;
    // Entries 0 and 10 are the ends of the scale. Of five levels the first is "<", and the other
    // four spread evenly: (-70 + 100) / 3 gives steps of 10.
    LevelValues[0] = -100;
    LevelValues[10] = -70;
    EXPECT_EQ(LegendTexts(1), QStringList({"<", "-100", "-90", "-80", "-70"}));
    EXPECT_EQ(LegendTitle(1), "Сигнал (dBm)");

    QLocale::setDefault(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
    // The step is now 5 / 3, so the inner values -98.33 and -96.67 show the rounding to one
    // decimal and the decimal comma.
    LevelValues[10] = -95;
    EXPECT_EQ(LegendTexts(1), QStringList({"<", "-100", "-98,3", "-96,7", "-95"}));
    // Mode 2 is written with up to three decimals: 0.0123 / 3 gives 0.0041, 0.0082 and 0.0123. The
    // mid(2) skips "<" and the lowest value.
    CoverageSettings.ThresholdMode = 2;
    LevelValues[0] = 0;
    LevelValues[10] = 0.0123f;
    EXPECT_EQ(LegendTexts(1).mid(2), QStringList({"0,004", "0,008", "0,012"}));
    // Large microvolt values carry no digit grouping, under either locale.
    LevelValues[10] = 3000.5f;
    EXPECT_EQ(LegendTexts(1).mid(2), QStringList({"1000,167", "2000,333", "3000,5"}));
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(LegendTexts(1).mid(2), QStringList({"1000.167", "2000.333", "3000.5"}));
    QLocale::setDefault(QLocale(QLocale::Ukrainian, QLocale::Ukraine));

    // Out-of-range level counts are clamped to 3..12.
    RainbowNbCol = 1;
    EXPECT_EQ(LegendTexts(1).size(), 3);
    RainbowNbCol = 20;
    EXPECT_EQ(LegendTexts(2).size(), 12);

    const struct {
        int kind, mode;
        const char* title;
    } titles[] = {{0, 1, "Висота (м)"},        {1, 0, "Сигнал (S-Unit)"}, {1, 3, "Сигнал (dBмкВ/m)"},
                  {1, 4, "Сигнал (dB)"},       {2, 1, "Охоплення (%)"},   {3, 1, "Сигнал (dB)"}};
    // Kind 1 is tried under several threshold modes because its title follows them; the other
    // kinds are tried under mode 1 only.
    for (const auto& t : titles) {
        CoverageSettings.ThresholdMode = std::int16_t(t.mode);
        EXPECT_EQ(LegendTitle(t.kind), QString::fromUtf8(t.title)) << t.kind << " " << t.mode;
    }
}

TEST_F(LegendTest, WhiteLevelsAreLeftOutOfSignalLegendsOnly)
{
    LevelValues[0] = 0;
    LevelValues[10] = 100;
    // Each white level takes one off the count: the values after it spread over
    // one level less, the legend is one slot narrower and its last level drops out.
    struct Case {
        const char* what;
        std::vector<int> white;
        QStringList texts;
        int slotCount;
    };
    // The value of level i is (i - 1) * 100 / (10 - white levels before it). With level 5 white,
    // level 4 is still 30 but level 6 is 5 * 100 / 9 = 55.6; with 3 and 7 white, level 8 is 7 *
    // 100 / 8 = 87.5.
    const Case cases[] = {
        {"none white", {}, {"<", "0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"}, 12},
        {"the last white", {11}, {"<", "0", "10", "20", "30", "40", "50", "60", "70", "80", "90"}, 11},
        {"one in the middle", {5}, {"<", "0", "10", "20", "30", "55.6", "66.7", "77.8", "88.9", "100"}, 11},
        {"two in the middle", {3, 7}, {"<", "0", "10", "33.3", "44.4", "55.6", "87.5", "100"}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The palette is rebuilt for each case, or the white levels of the last case would add to
        // those of this one.
        for (int i = 0; i < 12; ++i)
            LevelPalette[i] = QRgb(ToolkitRgb(20 * i, 100, 200 - 10 * i));
        for (int i : c.white)
            LevelPalette[i] = qRgb(255, 255, 255);
        const LegendEntries e = LegendEntriesOf(1);
        EXPECT_EQ(e.texts, c.texts);
        EXPECT_EQ(LegendTexts(1), c.texts);
        EXPECT_EQ(e.slotCount, c.slotCount);
        EXPECT_EQ(LegendEntriesOf(2).slotCount, c.slotCount);
    }
    EXPECT_EQ(LegendTexts(0).size(), 12) << "the elevation legend keeps its 12 entries";

    // Level 5 white: levels 1 to 4 and 6 to 10 are drawn, not level 11, in a box
    // of eleven slots whose last one stays empty.
    for (int i = 0; i < 12; ++i)
        LevelPalette[i] = QRgb(ToolkitRgb(20 * i, 100, 200 - 10 * i));
    LevelPalette[5] = qRgb(255, 255, 255);
    frmPic* w = MapWindow(700, 200, 0, 1, 0, 1);
    CoverageLegendPosition = 1;
    LegendKind = 1;
    DrawLegend(w);
    // Level 11 has red 220 and level 10 has 200, so the drawn swatch of level 10 cannot satisfy
    // this search by tolerance.
    EXPECT_FALSE(Shows(w, LevelPalette[11] & 0xFFFFFF)) << "the last level is not drawn";
    EXPECT_TRUE(Shows(w, LevelPalette[10] & 0xFFFFFF));
    EXPECT_TRUE(Shows(w, LevelPalette[6] & 0xFFFFFF));
    EXPECT_EQ(LegendKind, 0);
    EXPECT_EQ(LastLegendKind, 2);
    const QRect area = LegendAreaOf(w->Picture1);
    ASSERT_FALSE(area.isEmpty());
    // The swatch row of the last of the eleven slots holds only the box's grey.
    const int slot = (area.right() - area.left() - 3) / 11;
    // Five sixths of the way down the box lies in the swatches, below the texts.
    const int row = area.top() + (area.bottom() - area.top()) * 5 / 6;
    // "<" and nine levels fill slots 0 to 9, so slot 10 is the empty one. The scan starts four
    // pixels in to keep clear of the slot's left edge.
    for (int x = area.left() + 10 * slot + 4; x < area.left() + 11 * slot; ++x)
        EXPECT_EQ(Px(w, x, row), std::uint32_t(ToolkitRgb(200, 200, 200))) << x;
}

TEST_F(LegendTest, CornersFollowThePosition)
{
    const int W = 700, H = 200;
    const struct {
        int position, x, y;
    } corners[] = {{1, 3, 3}, {2, W - 3, 3}, {3, 3, H - 3}, {4, W - 3, H - 3}, {0, 3, 3}, {7, 3, 3}};
    for (const auto& c : corners) {
        // Each position gets a new window, so a legend from the pass before cannot supply the
        // black pixel.
        frmPic* w = MapWindow(W, H, 0, 1, 0, 1);
        ElevationLegendPosition = std::int16_t(c.position);
        LegendKind = 0;
        DrawLegend(w);
        // Positions 1 to 4 are top left, top right, bottom left and bottom right; 0 and 7 fall
        // back to top left. The black pixel is the legend's outline, three pixels in from the
        // corner.
        EXPECT_EQ(Px(w, c.x, c.y), 0u) << "position " << c.position;
        EXPECT_EQ(Px(w, W / 2, H / 2), 0xFFFFFFu);
        EXPECT_EQ(LastLegendKind, 1);
        w->CloseWindow(1);
    }
}

TEST_F(LegendTest, ElevationSwatchesTakeTheMapBrightnessAndLinkQualityRampsToFullColour)
{
    frmPic* w = MapWindow(700, 200, 0, 1, 0, 1);
    // The window and the map record start with different brightness, so the 55 found afterwards
    // can only have come from the record.
    w->bri = 0;
    MapRecord.bri = 55;
    LayeredColours = 0;
    ElevationLegendPosition = 1;
    DrawLegend(w);
    EXPECT_EQ(w->bri, 55);
    EXPECT_TRUE(Shows(w, std::uint32_t(ElevationPalette[2]))) << "bri 55: full colours";

    // The expected limits equal the low seven bits less 50: 60 gives 10 and 75 gives 25.
    NetLineStyle = {std::uint8_t(0x80 | 60), std::uint8_t(0x80 | 75), 0};
    EXPECT_EQ(LegendTexts(3), QStringList({"<10", "", ">=25"}));
    frmPic* q = MapWindow(300, 100, 0, 1, 0, 1);
    CoverageLegendPosition = 2;
    LegendKind = 3;
    DrawLegend(q);
    EXPECT_TRUE(Shows(q, std::uint32_t(ToolkitRgb(0, 233, 0))));
    EXPECT_TRUE(Shows(q, std::uint32_t(ToolkitRgb(255, 0, 0))));
    EXPECT_TRUE(Shows(q, std::uint32_t(ToolkitRgb(255, 255, 0))));
    EXPECT_EQ(Px(q, 297, 3), 0u) << "top right";
    EXPECT_EQ(LegendKind, 0);
    EXPECT_EQ(LastLegendKind, 4);
}

}  // namespace
