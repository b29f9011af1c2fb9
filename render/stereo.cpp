/*
 * Makes a red/blue stereo picture of the map and moves a two-eyed cursor over such pictures.
 * DrawStereoView gets its source through EnsureSourcePicture, checks for the engine export, opens
 * a window with the same corners and size, and has the engine write straight into that window's
 * image. The Source text it sets is what IsStereoPicture tests, and ShowStereoCursor relies on
 * that test before it places markers from the shared StereoCursor.
 */
#include "render/stereo.h"

#include "engine/view3d_engine.h"
#include "picture/clipboard.h"
#include "picture/openpicture.h"
#include "picture/picdoc.h"
#include "render/sourcepicture.h"
#include "runtime/engine.h"
#include "runtime/operation.h"
#include "terrain/mapmodel.h"

#include <algorithm>
#include <cmath>

StereoCursorState StereoCursor;

namespace {

// The surface borrows the image's pixels, so the image must outlive it and keep its buffer
// meanwhile. A null image, or one not in RGB32, gives a surface left at its defaults.
EngineSurface SurfaceOf(QImage& image)
{
    EngineSurface s;
    if (image.isNull() || image.format() != QImage::Format_RGB32)
        return s;
    s.width = image.width();
    s.height = image.height();
    s.bytesPerLine = int32_t(image.bytesPerLine());
    s.pixels = image.bits();
    return s;
}

}  // namespace

QString StereoNotDrawnText()
{
    return QStringLiteral("OVXENG32.DLL не знайдено: стереоскопічний вигляд не намальовано.");
}

bool IsStereoPicture(const PicDoc* window)
{
    return window && window->Source.left(6).compare(QLatin1String("stereo"), Qt::CaseInsensitive) == 0;
}

void DrawStereoView()
{
    if (!EnsureSourcePicture()) {
        EndOperation();
        return;
    }
    PicDocRef src = SourcePicture.data();
    // Without the engine's drawing nothing could be drawn: no empty window is
    // made, and the user is told why.
    if (!EngineExport(kEngineExportTop3D)) {
        OperationScope refused(OperationCode::DrawStereo);
        RefuseOperation(StereoNotDrawnText());
        return;
    }
    PicDocRef pic = OpenPicture(QString(), 1, false);
    ShowMadePicture(pic.data());
    LetEventsRun();
    OperationScope op(OperationCode::DrawStereo);
    // The events just run can close either window, so both are checked again before anything is
    // read from them.
    if (!pic || !src || !PictureIsOpen(src) || !src->Picture1)
        return;
    pic->lon1 = src->lon1, pic->lon2 = src->lon2, pic->lon3 = src->lon3, pic->lon4 = src->lon4;
    pic->lat1 = src->lat1, pic->lat2 = src->lat2, pic->lat3 = src->lat3, pic->lat4 = src->lat4;
    pic->Source = QStringLiteral("Stereo - ") + QStringLiteral("Стереоскопічний вигляд (червоний і синій)");
    // Ten divided by the height range: heights 100 to 600 give 10 / 500 = 0.02. A range below 1
    // counts as 1, so a flat map gives 10 instead of a division by zero.
    const float scale = 10.0f / std::max(1.0f, std::fabs(MapRecord.maxx - MapRecord.minx));
    const float base = MapRecord.minx;
    if (!pic->Picture1)
        pic->InitSurfaces(nullptr);
    PictureBox& box = *pic->Picture1;
    box.DrawMode = DrawModes::CopyPen;
    SourcePicture = pic.data();
    box.SetScaleMode(ScaleModes::Pixels);
    if (!box.Resize(src->Picture1->Width(), src->Picture1->Height())) {
        // Said so: the new window, which has no picture yet, goes; the engine
        // never writes a picture of the source's size into a smaller one.
        pic->CloseWindow(1);
        return;
    }
    box.Visible = true;
    pic->Relayout();

    const auto top3dFn = reinterpret_cast<EngineTop3DFn>(EngineExport(kEngineExportTop3D));
    if (top3dFn && box.HasSurface() && src->Picture1->HasSurface()) {
        // The engine reads the source's image and writes the new one in place.
        QImage source = src->Picture1->Image.convertToFormat(QImage::Format_RGB32);
        EngineSurface from = SurfaceOf(source);
        EngineSurface to = SurfaceOf(box.Image);
        top3dFn(ElevationGrid.data(), ElevationGrid.nx(), ElevationGrid.ny(), &from, &to, scale, base);
    }
    if (!PictureIsOpen(pic))
        return;
    box.Refresh();
    pic->RefreshView();
    if (RunLevel > 0)
        CommitPictureImage(box);
}

void ShowStereoCursor(PicDoc* window, float x, float y, float depthStep, bool relative)
{
    if (!window)
        return;
    if (!IsStereoPicture(window)) {
        for (OverlayShape& s : window->Shape1)
            s.Visible = false;
        window->RefreshView();
        return;
    }
    StereoCursorState& c = StereoCursor;
    if (relative) {
        c.x += x;
        c.y += y;
        c.d = std::clamp(c.d + depthStep, -10.0f, 30.0f);
    } else {
        // An absolute move keeps the depth reached so far; depthStep counts only in relative
        // moves.
        c.x = x;
        c.y = y;
    }
    std::array<OverlayShape, 4>& s = window->Shape1;
    // The two squares share the depth, and the floors keep a whole depth exact: d = 5 shifts the
    // first by +3 and the second by -2, 5 pixels apart; d = -1 shifts them by 0 and +1, so they
    // change sides.
    s[0].Left = c.x + std::floor((c.d + 1) / 2) - 4;
    s[0].Top = c.y - 4;
    s[1].Left = c.x - std::floor(c.d / 2) - 4;
    s[1].Top = s[0].Top;
    s[2].Left = s[0].Left - 1;
    s[2].Top = c.y - 5;
    s[3].Left = s[1].Left - 1;
    s[3].Top = s[2].Top;
    for (OverlayShape& m : s)
        m.Visible = true;
    window->RefreshView();
}
