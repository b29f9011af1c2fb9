/*
 * Converts positions to grid references and back on the ellipsoid of the selected grid. The global
 * CoordinateGrid is the shared state: SetCoordinateGrid fills it from a built-in name or a
 * definition file, TransverseMercator leaves its zone, easting and northing in it, and
 * LatLonToGridText reads them from there to write the text. GridTextToLatLon takes a text apart by
 * the rules of the same grid and hands metres to InverseProjection. A grid must therefore be
 * selected before texts are written, and a text is read back correctly only under the grid that
 * wrote it. BindGridReferences makes the conversions reachable through two hooks.
 */
#include "geo/gridref.h"
#include "runtime/dialogs.h"
#include "platform/numeric.h"

#include "platform/codepage.h"
#include "geo/settings_vars.h"
#include "platform/helpers.h"
#include "platform/promptsink.h"
#include "runtime/pathnocase.h"
#include "runtime/programfolder.h"
#include "runtime/uitext/uitext.h"

#include <QDir>
#include <QSet>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using num::kPi;
// At most this much of a grid definition file is looked at (four short lines).
constexpr qint64 kGridFileHead = 4096;

// The clamp comes before the cast because converting an out-of-range double to an integer is
// undefined. A NaN would pass through the clamp, so TransverseMercator replaces non-finite values
// with 0 before calling.
int32_t ToInt32(double v)
{
    // Far outside the zone the values grow; they are held to what the record holds.
    v = std::clamp(v, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max()));
    return int32_t(v);
}

// The letter at position pos (1..24) of the alphabet; empty outside.
QString LetterAt(long long pos)
{
    // A position outside the alphabet gives no letter, so a reference far off the grid comes out
    // shorter instead of reading past the table.
    if (pos < 1 || pos > 24)
        return QString();
    return QString(QLatin1Char(kGridLetters[pos - 1]));
}

// Position (1..24) of a letter in the alphabet, 0 when it is none of them.
int LetterPosition(QChar c)
{
    for (int i = 0; i < 24; ++i)
        if (c == QLatin1Char(kGridLetters[i]))
            return i + 1;
    return 0;
}

// A whole number with at least `digits` digits ("-01" for -1 with two).
QString Padded(long long v, int digits)
{
    const QString body = QString::number(v < 0 ? -v : v).rightJustified(digits, QLatin1Char('0'));
    return v < 0 ? QStringLiteral("-") + body : body;
}

// VB-style remainder: the sign of the dividend.
long long Mod(long long a, long long m) { return a % m; }

// Puts ellipsoid, row offset and added values back to the type's defaults under the given name, so
// nothing of a previously loaded file stays behind.
void ResetGrid(const QString& name)
{
    CoordinateGridType fresh;
    fresh.name = name;
    // The last projection result belongs to the callers; keep it.
    fresh.zone = CoordinateGrid.zone;
    fresh.easting = CoordinateGrid.easting;
    fresh.northing = CoordinateGrid.northing;
    CoordinateGrid = fresh;
}

// The whole text as a number after CommaToPoint, or false.
bool StrictNumber(QString text, double& v)
{
    CommaToPoint(text);
    bool ok = false;
    v = text.trimmed().toDouble(&ok);
    // Unlike LeadingValue this refuses trailing text: "5 m" is no number here, while LeadingValue
    // would read 5.
    return ok && std::isfinite(v);
}

