#include "radio/observation.h"

#include "engine/view3d_engine.h"
#include "geo/corners.h"
#include "network/netdraw.h"        // DrawUnits
#include "network/netmodel.h"
#include "network/netservices.h"    // ScreenMetrics
#include "picture/bitmaps.h"
#include "picture/clipboard.h"
#include "picture/openpicture.h"
#include "picture/picdoc.h"
#include "picture/picturefile.h"
#include "platform/helpers.h"       // FileNameOfPath
#include "platform/numeric.h"
#include "radio/linkgeometry.h"     // AngleOf
#include "radio/linkstate.h"
#include "render/drawmap.h"         // NewPictureFlag
#include "render/settings_vars.h"   // Def_h1, Def_h2
#include "render/sourcepicture.h"
#include "render/view3d.h"
#include "runtime/engine.h"
#include "runtime/operation.h"
#include "runtime/programfolder.h"
#include "runtime/settings.h"
#include "runtime/uitext/uitext.h"  // MsgBoxU
#include "terrain/mapmodel.h"

#include "platform/promptsink.h"

#include <QDir>
#include <QPointer>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <optional>

std::int32_t ObservationWindowCount = 0;

namespace {

const std::int32_t kPlainColours[3] = {166 + 256 * 202 + 65536 * 240, 20 + 256 * 100 + 65536 * 20, 0};
const std::int32_t kRedColours[3] = {200, 50, 255};
const std::int32_t kCyanColours[3] = {256 * 200 + 65536 * 200, 256 * 50 + 65536 * 50, 256 * 255 + 65536 * 255};

// The height of a unit's antenna above sea level: a height at or above the
// absolute-height threshold is taken as above sea level already.
float AboveSeaLevel(float height, int unit)
{
    return float(PlaceAntenna(Units.Get(unit).elevation, height).aboveSea);
}

bool FramesFolderWritable(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

}  // namespace

int FlightFrameCount(double lengthMetres, float speed, float framesPerSecond)
{
    const double frames = RoundEven(lengthMetres / std::max(1.0f, speed) * framesPerSecond);
    if (!std::isfinite(frames) || frames < 1 || frames > 32767)
        return 0;
    return int(frames);
}

double EyeOffsetCells(float eyeDistance, int gridUpperY, float sizeKm)
{
    return double(eyeDistance) * gridUpperY / std::max(1.0, double(sizeKm) * 1000);
}

QString FlightFramesFolder()
{
    return ProgramFolder() + QStringLiteral("/frames/");
}

QString FlightFrameName(int i)
{
    return QStringLiteral("flig") + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')) + QStringLiteral(".bmp");
}

namespace {

// What the steps of an observation view share: the source picture, the observer
// (A) and the target (B) with their pixel positions and heights, and for a flight
// its frames, the step between two frames and the frames' folder.
struct ObservationRun {
    PicDoc* src = nullptr;
    UnitRecord a, b;
    float xA = 0, yA = 0, xB = 0, yB = 0;
    float hA = 0, hB = 0;
    int count = 0;   // frames of a flight (0: one picture)
    double dx = 0, dy = 0, dh = 0;
    QString folder;
};

// The two units on the source picture; false when they are one, out of range, or
// off the picture.
bool LocateUnits(std::int16_t unitA, std::int16_t unitB, ObservationRun& run)
{
    if (unitA == unitB || !Units.InBounds(unitA) || !Units.InBounds(unitB) || !EnsureSourcePicture())
        return false;
    run.src = SourcePicture.data();
    const PictureFrame frame = FrameOfPicture(run.src);
    run.a = Units(unitA), run.b = Units(unitB);
    return run.src && LatLonToPixel(frame, run.a.lon, run.a.lat, run.xA, run.yA) &&
           LatLonToPixel(frame, run.b.lon, run.b.lat, run.xB, run.yB);
}

// A new picture window for the view, sized to the screen; box (and target, which
// follows it) becomes its surface. False when no window opens.
bool OpenObservationWindow(const ObservationRun& run, PictureBox*& box, QPointer<PictureBox>& target)
{
    PicDoc* pic = OpenPicture(QString(), -1, false);
    if (!pic)
        return false;
    ++ObservationWindowCount;
    pic->filename = QStringLiteral("Показати") + QString::number(ObservationWindowCount) + QLatin1Char('.') +
                    GetIniSetting(QStringLiteral("PicExt"), QStringLiteral("bmp"));
    pic->SetCaption(pic->filename);
    ShowMadePicture(pic);
    pic->Pictype = 4;
    pic->Source = QStringLiteral("Вигляд спостереження з ") + run.a.name.trimmed() + QStringLiteral(" до ") +
                  run.b.name.trimmed();
    pic->lon1 = run.a.lon, pic->lat1 = run.a.lat;
    pic->lon2 = run.b.lon, pic->lat2 = run.b.lat;
    if (!pic->Picture1)
        pic->InitSurfaces(nullptr);
    box = pic->Picture1;
    target = box;
    const ScreenMetricsRecord m =
        NetServices.ScreenMetrics ? NetServices.ScreenMetrics() : PrimaryScreenMetrics();
    const int w = int(RoundEven(0.95 * m.screenWidth / m.twipsPerPixelX));
    const int h = int(RoundEven(0.75 * m.screenHeight / m.twipsPerPixelY));
    box->SetScaleMode(ScaleModes::Pixels);
    if (!box->Resize(w, h)) {
        // Said so: the new window, which has no picture yet, goes.
        box = nullptr;
        target = nullptr;
        pic->CloseWindow(1);
        return false;
    }
    box->Visible = true;
    pic->Relayout();
    return true;
}

// Heights above sea level of the observer and the target.
void SetViewHeights(ObservationRun& run, std::int16_t net, std::int16_t unitA, std::int16_t unitB)
{
    float hA = Def_h1, hB = Def_h2;
    if (net >= 1) {
        hA = UnitAntennaHeight(net, unitA);
        hB = UnitAntennaHeight(net, unitB);
    }
    run.hA = AboveSeaLevel(hA, unitA);
    run.hB = AboveSeaLevel(hB, unitB);
}

// A flight: its frames along the path, the step between two, and an empty, writable
// frames folder (old frames go once the user agrees). False stops the view.
bool PrepareFlight(ObservationRun& run)
{
    const double length = PathProfile.Heights[1] * PathProfile.Heights[2];
    LinkResults.Distance = length / 1000;
    run.count = FlightFrameCount(length, View3D.FlightSpeed, View3D.FlightFramesPerSecond);
    if (run.count == 0)
        return false;
    run.dx = (double(run.xB) - run.xA) / run.count;
    run.dy = (double(run.yB) - run.yA) / run.count;
    run.dh = (double(run.hB) - run.hA) / run.count;
    run.folder = FlightFramesFolder();
    if (!FramesFolderWritable(run.folder)) {
        MsgBoxU(QStringLiteral("Неможливо записати кадри польоту в ") + QDir::toNativeSeparators(run.folder), 48);
        return false;
    }
    QDir dir(run.folder);
    const QStringList old = dir.entryList({QStringLiteral("flig*.bmp")}, QDir::Files);
    if (!old.isEmpty()) {
        if (MsgBoxU(QStringLiteral("Перезаписати ") + QStringLiteral("flig") + QStringLiteral(" BMP файли?"), 36) !=
            MsgAnswer::Yes)
            return false;
        for (const QString& name : old)
            dir.remove(name);
    }
    return true;
}

// An empty surface in pixels, drawn on with a solid one-pixel pen.
void ClearViewBox(PictureBox& box)
{
    box.Cls();
    box.Picture = QImage();
    box.SetScaleMode(ScaleModes::Pixels);
    box.AutoRedraw = true;
    box.DrawMode = DrawModes::CopyPen;
    box.DrawWidth = 1;
    box.DrawStyle = 0;
    box.FillStyle = 1;
}

// The target's mark: the engine looks at the target, so it lies at the centre of
// the view; rings round the centre and a line down to the row r the engine
// answered for it. No mark when r lies above the centre, nor when it lies below
// the picture (a target too steep below the eye to be looked at is not at the
// centre).
void MarkTarget(PictureBox& box, std::int32_t r, double cx, double cy, int height)
{
    if (r < cy || r >= height)
        return;
    box.Circle(cx, cy, 3, 0);
    box.Circle(cx, cy, 5, 0xFFFFFF);
    box.Line(cx, r, cx, cy - 1, 0);
}

// Frame i of count saved to the frames folder, its name in the animation window's
// caption; false (after the message) when it cannot be written.
bool SaveFlightFrame(PictureBox& box, const ObservationRun& run, int i)
{
    const QString name = FlightFrameName(i);
    if (QObject* window = box.ParentWindow(); window && window->objectName() == QLatin1String("frmAnimate"))
        window->setProperty("windowTitle", name + QStringLiteral(" (") + QString::number(i) + QLatin1Char('/') +
                                               QString::number(run.count) + QLatin1Char(')'));
    if (!SavePictureFile(box, run.folder + name, true)) {
        MsgBoxU(QStringLiteral("Неможливо записати кадри польоту в ") + QDir::toNativeSeparators(run.folder), 48);
        return false;
    }
    return true;
}

// Renders the view (or each frame of the flight) from A towards B, plain or as a
// red-cyan stereo pair, into box; false when stopped, the box gone or a frame lost.
bool RenderViews(const ObservationRun& run, PictureBox* box, const QPointer<PictureBox>& target, float viewAngle,
                 bool stereo, EngineDrawPic3DFn draw, PixelArray& texture, PixelArray& output)
{
    const int width = output.width, height = output.height;
    const float angle = float(double(viewAngle) * num::kDegToRadMap);
    const auto render = [&](double ex, double ey, double eh, const std::int32_t* colours) {
        return draw(ElevationGrid.data(), ElevationGrid.nx(), ElevationGrid.ny(), texture.data.data(), texture.width,
                    texture.height, output.data.data(), output.width, output.height, MapRecord.size, angle, 0.5f,
                    float(ex), float(ey), float(eh), run.xB, run.yB, run.hB, colours[0], colours[1], colours[2]);
    };
    const double theta = AngleOf(double(run.xB) - run.xA, double(run.yB) - run.yA);
    const double e = EyeOffsetCells(View3D.EyeDistance, ElevationGrid.UpperY(), MapRecord.size);
    double ex = run.xA, ey = run.yA, eh = run.hA;
    const int n = std::clamp(run.count, 1, 9999);
    PixelArray leftEye;   // a stereo pair's red picture while the cyan one is rendered
    if (stereo && !AllocPixels(leftEye, width, height))
        return false;
    for (int i = 1; i <= n; ++i) {
        OperationProgress.TilesDone = 0;
        const double cx = RoundEven(width / 2.0), cy = RoundEven(height / 2.0);
        std::int32_t r = 0;
        if (stereo) {
            // Both eyes are rendered before either reaches the box: a stop during
            // the right eye's render leaves no red half-pair on the picture (the
            // columns the right eye did not reach would show the red eye alone).
            OperationProgress.ProgressTotal = float(2 * width);
            const double sx = e * std::sin(theta), sy = e * std::cos(theta);
            const std::int32_t left = render(ex + sx, ey - sy, eh, kRedColours);
            if (RunLevel == 0 || !target)
                return false;
            std::copy(output.data.begin(), output.data.end(), leftEye.data.begin());
            OperationProgress.TilesDone = 1;
            const std::int32_t right = render(ex - sx, ey + sy, eh, kCyanColours);
            if (RunLevel == 0 || !target)
                return false;
            PixelsToPicture(*box, leftEye, RasterOp::SrcCopy);
            PixelsToPicture(*box, output, RasterOp::SrcPaint);
            r = std::min(left, right);
        } else {
            OperationProgress.ProgressTotal = float(width);
            r = render(ex, ey, eh, kPlainColours);
            if (!target)
                return false;
            PixelsToPicture(*box, output, RasterOp::SrcCopy);
        }
        box->Refresh();
        MarkTarget(*box, r, cx, cy, height);
        LetEventsRun();
        if (RunLevel == 0 || !target)
            return false;
        if (run.count > 0) {
            if (!SaveFlightFrame(*box, run, i))
                return false;
            ex += run.dx;
            ey += run.dy;
            eh += run.dh;
        }
    }
    return true;
}

}  // namespace

void DrawObservationView(PictureBox*& box, std::int16_t net, std::int16_t unitA, std::int16_t unitB, float viewAngle,
                         bool stereo, std::int16_t frames)
{
    std::optional<OperationScope> operation;
    QPointer<PictureBox> target = box;
    const auto endSteps = [&] {
        if (target)
            target->DrawMode = DrawModes::CopyPen;
        if (operation)
            operation->End();
        DrawUnits(0, 1);
    };
    ObservationRun run;
    if (!LocateUnits(unitA, unitB, run))
        return endSteps();
    if (NewPictureFlag != 0) {
        if (!OpenObservationWindow(run, box, target))
            return endSteps();
    }
    if (!box)
        return endSteps();
    SetViewHeights(run, net, unitA, unitB);
    if (frames > 0 && !PrepareFlight(run))
        return endSteps();

    operation.emplace(OperationCode::DrawViewshed);
    LetEventsRun();
    if (!target)
        return endSteps();
    ClearViewBox(*box);
    PixelArray texture, output;
    const int width = int(RoundEven(box->ScaleWidth())), height = int(RoundEven(box->ScaleHeight()));
    const auto draw = reinterpret_cast<EngineDrawPic3DFn>(EngineExport(kEngineExportDrawPic3D));
    if (!draw || !run.src->dib || !DibToPixels(run.src->dib, texture, true) || !AllocPixels(output, width, height))
        return endSteps();
    const bool ranToEnd = RenderViews(run, box, target, viewAngle, stereo, draw, texture, output);
    if (ranToEnd && target && RunLevel > 0) {
        QObject* window = box->ParentWindow();
        if (window && window->objectName() == QLatin1String("frmPic") && PictureOfBox(box))
            CommitPictureImage(*box);
    }
    endSteps();
}
