/*
 * Makes a new picture from an open one and has the old one warped into it. All three entry points
 * follow one path: they check the source picture, work out the copy's size in pixels, let NewCopy
 * open and size the window, set the copy's four corners and call FillCopy. The corners must be set
 * before FillCopy, because the merge warps the source into the target's corners. A copy that could
 * not be sized is never filled.
 */
#include "render/picturecopies.h"

#include "geo/corners.h"
#include "picture/bitmaps.h"
#include "picture/openpicture.h"
#include "picture/picdoc.h"
#include "picture/picturebox.h"
#include "platform/numeric.h"
#include "render/keep.h"
#include "runtime/commandindex.h"
#include "runtime/feedback.h"
#include "runtime/operation.h"
#include "platform/promptsink.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = float(num::kPi14);
constexpr double kLargest16 = 32767;

PicDoc* ActivePicture()
{
    PicDoc* doc = dynamic_cast<PicDoc*>(ActiveChildWindow());
    return doc && PictureIsOpen(doc) ? doc : nullptr;
}

// Four longitudes of exactly 0 stand for a picture without corners, since a real one spans some
// longitude.
bool AllLongitudesZero(const PicDoc* p)
{
    return p->lon1 == 0 && p->lon2 == 0 && p->lon3 == 0 && p->lon4 == 0;
}

// A copy larger than the program's pixel arrays is refused with this message (in
// a box and on the status line), not taken for a stop by the user.
void RefuseOversizedCopy()
{
    const QString text = CopyTooLargeText();
    CurrentFeedback().Ask(text, MsgStyle::Exclamation);
    SetStatus(text);
}

// A new empty georeferenced picture of width x height white pixels. Sizes beyond
// the program's pixel arrays refuse the copy with its message (the new picture
// stays empty), as does memory that cannot hold it (the not-enough-memory
// message); a size below one pixel leaves it empty without a word.
PicDoc* NewCopy(double width, double height, bool* sized)
{
    *sized = false;
    PicDoc* doc = OpenPicture(QString(), 2, false);
    ShowMadePicture(doc);
    if (!doc || !doc->Picture1)
        return doc;
    doc->Pictype = 2;
    const double w = RoundEven(width), h = RoundEven(height);
    // Written as a negation so that a NaN size, which fails both comparisons, also ends here.
    if (!(w >= 1 && h >= 1))
        return doc;
    // Tested before the conversion to int below, so a huge or infinite size never reaches it.
    if (w > MaxPixelArraySide || h > MaxPixelArraySide) {
        RefuseOversizedCopy();
        return doc;
    }
    doc->Picture1->BackColor = 0xFFFFFF;
    if (!doc->Picture1->Resize(int(w), int(h))) {
        // Said by the not-enough-memory message, which the status line repeats.
        SetStatus(StoppedStatusText());
        return doc;
    }
    doc->Picture1->Cls();
    doc->Relayout();
    *sized = true;
    return doc;
}

void FillCopy(PicDoc* old, PicDoc* copy)
{
    // The flag is up only during the merge, so later changes to pictures ask as usual. With the
    // hook unset the copy stays white but keeps its corners.
    KeepWithoutAsking = true;
    if (SetMergedPictureHook)
        SetMergedPictureHook(old, copy, 0, false, false);
    KeepWithoutAsking = false;
}

}  // namespace

QString CopyTooLargeText()
{
    // QString::arg fills both %1 markers with the one side length.
    return QStringLiteral("Копія зображення завелика: більше за %1 x %1 пікселів.").arg(MaxPixelArraySide);
}

void RotatePicture(PicDoc* window, float angle, float factor)
{
    if (!window || !PictureIsOpen(window) || !window->Picture1)
        return;
    if (window->Pictype == 0)
        window->Pictype = 2;
    if (window->Pictype != 1 && window->Pictype != 2)
        return;
    float w = float(window->Picture1->Width()), h = float(window->Picture1->Height());
    const float a = angle * kPi / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    // The upright box round the turned picture: 400 x 300 turned by 30 degrees needs 0.5 * 300 +
    // 0.866 * 400 = 496 by 460 pixels.
    float W = std::fabs(s) * h + std::fabs(c) * w;
    float H = std::fabs(c) * h + std::fabs(s) * w;
    bool sized = false;
    // The factor goes into the pixel size only. The corners below use the unscaled W and H, so the
    // copy shows the same ground with more or fewer pixels.
    PicDoc* copy = NewCopy(double(W) * factor, double(H) * factor, &sized);
    if (!copy || !sized)
        return;
    // From here on these are half sizes, that is, offsets from the centre.
    w /= 2, h /= 2, W /= 2, H /= 2;
    // This changes the source window itself, and must come before FrameOfPicture, which would
    // otherwise read corners without extent.
    if (AllLongitudesZero(window)) {
        window->lon2 = window->lon3 = 1;
        window->lat1 = window->lat2 = 1;
        window->Pictype = 2;
    }
    const PictureFrame frame = FrameOfPicture(window);
    const float dx[4] = {-W, W, W, -W}, dy[4] = {-H, -H, H, H};
    float* lons[4] = {&copy->lon1, &copy->lon2, &copy->lon3, &copy->lon4};
    float* lats[4] = {&copy->lat1, &copy->lat2, &copy->lat3, &copy->lat4};
    for (int n = 0; n < 4; ++n) {
        // Turns each corner of the copy back into the source's pixels and reads its position
        // there. With 400 x 300 turned by 90 degrees, corner 1 has the offsets -150, -200 and
        // lands at x = 0, y = 300: the old lower left becomes the upper left, a clockwise turn.
        const float x = w + dx[n] * c + dy[n] * s;
        const float y = h - dx[n] * s + dy[n] * c;
        PixelToLatLon(frame, x, y, *lons[n], *lats[n]);
    }
    FillCopy(window, copy);
}

