#include "picture/formatbounds_parts.h"
#include "picture/gifblocks.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>

namespace formatparts {

using filebound::Bytes;
using filebound::ByteStream;

namespace {

constexpr int kMostCodes = 4096;   // codes of at most 12 bits

// What a GIF image's coded data gives: every pixel of its frame, fewer (the
// data ends, or its end code comes, first), or a code its table does not hold
// yet (a code past the next free one, or a first code after a clear that is
// no colour): what any reader draws for it is made up.
enum class GifCodes { Fill, Short, Damaged };

// The coded data's sub-blocks, from the length byte of the first, read as
// codes of a given width, least significant bit first.
class GifCodeBits {
public:
    GifCodeBits(Bytes& b, qint64 at) : in_(b, at) {}
    // The next code; -1 when the data (or the file) ends.
    int Next(int width)
    {
        while (count_ < width) {
            if (left_ == 0) {
                left_ = in_.Next();
                if (left_ <= 0)
                    return -1;
            }
            const int c = in_.Next();
            if (c < 0)
                return -1;
            --left_;
            bits_ |= uint32_t(c) << count_;
            count_ += 8;
        }
        const int code = int(bits_ & ((1u << width) - 1));
        bits_ >>= width;
        count_ -= width;
        return code;
    }

private:
    ByteStream in_;
    int left_ = 0;
    uint32_t bits_ = 0;
    int count_ = 0;
};

// Follows the codes as a decoder does, counting the pixels each gives (the
// length of its string) without making them, up to the frame's pixels. The
// work is a step a code, so at most the data's bits over the narrowest code.
GifCodes CountGifCodes(GifCodeBits& codes, int codeSize, qint64 pixels)
{
    const int clear = 1 << codeSize, end = clear + 1;
    uint16_t length[kMostCodes];
    for (int c = 0; c < clear; ++c)
        length[c] = 1;
    int width = codeSize + 1, next = end + 1, old = -1;
    for (qint64 given = 0; given < pixels;) {
        const int code = codes.Next(width);
        if (code < 0 || code == end)
            return GifCodes::Short;
        if (code == clear) {
            width = codeSize + 1;
            next = end + 1;
            old = -1;
            continue;
        }
        if (code > next || (old < 0 && code >= clear))
            return GifCodes::Damaged;
        if (old >= 0 && next < kMostCodes)
            length[next] = uint16_t(std::min(length[old] + 1, 0xFFFF));
        given += length[code];
        if (old >= 0 && next < kMostCodes && ++next < kMostCodes && next == (1 << width))
            ++width;
        old = code;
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
    // A code size of 0, or past what codes of 12 bits (and one more for the
    // clear code's own width) allow, codes nothing; one of 12 is left to the
    // library.
    const auto codeSize = b.U8(first.codeSizeAt);
    if (!codeSize)
        return false;
    if (*codeSize == 0 || *codeSize > 12)
        return true;
    if (*codeSize == 12)
        return false;
    GifCodeBits codes(b, first.codeSizeAt + 1);
    return CountGifCodes(codes, int(*codeSize), qint64(first.width) * first.height) != GifCodes::Fill;
}

} // namespace formatparts
