#include "network/netfile.h"

#include "network/coveragesettings.h"
#include "network/netmodel.h"
#include "platform/codepage.h"
#include "platform/helpers.h"
#include "platform/lebytes.h"
#include "runtime/uitext/uitext.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// ---- Reading ------------------------------------------------------------------

// Thrown when the file ends inside an item or holds a value that cannot be right.
struct Damage {
    QString text;
};

QString DamagedAt(const QString& what, qsizetype offset)
{
    return QStringLiteral("Файл мережі пошкоджено: %1 (зміщення %2).").arg(what).arg(offset);
}

class Cursor {
public:
    explicit Cursor(const QByteArray& data) : data_(data) {}

    qsizetype pos() const { return pos_; }
    qsizetype remaining() const { return data_.size() - pos_; }
    bool AtEnd() const { return pos_ >= data_.size(); }
    void Seek(qsizetype p) { pos_ = p; }

    // Every read names the item it belongs to, for the damage message.
    const char* Take(qsizetype n, const QString& item)
    {
        if (n < 0 || remaining() < n)
            throw Damage{DamagedAt(QStringLiteral("файл закінчується посеред елемента «%1»").arg(item), pos_)};
        const char* p = data_.constData() + pos_;
        pos_ += n;
        return p;
    }
    uint8_t U8(const QString& item) { return static_cast<uint8_t>(*Take(1, item)); }
    int16_t I16(const QString& item) { return qFromLittleEndian<int16_t>(Take(2, item)); }
    int32_t I32(const QString& item) { return qFromLittleEndian<int32_t>(Take(4, item)); }
    float F32(const QString& item)
    {
        const uint32_t bits = qFromLittleEndian<uint32_t>(Take(4, item));
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    double F64(const QString& item)
    {
        const uint64_t bits = qFromLittleEndian<uint64_t>(Take(8, item));
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    QString Fixed(int length, const QString& item)
    {
        return Cp1251ToString(QByteArray(Take(length, item), length));
    }
    // count bytes of code page text.
    QString Chars(int count, const QString& item)
    {
        if (count <= 0)
            return {};
        return Cp1251ToString(QByteArray(Take(count, item), count));
    }

private:
    const QByteArray& data_;
    qsizetype pos_ = 0;
};

const QString kItemUnits = QStringLiteral("станції");
const QString kItemSystems = QStringLiteral("радіосистеми");
const QString kItemMember = QStringLiteral("членство в мережах");
const QString kItemMemberSystem = QStringLiteral("радіосистеми членів мереж");
const QString kItemNets = QStringLiteral("мережі");
const QString kItemCoverage = QStringLiteral("параметри покриття");
const QString kItemMap = QStringLiteral("файл карти");
const QString kItemPictures = QStringLiteral("список зображень");
const QString kItemHeights = QStringLiteral("висоти антен");
const QString kItemIcons = QStringLiteral("значки станцій");
const QString kItemCable = QStringLiteral("втрати в кабелі");
const QString kItemStyle = QStringLiteral("стиль ліній зв'язку");
const QString kItemExtra = QStringLiteral("додаткові втрати");
const QString kItemAntennas = QStringLiteral("файли антен радіосистем");
const QString kItemAzimuth = QStringLiteral("азимути антен");
const QString kItemNotes = QStringLiteral("примітки станцій");
const QString kItemTilt = QStringLiteral("кути нахилу антен");
const QString kItemLibrary = QStringLiteral("бібліотека радіосистем");
const QString kItemClutter = QStringLiteral("файл таблиці висот покриву");

// Reads each field of a record in turn, the damage named by the record's item.
struct FieldReader {
    Cursor& c;
    const QString& item;
    template <class T> void F32(T& v) { v = c.F32(item); }
    template <class T> void I16(T& v) { v = c.I16(item); }
    template <class T> void I32(T& v) { v = c.I32(item); }
    template <class T> void U8(T& v) { v = c.U8(item); }
    void Fixed(QString& v, int length) { v = c.Fixed(length, item); }
};

// The fields of a UnitRecord in their order in the file, read and written alike.
template <class Io, class Record>
void UnitFields(Io& io, Record& u)
{
    io.F32(u.lon);
    io.F32(u.lat);
    io.F32(u.elevation);
    io.I16(u.flags);
    io.U8(u.style);
    io.U8(u.locked);
    io.I32(u.forecolor);
    io.I32(u.backcolor);
    io.Fixed(u.name, kUnitNameLength);
}

// hold: the name as the project holds it (HeldName); false keeps the bytes as
// read, for a plausibility check first.
void ReadUnit(Cursor& c, UnitRecord& u, bool hold = true)
{
    FieldReader io{c, kItemUnits};
    UnitFields(io, u);
    if (hold)
        u.name = HeldName(u.name, kUnitNameLength);
}

// The fields of a SystemRecord in their order in the file, read and written alike.
template <class Io, class Record>
void SystemFields(Io& io, Record& s)
{
    io.F32(s.TxPower);
    io.F32(s.RxThreshold);
    io.F32(s.LineLoss);
    io.F32(s.AntennaGain);
    io.F32(s.AntennaHeight);
    io.Fixed(s.name, kSystemNameLength);
}

void ReadSystem(Cursor& c, SystemRecord& s, bool hold = true)
{
    FieldReader io{c, kItemSystems};
    SystemFields(io, s);
    if (hold)
        s.name = HeldName(s.name, kSystemNameLength);
}

// The fields of a NetRecord in their order in the file, read and written alike.
template <class Io, class Record>
void NetFields(Io& io, Record& n)
{
    io.F32(n.FreqMin);
    io.F32(n.FreqMax);
    io.I16(n.Polarization);
    io.F32(n.Permittivity);
    io.F32(n.Conductivity);
    io.F32(n.Refractivity);
    io.I16(n.Climate);
    io.I16(n.VariabilityMode);
    io.F32(n.PctTime);
    io.F32(n.PctLocation);
    io.F32(n.PctSituation);
    io.I16(n.MaxRelays);
    io.I16(n.Topology);
    io.Fixed(n.name, kNetNameLength);
}

void ReadNet(Cursor& c, NetRecord& n, bool hold = true)
{
    FieldReader io{c, kItemNets};
    NetFields(io, n);
    if (hold)
        n.name = HeldName(n.name, kNetNameLength);
}

// The fields of a CoverageSettingsRecord in their order in the file, read and written alike.
template <class Io, class Record>
void CoverageFields(Io& io, Record& s)
{
    io.F32(s.MaxDistance);
    io.F32(s.AzimuthMin);
    io.F32(s.AzimuthMax);
    io.F32(s.AzimuthStep);
    io.F32(s.AntennaAzimuth);
    io.Fixed(s.AntennaFile, kCoverageAntennaFileLength);
    io.I16(s.ThresholdMode);
    io.F32(s.ThresholdLevel);
    io.I16(s.AreaStyle);
    io.I32(s.AreaColor);
    io.I16(s.ContourStyle);
    io.I32(s.ContourColor);
    io.F32(s.SensorHeight);
    io.F32(s.TargetHeight);
    io.F32(s.MinDistance);
    io.I32(s.VisualColor);
}

void ReadCoverage(Cursor& c, CoverageSettingsRecord& s)
{
    FieldReader io{c, kItemCoverage};
    CoverageFields(io, s);
}

template <typename T, typename F>
void ReadTable(Cursor& c, std::vector<T>& cells, F readOne)
{
    for (T& v : cells)
        v = readOne(c);
}

// Items 10 to 12: coverage settings, the map file and the picture list.
void ReadCoverageMapPictures(Cursor& c, NetFileReadResult& r)
{
    CoverageSettingsRecord cov;
    ReadCoverage(c, cov);
    CoverageSettings = cov;
    if (CoverageSettings.AreaColor > 0)
        RememberedAreaColor = CoverageSettings.AreaColor;

    const qsizetype at = c.pos();
    const int16_t mapCount = c.I16(kItemMap);
    if (mapCount < 0)
        throw Damage{DamagedAt(QStringLiteral("від'ємна довжина назви файлу карти"), at)};
    r.mapFile = c.Chars(mapCount, kItemMap);
    r.haveMapFile = true;

    // Picture names until a count below 1 or the end of the file.
    while (!c.AtEnd()) {
        const int16_t n = c.I16(kItemPictures);
        if (n < 1)
            break;
        const QString name = c.Chars(n, kItemPictures);
        if (!name.isEmpty())
            r.pictures << name;
    }
}

// A list of texts, each with its int16 length, after the list's own count: false
// when the count is not the model's or a length is negative (what follows would be
// read from the wrong place). An empty text leaves its entry as it is.
bool ReadCountedTexts(Cursor& c, OneBasedArray<QString>& texts, int expected, const QString& item)
{
    if (c.I16(item) != expected)
        return false;
    for (int i = 1; i <= expected; ++i) {
        const int16_t n = c.I16(item);
        if (n < 0)
            return false;
        if (n > 0)
            texts(i) = c.Chars(n, item);
    }
    return true;
}

// Items 13 to 26, each present only while the file has not ended. A count that
// does not match the model, or a negative text count, ends the reading: what
// follows would be read from the wrong place.
void ReadOptionalItems(Cursor& c, NetFileReadResult& r)
{
    const int nNets = Nets.Upper();
    const int nUnits = Units.Upper();
    const int nSystems = RadioSystems.Upper();

    if (c.AtEnd()) return;
    ReadTable(c, NetMemberHeight.raw(), [](Cursor& k) { return k.F32(kItemHeights); });
    if (c.AtEnd()) return;
    ReadTable(c, UnitIcon.raw(), [](Cursor& k) { return k.U8(kItemIcons); });
    if (c.AtEnd()) return;
    ReadTable(c, SystemCableLoss.raw(), [](Cursor& k) { return k.F32(kItemCable); });
    if (c.AtEnd()) return;
    for (uint8_t& b : NetLineStyle)
        b = c.U8(kItemStyle);
    PropParams.PropagationMode = c.I32(kItemStyle);
    if (c.AtEnd()) return;
    ReadTable(c, NetExtraLoss.raw(), [](Cursor& k) { return k.F64(kItemExtra); });

    if (c.AtEnd()) return;
    if (!ReadCountedTexts(c, SystemAntenna, nSystems, kItemAntennas))
        return;
    ReadTable(c, NetMemberAzimuth.raw(), [](Cursor& k) { return k.I16(kItemAzimuth); });

    if (c.AtEnd()) return;
    if (!ReadCountedTexts(c, UnitNote, nUnits, kItemNotes))
        return;

    if (c.AtEnd()) return;
    if (c.I16(kItemTilt) != nNets)
        return;
    if (c.I16(kItemTilt) != nUnits)
        return;
    ReadTable(c, NetMemberTilt.raw(), [](Cursor& k) { return k.I16(kItemTilt); });

    if (c.AtEnd()) return;
    if (c.I16(kItemLibrary) != kNetItemMarker)
        return;
    RadioSysFileIndex = c.I16(kItemLibrary);

    if (c.AtEnd()) return;
    const int16_t n = c.I16(kItemClutter);
    if (n > 0)
        r.clutterFile = c.Chars(n, kItemClutter);
}

float MarkOf(const QByteArray& data)
{
    if (data.size() < 4)
        return 0;
    const uint32_t bits = qFromLittleEndian<uint32_t>(data.constData());
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Bytes of items 5 to 9 (or their older equivalents) for the given sizes.
qint64 TableBytes(qint64 nNets, qint64 nUnits, qint64 nSystems, int memberSystemBytes)
{
    return nUnits * kUnitRecordBytes + nSystems * kSystemRecordBytes + nNets * nUnits * (1 + memberSystemBytes)
           + nNets * kNetRecordBytes;
}

QString TooShort(qint64 need, qint64 have)
{
    return QStringLiteral("Файл мережі пошкоджено: для таблиць потрібно %1 байт, а у файлі лише %2.").arg(need).arg(have);
}

// Why counts a file declares cannot be read, weighed before anything they size is
// read or made: a count below 1, tables larger than the room the file has after
// its counts, counts that memory cannot hold (the tables and the link cache that
// drawing the nets makes). Empty when they can.
QString CountsRefusal(int16_t nNets, int16_t nUnits, int16_t nSystems, qint64 room, bool wideSystems)
{
    if (nNets < 1 || nUnits < 1 || nSystems < 1)
        return QStringLiteral("Файл мережі пошкоджено: неприпустимі кількості (мереж %1, станцій %2, радіосистем %3).")
            .arg(nNets)
            .arg(nUnits)
            .arg(nSystems);
    const qint64 need = TableBytes(nNets, nUnits, nSystems, wideSystems ? 2 : 1);
    if (room < need)
        return TooShort(need, room);
    if (!NetCountsFit(nNets, nUnits, nSystems))
        return NotEnoughMemoryText(NetCountsMemoryWhat(nNets, nUnits, nSystems));
    return {};
}

void ReadCountedFormat(Cursor& c, NetFileReadResult& r, bool wideSystems)
{
    c.Seek(4);
    const int16_t nNets = c.I16(QStringLiteral("кількості"));
    const int16_t nUnits = c.I16(QStringLiteral("кількості"));
    const int16_t nSystems = c.I16(QStringLiteral("кількості"));
    if (const QString refused = CountsRefusal(nNets, nUnits, nSystems, c.remaining(), wideSystems); !refused.isEmpty())
        throw Damage{refused};

    // InitNetData weighs memory again as it makes the tables.
    if (!InitNetData(nNets, nUnits, nSystems))
        throw Damage{NotEnoughMemoryText(NetCountsMemoryWhat(nNets, nUnits, nSystems))};
    r.modelSized = true;
    for (int i = 1; i <= nUnits; ++i)
        ReadUnit(c, Units(i));
    for (int i = 1; i <= nSystems; ++i)
        ReadSystem(c, RadioSystems(i));
    ReadTable(c, NetMember.raw(), [](Cursor& k) { return k.U8(kItemMember); });
    if (wideSystems)
        ReadTable(c, NetMemberSystem.raw(), [](Cursor& k) { return k.I16(kItemMemberSystem); });
    else
        ReadTable(c, NetMemberSystem.raw(), [](Cursor& k) { return static_cast<int16_t>(k.U8(kItemMemberSystem)); });
    for (int i = 1; i <= nNets; ++i)
        ReadNet(c, Nets(i));
    ReadCoverageMapPictures(c, r);
    ReadOptionalItems(c, r);
}

void ReadFormat2000(Cursor& c, NetFileReadResult& r)
{
    c.Seek(4);
    const qint64 need = TableBytes(kOldLayoutNets, kOldLayoutUnits, kOldLayoutSystems, 1);
    if (c.remaining() < need)
        throw Damage{TooShort(need, c.remaining())};
    if (!InitNetData(kOldLayoutNets, kOldLayoutUnits, kOldLayoutSystems))
        throw Damage{NotEnoughMemoryText(NetCountsMemoryWhat(kOldLayoutNets, kOldLayoutUnits, kOldLayoutSystems))};
    r.modelSized = true;
    for (int i = 1; i <= kOldLayoutUnits; ++i)
        ReadUnit(c, Units(i));
    for (int i = 1; i <= kOldLayoutSystems; ++i)
        ReadSystem(c, RadioSystems(i));
    for (int n = 1; n <= kOldLayoutNets; ++n) {
        for (int u = 1; u <= kOldLayoutUnits; ++u)
            NetMember(n, u) = c.U8(kItemMember);
        for (int u = 1; u <= kOldLayoutUnits; ++u)
            NetMemberSystem(n, u) = c.U8(kItemMemberSystem);
        ReadNet(c, Nets(n));
    }
    ReadCoverageMapPictures(c, r);
    ReadOptionalItems(c, r);
}

// The unmarked oldest layout has no mark to tell it from any other bytes: what
// it holds must at least look like a project. Names are cp1251 text (never-set
// records are all NUL), numbers finite, positions on the globe.
bool PlausibleText(const QString& text)
{
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u != 0 && (u < 0x20 || u == 0x7F || u == 0xFFFD))
            return false;
    }
    return true;
}

template <typename... T>
bool AllFinite(T... v)
{
    return (std::isfinite(v) && ...);
}

void CheckLegacyPlausible(const QString& mapFile, const std::vector<UnitRecord>& units,
                          const std::vector<SystemRecord>& systems, const std::vector<NetRecord>& nets)
{
    const auto refuse = [](const QString& what) {
        throw Damage{QStringLiteral("Файл мережі пошкоджено: файл без позначки формату не схожий на проєкт (%1).").arg(what)};
    };
    if (!PlausibleText(mapFile) || mapFile.contains(QChar(0)))
        refuse(QStringLiteral("назва файлу карти"));
    for (size_t i = 0; i < units.size(); ++i) {
        const UnitRecord& u = units[i];
        if (!AllFinite(u.lon, u.lat, u.elevation) || std::fabs(u.lat) > 90 || std::fabs(u.lon) > 180 ||
            !PlausibleText(u.name))
            refuse(QStringLiteral("станція %1").arg(i + 1));
    }
    for (size_t i = 0; i < systems.size(); ++i) {
        const SystemRecord& y = systems[i];
        if (!AllFinite(y.TxPower, y.RxThreshold, y.LineLoss, y.AntennaGain, y.AntennaHeight) || !PlausibleText(y.name))
            refuse(QStringLiteral("радіосистема %1").arg(i + 1));
    }
    for (size_t i = 0; i < nets.size(); ++i) {
        const NetRecord& n = nets[i];
        if (!AllFinite(n.FreqMin, n.FreqMax, n.Permittivity, n.Conductivity, n.Refractivity, n.PctTime,
                       n.PctLocation, n.PctSituation) ||
            !PlausibleText(n.name))
            refuse(QStringLiteral("мережа %1").arg(i + 1));
    }
}

void ReadLegacy(Cursor& c, NetFileReadResult& r)
{
    c.Seek(0);
    const int16_t mapCount = c.I16(kItemMap);
    if (mapCount < 0)
        throw Damage{DamagedAt(QStringLiteral("від'ємна довжина назви файлу карти"), 0)};
    const qint64 need = mapCount + kOldLayoutUnits * kUnitRecordBytes + kOldLayoutSystems * kSystemRecordBytes
                        + kOldLayoutNets * kNetRecordBytes;
    if (c.remaining() < need)
        throw Damage{TooShort(need, c.remaining())};
    // Read aside and checked first: a refused file leaves the project as it was.
    const QString mapFile = c.Chars(mapCount, kItemMap);
    std::vector<UnitRecord> units(kOldLayoutUnits);
    std::vector<SystemRecord> systems(kOldLayoutSystems);
    std::vector<NetRecord> nets(kOldLayoutNets);
    for (UnitRecord& u : units) {
        ReadUnit(c, u, false);
        u.lon = -u.lon;   // stored west positive
    }
    for (SystemRecord& y : systems)
        ReadSystem(c, y, false);
    for (NetRecord& n : nets)
        ReadNet(c, n, false);
    CheckLegacyPlausible(mapFile, units, systems, nets);
    for (UnitRecord& u : units)
        u.name = HeldName(u.name, kUnitNameLength);
    for (SystemRecord& y : systems)
        y.name = HeldName(y.name, kSystemNameLength);
    for (NetRecord& n : nets)
        n.name = HeldName(n.name, kNetNameLength);

    if (!InitNetData(kOldLayoutNets, kOldLayoutUnits, kOldLayoutSystems))
        throw Damage{NotEnoughMemoryText(NetCountsMemoryWhat(kOldLayoutNets, kOldLayoutUnits, kOldLayoutSystems))};
    r.modelSized = true;
    r.mapFile = mapFile;
    r.haveMapFile = true;
    for (int i = 1; i <= kOldLayoutUnits; ++i)
        Units(i) = units[size_t(i - 1)];
    for (int i = 1; i <= kOldLayoutSystems; ++i)
        RadioSystems(i) = systems[size_t(i - 1)];
    for (int i = 1; i <= kOldLayoutNets; ++i)
        Nets(i) = nets[size_t(i - 1)];
}

// ---- Writing ------------------------------------------------------------------

struct TooLong {
    QString text;
};

struct ByteBuffer {
    QByteArray bytes;
};

// The field writer over its own buffer (constructed first), plus the texts of the format.
class Writer : private ByteBuffer, public LittleEndianWriter {
public:
    Writer() : LittleEndianWriter(ByteBuffer::bytes) {}
    using ByteBuffer::bytes;

