// Every command within reach when it should be, in the program as its binding makes
// it: the map history's items from the first map on (buttons 9 and 10 reopening the
// maps' properties), the map fitted to a selection shown modal over the main window,
// and a walk over the menu items whose state an event of the program sets (enabled,
// disabled, ticked, shown), reading the real items.
#include "app/ovxukr/tests/program_run.h"
#include "app/ovxukr/tests/small_map.h"

#include "network/netmodel.h"
#include "picture/openpicture.h"
#include "picture/ui/gridwindow.h"
#include "picture/ui/picwindow.h"
#include "platform/clock.h"
#include "platform/promptsink.h"
#include "runtime/operation.h"
#include "shell/mainwindow.h"
#include "shell/mainwindow_pictures.h"
#include "shell/mainwindow_widgets.h"
#include "terrain/mapmodel.h"
#include "terrain/maptools.h"
#include "terrain/ui/mapprowindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QLocale>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <optional>
#include <set>

namespace {

void LetEventsRun()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The close a window's title bar sends: from the window system, to the window.
void CloseFromTitleBar(QWidget* w)
{
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    QCoreApplication::sendEvent(w->windowHandle(), &close);
}

class CommandState : public ProgramRun {
protected:
    void SetUp() override
    {
        MapHistory = {};   // the history of this run only
        ProgramRun::SetUp();
    }
    void TearDown() override
    {
        WindowShownHook = nullptr;
        SetMonotonicSource(nullptr);
        operation.reset();
        UnloadMapProperties();
        if (GridView)
            delete GridView.data();
        ClearPrompts();
        ProgramRun::TearDown();
        ElevationGrid.Redim(1, 1);
        MapHistory = {};
    }

    // A map of its own written to a file, then opened as File > "Відкрити карту"
    // opens it (the dialog answered with its path).
    void OpenMap(const QString& name, float lon, float lat, float sizeKm, int nx, int ny)
    {
        ElevationGrid.Redim(nx, ny);
        for (int x = 0; x < nx; ++x)
            for (int y = 0; y < ny; ++y)
                ElevationGrid(x, y) = int16_t(100 + x + 2 * y);
        MapRecord = {};
        MapRecord.lon = lon;
        MapRecord.lat = lat;
        MapRecord.size = sizeKm;
        ComputeMapCorners(MapRecord);
        const QString path = folder + QLatin1Char('/') + name;
        ASSERT_TRUE(SaveMapFile(path)) << qPrintable(path);
        ElevationGrid.Redim(1, 1);   // the open reads it back
        ClearPrompts();
        QueuePromptText(path);
        MainForm->MenuAction(QStringLiteral("mnuFileOpenMap"))->trigger();
        ASSERT_EQ(ElevationGrid.nx(), nx) << qPrintable(name);
    }
    // A picture window of the map, the active child.
    PicDoc* ActiveMapPicture()
    {
        PicDoc* d = SmallMapWithPicture();
        d->ShowWindow(true, true);
        if (auto* sub = qobject_cast<QMdiSubWindow*>(WindowOf(d)->FrameWindow()))
            MainForm->mdiArea()->setActiveSubWindow(sub);
        LetEventsRun();
        return d;
    }
    QAction* Item(const QString& name) const
    {
        // "menu1" .. "menu7": the top-level menus.
        if (name.size() == 5 && name.startsWith(QLatin1String("menu")))
            return MainForm->menu[size_t(name.mid(4).toInt())]->menuAction();
        return MainForm->MenuAction(name);
    }
    static QImage PictureOf(QLabel* l) { return l->pixmap().toImage(); }

