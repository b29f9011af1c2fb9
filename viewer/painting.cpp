// The painting of the path viewer's picture.
#include "viewer/painting.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace {

// Nearest whole pixel, held within a range the painter draws (far beyond any picture).
int Round(double v)
{
    if (!(v > -1e6))
        return -1000000;
    if (v > 1e6)
        return 1000000;
    return int(std::lround(v));
}

// A filled shape with no border of another colour: the edge takes the fill too.
void FillPolygon(QPainter& p, const QPoint (&pts)[4], const QColor& colour)
{
    p.setPen(QPen(colour, 1));
    p.setBrush(colour);
    p.drawPolygon(pts, 4);
}

// A filled box between two corners, both included.
void FillBox(QPainter& p, int x0, int y0, int x1, int y1, const QColor& colour)
{
    p.fillRect(QRect(QPoint(std::min(x0, x1), std::min(y0, y1)), QPoint(std::max(x0, x1), std::max(y0, y1))), colour);
}

// Prints text with its top-left at (x, y) and answers its width.
int PrintAt(QPainter& p, int x, int y, const QString& text)
{
    const QFontMetrics fm(p.font());
    p.drawText(x, y + fm.ascent(), text);
    return fm.horizontalAdvance(text);
}

// The picture being painted: the painter on the image and what it paints.
struct ProfileCanvas {
    QPainter& p;
    const ViewerPath& path;
    const ViewOptions& options;
    const ProfileGeometry& g;

    float X(double d) const { return g.DistanceToX(d); }
    float Y(double h) const { return g.HeightToY(h); }
    // The earth's bulge at point i where the curvature is added to the ground, else 0.
    double GroundBulge(int i) const { return options.CurvatureOnGround ? double(g.EarthBulge[size_t(i)]) : 0.0; }
};

// Sky, ground and soil, one segment at a time. The terrain surface is the ground
// elevation plus the bulge on the ground; clutter is not part of it.
void PaintTerrain(const ProfileCanvas& c)
{
    const int n = c.g.PointCount;
    QPoint P[8];
    for (QPoint& q : P)
        q.setX(0);
    P[0].setY(Round(c.Y(c.g.AxisBottom)));
    P[1].setY(P[0].y());
    P[3].setY(P[0].y());
    P[4].setY(Round(c.Y(c.path.PointElevation[1])));
    P[6].setY(Round(c.Y(c.g.AxisTop) - 1));
    P[7].setY(P[6].y());
    for (int l = 1; l <= n + 1; ++l) {
        int x = c.g.SW - 1;
        if (l <= n) {
            x = Round(c.X(c.path.PointDistance[size_t(l)]));
            const double b = c.GroundBulge(l);
            P[2].setY(Round(c.Y(c.g.AxisBottom + b)));
            P[5].setY(Round(c.Y(b + c.path.PointElevation[size_t(l)])));
        }
        P[1].setX(x);
        P[2].setX(x);
        P[5].setX(x);
        P[6].setX(x);
        FillPolygon(c.p, {P[4], P[5], P[6], P[7]}, ViewerColour(c.options.Colours[2]));
        FillPolygon(c.p, {P[0], P[1], P[2], P[3]}, ViewerColour(c.options.Colours[0]));
        FillPolygon(c.p, {P[2], P[3], P[4], P[5]}, ViewerColour(c.options.Colours[1]));
        P[0] = P[1];
        P[3] = P[2];
        P[4] = P[5];
        P[7] = P[6];
    }
}

// Land-cover bars, three pixels wide, from just below the surface to the clutter top.
void PaintLandCoverBars(const ProfileCanvas& c)
{
    for (int i = 2; i <= c.g.PointCount - 1; ++i) {
        const int cls = c.path.PointLandClass[size_t(i)];
        if (cls == 0)
            continue;
        const double gr = c.GroundBulge(i) + c.path.PointElevation[size_t(i)];
        const int x0 = Round(c.X(c.path.PointDistance[size_t(i)]) - 1);
        const int y0 = Round(c.Y(gr) + 1);
        const int y1 = Round(c.Y(gr + c.path.PointClutterHeight[size_t(i)]));
        FillBox(c.p, x0, y0, x0 + 2, y1, LandClassColour(cls));
    }
}

// Where grid lines can touch the picture or its labels: a line lies between its
// height and that height plus the largest bulge on the ground.
struct GridReach {
    double top = 0, bottom = 0;  // axis range widened by a label's height
    double maxBulge = 0;

    bool Shows(double v) const { return !(v > top || v + maxBulge < bottom); }
};

