#include "pictureformats/format_gif.h"

#include "pictureformats/imagelibrary.h"
#include "pictureformats/tiledecode.h"
#include "platform/memorylimit.h"

#include <QBuffer>

#include <FreeImage.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

// ---- the blocks ----

// The one walk over the blocks of a GIF file (its screen, colour tables,
// extensions, images and their coded data, up to the trailer), shared by the
// weighing and our own reader (both below). It reads through a reader of
// bytes (filebound::ByteStream).
//
// Nothing is allocated: each image is handed to the caller as the walk passes
// it, with the offsets the caller needs to read it.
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
// weighing (which counts the pixels the codes give) and our own reader
// (which draws them). The table is fixed (codes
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

// ---- our reader ----

namespace {

// The colours the library decodes in one turn (DecodeCodes).
constexpr int kLibraryColours = 4096;

using GifCodes = GifCodeReader<filebound::ByteStream>;

// Colour indices into the bitmap's rows, top row first, in the order the
// picture's rows come (the four passes of an interlaced picture).
class RowWriter {
public:
    RowWriter(Dib dib, int width, int height, int bpp, bool interlaced)
        : bits_(FreeImage_GetBits(dib)), pitch_(FreeImage_GetPitch(dib)), width_(width), height_(height),
          bpp_(bpp), interlaced_(interlaced), left_(qint64(width) * height)
    {
        row_ = RowAt(0);
    }

    qint64 Left() const { return left_; }

    // Writes at most the pixels still left.
    void Put(const uint8_t* index, int count)
    {
        while (count > 0 && left_ > 0) {
            const int run = std::min(count, width_ - x_);
            if (bpp_ == 8) {
                std::memcpy(row_ + x_, index, size_t(run));
            } else {   // 4 or 1 bits a pixel, the first pixel in the highest bits
                for (int i = 0; i < run; ++i) {
                    const int bit = (x_ + i) * bpp_;
                    row_[bit >> 3] |= uint8_t(index[i] << (8 - bpp_ - (bit & 7)));
                }
            }
            index += run;
            count -= run;
            left_ -= run;
            x_ += run;
            if (x_ == width_ && left_ > 0)
                NextRow();
        }
    }

private:
    // The library's rows are bottom-up.
    uint8_t* RowAt(int y) const { return bits_ + size_t(height_ - 1 - y) * pitch_; }

    // Called only while pixels are left: the passes of an interlaced picture
    // of any height cover every row once (a pass that starts below the
    // picture is passed over), so a next row is always one of the picture's.
    void NextRow()
    {
        static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        x_ = 0;
        if (!interlaced_) {
            ++y_;
        } else {
            y_ += step[pass_];
            while (y_ >= height_ && pass_ < 3)
                y_ = start[++pass_];
        }
        row_ = RowAt(y_);
    }

    uint8_t* bits_;
    size_t pitch_;
    int width_, height_, bpp_;
    bool interlaced_;
    qint64 left_;
    int x_ = 0, y_ = 0, pass_ = 0;
    uint8_t* row_ = nullptr;
};

// The pixels of a picture counted as they are decoded, none kept.
class PixelCount {
public:
    explicit PixelCount(qint64 pixels) : left_(pixels) {}
    qint64 Left() const { return left_; }
    void Put(const uint8_t*, int count) { left_ -= std::min<qint64>(count, left_); }

private:
    qint64 left_;
};

// The picture's coded data decoded into its rows, up to its own pixels and no
// further; false for data that ends before them or holds a code the table does
// not have, a first code after a clear that is not a colour, or a colour past
// the colour table (the library reads each of those its own way), and for
// data of more codes than twice the pixels and one clear code (every code but
// a clear gives a pixel at least, and an encoder clears at most after every
// code): clear codes after clear codes are work without pixels.
//
// The library decodes a sub-block's codes into a buffer of kLibraryColours
// colours at a time, and a code whose colours do not fit what is left of the
// buffer waits for the next turn: a turn of its own within the sub-block, or
// with the next sub-block's codes when the code came with the sub-block's last
// byte. After the last sub-block no turn comes, and the library leaves the
// rest of the picture empty: such data is passed on too.
template <class Rows>
bool DecodeCodes(GifCodes& codes, int codeSize, int colours, Rows& rows, bool* pastTable = nullptr)
{
    GifCodeTable table(codeSize);
    uint8_t text[kGifMostCodes];
    qint64 codesLeft = 2 * rows.Left() + 1;
    int turnBlock = -1, room = 0;
    while (rows.Left() > 0) {
        if (--codesLeft < 0)
            return false;
        const int code = codes.Next(table.Width());
        if (code < 0)
            return false;
        const GifCodeTable::Code taken = table.Take(code);
        if (taken == GifCodeTable::Code::End || taken == GifCodeTable::Code::NotHeld)
            return false;
        if (codes.Block() > turnBlock) {
            turnBlock = codes.Block();
            room = kLibraryColours;
        }
        if (taken == GifCodeTable::Code::Clear)
            continue;
        if (code < table.ClearCode() && code >= colours) {
            if (pastTable)
                *pastTable = true;
            return false;
        }
        const int count = table.Length();
        if (count > room) {
            if (codes.AtBlockEnd()) {
                if (codes.LastBlock())
                    return false;
                turnBlock = codes.Block() + 1;
            }
            room = kLibraryColours;
        }
        room -= count;
        table.Colours(text);
        rows.Put(text, count);
    }
    return true;
}

}  // namespace

