// The map drawing export: elevation grid -> 24-bit BMP file (see engine/fastdraw.h).
#include "engine/fastdraw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

bool EngineReportProgress(std::int32_t n);

namespace {

constexpr double kLightAltitudeDeg = 45.0;   // altitude of the relief light
constexpr double kDefaultCellMetres = 30.0;  // cell size when the record gives no map size
constexpr double kContourDarkening = 0.45;   // contour pixels keep this share of their colour
constexpr double kGreyBase = 220.0;          // grey of flat ground in mode 0
constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    double r = 0, g = 0, b = 0;
};

int Band(double h, const double t[11])
{
    if (h < t[0])
        return 0;
    for (int i = 1; i <= 10; ++i)
        if (h < t[i])
            return i;
    return 11;
}

// Nearest whole number, halves to even, clamped to 0..255.
unsigned char Channel(double v)
{
    if (!(v > 0))
        return 0;
    if (v >= 255)
        return 255;
    return static_cast<unsigned char>(std::nearbyint(v));
}

class Renderer {
public:
    Renderer(const EngineMapRecord& rec, const std::int16_t* grid, int nx, int ny, const std::int16_t* th,
             const std::int16_t* red, const std::int16_t* green, const std::int16_t* blue, int layered,
             float interval)
        : rec_(rec), grid_(grid), nx_(nx), ny_(ny), layered_(layered), interval_(interval)
    {
        for (int i = 0; i < 12; ++i)
            palette_[i] = {double(red[i] & 255), double(green[i] & 255), double(blue[i] & 255)};
        for (int i = 0; i < 11; ++i)
            thresholds_[i] = th[i];
        if (rec.Mapmode == 2) {
            // Relative colours: the bands spread over the grid's own range.
            int lo = grid[0], hi = grid[0];
            for (std::size_t k = 0, n = std::size_t(nx) * std::size_t(ny); k < n; ++k) {
                lo = std::min<int>(lo, grid[k]);
                hi = std::max<int>(hi, grid[k]);
            }
            if (hi > lo)
                for (int i = 0; i < 11; ++i)
                    thresholds_[i] = lo + (hi - lo) * i / 10.0;
        }
        xlo_ = rec.minx;
        xhi_ = rec.maxx;
        if (!(xhi_ > xlo_)) {
            xlo_ = rec.hmin;
            xhi_ = rec.hmax;
        }
        cell_ = ny > 1 && rec.size > 0 ? rec.size * 1000.0 / (ny - 1) : kDefaultCellMetres;
        bright_ = std::max(0.4, std::min(1.0, rec.bri * 1.9 / 100.0));
        strength_ = std::max(0.0, double(rec.con)) / 50.0;
        const double zen = (90.0 - kLightAltitudeDeg) * kPi / 180.0;
        cosZen_ = std::cos(zen);
        sinZen_ = std::sin(zen);
        azimuth_ = rec.light * kPi / 180.0;
    }

    // Picture colour of grid cell (x, y) as blue, green, red bytes.
    void Pixel(int x, int y, unsigned char* bgr) const
    {
        const double h = At(x, y);
        Rgb c;
        const int mode = rec_.Mapmode;
        if (mode == 3 || mode == 4) {
            double v = xhi_ > xlo_ ? (h - xlo_) / (xhi_ - xlo_) : 0.5;
            v = std::clamp(v, 0.0, 1.0) * 255.0;
            if (mode == 4)
                v = 255.0 - v;
            c = {v, v, v};
        } else {
            const double r = Shade(x, y);
            double m;
            if (mode == 5 || mode > 6 || mode < 0)
                m = bright_ * (1.0 + strength_ * (r - cosZen_));
            else
                m = bright_ * (1.0 + strength_ * (r - cosZen_) / cosZen_);
            if (mode == 0)
                c = {kGreyBase * m, kGreyBase * m, kGreyBase * m};
            else {
                c = Colour(h);
                c = {c.r * m, c.g * m, c.b * m};
            }
        }
        if (OnContour(x, y))
            c = {c.r * kContourDarkening, c.g * kContourDarkening, c.b * kContourDarkening};
        bgr[0] = Channel(c.b);
        bgr[1] = Channel(c.g);
        bgr[2] = Channel(c.r);
    }

private:
    double At(int x, int y) const
    {
        x = std::clamp(x, 0, nx_ - 1);
        y = std::clamp(y, 0, ny_ - 1);
        return grid_[std::size_t(y) * std::size_t(nx_) + std::size_t(x)];
    }

