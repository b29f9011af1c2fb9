#include "picture/formatbounds_parts.h"
#include "picture/gifblocks.h"

#include <QByteArray>

namespace formatparts {

using filebound::Bytes;
using filebound::ByteStream;

namespace {

// What a GIF image's coded data gives: every pixel of its frame, fewer (the
// data ends, or its end code comes, first), or a code its table does not hold
// yet: what any reader draws for it is made up.
enum class GifCodes { Fill, Short, Damaged };

// Follows the codes as a decoder does, counting the pixels each gives (the
// length of its string) without making them, up to the frame's pixels. The
// work is a step a code, so at most the data's bits over the narrowest code.
GifCodes CountGifCodes(GifCodeReader<ByteStream>& codes, int codeSize, qint64 pixels)
{
    GifCodeTable table(codeSize);
    for (qint64 given = 0; given < pixels;) {
        const int code = codes.Next(table.Width());
        if (code < 0)
            return GifCodes::Short;
        switch (table.Take(code)) {
        case GifCodeTable::Code::Colours: given += table.Length(); break;
        case GifCodeTable::Code::Clear: break;
        case GifCodeTable::Code::End: return GifCodes::Short;
        case GifCodeTable::Code::NotHeld: return GifCodes::Damaged;
        }
    }
    return GifCodes::Fill;
}

}  // namespace

// Whether the first image of a GIF, the one shown, cannot give its frame's
// pixels: a frame of no pixels, coded data that ends before the last pixel
// (a stream of nothing but clear codes among them), or a code its table does
// not hold, or a code size no coder uses. The library draws such a picture
// anyway, the missing pixels in one colour; other readers refuse it as
// corrupt.
bool GifCannotHold(Bytes& b)
{
    ByteStream s(b, 13);
    GifImage first;
    const GifBlocks g = WalkGifBlocks(b.At(0, 13), s, [&](const GifImage& image) {
        first = image;
        return false;
    });
    if (!g.gif || first.index != 0 || first.fields < 0 || first.codeSizeAt < 0)
        return false;
    if (first.width == 0 || first.height == 0)
        return true;
    // A code size of 0, or one whose first codes would be wider than 12 bits,
    // codes nothing.
    const auto codeSize = b.U8(first.codeSizeAt);
    if (!codeSize)
        return false;
    if (*codeSize == 0 || *codeSize > kGifLargestCodeSize)
        return true;
    ByteStream data(b, first.codeSizeAt + 1);
    GifCodeReader<ByteStream> codes(data);
    return CountGifCodes(codes, int(*codeSize), qint64(first.width) * first.height) != GifCodes::Fill;
}

} // namespace formatparts
