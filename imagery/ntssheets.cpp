#include "imagery/ntssheets.h"

#include "geo/coordgrid.h"
#include "geo/corners.h"
#include "geo/gridref.h"
#include "imagery/mergeframe.h"
#include "imagery/settings_vars.h"
#include "imagery/tileaddress.h"
#include "imagery/webtiles.h"
#include "picture/bitmaps.h"
#include "picture/picdoc.h"
#include "picture/picturefile.h"
#include "picture/warp.h"
#include "platform/helpers.h"
#include "platform/numeric.h"
#include "platform/tempdir.h"
#include "runtime/download.h"
#include "runtime/operation.h"
#include "runtime/settings_vars.h"
#include "runtime/uitext/uitext.h"
#include "runtime/unzip.h"
#include "saving/saving.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace {

const char* const kFourColumns = "ABCDHGFEIJKLPONM";
const char* const kTwoColumns = "ABDCEFHG";

// Caps of a sheet archive: a sheet's picture is tens of megabytes, and the
// archive holds it with a few small files beside it.
constexpr qint64 kSheetMemberCap = 256LL * 1024 * 1024;
constexpr qint64 kSheetMemberCount = 64;
constexpr uint32_t kYellow = 0x00FFFF;   // toolkit colour of RGB(255, 255, 0)

// The sheets over a picture, south to north and west to east: f(lat, lon, lonStep)
// for each south-west corner; false from f ends the walk.
bool ForEachSheet(const PicDoc& t, int product, float latStep,
                  const std::function<bool(float lat, float lon, float lonStep)>& f)
{
    const float lats[4] = {t.lat1, t.lat2, t.lat3, t.lat4};
    const float lons[4] = {t.lon1, t.lon2, t.lon3, t.lon4};
    const float minLat = *std::min_element(lats, lats + 4), maxLat = *std::max_element(lats, lats + 4);
    const float minLon = *std::min_element(lons, lons + 4), maxLon = *std::max_element(lons, lons + 4);
    if (!std::isfinite(minLat) || !std::isfinite(maxLat) || !std::isfinite(minLon) || !std::isfinite(maxLon))
        return true;
    const float latEnd = std::floor(maxLat / latStep) * latStep;
    for (float lat = std::floor(minLat / latStep) * latStep; lat <= latEnd; lat += latStep) {
        float lonStep = product == 0 ? 2.0f : 0.5f;
        if (lat >= 68)
            lonStep *= 2;
        if (lat >= 80)
            lonStep *= 2;
        const float lonEnd = std::floor(maxLon / lonStep) * lonStep;
        for (float lon = std::floor(minLon / lonStep) * lonStep; lon <= lonEnd; lon += lonStep)
            if (!f(lat, lon, lonStep))
                return false;
    }
    return true;
}

// The ".jpg" form of a sheet name.
QString JpgForm(const QString& name) { return name.left(name.size() - 3) + QStringLiteral("jpg"); }

// The first of names ending in ".tif" (any letter case) in name order without
// regard to case; empty when there is none.
QString FirstTifMember(QStringList names)
{
    names.removeIf([](const QString& n) { return !n.endsWith(QLatin1String(".tif"), Qt::CaseInsensitive); });
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names.value(0);
}

// Downloads and converts one sheet into TempDir + its ".jpg" form; true when the
// picture is there. When the archive's picture was there but could not be
// read (or its JPEG written), *unread tells why.
bool DownloadSheet(const QString& address, const QString& name, const QString& archive,
                   std::optional<ReadRefusal>* unread)
{
    const QString jpg = JpgForm(name);
    const QString temp = GetTempDir();
    bool ok = false;
    if (DownloadFile(address, archive, jpg, false, false, false) == 1) {
        const QString unpack = temp + name.left(6);
        QDir().mkpath(unpack);
        // The sheet is the first ".tif" of the archive in name order; that member
        // alone is unpacked, whatever else the archive holds.
        const QString tif = FirstTifMember(UnzipMemberNames(archive));
        // True only when no other member shares its name, so it is there under it.
        if (!tif.isEmpty() && UnzipFile(archive, unpack, OnlyMembersNamed({tif}), kSheetMemberCap, kSheetMemberCount) &&
            QFileInfo(unpack + '/' + tif).isFile()) {
            ReadRefusal why;
            ok = TiffToJpeg(unpack + '/' + tif, temp + jpg, &why);
            if (!ok)
                *unread = why;
        }
        QFile::remove(archive);
        QDir(unpack).removeRecursively();   // removes links, never what they point to
    }
    QFile::remove(archive);
    return ok;
}

}  // namespace

