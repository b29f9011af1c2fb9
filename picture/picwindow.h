// frmPic: the picture window. Every map, merged picture, coverage result and
// 3-D view is shown in one. Other parts use it only through its public values
// (PicValues), the operations below and the window walk PictureWindows().
//
// The drawing area Picture1 is a PictureBox (picture/picturebox.h) shown by a
// view; the overlay controls lie above it and are never pixels of the picture.
#pragma once

#include "picture/overlays.h"
#include "picture/picturebox.h"
#include "picture/picvalues.h"
#include "picture/signallayer.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <array>
#include <vector>

class QScrollBar;
class QLabel;
class PictureBoxView;

class frmPic : public QWidget, public PicValues, public PictureOps {
    Q_OBJECT
public:
    // Creating a window runs Form_Load.
    explicit frmPic(QWidget* parent = nullptr);
    ~frmPic() override;
    // The public value `size` (3-D map size, km) hides QWidget::size(); the
    // widget's size is width() x height().
    using PicValues::size;

    // ---- controls ----
    PictureBox* Picture1 = nullptr;   // the picture surface
    PictureBoxView* Picture1View = nullptr;
    QScrollBar* HScroll1 = nullptr;
    QScrollBar* VScroll1 = nullptr;
    QLabel* Picture2 = nullptr;       // corner box between the bars
    PictureBox* Picture3 = nullptr;   // scratch surface, never shown
    OverlayLine Line1, Line2, Line3, Line5;
    std::array<OverlayLine, 6> Line4;
    OverlayShape Shape2;
    std::array<OverlayShape, 4> Shape1;
    std::vector<OverlayImage> Image1;   // element 0 and one per unit
    std::vector<OverlayLabel> Label4;   // element 0 and one per unit
    OverlayLabel Label1;

    // ---- public operations ----
    void PicLoad(const QString& file);
    void PicSet() override;
    void PicCls() override;
    void PicCentre();
    void DimSig(int16_t w, int16_t h, int16_t pix) { signal_.DimSig(w, h, pix); }
    QString CurSig(int16_t x, int16_t y) const { return signal_.CurSig(x, y); }
    void SetSig(const SignalGrid& grid) { signal_.SetSig(grid); }
    bool GetSig(SignalGrid& grid) const { return signal_.GetSig(grid); }
    bool SigSavePic(const QString& file, QString* error = nullptr) { return signal_.SigSavePic(file, error); }
    // Reads the ".sig" beside a picture; a file whose grid does not fit the
    // picture, or without the mark, leaves the layer as it was.
    void SigLoadPic(const QString& file);
    const SignalLayer& Signal() const { return signal_; }

    // ---- window state: 0 normal, 1 minimized, 2 maximized ----
    int WindowState() const;
    void SetWindowState(int state);
    // The frame child that carries the window (itself when it has no frame).
    QWidget* FrameWindow() const;
    QString Caption() const;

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

    // Closes the window as unload mode says; false when the close was cancelled.
    bool CloseWindow(int unloadMode);
    // Repaints the view of Picture1 and its overlays.
    void RefreshView();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    SignalLayer signal_;
    int pendingUnloadMode_ = 0;
    bool unloaded_ = false;
};

// The picture window that is the current map picture, or none.
extern QPointer<frmPic> SourcePicture;
// The state (0 normal, 2 maximized) of the picture window laid out last while not minimized.
extern int16_t LastPictureWindowState;

// The open picture windows, in creation order.
QList<frmPic*> PictureWindows();

// Fills the long-operation frame's hooks that concern picture windows (the
// size of SourcePicture's drawing area, refreshing it). Called by the program.
void BindPictureOperationHooks();

// The size-grip image of the corner box when the main window offers none.
QPixmap DefaultSizeGrip(const QSize& size);
// Sizes and places the picture and the scroll bars of a window.
void LayoutPictureWindow(frmPic* window);
// Scrolls a window so that the position comes to the middle of its visible
// part; with mark, draws a white and a black circle round it.
void ScrollToPosition(frmPic* window, float lat, float lon, bool mark);
// Scrolls every picture window to the cursor position, then shows text in the
// status bar when it is not empty.
void FindPicture(const QString& text);
// Where FindPicture and ScrollToPosition take the cursor position from
// (longitude, latitude); set by the coordinate subsystem. Unset: (0, 0).
extern std::function<void(float& lon, float& lat)> PictureCursorPosition;
