#include "shell/mainwindow.h"
#include "network/netproject.h"

#include "runtime/ui/helpers_widgets.h"

#include "live/gpsfeed.h"
#include "live/sockets.h"
#include "network/settings_vars.h"
#include "platform/helplauncher.h"
#include "platform/promptsink.h"
#include "platform/clock.h"
#include "shell/about.h"
#include "shell/closing.h"
#include "runtime/download.h"
#include "runtime/commandindex.h"
#include "picture/ui/picwindow.h"   // MaximizedPicture, ShowMainCaption
#include "shell/mainwindow_pictures.h"
#include "shell/mainwindow_widgets.h"
#include "radio/ui/frmlink.h"
#include "shell/programunload.h"
#include "runtime/recent.h"
#include "runtime/settings.h"
#include "shell/splash.h"
#include "shell/startup.h"
#include "runtime/startup_logic.h"
#include "shell/startup_settings.h"
#include "shell/timer.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/uitext/uitext.h"
#include "terrain/settings_vars.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

QPointer<MainWindow> MainForm;

namespace {
// How often a close that waits for a stopped read looks again.
constexpr int kCloseAfterStopStepMs = 50;
// Said when the object editor was kept at its close question: the project, the
// pictures and the program stay as they are.
const QString kObjectEditorKeptText =
    QStringLiteral("Редактор об’єктів не закрито: його рядки, мережі й зображення лишилися як були.");
// Said when the save offer was cancelled: nothing was dropped, and the object
// editor, when its close was agreed to before, is back with its rows.
const QString kWorkKeptText = QStringLiteral("Скасовано: мережі й зображення лишилися як були.");
const QString kObjectEditorBackText =
    QStringLiteral("Скасовано: редактор об’єктів повернуто з його рядками, мережі й зображення лишилися як були.");

// Marks a window that the opening of a menu or a toolbar button closed (its
// question answered Yes): the command chosen next may still be cancelled.
const char* const kClosedByMenu = "ovxClosedByMenu";

// A registered window whose close question was answered, held hidden until every
// later answer is known: put back as it was when one cancels, let go otherwise.
class HeldClose {
public:
    explicit HeldClose(const QString& name) : name_(name)
    {
        window_ = qobject_cast<QWidget*>(LoadedWindowOf(name));
        if (!window_)
            return;
        shown_ = window_->isVisible();
        loaded_ = window_->property("ovxLoaded").toBool();
        // Closed by the menu that started this command: answered already.
        if (!shown_ && window_->property(kClosedByMenu).toBool())
            shown_ = answered_ = true;
        // One the user closed already is not asked again, nor put back.
        held_ = shown_ || loaded_;
    }
    // Runs the window's close, its question with it: false when it refused.
    bool Ask()
    {
        if (!held_ || answered_)
            return true;
        if (!window_->close())
            return window_.isNull();
        // Hidden, it counts as closed: the unload that follows asks nothing.
        if (window_)
            window_->setProperty("ovxLoaded", false);
        return true;
    }
    bool Held() const { return held_ && window_; }
    // The window as it was before its close: shown again with what it held.
    void PutBack()
    {
        if (!Held())
            return;
        window_->setProperty("ovxLoaded", loaded_);
        window_->setProperty(kClosedByMenu, false);
        if (shown_) {
            window_->show();
            window_->raise();
        }
    }
    void LetGo() { UnloadRegisteredWindow(name_); }

private:
    QString name_;
    QPointer<QWidget> window_;
    bool shown_ = false;
    bool loaded_ = false;
    bool answered_ = false;
    bool held_ = false;
};

// The session's end (or the system asking the program to quit) comes as a quit
// event, on which the toolkit closes every window in its own order: the object
// editor would be asked and closed on its own, before the project's save offer,
// and a cancel there would not bring it back. The main window's closing runs
// first instead, its questions and its offer with it; a cancel keeps the program
// and every window.
class QuitThroughMainWindow : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::Quit || watched != QCoreApplication::instance() || !MainForm
            || !MainForm->isVisible())
            return false;
        if (MainForm->close())
            return false;   // closed: the toolkit goes on with what is left
        e->ignore();
        return true;
    }
};
}  // namespace

using namespace mainlayout;

