#include "terrain/landcover.h"
#include "platform/helpers.h"

#include "platform/codepage.h"
#include "platform/plainfile.h"
#include "platform/readbounds.h"
#include "saving/saving.h"
#include "runtime/helpers.h"
#include "runtime/settings.h"
#include "terrain/settings_vars.h"
#include "terrain/tilefiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cmath>

LandCoverGeometryType LandCoverGeometry;
LandCoverClassTablesType LandCoverClassTables;
ClutterModelType ClutterModel;

namespace {

// The global grid: 120 cells per degree from the north pole and longitude -180.
constexpr int32_t kImgRows = 21600;
constexpr int32_t kImgColumns = 43200;
constexpr double kImgCellsPerDegree = 120;

// Limits of the clutter-model values K, X and Y.
constexpr double kClutterValueMin = 0, kClutterValueMax = 5;

struct ClassDefault {
    const char* name;
    uint8_t r, g, b;
    double height;    // m
    double density;   // fraction
};

// The built-in classes 0..14 (13 and 14 get " LO" and " HI" added to their name).
const ClassDefault kClasses[15] = {
    {"Вода", 0, 30, 70, 0, 0},
    {"Вічнозелений хвойний ліс", 1, 100, 0, 15, 1.0},
    {"Вічнозелений широколистий ліс", 1, 130, 0, 25, 0.6},
    {"Сезонний хвойний ліс", 151, 191, 71, 15, 1.0},
    {"Сезонний широколистий ліс", 2, 220, 0, 15, 0.6},
    {"Змішаний ліс", 0, 255, 0, 15, 0.7},
    {"Лісовий масив", 146, 174, 47, 10, 0.7},
    {"Лісостеп", 220, 206, 0, 5, 0.1},
    {"Щільний чагарник", 255, 173, 0, 1, 0.1},
    {"Відкритий чагарник", 255, 251, 195, 1, 0.1},
    {"Степ", 140, 72, 9, 1, 0.05},
    {"Рілля", 247, 165, 255, 1, 0},
    {"Гола земля", 255, 199, 174, 0, 0},
    {"Забудована міська зона", 0, 255, 255, 10, 1.0},
    {"Забудована міська зона", 255, 0, 0, 30, 2.0},
};

uint32_t Rgb(int r, int g, int b) { return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16); }

bool EndsWithNoCase(const QString& text, const char* ending)
{
    return text.endsWith(QLatin1String(ending), Qt::CaseInsensitive);
}

double NormaliseLon(double lon)
{
    lon = std::fmod(lon + 180.0, 360.0);
    if (lon < 0)
        lon += 360.0;
    return lon - 180.0;
}

// The whole-degree cell of the last lookup of GetLandCover, and the land-cover file
// it opened (a file chosen anew in the dialog is not read through the old handle).
struct {
    bool keyed = false;
    int lat = 0, lon = 0;
    QString file;
} gLookupKey;

// Cells per degree of a tile from its length: (n + 1)^2 bytes.
int TileCellsPerDegree(qint64 length)
{
    if (length < 30000)
        return 120;
    if (length < 300000)
        return 360;
    if (length <= 3000000)
        return 1200;
    return 3600;
}

int NumberAt(const QString& name, int from, int count)
{
    bool ok = false;
    const int v = name.mid(from, count).toInt(&ok);
    return ok ? v : 0;
}

}  // namespace

bool OpenLandCoverGrid()
{
    LandCoverGeometryType& g = LandCoverGeometry;
    if (EndsWithNoCase(LandCoverFile, "img")) {
        if (!QFileInfo(LandCoverFile).isFile())
            return false;
        g.north = 90;
        g.west = -180;
        g.columnsPerDegree = kImgCellsPerDegree;
        g.rowsPerDegree = -kImgCellsPerDegree;
        g.rows = kImgRows;
        g.columns = kImgColumns;
        return true;
    }
    const QFileInfo info(LandCoverFile);
    if (info.isFile()) {
        // The tile's south-west corner from its name, read without regard to case:
        // "n45w074.lcv".
        const QString name = info.fileName().toLower();
        int lon = NumberAt(name, 4, 3);
        if (name.mid(3, 1) != QLatin1String("e"))
            lon = -lon;
        int lat = NumberAt(name, 1, 2);
        if (name.left(1) != QLatin1String("n"))
            lat = -lat;
        const int n = TileCellsPerDegree(info.size());
        g.north = lat + 1;
        g.west = lon;
        g.columnsPerDegree = n;
        g.rowsPerDegree = -n;
        g.rows = n + 1;
        g.columns = n + 1;
    }
    return true;
}

