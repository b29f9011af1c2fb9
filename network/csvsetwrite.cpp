// Writing a project as the five files of its CSV set: the main file and the
// four data files, each line quoted and in the single-byte code page.
#include "network/csvset.h"

#include "network/coveragesettings.h"
#include "network/netfile.h"
#include "network/netmodel.h"
#include "platform/codepage.h"
#include "runtime/uitext/uitext.h"
#include "terrain/mapmodel.h"

#include <QFileInfo>

namespace {

// The cast to unsigned keeps the sign out of the text: -1 becomes FFFFFFFF, where a signed
// conversion would give -1. Nothing is padded or prefixed, so 255 is FF and 0 is 0.
QString Hex(int32_t value)
{
    return QString::number(quint32(value), 16).toUpper();
}

// Widening a float to double exposes digits the float never really held (0.1f turns into
// 0.100000001...), so these values go out with 7, while those computed as double below go out with
// 15.
QString Real32(float v)
{
    return CsvRealText(double(v), 7);
}

// Gathers a whole file as Unicode text and converts it to the code page once, in Bytes. The
// separator is fixed for the writer's life, so every line of a file uses the same one.
class LineWriter {
public:
    explicit LineWriter(QChar sep) : sep_(sep) {}
    // One line of already formed fields.
    void Fields(const QStringList& fields)
    {
        // The fields are joined untouched: a caller must already have quoted whatever could
        // contain the separator or a quote.
        text_ += fields.join(sep_);
        text_ += QStringLiteral("\r\n");
    }
    // One line of values, each quoted.
    void Values(const QStringList& values)
    {
        QStringList q;
        q.reserve(values.size());
        for (const QString& v : values)
            q << CsvQuote(v);
        Fields(q);
    }
    void Value(const QString& v) { Values({v}); }
    void Title() { Value(AppTitle); }
    QByteArray Bytes() const { return StringToCp1251(text_); }

private:
    QChar sep_;
    QString text_;
};

// The antenna height of a member as the link computation takes it: its own, or
// the system's when that is 0 (and the system exists).
float MemberHeight(int net, int unit)
{
    const float h = NetMemberHeight(net, unit);
    if (h != 0)
        return h;
    const int s = NetMemberSystem(net, unit);
    return RadioSystems.InBounds(s) ? RadioSystems(s).AntennaHeight : h;
}

// The top bit of the low byte marks membership and the seven bits below it hold the role, so a
// member of role 0 is 0x80 and still differs from a non-member.
bool IsMember(int net, int unit)
{
    return (NetMember(net, unit) & 0x80) != 0;
}

// The azimuth value chooses among three forms: above kCsvPointingBase it is a reference, so base +
// 5 gives U5; from 1 up to and including the base the given degrees are used; 0 or less gives an
// empty text.
QString PointingOr(int a, const QString& degrees)
{
    if (a > kCsvPointingBase)
        return QStringLiteral("U") + QString::number(a - kCsvPointingBase);
    if (a >= 1)
        return degrees;
    return {};
}

// The five matrices of the "_NetData" file.
QByteArray NetDataBytes(QChar sep)
{
    // The rows and columns are chosen first, once, so that all the matrices share the same nets
    // and units. With no members at all, each matrix still gets its keyword line and a heading of
    // the corner cell alone.
    LineWriter w(sep);
    w.Title();
    const int nNets = Nets.Upper();
    const int nUnits = Units.Upper();
    std::vector<int> units, nets;
    for (int u = 1; u <= nUnits; ++u)
        for (int n = 1; n <= nNets; ++n)
            if (IsMember(n, u)) {
                units.push_back(u);
                // One net is enough: without the break a unit belonging to three nets would get
                // three columns.
                break;
            }
    for (int n = 1; n <= nNets; ++n)
        for (int u = 1; u <= nUnits; ++u)
            if (IsMember(n, u)) {
                nets.push_back(n);
                break;
            }
    // The loop counts through the keyword constants, so they must stay consecutive and in this
    // order; a new one put between them would be written by the default case below as a tilt.
    for (int k = kCsvNetRole; k <= kCsvNetAntElv; ++k) {
        w.Value(KeywordText(k));
        QStringList heading{CsvQuote(QStringLiteral("Net/Unit"))};
        for (int u : units)
            heading << CsvQuote(QString::number(u));
        // The cells are quoted one by one as they are added, so the line goes through Fields;
        // Values would quote them twice.
        w.Fields(heading);
        for (int n : nets) {
            QStringList row{CsvQuote(QString::number(n))};
            for (int u : units) {
                if (!IsMember(n, u)) {
                    // Role, system and height leave the cell bare; the angles quote it.
                    row << (k >= kCsvNetAntAzt ? CsvQuote(QString()) : QString());
                    continue;
                }
                const int a = NetMemberAzimuth(n, u);
                QString cell;
                switch (k) {
                // Roles are stored from 0 and written from 1: 0x80 gives 1, 0x83 gives 4.
                case kCsvNetRole: cell = QString::number((NetMember(n, u) & 0x7F) + 1); break;
                case kCsvNetSystem: cell = QString::number(NetMemberSystem(n, u)); break;
                // The resolved height is written: a member with height 0 whose system has 12 gets
                // 12, and the file no longer shows that it was inherited.
                case kCsvNetAntHeight: cell = Real32(MemberHeight(n, u)); break;
                // Angles are kept in tenths of a degree: 1234 is written as 123.4.
                case kCsvNetAntAzt: cell = PointingOr(a, CsvRealText(a / 10.0, 15)); break;
                // The azimuth decides here too: a member that points by reference repeats the same
                // U text, and one with azimuth 0 gets an empty cell whatever its tilt.
                default: cell = PointingOr(a, CsvRealText(NetMemberTilt(n, u) / 10.0, 15)); break;
                }
                row << CsvQuote(cell);
            }
            w.Fields(row);
        }
    }
    return w.Bytes();
}

QByteArray NetworkBytes(QChar sep)
{
    LineWriter w(sep);
    w.Title();
    w.Value(KeywordText(kCsvStyle));
    w.Values({QStringLiteral("Prop mode"), QStringLiteral("Color 1"), QStringLiteral("Color 2"),
              QStringLiteral("Color 3")});
    // The values must follow the order of the heading line above them; nothing but position ties
    // the two together, here and in the other tables.
    w.Values({QString::number(PropParams.PropagationMode), Hex(NetLineStyle[0]), Hex(NetLineStyle[1]),
              Hex(NetLineStyle[2])});

    const CoverageSettingsRecord& c = CoverageSettings;
    w.Value(KeywordText(kCsvCoverage));
    w.Values({QStringLiteral("AntAzt"), QStringLiteral("Area"), QStringLiteral("Color area"),
              QStringLiteral("Contour"), QStringLiteral("Color contour"), QStringLiteral("D min"),
              QStringLiteral("D max"), QStringLiteral("Azt min"), QStringLiteral("Azt max"),
              QStringLiteral("Azt inc"), QStringLiteral("Threshold mode"), QStringLiteral("Visual color"),
              QStringLiteral("Sensor h"), QStringLiteral("Target h")});
    w.Values({Real32(c.AntennaAzimuth), QString::number(c.AreaStyle), Hex(c.AreaColor),
              QString::number(c.ContourStyle), Hex(c.ContourColor), Real32(c.MinDistance), Real32(c.MaxDistance),
              Real32(c.AzimuthMin), Real32(c.AzimuthMax), Real32(c.AzimuthStep), QString::number(c.ThresholdMode),
              Hex(c.VisualColor), Real32(c.SensorHeight), Real32(c.TargetHeight)});

    w.Value(KeywordText(kCsvNet));
    w.Values({QStringLiteral("Nbr nets"), QStringLiteral("Nbr units"), QStringLiteral("Nbr systems")});
    // These are the upper bounds of the arrays, not counts of written rows: the unit file skips
    // some units, and its rows may be fewer than the number given here.
    w.Values({QString::number(Nets.Upper()), QString::number(Units.Upper()), QString::number(RadioSystems.Upper())});
    w.Values({QStringLiteral("Net ID"), QStringLiteral("Net name"), QStringLiteral("Visible"),
              QStringLiteral("Minimum fx"), QStringLiteral("Max Fx"), QStringLiteral("Refractivity"),
              QStringLiteral("Conductivity"), QStringLiteral("Permittivity"), QStringLiteral("Polarization"),
              QStringLiteral("Climate"), QStringLiteral("Stat. mode"), QStringLiteral("%Time"),
              QStringLiteral("%Location"), QStringLiteral("%Situation"), QStringLiteral("Topology"),
              QStringLiteral("Max Rebro"), QStringLiteral("%Urban or Tree")});
    for (int n = 1; n <= Nets.Upper(); ++n) {
        const NetRecord& r = Nets(n);
        // Topology packs two things: bit 0x100 is the visible flag and the low byte the topology
        // itself, so 0x102 is written as Visible 1 and Topology 2.
        w.Values({QString::number(n), r.name, QString::number((r.Topology & 0x100) ? 1 : 0), Real32(r.FreqMin),
                  Real32(r.FreqMax), Real32(r.Refractivity), Real32(r.Conductivity), Real32(r.Permittivity),
                  QString::number(r.Polarization), QString::number(r.Climate), QString::number(r.VariabilityMode),
                  Real32(r.PctTime), Real32(r.PctLocation), Real32(r.PctSituation), QString::number(r.Topology & 0xFF),
                  QString::number(r.MaxRelays), CsvRealText(NetExtraLoss.Get(n), 15)});
    }
    return w.Bytes();
}

QByteArray UnitBytes(QChar sep)
{
    LineWriter w(sep);
    w.Title();
    w.Value(KeywordText(kCsvUnit));
    w.Values({QStringLiteral("Unit ID"), QStringLiteral("Unit name"), QStringLiteral("Enabled"),
              QStringLiteral("Latitude"), QStringLiteral("Longitude"), QStringLiteral("Elevation"),
              QStringLiteral("Icon"), QStringLiteral("Forecolor"), QStringLiteral("Style"), QStringLiteral("Backcolor"),
              QStringLiteral("Text"), QStringLiteral("Locked")});
    for (int u = 1; u <= Units.Upper(); ++u) {
        const UnitRecord& r = Units(u);
        // A unit with both coordinates exactly 0 counts as not placed and gets no row; one on the
        // equator at longitude 30 is kept. The others keep their own numbers, so the IDs in the
        // file may have gaps.
        if (r.lat == 0 && r.lon == 0)
            continue;
        // The note goes in just as UnitNoteText returns it, so the row is built with Fields and
        // each other cell is quoted by hand.
        w.Fields({CsvQuote(QString::number(u)), CsvQuote(r.name), CsvQuote(QString::number(r.flags & 1)),
                  CsvQuote(Real32(r.lat)), CsvQuote(Real32(r.lon)), CsvQuote(Real32(r.elevation)),
                  CsvQuote(QString::number(GetUnitIcon(u))), CsvQuote(Hex(r.forecolor)),
                  CsvQuote(QString::number(r.style)), CsvQuote(Hex(r.backcolor)), UnitNoteText(u, 0),
                  CsvQuote(QString::number(r.locked))});
    }
    return w.Bytes();
}

QByteArray SystemBytes(QChar sep)
{
    LineWriter w(sep);
    w.Title();
    w.Value(KeywordText(kCsvSystem));
    w.Values({QStringLiteral("System ID"), QStringLiteral("System name"), QStringLiteral("Tx power(W)"),
              QStringLiteral("Line loss(dB)"), QStringLiteral("Supplemental Line loss(dB/m)"),
              QStringLiteral("Antenna type"), QStringLiteral("Antenna gain(dBi)"), QStringLiteral("Antenna height(m)"),
              QStringLiteral("Rx threshold(dBm)")});
    for (int s = 1; s <= RadioSystems.Upper(); ++s) {
        const SystemRecord& r = RadioSystems(s);
        // The antenna file and the cable loss are not in the system's record but in separate
        // tables looked up by the same system number.
        QString antenna = SystemAntenna.Get(s);
        if (antenna.isEmpty())
            antenna = QStringLiteral("omni.ant");
        w.Values({QString::number(s), r.name, Real32(r.TxPower), Real32(r.LineLoss), Real32(SystemCableLoss.Get(s)),
                  StoredFileName(antenna), Real32(r.AntennaGain), Real32(r.AntennaHeight), Real32(r.RxThreshold)});
    }
    return w.Bytes();
}

}  // namespace