    std::optional<OperationScope> operation;
};

// ---- the map history

TEST_F(CommandState, MapHistoryItemsFromTheFirstMapAndButtonsStepThroughIt)
{
    QAction* previous = Item(QStringLiteral("mnuFileMapPrev"));
    QAction* next = Item(QStringLiteral("mnuFileMapNext"));
    ASSERT_TRUE(previous && next);
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_FALSE(next->isEnabled());
    // Before any map the buttons reach the handler, which does nothing.
    MainForm->RunToolbarCommand(9);
    MainForm->RunToolbarCommand(10);
    EXPECT_TRUE(MapPropertiesWindow.isNull());

    OpenMap(QStringLiteral("one.map"), 24.5f, 49.25f, 12, 81, 61);
    EXPECT_TRUE(previous->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    EXPECT_EQ(PictureOf(MainForm->Image1[9]), MapHistoryPicture(2).toImage()) << "no previous map yet";
    EXPECT_EQ(PictureOf(MainForm->Image1[10]), MapHistoryPicture(3).toImage());
    OpenMap(QStringLiteral("two.map"), 30, 50, 20, 101, 41);
    EXPECT_EQ(PictureOf(MainForm->Image1[9]), MapHistoryPicture(0).toImage());
    EXPECT_EQ(PictureOf(MainForm->Image1[10]), MapHistoryPicture(3).toImage());

    // Button 9: map 1's properties, modeless over the main window.
    MainForm->RunToolbarCommand(9);
    frmMapPro* w = MapPropertiesWindow;
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->parentWidget(), MainForm.data());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Карта №1 ../one.map властивості"));
    EXPECT_EQ(w->Text1->text(), testsupport::localNumber(QStringLiteral("24.5")));
    EXPECT_EQ(w->Text2->text(), testsupport::localNumber(QStringLiteral("49.25")));
    EXPECT_EQ(w->Text3->text(), QStringLiteral("81"));
    EXPECT_EQ(w->Text4->text(), QStringLiteral("61"));
    EXPECT_EQ(w->Text6->text().toDouble(), 12.0);
    EXPECT_EQ(PictureOf(MainForm->Image1[9]), MapHistoryPicture(2).toImage());
    EXPECT_EQ(PictureOf(MainForm->Image1[10]), MapHistoryPicture(1).toImage());
    // The map itself is not rebuilt.
    EXPECT_EQ(ElevationGrid.nx(), 101);
    EXPECT_TRUE(MapFileName.endsWith(QLatin1String("two.map")));

    // Button 10 and the menu item itself: map 2 again, then it stays at the last one.
    MainForm->RunToolbarCommand(10);
    ASSERT_NE(MapPropertiesWindow.data(), nullptr);
    EXPECT_EQ(MapPropertiesWindow->windowTitle(), QStringLiteral("Карта №2 ../two.map властивості"));
    EXPECT_EQ(MapPropertiesWindow->Text3->text(), QStringLiteral("101"));
    next->trigger();
    EXPECT_EQ(MapPropertiesWindow->windowTitle(), QStringLiteral("Карта №2 ../two.map властивості"));
    previous->trigger();
    EXPECT_EQ(MapPropertiesWindow->windowTitle(), QStringLiteral("Карта №1 ../one.map властивості"));
    EXPECT_TRUE(previous->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    EXPECT_EQ(MapHistory.position, 1);
}

// ---- the map fitted to the picture or its selection

// Toolbar button 31 and "Підігнати карту до зображення/вибору" (F9) open the map
// properties with the fitted values modal, owned by the main window: the command
// waits until the user closes it, and no top-level menu can unload it meanwhile.
// Also when the properties were open modeless (F8) before.
TEST_F(CommandState, FitToTheSelectionShowsTheMapPropertiesModal)
{
    struct Way {
        const char* what;
        bool propertiesOpenBefore;
        std::function<void()> run;
    };
    const Way ways[] = {
        {"button 31", false, [] { MainForm->RunToolbarCommand(31); }},
        {"the Edit menu's item", false, [] { MainForm->MenuAction(QStringLiteral("mnuFixmap"))->trigger(); }},
        {"button 31 over the open map properties", true, [] { MainForm->RunToolbarCommand(31); }},
    };
    MainForm->show();
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        PicDoc* d = ActiveMapPicture();
        d->Shape2.Visible = true;
        d->Shape2.Left = 10, d->Shape2.Top = 20, d->Shape2.Width = 40, d->Shape2.Height = 30;
        if (way.propertiesOpenBefore) {
            MainForm->MenuAction(QStringLiteral("mnuFileMap"))->trigger();
            ASSERT_TRUE(MapPropertiesWindow && MapPropertiesWindow->isVisible());
            ASSERT_FALSE(MapPropertiesWindow->isModal());
        }
        // Seen as the user sees it, then closed by Esc.
        QString modalName;
        QString text1, text3, text4, text6;
        QWidget* owner = nullptr;
        bool menuUsable = true;
        const auto seeAndClose = [&] {
            QWidget* modal = QApplication::activeModalWidget();
            modalName = modal ? modal->objectName() : QString();
            if (auto* w = qobject_cast<frmMapPro*>(modal)) {
                text1 = w->Text1->text();
                text3 = w->Text3->text();
                text4 = w->Text4->text();
                text6 = w->Text6->text();
                owner = w->parentWidget();
                // A click on a top-level menu of the main window, as the window
                // system delivers it, opens nothing over it.
                QMenuBar* bar = MainForm->menuBar();
                const QPoint at = bar->mapTo(MainForm.data(), bar->actionGeometry(MainForm->menu[1]->menuAction()).center());
                QTest::mouseClick(MainForm->windowHandle(), Qt::LeftButton, {}, at);
                LetEventsRun();
                menuUsable = MainForm->menu[1]->isVisible();
                MainForm->menu[1]->hide();
                QPointer<frmMapPro> alive = w;
                if (alive)
                    QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Escape);
            }
        };
        // The window shown as the program shows a modal window on a screen: modal,
        // and the command waits until it is closed. It is looked at once shown,
        // from the events the wait serves.
        QStringList shown;
        std::vector<WindowShow> hows;
        bool waited = false;
        WindowShownHook = [&](const QString& name, QObject* o, WindowShow how) {
            shown << name;
            hows.push_back(how);
            QPointer<QWidget> w = qobject_cast<QWidget*>(o);
            ASSERT_TRUE(w);
            w->setWindowModality(how == WindowShow::Modeless ? Qt::NonModal : Qt::ApplicationModal);
            w->show();
            QTimer::singleShot(0, w, seeAndClose);
            // A bound only reached when Esc does not close it.
            waited = QTest::qWaitFor([w] { return !w || !w->isVisible(); }, 60000);
        };
        way.run();
        WindowShownHook = nullptr;
        EXPECT_EQ(shown, QStringList{QStringLiteral("frmMapPro")});
        ASSERT_EQ(hows.size(), 1u);
        EXPECT_EQ(hows[0], WindowShow::Modal);
        EXPECT_TRUE(waited) << "the command returned before the window was closed";
        EXPECT_EQ(modalName, QStringLiteral("frmMapPro")) << "the active modal window";
        EXPECT_EQ(owner, MainForm.data());
        EXPECT_FALSE(menuUsable);
        EXPECT_EQ(text3, QStringLiteral("40"));
        EXPECT_EQ(text4, QStringLiteral("30"));
        EXPECT_GT(QLocale().toDouble(text6), 0);
        EXPECT_GT(QLocale().toDouble(text1), MapCorners.lon1);
        EXPECT_LT(QLocale().toDouble(text1), MapCorners.lon2);
        EXPECT_TRUE(MapPropertiesWindow.isNull() || !MapPropertiesWindow->isVisible()) << "Esc closes it";
        // The next opening by F8 is modeless again.
        MainForm->MenuAction(QStringLiteral("mnuFileMap"))->trigger();
        ASSERT_TRUE(MapPropertiesWindow);
        EXPECT_FALSE(MapPropertiesWindow->isModal());
        UnloadMapProperties();
        d->CloseWindow(1);
        LetEventsRun();
    }
}

