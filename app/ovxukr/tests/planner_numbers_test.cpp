// The numbers a planner reads where the program computes them from singles: the
// centre that fitting the map to the stations or to the picture puts into the map
// properties, the figure the unit converter writes back into the box it was opened
// from, and the network height caption of the 3-D view. Through the program's own
// binding, in the users' locale and in C.
#include "app/ovxukr/tests/program_run.h"
#include "app/ovxukr/tests/small_map.h"

#include "geo/ui/frmconversion.h"
#include "network/netmodel.h"
#include "picture/ui/picwindow.h"
#include "render/ui/picpro_dialog.h"
#include "runtime/ui/helpers_widgets.h"
#include "render/settings_vars.h"
#include "render/ui/view3d_dialog.h"
#include "shell/mainwindow.h"
#include "terrain/ui/mapprowindow.h"
#include "testing/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using testsupport::localNumber;

namespace {

class PlannerNumbers : public ProgramRun {
protected:
    void TearDown() override
    {
        if (MapPropertiesWindow)
            delete MapPropertiesWindow.data();
        ProgramRun::TearDown();
    }
    // The small map moved to (lon, lat), its picture shown and the active child.
    static PicDoc* ActiveMapPicture(float lon, float lat)
    {
        PicDoc* d = SmallMapWithPicture();
        MapRecord.lon = lon;
        MapRecord.lat = lat;
        ComputeMapCorners(MapRecord);
        d->lon1 = d->lon4 = MapCorners.lon1;
        d->lon2 = d->lon3 = MapCorners.lon2;
        d->lat1 = d->lat2 = MapCorners.lat1;
        d->lat3 = d->lat4 = MapCorners.lat3;
        MainForm->show();
        d->ShowWindow(true, true);
        if (auto* sub = qobject_cast<QMdiSubWindow*>(WindowOf(d)->FrameWindow()))
            MainForm->mdiArea()->setActiveSubWindow(sub);
        QCoreApplication::processEvents();
        return d;
    }
    // Two stations of a shown net at the given positions.
    static void TwoStations(float lon1, float lat1, float lon2, float lat2)
    {
        InitNetData(1, 2, 1);
        const float places[2][2] = {{lon1, lat1}, {lon2, lat2}};
        for (int k = 1; k <= 2; ++k) {
            Units(k).lon = places[k - 1][0];
            Units(k).lat = places[k - 1][1];
            Units(k).flags = 1;
            NetMember(1, k) = 0x81;
        }
    }
    // The centre boxes of the map properties as the menu item shows them (the fits
    // open it modal: read while it is up, then closed).
    static QStringList FittedCentre(const char* action)
    {
        QStringList centre;
        WindowShownHook = [&centre](const QString&, QObject* w, WindowShow) {
            if (auto* m = qobject_cast<frmMapPro*>(w)) {
                centre << m->Text1->text() << m->Text2->text();
                m->hide();
            }
        };
        MainForm->MenuAction(QString::fromLatin1(action))->trigger();
        WindowShownHook = nullptr;
        return centre;
    }
};

// The centre of two stations at 44.2 and 44.4 N, 71.3 and 71.5 W is 44.3 N, 71.4 W
// as the user placed them, not the float of the mean ("44,300003"); the centre of a
// map picture around (-71.4, 44.3) likewise.
TEST_F(PlannerNumbers, FittedCentreShowsTheFiguresPlaced)
{
    ActiveMapPicture(-71.4f, 44.3f)->Shape2.Visible = false;
    TwoStations(-71.3f, 44.2f, -71.5f, 44.4f);
    const QStringList expected{localNumber(QStringLiteral("-71.4")), localNumber(QStringLiteral("44.3"))};
    EXPECT_EQ(FittedCentre("mnuFitMapUnits"), expected) << "fit to the stations";
    EXPECT_EQ(FittedCentre("mnuFixmap"), expected) << "fit to the whole picture";
}

// The converter opened from F8's km box with Shift and a mouse release: a distance
// typed in miles with either separator goes back into the box with the box's own
// separator, beside the box's "4,02" under the users' locale.
TEST_F(PlannerNumbers, ConverterWritesBackWithTheSeparatorOfF8sBox)
{
    ActiveMapPicture(24, 49);
    MainForm->MenuAction(QStringLiteral("mnuFileMap"))->trigger();
    ASSERT_TRUE(MapPropertiesWindow);
    QLineEdit* km = MapPropertiesWindow->Text6;
    ASSERT_TRUE(km->isVisible());
    for (const char* miles : {"2.5", "2,5"}) {
        SCOPED_TRACE(miles);
        km->setText(localNumber(QStringLiteral("4.02")));
        bool played = false;
        QTimer::singleShot(0, [&] {
            auto* c = qobject_cast<frmConversion*>(QApplication::activeModalWidget());
            if (!c)
                return;
            played = true;
            c->Text1->setText(QString::fromLatin1(miles));
            c->Command1->click();   // "-->"
            c->Command4->click();   // OK
        });
        QTest::mouseRelease(km, Qt::LeftButton, Qt::ShiftModifier, QPoint(4, 4));
        ASSERT_TRUE(played) << "the converter did not open";
        EXPECT_EQ(km->text(), localNumber(QStringLiteral("4.02325")));
        EXPECT_FALSE(BoxValueBad(km));
        EXPECT_NEAR(DialogMapRecord.size, 4.02325, 1e-5);
    }
}

// The 3-D view's network height caption: the highest placed unit's 2500.25 m with
// the user's separator, opened from the drawing properties as the toolbar does.
TEST_F(PlannerNumbers, View3DNetworkHeightCaption)
{
    ActiveMapPicture(24, 49);
    InitNetData(1, 2, 1);
    Units(1).flags = 1, Units(1).elevation = 2500.25f;
    Units(2).flags = 1, Units(2).elevation = 1200;
    QString caption;
    WindowShownHook = [&caption](const QString&, QObject* w, WindowShow) {
        if (auto* p = qobject_cast<frmPicPro*>(w))
            p->Command3_Click();
        if (auto* d = qobject_cast<frm3Dpic*>(w)) {
            caption = d->Label1[5]->text();
            d->close();
        }
    };
    MainForm->RunToolbarCommand(14);
    WindowShownHook = nullptr;
    EXPECT_EQ(caption, QStringLiteral("Покриття мережі ") + localNumber(QStringLiteral("2500.25")) + "m");
}

}  // namespace
