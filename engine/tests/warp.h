// The whole-grid oracle of the elevation extraction tests: gdalwarp resamples a
// tile bilinearly onto the pixel centres of a grid.
#pragma once

#include "testing/testsupport.h"

#include <QFile>
#include <QString>
#include <QtEndian>

#include <vector>

namespace warp {

inline constexpr float kNoData = -99999.0f;

// The grid steps must not be coarser than the tile's posts: when it shrinks a
// raster, gdalwarp widens its bilinear kernel.
//
// The grid of nx by ny pixel centres, the first at (lon0, latTop) of the northern
// row, dlon and dlat apart (dlat going south). Answers the values rows north to
// south (kNoData where the tile gives nothing); empty when gdalwarp failed.
inline std::vector<float> Bilinear(const QString& source, double lon0, double latTop, double dlon, double dlat,
                                   int nx, int ny, const QString& scratch, const QStringList& extra = {})
{
    const QString out = scratch + "/warp_out.bil";
    QFile::remove(out);
    // gdalwarp can misplace the rows of the last edge of its output: warp a border of
    // one pixel all round and keep the inner grid.
    const int wx = nx + 2, wy = ny + 2;
    const double xmin = lon0 - dlon * 1.5, xmax = xmin + dlon * wx;
    const double ymax = latTop + dlat * 1.5, ymin = ymax - dlat * wy;
    auto num = [](double v) { return QString::number(v, 'g', 17); };
    int code = -1;
    testsupport::runProgram("gdalwarp",
                            QStringList{"-q", "-overwrite", "-et", "0", "-s_srs", "EPSG:4326", "-t_srs", "EPSG:4326", "-r", "bilinear", "-ot", "Float32", "-of", "EHdr",
                                        "-dstnodata", "-99999", "-te", num(xmin), num(ymin), num(xmax), num(ymax),
                                        "-ts", QString::number(wx), QString::number(wy)}
                                + extra + QStringList{source, out},
                            &code);
    if (code != 0)
        return {};
    const QByteArray raw = testsupport::readBytes(out);
    if (raw.size() != qsizetype(wx) * wy * 4)
        return {};
    std::vector<float> v(size_t(nx) * ny);
    for (int r = 0; r < ny; ++r)
        for (int c = 0; c < nx; ++c)
            v[size_t(r) * nx + c] = qFromLittleEndian<float>(raw.constData() + 4 * (size_t(r + 1) * wx + c + 1));
    return v;
}

}  // namespace warp
