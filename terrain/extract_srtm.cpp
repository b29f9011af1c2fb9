// SRTM extraction: local height files and sub-tiles, zipped tiles in the folder,
// and downloads of missing tiles (terrain/extract.h).
#include "terrain/extract.h"

#include "platform/plainfile.h"
#include "platform/readbounds.h"
#include "runtime/feedback.h"

#include "platform/helpers.h"
#include "runtime/download.h"
#include "runtime/operation.h"
#include "runtime/uitext/uitext.h"
#include "runtime/unzip.h"
#include "terrain/mapmodel.h"
#include "terrain/settings_vars.h"
#include "terrain/tilefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <vector>

// Three folders end in "/srtm3/", one in "/geodata/srtm3/".
const std::array<const char*, 4> SrtmMirrorFolders = {
    "https://dem1.orvanta.net/srtm3/",
    "https://dem2.orvanta.net/srtm3/",
    "https://dem3.orvanta.net/srtm3/",
    "https://data.orvanta.net/geodata/srtm3/",
};

SrtmMissingReport SrtmMissing;

namespace {
// File length classes of the extraction (not the point reader's): up to this many
// bytes a file holds 1201 posts a side, above it 3601.
constexpr qint64 kSmallTileMaxBytes = 3000000;
constexpr int kVoidAtOrBelow = -1000;   // posts of -1000 or below are voids here

// MsgBoxU answers of style 50 (Abort, Retry, Ignore with the exclamation icon).
constexpr int kStyleAbortRetryIgnore = 50;
constexpr int kAnswerAbort = 3;
constexpr int kAnswerRetry = 4;

const QString kNoUnzip = QStringLiteral("DLL UNZIP32 відсутня");
const QString kSrtmMissing = QStringLiteral("Файл SRTM не знайдено.");

// The names in a tile folder and in one latitude folder under it, listed once
// for all the lookups of one tile (a tile has up to 91 file names, most of them
// absent; listing the folder for each absent one was most of the time of a
// lookup). Find answers what FindTileFile answers for those names: the exact
// name first, else the first entry equal to it in any case, in the folder and
// then in the latitude folder; anything but a folder.
class TileFolderNames {
public:
    TileFolderNames(const QString& folder, const QString& latitude)
        : folder_(FolderWithSlash(folder)), latitude_(latitude)
    {
    }

    QString Find(const QString& fileName)
    {
        if (!listed_) {
            top_ = List(folder_);
            listed_ = true;
        }
        if (QString p = Match(folder_, top_, fileName); IsFile(p))
            return p;
        if (!latListed_) {
            const QString lat = Match(folder_, top_, latitude_);
            if (!lat.isEmpty()) {
                latFolder_ = lat + QLatin1Char('/');
                latEntries_ = List(latFolder_);
            }
            latListed_ = true;
        }
        if (QString p = latFolder_.isEmpty() ? QString() : Match(latFolder_, latEntries_, fileName); IsFile(p))
            return p;
        return QString();
    }

private:
    // Whatever stands under the name but a folder: a named pipe, a socket or a
    // device there is found, and then named by the reader as a tile that
    // cannot be read, never passed over as a tile that is not there.
    static bool IsFile(const QString& path)
    {
        if (path.isEmpty())
            return false;
        const QFileInfo info(path);
        return info.exists() && !info.isDir();
    }
    static QStringList List(const QString& folder)
    {
        const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
        return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    static QString Match(const QString& folder, const QStringList& entries, const QString& name)
    {
        if (name.isEmpty())
            return QString();
        if (entries.contains(name))
            return folder + name;
        for (const QString& e : entries)
            if (e.compare(name, Qt::CaseInsensitive) == 0)
                return folder + e;
        return QString();
    }

    QString folder_, latitude_, latFolder_;
    QStringList top_, latEntries_;
    bool listed_ = false, latListed_ = false;
};

// An existing file name under folder, found without regard to letter case: first
// folder/<name><suffix>, then folder/<first three letters of the name>/<name><suffix>.
QString FindTileFile(const QString& folder, const QString& name, const QString& suffix)
{
    return TileFolderNames(folder, name.left(3)).Find(name + suffix);
}

// The files "<name>*.hgt" (any case) directly in folder.
QStringList MatchingHeightFiles(const QString& folder, const QString& name)
{
    QStringList out;
    if (folder.isEmpty())
        return out;
    const QDir dir(folder);
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files, QDir::Name)) {
        const QString n = f.fileName();
        if (n.startsWith(name, Qt::CaseInsensitive) && n.endsWith(QLatin1String(".hgt"), Qt::CaseInsensitive))
            out.append(f.filePath());
    }
    return out;
}

