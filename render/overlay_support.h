// Small helpers shared by the overlay drawings.
#pragma once

#include "picture/picdoc.h"   // FrameOfPicture

#include "geo/corners.h"

#include <cstdint>

class PicDoc;

// The colour of texts drawn over a colour (toolkit numbers): each of red, green
// and blue becomes 255 when it is below 128, else 0.
inline std::uint32_t ContrastColour(std::uint32_t colour)
{
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        if (((colour >> shift) & 0xFFu) < 128)
            out |= 0xFFu << shift;
    return out;
}

// The latitude and longitude box that a picture's four corners span.
struct CornerBox {
    double lonMin = 0, lonMax = 0, latMin = 0, latMax = 0;
};
CornerBox CornerBoxOf(const PictureFrame& frame);

// Sets up box for a drawing in pixels in colour: copy pen, solid lines of width
// 1, the small font (not bold, not italic, drawn without smoothing), solid fill
// in fillColour.
class PictureBox;
void SetUpOverlayBox(PictureBox& box, std::uint32_t penColour, std::uint32_t fillColour);
