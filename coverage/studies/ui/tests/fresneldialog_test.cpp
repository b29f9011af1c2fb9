// The Fresnel coverage dialog on the dialog project (Hill and Tower in "Net 1",
// Hill and Car in "Net 2"): the net list of the two units, Draw's clamps and the
// two settings keys under C and uk_UA, Cancel, and a Draw that paints.
#include "coverage/plots/ui/tests/dialogproject.h"

#include "coverage/plots/coveragestate.h"
#include "coverage/studies/ui/frmfresnel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

struct FresnelDialog : ::testing::Test {
    std::unique_ptr<DialogProject> p;
    void SetUp() override
    {
        p = std::make_unique<DialogProject>();
        FresnelMin = 0.55f;
        FresnelMax = 1.05f;
        PlotFlags = 0;
        ColorArea = 0x0000FF;
        SaveIniSetting("NotAskGray", "1");
        KeepWithoutAsking = true;
    }
    void TearDown() override
    {
        KeepWithoutAsking = false;
        p.reset();
    }
};

TEST_F(FresnelDialog, NetListOfTheTwoUnits)
{
    frmFresnel d;
    EXPECT_EQ(d.windowTitle(), "Покриття зони Френеля");
    EXPECT_EQ(d.Frame3->title(), "Азимутальний діапазон (°)");
    EXPECT_EQ(d.Combo2[0]->currentText(), "Hill");
    EXPECT_EQ(d.Combo2[1]->currentText(), "Tower");
    ASSERT_EQ(d.Combo3->count(), 1);
    EXPECT_EQ(d.Combo3->currentText(), Nets(1).name);   // the stored 30 characters
    EXPECT_TRUE(d.Command1->isEnabled());
    EXPECT_EQ(d.Text1->text(), Local("0.55"));
    EXPECT_EQ(d.Text2->text(), Local("1.05"));

    // The same placed unit in both lists lists its nets; Draw stays disabled.
    d.Combo2[1]->setCurrentIndex(0);
    EXPECT_EQ(d.Combo3->count(), 2);
    EXPECT_FALSE(d.Command1->isEnabled());
    // An unplaced unit: no common net.
    Units(3).flags = 0;
    d.Combo2[1]->setCurrentIndex(2);
    ASSERT_EQ(d.Combo3->count(), 1);
    EXPECT_EQ(d.Combo3->currentText(), "Немає спільної мережі");
    EXPECT_FALSE(d.Command1->isEnabled());
    SaveDialogPicture(&d, "frmFresnel.png");
}

TEST_F(FresnelDialog, DrawClampsAndWritesTheBandUnderEachLocale)
{
    UnderEachLocale([&](const QString&) {
        SaveIniSetting("FresnelMin", "0.55");
        SaveIniSetting("FresnelMax", "1.05");
        p->fx->box->Cls();
        frmFresnel d;
        d.Text1->setText(Local("1.2"));
        d.Text2->setText(Local("0.8"));
        EXPECT_TRUE(IsRed(d.Text1));
        EXPECT_TRUE(IsRed(d.Text2));
        d.Text3->setText("0");
        d.Text4->setText("30");
        d.Text5->setText("0");
        d.Text6->setText("400");
        EXPECT_TRUE(IsRed(d.Text6));
        d.Check1->setChecked(true);
        d.Command1_Click();
        EXPECT_FLOAT_EQ(FresnelMin, 0.8f);
        EXPECT_FLOAT_EQ(FresnelMax, 0.8f);
        EXPECT_FLOAT_EQ(DMin, 0.001f);
        EXPECT_FLOAT_EQ(DMax, 30.f);
        EXPECT_FLOAT_EQ(AztMax, 360.f);
        EXPECT_EQ(PlotFlags & 0x80, 0x80);
        EXPECT_EQ(PlotUnits.unitA, 1);
        EXPECT_EQ(PlotUnits.unitB, 2);
        EXPECT_EQ(PlotUnits.net, 1);
        EXPECT_EQ(GetIniSetting("FresnelMin", ""), SettingText(0.8f));
        EXPECT_EQ(GetIniSetting("FresnelMax", ""), SettingText(0.8f));
        EXPECT_FALSE(d.isVisible());
    });
}

TEST_F(FresnelDialog, CancelWritesNothingAndDrawPaints)
{
    SaveIniSetting("FresnelMin", "0.55");
    {
        frmFresnel d;
        d.Text1->setText("0.1");
        d.Command3->click();
    }
    EXPECT_EQ(GetIniSetting("FresnelMin", ""), "0.55");
    EXPECT_FLOAT_EQ(FresnelMin, 0.55f);

    // A wide band from Hill: the picture gets red pixels and the run asks to keep.
    frmFresnel d;
    d.Text1->setText("-1000");
    d.Text2->setText("1000");
    d.Command1_Click();
    EXPECT_GT(p->fx->CountPixels(0xFF0000), 1000);
    EXPECT_EQ(p->fx->commits, 1);
}

}  // namespace
