/*
 * Computes magnetic declination from a spherical-harmonic model read from a coefficient file.
 * MagneticDeclinationNow loads the file on demand through ParseWmmCoefficients, keeps the result
 * in the static record behind Model(), and passes it with today's date to EvaluateWmm.
 * SetWmmCoefficientFile changes the path in the same record and clears what was loaded, so the
 * next declination call reads again. Parser and evaluator touch no shared state and write their
 * output only on success.
 */
#include "geo/geomag.h"
#include "platform/helpers.h"
#include "platform/numeric.h"

#include "platform/clock.h"
#include "runtime/programfolder.h"

#include <QFile>
#include <QList>

#include <cmath>
#include <optional>

namespace {

// WGS84 ellipsoid (km) and the model's reference radius (km).
constexpr double kSemiMajorKm = 6378.137;
constexpr double kFlattening = 1.0 / 298.257223563;
constexpr double kReferenceRadiusKm = 6371.2;
constexpr double kDeg = num::kDegToRad;
// A coefficient file is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxFileBytes = 64 * 1024;

// An empty line answers false, so a blank line between the closing lines makes the parser refuse
// the file.
bool AllNines(const QByteArray& line)
{
    if (line.isEmpty())
        return false;
    for (char ch : line)
        if (ch != '9')
            return false;
    return true;
}

bool ParseInt(const QByteArray& field, int& value)
{
    bool ok = false;
    value = field.toInt(&ok);
    return ok;
}

bool ParseReal(const QByteArray& field, double& value)
{
    bool ok = false;
    value = field.toDouble(&ok);
    return ok && std::isfinite(value);
}

struct LoadedModel {
    // Set by the first attempt whether or not it succeeds; together with empty coefficients it
    // means the load failed and is not repeated.
    bool tried = false;
    std::optional<WmmCoefficients> coefficients;
    QString path;  // empty: the program folder's file
};
LoadedModel& Model()
{
    static LoadedModel model;
    return model;
}

}  // namespace

bool ParseWmmCoefficients(const QByteArray& bytes, WmmCoefficients& out)
{
    QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    // Blank lines at the very end (a final line break) are no lines of the file.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    // Header, 90 coefficient lines and at least one closing line make 92.
    if (lines.size() < 2 + kWmmCoefficientLines)
        return false;
    // The header, compared without trailing blanks.
    QByteArray header = lines[0];
    while (header.endsWith(' ') || header.endsWith('\t'))
        header.chop(1);
    if (header != QByteArray(kWmmHeader))
        return false;

    // Filled locally and copied to out at the very end, so a fault in a late line leaves the
    // caller's coefficients as they were.
    WmmCoefficients c;
    int row = 1;
    for (int n = 1; n <= kWmmDegree; ++n) {
        for (int m = 0; m <= n; ++m, ++row) {
            const QList<QByteArray> f = lines[row].simplified().split(' ');
            if (f.size() != 6)
                return false;
            int fn = 0, fm = 0;
            double g = 0, h = 0, gd = 0, hd = 0;
            // The indices must be the pair the loops expect, which refuses a swapped, repeated or
            // skipped line.
            if (!ParseInt(f[0], fn) || !ParseInt(f[1], fm) || fn != n || fm != m)
                return false;
            if (!ParseReal(f[2], g) || !ParseReal(f[3], h) || !ParseReal(f[4], gd) || !ParseReal(f[5], hd))
                return false;
            c.g[n][m] = g;
            c.h[n][m] = h;
            c.gDot[n][m] = gd;
            c.hDot[n][m] = hd;
        }
    }
    // Then only closing lines of 9s.
    if (row >= lines.size())
        return false;
    for (; row < lines.size(); ++row)
        if (!AllNines(lines[row].trimmed()))
            return false;
    out = c;
    return true;
}

