#include "editors/units/stationfiles.h"

#include "geo/angles.h"
#include "network/csvset.h"
#include "platform/codepage.h"
#include "platform/helpers.h"
#include "platform/numbertext.h"   // GeneralNumber
#include "platform/numeric.h"
#include "platform/plainfile.h"
#include "platform/readbounds.h"
#include "saving/saving.h"
#include "radio/kmlcoord.h"
#include "runtime/dialogs.h"
#include "runtime/uitext/uitext.h"

#include <QBuffer>
#include <QFile>
#include <QLocale>

#include <cerrno>
#include <cmath>
#include <new>

#include <sys/stat.h>

namespace stations {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString KmlFilter() { return QStringLiteral("Файл KML (KML)|*.kml"); }
QString TxtFilter() { return QStringLiteral("Текстовий файл (TXT)|*.txt"); }
QString DatFilter() { return QStringLiteral("Файл міток (DAT)|*.dat"); }

QString LastThree(const QString& path)
{
    return path.right(3).toLower();
}

// The first line of a file (CR dropped), decoded from cp1251.
QString FirstLine(const QString& path)
{
    QFile f;
    if (!OpenForRead(f, path))
        return {};
    QByteArray line;
    char c;
    while (line.size() <= kMaxDelimitedLineBytes && f.getChar(&c)) {
        if (c == '\n')
            break;
        if (c != '\r')
            line += c;
    }
    return Cp1251ToString(line);
}

// A TXT note field: "\n" becomes CR LF when the backslash is not the last character.
QString NoteFromField(const QString& field)
{
    QString out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const QChar c = field[i];
        if (c == QLatin1Char('\\') && i + 1 < field.size() && field[i + 1] == QLatin1Char('n')) {
            out += kCrLf;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

int32_t BackColourField(const QString& field)
{
    return HexVal(field.trimmed() == QLatin1String("-1") ? QStringLiteral("FFFFFF") : field);
}

double FieldNumber(QString text)
{
    CommaToPoint(text);
    return PointValue(text);
}

int16_t WholeInt16(double v)
{
    const double r = RoundEven(v);
    if (!std::isfinite(r) || r < -32768 || r > 32767)
        return 0;
    return int16_t(r);
}

// One TXT line (at least 9 fields) to a station; false when it is skipped.
bool TxtStation(const QStringList& f, int count, Station& s)
{
    if (count < 9 || f[2].isEmpty())
        return false;
    s = Station{};
    s.row = f[0];
    s.rec.name = HeldName(f[0], kUnitNameLength);
    s.rec.flags = WholeInt16(PointValue(f[1]));
    s.rec.lat = float(FieldNumber(f[2]));
    s.rec.lon = float(FieldNumber(f[3]));
    if (!f[4].isEmpty())
        s.rec.elevation = float(FieldNumber(f[4]));
    if (!f[5].isEmpty()) {
        const double icon = RoundEven(PointValue(f[5]));
        EncodeIcon(s.rec.flags, s.icon, std::isfinite(icon) && std::fabs(icon) < 1e6 ? int(icon) : 0);
    }
    s.rec.forecolor = f[6].isEmpty() ? 0 : HexVal(f[6]);
    if (!f[7].isEmpty()) {
        const double st = RoundEven(PointValue(f[7]));
        s.rec.style = std::isfinite(st) && std::fabs(st) < 2147483647.0 ? uint8_t(int64_t(st) & 0xFF) : 0;
    }
    s.rec.backcolor = f[8].isEmpty() ? 0 : BackColourField(f[8]);
    if (count >= 10 && !f[9].isEmpty())
        s.note = NoteFromField(f[9]);
    return !(s.rec.lat == 0 && s.rec.lon == 0);
}

// One label line (at least 4 fields) to a station; false when it is skipped.
bool LabelStation(const QStringList& f, int count, Station& s)
{
    if (count < 4 || f[1].isEmpty())
        return false;
    s = Station{};
    s.rec.forecolor = HexVal(f[0]);
    s.rec.backcolor = int32_t(~uint32_t(s.rec.forecolor) & 0xFFFFFFu);
    s.rec.lat = float(FieldNumber(f[1]));
    s.rec.lon = float(FieldNumber(f[2]));
    s.row = f[3];
    s.rec.name = HeldName(f[3], kUnitNameLength);
    s.rec.flags = 1;
    s.icon = 0;   // icon number 1
    if (count >= 5 && PointValue(f[4]) != 0) {
        s.rec.style = 1;
    } else {
        s.rec.style = 0;
        if (count >= 6 && !f[5].isEmpty())
            s.rec.backcolor = BackColourField(f[5]);
    }
    if (count >= 10 && !f[9].isEmpty())
        s.note = NoteFromField(f[9]);
    return !(s.rec.lat == 0 && s.rec.lon == 0);
}

// The text naming a refused row in the import's list of refused rows.
QString RefusedRow(int row, const QString& name)
{
    return QStringLiteral("Рядок %1: %2").arg(row).arg(name.trimmed());
}

}  // namespace

// ---------------------------------------------------------------- choosing the file

FileChoice ChooseStationFile(const QString& unitFile)
{
    FileChoice c;
    QString path = unitFile;
    if (!path.contains(QLatin1Char('.')))
        path += QStringLiteral(".kml");
    const qsizetype dot = path.indexOf(QLatin1Char('.'));
    c.proposedName = path.left(dot);
    c.kind = path.mid(dot + 1).toLower();
    if (c.kind == QLatin1String("kml"))
        c.filters = {KmlFilter(), TxtFilter(), DatFilter()};
    else if (c.kind == QLatin1String("dat"))
        c.filters = {DatFilter(), KmlFilter(), TxtFilter()};
    else
        c.filters = {TxtFilter(), KmlFilter(), DatFilter()};
    // A kind that is not a plain extension (the remembered path held a "." in a
    // folder name) would be added to typed names; the first filter's is taken then.
    if (c.kind == QLatin1String("kml") || c.kind == QLatin1String("txt") || c.kind == QLatin1String("dat"))
        c.defaultExtension = c.kind;
    else
        c.defaultExtension = QStringLiteral("txt");
    return c;
}

QString FurtherFilters(const FileChoice& c)
{
    return c.filters.mid(1).join(QLatin1Char('|'));
}

// ---------------------------------------------------------------- export

ExportKind ExportKindOf(const QString& path)
{
    const QString k = LastThree(path);
    if (k == QLatin1String("kml"))
        return ExportKind::Kml;
    if (k == QLatin1String("txt"))
        return ExportKind::Txt;
    return ExportKind::Dat;
}

QString HexColour(int32_t colour)
{
    return QString::number(quint32(colour), 16).toUpper();
}

QString GeneralNumber(double v)
{
    return CsvRealText(v, 7);
}

QString PointNumber(double v)
{
    return ::GeneralNumber(v, 7);
}

QString TxtHeader()
{
    const QString deg = QStringLiteral("(\u00B0)");
    return QStringLiteral("Unit name\tEnabled\tLatitude") + deg + QStringLiteral("\tLongitude") + deg
           + QStringLiteral("\tElevation(m)\tIcon\tForecolor\tStyle\tBackcolor\tText");
}

QString TxtLine(int unit)
{
    const UnitRecord& u = Units(unit);
    const QChar tab = QLatin1Char('\t');
    return u.name.trimmed() + tab + QString::number(u.flags & 1) + tab + GeneralNumber(double(u.lat)) + tab
           + GeneralNumber(double(u.lon)) + tab + GeneralNumber(double(u.elevation)) + tab
           + QString::number(GetUnitIcon(unit)) + tab + HexColour(u.forecolor) + tab + QString::number(u.style)
           + tab + HexColour(u.backcolor) + tab + UnitNoteText(unit, 1);
}

QString DatLine(int unit)
{
    const UnitRecord& u = Units(unit);
    QString name = u.name.trimmed();
    name.replace(QLatin1Char(','), QLatin1Char('.'));
    const QChar comma = QLatin1Char(',');
    return HexColour(u.forecolor) + comma + PointNumber(double(u.lat)) + comma + PointNumber(double(u.lon)) + comma
           + name + comma + QStringLiteral("0") + comma
           + (u.style != 0 ? QStringLiteral("-1") : HexColour(u.backcolor));
}

bool IsPlaced(int unit)
{
    return Units.InBounds(unit) && (Units(unit).lat != 0 || Units(unit).lon != 0);
}

QByteArray KmlDocument(const std::vector<int>& units)
{
    QString t;
    t += QStringLiteral("<kml xmlns=\"http://www.opengis.net/kml/2.2\">") + kCrLf;
    t += QStringLiteral("<Document>") + kCrLf;
    t += QStringLiteral("<Folder>") + kCrLf;
    t += QStringLiteral("<name>Units</name>") + kCrLf;
    for (int unit : units) {
        if (!IsPlaced(unit))
            continue;
        const UnitRecord& u = Units(unit);
        t += QStringLiteral("<Placemark>") + kCrLf;
        t += QStringLiteral("<name>") + XmlEscape(FixedText(u.name, kUnitNameLength)) + QStringLiteral("</name>")
             + kCrLf;
        if (!UnitNote.Get(unit).isEmpty())
            t += QStringLiteral("<description>") + XmlEscape(UnitNoteText(unit, 2)) + QStringLiteral("</description>")
                 + kCrLf;
        t += QStringLiteral("<visibility>") + QString::number(u.flags & 1) + QStringLiteral("</visibility>") + kCrLf;
        t += QStringLiteral("<Point>") + kCrLf;
        t += QStringLiteral("<extrude>1</extrude>") + kCrLf;
        t += QStringLiteral("<altitudeMode>absolute</altitudeMode>") + kCrLf;
        t += QStringLiteral("<coordinates>") + KmlCoord(double(u.lon), double(u.lat), double(u.elevation))
             + QStringLiteral("</coordinates>") + kCrLf;
        t += QStringLiteral("</Point>") + kCrLf;
        t += QStringLiteral("</Placemark>") + kCrLf;
    }
    t += QStringLiteral("</Folder>") + kCrLf;
    t += QStringLiteral("</Document>") + kCrLf;
    t += QStringLiteral("</kml>") + kCrLf;
    return XmlHeaderUtf8() + StringToUtf8(t, false);
}

ExportResult ExportStations(const QString& path, const std::vector<int>& units, QString* error)
{
    std::vector<int> written;
    for (int u : units)
        if (IsPlaced(u))
            written.push_back(u);
    std::sort(written.begin(), written.end());
    written.erase(std::unique(written.begin(), written.end()), written.end());

    const ExportKind kind = ExportKindOf(path);
    if (kind == ExportKind::Kml)
        return ReplaceFileWhole(path, KmlDocument(written), error) ? ExportResult::Written : ExportResult::Failed;

    // The file to append to is opened without waiting and judged on the open
    // file: a named pipe, a socket or a device under the name is refused by
    // name, never waited on for a reader; another user's link is refused in
    // words naming it and its owner.
    QFile f;
    bool made = false;
    int openError = 0;
    struct stat st {};
    QString refusal;
    QString madeAt;
    if (!OpenPlainFileToAppendNoWait(path, f, &made, &openError, &st, &refusal, &madeAt)) {
        if (error)
            *error = openError == 0 ? NotPlainFileText(path, st.st_mode) : refusal;
        return openError == 0 ? ExportResult::NotPlain : ExportResult::Failed;
    }
    const bool exists = !made;
    QString why;
    const QString ending = LastThree(path);
    if (exists) {
        const QString first = FirstLine(path);
        if (ending == QLatin1String("txt") && !first.left(4).toLower().startsWith(QLatin1String("unit")))
            return ExportResult::BadHeader;
        if (ending == QLatin1String("dat") && first.trimmed().compare(kLabelHeader, Qt::CaseInsensitive) != 0)
            return ExportResult::BadHeader;
    }
    QByteArray out;
    if (!exists)
        out += StringToCp1251((kind == ExportKind::Txt ? TxtHeader() : kLabelHeader) + kCrLf);
    for (int u : written)
        out += StringToCp1251((kind == ExportKind::Txt ? TxtLine(u) : DatLine(u)) + kCrLf);
    const qint64 oldSize = f.size();
    qint64 done = f.write(out);
    if (done >= 0 && done < out.size()) {
        // A write cut short: the next one reports the system's reason.
        const qint64 more = f.write(out.constData() + done, out.size() - done);
        done = more < 0 ? -1 : done + more;
    }
    const bool ok = done == out.size();
    why = f.errorString();
    if (ok) {
        f.close();
        return ExportResult::Written;
    }
    if (error)
        *error = why;
    // An append that failed half-way is cut back to the old end, so the file
    // never ends in the middle of a record (on the file open, not by a name
    // something else may stand at by now); a file made here is removed.
    if (exists)
        f.resize(oldSize);
    f.close();
    if (!exists)
        QFile::remove(madeAt);
    return ExportResult::Failed;
}

// ---------------------------------------------------------------- import

double PointValue(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size()
           && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t') || text[i] == QLatin1Char('\r')
               || text[i] == QLatin1Char('\n')))
        ++i;
    return CsvNumber(text.mid(i));
}

