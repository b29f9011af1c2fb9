// The menu bar against the hand-made table, the toolbar against the menu items, help
// topics on F1, the operation rule, and the View and Window commands of the main window.
#include "shell_fixture.h"

#include "platform/helplauncher.h"
#include "shell/menutable.h"

#include <QFile>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTextStream>

namespace {

// Drives a started main window through its menu actions, toolbar commands and key events and
// compares what happens with tables or recorded calls. Each test must see Start return 0 before it
// touches MainForm. Commands end in the shared MainCommandHooks map, where tests put recording
// lambdas after the start, because the window installs its own handlers there first. RunLevel is
// the other shared state: while it is not 0, only Stop gets through. Dump and HandMadeTable bring
// the live menu bar and the stored table into the same row format.
QString Label(QAction* a)
{
    const QString name = a->property("menuName").toString();
    // A missing property reads as 0, which would look like a real index. That is why the result is
    // used only once the name is known to be set.
    const int index = a->property("menuIndex").toInt();
    if (name.isEmpty())
        return a->objectName();
    return index >= 0 ? QStringLiteral("%1(%2)").arg(name).arg(index) : name;
}

// One row per item, walking the bar as a user would open it.
void Dump(QWidget* host, const QList<QAction*>& actions, QStringList& rows)
{
    // Goes depth first: an item's row comes before the rows of its submenu, and the order of the
    // table file must follow that.
    for (QAction* a : actions) {
        const QString caption = a->isSeparator() ? QStringLiteral("-") : MenuCaptionFromQt(a->text());
        QString name = Label(a);
        // Writes a top-level menu in the indexed form, so menu4 becomes menu(4).
        if (QMenu* m = a->menu(); m && name.startsWith(QLatin1String("menu")) && !name.startsWith(QLatin1String("mnu")))
            name = QStringLiteral("menu(%1)").arg(name.mid(4));
        // A hidden item cannot be chosen, so whether it is enabled does not show: "-".
        const QString enabled = a->isVisible() ? QString::number(a->isEnabled()) : QStringLiteral("-");
        // Columns: name, caption, shortcut, enabled, visible, checked, help topic. An item without
        // a topic gives 0.
        rows << QStringList{name, caption, a->shortcut().toString(), enabled,
                            QString::number(a->isVisible()), QString::number(a->isChecked()),
                            QString::number(a->property("helpTopic").toInt())}
                    .join(u'\t');
        if (a->menu())
            Dump(host, a->menu()->actions(), rows);
    }
}

// Returns the table's rows without blank lines and # comments. ASSERT cannot be used in a function
// that returns a value, so a file that does not open gives a failed EXPECT and an empty list,
// which the caller's size check then catches.
QStringList HandMadeTable()
{
    QFile f(QStringLiteral(OVX_TEST_DATA_DIR "/main_menu.tsv"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList rows;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (!line.isEmpty() && !line.startsWith(u'#'))
            rows << line;
    }
    return rows;
}

}  // namespace

// Fixture for the menu tests; it adds the cleanup of help recording and the cursor hook to what
// ShellRun does.
class MenuRun : public ShellRun {
protected:
    void TearDown() override
    {
        SetHelpRecording(false);
        ClearRecordedHelpCalls();
        // A test may have set this hook to a lambda that refers to its local variables, which are
        // gone by now. It is cleared before the base class tears down, so nothing run there can
        // call it.
        ShowCursorInfoHook = nullptr;
        ShellRun::TearDown();
    }
    // Adds a titled child window; the MDI area owns it. Tests rely on the order of creation, since
    // tiling and the window list follow it.
    QMdiSubWindow* Child(const QString& title)
    {
        auto* w = new QWidget;
        w->setWindowTitle(title);
        QMdiSubWindow* sub = MainForm->mdiArea()->addSubWindow(w);
        sub->resize(200, 150);
        sub->show();
        return sub;
    }
};

TEST_F(MenuRun, MenuBarMatchesTheHandMadeTable)
{
    ASSERT_EQ(Start(), 0);
    QStringList rows;
    Dump(MainForm, MainForm->menuBar()->actions(), rows);
    const QStringList want = HandMadeTable();
    // Stops here if the table is short or was not read; otherwise an empty table would only show
    // up as a long list of row errors.
    ASSERT_EQ(want.size(), 134);
    // Runs to the longer of the two lists. value() gives an empty string past the end, so a
    // missing or extra row is reported as a difference.
    for (int i = 0; i < std::max(rows.size(), want.size()); ++i)
        EXPECT_EQ(rows.value(i), want.value(i)) << "row " << i;
    // The last item on the bar is Stop.
    EXPECT_EQ(MainForm->menuBar()->actions().last(), MainForm->mnuStop);
}

TEST_F(MenuRun, AutoRedrawTickFollowsItsSetting)
{
    for (const char* value : {"True", "False"}) {
        // Has to be saved before Start, as the tick is set while the window is being built.
        SaveIniSetting(QStringLiteral("NetAutoRedraw"), QString::fromLatin1(value));
        ASSERT_EQ(Start(), 0);
        EXPECT_EQ(MainForm->mnuViewAutoRedraw->isChecked(), QByteArray(value) == "True") << value;
        MainForm->Timer1.stop();
        // Removes the window so that the second pass starts with a new one and reads the other
        // value.
        delete MainForm.data();
    }
}

TEST_F(MenuRun, EveryItemAndButtonRunsItsHandler)
{
    ASSERT_EQ(Start(), 0);
    MainWindow* w = MainForm;
    QStringList ran;
    // Replaces every handler, including those the window has just installed, so nothing real runs.
    // The name is captured by value because the loop variable changes.
    for (const QString& h : MenuHandlerNames())
        MainCommandHooks[h] = [&ran, h](int i) { ran << QStringLiteral("%1 %2").arg(h).arg(i); };
    // Each menu item with a handler runs it with its index.
    for (const MenuItemSpec& s : MainMenuTable()) {
        if (s.Handler().isEmpty())
            continue;
        QAction* a = w->MenuAction(s.ObjectName());
        ASSERT_NE(a, nullptr) << s.Label().toStdString();
        ran.clear();
        // trigger() does nothing on a disabled action, and some items, such as Stop, are disabled
        // while idle.
        a->setEnabled(true);
        a->trigger();
        // Compares the whole list, so a handler that runs twice fails as well.
        EXPECT_EQ(ran, QStringList(QStringLiteral("%1 %2").arg(s.Handler()).arg(s.index))) << s.Label().toStdString();
    }
    // The toolbar, by the button table: button, item, index.
    struct Button { int k; const char* handler; int index; };
    // Button 33 is left out because it runs no handler, and Stop, button 63, is not in this table
    // either.
    const Button buttons[] = {
        {0, "mnuFileNewNet", -1}, {1, "mnuFileOpenNet", -1}, {2, "mnuFileSaveAll", -1}, {3, "mnuFileSaveNet", -1},
        {4, "mnuFileNet", -1}, {5, "mnuFileUnit", -1}, {6, "mnuFileOpenMap", -1}, {7, "mnuFileSaveMap", -1},
        {8, "mnuFileMap", -1}, {9, "mnuFileMapPrev", -1}, {10, "mnuFileMapNext", -1}, {11, "mnuFileNewPic", -1},
        {12, "mnuFileOpenPic", -1}, {13, "mnuFileSavePic", -1}, {14, "mnuFilePic", -1}, {15, "mnuFilePrint", -1},
        {16, "mnuEditCopy", -1}, {17, "mnuEditPaste", -1}, {18, "mnuEditPasteNew", -1}, {19, "mnuEditMerge", -1},
        {20, "mnuGRll", -1}, {21, "mnuCircle", -1}, {22, "mnuObjects", 5}, {23, "mnuRot", -1},
        {24, "mnuFlood", -1}, {25, "mnuStrat", -1}, {26, "mnuContour", -1}, {27, "mnuGrey", -1},
        {28, "mnuShadow", -1}, {29, "mnuPicScale", -1}, {30, "mnuCorners", -1}, {31, "mnuFixmap", -1},
        {32, "mnuFitMapUnits", -1}, {34, "mnuViewWorld", -1}, {35, "mnuPeak", -1}, {36, "mnuLow", -1},
        {37, "mnuShowNet", 0}, {38, "mnuShowNet", 1}, {39, "mnuViewHideNet", -1}, {40, "mnuViewFlight", -1},
        {41, "mnuViewFull", -1}, {42, "mnuRadioLink", -1}, {43, "mnuCov", 0}, {44, "mnuCov", 1},
        {45, "mnuCov", 2}, {46, "mnuCov", 3}, {47, "mnuCov", 5}, {48, "mnuCov", 6},
        {49, "mnuVisualCoverage", -1}, {50, "mnuHorizon", -1}, {51, "mnuFox", -1}, {52, "mnuHaat", -1},
        {53, "mnuManager", -1}, {54, "mnuObject", -1}, {55, "mnuAntenna", -1}, {56, "mnuReport", -1},
        {57, "mnuMonitor", -1}, {58, "mnuMetric", -1}, {59, "mnuGPS", -1}, {60, "mnuAPRS", -1},
        {61, "mnuPreferences", -1}, {62, "mnuData", -1},
    };
    for (const Button& b : buttons) {
        ran.clear();
        w->RunToolbarCommand(b.k);
        EXPECT_EQ(ran, QStringList(QStringLiteral("%1_Click %2").arg(b.handler).arg(b.index))) << b.k;
        // The menu item of the button runs the same.
        const MenuItemSpec* s = FindMenuItem(QString::fromLatin1(b.handler), b.index);
        ASSERT_NE(s, nullptr) << b.k;
        // Checks the link from the other side: the item found by handler and index must name the
        // same button.
        EXPECT_EQ(s->button, b.k);
    }
    // Button 33 ticks the grid item (never unticks) and refreshes the read-out.
    int readouts = 0;
    ShowCursorInfoHook = [&readouts] { ++readouts; };
    ran.clear();
    w->mnuViewGrid->setChecked(false);
    w->RunToolbarCommand(33);
    // The second press is the real check: a toggle would untick the grid again, yet the read-out
    // must refresh both times.
    w->RunToolbarCommand(33);
    EXPECT_TRUE(w->mnuViewGrid->isChecked());
    EXPECT_EQ(readouts, 2);
    EXPECT_TRUE(ran.isEmpty());
}

TEST_F(MenuRun, EveryNameHasAHandlerOrIsListedAsNotBuilt)
{
    ASSERT_EQ(Start(), 0);
    // The main window's own handlers are in place once it exists.
    for (const char* h : {"mnuStop_Click", "mnuFileMRU_Click", "mnuViewToolbar_Click", "mnuWindowTileVertical_Click",
                          "mnuHelpContents_Click", "mnuFileExit_Click"})
        EXPECT_EQ(MainCommandHooks.count(QString::fromLatin1(h)), 1u) << h;
    // A name without handler reports itself in the status bar.
    EXPECT_FALSE(RunMainCommand(QStringLiteral("mnuFox_Click")));
    // The text uses the caption of the menu item, not the handler's name.
    EXPECT_EQ(MainForm->Label2->text(), QStringLiteral("Ще не зроблено: «Полювання на лисиць»"));
    // A window without factory, opened by an item, names the item too.
    MainCommandHooks[QStringLiteral("mnuHaat_Click")] = [](int) {
        ShowRegisteredWindow(QStringLiteral("frmHaat"), WindowShow::Modal);
    };
    MainForm->MenuAction("mnuHaat")->trigger();
    EXPECT_EQ(MainForm->Label2->text(), QStringLiteral("Ще не зроблено: «HAAT»"));
    // All mnuCov items share one handler name, so the index must pick the caption; 6 gives the
    // route item.
    RunMainCommand(QStringLiteral("mnuCov_Click"), 6);
    EXPECT_EQ(MainForm->Label2->text(), QStringLiteral("Ще не зроблено: «Маршрут»"));
    for (const QString& n : CommandsNotBuiltYet())
        EXPECT_TRUE(MenuHandlerNames().contains(n)) << n.toStdString();
}

// While an operation runs or a picture is read, no command runs, whatever asked
// for it (a key filter, a status label, the toolbar); Stop always does.
TEST_F(MenuRun, CommandsAreHeldDuringAnOperationButStop)
{
    ASSERT_EQ(Start(), 0);
    int opened = 0;
    MainCommandHooks[QStringLiteral("mnuFileMap_Click")] = [&opened](int) { ++opened; };
    const auto run = [] { return RunMainCommand(QStringLiteral("mnuFileMap_Click")); };

    // Set directly and not through BeginOperation, so the menus are not disabled and the refusal
    // must come from RunMainCommand itself.
    RunLevel = qint16(OperationCode::Quiet);
    EXPECT_FALSE(run());
    EXPECT_TRUE(RunMainCommand(QStringLiteral("mnuStop_Click")));
    // Stop has reset the level to 0. The block below therefore tests the picture read alone, not a
    // leftover operation.
    EXPECT_EQ(RunLevel, 0);
    {
        // The hold lasts as long as this object lives; the closing brace ends it, and the later
        // run() depends on that.
        const QuickStopWait read;   // a picture read before its frame shows
        EXPECT_FALSE(run());
    }
    // A false result alone would not prove that the handler stayed untouched, so the counter is
    // checked too.
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(run());
    EXPECT_EQ(opened, 1);
}

TEST_F(MenuRun, HelpKeyAsksForTheItemsTopic)
{
    ASSERT_EQ(Start(), 0);
    // From here help calls are recorded and can be read back.
    SetHelpRecording(true);
    auto f1On = [](QMenu* m, QAction* a) {
        // F1 acts on the highlighted item, so it is made active first. The key goes straight to
        // the menu, which need not be open.
        m->setActiveAction(a);
        QKeyEvent e(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QCoreApplication::sendEvent(m, &e);
    };
    QMenu* tools = MainForm->menu[4];
    f1On(tools, MainForm->MenuAction("mnuHaat"));
    f1On(MainForm->menu[1], MainForm->MenuAction("mnuFileOpenMap"));
    f1On(MainForm->menu[7], MainForm->MenuAction("mnuDonate"));
    MainForm->mnuFileMRU[3]->setText("&4 x.net");
    // Empty recent slots are hidden, so this one is given a text and shown before it can stand for
    // a real entry.
    MainForm->mnuFileMRU[3]->setVisible(true);
    f1On(MainForm->menu[1], MainForm->mnuFileMRU[3]);
    const QList<HelpCall> calls = RecordedHelpCalls();
    // Four key presses but two calls: the donate item and the recent file ask for no help.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].topic, 25);
    EXPECT_EQ(calls[1].topic, 1);
    // Contents and search reach the launcher through their items.
    MainForm->MenuAction("mnuHelpContents")->trigger();
    MainForm->MenuAction("mnuHelpSearch")->trigger();
    // Read again because the list above is a copy taken before these two items ran.
    ASSERT_EQ(RecordedHelpCalls().size(), 4);
    EXPECT_EQ(RecordedHelpCalls()[2].kind, HelpCall::Contents);
    EXPECT_EQ(RecordedHelpCalls()[3].kind, HelpCall::Search);
}

TEST_F(MenuRun, LongOperationLeavesOnlyStop)
{
    ASSERT_EQ(Start(), 0);
    MainWindow* w = MainForm;
    // While idle, Stop is the one that is disabled; an operation turns this around.
    EXPECT_FALSE(w->mnuStop->isEnabled());
    BeginOperation(3);
    for (int i = 1; i <= 7; ++i)
        EXPECT_FALSE(w->menu[i]->menuAction()->isEnabled()) << i;
    EXPECT_TRUE(w->mnuStop->isEnabled());
    // The items' shortcut keys do nothing meanwhile.
    int opened = 0;
    MainCommandHooks[QStringLiteral("mnuFileOpenNet_Click")] = [&opened](int) { ++opened; };
    w->MenuAction("mnuFileOpenNet")->trigger();
    EXPECT_EQ(opened, 0);
    // Stop brings RunLevel to 0. The menus are expected back only after EndOperation, which the
    // code running the operation has to call.
    w->mnuStop->trigger();
    EXPECT_EQ(RunLevel, 0);
    EndOperation();
    for (int i = 1; i <= 7; ++i)
        EXPECT_TRUE(w->menu[i]->menuAction()->isEnabled()) << i;
    EXPECT_FALSE(w->mnuStop->isEnabled());
    // The same trigger as before now counts, which shows that the earlier 0 came from the
    // operation and not from a missing hook.
    w->MenuAction("mnuFileOpenNet")->trigger();
    EXPECT_EQ(opened, 1);
}

TEST_F(MenuRun, ToolbarAndStatusBarSwitchBackToTheFirstLayout)
{
    ASSERT_EQ(Start(), 0);
    MainWindow* w = MainForm;
    w->resize(900, 600);
    w->show();
    // The geometry is settled only after the pending show and resize events have run, so it is
    // read after them.
    QCoreApplication::processEvents();
    const QRect strip = w->Picture1->geometry(), status = w->Picture2->geometry();
    const QRect area = w->mdiArea()->geometry();
    for (const char* item : {"mnuViewToolbar", "mnuViewStatusBar"}) {
        QAction* a = w->MenuAction(item);
        QWidget* bar = QByteArray(item) == "mnuViewToolbar" ? w->Picture1 : w->Picture2;
        a->trigger();
        QCoreApplication::processEvents();
        EXPECT_FALSE(a->isChecked()) << item;
        EXPECT_EQ(bar->isVisible(), a->isChecked()) << item;
        // The child area must take over the height the hidden bar gave up.
        EXPECT_GT(w->mdiArea()->height(), area.height()) << item;
        a->trigger();
        QCoreApplication::processEvents();
        EXPECT_TRUE(a->isChecked()) << item;
        EXPECT_EQ(bar->isVisible(), a->isChecked()) << item;
    }
    // Compared exactly, so a shift of even one pixel after hiding and showing again fails.
    EXPECT_EQ(w->Picture1->geometry(), strip);
    EXPECT_EQ(w->Picture2->geometry(), status);
    EXPECT_EQ(w->mdiArea()->geometry(), area);
    // The plain switches turn their tick over.
    for (const char* item : {"mnuMouseCoor", "mnuViewAutoRedraw", "mnuViewGrid"}) {
        QAction* a = w->MenuAction(item);
        // Only a change is required, so the starting value does not matter. From the menu the grid
        // item does untick, unlike button 33.
        const bool before = a->isChecked();
        a->trigger();
        EXPECT_NE(a->isChecked(), before) << item;
    }
}

TEST_F(MenuRun, WindowMenuTilesAndListsTheChildren)
{
    ASSERT_EQ(Start(), 0);
    MainWindow* w = MainForm;
    w->resize(900, 700);
    w->show();
    QList<QMdiSubWindow*> subs = {Child("A"), Child("B"), Child("C")};
    QCoreApplication::processEvents();
    // Child windows are placed in the coordinates of the viewport, so its size is the measure for
    // the tiling.
    const QRect area = w->mdiArea()->viewport()->rect();
    // Horizontal tiling stacks the windows from top to bottom, each over the full width.
    w->MenuAction("mnuWindowTileHorizontal")->trigger();
    int top = 0;
    for (QMdiSubWindow* s : subs) {
        EXPECT_EQ(s->geometry().left(), 0);
        EXPECT_EQ(s->geometry().width(), area.width());
        EXPECT_EQ(s->geometry().top(), top);
        // QRect::bottom() is the last row inside the rectangle, so the next window starts one
        // below it.
        top = s->geometry().bottom() + 1;
    }
    // The heights must add up to the whole area, with no strip left over when it does not divide
    // by three.
    EXPECT_EQ(top, area.height());
    w->MenuAction("mnuWindowTileVertical")->trigger();
    int left = 0;
    for (QMdiSubWindow* s : subs) {
        EXPECT_EQ(s->geometry().top(), 0);
        EXPECT_EQ(s->geometry().height(), area.height());
        EXPECT_EQ(s->geometry().left(), left);
        left = s->geometry().right() + 1;
    }
    EXPECT_EQ(left, area.width());
    // Minimised windows line up along the bottom.
    subs[0]->showMinimized();
    // The middle window stays open, so the two icons must stand side by side without leaving a
    // place for it.
    subs[2]->showMinimized();
    w->MenuAction("mnuWindowArrangeIcons")->trigger();
    EXPECT_EQ(subs[0]->geometry().bottom(), area.height() - 1);
    EXPECT_EQ(subs[2]->geometry().bottom(), area.height() - 1);
    EXPECT_EQ(subs[2]->geometry().left(), subs[0]->geometry().right() + 1);
    // The Window menu lists the three; choosing one activates it.
    emit w->menu[6]->aboutToShow();
    const QList<QAction*> list = w->WindowListActions();
    ASSERT_EQ(list.size(), 4);   // a separator and three windows
    // Position 0 is the separator, so the second window stands at index 2, with its number as the
    // access key.
    EXPECT_EQ(list[2]->text(), QStringLiteral("&2 B"));
    list[2]->trigger();
    EXPECT_EQ(w->mdiArea()->activeSubWindow(), subs[1]);
}
