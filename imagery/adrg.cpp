/*
 * Brings a raster chart into an open picture in two stages: the tiles that meet the picture's
 * latitude and longitude box are drawn into a white north-up array, and that array is warped into
 * the picture once. ImportAdrgMap first collects the usable folders, then calls ReadAdrgHeader and
 * PlaceTiles for each in turn. The two share the global AdrgHeader, so the header of a rectangle
 * has to be loaded directly before its tiles are placed. The folder search parses the same headers
 * but keeps them in local records.
 */
#include "imagery/adrg.h"

#include "engine/charts.h"
#include "geo/corners.h"
#include "imagery/mergeframe.h"
#include "imagery/settings_vars.h"
#include "picture/picdoc.h"
#include "platform/helpers.h"
#include "platform/numeric.h"
#include "platform/plainfile.h"
#include "platform/readbounds.h"
#include "render/overlays.h"
#include "runtime/engine.h"
#include "runtime/operation.h"
#include "runtime/uitext/uitext.h"
#include "terrain/tilefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

// ReadAdrgHeader replaces this as a whole once every field has passed; a failed read leaves the
// earlier contents standing.
AdrgHeaderRecord AdrgHeader;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

bool ReadSmallFile(const QString& path, QByteArray& out)
{
    // Without waiting, a plain file only: a named pipe among the chart's files
    // is never waited on. Weighed on the open file and read no further than its
    // bound: a file growing meanwhile is refused, not read on.
    PlainFileRead read = ReadPlainFileBounded(path, readbound::kAdrgHeader);
    if (!read.ok())
        return false;
    out = std::move(read.bytes);
    return true;
}

// The position of the record identifier id that follows a field terminator; -1
// when a byte 0 or the end of the data comes first.
qsizetype RecordStart(const QByteArray& data, const char* id)
{
    // The identifier has to be five characters long, since five bytes after the terminator are
    // compared. One at the very start of the data, with no terminator before it, is not found.
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data[i] == 0)
            return -1;
        if (data[i] == 0x1E && data.mid(i + 1, 5) == id)
            return i + 1;
    }
    return -1;
}

// n bytes at pos; false when they do not all lie in the data.
bool Field(const QByteArray& data, qsizetype pos, qsizetype n, QByteArray& out)
{
    if (pos < 0 || pos + n > data.size())
        return false;
    out = data.mid(pos, n);
    return true;
}

bool WholeNumber(const QByteArray& text, qint64& out)
{
    bool ok = false;
    // Blanks around the digits are accepted, but a field of blanks alone fails and leaves out as
    // it was.
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    out = v;
    return true;
}

// A NAM or BAD joined into a path: a plain name that stays inside the folder.
bool PlainName(const QByteArray& name)
{
    // Checked before the name is joined to the folder: separators, a drive colon and ".." could
    // lead elsewhere, and a byte 0 could cut the path short.
    return !name.isEmpty() && !name.contains('/') && !name.contains('\\') && !name.contains(':') &&
           !name.contains("..") && !name.contains('\0');
}

// The offset just past the next field terminator from pos; -1 when a byte 0 or
// the end comes first.
qsizetype PastTerminator(const QByteArray& data, qsizetype pos)
{
    for (qsizetype i = pos; i < data.size(); ++i) {
        if (data[i] == 0)
            return -1;
        if (data[i] == 0x1E)
            return i + 1;
    }
    return -1;
}

