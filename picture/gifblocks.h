// The one walk over the blocks of a GIF file (its screen, colour tables,
// extensions, images and their coded data, up to the trailer), shared by the
// weighing (picturecheck.cpp, formatbounds_gif.cpp) and our own reader
// (smallgif.cpp). It reads through a reader of bytes (filebound::ByteStream).
//
// Nothing is allocated: each image is handed to the caller as the walk passes
// it, with the offsets the caller needs to read it.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QtGlobal>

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

// What the walk met, from the start of the file to where it stopped.
struct GifBlocks {
    bool gif = false;       // the file starts as a GIF (either version)
    bool cut = false;       // the file ends inside a block
    bool trailer = false;   // the trailer was reached
    bool ended = false;     // the file ended where the next block would begin
    bool stray = false;     // a byte that starts no block of a GIF
    QSize screen;           // the logical screen
    int screenFlags = 0, background = 0;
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
    g.screenFlags = byte(10);
    g.background = byte(11);
    if (g.screenFlags & 0x80) {
        g.globalAt = r.Position();
        g.globalColours = 2 << (g.screenFlags & 7);
        if (!r.Skip(3 * g.globalColours)) {
            g.cut = true;
            return g;
        }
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
            if (label < 0 || SkipGifSubBlocks(r) < 0) {
                g.cut = true;
                return g;
            }
            continue;
        }
        if (introducer != kGifImageBlock) {
            g.stray = true;
            return g;
        }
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
        const bool on = onImage(static_cast<const GifImage&>(image));
        if (image.cut) {
            g.cut = true;
            return g;
        }
        if (!on)
            return g;
    }
}
