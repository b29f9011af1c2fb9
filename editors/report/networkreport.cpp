/*
 * Builds the text report on a range of radio nets and delivers it to a window, a printer or a
 * file. NetworkReport checks the range, shows the busy pointer and picks the output; the surface,
 * the printer and the text file all get their content from WriteNetworkReport, which drives a
 * ReportWriter over the sink in use. That function may write general sections first and then hands
 * each net in turn to WriteNet. A file saved as KML bypasses the writer and goes through
 * ExportKML. The data is read from the global network tables, and WriteNet also sets the shared
 * CurrentTopology.
 */
#include "editors/report/networkreport.h"

#include "editors/nets/netcodes.h"
#include "editors/report/networkkml.h"
#include "geo/coordtext.h"
#include "geo/settings_vars.h"
#include "network/netmodel.h"
#include "picture/bitmaps.h"
#include "platform/clock.h"
#include "platform/helpers.h"
#include "platform/numbertext.h"
#include "runtime/openfile.h"
#include "saving/saving.h"
#include "radio/linkgeometry.h"
#include "radio/linkstate.h"
#include "radio/nettopology.h"
#include "runtime/dialogs.h"
#include "runtime/programfolder.h"
#include "runtime/settings.h"
#include "runtime/settings_vars.h"
#include "runtime/uitext/uitext.h"
#include "terrain/gridcell.h"
#include "terrain/mapmodel.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QString kBr = QStringLiteral("\r\n");
const QString kRule = QString(75, QLatin1Char('-'));

// The report is read by people (in its window, printed, as a text file): its
// numbers take the user's decimal separator, as the program's windows show them.
// The shortest decimal form with at most digits significant digits.
QString Num(double value, int digits)
{
    return RegionalGeneralNumber(value, digits);
}
QString Pattern(double value, const QString& pattern) { return LocalePattern(value, pattern); }
QString Signed(double value, const QString& pattern) { return LocaleSigned(value, pattern); }
QString Num(float value) { return Num(static_cast<double>(value), 7); }

int Clamp(int v, int lo, int hi) { return std::clamp(v, lo, hi); }

// The width figure of the map: its width in km as the map properties give it.
// (Divided by the cosine of the centre latitude it was no width at all: the
// cells are square on the ground, their columns span that width already.)
double ReportedMapWidthKm()
{
    // The upper bounds are indices, so one is added to pass the numbers of columns and rows.
    return MapWidthKm(MapRecord, ElevationGrid.UpperX() + 1, ElevationGrid.UpperY() + 1);
}

QString Position(float lon, float lat)
{
    return FormatLat(lat) + QLatin1Char(' ') + FormatLon(lon) + QLatin1Char(' ') + FormatLocator(lon, lat);
}