// Fills the caller's record and not AdrgHeader, so folders can be probed without disturbing the
// rectangle in use. On false h may be partly filled, for instance when the tile map runs past the
// end of the data, and must be dropped.
bool ReadHeaderInto(const QString& folder, AdrgHeaderRecord& h, QString& image)
{
    if (folder.trimmed().isEmpty() || ObjectDriveNamesNoFolder(folder))
        return false;
    const QString dir = FolderWithSlash(folder);
    QByteArray thf, gen, v;
    const QString thfPath = FindPathNoCase(dir, QStringLiteral("transh01.thf"));
    if (thfPath.isEmpty() || !ReadSmallFile(thfPath, thf))
        return false;
    qsizetype at = RecordStart(thf, "VTH01");
    // Field offsets count from the first letter of the record identifier, so this takes bytes 245
    // to 252 after the "V".
    if (at < 0 || !Field(thf, at + 245, 8, v))
        return false;
    const QByteArray nam = v.trimmed();
    if (!PlainName(nam))
        return false;
    const QString name = QString::fromLatin1(nam);
    const QString genPath = FindPathNoCase(dir, name + '/' + name + QStringLiteral(".gen"));
    if (genPath.isEmpty() || !ReadSmallFile(genPath, gen))
        return false;
    at = RecordStart(gen, "GIN01");
    if (at < 0)
        return false;
    qint64 arv = 0, brv = 0, nfl = 0, nfc = 0;
    double lso = 0, pso = 0;
    QByteArray a, b, l, p, rows, columns, bad, tif;
    // The first four fields adjoin: 136 + 8 = 144, 144 + 8 = 152, 152 + 11 = 163. The widths 11
    // and 10 are the lengths ParseAdrgAngle needs for three and two degree digits.
    if (!Field(gen, at + 136, 8, a) || !Field(gen, at + 144, 8, b) || !Field(gen, at + 152, 11, l) ||
        !Field(gen, at + 163, 10, p) || !Field(gen, at + 262, 3, rows) || !Field(gen, at + 265, 3, columns) ||
        !Field(gen, at + 285, 12, bad) || !Field(gen, at + 297, 1, tif))
        return false;
    // Both pixel counts must be positive, because PlaceTiles gives up on a scale that is zero or
    // negative.
    if (!WholeNumber(a, arv) || !WholeNumber(b, brv) || arv <= 0 || brv <= 0 || !ParseAdrgAngle(l, 3, lso) ||
        !ParseAdrgAngle(p, 2, pso) || !WholeNumber(rows, nfl) || !WholeNumber(columns, nfc))
        return false;
    bad = bad.trimmed();
    if (!PlainName(bad))
        return false;
    // The count is for the full circle: 360000 pixels give 1000 pixels per degree.
    h.PixelsPerDegreeLon = double(arv) / 360;
    h.PixelsPerDegreeLat = double(brv) / 360;
    h.OriginLon = float(lso);
    h.OriginLat = float(pso);
    // Limited before narrowing to 16 bits. A count of zero or less becomes 1, so the map has at
    // least one element.
    h.TileRows = int16_t(std::clamp<qint64>(nfl, 1, 999));
    h.TileColumns = int16_t(std::clamp<qint64>(nfc, 1, 999));
    const qsizetype count = qsizetype(h.TileRows) * h.TileColumns;
    h.TileIndexMap.assign(size_t(count), 0);
    if (tif == "N") {
        // Without a stored map the tiles are numbered row by row from 1: with three columns,
        // column 1 of row 2 has index 1 + 2 * 3 = 7 and tile number 8.
        for (qsizetype k = 0; k < count; ++k)
            h.TileIndexMap[size_t(k)] = int32_t(k + 1);
    } else {
        // The map lies in the second field after the one holding BAD.
        qsizetype pos = PastTerminator(gen, at + 285);
        pos = pos < 0 ? -1 : PastTerminator(gen, pos);
        // Each entry takes five characters, so a rectangle of 2 rows by 3 columns needs 30 bytes
        // from pos.
        if (pos < 0 || pos + count * 5 > gen.size())
            return false;
        for (qsizetype k = 0; k < count; ++k) {
            qint64 n = 0;
            // An entry that is no number becomes 0, an empty position, and does not spoil the rest
            // of the rectangle.
            h.TileIndexMap[size_t(k)] = WholeNumber(gen.mid(pos + 5 * k, 5), n) ? int32_t(n) : 0;
        }
    }
    const QString relative = name + '/' + QString::fromLatin1(bad);
    image = FindPathNoCase(dir, relative);
    // An image file that is not found does not fail the header; the path is then spelled as the
    // header names it.
    if (image.isEmpty())
        image = dir + relative;
    return true;
}

double Distance(float ax, float ay, float bx, float by) { return std::hypot(double(ax) - bx, double(ay) - by); }

