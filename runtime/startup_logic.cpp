/*
 * Settles start-up questions from plain inputs and hands the answers back without applying them.
 * Numbers in stored or hand-written text pass through one lenient parser, which serves both the
 * threshold file and the language index. The two override files share one bounded line reader, and
 * a file it cannot read leaves the built-in values in force. The palette, placement, command-line
 * and identifier functions use nothing but their arguments and constants, so the same input gives
 * the same result.
 */
#include "runtime/startup_logic.h"
#include "platform/helpers.h"

#include "platform/plainfile.h"
#include "platform/readbounds.h"
#include "runtime/registry.h"
#include "runtime/dialogs.h"

#include <QFile>
#include <QStringList>
#include <QtDebug>
#include <cmath>

namespace startup {

// Scans by hand and converts only the part that forms a number: "-12.5e3km" yields "-12.5e3", so
// -12500. Without a digit in the mantissa, as in "-.", the result is 0.
double LeadingNumber(const QString& text)
{
    int i = 0;
    const int n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    const int start = i;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    int digits = 0;
    // QChar::isDigit also accepts the digits of other scripts; the code limit keeps the scan to
    // 0-9.
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    int end = i;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        int j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-'))
            ++j;
        int expDigits = 0;
        while (j < n && text[j].isDigit() && text[j].unicode() < 128) {
            ++j;
            ++expDigits;
        }
        // An exponent mark without digits is left out, so "5em" reads as 5 rather than failing the
        // conversion.
        if (expDigits > 0)
            end = j;
    }
    bool ok = false;
    const double v = text.mid(start, end - start).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

CommandLineChoice ChooseCommandLineFile(const QString& argText, const QString& lastProject)
{
    CommandLineChoice c;
    QString file;
    // The "exe" test looks at the text as given, quotes and all.
    if (!argText.isEmpty() && argText.right(3).toLower() != QLatin1String("exe")) {
        file = argText;
        c.dropLastProject = true;
    } else {
        file = lastProject;
        c.dropLastProject = false;
    }
    // Both branches above have set dropLastProject, which has no initial value, so the early
    // returns hand back a complete result.
    if (file.isEmpty())
        return c;
    file.remove(QLatin1Char('"'));
    file = file.trimmed();
    c.file = file;
    if (file.isEmpty())
        return c;
    const QString ext = file.right(3).toLower();
    if (ext == QLatin1String("net") || ext == QLatin1String("csv"))
        c.kind = CommandLineChoice::Project;
    else if (ext == QLatin1String("txt"))
        c.kind = CommandLineChoice::Job;
    else
        c.kind = CommandLineChoice::Picture;
    return c;
}

// Lines of a small text file, CR LF or LF, read within a settings file's bound;
// a missing file, or one past the bound, gives no lines.
static bool ReadLines(const QString& path, QStringList* lines)
{
    const PlainFileRead read = ReadPlainFileBounded(path, readbound::kSettings);
    if (!read.ok()) {
        if (read.fault != PlainReadFault::CannotOpen)
            qWarning().noquote() << PlainReadRefusedText(path, read);
        return false;
    }
    const QByteArray& all = read.bytes;
    QString text = QString::fromUtf8(all);
    // Invalid bytes decode to replacement characters, so encoding the text again no longer gives
    // the same bytes.
    if (text.toUtf8() != all)  // not UTF-8: the program's code page
        text = QString::fromLatin1(all);
    // The pair goes first; otherwise each CR LF would turn into two line ends and shift the line
    // numbers the callers rely on.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    *lines = text.split(QLatin1Char('\n'));
    return true;
}

float ReadFixElevThreshold(const QString& path)
{
    QStringList lines;
    if (!ReadLines(path, &lines) || lines.isEmpty())
        return 0;
    const double v = LeadingNumber(lines[0]);
    return v != 0 ? static_cast<float>(v) : 0.0f;
}

MapLinkHosts ReadMapLinkFile(const QString& path)
{
    MapLinkHosts h;
    h.osm = QString::fromLatin1(BuiltInOsmTileHost);
    QStringList lines;
    if (!ReadLines(path, &lines))
        return h;
    // A line past the end reads as empty, so a short file is valid; the third line is not looked
    // at.
    auto line = [&](int i) { return i < lines.size() ? lines[i].trimmed() : QString(); };
    auto comment = [](const QString& s) { return s.startsWith(QLatin1Char('\'')); };
    const QString l1 = line(0), l2 = line(1), l4 = line(3);
    if (!comment(l1) && l1.contains(QLatin1Char('.')))
        h.osm = l1;
    if (!comment(l2))
        h.virtualEarth = l2;
    if (!comment(l4))
        h.google = l4;
    return h;
}

std::array<QRgb, 12> DefaultLevelPalette()
{
    // Colour values as the colour files and legends hold them: red in the low byte,
    // then green, then blue (red + 256 * green + 65536 * blue).
    auto rgb = [](int red, int green, int blue) { return QRgb(red + 256 * green + 65536 * blue); };
    std::array<QRgb, 12> p{};
    p[0] = rgb(255, 255, 255);
    p[11] = rgb(255, 50, 90);
    // Clamps to 100..255. Level 7 shows the three ramps: red 1.5 * 128 = 192, green 3 * 220 = 660
    // cut to 255, blue negative and raised to 100.
    auto level = [](double v) {
        const double r = std::nearbyint(std::max(100.0, v));  // halves to even
        return static_cast<int>(std::min(255.0, r));
    };
    for (int i = 1; i <= 10; ++i) {
        const int red = level((i - 5.5) * 128);
        const int green = level((4.5 - std::fabs(i - 5.5)) * 220);
        const int blue = level((5.5 - i) * 128);
        p[i] = rgb(red, green, blue);
    }
    return p;
}

int AdjustCoordinateFormat(int stored)
{
    // 0x38 holds the 0x20 bit itself, so a second pass changes nothing: 0x01 becomes 0x39 and
    // stays so, while 0x21 is left alone.
    if ((stored & 0x20) == 0)
        stored |= 0x38;
    return stored;
}

Placement ChoosePlacement(double left, double top, double width, double height,
                          double screenWidthTwips, double screenHeightTwips)
{
    Placement p;
    const bool valid = width > 0 && height > 0 && left >= 0 && top >= 0 &&
                       left < screenWidthTwips && height < screenHeightTwips;
    if (valid) {
        p.left = static_cast<int>(std::nearbyint(left));
        p.top = static_cast<int>(std::nearbyint(top));
        p.width = static_cast<int>(std::nearbyint(width));
        p.height = static_cast<int>(std::nearbyint(height));
        p.childState = 0;
    } else {
        // A NaN fails the comparisons above and lands here too; position and size keep Placement's
        // initial 1000 and 6500.
        p.childState = 2;
    }
    return p;
}

QString MakeAppId(const QString& volumeSerialHex, bool underWine)
{
    return (underWine ? QStringLiteral("L") : QString()) + volumeSerialHex;
}

}  // namespace startup

int ReadLangueIndex()
{
    const QString text = RegistryGet(QString::fromLatin1(kRegistryApp), QString::fromLatin1(kRegistrySection),
                                     QStringLiteral("LangueIndex"), QStringLiteral("1"));
    const double v = startup::LeadingNumber(text);
    // The range is tested before rounding, so 32767.4 gives 0; inside it halves go to the even
    // side, 2.5 to 2.
    if (!std::isfinite(v) || v < -32768 || v > 32767)
        return 0;
    return int(std::nearbyint(v));
}
