/*
 * Defines the program-wide project tables and the operations that size, fill, swap and read them.
 * InitNetData weighs the requested counts against memory, builds a full set of tables in a
 * NetModelTables and moves it into the globals. Taking, copying and putting back a project all
 * walk the same table list, EachTable, which is how a load can set the open project aside and
 * restore it. LinkCache stays outside that list and is sized by its own Redim. The icon functions
 * at the end split one icon number between a unit's flags word and its UnitIcon byte.
 */
#include "network/netmodel.h"

#include "platform/helpers.h"
#include "platform/memorylimit.h"
#include "platform/memoryfigures.h"


#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>

OneBasedArray<UnitRecord> Units;
OneBasedArray<NetRecord> Nets;
OneBasedArray<SystemRecord> RadioSystems;

NetUnitTable<uint8_t> NetMember;
NetUnitTable<int16_t> NetMemberSystem;
NetUnitTable<float> NetMemberHeight;
NetUnitTable<int16_t> NetMemberAzimuth;
NetUnitTable<int16_t> NetMemberTilt;

OneBasedArray<uint8_t> UnitIcon;
OneBasedArray<QString> UnitNote;
OneBasedArray<int16_t> UnitSelected;
OneBasedArray<QString> UnitAntennaFile;
OneBasedArray<float> UnitAntennaAzimuth;
OneBasedArray<float> UnitAntennaTilt;
OneBasedArray<QString> SystemAntenna;
OneBasedArray<float> SystemCableLoss;
OneBasedArray<double> NetExtraLoss;
OneBasedArray<quint64> UnitIdentity;

LinkCacheTable LinkCache;

int16_t CurrentUnit = 1;
int16_t CurrentNet = 1;
PlotUnitsRecord PlotUnits;
// Bit 7 is set in all three, so every link colour starts switched on; the first two thresholds are
// 175 - 128 = 47 and 181 - 128 = 53.
std::array<uint8_t, 3> NetLineStyle = {175, 181, 129};
bool NetModified = false;

PropParamsBlock PropParams = {};

qint64 NetTableMemoryLimit = 0;

namespace {

// What the system can still give, in bytes: available memory and free swap as
// the process sees them (within its control group's limit); a large value when
// they cannot be read.
qint64 SystemAvailableMemory()
{
    const qint64 available = AvailableMemoryAndSwap(CurrentMemoryFigures());
    return available < 0 ? qint64(1) << 50 : available;
}

// Applies f to each table of the model and its place in a NetModelTables.
template <class F>
void EachTable(NetModelTables& t, F&& f)
{
    // Take, Copy and Put see only what is listed here: a table missing from the list would be
    // built by InitNetData and then dropped, and would not be set aside during a load. CurrentUnit
    // is a plain number, so f must work on scalars as well as tables.
    f(Units, t.units);
    f(Nets, t.nets);
    f(RadioSystems, t.systems);
    f(NetMember, t.member);
    f(NetMemberSystem, t.memberSystem);
    f(NetMemberHeight, t.memberHeight);
    f(NetMemberAzimuth, t.memberAzimuth);
    f(NetMemberTilt, t.memberTilt);
    f(UnitIcon, t.unitIcon);
    f(UnitNote, t.unitNote);
    f(UnitSelected, t.unitSelected);
    f(UnitAntennaFile, t.unitAntennaFile);
    f(UnitAntennaAzimuth, t.unitAntennaAzimuth);
    f(UnitAntennaTilt, t.unitAntennaTilt);
    f(SystemAntenna, t.systemAntenna);
    f(SystemCableLoss, t.systemCableLoss);
    f(NetExtraLoss, t.netExtraLoss);
    f(UnitIdentity, t.unitIdentity);
    f(CurrentUnit, t.currentUnit);
}

int AtLeastOne(int n)
{
    return n < 1 ? 1 : n;
}

// The default propagation parameters of a net (SetNetDefaults).
void ApplyNetDefaults(NetRecord& n);

}  // namespace

