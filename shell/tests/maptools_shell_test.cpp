// The cursor read-out and the map tools reached through the main window's toolbar
// buttons, keys and grid item, bound as the program binds them.
#include "shell_fixture.h"

#include "geo/coordtext.h"
#include "geo/settings_vars.h"
#include "picture/picturehost.h"
#include "picture/ui/gridwindow.h"
#include "picture/ui/picwindow.h"
#include "shell/mainwindow_pictures.h"
#include "shell/mainwindow_widgets.h"
#include "terrain/mapmodel.h"
#include "terrain/maphooks.h"
#include "terrain/maptools.h"
#include "terrain/settings_vars.h"
#include "terrain/ui/cursorinfo_ui.h"
#include "terrain/ui/mapcommands_ui.h"

#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <functional>

namespace {

class MapToolsShell : public ShellRun {
protected:
    void TearDown() override
    {
        for (PicDoc* d : PictureWindows())
            d->CloseWindow(1);
        if (GridView)
            delete GridView.data();
        CursorInfoHost = {};
        OpenMapPropertiesHook = {};
        MapHistoryPicturesHook = {};
        UpdateMapHistoryMenusHook = {};
        ShowCursorInfoHook = {};
        PictureCursorPosition = {};
        PictureHost = {};
        NewPictureWindowHook = {};
        MapHistory = {};
        ShellRun::TearDown();
    }
    // What BindProgram does for these tools.
    void Bind()
    {
        RegisterMapHistoryCommands();
        ShowCursorInfoHook = [] { RefreshCursorInfo(); };
        BindMapToolsToMainWindow(
            [] {
                MapToolsMainWindow m;
                if (MainForm) {
                    m.window = MainForm;
                    m.DecLat = MainForm->DecLat, m.DecLon = MainForm->DecLon;
                    m.mnuViewGrid = MainForm->mnuViewGrid;
                    m.mdi = MainForm->mdiArea();
                    m.button9 = MainForm->Image1[9], m.button10 = MainForm->Image1[10];
                }
                return m;
            },
            MapHistoryPicture);
        BindPictureWindows();
        RegisterGridWindow();
        PictureHost.addWindow = [](QWidget* w) -> QWidget* { return MainForm->mdiArea()->addSubWindow(w); };
        PictureHost.readout = [] { return MainForm->Label1->text(); };
        PictureHost.setReadout = [](const QString& t) { MainForm->Label1->setText(t); };
        OpenMapPropertiesHook = [this](const MapPropertiesFill& f) { opened.push_back(f); };
    }
    void MakeMap(const QString& file, float lon, float lat)
    {
        MapRecord = {};
        MapRecord.lon = lon, MapRecord.lat = lat, MapRecord.size = 10;
        ElevationGrid.Redim(101, 101);
        for (int x = 0; x < 101; ++x)
            for (int y = 0; y < 101; ++y)
                ElevationGrid(x, y) = int16_t(x + y);
        ElevationGrid(10, 90) = 5000;
        ElevationGrid(90, 10) = -20;
        ComputeMapCorners(MapRecord);
        MapFileName = file;
        if (UpdateMapHistoryMenusHook)
            UpdateMapHistoryMenusHook(0);   // as a successful open does
    }
    PicDoc* MapWindow()
    {
        PicDoc* d = NewPictureDoc();
        d->Pictype = 1;
        d->Picture1->Resize(101, 101);
        d->lon1 = d->lon4 = MapCorners.lon1, d->lon2 = d->lon3 = MapCorners.lon2;
        d->lat1 = d->lat2 = MapCorners.lat2, d->lat3 = d->lat4 = MapCorners.lat3;
        d->Picture1->Cls();
        d->ShowWindow(true, true);
        if (QMdiSubWindow* s = qobject_cast<QMdiSubWindow*>(WindowOf(d)->FrameWindow()))
            MainForm->mdiArea()->setActiveSubWindow(s);
        return d;
    }
    std::vector<MapPropertiesFill> opened;
};

TEST_F(MapToolsShell, ToolbarButtonsAndGridItemRunTheirRows)
{
    ASSERT_EQ(Start(), 0);
    Bind();
    MainWindow* w = MainForm;
    CoordinateFormat = 61;
    MakeMap("/maps/one.map", -73.5f, 45.5f);
    PicDoc* d = MapWindow();
    ASSERT_EQ(CursorInfoHost.activePicture(), d);

    // 35: the highest point becomes the cursor; 36 the lowest.
    w->RunToolbarCommand(35);
    EXPECT_EQ(CursorPosition.x, 10);
    EXPECT_EQ(CursorPosition.y, 90);
    EXPECT_TRUE(w->Label1->text().contains(" x=10 y=90 Карта= 5000m")) << qPrintable(w->Label1->text());
    EXPECT_EQ(w->DecLat->text(), DecimalDegreeText(CursorPosition.lat));
    EXPECT_TRUE(d->Line1.Visible && d->Line2.Visible);
    w->resize(900, 500);
    w->MDIForm_Resize();
    QCoreApplication::processEvents();
    if (qEnvironmentVariableIsSet("OVX_SHOT_DIR"))   // the status line and the crosses, to look at
        w->grab().save(qEnvironmentVariable("OVX_SHOT_DIR") + "/readout.png");
    w->RunToolbarCommand(36);
    EXPECT_EQ(CursorPosition.x, 90);
    EXPECT_EQ(CursorPosition.y, 10);

    // 33 ticks the grid item and opens the grid view at the cursor.
    w->mnuViewGrid->setChecked(false);
    w->RunToolbarCommand(33);
    EXPECT_TRUE(w->mnuViewGrid->isChecked());
    ASSERT_FALSE(GridView.isNull());
    EXPECT_TRUE(GridView->isVisible());
    EXPECT_EQ(GridView->parentWidget(), w);
    EXPECT_EQ(GridView->Label1[12]->text(), "-20");
    // The grid item, triggered, turns its tick over and refreshes.
    delete GridView.data();
    w->mnuViewGrid->trigger();
    EXPECT_FALSE(w->mnuViewGrid->isChecked());
    EXPECT_TRUE(GridView.isNull());
    w->mnuViewGrid->trigger();
    EXPECT_TRUE(w->mnuViewGrid->isChecked());
    EXPECT_FALSE(GridView.isNull());

    // 31 and F9: fit the map to the picture's selection.
    d->Shape2.Visible = true;
    d->Shape2.Left = 10, d->Shape2.Top = 20, d->Shape2.Width = 40, d->Shape2.Height = 30;
    w->RunToolbarCommand(31);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].modal);
    EXPECT_EQ(opened[0].Text3, "40");
    EXPECT_EQ(opened[0].Text4, "30");
    QAction* f9 = w->findChild<QAction*>("mnuFixmap");
    ASSERT_NE(f9, nullptr);
    EXPECT_EQ(f9->shortcut(), QKeySequence(Qt::Key_F9));
    f9->trigger();
    EXPECT_EQ(opened.size(), 2u);
    QAction* ctrlF = w->findChild<QAction*>("mnuPeak");
    ASSERT_NE(ctrlF, nullptr);
    EXPECT_EQ(ctrlF->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    // (Buttons 9 and 10, the map history, run the command index's handlers: the
    // program's own binding shows them, app/ovxukr/tests.)
}

