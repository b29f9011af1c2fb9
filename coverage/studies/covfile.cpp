#include "coverage/studies/covfile.h"

#include "coverage/plots/coveragestate.h"
#include "network/netmodel.h"
#include "platform/codepage.h"
#include "platform/helpers.h"
#include "platform/plainfile.h"
#include "platform/readbounds.h"
#include "platform/numbertext.h"   // GeneralNumber
#include "saving/saving.h"
#include "radio/antenna.h"
#include "runtime/dialogs.h"   // PlainReadRefusedText

#include <QFile>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <optional>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QChar kTab = QLatin1Char('\t');

// ---- reading

// A load step that cannot go on: the file is closed and the dialog refilled.
struct CovFailure {};

class CovReader {
public:
    explicit CovReader(QIODevice& f) : file_(f) {}

    // The next line without CR and LF; "" at the end of the file. A line longer
    // than the limit fails the load.
    QString Line()
    {
        QByteArray bytes;
        char c = 0;
        while (file_.getChar(&c)) {
            if (c == '\n')
                return Cp1251ToString(bytes);
            if (c == '\r')
                continue;
            if (bytes.size() >= kCovLineLimit)
                throw CovFailure{};
            bytes += c;
        }
        atEnd_ = true;
        return Cp1251ToString(bytes);
    }
    bool AtEnd() const { return atEnd_ || file_.atEnd(); }

    // The first field of a comma-separated line (the numbers of lines 1, 4 and 5).
    QString FirstCommaField()
    {
        QStringList fields(1);
        SplitDelimitedLine(Line(), fields, 2);
        return fields.value(0);
    }

private:
    QIODevice& file_;
    bool atEnd_ = false;
};

// The number a text starts with ("," read as "."); 0 when it starts with none.
double LeadingNumber(QString text)
{
    CommaToPoint(text);
    text = text.trimmed();
    bool ok = false;
    const double whole = text.toDouble(&ok);
    if (ok)
        return whole;
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const QRegularExpressionMatch m = number.match(text);
    return m.hasMatch() ? m.captured(0).toDouble() : 0.0;
}

// A whole number of 16 bits (halves to the even neighbour); too large fails.
int16_t IntegerOf(const QString& text)
{
    const double v = std::nearbyint(LeadingNumber(text));
    if (!std::isfinite(v) || v < -32768.0 || v > 32767.0)
        throw CovFailure{};
    return int16_t(v);
}

// A Single; a value beyond its range fails.
float SingleOf(const QString& text)
{
    const double v = LeadingNumber(text);
    if (!std::isfinite(v) || std::abs(v) > double(std::numeric_limits<float>::max()))
        throw CovFailure{};
    return float(v);
}

// A colour in hexadecimal: at most 8 digits 0-9, A-F; anything else fails.
int32_t ColourOf(QString text)
{
    text = text.trimmed().toUpper();
    static const QRegularExpression hex(QStringLiteral("^[0-9A-F]{0,8}$"));
    if (!hex.match(text).hasMatch())
        throw CovFailure{};
    return HexVal(text);
}

// A name line as the file gives it, ready to compare: control characters
// dropped, then trimmed. The writer puts the name whole on its own line, commas
// and double quotes included, so the line is read whole.
QString CleanName(const QString& text)
{
    QString out;
    for (QChar c : text)
        if (c.unicode() >= 32)
            out += c;
    return out.trimmed();
}

// The last index 1..upper whose trimmed name equals the file's name without
// regard to case; 0 when none does. A name the file holds in double quotes
// (written by hand) is tried without them when it matches nothing as it stands.
template <typename NameOf>
int LastByName(const QString& fileName, int upper, NameOf nameOf)
{
    const auto find = [&](const QString& wanted) {
        int found = 0;
        for (int i = 1; i <= upper; ++i)
            if (nameOf(i).trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
                found = i;
        return found;
    };
    const int whole = find(fileName);
    if (whole != 0 || !fileName.contains(QLatin1Char('"')))
        return whole;
    QString unquoted = fileName;
    unquoted.remove(QLatin1Char('"'));
    return find(unquoted.trimmed());
}

}  // namespace

