/*
 * Gathers a route job's output in memory, either as a tab-separated table or as a KML document,
 * and puts it on the disk in one step at the end. The calls run Open, WriteHeader, WriteRow for
 * each record, CloseTrack, WritePlacemark for each resampled point, then Finish. Open fixes the
 * format from the path, and the other methods branch on it. The KML tags are opened in one call
 * and closed in another, so that order is what keeps the document well formed.
 */
#include "route/routedatafile.h"

#include "coverage/plots/polarsetup.h"   // BoxNumberText
#include "platform/numbertext.h"             // FormatSigned, WithDecimalSeparator
#include "platform/codepage.h"
#include "platform/helpers.h"
#include "saving/saving.h"
#include "radio/kmlcoord.h"
#include "radio/linkstate.h"   // PlaceAntenna
#include "route/routemodel.h"
#include "runtime/programfolder.h"
#include "runtime/uitext/uitext.h"

#include <QLocale>

#include <QFile>
#include <QFileInfo>

#include <charconv>

#include <unistd.h>

namespace {

// KML writes colours as alpha, blue, green, red, so ffff0000 is an opaque blue.
const QByteArray kTrackStyle = "<Style><LineStyle><color>ffff0000</color><width>5</width></LineStyle></Style>";
const QByteArray kTrackStart = "<LineString><altitudeMode>absolute</altitudeMode><coordinates>";
// Closes the coordinates and line opened by kTrackStart and also the Placemark, which is opened
// separately with each segment's name.
const QByteArray kTrackEnd = "</coordinates></LineString></Placemark>";

QByteArray Utf8Escaped(const QString& text)
{
    return AnsiToUtf8(XmlEscape(text));
}

}  // namespace

// With no precision given, to_chars yields the fewest digits that read back as the same float. It
// writes no terminating zero, so the length is taken from the end pointer it returns.
QString ShortestFloatText(float v)
{
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return WithDecimalSeparator(QString::fromLatin1(buf, int(res.ptr - buf)));
}

// The letters must match the style ids that WriteHeader defines, because WritePlacemark refers to
// them as "#g", "#y" or "#r". Any class other than 2 or 1 becomes red.
QString RouteKmlStyle(double signal)
{
    switch (RouteSignalClass(signal)) {
    case 2: return QStringLiteral("g");
    case 1: return QStringLiteral("y");
    default: return QStringLiteral("r");
    }
}

bool RouteDataWriter::Open(const QString& path)
{
    path_ = path;
    // The letters alone decide, in either case and without looking for a dot: "Track.KML" gives
    // KML.
    kml_ = path.right(3).toLower() == QLatin1String("kml");
    bytes_.clear();
    // Asked at the start, so that a job is not computed for a file that cannot be
    // written; the disk itself answers at Finish.
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    // The folder needs write and search rights even when the file exists, because Finish puts a
    // new file beside the old one and renames it.
    if (file.fileName().isEmpty() || file.isDir() || !folder.isDir() ||
        ::access(QFile::encodeName(folder.absoluteFilePath()).constData(), W_OK | X_OK) != 0 ||
        (file.exists() && ::access(QFile::encodeName(path).constData(), W_OK) != 0)) {
        failed_ = true;
        return false;
    }
    open_ = true;
    return true;
}

// Bytes are dropped without notice before a successful Open and after Finish, so callers need no
// check of their own; the outcome is reported by Finish.
void RouteDataWriter::Line(const QByteArray& bytes)
{
    if (!open_ || failed_)
        return;
    bytes_ += bytes;
    bytes_ += "\r\n";
}

void RouteDataWriter::TextLine(const QString& text)
{
    Line(StringToCp1251(text));
}

