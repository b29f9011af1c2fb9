// The perspective 3-D drawing: Draw3DPicture on grids of 250 to 2000 cells a
// side into a 1200 x 800 picture at the default angles (H 10, V 40), counted in
// cells (polygons) per second; and the fill of one quadrilateral by the
// painter against a plain scanline filler of our own, on the cells of such a
// view. Offscreen, on pictures without windows.
#include "picture/bitmaps.h"
#include "picture/picdoc.h"
#include "render/view3d.h"
#include "runtime/operation.h"
#include "terrain/mapmodel.h"

#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A hilly map of n x n cells and its map picture, SourcePicture.
void HillyMap(int n)
{
    // n cells a side need n + 1 grid points, since each cell reads the heights of its four
    // corners.
    ElevationGrid.Redim(n + 1, n + 1);
    // Heights stay between 200 and 800, around the 500 that hmoy is given below.
    for (int x = 0; x <= n; ++x)
        for (int y = 0; y <= n; ++y)
            ElevationGrid(x, y) = std::int16_t(500 + 300 * std::sin(x * 0.02) * std::cos(y * 0.03));
    MapRecord = {};
    MapRecord.lon = 30;
    MapRecord.lat = 50;
    MapRecord.size = 20;
    MapRecord.hmoy = 500;
    ComputeMapCorners(MapRecord);
    // One pixel for each grid point, with colours that change from point to point.
    QImage image(n + 1, n + 1, QImage::Format_RGB32);
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            image.setPixel(x, y, qRgb(x & 255, y & 255, 128));
    PicDoc* map = NewPictureDoc();
    map->WithFreeImage = true;
    map->dib = ImageToDib(image);
    map->PicCls();
    // The map is type 1, while the benchmark looks for drawn pictures by type 3, so it is neither
    // counted nor closed between iterations.
    map->Pictype = 1;
    SourcePicture = map;
}

void BM_Draw3DPicture(benchmark::State& state)
{
    const int n = int(state.range(0));
    HillyMap(n);
    OperationHooks.ProcessEvents = [] {};
    long drawn = 0;
    for (auto _ : state) {
        // Size, target and distance are assigned after Set3DView(false), so that they stand
        // whatever that call puts into View3D.
        View3D.DrawIntoNewPicture = true;
        Set3DView(false);
        View3D.PictureWidth = 1200;
        View3D.PictureHeight = 800;
        View3D.TargetX = 600;
        View3D.TargetY = 400;
        // The division is of integers: 250 cells give 0, raised to 1, and so 850, the same as 500
        // cells. 1000 give 1700 and 2000 give 3400.
        View3D.RelativeDistance = 850 * std::max(1, n / 500);
        Draw3DPicture();
        // Counting pixels and closing the window are kept off the clock. Closing it also leaves
        // the next iteration only its own picture to find.
        state.PauseTiming();
        QImage white(1200, 800, QImage::Format_RGB32);
        white.fill(Qt::white);
        for (PicDoc* w : PictureWindows())
            if (w->Pictype == 3) {
                drawn = std::max(drawn, benchcheck::ChangedPixels(white, w->Picture1->Image));
                w->CloseWindow(1);
            }
        state.ResumeTiming();
    }
    // Counts every cell of the grid, whether or not it shows in the picture: 4,000,000 for n =
    // 2000.
    state.counters["polygons/s"] = benchmark::Counter(double(n) * n * state.iterations(), benchmark::Counter::kIsRate);
    benchcheck::Check(state, drawn > 0, "no 3-D picture was drawn");
    for (PicDoc* w : PictureWindows())
        w->CloseWindow(1);
}
BENCHMARK(BM_Draw3DPicture)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The projected cells of a 500 x 500 view, as quadrilaterals.
std::vector<QPolygon> ViewCells()
{
    HillyMap(500);
    // View3D is global, so it is reset to drop what an earlier benchmark set.
    View3D = View3DType();
    Set3DView(false);
    View3D.PictureWidth = 1200;
    View3D.PictureHeight = 800;
    View3D.TargetX = 600;
    View3D.TargetY = 400;
    // Called again once size and target are in place, and before the first Project3D.
    Set3DView(true);
    std::vector<QPolygon> cells;
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 500; ++x) {
            QPolygon q(4);
            QPoint p[4];
            // A cell is kept only if all four corners project, so there are at most 250,000. The
            // corners go round the cell, not across it, which keeps the outline from crossing
            // itself on the grid.
            if (Project3D(float(x), float(y), ElevationGrid(x, y), p[0]) &&
                Project3D(float(x + 1), float(y), ElevationGrid(x + 1, y), p[1]) &&
                Project3D(float(x + 1), float(y + 1), ElevationGrid(x + 1, y + 1), p[2]) &&
                Project3D(float(x), float(y + 1), ElevationGrid(x, y + 1), p[3])) {
                for (int i = 0; i < 4; ++i)
                    q.setPoint(i, p[i]);
                cells.push_back(q);
            }
        }
    return cells;
}

