#include "tools/objectfile.h"
#include "runtime/dialogs.h"

#include "picture/waypoint.h"   // WaypointEditor::FixNbrText
#include "platform/clock.h"      // GeneralDateText
#include "platform/codepage.h"
#include "platform/helpers.h"
#include "platform/plainfile.h"
#include "platform/readbounds.h"
#include "saving/saving.h"
#include "runtime/uitext/uitext.h"
#include "render/overlays.h"    // kLabelFileHeader, ObjectDriveNamesNoFolder

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <cmath>
#include <new>

namespace objects {

namespace {

constexpr int kReadFields = 10;        // fields a line is split into, as the reader splits
constexpr int kMaxKmlWord = 256;       // a longer word is cut (no value or tag name is that long)

// A number as the program reads stored number texts: the leading number of the
// trimmed text ("12abc" is 12), 0 when there is none. Scans once, whatever the
// length of the text.
double ValueOf(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    const qsizetype n = t.size();
    auto digits = [&] {
        const qsizetype from = i;
        while (i < n && t[i].isDigit() && t[i].unicode() < 128)
            ++i;
        return i - from;
    };
    if (i < n && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        ++i;
    qsizetype mantissa = digits();
    if (i < n && t[i] == QLatin1Char('.')) {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return 0;
    qsizetype end = i;
    if (i < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
            ++i;
        if (digits() > 0)
            end = i;
    }
    bool ok = false;
    const double v = t.left(end).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

QString TrackLineFields(const QString& trackLine, const QString& f2, const QString& f3)
{
    return QStringLiteral("0,") + f2 + QLatin1Char(',') + f3 + QLatin1Char(',') + RowField(trackLine, 4);
}

bool EndsWithFeet(const QString& firstField)
{
    return firstField.trimmed().toLower().endsWith(QLatin1String("feet"));
}

// Completes a track list to its six header rows from a new file's header.
void CompleteTrackHeader(QStringList& rows, const QDateTime& now)
{
    if (rows.size() >= kTrackHeaderRows)
        return;
    const QStringList header = NewTrackRows(now);
    while (rows.size() < kTrackHeaderRows)
        rows << header[rows.size()];
}

// A field with a comma or a double quote in it, quoted with its quotes doubled, so
// that a reader of the row takes it back whole.
QString QuotedField(const QString& field)
{
    if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"')))
        return field;
    QString quoted = field;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The first `count` fields of a line as they stand in it, quotes kept: split where
// the reader splits (at commas outside double quotes), nothing removed; "" for a
// field the line does not have.
QStringList RawFields(const QString& line, int count = kReadFields)
{
    QStringList raw(count);
    int j = 0;
    bool quoted = false;
    for (QChar c : line) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (c == QLatin1Char(',') && !quoted) {
            ++j;
            continue;
        }
        if (j < count)
            raw[j] += c;
    }
    return raw;
}

// A field as a row holds it: its text in the line, trimmed, quotes and all (a label
// "Kyiv, centre" keeps the quotes that hold its comma), so a load and save writes
// the line again. Only where the trimmed text would read as another text (blanks
// outside its quotes) is the field written from the text read, quoted as needed.
QString HeldField(const QString& raw, const QString& read)
{
    const QString text = read.trimmed();
    const QString asWritten = raw.trimmed();
    QStringList reread(1);
    SplitDelimitedLine(asWritten, reread, 0);
    return reread[0].trimmed() == text ? asWritten : QuotedField(text);
}

}  // namespace

int FirstDataRow(int kind)
{
    return kind == kTrack ? kTrackHeaderRows : kLabelHeaderRows;
}

QString FixNbr(float x)
{
    return WaypointEditor::FixNbrText(x);
}

QString PlainNumberText(double v, int digits)
{
    if (!std::isfinite(v))
        return QStringLiteral("0");
    if (v == 0)
        return QStringLiteral("0");   // no "-0"
    QString t = QString::number(v, 'g', digits);   // locale-free
    const qsizetype e = t.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        // "1e+20" -> "1E+20", "1e-05" -> "1E-05".
        t[e] = QLatin1Char('E');
        return t;
    }
    if (t.startsWith(QLatin1String("0.")))
        t.remove(0, 1);
    else if (t.startsWith(QLatin1String("-0.")))
        t.remove(1, 1);
    return t;
}

QString HexColorText(quint32 color)
{
    return QString::number(color & 0xFFFFFFu, 16).toUpper();
}

QString RowField(const QString& row, int n)
{
    if (n < 1)
        return {};
    // A comma inside double quotes belongs to its field, as the reader of the file
    // and the drawing take it; the quotes themselves are left out, but a doubled
    // quote inside quotes is one quote of the text (as QuotedField writes it).
    const QString raw = RawFields(row, n)[n - 1];
    QString text;
    bool quoted = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != QLatin1Char('"')) {
            text += raw[i];
        } else if (quoted && i + 1 < raw.size() && raw[i + 1] == QLatin1Char('"')) {
            text += QLatin1Char('"');
            ++i;
        } else {
            quoted = !quoted;
        }
    }
    return text;
}

QStringList NewTrackRows(const QDateTime& created)
{
    QString stamp = GeneralDateText(created, QLocale::system());
    stamp.replace(QLatin1Char(','), QLatin1Char('.'));   // the description holds no commas
    return {QStringLiteral("OziExplorer Track Point File Version 2.1"),
            QStringLiteral("WGS 84"),
            QStringLiteral("Altitude is in metre"),
            QStringLiteral("Reserved 3"),
            QStringLiteral("0,1,0,") + stamp.trimmed(),
            QStringLiteral("0")};
}

QStringList NewLabelRows()
{
    return {QString::fromLatin1(kLabelFileHeader)};
}

QString TrackPointRow(double lat, double lon, double code, double altitude)
{
    return FixNbr(float(lat)) + QLatin1Char(',') + FixNbr(float(lon)) + QLatin1Char(',') + PlainNumberText(code) +
           QLatin1Char(',') + PlainNumberText(altitude);
}

QString LabelRow(quint32 color, double lat, double lon, const QString& text, int position,
                 std::optional<quint32> background)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return HexColorText(color) + QLatin1Char(',') + FixNbr(float(lat)) + QLatin1Char(',') + FixNbr(float(lon)) +
           QLatin1Char(',') + t + QLatin1Char(',') + QString::number(position) + QLatin1Char(',') +
           (background ? HexColorText(*background) : QStringLiteral("-1"));
}