// ---------------------------------------------------------------- the window

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The windows below the shell reach the main window through these.
    MainWindowHook = [] { return static_cast<QWidget*>(MainForm.data()); };
    MainRelayoutHook = [] {
        if (MainForm)
            MainForm->MDIForm_Resize();
    };
    // Every text box of the program selects its text when the user enters it.
    InstallSelectAllOnFocus();
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        tppX_ = mainlayout::TwipsPerPixel(s->logicalDotsPerInchX());
        tppY_ = mainlayout::TwipsPerPixel(s->logicalDotsPerInchY());
    }
    auto* central = new QWidget(this);
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    strip_ = new MainToolbarStrip(this);
    strip_->setObjectName(QStringLiteral("Picture1"));
    Picture1 = strip_;
    mdi_ = new QMdiArea(central);
    mdi_->setBackground(QColor(128, 128, 128));
    status_ = new MainStatusBar(central);
    status_->setObjectName(QStringLiteral("Picture2"));
    Picture2 = status_;
    v->addWidget(strip_);
    v->addWidget(mdi_, 1);
    v->addWidget(status_);
    setCentralWidget(central);

    BuildMenus();
    BuildToolbar();
    BuildStatusBar();

    DecLat = new QLabel(QStringLiteral("0"), this);
    DecLat->setObjectName(QStringLiteral("DecLat"));
    DecLat->hide();
    DecLon = new QLabel(QStringLiteral("0"), this);
    DecLon->setObjectName(QStringLiteral("DecLon"));
    DecLon->hide();

    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(0);
    connect(&Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });

    OperationHost = this;
    QCoreApplication::instance()->installEventFilter(new QuitThroughMainWindow(this));
    MDIForm_Load();
}

MainWindow::~MainWindow()
{
    if (OperationHost == this)
        OperationHost = nullptr;
    RecentRefreshHook = nullptr;
    TimerHooks.setLamp = nullptr;
    LampHooks = {};
    CloseHooks = {};  // they speak to this window
    CommandSurface = {};
    CommandStatusHook = nullptr;
}

void MainWindow::BuildToolbar()
{
    const QStringList& tips = ButtonToolTips();
    for (int k = 0; k < ButtonCount; ++k) {
        auto* img = new ToolbarButtonImage(this, k, strip_);
        img->setObjectName(QStringLiteral("Image1_%1").arg(k));
        img->setPixmap(ToolbarPicture(k));
        img->setToolTip(tips[k]);
        img->hide();
        Image1[k] = img;
    }
    auto* l4 = new ClickLabel(QStringLiteral("Рослинність"), strip_);
    l4->setObjectName(QStringLiteral("Label4"));
    l4->setAutoFillBackground(true);
    connect(l4, &ClickLabel::clicked, this, [this] { Label4_Click(); });
    Label4 = l4;
}

void MainWindow::BuildStatusBar()
{
    const int h = int(std::lround(300 / tppY_));
    status_->setFixedHeight(h);
    for (int i = 0; i < 4; ++i) {
        Picture3[i] = new StatusPanel(this, i, status_);
        Picture3[i]->setObjectName(QStringLiteral("Picture3_%1").arg(i));
        Picture3[i]->setGeometry(0, 0, 10, h);
    }
    Picture3[0]->setGeometry(0, 0, int(std::lround(LampPanelWidth / tppX_)), h);
    Picture3[3]->setFixedSize(int(std::lround(GripPanelWidth / tppX_)),
                              int(std::lround(GripPanelWidth / tppY_)));
    static const char* const lamps[3] = {"GPS", "Tx", "Rx"};
    static const int labelLeft[3] = {15, 585, 1065};
    static const int lampLeft[3] = {370, 820, 1300};
    for (int i = 0; i < 3; ++i) {
        auto* l = new ClickLabel(QString::fromLatin1(lamps[i]), Picture3[0]);
        l->setObjectName(QStringLiteral("Label3_%1").arg(i));
        l->setGeometry(int(std::lround(labelLeft[i] / tppX_)), 2,
                       int(std::lround(340 / tppX_)), int(std::lround(195 / tppY_)) + 2);
        connect(l, &ClickLabel::doubleClicked, this, [this, i] { Label3_DblClick(i); });
        Label3[i] = l;
        auto* s = new QFrame(Picture3[0]);
        s->setObjectName(QStringLiteral("Shape2_%1").arg(i));
        s->setGeometry(int(std::lround(lampLeft[i] / tppX_)), int(std::lround(30 / tppY_)) + 1,
                       int(std::lround(135 / tppX_)), int(std::lround(150 / tppY_)));
        s->setAutoFillBackground(true);
        s->setFrameShape(QFrame::Box);
        Shape2[i] = s;
        SetLampColour(i, LampClosed);
    }
    Label1 = new QLabel(Picture3[1]);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(3, 2);
    Shape1[1] = new QFrame(Picture3[1]);
    Shape1[1]->setObjectName(QStringLiteral("Shape1_1"));
    Shape1[1]->setAutoFillBackground(true);
    Shape1[1]->setFrameShape(QFrame::Box);
    {
        QPalette pal = Shape1[1]->palette();
        pal.setColor(QPalette::Window, Qt::white);
        Shape1[1]->setPalette(pal);
    }
    Shape1[0] = new QFrame(Picture3[1]);
    Shape1[0]->setObjectName(QStringLiteral("Shape1_0"));
    Shape1[0]->setAutoFillBackground(true);
    {
        QPalette pal = Shape1[0]->palette();
        pal.setColor(QPalette::Window, QColor(0, 0, 255));
        Shape1[0]->setPalette(pal);
    }
    const int barTop = 3, barH = h - 6;
    Shape1[1]->setGeometry(int(std::lround(480 / tppX_)), barTop, 10, barH);
    Shape1[0]->setGeometry(int(std::lround(480 / tppX_)), barTop, 0, barH);
    Shape1[0]->hide();
    Shape1[1]->hide();
    Label2 = new StatusTextLabel(Picture3[2]);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(3, 2);
}

