#include "render/picpro.h"

#include "network/settings_vars.h"   // ObjectEditorState.ObjectDrive
#include "picture/bitmaps.h"
#include "picture/openpicture.h"   // PictureWorldMapCaption
#include "picture/picdoc.h"
#include "platform/helpers.h"
#include "platform/numbertext.h"   // LocaleSigned, RegionalGeneralNumber
#include "platform/numeric.h"
#include "render/drawmap.h"
#include "terrain/palette.h"
#include "render/settings_vars.h"
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "runtime/settings_vars.h"   // DrawFont

#include <cmath>

DrawParamsType DrawParams;

namespace {

const QString kNewPictureTitle = QStringLiteral("Нове зображення");
const QString kCrLf = QStringLiteral("\r\n");

// A single-precision value as the dialog's boxes show it: up to seven
// significant digits, the locale's decimal separator, no blanks.
QString PlainNumber(float value)
{
    return RegionalGeneralNumber(double(value), 7);
}

// The same value as the settings file keeps it: "." as decimal point, whatever the
// locale, so that the file reads alike everywhere.
QString SettingNumber(float value)
{
    return QString::number(double(value), 'g', 7);
}

bool Near(float a, float b)
{
    return std::fabs(double(a) - double(b)) < 0.0001;
}

}  // namespace

PicProRange PicProFieldRange(PicProField field)
{
    switch (field) {
    case PicProField::MinX: return {-999, 9999};
    case PicProField::MaxX: return {-999, 99999};
    case PicProField::Contrast: return {0, 100};
    case PicProField::Brightness: return {0, 100};
    case PicProField::Light: return {0, 360};
    }
    return {};
}

void SetPicProField(PicProField field, double value)
{
    const float v = float(value);
    switch (field) {
    case PicProField::MinX: DrawParams.map.minx = v; break;
    case PicProField::MaxX: DrawParams.map.maxx = v; break;
    case PicProField::Contrast: DrawParams.map.con = v; break;
    case PicProField::Brightness: DrawParams.map.bri = v; break;
    case PicProField::Light: DrawParams.map.light = v; break;
    }
}

bool PictureShowsMap(const PicDoc* w)
{
    if (!w || w->Pictype != 1)
        return false;
    if (!Near(w->lon1, MapCorners.lon1) || !Near(w->lon3, MapCorners.lon3) || !Near(w->lat1, MapCorners.lat1) ||
        !Near(w->lat3, MapCorners.lat3))
        return false;
    if (w->Source.left(6).toLower() == QLatin1String("stereo") || w->Source == PictureWorldMapCaption)
        return false;
    if (!w->Picture1)
        return false;
    return std::fabs(ElevationGrid.UpperX() - w->Picture1->ScaleWidth()) < 2 &&
           std::fabs(ElevationGrid.UpperY() - w->Picture1->ScaleHeight()) < 2;
}