QString CovSingleText(float value)
{
    // Exponents as the file's other readers expect them: "1E+20", "1E-05".
    return GeneralNumber(double(value), 7);
}

QString CovColourText(int32_t colour)
{
    return QString::number(quint32(colour), 16).toUpper().rightJustified(6, QLatin1Char('0'));
}

QByteArray CovFileBytes()
{
    QString text;
    text += CovSingleText(kCovFileMark) + kCrLf;
    text += FixedText(Nets.InBounds(CombNet) ? Nets(CombNet).name : QString(), kNetNameLength) + kCrLf;
    text += (Units.InBounds(CombMobile) ? Units(CombMobile).name.trimmed() : QString()) + kCrLf;
    text += QString::number(CombThresholdMode) + kCrLf;
    text += QString::number(CombSize) + kCrLf;
    for (int unit = 0; unit < 4; ++unit) {
        text += CovSingleText(CombThresholds(unit)) + kCrLf;
        text += CovSingleText(CombThresholds(unit + 4)) + kCrLf;
    }
    text += CovColourText(FillColor) + kCrLf;
    int n = 0;
    for (int k = 1; k <= Units.Upper(); ++k)
        n += (UnitSelected.Get(k) & 1) != 0 ? 1 : 0;
    text += QString::number(n) + kCrLf;
    for (int k = 1; k <= Units.Upper(); ++k) {
        if ((UnitSelected.Get(k) & 1) == 0)
            continue;
        text += Units(k).name.trimmed() + kTab;
        text += ((UnitSelected.Get(k) & 2) != 0 ? QStringLiteral("1") : QStringLiteral("0")) + kTab;
        text += CovSingleText(UnitAntennaAzimuth.Get(k)) + kTab;
        text += UnitAntennaFile.Get(k) + kTab;
        text += CovSingleText(UnitAntennaTilt.Get(k)) + kTab;
        text += kCrLf;
    }
    text += QString::number(CombFixedRole) + kCrLf;
    return StringToCp1251(text);
}

bool SaveCovFile(const QString& path, QString* error)
{
    return ReplaceFileWhole(path, CovFileBytes(), error);
}

QString CovAntennaName(const QString& field)
{
    QString name = field.trimmed();
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1).trimmed();
    const QString omni = QString::fromLatin1(kIsotropicAntenna);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return omni;
    return name;
}

QString MissingAntennaText(const QStringList& names)
{
    return (names.size() == 1 ? QStringLiteral("Файл антени не знайдено: ") : QStringLiteral("Файли антен не знайдено: "))
           + names.join(QStringLiteral(", "))
           + QStringLiteral(". Назву збережено; доки файлу немає, покриття рахується з ізотропною антеною");
}

QString CovFileRefusedText(const QString& path)
{
    return path + QStringLiteral("\r\nЦе не файл покриття: його перший рядок не містить позначки файлу покриття. "
                                 "Нічого не змінено.");
}