QRgb MainWindow::LampColour(int i) const
{
    if (i < 0 || i > 2 || !Shape2[i])
        return 0;
    return Shape2[i]->palette().color(QPalette::Window).rgb();
}

void MainWindow::SetLampColour(int i, QRgb colour)
{
    if (i < 0 || i > 2 || !Shape2[i])
        return;
    QPalette pal = Shape2[i]->palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(colour));
    Shape2[i]->setPalette(pal);
    Shape2[i]->update();
}

void MainWindow::BuildUnitIcons()
{
    ImgIcons.clear();
    for (int i = 0; i < BuiltInUnitIconCount; ++i)
        ImgIcons.push_back(BuiltInUnitIcon(i));
    std::map<QString, QPixmap> loaded;
    auto sizeOf = [&loaded](const QString& f) -> std::pair<int, int> {
        QPixmap pm(f);
        if (pm.isNull())
            return {0, 0};
        loaded[f] = pm;
        return {pm.width(), pm.height()};
    };
    ImgIconFiles = AssignUnitIcons(UnitIconFiles(ProgramFolder()), sizeOf);
    for (const QString& f : ImgIconFiles)
        ImgIcons.push_back(loaded[f]);
}

void MainWindow::MDIForm_Load()
{
    // 1. Texts and caption.
    TranslateForm(this);
    setWindowTitle(AppTitle.isEmpty() ? QStringLiteral("Orvanta") : AppTitle);
    setWindowIcon(QIcon(MainWindowIcon()));
    // 2. Help file.
    if (!HelpFileName.isEmpty() && !HelpFileName.contains(QLatin1Char('/')))
        HelpFileName = ProgramFolder() + QLatin1Char('/') + HelpFileName;
    SetHelpFile(HelpFileName);
    // 3. Placement.
    QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect sg = scr ? scr->geometry() : QRect(0, 0, 1280, 1024);
    auto num = [](const QString& key, const char* def) {
        double v = 0;
        ReadSettingNumber(GetIniSetting(key, QString::fromLatin1(def)), v);
        return v;
    };
    const startup::Placement pl = startup::ChoosePlacement(
        num(QStringLiteral("MainLeft"), "1000"), num(QStringLiteral("MainTop"), "1000"),
        num(QStringLiteral("MainWidth"), "6500"), num(QStringLiteral("MainHeight"), "6500"),
        sg.width() * tppX_, sg.height() * tppY_);
    ChildState = qint16(pl.childState);
    move(int(std::lround(pl.left / tppX_)), int(std::lround(pl.top / tppY_)));
    resize(int(std::lround(pl.width / tppX_)), int(std::lround(pl.height / tppY_)));
    if (ChildState == 2)
        setWindowState(Qt::WindowMaximized);
    // 4. Toolbar selection.
    ButtonLeft.fill(0);
    ButtonTop.fill(0);
    ToolbarButtons.fill(true);
    ToolbarButtons = ParseActBut(GetIniSetting(QStringLiteral("ActBut"), QString::fromLatin1(DefaultActBut)));
    // 5. Unit icons.
    BuildUnitIcons();
    // 6.
    HoverButton = -1;
    HoverIndex = -1;
    // 7. Menu ticks.
    mnuViewGrid->setChecked(true);
    mnuViewToolbar->setChecked(true);
    mnuViewStatusBar->setChecked(true);
    mnuMouseCoor->setChecked(true);
    bool autoRedraw = false;
    ReadSettingBoolean(GetIniSetting(QStringLiteral("NetAutoRedraw"), QStringLiteral("False")), autoRedraw);
    mnuViewAutoRedraw->setChecked(autoRedraw);
    // 8. The language menu exists only with a language table (none in this build).
    if (mnuLang->menuAction()->isVisible() == false && LanguageIndex > 0 && LanguageNames.size() > 1) {
        mnuLangAction->setText(LanguageNames.value(1));
        mnuLang->menuAction()->setVisible(true);
    }
    // The recent list shows in the File menu and the caption.
    RecentRefreshHook = [this](const QStringList& texts, const QString& caption) {
        RefreshRecentMenu(texts, caption);
    };
    // The timer's and the closing sequence's window side.
    TimerHooks.setLamp = [this](int i, QRgb c) { SetLampColour(i, c); };
    LampHooks.colour = [this](int i, QRgb c) { SetLampColour(i, c); };
    LampHooks.show = [this](int i, bool shown) {
        if (i >= 0 && i <= 2 && Shape2[i] && Label3[i]) {
            Shape2[i]->setVisible(shown);
            Label3[i]->setVisible(shown);
        }
    };
    InstallCloseHooks();
    loaded_ = true;
    MDIForm_Resize();
}