// Reads a grid definition file into grid; false, with the reason in why, when it
// cannot be taken.
bool ReadGridFile(const QString& path, CoordinateGridType& grid, QString& why)
{
    QFile file;
    int error = 0;
    unsigned mode = 0;
    if (!OpenForRead(file, path, &error, &mode)) {
        why = error == 0 ? NotPlainFileReason(mode) : QStringLiteral("файл не відкривається");
        return false;
    }
    // Only the head is read: nothing here is sized from the file's content.
    const QByteArray head = file.read(kGridFileHead);
    QList<QByteArray> lines = head.split('\n');
    // Four pieces need only three line breaks. A file that ends right after its third break passes
    // here with an empty fourth line and fails at the row offset below.
    if (lines.size() < 4) {
        why = QStringLiteral("у файлі менше чотирьох рядків");
        return false;
    }
    QStringList l;
    for (int i = 0; i < 4; ++i) {
        QByteArray b = lines[i];
        if (b.endsWith('\r'))
            b.chop(1);
        QString t = Cp1251ToString(b);
        CommaToPoint(t);
        l << t;
    }
    // The name is decoded again from the raw line because the texts in l have had their commas
    // turned into points.
    grid.name = Cp1251ToString(lines[0].endsWith('\r') ? lines[0].chopped(1) : lines[0]);
    grid.a = LeadingValue(l[1]);
    grid.b = LeadingValue(l[2]);
    // LeadingValue answers 0 for a text without digits, so an unreadable axis is caught here
    // together with zero and negative ones.
    if (!(grid.a > 0) || !(grid.b > 0) || !std::isfinite(grid.a) || !std::isfinite(grid.b)) {
        why = QStringLiteral("півосі еліпсоїда (рядки 2 і 3) не є додатними числами");
        return false;
    }
    const QStringList f = l[3].split(QLatin1Char('\t'));
    double offset = 0;
    if (!StrictNumber(f[0], offset)) {
        why = QStringLiteral("зсув літер рядів (рядок 4) не є числом");
        return false;
    }
    offset = std::nearbyint(offset);
    // Tested while still a double, because the cast to int16_t below could not show that the value
    // had been too large.
    if (offset < std::numeric_limits<int16_t>::min() || offset > std::numeric_limits<int16_t>::max()) {
        why = QStringLiteral("зсув літер рядів (рядок 4) поза межами");
        return false;
    }
    grid.rowOffset = int16_t(offset);
    // The added values count only as a pair; with just one of them present, both keep what grid
    // came in with.
    if (f.size() >= 3) {
        grid.addedEasting = LeadingValue(f[1]);
        grid.addedNorthing = LeadingValue(f[2]);
    }
    return true;
}

// The grid definition files told about (their names as the setting holds them),
// so that the same file is told once in a run.
QSet<QString> gToldGridFiles;

// Tells that the grid definition file name could not be taken and which grid is
// used instead; once for a name unless again is set.
void TellGridFileProblem(const QString& name, const QString& text, bool again)
{
    if (!again && gToldGridFiles.contains(name))
        return;
    // The name is noted also when again forces the message, so a later call without again stays
    // silent.
    gToldGridFiles.insert(name);
    MsgBoxU(text, MsgStyle::Exclamation);
}

// Inverse projection of a zone's easting and northing (added values already
// removed). False, outputs untouched, when the position lies outside the zone or
// the world or a step has no value.
bool InverseProjection(double easting, double northing, long long zone, float& lonOut, float& latOut)
{
    // The axes and series terms come from the selected grid, the same ones TransverseMercator
    // uses.
    const CoordinateGridType& g = CoordinateGrid;
    const double A = g.Ap(), B = g.Bp(), C = g.Cp(), D = g.Dp(), E = g.Ep();
    if (!std::isfinite(easting) || !std::isfinite(northing) || !std::isfinite(A) || A == 0)
        return false;
    double phi = 0;
    // Solves the meridian arc series for the latitude by repeated substitution. The first round,
    // from phi = 0, gives arc / A, and the following rounds correct it with the sine terms. Signs
    // are the reverse of those in TransverseMercator's S because the terms have moved to the other
    // side.
    for (int i = 0; i < 8; ++i)
        phi = (northing / 0.9996 + B * std::sin(2 * phi) - C * std::sin(4 * phi) + D * std::sin(6 * phi) -
               E * std::sin(8 * phi)) /
              A;
    const double c = std::cos(phi), s = std::sin(phi);
    if (!std::isfinite(phi) || c == 0)
        return false;
    const double t = s / c;
    const double ep2 = g.Ep2(), e2 = g.E2();
    const double eta2 = ep2 * c * c, sigma2 = ep2 * s * s;
    const double root = 1 - e2 * s * s;
    if (!(root > 0))
        return false;
    const double nu = g.a / std::sqrt(root);
    const double VII = t * (1 + eta2) / (nu * nu) * 1.0321495857937e17;
    const double VIII = t / (nu * nu * nu * nu) * 8.60813167632e27 *
                        (5 + 3 * t * t + 6 * eta2 - 6 * sigma2 - 3 * eta2 * eta2 - 9 * eta2 * sigma2);
    const double IX = 2.063473452e11 / c / nu;
    const double X = 3.441875369e22 / c / (nu * nu * nu) * (1 + 2 * t * t + eta2);
    // Distance from the zone's central meridian in thousands of kilometres, positive to the east;
    // the constants in VII to X are scaled for this unit.
    const double q = (easting - 500000) * 1e-6;
    const double lat = phi * 180 / kPi - (VII * q * q - VIII * q * q * q * q) / 3600 + 0.00001;
    // Degrees west of the zone's eastern edge. On the central meridian q is 0 and F is 3.00001; in
    // zone 36 the longitude is then 216 - 180 - 3.00001 = 32.99999. The range test below keeps the
    // result within the six degrees of the zone.
    const double F = 3.00001 - (IX * q - X * q * q * q) / 3600;
    if (!std::isfinite(lat) || !std::isfinite(F) || !(F >= 0.000001 && F <= 6))
        return false;
    const double lon = 6.0 * double(zone) - 180 - F;
    if (!(lat > -90 && lat < 90 && lon >= -180 && lon < 180))
        return false;
    lonOut = float(lon);
    latOut = float(lat);
    return true;
}

}  // namespace