bool IsGifFile(const QByteArray& bytes)
{
    return bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a");
}

namespace {

// The first picture of the GIF of these bytes as ReadSmallGif gives it, for a
// screen and picture of sides up to mostSide.
Dib ReadFirstPicture(const QByteArray& bytes, int mostSide)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const auto sideFits = [mostSide](int side) { return side >= 1 && side <= mostSide; };
    // Every block walked up to the trailer, as the library walks them before
    // it reads a picture: a file it cannot walk whole, or without a picture,
    // the library refuses.
    QBuffer file;
    file.setData(bytes);
    file.open(QIODevice::ReadOnly);
    filebound::Bytes b(file);
    filebound::ByteStream reader(b, 13);
    GifImage image;
    const GifBlocks g = WalkGifBlocks(bytes.left(13), reader, [&](const GifImage& each) {
        if (each.index == 0)
            image = each;
        return true;
    });
    if (!g.trailer || g.images == 0)
        return nullptr;
    const int screenWidth = g.screen.width(), screenHeight = g.screen.height();
    if (!sideFits(screenWidth) || !sideFits(screenHeight))
        return nullptr;

    // The first picture, within its screen, with a colour table of its own or
    // the screen's.
    const int left = image.left, top = image.top, width = image.width, height = image.height;
    const uchar flags = uchar(image.flags);
    if (!sideFits(width) || !sideFits(height) || left + width > screenWidth || top + height > screenHeight)
        return nullptr;
    const bool local = flags & 0x80, interlaced = flags & 0x40;
    const uchar* table = local ? p + image.fields + 9 : g.globalAt >= 0 ? p + g.globalAt : nullptr;
    const int colours = local ? 2 << (flags & 7) : g.globalColours;
    if (!table)
        return nullptr;
    const int codeSize = p[image.codeSizeAt];
    if (codeSize < 2 || codeSize > 8)
        return nullptr;
    // The control extension's fixed fields: flags, delay, transparent index.
    bool transparent = false;
    int transparentIndex = 0;
    if (image.control >= 0) {
        if (p[image.control] != 4)
            return nullptr;
        transparent = p[image.control + 1] & 1;
        transparentIndex = p[image.control + 4];
    }

    if (!ImageLibraryLoaded())
        return nullptr;
    // The bits a pixel as the library takes them from the colour table's size.
    const int bpp = colours <= 2 ? 1 : colours <= 16 ? 4 : 8;
    Dib dib = NewUnwrittenDib(width, height, bpp);
    if (!dib)
        return nullptr;
    RGBQUAD* palette = FreeImage_GetPalette(dib);
    for (int i = 0; i < colours; ++i) {
        palette[i].rgbRed = table[3 * i];
        palette[i].rgbGreen = table[3 * i + 1];
        palette[i].rgbBlue = table[3 * i + 2];
    }
    filebound::ByteStream data(b, image.codeSizeAt + 1);
    GifCodes codes(data);
    RowWriter rows(dib, width, height, bpp, interlaced);
    if (!DecodeCodes(codes, codeSize, colours, rows)) {
        FreeDib(dib);
        return nullptr;
    }
    // As the library sets them: a table of all the bitmap's entries, opaque
    // but the transparent one, for any index up to the entries' count (the
    // count itself makes a table with no transparent entry); the screen's
    // background colour when its table has it.
    if (transparent && transparentIndex <= (1 << bpp)) {
        BYTE alpha[256];
        std::memset(alpha, 0xFF, sizeof alpha);
        alpha[transparentIndex] = 0;
        FreeImage_SetTransparencyTable(dib, alpha, 1 << bpp);
    }
    if (g.globalAt >= 0 && g.background < g.globalColours) {
        const uchar* c = p + g.globalAt + 3 * g.background;
        RGBQUAD colour{};
        colour.rgbRed = c[0];
        colour.rgbGreen = c[1];
        colour.rgbBlue = c[2];
        FreeImage_SetBackgroundColor(dib, &colour);
    }
    return dib;
}

}  // namespace

Dib ReadSmallGif(const QByteArray& bytes, QByteArray)
{
    return bytes.size() <= kSmallPictureBytes ? ReadFirstPicture(bytes, kSmallPictureSide) : nullptr;
}