void MainWindow::InstallCloseHooks()
{
    CloseHooks.ask = [](const QString& text, int style) { return MsgBoxU(text, style); };
    CloseHooks.stopTimer = [this] { Timer1.stop(); Timer1.setInterval(0); };
    CloseHooks.restartTimer = [this] { Timer1.setInterval(200); Timer1.start(); };
    CloseHooks.setStatus = [](const QString& t) { SetStatus(t); };
    CloseHooks.placement = [this] {
        MainPlacement p;
        p.normal = !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
        const QRect r = PlacementTwips();
        p.left = float(r.x());
        p.top = float(r.y());
        p.width = float(r.width());
        p.height = float(r.height());
        return p;
    };
    CloseHooks.toolbarSelection = [this] { return BuildActBut(ToolbarButtons); };
    CloseHooks.netAutoRedraw = [this] { return mnuViewAutoRedraw->isChecked(); };
    CloseHooks.cleanNet = [this] { return CleanNet(); };
    CloseHooks.closeInternet = [] { CloseInternet(); };
    // The GPS port and the sockets close with their lamps; the timer stops before the
    // sockets layer does.
    CloseHooks.closeAllFiles = [] { CloseGpsLog(); };
    CloseHooks.closeGpsSerial = [] { CloseGpsSerial(); };
    CloseHooks.closeGpsSockets = [] { CloseGpsSockets(); };
    CloseHooks.stopSockets = [this] {
        Timer1.stop();
        Timer1.setInterval(0);
        StopSockets();
    };
    CloseHooks.hideWindow = [this] { hide(); };
    CloseHooks.waitSeconds = [](double seconds) {
        // Elapsed time by the monotonic clock, so midnight does not matter.
        const qint64 t0 = MonotonicMs();
        QCoreApplication::processEvents();
        while (MonotonicMs() - t0 < qint64(seconds * 1000)) {
            QCoreApplication::processEvents();
            SleepMs(10);
        }
    };
    CloseHooks.endProgram = [](int status) { EndProgram(status); };
}

void MainWindow::RefreshRecentMenu(const QStringList& texts, const QString& caption)
{
    for (int i = 0; i < 8; ++i) {
        const QString t = texts.value(i);
        mnuFileMRU[i]->setText(t);
        mnuFileMRU[i]->setVisible(!t.isEmpty());
    }
    setWindowTitle(caption);
    // A maximized picture keeps its name in the caption.
    if (MaximizedPicture())
        ShowMainCaption();
}