// The tiles of the rectangle in AdrgHeader that cross the box, drawn into chart.
// False when a stop ends the import.
bool PlaceTiles(const QString& image, PixelArray& chart, double minLon, double maxLat, double lonSpan,
                double latSpan, bool& drawn)
{
    // The rectangle is taken from the global record, which must still be the one that belongs to
    // image.
    const AdrgHeaderRecord& h = AdrgHeader;
    const int W = chart.width, H = chart.height;
    // Chart pixels per array pixel. A span of 2 degrees over 1000 array pixels at 1000 chart
    // pixels per degree gives 2, so a tile of 128 pixels covers 64 in the array.
    const float xScale = float(lonSpan / W * h.PixelsPerDegreeLon);
    const float yScale = float(latSpan / H * h.PixelsPerDegreeLat);
    if (!std::isfinite(xScale) || !std::isfinite(yScale) || xScale <= 0 || yScale <= 0)
        return true;
    const float tw = 128 / xScale, th = 128 / yScale;
    float X = 0, Y = 0;
    // X and Y are the box's upper-left corner in array pixels from the rectangle's origin,
    // negative when the box starts west or north of it. A tile size that is not positive and
    // finite would give the loops below no usable step.
    if (!TryRoundEven((minLon - h.OriginLon) * h.PixelsPerDegreeLon / xScale, X) ||
        !TryRoundEven((h.OriginLat - maxLat) * h.PixelsPerDegreeLat / yScale, Y) || !(tw > 0) || !(th > 0) ||
        !std::isfinite(tw) || !std::isfinite(th))
        return true;
    // The tile row at the box's top edge. With Y = 100 and th = 64, r is 1 and y0 becomes -36, so
    // the first tile starts 36 pixels above the array. With Y = -30, r is -1 and y0 is -34; that
    // row is passed over and row 0 starts at 30.
    double r = std::floor(double(Y) / th);
    float y0 = 0;
    if (!TryRoundEven((double(Y) / th - r) * th, y0))
        return true;
    y0 = -y0;
    while (y0 < H) {
        if (r >= 0 && r < h.TileRows) {
            double c = std::floor(double(X) / tw);
            float x0 = 0;
            if (!TryRoundEven((double(X) / tw - c) * tw, x0))
                return true;
            x0 = -x0;
            while (x0 < W) {
                if (c >= 0 && c < h.TileColumns) {
                    const int32_t n = h.Tile(int(c), int(r));
                    if (n > 0) {
                        float rx = 0, ry = 0;
                        // A position or tile number beyond the call's 16 bits is skipped.
                        if (TryRoundEven(x0, rx) && TryRoundEven(y0, ry) && rx >= -32768 && rx <= 32767 &&
                            ry >= -32768 && ry <= 32767 && n - 1 <= 32767)
                            EngineGetAdrg(image, chart, int16_t(n - 1), int16_t(rx), int16_t(ry), yScale, xScale);
                        drawn = true;
                    }
                    // Events run at each position inside the grid, empty ones too, so a stop takes
                    // effect between tiles. The caller then leaves before the warp.
                    LetEventsRun();
                    if (RunLevel == 0)
                        return false;
                }
                // The position stays fractional and only the copy passed to the engine is rounded,
                // so rounding errors do not add up across the tiles.
                x0 += tw;
                c += 1;
            }
        }
        y0 += th;
        r += 1;
        ShowProgress(y0);
    }
    return true;
}

// Clears the tile map on every way out of an import.
struct TileMapReset {
    ~TileMapReset()
    {
        // The counts go back to 1 together with the one-element map, which keeps Tile(0, 0) within
        // it.
        AdrgHeader.TileRows = AdrgHeader.TileColumns = 1;
        AdrgHeader.TileIndexMap.assign(1, 0);
    }
};

}  // namespace

bool ParseAdrgAngle(const QByteArray& text, int degreeDigits, double& out)
{
    // Sign, degrees, two digits of minutes and five characters of seconds: 11 for a longitude, 10
    // for a latitude. Longer text is accepted and the rest ignored.
    const int n = 1 + degreeDigits + 2 + 5;
    if (text.size() < n || (text[0] != '+' && text[0] != '-' && text[0] != ' '))
        return false;
    bool okD = false, okM = false, okS = false;
    const double d = text.mid(1, degreeDigits).toInt(&okD);
    const double m = text.mid(1 + degreeDigits, 2).toInt(&okM);
    const double s = text.mid(3 + degreeDigits, 5).toDouble(&okS);
    if (!okD || !okM || !okS)
        return false;
    // "+0301530.00" gives 30 + (30 / 60 + 15) / 60 = 30.2583. The sign is taken from the character
    // and applied last, because zero degrees cannot carry it: "-003000.00" with two degree digits
    // is -0.5.
    const double v = d + (s / 60 + m) / 60;
    out = text[0] == '-' ? -v : v;
    return true;
}

QString ReadAdrgHeader(const QString& folder)
{
    AdrgHeaderRecord h;
    QString image;
    if (!ReadHeaderInto(folder, h, image))
        return {};
    AdrgHeader = std::move(h);
    return image;
}

QStringList AdrgRectangleFolders(const QString& folder)
{
    if (folder.trimmed().isEmpty() || ObjectDriveNamesNoFolder(folder))
        return {};
    // Scratch values, used only for whether the read succeeds; ImportAdrgMap therefore reads each
    // header again before drawing.
    AdrgHeaderRecord h;
    QString image;
    if (ReadHeaderInto(folder, h, image))
        return {folder};
    const QString dir = FolderWithSlash(folder);
    QStringList out;
    const QDir d(dir);
    for (const QString& entry : d.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name | QDir::IgnoreCase)) {
        if (entry.startsWith(QLatin1Char('.')))
            continue;
        if (ReadHeaderInto(dir + entry, h, image))
            out << dir + entry;
    }
    return out;
}

