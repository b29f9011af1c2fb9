// The main window on a started program: status bar, land-cover switch, toolbar pointer
// rules, the chooser, operations, menus, recent list, splash ticks and the About window.
#include "shell_fixture.h"

#include "shell/about.h"
#include "runtime/commandindex.h"
#include "shell/mainwindow_widgets.h"
#include "terrain/settings_vars.h"

#include <QCheckBox>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QDir>
#include <QTest>

namespace {
QColor Back(QWidget* w) { return w->palette().color(QPalette::Window); }
}  // namespace

class MainWindowRun : public ShellRun {
protected:
    void SetUp() override
    {
        ShellRun::SetUp();
        for (const char* h : {"mnuFileNewNet_Click", "mnuFileOpenNet_Click", "mnuCov_Click",
                              "mnuGPS_Click", "mnuMonitor_Click"})
            MainCommandHooks[h] = [this, h](int i) { ran << QString("%1(%2)").arg(h).arg(i); };
    }
    QStringList ran;
};

TEST_F(MainWindowRun, StatusBarAndLandCoverSwitch)
{
    SetRegistry("UseLandCover", "True");
    ASSERT_EQ(Start(), 0);
    MainWindow* w = MainForm;
    EXPECT_EQ(w->windowTitle(), "Orvanta");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w->LampColour(i), qRgb(160, 0, 0)) << i;
    EXPECT_EQ(w->Label3[0]->text(), "GPS");
    EXPECT_EQ(w->Label3[2]->text(), "Rx");
    EXPECT_EQ(Back(w->Label4), QColor(160, 255, 160));
    int refreshed = -1;
    RefreshLandCoverHook = [&refreshed](int m) { refreshed = m; };
    w->Label4_Click();
    EXPECT_FALSE(LandCoverMode);
    EXPECT_EQ(Back(w->Label4), QColor(255, 160, 140));
    EXPECT_EQ(refreshed, 0);
    RefreshLandCoverHook = nullptr;
    EXPECT_EQ(w->DecLat->text(), "0");
    EXPECT_FALSE(w->DecLat->isVisible());
    // Double clicks on the lamp labels.
    w->Label3_DblClick(0);
    w->Label3_DblClick(2);
    EXPECT_EQ(ran, QStringList({"mnuGPS_Click(-1)", "mnuMonitor_Click(-1)"}));
    // A grip drag that ends where it started changes nothing.
    const QSize before = w->size();
    w->Picture3_MouseDown(3, 5000, 5000);
    w->Picture3_MouseUp(3, 5000, 5000);
    EXPECT_EQ(w->size(), before);
    w->Picture3_MouseDown(3, 5000, 5000);
    w->Picture3_MouseUp(3, 5300, 5150);
    EXPECT_EQ(w->size(), before + QSize(20, 10));
    // RestoreMainWindow brings a minimised window back to its state.
    w->showMinimized();
    RestoreMainWindow();
    EXPECT_FALSE(w->isMinimized());
    // Maximised, the grip is hidden.
    w->showMaximized();
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->Picture3[3]->isVisibleTo(w->Picture2));
}

// A status text wider than its pane (the route log's limit and its advice, at
// the widest window) is readable whole: the pane shows it cut with an ellipsis,
// the whole text in its tooltip and, on a click, in a message. A text that fits
// shows as it is, with no tooltip, and a click asks nothing.
TEST_F(MainWindowRun, AStatusTextWiderThanItsPaneReadsWhole)
{
    ASSERT_EQ(Start(), 0);
    MainWindow* w = MainForm;
    w->resize(1600, 900);
    w->MDIForm_Resize();
    const QString whole =
        QStringLiteral("Не вдалося прочитати файл маршруту: /home/planner/routes/day.txt Записів у ньому: 100010, а "
                       "прочитати можна не більше 99999. Розділіть журнал на частини, не довші за 99999 записів, і "
                       "малюйте кожну окремо.");
    SetStatus(whole);
    StatusTextLabel* pane = w->Label2;
    EXPECT_EQ(pane->text(), whole);
    ASSERT_TRUE(pane->IsCut()) << "wider than the pane at 1600 pixels";
    EXPECT_EQ(pane->toolTip(), whole);
    ClearPrompts();
    QTest::mouseClick(pane, Qt::LeftButton);
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].text, whole);

    SetStatus(QStringLiteral("Завершено."));
    EXPECT_FALSE(pane->IsCut());
    EXPECT_TRUE(pane->toolTip().isEmpty());
    ClearPrompts();
    QTest::mouseClick(pane, Qt::LeftButton);
    EXPECT_TRUE(AskedPrompts().isEmpty());
}

