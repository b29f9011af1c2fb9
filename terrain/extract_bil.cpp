// BIL grids and TW tile sets resampled into the elevation grid (terrain/extract.h).
#include "terrain/extract.h"
#include "runtime/dialogs.h"
#include "platform/helpers.h"
#include "platform/plainfile.h"
#include "platform/readbounds.h"
#include "runtime/feedback.h"

#include "runtime/operation.h"
#include "platform/promptsink.h"
#include "runtime/uitext/uitext.h"
#include "terrain/filelist.h"
#include "terrain/mapmodel.h"
#include "terrain/tilefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace {
constexpr double kVoidAtOrBelow = -1000;      // 16- and 32-bit cells of -1000 or below are voids
constexpr int kNamedSkips = 10;               // grids named in the one message of an extraction

// What the header (and the world file) say about a grid.
struct BilHeader {
    double nrows = 0, ncols = 0;   // whole numbers only once checked (see GridSize)
    double nbits = 0;
    double ulxmap = 0, ulymap = 0, xdim = 0, ydim = 0;   // ydim kept negated
    double cellsize = 0, xllcenter = 0, yllcenter = 0;
    double vscale = 1;
    bool rejected = false;   // NBANDS, LAYOUT or BYTEORDER ruled the file out
    QString rejectedLine;    // that line, key and value as read
};

double Number(const QString& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
}

// Lines end with LF (a last line without one is ignored); characters of code 31 or
// below are dropped, so CR vanishes and a TAB does not separate key and value. The
// key ends at the first blank found from the second character on.
BilHeader ReadHeader(const QByteArray& text)
{
    BilHeader h;
    QByteArray line;
    for (char ch : text) {
        if (ch != '\n') {
            if (static_cast<uchar>(ch) > 31)
                line += ch;
            continue;
        }
        const QString l = QString::fromLatin1(line);
        line.clear();
        const int blank = l.indexOf(QLatin1Char(' '), 1);
        if (blank < 0)
            continue;
        const QString key = l.left(blank).trimmed().toUpper();
        const QString value = l.mid(blank + 1).trimmed().toUpper();
        if (key == QLatin1String("NROWS"))
            h.nrows = std::trunc(Number(value));
        else if (key == QLatin1String("NCOLS"))
            h.ncols = std::trunc(Number(value));
        else if (key == QLatin1String("NBITS"))
            h.nbits = std::trunc(Number(value));
        else if (key == QLatin1String("NBANDS") && value != QLatin1String("1"))
            h.rejected = true;
        else if (key == QLatin1String("LAYOUT") && value != QLatin1String("BIL"))
            h.rejected = true;
        else if (key == QLatin1String("BYTEORDER") && value != QLatin1String("I") && value != QLatin1String("LSBFIRST"))
            h.rejected = true;
        else if (key == QLatin1String("ULXMAP"))
            h.ulxmap = Number(value);
        else if (key == QLatin1String("ULYMAP"))
            h.ulymap = Number(value);
        else if (key == QLatin1String("XDIM"))
            h.xdim = Number(value);
        else if (key == QLatin1String("YDIM"))
            h.ydim = -Number(value);
        else if (key == QLatin1String("CELLSIZE"))
            h.cellsize = Number(value);
        else if (key == QLatin1String("XLLCENTER"))
            h.xllcenter = Number(value);
        else if (key == QLatin1String("YLLCENTER"))
            h.yllcenter = Number(value);
        else if (key == QLatin1String("VSCALE"))
            h.vscale = Number(value);
        if (h.rejected) {
            h.rejectedLine = key + QLatin1Char(' ') + value;
            break;
        }
    }
    return h;
}

// The message of a grid file passed over, and why.
QString Damaged(const QString& path, const QString& what)
{
    return path + QStringLiteral(": файл BIL пропущено: ") + what;
}

