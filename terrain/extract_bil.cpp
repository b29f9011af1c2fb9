// BIL grids and TW tile sets resampled into the elevation grid (terrain/extract.h).
#include "terrain/extract.h"

#include "runtime/operation.h"
#include "terrain/filelist.h"
#include "terrain/mapmodel.h"
#include "terrain/tilefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {
constexpr qint64 kMaxHeaderBytes = 1 << 20;   // a header is a few hundred bytes
constexpr double kVoidAtOrBelow = -1000;      // 16- and 32-bit cells of -1000 or below are voids

// What the header (and the world file) say about a grid.
struct BilHeader {
    qint64 nrows = 0, ncols = 0;
    int nbits = 0;
    double ulxmap = 0, ulymap = 0, xdim = 0, ydim = 0;   // ydim kept negated
    double cellsize = 0, xllcenter = 0, yllcenter = 0;
    double vscale = 1;
    bool rejected = false;   // NBANDS, LAYOUT or BYTEORDER ruled the file out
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
            h.nrows = static_cast<qint64>(Number(value));
        else if (key == QLatin1String("NCOLS"))
            h.ncols = static_cast<qint64>(Number(value));
        else if (key == QLatin1String("NBITS"))
            h.nbits = static_cast<int>(Number(value));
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
        if (h.rejected)
            break;
    }
    return h;
}

// The six numbers of a world file; false when it has fewer. Characters of code 32 or
// below are dropped and lines end with LF.
bool ReadWorldFile(const QString& path, double v[6])
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxHeaderBytes)
        return false;
    const QList<QByteArray> lines = f.readAll().split('\n');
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

void ReadBilFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.fileName().contains(QLatin1Char('.')) || !info.isFile())
        return;
    const QString headerPath = Companion(info, QStringLiteral("hdr"));
    if (headerPath.isEmpty())
        return;
    QFile hf(headerPath);
    if (!hf.open(QIODevice::ReadOnly) || hf.size() > kMaxHeaderBytes)
        return;
    BilHeader h = ReadHeader(hf.readAll());
    hf.close();
    if (h.rejected || h.nrows <= 0 || h.ncols <= 0)
        return;

    const qint64 L = info.size();
    const qint64 NR = h.nrows - 1, NC = h.ncols - 1;
    double width, height, west, north;
    double world[6];
    int bits = h.nbits;
    if (h.cellsize != 0 && (h.xllcenter != 0 || h.yllcenter != 0) && NC != 0 && NR != 0) {
        width = h.cellsize;
        height = -h.cellsize;
        west = h.xllcenter;
        north = h.yllcenter + h.cellsize * NR;
        // The bits follow from the length when it gives a whole 8, 16 or 32 per cell.
        const qint64 cells = h.nrows * h.ncols;
        if ((L * 8) % cells == 0) {
            const qint64 b = L * 8 / cells;
            if (b == 8 || b == 16 || b == 32)
                bits = static_cast<int>(b);
        }
    } else if (const QString wf = Companion(info, QStringLiteral("blw")); !wf.isEmpty() && ReadWorldFile(wf, world)) {
        width = world[0];
        height = world[3];
        west = world[4];
        north = world[5];
    } else {
        width = h.xdim;
        height = h.ydim;
        west = h.ulxmap;
        north = h.ulymap;
    }

    ComputeMapCorners(MapRecord);
    const MapCornersType& c = MapCorners;
    const double southOrNorth = north + height * NR, eastOrWest = west + width * NC;
    if (std::max(north, southOrNorth) < c.lat3 || std::min(north, southOrNorth) > c.lat1
        || std::min(west, eastOrWest) > c.lon3 || std::max(west, eastOrWest) < c.lon1) {
        ProcessWindowEvents();
        return;
    }
    SetStatus(path);
    ProcessWindowEvents();
    if (width == 0 || height == 0 || NR <= 0 || NC <= 0 || (bits != 8 && bits != 16 && bits != 32))
        return;

    // Never more than the file holds: cells beyond its end are missing and keep
    // the grid's value.
    const int bytesPerCell = bits / 8;
    const qint64 wanted = h.nrows * h.ncols;
    const qint64 available = std::min(wanted, L / bytesPerCell);
    QFile gf(path);
    if (!gf.open(QIODevice::ReadOnly))
        return;
    const QByteArray raw = gf.read(available * bytesPerCell);
    gf.close();
    const qint64 held = raw.size() / bytesPerCell;
    const auto cell = [&](qint64 q, qint64 r, double& v) {
        const qint64 k = r * h.ncols + q;
        if (k >= held)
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
    };

    const int nx = ElevationGrid.nx(), ny = ElevationGrid.ny();
    if (nx < 2 || ny < 2)
        return;
    const double scale = h.vscale != 0 ? 1 / h.vscale : 1;
    const double latStep = (static_cast<double>(c.lat1) - c.lat3) / (ny - 1);
    const double lonStep = (static_cast<double>(c.lon3) - c.lon1) / (nx - 1);
    double la = c.lat3;
    for (int y = 0; y < ny; ++y) {
        double lo = c.lon1;
        const float r = static_cast<float>((la - north) / height);
        const qint64 R = static_cast<qint64>(std::floor(r));
        const double fr = r - R;
        if (R >= 0 && R < NR) {
            for (int x = 0; x < nx; ++x, lo += lonStep) {
                const float q = static_cast<float>((lo - west) / width);
                const qint64 Q = static_cast<qint64>(std::floor(q));
                if (Q < 0 || Q >= NC)
                    continue;
                const double fq = q - Q;
                double v00, v01, v10, v11;
                if (!cell(Q, R, v00) || !cell(Q + 1, R, v01) || !cell(Q, R + 1, v10) || !cell(Q + 1, R + 1, v11))
                    continue;
                const double v = ((v00 * (1 - fq) + v01 * fq) * (1 - fr) + (v10 * (1 - fq) + v11 * fq) * fr) * scale;
                ElevationGrid(x, y) = static_cast<int16_t>(std::clamp(std::nearbyint(v), -32768.0, 32767.0));
            }
        }
        la += latStep;
        ProcessWindowEvents();
        if (RunLevel == 0)
            break;
        ShowProgress(static_cast<float>(y));
    }
}

bool ExtractTW(const QString& folder, bool tw)
{
    if (tw) {
        BeginOperation(16);
        ComputeMapCorners(MapRecord);
        const MapCornersType& c = MapCorners;
        const int i0 = static_cast<int>(std::floor(c.lat3 * 20.0)), i1 = static_cast<int>(std::floor(c.lat1 * 20.0));
        const int j0 = static_cast<int>(std::floor(c.lon1 * 20.0)), j1 = static_cast<int>(std::floor(c.lon3 * 20.0));
        for (int i = i0; i <= i1 && RunLevel != 0; ++i) {
            for (int j = j0; j <= j1; ++j) {
                for (const QString& rel : TwTileCandidates(i, j)) {
                    const QString p = FindPathNoCase(folder, rel);
                    if (!p.isEmpty() && QFileInfo(p).isFile()) {
                        ReadBilFile(p);
                        break;
                    }
                }
                ProcessWindowEvents();
                if (RunLevel == 0)
                    break;
            }
        }
    } else {
        BeginOperation(17);
        ComputeMapCorners(MapRecord);
        QStringList files;
        ListFilesRecursive(folder, files);
        for (int k = 1; k < files.size() && RunLevel != 0; ++k)
            if (files[k].endsWith(QLatin1String(".bil")))
                ReadBilFile(files[k]);
    }
    const bool answer = RunLevel > 0;
    EndOperation();
    return answer;
}