    void Fixed(const QString& text, int length)
    {
        QByteArray b = StringToCp1251(text);
        if (b.size() > length)
            b.truncate(length);
        else if (b.size() < length)
            b.append(QByteArray(length - b.size(), ' '));
        bytes.append(b);
    }
    // int16 count and the bytes; the count alone for an empty text.
    void Text(const QString& text)
    {
        const QByteArray b = StringToCp1251(text);
        if (b.size() > kNetFileTextMax)
            throw TooLong{QStringLiteral("Текст довший за 32767 символів не можна записати у файл мережі: «%1…»")
                              .arg(text.left(40))};
        I16(static_cast<int16_t>(b.size()));
        bytes.append(b);
    }
};

// Writes each field of a record in turn.
struct FieldWriter {
    Writer& w;
    template <class T> void F32(const T& v) { w.F32(v); }
    template <class T> void I16(const T& v) { w.I16(v); }
    template <class T> void I32(const T& v) { w.I32(v); }
    template <class T> void U8(const T& v) { w.U8(v); }
    void Fixed(const QString& v, int length) { w.Fixed(v, length); }
};

void WriteUnit(Writer& w, const UnitRecord& u)
{
    FieldWriter io{w};
    UnitFields(io, u);
}

void WriteSystem(Writer& w, const SystemRecord& s)
{
    FieldWriter io{w};
    SystemFields(io, s);
}

void WriteNet(Writer& w, const NetRecord& n)
{
    FieldWriter io{w};
    NetFields(io, n);
}

void WriteCoverage(Writer& w, const CoverageSettingsRecord& s)
{
    FieldWriter io{w};
    CoverageFields(io, s);
}

} // namespace

