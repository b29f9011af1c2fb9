// Filling the map's land-cover grid from the land-cover data, downloading missing
// one-degree tiles as zip archives from a land-cover mirror folder.

#include "terrain/landcover.h"
#include "platform/helpers.h"
#include "runtime/feedback.h"

#include "runtime/download.h"
#include "runtime/helpers.h"
#include "runtime/operation.h"
#include "runtime/unzip.h"
#include "platform/promptsink.h"
#include "runtime/uitext/uitext.h"
#include "terrain/settings_vars.h"
#include "terrain/tilefiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

#include <cmath>
#include <new>

// Four mirror folders that publish the tiles as N45W074.lcv.zip.
const std::array<const char*, 4> LandCoverMirrors = {
    "https://landcover-a.example.net/Landcover/",
    "https://landcover-b.example.net/Landcover/",
    "https://landcover-c.example.net/Landcover/",
    "https://landcover-d.example.net/geodata/Landcover/",
};

bool LandCoverNoSourceSaid = false;

QString LandCoverNoSourceText()
{
    return QStringLiteral("Адресу джерела даних про рослинність не задано (Параметри - Інтернет - Рослинність): "
                          "відсутні плитки рослинності не завантажуються.");
}

namespace {


bool IsFile(const QString& path) { return QFileInfo(path).isFile(); }

double NormaliseLon(double lon)
{
    lon = std::fmod(lon + 180.0, 360.0);
    if (lon < 0)
        lon += 360.0;
    return lon - 180.0;
}

// An address as a message shows it: without a user name or password it may carry.
QString ShownAddress(const QString& address)
{
    const QUrl url(address);
    if (url.isValid() && url.scheme().size() > 1 && !url.userInfo().isEmpty())
        return url.toDisplayString(QUrl::RemoveUserInfo);
    return address;
}

// Fetches the archive of a missing tile and writes its tile file into the folder of
// LandCoverFile. An archive that cannot be unpacked adds its message to faults.
// Answers false when the user stopped the operation.
bool DownloadTile(const QString& tile, int block, int blocks, QStringList& faults)
{
    // The built-in mirror names are placeholders that never answer: without a
    // mirror of the user's own no tile is asked for, and that is said once a run.
    if (LcvInternetPath.trimmed().isEmpty()) {
        if (!LandCoverNoSourceSaid) {
            LandCoverNoSourceSaid = true;
            CurrentFeedback().Ask(LandCoverNoSourceText(), MsgStyle::Exclamation);
        }
        return true;
    }
    const QString archive = TempFileName(QStringLiteral("zip"));
    QString address = LcvInternetPath;
    if (!address.endsWith(QLatin1Char('/')))
        address += QLatin1Char('/');
    address += tile + QStringLiteral(".zip");
    if (!UnzipDllPresent()) {
        QFile::remove(archive);
        return true;
    }
    const QString label = tile + QStringLiteral(" %1/%2").arg(block).arg(blocks);
    const qint16 result = DownloadFile(address, archive, label, false, true, false);
    ProcessWindowEvents();
    if (CurrentFeedback().Stopped()) {
        QFile::remove(archive);
        return false;
    }
    if (result == 1) {
        // Only the tile's own file is unpacked, into the local land-cover folder,
        // where it stays; nothing else of the archive is read.
        const QString folder = FolderOfPath(LandCoverFile);
        UnzipReport report;
        UnzipFile(archive, folder, OnlyMembersNamed({tile}, &report), kLandCoverTileBytes);
        // A refused member (a tile too large, a second copy) only leaves the tile
        // missing, as an archive without it does.
        const QString fault = UnzipFaultText(ShownAddress(address), report);
        if (!fault.isEmpty() && !faults.contains(fault))
            faults << fault;
        const QString onDisk = FindPathNoCase(folder, tile);
        if (!onDisk.isEmpty())
            LandCoverFile = onDisk;
    }
    QFile::remove(archive);
    return true;
}

}  // namespace