CovLoadResult LoadCovFile(const QString& path)
{
    CovLoadResult r;
    // Within a coverage file's bound: a large file, a pipe or a device is not opened.
    QBuffer file;
    PlainFileRead read;
    if (!ReadPlainFileIntoBuffer(path, readbound::kCoverageFile, file, &read)) {
        r.unread = PlainReadRefusedText(path, read);
        return r;
    }
    r.opened = true;
    CovReader in(file);
    try {
        // 1. The check number, compared as a Single written and read back.
        QString mark = in.FirstCommaField();
        CommaToPoint(mark);
        if (float(LeadingNumber(mark)) != CovSingleText(kCovFileMark).toFloat()) {
            r.refused = true;
            return r;
        }
        // 2. The net: the last one of that name.
        const QString netName = CleanName(in.Line());
        const int net = LastByName(netName, Nets.Upper(), [](int n) { return Nets(n).name; });
        if (net == 0) {
            r.messages.append({QStringLiteral("Мережа ") + netName + QStringLiteral(" не виявлено"), 49});
            return r;
        }
        CombNet = int16_t(net);
        // 3. The mobile unit, the same way.
        const QString mobileName = CleanName(in.Line());
        const int mobile = LastByName(mobileName, Units.Upper(), [](int u) { return Units(u).name; });
        if (mobile == 0) {
            r.messages.append({QStringLiteral("Мобільний ") + mobileName + QStringLiteral(" не виявлено"), 49});
            return r;
        }
        CombMobile = int16_t(mobile);
        // 4. The threshold unit: only 0..3 index the thresholds.
        const int16_t mode = IntegerOf(in.FirstCommaField());
        if (mode < 0 || mode > 3)
            throw CovFailure{};
        CombThresholdMode = mode;
        // 5. The plot size, held to 1..50.
        CombSize = std::clamp<int16_t>(IntegerOf(in.FirstCommaField()), 1, 50);
        // 6..13. The ranges, low and high of each unit.
        for (int unit = 0; unit < 4; ++unit) {
            CombThresholds(unit) = SingleOf(in.Line());
            CombThresholds(unit + 4) = SingleOf(in.Line());
        }
        // 14. The fill colour.
        FillColor = ColourOf(in.Line());
        // 15. The station rows.
        const int16_t n = IntegerOf(in.Line());
        int found = 0;
        QStringList missingAntennas;
        for (int row = 0; row < n && !in.AtEnd(); ++row) {
            QStringList fields(5);
            const int count = SplitDelimitedLine(in.Line(), fields, 1);
            if (count < 3)
                continue;
            const QString name = fields.value(0).trimmed();
            // Values first, so that a bad row changes no unit.
            QString outlineText = fields.value(1);
            const double twice = std::nearbyint(2.0 * LeadingNumber(outlineText));
            if (!std::isfinite(twice) || std::abs(twice) > 32767.0)
                throw CovFailure{};
            const int16_t selected = (int(twice) & 2) != 0 ? 3 : 1;
            const float azimuth = SingleOf(fields.value(2));
            const QString antenna = CovAntennaName(fields.value(3));
            const float tilt = SingleOf(fields.value(4));
            for (int u = 1; u <= Units.Upper(); ++u) {
                if (Units(u).name.trimmed().compare(name, Qt::CaseInsensitive) != 0)
                    continue;
                if (UnitSelected.InBounds(u))
                    UnitSelected(u) = selected;
                if (UnitAntennaAzimuth.InBounds(u))
                    UnitAntennaAzimuth(u) = azimuth;
                if (UnitAntennaFile.InBounds(u))
                    UnitAntennaFile(u) = antenna;
                if (UnitAntennaTilt.InBounds(u))
                    UnitAntennaTilt(u) = tilt;
                ++found;
                // A pattern missing here computes as the isotropic antenna; the
                // name stays as written, so the file may come back.
                if (antenna.compare(QLatin1String(kIsotropicAntenna), Qt::CaseInsensitive) != 0
                    && FindAntennaFile(antenna).isEmpty() && !missingAntennas.contains(antenna, Qt::CaseInsensitive))
                    missingAntennas << antenna;
            }
        }
        r.stationsFound = found;
        if (!missingAntennas.isEmpty())
            r.messages.append({MissingAntennaText(missingAntennas), 48});
        if (found < n)
            r.messages.append({QString::number(n - found) + QStringLiteral(" станції відсутні"), 49});
        // The link direction: only 0 and 1 mean something; "" at the end reads 0.
        const int16_t role = IntegerOf(in.Line());
        if (role < 0 || role > 1)
            throw CovFailure{};
        CombFixedRole = role;
        r.complete = true;
    } catch (const CovFailure&) {
        r.failed = true;
    }
    return r;
}
