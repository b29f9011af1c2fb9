// Colour files and the elevation palette.
#include "terrain/palette.h"
#include "render/settings_vars.h"
#include "terrain/mapmodel.h"
#include "testing/testsupport.h"
#include "network/settings_vars.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// A colour file as the colour scale editor writes it (CR LF lines).
QString WriteColourFile(const QString& name, const QString& header, const QStringList& body)
{
    // Static, so every call in the run writes to one folder and a repeated name gives the same
    // path. The reload test below depends on this to change a file's contents while its path stays
    // put.
    static const QString dir = testsupport::scratchDir();
    const QString path = dir + "/" + name;
    QByteArray bytes = header.toUtf8() + "\r\n";
    for (const QString& line : body)
        bytes += line.toUtf8() + "\r\n";
    testsupport::writeBytes(path, bytes);
    return path;
}

QStringList Body(int scale, int layered, const QStringList& colours)
{
    QStringList b{QString::number(scale), QString::number(layered)};
    for (int i = 0; i < 11; ++i)
        b << QString::number(10 * i + 5);
    return b + colours;
}

// Gives twelve six-digit hex colours. Apart from entries 0 and 10 they are greys with three equal
// bytes, such as 020202 for entry 2, so they read the same in either byte order and only the two
// parameters can reveal a swap. "tenth" is index 10 counted from 0, the entry the loader tests for
// black.
QStringList Colours(const QString& first = "FF0000", const QString& tenth = "00FF00")
{
    QStringList c{first};
    for (int i = 1; i < 12; ++i)
        c << (i == 10 ? tenth : QStringLiteral("%1").arg(i * 0x10101, 6, 16, QLatin1Char('0')).toUpper());
    return c;
}

class Palette : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An all-zero palette has a black colour 10, which LoadElevationPalette takes as not
        // loaded yet, so no test inherits a palette from the one before.
        ElevationPalette.fill(0);
        ElevationThresholds.fill(0);
        AbsoluteScale = 0;
        LayeredColours = 0;
        LevelPalette.fill(0);
        MapRecord = MapRecordType();
        ObjectEditorState.ColorFile.clear();
        ObjectEditorState.ColorFile2.clear();
    }
};

TEST_F(Palette, HeaderLineDecidesAndHexColoursAreToolkitNumbers)
{
    // The blanks around the header and its capitals must not matter.
    const QString good = WriteColourFile("good.dat", "  COLOR FILE ", Body(1, 1, Colours()));
    ASSERT_TRUE(ReadColorFile(good, 0));
    EXPECT_EQ(ElevationPalette[0], 0xFF0000) << "FF0000 is pure blue";
    EXPECT_EQ((ElevationPalette[0] >> 16) & 255, 255);
    EXPECT_EQ(ElevationPalette[0] & 0xFFFF, 0);
    EXPECT_EQ(AbsoluteScale, 1);
    EXPECT_EQ(LayeredColours, 1);
    EXPECT_EQ(ElevationThresholds[10], 105);
    EXPECT_EQ(ObjectEditorState.ColorFile, good);

    const auto palette = ElevationPalette;
    const auto thresholds = ElevationThresholds;
    // One letter too many, another spelling and an empty line: each must be refused before any
    // colour or threshold is stored.
    for (const char* header : {"Color Files", "Colour File", ""}) {
        const QString bad = WriteColourFile("bad.dat", header, Body(0, 0, Colours("0000FF")));
        EXPECT_FALSE(ReadColorFile(bad, 0)) << header;
        EXPECT_EQ(ElevationPalette, palette);
        EXPECT_EQ(ElevationThresholds, thresholds);
        // The body holds scale 0 and the good file left 1, so -1 can come from neither. A refused
        // file still costs the caller the previous scale.
        EXPECT_EQ(AbsoluteScale, -1) << "set before the header is read";
        EXPECT_EQ(ObjectEditorState.ColorFile, good);
    }
    EXPECT_FALSE(ReadColorFile(testsupport::scratchDir() + "/missing.dat", 0));
}