// Reads the number at the start of a text and ignores the rest: blanks, a sign, digits, one point,
// digits. There is no exponent, so "1E5" gives 1, and a comma ends the number unless CommaToPoint
// ran before. A text without digits gives 0, which the caller cannot tell from a written 0.
double LeadingValue(const QString& text)
{
    int i = 0;
    const int n = int(text.size());
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    QString num;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        num += text[i++];
    int digits = 0;
    while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'))
        num += text[i++], ++digits;
    if (i < n && text[i] == QLatin1Char('.')) {
        num += text[i++];
        while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'))
            num += text[i++], ++digits;
    }
    if (digits == 0)
        return 0;
    const double v = num.toDouble();
    return std::isfinite(v) ? v : 0;
}

QString GridFileMissingText(const QString& name, const QString& folder)
{
    // arg with two texts fills both marks in one pass, so a "%2" inside a file name is left as it
    // is.
    return QStringLiteral("Файл координатної сітки %1 не знайдено в теці програми %2.\r\n"
                          "Замість нього використовується сітка QRA.")
        .arg(name, QDir::toNativeSeparators(folder));
}

QString GridFileUnreadableText(const QString& path, const QString& why)
{
    return QStringLiteral("Файл координатної сітки %1 не вдалося прочитати: %2.\r\n"
                          "Замість нього використовується сітка QRA.")
        .arg(QDir::toNativeSeparators(path), why);
}

// Selects a grid by name. An empty name is written back to the caller as "QRA"; the three built-in
// names need no file, and other names are looked up as files. When a file cannot be used,
// CoordinateGrid becomes QRA but name keeps the requested file name, so the caller's choice is not
// lost.
void SetCoordinateGrid(QString& name, bool tellAgain)
{
    if (name.isEmpty())
        name = QStringLiteral("QRA");
    ResetGrid(name);
    if (name == QLatin1String("QRA") || name == QLatin1String("UTM") || name == QLatin1String("MGRS"))
        return;
    // The file is looked up in the program folder whatever the case of its name
    // there, as the program's other data files are.
    const QString folder = ProgramFolder();
    const QString path = FindPathNoCase(folder, name);
    // Read into a copy, because ReadGridFile may fail after it has already changed the name or the
    // axes.
    CoordinateGridType grid = CoordinateGrid;
    QString why;
    if (!path.isEmpty() && ReadGridFile(path, grid, why)) {
        CoordinateGrid = grid;
        gToldGridFiles.remove(name);   // told again should it go missing later
        return;
    }
    ResetGrid(QStringLiteral("QRA"));
    TellGridFileProblem(name, path.isEmpty() ? GridFileMissingText(name, folder) : GridFileUnreadableText(path, why),
                        tellAgain);
}

void SelectCoordinateGrid(const QString& name)
{
    // SetCoordinateGrid may write to its argument; the copy keeps the caller's text unchanged.
    QString n = name;
    SetCoordinateGrid(n);
}