QString TrackLineWithWidth(const QString& trackLine, int width)
{
    if (RowField(trackLine, 1) != QLatin1String("0"))
        return trackLine;
    return TrackLineFields(trackLine, QString::number(width), RowField(trackLine, 3));
}

QString TrackLineWithColor(const QString& trackLine, quint32 color)
{
    if (RowField(trackLine, 1) != QLatin1String("0"))
        return trackLine;
    return TrackLineFields(trackLine, RowField(trackLine, 2), PlainNumberText(double(color & 0xFFFFFFu)));
}

int NextSequenceStart(const QStringList& rows, int current)
{
    for (int i = std::max(kTrackHeaderRows, current + 1); i < rows.size(); ++i)
        if (ValueOf(RowField(rows[i], 3)) == 1)
            return i;
    return -1;
}

// ---- reading

namespace {
LoadOutcome LoadObjectFileWithin(const QString& path,
                                 const std::function<bool(double lat, double lon, float& metres)>& elevation,
                                 const QDateTime& now);
}  // namespace

LoadOutcome LoadObjectFile(const QString& path,
                           const std::function<bool(double lat, double lon, float& metres)>& elevation,
                           const QDateTime& now)
{
    // Memory that runs out while the file is read is said, naming the file.
    try {
        return LoadObjectFileWithin(path, elevation, now);
    } catch (const std::bad_alloc&) {
        LoadOutcome out;
        out.message = QStringLiteral("Не вдається прочитати файл %1.").arg(QDir::toNativeSeparators(path))
                      + QStringLiteral("\r\n") + NotEnoughMemoryText();
        return out;
    }
}