// ---- the walk over the items an event sets

enum class Is { Enabled, Disabled, Ticked, Unticked, Shown, Hidden };

const char* IsText(Is is)
{
    switch (is) {
    case Is::Enabled: return "enabled";
    case Is::Disabled: return "disabled";
    case Is::Ticked: return "ticked";
    case Is::Unticked: return "not ticked";
    case Is::Shown: return "shown";
    case Is::Hidden: return "hidden";
    }
    return "";
}

bool Holds(const QAction* a, Is is)
{
    switch (is) {
    case Is::Enabled: return a->isEnabled();
    case Is::Disabled: return !a->isEnabled();
    case Is::Ticked: return a->isChecked();
    case Is::Unticked: return !a->isChecked();
    case Is::Shown: return a->isVisible();
    case Is::Hidden: return !a->isVisible();
    }
    return false;
}

struct Expect {
    const char* item;   // object name; "menu1" .. "menu7" the top-level menus,
                        // "button9" toolbar button 9 (shown or hidden only)
    Is is;
};

// Every item of the bar, submenus included.
void AllItems(const QList<QAction*>& actions, QList<QAction*>& out)
{
    for (QAction* a : actions) {
        if (a->isSeparator())
            continue;
        out << a;
        if (a->menu())
            AllItems(a->menu()->actions(), out);
    }
}

