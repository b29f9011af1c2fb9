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
    const QFontMetrics fm(p.font());
    const int n = g.PointCount;
    const int SW = g.SW, SH = g.SH;
    auto X = [&](double d) { return g.DistanceToX(d); };
    auto Y = [&](double h) { return g.HeightToY(h); };
    auto bulgeOnGround = [&](int i) { return options.CurvatureOnGround ? double(g.EarthBulge[size_t(i)]) : 0.0; };

    // Sky, ground and soil, one segment at a time.
    QPoint P[8];
    for (QPoint& q : P)
        q.setX(0);
    P[0].setY(Round(Y(g.AxisBottom)));
    P[1].setY(P[0].y());
    P[3].setY(P[0].y());
    P[4].setY(Round(Y(path.PointElevation[1])));
    P[6].setY(Round(Y(g.AxisTop) - 1));
    P[7].setY(P[6].y());
    for (int l = 1; l <= n + 1; ++l) {
        int x = SW - 1;
        if (l <= n) {
            x = Round(X(path.PointDistance[size_t(l)]));
            const double b = bulgeOnGround(l);
            P[2].setY(Round(Y(g.AxisBottom + b)));
            P[5].setY(Round(Y(b + path.PointElevation[size_t(l)])));
        }
        P[1].setX(x);
        P[2].setX(x);
        P[5].setX(x);
        P[6].setX(x);
        FillPolygon(p, {P[4], P[5], P[6], P[7]}, ViewerColour(options.Colours[2]));
        FillPolygon(p, {P[0], P[1], P[2], P[3]}, ViewerColour(options.Colours[0]));
        FillPolygon(p, {P[2], P[3], P[4], P[5]}, ViewerColour(options.Colours[1]));
        P[0] = P[1];
        P[3] = P[2];
        P[4] = P[5];
        P[7] = P[6];
    }

    // Land-cover bars, three pixels wide, from just below the surface to the clutter top.
    for (int i = 2; i <= n - 1; ++i) {
        const int cls = path.PointLandClass[size_t(i)];
        if (cls == 0)
            continue;
        const double gr = bulgeOnGround(i) + path.PointElevation[size_t(i)];
        const int x0 = Round(X(path.PointDistance[size_t(i)]) - 1);
        const int y0 = Round(Y(gr) + 1);
        const int y1 = Round(Y(gr + path.PointClutterHeight[size_t(i)]));
        FillBox(p, x0, y0, x0 + 2, y1, LandClassColour(cls));
    }

    // The height grid: lines of constant height, bending with the earth on the ground.
    if (options.Labels[2]) {
        const QColor gridColour = ViewerColour(options.Colours[3]);
        p.setPen(QPen(gridColour, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        const HeightGrid grid = HeightGridFor(g, fm.height());
        // A line lies between its height and that height plus the largest bulge;
        // one wholly above or below the picture (and its labels) is not drawn.
        double maxBulge = 0;
        for (int l = 1; l <= n; ++l)
            maxBulge = std::max(maxBulge, bulgeOnGround(l));
        const double metresPerPixel = std::fabs(double(g.AxisTop) - g.AxisBottom) / std::max(1, SH - 18);
        const double pad = metresPerPixel * (fm.height() + 2);
        const int count = grid.Count();
        for (int k = 0; k < count; ++k) {
            const double v = grid.First + double(k) * grid.Step;
            if (v > g.AxisTop + pad || v + maxBulge < g.AxisBottom - pad)
                continue;
            const QString text = QLatin1Char(' ') + ViewerNumber(v, 1, 0) + QLatin1Char(' ');
            const int x0 = Round(X(0));
            const int y0 = Round(Y(v));
            p.setPen(gridColour);
            PrintAt(p, x0, y0, text);
            p.setPen(QPen(gridColour, 1, Qt::DotLine));
            QPolygon line;
            line << QPoint(x0, y0);
            for (int l = 1; l <= n; ++l)
                line << QPoint(Round(X(path.PointDistance[size_t(l)])), Round(Y(v + bulgeOnGround(l))));
            p.drawPolyline(line);
            const QPoint end = line.last();
            p.setPen(gridColour);
            PrintAt(p, end.x() - fm.horizontalAdvance(text), end.y(), text);
            ++result.gridLines;
        }
    }

    // The ray and the Fresnel lines, each from its own previous point.
    const QPoint S(Round(X(0)), Round(Y(g.TopA)));
    enum { Ray, Lo06, Hi06, Lo1, Hi1, Lo14, Hi14, Clear, Lines };
    QPoint prev[Lines];
    for (QPoint& q : prev)
        q = S;
    const QColor rayColour(20, 20, 255);
    auto segment = [&](int line, double d, double z, const QColor& colour) {
        const QPoint to(Round(X(d)), Round(Y(z)));
        p.setPen(QPen(colour, 1));
        p.drawLine(prev[line], to);
        prev[line] = to;
    };
    for (int i = 2; i <= n; ++i) {
        const double d = path.PointDistance[size_t(i)];
        double z = g.LineOfSight(d);
        if (!options.CurvatureOnGround)
            z -= g.EarthBulge[size_t(i)];
        const double R = g.FresnelRadius[size_t(i)];
        segment(Ray, d, z, rayColour);
        if (options.Fresnel[0]) {
            segment(Lo06, d, z - 0.6 * R, Qt::black);
            segment(Hi06, d, z + 0.6 * R, Qt::black);
        }
        if (options.Fresnel[1]) {
            segment(Lo1, d, z - R, Qt::black);
            segment(Hi1, d, z + R, Qt::black);
        }
        if (options.Fresnel[2]) {
            segment(Lo14, d, z - 1.414213562 * R, Qt::black);
            segment(Hi14, d, z + 1.414213562 * R, Qt::black);
        }
        if (options.Fresnel[3])
            segment(Clear, d, z - g.MinClearance * R, i % 2 == 1 ? QColor(Qt::black) : QColor(Qt::white));
    }

    // The masts, two pixels wide.
    FillBox(p, Round(X(0) - 1), Round(Y(g.EndGround[0])), Round(X(0)), Round(Y(g.EndGround[0] + path.EndAntennaHeight[0])),
            rayColour);
    FillBox(p, Round(X(g.D)), Round(Y(path.EndAntennaHeight[1] + g.EndGround[1])), Round(X(g.D) + 1),
            Round(Y(g.EndGround[1])), rayColour);

    // The distance scale in the bottom band.
    FillBox(p, 0, SH - 16, SW, SH, QColor(128, 128, 128));
    // At most one tick a pixel column.
    const double step = CappedScaleStep(
        g.D,
        DistanceScaleStep(g, options.HorizontalScaleIndex,
                          fm.horizontalAdvance(QLatin1Char(' ') + ViewerNumber(g.D, 1, 1) + QLatin1Char(' '))),
        SW);
    QPoint current(SW, SH);
    p.setPen(Qt::black);
    for (const float x : DistanceScaleMarks(g.D, step, SW)) {
        const int tx = Round(X(x));
        p.drawLine(tx, SH - 16, tx, SH - 10);
        const QString text = ViewerNumber(x, 1, step >= 1 ? 0 : 1);
        const int left = Round(X(x) - fm.horizontalAdvance(text) / 2.0);
        const int w = PrintAt(p, left, SH - 10, text);
        current = QPoint(left + w, SH - 10);
        result.scaleTexts << text;
    }
    PrintAt(p, current.x(), current.y(), QStringLiteral(" км"));
    result.scaleTexts << QStringLiteral(" км");
    return result;
}
