// The visual coverage dialog driven headless: the captions, the observer list and
// the cursor, Draw's ranges under the C and uk_UA locales, the height mode, the
// outline's bold state, and a plot around the cursor position.
#include "coverage/plots/ui/tests/dialogproject.h"

#include "coverage/plots/levelcolor.h"
#include "coverage/plots/ui/frmvisual.h"
#include "geo/cursorinfo.h"
#include "runtime/operation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// The plot state lives in globals that outlast a test, so SetUp writes the values the tests below
// start from. CurrentUnit 1 makes the first unit, "Hill", the observer.
struct VisualDialog : ::testing::Test {
    std::unique_ptr<DialogProject> p;
    void SetUp() override
    {
        p = std::make_unique<DialogProject>();
        SensorH = 10;
        TargetH = 2;
        VisualTargetGround = true;
        VisualAngleMin = -10;
        VisualAngleMax = 10;
        VisualColor = 0x00FF00;
        CurrentUnit = 1;
    }
    void TearDown() override { p.reset(); }
};

TEST_F(VisualDialog, CaptionsAndObservers)
{
    frmVisual d;
    EXPECT_EQ(d.windowTitle(), "Візуальне покриття");
    for (QLabel* l : {d.Label7, d.Label6})
        EXPECT_EQ(l->text(), "Мінімум (°)");
    for (QLabel* l : {d.Label8, d.Label4})
        EXPECT_EQ(l->text(), "Максимум (°)");
    EXPECT_EQ(d.Label9->text(), "Крок (°)");
    EXPECT_EQ(d.Combo1->count(), 4);
    EXPECT_EQ(d.Combo1->itemText(3), "Курсор");
    EXPECT_EQ(d.Combo1->currentText(), "Hill");
    EXPECT_EQ(d.Label1->text(), "Висота цілі над землею (м)");
    EXPECT_EQ(d.Label3->text(), "Висота датчика над землею (м)");
    SaveDialogPicture(&d, "frmVisual.png");
    // 0 and 9 both lie outside the three units in the list, so the dialog has to fall back to its
    // last entry, the cursor.
    for (int unit : {0, 9}) {
        CurrentUnit = int16_t(unit);
        frmVisual c;
        EXPECT_EQ(c.Combo1->currentText(), "Курсор") << unit;
    }
}

TEST_F(VisualDialog, DrawClampsUnderEachLocale)
{
    // box is the index into the dialog's Text array; variable points at the global that Draw fills
    // from that box, so it is read only after Apply_Click.
    struct Case {
        int box;
        const char* text;
        float* variable;
        float expected;
    };
    UnderEachLocale([&](const QString&) {
        // A start value other than the expected 3, so that a pass cannot succeed on the DMax an
        // earlier locale left behind.
        DMax = 5;
        frmVisual d;
        // The distance pair settles on the outer limit (4.5 falls to 3), the angle pair on the
        // minimum (1 rises to 12.5). The azimuths are limited one by one, so a start of 360 with
        // an end of 0 is accepted.
        const Case cases[] = {
            {7, "3", &DMax, 3},          {6, "4.5", &DMin, 3},        // inner above outer: equal
            {8, "12.5", &VisualAngleMin, 12.5f}, {9, "1", &VisualAngleMax, 12.5f},
            {5, "0", &AztInc, 0.01f},    {3, "400", &AztMin, 360},     {4, "-5", &AztMax, 0},
            {1, "0.1", &SensorH, 0.5f},  {2, "123456", &TargetH, 99999},
        };
        for (const Case& c : cases)
            d.Text[size_t(c.box)]->setText(Local(c.text));
        d.Apply_Click();
        for (const Case& c : cases)
            EXPECT_FLOAT_EQ(*c.variable, c.expected) << "Text" << c.box;
        // A non-number leaves its variable.
        frmVisual e;
        e.Text[1]->setText("abc");
        e.Apply_Click();
        EXPECT_FLOAT_EQ(SensorH, 0.5f);
    });
}

TEST_F(VisualDialog, HeightModeAndOutlineStyle)
{
    {
        frmVisual d;
        d.Option2[1]->setChecked(true);
        EXPECT_EQ(d.Label1->text(), "Висота цілі над морем (м)");
        d.Cancel->click();
    }
    EXPECT_FALSE(VisualTargetGround);   // kept after Cancel
    // Width 2 stands for a ticked outline in bold; the plain outline stores 1, as the end of this
    // test expects.
    Contour = 2;
    frmVisual d;
    EXPECT_TRUE(d.Option2[1]->isChecked());
    EXPECT_TRUE(d.Check1[1]->isChecked());
    EXPECT_TRUE(d.OutlineBold());
    // The button's font shows the style a click would switch to, so it is plain while the outline
    // is bold and bold while it is not.
    EXPECT_FALSE(d.Command4->font().bold());
    EXPECT_FALSE(d.Command4->isHidden());
    // Unticking hides "B"; ticking again shows it with the earlier bold state.
    d.Check1[1]->setChecked(false);
    EXPECT_TRUE(d.Command4->isHidden());
    d.Check1[1]->setChecked(true);
    EXPECT_FALSE(d.Command4->isHidden());
    EXPECT_TRUE(d.OutlineBold());
    d.Command4->click();
    EXPECT_FALSE(d.OutlineBold());
    EXPECT_TRUE(d.Command4->font().bold());
    d.Apply_Click();
    EXPECT_EQ(Contour, 1);
}

// The cursor is put on unit 3, at picture position 20, 20, while CurrentUnit 0 makes the dialog
// choose the cursor as observer. Draw then runs the real sweep on the project's picture, and
// single pixels are probed.
TEST_F(VisualDialog, DrawPlotsAroundTheCursor)
{
    CurrentUnit = 0;
    p->fx->Place(3, 20, 20);
    CursorPosition.lon = Units(3).lon;
    CursorPosition.lat = Units(3).lat;
    CursorPosition.elevation = 100;
    // Fill without the opaque bit combines the colour with the picture by AND, which gives pure
    // green only on white. With Contour 0 no outline can recolour a probed pixel.
    AreaStyle = 1;
    Contour = 0;
    AztMin = 0, AztMax = 360, AztInc = 2;
    DMin = 0.001f, DMax = 8;
    frmVisual d;
    d.Apply_Click();
    // Entry 4 follows the three units and is out of their bounds, so VisualRunOfState takes the
    // cursor position.
    EXPECT_EQ(CurrentUnit, 4);
    const QRgb green = RgbFromColorRef(0x00FF00) & 0xFFFFFF;
    EXPECT_EQ(p->fx->Pixel(24, 20), green);   // 4 km east of the cursor
    EXPECT_EQ(p->fx->Pixel(20, 26), green);
    // 20 pixels each way is about 28 pixels from the observer, or 28 km at one pixel per km.
    EXPECT_EQ(p->fx->Pixel(40, 40), 0xFFFFFFu);   // beyond 8 km
}

}  // namespace