// Ends with the heading of the nets section, so the caller must let the nets follow directly.
void WriteGeneralSections(ReportWriter& w)
{
    // The clock is read once, so that time and date belong to the same instant even around
    // midnight.
    const QDateTime now = LocalDateTimeNow();
    const auto& h = HemisphereLetters;
    w.Text(kBr + AppTitle + kBr + QStringLiteral("Звіт створено о ") + now.time().toString(QStringLiteral("HH:mm:ss"))
           + QStringLiteral(" в ") + now.date().toString(QStringLiteral("MM-dd-yyyy")) + kBr + kRule + kBr
           + QStringLiteral("Загальна інформація") + kBr + kRule + kBr + QStringLiteral("Файл мережі    ")
           + NetFileName.toUpper() + kBr + QStringLiteral("Файл карти      ") + MapFileName.toUpper() + kBr
           + QStringLiteral("Центр карти    ") + Position(MapRecord.lon, MapRecord.lat) + kBr
           + QStringLiteral("Розмір карти      ") + Pattern(MapRecord.size, QStringLiteral("0.0 km ")) + h.north
           + QLatin1Char('-') + h.south + QStringLiteral(", ") + Pattern(ReportedMapWidthKm(), QStringLiteral("0.00 "))
           + h.east + QLatin1Char('-') + h.west + kBr + kRule + kBr + QStringLiteral("Інформація про активні станції")
           + kBr + kRule);

    // Stations on the map.
    w.Text(kBr + QStringLiteral("Ім'я")).Stop(21).Text(QStringLiteral("Розташування")).Stop(66);
    w.Text(QStringLiteral("Висота") + kBr);
    for (int u = 1; u <= Units.Upper(); ++u) {
        const UnitRecord& unit = Units(u);
        float x = 0, y = 0, elevation = 0;
        uint8_t cover = 0;
        // A station is listed when bit 0 of its flags is set and its position converts to a cell
        // of the grid. The four outputs of the conversion are not used: the height printed below
        // is the one stored with the unit.
        if ((unit.flags & 1) == 0 || !LatLonToGridCell(unit.lon, unit.lat, x, y, elevation, 0, cover))
            continue;
        w.Text(kBr + unit.name.trimmed()).Stop(21).Text(Position(unit.lon, unit.lat)).Stop(66);
        w.Text(Signed(unit.elevation, QStringLiteral("0.0m")));
    }

    // Radio systems, all of them.
    w.Text(kBr + kRule + kBr + QStringLiteral("Системи") + kBr + kRule);
    w.Text(kBr + QStringLiteral("Ім'я")).Stop(21).Text(QStringLiteral("Потужн. Tx")).Stop(31);
    w.Text(QStringLiteral("Згасання")).Stop(37).Text(QStringLiteral("Згасання(+)")).Stop(47);
    w.Text(QStringLiteral("Чутл. Rx")).Stop(57).Text(QStringLiteral("Підс.ант.")).Stop(65);
    w.Text(QStringLiteral("Тип ант.") + kBr);
    for (int s = 1; s <= RadioSystems.Upper(); ++s) {
        const SystemRecord& sys = RadioSystems(s);
        const QString antenna = SystemAntenna.Get(s);
        w.Text(kBr + FixedText(sys.name, 20)).Stop(21).Text(Signed(sys.TxPower, QStringLiteral("0.000W"))).Stop(31);
        w.Text(Signed(sys.LineLoss, QStringLiteral("0.0dB"))).Stop(37);
        w.Text(Pattern(SystemCableLoss.Get(s), QStringLiteral("0.000dB/m"))).Stop(47);
        w.Text(Signed(sys.RxThreshold, QStringLiteral("0.0dBm"))).Stop(57);
        w.Text(Signed(sys.AntennaGain, QStringLiteral("0.0dBi"))).Stop(65);
        // An empty antenna name is printed as "omni.ant"; WriteNet likewise treats the two as
        // equal when it decides on a direction text.
        w.Text(antenna.isEmpty() ? QStringLiteral("omni.ant") : antenna);
    }

    w.Text(kBr + kRule + kBr + QStringLiteral("Інформація про активні мережі") + kBr + kRule + kBr);
}

// Returns lines that start with a line break and end without one, so the caller adds the break
// that follows.
QString NetParameters(const NetRecord& net, int index)
{
    QString t = kBr + PolarizationName(Clamp(net.Polarization, 0, 1)) + QStringLiteral(" поляризація");
    t += kBr + QStringLiteral("Режим мінливості є ") + VariabilityModeName(Clamp(net.VariabilityMode % 100, 0, 3))
         + QStringLiteral(", в") + kBr;
    // The mode carries its kind in the low part and an offset in hundreds. As 100 is a multiple of
    // 4, the two low bits survive the offset: 203 gives 203 % 100 = 3 for the name and 203 & 3 = 3
    // here, so time, locations and situations are all printed. Kinds 1 and 2 print time and
    // situations, kind 0 situations alone.
    const int mode = net.VariabilityMode & 3;
    if (mode != 0)
        t += Num(net.PctTime) + QStringLiteral("% часу, ");
    if (mode == 3)
        t += Num(net.PctLocation) + QStringLiteral("% місць, ");
    t += Num(net.PctSituation) + QStringLiteral("% ситуацій");
    // The extra loss is mentioned only above zero. The hundreds of the mode choose its wording:
    // below 200 it is a percentage of town, from 200 on of forest.
    const double extra = NetExtraLoss.Get(index);
    if (extra > 0)
        t += QStringLiteral(", ") + Num(extra, 15)
             + (net.VariabilityMode < 200 ? QStringLiteral("% міста") : QStringLiteral("% лісу"));
    t += kBr + QStringLiteral("Заломлення = ") + Num(net.Refractivity) + QStringLiteral(" N-одиниці, провідність= ")
         + Num(net.Conductivity) + QStringLiteral(" С/м, проникність= ") + Num(net.Permittivity);
    // A stored climate outside 1 to 7 takes the nearest valid name instead of indexing past the
    // names.
    t += kBr + ClimateName(Clamp(net.Climate, 1, 7)) + QStringLiteral(" клімат");
    return t;
}

