#include "radio/antenna.h"

#include "network/netmodel.h"
#include "platform/helpers.h"
#include "platform/readbounds.h"
#include "radio/linkgeometry.h"
#include "radio/settings_vars.h"
#include "geo/angles.h"

#include <QCoreApplication>
#include <charconv>
#include <string_view>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdlib>

AntennaPatternCacheRecord AntennaPatternCache;

namespace {

// A pattern line longer than this holds no more number; the rest is skipped.
constexpr int kLineKeep = 64;

// Value of the number at the start of a line (after the blanks are dropped), as the
// classic "value of a text" reads it: sign, digits, point, digits, exponent; 0
// when the line starts with no number.
double LeadingNumber(const QByteArray& line)
{
    const char* s = line.constData();
    const int n = int(line.size());
    int i = 0;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    int digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        int j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (j < n && s[j] >= '0' && s[j] <= '9') {
            while (j < n && s[j] >= '0' && s[j] <= '9')
                ++j;
            i = j;
        }
    }
    // Read with "." as the decimal point whatever the user's locale says.
    double v = 0;
    const int from = s[0] == '+' ? 1 : 0;
    const auto [end, ec] = std::from_chars(s + from, s + i, v);
    (void)end;
    if (ec == std::errc::result_out_of_range) {
        // Too small is 0, too large is the limit of its sign.
        const std::string_view text(s, size_t(i));
        const size_t e = text.find_first_of("eE");
        if (e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-')
            return 0;
        return text.front() == '-' ? -kAntennaGainLimit : kAntennaGainLimit;
    }
    return std::isfinite(v) ? v : (v > 0 ? kAntennaGainLimit : -kAntennaGainLimit);
}

// Splits at most kAntennaFileLines lines off the bytes (LF ends a line, a CR before
// it is dropped with the blanks), each cut to kLineKeep bytes.
std::vector<QByteArray> PatternLines(const QByteArray& bytes)
{
    std::vector<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    while (start < n && int(lines.size()) < kAntennaFileLines) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = n;
        lines.push_back(bytes.mid(start, std::min<qsizetype>(end - start, kLineKeep)));
        start = end + 1;
    }
    return lines;
}

// The rotation terms of an antenna pointed at azimuth antAz and tilted up by tilt.
std::array<double, 8> RotationTerms(float antAz, float tilt)
{
    const double th = (90.0 - double(antAz)) * kLinkDeg, ta = double(tilt) * kLinkDeg;
    return {std::cos(th), std::sin(th), -std::sin(th) * std::cos(ta), std::cos(th) * std::cos(ta),
            std::sin(ta), std::sin(th) * std::sin(ta), -std::cos(th) * std::sin(ta), std::cos(ta)};
}

void UpdateRotation(float antAz, float tilt)
{
    AntennaPatternCacheRecord& c = AntennaPatternCache;
    if (c.RotationValid && c.RotationAzimuth == antAz && c.RotationTilt == tilt)
        return;
    c.m = RotationTerms(antAz, tilt);
    c.RotationAzimuth = antAz;
    c.RotationTilt = tilt;
    c.RotationValid = true;
}

double Round(double v, double scale) { return std::nearbyint(v * scale) / scale; }

double CutAt(const std::array<float, 361>& cut, double angle)
{
    if (!std::isfinite(angle))
        return 0;
    const double i = std::floor(angle);
    if (i < 0 || i + 1 > 360)
        return 0;
    const double f = angle - i;
    const size_t k = size_t(i);
    return double(cut[k]) * (1 - f) + double(cut[k + 1]) * f;
}

QString ProgramFolderWithSlash()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

QString AntennaFolderInUse()
{
    if (AntennaFolder.isEmpty())
        AntennaFolder = ProgramFolderWithSlash();
    return AntennaFolder;
}

}  // namespace

void ResetAntennaPatternCache() { AntennaPatternCache = AntennaPatternCacheRecord{}; }

AntennaPattern ParseAntennaPattern(const QByteArray& bytes)
{
    AntennaPattern p;
    const std::vector<QByteArray> lines = PatternLines(bytes);
    std::array<bool, 360> verticalEmpty{};
    for (int l = 0; l < kAntennaFileLines; ++l) {
        QByteArray text = l < int(lines.size()) ? lines[size_t(l)].trimmed() : QByteArray();
        if (l >= 360)
            verticalEmpty[size_t(l - 360)] = text.isEmpty();
        text.replace(',', '.');
        const float v = float(std::clamp(LeadingNumber(text), double(-kAntennaGainLimit), double(kAntennaGainLimit)));
        if (l < 360)
            p.Horizontal[size_t(l)] = v;
        else
            p.Vertical[size_t(l - 360)] = v;
    }
    // The back half of the vertical cut mirrors the front half where it is not given.
    for (int a = 181; a < 360; ++a)
        if (verticalEmpty[size_t(a)])
            p.Vertical[size_t(a)] = p.Vertical[size_t(360 - a)];
    p.Horizontal[360] = p.Horizontal[0];
    p.Vertical[360] = p.Vertical[0];
    return p;
}

QString FindAntennaFile(const QString& name)
{
    if (name.isEmpty())
        return {};
    const QString folder = AntennaFolderInUse();
    const QString direct = folder + name;
    if (QFileInfo(direct).isFile())
        return direct;
    // Pattern files keep the case they were shipped with; the name asked for is
    // lower-case, so look through the folder.
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return QDir(folder).filePath(entry);
    return {};
}