// How many pixels of a picture are plainly coloured (not grey).
int ColouredPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.alpha() > 128 && c.hsvSaturation() > 80 ? 1 : 0;
        }
    return n;
}

// The map history buttons act in every state (the end of the history reopens its
// last map), so they look enabled in every state: on screen they keep their
// colours, unlike the style's grey rendering of a disabled button, while the
// pictures still tell whether a map lies further.
TEST_F(MapToolsShell, HistoryButtonsLookEnabledInEveryState)
{
    ASSERT_EQ(Start(), 0);
    Bind();
    MainWindow* w = MainForm;
    const int enabledLook = ColouredPixels(MapHistoryPicture(0).toImage());
    const int disabledLook = ColouredPixels(QIcon(MapHistoryPicture(0)).pixmap(16, 16, QIcon::Disabled).toImage());
    ASSERT_LT(disabledLook * 4, enabledLook) << "the style greys a disabled button";
    EXPECT_NE(MapHistoryPicture(0).toImage(), MapHistoryPicture(2).toImage());
    EXPECT_NE(MapHistoryPicture(1).toImage(), MapHistoryPicture(3).toImage());

    const struct {
        const char* state;
        std::function<void()> reach;
        int position;
    } states[] = {
        {"the first map", [this] { MakeMap("/maps/one.map", -73.5f, 45.5f); }, 1},
        {"a second map", [this] { MakeMap("/maps/two.map", -72.5f, 45.5f); }, 2},
        {"a step back", [] { UpdateMapHistoryMenusHook(1); }, 1},   // as the previous map's command
        {"the first map again, previous at the start", [] { UpdateMapHistoryMenusHook(1); }, 1},
    };
    for (const auto& s : states) {
        SCOPED_TRACE(s.state);
        s.reach();
        EXPECT_EQ(MapHistory.position, s.position);
        for (const int k : {9, 10}) {
            QLabel* button = w->Image1[k];
            EXPECT_TRUE(button->isEnabled()) << k;
            EXPECT_GE(ColouredPixels(button->grab().toImage()), enabledLook / 2) << "button " << k << " looks grey";
        }
    }
    if (qEnvironmentVariableIsSet("OVX_SHOT_DIR")) {   // the toolbar, to look at
        w->resize(900, 500);
        w->MDIForm_Resize();
        QCoreApplication::processEvents();
        w->grab().save(qEnvironmentVariable("OVX_SHOT_DIR") + "/toolbar-history.png");
    }
}

}  // namespace
