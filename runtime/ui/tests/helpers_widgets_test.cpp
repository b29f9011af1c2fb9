/*
 * Checks how numbers typed into a line edit are read: the value clamped into a range, the text
 * colour that flags a bad entry, and the typed text, which has to survive the check. The last test
 * fills a box and hands it to the unit converter through a replaceable hook.
 */
#include "runtime/ui/helpers_widgets.h"

#include <QLineEdit>
#include <cmath>
#include <gtest/gtest.h>

TEST(CheckRange, ClampsAndColoursWithoutChangingTheText)
{
    struct {
        QString text;
        double value;
        bool red;
    } cases[] = {
        {"12", 10, true}, {"", 1, true}, {"abc", 1, true}, {"5", 5, false},
        {"1", 1, false}, {"10", 10, false}, {"0.5", 1, true}, {"2,5", 2.5, false},
    };
    // One box serves all rows, and good rows follow bad ones, so red left over from "abc" would
    // fail at "5".
    QLineEdit box;
    for (const auto& c : cases) {
        box.setText(c.text);
        EXPECT_DOUBLE_EQ(CheckRange(1, 10, &box), c.value) << c.text.toStdString();
        EXPECT_EQ(box.palette().color(QPalette::Text), c.red ? QColor(255, 0, 0) : QColor(0, 0, 0))
            << c.text.toStdString();
        EXPECT_EQ(box.text(), c.text);
    }
}

// "nan" in any case or sign is no number: it counts as 0, clamped into the
// range, and the box is marked bad; never a NaN that passes every clamp. An
// infinity is a number past the bounds: clamped to the nearer one, and red.
TEST(CheckRange, NotANumberInAnySpellingCountsAsZeroAndIsClamped)
{
    // " nan " between -5 and 5 yields 0, which lies inside the range, yet the box must still be
    // flagged; "-NaN" between -50 and -1 goes from 0 down to -1.
    struct {
        QString text;
        double lower, upper, value;
    } cases[] = {
        {"nan", 1, 50, 1},     {"NaN", 1, 50, 1},    {"-nan", 1, 50, 1}, {"+NAN", 1, 50, 1},
        {" nan ", -5, 5, 0},   {"-NaN", -50, -1, -1}, {"inf", 1, 50, 50}, {"-inf", 1, 50, 1},
        {"+INF", -5, 5, 5},
    };
    QLineEdit box;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        box.setText(c.text);
        const double v = CheckRange(c.lower, c.upper, &box);
        EXPECT_FALSE(std::isnan(v));
        EXPECT_DOUBLE_EQ(v, c.value);
        EXPECT_TRUE(BoxValueBad(&box)) << "taken as a good value";
        EXPECT_EQ(box.text(), c.text);
    }
    // Starts at 1 so that reading 0 proves ReadNumber writes its output even when it returns
    // false.
    double read = 1;
    for (const char* text : {"nan", "NaN", "-nan", "+NAN", "nan,0"}) {
        EXPECT_FALSE(ReadNumber(QString::fromLatin1(text), read)) << text;
        EXPECT_EQ(read, 0) << text;
        EXPECT_EQ(CheckRangeValue(QString::fromLatin1(text)), 0) << text;
    }
}

TEST(TextBoxes, SelectAllTextAndConverterTarget)
{
    QLineEdit box;
    SelectAllText(QStringLiteral("  42.5 "), &box);
    EXPECT_EQ(box.text(), QStringLiteral("42.5"));
    EXPECT_EQ(box.selectedText(), QStringLiteral("42.5"));
    QLineEdit* shown = nullptr;
    ShowUnitConverterHook = [&](QLineEdit* b) { shown = b; };
    ShowUnitConverter(&box);
    EXPECT_EQ(ConverterTarget.data(), &box);
    EXPECT_EQ(shown, &box);
    // The hook outlives this test and holds a reference to the local shown, so it is cleared here.
    ShowUnitConverterHook = nullptr;
}
