// PicDoc: one picture as the program works on it, without a window: its drawing
// surface Picture1, the public values (PicValues), the overlay controls that lie
// above the surface and its signal layer. Every map, merged picture, coverage
// result and 3-D view is a PicDoc; in the running program it is shown by a
// picture window (picture/ui/picwindow.h), which overrides the window side
// (caption, state, layout, refresh). Code without widgets works on PicDoc only.
#pragma once
#include "platform/hookslot.h"

#include "geo/corners.h"   // PictureFrame
#include "picture/overlays.h"
#include "picture/picturebox.h"
#include "picture/picvalues.h"
#include "picture/signallayer.h"

#include <QList>
#include <QString>
#include <array>
#include <vector>

class PicDoc : public PicValues, public PictureOps {
public:
    PicDoc();
    ~PicDoc() override;
    PicDoc(const PicDoc&) = delete;
    PicDoc& operator=(const PicDoc&) = delete;

    // ---- the surfaces and overlay controls ----
    PictureBox* Picture1 = nullptr;   // the picture surface
    PictureBox* Picture3 = nullptr;   // scratch surface, never shown
    OverlayLine Line1, Line2, Line3, Line5;
    std::array<OverlayLine, 6> Line4;
    OverlayShape Shape2;
    std::array<OverlayShape, 4> Shape1;
    std::vector<OverlayImage> Image1;   // element 0 and one per unit
    std::vector<OverlayLabel> Label4;   // element 0 and one per unit
    OverlayLabel Label1;

    // ---- public operations ----
    // Loads file into the window ("" clears it). False when a named file gave no
    // picture; *told (when given) is then set when the user was already told why
    // (the image library missing, a picture too large for the program's arrays or
    // for the memory left), so that the caller adds no second message.
    bool PicLoad(const QString& file, bool* told = nullptr);
    // Shows a picture already read (ReadPictureForUser) as the window's bitmap, in
    // place of the one it had; the window takes the bitmap over.
    void PicTake(Dib picture);
    // The same for a picture whose pixels were written aside into a surface of
    // its size (PictureBox::NewSurfaceAside) as DibRowsInto writes them: the box
    // takes that surface as it is, with no pass over the pixels here.
    void PicTake(Dib picture, QImage shown);
    void PicSet() override;
    void PicCls() override;
    void DimSig(int16_t w, int16_t h, int16_t pix) { signal_.DimSig(w, h, pix); }
    QString CurSig(int16_t x, int16_t y) const { return signal_.CurSig(x, y); }
    void SetSig(const SignalGrid& grid) { signal_.SetSig(grid); }
    // Takes a signal layer read from a ".sig" file (LoadSignalGrid), as
    // SigLoadPic does: what the file holds.
    void SigTake(const SignalGridRecord& info, SignalGrid grid)
    {
        signal_.info = info;
        signal_.grid = std::move(grid);
    }
    bool GetSig(SignalGrid& grid) const { return signal_.GetSig(grid); }
    bool SigSavePic(const QString& file, QString* error = nullptr) { return signal_.SigSavePic(file, error); }
    // Reads the ".sig" beside a picture; a file whose grid does not fit the
    // picture, or without the mark, leaves the layer as it was.
    void SigLoadPic(const QString& file);
    const SignalLayer& Signal() const { return signal_; }

    // ---- the window side; a picture without a window keeps only its caption ----
    virtual QString Caption() const { return caption_; }
    // Sets the caption (a "$!" stored text is decoded by a window).
    virtual void SetCaption(const QString& text) { caption_ = text; }
    // 0 normal, 1 minimized, 2 maximized.
    virtual int WindowState() const { return 0; }
    virtual void SetWindowState(int) {}
    // Scrolls the picture to its middle.
    virtual void PicCentre() {}
    // Sizes and places the picture and its scroll bars in the window.
    virtual void Relayout() {}
    // Repaints the picture and its overlays.
    virtual void RefreshView() {}
    // Repaints the part of the view within that area (pixels of the picture).
    virtual void RefreshViewArea(const QRect&) { RefreshView(); }
    // Activates the window and gives it the keyboard focus.
    virtual void FocusWindow() {}
    // Shows the window, brings it in front of the others and makes it the main
    // window's active window; it keeps the keyboard focus of the main window, so
    // that it stays active when a dialog over the main window closes.
    virtual void BringToFront() {}
    // Lets the mouse and keys reach the drawing area, or not (while it is drawn).
    virtual void SetInputEnabled(bool) {}
    // Shows or hides the window; a new window first takes its picture's size.
    virtual void ShowWindow(bool visible, bool fitNew) { (void)visible, (void)fitNew; }
    // Closes the picture as unload mode says; false when the close was cancelled.
    // A picture without a window is deleted.
    virtual bool CloseWindow(int unloadMode);

    // Makes the surfaces on their owner (the window; none: the picture owns them)
    // and sizes the unit overlays.
    void InitSurfaces(QObject* owner);

protected:
    // Leaves the list of open pictures (a window does it when it unloads, before
    // it is deleted).
    void Unregister();
    // Follows a change of the surface's size or visibility in the window.
    virtual void SyncView() {}
    SignalLayer signal_;
    QString caption_;

private:
    bool ownsSurfaces_ = false;
};

// A reference to a picture that becomes null when the picture goes.
class PicDocRef {
public:
    PicDocRef() = default;
    PicDocRef(PicDoc* p) : p_(p) {}
    PicDocRef& operator=(PicDoc* p) { p_ = p; return *this; }
    operator PicDoc*() const { return p_; }
    PicDoc* operator->() const { return p_; }
    PicDoc* data() const { return p_; }

private:
    friend class PicDoc;
    PicDoc* p_ = nullptr;
};

// The picture that is the current map picture, or none.
extern PicDocRef SourcePicture;
// The open pictures, in creation order.
QList<PicDoc*> PictureWindows();
// True while the picture is open (it may have been closed since it was taken).
bool PictureIsOpen(const PicDoc* doc);
// The picture whose surface (Picture1 or Picture3) box is, or null.
PicDoc* PictureOfBox(const PictureBox* box);

// Makes a new empty picture: a picture window in the running program, a picture
// without a window where no window layer is bound (tests, tools).
PicDoc* NewPictureDoc();
inline Hook<PicDoc*()> NewPictureWindowHook{"NewPictureWindowHook"};

// The corner frame of a picture (kind, the four corners, the surface's scale
// size) for the position conversions; an empty frame for no picture.
PictureFrame FrameOfPicture(const PicDoc* doc);