// Projects a position and leaves zone, rounded easting and northing in CoordinateGrid, replacing
// the previous result. A zone of -1 picks the zone from the longitude: for 30.5, floor(216.5 / 6)
// = 36. Other values force that zone, even for a place outside it. False only for non-finite
// input, with the record untouched.
bool TransverseMercator(double lon, double lat, double zone)
{
    if (!std::isfinite(lon) || !std::isfinite(lat) || !std::isfinite(zone))
        return false;
    CoordinateGridType& g = CoordinateGrid;
    double z = zone == -1 ? std::floor((lon + 186) / 6) : std::nearbyint(zone);
    // Held well within int32_t, so the cast below is defined for extreme longitudes.
    z = std::clamp(z, -1e9, 1e9);
    g.zone = int32_t(z);
    // Offset from the central meridian in units of 10000 arc seconds, positive to the west: zone
    // 36 has its meridian at 33, so longitude 30.5 gives 2.5 * 0.36 = 0.9. That is why the easting
    // below subtracts its terms.
    const double p = (6 * z - 183 - lon) * 0.36;
    const double phi = lat * kPi / 180;
    const double s = std::sin(phi), c = std::cos(phi);
    const double e2 = g.E2();
    const double root = 1 - e2 * s * s;
    const double nu = root > 0 ? g.a / std::sqrt(root) : 0;
    const double eta2 = g.Ep2() * c * c;
    const double t = c != 0 ? s / c : 0;
    const double phiArc = lat * 0.000290888208666 * 60;
    // Length of the meridian arc from the equator to the latitude, negative in the south;
    // InverseProjection inverts this series.
    const double S = g.Ap() * phiArc - g.Bp() * std::sin(2 * phiArc) + g.Cp() * std::sin(4 * phiArc) -
                     g.Dp() * std::sin(6 * phiArc) + g.Ep() * std::sin(8 * phiArc);
    const double K1 = S * 0.9996;
    const double K2 = nu * s * c * 0.00117475143827;
    const double K3 = nu * s * c * c * c * 2.30098863164e-7 * (5 - t * t + 9 * eta2 + 4 * eta2 * eta2);
    const double K4 = nu * c * 0.048461975;
    const double K5 = nu * c * c * c * 0.00001898451897 * (1 - t * t + eta2);
    // The grid's added values are part of the stored result, so whoever inverts it must take them
    // off first, as GridTextToLatLon does.
    double northing = K1 + K2 * p * p + K3 * p * p * p * p + g.addedNorthing;
    double easting = 500000 - K4 * p - K5 * p * p * p + g.addedEasting;
    if (!std::isfinite(northing))
        northing = 0;
    if (!std::isfinite(easting))
        easting = 0;
    g.northing = ToInt32(std::nearbyint(northing));
    g.easting = ToInt32(std::nearbyint(easting));
    return true;
}

// Writes "zone easting northing" for UTM and the lettered form for other grids. It also overwrites
// the zone, easting and northing in CoordinateGrid.
QString LatLonToGridText(double lon, double lat)
{
    if (!TransverseMercator(lon, lat, -1))
        return QString();
    const CoordinateGridType& g = CoordinateGrid;
    long long northing = g.northing;
    QString northText = QStringLiteral("N");
    if (northing < 0) {
        // Southern northings are counted up from 10000000. This shifts the row computed below by
        // 100, a multiple of 20, so the row letter does not change.
        northing += 10000000;
        northText = QStringLiteral("S");
    }
    northText += Padded(northing, 7);
    const QString eastText = QStringLiteral("E") + Padded(g.easting, 6);
    const QString zoneText = Padded(g.zone, 2);
    if (g.name == QLatin1String("UTM"))
        return zoneText + QLatin1Char(' ') + eastText + QLatin1Char(' ') + northText;

    // Bands are 8 degrees high, with 13 starting at the equator: latitude 50 gives 6 + 13 = 19.
    // The cap lets band 22 take in latitudes from 72 upwards.
    const long long band = std::min<long long>(static_cast<long long>(std::floor(lat / 8)) + 13, 22);
    // Column letters run in three sets of eight that repeat with the zone. Zone 36 uses the third
    // set (2 * 8 = 16); an easting of 321800 adds -2 + 5, giving column 19.
    const long long column =
        Mod(g.zone - 1LL, 3) * 8 + static_cast<long long>(std::floor((g.easting - 500000.0) / 100000)) + 5;
    long long r = static_cast<long long>(std::floor(double(northing) / 100000)) + 200;
    // Rows repeat after 20 letters, and even zones start five letters later. In zone 36 a northing
    // of 5540000 with no row offset gives 55 + 200 + 5 = 260, remainder 0, so row 1.
    if (g.zone % 2 == 0)
        r += 5;
    r += g.rowOffset;
    const long long row = std::llabs(Mod(r, 20)) + 1;
    // The letters already carry the hundreds of kilometres, so only the last five digits of each
    // value are written.
    return zoneText + LetterAt(band) + QLatin1Char(' ') + LetterAt(column) + LetterAt(row) + QLatin1Char(' ') +
           eastText.right(5) + QLatin1Char(' ') + northText.right(5);
}