QString WeighNetFileCounts(const QByteArray& head, qint64 fileSize)
{
    const float mark = MarkOf(head);
    if ((mark != kNetMark4000 && mark != kNetMark3000) || head.size() < kNetFileHeadBytes)
        return {};   // no counts: the older layouts are of a fixed small size
    const auto count = [&head](int at) { return qFromLittleEndian<int16_t>(head.constData() + at); };
    return CountsRefusal(count(4), count(6), count(8), fileSize - kNetFileHeadBytes, mark == kNetMark4000);
}

NetFileReadResult ReadNetFileBytes(const QByteArray& data)
{
    NetFileReadResult r;
    Cursor c(data);
    try {
        if (data.size() < 4)
            throw Damage{QStringLiteral("Файл мережі пошкоджено: файл коротший за 4 байти.")};
        const float mark = MarkOf(data);
        if (mark == kNetMark4000) {
            r.kind = NetFileKind::Format4000;
            ReadCountedFormat(c, r, true);
        } else if (mark == kNetMark3000) {
            r.kind = NetFileKind::Format3000;
            ReadCountedFormat(c, r, false);
        } else if (mark == kNetMark2000) {
            r.kind = NetFileKind::Format2000;
            ReadFormat2000(c, r);
        } else if (mark == kMapFileMark) {
            // A map file given the project ending holds no project: refused, so
            // that it never becomes the project a save would write over it.
            r.kind = NetFileKind::MapFile;
            throw Damage{QStringLiteral("Це файл карти (позначка 5000), а не файл проекту мережі: проекту в ньому "
                                        "немає.")};
        } else {
            r.kind = NetFileKind::Legacy;
            ReadLegacy(c, r);
        }
        r.ok = true;
    } catch (const Damage& d) {
        r.ok = false;
        r.error = d.text;
    }
    return r;
}