int32_t EngineGetAdrg(const QString& imagePath, PixelArray& pixels, int16_t tile, int16_t x0, int16_t y0,
                      float yScale, float xScale)
{
    // Looked up on each call. An array without width or height gets the same -3 as a missing
    // export.
    auto fn = reinterpret_cast<EngineGetAdrgFn>(EngineExport(kEngineExportGetAdrg));
    if (!fn || pixels.width < 1 || pixels.height < 1)
        return -3;
    const QByteArray path = QFile::encodeName(imagePath);
    return fn(path.constData(), pixels.data.data(), pixels.width, pixels.height, tile, x0, y0, yScale, xScale);
}

void ImportAdrgMap(int16_t mode, PicDoc* target)
{
    LetEventsRun();
    // Tested after events have run, so a picture closed by one of them is turned away here.
    if (!target || !PictureIsOpen(target) || target->Pictype > 2)
        return;
    SourcePicture = target;
    MergeFrame frame(target);
    TileMapReset reset;   // before the operation ends
    LetEventsRun();
    OperationProgress.ProgressTotal = float(MergeTargetHeight());

    const QStringList folders = AdrgRectangleFolders(AdrgFolder);
    if (folders.isEmpty()) {
        MsgBoxU(QStringLiteral("Не знайдено файл ADRG\r\n") + AdrgFolder, 48);
        return;
    }
    if (!frame.LoadTarget())
        return;
    const float lats[4] = {target->lat1, target->lat2, target->lat3, target->lat4};
    const float lons[4] = {target->lon1, target->lon2, target->lon3, target->lon4};
    // The picture may be turned, so its box comes from the extremes of the four corners and not
    // from fixed ones.
    const double minLat = *std::min_element(lats, lats + 4), maxLat = *std::max_element(lats, lats + 4);
    const double minLon = *std::min_element(lons, lons + 4), maxLon = *std::max_element(lons, lons + 4);
    const double lonSpan = maxLon - minLon, latSpan = maxLat - minLat;
    // Written as negated comparisons so that a span that is not a number is refused along with
    // zero.
    if (!(lonSpan > 0) || !(latSpan > 0) || !std::isfinite(lonSpan) || !std::isfinite(latSpan))
        return;
    const PictureFrame place = FrameOfPicture(target);
    float nw[2], ne[2], se[2], sw[2];
    LatLonToPixel(place, float(minLon), float(maxLat), nw[0], nw[1]);
    LatLonToPixel(place, float(maxLon), float(maxLat), ne[0], ne[1]);
    LatLonToPixel(place, float(maxLon), float(minLat), se[0], se[1]);
    LatLonToPixel(place, float(minLon), float(minLat), sw[0], sw[1]);
    float w = 0, hgt = 0;
    // The width is the mean of the box's lower and upper edges in target pixels, the height the
    // mean of its two sides: edges of 1000 and 980 give 990.
    if (!TryRoundEven((Distance(sw[0], sw[1], se[0], se[1]) + Distance(nw[0], nw[1], ne[0], ne[1])) / 2, w) ||
        !TryRoundEven((Distance(sw[0], sw[1], nw[0], nw[1]) + Distance(se[0], se[1], ne[0], ne[1])) / 2, hgt))
        return;
    // The chart array covers the box in target pixels: never more than the
    // target's diagonal on a side (a turned picture's box is larger than it).
    const PixelArray& t = frame.Target();
    const double diagonal = std::ceil(std::hypot(double(t.width), double(t.height)));
    if (w < 1 || hgt < 1 || w > diagonal || hgt > diagonal)
        return;
    PixelArray chart;
    if (!AllocPixels(chart, int32_t(w), int32_t(hgt)))
        return;
    std::fill(chart.data.begin(), chart.data.end(), int32_t(kWhite));

    bool drawn = false;
    for (const QString& f : folders) {
        const QString image = ReadAdrgHeader(f);
        if (!image.isEmpty() && !PlaceTiles(image, chart, minLon, maxLat, lonSpan, latSpan, drawn))
            return;
    }
    // With no numbered tile met in any rectangle, the import ends without a warp or a question.
    if (!drawn)
        return;
    float x[4], y[4];
    for (int k = 0; k < 4; ++k) {
        // Where each picture corner falls in the chart array, y counted down from the north edge.
        // With longitudes 10 to 12 and a width of 1001, a corner at 11 lies at 0.5 * 1000 = 500.
        x[k] = float((lons[k] - minLon) / lonSpan * (chart.width - 1));
        y[k] = float((maxLat - lats[k]) / latSpan * (chart.height - 1));
    }
    frame.Warp(chart, x, y, mode, float(MergeContrast), float(MergeBrightness), false, false, false);
    // Drawn also after a stop inside the warp; the question then asks nothing.
    PixelsToPicture(*target->Picture1, frame.Target(), 0);
    frame.Drew();
    target->RefreshView();
    EngineProgressCallback(chart.height + 1);
    frame.Keep(QStringLiteral("ADRG"));
}
