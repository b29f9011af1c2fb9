// frmPic: the picture window. It shows one picture (PicDoc): the drawing area
// Picture1 is a PictureBox (picture/picturebox.h) shown by a view; the overlay
// controls lie above it and are never pixels of the picture. Code without
// widgets uses the PicDoc side only.
#pragma once
#include "platform/hookslot.h"

#include <functional>

#include "picture/mousetools.h"
#include "picture/picdoc.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <array>
#include <vector>

class QScrollBar;
class QLabel;
class PictureBoxView;

// Saves a picture whose window the user closes with unsaved drawing (asks for a
// file name where it has none yet); answers whether it was saved. The program binds
// the main window's picture saving (commands/ui).
class frmPic;
inline std::function<bool(frmPic* window)> SavePictureOnCloseHook;

class frmPic : public QWidget, public PicDoc {
    Q_OBJECT
public:
    // Creating a window runs Form_Load.
    explicit frmPic(QWidget* parent = nullptr);
    ~frmPic() override;
    // The public value `size` (3-D map size, km) hides QWidget::size(); the
    // widget's size is width() x height().
    using PicValues::size;

    // ---- controls (the surfaces and overlays are the PicDoc's) ----
    PictureBoxView* Picture1View = nullptr;
    // The part of the window between the scroll bars that shows the view: the
    // view, larger than it, scrolls inside it, so a scroll moves the pixels
    // shown and repaints only the strip that comes in, not the bars beside it.
    QWidget* PictureArea = nullptr;
    QScrollBar* HScroll1 = nullptr;
    QScrollBar* VScroll1 = nullptr;
    QLabel* Picture2 = nullptr;       // corner box between the bars

    // ---- the window side of the picture ----
    QString Caption() const override;
    void SetCaption(const QString& text) override;
    int WindowState() const override;
    void SetWindowState(int state) override;
    void PicCentre() override;
    void Relayout() override;
    void RefreshView() override;
    void RefreshViewArea(const QRect& area) override;
    void SetInputEnabled(bool enabled) override;
    void BringToFront() override;
    void FocusWindow() override;
    void ShowWindow(bool visible, bool fitNew) override;
    bool CloseWindow(int unloadMode) override;
    // The frame child that carries the window (itself when it has no frame).
    QWidget* FrameWindow() const;

    // ---- events ----
    void Form_Activate();
    void Form_Resize();
    void Form_LostFocus();
    // unloadMode: 0 control menu, 1 program, 2 system ending, 3 task list,
    // 4 main window closing, 5 owner closing.
    void Form_QueryUnload(bool& cancel, int unloadMode);
    void Form_Unload();
    void HScroll1_Change();
    void VScroll1_Change();

    // ---- mouse tools (picwindow_mouse.cpp, picwindow_units.cpp) ----
    MouseToolState Mouse;
    void Picture1_MouseDown(int button, int shift, float x, float y);
    void Picture1_MouseMove(int button, int shift, float x, float y);
    void Picture1_MouseUp(int button, int shift, float x, float y);
    void Picture1_DblClick();
    void Picture2_MouseDown(int button, int shift, float x, float y);
    void Picture2_MouseUp(int button, int shift, float x, float y);
    void Label4_MouseDown(int index, int button, int shift, float x, float y);
    void Image1_MouseDown(int index, int button, int shift, float x, float y);
    void Label4_DblClick(int index);
    void Image1_DblClick(int index);
    void Label1_Click();

protected:
    void SyncView() override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void InitMouseTools();
    bool MouseEvent(QObject* watched, QEvent* e);
    bool EnlargedCopy(const SelectionRect& selection);
    void CloseOnceReadIsOver();
    int pendingUnloadMode_ = 0;
    bool unloaded_ = false;
    bool closeAfterRead_ = false;   // closed during a picture read: closes once it is over
};

// The main window's caption: the project's ("../" name " - " AppTitle), followed
// directly by the caption of the maximized picture window when one is given.
QString MainCaptionWithPicture(frmPic* maximized);
// The maximized picture window (the last one), other than except; null when none.
frmPic* MaximizedPicture(const frmPic* except = nullptr);
// Sets the main window's caption (UnicodeUi): the project and the title, then the
// maximized picture's caption when a picture is maximized. Every change of what
// the caption shows (a picture renamed, a project named, the start's restored
// maximized picture) comes through here.
void ShowMainCaption();
// ShowMainCaption once the events waiting now have been served (the frames have
// settled); requests meanwhile are one.
void ShowMainCaptionOnceSettled();

// The picture window that shows a picture, or null (a picture without a window).
frmPic* WindowOf(PicDoc* doc);
// Makes new pictures as picture windows (the program binds it at start).
void BindPictureWindows();

// The state (0 normal, 2 maximized) of the picture window laid out last while not minimized.
extern int16_t LastPictureWindowState;


// Fills the long-operation frame's hooks that concern picture windows (the
// size of SourcePicture's drawing area, refreshing it). Called by the program.
void BindPictureOperationHooks();

// The size-grip image of the corner box when the main window offers none.
QPixmap DefaultSizeGrip(const QSize& size);
// A picture made to fill the screen's width (the link's large window): a main
// window too small to show it whole in a window of its own grows, as far as its
// screen's free area allows. A maximized main window, or a maximized or
// minimized picture window, is left as it is.
void MakeRoomForPicture(frmPic* window);
// The size of the window's frame in the main window's area that shows its whole
// picture (400 x 300 pixels of drawing area without one), at least
// LeastPictureFrameWidth wide: what a new window takes, before the area bounds it.
QSize PictureFrameSize(frmPic* window);
// The narrowest frame a picture window is given: room for its title bar's icon,
// buttons and caption (a usual file name's worth), and never below
// kLeastPictureFrameWidth. The picture is centred in a wider frame.
constexpr int kLeastPictureFrameWidth = 160;
int LeastPictureFrameWidth(frmPic* window);
// Sizes and places the picture and the scroll bars of a window.
void LayoutPictureWindow(frmPic* window);
// The same for a picture; a picture without a window has nothing to lay out.
inline void LayoutPictureWindow(PicDoc* doc) { if (doc) doc->Relayout(); }
// Scrolls a window so that the position comes to the middle of its visible
// part; with mark, draws a white and a black circle round it.
void ScrollToPosition(frmPic* window, float lat, float lon, bool mark);
// Scrolls every picture window to the cursor position, then shows text in the
// status bar when it is not empty.
void FindPicture(const QString& text);
// Where FindPicture and ScrollToPosition take the cursor position from
// (longitude, latitude); set by the coordinate subsystem. Unset: (0, 0).
extern Hook<void(float& lon, float& lat)> PictureCursorPosition;