// Odd-even scanline fill of a polygon at pixel centres.
void ScanlineFill(QImage& image, const QPolygon& poly, QRgb colour)
{
    // Clipping to the image keeps every write inside it. A polygon wholly outside leaves an empty
    // box, and the loop does not run.
    const QRect box = poly.boundingRect().intersected(image.rect());
    // Each edge adds at most one crossing to a line, so the polygon may have no more than 8 edges.
    // The cells have 4.
    double xs[8];
    for (int y = box.top(); y <= box.bottom(); ++y) {
        // Corners have whole coordinates, so a line through pixel centres never meets one.
        // Horizontal edges never count as crossed, and the division below cannot be by zero. An
        // edge from (0, 0) to (4, 8) crosses row 2, at height 2.5, at x = 1.25.
        const double cy = y + 0.5;
        int count = 0;
        for (int i = 0; i < poly.size(); ++i) {
            const QPoint a = poly[i], b = poly[(i + 1) % poly.size()];
            if ((a.y() <= cy) != (b.y() <= cy))
                xs[count++] = a.x() + (cy - a.y()) * (b.x() - a.x()) / double(b.y() - a.y());
        }
        // A closed outline crosses a line an even number of times, so once sorted the crossings
        // pair up as the start and end of each filled span.
        std::sort(xs, xs + count);
        // The cast needs an image of 32 bits a pixel, such as Format_RGB32.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int k = 0; k + 1 < count; k += 2) {
            // A pixel is filled if its centre lies at or after the left crossing and before the
            // right one. Crossings at 1.25 and 4.5 fill pixels 1 to 3. Pixel 4, centred on 4.5,
            // goes to the neighbour, so cells sharing an edge neither overlap there nor leave a
            // gap.
            const int from = std::max(box.left(), int(std::ceil(xs[k] - 0.5)));
            const int to = std::min(box.right(), int(std::ceil(xs[k + 1] - 0.5)) - 1);
            for (int x = from; x <= to; ++x)
                line[x] = colour;
        }
    }
}

void BM_FillPainter(benchmark::State& state)
{
    const std::vector<QPolygon> cells = ViewCells();
    QImage image(1200, 800, QImage::Format_RGB32);
    image.fill(Qt::black);
    const QImage blank = image.copy();
    benchcheck::Check(state, cells.size() > 1000, "the view has hardly any cell");
    for (auto _ : state) {
        QPainter p(&image);
        // Without a pen only the interior is painted, as in ScanlineFill.
        p.setPen(Qt::NoPen);
        QRgb c = 0;
        for (const QPolygon& q : cells) {
            // The colour starts again at 0 in each iteration and wraps round as an unsigned
            // number. BM_FillScanline uses the same sequence.
            p.setBrush(QColor(c += 0x010203));
            p.drawPolygon(q, Qt::OddEvenFill);
        }
    }
    state.counters["polygons/s"] = benchmark::Counter(double(cells.size()) * state.iterations(), benchmark::Counter::kIsRate);
    benchcheck::Check(state, benchcheck::ChangedPixels(blank, image) > 0, "the painter filled nothing");
}
BENCHMARK(BM_FillPainter)->Unit(benchmark::kMillisecond);

void BM_FillScanline(benchmark::State& state)
{
    // These are the same cells BM_FillPainter draws, so the two rates can be compared directly.
    const std::vector<QPolygon> cells = ViewCells();
    QImage image(1200, 800, QImage::Format_RGB32);
    image.fill(Qt::black);
    const QImage blank = image.copy();
    for (auto _ : state) {
        QRgb c = 0;
        for (const QPolygon& q : cells)
            ScanlineFill(image, q, c += 0x010203);
    }
    state.counters["polygons/s"] = benchmark::Counter(double(cells.size()) * state.iterations(), benchmark::Counter::kIsRate);
    benchcheck::Check(state, benchcheck::ChangedPixels(blank, image) > 0, "the scanline filler filled nothing");
}
BENCHMARK(BM_FillScanline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return benchcheck::RunAndAnswer(argc, argv);
}