TEST_F(Palette, NumbersAreLeadingDecimalsRoundedHalfToEven)
{
    const struct {
        const char* text;
        // Ties go to the even neighbour: 12.5 gives 12, 13.5 gives 14. Leading blanks are skipped,
        // an exponent counts, and text without a leading number gives 0.
        long whole;
    } cases[] = {{"12.5", 12}, {"13.5", 14}, {" 7abc", 7}, {"-2.5", -2}, {"", 0}, {"x9", 0}, {"1e2", 100}, {".5", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundHalfEven(LeadingNumber(c.text)), c.whole) << c.text;
}

TEST_F(Palette, SignalPaletteLeavesTheElevationValues)
{
    // 7, 3 and 4 differ from the file's 5, 1 and 1, so a stray write to the elevation settings
    // would show.
    ElevationThresholds.fill(7);
    AbsoluteScale = 3;
    LayeredColours = 4;
    const QString path = WriteColourFile("signal.dat", "Color File", Body(1, 1, Colours("ff")));
    ASSERT_TRUE(ReadColorFile(path, 1));
    EXPECT_EQ(LevelPalette[0], 0xFFu) << "lower-case hex, red";
    EXPECT_EQ(LevelPalette[10], 0x00FF00u);
    EXPECT_EQ(ElevationThresholds[0], 7);
    EXPECT_EQ(AbsoluteScale, 3);
    EXPECT_EQ(LayeredColours, 4);
    EXPECT_EQ(ElevationPalette[0], 0);
    EXPECT_EQ(ObjectEditorState.ColorFile2, path);
}

TEST_F(Palette, ShortFileRepeatsItsLastLine)
{
    QStringList body = Body(0, 0, Colours());
    // 13 is the two settings plus eleven thresholds; colours 3 to 11 are missing, yet the read
    // succeeds.
    body = body.mid(0, 13 + 3);   // thresholds and the first three colours
    const QString path = WriteColourFile("short.dat", "color file", body);
    ASSERT_TRUE(ReadColorFile(path, 0));
    EXPECT_EQ(ElevationPalette[2], 0x020202);
    for (int i = 3; i < 12; ++i)
        EXPECT_EQ(ElevationPalette[i], 0x020202) << i;
}

TEST_F(Palette, LoaderFallsBackToTheBuiltInPaletteAndSpreadsRelativeThresholds)
{
    ObjectEditorState.ColorFile = testsupport::scratchDir() + "/none.dat";
    MapRecord.minx = 0;
    MapRecord.maxx = 1000;
    LoadElevationPalette();
    // The built-in table, component by component (red, green, blue).
    const int table[12][3] = {{90, 150, 205},  {100, 100, 255}, {100, 220, 255}, {100, 255, 255},
                              {100, 255, 192}, {100, 255, 100}, {100, 255, 100}, {192, 255, 100},
                              {255, 255, 100}, {255, 220, 100}, {255, 100, 100}, {255, 255, 255}};
    // Red is the low byte: entry 0 is 90 + 256 * 150 + 65536 * 205 = 13473370.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(ElevationPalette[i], table[i][0] + 256 * table[i][1] + 65536 * table[i][2]) << i;
    EXPECT_EQ(AbsoluteScale, 0);
    // Eleven thresholds span ten equal steps from minx to maxx, here 1000 / 10 = 100 each.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(ElevationThresholds[i], 100 * i);

    // Equal ends keep the thresholds.
    MapRecord.minx = MapRecord.maxx = 500;
    LoadElevationPalette();
    // Spreading over 500 to 500 would have made this 500.
    EXPECT_EQ(ElevationThresholds[10], 1000);
    // An absolute scale keeps them too.
    AbsoluteScale = 1;
    MapRecord.minx = 0;
    MapRecord.maxx = 10;
    // The built-in colour 10 is not black, so nothing is reloaded and the scale of 1 stands. A
    // relative scale would have put the last threshold at 10.
    LoadElevationPalette();
    EXPECT_EQ(ElevationThresholds[10], 1000);
}

TEST_F(Palette, FileWithBlackTenthColourIsReadAgainAtEveryLoad)
{
    const QString path = WriteColourFile("black.dat", "Color File", Body(1, 0, Colours("000001", "000000")));
    ObjectEditorState.ColorFile = path;
    LoadElevationPalette();
    EXPECT_EQ(ElevationPalette[0], 1);
    WriteColourFile("black.dat", "Color File", Body(1, 0, Colours("000002", "000000")));
    LoadElevationPalette();
    EXPECT_EQ(ElevationPalette[0], 2) << "colour 10 black: read again";
    WriteColourFile("black.dat", "Color File", Body(1, 0, Colours("000003", "010101")));
    // Colour 10 is still black from the previous load, so this one reads the file and brings in
    // 010101, which ends the rereading.
    LoadElevationPalette();
    EXPECT_EQ(ElevationPalette[0], 3);
    WriteColourFile("black.dat", "Color File", Body(1, 0, Colours("000004", "010101")));
    LoadElevationPalette();
    EXPECT_EQ(ElevationPalette[0], 3) << "loaded once colour 10 is not black";
}

}  // namespace
