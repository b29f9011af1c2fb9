// How the samples of the TIFF pictures our own reader reads (ownreaders.cpp)
// become 8-bit colours, as the outside readers show them, and which layouts
// the image library reads itself. Read here: samples of a bit count the
// library does not read (12 bits among them) as grey, RGB or palette
// indices, 16-bit (half) floats, whose bits the library takes for 16-bit
// integers, and planes in tiles of their own, which the library refuses.
#pragma once

#include <QRgb>
#include <QtGlobal>

#include <tiffio.h>

#include <cstdint>
#include <vector>

// What a TIFF's first directory says of its samples.
struct TiffLayout {
    int bits = 0;
    uint16_t format = SAMPLEFORMAT_UINT;
    uint16_t samples = 1;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    bool tiled = false;
    bool separate = false;   // planes apart

    bool Grey() const { return photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE; }
    bool Palette() const { return photometric == PHOTOMETRIC_PALETTE; }
};

// Whether the library reads this layout itself as the outside readers do.
bool LibraryReadsTiff(const TiffLayout& layout);

// Whether the samples are of a kind read here: grey or RGB of integers of 1
// to 16 or 32 bits, or of 16-bit or 64-bit floats; palette indices of 1 to 16
// bits.
bool TiffSamplesReadHere(const TiffLayout& layout);

// The samples of a row as 8 bits: an integer of up to 16 bits to 16 bits (the
// nearest), one of 32 bits by its top 16; a float from 0 to 1 (clipped; what
// is no number is black) to 16 bits; then its top 8 as 16 bits are brought
// down (divided by 257); grey stored white-first turned round. A palette
// index names its colour in the map, each of its 16-bit components brought
// down to the nearest 8 bits; an index past the map is black.
class TiffSamples {
public:
    // For a palette picture, its colour map is read from tif.
    TiffSamples(const TiffLayout& layout, TIFF* tif);
    // False for a palette picture without its colour map.
    bool Ready() const { return ready_; }
    // Sample i of a row (as the TIFF library gives it) in 8 bits.
    uint8_t Byte(const uint8_t* row, qint64 i) const;
    // The colour that sample i of a palette picture's row names.
    QRgb Colour(const uint8_t* row, qint64 i) const;

private:
    int bits_ = 0;
    bool floats_ = false, minIsWhite_ = false, ready_ = true;
    std::vector<QRgb> map_;
};
