// Two bitmaps compared field for field and byte for byte, for the tests of
// our own readers against the image library's reading of the same file.
#pragma once
#include "pictureformats/dib.h"
#include "pictureread/libraryread.h"

#include <FreeImage.h>
#include <QStringList>

#include <cstring>

namespace bitmapdifferences {

// Every field of the bitmap the tile code and the windows read, with the rows
// whole (the bytes past a row's pixels too): the differences, named.
inline QStringList Differences(Dib ours, Dib library)
{
    QStringList d;
    // Each value is widened to qint64, so a 32-bit mask such as 0xFF000000 stays positive and is
    // printed as it is. A difference is added to the list without stopping, so one call names
    // every field that differs.
    auto same = [&](const char* what, qint64 a, qint64 b) {
        if (a != b)
            d << QStringLiteral("%1 %2 against %3").arg(what).arg(a).arg(b);
    };
    same("width", FreeImage_GetWidth(ours), FreeImage_GetWidth(library));
    same("height", FreeImage_GetHeight(ours), FreeImage_GetHeight(library));
    same("bits a pixel", FreeImage_GetBPP(ours), FreeImage_GetBPP(library));
    same("type", FreeImage_GetImageType(ours), FreeImage_GetImageType(library));
    same("pitch", FreeImage_GetPitch(ours), FreeImage_GetPitch(library));
    same("red mask", FreeImage_GetRedMask(ours), FreeImage_GetRedMask(library));
    same("green mask", FreeImage_GetGreenMask(ours), FreeImage_GetGreenMask(library));
    same("blue mask", FreeImage_GetBlueMask(ours), FreeImage_GetBlueMask(library));
    same("colours", FreeImage_GetColorsUsed(ours), FreeImage_GetColorsUsed(library));
    same("colour type", FreeImage_GetColorType(ours), FreeImage_GetColorType(library));
    same("transparent", FreeImage_IsTransparent(ours), FreeImage_IsTransparent(library));
    same("transparency count", FreeImage_GetTransparencyCount(ours), FreeImage_GetTransparencyCount(library));
    // Only whether each has a background colour is compared here; the colour itself waits until
    // both are known to have one or both to lack it.
    same("background", FreeImage_HasBackgroundColor(ours), FreeImage_HasBackgroundColor(library));
    same("dots a metre across", FreeImage_GetDotsPerMeterX(ours), FreeImage_GetDotsPerMeterX(library));
    same("dots a metre down", FreeImage_GetDotsPerMeterY(ours), FreeImage_GetDotsPerMeterY(library));
    // The comparisons below take their counts, pitch and height from ours alone. Going on with
    // unequal ones could read past the end of the library's tables or rows.
    if (!d.isEmpty())
        return d;
    // A bitmap without a colour table counts 0 colours, and memcmp is then not called on a table
    // that is not there.
    const unsigned colours = FreeImage_GetColorsUsed(ours);
    if (colours && std::memcmp(FreeImage_GetPalette(ours), FreeImage_GetPalette(library), colours * sizeof(RGBQUAD)) != 0)
        d << "colour table";
    const unsigned transparent = FreeImage_GetTransparencyCount(ours);
    if (transparent &&
        std::memcmp(FreeImage_GetTransparencyTable(ours), FreeImage_GetTransparencyTable(library), transparent) != 0)
        d << "transparency table";
    // memcmp takes in the fourth byte of each RGBQUAD as well as its three colours.
    RGBQUAD a{}, b{};
    if (FreeImage_HasBackgroundColor(ours) && (!FreeImage_GetBackgroundColor(ours, &a) ||
                                               !FreeImage_GetBackgroundColor(library, &b) || std::memcmp(&a, &b, sizeof a)))
        d << "background colour";
    // The pitch includes the padding to 4 bytes: 23 pixels of 24 bits take 69 bytes in a row of
    // 72, and the last 3 must match too.
    for (unsigned y = 0; y < FreeImage_GetHeight(ours); ++y)
        if (std::memcmp(FreeImage_GetScanLine(ours, int(y)), FreeImage_GetScanLine(library, int(y)),
                        FreeImage_GetPitch(ours)) != 0) {
            d << QStringLiteral("row %1 (from the bottom)").arg(y);
            break;
        }
    return d;
}

} // namespace bitmapdifferences