// Each event the program meets, in the order a run meets them, and what it makes of
// the items that its rule names; every other item keeps the state it was built with.
TEST_F(CommandState, EveryItemFollowsTheEventsThatSetIt)
{
    const std::vector<Expect> atLoad = {
        {"mnuFileMapPrev", Is::Disabled},  {"mnuFileMapNext", Is::Disabled}, {"mnuSwapWmap", Is::Disabled},
        {"mnuStop", Is::Disabled},         {"mnuViewGrid", Is::Ticked},      {"mnuViewToolbar", Is::Ticked},
        {"mnuViewStatusBar", Is::Ticked},  {"mnuMouseCoor", Is::Ticked},     {"mnuViewAutoRedraw", Is::Unticked},
        {"mnuLang", Is::Hidden},
        // The toolbar as chosen by default: Stop only while an operation runs.
        {"button1", Is::Shown},            {"button8", Is::Shown},           {"button9", Is::Hidden},
        {"button63", Is::Hidden},
    };
    // The rest of the bar, as the main window loads: enabled and without a tick (a
    // hidden item cannot be chosen: whether it is enabled does not show).
    {
        std::set<QString> named;
        for (const Expect& e : atLoad)
            named.insert(QString::fromLatin1(e.item));
        QList<QAction*> items;
        AllItems(MainForm->menuBar()->actions(), items);
        EXPECT_GT(items.size(), 100);
        for (QAction* a : items) {
            if (named.count(a->objectName()))
                continue;
            EXPECT_TRUE(a->isEnabled() || !a->isVisible()) << qPrintable(a->objectName()) << " disabled at load";
            EXPECT_FALSE(a->isChecked()) << qPrintable(a->objectName()) << " ticked at load";
        }
    }

    QPointer<QWidget> gridView;
    auto openGridView = [&] {
        MainForm->RunToolbarCommand(33);
        LetEventsRun();
        gridView = GridView.data();
        return gridView && gridView->isVisible();
    };
    auto worldMap = []() -> PicDoc* {
        for (PicDoc* d : PictureWindows())
            if (d->Caption() == PictureWorldMapCaption)
                return d;
        return nullptr;
    };
    qint64 clock = 0;
    struct Step {
        const char* event;
        std::function<bool()> act;   // false: the event could not be made
        std::vector<Expect> expect;
    };
    const std::vector<Step> steps = {
        {"the main window has loaded", [] { return true; }, atLoad},
        {"a long operation begins",
         [&] {
             operation.emplace(OperationCode::DrawMap);
             return RunLevel > 0;
         },
         {{"menu1", Is::Disabled}, {"menu2", Is::Disabled}, {"menu3", Is::Disabled}, {"menu4", Is::Disabled},
          {"menu5", Is::Disabled}, {"menu6", Is::Disabled}, {"menu7", Is::Disabled}, {"mnuStop", Is::Enabled},
          {"button1", Is::Hidden}, {"button8", Is::Hidden}, {"button63", Is::Shown}}},
        {"the operation ends",
         [&] {
             operation.reset();
             return RunLevel == 0;
         },
         {{"menu1", Is::Enabled}, {"menu2", Is::Enabled}, {"menu3", Is::Enabled}, {"menu4", Is::Enabled},
          {"menu5", Is::Enabled}, {"menu6", Is::Enabled}, {"menu7", Is::Enabled}, {"mnuStop", Is::Disabled},
          {"button1", Is::Shown}, {"button8", Is::Shown}, {"button63", Is::Hidden}}},
        {"a first map is opened",
         [&] {
             OpenMap(QStringLiteral("first.map"), 24, 49, 8, 81, 61);
             return ElevationGrid.nx() == 81;
         },
         {{"mnuFileMapPrev", Is::Enabled}, {"mnuFileMapNext", Is::Enabled}}},
        {"button 9 at the first map",
         [] {
             MainForm->RunToolbarCommand(9);
             return MapHistory.position == 1;
         },
         {{"mnuFileMapPrev", Is::Enabled}, {"mnuFileMapNext", Is::Enabled}}},
        {"a second map is opened",
         [&] {
             OpenMap(QStringLiteral("second.map"), 25, 50, 8, 41, 31);
             return MapHistory.position == 2;
         },
         {{"mnuFileMapPrev", Is::Enabled}, {"mnuFileMapNext", Is::Enabled}}},
        {"the elevation grid item is chosen",
         [] {
             MainForm->MenuAction(QStringLiteral("mnuViewGrid"))->trigger();
             return true;
         },
         {{"mnuViewGrid", Is::Unticked}}},
        {"toolbar button 33", openGridView, {{"mnuViewGrid", Is::Ticked}}},
        {"the grid view is closed from its title bar",
         [&] {
             if (!gridView && !openGridView())
                 return false;
             CloseFromTitleBar(gridView);
             LetEventsRun();
             return !gridView || !gridView->isVisible();
         },
         {{"mnuViewGrid", Is::Unticked}}},
        {"button 33, then Esc in the grid view",
         [&] {
             if (!openGridView())
                 return false;
             QTest::keyClick(gridView, Qt::Key_Escape);
             LetEventsRun();
             return !gridView || !gridView->isVisible();
         },
         {{"mnuViewGrid", Is::Ticked}}},
        {"the View switches are chosen",
         [] {
             for (const char* n : {"mnuViewToolbar", "mnuViewStatusBar", "mnuMouseCoor", "mnuViewAutoRedraw"})
                 MainForm->MenuAction(QString::fromLatin1(n))->trigger();
             return true;
         },
         {{"mnuViewToolbar", Is::Unticked},
          {"mnuViewStatusBar", Is::Unticked},
          {"mnuMouseCoor", Is::Unticked},
          {"mnuViewAutoRedraw", Is::Ticked}}},
        {"the View switches are chosen again",
         [] {
             for (const char* n : {"mnuViewToolbar", "mnuViewStatusBar", "mnuMouseCoor"})
                 MainForm->MenuAction(QString::fromLatin1(n))->trigger();
             return true;
         },
         {{"mnuViewToolbar", Is::Ticked}, {"mnuViewStatusBar", Is::Ticked}, {"mnuMouseCoor", Is::Ticked}}},
        {"a drawing of the units takes longer than 15 s",
         [&] {
             InitNetData(1, 1, 1);
             SetMonotonicSource([&clock] { return clock += 16000; });
             MainForm->MenuAction(QStringLiteral("mnuShowNet1"))->trigger();
             SetMonotonicSource(nullptr);
             return RunLevel == 0;
         },
         {{"mnuViewAutoRedraw", Is::Unticked}}},
        {"the world map opens without a picture file",
         [] {
             MainForm->MenuAction(QStringLiteral("mnuViewWorld"))->trigger();
             return true;
         },
         {{"mnuSwapWmap", Is::Disabled}}},
        {"the world map opens again with wmap.bmp in the program folder",
         [&] {
             QImage world(360, 180, QImage::Format_RGB32);
             world.fill(qRgb(20, 60, 160));
             if (!world.save(folder + QStringLiteral("/wmap.bmp")))
                 return false;
             if (PicDoc* open = worldMap())
                 open->CloseWindow(1);
             LetEventsRun();
             MainForm->MenuAction(QStringLiteral("mnuViewWorld"))->trigger();
             return worldMap() != nullptr;
         },
         {{"mnuSwapWmap", Is::Enabled}}},
        {"the other world map is chosen",
         [&] {
             MainForm->MenuAction(QStringLiteral("mnuSwapWmap"))->trigger();
             LetEventsRun();
             return worldMap() != nullptr;
         },
         {{"mnuSwapWmap", Is::Enabled}}},
        {"a project is saved under a name",
         [&] {
             ClearPrompts();
             QueuePromptText(folder + QStringLiteral("/walk.net"));
             MainForm->MenuAction(QStringLiteral("mnuFileSaveNet"))->trigger();
             return MainForm->MenuAction(QStringLiteral("mnuFileMRU0"))->text() == QStringLiteral("&1 walk.net");
         },
         {{"mnuFileMRU0", Is::Shown}, {"mnuFileMRU0", Is::Enabled}}},
        {"a batch job of the command line starts",
         [&] {
             const QString job = folder + QStringLiteral("/walk.job");
             QFile f(job);
             if (!StartupHooks.runJobFile || !f.open(QIODevice::WriteOnly))
                 return false;
             f.close();
             StartupHooks.runJobFile(job);
             return true;
         },
         {{"mnuViewGrid", Is::Unticked}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.event);
        EXPECT_TRUE(step.act()) << "the event did not happen: " << step.event;
        LetEventsRun();
        for (const Expect& e : step.expect) {
            const QString name = QString::fromLatin1(e.item);
            if (name.startsWith(QLatin1String("button"))) {
                QWidget* b = MainForm->Image1[size_t(name.mid(6).toInt())];
                ASSERT_NE(b, nullptr) << e.item;
                EXPECT_EQ(b->isVisible(), e.is == Is::Shown) << e.item << " is not " << IsText(e.is) << " after "
                                                             << step.event;
                continue;
            }
            QAction* a = Item(name);
            ASSERT_NE(a, nullptr) << e.item;
            EXPECT_TRUE(Holds(a, e.is)) << e.item << " is not " << IsText(e.is) << " after " << step.event;
        }
    }
}

}  // namespace
