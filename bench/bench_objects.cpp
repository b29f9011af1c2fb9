// Object files and the object editor on a 30,000-point track: Load, then 1000
// points inserted from the cursor and 1000 row selections, with 1 and with 5
// picture windows open (each selection scrolls and marks every window).
#include "network/settings_vars.h"
#include "picture/bitmaps.h"
#include "picture/picdoc.h"
#include "picture/ui/picwindow.h"
#include "picture/waypoint.h"
#include "tools/objectfile.h"
#include "tools/ui/objectwindow.h"

#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

namespace {

// Times the reading of a long track file and the editing of that track in the object editor while
// picture windows are open. The track is generated on first use and then shared by all the
// benchmarks through its path. The editing cases first set the number of open windows, then load
// the track into an editor, and finally check the list itself to see that the insertions or
// selections took effect.
QString TrackPath()
{
    static QTemporaryDir dir;
    const QString path = dir.path() + "/long.plt";
    if (!QFile::exists(path)) {
        // Six header lines come before the points, which is why the row numbers chosen further
        // down start at 6.
        QByteArray bytes = "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in metre\r\nReserved 3\r\n"
                           "0,2,255,long\r\n30000\r\n";
        // Five decimals are just enough to keep neighbouring points apart, from 45.00000 to
        // 45.29999. The flag that begins a new track section is set on every thousandth point,
        // giving 30 sections.
        for (int i = 0; i < 30000; ++i)
            bytes += QByteArray::number(45 + i * 1e-5, 'f', 5) + ",-73.50000," + (i % 1000 == 0 ? "1" : "0") + "," +
                     QByteArray::number(i % 300) + "\r\n";
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }
    return path;
}

void OpenPictures(int count)
{
    // Windows left by an earlier case are closed first, or the case would run with more than the
    // count asked for.
    for (PicDoc* d : PictureWindows())
        d->CloseWindow(1);
    for (int i = 0; i < count; ++i) {
        PicDoc* d = NewPictureDoc();
        d->Pictype = 1;
        // The picture's own bitmap is released before its handle is overwritten, as it would
        // otherwise leak.
        FreeDib(d->dib);
        d->dib = NewWhiteDib(400, 400);
        d->PicCls();
        // The area holds both the track at 73.5 west and the inserted point at 73.0 west, 45.3
        // north.
        d->lon1 = d->lon4 = -73.6f, d->lon2 = d->lon3 = -72.4f;
        d->lat1 = d->lat2 = 45.8f, d->lat3 = d->lat4 = 44.9f;
        d->ShowWindow(true, true);
    }
}

// An editor holding the long track, adding points.
void LoadEditor(frmObject& editor)
{
    const objects::LoadOutcome got = objects::LoadObjectFile(TrackPath());
    editor.List1->clear();
    editor.List1->addItems(got.object.rows);
    ObjectEditorState.ObjectKind = objects::kTrack;
    ObjectEditorState.AddingPoints = true;
}

void BM_LoadTrack(benchmark::State& state)
{
    const QString path = TrackPath();
    qsizetype rows = 0;
    for (auto _ : state) {
        const objects::LoadOutcome got = objects::LoadObjectFile(path);
        rows = got.object.rows.size();
        benchmark::DoNotOptimize(got.object.rows);
    }
    benchcheck::Check(state, rows >= 30000, "the track was not read whole");
}
BENCHMARK(BM_LoadTrack)->Unit(benchmark::kMillisecond);

void BM_InsertPoints(benchmark::State& state)
{
    OpenPictures(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // Insertions lengthen the list, so each turn starts from a newly loaded editor, prepared
        // with the clock stopped.
        frmObject editor;
        LoadEditor(editor);
        const int before = editor.ListCount();
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i) {
            // A click on a middle row makes it the one selected row (the point put in
            // before stays selected otherwise, and with two rows selected nothing goes
            // in); the point goes in after it.
            editor.List1->clearSelection();
            // The rows go 6, 35, 64 up to 28977, all inside the list, which only grows.
            editor.SetSelected(6 + (i * 29) % 29000, true);
            PutWaypoint(editor, {-73.0f, 45.3f, 100});
        }
        benchmark::DoNotOptimize(editor.ListCount());
        benchcheck::Check(state, editor.ListCount() == before + 1000, "not every point was inserted");
    }
}
BENCHMARK(BM_InsertPoints)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SelectRows(benchmark::State& state)
{
    OpenPictures(int(state.range(0)));
    frmObject editor;
    // Selecting changes no rows, so one loaded editor serves the whole loop.
    LoadEditor(editor);
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            editor.List1->clearSelection();
            // The product passes 29000 at i = 936, where the choice wraps round to row 22.
            editor.SetSelected(6 + (i * 31) % 29000, true);
        }
        benchmark::DoNotOptimize(editor.Frame1);
    }
    // This repeats the loop's formula for its last turn: 30969 % 29000 + 6 = 1975.
    const int last = 6 + (999 * 31) % 29000;
    benchcheck::Check(state, editor.List1->item(last) && editor.List1->item(last)->isSelected()
                                 && editor.List1->selectedItems().size() == 1,
                      "the last row chosen is not the one selected");
}
BENCHMARK(BM_SelectRows)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BindPictureWindows();
    const int status = benchcheck::RunAndAnswer(argc, argv);
    // The windows are widgets and must be gone before the application object is destroyed, so the
    // status is kept and returned after closing them.
    for (PicDoc* d : PictureWindows())
        d->CloseWindow(1);
    return status;
}
