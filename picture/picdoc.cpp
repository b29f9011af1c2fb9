/*
 * Keeps the list of open pictures and moves each picture's bitmap between its dib and the Picture1
 * box. The constructor enters a picture in the list and Unregister takes it out. PicLoad and
 * PicTake replace dib, which the picture owns and frees; PicCls carries dib to the box, and PicSet
 * reads the box back into dib. The SyncView, RefreshView and Relayout calls that follow do nothing
 * unless a derived window overrides them.
 */
#include "picture/picdoc.h"

#include "picture/picturefile.h"
#include "pictureread/picturedecoder.h"
#include "pictureread/readpicture.h"
#include "picture/picturehost.h"
#include "platform/promptsink.h"
#include "runtime/feedback.h"

#include <QFont>
#include <algorithm>
#include <cmath>

PicDocRef SourcePicture;

namespace {
QList<PicDoc*>& registry()
{
    // Built at the first call, so a picture made during static initialisation in another file
    // still finds a ready list.
    static QList<PicDoc*> docs;
    return docs;
}

// The number of unit overlays a new picture gets (the host's unit upper bound).
int PictureUnitUpperBound() { return PictureHost.unitUpperBound ? PictureHost.unitUpperBound() : 0; }
}  // namespace

// The caller gets its own copy, so closing pictures while walking through it does not disturb the
// loop.
QList<PicDoc*> PictureWindows() { return registry(); }

// Compares addresses only and never follows doc, so a pointer to a deleted picture may be passed.
bool PictureIsOpen(const PicDoc* doc) { return doc && registry().contains(const_cast<PicDoc*>(doc)); }

PicDoc* PictureOfBox(const PictureBox* box)
{
    // A picture whose surfaces are not made yet has null boxes, which a null box would match.
    if (!box)
        return nullptr;
    for (PicDoc* d : registry())
        if (d->Picture1 == box || d->Picture3 == box)
            return d;
    return nullptr;
}


PicDoc* NewPictureDoc()
{
    if (NewPictureWindowHook)
        return NewPictureWindowHook();
    auto* doc = new PicDoc();
    doc->InitSurfaces(nullptr);
    doc->WithFreeImage = FreeImageAvailable();
    return doc;
}

PicDoc::PicDoc()
{
    registry().append(this);
    // The stereo cursor's squares: red and cyan 9-pixel marks for the two eyes,
    // each inside an 11-pixel square of the other colour.
    const uint32_t red = 0x0000FF, cyan = 0xFFFF00;
    // Elements 0 and 1 are the 9-pixel marks, 2 and 3 the 11-pixel squares: red 0 pairs with cyan
    // 2, cyan 1 with red 3.
    const uint32_t colours[4] = {red, cyan, cyan, red};
    for (size_t k = 0; k < Shape1.size(); ++k) {
        Shape1[k].Shape = 0;
        Shape1[k].BorderColor = colours[k];
        Shape1[k].Width = Shape1[k].Height = k < 2 ? 9 : 11;
        Shape1[k].Visible = false;
    }
}

PicDoc::~PicDoc()
{
    // Does nothing more if a window has already unregistered itself.
    Unregister();
    FreeDib(dib);
    dib = nullptr;
    // Boxes made with an owner are deleted by that QObject parent instead.
    if (ownsSurfaces_) {
        delete Picture1;
        delete Picture3;
    }
}

void PicDoc::Unregister()
{
    registry().removeAll(this);
    if (SourcePicture.p_ == this)
        SourcePicture.p_ = nullptr;
}

void PicDoc::InitSurfaces(QObject* owner)
{
    Picture1 = new PictureBox(QStringLiteral("Picture1"), owner);
    Picture1->Resize(1, 1);
    Picture1->Cls();
    Picture3 = new PictureBox(QStringLiteral("Picture3"), owner);
    Picture3->Visible = false;
    ownsSurfaces_ = owner == nullptr;

    // One unit icon and one unit label per unit index, besides element 0.
    const int units = PictureUnitUpperBound();
    // An upper bound of 5 gives six elements, 0 to 5; zero or a negative bound still gives element
    // 0.
    Image1.resize(size_t(std::max(units, 0)) + 1);
    Label4.resize(size_t(std::max(units, 0)) + 1);
    QFont small(QStringLiteral("Small Fonts"));
    small.setPointSize(7);
    for (OverlayLabel& l : Label4)
        l.Font = small;
    Line1.X2 = Line2.X2 = 0;
}