GridReach GridReachFor(const ProfileCanvas& c, int textHeight)
{
    GridReach reach;
    for (int l = 1; l <= c.g.PointCount; ++l)
        reach.maxBulge = std::max(reach.maxBulge, c.GroundBulge(l));
    const double metresPerPixel = std::fabs(double(c.g.AxisTop) - c.g.AxisBottom) / std::max(1, c.g.SH - 18);
    const double pad = metresPerPixel * (textHeight + 2);
    reach.top = c.g.AxisTop + pad;
    reach.bottom = c.g.AxisBottom - pad;
    return reach;
}

// One line of constant height v, bending with the earth on the ground, labelled at
// its left end and again ending at its right end.
void PaintGridLine(const ProfileCanvas& c, double v, const QColor& gridColour)
{
    const QFontMetrics fm(c.p.font());
    const QString text = QLatin1Char(' ') + ViewerNumber(v, 1, 0) + QLatin1Char(' ');
    const int x0 = Round(c.X(0));
    const int y0 = Round(c.Y(v));
    c.p.setPen(gridColour);
    PrintAt(c.p, x0, y0, text);
    c.p.setPen(QPen(gridColour, 1, Qt::DotLine));
    QPolygon line;
    line << QPoint(x0, y0);
    for (int l = 1; l <= c.g.PointCount; ++l)
        line << QPoint(Round(c.X(c.path.PointDistance[size_t(l)])), Round(c.Y(v + c.GroundBulge(l))));
    c.p.drawPolyline(line);
    const QPoint end = line.last();
    c.p.setPen(gridColour);
    PrintAt(c.p, end.x() - fm.horizontalAdvance(text), end.y(), text);
}

// The height grid (when its labels are on): answers the number of lines drawn.
int PaintHeightGrid(const ProfileCanvas& c)
{
    if (!c.options.Labels[2])
        return 0;
    const QFontMetrics fm(c.p.font());
    const QColor gridColour = ViewerColour(c.options.Colours[3]);
    c.p.setPen(QPen(gridColour, 1, Qt::DotLine));
    c.p.setBrush(Qt::NoBrush);
    const HeightGrid grid = HeightGridFor(c.g, fm.height());
    const GridReach reach = GridReachFor(c, fm.height());
    int drawn = 0;
    const int count = grid.Count();
    for (int k = 0; k < count; ++k) {
        const double v = grid.First + double(k) * grid.Step;
        if (!reach.Shows(v))
            continue;
        PaintGridLine(c, v, gridColour);
        ++drawn;
    }
    return drawn;
}

QColor RayColour()
{
    return QColor(20, 20, 255);
}

// The ray and the chosen Fresnel lines, each from its own previous point.
void PaintRayAndFresnel(const ProfileCanvas& c)
{
    const QPoint S(Round(c.X(0)), Round(c.Y(c.g.TopA)));
    enum { Ray, Lo06, Hi06, Lo1, Hi1, Lo14, Hi14, Clear, Lines };
    QPoint prev[Lines];
    for (QPoint& q : prev)
        q = S;
    auto segment = [&](int line, double d, double z, const QColor& colour) {
        const QPoint to(Round(c.X(d)), Round(c.Y(z)));
        c.p.setPen(QPen(colour, 1));
        c.p.drawLine(prev[line], to);
        prev[line] = to;
    };
    for (int i = 2; i <= c.g.PointCount; ++i) {
        const double d = c.path.PointDistance[size_t(i)];
        double z = c.g.LineOfSight(d);
        if (!c.options.CurvatureOnGround)
            z -= c.g.EarthBulge[size_t(i)];
        const double R = c.g.FresnelRadius[size_t(i)];
        segment(Ray, d, z, RayColour());
        if (c.options.Fresnel[0]) {
            segment(Lo06, d, z - 0.6 * R, Qt::black);
            segment(Hi06, d, z + 0.6 * R, Qt::black);
        }
        if (c.options.Fresnel[1]) {
            segment(Lo1, d, z - R, Qt::black);
            segment(Hi1, d, z + R, Qt::black);
        }
        if (c.options.Fresnel[2]) {
            segment(Lo14, d, z - 1.414213562 * R, Qt::black);
            segment(Hi14, d, z + 1.414213562 * R, Qt::black);
        }
        if (c.options.Fresnel[3])
            segment(Clear, d, z - c.g.MinClearance * R, i % 2 == 1 ? QColor(Qt::black) : QColor(Qt::white));
    }
}

