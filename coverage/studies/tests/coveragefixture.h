// A flat test map with a picture of one pixel per grid cell, a net of units on
// it and a free-space propagation engine: 32.45 + 20 log10 f + 20 log10 d(km).
#pragma once

#include "radio/linkmargin.h"
#include "coverage/plots/coveragestate.h"
#include "coverage/plots/coveragetarget.h"
#include "network/netmodel.h"
#include "picture/picturebox.h"
#include "picture/picvalues.h"
#include "render/keep.h"
#include "render/tests/legendswatch.h"
#include "runtime/operation.h"
#include "terrain/gridcell.h"
#include "terrain/mapmodel.h"

#include <atomic>
#include <cmath>
#include <memory>

// Sets up the global map, net and propagation state that a coverage run reads, and collects the
// run's output through the hooks of Target(), so that a test can count calls and pixels. The
// constructor puts lambdas that hold this into CurrentCoverageTarget and LinkMarginEngine, and the
// destructor takes them out again. Two fixtures alive at once would overwrite each other's hooks,
// and the first one destroyed would clear them for both.
struct CoverageFixture {
    std::unique_ptr<PictureBox> box;
    PicValues values;
    SignalGridRecord sigInfo;
    SignalGrid sigGrid;
    // Calls of dimSig, setSig and commit; a commit that returns false is counted too.
    int dimCalls = 0;
    int setCalls = 0;
    int commits = 0;

    // A (cells x cells) flat map, 1 km per cell, and a white picture of the same size.
    explicit CoverageFixture(int cells = 129, int units = 3)
    {
        ElevationGrid.Redim(cells, cells);
        ElevationGrid.Fill(100);
        LandCoverGrid.Redim(1, 1);
        MapRecord = {};
        MapRecord.lon = 30;
        MapRecord.lat = 50;
        MapRecord.size = float(cells - 1);
        MapRecord.Mapmode = 1;
        // Has to follow the MapRecord fields and precede the copies into values and the calls of
        // Place(), which read MapCorners.
        ComputeMapCorners(MapRecord);
        box = std::make_unique<PictureBox>();
        box->Resize(cells, cells);
        box->BackColor = 0xFFFFFF;
        box->Cls();
        values.Pictype = 1;
        values.lon1 = MapCorners.lon1; values.lat1 = MapCorners.lat1;
        values.lon2 = MapCorners.lon2; values.lat2 = MapCorners.lat2;
        values.lon3 = MapCorners.lon3; values.lat3 = MapCorners.lat3;
        values.lon4 = MapCorners.lon4; values.lat4 = MapCorners.lat4;
        values.Mapmode = 1;

        InitNetData(1, units, 1);
        Nets(1).FreqMin = Nets(1).FreqMax = 100;
        RadioSystems(1) = SystemRecord{10, -107, 0, 0, 10, {}};
        SystemCableLoss(1) = 0;
        for (int u = 1; u <= units; ++u) {
            NetMember(1, u) = 0x80;
            NetMemberSystem(1, u) = 1;
            Units(u).elevation = 100;
            Units(u).name = FixedText(QStringLiteral("Unit %1").arg(u), kUnitNameLength);
            UnitSelected(u) = 0;
            UnitAntennaFile(u) = QStringLiteral("omni.ant");
        }
        // With the default 129 cells this is pixel (64, 64), the middle of the picture. Units 1
        // and 2 are placed whatever the units argument says, so it has to be at least 2; later
        // units get no position here.
        Place(1, (cells - 1) / 2.0, (cells - 1) / 2.0);
        Place(2, 5, 5);
        UseFreeSpace();
        CurrentCoverageTarget = [this] { return Target(); };
    }
    ~CoverageFixture()
    {
        CurrentCoverageTarget = nullptr;
        LinkMarginEngine = nullptr;
    }