void DeleteMatching(const QString& folder, const QString& name)
{
    for (const QString& p : MatchingHeightFiles(folder, name))
        QFile::remove(p);
}

// The subfolder "srtm" (any case) of folder when it holds at least one file, there
// or in one of its latitude folders (srtm/N45/...); empty otherwise.
QString SrtmSubfolder(const QString& folder)
{
    const QString sub = FindPathNoCase(folder, QStringLiteral("srtm"));
    if (sub.isEmpty() || !QFileInfo(sub).isDir())
        return QString();
    const QDir dir(sub);
    bool holds = !dir.entryList(QDir::Files | QDir::Hidden).isEmpty();
    for (const QFileInfo& d : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (holds)
            break;
        holds = !QDir(d.filePath()).entryList(QDir::Files | QDir::Hidden).isEmpty();
    }
    return holds ? FolderWithSlash(sub) : QString();
}

// A position of p posts from the tile's edge as the post before it and the fraction
// beyond: positions within rounding of either edge (shared with the next tile) are
// held to it, so that a cell on a tile edge is read by one tile or the other. The
// post before the far edge is N - 1 with the fraction 1.
inline void PostPosition(double p, int N, int& post, double& fraction)
{
    constexpr double kEdgeSlack = 1e-6;
    if (p < 0 && p > -kEdgeSlack)
        p = 0;
    if (p > N && p < N + kEdgeSlack)
        p = N;
    post = static_cast<int>(std::floor(p));
    fraction = p - post;
    if (p == N) {
        post = N - 1;
        fraction = 1;
    }
}

inline int16_t BigEndian16(const uchar* p)
{
    return static_cast<int16_t>(static_cast<uint16_t>((p[0] << 8) | p[1]));
}
}  // namespace

QString SrtmTileName(int lat, int lon)
{
    return QStringLiteral("%1%2%3%4")
        .arg(lat >= 0 ? QLatin1Char('N') : QLatin1Char('S'))
        .arg(std::abs(lat), 2, 10, QLatin1Char('0'))
        .arg(lon >= 0 ? QLatin1Char('E') : QLatin1Char('W'))
        .arg(std::abs(lon), 3, 10, QLatin1Char('0'));
}

void ReadHgtIntoGrid(const QString& path, float x0, float y0, float cs, float rs, bool ninth, bool third)
{
    // Without waiting, a plain file only: a named pipe in the tile folder is
    // never waited on; the length is the open file's.
    QFile file;
    if (!OpenPlainFileNoWait(path, file, nullptr, LinkAtName::Follow, nullptr,
                             QIODevice::ReadOnly | QIODevice::Unbuffered))
        return;
    const qint64 length = file.size();
    if (length > readbound::kSrtmTile)
        return;
    int N;
    double colStep = cs, rowStep = rs;
    if (length <= kSmallTileMaxBytes) {
        N = 1200;
        if (ninth) {
            colStep *= 9;
            rowStep *= 9;
        }
        if (third) {
            colStep *= 3;
            rowStep *= 3;
        }
    } else {
        N = 3600;
        colStep *= 3;
        rowStep *= 3;
    }
    const qint64 B = 2LL * (N + 1);   // bytes of one post row
    if (length < B * B / 2)
        return;
    if (!(colStep > 0) || !(rowStep > 0) || !std::isfinite(x0) || !std::isfinite(y0))
        return;

    ElevationGridType& grid = ElevationGrid;
    const int nx = grid.nx(), ny = grid.ny();
    // The columns a row visits and where each falls between the posts: the same
    // for every row, so worked out once.
    struct Column {
        int j;
        int Q;
        double fc;
    };
    std::vector<Column> columns;
    for (int j = static_cast<int>(std::nearbyint(std::max(0.0f, x0)));;) {
        Column c{j, 0, 0};
        PostPosition((j - static_cast<double>(x0)) * colStep, N, c.Q, c.fc);
        columns.push_back(c);
        ++j;
        if (j > nx - 1 || c.Q >= N)
            break;
    }
    // Post rows are read a block at a time: rows [blockFirst, blockFirst + blockRows).
    constexpr qint64 kBlockRows = 48;
    std::vector<uchar> block;
    qint64 blockFirst = -1, blockRows = 0;
    int i = static_cast<int>(std::nearbyint(std::max(0.0f, y0)));
    for (;;) {
        int R;
        double fr;
        PostPosition((i - static_cast<double>(y0)) * rowStep, N, R, fr);
        if (R >= 0 && R < N) {
            if (R < blockFirst || R + 1 >= blockFirst + blockRows) {
                const qint64 count = std::min<qint64>(kBlockRows, N + 1 - R);   // R and R + 1 at least
                block.resize(static_cast<size_t>(count * B));
                if (!file.seek(R * B) || file.read(reinterpret_cast<char*>(block.data()), count * B) != count * B)
                    break;
                blockFirst = R;
                blockRows = count;
            }
            const uchar* upper = block.data() + (R - blockFirst) * B;
            const uchar* lower = upper + B;
            for (const Column& c : columns) {
                const int Q = c.Q, j = c.j;
                const double fc = c.fc;
                if (Q >= 0 && Q < N && i >= 0 && i < ny && j >= 0 && j < nx) {
                    const int h00 = BigEndian16(upper + 2 * Q), h01 = BigEndian16(upper + 2 * Q + 2);
                    const int h10 = BigEndian16(lower + 2 * Q), h11 = BigEndian16(lower + 2 * Q + 2);
                    if (h00 > kVoidAtOrBelow && h01 > kVoidAtOrBelow && h10 > kVoidAtOrBelow && h11 > kVoidAtOrBelow) {
                        const double v = ((1 - fc) * h00 + fc * h01) * (1 - fr) + ((1 - fc) * h10 + fc * h11) * fr;
                        grid(j, ny - 1 - i) = static_cast<int16_t>(std::nearbyint(v));
                    }
                }
            }
        }
        ++i;
        if (i > ny - 1 || R >= N)
            break;
        if (EngineProgressCallback(i) == 0)
            break;
    }
}

