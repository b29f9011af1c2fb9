// Test-only engine: fastdraw writes its arguments, as raw little-endian bytes, to
// the file named by OVX_RECORD_FILE (56-byte record, nx, ny, the two zeros, 11
// thresholds, 12 red, 12 green, 12 blue, the layered flag, the contour interval,
// the path), puts 4321.5 into the record's hmin and writes an nx by ny white BMP.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

STUB_EXPORT std::int32_t callback(std::int32_t)
{
    return 37;
}

STUB_EXPORT std::int32_t setcallback(std::int32_t (*)(std::int32_t))
{
    return 1;
}

STUB_EXPORT std::int32_t fastdraw(unsigned char* record, const std::int16_t*, const char* path, std::int32_t z1,
                                  std::int32_t z2, std::int16_t nx, std::int16_t ny, const std::int16_t* th,
                                  const std::int16_t* r, const std::int16_t* g, const std::int16_t* b,
                                  std::int16_t layered, float interval)
{
    if (const char* log = std::getenv("OVX_RECORD_FILE")) {
        if (std::FILE* f = std::fopen(log, "wb")) {
            std::fwrite(record, 1, 56, f);
            std::fwrite(&nx, 2, 1, f);
            std::fwrite(&ny, 2, 1, f);
            std::fwrite(&z1, 4, 1, f);
            std::fwrite(&z2, 4, 1, f);
            std::fwrite(th, 2, 11, f);
            std::fwrite(r, 2, 12, f);
            std::fwrite(g, 2, 12, f);
            std::fwrite(b, 2, 12, f);
            std::fwrite(&layered, 2, 1, f);
            std::fwrite(&interval, 4, 1, f);
            std::fwrite(path, 1, std::strlen(path), f);
            std::fclose(f);
        }
    }
    const float hmin = 4321.5f;
    std::memcpy(record + 40, &hmin, 4);
    if (nx <= 0 || ny <= 0)
        return 0;
    const unsigned stride = (unsigned(nx) * 3 + 3) / 4 * 4;
    std::vector<unsigned char> bmp(54 + std::size_t(stride) * unsigned(ny), 255);
    std::memset(bmp.data(), 0, 54);
    auto put32 = [&](int at, std::uint32_t v) { std::memcpy(bmp.data() + at, &v, 4); };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, std::uint32_t(bmp.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, std::uint32_t(nx));
    put32(22, std::uint32_t(ny));
    bmp[26] = 1;
    bmp[28] = 24;
    if (std::FILE* f = std::fopen(path, "wb")) {
        std::fwrite(bmp.data(), 1, bmp.size(), f);
        std::fclose(f);
    }
    return 1;
}
