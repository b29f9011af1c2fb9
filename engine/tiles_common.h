// Shared pieces of the engine's tile readers: a read-only file with checked
// positioned reads, and the rounding of a resampled elevation into a cell.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tiles {

// A read-only file; every read is checked against the length taken at opening.
class TileFile {
public:
    explicit TileFile(const char* path)
    {
        if (path == nullptr)
            return;
        // Opened without waiting and judged on the open file: a named pipe or a
        // device among the tiles is never waited on.
        const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (f_ = fdopen(fd, "rb")) == nullptr) {
            ::close(fd);
            return;
        }
        length_ = static_cast<std::int64_t>(st.st_size);
    }
    ~TileFile()
    {
        if (f_ != nullptr)
            std::fclose(f_);
    }
    TileFile(const TileFile&) = delete;
    TileFile& operator=(const TileFile&) = delete;

    bool open() const { return f_ != nullptr; }
    std::int64_t length() const { return length_; }

    // Reads n bytes at offset; false when any of them lies beyond the file.
    bool Read(std::int64_t offset, void* dst, std::int64_t n)
    {
        if (f_ == nullptr || offset < 0 || n < 0 || offset > length_ || n > length_ - offset)
            return false;
        if (fseeko(f_, static_cast<off_t>(offset), SEEK_SET) != 0)
            return false;
        return std::fread(dst, 1, static_cast<size_t>(n), f_) == static_cast<size_t>(n);
    }

private:
    std::FILE* f_ = nullptr;
    std::int64_t length_ = 0;
};

// Posts below this are voids (SRTM -32768, GTOPO30 ocean -9999, DTED voids).
inline constexpr int kVoidBelow = -4999;

// Bilinear interpolation of four posts: h00, h01 along x on the first row,
// h10, h11 on the second; fx, fy the fractions.
inline double Bilinear(double h00, double h01, double h10, double h11, double fx, double fy)
{
    return ((1 - fx) * h00 + fx * h01) * (1 - fy) + ((1 - fx) * h10 + fx * h11) * fy;
}

// Rounds to the nearest integer, halves to even, held to the 16-bit range.
inline std::int16_t ToCell(double v)
{
    double r = std::nearbyint(v);
    if (r > 32767)
        r = 32767;
    if (r < -32768)
        r = -32768;
    return static_cast<std::int16_t>(r);
}

}  // namespace tiles