void MainWindow::MDIForm_Resize()
{
    if (!loaded_)
        return;
    // 1.
    if (isMinimized()) {
        menu_Click(0);
        return;
    }
    // 3., 4.
    Label4->setAutoFillBackground(true);
    {
        QPalette pal = Label4->palette();
        pal.setColor(QPalette::Window, LandCoverMode ? QColor(160, 255, 160) : QColor(255, 160, 140));
        Label4->setPalette(pal);
    }
    Label4->adjustSize();
    LastToolbarLayout = LayOutToolbar(ToolbarButtons, RunLevel, width() * tppX_, tppX_, tppY_,
                                      Label4->width(), Label4->height(), ButtonLeft, ButtonTop);
    for (int k = 0; k < ButtonCount; ++k) {
        if (ToolbarButtons[k])
            Image1[k]->move(ButtonLeft[k], ButtonTop[k]);
        Image1[k]->setVisible(LastToolbarLayout.visible[k]);
    }
    if (LastToolbarLayout.label4Visible) {
        Label4->move(LastToolbarLayout.label4Left, LastToolbarLayout.label4Top);
        Label4->show();
    } else {
        Label4->hide();
    }
    // 5.
    strip_->setFixedHeight(int(std::lround(LastToolbarLayout.stripHeightTwips / tppY_)));
    // 6. Status bar.
    const bool normal = !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    const StatusLayout sl = LayOutStatusBar(frameGeometry().width() * tppX_, normal);
    const int h = status_->height();
    auto px = [this](int twips) { return int(std::lround(twips / tppX_)); };
    Picture3[1]->setGeometry(px(sl.panel1Left), 0, px(sl.panel1Width), h);
    Picture3[2]->setGeometry(px(sl.panel2Left), 0, px(sl.panel2Width), h);
    Picture3[3]->move(px(sl.panel3Left), h - Picture3[3]->height());
    Picture3[3]->setVisible(sl.gripVisible);
    Label1->resize(Picture3[1]->width() - 6, h - 4);
    Label2->resize(Picture3[2]->width() - 6, h - 4);
    Shape1[1]->resize(std::max(1, px(sl.progressWidth)), Shape1[1]->height());
    // 7.
    strip_->update();
}

void MainWindow::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    MDIForm_Resize();
}

void MainWindow::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange)
        MDIForm_Resize();
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        setWindowIcon(QIcon(MainWindowIcon()));  // MDIForm_Activate
}

void MainWindow::menu_Click(int)
{
    // The object editor closed here (while it adds points) keeps its rows until
    // the command chosen next is known: a cancelled open or new project puts it
    // back (CleanNet). One closed by an earlier menu stays closed.
    QPointer<QWidget> editor = qobject_cast<QWidget*>(LoadedWindowOf(QStringLiteral("frmObject")));
    if (editor)
        editor->setProperty(kClosedByMenu, false);
    const bool editorShown = editor && editor->isVisible();
    RunTransientClosers();
    CloseTransientRegisteredWindows();
    if (editorShown && editor && !editor->isVisible())
        editor->setProperty(kClosedByMenu, true);
}

void MainWindow::Label3_DblClick(int index)
{
    if (index == 0)
        RunMainCommand(QStringLiteral("mnuGPS_Click"));
    else if (index == 1 || index == 2)
        RunMainCommand(QStringLiteral("mnuMonitor_Click"));
}

void MainWindow::Label4_Click()
{
    menu_Click(0);
    LandCoverMode = !LandCoverMode;
    MDIForm_Resize();
    if (RefreshLandCoverHook)
        RefreshLandCoverHook(0);
}

void MainWindow::Picture3_MouseDown(int index, int x, int y)
{
    if (index != 3)
        return;
    GripPressX = float(x);
    GripPressY = float(y);
}

void MainWindow::Picture3_MouseUp(int index, int x, int y)
{
    if (index != 3)
        return;
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
        return;
    int w = width(), h = height();
    if (x != GripPressX)
        w = int(std::lround((w * tppX_ + x - GripPressX) / tppX_));
    if (y != GripPressY)
        h = int(std::lround((h * tppY_ + y - GripPressY) / tppY_));
    if (w != width() || h != height())
        resize(std::max(1, w), std::max(1, h));
}

// ---- toolbar pointer handling

void MainWindow::DrawButton(int k, int button, bool inside)
{
    if (k >= 0 && !inside)
        k = -1;
    if (k >= 0) {
        const bool hidden = !Image1[k]->isVisible() && !Image1[k]->isVisibleTo(strip_);
        if (!((k == HoverIndex && button == HoverButton) || hidden)) {
            if (HoverIndex >= 0 && HoverIndex != k)
                Image1[HoverIndex]->move(ButtonLeft[HoverIndex], ButtonTop[HoverIndex]);
            const int L = ButtonLeft[k], T = ButtonTop[k];
            const int W = Image1[k]->width(), H = Image1[k]->height();
            bevelRect_ = QRect(QPoint(L - 3, T - 3), QPoint(L + W + 3 - 1, T + H + 3 - 1));
            bevelPressed_ = button != 0;
            Image1[k]->move(bevelPressed_ ? QPoint(L + 1, T + 1) : QPoint(L, T));
            bevelVisible_ = true;
            strip_->update();
        }
    } else if (HoverIndex >= 0) {
        Image1[HoverIndex]->move(ButtonLeft[HoverIndex], ButtonTop[HoverIndex]);
        bevelVisible_ = false;
        strip_->update();
    }
    HoverIndex = k;
    HoverButton = button;
}