QString FileNameRefusal(const QString& name)
{
    for (const QChar c : name)
        if (c.unicode() < 32 || c.unicode() == 127)
            return QStringLiteral("Назву файлу «%1» не можна записати у файл проекту: у ній є розрив рядка або інший "
                                  "керівний символ.").arg(name);
    return {};
}

namespace {

// The file names a project stores, in the order they are told.
QStringList ProjectFileNames(const QString& mapFile, const QStringList& pictures, const QString& clutterFile)
{
    QStringList names{mapFile};
    for (const QString& p : pictures)
        names << p.trimmed();
    names << clutterFile;
    for (int s = 1; s <= RadioSystems.Upper(); ++s)
        names << SystemAntenna.Get(s);
    return names;
}

bool CodePageHolds(const QString& text)
{
    return Cp1251ToString(StringToCp1251(text)) == text;
}

}  // namespace

QString ProjectFileNamesRefusal(const QString& mapFile, const QStringList& pictures, const QString& clutterFile)
{
    for (const QString& n : ProjectFileNames(mapFile, pictures, clutterFile))
        if (QString why = FileNameRefusal(n); !why.isEmpty())
            return why;
    return {};
}

QString StoredFileName(const QString& name)
{
    if (CodePageHolds(name))
        return name;
    const QString bare = FileNameOfPath(name);
    return CodePageHolds(bare) ? bare : QString();
}