TEST_F(MainWindowRun, OperationShowsOnlyStop)
{
    ASSERT_EQ(Start(), 0);
    MainWindow* w = MainForm;
    w->resize(1300, 600);
    w->MDIForm_Resize();
    EXPECT_TRUE(w->Image1[0]->isVisibleTo(w->Picture1));
    EXPECT_FALSE(w->Image1[63]->isVisibleTo(w->Picture1));
    BeginOperation(3);
    for (int k = 0; k < 63; ++k)
        EXPECT_FALSE(w->Image1[k]->isVisibleTo(w->Picture1)) << k;
    EXPECT_TRUE(w->Image1[63]->isVisibleTo(w->Picture1));
    EXPECT_FALSE(w->Label4->isVisibleTo(w->Picture1));
    EXPECT_FALSE(w->menu[1]->menuAction()->isEnabled());
    EXPECT_TRUE(w->mnuStop->isEnabled());
    w->MDIForm_Resize();  // the layout keeps the same rule
    EXPECT_TRUE(w->Image1[63]->isVisibleTo(w->Picture1));
    EXPECT_EQ(w->LastToolbarLayout.separators.size(), 8u);

    // Pointer during the operation: a hidden button runs nothing, Stop stops.
    const int x0 = w->ButtonLeft[0], y0 = w->ButtonTop[0];
    w->Picture1_MouseDown(1, x0 + 5, y0 + 5);
    w->Picture1_MouseUp(1, x0 + 5, y0 + 5);
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(RunLevel, 3);
    bool chooser = false;
    ChooserOpenedHook = [&chooser](QWidget*) { chooser = true; };
    w->Picture1_MouseDown(2, 1, 1);
    EXPECT_FALSE(chooser);
    w->Picture1_MouseUp(2, 1, 1);
    w->Image1_MouseDown(63, 1, 4, 4);
    w->Image1_MouseUp(63, 1, 4, 4);
    EXPECT_EQ(RunLevel, 0);
    EndOperation();
    EXPECT_TRUE(w->Image1[0]->isVisibleTo(w->Picture1));
    EXPECT_FALSE(w->Image1[3]->isVisibleTo(w->Picture1));  // not selected
    EXPECT_FALSE(w->Image1[63]->isVisibleTo(w->Picture1));
    EXPECT_TRUE(w->Label4->isVisibleTo(w->Picture1));
}

