// The S-unit options: the preset a start opens on, the presets' values and level
// tables, own values, the boxes' limits, and what OK, Cancel and the frame do
// with SUnitParams.
#include "radio/settings_vars.h"
#include "radio/ui/frmsunit.h"
#include "picture/picturebox.h"
#include "runtime/uitext/uitext.h"
#include "testing/testsupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// SUnitParams is a global that the form reads when it is built and Command1 writes, so each test
// sets its own start and leaves it zeroed.
class SUnitOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitLanguage();
        SUnitParams = {0, 6, 0, 3};
    }
    void TearDown() override { SUnitParams = {}; }
    // Text colour is how the form marks a value outside its limits, so the palette tells a limited
    // entry from an accepted one.
    static bool Red(QLineEdit* box) { return box->palette().color(QPalette::Text) == QColor(Qt::red); }
};

TEST_F(SUnitOptions, DefaultsOpenOnTheProgramsOwnValues)
{
    frmSunit w;
    // With both S9 levels 0 the form opens on Option2[0], which disables the boxes and both
    // Option1 buttons and hides the S9 boxes, 1 and 3. isHidden() reports a widget's own state, so
    // it can be asked although the window is never shown.
    EXPECT_TRUE(w.Option2[0]->isChecked());
    EXPECT_TRUE(w.Option1[0]->isChecked());
    for (int i = 1; i <= 4; ++i)
        EXPECT_FALSE(w.Text1[i]->isEnabled()) << i;
    EXPECT_FALSE(w.Option1[0]->isEnabled());
    EXPECT_FALSE(w.Option1[1]->isEnabled());
    EXPECT_TRUE(w.Text1[1]->isHidden());
    EXPECT_TRUE(w.Text1[3]->isHidden());
    for (const auto& [k, label] : w.Label5)
        EXPECT_TRUE(label->text().isEmpty()) << k;
    EXPECT_EQ(w.Label2->text(), "Рівень S9 (" + MicrovoltUnit + ")");
    EXPECT_EQ(w.Label3->text(), w.Label2->text());
}

TEST_F(SUnitOptions, IaruPresetFillsTheTableAndIsStoredExactly)
{
    auto w = std::make_unique<frmSunit>();
    w->Option2[1]->click();
    const QStringList boxes = {w->Text1[1]->text(), w->Text1[2]->text(), w->Text1[3]->text(), w->Text1[4]->text()};
    EXPECT_EQ(boxes, testsupport::localNumbers({"50.06", "6", "5.01", "6"}));
    // With 6 dB per S unit, S8 is 50.06 / 10^(6/20) = 25.09, and entry 12 is 30 dB above S9: 50.06
    // x 10^1.5 = 1583. The second band's labels are numbered 20 higher, so 29 is its S9 and 33 its
    // heading.
    EXPECT_EQ(w->Label5[9]->text(), testsupport::localNumber("50.1"));
    EXPECT_EQ(w->Label5[8]->text(), testsupport::localNumber("25.09"));
    EXPECT_EQ(w->Label5[12]->text(), "1583");
    EXPECT_EQ(w->Label5[29]->text(), "5");
    EXPECT_EQ(w->Label5[13]->text(), "< 30MHz");
    EXPECT_EQ(w->Label5[33]->text(), ">= 30MHz");
    // The table's values centred on their boxes: S9 over x = 9.
    const QLabel* s9 = w->Label5[9];
    EXPECT_NEAR(s9->x() + s9->width() / 2.0, w->Picture1Box->ToPixelX(9), 1);
    if (const QByteArray out = qgetenv("OVX_SCREENSHOT_DIR"); !out.isEmpty())
        w->grab().save(QString::fromLocal8Bit(out) + "/frmsunit.png");
    w->Command1->click();
    // The floats must match exactly: the table's rounded 50.1 must not reach the settings.
    EXPECT_EQ(SUnitParams.SU1, 50.06f);
    EXPECT_EQ(SUnitParams.SU2, 6.0f);
    EXPECT_EQ(SUnitParams.SU3, 5.01f);
    EXPECT_EQ(SUnitParams.SU4, 6.0f);
    EXPECT_TRUE(frmSunit().Option2[1]->isChecked()) << "the next opening selects the preset again";
}

