// The one walk over the blocks of a GIF file (its screen, colour tables,
// extensions, images and their coded data, up to the trailer), shared by the
// weighing (picturecheck.cpp, formatbounds.cpp) and our own reader
// (smallgif.cpp). It reads through a reader of bytes (filebound::ByteStream).
//
// Nothing is allocated: each image is handed to the caller as the walk passes
// it, with the offsets the caller needs to read it.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QtGlobal>

#include <cstdint>

inline constexpr int kGifImageBlock = 0x2C, kGifExtensionBlock = 0x21, kGifTrailer = 0x3B, kGifControlLabel = 0xF9;

// One image as the walk found it. Offsets are from the start of the file.
struct GifImage {
    int index = 0;                  // 0 for the first image
    qint64 fields = -1;             // its descriptor after the separator: left, top, width, height, flags
    int left = 0, top = 0, width = 0, height = 0;
    int flags = 0;
    qint64 control = -1;            // the block size byte of the graphic control extension before it, -1 for none
    qint64 codeSizeAt = -1;         // its code size byte; the coded data's sub-blocks follow
    qint64 codedBytes = 0;          // the coded data's bytes (the sub-blocks' lengths left out)
    bool cut = false;               // the file ends inside its descriptor, colour table or coded data
};

// What the walk met, from the start of the file to where it stopped (in a
// file cut inside a block, neither at the trailer nor at the end of a block).
struct GifBlocks {
    bool gif = false;       // the file starts as a GIF (either version)
    bool trailer = false;   // the trailer was reached
    bool ended = false;     // the file ended where the next block would begin
    QSize screen;           // the logical screen
    int background = 0;
    qint64 globalAt = -1;   // the global colour table, -1 for none
    int globalColours = 0;
    int images = 0;         // the images passed whole
    QSize first;            // the first image's size (even when its pixels are cut)
    qint64 firstCoded = 0;  // the bytes of the first image's coded data
};

// Passes over a chain of sub-blocks (each its length, then that many bytes)
// up to the empty block that ends it; their bytes, or -1 when the file ends
// first.
template <class Reader>
qint64 SkipGifSubBlocks(Reader& r)
{
    for (qint64 bytes = 0;;) {
        const int length = r.Next();
        if (length < 0)
            return -1;
        if (length == 0)
            return bytes;
        if (!r.Skip(length))
            return -1;
        bytes += length;
    }
}

// Walks the blocks of the GIF whose first 13 bytes are head, r reading from
// just after them; onImage(const GifImage&) is called for each image once its
// coded data is passed (or cut) and returns whether to walk on.
template <class Reader, class OnImage>
GifBlocks WalkGifBlocks(const QByteArray& head, Reader& r, OnImage onImage)
{
    GifBlocks g;
    if (head.size() < 13 || !(head.startsWith("GIF87a") || head.startsWith("GIF89a")))
        return g;
    const auto byte = [&](int at) { return int(quint8(head[at])); };
    g.gif = true;
    g.screen = QSize(byte(6) | byte(7) << 8, byte(8) | byte(9) << 8);
    g.background = byte(11);
    if (byte(10) & 0x80) {   // the global colour table
        g.globalAt = r.Position();
        g.globalColours = 2 << (byte(10) & 7);
        if (!r.Skip(3 * g.globalColours))
            return g;   // cut
    }
    qint64 control = -1;
    int seen = 0;   // the images met, whole or cut
    for (;;) {
        const int introducer = r.Next();
        if (introducer < 0) {
            g.ended = true;
            return g;
        }
        if (introducer == kGifTrailer) {
            g.trailer = true;
            return g;
        }
        if (introducer == kGifExtensionBlock) {
            const int label = r.Next();
            if (label == kGifControlLabel)
                control = r.Position();
            if (label < 0 || SkipGifSubBlocks(r) < 0)
                return g;   // cut
            continue;
        }
        if (introducer != kGifImageBlock)
            return g;   // a byte that starts no block of a GIF
        GifImage image;
        image.index = seen++;
        image.fields = r.Position();
        image.control = control;
        control = -1;
        int d[9];
        for (int& b : d)
            b = r.Next();
        image.flags = d[8];
        if (image.flags >= 0) {
            image.left = d[0] | d[1] << 8;
            image.top = d[2] | d[3] << 8;
            image.width = d[4] | d[5] << 8;
            image.height = d[6] | d[7] << 8;
            if (image.index == 0)
                g.first = QSize(image.width, image.height);
        }
        image.cut = image.flags < 0 || ((image.flags & 0x80) && !r.Skip(3 * (2 << (image.flags & 7))));
        if (!image.cut) {
            image.codeSizeAt = r.Position();
            image.cut = r.Next() < 0;
        }
        if (!image.cut) {
            image.codedBytes = SkipGifSubBlocks(r);
            image.cut = image.codedBytes < 0;
        }
        if (!image.cut && g.images++ == 0)
            g.firstCoded = image.codedBytes;
        if (!onImage(static_cast<const GifImage&>(image)) || image.cut)
            return g;
    }
}