bool NtsSheetCorners(const PicDoc& t, bool transverseMercator, float lat, float lon, float latStep, float lonStep,
                  int w, int h, float x[4], float y[4])
{
    const float lats[4] = {t.lat1, t.lat2, t.lat3, t.lat4};
    const float lons[4] = {t.lon1, t.lon2, t.lon3, t.lon4};
    if (!transverseMercator) {
        for (int c = 0; c < 4; ++c) {
            double fx = 0, fy = 0;
            if (!TryDivide(double(lons[c]) - lon, lonStep, fx) || !TryDivide(double(lats[c]) - lat, latStep, fy))
                return false;
            x[c] = float(fx * (w - 1));
            y[c] = float((1 - fy) * (h - 1));
        }
        return true;
    }
    // The bounding rectangle of the sheet in the zone of its middle longitude.
    if (!TransverseMercator(double(lon) + lonStep / 2.0, 0, -1))
        return false;
    const double zone = CoordinateGrid.zone;
    const double sheetLon[4] = {lon, double(lon) + lonStep, double(lon) + lonStep, lon};
    const double sheetLat[4] = {double(lat) + latStep, double(lat) + latStep, lat, lat};
    double eMin = 1e300, eMax = -1e300, nMin = 1e300, nMax = -1e300;
    for (int c = 0; c < 4; ++c) {
        if (!TransverseMercator(sheetLon[c], sheetLat[c], zone))
            return false;
        eMin = std::min(eMin, double(CoordinateGrid.easting));
        eMax = std::max(eMax, double(CoordinateGrid.easting));
        nMin = std::min(nMin, double(CoordinateGrid.northing));
        nMax = std::max(nMax, double(CoordinateGrid.northing));
    }
    for (int c = 0; c < 4; ++c) {
        if (!TransverseMercator(lons[c], lats[c], zone))
            return false;
        double fx = 0, fy = 0;
        if (!TryDivide(CoordinateGrid.easting - eMin, eMax - eMin, fx) ||
            !TryDivide(nMax - CoordinateGrid.northing, nMax - nMin, fy))
            return false;
        x[c] = float(fx * (w - 1));
        y[c] = float(fy * (h - 1));
    }
    return true;
}

namespace {

// The sheet index grid: a yellow box with the sheet's label at its south-west
// corner; false when stopped.
bool DrawSheetGrid(PicDoc& t, int product, float latStep)
{
    PictureBox& box = *t.Picture1;
    box.Font.setFamily(SmallFont.Name);
    if (SmallFont.Size > 0)
        box.Font.setPointSize(SmallFont.Size);
    box.Font.setBold(false);
    box.Font.setItalic(false);
    box.DrawStyle = 0;
    box.ForeColor = 0;
    const PictureFrame place = FrameOfPicture(&t);
    return ForEachSheet(t, product, latStep, [&](float lat, float lon, float) {
        QString image, scale, band;
        const QString name = NtsSheetName(lat, lon, product, image, scale, band);
        if (!name.isEmpty()) {
            const QString label = name.left(name.size() - 4);
            float px = 0, py = 0;
            LatLonToPixel(place, lon, lat, px, py);
            const double tw = box.TextWidth(label), th = box.TextHeight(label);
            const double x = std::max(double(px), -1.0);
            const double y = std::min(double(py), box.ScaleHeight() + 1) - th;
            box.Line(x, y, x + tw, y + th, kYellow, true, true);
            box.Line(x + tw, y + th, x + tw + th, y + th, kYellow);
            box.Line(x, y, x, y - th, kYellow);
            box.ForeColor = 0;
            box.CurrentX = x;
            box.CurrentY = y;
            box.Print(label);
        }
        LetEventsRun();
        return RunLevel != 0;
    });
}

}  // namespace

