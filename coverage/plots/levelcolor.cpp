#include "coverage/plots/levelcolor.h"

#include "coverage/plots/coveragestate.h"
#include "render/settings_vars.h"   // LevelPalette

#include <algorithm>
#include <cmath>

QRgb LevelPaletteColour(QRgb entry)
{
    return RgbFromColorRef(int32_t(entry & 0xFFFFFFu)) | 0xFF000000u;
}

QRgb LevelColorOf(float level, const QRgb* palette, int levels, bool blur)
{
    levels = std::clamp(levels, 1, 12);
    // The level is held to the palette before it becomes a whole number, so that a
    // level past the top (however large, infinite too: thresholds equal or a hair
    // apart) takes the top entry and one below the first the entry for below.
    // A level that is no number at all counts as 0.
    const float held = std::isnan(level) ? 0.0f : std::clamp(level, -1.0f, float(levels));
    const int i = int(std::floor(held));
    const QRgb c1 = LevelPaletteColour(palette[std::clamp(i, 0, levels - 1)]);
    if (!blur || i <= 0)
        return c1;
    const double t = double(held) - i;
    const QRgb c2 = LevelPaletteColour(palette[std::clamp(i + 1, 1, levels - 1)]);
    auto mix = [t](int a, int b) { return std::clamp(int(std::nearbyint((1 - t) * a + t * b)), 0, 255); };
    return qRgb(mix(qRed(c1), qRed(c2)), mix(qGreen(c1), qGreen(c2)), mix(qBlue(c1), qBlue(c2)));
}

QRgb LevelColor(float level)
{
    return LevelColorOf(level, LevelPalette.data(), RainbowLevels(), (AreaStyle & kAreaBlur) != 0);
}

QRgb RgbFromColorRef(int32_t c)
{
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

int32_t ColorRefFromRgb(QRgb rgb)
{
    return int32_t(qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16));
}