TEST_F(MainWindowRun, PointerRules)
{
    ASSERT_EQ(Start(), 0);
    MainWindow* w = MainForm;
    int transient = 0;
    CloseTransientWindowsHook = [&transient] { ++transient; };
    // Press, move off, release: nothing runs and the button is flat again.
    w->Image1_MouseDown(0, 1, 8, 8);
    EXPECT_TRUE(w->BevelVisible());
    EXPECT_TRUE(w->BevelPressed());
    EXPECT_EQ(w->Image1[0]->pos(), QPoint(w->ButtonLeft[0] + 1, w->ButtonTop[0] + 1));
    w->Image1_MouseMove(0, 1, 40, 8);
    EXPECT_FALSE(w->BevelVisible());
    w->Image1_MouseUp(0, 1, 40, 8);
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(w->Image1[0]->pos(), QPoint(w->ButtonLeft[0], w->ButtonTop[0]));
    // Released just inside the bevel area (x = width + 1) it runs.
    w->Image1_MouseDown(0, 1, 8, 8);
    w->Image1_MouseUp(0, 1, 17, 17);
    EXPECT_EQ(ran, QStringList({"mnuFileNewNet_Click(-1)"}));
    EXPECT_EQ(transient, 1);  // transient windows closed before the command
    // A press on the strip released inside a button's hot area runs that button.
    ran.clear();
    const int L = w->ButtonLeft[1], T = w->ButtonTop[1];
    w->Picture1_MouseDown(1, L - 3, T + 8);
    w->Picture1_MouseUp(1, L - 3, T + 8);
    EXPECT_EQ(ran, QStringList({"mnuFileOpenNet_Click(-1)"}));
    // Outside every hot area nothing runs.
    ran.clear();
    w->Picture1_MouseDown(1, L + 8, T + 19);
    w->Picture1_MouseUp(1, L + 8, T + 19);
    EXPECT_TRUE(ran.isEmpty());
    // Hovering draws the raised bevel around the button.
    w->Picture1_MouseMove(0, L + 2, T + 2);
    EXPECT_TRUE(w->BevelVisible());
    EXPECT_FALSE(w->BevelPressed());
    EXPECT_EQ(w->BevelRect().topLeft(), QPoint(L - 3, T - 3));
    EXPECT_EQ(w->HoverIndex, 1);
    // Button 33 ticks the grid item; an opened top-level menu closes the transient windows.
    w->mnuViewGrid->setChecked(false);
    w->RunToolbarCommand(33);
    EXPECT_TRUE(w->mnuViewGrid->isChecked());
    transient = 0;
    emit w->menu[4]->aboutToShow();
    EXPECT_EQ(transient, 1);
    w->RunToolbarCommand(47);
    EXPECT_TRUE(ran.contains("mnuCov_Click(5)"));
}

TEST_F(MainWindowRun, ChooserListsButtonsAndEscAppliesTheTicks)
{
    ASSERT_EQ(Start(), 0);
    MainWindow* w = MainForm;
    int boxes = 0, pictures = 0;
    ChooserOpenedHook = [&](QWidget* dlg) {
        const auto checks = dlg->findChildren<QCheckBox*>();
        boxes = int(checks.size());
        pictures = int(dlg->findChildren<QLabel*>(QRegularExpression("^Image1_")).size());
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Панель інструментів"));
        auto* first = dlg->findChild<QCheckBox*>("Check1_0");
        auto* sw = dlg->findChild<QCheckBox*>("Check1_63");
        ASSERT_TRUE(first && sw);
        EXPECT_EQ(first->text(), QStringLiteral("Нова мережа"));
        EXPECT_EQ(sw->text(), QStringLiteral("Рослинність"));
        // Each box shows its group's colour beside its text (the switch its own).
        for (QCheckBox* box : {first, dlg->findChild<QCheckBox*>("Check1_40"), sw}) {
            ASSERT_TRUE(box);
            const QImage shown = box->grab().toImage();
            const QRgb expected = box == sw ? qRgb(200, 255, 200) : (mainlayout::GroupColour(box == first ? 0 : 40) | 0xFF000000u);
            EXPECT_EQ(shown.pixel(shown.width() - 2, shown.height() / 2), expected) << box->objectName().toStdString();
        }
        first->setChecked(false);
        sw->setChecked(false);
        dlg->show();
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(dlg, &esc);
        EXPECT_FALSE(dlg->isVisible());
    };
    w->Picture1_MouseDown(2, 1, 1);
    w->Picture1_MouseUp(2, 1, 1);
    EXPECT_EQ(boxes, 64);
    EXPECT_EQ(pictures, 63);
    EXPECT_FALSE(w->ToolbarButtons[0]);
    EXPECT_FALSE(w->ToolbarButtons[64]);
    EXPECT_TRUE(w->ToolbarButtons[63]);
    EXPECT_FALSE(w->Image1[0]->isVisibleTo(w->Picture1));
    EXPECT_FALSE(w->Label4->isVisibleTo(w->Picture1));
    const QString stored = mainlayout::BuildActBut(w->ToolbarButtons);
    EXPECT_EQ(stored.size(), 64);
    EXPECT_TRUE(stored.startsWith('0'));
    EXPECT_TRUE(stored.endsWith('0'));
}

