/*
 * Holds the elevation colour scale in globals and converts between colour files and memory.
 * LoadElevationPalette is the way in for drawing: it calls ReadColorFile when no palette is
 * loaded, falls back on BuiltInElevationPalette, and then spreads the thresholds over the current
 * map if the scale is relative. ReadColorFile can fill LevelPalette instead, leaving the elevation
 * globals alone. ColourFileBytes and WriteColorFile work from a ColourFileContent without touching
 * the globals, and their line order must stay in step with the line numbers the reader uses.
 */
#include "terrain/palette.h"

#include "platform/codepage.h"
#include "platform/numeric.h"
#include "platform/plainfile.h"
#include "platform/readbounds.h"
#include "saving/saving.h"
#include "runtime/dialogs.h"   // PlainReadRefusedReason
#include "runtime/helpers.h"
#include "terrain/mapmodel.h"
#include "terrain/settings_vars.h"   // LevelPalette, ObjectEditorState.ColorFile, ColorFile2

#include <QFile>

#include <algorithm>
#include <cmath>

// All zero at start; LoadElevationPalette takes a black colour 10 as the sign that nothing is
// loaded yet.
std::array<std::int32_t, 12> ElevationPalette{};
std::array<std::int16_t, 11> ElevationThresholds{};
std::int16_t AbsoluteScale = 0;
std::int16_t LayeredColours = 0;

namespace {
constexpr int kColourFileLines = 26;   // header, 2 scale values, 11 thresholds, 12 colours

int Component(double v)
{
    return int(std::min(255L, RoundHalfEven(std::max(100.0, v))));
}
}  // namespace

long RoundHalfEven(double value)
{
    // NaN and the infinities have no whole number to round to, so they count as 0.
    if (!std::isfinite(value))
        return 0;
    return std::lrint(RoundEven(value));
}

std::array<std::int32_t, 12> BuiltInElevationPalette()
{
    std::array<std::int32_t, 12> p{};
    p[0] = ToolkitRgb(90, 150, 205);
    p[11] = ToolkitRgb(255, 255, 255);
    // The ramp runs from blue through green to red: i = 1 gives (100, 100, 255), i = 6 gives (100,
    // 255, 100) and i = 10 gives (255, 100, 100).
    for (int i = 1; i <= 10; ++i)
        p[i] = ToolkitRgb(Component((i - 5.5) * 128), Component((4.5 - std::fabs(i - 5.5)) * 220),
                          Component((5.5 - i) * 128));
    return p;
}

bool ReadColorFile(const QString& path, std::int16_t which, QString* why)
{
    if (which == 0)
        AbsoluteScale = -1;
    QString name = path.trimmed();
    if (!QFile::exists(name) && name.contains(QLatin1Char('\\')))
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Within a colour scale's bound: a large file is no scale.
    QBuffer file;
    PlainFileRead read;
    if (!ReadPlainFileIntoBuffer(name, readbound::kColourScale, file, &read)) {
        if (why)
            *why = PlainReadRefusedReason(read);
        return false;
    }
    QStringList lines;
    while (lines.size() < kColourFileLines && !file.atEnd()) {
        QByteArray line = file.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        // Dropping every CR makes files with CR LF and with plain LF endings read alike.
        line.replace('\r', QByteArray());
        lines << Cp1251ToString(line);
    }
    file.close();
    // The test for no lines also protects the lookup below, which would otherwise index -1.
    if (lines.isEmpty() || lines[0].trimmed().toLower() != QLatin1String("color file")) {
        if (why)
            *why = QStringLiteral("Це не колірний файл: його перший рядок має бути \"Color File\".");
        return false;
    }
    // Line k (1-based); past the end of a short file, the last line read.
    auto line = [&](int k) { return lines[std::min(k, int(lines.size())) - 1]; };
    auto whole = [&](int k) { return RoundHalfEven(LeadingNumber(line(k))); };
    if (which == 0) {
        AbsoluteScale = std::int16_t(whole(2));
        LayeredColours = std::int16_t(whole(3));
        // Clamped before the cast, so that 40000 becomes 32767 rather than wrapping to a negative
        // elevation.
        for (int i = 0; i < 11; ++i)
            ElevationThresholds[i] = std::int16_t(std::clamp<long>(whole(4 + i), -32768, 32767));
    }
    for (int i = 0; i < 12; ++i) {
        const std::int32_t colour = HexVal(line(15 + i).trimmed());
        if (which == 0)
            ElevationPalette[i] = colour;
        else
            LevelPalette[i] = QRgb(colour);
    }
    // The path is remembered as given, without the trimming and slash changes made to name.
    if (which == 0)
        ObjectEditorState.ColorFile = path;
    else
        ObjectEditorState.ColorFile2 = path;
    return true;
}

QByteArray ColourFileBytes(const ColourFileContent& content)
{
    QStringList lines;
    lines << QStringLiteral("Color File") << QString::number(content.scale) << QString::number(content.layered);
    // A threshold that is not finite is written as 0, so that the line always holds a number.
    for (double t : content.thresholds)
        lines << QString::number(std::isfinite(t) ? t : 0.0, 'g', 15);
    // Only the low 24 bits are written, which also keeps a negative number from growing to eight
    // digits.
    for (std::int32_t c : content.colours)
        lines << QStringLiteral("%1").arg(quint32(c) & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
    lines << QString::number(content.corner);
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += StringToCp1251(line) + "\r\n";
    return bytes;
}

bool WriteColorFile(const QString& path, const ColourFileContent& content, QString* error)
{
    return ReplaceFileWhole(path, ColourFileBytes(content), error);
}

void LoadElevationPalette()
{
    // Colour 10 is tested without its top byte. A file that itself makes this colour black is read
    // again on each call.
    if ((ElevationPalette[10] & 0xFFFFFF) == 0) {
        if (!ReadColorFile(ObjectEditorState.ColorFile, 0)) {
            ElevationPalette = BuiltInElevationPalette();
            // Replaces the -1 left by the failed read; otherwise the built-in palette would skip
            // the thresholds below.
            AbsoluteScale = 0;
        }
    }
    const double minx = MapRecord.minx, maxx = MapRecord.maxx;
    // Runs on each call, even with the palette already loaded, so the bands follow a newly opened
    // map: 100..300 puts threshold 3 at 160. A flat map keeps the previous thresholds.
    if (AbsoluteScale == 0 && maxx > minx)
        for (int i = 0; i < 11; ++i)
            ElevationThresholds[i] = std::int16_t(std::clamp<long>(RoundHalfEven(minx + (maxx - minx) * i / 10.0), -32768, 32767));
}
