#include "render/overlay_support.h"

#include "picture/picturebox.h"
#include "runtime/uitext/uitext.h"   // SmallFont

#include <algorithm>

CornerBox CornerBoxOf(const PictureFrame& f)
{
    CornerBox b;
    b.lonMin = std::min({f.lon1, f.lon2, f.lon3, f.lon4});
    b.lonMax = std::max({f.lon1, f.lon2, f.lon3, f.lon4});
    b.latMin = std::min({f.lat1, f.lat2, f.lat3, f.lat4});
    b.latMax = std::max({f.lat1, f.lat2, f.lat3, f.lat4});
    return b;
}

void SetUpOverlayBox(PictureBox& box, std::uint32_t penColour, std::uint32_t fillColour)
{
    box.SetScaleMode(ScaleModes::Pixels);
    box.AutoRedraw = true;
    box.DrawMode = DrawModes::CopyPen;
    box.DrawStyle = 0;
    box.DrawWidth = 1;
    box.ForeColor = penColour;
    box.FillStyle = 0;
    box.FillColor = fillColour;
    box.FontTransparent = true;
    QFont font(SmallFont.Name);
    if (SmallFont.Size > 0)
        font.setPointSize(SmallFont.Size);
    font.setBold(false);
    font.setItalic(false);
    // Whole pixels in the text colour: small labels stay sharp over any map,
    // and a label copied pixel by pixel can take its text pixels alone.
    font.setStyleStrategy(QFont::NoAntialias);
    box.Font = font;
}