// The direction text of a member's antenna: azimuth, then the elevation with its sign.
QString DirectionText(int net, int unit)
{
    // One number holds either an angle or a target. Up to 9999 it is tenths of a degree, so 1234
    // is 123.4; above that it is 10000 plus the unit aimed at, so 10007 points to unit 7 and both
    // angles are computed from the two stations. A target outside the unit table leaves both
    // angles at 0.
    const int a = NetMemberAzimuth.Get(net, unit);
    double azimuth = 0, elevation = 0;
    if (a > 9999) {
        const int target = a - 10000;
        if (Units.InBounds(target)) {
            double back = 0;
            UnitAzimuths(unit, target, azimuth, back);
            elevation = UnitElevationAngle(net, unit, target);
        }
    } else {
        azimuth = a / 10.0;
        elevation = NetMemberTilt.Get(net, unit) / 10.0;
    }
    // The plus is added here for elevations above zero only; zero and negative values get just the
    // blank.
    return Pattern(azimuth, QStringLiteral("000.0")) + DegreeSign
           + (elevation > 0 ? QStringLiteral(" +") : QStringLiteral(" ")) + Signed(elevation, QStringLiteral("00.0"))
           + DegreeSign;
}

void WriteNet(ReportWriter& w, int index, int relays, bool onSurface)
{
    const NetRecord& net = Nets(index);
    // The low byte is the topology code; the bits above it are dropped. It must be set before the
    // name is asked for and before relayValues is worked out below. It changes even when the net
    // turns out to have no members to print.
    CurrentTopology = static_cast<int16_t>(net.Topology & 0xff);
    std::vector<int> members;
    // Members need the active bit of the unit and bit 0x80 of the membership entry. Their order
    // here gives the numbers 1 to n that label both the rows and the columns of the link table.
    for (int u = 1; u <= Units.Upper(); ++u)
        if ((Units(u).flags & 1) != 0 && (NetMember.Get(index, u) & 0x80) != 0)
            members.push_back(u);
    if (members.empty())
        return;

    QString text = kBr + FixedText(net.name, kNetNameLength) + kBr + QStringLiteral("Топологія ") + NetTopologyName() + kBr
                   + Pattern(net.FreqMin, QStringLiteral("0.0 MHz"));
    if (net.FreqMax != net.FreqMin)
        text += QStringLiteral(" до ") + Pattern(net.FreqMax, QStringLiteral("0.0 MHz"));
    if (PropParams.PropagationMode == 1)
        text += QStringLiteral(" (режим інтерференції <оптимістичний>)");
    if (!onSurface)
        text += NetParameters(net, index);
    text += kBr + kBr + QStringLiteral("Станції мережі:");
    w.Ink(ReportInk::Text).Text(text);

    const int n = static_cast<int>(members.size());
    // Width of the link table, which shifts the columns to its right. With 4 members c is 15: link
    // values stand at 31, 34, 37 and 40, the role at 43, the system at 57, the antenna height at
    // 81 and its direction at 89.
    const int c = 3 * (n + 1);
    const bool relayValues = relays == 1 && CurrentTopology != 1;
    w.Stop(28).Ink(ReportInk::Number).Text(QStringLiteral("#"));
    // Marked once, on the heading line, before the loop below asks the sink to place rows by
    // number. When PlaceRow returns false, the writer goes to stop 0 itself.
    w.Sink().MarkRowOrigin();
    for (int k = 1; k <= n; ++k)
        w.Stop(28 + 3 * k).Text(Pattern(k, QStringLiteral("00")));
    w.Ink(ReportInk::Text).Stop(28 + c).Text(QStringLiteral("Роль в мережі:"));
    w.Stop(42 + c).Text(QStringLiteral("Система:")).Stop(66 + c).Text(QStringLiteral("Антена:"));

    for (int k = 1; k <= n; ++k) {
        const int u = members[static_cast<size_t>(k - 1)];
        if (!w.Sink().PlaceRow(k))
            w.Stop(0);
        w.Ink(ReportInk::Text).Text(FixedText(Units(u).name, kUnitNameLength));
        w.Stop(28).Ink(ReportInk::Number).Text(Pattern(k, QStringLiteral("00")));
        for (int j = 1; j <= n; ++j) {
            const int other = members[static_cast<size_t>(j - 1)];
            // The two halves of the cache hold different values for a pair: for units 3 and 7 the
            // direct quality is at (7, 3) and the relayed one at (3, 7). Sorting the indices makes
            // both rows of the pair show the same figure.
            const int lo = std::min(u, other), hi = std::max(u, other);
            const int direct = LinkCache.Get(index, hi, lo);
            // A direct entry of 0 leaves the cell blank, also when relayed values are shown.
            if (direct == 0)
                continue;
            const int value = relayValues ? LinkCache.Get(index, lo, hi) : direct;
            // The limits follow the scales explained under the table. Direct values are 50 plus
            // the margin in dB, so 62 is 12 dB to spare and 38 is 12 dB short. Relayed values are
            // 50 minus the repeats, so 48 means two repeats and any nonzero value counts as good.
            const bool good = relayValues ? value != 0 : value >= 50;
            w.Stop(28 + 3 * j).Ink(good ? ReportInk::Good : ReportInk::Bad).Text(Pattern(value, QStringLiteral("00")));
        }
        const int role = NetMember.Get(index, u) & 3;
        const int system = NetMemberSystem.Get(index, u);
        // The two role bits can give 0 to 3, so the size of the name list is checked before
        // indexing.
        w.Ink(ReportInk::Detail).Stop(28 + c).Text(role < static_cast<int>(RoleNames.size()) ? RoleNames[role] : QString());
        // The name is cut to 18 characters to stay clear of the antenna column, 24 positions
        // further on.
        w.Stop(42 + c).Text(FixedText(RadioSystems.InBounds(system) ? RadioSystems(system).name : QString(), kSystemNameLength).left(18));
        w.Stop(66 + c).Text(Pattern(UnitAntennaHeight(index, u), QStringLiteral("0.0m")));
        const QString antenna = SystemAntenna.Get(system).trimmed().toLower();
        // Only an antenna other than the omnidirectional one has a direction worth printing.
        if (!antenna.isEmpty() && antenna != QLatin1String("omni.ant"))
            w.Stop(74 + c).Text(DirectionText(index, u));
    }

    w.Ink(ReportInk::Number).Break().Break().Stop(28);
    w.Text(relayValues ? QStringLiteral("Якість = 50 - кількість повторів") : QStringLiteral("Якість = 50 + запас сигналу в дБ"));
    w.Break().Break();
    w.Ink(ReportInk::Text);
}