QStringList SrtmDamagedTiles;

bool IsWholeHgtFile(const QString& path)
{
    // Judged on the file opened without waiting: a named pipe, a socket or a
    // device in the tile's place is named as a tile that cannot be read.
    // (A folder of the tile's name is no tile: passed over, as a missing one.)
    QFile file;
    int error = 0;
    struct stat st {};
    if (!OpenPlainFileNoWait(path, file, &error, LinkAtName::Follow, &st) &&
        (error == ENOENT || (error == 0 && S_ISDIR(st.st_mode))))
        return false;
    const qint64 length = file.isOpen() ? file.size() : 0;
    const qint64 posts = length <= kSmallTileMaxBytes ? 1201 : 3601;
    // A tile is no larger than the one-second tile: a larger file (a sparse
    // file put in its place) is no tile, named as one that cannot be read.
    if (length >= 2 * posts * posts && length <= readbound::kSrtmTile)
        return true;
    if (!SrtmDamagedTiles.contains(path))
        SrtmDamagedTiles << path;
    return false;
}

bool ReadSrtmTile(const QString& folder, const QString& name, float x0, float y0, float cs, float rs)
{
    int count = 0;
    TileFolderNames names(folder, name.left(3));
    const QString whole = names.Find(name + QStringLiteral(".hgt"));
    if (!whole.isEmpty() && IsWholeHgtFile(whole)) {
        ProcessWindowEvents();
        if (CurrentFeedback().Stopped())
            return false;
        ReadHgtIntoGrid(whole, x0, y0, cs, rs, false, false);
        ++count;
    }
    // Sub-tiles: row index first (1 = south), then column (1 = west).
    for (int parts : {3, 9}) {
        const QChar letter = parts == 3 ? QLatin1Char('P') : QLatin1Char('T');
        for (int i = 1; i <= parts; ++i) {
            for (int j = 1; j <= parts; ++j) {
                ProcessWindowEvents();
                if (CurrentFeedback().Stopped())
                    return false;
                const QString sub = name + letter + QString::number(i) + QString::number(j);
                const QString p = names.Find(sub + QStringLiteral(".hgt"));
                if (p.isEmpty() || !IsWholeHgtFile(p))
                    continue;
                const float dx = static_cast<float>((j - 1) * 1200.0 / cs / parts);
                const float dy = static_cast<float>((parts - i) * 1200.0 / rs / parts);
                ReadHgtIntoGrid(p, x0 + dx, y0 + dy, cs, rs, parts == 9, parts == 3);
                ++count;
            }
        }
    }
    return count > 0;
}