qint64 ModelTableBytes(int nNets, int nUnits, int nSystems)
{
    // Widened to 64 bits before multiplying: 50000 nets by 50000 units already exceed the int
    // range.
    const qint64 n = AtLeastOne(nNets), u = AtLeastOne(nUnits), s = AtLeastOne(nSystems);
    // One cell in each (net, unit) table: member 1, system 2, height 4, azimuth 2, tilt 2. At 11
    // bytes a cell, 25 nets by 50 units take 13750 bytes.
    constexpr qint64 kCellBytes = 1 + 2 + 4 + 2 + 2;
    constexpr qint64 kUnitBytes = qint64(sizeof(UnitRecord)) + 1 + 2 * qint64(sizeof(QString)) + 2 + 4 + 4 + 8 + 24;
    constexpr qint64 kNetBytes = qint64(sizeof(NetRecord)) + 8 + 24;
    constexpr qint64 kSystemBytes = qint64(sizeof(SystemRecord)) + qint64(sizeof(QString)) + 4 + 24;
    return n * u * kCellBytes + u * kUnitBytes + n * kNetBytes + s * kSystemBytes;
}

qint64 LinkCacheBytes(int nNets, int nUnits)
{
    const qint64 n = AtLeastOne(nNets), u = AtLeastOne(nUnits);
    // One byte an entry: 25 nets and 50 units need 25 * 50 * 50 = 62500 bytes.
    return n * u * u;
}

bool NetTablesMemoryFits(qint64 bytes)
{
    // A negative size would pass the signed comparison with the limit below.
    if (bytes < 0)
        return false;
    // Small blocks return before the system's memory is looked up, so NetTableMemoryLimit has no
    // effect on them either.
    if (std::size_t(bytes) < kLargeMemoryBlock)
        return true;
    const qint64 limit = NetTableMemoryLimit > 0 ? NetTableMemoryLimit : SystemAvailableMemory();
    return bytes <= limit && MemoryFits(std::size_t(bytes));
}

bool NetCountsFit(int nNets, int nUnits, int nSystems)
{
    return NetTablesMemoryFits(ModelTableBytes(nNets, nUnits, nSystems) + LinkCacheBytes(nNets, nUnits));
}

QString NetCountsMemoryWhat(int nNets, int nUnits, int nSystems)
{
    return QStringLiteral("%1 мереж, %2 станцій і %3 систем").arg(nNets).arg(nUnits).arg(nSystems);
}

bool LinkCacheTable::Redim(int nNets, int nUnits)
{
    nNets = AtLeastOne(nNets);
    nUnits = AtLeastOne(nUnits);
    // Same bounds: cleared in place, with no allocation that could fail. The constructor's
    // Redim(1, 1) does not come this way, because the bounds start at 0.
    if (nNets == nNets_ && nUnits == nUnits_) {
        std::fill(cells_.begin(), cells_.end(), uint8_t(0));
        return true;
    }
    const qint64 bytes = LinkCacheBytes(nNets, nUnits);
    if (!NetTablesMemoryFits(bytes) || !AssignIfFits(cells_, std::size_t(bytes), uint8_t(0)))
        return false;
    // The bounds change only once the cells exist, since InBounds and Index rely on both agreeing.
    nNets_ = nNets;
    nUnits_ = nUnits;
    return true;
}

QString FixedText(const QString& text, int length)
{
    if (text.size() >= length)
        return text.left(length);
    return text + QString(length - text.size(), QLatin1Char(' '));
}

QString HeldName(const QString& text, int length)
{
    // Cut first, then replaced one character for one, so the length stays within the limit; the
    // caller's text is untouched because name is a copy.
    QString name = text.left(length);
    for (QChar& ch : name)
        if (ch.category() == QChar::Other_Control)
            ch = QLatin1Char(' ');
    return FixedText(name, length);
}

namespace {

// The number as plain decimal, left-padded with spaces to width; never cut.
QString RightAligned(int number, int width)
{
    return QString::number(number).rightJustified(width, QLatin1Char(' '), false);
}

} // namespace

