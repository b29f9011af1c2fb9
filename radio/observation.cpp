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
#include "radio/settings_vars.h"    // FixElevThreshold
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

std::int32_t ObservationWindowCount = 0;

namespace {

const std::int32_t kPlainColours[3] = {166 + 256 * 202 + 65536 * 240, 20 + 256 * 100 + 65536 * 20, 0};
const std::int32_t kRedColours[3] = {200, 50, 255};
const std::int32_t kCyanColours[3] = {256 * 200 + 65536 * 200, 256 * 50 + 65536 * 50, 256 * 255 + 65536 * 255};

// The height of a unit's antenna above sea level: a height at or above a
// non-zero threshold is taken as above sea level already.
float AboveSeaLevel(float height, int unit)
{
    if (FixElevThreshold == 0 || height < FixElevThreshold)
        return height + Units.Get(unit).elevation;
    return height;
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

void DrawObservationView(PictureBox*& box, std::int16_t net, std::int16_t unitA, std::int16_t unitB, float viewAngle,
                         bool stereo, std::int16_t frames)
{
    bool begun = false;
    QPointer<PictureBox> target = box;
    const auto endSteps = [&] {
        if (target)
            target->DrawMode = DrawModes::CopyPen;
        if (begun)
            EndOperation();
        DrawUnits(0, 1);
    };
    if (unitA == unitB || !Units.InBounds(unitA) || !Units.InBounds(unitB) || !EnsureSourcePicture()) {
        endSteps();
        return;
    }
    PicDoc* src = SourcePicture.data();
    const PictureFrame frame = FrameOfPicture(src);
    const UnitRecord a = Units(unitA), b = Units(unitB);
    float xA = 0, yA = 0, xB = 0, yB = 0;
    if (!src || !LatLonToPixel(frame, a.lon, a.lat, xA, yA) || !LatLonToPixel(frame, b.lon, b.lat, xB, yB)) {
        endSteps();
        return;
    }
    if (NewPictureFlag != 0) {
        PicDoc* pic = OpenPicture(QString(), -1, false);
        if (!pic) {
            endSteps();
            return;
        }
        ++ObservationWindowCount;
        pic->filename = QStringLiteral("Показати") + QString::number(ObservationWindowCount) + QLatin1Char('.') +
                        GetIniSetting(QStringLiteral("PicExt"), QStringLiteral("bmp"));
        pic->SetCaption(pic->filename);
        ShowMadePicture(pic);
        pic->Pictype = 4;
        pic->Source = QStringLiteral("Вигляд спостереження з ") + a.name.trimmed() + QStringLiteral(" до ") +
                      b.name.trimmed();
        pic->lon1 = a.lon, pic->lat1 = a.lat;
        pic->lon2 = b.lon, pic->lat2 = b.lat;
        if (!pic->Picture1)
            pic->InitSurfaces(nullptr);
        box = pic->Picture1;
        target = box;
        const ScreenMetricsRecord m =
            NetServices.ScreenMetrics ? NetServices.ScreenMetrics() : PrimaryScreenMetrics();
        const int w = int(RoundEven(0.95 * m.screenWidth / m.twipsPerPixelX));
        const int h = int(RoundEven(0.75 * m.screenHeight / m.twipsPerPixelY));
        box->SetScaleMode(ScaleModes::Pixels);
        box->Resize(w, h);
        box->Visible = true;
        pic->Relayout();
    }
    if (!box) {
        endSteps();
        return;
    }

    // Heights above sea level of the observer and the target.
    float hA = Def_h1, hB = Def_h2;
    if (net >= 1) {
        hA = UnitAntennaHeight(net, unitA);
        hB = UnitAntennaHeight(net, unitB);
    }
    hA = AboveSeaLevel(hA, unitA);
    hB = AboveSeaLevel(hB, unitB);
    const double theta = AngleOf(double(xB) - xA, double(yB) - yA);
    const double e = EyeOffsetCells(View3D.EyeDistance, ElevationGrid.UpperY(), MapRecord.size);

    int count = 0;   // frames of a flight (0: one picture)
    double dx = 0, dy = 0, dh = 0;
    QString folder;
    if (frames > 0) {
        const double length = PathProfile.Heights[1] * PathProfile.Heights[2];
        LinkResults.Distance = length / 1000;
        count = FlightFrameCount(length, View3D.FlightSpeed, View3D.FlightFramesPerSecond);
        if (count == 0) {
            endSteps();
            return;
        }
        dx = (double(xB) - xA) / count;
        dy = (double(yB) - yA) / count;
        dh = (double(hB) - hA) / count;
        folder = FlightFramesFolder();
        if (!FramesFolderWritable(folder)) {
            MsgBoxU(QStringLiteral("Неможливо записати кадри польоту в ") + QDir::toNativeSeparators(folder), 48);
            endSteps();
            return;
        }
        QDir dir(folder);
        const QStringList old = dir.entryList({QStringLiteral("flig*.bmp")}, QDir::Files);
        if (!old.isEmpty()) {
            if (MsgBoxU(QStringLiteral("Перезаписати ") + QStringLiteral("flig") + QStringLiteral(" BMP файли?"), 36) !=
                MsgAnswer::Yes) {
                endSteps();
                return;
            }
            for (const QString& name : old)
                dir.remove(name);
        }
    }

    BeginOperation(OperationCode::DrawViewshed);
    begun = true;
    LetEventsRun();
    if (!target) {
        endSteps();
        return;
    }
    box->Cls();
    box->Picture = QImage();
    box->SetScaleMode(ScaleModes::Pixels);
    box->AutoRedraw = true;
    box->DrawMode = DrawModes::CopyPen;
    box->DrawWidth = 1;
    box->DrawStyle = 0;
    box->FillStyle = 1;

    PixelArray texture, output;
    const int width = int(RoundEven(box->ScaleWidth())), height = int(RoundEven(box->ScaleHeight()));
    const auto draw = reinterpret_cast<EngineDrawPic3DFn>(EngineExport(kEngineExportDrawPic3D));
    if (!draw || !src->dib || !DibToPixels(src->dib, texture, true) || !AllocPixels(output, width, height)) {
        endSteps();
        return;
    }
    const float angle = float(double(viewAngle) * 0.017453292519943278);
    const auto render = [&](double ex, double ey, double eh, const std::int32_t* colours) {
        return draw(ElevationGrid.data(), ElevationGrid.nx(), ElevationGrid.ny(), texture.data.data(), texture.width,
                     texture.height, output.data.data(), output.width, output.height, MapRecord.size, angle, 0.5f,
                     float(ex), float(ey), float(eh), xB, yB, hB, colours[0], colours[1], colours[2]);
    };
    double ex = xA, ey = yA, eh = hA;
    const int n = std::clamp(count, 1, 9999);
    bool stopped = false;
    for (int i = 1; i <= n && !stopped; ++i) {
        OperationProgress.TilesDone = 0;
        const double cx = RoundEven(width / 2.0), cy = RoundEven(height / 2.0);
        std::int32_t r = 0;
        if (stereo) {
            OperationProgress.ProgressTotal = float(2 * width);
            const double sx = e * std::sin(theta), sy = e * std::cos(theta);
            const std::int32_t left = render(ex + sx, ey - sy, eh, kRedColours);
            if (RunLevel == 0 || !target) {
                stopped = true;
                break;
            }
            PixelsToPicture(*box, output, RasterOp::SrcCopy);
            OperationProgress.TilesDone = 1;
            const std::int32_t right = render(ex - sx, ey + sy, eh, kCyanColours);
            if (!target) {
                stopped = true;
                break;
            }
            PixelsToPicture(*box, output, RasterOp::SrcPaint);
            r = std::min(left, right);
        } else {
            OperationProgress.ProgressTotal = float(width);
            r = render(ex, ey, eh, kPlainColours);
            if (!target) {
                stopped = true;
                break;
            }
            PixelsToPicture(*box, output, RasterOp::SrcCopy);
        }
        box->Refresh();
        if (r >= cy) {
            box->Circle(cx, cy, 3, 0);
            box->Circle(cx, cy, 5, 0xFFFFFF);
            box->Line(cx, r, cx, cy - 1, 0);
        }
        LetEventsRun();
        if (RunLevel == 0 || !target) {
            stopped = true;
            break;
        }
        if (count > 0) {
            const QString name = FlightFrameName(i);
            if (QObject* window = box->ParentWindow(); window && window->objectName() == QLatin1String("frmAnimate"))
                window->setProperty("windowTitle", name + QStringLiteral(" (") + QString::number(i) +
                                                       QLatin1Char('/') + QString::number(count) + QLatin1Char(')'));
            if (!SavePictureFile(*box, folder + name, true)) {
                MsgBoxU(QStringLiteral("Неможливо записати кадри польоту в ") + QDir::toNativeSeparators(folder), 48);
                stopped = true;
                break;
            }
            ex += dx;
            ey += dy;
            eh += dh;
        }
    }
    if (!stopped && target && RunLevel > 0) {
        QObject* window = box->ParentWindow();
        if (window && window->objectName() == QLatin1String("frmPic") && PictureOfBox(box))
            CommitPictureImage(*box);
    }
    endSteps();
}