std::vector<Station> ReadStationBytes(const QByteArray& bytes, bool label, QStringList* refused)
{
    std::vector<Station> out;
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    if (!buf.open(QIODevice::ReadOnly))
        return out;
    QStringList fields;
    for (int i = 0; i < 10; ++i)
        fields << QString();
    const int kind = label ? 2 : 1;
    bool first = true;
    int row = 0;
    while (!buf.atEnd()) {
        const int n = ReadDelimitedLine(buf, fields, kind);
        ++row;
        if (n == kDelimitedLineTooLong) {
            if (refused)
                refused->append(RefusedRow(row, QStringLiteral("рядок довший за %1 байт").arg(kMaxDelimitedLineBytes)));
            if (first)
                return {};   // no header can be that long
            continue;
        }
        if (first) {
            first = false;
            if (n > 0) {
                const bool ok = label ? fields[0].trimmed().compare(kLabelHeader, Qt::CaseInsensitive) == 0
                                      : fields[0].left(4).toLower() == QLatin1String("unit");
                if (!ok)
                    return {};
            }
            continue;
        }
        Station s;
        if (!(label ? LabelStation(fields, n, s) : TxtStation(fields, n, s)))
            continue;
        if (!IsGeoPosition(s.rec.lat, s.rec.lon)) {
            if (refused)
                refused->append(RefusedRow(row, s.row));
            continue;
        }
        out.push_back(std::move(s));
    }
    return out;
}