QString DefaultUnitName(int unit)
{
    // The word's 7 letters and the 5-character number make 12, and 8 blanks fill the field to 20.
    return FixedText(QStringLiteral("Станція") + RightAligned(unit, 5), kUnitNameLength);
}

QString DefaultNetName(int net)
{
    return FixedText(QStringLiteral("Мережа") + RightAligned(net, 3), kNetNameLength);
}

QString DefaultSystemName(int system)
{
    return FixedText(QStringLiteral("Система") + RightAligned(system, 4), kSystemNameLength);
}

bool InitNetData(int nNets, int nUnits, int nSystems)
{
    nNets = AtLeastOne(nNets);
    nUnits = AtLeastOne(nUnits);
    nSystems = AtLeastOne(nSystems);
    // Checked after the counts are raised, so the sizes weighed are the sizes made. The link cache
    // is counted too, though it is not created here.
    if (!NetCountsFit(nNets, nUnits, nSystems))
        return false;

    // Made aside, then moved in: a refusal halfway leaves every table as it was.
    NetModelTables t;
    try {
        t.member.Redim(nNets, nUnits);
        t.memberSystem.Redim(nNets, nUnits);
        t.memberHeight.Redim(nNets, nUnits);
        t.memberAzimuth.Redim(nNets, nUnits);
        t.memberTilt.Redim(nNets, nUnits);
        t.systemAntenna.Redim(nSystems);
        t.units.Redim(nUnits);
        t.unitIcon.Redim(nUnits);
        t.unitNote.Redim(nUnits);
        t.nets.Redim(nNets);
        t.systems.Redim(nSystems);
        t.netExtraLoss.Redim(nNets);
        t.unitSelected.Redim(nUnits);
        t.unitAntennaAzimuth.Redim(nUnits);
        t.unitAntennaTilt.Redim(nUnits);
        t.unitAntennaFile.Redim(nUnits);
        t.systemCableLoss.Redim(nSystems);
        t.unitIdentity.Redim(nUnits);

        for (int i = 1; i <= nUnits; ++i) {
            UnitRecord& u = t.units(i);
            u.name = DefaultUnitName(i);
            u.forecolor = kWhiteRgb;
            u.backcolor = 0;
            u.style = 0;
            // Enabled, with the high icon bits 0; together with the icon byte 0 left by Redim,
            // GetUnitIcon reports icon 1 for a new unit.
            u.flags = 1;
        }
        for (int i = 1; i <= nSystems; ++i) {
            SystemRecord& s = t.systems(i);
            s.name = DefaultSystemName(i);
            s.TxPower = 10;
            s.RxThreshold = -107;
            s.LineLoss = 0.5f;
            s.AntennaGain = 2;
            s.AntennaHeight = 2;
        }
        // Every membership 0 (as made), every member's system 1.
        std::fill(t.memberSystem.raw().begin(), t.memberSystem.raw().end(), int16_t(1));
        for (int i = 1; i <= nNets; ++i) {
            t.nets(i).name = DefaultNetName(i);
            ApplyNetDefaults(t.nets(i));
        }
    } catch (const std::bad_alloc&) {
        // Only t has been written so far, and it is discarded here.
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    // Every unit is new: none takes an identity a unit of this run had.
    static quint64 lastIdentity = 0;
    // Numbered only after every allocation has succeeded. A first call with 50 units hands out 1
    // to 50, the next starts at 51.
    for (quint64& id : t.unitIdentity.raw())
        id = ++lastIdentity;
    t.currentUnit = 1;
    // LinkCache keeps its bounds and entries through this, and so does CurrentNet its value.
    PutNetModelTables(std::move(t));
    return true;
}

NetModelTables TakeNetModelTables()
{
    NetModelTables t;
    EachTable(t, [](auto& model, auto& held) {
        held = std::move(model);
        // Moving a NetUnitTable copies its two bounds but empties its cells; without this reset
        // InBounds would still accept indexes into storage that is gone. CurrentUnit becomes 0
        // until tables are put back.
        model = std::remove_reference_t<decltype(model)>{};
    });
    return t;
}

NetModelTables CopyNetModelTables()
{
    NetModelTables t;
    // Only the copy is written, so running out of memory halfway leaves the model intact.
    EachTable(t, [](auto& model, auto& held) { held = model; });
    return t;
}

void PutNetModelTables(NetModelTables&& tables)
{
    EachTable(tables, [](auto& model, auto& held) { model = std::move(held); });
}

quint64 UnitIdentityOf(int unit)
{
    // Bounds come from Units, as UnitIdentity may be shorter; unit 3 without an entry there gets
    // 2^63 + 3.
    if (!Units.InBounds(unit))
        return 0;
    // Made identities count up from 1 and never reach the top bit.
    return UnitIdentity.InBounds(unit) ? UnitIdentity(unit) : (quint64(1) << 63) | quint64(unit);
}

void SetNetDefaults(int net)
{
    if (Nets.InBounds(net))
        ApplyNetDefaults(Nets(net));
}

namespace {

void ApplyNetDefaults(NetRecord& n)
{
    // 256 is the shown mark with topology 0 in the low byte.
    n.Topology = 256;
    n.FreqMin = 144;
    n.FreqMax = 148;
    n.Polarization = 1;
    n.Permittivity = 15;
    n.Conductivity = 0.005f;
    n.Refractivity = 301;
    n.Climate = 5;
    n.VariabilityMode = 0;
    n.PctTime = 50;
    n.PctLocation = 50;
    n.PctSituation = 70;
}

}  // namespace

int GetUnitIcon(int unit)
{
    if (!Units.InBounds(unit))
        return 0;
    UnitRecord& u = Units(unit);
    // This read can change the record: a flags word of -1 is stored back as plain enabled.
    if (u.flags == -1)
        u.flags = 1;
    // Dividing by 2 drops the enabled bit. Flags 5 give hi 2, and with lo 10 the icon is 2 * 256 +
    // 10 + 1 = 523.
    const int hi = (u.flags / 2) & 3;
    const int lo = UnitIcon.Get(unit, 0);
    if (lo == 255 && hi == 0)
        return 0;
    // Icon 256 would naturally be hi 0 and lo 255, but that pair means no icon, so it is held as
    // hi 3 and lo 255. That pair would otherwise be 1024, which is why the range ends at 1023.
    if (hi == 3 && lo == 255)
        return 256;
    return hi * 256 + lo + 1;
}

void EncodeIcon(int16_t& flags, uint8_t& iconByte, int icon)
{
    // These starting values are the code for no icon.
    int hi = 0;
    int lo = 255;
    if (icon != 0) {
        // Icon 523 gives c 522, hi 2 and lo 10, so an enabled unit's flags become 1 + 2 * 2 = 5.
        const int c = icon - 1;
        hi = c / 256;
        lo = c % 256;
        if (hi == 0 && lo == 255)
            hi = 3;
    }
    // The enabled bit stays, bits 1-2 receive hi, all higher bits are cleared.
    flags = static_cast<int16_t>((flags & 1) + ((hi & 3) * 2));
    // The remainder takes the sign of c: icon -1 gives lo -2, and the byte stays as it was.
    if (lo >= 0 && lo <= 255)
        iconByte = static_cast<uint8_t>(lo);
}

void SetUnitIcon(int unit, int icon)
{
    if (!Units.InBounds(unit))
        return;
    UnitRecord& u = Units(unit);
    const bool held = UnitIcon.InBounds(unit);
    // A unit without an icon byte still gets its flags updated; the byte computed for it is
    // dropped.
    uint8_t iconByte = held ? UnitIcon(unit) : 0;
    EncodeIcon(u.flags, iconByte, icon);
    if (held)
        UnitIcon(unit) = iconByte;
}