bool GridTextToLatLon(const QString& text, float& lon, float& lat)
{
    QString t;
    // Blanks, points and signs are dropped, so spacing does not matter, but a decimal fraction
    // would run into the whole digits.
    for (QChar c : text.toUpper())
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            t += c;
    // Without axes no projection can be computed, so UTM is selected, and it stays selected after
    // the call.
    if (CoordinateGrid.a == 0 || CoordinateGrid.b == 0)
        SelectCoordinateGrid(QStringLiteral("UTM"));
    const CoordinateGridType& g = CoordinateGrid;

    if (g.name == QLatin1String("UTM")) {
        const int e = int(t.indexOf(QLatin1Char('E')));
        if (e < 0)
            return false;
        const double zone = std::nearbyint(LeadingValue(t.left(e)));
        const QString rest = t.mid(e + 1);
        int split = int(rest.indexOf(QLatin1Char('N')));
        bool south = false;
        if (split < 0) {
            split = int(rest.indexOf(QLatin1Char('S')));
            south = true;
        }
        if (split < 0)
            return false;
        const double easting = LeadingValue(rest.left(split));
        double northing = LeadingValue(rest.mid(split + 1));
        // Undoes the shift of the writer: S9900000 stands for -100000.
        if (south)
            northing -= 10000000;
        // Only keeps the cast in range; a zone such as 0 or 61 is refused by the longitude test in
        // InverseProjection.
        if (std::fabs(zone) > 1e6)
            return false;
        return InverseProjection(easting - g.addedEasting, northing - g.addedNorthing, (long long)zone, lon, lat);
    }

    // Lettered references: zone digits, band, column and row letters, easting and
    // northing digits of equal count.
    const int len = int(t.size());
    int d = 0;
    while (d < len && t[d].isDigit())
        ++d;
    // Digits per value, after the zone digits and three letters: a 15-character text with a
    // two-digit zone gives (15 - 2 - 3) / 2 = 5.
    const double kk = std::nearbyint((len - d - 3) / 2.0);
    if (kk < 1 || kk > 5)
        return false;
    const int k = int(kk);
    const long long zone = std::llround(LeadingValue(t.left(d)));
    auto charAt = [&t](int i) { return i >= 0 && i < t.size() ? t[i] : QChar(); };
    const int band = LetterPosition(charAt(d));
    const int column = LetterPosition(charAt(d + 1));
    const int row = LetterPosition(charAt(d + 2));
    if (band > 22 || band < 3 || zone < 1 || zone > 60)
        return false;
    // Short values are filled with zeros on the right, since the digits given are the leading
    // ones: "21" means 21000 m. The position is thus the south-west corner of the square named.
    const QString eDigits = t.mid(len - 2 * k, k).leftJustified(5, QLatin1Char('0'));
    const QString nDigits = t.right(k).leftJustified(5, QLatin1Char('0'));
    const bool even = zone % 2 == 0;
    // Reverses the writer's column formula: column 19 in zone 36 gives (19 - 16) * 100000 =
    // 300000, plus the digits.
    const double easting = double(column - Mod(zone - 1, 3) * 8) * 100000 + LeadingValue(eDigits) - g.addedEasting;
    // Estimated northing of the band's southern edge in hundreds of kilometres. Band 19 starts at
    // 48 degrees; with a polar semi-axis of about 6356752 m this gives 53.
    const double Mv = std::floor((band - 13) * 8 * kPi / 180 * g.b / 100000);
    if (!std::isfinite(Mv) || std::fabs(Mv) > 1e9)
        return false;
    const long long M = (long long)Mv;
    // Row position that M itself would have, by the same offsets as in the writer: 53 + 200 + 5 =
    // 258 gives 19 when rowOffset is 0.
    const long long q = std::llabs(Mod(M + 200 + (even ? 5 : 0) + g.rowOffset, 20)) + 1;
    // Steps from M up to the wanted row; the added 20 keeps the dividend from going negative. Row
    // 1 against 19 gives 2, so the northing starts at (53 + 2) * 100000 = 5500000. More than nine
    // steps are refused.
    const long long s = Mod(row - q + 20, 20);
    if (s > 9)
        return false;
    const double northing = double(M + s) * 100000 + LeadingValue(nDigits) - g.addedNorthing;
    return InverseProjection(easting, northing, zone, lon, lat);
}

// Installs the two hooks through which the grid functions are called; it has to run before a
// caller relies on them.
void BindGridReferences()
{
    GridReferenceWriter = [](double lon, double lat) { return LatLonToGridText(lon, lat); };
    SetCoordinateGridHook = [](const QString& name) {
        QString n = name;
        // Works on a copy because name is const here while SetCoordinateGrid may replace an empty
        // text. The test below compares addresses, so an equal text held in another variable
        // leaves CoordinateGridName alone.
        SetCoordinateGrid(n);
        // Start-up passes its own variable: an empty name reads "QRA" there too.
        if (&name == &CoordinateGridName)
            CoordinateGridName = n;
    };
}