// A first start has no recent projects: the File menu shows no blank rows.
TEST_F(MainWindowRun, EmptyRecentSlotsAreHidden)
{
    ASSERT_EQ(Start(), 0);
    int hidden = 0;
    for (int i = 0; i < 8; ++i) {
        QAction* slot = MainForm->mnuFileMRU[i];
        EXPECT_FALSE(slot->isVisible() && slot->text().trimmed().isEmpty()) << "blank slot " << i;
        hidden += !slot->isVisible();
    }
    EXPECT_GE(hidden, 7);
}

TEST_F(MainWindowRun, RecentListAndReopening)
{
    ASSERT_EQ(Start("/p/pic.png"), 0);
    MainWindow* w = MainForm;
    QStringList loaded;
    StartupHooks.loadNetFile = [&loaded](const QString& p) {
        loaded << p;
        return true;
    };
    const QString a = folder + "/Alpha.net", b = folder + "/Beta.net";
    QString pa = a, pb = b;
    NetFileName = b;
    AddRecentFile(pa);
    AddRecentFile(pb);
    EXPECT_EQ(w->mnuFileMRU[0]->text(), "&1 Beta.net");
    EXPECT_EQ(w->mnuFileMRU[1]->text(), "&2 Alpha.net");
    EXPECT_TRUE(w->mnuFileMRU[1]->isVisible());
    EXPECT_FALSE(w->mnuFileMRU[2]->isVisible());
    EXPECT_EQ(w->windowTitle(), "../Beta.net - Orvanta");
    // Outside 0..7, an empty entry and the current project do nothing.
    for (int i : {-1, 8, 2, 0})
        w->loadprevious(i);
    EXPECT_TRUE(loaded.isEmpty());
    w->loadprevious(1);
    EXPECT_EQ(loaded, QStringList({a}));
    // A cancel in the save offer keeps the current project.
    WorkUnsavedHook = [] { return true; };
    SaveAllOfferHook = [] { return true; };
    w->loadprevious(1);
    EXPECT_EQ(loaded.size(), 1);
    WorkUnsavedHook = nullptr;
    SaveAllOfferHook = nullptr;
}

TEST_F(MainWindowRun, SplashGainsADotPerTick)
{
    ShowSplash();
    ASSERT_TRUE(SplashShown);
    ASSERT_EQ(Start(), 0);  // the start closes it again
    EXPECT_FALSE(SplashShown);
    SplashWindow* s = ShowSplash();
    EXPECT_EQ(s->lblCompany->text(), QStringLiteral("Автор програми: команда Orvanta"));   // the credit line
    const QString dots = s->Label2->text();
    SetSecondsSinceMidnightSource([] { return 1000.0; });
    // The window's own one-second timer may have ticked on the real clock meanwhile (a
    // loaded machine); a later time of day would read as a midnight passed.
    PreviousTick = 0;
    MainForm->SetLampColour(0, LampLit);
    LampOffTime[0] = 10;
    MainForm->Timer1_Timer();
    MainForm->Timer1_Timer();
    EXPECT_EQ(s->Label2->text(), dots + "..");
    EXPECT_EQ(MainForm->LampColour(0), LampLit);  // nothing else runs while it shows
    UnloadSplash();
    MainForm->Timer1_Timer();
    EXPECT_EQ(MainForm->LampColour(0), qRgb(0, 96, 0));
    // Space pauses only a running operation.
    s = ShowSplash();
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QCoreApplication::sendEvent(s, &space);
    EXPECT_FALSE(PauseFlag);
    UnloadSplash();
}