bool NetRangeValid(int firstNet, int lastNet)
{
    return firstNet >= 1 && lastNet <= Nets.Upper() && firstNet <= lastNet;
}

// The busy pointer for the length of one report.
class BusyPointer {
public:
    BusyPointer()
    {
        // Override cursors need a GUI application. With a plain core application, or none, the
        // cast gives null, and active_ stays false so that the destructor does not restore a
        // cursor that was never set.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            active_ = true;
        }
    }
    ~BusyPointer()
    {
        if (active_)
            QGuiApplication::restoreOverrideCursor();
    }
    // A copy would restore the cursor a second time, so copying is ruled out.
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    bool active_ = false;
};

// The save dialog and the file (output 2).
void SaveReport(int firstNet, int lastNet, int relays, QWidget* owner)
{
    const QString type = GetIniSetting(QStringLiteral("ReportFileType"), QStringLiteral("txt")).toLower();
    const QString txt = QStringLiteral("Текстовий файл (TXT)"), kml = QStringLiteral("Файл KML (KML)");
    const bool kmlFirst = type == QLatin1String("kml");
    // The type used last is listed first. The pattern of the second type is passed separately,
    // which is why this string ends with a description and no pattern.
    const QString filters = (kmlFirst ? kml + QStringLiteral("|*.kml|") + txt : txt + QStringLiteral("|*.txt|") + kml);
    const QString secondPattern = kmlFirst ? QStringLiteral("*.txt") : QStringLiteral("*.kml");
    const QString chosen = ShowSaveDialog(owner, ProposedReportName(NetFileName), filters, secondPattern,
                                          QStringLiteral("Зберегти ") + kReportCaption, type);
    if (chosen.isEmpty())
        return;
    // The last three characters of the chosen name decide the format: "kml" gives KML, anything
    // else the text report. The choice is remembered before writing, so it is kept even if the
    // write fails.
    const QString chosenType = chosen.right(3).toLower();
    SaveIniSetting(QStringLiteral("ReportFileType"), chosenType);

    bool written = false;
    // The KML branch takes no net range: it exports the whole network, while the text file holds
    // just the nets asked for.
    if (chosenType == QLatin1String("kml"))
        written = ExportKML(chosen, relays);
    else
        written = ReplaceFileWhole(chosen, NetworkReportFileBytes(firstNet, lastNet, relays));
    if (written)
        OpenWrittenFile(chosen);
    else
        MsgBoxU(QStringLiteral("Не вдається зберегти ") + chosen, 48);
}

}  // namespace