// Converts the place to spherical coordinates, sums the field over degree and order in that frame,
// then turns the north and down components back to the geodetic vertical. out is written only when
// the whole result is finite.
bool EvaluateWmm(const WmmCoefficients& c, double decimalYear, double heightKm, double latDeg, double lonDeg,
                 MagneticFieldValue& out)
{
    if (!std::isfinite(decimalYear) || !std::isfinite(heightKm) || !std::isfinite(latDeg) || !std::isfinite(lonDeg))
        return false;
    if (decimalYear < kWmmEpoch || decimalYear >= kWmmValidUntil)
        return false;
    if (heightKm < kWmmMinHeightKm || heightKm > kWmmMaxHeightKm)
        return false;
    if (!(latDeg > -90.0 && latDeg < 90.0))
        return false;
    const double dt = decimalYear - kWmmEpoch;

    // Geodetic to geocentric (spherical) coordinates.
    const double phi = latDeg * kDeg;
    const double lambda = lonDeg * kDeg;
    const double e2 = kFlattening * (2.0 - kFlattening);
    const double sinPhi = std::sin(phi), cosPhi = std::cos(phi);
    // Radius of curvature in the prime vertical: 6378.137 km at the equator, growing towards the
    // poles. p and z are then the distances from the earth's axis and from the equatorial plane.
    const double rc = kSemiMajorKm / std::sqrt(1.0 - e2 * sinPhi * sinPhi);
    const double p = (rc + heightKm) * cosPhi;
    const double z = (rc * (1.0 - e2) + heightKm) * sinPhi;
    const double r = std::hypot(p, z);
    const double phiC = std::asin(z / r);

    // Associated Legendre functions of cos(colatitude) = sin(phiC) and their
    // derivatives by the colatitude, Gauss-normalised by recursion, then made
    // Schmidt semi-normalised.
    const double cosT = std::sin(phiC), sinT = std::cos(phiC);
    using Table = WmmCoefficients::Table;
    Table P{}, dP{}, S{};
    P[0][0] = 1.0;
    dP[0][0] = 0.0;
    S[0][0] = 1.0;
    for (int n = 1; n <= kWmmDegree; ++n) {
        for (int m = 0; m <= n; ++m) {
            if (m == n) {
                P[n][m] = sinT * P[n - 1][m - 1];
                dP[n][m] = sinT * dP[n - 1][m - 1] + cosT * P[n - 1][m - 1];
            } else {
                // For n = 2, m = 0 this is 1/3, giving P = cosT² - 1/3. Degree 1 has no row n - 2,
                // hence the guards; for m = n - 1 the factor is 0 and the entry read from row n -
                // 2 is still zero.
                const double k = n == 1 ? 0.0
                                        : double((n - 1) * (n - 1) - m * m) / double((2 * n - 1) * (2 * n - 3));
                const double p2 = n >= 2 ? P[n - 2][m] : 0.0;
                const double dp2 = n >= 2 ? dP[n - 2][m] : 0.0;
                P[n][m] = cosT * P[n - 1][m] - k * p2;
                dP[n][m] = cosT * dP[n - 1][m] - sinT * P[n - 1][m] - k * dp2;
            }
            // Each factor builds on the one before it: S[2][0] = 1 * 3 / 2 = 1.5, and S[2][1] =
            // 1.5 * sqrt(2 * 2 / 3), about 1.732. The doubling applies at m = 1 only and is
            // carried on to higher orders by the product.
            if (m == 0)
                S[n][0] = S[n - 1][0] * double(2 * n - 1) / double(n);
            else
                S[n][m] = S[n][m - 1] * std::sqrt(double((n - m + 1) * (m == 1 ? 2 : 1)) / double(n + m));
        }
    }

    // The field in the geocentric frame: X' north, Y' east, Z' down.
    double xs = 0, ys = 0, zs = 0;
    const double ratio = kReferenceRadiusKm / r;
    double power = ratio * ratio;  // (a / r)^(n + 2) starts at n = 0
    for (int n = 1; n <= kWmmDegree; ++n) {
        // Multiplied before use, so degree 1 works with the cube of the ratio.
        power *= ratio;
        for (int m = 0; m <= n; ++m) {
            // The coefficients hold for the epoch; dt years of linear change bring them to the
            // date.
            const double g = c.g[n][m] + dt * c.gDot[n][m];
            const double h = c.h[n][m] + dt * c.hDot[n][m];
            const double cm = std::cos(m * lambda), sm = std::sin(m * lambda);
            const double pnm = S[n][m] * P[n][m];
            const double dpnm = S[n][m] * dP[n][m];  // by the colatitude = - by the latitude
            const double a = g * cm + h * sm;
            xs += power * a * dpnm;
            ys += power * m * (g * sm - h * cm) * pnm;
            zs -= (n + 1) * power * a * pnm;
        }
    }
    // The exclusion of the poles at the top keeps this divisor from 0.
    ys /= std::cos(phiC);

    // Back to the geodetic frame.
    const double psi = phiC - phi;
    MagneticFieldValue v;
    v.X = xs * std::cos(psi) - zs * std::sin(psi);
    v.Y = ys;
    v.Z = xs * std::sin(psi) + zs * std::cos(psi);
    v.D = std::atan2(v.Y, v.X) / kDeg;
    if (!std::isfinite(v.X) || !std::isfinite(v.Y) || !std::isfinite(v.Z) || !std::isfinite(v.D))
        return false;
    out = v;
    return true;
}

double MagneticDeclinationNow(double latDeg, double lonDeg, double elevationM)
{
    LoadedModel& model = Model();
    if (!model.tried) {
        // Set before the file is opened, so a missing or malformed file costs one attempt and
        // later calls answer kNoDeclination at once.
        model.tried = true;
        const QString path = model.path.isEmpty() ? ProgramFolder() + QStringLiteral("/WMM.COF") : model.path;
        QFile file;
        if (OpenForRead(file, path) && file.size() <= kMaxFileBytes) {
            // One byte beyond the limit is asked for, so that content longer than the reported
            // size still shows up as too long.
            const QByteArray bytes = file.read(kMaxFileBytes + 1);
            WmmCoefficients c;
            if (bytes.size() <= kMaxFileBytes && ParseWmmCoefficients(bytes, c))
                model.coefficients = c;
        }
    }
    if (!model.coefficients)
        return kNoDeclination;
    MagneticFieldValue v;
    // The evaluator wants kilometres; an elevation below -1000 m therefore also ends in
    // kNoDeclination.
    if (!EvaluateWmm(*model.coefficients, DecimalYearNow(), elevationM / 1000.0, latDeg, lonDeg, v))
        return kNoDeclination;
    return v.D;
}

// An empty path selects the program folder's file again. Nothing is read here; the next
// declination call does that.
void SetWmmCoefficientFile(const QString& path)
{
    LoadedModel& model = Model();
    model.path = path;
    model.tried = false;
    model.coefficients.reset();
}