// The header's rows and columns as whole numbers, checked against the length of
// the grid file before anything is multiplied: neither may exceed the bytes the
// file has, and their product must fit. Empty (with *damage set) otherwise.
bool GridSize(const BilHeader& h, qint64 fileLength, qint64& rows, qint64& cols, qint64& cells, QString* damage)
{
    const double limit = static_cast<double>(fileLength);
    if (!(h.nrows >= 1 && h.ncols >= 1)) {
        *damage = QStringLiteral("неприпустимий розмір сітки у заголовку (NROWS %1, NCOLS %2)").arg(h.nrows).arg(h.ncols);
        return false;
    }
    if (h.nrows > limit || h.ncols > limit) {
        *damage = QStringLiteral("заголовок обіцяє %1 x %2 клітинок, а файл має лише %3 байт")
                      .arg(h.nrows, 0, 'f', 0).arg(h.ncols, 0, 'f', 0).arg(fileLength);
        return false;
    }
    rows = static_cast<qint64>(h.nrows);
    cols = static_cast<qint64>(h.ncols);
    if (__builtin_mul_overflow(rows, cols, &cells) || cells > std::numeric_limits<qint64>::max() / 8) {
        *damage = QStringLiteral("заголовок обіцяє %1 x %2 клітинок, а файл має лише %3 байт").arg(rows).arg(cols).arg(fileLength);
        return false;
    }
    return true;
}

// The six numbers of a world file; false when it has fewer. Characters of code 32 or
// below are dropped and lines end with LF.
bool ReadWorldFile(const QString& path, double v[6])
{
    // Weighed on the open file and read no further than its bound.
    const PlainFileRead read = ReadPlainFileBounded(path, readbound::kTileHeader);
    if (!read.ok())
        return false;
    const QList<QByteArray> lines = read.bytes.split('\n');
    if (lines.size() < 6)
        return false;
    for (int k = 0; k < 6; ++k) {
        QByteArray l;
        for (char ch : lines[k])
            if (static_cast<uchar>(ch) > 32)
                l += ch;
        v[k] = Number(QString::fromLatin1(l));
    }
    return true;
}

// The path of a file beside path, named like it but with another extension (found
// without regard to letter case); empty when none exists.
QString Companion(const QFileInfo& grid, const QString& extension)
{
    const QString name = grid.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString p = FindPathNoCase(grid.absolutePath(), name.left(dot + 1) + extension);
    return !p.isEmpty() && QFileInfo(p).isFile() ? p : QString();
}
}  // namespace

QStringList TwTileCandidates(int i, int j)
{
    const auto part = [](int k, QChar pos, QChar neg, int degreeDigits) {
        const int hundredths = std::abs(k) * 5;   // |k / 20| in hundredths of a degree
        const QString text = QStringLiteral("%1.%2")
                                 .arg(hundredths / 100, degreeDigits, 10, QLatin1Char('0'))
                                 .arg(hundredths % 100, 2, 10, QLatin1Char('0'));
        const QString degree = (k >= 0 ? pos : neg) + text.left(degreeDigits);
        return std::pair<QString, QString>(degree, degree + QLatin1Char('X') + text.right(2));
    };
    const auto [latDeg, latFull] = part(i, QLatin1Char('N'), QLatin1Char('S'), 2);
    const auto [lonDeg, lonFull] = part(j, QLatin1Char('E'), QLatin1Char('W'), 3);
    QStringList out;
    for (const char* kind : {"TWE19", "TWC19", "TWE13", "TWC13"})
        out << latDeg + QLatin1Char('/') + lonDeg + QLatin1Char('/') + QLatin1String(kind) + latFull + lonFull
                   + QStringLiteral(".bil");
    return out;
}

