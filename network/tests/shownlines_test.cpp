#include "network/shownlines.h"

#include "network/netdraw.h"
#include "picture/picturebox.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <memory>
#include <random>

namespace {

// Draws the lines (all, or those marked) through GdiLine in order, as the net
// drawing does, on a grey picture.
QImage Drawn(const std::vector<PictureLine>& lines, const std::vector<uint32_t>& colours, int width, int height,
             const std::vector<uint8_t>* only = nullptr)
{
    PictureBox box;
    EXPECT_TRUE(box.Resize(width, height));
    box.BackColor = 0x808080;
    box.Cls();
    std::unique_ptr<QPainter> painter;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (only && !(*only)[i])
            continue;
        const PictureLine& l = lines[i];
        box.DrawWidth = int16_t(l.width);
        box.DrawStyle = l.dotted ? 2 : 0;
        GdiLine(box, float(l.x1), float(l.y1), float(l.x2), float(l.y2), colours[i], &painter);
    }
    painter.reset();
    return box.Image;
}

int Differing(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += (a.pixel(x, y) | 0xFF000000u) != (b.pixel(x, y) | 0xFF000000u);
    return n;
}

}  // namespace

// Random lines of every width, dotted or not, some on the segment of the line
// before, some with ends off the picture or far beyond it, some of no length:
// drawing only the lines that show gives every pixel of drawing them all, and in
// a dense picture most lines are left out.
TEST(ShowingLines, TheLinesThatShowGiveThePixelsOfAll)
{
    struct Case {
        const char* what;
        int count, width, height, reach;   // ends within reach pixels around the picture
        int widest;
        uint32_t seed;
        size_t mostShown;                  // in a dense picture most lines are painted over
    } cases[] = {
        {"dense, every width", 6000, 120, 90, 20, 5, 1, 1000},
        {"dense, one pixel only", 6000, 100, 100, 10, 1, 2, 2000},
        {"sparse, ends well off the picture", 300, 150, 70, 200, 4, 3, 300},
        {"one row of pixels", 500, 80, 1, 30, 4, 4, 500},
    };
    for (const Case& c : cases) {
        std::mt19937 rng(c.seed);
        std::uniform_int_distribution<int> x(-c.reach, c.width + c.reach), y(-c.reach, c.height + c.reach);
        std::uniform_int_distribution<int> width(0, c.widest);
        std::vector<PictureLine> lines;
        std::vector<uint32_t> colours;
        for (int i = 0; i < c.count; ++i) {
            PictureLine l{x(rng), y(rng), x(rng), y(rng), width(rng), false};
            const uint32_t kind = rng() % 20;
            if (kind == 0)
                l.x2 = l.x1, l.y2 = l.y1;                        // no length
            else if (kind == 1)
                l.x2 = l.x1 + int(rng() % 5) - 2;                // (nearly) upright
            else if (kind == 2)
                l.y2 = l.y1;                                     // level
            else if (kind == 3)
                l.x1 = (rng() % 2) ? 20000 : -12000;             // beyond the toolkit's fixed point
            if (!lines.empty() && rng() % 3 == 0) {
                PictureLine& under = lines.back();               // a line over an outline
                l.x1 = under.x1, l.y1 = under.y1, l.x2 = under.x2, l.y2 = under.y2;
            }
            l.dotted = l.width <= 1 && rng() % 2;
            lines.push_back(l);
            colours.push_back(uint32_t(rng()) & 0xFFFFFF);
        }
        const std::vector<uint8_t> shows = ShowingLines(lines, c.width, c.height);
        ASSERT_EQ(shows.size(), lines.size()) << c.what;
        EXPECT_EQ(Differing(Drawn(lines, colours, c.width, c.height), Drawn(lines, colours, c.width, c.height, &shows)), 0)
            << c.what;
        size_t shown = 0;
        for (uint8_t s : shows)
            shown += s;
        EXPECT_LE(shown, c.mostShown) << c.what;

        // Looked at in bands of rows, uneven ones and one row alone among them:
        // the lines that show in any band give every pixel too.
        const int cuts[] = {0, c.height / 3, c.height / 3 + 1, c.height - 2, c.height};
        std::vector<uint8_t> inBands(lines.size(), 0);
        for (size_t k = 0; k + 1 < std::size(cuts); ++k) {
            const std::vector<size_t> band = ShowingLinesInRows(
                lines.size(), [&lines](size_t i) { return lines[i]; }, c.width, c.height, cuts[k],
                cuts[k + 1] - cuts[k]);
            EXPECT_TRUE(std::is_sorted(band.begin(), band.end())) << c.what;
            for (size_t i : band) {
                ASSERT_LT(i, lines.size()) << c.what;
                inBands[i] = 1;
            }
        }
        EXPECT_EQ(Differing(Drawn(lines, colours, c.width, c.height), Drawn(lines, colours, c.width, c.height, &inBands)),
                  0)
            << c.what << ", in bands";
    }
}

// The edge cases by hand: a line under a wider and longer one is left out, a
// line off the picture and one of no length never show, the last line always
// does, and an empty picture shows nothing.
TEST(ShowingLines, CasesByHand)
{
    const std::vector<PictureLine> lines = {
        {12, 11, 48, 29, 1, true},    // under the next one
        {10, 10, 50, 30, 4, false},
        {-30, -5, -2, -40, 3, false}, // off the picture
        {20, 20, 20, 20, 3, false},   // no length
        {5, 40, 55, 5, 2, false},     // crosses the wide line
    };
    EXPECT_EQ(ShowingLines(lines, 60, 50), (std::vector<uint8_t>{0, 1, 0, 0, 1}));
    EXPECT_EQ(ShowingLines(lines, 0, 50), (std::vector<uint8_t>(5, 0)));
    // A band of rows: only the lines reaching into it, and not those covered there.
    const auto at = [&lines](size_t i) { return lines[i]; };
    EXPECT_EQ(ShowingLinesInRows(lines.size(), at, 60, 50, 0, 5), (std::vector<size_t>{4}));
    EXPECT_EQ(ShowingLinesInRows(lines.size(), at, 60, 50, 0, 50), (std::vector<size_t>{1, 4}));
    EXPECT_TRUE(ShowingLinesInRows(lines.size(), at, 60, 50, 45, 20).empty());
    EXPECT_TRUE(ShowingLines({}, 60, 50).empty());
}
