#include "render/drawmap.h"
#include "runtime/feedback.h"

#include "picture/bitmaps.h"
#include "pictureformats/format_bmp.h"
#include "picture/clipboard.h"
#include "picture/keptviews.h"
#include "picture/openpicture.h"
#include "picture/picdoc.h"
#include "render/legend.h"
#include "render/overlays.h"
#include "terrain/palette.h"
#include "render/settings_vars.h"
#include "runtime/engine.h"
#include "runtime/helpers.h"
#include "runtime/commandindex.h"
#include "runtime/operation.h"
#include "terrain/maphooks.h"

#include <QFile>

#include <limits>

std::int16_t NewPictureFlag = 0;
float ContourInterval = 0;

namespace {

constexpr int kWhiteMapMode = 6;
constexpr int kRainbowMapMode = 5;

// Hides the overlay controls of every picture window and shows each one's
// bitmap again (the program's own clearing when one is bound).
void ClearPictureOverlays()
{
    if (OperationHooks.ClearPictureOverlays) {
        OperationHooks.ClearPictureOverlays();
        return;
    }
    for (PicDoc* w : PictureWindows()) {
        w->Line1.Visible = w->Line2.Visible = w->Line3.Visible = w->Line5.Visible = false;
        for (auto& l : w->Line4)
            l.Visible = false;
        w->Shape2.Visible = false;
        for (auto& s : w->Shape1)
            s.Visible = false;
        w->PicCls();
    }
}

void SetDrawingAreaEnabled(PicDoc* w, bool enabled)
{
    w->SetInputEnabled(enabled);
}

}  // namespace

EngineMapRecord ToEngineRecord(const MapRecordType& r)
{
    EngineMapRecord e;
    e.lon = r.lon;
    e.lat = r.lat;
    e.size = r.size;
    e.Mapmode = r.Mapmode;
    e.con = r.con;
    e.bri = r.bri;
    e.minx = r.minx;
    e.maxx = r.maxx;
    e.light = r.light;
    e.c1 = r.c1;
    e.adjust = r.adjust;
    e.hmin = r.hmin;
    e.hmax = r.hmax;
    e.hmoy = r.hmoy;
    e.spare1 = r.spare1;
    e.spare2 = char(r.spare2);
    return e;
}

void FromEngineRecord(const EngineMapRecord& e, MapRecordType& r)
{
    r.lon = e.lon;
    r.lat = e.lat;
    r.size = e.size;
    r.Mapmode = e.Mapmode;
    r.con = e.con;
    r.bri = e.bri;
    r.minx = e.minx;
    r.maxx = e.maxx;
    r.light = e.light;
    r.c1 = e.c1;
    r.adjust = e.adjust;
    r.hmin = e.hmin;
    r.hmax = e.hmax;
    r.hmoy = e.hmoy;
    r.spare1 = e.spare1;
    r.spare2 = std::uint8_t(e.spare2);
}

QString MapNotDrawnText(bool engineMissing, int nx, int ny)
{
    if (engineMissing)
        return QStringLiteral("OVXENG32.DLL не знайдено: карту не намальовано.");
    return QStringLiteral("Карта %1 x %2 завелика для малювання (найбільше %3 x %3).")
        .arg(nx)
        .arg(ny)
        .arg(std::numeric_limits<std::int16_t>::max());
}

QString MapPictureUnreadableText()
{
    return QStringLiteral("Карту не намальовано: зображення карти, яке записав рушій, не вдається прочитати.");
}