void MainWindow::Image1_MouseDown(int k, int, int, int)
{
    DrawButton(k, 1, true);
}

void MainWindow::Image1_MouseMove(int k, int button, int x, int y)
{
    const int w = Image1[k]->width(), h = Image1[k]->height();
    const bool inside = -2 <= x && x <= w + 1 && -2 <= y && y <= h + 1;
    DrawButton(k, button, inside);
}

void MainWindow::ReleaseButton(int b)
{
    if (RunLevel > 0 && b != StopButton)
        b = -1;
    if (b < 0)
        return;
    Image1[b]->move(ButtonLeft[b], ButtonTop[b]);
    bevelVisible_ = false;
    strip_->update();
    menu_Click(0);
    RunToolbarCommand(b);
}

void MainWindow::Image1_MouseUp(int k, int, int x, int y)
{
    Image1_MouseMove(k, 0, x, y);
    ReleaseButton(HoverIndex);
}

static std::array<bool, ButtonCount> ShownButtons(const MainWindow* w)
{
    std::array<bool, ButtonCount> shown{};
    for (int k = 0; k < ButtonCount; ++k)
        shown[k] = w->Image1[k]->isVisibleTo(w->Picture1);
    return shown;
}

void MainWindow::Picture1_MouseMove(int button, int x, int y)
{
    const int k = ButtonAt(x, y, ButtonLeft, ButtonTop, ShownButtons(this));
    DrawButton(k, button, true);
}

void MainWindow::Picture1_MouseDown(int button, int x, int y)
{
    if ((button & 2) && RunLevel == 0) {
        OpenToolbarChooser();
        MDIForm_Resize();
    }
    const int k = ButtonAt(x, y, ButtonLeft, ButtonTop, ShownButtons(this));
    DrawButton(k, 1, true);
}

void MainWindow::Picture1_MouseUp(int, int x, int y)
{
    const int k = ButtonAt(x, y, ButtonLeft, ButtonTop, ShownButtons(this));
    DrawButton(k, 0, true);
    if (HoverIndex >= 0)
        ReleaseButton(HoverIndex);
}

void MainWindow::RunToolbarCommand(int k)
{
    if (k == StopButton) {
        mnuStop_Click();
        return;
    }
    if (k == 33) {  // ticks the grid item, then refreshes the read-out
        mnuViewGrid->setChecked(true);
        if (ShowCursorInfoHook)
            ShowCursorInfoHook();
        return;
    }
    const ToolbarCommand c = ToolbarCommandOf(k);
    RunMainCommand(c.handler, c.index);
}

void MainWindow::mnuStop_Click()
{
    RequestStop();
}

// ---- the toolbar chooser

namespace {

// A check box fills its background with the Button role, not Window: both take
// the group's colour.
void PaintBackground(QCheckBox* box, const QColor& colour)
{
    box->setAutoFillBackground(true);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Window, colour);
    pal.setColor(QPalette::Button, colour);
    box->setPalette(pal);
}

class ToolbarChooser : public QDialog {
public:
    ToolbarChooser(MainWindow* owner) : QDialog(owner), owner_(owner)
    {
        setObjectName(QStringLiteral("frmMenu"));
        TranslateForm(this);
        setWindowIcon(owner->windowIcon());
        setWindowTitle(owner->mnuViewToolbar->text());
        const int innerHeight = 440;
        const int c = 16 + 4;
        int checkWidth = 0;
        for (int k = 0; k < 63; ++k) {
            auto* box = new QCheckBox(this);
            box->setText(owner->Image1[k]->toolTip());
            box->adjustSize();
            checkWidth = std::max(checkWidth, box->width());
            checks_.push_back(box);
        }
        auto* last = new QCheckBox(this);
        last->setText(owner->Label4->text());
        last->adjustSize();
        checkWidth = std::max(checkWidth, last->width());
        checks_.push_back(last);
        const int g = c + checkWidth;
        int t = 8, l = 2;
        for (int k = 0; k < 63; ++k) {
            auto* img = new QLabel(this);
            img->setObjectName(QStringLiteral("Image1_%1").arg(k));
            img->setPixmap(owner->Image1[k]->pixmap());
            img->setGeometry(l, t, 16, 16);
            QCheckBox* box = checks_[size_t(k)];
            box->setObjectName(QStringLiteral("Check1_%1").arg(k));
            PaintBackground(box, QColor::fromRgb(GroupColour(k)));
            box->setGeometry(l + c, t, checkWidth, 18);
            box->setChecked(owner->ToolbarButtons[k]);
            t += 20;
            if (t + 20 > innerHeight) {
                t = 8;
                l += g;
            }
        }
        last->setObjectName(QStringLiteral("Check1_63"));
        PaintBackground(last, QColor(200, 255, 200));
        last->setGeometry(l + c, t, checkWidth, 18);
        last->setChecked(owner->ToolbarButtons[LandCoverSwitch]);
        setFixedSize(l + g + 2, innerHeight);
    }
    void done(int r) override
    {
        // Every close applies the ticks; there is no cancel.
        for (int k = 0; k < 63; ++k)
            owner_->ToolbarButtons[k] = checks_[size_t(k)]->isChecked();
        owner_->ToolbarButtons[LandCoverSwitch] = checks_.back()->isChecked();
        QDialog::done(r);
    }

private:
    MainWindow* owner_;
    std::vector<QCheckBox*> checks_;
};

}  // namespace

