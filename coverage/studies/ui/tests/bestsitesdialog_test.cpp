// The best sites dialog on the dialog project (Hill and Tower in "Net 1", Hill and
// Car in "Net 2"): the selection option, the two modes and their net lists, the
// route file endings, the coverage range, the seven settings keys and a run.
#include "coverage/plots/ui/tests/dialogproject.h"

#include "coverage/plots/coveragestate.h"
#include "coverage/studies/ui/frmbestsites.h"
#include "app/ovxukr/tests/small_map.h"
#include "runtime/operation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

struct BestSitesDialog : ::testing::Test {
    std::unique_ptr<DialogProject> p;
    void SetUp() override
    {
        p = std::make_unique<DialogProject>();
        CombSize = 8;
        KeepWithoutAsking = true;
    }
    void TearDown() override
    {
        KeepWithoutAsking = false;
        p.reset();
    }
};

TEST_F(BestSitesDialog, SelectionModesAndNetLists)
{
    {
        frmBestSites d;
        EXPECT_EQ(d.windowTitle(), "Знайти найкращі місця для центральної станції");
        EXPECT_FALSE(d.Option3[1]->isEnabled());
        EXPECT_TRUE(d.Option3[0]->isChecked());
        EXPECT_EQ(UseSelection, 0);
        // Net mode (the default): the central unit's nets, no mobile list.
        EXPECT_TRUE(d.Option1[0]->isChecked());
        EXPECT_TRUE(d.Combo2[1]->isHidden());
        EXPECT_TRUE(d.Frame1->isHidden());
        EXPECT_EQ(d.Combo3->count(), 2);
        // Route mode: only the nets where both are placed members.
        d.Option1[1]->setChecked(true);
        EXPECT_FALSE(d.Combo2[1]->isHidden());
        EXPECT_FALSE(d.Frame1->isHidden());
        EXPECT_EQ(d.Command1->text(), "Огляд…...");   // an ellipsis and three points
        EXPECT_EQ(d.Combo2[1]->currentText(), "Tower");
        ASSERT_EQ(d.Combo3->count(), 1);
        EXPECT_EQ(d.Combo3->currentText(), Nets(1).name);
        d.Combo2[1]->setCurrentIndex(0);   // the same unit twice
        ASSERT_EQ(d.Combo3->count(), 1);
        EXPECT_EQ(d.Combo3->currentText(), "Без мережі");
        // Route file endings.
        struct Ending {
            const char* path;
            bool draw, elevation;
        };
        for (const Ending& e : {Ending{"a.dat", true, false}, Ending{"b.txt", false, true}, Ending{"c.PLT", true, true}}) {
            d.Text1->setText(e.path);
            EXPECT_EQ(d.Command6->isEnabled(), e.draw) << e.path;
            EXPECT_EQ(d.Check2->isEnabled(), e.elevation) << e.path;
        }
        SaveDialogPicture(&d, "frmBestSites.png");
    }
    // A visible selection: "Вибір" is enabled and chosen.
    CoverageTarget withSelection = p->fx->Target();
    withSelection.selection = [](double& l, double& t, double& w, double& h) {
        l = t = 1, w = h = 10;
        return true;
    };
    CurrentCoverageTarget = [withSelection] { return withSelection; };
    frmBestSites d;
    EXPECT_TRUE(d.Option3[1]->isEnabled());
    EXPECT_TRUE(d.Option3[1]->isChecked());
    EXPECT_EQ(UseSelection, -1);
}

TEST_F(BestSitesDialog, RangeAndTheSevenKeys)
{
    frmBestSites d;
    // Defaults of a fresh store, written on every press, even an incomplete choice.
    d.Option1[1]->setChecked(true);
    d.Combo2[1]->setCurrentIndex(0);
    d.Command3_Click();
    const std::pair<const char*, const char*> keys[] = {{"MobileRoute", "L1.plt"}, {"MinCovPer", "90"},
                                                        {"MaxCovPer", "100"},     {"UseMobElv", "0"},
                                                        {"SavMobPic", "0"},       {"WayUseNet", "1"},
                                                        {"CovDir", "2"}};
    for (auto [key, value] : keys)
        EXPECT_EQ(GetIniSetting(key, "-"), value) << key;
    EXPECT_TRUE(d.isHidden());

    frmBestSites e;
    e.Text2->setText("95");
    e.Text4->setText("90");
    EXPECT_TRUE(IsRed(e.Text4));
    EXPECT_FLOAT_EQ(e.MaxCoverage, 95.f);
    e.Text3->setText("80");
    EXPECT_TRUE(IsRed(e.Text3));
    EXPECT_EQ(CombSize, 50);
}

TEST_F(BestSitesDialog, DrawRunsTheSearchInNetMode)
{
    LevelPalette.fill(0xFF0000);   // blue, as a colour file writes it
    frmBestSites d;
    d.Text3->setText("16");
    d.Text2->setText("0");
    d.Command3_Click();
    EXPECT_EQ(PlotUnits.unitA, 1);
    EXPECT_EQ(PlotUnits.net, 1);
    EXPECT_EQ(p->fx->commits, 1);
    EXPECT_GT(p->fx->CountPixels(qRgb(0, 0, 255)), 64 * 64 / 2);
    EXPECT_EQ(GetIniSetting("WayUseNet", "-"), "0");
}

// Drawing a route that leaves the picture as it was names what was typed and why
// in the status line, and the picture stays.
TEST_F(BestSitesDialog, DrawingARouteThatDrawsNothingSaysWhy)
{
    PicDoc* map = SmallMapWithPicture();
    const QImage before = map->Picture1->Image;
    const QString missing = p->folder + "/gone.plt", aFolder = p->folder + "/a folder.plt",
                  empty = p->folder + "/empty.plt", letter = p->folder + "/letter.plt";
    QDir().mkpath(aFolder);
    ASSERT_TRUE(testsupport::writeBytes(empty, QByteArray()));
    ASSERT_TRUE(testsupport::writeBytes(letter, "Dear planner,\r\nthe map is ready.\r\n"));
    const auto said = [](const QString& why) {
        return QStringLiteral("Нічого не намальовано (маршрут): ") + why + QStringLiteral(". Зберігати нічого.");
    };
    const struct {
        QString typed, status;
    } cases[] = {
        {missing, said(QStringLiteral("файл ") + missing + QStringLiteral(" не знайдено"))},
        {aFolder, said(aFolder + QStringLiteral(" — це не файл"))},
        {empty, said(QStringLiteral("у файлі ") + empty + QStringLiteral(" немає маршруту (точок чи міток) на цьому зображенні"))},
        {letter, said(QStringLiteral("у файлі ") + letter + QStringLiteral(" немає маршруту (точок чи міток) на цьому зображенні"))},
        {p->folder + "/*.plt", said(QStringLiteral("жоден файл за зразком ") + p->folder +
                                    QStringLiteral("/*.plt не дав маршруту на цьому зображенні"))},
    };
    frmBestSites d;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        StatusText.clear();
        d.Text1->setText(c.typed);
        d.Command6_Click();
        EXPECT_EQ(StatusText, c.status);
        EXPECT_TRUE(map->Picture1->Image == before);
    }
    d.hide();
    SourcePicture = nullptr;
    delete map;
}

}  // namespace