TEST_F(MainWindowRun, AboutWindow)
{
    SetRegistry("AppId", "LABC123");
    ASSERT_EQ(Start(), 0);
    AboutWindow* seen = nullptr;
    AboutOpenedHook = [&seen](QWidget* w) {
        auto* a = static_cast<AboutWindow*>(w);
        seen = a;
        EXPECT_EQ(a->windowTitle(), QStringLiteral("Про програму Orvanta"));
        const QStringList v = a->lblVersion->text().split("\r\n");
        ASSERT_EQ(v.size(), 2);
        EXPECT_TRUE(QRegularExpression("^Версія \\d+\\.\\d+\\.\\d+$").match(v[0]).hasMatch()) << v[0].toStdString();
        EXPECT_EQ(v[0].size() - 7, 6);  // a six-character version such as 10.0.1
        EXPECT_EQ(v[1], "Linux OS (Unicode) Session codepage=65001");
        const QString d = a->lblDescription->text();
        EXPECT_TRUE(d.startsWith(AboutTexts[2] + "\r\n Id=LABC123\r\n"));
        // The credit line gives the program's authors, not its description again.
        EXPECT_EQ(d.split("\r\n").value(2), QStringLiteral("Автор програми: команда Orvanta"));
        // Free memory changes from one moment to the next: only its form is fixed.
        EXPECT_TRUE(QRegularExpression("\r\nFree Memory:\r\n\\d+/\\d+ MB$").match(d).hasMatch())
            << d.toStdString();
        EXPECT_EQ(a->cmdOK->text(), QStringLiteral("Гаразд"));
        a->Label2->setText("HTTPS://Example.ORG/En/");
        a->show();
        a->LinkClick(a->Label2);
        EXPECT_FALSE(a->isVisible());
        // The design caption "-" is no address: nothing is started.
        a->show();
        a->LinkClick(a->Label1);
    };
    MainForm->mnuHelpAbout->trigger();
    ASSERT_NE(seen, nullptr);
    EXPECT_TRUE(MainForm->isMinimized());
    const auto launches = RecordedLaunches();
    ASSERT_EQ(launches.size(), 1);
    EXPECT_EQ(launches[0].kind, LaunchCall::Open);
    EXPECT_EQ(launches[0].target, "https://example.org/en/");
}

TEST_F(MainWindowRun, UnitIconsFromTheProgramFolder)
{
    QDir().mkpath(folder + "/icon");
    auto icon = [](const QString& path, int side) {
        QImage img(side, side, QImage::Format_ARGB32);
        img.fill(Qt::red);
        ASSERT_TRUE(img.save(path, "ICO")) << path.toStdString();
    };
    icon(folder + "/b.ico", 16);
    icon(folder + "/A.ico", 48);   // too large: left out
    icon(folder + "/icon/c.ico", 32);
    icon(folder + "/icon/D.ico", 12);  // too small
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(MainForm->ImgIcons.size(), 89u + 2u);
    EXPECT_EQ(MainForm->ImgIconFiles, QStringList({folder + "/b.ico", folder + "/icon/c.ico"}));
    EXPECT_EQ(MainForm->ImgIcons[90].width(), 32);
}

TEST_F(MainWindowRun, HelpCheckReachesItsCommand)
{
    ASSERT_EQ(Start(), 0);
    int calls = 0;
    MainCommandHooks[QStringLiteral("mnuHelpCheck_Click")] = [&calls](int) { ++calls; };
    ASSERT_NE(MainForm->mnuHelpCheck, nullptr);
    EXPECT_EQ(MainForm->mnuHelpCheck->text(), QStringLiteral("Перевірити чи є &оновлення"));
    MainForm->mnuHelpCheck->trigger();
    EXPECT_EQ(calls, 1);
}