QStringList ProjectFileNamesShortened(const QString& mapFile, const QStringList& pictures, const QString& clutterFile)
{
    QStringList out;
    for (const QString& n : ProjectFileNames(mapFile, pictures, clutterFile))
        if (StoredFileName(n) != n && !out.contains(n))
            out << n;
    return out;
}

bool WriteNetFileBytes(const QString& mapFile, const QStringList& pictures, const QString& clutterFile, QByteArray* out, QString* error)
{
    if (QString why = ProjectFileNamesRefusal(mapFile, pictures, clutterFile); !why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    const int nNets = Nets.Upper();
    const int nUnits = Units.Upper();
    const int nSystems = RadioSystems.Upper();
    Writer w;
    try {
        w.F32(kNetMark4000);
        w.I16(static_cast<int16_t>(nNets));
        w.I16(static_cast<int16_t>(nUnits));
        w.I16(static_cast<int16_t>(nSystems));
        for (int i = 1; i <= nUnits; ++i)
            WriteUnit(w, Units(i));
        for (int i = 1; i <= nSystems; ++i)
            WriteSystem(w, RadioSystems(i));
        for (uint8_t v : NetMember.raw())
            w.U8(v);
        for (int16_t v : NetMemberSystem.raw())
            w.I16(v);
        for (int i = 1; i <= nNets; ++i)
            WriteNet(w, Nets(i));
        WriteCoverage(w, CoverageSettings);
        w.Text(StoredFileName(mapFile));
        // An empty name would read back as the end of the list, so it is skipped.
        for (const QString& p : pictures) {
            const QString name = StoredFileName(p.trimmed());
            if (!name.isEmpty())
                w.Text(name);
        }
        w.I16(0);
        for (float v : NetMemberHeight.raw())
            w.F32(v);
        for (uint8_t v : UnitIcon.raw())
            w.U8(v);
        for (float v : SystemCableLoss.raw())
            w.F32(v);
        for (uint8_t v : NetLineStyle)
            w.U8(v);
        w.I32(PropParams.PropagationMode);
        for (double v : NetExtraLoss.raw())
            w.F64(v);
        w.I16(static_cast<int16_t>(nSystems));
        for (int i = 1; i <= nSystems; ++i)
            w.Text(StoredFileName(SystemAntenna(i)));
        for (int16_t v : NetMemberAzimuth.raw())
            w.I16(v);
        w.I16(static_cast<int16_t>(nUnits));
        for (int i = 1; i <= nUnits; ++i)
            w.Text(UnitNote(i));
        w.I16(static_cast<int16_t>(NetMemberTilt.UpperNet()));
        w.I16(static_cast<int16_t>(NetMemberTilt.UpperUnit()));
        for (int16_t v : NetMemberTilt.raw())
            w.I16(v);
        w.I16(kNetItemMarker);
        w.I16(RadioSysFileIndex);
        w.Text(StoredFileName(clutterFile));
    } catch (const TooLong& t) {
        if (error)
            *error = t.text;
        return false;
    }
    *out = w.bytes;
    return true;
}

namespace {

// A record's bytes as the file writer writes them, into a caller's buffer.
class RecordBytes {
public:
    explicit RecordBytes(char* out) : out_(out) {}
    template <class T> void F32(const T& v) { const float f = v; put(&f, sizeof f); }
    template <class T> void I16(const T& v) { const int16_t x = v; put(&x, sizeof x); }
    template <class T> void I32(const T& v) { const int32_t x = v; put(&x, sizeof x); }
    template <class T> void U8(const T& v) { const uint8_t x = v; put(&x, sizeof x); }
    void Fixed(const QString& v, int length)
    {
        for (int i = 0; i < length; ++i) {
            const char c = i < v.size() ? Cp1251Byte(v[i].unicode()) : ' ';
            put(&c, 1);
        }
    }
    int size() const { return size_; }

private:
    void put(const void* p, int n)
    {
        if (size_ + n > kNetFileRecordMax)
            return;   // never for the records of the file
        std::memcpy(out_ + size_, p, size_t(n));
        size_ += n;
    }
    char* out_;
    int size_ = 0;
};

}  // namespace

int NetFileRecordBytes(const UnitRecord& r, char* out) noexcept
{
    RecordBytes io(out);
    UnitFields(io, r);
    return io.size();
}

int NetFileRecordBytes(const NetRecord& r, char* out) noexcept
{
    RecordBytes io(out);
    NetFields(io, r);
    return io.size();
}

int NetFileRecordBytes(const SystemRecord& r, char* out) noexcept
{
    RecordBytes io(out);
    SystemFields(io, r);
    return io.size();
}

int NetFileRecordBytes(const CoverageSettingsRecord& r, char* out) noexcept
{
    RecordBytes io(out);
    CoverageFields(io, r);
    return io.size();
}
