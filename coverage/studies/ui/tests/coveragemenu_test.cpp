// The two coverage dialogs reached from the real main window: Tools >
// "&Радіопокриття" > "&В полярних координатах" (F3, toolbar button 43) opens
// frmCoverage once a map picture is the current one, and "&В декартових
// координатах" (F4, button 44) opens frmCombine over an active map picture; both
// modal over the main window.
#include "commands/ui/commands.h"
#include "coverage/plots/ui/commands.h"
#include "coverage/plots/ui/frmcoverage.h"
#include "coverage/studies/ui/commands.h"
#include "coverage/plots/ui/coveragewindows.h"
#include "coverage/plots/ui/frmhorizon.h"
#include "coverage/studies/ui/frmbestsites.h"
#include "coverage/studies/ui/frmcombine.h"
#include "platform/promptsink.h"
#include "render/overlays.h"
#include "terrain/settings_vars.h"
#include "testing/testsupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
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

    // A picture of the current map in memory, made the main window's active window.
    bool OpenMapPicture(MainWindow* w)
    {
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
        if (area == nullptr)
            return false;
        QMdiSubWindow* sub = area->addSubWindow(picture);
        sub->show();
        area->setActiveSubWindow(sub);
        return true;
    }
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
    ASSERT_TRUE(OpenMapPicture(w));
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
    ASSERT_TRUE(OpenMapPicture(w));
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

    // "Малювати маршрут" hides the dialog, draws the route file on the picture, asks
    // whether to keep it and shows the dialog again, no longer modal.
    const QString route = testsupport::scratchDir() + "/L1.plt";
    testsupport::writeBytes(route, "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\n"
                                   "Reserved 3\r\n0,2,255,track,0,0,2,8421376\r\n2\r\n"
                                   + QByteArray::number(MapCorners.lat1 - 0.01) + ","
                                   + QByteArray::number(MapCorners.lon1 + 0.01) + ",0,0,0,,\r\n"
                                   + QByteArray::number(MapCorners.lat3 + 0.01) + ","
                                   + QByteArray::number(MapCorners.lon3 - 0.01) + ",0,0,0,,\r\n");
    QStringList drawn;
    ObjectFileDrawnHook = [&](const QString& path) { drawn << path; };
    ClearPrompts();
    QueuePromptButton(7);
    auto* d = new frmBestSites(w);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->Option1[1]->setChecked(true);
    d->Text1->setText(route);
    d->open();
    d->Command6_Click();
    ObjectFileDrawnHook = nullptr;
    EXPECT_EQ(drawn, QStringList({route}));
    ASSERT_FALSE(AskedPrompts().isEmpty());
    EXPECT_EQ(AskedPrompts().last().text, "Зберегти маршрут у зображенні?");
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(d->isModal());
    d->close();
    EXPECT_EQ(SourcePicture.data(), picture.data());
}

// The Fresnel and best sites dialogs, opened from their items, show the land-cover
// indicator in their top-left corner while "LandCoverIcon" is on: the picture of
// land cover in use or not; none while it is off.
TEST_F(CoverageMenus, FresnelAndBestSitesShowTheLandCoverIndicator)
{
    ASSERT_EQ(Start(), 0);
    RegisterCoveragePlotsCommands();
    RegisterCoverageStudiesCommands();
    RegisterCommandsCommands();
    MainWindow* w = MainForm;
    ASSERT_TRUE(OpenMapPicture(w));
    SourcePicture = picture.data();
    const bool savedShown = LandCoverIconShown, savedMode = LandCoverMode;
    struct Case { bool shown, inUse; };
    const Case cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const char* item : {"mnuCov3", "mnuCov5"}) {
        auto* action = w->findChild<QAction*>(item);
        ASSERT_NE(action, nullptr) << item;
        for (const Case& c : cases) {
            LandCoverIconShown = c.shown;
            LandCoverMode = c.inUse;
            int opened = 0;
            WindowShownHook = [&](const QString&, QObject* window, WindowShow how) {
                ++opened;
                EXPECT_EQ(how, WindowShow::Modal);
                auto* dialog = qobject_cast<QDialog*>(window);
                ASSERT_NE(dialog, nullptr);
                const auto* icon = dialog->findChild<QLabel*>("LandIcon");
                if (!c.shown) {
                    EXPECT_EQ(icon, nullptr) << item;
                } else if (icon == nullptr) {
                    ADD_FAILURE() << item << " shows no indicator";
                } else {
                    EXPECT_EQ(icon->geometry(), QRect(0, 0, 16, 16)) << item;
                    EXPECT_TRUE(icon->isVisibleTo(dialog)) << item;
                    EXPECT_EQ(icon->pixmap().toImage(), LandIconPicture(c.inUse ? 0 : 1).toImage())
                        << item << " in use " << c.inUse;
                }
                dialog->close();
            };
            action->trigger();
            EXPECT_EQ(opened, 1) << item;
        }
    }
    LandCoverIconShown = savedShown;
    LandCoverMode = savedMode;
}

}  // namespace