QString NtsSheetName(double lat, double lon, int product, QString& imageFolder, QString& scaleFolder,
                     QString& band)
{
    if (!(lat >= 40 && lat <= 89 && lon >= -142 && lon <= -53))
        return {};
    const double a = lat - 40 + 0.000001;
    double w = -lon - 48 - 0.000001;
    const int latBand = int(std::floor(a / 4));
    const int lonBand = int(std::floor(w / 8));
    w -= 8.0 * lonBand;

    QString name;
    if (latBand <= 9) {
        band = QStringLiteral("%1").arg(lonBand, 2, 10, QLatin1Char('0'));
        name = band + QString::number(latBand);
    } else if (latBand == 10) {
        w /= 2;
        int offset = 0;
        switch (lonBand) {
        case 1: band = QStringLiteral("12"); break;
        case 2: band = QStringLiteral("12"); offset = 4; break;
        case 3: band = QStringLiteral("34"); break;
        case 4: band = QStringLiteral("34"); offset = 4; break;
        case 5: band = QStringLiteral("56"); break;
        case 6: band = QStringLiteral("56"); offset = 4; break;
        default: band.clear(); break;
        }
        name = band + QLatin1Char('0');
        w += offset;
    }

    const int row = int(std::floor(a - 4.0 * latBand));
    int column = 0;
    if (lat < 68) {
        column = int(std::floor(w / 2));
        name += QChar(kFourColumns[row * 4 + column]).toLower();
        w /= 2;
    } else {
        column = int(std::floor(w / 4));
        name += QChar(kTwoColumns[row * 2 + column]).toLower();
        w /= 4;
    }
    imageFolder = QStringLiteral("images");
    scaleFolder = QStringLiteral("b250k");
    if (product > 0) {
        const double fa = (a - 4.0 * latBand) - row;
        const double fw = w - column;
        const int sheetRow = int(std::floor(fa * 4));
        const int sheetColumn = int(std::floor(fw * 4));
        const int number = kFourColumns[sheetRow * 4 + sheetColumn] - 64;
        name += QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
        if (product == 1) {
            scaleFolder = QStringLiteral("b50k");
        } else {
            imageFolder = QStringLiteral("orthoimages");
            scaleFolder = QStringLiteral("o50k");
        }
    }
    return name + QStringLiteral(".gif");
}

QString NtsArchiveAddress(const QString& name, int product)
{
    if (product != 1 && product != 2)
        return {};
    const QString sheet = name.left(6);
    const QString folder = product == 1 ? QStringLiteral("/pub/nrcan_rncan/raster/toporama/50k_geo_tif/")
                                        : QStringLiteral("/pub/nrcan_rncan/image/canimage/50k/");
    const QString archive = product == 1 ? QStringLiteral("toporama_") + sheet + QStringLiteral("_geo.zip")
                                         : QStringLiteral("canimage_") + sheet + QStringLiteral("_tif.zip");
    return WithScheme(ToporamaHost) + folder + name.left(3) + '/' + name.mid(3, 1) + '/' + archive;
}

namespace {

// Where a sheet lies in the sheet cache (nothing without a cache): its folder,
// its JPEG there, and the cached picture it is drawn from ("" when none is there).
struct CachedSheet {
    QString dir, jpg, picture;
};

CachedSheet FindCachedSheet(const QString& cacheRoot, const QString& name, const QString& image,
                            const QString& scale, const QString& band, int product, int saveMode)
{
    CachedSheet c;
    if (cacheRoot.isEmpty())
        return c;
    c.dir = cacheRoot + image + '/' + scale + '/' + band;
    c.jpg = c.dir + '/' + JpgForm(name);
    const QString gif = c.dir + '/' + name;
    const QString candidate = QFileInfo(gif).isFile() && (product == 0 || saveMode >= 2) ? gif : c.jpg;
    if (QFileInfo(candidate).isFile())
        c.picture = candidate;
    else if (saveMode == 1)
        QDir().mkpath(c.dir);
    return c;
}

// One merge of the sheets over a picture: what every sheet of it shares.
class SheetMerge {
public:
    // base: the status text each sheet's name is shown after.
    SheetMerge(PicDoc* target, int16_t mode, int16_t product, MergeFrame& frame, const QString& archive,
               const QString& base)
        : target_(target), mode_(mode), product_(product), frame_(frame), archive_(archive),
          latStep_(product == 0 ? 1.0f : 0.25f), base_(base), saveMode_(InternetSettings.ToporamaSave),
          cacheRoot_(InternetSettings.ToporamaPath)
    {
        // An empty folder setting means no sheet cache at all (never the root folder).
        if (!cacheRoot_.isEmpty() && !cacheRoot_.endsWith('/') && !cacheRoot_.endsWith('\\'))
            cacheRoot_ += '/';
    }

    float LatStep() const { return latStep_; }