    Rgb Colour(double h) const
    {
        const int band = Band(h, thresholds_);
        Rgb c = palette_[band];
        if (layered_ != 0 && band >= 1 && band <= 10) {
            const double span = thresholds_[band] - thresholds_[band - 1];
            const double t = span > 0 ? std::clamp((h - thresholds_[band - 1]) / span, 0.0, 1.0) : 0.0;
            const Rgb& n = palette_[band + 1];
            c = {c.r * (1 - t) + n.r * t, c.g * (1 - t) + n.g * t, c.b * (1 - t) + n.b * t};
        }
        return c;
    }

    // Lambert shading of the cell (Horn 1981 slope and aspect; y grows northward).
    double Shade(int x, int y) const
    {
        const double a = At(x - 1, y + 1), b = At(x, y + 1), c = At(x + 1, y + 1);
        const double d = At(x - 1, y), f = At(x + 1, y);
        const double g = At(x - 1, y - 1), h = At(x, y - 1), i = At(x + 1, y - 1);
        const double dzdx = ((c + 2 * f + i) - (a + 2 * d + g)) / (8.0 * cell_);   // eastward
        const double dzdy = ((a + 2 * b + c) - (g + 2 * h + i)) / (8.0 * cell_);   // northward
        const double slope = std::atan(std::hypot(dzdx, dzdy));
        if (slope == 0)
            return cosZen_;
        // Direction the surface faces (downhill), clockwise from north.
        const double aspect = std::atan2(-dzdx, -dzdy);
        return std::max(0.0, cosZen_ * std::cos(slope) + sinZen_ * std::sin(slope) * std::cos(azimuth_ - aspect));
    }

    bool Crosses(double h, double e, double step) const
    {
        return std::floor(h / step) != std::floor(e / step);
    }

    bool OnContour(int x, int y) const
    {
        const int bits = rec_.c1;
        if (bits == 0)
            return false;
        const double h = At(x, y);
        const double east = x + 1 < nx_ ? At(x + 1, y) : h;
        const double north = y + 1 < ny_ ? At(x, y + 1) : h;
        auto on = [&](double step) { return Crosses(h, east, step) || Crosses(h, north, step); };
        return ((bits & 1) && on(10)) || ((bits & 2) && on(100)) || ((bits & 4) && on(500)) ||
               ((bits & 8) && interval_ > 0 && on(interval_));
    }

    const EngineMapRecord& rec_;
    const std::int16_t* grid_;
    int nx_, ny_, layered_;
    double interval_;
    Rgb palette_[12];
    double thresholds_[11];
    double xlo_, xhi_, cell_, bright_, strength_, cosZen_, sinZen_, azimuth_;
};

void Put16(unsigned char* p, unsigned v)
{
    p[0] = v & 255;
    p[1] = (v >> 8) & 255;
}

void Put32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (v >> (8 * i)) & 255;
}

}  // namespace

OVXENG_EXPORT std::int32_t fastdraw(EngineMapRecord* record, const std::int16_t* grid, const char* bmpPath,
                                    std::int32_t /*zero1*/, std::int32_t /*zero2*/, std::int16_t nx, std::int16_t ny,
                                    const std::int16_t* thresholds, const std::int16_t* red,
                                    const std::int16_t* green, const std::int16_t* blue, std::int16_t layered,
                                    float interval)
{
    if (!record || !grid || !bmpPath || !*bmpPath || nx <= 0 || ny <= 0 || !thresholds || !red || !green || !blue)
        return 0;
    const Renderer draw(*record, grid, nx, ny, thresholds, red, green, blue, layered, interval);

    // Bottom-up BMP: the first stored row is the southern grid row 0.
    const std::size_t stride = (std::size_t(nx) * 3 + 3) / 4 * 4;
    const std::size_t headerBytes = 54;
    std::vector<unsigned char> file(headerBytes + stride * std::size_t(ny), 0);
    for (int done = 0; done < ny; ++done) {
        const int y = ny - 1 - done;   // picture rows from the top down
        unsigned char* row = file.data() + headerBytes + stride * std::size_t(y);
        for (int x = 0; x < nx; ++x)
            draw.Pixel(x, y, row + 3 * x);
        if (!EngineReportProgress(done + 1))
            return 0;
    }

    unsigned char* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    Put32(h + 2, std::uint32_t(file.size()));
    Put32(h + 10, std::uint32_t(headerBytes));
    Put32(h + 14, 40);
    Put32(h + 18, std::uint32_t(nx));
    Put32(h + 22, std::uint32_t(ny));
    Put16(h + 26, 1);
    Put16(h + 28, 24);
    Put32(h + 34, std::uint32_t(stride * std::size_t(ny)));
    Put32(h + 38, 2835);   // 72 dpi
    Put32(h + 42, 2835);

    std::FILE* out = std::fopen(bmpPath, "wb");
    if (!out)
        return 0;
    const bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    if (std::fclose(out) != 0 || !ok) {
        std::remove(bmpPath);
        return 0;
    }
    return 1;
}
