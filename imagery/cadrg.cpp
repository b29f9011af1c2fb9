/*
 * Decodes codebook-compressed chart frames and warps those that overlap a picture into it one
 * after another. MergeCadrg offers each listed file to ReadCadrgFrame, which tests headers and
 * corners first, so a frame elsewhere is turned away before its codebook and pixels are read. The
 * decoded pixels come back through a parameter, but the frame's bounds come back through the
 * global CadrgFrameBounds, which must be taken before the next read. The warped frames build up in
 * one target, and the question about keeping the result comes once at the end.
 */
#include "imagery/cadrg.h"

#include "imagery/mergeframe.h"
#include "imagery/settings_vars.h"
#include "picture/picdoc.h"
#include "platform/helpers.h"
#include "render/overlays.h"
#include "runtime/operation.h"
#include "terrain/filelist.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>

// Also overwritten by a frame that is then refused, so it matches the decoded pixels only directly
// after ReadCadrgFrame has answered true.
CadrgFrameBoundsRecord CadrgFrameBounds;

namespace {

// Four pixel rows of 4096 codes with 4 bytes each: 4 * 4096 * 4 = 65536.
constexpr int kCodebookBytes = 65536;
// A subframe is 64 by 64 codes of 12 bits, two codes in three bytes: 64 * 32 * 3 = 6144.
constexpr int kSubframeBytes = 6144;
constexpr int32_t kWhite = 0xFFFFFF;

// Reads n bytes at pos of a file of the given size; false when they do not all
// lie in it (nothing is read then).
bool ReadAt(QFile& f, qint64 size, qint64 pos, qint64 n, QByteArray& out)
{
    // Compared with size - pos and not as pos + n, so a huge offset or length from the file cannot
    // overflow the sum.
    if (pos < 0 || n < 0 || pos > size || n > size - pos || !f.seek(pos))
        return false;
    out = f.read(n);
    return out.size() == n;
}

bool Number(const QByteArray& text, qint64& out)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    out = v;
    return true;
}

// One corner "ddmmssXdddmmssY" into lat and lon.
bool Corner(const QByteArray& c, float& lat, float& lon)
{
    // Expects 15 characters, since positions 6 and 14 are read directly. "503000N0301500E" gives
    // 50.5 and 30.25; only "S" and "W" turn a value negative.
    bool ok[6] = {};
    const double latD = c.mid(0, 2).toInt(&ok[0]), latM = c.mid(2, 2).toInt(&ok[1]), latS = c.mid(4, 2).toInt(&ok[2]);
    const double lonD = c.mid(7, 3).toInt(&ok[3]), lonM = c.mid(10, 2).toInt(&ok[4]), lonS = c.mid(12, 2).toInt(&ok[5]);
    if (!std::all_of(ok, ok + 6, [](bool b) { return b; }))
        return false;
    lat = float(latD + (latS / 60 + latM) / 60);
    lon = float(lonD + (lonS / 60 + lonM) / 60);
    if (c[6] == 'S')
        lat = -lat;
    if (c[14] == 'W')
        lon = -lon;
    return true;
}

}  // namespace

bool ReadBigEndian(int n, QIODevice& file, quint64& out)
{
    if (n < 1 || n > 8)
        return false;
    // The bytes go to the right end of a zeroed buffer: with n = 2, the bytes 1 and 2 land in b[6]
    // and b[7] and give 258.
    uchar b[8] = {};
    if (file.read(reinterpret_cast<char*>(b) + (8 - n), n) != n)
        return false;
    out = qFromBigEndian<quint64>(b);
    return true;
}