void WriteNetworkReport(ReportWriter& writer, int firstNet, int lastNet, int relays, bool onSurface)
{
    if (!NetRangeValid(firstNet, lastNet))
        return;
    // The general sections belong to reports on several nets; a single net, or the window surface,
    // gets the net part alone.
    if (firstNet != lastNet && !onSurface)
        WriteGeneralSections(writer);
    // The sink is asked before each net, so a sink that is no longer sound stops the report
    // between nets.
    for (int net = firstNet; net <= lastNet && writer.Sink().Sound(); ++net)
        WriteNet(writer, net, relays, onSurface);
}

QByteArray NetworkReportFileBytes(int firstNet, int lastNet, int relays)
{
    TextReportSink sink;
    ReportWriter writer(sink);
    WriteNetworkReport(writer, firstNet, lastNet, relays, false);
    return sink.FileBytes();
}

QString ProposedReportName(const QString& projectFile)
{
    QString name = projectFile;
    // Only a dot followed by three characters is cut: "north.dat" becomes "north", while a name
    // under four characters is replaced by "report". A name without a folder is put in the program
    // folder. No extension is added here.
    if (name.size() < 4)
        name = QStringLiteral("report");
    else if (name.at(name.size() - 4) == QLatin1Char('.'))
        name.chop(4);
    if (FolderOfPath(name).isEmpty())
        name = ProgramFolder() + QLatin1Char('/') + name;
    return name;
}

void NetworkReport(int firstNet, int lastNet, int relays, int output, const ReportTargets& targets)
{
    if (!NetRangeValid(firstNet, lastNet))
        return;
    BusyPointer busy;
    // Pending window events are handled before the report occupies the thread.
    QCoreApplication::processEvents();
    switch (output) {
    case 0: {
        // The target function may be unset or may return no sink; either way nothing is written.
        std::unique_ptr<ReportSink> sink = targets.surface ? targets.surface() : nullptr;
        if (!sink)
            return;
        ReportWriter writer(*sink);
        WriteNetworkReport(writer, firstNet, lastNet, relays, true);
        break;
    }
    case 1: {
        std::unique_ptr<ReportSink> sink = targets.printer ? targets.printer() : nullptr;
        if (!sink)
            return;
        ReportWriter writer(*sink);
        WriteNetworkReport(writer, firstNet, lastNet, relays, false);
        // The state is read while the sink still exists. The sink is then destroyed before
        // endPrint runs, and endPrint learns whether the report was complete.
        const bool complete = sink->Sound();
        sink.reset();
        if (targets.endPrint)
            targets.endPrint(complete);
        break;
    }
    case 2: SaveReport(firstNet, lastNet, relays, targets.owner); break;
    default: break;
    }
}