QString LandCoverTileName(float lat, float lon)
{
    int la = static_cast<int>(std::floor(std::isfinite(lat) ? lat : 0.0f));
    int lo = static_cast<int>(std::floor(std::isfinite(lon) ? lon : 0.0f));
    if (lo > 179)
        lo -= 360;
    if (lo < -180)
        lo += 360;
    return (la >= 0 ? QStringLiteral("N") : QStringLiteral("S")) +
           QStringLiteral("%1").arg(std::abs(la), 2, 10, QLatin1Char('0')) +
           (lo >= 0 ? QStringLiteral("E") : QStringLiteral("W")) +
           QStringLiteral("%1").arg(std::abs(lo), 3, 10, QLatin1Char('0')) + QStringLiteral(".lcv");
}

void ChooseLandCoverTile(float lat, float lon)
{
    const QString tile = LandCoverTileName(lat, lon);
    QString folder = FolderWithSlash(FolderOfPath(LandCoverFile));
    if (folder.isEmpty())
        folder = FolderWithSlash(GetTempDir());
    // Tiles in latitude-band folders: leave the band of the current tile ...
    const QString band = FileNameOfPath(LandCoverFile).left(3);
    if (!band.isEmpty()) {
        const QString level = QLatin1Char('/') + band + QLatin1Char('/');
        if (folder.endsWith(level, Qt::CaseInsensitive))
            folder.chop(band.size() + 1);
    }
    // ... and enter the band of the new one when it exists.
    const QString sub = FindPathNoCase(folder, tile.left(3));
    if (!sub.isEmpty() && QFileInfo(sub).isDir())
        folder = FolderWithSlash(sub);
    const QString onDisk = FindPathNoCase(folder, tile);
    LandCoverFile = onDisk.isEmpty() ? folder + tile : onDisk;
}

uint8_t GetLandCover(float lat, float lon)
{
    if (!std::isfinite(lat) || !std::isfinite(lon))
        return kLandCoverNoData;
    lon = static_cast<float>(NormaliseLon(lon));
    const int cellLat = static_cast<int>(std::floor(lat));
    const int cellLon = static_cast<int>(std::floor(lon));
    if (!(TileFile(TileSlotLandCover) && gLookupKey.keyed && gLookupKey.lat == cellLat && gLookupKey.lon == cellLon &&
          gLookupKey.file == LandCoverFile)) {
        gLookupKey = {true, cellLat, cellLon, QString()};
        CloseTileFile(TileSlotLandCover);
        if (EndsWithNoCase(LandCoverFile, "lcv"))
            ChooseLandCoverTile(lat, lon);
        if (OpenLandCoverGrid() && QFileInfo(LandCoverFile).isFile())
            OpenTileFile(TileSlotLandCover, LandCoverFile);
        gLookupKey.file = LandCoverFile;
    }
    if (!TileFile(TileSlotLandCover))
        return kLandCoverNoData;
    TouchTileFile(TileSlotLandCover);
    const LandCoverGeometryType& g = LandCoverGeometry;
    const double c = std::floor((lon - g.west) * g.columnsPerDegree);
    const double r = std::floor((lat - g.north) * g.rowsPerDegree);
    if (!(c >= 0 && c < g.columns && r >= 0 && r < g.rows))
        return kLandCoverNoData;
    char byte;
    if (!ReadTileBytes(TileSlotLandCover, static_cast<qint64>(r) * g.columns + static_cast<qint64>(c), &byte, 1))
        return kLandCoverNoData;
    return static_cast<uint8_t>(byte);
}

