// The best sites dialog as the user meets it: opened by "Знайти &найкращі місця"
// (F5) over a map picture, shown modal with its own event loop. Its route part
// comes and goes with the mode and the window follows it back to its size; a
// Draw that stops for an incomplete choice leaves it loaded, so that the next
// opening shows it again with the choices made. All through the main program's
// binding.
#include "app/ovxukr/tests/program_run.h"
#include "app/ovxukr/tests/small_map.h"

#include "coverage/plots/coveragestate.h"
#include "coverage/studies/ui/frmbestsites.h"
#include "network/netmodel.h"
#include "picture/picdoc.h"
#include "runtime/commandindex.h"
#include "runtime/settings.h"
#include "shell/mainwindow.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

class BestSitesWindow : public ProgramRun {
protected:
    void SetUp() override
    {
        ProgramRun::SetUp();
        // Three placed units; Hill and Tower in net 1, Car in none.
        InitNetData(1, 3, 1);
        map = SmallMapWithPicture();
        ASSERT_NE(map, nullptr);
        const char* names[] = {"Hill", "Tower", "Car"};
        for (int u = 1; u <= 3; ++u) {
            Units(u).name = FixedText(QString::fromLatin1(names[u - 1]), kUnitNameLength);
            Units(u).flags = 1;
            Units(u).lon = MapCorners.lon1 + 0.01f * float(u);
            Units(u).lat = MapCorners.lat3 + 0.01f * float(u);
        }
        NetMember(1, 1) = NetMember(1, 2) = 0x80;
        PlotUnits = {1, 2, 1};
        // Modal windows run their own event loop, as in the program: `play` acts in
        // the best sites dialog, and a dialog it leaves open is cancelled.
        WindowShownHook = [this](const QString& name, QObject* w, WindowShow how) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (how != WindowShow::Modal || !dialog)
                return;
            QPointer<QDialog> d = dialog;
            QTimer::singleShot(0, d, [this, name, d] {
                if (d && play && name == QLatin1String("frmBestSites"))
                    play(qobject_cast<frmBestSites*>(d.data()));
                if (d && d->isVisible())
                    d->reject();
            });
            dialog->exec();
        };
    }
    void TearDown() override
    {
        play = nullptr;
        ProgramRun::TearDown();
    }

    // F5, with play acting in the dialog once it is shown.
    void Open(const std::function<void(frmBestSites*)>& user)
    {
        int opened = 0;
        play = [&](frmBestSites* d) {
            ++opened;
            ASSERT_NE(d, nullptr);
            user(d);
        };
        MainForm->MenuAction("mnuCov5")->trigger();   // F5
        play = nullptr;
        EXPECT_EQ(opened, 1);
    }

    // The window's size once the layout has settled.
    static QSize Settled(QWidget* w)
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return w->size();
    }

    PicDoc* map = nullptr;
    std::function<void(frmBestSites*)> play;
};

TEST_F(BestSitesWindow, TheWindowFollowsItsRoutePartBackToItsSize)
{
    // Opened in either mode: the other mode changes the height, and coming back
    // gives the size the window opened with, its groups as they were.
    for (const char* mode : {"0", "1"}) {
        SCOPED_TRACE(mode);
        SaveIniSetting("WayUseNet", mode);
        Open([&](frmBestSites* d) {
            const bool route = d->Option1[1]->isChecked();
            ASSERT_EQ(route, QByteArray(mode) == "1");
            ASSERT_TRUE(d->isVisible());
            const QSize opening = Settled(d);
            const int groups = d->Frame6->height(), area = d->Frame3->height();
            d->Option1[route ? 0 : 1]->click();
            const QSize other = Settled(d);
            EXPECT_EQ(d->Frame1->isVisible(), !route);
            EXPECT_EQ(other.width(), opening.width());
            if (route)
                EXPECT_LT(other.height(), opening.height());
            else
                EXPECT_GT(other.height(), opening.height());
            d->Option1[route ? 1 : 0]->click();
            EXPECT_EQ(Settled(d), opening);
            EXPECT_EQ(d->Frame6->height(), groups);
            EXPECT_EQ(d->Frame3->height(), area);
            // Once more: the same two sizes.
            d->Option1[route ? 0 : 1]->click();
            EXPECT_EQ(Settled(d), other);
            d->Option1[route ? 1 : 0]->click();
            EXPECT_EQ(Settled(d), opening);
        });
    }
}

TEST_F(BestSitesWindow, ADrawThatStopsLeavesTheWindowWithItsChoices)
{
    // A visible selection: the window opens on "Вибір"; the user takes the whole picture.
    map->Shape2.Visible = true;
    map->Shape2.Left = map->Shape2.Top = 5;
    map->Shape2.Width = map->Shape2.Height = 20;
    struct Case {
        const char* what;
        bool route;             // "З точками маршруту"
        int central, mobile;    // list entries
        PlotUnitsRecord plotAfter;
    };
    const Case cases[] = {
        // The same unit twice in route mode: no complete choice (PlotUnits unchanged).
        {"incomplete", true, 1, 1, {1, 2, 1}},
        // Car is in no net: "Без мережі", PlotUnits changed on the way.
        {"no net", false, 2, 0, {3, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlotUnits = {1, 2, 1};
        QPointer<frmBestSites> first;
        Open([&](frmBestSites* d) {
            first = d;
            EXPECT_TRUE(d->Option3[1]->isChecked());
            d->Option3[0]->click();
            d->Option1[c.route ? 1 : 0]->click();
            d->Combo2[0]->setCurrentIndex(c.central);
            d->Combo2[1]->setCurrentIndex(c.mobile);
            d->Text2->setText("40");
            d->Command3->click();
            EXPECT_FALSE(d->isVisible());
        });
        ASSERT_TRUE(first);
        EXPECT_EQ(PlotUnits.unitA, c.plotAfter.unitA);
        EXPECT_EQ(PlotUnits.unitB, c.plotAfter.unitB);
        EXPECT_EQ(PlotUnits.net, c.plotAfter.net);
        EXPECT_EQ(LoadedWindowOf("frmBestSites"), first.data());

        // F5 again: the same window, its choices as the user left them.
        Open([&](frmBestSites* d) {
            EXPECT_EQ(d, first.data());
            EXPECT_TRUE(d->isModal());
            EXPECT_TRUE(d->Option3[0]->isChecked());
            EXPECT_EQ(d->Option1[1]->isChecked(), c.route);
            EXPECT_EQ(d->Frame1->isVisible(), c.route);
            EXPECT_EQ(d->Combo2[0]->currentIndex(), c.central);
            EXPECT_EQ(d->Combo2[1]->currentIndex(), c.mobile);
            EXPECT_EQ(d->Text2->text(), "40");
            d->Command4->click();   // "Скасувати"
        });
        // Cancelled: the next opening loads a new window from the settings and PlotUnits.
        PlotUnits = {1, 2, 1};
        Open([&](frmBestSites* d) {
            EXPECT_NE(d, first.data());
            EXPECT_TRUE(d->Option3[1]->isChecked());
            EXPECT_EQ(d->Combo2[0]->currentIndex(), 0);
            EXPECT_EQ(d->Combo2[1]->currentIndex(), 1);
        });
        UnloadRegisteredWindow("frmBestSites");
    }
}

}  // namespace