void MainWindow::OpenToolbarChooser()
{
    ToolbarChooser dlg(this);
    if (ChooserOpenedHook) {
        ChooserOpenedHook(&dlg);
        if (dlg.isVisible())
            dlg.close();
        else
            dlg.done(QDialog::Rejected);
        return;
    }
    if (PromptIsHeadless()) {  // nobody can answer: closing applies the ticks as they are
        qInfo().noquote() << QStringLiteral("toolbar chooser not shown in a headless run");
        dlg.done(QDialog::Rejected);
        return;
    }
    dlg.exec();
}

void MainWindow::mnuTool_Click()
{
    OpenToolbarChooser();
    MDIForm_Resize();
}

void MainWindow::mnuHelpAbout_Click()
{
    ShowAboutWindow(this);
}

void MainWindow::mnuFileExit_Click()
{
    close();
}

void MainWindow::loadprevious(int i)
{
    if (i < 0 || i > 7)
        return;
    // The open project itself (compared exactly: other case, other file) does nothing.
    if (RecentNets[size_t(i)].isEmpty() || RecentNets[size_t(i)] == NetFileName)
        return;
    const QString path = RecentNets[size_t(i)];
    if (StartupHooks.loadNetFile) {
        // The stand-in for the load reads nothing: the offer comes first.
        if (!CleanNet())
            StartupHooks.loadNetFile(path);
        return;
    }
    // Read first: an entry that cannot be opened keeps everything; the offer to
    // save the open work (CleanNet, through NetServices) comes for a project read whole.
    OpenNetFile(path);
}

bool MainWindow::CleanNet()
{
    // 1. The object editor first, through its own question, asked once: any
    // answer but Yes keeps it with its rows, and then nothing is dropped (the
    // caller stops) and no other window is closed. Yes hides it with its rows
    // until the save offer is answered too. Then the tool windows.
    HeldClose editor(QStringLiteral("frmObject"));
    if (!editor.Ask()) {
        SetStatus(kObjectEditorKeptText);
        return true;
    }
    menu_Click(0);
    // 2.-4. The save-all offer when work is unsaved; its Cancel leaves RunLevel 0.
    RunLevel = 1;
    if (WorkUnsavedHook && WorkUnsavedHook()) {
        const bool cancelled = SaveAllOfferHook ? SaveAllOfferHook() : false;
        if (cancelled)
            RunLevel = 0;
    }
    // 5. A cancel drops nothing: the editor comes back as it was left.
    if (RunLevel == 0) {
        const bool back = editor.Held();
        editor.PutBack();
        SetStatus(back ? kObjectEditorBackText : kWorkKeptText);
        return true;
    }
    editor.LetGo();
    // 6. Unload every window but this one, serving the events between.
    RunLevel = 0;
    for (;;) {
        const QList<QMdiSubWindow*> children = mdi_->subWindowList(QMdiArea::CreationOrder);
        if (children.isEmpty())
            break;
        QMdiSubWindow* w = children.first();
        // The program unloads its pictures here, after the save-all offer: a
        // picture's own question about unsaved drawing is for the user's closes.
        if (!UnloadPictureByProgram(w->widget()))
            w->close();
        if (mdi_->subWindowList().contains(w)) {  // refused to close: take it away
            mdi_->removeSubWindow(w);
            w->deleteLater();
        }
        QCoreApplication::processEvents();
    }
    UnloadRegisteredWindows();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != this && w->isVisible() && w->parentWidget() == this) {
            w->close();
            QCoreApplication::processEvents();
        }
    }
    return false;
}