OwnReading ReadShortInterlacedGif(QIODevice& file)
{
    filebound::Bytes b(file);
    const QByteArray head = b.At(0, 13);
    // The first picture, and where its coded data ends.
    filebound::ByteStream toFirst(b, 13);
    GifImage first;
    qint64 firstEnd = -1;
    WalkGifBlocks(head, toFirst, [&](const GifImage& image) {
        first = image;
        firstEnd = toFirst.Position();
        return false;
    });
    const bool shortInterlaced = (first.flags & 0x40) && first.height >= 2 && first.height <= 4;
    if (firstEnd < 0 || first.index != 0 || first.cut || !shortInterlaced)
        return {};
    // Walked whole as the library walks it: up to its trailer, or (a file
    // that lacks only its trailer, which the program reads with it) its end.
    filebound::ByteStream all(b, 13);
    const GifBlocks g = WalkGifBlocks(head, all, [](const GifImage&) { return true; });
    if (!g.trailer && !(g.ended && g.images > 0))
        return {};
    // The blocks up to the first picture's end are all it is read from.
    if (!MemoryFits(size_t(firstEnd) + 1))
        return {};
    QByteArray bytes = b.At(0, firstEnd);
    if (bytes.size() != firstEnd)
        return {};
    bytes.append(char(kGifTrailer));
    if (Dib dib = ReadFirstPicture(bytes, MaxPixelArraySide))
        return {true, dib};
    return {};
}

bool GifColoursPastTable(QIODevice& file)
{
    filebound::Bytes b(file);
    const QByteArray head = b.At(0, 13);
    filebound::ByteStream toFirst(b, 13);
    GifImage first;
    bool found = false;
    const GifBlocks g = WalkGifBlocks(head, toFirst, [&](const GifImage& image) {
        first = image;
        found = true;
        return false;
    });
    if (!found || first.index != 0 || first.codeSizeAt < 0)
        return false;
    const bool local = first.flags & 0x80;
    if (!local && g.globalAt < 0)
        return true;   // no colour for any pixel
    const int colours = local ? 2 << (first.flags & 7) : g.globalColours;
    const QByteArray size = b.At(first.codeSizeAt, 1);
    const int codeSize = size.isEmpty() ? 0 : quint8(size[0]);
    if (codeSize < 2 || codeSize > 8 || first.width < 1 || first.height < 1)
        return false;
    filebound::ByteStream data(b, first.codeSizeAt + 1);
    GifCodes codes(data);
    PixelCount pixels(qint64(first.width) * first.height);
    bool pastTable = false;
    DecodeCodes(codes, codeSize, colours, pixels, &pastTable);
    return pastTable;
}

// ---- the weighing ----

namespace formatparts {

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

// The blocks of a GIF from its start up to its trailer, the end of the file,
// or (firstOnly) the end of the first image.
GifBlocks WalkGif(QIODevice& file, bool firstOnly)
{
    Bytes b(file);
    ByteStream s(b, 13);
    return WalkGifBlocks(b.At(0, 13), s, [&](const GifImage&) { return !firstOnly; });
}

// The most pixels the coded bytes of a GIF image can give. A code of w bits
// (3 to 12) names an entry of a table of at most 2^w entries, and the longest
// string such a table holds is at most 2^w pixels long; 2^w / w is largest for
// w = 12: 4096 pixels for every 12 bits, 8192 for every 3 bytes.
qint64 MostGifPixels(qint64 codedBytes) { return Mul(CeilDiv(codedBytes, 3), 8192); }

}  // namespace

// Whether the first image of a GIF, the one shown, cannot give its frame's
// pixels: a frame of no pixels, coded data that ends before the last pixel
// (a stream of nothing but clear codes among them), or a code its table does
// not hold, or a code size no coder uses. The library draws such a picture
// anyway, the missing pixels in one colour; other readers refuse it as
// corrupt.
bool GifCannotHold(Bytes& b, QByteArray*)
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

QSize GifSize(Bytes& b)
{
    // The first image's size.
    const QSize s = GifPictureSize(b.File());
    return Sides(s.width(), s.height());
}

bool GifTooShort(Bytes& b, const QByteArray&)
{
    // Its first image, the one shown, has coded pixels enough for its size.
    const GifBlocks g = WalkGif(b.File(), true);
    return g.images > 0 && MostGifPixels(g.firstCoded) < Mul(g.first.width(), g.first.height());
}

} // namespace formatparts

bool GifLacksOnlyItsTrailer(QIODevice& file)
{
    const GifBlocks g = formatparts::WalkGif(file, false);
    return g.ended && g.images > 0;
}

QSize GifPictureSize(QIODevice& file)
{
    const GifBlocks g = formatparts::WalkGif(file, true);
    return g.gif ? g.first : QSize();
}

// A GIF whose only missing byte is its trailer (GifLacksOnlyItsTrailer), read
// with the trailer put back (the library wants it); null for any other file
// or when it cannot be read.
Dib ReadGifWithItsTrailer(QIODevice& file)
{
    if (!GifLacksOnlyItsTrailer(file))
        return nullptr;
    if (file.size() >= qint64(UINT32_MAX) || !MemoryFits(size_t(file.size()) + 1) || !file.seek(0))
        return nullptr;
    QByteArray bytes = file.readAll();
    if (bytes.size() != file.size())
        return nullptr;
    bytes.append(char(0x3B));
    FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size()));
    if (!memory)
        return nullptr;
    Dib dib = FreeImage_LoadFromMemory(FIF_GIF, memory, 0);
    FreeImage_CloseMemory(memory);
    return dib;
}
