// frmMain: the program's one top-level window, a multiple-document frame with the
// menu bar, the toolbar strip along the top and the status bar along the bottom.
// Other parts reach its controls through MainForm. Its geometry rules live in
// mainwindow_layout.h, its command table in mainwindow_commands.h.
#pragma once
#include "platform/hookslot.h"

#include "runtime/commandindex.h"   // CloseTransientWindowsHook
#include "shell/mainwindow_layout.h"
#include "shell/mainwindow_widgets.h"   // StatusTextLabel
#include "runtime/operation.h"

#include <QHash>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>
#include <vector>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QFrame;
class MainToolbarStrip;
class MainStatusBar;
class StatusTextLabel;
class ToolbarButtonImage;

class MainWindow : public QMainWindow, public OperationWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // ---- public surface ----
    QMdiArea* mdiArea() const { return mdi_; }
    QTimer Timer1;
    qint16 ChildState = 0;                            // state new picture windows open in
    std::array<int, mainlayout::ButtonCount> ButtonLeft{};
    std::array<int, mainlayout::ButtonCount> ButtonTop{};
    mainlayout::ButtonSelection ToolbarButtons{};
    int HoverIndex = -1;
    int HoverButton = -1;
    float GripPressX = 0, GripPressY = 0;
    std::vector<QPixmap> ImgIcons;                    // unit icons, 0..88 built in
    QStringList ImgIconFiles;                         // the files behind 89 and up

    QLabel* Label1 = nullptr;                         // read-out / percentage
    StatusTextLabel* Label2 = nullptr;                // status text (whole on hover and click)
    QLabel* Label4 = nullptr;                         // land-cover switch
    std::array<QLabel*, 3> Label3{};                  // "GPS", "Tx", "Rx"
    std::array<QFrame*, 3> Shape2{};                  // lamps
    std::array<QFrame*, 2> Shape1{};                  // 0 fill, 1 frame
    std::array<QWidget*, 4> Picture3{};               // status-bar panels
    QWidget* Picture1 = nullptr;                      // the toolbar strip
    QWidget* Picture2 = nullptr;                      // the status bar
    QLabel* DecLat = nullptr;
    QLabel* DecLon = nullptr;
    std::array<ToolbarButtonImage*, mainlayout::ButtonCount> Image1{};

    // Menus.
    std::array<QMenu*, 8> menu{};                     // 1..7
    std::array<QAction*, 8> mnuFileMRU{};
    QAction* mnuFileExit = nullptr;
    QAction* mnuViewGrid = nullptr;
    QAction* mnuViewToolbar = nullptr;
    QAction* mnuViewStatusBar = nullptr;
    QAction* mnuMouseCoor = nullptr;
    QAction* mnuViewAutoRedraw = nullptr;
    QAction* mnuTool = nullptr;
    QAction* mnuCoor = nullptr;
    QMenu* mnuLang = nullptr;
    QAction* mnuLangAction = nullptr;
    QAction* mnuHelpAbout = nullptr;
    QAction* mnuHelpCheck = nullptr;
    QAction* mnuStop = nullptr;
    // Any menu item by its object name ("mnuFileOpenNet", "mnuCov3"); null when none.
    QAction* MenuAction(const QString& objectName) const;
    // The child windows the Window menu lists below its own items.
    QList<QAction*> WindowListActions() const;

    // The lamp colour of lamp i.
    QRgb LampColour(int i) const;
    void SetLampColour(int i, QRgb colour);

    // ---- handlers ----
    void MDIForm_Load();
    void MDIForm_Resize();
    void menu_Click(int index);
    void Label3_DblClick(int index);
    void Label4_Click();
    void Picture3_MouseDown(int index, int x, int y);   // twips
    void Picture3_MouseUp(int index, int x, int y);
    void Image1_MouseDown(int k, int button, int x, int y);
    void Image1_MouseMove(int k, int button, int x, int y);
    void Image1_MouseUp(int k, int button, int x, int y);
    void Picture1_MouseDown(int button, int x, int y);
    void Picture1_MouseMove(int button, int x, int y);
    void Picture1_MouseUp(int button, int x, int y);
    void Timer1_Timer();
    void mnuStop_Click();
    void mnuTool_Click();
    void mnuHelpAbout_Click();
    void mnuFileExit_Click();
    void loadprevious(int i);
    bool CleanNet();
    void RunToolbarCommand(int k);
    // View and Window commands (mainwindow_menus.cpp).
    void mnuViewGrid_Click();
    void mnuViewToolbar_Click();
    void mnuViewStatusBar_Click();
    void ToggleMenuTick(const QString& name);
    // 0 cascade, 1 tile horizontally (stacked), 2 tile vertically (side by side),
    // 3 line the minimised windows up along the bottom.
    void Arrange(int code);

    // The toolbar chooser; tests read it while it is open through ChooserOpenedHook.
    void OpenToolbarChooser();

    // Layout results for tests.
    mainlayout::ToolbarLayout LastToolbarLayout;
    double TwipsPerPixelX() const { return tppX_; }
    double TwipsPerPixelY() const { return tppY_; }
    // The window's placement in twips (outer frame), as the closing sequence writes it.
    QRect PlacementTwips() const;
    // The bevel: visible, and the frame rectangle in strip pixels.
    bool BevelVisible() const { return bevelVisible_; }
    QRect BevelRect() const { return bevelRect_; }
    bool BevelPressed() const { return bevelPressed_; }

    // ---- OperationWindow ----
    int MenuCount() const override { return 7; }
    void SetMenuEnabled(int index, bool enabled) override;
    void SetStopEnabled(bool enabled) override;
    int ToolbarButtonCount() const override { return mainlayout::ButtonCount; }
    void SetToolbarButtonVisible(int k, bool visible) override;
    bool ToolbarButtonSelected(int k) const override;
    bool LandCoverSwitchSelected() const override;
    void SetLandCoverSwitchVisible(bool visible) override;
    void SetBevelLinesVisible(bool visible) override;
    bool StatusBarVisible() const override;
    int ProgressFrameWidth() const override;
    bool ProgressFrameVisible() const override;
    int ProgressBarWidth() const override;
    void SetProgressBarWidth(int width) override;
    void SetProgressBarVisible(bool visible) override;
    QString PercentLabel() const override;
    void SetPercentLabel(const QString& text) override;
    void SetStatusLabel(const QString& text) override;
    void SetPictureWindowsBusy(bool busy) override;
    void SetLinkWindowsBusy(bool busy) override;
    void Relayout() override { MDIForm_Resize(); }

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    // Closes the window once no operation runs and no picture is read (a close
    // that stopped a read goes on after it).
    void CloseOnceIdle();
    void BuildMenus();
    void BuildToolbar();
    void BuildStatusBar();
    void BuildUnitIcons();
    void DrawButton(int k, int button, bool inside);
    void ReleaseButton(int k);
    void PlaceProgressBar();
    void RefreshRecentMenu(const QStringList& texts, const QString& caption);
    void InstallCloseHooks();
    void RegisterWindowCommands();
    void FillCommandSurface();
    void RefreshWindowList();
    QHash<QString, QAction*> menuActions_;
    QList<QAction*> windowList_;
    QMdiArea* mdi_ = nullptr;
    MainToolbarStrip* strip_ = nullptr;
    MainStatusBar* status_ = nullptr;
    double tppX_ = 15, tppY_ = 15;
    bool bevelVisible_ = false;
    bool bevelPressed_ = false;
    QRect bevelRect_;
    bool loaded_ = false;
    friend class MainToolbarStrip;
};

// The one main window; null before start-up creates it.
extern QPointer<MainWindow> MainForm;

// Makes sure the main window is not left minimised.
void RestoreMainWindow();

// Switches the land-cover display (RefreshLandCover(0)); set by the terrain subsystem.
inline Hook<void(int)> RefreshLandCoverHook{"RefreshLandCoverHook"};
// The cursor read-out at CursorPosition (toolbar button 33); set by the coordinate subsystem.
inline Hook<void()> ShowCursorInfoHook{"ShowCursorInfoHook"};
// Called with the chooser window when it has been laid out, before it runs (tests).
inline Hook<void(QWidget*)> ChooserOpenedHook{"ChooserOpenedHook", HookNeed::TestSeam};
// Called with the About window when it has been filled, before it runs (tests).
inline Hook<void(QWidget*)> AboutOpenedHook{"AboutOpenedHook", HookNeed::TestSeam};