bool DrawMap(PicDoc* window, bool* mapInWindow)
{
    if (mapInWindow)
        *mapInWindow = false;
    // What the pictures show before the frame clears it: a drawing that ends
    // without its map puts it back.
    const PictureViewsKept shown;
    OperationScope op(OperationCode::DrawMap);
    PicDoc* target = PictureIsOpen(window) ? window : nullptr;
    if (!target || NewPictureFlag != 0) {
        target = OpenPicture(QString(), -1, false);
        NewPictureFlag = -1;
    }
    SourcePicture = target;
    if (!target) {
        RunLevel = 0;
        return false;
    }
    // A picture drawn into shows what it had until the new map is whole: a stop
    // or a failure on the way leaves it, its values and its signal layer as they
    // were. Only a window without a picture is emptied and filled in at once.
    const bool keepsPicture = target->dib != nullptr;
    SetDrawingAreaEnabled(target, false);
    target->Line1.Visible = target->Line2.Visible = target->Line3.Visible = target->Line5.Visible = false;
    target->Shape2.Visible = false;
    if (!keepsPicture)
        target->PicLoad(QString());
    target->Picture1->DrawMode = DrawModes::CopyPen;
    target->Picture1->DrawStyle = 0;
    target->Picture1->FillStyle = 0;
    target->Relayout();

    op.Restart(OperationCode::DrawMap);
    if (!keepsPicture)
        target->DimSig(0, 0, 0);
    ProcessWindowEvents();
    ClearPictureOverlays();

    std::array<std::int16_t, 12> red{}, green{}, blue{};
    for (int i = 0; i < 12; ++i) {
        const std::uint32_t c = std::uint32_t(ElevationPalette[i]);
        red[i] = std::int16_t(c & 255);
        green[i] = std::int16_t((c / 256) & 255);
        blue[i] = std::int16_t((c / 65536) & 255);
    }
    const int nx = ElevationGrid.nx(), ny = ElevationGrid.ny();
    bool taken = false;   // the new map replaced the window's picture
    if (MapRecord.Mapmode == kWhiteMapMode) {
        if (Dib white = NewWhiteDib(nx, ny)) {   // else: memory ran short, said and refused
            target->PicTake(white);
            taken = true;
        }
    } else {
        const QString bmp = TempFileName(QStringLiteral("bmp"));
        if (!bmp.isEmpty())
            QFile::remove(bmp);
        const auto draw = reinterpret_cast<EngineFastDrawFn>(EngineExport(kEngineExportFastDraw));
        // The engine takes 16-bit counts: a larger grid is refused, never truncated.
        const bool fits = nx <= std::numeric_limits<std::int16_t>::max() && ny <= std::numeric_limits<std::int16_t>::max();
        EngineMapRecord record = ToEngineRecord(MapRecord);
        if (draw && fits && !bmp.isEmpty()) {
            const QByteArray path = QFile::encodeName(bmp);
            draw(&record, ElevationGrid.data(), path.constData(), 0, 0, std::int16_t(nx), std::int16_t(ny),
                 ElevationThresholds.data(), red.data(), green.data(), blue.data(),
                 std::int16_t(LayeredColours <= 0 ? -1 : 0), ContourInterval);
        }
        if (!bmp.isEmpty() && QFile::exists(bmp)) {
            if (!target->WithFreeImage) {
                target->PicLoad(bmp);   // says that no bitmap can be kept
                taken = true;
            } else {
                // The engine's bitmap is the program's own output, read here: the
                // map never waits on the picture decoder, nor fails with it.
                bool unreadable = false;
                if (Dib map = ReadMapBitmap(bmp, &unreadable)) {
                    target->PicTake(map);
                    taken = true;
                } else if (unreadable) {
                    RefuseOperation(MapPictureUnreadableText());
                }
                // else: memory ran short, said and refused already
            }
            QFile::remove(bmp);
        } else if (!draw || !fits) {
            RefuseOperation(MapNotDrawnText(!draw, nx, ny));
        } else {
            RunLevel = 0;
        }
        // The engine's figures of a map it drew come back into the map record.
        if (taken)
            FromEngineRecord(record, MapRecord);
    }
    target->Relayout();
    if (NewPictureFlag != 0)
        target->PicCentre();
    if (!taken && keepsPicture) {
        // Stopped or failed: the picture as it was, still the map the window had,
        // with what was shown over it.
        SetDrawingAreaEnabled(target, true);
        shown.PutBack();
        target->RefreshView();
        return false;
    }
    if (keepsPicture)
        target->DimSig(0, 0, 0);
    if (mapInWindow)
        *mapInWindow = true;

    target->lon1 = MapCorners.lon1;
    target->lon2 = MapCorners.lon2;
    target->lon3 = MapCorners.lon3;
    target->lon4 = MapCorners.lon4;
    target->lat1 = MapCorners.lat1;
    target->lat2 = MapCorners.lat2;
    target->lat3 = MapCorners.lat3;
    target->lat4 = MapCorners.lat4;
    target->Pictype = 1;
    target->Source = MapFileName;
    target->Mapmode = MapRecord.Mapmode;
    target->minx = MapRecord.minx;
    target->maxx = MapRecord.maxx;
    target->light = MapRecord.light;
    target->con = MapRecord.con;
    target->bri = MapRecord.bri;
    target->c1 = MapRecord.c1;
    target->adjust = MapRecord.adjust;
    target->city = std::uint8_t(MapCorners.city);
    target->hmin = MapRecord.hmin;
    target->hmax = MapRecord.hmax;
    target->hmoy = MapRecord.hmoy;
    target->PicIsNew = true;

    DrawNewMapOverlays(target);

    const bool result = !CurrentFeedback().Stopped();
    if (!result) {
        // Stopped among the overlays: the new map without their part drawn so
        // far; stopped before it: the empty picture. The other pictures, and
        // this one where it still shows the same place, get back what they showed.
        if (taken)
            target->PicCls();
        shown.PutBack();
    }
    SetDrawingAreaEnabled(target, true);
    return result;
}

void NameFirstSavedMapInItsPictures(const QString& formerName, const QString& savedPath)
{
    for (PicDoc* w : PictureWindows()) {
        if (!w || w->Pictype != 1)
            continue;
        const QString source = w->Source.trimmed();
        // The name a map drawn before its first save is known by: its proposed
        // name, the properties window's "Нова карта", or none at all.
        if (!(source.isEmpty() || source == formerName.trimmed() || source == QStringLiteral("Нова карта")))
            continue;
        // Drawn from this map: the picture spans the map's corners.
        if (w->lon1 != MapCorners.lon1 || w->lat1 != MapCorners.lat1 || w->lon3 != MapCorners.lon3 ||
            w->lat3 != MapCorners.lat3)
            continue;
        w->Source = savedPath;
    }
}

void DrawNewMapOverlays(PicDoc* window)
{
    if (CurrentFeedback().Stopped() || !window)
        return;
    const bool cities = MapCorners.city != 0;
    const bool legend = MapRecord.Mapmode == kRainbowMapMode && ElevationLegendPosition > 0;
    if (!DrawObject && !cities && !legend)
        return;
    if (DrawObject) {
        for (int d = 0; d <= 9; ++d) {
            QString areas = QStringLiteral("F%1*.plt").arg(d);
            DrawObjectFiles(window, areas, true, 0);
            QString lines = QStringLiteral("L%1*.plt").arg(d);
            DrawObjectFiles(window, lines, false, 0);
        }
        OperationProgress.ProgressTotal = 100;
        ShowProgress(99);
        QString labels = QStringLiteral("*.dat");
        DrawObjectFiles(window, labels, false, 0);
    }
    if (!CurrentFeedback().Stopped() && cities) {
        QString name = QStringLiteral("cities.dat");
        DrawCities(window, 0, name);
    }
    if (!CurrentFeedback().Stopped() && legend) {
        LegendKind = 0;
        DrawLegend(window);
    }
    if (!CurrentFeedback().Stopped())
        CommitPictureImage(*window->Picture1);
}