// Builds everything in memory and writes nothing to disk. When refused is not empty, the paths are
// filled in but no bytes have been built, so the caller must check it first.
CsvSetFiles BuildCsvSet(const QString& mainPath, QChar separator, const QString& mapFile,
                        const QStringList& pictures, const QString& landFile)
{
    CsvSetFiles set;
    const std::array<QString, 4> data = CsvDataFileNames(mainPath);
    set.paths[0] = mainPath;
    for (int i = 0; i < 4; ++i)
        set.paths[size_t(i) + 1] = data[size_t(i)];
    // The first refusal found is the one reported; the set's own name is looked at only when the
    // map, picture and land names pass.
    set.refused = ProjectFileNamesRefusal(mapFile, pictures, landFile);
    // A letter code page 1251 lacks is no bar to the data files' names (the
    // reader finds them by the set's name); a control character is.
    if (set.refused.isEmpty())
        set.refused = FileNameRefusal(mainPath);
    if (!set.refused.isEmpty())
        return set;

    LineWriter main(separator);
    main.Title();
    main.Value(KeywordText(kCsvVersion));
    main.Value(QString::number(kCsvSetVersion));
    // The main file holds one field per line, so the separator joins nothing in it and is stated
    // as a value of its own.
    main.Value(QString(separator));
    main.Value(KeywordText(kCsvMap));
    main.Value(StoredFileName(mapFile));
    main.Value(KeywordText(kCsvPicture));
    // No count is written: the picture names run until the next keyword line, which follows at
    // once when there are none.
    for (const QString& p : pictures)
        main.Value(StoredFileName(p));
    main.Value(KeywordText(kCsvLand));
    main.Value(StoredFileName(landFile));
    main.Value(KeywordText(kCsvInclude));
    // Full paths, so the set reads the same from any current folder.
    for (const QString& d : data)
        main.Value(QFileInfo(d).absoluteFilePath());
    set.bytes[0] = main.Bytes();
    // Each index must match the path put at the same index above, so this order has to stay that
    // of CsvDataFileNames: network, units, systems, net data.
    set.bytes[1] = NetworkBytes(separator);
    set.bytes[2] = UnitBytes(separator);
    set.bytes[3] = SystemBytes(separator);
    set.bytes[4] = NetDataBytes(separator);
    return set;
}

