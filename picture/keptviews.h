// What the picture windows show over their pictures, kept while a drawing runs,
// so that a drawing stopped before its result puts the windows back as they
// were: the overlay controls (the cursor cross, the selection, the link arrow,
// rings, the unit labels and icons) and what is drawn on a surface without being
// part of its picture yet (unit marks, net links, a temporary drawing). Of the
// surface only the pixels that differ from the picture are kept, and a surface
// not written since it last showed its picture is not even looked at: an
// operation begun with a large picture open takes nothing of it.
#pragma once

#include "geo/corners.h"
#include "picture/overlays.h"

#include <QImage>
#include <QRect>

#include <array>
#include <vector>

class PicDoc;

class PictureViewsKept {
public:
    // Takes every open picture as it shows now.
    PictureViewsKept();
    ~PictureViewsKept();
    PictureViewsKept(const PictureViewsKept&) = delete;
    PictureViewsKept& operator=(const PictureViewsKept&) = delete;

    // Puts back into each picture still open that shows the same place at the
    // same size (kind, corners, surface size), and whose surface shows its
    // picture alone, its overlays and, over the picture, its drawn pixels; then
    // repaints it. A picture drawn anew elsewhere keeps what it has: nothing
    // taken would stand in its place; so does a picture that holds a drawing
    // stopped part way, which stays as the one drawing over it.
    void PutBack() const;

    // What taking the views cost: the surfaces whose pixels were looked at (a
    // surface not written since it last showed its picture is not: it holds
    // nothing drawn), and the bytes of drawn pixels kept.
    int SurfacesLookedAt() const { return surfacesLookedAt_; }
    qint64 BytesKept() const { return bytesKept_; }

private:
    struct View {
        PicDoc* doc = nullptr;
        PictureFrame frame;
        OverlayLine line1, line2, line3, line5;
        std::array<OverlayLine, 6> line4;
        OverlayShape shape2;
        std::array<OverlayShape, 4> shape1;
        std::vector<OverlayImage> image1;
        std::vector<OverlayLabel> label4;
        QRect drawnArea;   // where the surface differs from the picture
        QImage drawn;      // those pixels, the others transparent
    };
    std::vector<View> views_;
    int surfacesLookedAt_ = 0;
    qint64 bytesKept_ = 0;
};

// The operation frame takes the views when an operation begins while idle (as it
// clears the pictures' overlays) and puts them back when the operation ends
// without running to its end (Стій, a refusal).
void BindKeptViews();
// What the running frame took, or null when no frame keeps views.
const PictureViewsKept* FrameViewsKept();
