// The start of an operation with a 12000 x 12000 picture open (opened from a
// file, as the user opens one): the interface thread's time in the frame's start,
// which keeps what the pictures show and clears their overlays, and the memory it
// keeps beside the picture. The operation is the quiet one (no status text). Two
// cases: the picture as opened, and with a short line drawn over it (what was
// drawn is kept, and only that).
#include "network/netdraw.h"
#include "picture/keptviews.h"
#include "picture/openpicture.h"
#include "picture/picdoc.h"
#include "pictureformats/dib.h"
#include "platform/promptsink.h"
#include "runtime/operation.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr int kSide = 12000;

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The process's resident memory, bytes.
double ResidentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// The picture, opened once for every case: bands of colour, so that the file is
// small and every row differs from its neighbours.
PicDoc* LargePicture()
{
    static QTemporaryDir dir;
    static PicDoc* picture = [] () -> PicDoc* {
        const QString path = dir.filePath(QStringLiteral("large.png"));
        {
            QImage image(kSide, kSide, QImage::Format_RGB32);
            if (image.isNull())
                return nullptr;
            for (int y = 0; y < kSide; ++y) {
                auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < kSide; ++x)
                    row[x] = qRgb((x / 64) & 255, (y / 64) & 255, ((x + y) / 256) & 255);
            }
            if (!image.save(path, "PNG", 90))
                return nullptr;
        }
        return OpenPicture(path, 0, false);
    }();
    return picture;
}

void OperationStart(benchmark::State& state)
{
    const bool drawnOver = state.range(0) != 0;
    PicDoc* pic = LargePicture();
    for (const PromptRequest& asked : AskedPrompts())
        benchcheck::Fail("the picture's open said: %s", qPrintable(asked.text));
    ClearPrompts();
    if (!benchcheck::Check(state, pic && pic->dib && pic->Picture1 && pic->Picture1->Width() == kSide &&
                                      pic->Picture1->Height() == kSide,
                           "the 12000 x 12000 picture did not open"))
        return;
    PictureBox& box = *pic->Picture1;
    double worstCpuMs = 0, worstWallMs = 0, worstExtra = 0;
    qint64 kept = -1;
    int looked = -1;
    bool cleared = true;
    for (auto _ : state) {
        if (drawnOver)
            box.Line(100, 100, 400, 300, 0x0000FF);
        const double rss = ResidentBytes();
        const double cpu = ThreadCpuMs();
        const auto wall = std::chrono::steady_clock::now();
        OperationScope op(OperationCode::Quiet);
        const double cpuMs = ThreadCpuMs() - cpu;
        const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count();
        state.SetIterationTime(wallMs / 1e3);
        worstCpuMs = std::max(worstCpuMs, cpuMs);
        worstWallMs = std::max(worstWallMs, wallMs);
        worstExtra = std::max(worstExtra, ResidentBytes() - rss);
        const PictureViewsKept* views = FrameViewsKept();
        kept = views ? views->BytesKept() : -1;
        looked = views ? views->SurfacesLookedAt() : -1;
        cleared = cleared && box.ShowsBitmapUnwritten(pic->dib);
        op.End();
    }
    if (drawnOver) {
        // The line's pixels only (its bounding rectangle, 300 x 200), never the surface.
        benchcheck::Check(state, looked == 1 && kept > 0 && kept <= qint64(301) * 201 * 4 && cleared,
                          "the line drawn over the picture was not kept alone, or the picture not cleared");
    } else {
        benchcheck::Check(state, looked == 0 && kept == 0 && cleared,
                          "the start looked at or kept the pixels of a picture nothing was drawn over");
        benchcheck::Check(state, worstCpuMs < 100, "the start held the interface thread 100 ms or more");
    }
    state.counters["worst_thread_ms"] = worstCpuMs;
    state.counters["worst_wall_ms"] = worstWallMs;
    state.counters["kept_bytes"] = double(kept);
    state.counters["extra_resident_MB"] = worstExtra / 1048576.0;
}
BENCHMARK(OperationStart)->ArgName("drawn_over")->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(
    benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The frame clears the pictures and keeps what they show, as in the program.
    BindNetDrawing();
    BindKeptViews();
    OperationHooks.ProcessEvents = [] {};
    return benchcheck::RunAndAnswer(argc, argv);
}