namespace {

// The grid's size as its header and the file's length give it.
struct BilGrid {
    qint64 nrows = 0, ncols = 0, cells = 0;
    qint64 NR() const { return nrows - 1; }
    qint64 NC() const { return ncols - 1; }
};

// Where the grid lies: the cell sizes (height negative going south), the west and
// north edges, and the bits per cell.
struct BilPlacement {
    double width = 0, height = 0, west = 0, north = 0;
    int bits = 0;
};

// The header beside the grid file; none when it is missing, unreadable, too large
// to be a header or refused, with the reason in damage.
std::optional<BilHeader> ReadCompanionHeader(const QFileInfo& info, QString& damage)
{
    const QString headerPath = Companion(info, QStringLiteral("hdr"));
    if (headerPath.isEmpty()) {
        damage = QStringLiteral("немає файлу заголовка (.hdr)");
        return std::nullopt;
    }
    // Weighed on the open file and read no further than its bound: a header
    // growing meanwhile is refused as too large, not read on.
    const PlainFileRead read = ReadPlainFileBounded(headerPath, readbound::kTileHeader);
    if (read.fault == PlainReadFault::TooLarge) {
        damage = QStringLiteral("заголовок завеликий");
        return std::nullopt;
    }
    if (!read.ok()) {
        damage = QStringLiteral("заголовок не вдається прочитати: ")
                 + (read.fault == PlainReadFault::NotPlain || read.fault == PlainReadFault::CannotOpen
                        ? OpenRefusedReason(read.error, read.mode)
                        : PlainReadRefusedReason(read));
        return std::nullopt;
    }
    const BilHeader header = ReadHeader(read.bytes);
    if (header.rejected) {
        damage = QStringLiteral("заголовок описує сітку, яку програма не читає (%1); читається один канал "
                                "(NBANDS 1), розміщення BIL і порядок байтів I або LSBFIRST")
                     .arg(header.rejectedLine);
        return std::nullopt;
    }
    return header;
}

// The placement from the header's cell centre and size, else the world file beside
// the grid, else the header's upper-left corner and cell steps.
// (*note is set when the file's length overrules NBITS, saying why.)
BilPlacement PlaceGrid(const QFileInfo& info, const BilHeader& hd, qint64 L, const BilGrid& g, QString* note)
{
    BilPlacement at;
    const qint64 NR = g.NR(), NC = g.NC();
    double world[6];
    at.bits = hd.nbits == 8 || hd.nbits == 16 || hd.nbits == 32 ? static_cast<int>(hd.nbits) : 0;
    if (hd.cellsize != 0 && (hd.xllcenter != 0 || hd.yllcenter != 0) && NC != 0 && NR != 0) {
        at.width = hd.cellsize;
        at.height = -hd.cellsize;
        at.west = hd.xllcenter;
        at.north = hd.yllcenter + hd.cellsize * NR;
        // A file that is exactly a whole grid of 1, 2 or 4 bytes a cell has that
        // depth, whatever NBITS says: headers written by hand often keep an NBITS
        // that does not fit the data beside them. A length that matches no whole
        // grid leaves the depth to NBITS, so that a 16-bit grid cut short is a
        // short file, never a grid of 8-bit heights; without NBITS the bits are 8
        // for every whole byte per cell (bytes after the last cell count for
        // nothing), whenever that gives 8, 16 or 32.
        // A file that holds at least a whole grid deeper than NBITS, where NBITS's
        // grid would leave more than a row of bytes over, has the deeper cells: an
        // NBITS 8 over 16-bit heights with a few bytes after them would make up
        // every height. That is said, since the header is overruled.
        const qint64 perCell = L / g.cells;
        const bool whole = L % g.cells == 0 && (perCell == 1 || perCell == 2 || perCell == 4);
        const qint64 b = 8 * perCell;
        const qint64 nbitsBytes = at.bits / 8;
        if (whole || (hd.nbits == 0 && (b == 8 || b == 16 || b == 32))) {
            at.bits = static_cast<int>(b);
        } else if (nbitsBytes > 0 && (b == 16 || b == 32) && b > at.bits
                   && L - g.cells * nbitsBytes > g.ncols * nbitsBytes) {
            *note = info.filePath()
                    + QStringLiteral(": NBITS %1 лишає поза сіткою понад рядок даних, а файл (%2 байт) вміщує цілу "
                                     "сітку %3 x %4 клітинок по %5 біт: клітинки прочитано по %5 біт")
                          .arg(at.bits).arg(L).arg(g.nrows).arg(g.ncols).arg(b);
            at.bits = static_cast<int>(b);
        }
    } else if (const QString wf = Companion(info, QStringLiteral("blw")); !wf.isEmpty() && ReadWorldFile(wf, world)) {
        at.width = world[0];
        at.height = world[3];
        at.west = world[4];
        at.north = world[5];
    } else {
        at.width = hd.xdim;
        at.height = hd.ydim;
        at.west = hd.ulxmap;
        at.north = hd.ulymap;
    }
    return at;
}

// Whether the grid reaches into the map's corners c.
bool GridMeetsMap(const BilPlacement& at, const BilGrid& g, const MapCornersType& c)
{
    const double southOrNorth = at.north + at.height * g.NR(), eastOrWest = at.west + at.width * g.NC();
    return !(std::max(at.north, southOrNorth) < c.lat3 || std::min(at.north, southOrNorth) > c.lat1
             || std::min(at.west, eastOrWest) > c.lon3 || std::max(at.west, eastOrWest) < c.lon1);
}

// The cells read from the grid file, 8-bit whole numbers, 16-bit whole numbers or
// 32-bit floats, little-endian.
struct BilCells {
    QByteArray raw;
    qint64 ncols = 0;
    int bits = 0, bytesPerCell = 0;
    qint64 held = 0;