// Only the first call writes, so a job may call it again without doubling the header. For KML it
// leaves the folder, the first Placemark and its coordinate list open for the rows that follow.
void RouteDataWriter::WriteHeader(const RouteDataHeader& h)
{
    if (headerWritten_)
        return;
    headerWritten_ = true;
    if (!kml_) {
        TextLine(QStringLiteral("Файл маршруту"));
        TextLine(h.routeFile);
        TextLine(QStringLiteral("Центральна станція"));
        TextLine(h.nameA + u'\t' + ShortestFloatText(h.latA) + u'\t' + ShortestFloatText(h.lonA));
        TextLine(QStringLiteral("Мобільна станція"));
        TextLine(h.nameB);
        TextLine(QStringLiteral("Мережа"));
        TextLine(h.netName);
        // The ten column titles stand in the same order as the ten values in WriteRow; a change to
        // one needs the same change in the other.
        TextLine(QStringLiteral("Широта\tДовгота\tВисота(м)\tОдометр(км)\tВідстань(км)\tАзимут(") + DegreeSign
                 + QStringLiteral(")\tВідносний сигнал (дБ)\tdBm\tU(dB)\tF(dB)"));
        return;
    }
    Line(XmlHeaderUtf8() + "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><name>" + Utf8Escaped(h.caption)
         + "</name>");
    // The icons lie in the program folder; the path is written as XML text.
    for (const char* style : {"r", "g", "y"})
        Line(QByteArray("<Style id=\"") + style + "\"><IconStyle><Icon>"
             + Utf8Escaped(ProgramFolder() + QStringLiteral("/dot_") + QLatin1String(style) + QStringLiteral(".png"))
             + "</Icon></IconStyle></Style>");
    Line("<Folder><name>" + Utf8Escaped(FileNameOfPath(h.routeFile)) + "</name>");
    Line("<Placemark><name>Segment1</name>");
    Line(kTrackStyle);
    Line(kTrackStart);
}

void RouteDataWriter::WriteRow(const RouteDataRow& row)
{
    if (!kml_) {
        const QString t = QStringLiteral("\t");
        TextLine(BoxNumberText(row.lat, QStringLiteral("00.00000")) + t + BoxNumberText(row.lon, QStringLiteral("000.00000"))
                 + t + BoxNumberText(row.height, QStringLiteral("0000.0")) + t
                 + BoxNumberText(row.odometer, QStringLiteral("000.000")) + t
                 + BoxNumberText(row.distance, QStringLiteral("000.000")) + t
                 + BoxNumberText(row.azimuth, QStringLiteral("000.0")) + t + BoxNumberText(row.signal, QStringLiteral("0.0"))
                 + t + BoxNumberText(row.level, QStringLiteral("0.0")) + t + BoxNumberText(row.urban, QStringLiteral("0.0"))
                 + t + BoxNumberText(row.forest, QStringLiteral("0.0")));
        ++rows_;
        return;
    }
    // The header has already opened Segment1, so a break on the very first row is ignored; it
    // would leave an empty line behind. A later break ends the current line and opens Segment2,
    // Segment3 and so on.
    if (row.trackBreak && rowsStarted_) {
        ++segment_;
        Line(kTrackEnd);
        Line("<Placemark><name>Segment" + QByteArray::number(segment_) + "</name>");
        Line(kTrackStyle);
        Line(kTrackStart);
    }
    rowsStarted_ = true;
    // The mobile's antenna top: on the point's ground, or at its altitude.
    Line(KmlCoord(row.lon, row.lat, PlaceAntenna(row.height, row.antennaHeight).aboveSea).toUtf8());
    ++rows_;
}

// Finish calls this too, for a job that wrote no placemarks. The flag keeps the second call from
// closing the tags twice, and the Data folder opened here is the one Finish closes.
void RouteDataWriter::CloseTrack()
{
    if (!kml_ || trackClosed_)
        return;
    trackClosed_ = true;
    Line(kTrackEnd + "</Folder><Folder><name>Data</name>");
}

void RouteDataWriter::WritePlacemark(float lat, float lon, double altitude, double signal, double level)
{
    if (!kml_)
        return;
    // The label gets a decimal point whatever the locale uses, unlike the numbers in the text
    // table.
    QString label = FormatSigned(level, QStringLiteral("0.0"));
    CommaToPoint(label);
    Line("<Placemark>");
    Line("<name>" + label.toUtf8() + " dBm</name>");
    Line("<visibility>0</visibility><styleUrl>#" + RouteKmlStyle(signal).toUtf8() + "</styleUrl>");
    Line("<Point><coordinates>" + KmlCoord(lon, lat, altitude).toUtf8() + "</coordinates></Point>");
    Line("</Placemark>");
}

// Completes the text, hands it over to replace the file and resets the writer. The buffer is
// emptied whether or not the replacement succeeded, so a second call returns false and can't write
// again.
bool RouteDataWriter::Finish()
{
    if (!open_)
        return false;
    if (kml_) {
        CloseTrack();
        Line("</Folder></Document></kml>");
    } else {
        TextLine(QStringLiteral("Кількість записів\t") + QString::number(rows_));
    }
    const bool ok = !failed_ && ReplaceFileWhole(path_, bytes_);
    bytes_.clear();
    open_ = false;
    return ok;
}