    // The target points at box and values and its lambdas hold this, so it must not be used after
    // the fixture is gone.
    CoverageTarget Target()
    {
        CoverageTarget t;
        t.box = box.get();
        t.values = &values;
        t.caption = QStringLiteral("map.bmp");
        t.picCls = [this] { box->Cls(); };
        t.picSet = [this] { box->Picture = box->Image; };
        // Keeps only on the batch runner's request, as the keep question does then.
        t.commit = [this](const QString&) {
            // The request is used up even when RunLevel is 0, so a second commit without a new
            // request returns false.
            const bool kept = RunLevel > 0 && KeepWithoutAsking;
            KeepWithoutAsking = false;
            ++commits;
            return kept;
        };
        t.dimSig = [this](int16_t w, int16_t h, int16_t p) {
            ++dimCalls;
            sigInfo = {};
            sigInfo.Width = w; sigInfo.Height = h; sigInfo.CellStep = p;
            sigGrid.Resize(w, h);
        };
        // Only the grid is passed in, so its record is taken from the global SignalGridInfo.
        t.setSig = [this](const SignalGrid& g) { ++setCalls; sigInfo = SignalGridInfo; sigGrid = g; };
        t.savePicture = [this](const QString& file) {
            const bool ok = box->Image.save(file, file.endsWith(".png") ? "PNG" : "BMP");
            // Without a positive CellStep there is no grid to write. With one, saving out/map.png
            // also writes out/map.sig. The copy keeps sigInfo unchanged whatever the save does to
            // its argument.
            if (ok && sigInfo.CellStep > 0) {
                SignalGridRecord info = sigInfo;
                SaveSignalGrid(file.left(file.lastIndexOf('.')) + ".sig", info, sigGrid);
            }
            return ok;
        };
        return t;
    }

    // Unit u at picture pixel (x, y) (y from the top).
    void Place(int u, double x, double y)
    {
        // Interpolates between the map corners, so fractions of a pixel are allowed, and latitude
        // falls as y grows.
        const int nx = ElevationGrid.UpperX(), ny = ElevationGrid.UpperY();
        Units(u).lon = float(MapCorners.lon1 + x * (double(MapCorners.lon2) - MapCorners.lon1) / nx);
        Units(u).lat = float(MapCorners.lat1 - y * (double(MapCorners.lat1) - MapCorners.lat4) / ny);
    }

    // At 100 MHz this gives 32.45 + 40 + 0 = 72.45 dB at 1 km and 92.45 dB at 10 km. The distance
    // has to be above 0 for a finite result.
    static double FreeSpace(double fMHz, double km) { return 32.45 + 20 * std::log10(fMHz) + 20 * std::log10(km); }

    // The free-space engine; stopAfter > 0 asks for a stop at that call.
    std::atomic<int> calls{0};
    // Replaces the engine factory and restarts the call count. Both arguments are captured by
    // value because the engine runs after this method has returned.
    void UseFreeSpace(int stopAfter = 0, bool fail = false)
    {
        calls = 0;
        LinkMarginEngine = [this, stopAfter, fail] {
            return LRnewCall([this, stopAfter, fail](const double* h, double* loss, const double*, const double*,
                                                     const std::uint8_t*, PropParamsBlock* p) {
                ++calls;
                // Clearing RunLevel only asks for the stop: unless fail is set, this call still
                // delivers its losses.
                if (stopAfter > 0 && calls >= stopAfter)
                    RunLevel = 0;
                if (fail)
                    return 1;
                // h[1] is the number of steps and h[2] the step in metres. With 10 steps of 1000
                // m, loss[4] is the loss at 1 km and loss[13] the loss at 10 km, which also
                // becomes PathLoss.
                const int n = int(h[1]);
                for (int j = 1; j <= n; ++j)
                    loss[3 + j] = FreeSpace(p->Frequency, j * h[2] / 1000.0);
                p->PathLoss = loss[3 + n];
                return 0;
            });
        };
    }

    // Alpha is masked off on both sides, so 0xFFFFFF matches an opaque white pixel stored as
    // 0xFFFFFFFF.
    int CountPixels(QRgb colour) const
    {
        int n = 0;
        for (int y = 0; y < box->Image.height(); ++y)
            for (int x = 0; x < box->Image.width(); ++x)
                n += (box->Image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        return n;
    }
    QRgb Pixel(int x, int y) const { return box->Image.pixel(x, y) & 0xFFFFFF; }
};