void NorthUpPicture()
{
    PicDoc* old = ActivePicture();
    if (!old || !old->Picture1 || (old->Pictype != 1 && old->Pictype != 2) || AllLongitudesZero(old))
        return;
    const float latN = std::max({old->lat1, old->lat2, old->lat3, old->lat4});
    const float latS = std::min({old->lat1, old->lat2, old->lat3, old->lat4});
    const float lonW = std::min({old->lon1, old->lon2, old->lon3, old->lon4});
    const float lonE = std::max({old->lon1, old->lon2, old->lon3, old->lon4});
    const double d = double(lonE) - lonW;
    // A span over 180 degrees is refused, as a picture across the date line would give; so is a
    // span of zero, by which the width is divided below.
    if (d > 180 || !(d > 0))
        return;
    const double rad = num::kPi14 / 180;
    // Meridians draw together towards the poles, so the poleward edge spans more longitude. For 10
    // degrees between latitudes 40 and 60, e = 10 * 0.5 * 0.266 = 1.33 degrees on each side.
    const double e = std::fabs(d * 0.5 * (std::cos(latN * rad) - std::cos(latS * rad)));
    bool sized = false;
    // The edges span d and d + 2e, on average d + e, so the width grows in that proportion and
    // keeps its pixels per degree.
    PicDoc* copy = NewCopy(old->Picture1->Width() / d * (d + e), old->Picture1->Height(), &sized);
    if (!copy)
        return;
    copy->lat1 = copy->lat2 = latN;
    copy->lat3 = copy->lat4 = latS;
    // North of the equator the upper edge is the poleward one and is widened; otherwise the lower
    // one.
    if ((double(latN) + latS) / 2 > 0) {
        copy->lon1 = float(lonW - e), copy->lon2 = float(lonE + e), copy->lon3 = lonE, copy->lon4 = lonW;
    } else {
        copy->lon1 = lonW, copy->lon2 = lonE, copy->lon3 = float(lonE + e), copy->lon4 = float(lonW - e);
    }
    if (sized)
        FillCopy(old, copy);
}

void OrthorectifyPicture()
{
    PicDoc* old = ActivePicture();
    if (!old || !old->Picture1 || old->Pictype != 2 || AllLongitudesZero(old))
        return;
    const float lonE = std::max({old->lon1, old->lon2, old->lon3, old->lon4});
    const float lonW = std::min({old->lon1, old->lon2, old->lon3, old->lon4});
    const double d = double(lonE) - lonW;
    if (d > 180)
        return;
    const float latN = std::max({old->lat1, old->lat2, old->lat3, old->lat4});
    const float latS = std::min({old->lat1, old->lat2, old->lat3, old->lat4});
    const double dLat = double(latN) - latS;
    const double m = (double(latN) + latS) / 2, mid = (double(lonE) + lonW) / 2;
    const double w = RoundEven(old->Picture1->Width()), h = RoundEven(old->Picture1->Height());
    // At the middle latitude a degree of longitude is k times as long as a degree of latitude.
    const double k = std::cos(m * num::kPi14 / 180);

    // The sizes are 16-bit numbers: one beyond their range stops the copy.
    double newWidth = RoundEven(d / dLat * k * (h - 1));
    // Keeps the height and fits the width first; if that comes out narrower than the source, keeps
    // the width and raises the height. With 2 x 1 degrees at latitude 60 and 201 x 101 pixels, the
    // width would be 101, so the copy becomes 201 x 201. The 1 taken off and added counts steps
    // between pixels.
    double newHeight = h;
    // Without a latitude span the division gives infinity or NaN, which is refused here too.
    bool fits = std::isfinite(newWidth) && std::fabs(newWidth) <= kLargest16;
    newWidth += 1;
    if (fits && newWidth < w) {
        newHeight = RoundEven(dLat / k / d * (w - 1));
        fits = std::isfinite(newHeight) && std::fabs(newHeight) <= kLargest16;
        newHeight += 1;
        newWidth = w;
    }
    // Adding 1 can lift a size of 32767 out of range, hence the second test.
    fits = fits && newWidth <= kLargest16 && newHeight <= kLargest16;
    bool sized = false;
    // A size of 0 makes NewCopy leave the picture empty without a word, so the refusal is shown
    // once, further down, after the corners and source are set.
    PicDoc* copy = NewCopy(fits ? newWidth : 0, fits ? newHeight : 0, &sized);
    if (!copy)
        return;
    copy->Pictype = 1;
    copy->lat1 = copy->lat2 = latN;
    copy->lat3 = copy->lat4 = latS;
    copy->lon1 = copy->lon4 = float(mid - d / 2);
    copy->lon2 = copy->lon3 = float(mid + d / 2);
    copy->Source = old->Source + QStringLiteral(" (Орторектифікований)");
    if (!fits) {
        RefuseOversizedCopy();
        return;
    }
    if (sized)
        FillCopy(old, copy);
}
