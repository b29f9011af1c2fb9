/*
 * Exports the current link either as a path profile text file or as a KML document, chosen by the
 * file extension. ExportLinkFile checks the size of the computed profile, sets its end heights and
 * hands one of the two writers to ReplaceFileWholeWith. Both writers read the globals left by the
 * last link computation, so that link must be the one between the units passed in.
 * ProfileExportPoints selects the sampling: zero uses the number of intervals already computed,
 * another value has BuildPathProfile sample the path anew. The last two functions serve the choice
 * of file name and point count.
 */
#include "radio/linkexport.h"

#include "network/csvset.h"
#include "network/netmodel.h"
#include "picture/bitmaps.h"
#include "platform/codepage.h"
#include "platform/helpers.h"
#include "platform/numeric.h"
#include "saving/saving.h"
#include "radio/kmlcoord.h"
#include "radio/linkdetails.h"
#include "radio/linkstate.h"
#include "radio/linkwindow.h"
#include "runtime/programfolder.h"
#include "runtime/settings_vars.h"
#include "runtime/startup_logic.h"
#include "runtime/uitext/uitext.h"
#include "terrain/landcover.h"
#include "terrain/pathprofile.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>

#include <algorithm>
#include <cmath>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Refractivity N to the earth curvature factor k.
double CurvatureFactor(double refractivity)
{
    // For N = 301 the exponential is about 5.36, the product 0.25 and k = 1 / 0.75 = 1.333, the
    // usual four-thirds earth. The denominator reaches zero near N = 550, so the formula holds
    // only for values well below that.
    return 1 / (1 - 0.04665 * std::exp(refractivity / 179.3));
}

int ProfileIntervals()
{
    // PathProfile.Heights carries a header before its samples: entry 1 is the number of intervals,
    // entry 2 the step in metres, and the ground heights start at entry 3. The count is stored as
    // a floating value and is rounded back to a whole number here.
    return int(RoundEven(PathProfile.Heights[1]));
}

// "10.0.1" -> "10.0".
QString MajorMinorVersion()
{
    // The defaults below cover a short version string: "10" alone still gives "10.0".
    const QStringList parts = QStringLiteral(OVX_PROGRAM_VERSION).split(QLatin1Char('.'));
    return parts.value(0, QStringLiteral("0")) + QLatin1Char('.') + parts.value(1, QStringLiteral("0"));
}

bool WriteAll(QIODevice& out, const QByteArray& bytes)
{
    // A short write counts as a failure just like an error result of -1.
    return out.write(bytes) == bytes.size();
}

}  // namespace

// ---- number forms ----

QString KmlGeneralNumber(double value)
{
    // NaN and infinity have no form KML could read as a coordinate, so they become 0.
    if (!std::isfinite(value))
        value = 0;
    // QString::number ignores the locale and writes a decimal point, which KML requires. A value
    // that is not negative gets a blank in the sign's place: 30.5 becomes " 30.5" and -2.25 stays
    // "-2.25".
    QString s = QString::number(value, 'g', 15);
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return value < 0 && s != QLatin1String("0") ? s : QLatin1Char(' ') + s;
}

