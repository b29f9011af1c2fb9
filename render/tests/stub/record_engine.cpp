// Test-only engine: fastdraw writes its arguments, as raw little-endian bytes, to
// the file named by OVX_RECORD_FILE (56-byte record, nx, ny, the two zeros, 11
// thresholds, 12 red, 12 green, 12 blue, the layered flag, the contour interval,
// the path), puts 4321.5 into the record's hmin and writes an nx by ny white BMP.
// drawpic3D and top3d append one text line each with their arguments to the file
// named by OVX_RECORD3D_FILE; drawpic3D fills its output with 0x404040 and
// answers OVX_RECORD3D_ROW (default: the middle row), top3d fills the target grey.
#include <cstdarg>
#include <cstdint>
#include <clocale>
#include <cstdio>
#include <locale.h>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/view3d_engine.h"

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
    // OVX_RECORD_CUT_BMP: the file ends halfway through its rows.
    const std::size_t bytes = std::getenv("OVX_RECORD_CUT_BMP") ? 54 + (bmp.size() - 54) / 2 : bmp.size();
    if (std::FILE* f = std::fopen(path, "wb")) {
        std::fwrite(bmp.data(), 1, bytes, f);
        std::fclose(f);
    }
    return 1;
}

namespace {

void Log3D(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log3D(const char* format, ...)
{
    const char* log = std::getenv("OVX_RECORD3D_FILE");
    if (!log)
        return;
    if (std::FILE* f = std::fopen(log, "ab")) {
        // "." whatever locale the program under test runs in (its numbers are
        // compared as text).
        const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
        const locale_t before = c ? uselocale(c) : locale_t(0);
        va_list args;
        va_start(args, format);
        std::vfprintf(f, format, args);
        va_end(args);
        if (c) {
            uselocale(before);
            freelocale(c);
        }
        std::fclose(f);
    }
}

}  // namespace

STUB_EXPORT std::int32_t drawpic3D(const std::int16_t*, std::int32_t nx, std::int32_t ny, const std::int32_t*,
                                   std::int32_t tw, std::int32_t th, std::int32_t* output, std::int32_t ow,
                                   std::int32_t oh, float sizeKm, float viewAngle, float half, float eyeX, float eyeY,
                                   float eyeHeight, float targetX, float targetY, float targetHeight,
                                   std::int32_t colour1, std::int32_t colour2, std::int32_t colour3)
{
    Log3D("drawpic3D %d %d %d %d %d %d %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %d %d %d\n", nx, ny, tw, th, ow, oh,
          double(sizeKm), double(viewAngle), double(half), double(eyeX), double(eyeY), double(eyeHeight),
          double(targetX), double(targetY), double(targetHeight), colour1, colour2, colour3);
    if (output && ow > 0 && oh > 0)
        for (std::size_t i = 0; i < std::size_t(ow) * std::size_t(oh); ++i)
            output[i] = 0x404040;
    const char* row = std::getenv("OVX_RECORD3D_ROW");
    return row ? std::atoi(row) : oh / 2;
}

STUB_EXPORT std::int32_t top3d(const std::int16_t*, std::int32_t nx, std::int32_t ny, const EngineSurface* source,
                               EngineSurface* target, float scale, float base)
{
    Log3D("top3d %d %d %d %d %d %d %.9g %.9g\n", nx, ny, source ? source->width : -1, source ? source->height : -1,
          target ? target->width : -1, target ? target->height : -1, double(scale), double(base));
    if (target && target->pixels)
        for (int y = 0; y < target->height; ++y)
            std::memset(target->pixels + std::size_t(y) * std::size_t(target->bytesPerLine), 0x80,
                        std::size_t(target->width) * 4);
    return 0;
}