bool ReadCadrgFrame(const QString& path, float minLat, float minLon, float maxLat, float maxLon, PixelArray& frame)
{
    if (path.isEmpty() || RunLevel <= 0)
        return false;
    // Without waiting, a plain file only: a named pipe among the frames is
    // never waited on.
    QFile f;
    if (!OpenForRead(f, path))
        return false;
    const qint64 size = f.size();
    QByteArray head, sub, info, tables, mask, codebook;
    qint64 hl = 0, numi = 0, lish = 0, li = 0;
    if (!ReadAt(f, size, 0, 379, head) || !Number(head.mid(354, 6), hl) || !Number(head.mid(360, 3), numi) ||
        numi <= 0 || !Number(head.mid(363, 6), lish) || !Number(head.mid(369, 10), li))
        return false;
    if (!ReadAt(f, size, hl, 433, sub) || sub[371] != 'G')
        return false;

    const QByteArray igeolo = sub.mid(372, 60).trimmed();
    if (igeolo.size() != 60)
        return false;   // a trimmed set of corners is no frame (no stale bounds)
    // Starts with the extremes reversed, so the first corner replaces them.
    CadrgFrameBoundsRecord b{90, 180, -90, -180};
    for (int k = 0; k < 4; ++k) {
        float lat = 0, lon = 0;
        if (!Corner(igeolo.mid(15 * k, 15), lat, lon))
            return false;
        b.South = std::min(b.South, lat);
        b.North = std::max(b.North, lat);
        b.West = std::min(b.West, lon);
        b.East = std::max(b.East, lon);
    }
    // Published before the overlap test, so the bounds are there for a frame outside the box as
    // well.
    CadrgFrameBounds = b;
    if (!(b.South < maxLat && b.North > minLat && b.West < maxLon && b.East > minLon))
        return false;

    qint64 nicom = 0, nelut = 0;
    if (!Number(sub.mid(432, 1), nicom) || nicom < 0)
        return false;
    // Each comment before the next fields takes 80 bytes, so two of them move those fields by 160.
    const qint64 afterComments = hl + 433 + nicom * 80;
    if (!ReadAt(f, size, afterComments, 25, info))
        return false;
    const QByteArray ic = info.left(2);
    if ((ic != "C4" && ic != "M4") || info[19] != '3' || !Number(info.mid(20, 5), nelut) || nelut < 0)
        return false;
    if (!ReadAt(f, size, afterComments + 25, 3 * nelut, tables))
        return false;
    // A colour index is one byte: at most 256 entries are usable.
    const int usable = int(std::min<qint64>(nelut, 256));
    std::array<int32_t, 256> colour{};
    for (int v = 0; v < usable; ++v)
        colour[size_t(v)] = (int32_t(uchar(tables[v])) << 16) | (int32_t(uchar(tables[int(nelut) + v])) << 8) |
                            int32_t(uchar(tables[int(2 * nelut) + v]));

    const qint64 data = hl + lish, end = hl + lish + li;
    quint64 d = 0;
    if (data < 0 || data > size || !f.seek(data) || !ReadBigEndian(4, f, d))
        return false;
    d &= 0xFFFF;
    if (d == 64)
        d = 77;
    std::array<bool, 36> stored;
    stored.fill(true);
    if (ic[0] == 'M') {
        if (!ReadAt(f, size, data + 4, 151, mask))
            return false;
        // The bytes looked at are 7, 11 and so on up to 147, one for each subframe row by row; 255
        // marks a subframe as not stored.
        for (int k = 0; k < 36; ++k)
            stored[size_t(k)] = uchar(mask[11 + 4 * k - 4]) != 255;
    }
    if (!ReadAt(f, size, data + qint64(d), kCodebookBytes, codebook))
        return false;
    const uchar* book = reinterpret_cast<const uchar*>(codebook.constData());

    // Decoded into a local array, so the caller's frame stays as it was if a later read fails or a
    // stop comes.
    PixelArray out;
    if (!AllocPixels(out, kCadrgFrameSide, kCadrgFrameSide))
        return false;
    std::fill(out.data.begin(), out.data.end(), kWhite);
    qint64 pos = data + qint64(d) + kCodebookBytes;
    QByteArray block;
    for (int sr = 0; sr < 6; ++sr)
        for (int sc = 0; sc < 6; ++sc) {
            // A subframe that is not stored takes no room in the file, so pos moves only past
            // stored ones and the row by row order must be kept. Those beyond the end of the image
            // data stay white.
            if (!stored[size_t(6 * sr + sc)] || pos + 1 >= end)
                continue;
            if (!ReadAt(f, size, pos, kSubframeBytes, block))
                return false;
            pos += kSubframeBytes;
            const uchar* s = reinterpret_cast<const uchar*>(block.constData());
            for (int i = 0; i < 64; ++i)
                for (int g = 0; g < 32; ++g) {
                    const uchar* t = s + (i * 32 + g) * 3;
                    // Bytes 0x12, 0x34, 0x56 hold the codes 0x123 and 0x456.
                    const int codes[2] = {t[0] * 16 + t[1] / 16, (t[1] % 16) * 256 + t[2]};
                    for (int half = 0; half < 2; ++half) {
                        const int column = 2 * g + half;
                        for (int r = 0; r < 4; ++r) {
                            int32_t* row = out.data.data() + size_t(sr * 256 + i * 4 + r) * kCadrgFrameSide +
                                           sc * 256 + column * 4;
                            for (int k = 0; k < 4; ++k) {
                                // The codebook is ordered by pixel row first, 16384 bytes for
                                // each. Row 3 of code 4095 ends at 49152 + 16380 + 3 = 65535, its
                                // last byte. An index without a colour leaves the pixel white.
                                const int v = book[r * 16384 + codes[half] * 4 + k];
                                if (v < usable && v < nelut)
                                    row[k] = colour[size_t(v)];
                            }
                        }
                    }
                }
            LetEventsRun();
            if (RunLevel == 0)
                return false;
        }
    frame = std::move(out);
    return true;
}