namespace {

// A station file's bytes, opened without waiting, judged on the open file and
// read within bound: nullopt when nothing is there to read, or it is not read
// (no plain file, past its bound, memory: *unread names it and says why);
// empty bytes when it cannot be opened.
std::optional<QByteArray> StationFileBytes(const QString& path, qint64 bound, QString* unread)
{
    PlainFileRead read = ReadPlainFileBounded(path, bound);
    if (read.ok())
        return std::move(read.bytes);
    if (read.fault == PlainReadFault::CannotOpen) {
        if (read.error == ENOENT || read.error == ENOTDIR)
            return std::nullopt;
        return QByteArray();
    }
    if (unread)
        *unread = PlainReadRefusedText(path, read);
    return std::nullopt;
}

// Runs a parse of bytes already read; a memory failure in it is said (naming
// the file) as a file not read, never thrown.
template <class Parse>
std::optional<std::vector<Station>> ParsedOrTold(const QString& path, const QByteArray& bytes, QString* unread,
                                                 Parse parse)
{
    try {
        return parse();
    } catch (const std::bad_alloc&) {
        if (unread)
            *unread = path + QStringLiteral("\r\n")
                      + NotEnoughMemoryText(QStringLiteral("файлу (%1 байт)").arg(GroupedNumber(bytes.size())))
                      + QStringLiteral(" Його не прочитано.");
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<Station>> ReadStationFile(const QString& path, QStringList* refused, QString* notPlain)
{
    const std::optional<QByteArray> bytes = StationFileBytes(path, readbound::kStationList, notPlain);
    if (!bytes)
        return std::nullopt;
    return ParsedOrTold(path, *bytes, notPlain,
                        [&] { return ReadStationBytes(*bytes, LastThree(path) == QLatin1String("dat"), refused); });
}

QString DecodeKmlEntities(QString text)
{
    // "&amp;" becomes "&" until none is left, so "&amp;amp;" is "&": the text is
    // built as a stack, and an "&amp;" that its last character completes is folded
    // at once. Each character is pushed once and folded at most once, so a chain
    // of any length takes one walk.
    static const QLatin1String kAmp("&amp;");
    QString folded;
    folded.reserve(text.size());
    for (const QChar c : std::as_const(text)) {
        folded += c;
        if (c == QLatin1Char(';') && folded.size() >= kAmp.size() &&
            QStringView(folded).right(kAmp.size()).compare(kAmp, Qt::CaseInsensitive) == 0) {
            folded.chop(kAmp.size() - 1);
        }
    }
    // Then the other four, in one pass: none of them gives an "&", and what one
    // gives cannot join its neighbours into another, so each is left for good.
    static const std::pair<QLatin1String, QChar> kEntities[] = {
        {QLatin1String("&lt;"), QLatin1Char('<')},
        {QLatin1String("&gt;"), QLatin1Char('>')},
        {QLatin1String("&apos;"), QLatin1Char('\'')},
        {QLatin1String("&quot;"), QLatin1Char('"')},
    };
    QString out;
    out.reserve(folded.size());
    const QStringView view(folded);
    qsizetype i = 0;
    while (i < view.size()) {
        bool decoded = false;
        if (view[i] == QLatin1Char('&')) {
            for (const auto& [entity, ch] : kEntities) {
                if (view.mid(i, entity.size()).compare(entity, Qt::CaseInsensitive) == 0) {
                    out += ch;
                    i += entity.size();
                    decoded = true;
                    break;
                }
            }
        }
        if (!decoded)
            out += view[i++];
    }
    return out;
}

std::vector<Station> ReadKmlBytes(const QByteArray& bytes, QStringList* refused)
{
    std::vector<Station> out;
    bool utf8 = bytes.startsWith("\xEF\xBB\xBF");
    const qsizetype start = utf8 ? 3 : 0;
    enum class State { BeforeTags, InTag, AfterTag } state = State::BeforeTags;
    QByteArray tag, content;
    QString name, lon, lat, alt;
    int placemark = 0;
    for (qsizetype i = start; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '<') {
            tag.clear();
            state = State::InTag;
        } else if (c == '>') {
            if (tag.contains("utf-8"))
                utf8 = true;
            const QString tagText = utf8 ? QString::fromUtf8(tag) : Cp1251ToString(tag);
            const QString text = utf8 ? QString::fromUtf8(content) : Cp1251ToString(content);
            state = State::AfterTag;
            if (tagText == QLatin1String("/name")) {
                name = text;
            } else if (tagText == QLatin1String("/coordinates")) {
                const qsizetype c1 = text.indexOf(QLatin1Char(','));
                if (c1 >= 0) {
                    lon = text.left(c1);
                    const QString rest = text.mid(c1 + 1);
                    const qsizetype c2 = rest.indexOf(QLatin1Char(','));
                    if (c2 >= 0) {
                        lat = rest.left(c2);
                        alt = rest.mid(c2 + 1);
                    } else {
                        lat = rest;
                    }
                }
            } else if (tagText == QLatin1String("/placemark")) {
                ++placemark;
                const double x = PointValue(lon);
                const double y = PointValue(lat);
                if ((x != 0 || y != 0) && !IsGeoPosition(float(y), float(x))) {
                    if (refused)
                        refused->append(RefusedRow(placemark, DecodeKmlEntities(name)));
                } else if (x != 0 || y != 0) {
                    Station s;
                    QString n = name;
                    qsizetype b = 0;
                    while (b < n.size() && n[b] == QLatin1Char(' '))
                        ++b;
                    n = DecodeKmlEntities(n.mid(b));
                    s.row = n;
                    s.rec.name = HeldName(n, kUnitNameLength);
                    s.rec.flags = 1;
                    s.rec.lon = float(x);
                    s.rec.lat = float(y);
                    s.rec.elevation = float(PointValue(alt));
                    s.rec.forecolor = kWhiteRgb;
                    s.rec.style = 0;
                    s.rec.backcolor = 0;
                    s.icon = 0;
                    out.push_back(std::move(s));
                }
                name.clear();
                lon.clear();
                lat.clear();
                alt.clear();
            }
            content.clear();
        } else if (state == State::InTag) {
            // Only the tag text is lower-cased; names keep their case.
            tag += (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
        } else if (state == State::AfterTag) {
            content += c;
        }
    }
    return out;
}

std::optional<std::vector<Station>> ReadKmlFile(const QString& path, QStringList* refused, QString* notPlain)
{
    const std::optional<QByteArray> bytes = StationFileBytes(path, readbound::kStationKml, notPlain);
    if (!bytes)
        return std::nullopt;
    return ParsedOrTold(path, *bytes, notPlain, [&] { return ReadKmlBytes(*bytes, refused); });
}

QString CountCaption(const QString& path, int count, bool kml)
{
    return FileNameOfPath(path) + QStringLiteral(" ( ") + QString::number(count)
           + (kml ? QStringLiteral(" entries)") : QStringLiteral(" шт.)"));
}

}  // namespace stations