// ---- The coded data of an image: its sub-blocks read as LZW codes, and the
// string table those codes build, as a decoder builds it. One reading for the
// weighing (formatbounds.cpp, which counts the pixels the codes give) and
// our own reader (smallgif.cpp, which draws them). The table is fixed (codes
// of at most 12 bits). ----

inline constexpr int kGifMostCodes = 4096;   // codes of at most 12 bits
// The largest code size whose first codes (one bit wider, for the clear and
// end codes) are of at most 12 bits; a larger one codes nothing a GIF holds.
inline constexpr int kGifLargestCodeSize = 11;

// The sub-blocks of an image's coded data read as codes of a given width,
// least significant bit first. Reader: int Next(), the next byte or -1 where
// the file ends; it stands at the length byte of the first sub-block.
template <class Reader>
class GifCodeReader {
public:
    explicit GifCodeReader(Reader& r) : r_(r) {}

    // The next code; -1 once the data (or the file) ends.
    int Next(int width)
    {
        while (count_ < width) {
            if (ended_)
                return -1;
            if (left_ == 0) {
                const int length = peeked_ ? peek_ : r_.Next();
                peeked_ = false;
                if (length <= 0) {
                    ended_ = true;
                    return -1;
                }
                left_ = length;
                ++block_;
            }
            const int byte = r_.Next();
            if (byte < 0) {
                ended_ = true;
                return -1;
            }
            --left_;
            bits_ |= uint32_t(byte) << count_;
            count_ += 8;
        }
        const int code = int(bits_ & ((1u << width) - 1));
        bits_ >>= width;
        count_ -= width;
        return code;
    }

    // The sub-block (counted from 0) of the byte that completed the last code.
    int Block() const { return block_; }
    // Whether that byte is its sub-block's last.
    bool AtBlockEnd() const { return left_ == 0; }
    // At a sub-block's end: whether no sub-block follows it (the data's end,
    // or the file's).
    bool LastBlock()
    {
        if (!peeked_) {
            peek_ = r_.Next();
            peeked_ = true;
        }
        return peek_ <= 0;
    }

private:
    Reader& r_;
    uint32_t bits_ = 0;
    int count_ = 0;
    int left_ = 0;     // bytes left in the sub-block
    int block_ = -1;
    int peek_ = 0;     // the next sub-block's length, read ahead by LastBlock
    bool peeked_ = false;
    bool ended_ = false;
};

// The string table of a GIF image's codes for a code size of 1 to
// kGifLargestCodeSize (a caller refuses any other). Each code is taken in turn: a clear code starts the
// table again, and a code of a string gives that string's colours (the table
// gains the string before it and its first colour).
class GifCodeTable {
public:
    enum class Code {
        Colours,   // a string: Length() colours
        Clear,
        End,
        // A code the table does not hold yet: one past the next free one, or
        // a string's code as the first after a clear. What any reader draws
        // for it is made up.
        NotHeld,
    };

    explicit GifCodeTable(int codeSize) : codeSize_(codeSize), clear_(1 << codeSize)
    {
        for (int c = 0; c < clear_; ++c) {
            prefix_[c] = 0;
            length_[c] = 1;
            suffix_[c] = first_[c] = uint8_t(c);
        }
        Restart();
    }

    // The width of the next code.
    int Width() const { return width_; }
    // Codes below it are colours.
    int ClearCode() const { return clear_; }

    Code Take(int code)
    {
        if (code == clear_) {
            Restart();
            return Code::Clear;
        }
        if (code == clear_ + 1)
            return Code::End;
        if (code > next_ || code >= kGifMostCodes || (old_ < 0 && code >= clear_))
            return Code::NotHeld;
        const bool grows = old_ >= 0 && next_ < kGifMostCodes;
        if (grows) {
            prefix_[next_] = uint16_t(old_);
            suffix_[next_] = code == next_ ? first_[old_] : first_[code];
            first_[next_] = first_[old_];
            length_[next_] = uint16_t(length_[old_] + 1);
        }
        code_ = code;
        if (grows && ++next_ < kGifMostCodes && next_ == (1 << width_))
            ++width_;
        old_ = code;
        return Code::Colours;
    }

    // The colours of the code last taken: how many, and (for code sizes of up
    // to 8) the colours themselves into out, first to last.
    int Length() const { return length_[code_]; }
    void Colours(uint8_t* out) const
    {
        for (int i = length_[code_] - 1, c = code_; i >= 0; --i) {
            out[i] = suffix_[c];
            c = prefix_[c];
        }
    }

private:
    void Restart()
    {
        width_ = codeSize_ + 1;
        next_ = clear_ + 2;
        old_ = -1;
    }

    int codeSize_, clear_;
    int width_ = 0, next_ = 0, old_ = -1, code_ = 0;
    uint16_t prefix_[kGifMostCodes];
    uint16_t length_[kGifMostCodes];
    uint8_t suffix_[kGifMostCodes], first_[kGifMostCodes];
};