bool LoadLandCover()
{
    if (!LandCoverMode) {
        LandCoverGrid.Redim(1, 1);
        LandCoverGridRead = false;
        return false;
    }
    const QString remembered = LandCoverFile;
    ComputeMapCorners(MapRecord);
    const MapCornersType& mc = MapCorners;
    if (!std::isfinite(mc.lat1) || !std::isfinite(mc.lat3) || !std::isfinite(mc.lon1) || !std::isfinite(mc.lon3))
        return false;
    const int latTop = VMin(89, static_cast<int>(std::floor(mc.lat1)));
    const int latBottom = VMax(-90, static_cast<int>(std::floor(mc.lat3)));
    const int lonWest = static_cast<int>(std::floor(mc.lon1));
    const int lonEast = static_cast<int>(std::floor(mc.lon3));
    const int blocks = VMax(0, latTop - latBottom + 1) * VMax(0, lonEast - lonWest + 1);

    LandCoverGridRead = false;
    try {
        LandCoverGrid.Redim(ElevationGrid.nx(), ElevationGrid.ny());
    } catch (const std::bad_alloc&) {
        // The map stays without land cover: said so, and nothing of it is read.
        LandCoverGrid.Redim(1, 1);
        ReportNotEnoughMemory(LandCoverGridMemoryWhat(ElevationGrid.nx(), ElevationGrid.ny()));
        return false;
    }
    InstallMapOperationHooks();
    OperationScope op(OperationCode::ExtractClutter);
    OperationProgress.ProgressTotal = static_cast<float>(blocks);

    const bool globalGrid = remembered.endsWith(QLatin1String("img"), Qt::CaseInsensitive);
    QStringList unpackFaults;   // the archives that could not be unpacked, said at the end
    bool stopped = false;
    int block = 0;
    for (int lat = latTop; lat >= latBottom && !stopped; --lat) {
        for (int lon = lonWest; lon <= lonEast; ++lon) {
            ++block;
            LandCoverFile = remembered;
            if (!globalGrid) {
                ChooseLandCoverTile(static_cast<float>(lat), static_cast<float>(lon));
                if (!IsFile(LandCoverFile)) {
                    // Not beside the land-cover file: the local tile folder.
                    const QString tile = LandCoverTileName(static_cast<float>(lat), static_cast<float>(lon));
                    const QString local = FolderWithSlash(LcvLocalPath.isEmpty() ? GetTempDir() : LcvLocalPath);
                    const QString onDisk = FindPathNoCase(local, tile);
                    LandCoverFile = onDisk.isEmpty() ? local + tile : onDisk;
                    if (!IsFile(LandCoverFile) && (LcvInternet == 0 || LcvInternet == 1) &&
                        !DownloadTile(tile, block, blocks, unpackFaults)) {
                        stopped = true;
                        break;
                    }
                }
            }
            // A missing global grid still goes to the tile loader, which marks the
            // block as having no data.
            if (IsFile(LandCoverFile) || globalGrid)
                LoadLandCoverTile(static_cast<int16_t>(lat), static_cast<int16_t>(lon));
            if (CurrentFeedback().Stopped()) {
                stopped = true;
                break;
            }
            OperationProgress.TilesDone = block;
            ShowProgress(static_cast<float>(block));
        }
    }
    LandCoverFile = remembered;
    const bool answer = !stopped && !CurrentFeedback().Stopped();
    if (!unpackFaults.isEmpty())
        CurrentFeedback().Ask(unpackFaults.join(QStringLiteral("\r\n")), MsgStyle::Exclamation);
    return answer;
}

void LoadLandCoverTile(int16_t lat, int16_t lon)
{
    CloseTileFile(TileSlotLandCover);
    const int nx = ElevationGrid.UpperX(), ny = ElevationGrid.UpperY();
    if (nx <= 0 || ny <= 0 || LandCoverGrid.nx() != ElevationGrid.nx() || LandCoverGrid.ny() != ElevationGrid.ny())
        return;
    const MapCornersType& mc = MapCorners;
    const double dx = (static_cast<double>(mc.lon3) - mc.lon1) / nx;
    const double dy = (static_cast<double>(mc.lat1) - mc.lat3) / ny;
    if (!(std::isfinite(dx) && std::isfinite(dy) && dx > 0 && dy > 0))
        return;
    // Pixels of the block: blocks overlap by one pixel at their shared edges.
    const double x0d = std::floor(VMax(0.0, (lon - mc.lon1) / dx));
    const double x1d = std::floor(VMin(static_cast<double>(nx), (lon + 1 - mc.lon1) / dx + 1));
    const double y0d = std::floor(VMax(0.0, (lat - mc.lat3) / dy));
    const double y1d = std::floor(VMin(static_cast<double>(ny), (lat + 1 - mc.lat3) / dy + 1));
    if (!(x0d <= x1d && y0d <= y1d && x0d <= nx && y0d <= ny && x1d >= 0 && y1d >= 0))
        return;
    const int x0 = static_cast<int>(x0d), x1 = static_cast<int>(x1d);
    const int y0 = static_cast<int>(y0d), y1 = static_cast<int>(y1d);

    if (!OpenLandCoverGrid()) {
        // A missing global grid: the block has no data.
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                if (LandCoverGrid(x, y) == 0)
                    LandCoverGrid(x, y) = kLandCoverNoData;
            }
            ProcessWindowEvents();
            if (CurrentFeedback().Stopped())
                return;
        }
        return;
    }

    QFile f;
    if (!OpenForRead(f, LandCoverFile))
        return;
    const LandCoverGeometryType g = LandCoverGeometry;
    if (g.columns <= 0 || g.rows <= 0)
        return;
    QByteArray row(g.columns, Qt::Uninitialized);
    qint64 rowRead = -1;
    // North to south, so that the grid rows are read in increasing file order.
    for (int y = y1; y >= y0; --y) {
        const double latitude = y * dy + mc.lat3;
        const double r = std::floor((latitude - g.north) * g.rowsPerDegree);
        if (r >= 0 && r < g.rows) {
            const qint64 ri = static_cast<qint64>(r);
            if (ri != rowRead) {
                rowRead = -1;
                if (f.seek(ri * g.columns) && f.read(row.data(), g.columns) == g.columns)
                    rowRead = ri;
            }
            // A row that could not be read leaves its pixels unchanged.
            if (rowRead == ri) {
                for (int x = x0; x <= x1; ++x) {
                    const double longitude = NormaliseLon(x * dx + mc.lon1);
                    const double c = std::floor((longitude - g.west) * g.columnsPerDegree);
                    if (c >= 0 && c < g.columns) {
                        LandCoverGrid(x, y) = static_cast<uint8_t>(row[static_cast<qsizetype>(c)]);
                        LandCoverGridRead = true;
                    }
                }
            }
        }
        ProcessWindowEvents();
        if (CurrentFeedback().Stopped())
            break;
    }
}

void RefreshLandCover(bool force)
{
    if (!LandCoverMode) {
        LandCoverGrid.Redim(1, 1);
        LandCoverGridRead = false;
        return;
    }
    if (force || LandCoverGrid.nx() != ElevationGrid.nx() || LandCoverGrid.ny() != ElevationGrid.ny()) {
        if (OperationHooks.ClearPictureOverlays)
            OperationHooks.ClearPictureOverlays();
        LoadLandCover();
    }
}