    // The value of the cell in column q, row r; false for a void or a cell the file
    // does not hold.
    bool At(qint64 q, qint64 r, double& v) const
    {
        const qint64 k = r * ncols + q;
        if (k < 0 || k >= held)
            return false;
        const char* p = raw.constData() + k * bytesPerCell;
        if (bits == 8) {
            v = static_cast<uchar>(*p);
            return true;   // bytes are never voids
        }
        if (bits == 16)
            v = qFromLittleEndian<qint16>(p);
        else
            v = qFromLittleEndian<float>(p);
        return std::isfinite(v) && v > kVoidAtOrBelow;
    }
};

// Each map cell inside the grid takes the grid's height there, interpolated between
// the four cells round it and scaled by the header's vertical scale; row by row, with
// progress, until the user stops.
void ResampleIntoMap(const BilCells& cells, const BilPlacement& at, const BilGrid& g, double vscale,
                     const MapCornersType& c)
{
    const int nx = ElevationGrid.nx(), ny = ElevationGrid.ny();
    if (nx < 2 || ny < 2)
        return;
    const qint64 NR = g.NR(), NC = g.NC();
    const double scale = vscale != 0 ? 1 / vscale : 1;
    const double latStep = (static_cast<double>(c.lat1) - c.lat3) / (ny - 1);
    const double lonStep = (static_cast<double>(c.lon3) - c.lon1) / (nx - 1);
    double la = c.lat3;
    for (int y = 0; y < ny; ++y) {
        double lo = c.lon1;
        const float r = static_cast<float>((la - at.north) / at.height);
        // Positions beyond the grid (or not numbers at all) are never turned
        // into integers.
        const bool rowInside = r >= 0 && r < static_cast<float>(NR);
        const qint64 R = rowInside ? static_cast<qint64>(std::floor(r)) : -1;
        const double fr = r - R;
        if (rowInside && R >= 0 && R < NR) {
            for (int x = 0; x < nx; ++x, lo += lonStep) {
                const float q = static_cast<float>((lo - at.west) / at.width);
                if (!(q >= 0 && q < static_cast<float>(NC)))
                    continue;
                const qint64 Q = static_cast<qint64>(std::floor(q));
                if (Q < 0 || Q >= NC)
                    continue;
                const double fq = q - Q;
                double v00, v01, v10, v11;
                if (!cells.At(Q, R, v00) || !cells.At(Q + 1, R, v01) || !cells.At(Q, R + 1, v10) ||
                    !cells.At(Q + 1, R + 1, v11))
                    continue;
                const double v = ((v00 * (1 - fq) + v01 * fq) * (1 - fr) + (v10 * (1 - fq) + v11 * fq) * fr) * scale;
                if (!std::isfinite(v))
                    continue;
                ElevationGrid(x, y) = static_cast<int16_t>(std::clamp(std::nearbyint(v), -32768.0, 32767.0));
            }
        }
        la += latStep;
        ProcessWindowEvents();
        if (CurrentFeedback().Stopped())
            break;
        ShowProgress(static_cast<float>(y));
    }
}

// ReadBilFile, with what is told of a grid that was read (its depth taken from
// its length over NBITS) added to notes.
QString ReadBil(const QString& path, QStringList& notes)
{
    const QFileInfo info(path);
    if (!info.fileName().contains(QLatin1Char('.')) || !info.isFile())
        return {};
    QString damage;
    const std::optional<BilHeader> header = ReadCompanionHeader(info, damage);
    if (!header)
        return Damaged(path, damage);

    const qint64 L = info.size();
    BilGrid g;
    if (!GridSize(*header, L, g.nrows, g.ncols, g.cells, &damage))
        return Damaged(path, damage);
    QString note;
    const BilPlacement at = PlaceGrid(info, *header, L, g, &note);
    // A grid without a cell size, or of one row or column, lies nowhere.
    if (!(at.width != 0 && at.height != 0 && std::isfinite(at.west) && std::isfinite(at.north)))
        return Damaged(path, QStringLiteral("заголовок не розміщує сітку (немає розміру клітинки: CELLSIZE з "
                                            "XLLCENTER і YLLCENTER, файл .blw або XDIM і YDIM)"));
    if (g.NR() <= 0 || g.NC() <= 0)
        return Damaged(path, QStringLiteral("сітка з одного рядка чи стовпця (NROWS %1, NCOLS %2)")
                                 .arg(g.nrows).arg(g.ncols));

    ComputeMapCorners(MapRecord);
    if (!GridMeetsMap(at, g, MapCorners)) {
        ProcessWindowEvents();
        return {};
    }
    SetStatus(path);
    ProcessWindowEvents();
    if (at.bits != 8 && at.bits != 16 && at.bits != 32)
        return Damaged(path, QStringLiteral("невідома кількість біт на клітинку (NBITS %1; читаються 8, 16 або 32)")
                                 .arg(header->nbits, 0, 'g', 12));

    // A file shorter than its header's grid is damaged: none of it is taken.
    BilCells cells;
    cells.ncols = g.ncols;
    cells.bits = at.bits;
    cells.bytesPerCell = at.bits / 8;
    if (g.cells * cells.bytesPerCell > L)
        return Damaged(path, QStringLiteral("заголовок обіцяє %1 x %2 клітинок по %3 біт, а файл має лише %4 байт")
                                 .arg(g.nrows).arg(g.ncols).arg(at.bits).arg(L));
    QFile gf;
    int error = 0;
    unsigned mode = 0;
    if (!OpenForRead(gf, path, &error, &mode))
        return Damaged(path, QStringLiteral("файл не вдається прочитати: ") + OpenRefusedReason(error, mode));
    cells.raw = gf.read(g.cells * cells.bytesPerCell);
    gf.close();
    cells.held = cells.raw.size() / cells.bytesPerCell;

    if (!note.isEmpty())
        notes << note;
    ResampleIntoMap(cells, at, g, header->vscale, MapCorners);
    return {};
}

}  // namespace