// The masts, two pixels wide.
void PaintMasts(const ProfileCanvas& c)
{
    const ProfileGeometry& g = c.g;
    FillBox(c.p, Round(c.X(0) - 1), Round(c.Y(g.EndGround[0])), Round(c.X(0)),
            Round(c.Y(g.EndGround[0] + c.path.EndAntennaHeight[0])), RayColour());
    FillBox(c.p, Round(c.X(g.D)), Round(c.Y(c.path.EndAntennaHeight[1] + g.EndGround[1])), Round(c.X(g.D) + 1),
            Round(c.Y(g.EndGround[1])), RayColour());
}

// The distance scale in the bottom band: answers its texts as printed, " км" last.
QStringList PaintDistanceScale(const ProfileCanvas& c)
{
    const ProfileGeometry& g = c.g;
    const int SW = g.SW, SH = g.SH;
    const QFontMetrics fm(c.p.font());
    QStringList texts;
    FillBox(c.p, 0, SH - 16, SW, SH, QColor(128, 128, 128));
    // At most one tick a pixel column.
    const double step = CappedScaleStep(
        g.D,
        DistanceScaleStep(g, c.options.HorizontalScaleIndex,
                          fm.horizontalAdvance(QLatin1Char(' ') + ViewerNumber(g.D, 1, 1) + QLatin1Char(' '))),
        SW);
    QPoint current(SW, SH);
    c.p.setPen(Qt::black);
    for (const float x : DistanceScaleMarks(g.D, step, SW)) {
        const int tx = Round(c.X(x));
        c.p.drawLine(tx, SH - 16, tx, SH - 10);
        const QString text = ViewerNumber(x, 1, step >= 1 ? 0 : 1);
        const int left = Round(c.X(x) - fm.horizontalAdvance(text) / 2.0);
        const int w = PrintAt(c.p, left, SH - 10, text);
        current = QPoint(left + w, SH - 10);
        texts << text;
    }
    PrintAt(c.p, current.x(), current.y(), QStringLiteral(" км"));
    texts << QStringLiteral(" км");
    return texts;
}

}  // namespace

QString ViewerLineBreak()
{
    return QStringLiteral("\n\r");
}

QFont ViewerSmallFont()
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(9);
    return f;
}

QFont ViewerLabelFont()
{
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(12);
    return f;
}

QString DisplayCaption(const QString& caption)
{
    QString s = caption;
    s.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

QColor ViewerColour(quint32 rgb)
{
    return QColor(int(rgb & 255), int((rgb >> 8) & 255), int((rgb >> 16) & 255));
}

QColor LandClassColour(int cls)
{
    static const QColor colours[15] = {
        {0, 0, 0},       {1, 100, 0},     {1, 130, 0},     {151, 191, 71},  {2, 220, 0},
        {0, 255, 0},     {146, 174, 47},  {220, 206, 0},   {255, 173, 0},   {255, 251, 195},
        {140, 72, 9},    {247, 165, 255}, {255, 199, 174}, {0, 255, 255},   {255, 0, 0},
    };
    return cls >= 0 && cls <= 14 ? colours[cls] : QColor(128, 128, 128);
}

QString EndLabelCaption(const ViewerPath& path, const ProfileGeometry& g, int end)
{
    const QString lb = ViewerLineBreak();
    return path.EndName[end].trimmed() + lb + QStringLiteral("Підйом ") + ViewerNumber(g.EndGround[end], 4, 1)
           + QStringLiteral(" m") + lb + QStringLiteral("Антена ") + ViewerNumber(path.EndAntennaHeight[end], 4, 1)
           + QStringLiteral(" m");
}

QString PathLabelCaption(const ViewerPath& path, const ProfileGeometry& g)
{
    const QString lb = ViewerLineBreak();
    return ViewerNumber(g.D, 1, 3) + QStringLiteral(" km") + lb + QStringLiteral("K=")
           + ViewerNumber(path.KFactor, 1, 3) + lb + ViewerNumber(path.FrequencyGHz, 1, 3) + QStringLiteral(" GHz")
           + lb + QStringLiteral("Вільний простір ") + ViewerNumber(FreeSpaceLoss(g.D, path.FrequencyGHz), 1, 1)
           + QStringLiteral(" dB");
}

PaintResult PaintProfile(QImage& image, const ViewerPath& path, const ViewOptions& options, const ProfileGeometry& g)
{
    PaintResult result;
    image.fill(ViewerColour(kViewerBackground));
    if (!g.Drawable() || image.isNull())
        return result;
    result.drawn = true;

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(ViewerSmallFont());
    const ProfileCanvas canvas{p, path, options, g};
    PaintTerrain(canvas);
    PaintLandCoverBars(canvas);
    result.gridLines = PaintHeightGrid(canvas);
    PaintRayAndFresnel(canvas);
    PaintMasts(canvas);
    result.scaleTexts = PaintDistanceScale(canvas);
    return result;
}
