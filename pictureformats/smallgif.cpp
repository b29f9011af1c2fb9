#include "pictureformats/smallgif.h"

#include "pictureformats/gifblocks.h"
#include "pictureformats/imagelibrary.h"
#include "pictureformats/picturecheck.h"
#include "pictureformats/tiledecode.h"
#include "platform/memorylimit.h"

#include <QBuffer>

#include <FreeImage.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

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
    Dib dib = FreeImage_Allocate(width, height, bpp);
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

Dib ReadSmallGif(const QByteArray& bytes)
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