QString ReadBilFile(const QString& path)
{
    QStringList notes;
    return ReadBil(path, notes);
}

bool ExtractTW(const QString& folder, bool tw)
{
    QStringList damaged, notes;
    const auto read = [&damaged, &notes](const QString& p) {
        if (const QString d = ReadBil(p, notes); !d.isEmpty())
            damaged << d;
    };
    OperationScope op(tw ? OperationCode::ExtractTw : OperationCode::ExtractBil);
    if (tw) {
        ComputeMapCorners(MapRecord);
        const MapCornersType& c = MapCorners;
        const int i0 = static_cast<int>(std::floor(c.lat3 * 20.0)), i1 = static_cast<int>(std::floor(c.lat1 * 20.0));
        const int j0 = static_cast<int>(std::floor(c.lon1 * 20.0)), j1 = static_cast<int>(std::floor(c.lon3 * 20.0));
        for (int i = i0; i <= i1 && !CurrentFeedback().Stopped(); ++i) {
            for (int j = j0; j <= j1; ++j) {
                for (const QString& rel : TwTileCandidates(i, j)) {
                    const QString p = FindPathNoCase(folder, rel);
                    if (!p.isEmpty() && QFileInfo(p).isFile()) {
                        read(p);
                        break;
                    }
                }
                ProcessWindowEvents();
                if (CurrentFeedback().Stopped())
                    break;
            }
        }
    } else {
        ComputeMapCorners(MapRecord);
        QStringList files;
        ListFilesRecursive(folder, files);
        for (int k = 1; k < files.size() && !CurrentFeedback().Stopped(); ++k)
            if (files[k].endsWith(QLatin1String(".bil")))
                read(files[k]);
    }
    const bool answer = !CurrentFeedback().Stopped();
    op.End();
    // Grids passed over were passed over for a reason, and a header overruled by
    // its file's length is told; say which and why, once.
    if (!damaged.isEmpty() || !notes.isEmpty()) {
        QStringList lines = notes.mid(0, kNamedSkips);
        if (notes.size() > kNamedSkips)
            lines << QStringLiteral("… і ще %1 файлів BIL прочитано з глибиною за їхньою довжиною")
                         .arg(notes.size() - kNamedSkips);
        lines << damaged.mid(0, kNamedSkips);
        if (damaged.size() > kNamedSkips)
            lines << QStringLiteral("… і ще %1 файлів BIL пропущено").arg(damaged.size() - kNamedSkips);
        CurrentFeedback().Ask(lines.join(QStringLiteral("\r\n")), MsgStyle::Exclamation);
    }
    return answer;
}