namespace {
LoadOutcome LoadObjectFileWithin(const QString& path,
                                 const std::function<bool(double lat, double lon, float& metres)>& elevation,
                                 const QDateTime& now)
{
    LoadOutcome out;
    const QString name = QDir::toNativeSeparators(path);
    const QString ext = path.right(3).toLower();
    if (ext == QLatin1String("kml")) {
        QString notOpened;
        if (!ImportKmlTrack(path, out.object, elevation, now, &notOpened)) {
            out.message = QStringLiteral("Не вдається прочитати файл %1.").arg(name);
            if (!notOpened.isEmpty())
                out.message += QStringLiteral("\r\n") + notOpened;
            return out;
        }
        out.ok = true;
        return out;
    }
    LoadedObject& o = out.object;
    o.kind = ext == QLatin1String("plt") ? kTrack : kLabels;
    o.fileName = path;
    o.selectRow = FirstDataRow(o.kind);
    // Within an object file's bound: a large file is refused by its size.
    QBuffer file;
    PlainFileRead read;
    if (!ReadPlainFileIntoBuffer(path, readbound::kObjectFile, file, &read)) {
        out.message = QStringLiteral("Не вдається відкрити файл %1.").arg(name);
        if (!(read.fault == PlainReadFault::CannotOpen && read.error == ENOENT))
            out.message += QStringLiteral("\r\n") + PlainReadRefusedReason(read);
        return out;
    }
    const int keep = o.kind == kTrack ? kTrackFields : kLabelFields;
    const QString header = QString::fromLatin1(kLabelFileHeader).toLower();
    auto refuseHeader = [&] {
        LoadOutcome refused;
        refused.line = 1;
        refused.clearName = true;
        refused.message = QStringLiteral("Файл %1, рядок 1: це не файл міток, перший рядок має бути \"%2\".")
                              .arg(name, QString::fromLatin1(kLabelFileHeader));
        return refused;
    };
    bool selectMarked = false;
    QStringList fields;
    int lineNumber = 0;
    while (!file.atEnd()) {
        QByteArray bytes = file.readLine();
        if (bytes.endsWith('\n'))
            bytes.chop(1);
        bytes.replace('\r', QByteArray());
        ++lineNumber;
        fields = QStringList(kReadFields);
        const QString line = Cp1251ToString(bytes);
        const int count = SplitDelimitedLine(line, fields, 0);
        if (o.kind == kLabels && lineNumber == 1) {
            if (count != 1 || fields[0].toLower() != header)
                return refuseHeader();
        }
        if (o.kind == kTrack && lineNumber == 3)
            o.metric = !EndsWithFeet(fields[0]);
        if (o.kind == kLabels && !selectMarked && count >= 2) {
            selectMarked = true;
            o.selectRow = int(o.rows.size());
        }
        const int used = std::min(count, keep);
        QStringList kept;
        const QStringList raw = RawFields(line);
        for (int i = 0; i < used; ++i)
            kept << HeldField(raw[i], fields[i]);
        QString row = kept.join(QLatin1Char(','));
        if (o.kind == kLabels && count >= 3 && count <= 5) {
            for (int i = count + 1; i <= 5; ++i)
                row += QStringLiteral(" ,0");
            row += QStringLiteral(" ,-1");
        }
        if (!row.trimmed().isEmpty())
            o.rows << row;
    }
    if (o.kind == kLabels && lineNumber == 0)
        return refuseHeader();   // an empty file has no header either
    if (o.kind == kTrack)
        CompleteTrackHeader(o.rows, now);
    out.ok = true;
    return out;
}
}  // namespace