int16_t LoadAntennaPattern(const QString& fileName)
{
    const QString name = fileName.toLower();
    if (name.isEmpty() || name == QLatin1String(kIsotropicAntenna))
        return 0;
    AntennaPatternCacheRecord& c = AntennaPatternCache;
    for (int s = 1; s <= kAntennaSlots; ++s)
        if (c.SlotFile[size_t(s)] == name)
            return int16_t(s);

    c.LastSlot = int16_t(c.LastSlot >= kAntennaSlots || c.LastSlot < 0 ? 1 : c.LastSlot + 1);
    const size_t slot = size_t(c.LastSlot);
    c.SlotFile[slot] = name;
    // A missing or unreadable file gives the isotropic antenna, never the cuts of the
    // antenna the slot held before.
    c.Patterns[slot] = AntennaPattern{};
    const QString path = FindAntennaFile(name);
    if (path.isEmpty())
        return c.LastSlot;
    // Read no further than a pattern's bound (720 short lines take a few kB):
    // a larger file (a sparse file, one still growing) gives what its first
    // lines hold, as a pattern with junk after its lines does.
    QFile file;
    if (!OpenForRead(file, path))
        return c.LastSlot;
    c.Patterns[slot] = ParseAntennaPattern(file.read(readbound::kAntennaPattern));
    return c.LastSlot;
}

double HorizontalGainAt(double angle, int slot)
{
    if (slot < 1 || slot > kAntennaSlots)
        return 0;
    return CutAt(AntennaPatternCache.Patterns[size_t(slot)].Horizontal, angle);
}

double VerticalGainAt(double angle, int slot)
{
    if (slot < 1 || slot > kAntennaSlots)
        return 0;
    return CutAt(AntennaPatternCache.Patterns[size_t(slot)].Vertical, angle);
}

double AntennaGain(float azimuth, float elevation, float antennaAzimuth, float antennaTilt, int slot)
{
    if (slot == 0)
        return 0;
    UpdateRotation(antennaAzimuth, antennaTilt);
    AntennaRotation r;
    r.m = AntennaPatternCache.m;
    const AntennaPattern* p =
        slot >= 1 && slot <= kAntennaSlots ? &AntennaPatternCache.Patterns[size_t(slot)] : nullptr;
    return PatternGain(p, r, azimuth, elevation);
}

AntennaRotation AntennaRotationFor(float antennaAzimuth, float antennaTilt)
{
    AntennaRotation r;
    r.m = RotationTerms(antennaAzimuth, antennaTilt);
    return r;
}

double PatternGain(const AntennaPattern* pattern, const AntennaRotation& rotation, float azimuth, float elevation)
{
    if (pattern == nullptr)
        return 0;
    const AntennaPattern& pat = *pattern;
    const std::array<double, 8>& m = rotation.m;

    // The direction as a unit vector, then turned into the antenna's own frame.
    const double phi = (90.0 - double(azimuth)) * kLinkDeg, eps = double(elevation) * kLinkDeg;
    const double vx = -std::sin(phi) * std::cos(eps), vy = std::cos(phi) * std::cos(eps), vz = std::sin(eps);
    const double u1 = vx * m[0] + vy * m[1];
    const double u2 = vx * m[2] + vy * m[3] + vz * m[4];
    const double u3 = vx * m[5] + vy * m[6] + vz * m[7];

    double a = Round(90.0 - Atan2Deg(u1, u2), 10);
    double e = Round(Atan2Deg(std::sqrt(u1 * u1 + u2 * u2), u3), 10);
    if (!std::isfinite(a) || !std::isfinite(e))
        return 0;
    while (a < 0)
        a += 360;
    while (a >= 360)
        a -= 360;
    if (e > 180)
        e -= 360;

    float gain;
    if (e == 90) {
        gain = float(CutAt(pat.Vertical, 0));
    } else {
        // 0 in front, 1 behind: how much of the back half of the vertical cut applies.
        const float w = float((a <= 180 ? a : 360 - a) / 180);
        const float fe = float(e);
        const float h = float(CutAt(pat.Horizontal, a));
        const float v90 = float(CutAt(pat.Vertical, 90)), v270 = float(CutAt(pat.Vertical, 270));
        const float vFront = float(CutAt(pat.Vertical, 90.0 - e)), vBack = float(CutAt(pat.Vertical, 270.0 + e));
        gain = (h - v90 * (1 - w) - v270 * w) * (1 - std::fabs(fe) / 90) + vFront * (1 - w) + vBack * w;
    }
    return Round(double(gain), 100);
}

double NetAntennaGain(int net, int unit, float azimuth, float elevation)
{
    const int s = NetMemberSystem.Get(net, unit, 0);
    if (!RadioSystems.InBounds(s))
        return 0;
    const QString file = SystemAntenna.Get(s).trimmed().toLower();
    const int pointing = NetMemberAzimuth.Get(net, unit, 0);
    float antAz = 0, tilt = 0;
    if (pointing >= 10000) {
        const int t = pointing - 10000;
        if (Units.InBounds(t)) {
            double ab, ba;
            UnitAzimuths(unit, t, ab, ba);
            antAz = float(ab);
            tilt = float(UnitElevationAngle(net, unit, t));
        }
    } else {
        antAz = float(pointing) / 10;
        tilt = float(NetMemberTilt.Get(net, unit, 0)) / 10;
    }
    return AntennaGain(azimuth, elevation, antAz, tilt, LoadAntennaPattern(file));
}

void FillAntennaList(const std::function<void(const QString&)>& addItem)
{
    if (!addItem)
        return;
    addItem(QString::fromLatin1(kIsotropicAntenna));
    QStringList names;
    ListFiles(AntennaFolderInUse(), QStringLiteral("*.ant"), names, false);
    for (const QString& n : names) {
        const QString name = n.trimmed();
        if (name != QLatin1String(kIsotropicAntenna))
            addItem(name);
    }
}
