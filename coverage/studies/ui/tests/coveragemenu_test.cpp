// The two coverage dialogs reached from the real main window: Tools >
// "&Радіопокриття" > "&В полярних координатах" (F3, toolbar button 43) opens
// frmCoverage once a map picture is the current one, and "&В декартових
// координатах" (F4, button 44) opens frmCombine over an active map picture; both
// modal over the main window.
#include "commands/ui/commands.h"
#include "coverage/plots/ui/commands.h"
#include "coverage/plots/ui/frmcoverage.h"
#include "coverage/studies/ui/commands.h"
#include "coverage/plots/ui/frmhorizon.h"
#include "coverage/studies/ui/frmbestsites.h"
#include "coverage/studies/ui/frmcombine.h"
#include "coverage/studies/ui/frmfresnel.h"
#include "picture/picturebox.h"
#include "picture/ui/picwindow.h"
#include "terrain/mapmodel.h"
#include "shell/tests/shell_fixture.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace {

class CoverageMenus : public ShellRun {
protected:
    void TearDown() override
    {
        WindowShownHook = nullptr;
        ResetWindowRegistry();
        SourcePicture = nullptr;
        delete picture.data();
        CommandDelegate = {};
        ShellRun::TearDown();
    }
    QPointer<frmPic> picture;
};

TEST_F(CoverageMenus, ToolsItemsOpenTheDialogsModal)
{
    ASSERT_EQ(Start(), 0);
    RegisterCoveragePlotsCommands();
    RegisterCoverageStudiesCommands();
    RegisterCommandsCommands();
    MainWindow* w = MainForm;
    ASSERT_NE(w, nullptr);
    auto* polar = w->findChild<QAction*>("mnuCov0");
    auto* cartesian = w->findChild<QAction*>("mnuCov1");
    ASSERT_NE(polar, nullptr);
    ASSERT_NE(cartesian, nullptr);
    EXPECT_EQ(polar->text(), "&В полярних координатах");
    EXPECT_EQ(polar->shortcut(), QKeySequence(Qt::Key_F3));
    EXPECT_EQ(cartesian->text(), "&В декартових координатах");
    EXPECT_EQ(cartesian->shortcut(), QKeySequence(Qt::Key_F4));

    QStringList shown;
    WindowShownHook = [&](const QString& name, QObject* window, WindowShow how) {
        shown << name;
        EXPECT_EQ(how, WindowShow::Modal);
        auto* dialog = qobject_cast<QDialog*>(window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->parentWidget(), w);
        if (name == "frmCoverage")
            EXPECT_NE(qobject_cast<frmCoverage*>(window), nullptr);
        else
            EXPECT_NE(qobject_cast<frmCombine*>(window), nullptr);
        dialog->close();   // the user cancels
    };
    // No map picture: nothing opens.
    polar->trigger();
    cartesian->trigger();
    EXPECT_TRUE(shown.isEmpty());

    // A picture of the map in memory, active in the main window.
    picture = new frmPic;
    picture->Pictype = 1;
    ComputeMapCorners(MapRecord);
    picture->lon1 = picture->lon4 = MapCorners.lon1;
    picture->lon3 = picture->lon2 = MapCorners.lon3;
    picture->lat1 = picture->lat2 = MapCorners.lat1;
    picture->lat3 = picture->lat4 = MapCorners.lat3;
    picture->Picture1->Resize(ElevationGrid.UpperX(), ElevationGrid.UpperY());
    picture->setWindowTitle("map.bmp");
    auto* area = w->findChild<QMdiArea*>();
    ASSERT_NE(area, nullptr);
    QMdiSubWindow* sub = area->addSubWindow(picture);
    sub->show();
    area->setActiveSubWindow(sub);
    SourcePicture = picture.data();
    polar->trigger();
    w->RunToolbarCommand(43);
    cartesian->trigger();
    w->RunToolbarCommand(44);
    EXPECT_EQ(shown, QStringList({"frmCoverage", "frmCoverage", "frmCombine", "frmCombine"}));
    EXPECT_FALSE(CommandsNotBuiltYet().contains("mnuCov_Click"));
}

// "&Зона Френеля" (button 46) takes the active window and opens frmFresnel over a
// map picture; "Візуальний &горизонт" (F12, button 50) opens frmHorizon without one.
TEST_F(CoverageMenus, FresnelAndHorizonItemsOpenTheirWindows)
{
    ASSERT_EQ(Start(), 0);
    RegisterCoveragePlotsCommands();
    RegisterCoverageStudiesCommands();
    RegisterCommandsCommands();
    MainWindow* w = MainForm;
    auto* fresnel = w->findChild<QAction*>("mnuCov3");
    auto* horizon = w->findChild<QAction*>("mnuHorizon");
    ASSERT_NE(fresnel, nullptr);
    ASSERT_NE(horizon, nullptr);
    EXPECT_EQ(fresnel->text(), "&Зона Френеля");
    EXPECT_EQ(horizon->text(), "Візуальний &горизонт");
    EXPECT_EQ(horizon->shortcut(), QKeySequence(Qt::Key_F12));
    QStringList shown;
    WindowShownHook = [&](const QString& name, QObject* window, WindowShow how) {
        shown << name;
        EXPECT_EQ(how, WindowShow::Modal);
        auto* dialog = qobject_cast<QDialog*>(window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->parentWidget(), w);
        if (name == "frmHorizon")
            EXPECT_NE(qobject_cast<frmHorizon*>(window), nullptr);
        else
            EXPECT_NE(qobject_cast<frmFresnel*>(window), nullptr);
        dialog->close();
    };
    horizon->trigger();
    w->RunToolbarCommand(50);
    EXPECT_EQ(shown, QStringList({"frmHorizon", "frmHorizon"}));

    shown.clear();
    picture = new frmPic;
    picture->Pictype = 1;
    ComputeMapCorners(MapRecord);
    picture->lon1 = picture->lon4 = MapCorners.lon1;
    picture->lon3 = picture->lon2 = MapCorners.lon3;
    picture->lat1 = picture->lat2 = MapCorners.lat1;
    picture->lat3 = picture->lat4 = MapCorners.lat3;
    picture->Picture1->Resize(ElevationGrid.UpperX(), ElevationGrid.UpperY());
    auto* area = w->findChild<QMdiArea*>();
    ASSERT_NE(area, nullptr);
    QMdiSubWindow* sub = area->addSubWindow(picture);
    sub->show();
    area->setActiveSubWindow(sub);
    fresnel->trigger();
    w->RunToolbarCommand(46);
    EXPECT_EQ(shown, QStringList({"frmFresnel", "frmFresnel"}));

    // "Знайти &найкращі місця" (F5, button 47) over the map picture.
    auto* best = w->findChild<QAction*>("mnuCov5");
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->text(), "Знайти &найкращі місця");
    EXPECT_EQ(best->shortcut(), QKeySequence(Qt::Key_F5));
    shown.clear();
    WindowShownHook = [&](const QString& name, QObject* window, WindowShow how) {
        shown << name;
        EXPECT_EQ(how, WindowShow::Modal);
        EXPECT_NE(qobject_cast<frmBestSites*>(window), nullptr);
        qobject_cast<QDialog*>(window)->close();
    };
    best->trigger();
    w->RunToolbarCommand(47);
    EXPECT_EQ(shown, QStringList({"frmBestSites", "frmBestSites"}));
    EXPECT_EQ(SourcePicture.data(), picture.data());
}

}  // namespace