bool PicDoc::CloseWindow(int)
{
    // The picture must come from new, and the caller must not use it after this returns.
    delete this;
    return true;
}

bool PicDoc::PicLoad(const QString& file, bool* told)
{
    if (!Picture1)
        InitSurfaces(nullptr);
    bool read = true;
    bool reported = false;
    if (WithFreeImage) {
        // The old bitmap goes before the new one is read, so a failed read leaves the picture
        // empty, not unchanged.
        FreeDib(dib);
        dib = file.isEmpty() ? nullptr : ReadPictureForUser(file, &reported);
        read = file.isEmpty() || dib != nullptr;
        PicCls();
    } else if (!file.isEmpty()) {
        // Without the image library no picture file can be read: said as the
        // saving of a picture says it, and nothing is shown.
        CurrentFeedback().Ask(FreeImageMissingText(), MsgStyle::Critical);
        reported = true;
        read = false;
    }
    Relayout();
    if (told)
        *told = reported;
    return read;
}

void PicDoc::PicTake(Dib picture)
{
    if (!Picture1)
        InitSurfaces(nullptr);
    if (WithFreeImage) {
        FreeDib(dib);
        dib = picture;
        PicCls();
    } else {
        // The picture was handed over, so it is freed here even though it cannot be shown.
        FreeDib(picture);
    }
    Relayout();
}

void PicDoc::PicTake(Dib picture, QImage shown)
{
    if (!Picture1)
        InitSurfaces(nullptr);
    // A null surface or one not in RGB32 is refused, and the bitmap is then shown the ordinary
    // way.
    if (!WithFreeImage || !Picture1->TakeSurface(std::move(shown))) {
        PicTake(picture);
        return;
    }
    // As ShowDibInPicture leaves a box it wrote the bitmap into.
    FreeDib(dib);
    dib = picture;
    Picture1->AutoRedraw = true;
    if (Picture1->ScaleMode() != ScaleModes::Pixels)
        Picture1->SetScaleMode(ScaleModes::Pixels);
    Picture1->Picture = QImage();
    // Must follow TakeSurface: it records the key of the image now in the box, and a later write
    // to the pixels changes that key.
    Picture1->NoteShowsBitmap(dib);
    Picture1->Refresh();
    Picture1->Visible = true;
    SyncView();
    RefreshView();
    Relayout();
}

void PicDoc::PicSet()
{
    if (!WithFreeImage)
        return;
    // Measured before dib is overwritten. An 800 by 600 picture that stays that size keeps its
    // scroll position; another size, or no bitmap, centres the view.
    int oldW = DibWidth(dib), oldH = DibHeight(dib);
    dib = PictureToDib(*Picture1, dib, 0, 0, 0, 0);
    Picture1->Visible = dib != nullptr;
    SyncView();
    Relayout();
    if (!dib || DibWidth(dib) != oldW || DibHeight(dib) != oldH)
        PicCentre();
}

void PicDoc::PicCls()
{
    if (!WithFreeImage)
        return;
    ShowDibInPicture(*Picture1, dib);
    Picture1->Visible = dib != nullptr;
    SyncView();
    RefreshView();
}

void PicDoc::SigLoadPic(const QString& file)
{
    int w = Picture1 ? Picture1->Width() : 0, h = Picture1 ? Picture1->Height() : 0;
    // A missing or empty box counts as 1 by 1, so no zero size is passed on.
    signal_.SigLoadPic(file, std::max(w, 1), std::max(h, 1));
}

PictureFrame FrameOfPicture(const PicDoc* w)
{
    PictureFrame f;
    if (!w)
        return f;
    f.Pictype = w->Pictype;
    f.lon1 = w->lon1, f.lon2 = w->lon2, f.lon3 = w->lon3, f.lon4 = w->lon4;
    f.lat1 = w->lat1, f.lat2 = w->lat2, f.lat3 = w->lat3, f.lat4 = w->lat4;
    if (w->Picture1) {
        // This is the extent in the box's current scale, not always pixels: a user scale 359.6
        // wide gives 360.
        f.ScaleWidth = int32_t(std::lrint(w->Picture1->ScaleWidth()));
        f.ScaleHeight = int32_t(std::lrint(w->Picture1->ScaleHeight()));
    }
    return f;
}