void MergeCadrg(int16_t mode, PicDoc* target)
{
    LetEventsRun();
    if (!target || !PictureIsOpen(target) || target->Pictype > 2)
        return;
    SourcePicture = target;
    MergeFrame frame(target);
    LetEventsRun();
    const float lats[4] = {target->lat1, target->lat2, target->lat3, target->lat4};
    const float lons[4] = {target->lon1, target->lon2, target->lon3, target->lon4};
    const float minLat = *std::min_element(lats, lats + 4), maxLat = *std::max_element(lats, lats + 4);
    const float minLon = *std::min_element(lons, lons + 4), maxLon = *std::max_element(lons, lons + 4);
    // The list begins with an empty element, so files count from 1 and count is one less than the
    // size.
    QStringList list{QString()};
    if (!AdrgFolder.trimmed().isEmpty() && !ObjectDriveNamesNoFolder(AdrgFolder))
        ListFilesRecursive(AdrgFolder, list);
    if (!frame.LoadTarget())
        return;
    const int count = int(list.size()) - 1;
    OperationProgress.ProgressTotal = float(count);
    // Each status text is built from this saved one, so file names do not pile up.
    const QString base = StatusText;
    PixelArray source;
    for (int i = 1; i <= count; ++i) {
        // After a stop the remaining files are only counted through, not opened.
        if (RunLevel > 0 && ReadCadrgFrame(list[i], minLat, minLon, maxLat, maxLon, source)) {
            const CadrgFrameBoundsRecord b = CadrgFrameBounds;
            const double lonSpan = double(b.East) - b.West, latSpan = double(b.North) - b.South;
            if (lonSpan > 0 && latSpan > 0) {
                float x[4], y[4];
                for (int k = 0; k < 4; ++k) {
                    // Picture corners in frame pixels: with bounds 30 to 32, a corner at 31 lies
                    // at 0.5 * 1535 = 767.5. Corners beyond the frame give values outside the
                    // array.
                    x[k] = float((lons[k] - b.West) / lonSpan * (source.width - 1));
                    y[k] = float((b.North - lats[k]) / latSpan * (source.height - 1));
                }
                SetStatus(base + QFileInfo(list[i]).fileName());
                frame.Warp(source, x, y, mode, float(MergeContrast), float(MergeBrightness), false, false, false);
                PixelsToPicture(*target->Picture1, frame.Target(), 0);
                frame.Drew();
                target->RefreshView();
            }
        }
        ShowProgress(float(i));
        LetEventsRun();
    }
    // After a stop the frames merged so far are not offered for keeping.
    if (RunLevel != 0) {
        target->RefreshView();
        frame.Keep(QStringLiteral("CADRG"));
    }
}