bool ImportKmlTrack(const QString& path, LoadedObject& out,
                    const std::function<bool(double lat, double lon, float& metres)>& elevation,
                    const QDateTime& now, QString* notOpened)
{
    QBuffer file;
    PlainFileRead read;
    if (!ReadPlainFileIntoBuffer(path, readbound::kObjectFile, file, &read)) {
        if (notOpened && !(read.fault == PlainReadFault::CannotOpen && read.error == ENOENT))
            *notOpened = PlainReadRefusedReason(read);
        return false;
    }
    LoadedObject o;
    o.kind = kTrack;
    o.metric = true;
    o.rows = NewTrackRows(now);
    o.selectRow = kTrackHeaderRows;

    QString word;
    bool inTag = false, inCoordinates = false;
    QString code;
    int counter = 0;
    QString lon, lat;
    int points = 0;
    // A blank after the latitude may end a tuple of two values; a "," before the
    // next value says the altitude follows.
    bool mayEnd = false;

    auto complete = [&](const QString& altitudeText) {
        QString altitude = altitudeText;
        if (ValueOf(lon) == 0 && ValueOf(lat) == 0) {
            // Never stored; the next tuple starts afresh.
        } else {
            float metres = 0;
            if (ValueOf(altitude) == 0 && elevation && elevation(ValueOf(lat), ValueOf(lon), metres))
                altitude = PlainNumberText(double(metres), 7);
            o.rows << lat + QLatin1Char(',') + lon + QLatin1Char(',') + code + QLatin1Char(',') + altitude;
            code = QStringLiteral("0");
            ++points;
        }
        counter = 0;
        mayEnd = false;
        lon.clear();
        lat.clear();
    };
    // The word ends as a value of the tuple.
    auto takeValue = [&](bool blank) {
        ++counter;
        if (counter == 1) {
            lon = word;
        } else if (counter == 2) {
            lat = word;
            mayEnd = blank;
        } else {
            complete(word);
        }
        word.clear();
    };

    char buffer[65536];
    qint64 got = 0;
    while ((got = file.read(buffer, sizeof buffer)) > 0) {
        const QString chunk = Cp1251ToString(QByteArray::fromRawData(buffer, int(got))).toLower();
        for (const QChar ch : chunk) {
            if (ch == QLatin1Char('<')) {
                // A value written against the next tag ends there.
                if (inCoordinates && !inTag && !word.isEmpty())
                    takeValue(false);
                word.clear();
                inTag = true;
            } else if (ch == QLatin1Char('>')) {
                inTag = false;
                if (word == QLatin1String("coordinates")) {
                    code = QStringLiteral("1");
                    inCoordinates = true;
                } else {
                    code = QStringLiteral("0");
                }
                if (word == QLatin1String("/coordinates")) {
                    if (inCoordinates && counter == 2)
                        complete(QStringLiteral("0"));
                    inCoordinates = false;
                }
                word.clear();
                counter = 0;
                mayEnd = false;
            } else if (ch.unicode() <= 32 || ch == QLatin1Char(',')) {
                if (!word.isEmpty() && inCoordinates && !inTag)
                    takeValue(ch != QLatin1Char(','));
                else if (ch == QLatin1Char(',') && inCoordinates && !inTag)
                    mayEnd = false;   // "lat ,alt": the altitude follows
            } else {
                if (mayEnd && word.isEmpty() && inCoordinates && !inTag)
                    complete(QStringLiteral("0"));   // a tuple of two values
                if (word.size() < kMaxKmlWord)
                    word += ch;
            }
        }
    }
    o.rows[kTrackHeaderRows - 1] = QString::number(points);
    o.fileName = path.left(path.size() - 3) + QStringLiteral("plt");
    out = o;
    return true;
}

// ---- writing

QByteArray ObjectFileBytes(int kind, const QStringList& rows, const QDateTime& now)
{
    QStringList lines;
    if (kind == kTrack) {
        QStringList all = rows;
        CompleteTrackHeader(all, now);
        for (int i = 0; i < kTrackHeaderRows - 1; ++i)
            lines << all[i].trimmed();
        lines << PlainNumberText(double(all.size() - kTrackHeaderRows));
        for (qsizetype i = kTrackHeaderRows; i < all.size(); ++i)
            lines << all[i].trimmed();
    } else {
        if (rows.isEmpty())
            lines << NewLabelRows();
        for (const QString& r : rows)
            lines << r.trimmed();
    }
    QByteArray bytes;
    for (const QString& l : lines) {
        bytes += StringToCp1251(l);
        bytes += "\r\n";
    }
    return bytes;
}

bool SaveObject(const QString& path, int kind, const QStringList& rows, QString* error)
{
    return ReplaceFileWhole(path, ObjectFileBytes(kind, rows), error);
}

// ---- the objects folder

QString ObjectsFolder(const QString& objectDrive, const QString& programFolder)
{
    QString folder = objectDrive.trimmed();
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!folder.isEmpty() && !ObjectDriveNamesNoFolder(folder) && QFileInfo(folder).isDir())
        return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QString program = programFolder;
    if (!program.endsWith(QLatin1Char('/')))
        program += QLatin1Char('/');
    return program + QStringLiteral("object/");
}

}  // namespace objects