PicProView PicProUpdateFields(const PicDoc* w)
{
    // 1. The map's state, whole.
    DrawParams.map = MapRecord;
    DrawParams.corners = MapCorners;
    // 2., 3. The title and source, and a map picture's own drawing values.
    QString title = kNewPictureTitle;
    QString source = MapFileName;
    if (NewPictureFlag == 0 && w) {
        title = w->filename;
        source = w->Source;
        if (w->hmin != w->hmax) {
            MapRecordType& m = DrawParams.map;
            m.Mapmode = w->Mapmode;
            m.minx = w->minx;
            m.maxx = w->maxx;
            m.light = w->light;
            m.con = w->con;
            m.bri = w->bri;
            m.c1 = w->c1;
            m.adjust = w->adjust;
            DrawParams.corners.city = w->city != 0 ? -1 : 0;
            m.hmin = w->hmin;
            m.hmax = w->hmax;
            m.hmoy = w->hmoy;
        }
    }
    PicProView v;
    // 4. The caption.
    v.caption = QStringLiteral("../") + FileNameOfPath(title) + QStringLiteral(" властивості");
    // 5. Does the picture show the map in memory? Without a picture window to edit
    // the drawing goes into a new picture made from the map in memory: the text
    // then describes that map (its use and size), not an absent window's zeros.
    const bool fromMap = !w || !w->Picture1;
    const bool haveMap = ElevationGrid.nx() > 1 && ElevationGrid.ny() > 1;
    v.fits = fromMap ? haveMap : PictureShowsMap(w);
    const QString fitWord = v.fits ? QStringLiteral("Підходить") : QStringLiteral("Не підходить");
    // 6. The source, statistics and size text.
    const double width = fromMap ? (haveMap ? ElevationGrid.nx() : 0) : w->Picture1->ScaleWidth();
    const double height = fromMap ? (haveMap ? ElevationGrid.ny() : 0) : w->Picture1->ScaleHeight();
    const MapRecordType& m = DrawParams.map;
    const QString pattern = QStringLiteral("0.0 m");
    v.label1 = QStringLiteral("Джерело даних про висоту: ") + source + kCrLf + QStringLiteral("Статистика карти: ") +
               QStringLiteral("Мінімум ") + LocaleSigned(m.hmin, pattern) + QStringLiteral(" - Максимум ") +
               LocaleSigned(m.hmax, pattern) + QStringLiteral(" - В середньому ") + LocaleSigned(m.hmoy, pattern) +
               kCrLf + fitWord + QStringLiteral(" дані про висоту в пам'яті") + kCrLf + QStringLiteral("Ширина =") +
               QString::number(width, 'g', 10) + QStringLiteral(" Пікселів") + QStringLiteral("  Висота=") +
               QString::number(height, 'g', 10) + QStringLiteral(" Пікселів") + kCrLf + QStringLiteral("Шлях: ") +
               FolderOfPath(title);
    // 8. Mode, contours, cities, objects, font and background.
    v.mode = m.Mapmode;
    for (int i = 0; i < 4; ++i)
        v.contour[size_t(i)] = (m.c1 >> i) & 1;
    v.showCities = DrawParams.corners.city != 0;
    v.drawObjects = DrawObject;
    v.fontEnabled = v.showCities || v.drawObjects;
    v.transparentEnabled = v.showCities;
    v.transparent = DrawFont.Transparent;
    // 9. The boxes. The folder is shown as stored: folder names keep their case.
    v.text1 = LocaleSigned(m.minx, QStringLiteral("0.00"));
    v.text2 = LocaleSigned(m.maxx, QStringLiteral("0.00"));
    v.text3 = PlainNumber(m.con);
    v.text4 = PlainNumber(m.bri);
    v.text5 = PlainNumber(m.light);
    v.text7 = ObjectEditorState.ObjectDrive.trimmed();
    v.text8 = GetIniSetting(QStringLiteral("Contour"), QStringLiteral("50")).trimmed();
    return v;
}

PicProModeState PicProSetMode(int mode)
{
    DrawParams.map.Mapmode = std::int16_t(mode);
    PicProModeState s;
    s.valuesEnabled = mode != 3 && mode != 4;
    s.coloursEnabled = mode == 5;
    s.frameVisible = mode != 6;
    return s;
}

bool ContourIntervalOf(const QString& text, float& value)
{
    QString t = text.trimmed();
    bool ok = false;
    double v = t.toDouble(&ok);
    if (!ok) {
        CommaToPoint(t);
        v = t.toDouble(&ok);
    }
    if (!ok || !std::isfinite(v) || std::fabs(v) > 3.4e38)
        return false;
    value = float(v);
    return true;
}

void PicProStore(const PicProChoice& c)
{
    // 1. The contour bits.
    std::uint8_t bits = 0;
    for (int i = 0; i < 4; ++i)
        if (c.contour[size_t(i)])
            bits = std::uint8_t(bits | (1 << i));
    DrawParams.map.c1 = bits;
    // 3. The free contour interval; a text that is no number changes nothing.
    float interval = 0;
    if (ContourIntervalOf(c.contourText, interval)) {
        ContourInterval = interval;
        SaveIniSetting(QStringLiteral("Contour"), SettingNumber(interval));
    }
    // 4. Cities and objects.
    DrawParams.corners.city = c.showCities ? -1 : 0;
    DrawObject = c.drawObjects;
    // 5. The objects folder, trimmed only: folder names keep their case.
    ObjectEditorState.ObjectDrive = c.objectFolder.trimmed();
    // 7. Back into the map, whole (the corners come back unchanged).
    MapRecord = DrawParams.map;
    MapCorners = DrawParams.corners;
}

void PicProDraw(const PicProChoice& c, PicDoc* window)
{
    // A relative scale follows the range in rainbow mode. Only Draw spreads the
    // thresholds: Stereo keeps those the colour scale editor set.
    if (AbsoluteScale == 0 && DrawParams.map.Mapmode == 5) {
        const double lo = DrawParams.map.minx, hi = DrawParams.map.maxx;
        for (int i = 0; i <= 10; ++i) {
            const double t = RoundEven(lo + (hi - lo) * i / 10.0);
            ElevationThresholds[size_t(i)] = std::int16_t(std::clamp(t, -32768.0, 32767.0));
        }
    }
    PicProStore(c);
    if (window)
        window->ObjDrive = ObjectEditorState.ObjectDrive;
    RunLevel = 1;
}