// The boxes and the level table of one window share the locale's decimal
// separator; a box typed in it reads back as the same value.
TEST_F(SUnitOptions, BoxesAndTableWriteTheLocaleSeparator)
{
    struct Case {
        QLocale locale;
        QStringList boxes, low, high;   // S9 and S8 of each band
    };
    const Case cases[] = {
        {QLocale(QLocale::Ukrainian, QLocale::Ukraine), {"50,06", "6", "5,01", "6"}, {"50,1", "25,09"}, {"5", "2,51"}},
        {QLocale::c(), {"50.06", "6", "5.01", "6"}, {"50.1", "25.09"}, {"5", "2.51"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        QLocale::setDefault(c.locale);
        // The round before stored 5.01 in SU1, so without this reset the next form would not open
        // on the defaults.
        SUnitParams = {0, 6, 0, 3};
        auto w = std::make_unique<frmSunit>();
        w->Option2[1]->click();
        EXPECT_EQ(QStringList({w->Text1[1]->text(), w->Text1[2]->text(), w->Text1[3]->text(), w->Text1[4]->text()}),
                  c.boxes);
        EXPECT_EQ(QStringList({w->Label5[9]->text(), w->Label5[8]->text()}), c.low);
        EXPECT_EQ(QStringList({w->Label5[29]->text(), w->Label5[28]->text()}), c.high);
        // Own values typed with the locale's separator.
        w->Option2[2]->click();
        // Option1[1] brings the S9 boxes into view. The second band's S9 is then typed into the
        // first band's box, so the first band's label must read as the second's did: 5.01 shows as
        // 5.
        w->Option1[1]->click();
        w->Text1[1]->setText(c.boxes[2]);
        EXPECT_EQ(w->Label5[9]->text(), c.high[0]);
        w->Command1->click();
        EXPECT_EQ(SUnitParams.SU1, 5.01f);
    }
    // The default locale belongs to the whole process, so it is put back for the tests that
    // follow.
    QLocale::setDefault(QLocale::system());
}

TEST_F(SUnitOptions, OwnValuesAndTheirLimits)
{
    frmSunit w;
    w.Option2[2]->click();
    EXPECT_TRUE(w.Option1[0]->isChecked());
    // S9 levels of 0 are replaced by 50.06 and 5.01, while the stored steps 6 and 3 stay. Boxes
    // count from 1, so entry 0 remains 0.
    EXPECT_EQ(w.Values, (std::array<float, 5>{0, 50.06f, 6, 5.01f, 3}));
    EXPECT_TRUE(w.Text1[2]->isEnabled());
    w.Option1[1]->click();
    EXPECT_FALSE(w.Text1[1]->isHidden());
    // An entry outside the range turns red and Values takes the nearest limit: 100 becomes 20
    // here, and 0 becomes 0.005 in the S9 box below.
    w.Text1[2]->setText("100");
    EXPECT_TRUE(Red(w.Text1[2]));
    EXPECT_EQ(w.Values[2], 20.0f);
    w.Text1[3]->setText("0");
    EXPECT_TRUE(Red(w.Text1[3]));
    EXPECT_EQ(w.Values[3], 0.005f);
    w.Text1[3]->setText("5.01");
    w.Text1[2]->setText("6");
    w.Command1->click();
    EXPECT_EQ(SUnitParams.SU1, 50.06f);
    EXPECT_EQ(SUnitParams.SU2, 6.0f);
    EXPECT_EQ(SUnitParams.SU3, 5.01f);
    EXPECT_EQ(SUnitParams.SU4, 3.0f);

    // Steps of 0 from the settings show 6 and 3 under "Своє".
    SUnitParams = {10, 0, 20, 0};
    frmSunit z;
    EXPECT_TRUE(z.Option2[2]->isChecked());
    EXPECT_TRUE(z.Option1[1]->isChecked()) << "both S9 levels set: absolute";
    EXPECT_EQ(z.Text1[2]->text(), "6");
    EXPECT_EQ(z.Text1[4]->text(), "3");
    EXPECT_EQ(z.Text1[1]->text(), "10");
}

TEST_F(SUnitOptions, CancelAndTheFrameChangeNothing)
{
    for (bool frame : {false, true}) {
        frmSunit w;
        // If the preset leaked into the settings, SU1 would be 50.06 and SU4 would be 6.
        w.Option2[1]->click();
        if (frame)
            w.close();
        else
            w.Command2->click();
        EXPECT_EQ(SUnitParams.SU1, 0.0f);
        EXPECT_EQ(SUnitParams.SU4, 3.0f);
    }
}

TEST_F(SUnitOptions, TheScale)
{
    frmSunit w;
    const PictureBox& b = *w.Picture1Box;
    // Reads one pixel at scale coordinates; the mask drops the alpha byte, leaving red, green and
    // blue to compare.
    auto at = [&](double x, double y) { return b.Image.pixel(int(b.ToPixelX(x)), int(b.ToPixelY(y))) & 0xFFFFFF; };
    for (int k = 1; k <= 12; ++k)
        EXPECT_EQ(at(k, 3), k <= 9 ? 0x00FF00u : 0xFF0000u) << k;
    EXPECT_EQ(at(9.5, 3), 0xFFFFFFu);
}

}  // namespace
