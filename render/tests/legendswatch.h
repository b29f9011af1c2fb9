// A plot's own legend as the judge of its colours: the legend of a kind is drawn
// on a picture of its own, from the same palette the plot was painted with, and
// a painted pixel must be the colour the legend shows for its level.
#pragma once

#include "picture/picdoc.h"
#include "render/legend.h"
#include "render/settings_vars.h"
#include "runtime/startup_logic.h"
#include "terrain/palette.h"
#include "terrain/settings_vars.h"
#include "testing/testsupport.h"

#include <QRect>
#include <QRgb>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>

#include <gtest/gtest.h>

// The swatches of one legend (kinds 1 and 2, and kind 0 with layered colours:
// those ramp each swatch up to its full colour). A swatch reaches its full
// colour only in its last column, which its outline covers, so the column just
// left of it is read, with how far the ramp has come there.
class LegendSwatches {
public:
    // Draws the legend of kind (LegendKind is set here; the call clears it).
    explicit LegendSwatches(int kind) : kind_(kind)
    {
        const LegendEntries entries = LegendEntriesOf(kind);
        auto* doc = new PicDoc();
        doc->InitSurfaces(nullptr);
        doc->Picture1->Resize(900, 120);
        doc->Picture1->BackColor = 0xFFFFFF;
        doc->Picture1->Cls();
        LegendKind = std::int16_t(kind);
        DrawLegend(doc);
        const QRect area = LegendAreaOf(doc->Picture1);
        if (!area.isEmpty() && entries.slotCount > 0) {
            const int width = (area.right() - area.left() - 3) / entries.slotCount;
            const int column = width - 1;   // the ramp's c, counted from the slot's left
            ramp_ = std::sqrt(std::max(0.1, std::min(1.0, double(column - 3) / std::max(1, width - 3))));
            const int y = area.top() + (area.bottom() - area.top()) * 5 / 6;
            for (size_t s = 0; s < entries.levels.size(); ++s) {
                if (kind != 0 && s == 0)
                    continue;   // "<" has no swatch in a signal legend
                const int x = area.left() + int(s) * width + column;
                pixels_[entries.levels[s]] = std::uint32_t(doc->Picture1->Point(x, y)) & 0xFFFFFFu;
            }
        }
        doc->CloseWindow(1);
    }

    // Whether the legend shows, for level, the toolkit colour painted: the painted
    // colour carried down the legend's ramp to the column read is that pixel exactly.
    ::testing::AssertionResult Shows(int level, QRgb painted) const
    {
        const auto at = pixels_.find(level);
        if (at == pixels_.end())
            return ::testing::AssertionFailure() << "no swatch of level " << level << " in legend kind " << kind_;
        const std::uint32_t want = Down(painted);
        if (want == at->second)
            return ::testing::AssertionSuccess();
        const std::uint32_t shown = at->second;
        char text[200];
        std::snprintf(text, sizeof text, "painted RGB(%d, %d, %d); legend level %d shows RGB(%u, %u, %u) where that "
                      "colour would show RGB(%u, %u, %u)",
                      qRed(painted), qGreen(painted), qBlue(painted), level, shown & 255, (shown >> 8) & 255,
                      (shown >> 16) & 255, want & 255, (want >> 8) & 255, (want >> 16) & 255);
        return ::testing::AssertionFailure() << text;
    }

    // The level whose swatch shows painted; -1 when none does.
    int LevelShowing(QRgb painted) const
    {
        const std::uint32_t want = Down(painted);
        for (const auto& [level, pixel] : pixels_)
            if (pixel == want)
                return level;
        return -1;
    }

    int Count() const { return int(pixels_.size()); }

private:
    std::uint32_t Down(QRgb c) const
    {
        auto d = [&](int v) { return std::uint32_t(std::clamp(int(std::nearbyint(v * ramp_)), 0, 255)); };
        return d(qRed(c)) | (d(qGreen(c)) << 8) | (d(qBlue(c)) << 16);
    }
    int kind_ = 0;
    double ramp_ = 1;
    std::map<int, std::uint32_t> pixels_;
};

// Puts back, when it goes, the level palette, its number of levels and the
// signal colour file that a check of a plot against its legend changes.
class LevelPaletteKeeper {
public:
    LevelPaletteKeeper() : palette_(LevelPalette), levels_(RainbowNbCol), file_(ObjectEditorState.ColorFile2) {}
    ~LevelPaletteKeeper()
    {
        LevelPalette = palette_;
        RainbowNbCol = levels_;
        ObjectEditorState.ColorFile2 = file_;
    }
    LevelPaletteKeeper(const LevelPaletteKeeper&) = delete;
    LevelPaletteKeeper& operator=(const LevelPaletteKeeper&) = delete;

private:
    decltype(LevelPalette) palette_;
    decltype(RainbowNbCol) levels_;
    QString file_;
};

// The level palettes a plot is held against its legend with: 0 the program's
// default one, 1 one read from a colour file whose level colours are all "0000FF"
// (red, as the colour files write it).
constexpr int kLegendCheckPalettes = 2;
inline void UseLegendCheckPalette(int which)
{
    if (which == 0) {
        LevelPalette = startup::DefaultLevelPalette();
        return;
    }
    QByteArray text = "Color File\r\n0\r\n0\r\n";
    for (int i = 0; i < 11; ++i)
        text += QByteArray::number(i * 100) + "\r\n";
    for (int i = 0; i < 12; ++i)
        text += "0000FF\r\n";
    text += "1\r\n";
    const QString path = testsupport::scratchDir() + "/allred.col";
    testsupport::writeBytes(path, text);
    ReadColorFile(path, 1);
}
