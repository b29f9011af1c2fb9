// The coded data of a GIF image: its sub-blocks read as LZW codes, and the
// string table those codes build, as a decoder builds it. One reading for the
// weighing (formatbounds_gif.cpp, which counts the pixels the codes give) and
// our own reader (smallgif.cpp, which draws them).
//
// Nothing is allocated: the table is fixed (codes of at most 12 bits).
#pragma once

#include <cstdint>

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