QRect MainWindow::PlacementTwips() const
{
    return QRect(int(std::lround(pos().x() * tppX_)), int(std::lround(pos().y() * tppY_)),
                 int(std::lround(width() * tppX_)), int(std::lround(height() * tppY_)));
}

void MainWindow::Timer1_Timer()
{
    TimerTick(SecondsSinceMidnight());
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    if (MainQueryUnload()) {
        e->ignore();
        // A close that stopped a picture read goes on once the read is over.
        if (CloseAfterStop)
            QTimer::singleShot(kCloseAfterStopStepMs, this, &MainWindow::CloseOnceIdle);
    } else {
        e->accept();
    }
}

void MainWindow::CloseOnceIdle()
{
    if (!CloseAfterStop)
        return;
    if (CommandsHeld()) {
        QTimer::singleShot(kCloseAfterStopStepMs, this, &MainWindow::CloseOnceIdle);
        return;
    }
    CloseAfterStop = false;
    close();
}

// ---- OperationWindow

void MainWindow::SetMenuEnabled(int index, bool enabled)
{
    if (index >= 1 && index <= 7 && menu[index])
        menu[index]->menuAction()->setEnabled(enabled);
}

void MainWindow::SetStopEnabled(bool enabled)
{
    mnuStop->setEnabled(enabled);
}

void MainWindow::SetToolbarButtonVisible(int k, bool visible)
{
    if (k >= 0 && k < ButtonCount)
        Image1[k]->setVisible(visible);
}

bool MainWindow::ToolbarButtonSelected(int k) const
{
    return k >= 0 && k <= LandCoverSwitch && ToolbarButtons[k];
}

bool MainWindow::LandCoverSwitchSelected() const
{
    return ToolbarButtons[LandCoverSwitch];
}

void MainWindow::SetLandCoverSwitchVisible(bool visible)
{
    Label4->setVisible(visible);
}

void MainWindow::SetBevelLinesVisible(bool visible)
{
    bevelVisible_ = visible;
    strip_->update();
}

bool MainWindow::StatusBarVisible() const
{
    return status_->isVisibleTo(const_cast<MainWindow*>(this));
}

int MainWindow::ProgressFrameWidth() const
{
    return Shape1[1]->width();
}

bool MainWindow::ProgressFrameVisible() const
{
    return Shape1[1]->isVisibleTo(Picture3[1]);
}

int MainWindow::ProgressBarWidth() const
{
    return Shape1[0]->width();
}

void MainWindow::SetProgressBarWidth(int width)
{
    Shape1[0]->resize(std::max(0, width), Shape1[0]->height());
}

void MainWindow::SetProgressBarVisible(bool visible)
{
    Shape1[1]->setVisible(visible);
    Shape1[0]->setVisible(visible);
    if (visible)
        Shape1[0]->raise();
}

QString MainWindow::PercentLabel() const
{
    return Label1->text();
}

void MainWindow::SetPercentLabel(const QString& text)
{
    Label1->setText(text);
}

void MainWindow::SetStatusLabel(const QString& text)
{
    Label2->setText(text);
}

void MainWindow::SetPictureWindowsBusy(bool busy)
{
    for (QMdiSubWindow* w : mdi_->subWindowList()) {
        QWidget* child = w->widget();
        if (!child || child->objectName() != QLatin1String("frmPic"))
            continue;
        QWidget* area = child->findChild<QWidget*>(QStringLiteral("Picture1"));
        QWidget* target = area ? area : child;
        // The window keeps the keyboard while its area rests, so that its keys
        // (pause, slow, stop) reach it; given before the area is disabled, which
        // would pass it on to another window's area and make that one active.
        if (busy && target != child && target->hasFocus())
            child->setFocus(Qt::OtherFocusReason);
        target->setEnabled(!busy);
        if (!busy && w == mdi_->activeSubWindow())
            (area ? area : child)->setFocus();
    }
}

void MainWindow::SetLinkWindowsBusy(bool busy)
{
    // The radio link windows take it themselves (menus 1 to 3, and Stop).
    if (frmLink* w = LoadedWindowAs<frmLink>(QStringLiteral("frmLink")))
        w->SetLinkBusy(busy);
}

void RestoreMainWindow()
{
    if (!MainForm)
        return;
    if (MainForm->isMinimized()) {
        MainForm->setWindowState(MainForm->ChildState == 2 ? Qt::WindowMaximized : Qt::WindowNoState);
        if (MainForm->isMinimized())
            MainForm->setWindowState(Qt::WindowMaximized);
    }
}