QString PrintForm(float value, const QLocale& locale)
{
    // The sign is written apart from the magnitude, so the column always opens with a minus or a
    // blank and closes with a blank.
    return (value < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + LinkGeneralText(std::abs(value), locale)
           + QLatin1Char(' ');
}

// ---- the path profile text file ----

bool WriteLinkProfileText(QIODevice& out, int16_t unitA, int16_t unitB, int16_t net, const QLocale& locale)
{
    // The labels up to "Start" announce the values that follow it, in the same order: name and
    // antenna height of the left side, then of the right, then frequency and curvature. Change
    // both halves together.
    const UnitRecord a = Units.Get(unitA);
    const UnitRecord b = Units.Get(unitB);
    // The path viewer reads the masts above the ground; the rows' ray runs between
    // the antenna tops.
    const AntennaPlace placeA = PlaceAntenna(a.elevation, PropParams.HeightA);
    const AntennaPlace placeB = PlaceAntenna(b.elevation, PropParams.HeightB);
    QStringList lines = {
        AboutTexts[3],
        QStringLiteral("Версія ") + MajorMinorVersion(),
        QStringLiteral("** Дані лівої сторони **"),
        QStringLiteral(" Ім'я"),
        QStringLiteral(" Висота антени (м)"),
        QStringLiteral("** Дані правої сторони **"),
        QStringLiteral(" Ім'я"),
        QStringLiteral(" Висота антени (м)"),
        QStringLiteral("** Дані каналу **"),
        QStringLiteral(" Частота (ГГц)"),
        QStringLiteral(" Коефіцієнт кривизни землі"),
        QStringLiteral("** Профіль шляху **"),
        QStringLiteral(" Записи: відстань (км) Висота (м) Колір (0-15) Висота (м) ВтратаШляху (дБ) [ Широта (°) "
                       "Довгота (°) Xкарти Yкарти ВисотаРадіоПроменя (м) Зазор (м) Перший Френеь (м) Відношення ]"),
        QStringLiteral("Start"),
        a.name.trimmed(),
        LocaleSigned(placeA.aboveGround, QStringLiteral("0.000"), locale),
        b.name.trimmed(),
        LocaleSigned(placeB.aboveGround, QStringLiteral("0.000"), locale),
    };
    // Without a net there is no link frequency to report, so 0 is written along with the
    // four-thirds earth factor. With one, the frequency goes from MHz to GHz: 446 becomes 0.446.
    if (net < 1) {
        lines << PrintForm(0, locale) << QStringLiteral("1.333");
    } else {
        lines << LocaleSigned(PropParams.Frequency / 1000, QStringLiteral("0.000000"), locale)
              << LocaleSigned(CurvatureFactor(PropParams.Refractivity), QStringLiteral("0.000000000"), locale);
    }
    // Each write stands before "&& ok", so the remaining lines are still attempted after a
    // failure, and one failed write keeps the answer false.
    bool ok = true;
    for (const QString& line : lines)
        ok = WriteAll(out, StringToCp1251(line + kCrLf)) && ok;

    // With a point count of its own the export leaves the rows to BuildPathProfile, which gets the
    // output device; the stored profile below is not used.
    if (ProfileExportPoints != 0) {
        ok = BuildPathProfile(a.lat, a.lon, placeA.aboveSea, b.lat, b.lon, placeB.aboveSea, ProfileExportPoints,
                              ProfileExportPoints, &out)
             && ok;
        return ok;
    }
    const int n = ProfileIntervals();
    const QChar tab = QLatin1Char('\t');
    // n intervals have n + 1 points, hence the inclusive end. The second condition keeps index i +
    // 3 inside the arrays even if the stored count is too large.
    for (int i = 0; i <= n && i + 3 < kEngineArrayEntries; ++i) {
        const int cls = PathProfile.PointClass[size_t(i + 3)];
        // Point 10 at a step of 250 m stands at 2.5 km. A negative loss is written as 0.
        const QString row = LocalePattern(i * PathProfile.Heights[2] / 1000, QStringLiteral("0000.000"), locale) + tab
                            + LocaleSigned(PathProfile.Heights[size_t(i + 3)], QStringLiteral("0000.0"), locale) + tab
                            + PrintForm(float(cls), locale) + tab
                            + PrintForm(float(GetClutterHeight(int16_t(cls))), locale) + tab
                            + LocalePattern(std::max(0.0, PathProfile.PointLoss[size_t(i + 3)]),
                                            QStringLiteral("000.0"), locale);
        ok = WriteAll(out, StringToCp1251(row + kCrLf)) && ok;
    }
    return ok;
}

// ---- the KML document ----

namespace {

const QString kKmlLineString = QStringLiteral("<LineString><altitudeMode>absolute</altitudeMode><coordinates>");
// This also closes the Placemark, so it fits only a placemark whose last element is a single line;
// the link ends and the land-cover bars close their own geometry.
const QString kKmlLineEnd = QStringLiteral("</coordinates></LineString></Placemark>");

// The document's name and description: the two units (and the net), the link's
// details with a net, else its length.
void AddKmlHeading(QStringList& doc, const UnitRecord& a, const UnitRecord& b, int16_t net, const QString& view)
{
    const QString netName = Nets.Get(net).name.trimmed();
    const bool withNet = net >= 1;
    QString name = a.name.trimmed() + QStringLiteral(" - ") + b.name.trimmed();
    if (withNet)
        name += QStringLiteral(" [") + netName + QLatin1Char(']');
    QString description;
    // The details lines are taken as they stand and are not recomputed, so WriteLinkDetails must
    // have run for this link first.
    if (withNet)
        description = QStringList{LinkDetailsLines[0], netName, LinkDetailsLines[1], LinkDetailsLines[2],
                                  LinkDetailsLines[3]}
                          .join(kCrLf);
    else
        description = FormatNumber(LinkResults.Distance, QStringLiteral("0")) + QStringLiteral(" km");
    // Unit and net names are free text, so they pass through XmlEscape; a bare "&" or "<" would
    // make the document invalid. Document and kml stay open until the end of WriteLinkKml.
    doc << QStringLiteral("<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><name>") + XmlEscape(name)
               + QStringLiteral("</name>");
    doc << QStringLiteral("<description>") + XmlEscape(description) + QStringLiteral("</description>");
    doc << view << QString();
}

// The view over the middle of the path, from the side, along the path.
QString KmlLinkView(const ProfilePoint& M, double L)
{
    // The viewing distance equals the path length, which keeps the whole link in sight. The
    // heading is at right angles to the path: an azimuth of 120 from A to B gives 30.
    return QStringLiteral("<LookAt><altitudeMode>absolute</altitudeMode><longitude>")
           + KmlGeneralNumber(M.lon) + QStringLiteral("</longitude><latitude>")
           + KmlGeneralNumber(M.lat) + QStringLiteral("</latitude><altitude>")
           + KmlGeneralNumber(M.ray) + QStringLiteral("</altitude><range>") + KmlGeneralNumber(L)
           + QStringLiteral("</range><tilt>80.0</tilt><heading>")
           + KmlGeneralNumber(LinkResults.AzimuthAB - 90) + QStringLiteral("</heading></LookAt>");
}

// One end of the link: its unit's placemark with the antenna and its mast (m above
// the ground).
void AddKmlLinkEnd(QStringList& doc, int16_t unit, const ProfilePoint& p, double L, double antennaHeight,
                   double heading)
{
    doc << QStringLiteral("<Placemark><name>") + XmlEscape(Units.Get(unit).name.trimmed())
               + QStringLiteral("</name>");
    doc << QStringLiteral("<LookAt><altitudeMode>absolute</altitudeMode><longitude>") + KmlGeneralNumber(p.lon)
               + QStringLiteral("</longitude><latitude>") + KmlGeneralNumber(p.lat)
               + QStringLiteral("</latitude><altitude>") + KmlGeneralNumber(p.ray) + QStringLiteral("</altitude>");
    // A fiftieth of the path, but at least the antenna height: 10 km gives 200 m, while 500 m
    // would give 10 m and a 30 m mast raises that to 30.
    doc << QStringLiteral("<range>") + KmlGeneralNumber(std::max(L / 50, antennaHeight))
               + QStringLiteral("</range><tilt>70.0</tilt><heading>") + KmlGeneralNumber(heading)
               + QStringLiteral("</heading></LookAt>");
    doc << QStringLiteral("<description>") + XmlEscape(UnitNoteText(unit, 2)) + QStringLiteral("</description>");
    doc << QStringLiteral("<Style><LineStyle><color>ffff0000</color><width>5</width></LineStyle>");
    // The icon is referenced by its place in the program folder and not embedded, so a viewer
    // needs access to that file to show it.
    doc << QStringLiteral("<IconStyle><Icon><href>") + XmlEscape(ProgramFolder() + QStringLiteral("/antenna.png"))
               + QStringLiteral("</href></Icon></IconStyle></Style>");
    // The point sits at the height of the ray, and the line from the ground up to it draws the
    // mast.
    doc << QStringLiteral("<MultiGeometry><Point><altitudeMode>absolute</altitudeMode>");
    doc << QStringLiteral("<coordinates>") + KmlCoord(p.lon, p.lat, p.ray) + QStringLiteral("</coordinates></Point>");
    doc << kKmlLineString;
    doc << KmlCoord(p.lon, p.lat, p.elevation);
    doc << KmlCoord(p.lon, p.lat, p.ray) + QStringLiteral("</coordinates></LineString></MultiGeometry></Placemark>");
    doc << QString();
}

// The radio-link folder's ray placemark.
void AddKmlRay(QStringList& doc, const std::vector<ProfilePoint>& P, const QString& view)
{
    // The folder opened here is left open so that the Fresnel zones can join it; WriteLinkKml
    // closes it after them.
    doc << QStringLiteral("<Folder><name>Радіоканал</name><Placemark><name>Промінь</name>");
    doc << view;
    doc << QStringLiteral("<Style><LineStyle><color>c0ff0000</color><width>3</width></LineStyle></Style>");
    doc << kKmlLineString;
    for (const ProfilePoint& p : P)
        doc << KmlCoord(p.lon, p.lat, p.ray);
    doc << kKmlLineEnd;
}

// The Fresnel zones round the ray: 0.6 F1 below it, then F1, F2 and F3 (the last two
// hidden) as outlines above and below.
void AddKmlFresnelZones(QStringList& doc, const std::vector<ProfilePoint>& P, const QString& view,
                        const QLocale& locale)
{
    struct Zone {
        // Used together with the zone name for the label alone, as in "0.6F1"; the drawn offset
        // comes from k.
        double factor;
        const char* zone;
        const char* style;
        double k;        // outline at ray +/- k F
        bool belowOnly;  // 0.6 F1: one pass below the ray
    };
    const char* hidden =
        "<visibility>0</visibility><Style><LineStyle><color>b00000ff</color><width>2</width></LineStyle></Style>";
    // The radius of zone n grows with the square root of n, so F2 and F3 are drawn from the F1
    // radius with the roots of 2 and 3. Where F1 is 10 m the outlines lie 6 m below the ray, then
    // 10, 14.1 and 17.3 m to either side.
    const Zone zones[] = {
        {0.6, "F1", "<Style><LineStyle><color>b000ff00</color><width>2</width></LineStyle></Style>", 0.6, true},
        {1.0, "F1", "<Style><LineStyle><color>b000ffff</color><width>2</width></LineStyle></Style>", 1, false},
        {1.0, "F2", hidden, 1.4142135623731, false},
        {1.0, "F3", hidden, 1.73205080756888, false},
    };
    for (const Zone& z : zones) {
        doc << QString();
        doc << QStringLiteral("<Placemark><name>") + LocalePattern(z.factor, QStringLiteral("0.0"), locale)
                   + QLatin1String(z.zone) + QStringLiteral("</name>");
        doc << view << QString::fromLatin1(z.style) << kKmlLineString;
        if (z.belowOnly) {
            for (const ProfilePoint& p : P)
                doc << KmlCoord(p.lon, p.lat, p.ray - z.k * p.fresnel);
        } else {
            for (const ProfilePoint& p : P)
                doc << KmlCoord(p.lon, p.lat, p.ray + z.k * p.fresnel);
            // The lower edge runs back from B to A, so both edges form one continuous outline.
            // Running it forward would draw a stroke across the whole path from the end of the
            // upper edge.
            for (auto p = P.rbegin(); p != P.rend(); ++p)
                doc << KmlCoord(p->lon, p->lat, p->ray - z.k * p->fresnel);
        }
        doc << kKmlLineEnd;
    }
}

// The land-cover folder: for each class with a height that lies on the path, its
// clutter as a bar over each of its points.
void AddKmlLandCover(QStringList& doc, const std::vector<ProfilePoint>& P, const QString& view)
{
    doc << QString() << QStringLiteral("<Folder><name>Рослинність</name>");
    for (int c = 0; c < 16; ++c) {
        const double h = GetClutterHeight(int16_t(c));
        // Classes without a positive height or without a point on this path are skipped, which
        // avoids empty placemarks.
        if (!(h > 0) || std::none_of(P.begin(), P.end(), [c](const ProfilePoint& p) { return p.cover == c; }))
            continue;
        // KML reads the eight digits as alpha, blue, green, red. The b0 written below is the
        // alpha, so these 24 bits must hold blue in the top byte and red in the lowest; padding to
        // six digits keeps the bytes in place.
        const uint32_t colour = LandCoverColor(uint8_t(c)) & 0xFFFFFF;
        doc << QStringLiteral("<Placemark><name>") + XmlEscape(LandCoverClassTables.name[size_t(c)])
                   + QStringLiteral("</name>");
        doc << view;
        doc << QStringLiteral("<visibility>1</visibility><Style><LineStyle><color>b0")
                   + QStringLiteral("%1").arg(colour, 6, 16, QLatin1Char('0')).toUpper()
                   + QStringLiteral("</color><width>10</width></LineStyle></Style><MultiGeometry>");
        for (const ProfilePoint& p : P)
            if (p.cover == c)
                doc << kKmlLineString + KmlCoord(p.lon, p.lat, p.elevation) + KmlCoord(p.lon, p.lat, p.elevation + h)
                           + QStringLiteral("</coordinates></LineString>");
        doc << QStringLiteral("</MultiGeometry></Placemark>");
    }
    doc << QStringLiteral("</Folder>");
}

}  // namespace

bool WriteLinkKml(QIODevice& out, int16_t unitA, int16_t unitB, int16_t net, const QLocale& locale)
{
    const UnitRecord a = Units.Get(unitA);
    const UnitRecord b = Units.Get(unitB);

    // The points of this link: the terrain may refuse the ends and leave the
    // previous link's points, which must never reach the document.
    const int N = ProfileExportPoints != 0 ? ProfileExportPoints : ProfileIntervals();
    if (N < 1)
        return false;
    // Emptying the shared list first is what makes the size check below meaningful: N intervals
    // must give N + 1 points, and a refused build leaves a different number.
    ProfilePoints.clear();
    const AntennaPlace placeA = PlaceAntenna(a.elevation, PropParams.HeightA);
    const AntennaPlace placeB = PlaceAntenna(b.elevation, PropParams.HeightB);
    BuildPathProfile(a.lat, a.lon, placeA.aboveSea, b.lat, b.lon, placeB.aboveSea, N, -1);
    if (int(ProfilePoints.size()) != N + 1)
        return false;
    // This is a reference to the shared list, so nothing may rebuild the profile while the
    // document is being put together.
    const std::vector<ProfilePoint>& P = ProfilePoints;

    const double L = PathProfile.Heights[1] * PathProfile.Heights[2];
    // Halves round to the even number: N = 5 takes point 2, N = 7 takes point 4. The index stays
    // within 0 to N.
    const QString view = KmlLinkView(P[size_t(RoundEven(N / 2.0))], L);
    QStringList doc;
    AddKmlHeading(doc, a, b, net, view);
    // Each end is viewed towards the other, turned 20 degrees to the same side as the overall
    // view. With B due east of A the headings are 70 and 290, and the overall view looks at 0.
    AddKmlLinkEnd(doc, unitA, P.front(), L, placeA.aboveGround, LinkResults.AzimuthAB - 20);
    AddKmlLinkEnd(doc, unitB, P.back(), L, placeB.aboveGround, LinkResults.AzimuthBA + 20);
    AddKmlRay(doc, P, view);
    if (net >= 1)
        AddKmlFresnelZones(doc, P, view, locale);
    doc << QStringLiteral("</Folder>");
    if (LandCoverMode)
        AddKmlLandCover(doc, P, view);
    doc << QStringLiteral("</Document></kml>");
    // The document is collected in memory and written in one go, so the early returns above leave
    // the device untouched.
    return WriteAll(out, XmlHeaderUtf8() + AnsiToUtf8(doc.join(kCrLf) + kCrLf));
}

// ---- the export ----

bool LinkExportable()
{
    const int n = ProfileIntervals();
    // The upper bound guarantees that the last sample, at index n + 3, exists; ExportLinkFile
    // writes to it.
    return n >= 3 && n + 3 < kEngineArrayEntries;
}

bool ExportLinkFile(const QString& path, int16_t unitA, int16_t unitB, int16_t net)
{
    if (!LinkExportable())
        return false;
    const int n = ProfileIntervals();
    // The end samples are replaced by the units' own elevations, so the first and last rows of the
    // text file agree with the unit data. This changes the shared profile, and later readers see
    // it too.
    PathProfile.Heights[3] = Units.Get(unitA).elevation;
    PathProfile.Heights[size_t(n + 3)] = Units.Get(unitB).elevation;

    // Only the last three characters count, in either case; any other ending gives the text file.
    const bool kml = path.right(3).compare(QLatin1String("kml"), Qt::CaseInsensitive) == 0;
    return ReplaceFileWholeWith(path, [&](QIODevice& out) {
        return kml ? WriteLinkKml(out, unitA, unitB, net) : WriteLinkProfileText(out, unitA, unitB, net);
    });
}

QString LinkExportProposal(const QString& coverageFile, const QString& stored, const QString& extension)
{
    const QString folder = coverageFile.isEmpty() ? QString() : FolderOfPath(coverageFile);
    QString proposal;
    if (!folder.isEmpty()) {
        // Takes the first number that no file uses with any extension, so a text file and a KML
        // file of different links do not share one. With profile0.txt and profile1.kml present the
        // result is profile2.
        for (int k = 0;; ++k) {
            QStringList found;
            if (ListFiles(folder, QStringLiteral("profile%1.*").arg(k), found, false) == 0) {
                proposal = folder + QStringLiteral("profile%1.txt").arg(k);
                break;
            }
        }
    } else {
        proposal = stored;
    }
    // The extension is expected as three characters without the dot: "profile2.txt" with "kml"
    // becomes "profile2.kml". A shorter proposal, such as an empty stored name, is returned
    // unchanged.
    if (proposal.size() >= 3)
        proposal = proposal.left(proposal.size() - 3) + extension;
    return proposal;
}

int16_t ExportCountFromText(const QString& text)
{
    const double v = startup::LeadingNumber(text);
    // Clamping comes before the cast, so the value always fits 16 bits. "12.5" gives 12, "13.5"
    // gives 14, "5000" gives 2000, and a number that is not finite ends at 3. The lower bound
    // matches the minimum of LinkExportable, and zero, which would select the computed profile,
    // cannot result.
    return int16_t(RoundEven(std::clamp(std::isfinite(v) ? v : 0.0, 3.0, 2000.0)));
}