    // Every sheet over the picture in turn; false when stopped.
    bool Run()
    {
        return ForEachSheet(*target_, product_, latStep_, [this](float lat, float lon, float lonStep) {
            OneSheet(lat, lon, lonStep);
            LetEventsRun();
            return RunLevel != 0;
        });
    }

private:
    void OneSheet(float lat, float lon, float lonStep)
    {
        QString image, scale, band;
        const QString name = NtsSheetName(lat, lon, product_, image, scale, band);
        if (name.isEmpty())
            return;
        const CachedSheet cached = FindCachedSheet(cacheRoot_, name, image, scale, band, product_, saveMode_);
        const QString shownName = name.left(name.size() - 4).toUpper();
        QString picture = cached.picture;
        if (picture.isEmpty() && (product_ == 1 || product_ == 2))
            picture = Fetch(name, shownName, cached);
        if (!picture.isEmpty())
            Draw(picture, shownName, lat, lon, lonStep);
    }

    // Downloads the sheet and keeps it in the cache when asked; the file it is
    // drawn from, "" when it could not be had (the reason noted for the end).
    QString Fetch(const QString& name, const QString& shownName, const CachedSheet& cached)
    {
        const QString jpg = JpgForm(name);
        SetStatus(GetFromInternetCaption() + jpg);
        std::optional<ReadRefusal> unread;
        const qsizetype failedBefore = failures_.failures.size();
        const bool fetched = saveMode_ < 2 && DownloadSheet(NtsArchiveAddress(name, product_), name, archive_, &unread);
        if (unread)
            frame_.Unread(shownName, *unread);
        else if (!fetched && failures_.failures.size() > failedBefore)
            frame_.Unfetched(shownName, DownloadFailureWords(failures_.failures.last()));
        if (!fetched)
            return {};
        QString picture = GetTempDir() + jpg;
        if (!cacheRoot_.isEmpty() && saveMode_ == 1 && QFileInfo(cached.dir).isDir()) {
            // Put in place whole through the write check: never through another
            // user's link, never into a FIFO that stands at the sheet's name.
            if (CopyFileWhole(picture, cached.jpg)) {
                QFile::remove(picture);
                picture = cached.jpg;
            }
        }
        return picture;
    }

    // Warps the sheet's picture into the target through the sheet's corners.
    void Draw(const QString& picture, const QString& shownName, float lat, float lon, float lonStep)
    {
        SetStatus(base_ + ' ' + shownName);
        ShowProgress(0.01f);
        const bool tm = product_ == 2 && picture.endsWith(QLatin1String(".jpg"));
        ReadRefusal why;
        if (!LoadMergePicture(picture, sheet_, &why)) {
            frame_.Unread(shownName, why);
            return;
        }
        float x[4], y[4];
        if (sheet_.width < 2 || sheet_.height < 2 ||
            !NtsSheetCorners(*target_, tm, lat, lon, latStep_, lonStep, sheet_.width, sheet_.height, x, y))
            return;
        PixelArray& pixels = frame_.Target();
        WarpPixels(pixels, 0, 0, pixels.width, pixels.height, sheet_, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3],
                   mode_, float(MergeContrast), float(MergeBrightness), true, false, false);
        PixelsToPicture(*target_->Picture1, pixels, 0);
        frame_.Drew();
        target_->RefreshView();
    }

    PicDoc* target_;
    int16_t mode_, product_;
    MergeFrame& frame_;
    const QString& archive_;
    float latStep_;
    QString base_;
    int saveMode_;
    QString cacheRoot_;
    // Why a sheet could not be fetched: named at the run's end.
    DownloadFailureLog failures_;
    PixelArray sheet_;
};

}  // namespace

void FetchNtsMaps(int16_t mode, int16_t product, PicDoc* target)
{
    LetEventsRun();
    if (!target || !PictureIsOpen(target) || target->Pictype > 2)
        return;
    SourcePicture = target;
    target->FocusWindow();
    MergeFrame frame(target);
    frame.CallUnread(QStringLiteral("аркушів"));
    const QString base = StatusText;
    TargetInputGuard inputBack;
    PrepareMergeTarget(target, inputBack);
    const QString archive = ReserveRunTempFile(QStringLiteral("zip"));
    if (archive.isEmpty()) {
        frame.Fail(QStringLiteral("Не вдалося створити тимчасовий файл у ") + PrivateTempDir());
        return;
    }
    if (!frame.LoadTarget()) {
        QFile::remove(archive);
        return;
    }
    SheetMerge merge(target, mode, product, frame, archive, base);
    const bool ran = merge.Run();
    QFile::remove(archive);
    if (!ran)
        return;
    target->RefreshView();
    if (SheetIndexGrid) {
        if (!DrawSheetGrid(*target, product, merge.LatStep()))
            return;
        frame.Drew();
    }
    frame.Keep(QStringLiteral("Toporama"));
}