QStringList SrtmTileFileNames(const QString& name)
{
    QStringList names{name + QStringLiteral(".hgt")};
    for (int parts : {3, 9}) {
        const QChar letter = parts == 3 ? QLatin1Char('P') : QLatin1Char('T');
        for (int i = 1; i <= parts; ++i)
            for (int j = 1; j <= parts; ++j)
                names << name + letter + QString::number(i) + QString::number(j) + QStringLiteral(".hgt");
    }
    return names;
}

QString SrtmUnpackMessage(const QString& zip, const UnzipReport& report)
{
    return UnzipFaultText(QDir::toNativeSeparators(zip), report);
}

namespace {

// Whether a fault of the unzip layer keeps the tile from being read at all (a
// refused member only leaves that file unread).
bool EndsTheTile(UnzipFault f)
{
    return f != UnzipFault::None && f != UnzipFault::Refused;
}

// What reading a zipped tile gave: whether a file was read, and the fault that
// stopped it.
struct ZippedTileRead {
    bool read = false;
    UnzipReport report;
};

// Reads tile name from archive zip one tile file at a time, in the order
// ReadSrtmTile reads them: each member named as one of the tile's files is
// unpacked alone (no larger than a one-second tile) into a folder of its own in
// the temporary folder, read and removed. Nothing else of the archive is written.
ZippedTileRead ReadZippedTile(const QString& zip, const QString& name, float x0, float y0, float cs, float rs)
{
    ZippedTileRead r;
    const QString temp = GetTempDir();
    if (temp.isEmpty()) {
        r.report.fault = UnzipFault::NotWritten;
        r.report.path = QDir::tempPath();
        return r;
    }
    const QStringList members = UnzipMemberNames(zip, &r.report.fault);
    if (r.report.fault != UnzipFault::None)
        return r;
    const QString unpack = temp + QStringLiteral("unzip-") + name;
    const qsizetype damagedBefore = SrtmDamagedTiles.size();
    for (const QString& file : SrtmTileFileNames(name)) {
        if (!members.contains(file, Qt::CaseInsensitive))
            continue;
        QDir(unpack).removeRecursively();
        UnzipFile(zip, unpack, OnlyMembersNamed({file}, &r.report), kSrtmWholeTileBytes);
        if (EndsTheTile(r.report.fault))
            break;
        if (ReadSrtmTile(unpack, name, x0, y0, cs, rs))
            r.read = true;
        if (CurrentFeedback().Stopped())
            break;
    }
    QDir(unpack).removeRecursively();
    SrtmDamagedTiles.resize(damagedBefore);   // the archive is named, not its copy
    if (!EndsTheTile(r.report.fault))
        r.report = UnzipReport{};
    return r;
}

// A zipped tile of the folder that could not be unpacked: its message is shown
// and the first such archive is kept in SrtmMissing with its fault.
void NoteNotUnpacked(const QString& zip, const UnzipReport& report)
{
    const QString message = SrtmUnpackMessage(zip, report);
    if (SrtmMissing.notUnpacked.isEmpty()) {
        SrtmMissing.notUnpacked = zip;
        SrtmMissing.zipLibraryMissing = report.fault == UnzipFault::NoLibrary;
        SrtmMissing.unpackFault = report.fault;
        SrtmMissing.unpackMessage = message;
    }
    SrtmMissing.archivesNotUnpacked.append(zip);
    CurrentFeedback().Ask(message, 0);
}

// What a zipped tile of the folder gave: read, missing (no whole tile in it: the
// missing-tile rule follows), left out (it could not be unpacked: said, no question),
// or the end of the run (no zip library).
enum class ZipOutcome { Read, Missing, LeftOut, EndRun };

// A zipped tile that cannot be unpacked says why. A damaged archive (or one that
// cannot be read, or a temporary folder that cannot be written) leaves that tile
// missing and the run goes on; without the zip library the run ends there, its
// tiles after it unread. Neither is a stop.
ZipOutcome ReadFolderZip(const QString& zip, const QString& name, float x0, float y0, float cs, float rs)
{
    const ZippedTileRead z = ReadZippedTile(zip, name, x0, y0, cs, rs);
    if (EndsTheTile(z.report.fault)) {
        NoteNotUnpacked(zip, z.report);
        if (CurrentFeedback().Stopped())
            return ZipOutcome::LeftOut;
        SrtmMissing.tiles.append(name);
        SrtmMissing.endedEarly = z.report.fault == UnzipFault::NoLibrary;
        return SrtmMissing.endedEarly ? ZipOutcome::EndRun : ZipOutcome::LeftOut;
    }
    // A zip that holds no whole tile is a missing tile.
    if (!z.read && !CurrentFeedback().Stopped() && !SrtmDamagedTiles.contains(zip))
        SrtmDamagedTiles << zip;
    return z.read ? ZipOutcome::Read : ZipOutcome::Missing;
}

enum class TileOutcome { Read, Missing, Stop };

// Downloads the tile when allowed (step "download" of the run); Read when a tile was
// found (downloaded or already there), Missing otherwise, Stop when the run ends.
TileOutcome DownloadTile(const QString& name, const QString& progressText, float x0, float y0, float cs, float rs)
{
    QString dlFolder = FolderWithSlash(SrtmLocalPath.isEmpty() ? GetTempDir() : SrtmLocalPath);
    auto existing = [&](const QString& f) {
        if (!MatchingHeightFiles(f, name).isEmpty())
            return true;
        const QString sub = FindPathNoCase(f, name.left(3));
        return !sub.isEmpty() && !MatchingHeightFiles(sub, name).isEmpty();
    };
    int found = 0;
    if (!existing(dlFolder) && SrtmInternet < 2) {
        QString localZip = TempFileName(QStringLiteral("hgt.zip"));
        if (!localZip.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
            localZip += QStringLiteral(".zip");
        QString address = SrtmInternetPath;
        if (address.isEmpty())
            address = QString::fromLatin1(SrtmMirrorFolders[QRandomGenerator::global()->bounded(4)]);
        if (!address.endsWith(QLatin1Char('/')))
            address += QLatin1Char('/');
        address += name + QStringLiteral(".hgt.zip");
        if (!UnzipDllPresent()) {
            CurrentFeedback().Ask(kNoUnzip, 0);
            return TileOutcome::Stop;
        }
        found = DownloadFile(address, localZip, name + QStringLiteral(".hgt") + progressText, false, true, false);
        ProcessWindowEvents();
        if (CurrentFeedback().Stopped()) {
            QFile::remove(localZip);
            return TileOutcome::Stop;
        }
        if (found == 1 && SrtmInternet == 0) {
            // Not kept: read straight from the archive. A page or a broken archive
            // is a missing tile.
            const ZippedTileRead z = ReadZippedTile(localZip, name, x0, y0, cs, rs);
            QFile::remove(localZip);
            if (CurrentFeedback().Stopped())
                return TileOutcome::Stop;
            return EndsTheTile(z.report.fault) ? TileOutcome::Missing : TileOutcome::Read;
        }
        if (found == 1) {
            const QString sub = FindPathNoCase(dlFolder, name.left(3));
            const QString target = (!sub.isEmpty() && QFileInfo(sub).isDir()) ? FolderWithSlash(sub) : dlFolder;
            // Kept: only the tile's own files are unpacked, none larger than a
            // one-second tile and all together within kSrtmKeptTileBytes (a file
            // refused so leaves the others).
            UnzipReport report;
            UnzipFile(localZip, target, OnlyMembersNamed(SrtmTileFileNames(name), &report), kSrtmWholeTileBytes, -1,
                      kSrtmKeptTileBytes);
            QFile::remove(localZip);
            if (EndsTheTile(report.fault)) {
                // A page or a broken archive: the tile is missing, and nothing of it stays.
                DeleteMatching(target, name);
                found = 0;
            }
        } else {
            found = 0;
            QFile::remove(localZip);
        }
    } else {
        found = existing(dlFolder) ? 1 : 0;
    }
    if (CurrentFeedback().Stopped())
        return TileOutcome::Stop;
    if (found > 0) {
        ReadSrtmTile(dlFolder, name, x0, y0, cs, rs);
        return CurrentFeedback().Stopped() ? TileOutcome::Stop : TileOutcome::Read;
    }
    return TileOutcome::Missing;
}
}  // namespace

bool ExtractSRTM(const QString& folder, bool match)
{
    bool mayDownload = match;
    if (match && SrtmInternet != 0)
        mayDownload = SrtmFolderOf(folder).compare(SrtmFolderOf(SrtmLocalPath), Qt::CaseInsensitive) == 0;

    const MapTileRange range = BeginMapTileRange();
    const MapCornersType& c = MapCorners;
    const int s = range.south, n = range.north, w = range.west, e = range.east;
    const double latSpan = static_cast<double>(c.lat1) - c.lat3, lonSpan = static_cast<double>(c.lon3) - c.lon1;

    OperationScope op(OperationCode::ExtractSrtm);
    CloseTileFile(TileSlotSrtm);
    SrtmMissing = {};

    // No drive letters here: the folder is used as it stands.
    const QString baseFolder = FolderWithSlash(folder);
    QString searchFolder = SrtmSubfolder(baseFolder);
    if (searchFolder.isEmpty())
        searchFolder = baseFolder;
    SrtmMissing.folder = searchFolder;
    ProcessWindowEvents();

    const int nx = ElevationGrid.nx(), ny = ElevationGrid.ny();
    if (nx < 2 || ny < 2 || !(latSpan > 0) || !(lonSpan > 0)) {
        const bool answer = !CurrentFeedback().Stopped();
        return answer;
    }
    const float rs = static_cast<float>(latSpan * 1200.0 / (ny - 1));
    const float cs = static_cast<float>(lonSpan * 1200.0 / (nx - 1));
    const QString keptStatus = StatusText;
    SrtmMissing.tilesCovered = std::max(0, n - s + 1) * std::max(0, e - w + 1);

    for (int t = s; t <= n && !CurrentFeedback().Stopped(); ++t) {
        for (int g = w; g <= e; ++g) {
            const QString progressText = QStringLiteral(" %1/%2").arg(OperationProgress.TilesDone + 1).arg(OperationProgress.TileCount);
            SetStatus(keptStatus + progressText);
            ProcessWindowEvents();
            // The exact (fractional) column and row of the tile's edges: every cell is
            // then read at its own position.
            const float x0 = static_cast<float>((g - static_cast<double>(c.lon1)) / lonSpan * (nx - 1));
            const float y0 = static_cast<float>((static_cast<double>(c.lat1) - t - 1) / latSpan * (ny - 1));
            int nameLon = g;
            if (nameLon > 179)
                nameLon -= 360;
            if (nameLon < -180)
                nameLon += 360;
            const QString name = SrtmTileName(t, nameLon);

            for (;;) {   // Retry comes back here
                if (ReadSrtmTile(searchFolder, name, x0, y0, cs, rs) || CurrentFeedback().Stopped())
                    break;
                bool missing = true;
                const QString zip = FindTileFile(searchFolder, name, QStringLiteral(".hgt.zip"));
                if (!zip.isEmpty()) {
                    const ZipOutcome o = ReadFolderZip(zip, name, x0, y0, cs, rs);
                    if (o == ZipOutcome::EndRun)
                        return !CurrentFeedback().Stopped();
                    if (o == ZipOutcome::LeftOut)
                        break;
                    missing = o == ZipOutcome::Missing;
                } else {
                    if (CurrentFeedback().Stopped())
                        break;
                    if (mayDownload) {
                        const TileOutcome o = DownloadTile(name, progressText, x0, y0, cs, rs);
                        if (o == TileOutcome::Stop) {
                            if (!CurrentFeedback().Stopped() && !UnzipDllPresent()) {
                                // No zip library for the tile to download: the run
                                // ended with the message, the tiles from here on
                                // unread; not a stop.
                                SrtmMissing.zipLibraryMissing = true;
                                SrtmMissing.unpackFault = UnzipFault::NoLibrary;
                                SrtmMissing.unpackMessage = kNoUnzip;
                                SrtmMissing.tiles.append(name);
                                SrtmMissing.endedEarly = true;
                                return true;
                            }
                            break;
                        }
                        missing = o == TileOutcome::Missing;
                    }
                }
                if (missing && !CurrentFeedback().Stopped() && IgnoreMissing)
                    SrtmMissing.tiles.append(name);
                if (!missing || CurrentFeedback().Stopped() || IgnoreMissing)
                    break;
                const int a = CurrentFeedback().Ask(kSrtmMissing + QStringLiteral("\r\n") + (baseFolder + name).toLower(),
                                      kStyleAbortRetryIgnore);
                if (a == kAnswerAbort)
                    RunLevel = 0;
                if (a != kAnswerRetry) {
                    if (a != kAnswerAbort)
                        SrtmMissing.tiles.append(name);
                    break;
                }
            }
            if (CurrentFeedback().Stopped())
                break;
            OperationProgress.TilesDone += 1;
        }
    }
    const bool answer = !CurrentFeedback().Stopped();
    return answer;
}
