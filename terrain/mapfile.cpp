// The binary map file: the mark 5000.0, the grid size, the 50-byte record, the
// 34-byte corners block, the elevation grid and the land-cover grid, little-endian
// and packed. Written field by field; never a memory image of the structs.

#include "terrain/mapmodel.h"
#include "runtime/dialogs.h"
#include "platform/helpers.h"
#include "runtime/feedback.h"
#include "terrain/palette.h"

#include "platform/lebytes.h"
#include "saving/saving.h"

#include "runtime/helpers.h"
#include "runtime/operation.h"
#include "runtime/programfolder.h"
#include "runtime/uitext/uitext.h"
#include "terrain/landcover.h"
#include "terrain/mapproperties.h"
#include "terrain/maphooks.h"
#include "terrain/settings_vars.h"

#include <algorithm>
#include <QBuffer>
#include <QFile>
#include <QCursor>
#include <QGuiApplication>
#include <QtEndian>

#include <cstring>
#include <new>

namespace {

constexpr float kMapFileMark = 5000.0f;
constexpr qint64 kHeaderBytes = 96;       // mark, nx, ny, record (50), corners block (34)
constexpr int kMessageError = 16;

// ---- little-endian field writer and reader ----

using Writer = LittleEndianWriter;

class Reader {
public:
    explicit Reader(const QByteArray& in) : in_(in) {}
    uint8_t I8() { return static_cast<uint8_t>(in_.at(pos_++)); }
    int16_t I16() { return qFromLittleEndian<int16_t>(Take(2)); }
    int32_t I32() { return qFromLittleEndian<int32_t>(Take(4)); }
    float F32()
    {
        const uint32_t bits = qFromLittleEndian<uint32_t>(Take(4));
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }

private:
    const char* Take(int n)
    {
        const char* p = in_.constData() + pos_;
        pos_ += n;
        return p;
    }
    const QByteArray& in_;
    int pos_ = 0;
};

void WriteRecord(Writer& w, const MapRecordType& r)
{
    w.F32(r.lon);
    w.F32(r.lat);
    w.F32(r.size);
    w.I16(r.Mapmode);
    w.F32(r.con);
    w.F32(r.bri);
    w.F32(r.minx);
    w.F32(r.maxx);
    w.F32(r.light);
    w.U8(r.c1);
    w.U8(r.adjust);
    w.F32(r.hmin);
    w.F32(r.hmax);
    w.F32(r.hmoy);
    w.U8(r.spare1);
    w.U8(r.spare2);
}

void ReadRecord(Reader& rd, MapRecordType& r)
{
    r.lon = rd.F32();
    r.lat = rd.F32();
    r.size = rd.F32();
    r.Mapmode = rd.I16();
    r.con = rd.F32();
    r.bri = rd.F32();
    r.minx = rd.F32();
    r.maxx = rd.F32();
    r.light = rd.F32();
    r.c1 = rd.I8();
    r.adjust = rd.I8();
    r.hmin = rd.F32();
    r.hmax = rd.F32();
    r.hmoy = rd.F32();
    r.spare1 = rd.I8();
    r.spare2 = rd.I8();
}

void WriteCorners(Writer& w, const MapCornersType& c)
{
    for (float v : {c.lon1, c.lon2, c.lon3, c.lon4, c.lat1, c.lat2, c.lat3, c.lat4})
        w.F32(v);
    w.I16(c.city);
}

void ReadCorners(Reader& rd, MapCornersType& c)
{
    for (float* v : {&c.lon1, &c.lon2, &c.lon3, &c.lon4, &c.lat1, &c.lat2, &c.lat3, &c.lat4})
        *v = rd.F32();
    c.city = rd.I16();
}

// Writes the cells of a grid as little-endian bytes, a block at a time (no copy
// of the whole grid beside it); false when a write fails.
bool WriteGrid(QIODevice& out, const ElevationGridType& g)
{
    constexpr size_t kBlockCells = size_t(1) << 18;
    QByteArray block(static_cast<qsizetype>(std::min(g.size(), kBlockCells) * 2), Qt::Uninitialized);
    for (size_t first = 0; first < g.size(); first += kBlockCells) {
        const size_t count = std::min(kBlockCells, g.size() - first);
        char* p = block.data();
        for (size_t i = 0; i < count; ++i)
            qToLittleEndian<int16_t>(g.data()[first + i], p + 2 * i);
        if (out.write(p, qint64(count * 2)) != qint64(count * 2))
            return false;
    }
    return true;
}

// Writes the current map in the file's layout; false when a write fails.
bool WriteMap(QIODevice& out)
{
    QByteArray head;
    Writer w(head);
    w.F32(kMapFileMark);
    w.I32(ElevationGrid.nx());
    w.I32(ElevationGrid.ny());
    WriteRecord(w, MapRecord);
    WriteCorners(w, MapCorners);
    if (out.write(head) != head.size() || !WriteGrid(out, ElevationGrid))
        return false;
    QByteArray sizes;
    Writer c(sizes);
    c.I32(LandCoverGrid.nx());
    c.I32(LandCoverGrid.ny());
    const auto cover = static_cast<qint64>(LandCoverGrid.size());
    return out.write(sizes) == sizes.size() &&
           out.write(reinterpret_cast<const char*>(LandCoverGrid.data()), cover) == cover;
}

// Reads exactly n bytes into dst; false on a short or failed read.
bool ReadExactly(QFile& f, char* dst, qint64 n)
{
    qint64 done = 0;
    while (done < n) {
        const qint64 got = f.read(dst + done, n - done);
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

void ShowFileError(const QString& shownPath, const QString& reason)
{
    CurrentFeedback().Ask(shownPath + QStringLiteral("\r\n") + reason, kMessageError);
}

// The map as read from a file, before it replaces the current one.
struct MapFileContents {
    MapRecordType record;
    MapCornersType corners;
    ElevationGridType elevation;
    LandCoverGridType cover;
    bool hasCover = false;
};

enum class ReadResult { Read, WrongMark, Failed };

// Reads and checks a map file. Every size is checked against the file length
// before anything is allocated; nothing of the current map is touched.
ReadResult ReadMapFile(const QString& path, const QString& shownPath, MapFileContents& m)
{
    QFile f;
    int error = 0;
    unsigned mode = 0;
    if (!OpenForRead(f, path, &error, &mode)) {
        ShowFileError(shownPath, OpenRefusedReason(error, mode));
        return ReadResult::Failed;
    }
    const qint64 length = f.size();
    QByteArray head(kHeaderBytes, Qt::Uninitialized);
    if (length < 4 || !ReadExactly(f, head.data(), 4)) {
        ShowFileError(shownPath, QStringLiteral("Файл закінчується перед позначкою формату"));
        return ReadResult::Failed;
    }
    {
        Reader rd(head);
        if (rd.F32() != kMapFileMark)
            return ReadResult::WrongMark;
    }
    if (length < kHeaderBytes || !ReadExactly(f, head.data() + 4, kHeaderBytes - 4)) {
        ShowFileError(shownPath, QStringLiteral("Файл закінчується всередині заголовка карти"));
        return ReadResult::Failed;
    }
    Reader rd(head);
    rd.F32();
    const int32_t nx = rd.I32();
    const int32_t ny = rd.I32();
    const qint64 cells = static_cast<qint64>(nx) * ny;
    if (nx < 2 || ny < 2 || cells > (length - kHeaderBytes) / 2) {
        ShowFileError(shownPath, QStringLiteral("Розміри сітки %1 x %2 не відповідають довжині файлу (%3 байт)")
                                     .arg(nx).arg(ny).arg(length));
        return ReadResult::Failed;
    }
    ReadRecord(rd, m.record);
    ReadCorners(rd, m.corners);

    // The grid of the file's size, refused with the reason when memory cannot
    // hold it; it is read straight into its cells, a block at a time, with no copy
    // of the file's grid beside it.
    try {
        m.elevation.Redim(nx, ny);
    } catch (const std::bad_alloc&) {
        ReportNotEnoughMemory(ElevationGridMemoryWhat(nx, ny));
        return ReadResult::Failed;
    }
    constexpr qint64 kBlockCells = qint64(1) << 19;
    for (qint64 first = 0; first < cells; first += kBlockCells) {
        const qint64 count = std::min(kBlockCells, cells - first);
        int16_t* to = m.elevation.data() + first;
        if (!ReadExactly(f, reinterpret_cast<char*>(to), count * 2)) {
            ShowFileError(shownPath, f.errorString());
            return ReadResult::Failed;
        }
        for (qint64 i = 0; i < count; ++i)
            to[i] = qFromLittleEndian<int16_t>(to + i);
    }

    // The land-cover part is optional (older files end after the elevation grid);
    // it is taken only when its size is that of the elevation grid.
    char sizes[8];
    if (!ReadExactly(f, sizes, 8))
        return ReadResult::Read;
    const int32_t cnx = qFromLittleEndian<int32_t>(sizes);
    const int32_t cny = qFromLittleEndian<int32_t>(sizes + 4);
    if (cnx != nx || cny != ny)
        return ReadResult::Read;
    if (f.size() - f.pos() < cells) {
        ShowFileError(shownPath, QStringLiteral("Файл закінчується всередині сітки рослинності; її не прочитано"));
        return ReadResult::Read;
    }
    try {
        m.cover.Redim(nx, ny);
    } catch (const std::bad_alloc&) {
        ReportNotEnoughMemory(LandCoverGridMemoryWhat(nx, ny));
        return ReadResult::Failed;
    }
    if (!ReadExactly(f, reinterpret_cast<char*>(m.cover.data()), cells)) {
        ShowFileError(shownPath, f.errorString());
        return ReadResult::Read;
    }
    m.hasCover = true;
    return ReadResult::Read;
}

bool EndsWithNoCase(const QString& text, const char* ending)
{
    return text.endsWith(QLatin1String(ending), Qt::CaseInsensitive);
}

class BusyCursor {
public:
    BusyCursor()
    {
        active_ = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
        if (active_)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~BusyCursor()
    {
        if (active_)
            QGuiApplication::restoreOverrideCursor();
    }

private:
    bool active_;
};

}  // namespace

QByteArray MapFileBytes()
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    WriteMap(buffer);
    return out;
}

bool SaveMapFile(const QString& path)
{
    BusyCursor busy;
    // The new file is written beside the old one and renamed over it only when
    // complete and on the disk, so a failed or killed save keeps the old file.
    // Written straight from the grids: a copy of a large map in memory could fail
    // where the file would not.
    QString error;
    QString injected;
    ReplaceFileWholeWith(
        path,
        [&injected](QIODevice& out) {
            if (!WriteMap(out))
                return false;
            injected = MapFileInjectedWriteError;
            return injected.isEmpty();
        },
        &error);
    if (!injected.isEmpty())
        error = injected;
    if (!error.isEmpty()) {
        CurrentFeedback().Ask(path + QStringLiteral("\r\n") + error, kMessageError);
        return false;
    }
    const QString formerName = MapFileName;
    const bool firstSave = MapFileOwn.isEmpty();
    MapFileName = path;
    MapFileOwn = path;
    MapModified = false;
    if (firstSave && MapFirstSavedHook)
        MapFirstSavedHook(formerName, path);
    SetStatus(FileNameOfPath(path) + QStringLiteral(" було збережено"));
    return true;
}

QString FindMapFile(const QString& givenPath, const QString& projectFile, const QString& programFolder)
{
    const QString path = UnquotedPath(givenPath);
    if (FileExists(path))
        return path;
    // A map named in a project that was moved: look in the project's folder, then
    // in the program folder.
    const QString name = FileNameOfPath(path);
    const QString candidate = FolderOfPath(projectFile) + name;
    if (FileExists(candidate))
        return candidate;
    QString folder = programFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return FileExists(folder + name) ? folder + name : QString();
}

bool OpenMapFile(const QString& givenPath)
{
    if (!EndsWithNoCase(UnquotedPath(givenPath), "map"))
        return false;
    return OpenFoundMapFile(givenPath, FindMapFile(givenPath, ProjectFileNameHook ? ProjectFileNameHook() : QString(),
                                                   ProgramFolder()));
}

bool OpenFoundMapFile(const QString& givenPath, const QString& found)
{
    // Quotes are removed and blanks trimmed; the letter case stays as given.
    if (!EndsWithNoCase(UnquotedPath(givenPath), "map"))
        return false;
    const QString path = found;
    bool answer = false;
    bool coverFromFile = false;
    if (!path.isEmpty()) {
        MapFileContents m;
        if (ReadMapFile(path, givenPath, m) == ReadResult::Read) {
            ElevationGrid = std::move(m.elevation);
            MapRecord = m.record;
            MapCorners = m.corners;
            if (m.hasCover) {
                LandCoverGrid = std::move(m.cover);
                coverFromFile = true;
                // A map saved without land-cover data carries only zeros.
                LandCoverGridRead = std::any_of(LandCoverGrid.data(), LandCoverGrid.data() + LandCoverGrid.size(),
                                                [](uint8_t c) { return c != 0; });
            }
            MapFileName = path;
            MapFileOwn = path;
            answer = true;
            // Values typed for another map are not offered for this one.
            PendingMapDraft.reset();
            if (UpdateMapHistoryMenusHook)
                UpdateMapHistoryMenusHook(0);
        }
        RunLevel = 1;
    }
    LoadElevationPalette();
    EndOperation();

    if (answer && LandCoverMode && !coverFromFile)
        LoadLandCover();
    MapModified = !answer;
    return answer;
}
