/*
 * Draws antenna patterns as closed curves around stations on a coverage picture. The
 * DrawStationPatterns overloads narrow down to one that walks a combined run and picks its
 * stations; DrawAntennaPattern then places each on the picture, computes the curve from the
 * antenna's gain and paints it. Drawing goes through the picture box's shared pen and fill
 * settings, which are saved first and put back after the last stroke.
 */
#include "coverage/studies/outlines.h"

#include "coverage/plots/coveragestate.h"
#include "coverage/plots/coveragetarget.h"
#include "coverage/studies/combinedsetup.h"
#include "network/netmodel.h"
#include "radio/antenna.h"

#include <QtDebug>
#include <exception>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr uint32_t kGreyRef = 0x808080;
constexpr uint32_t kBlackRef = 0x000000;
constexpr uint32_t kYellowRef = 0x00FFFF;   // 0x00BBGGRR
constexpr int kBorderWidth = 3;

}  // namespace

void DrawAntennaPattern(const CoverageTarget& t, int16_t unit, const QString& patternFile, float azimuth, bool disc,
                        bool large)
{
    try {
        if (!t.valid() || !Units.InBounds(unit))
            return;
        float x = 0, y = 0;
        if (!LatLonToPixel(t.frame(), Units(unit).lon, Units(unit).lat, x, y))
            return;
        PictureBox& b = *t.box;
        const int16_t oldMode = b.DrawMode, oldStyle = b.DrawStyle, oldFill = b.FillStyle, oldWidth = b.DrawWidth;
        const uint32_t oldFillColor = b.FillColor, oldFore = b.ForeColor;
        const double r = large ? kOutlineRadiusLarge : kOutlineRadiusSmall;
        b.FillStyle = 0;
        // The disc has to come before the curves, since its mask mode combines with what is
        // already on the picture and would darken them too.
        if (disc) {
            b.FillColor = kGreyRef;
            b.DrawMode = DrawModes::MaskPen;
            b.DrawStyle = 5;
            b.Circle(x, y, r);
        }
        b.DrawStyle = 0;
        b.DrawMode = DrawModes::CopyPen;
        b.FillColor = kBlackRef;
        b.ForeColor = kYellowRef;
        const int slot = LoadAntennaPattern(patternFile);
        std::vector<QPointF> pts;
        pts.reserve(361);
        // Both 0 and 360 are included, so the last point meets the first and the curve closes.
        for (int a = 0; a <= 360; ++a) {
            const double g = AntennaGain(float(a), 0, azimuth, 0, slot);
            // With r = 60, 0 dB lies at 60 pixels, -10 dB at 30 and -20 dB at 0. Weaker gains are
            // held at 0, as a negative radius would put the point on the opposite side of the
            // station.
            const double rr = std::max(0.0, r + r * g / 20.0);
            // Picture y grows downwards, so taking 90 off the angle puts 0 degrees at the top and
            // makes the angles run clockwise, as azimuths do.
            pts.emplace_back(x + rr * std::cos((a - 90) * kCoverageDeg), y + rr * std::sin((a - 90) * kCoverageDeg));
        }
        auto curve = [&](int width, uint32_t colour) {
            b.DrawWidth = int16_t(width);
            b.PSet(pts[0].x(), pts[0].y(), colour);
            for (size_t i = 1; i < pts.size(); ++i)
                b.Line(pts[i - 1].x(), pts[i - 1].y(), pts[i].x(), pts[i].y(), colour);
        };
        // The wide black pass goes first; the one-pixel yellow pass on top leaves black showing on
        // both sides.
        curve(kBorderWidth, kBlackRef);
        b.DrawWidth = 1;
        b.Circle(x, y, 1);
        curve(1, kYellowRef);
        b.DrawMode = oldMode;
        b.DrawStyle = oldStyle;
        b.FillStyle = oldFill;
        b.DrawWidth = oldWidth;
        b.FillColor = oldFillColor;
        b.ForeColor = oldFore;
    } catch (const std::exception& e) {
        qWarning("antenna pattern outline not drawn: %s", e.what());
    }
}

void DrawStationPatterns(const CoverageTarget& t, const CombinedRun& run)
{
    try {
        // Unit numbers start at 1, so entry 0 of the selection is passed over.
        for (int i = 1; i < int(run.selected.size()); ++i) {
            if (!run.Selected(i, 3) || i == run.mobile)
                continue;
            if ((NetMember.Get(run.net, i) & 0x80) == 0)
                continue;
            // A unit beyond the end of the antenna list gets a default entry rather than a read
            // past the end.
            const CombinedRun::Antenna a =
                size_t(i) < run.antennas.size() ? run.antennas[size_t(i)] : CombinedRun::Antenna{};
            // Both flags are negative: with neither set, a station gets the disc and the large
            // outline. DrawAntennaPattern catches standard exceptions itself, so one station's
            // failure does not keep the next from being drawn.
            DrawAntennaPattern(t, int16_t(i), a.file, a.azimuth, (run.flags & PlotFlag::NoBackground) == 0,
                               (run.flags & PlotFlag::Small) == 0);
        }
    } catch (const std::exception& e) {
        qWarning("station patterns not drawn: %s", e.what());
    }
}

void DrawStationPatterns(const CoverageTarget& t)
{
    DrawStationPatterns(t, CombinedRunOfState());
}

void DrawStationPatterns()
{
    if (CurrentCoverageTarget)
        DrawStationPatterns(CurrentCoverageTarget());
}
