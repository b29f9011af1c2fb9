/*
 * Works out how many bytes a PNG's pixel rows inflate to and inflates its compressed data against
 * such a limit. The row count sums the passes, leaving out those without pixels. The inflater
 * keeps its zlib state between calls, so the data may come in pieces, in file order; once it has
 * failed, later pieces are refused too.
 */
#include "pictureformats/pngparts.h"

#include <climits>
#include <new>

bool PngTypeLetters(const char* type)
{
    for (int i = 0; i < 4; ++i) {
        const char c = type[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

std::vector<PngPass> PngPasses(qint64 width, qint64 height, int bitsPerPixel, bool interlaced)
{
    std::vector<PngPass> passes;
    const auto add = [&](int x0, int y0, int dx, int dy) {
        // Sides round up: a pass starting at column 4 with step 8 has (5 - 4 + 7) / 8 = 1 column
        // at width 5, and 0 at width 4.
        PngPass p{x0, y0, dx, dy, (width - x0 + dx - 1) / dx, (height - y0 + dy - 1) / dy, 0};
        if (p.width < 1 || p.height < 1)
            return;
        p.rowLength = (p.width * bitsPerPixel + 7) / 8;
        passes.push_back(p);
    };
    if (!interlaced)
        add(0, 0, 1, 1);
    else
        for (const auto& s : kAdam7)
            add(s[0], s[1], s[2], s[3]);
    return passes;
}

qint64 PngRowsBytes(qint64 width, qint64 height, int bitsPerPixel, bool interlaced)
{
    // Saturating: a header's sides (up to 2^32 - 1) may declare more than any
    // count of bytes holds.
    constexpr qint64 kMost = qint64(1) << 62;
    qint64 bytes = 0;
    for (const PngPass& p : PngPasses(width, height, bitsPerPixel, interlaced)) {
        qint64 pass = 0;
        // The 1 is the filter byte before each row. Comparing with what is left below kMost keeps
        // the sum itself from overflowing.
        if (__builtin_mul_overflow(p.height, p.rowLength + 1, &pass) || pass > kMost - bytes)
            return kMost;
        bytes += pass;
    }
    return bytes;
}

namespace {
constexpr qint64 kScratchBytes = qint64(1) << 15;
}

RowsInflater::RowsInflater(qint64 most, unsigned char* out) : most_(most), out_(out)
{
    if (!out_)
        scratch_.reset(new (std::nothrow) unsigned char[size_t(kScratchBytes)]);
    ok_ = (out_ || scratch_) && inflateInit(&z_) == Z_OK;
    damaged_ = !ok_;
}

RowsInflater::~RowsInflater()
{
    if (ok_)
        inflateEnd(&z_);
}

// True means only that nothing is wrong so far; the stream may still be unfinished.
bool RowsInflater::Feed(const unsigned char* data, qint64 size)
{
    if (size > 0 && ended_)
        trailing_ = true;
    if (!ok_ || ended_ || damaged_ || longer_ || size <= 0)
        return !(damaged_ || longer_ || trailing_);
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = uInt(size);
    while (z_.avail_in > 0) {
        // One byte past the limit is let through to tell a longer stream from an exact one, so
        // out_ needs room for most_ + 1 bytes.
        const qint64 room = most_ + 1 - given_;
        if (room <= 0) {
            longer_ = true;
            break;
        }
        unsigned char* to = out_ ? out_ + given_ : scratch_.get();
        z_.next_out = to;
        z_.avail_out = uInt(std::min<qint64>(room, out_ ? qint64(UINT_MAX) : kScratchBytes));
        const int rc = inflate(&z_, Z_NO_FLUSH);
        given_ += qint64(z_.next_out - to);
        if (given_ > most_)
            longer_ = true;
        if (rc == Z_STREAM_END) {
            ended_ = true;
            trailing_ = z_.avail_in > 0;
            break;
        }
        if (rc != Z_OK) {
            damaged_ = true;   // or wants a dictionary: no PNG's
            break;
        }
        if (longer_)
            break;
    }
    return !(damaged_ || longer_ || trailing_);
}