bool ReadLandCoverBlock(Grid2D<int32_t>& colours, int16_t lat, int16_t lon)
{
    const QString remembered = LandCoverFile;
    bool answer = false;
    if (!EndsWithNoCase(LandCoverFile, "img"))
        ChooseLandCoverTile(lat, lon);
    if (OpenLandCoverGrid()) {
        const double west = NormaliseLon(lon);
        CloseTileFile(TileSlotLandCover);
        QFile f;
        const LandCoverGeometryType& g = LandCoverGeometry;
        const int n = static_cast<int>(g.columnsPerDegree);
        const double c0d = std::nearbyint((west - g.west) * n);
        const double r0d = std::nearbyint((lat + 1 - g.north) * g.rowsPerDegree);
        // Only a block that lies wholly inside the grid is read.
        if (n > 0 && OpenForRead(f, LandCoverFile) && c0d >= 0 &&
            c0d + n < g.columns && r0d >= 0 && r0d + n < g.rows) {
            const qint64 c0 = static_cast<qint64>(c0d), r0 = static_cast<qint64>(r0d);
            Grid2D<int32_t> block(n + 1, n + 1);
            QByteArray row(n + 1, Qt::Uninitialized);
            bool complete = true;
            for (int i = 0; i <= n && complete; ++i) {
                complete = f.seek((r0 + i) * g.columns + c0) && f.read(row.data(), n + 1) == n + 1;
                for (int j = 0; complete && j <= n; ++j) {
                    const uint32_t colour = LandCoverColor(static_cast<uint8_t>(row[j]));
                    // Red and blue exchanged, top byte clear (the picture's pixel order).
                    block(j, i) = static_cast<int32_t>(((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF));
                }
            }
            if (complete) {
                colours = std::move(block);
                answer = true;
            }
        }
    }
    LandCoverFile = remembered;
    return answer;
}

uint32_t LandCoverColor(uint8_t cls)
{
    if (LandCoverClassTables.colour[0] == 0)
        InitLandCoverClasses();
    if (cls > 14)
        return Rgb(255, 255, 255);
    return LandCoverClassTables.colour[cls];
}

void InitLandCoverClasses()
{
    LandCoverClassTablesType& t = LandCoverClassTables;
    t.colour.fill(0);
    for (int i = 0; i < 15; ++i) {
        t.colour[i] = Rgb(kClasses[i].r, kClasses[i].g, kClasses[i].b);
        t.name[i] = QString::fromUtf8(kClasses[i].name);
    }
    t.name[14] = t.name[13] + QStringLiteral(" HI");
    t.name[13] += QStringLiteral(" LO");
    t.name[15].clear();
}

namespace {

// Limits of the clutter table file's writer. The reader takes the values as
// written: a table made by hand may hold taller clutter than the editor writes.
constexpr double kClutterFileHeightMax = 100;
constexpr double kClutterFileDensityMax = 500;

// Reads the clutter table file over the built-in values: for classes 0..14 one line
// "height,density in %" each (either part may be empty; a line without a comma
// gives the height only), then an optional line "M,K,X,Y" (a line of just 0 is no
// clutter model). Heights and densities are read as written.
void ReadClutterTableFile(const QString& path)
{
    // Within a clutter table's bound: a large file, a pipe or a device leaves
    // the built-in values.
    QBuffer f;
    if (!ReadPlainFileIntoBuffer(path, readbound::kClutterTable, f))
        return;
    LandCoverClassTablesType& t = LandCoverClassTables;
    auto nextLine = [&f](QString& line) {
        if (f.atEnd())
            return false;
        QByteArray bytes = f.readLine();
        while (bytes.endsWith('\n') || bytes.endsWith('\r'))
            bytes.chop(1);
        line = Cp1251ToString(bytes);
        return true;
    };
    QString line;
    for (int cls = 0; cls < 15; ++cls) {
        if (!nextLine(line))
            return;
        const int comma = line.indexOf(QLatin1Char(','));
        const QString height = (comma < 0 ? line : line.left(comma)).trimmed();
        if (!height.isEmpty())
            t.clutterHeight[cls] = SettingLeadingNumber(height);
        if (comma >= 0) {
            const QString density = line.mid(comma + 1).trimmed();
            if (!density.isEmpty())
                t.clutterDensity[cls] = SettingLeadingNumber(density) / 100.0;
        }
    }
    if (!nextLine(line) || line.trimmed() == QLatin1String("0"))
        return;
    const QStringList fields = line.split(QLatin1Char(','));
    const double m = std::nearbyint(SettingLeadingNumber(fields[0]));
    if (std::fabs(m) <= 2147483647.0)
        ClutterModel.M = static_cast<int32_t>(m);
    if (fields.size() >= 4) {
        auto limited = [](const QString& s) {
            return VMax(kClutterValueMin, VMin(kClutterValueMax, SettingLeadingNumber(s)));
        };
        ClutterModel.K = limited(fields[1]);
        ClutterModel.X = limited(fields[2]);
        ClutterModel.Y = limited(fields[3]);
    }
}

}  // namespace

double GetClutterHeight(int16_t cls)
{
    LandCoverClassTablesType& t = LandCoverClassTables;
    if (!t.clutterBuilt || cls < 0) {
        for (int i = 0; i < 15; ++i) {
            t.clutterHeight[i] = kClasses[i].height;
            t.clutterDensity[i] = kClasses[i].density;
        }
        t.clutterHeight[15] = 0;
        t.clutterDensity[15] = 0;
        ClutterModel = {};
        t.clutterBuilt = true;
        if (cls != -1 && EndsWithNoCase(LandHeightFile, "dat"))
            ReadClutterTableFile(LandHeightFile);
    }
    return t.clutterHeight[static_cast<size_t>(VMax(0, VMin(15, static_cast<int>(cls))))];
}

namespace {
QString PlainNumber(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}
}  // namespace

bool WriteClutterTableFile(const QString& path, const std::vector<ClutterTableLine>& lines,
                           const ClutterModelType& model, QString* error)
{
    QByteArray text;
    for (const ClutterTableLine& l : lines) {
        const double height = VMax(0.0, VMin(kClutterFileHeightMax, l.height));
        const double density = std::nearbyint(VMax(0.0, VMin(kClutterFileDensityMax, l.densityPercent)));
        text += PlainNumber(height).toLatin1() + ',' + PlainNumber(density).toLatin1() + "\r\n";
    }
    text += QByteArray::number(model.M) + ',' + PlainNumber(model.K).toLatin1() + ',' +
            PlainNumber(model.X).toLatin1() + ',' + PlainNumber(model.Y).toLatin1() + "\r\n";
    // A write cut short (a full disk, a size limit) or a kill leaves the old file
    // as it was.
    return ReplaceFileWhole(path, text, error);
}
