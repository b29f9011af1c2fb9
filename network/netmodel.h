// The network project in memory: units, nets, radio systems, the (net, unit)
// membership tables, the per-unit / per-net / per-system side arrays and the
// link result cache. Every subsystem reads and writes these tables directly.
//
// All arrays are one-based. The number of nets, units and systems is the upper
// bound of Nets, Units and RadioSystems; only InitNetData changes a size.
#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "network/settings_vars.h"   // RadioSysFileIndex
#include "engine/propparams.h"

// A one-based array with bounds 1..n. Indexing outside the bounds with () is a
// programming error (it throws std::out_of_range); callers holding indexes that
// came from a file or a user check them with InBounds first or use Get.
template <typename T>
class OneBasedArray {
public:
    void Redim(int n) { items_.assign(n < 0 ? 0 : static_cast<size_t>(n), T{}); }
    int Upper() const { return static_cast<int>(items_.size()); }
    bool InBounds(int i) const { return i >= 1 && i <= Upper(); }
    T& operator()(int i) { return items_.at(static_cast<size_t>(i - 1)); }
    const T& operator()(int i) const { return items_.at(static_cast<size_t>(i - 1)); }
    // The element, or fallback when i lies outside the bounds.
    T Get(int i, T fallback = T{}) const { return InBounds(i) ? items_[static_cast<size_t>(i - 1)] : fallback; }
    std::vector<T>& raw() { return items_; }
    const std::vector<T>& raw() const { return items_; }

private:
    std::vector<T> items_;
};

// A table indexed (net, unit), bounds (1..nNets, 1..nUnits), stored with the
// net index varying fastest: element (n, u) follows element (n - 1, u). The
// project file writes the elements in this storage order.
template <typename T>
class NetUnitTable {
public:
    void Redim(int nNets, int nUnits)
    {
        nNets_ = nNets < 0 ? 0 : nNets;
        nUnits_ = nUnits < 0 ? 0 : nUnits;
        cells_.assign(static_cast<size_t>(nNets_) * static_cast<size_t>(nUnits_), T{});
    }
    int UpperNet() const { return nNets_; }
    int UpperUnit() const { return nUnits_; }
    bool InBounds(int net, int unit) const { return net >= 1 && net <= nNets_ && unit >= 1 && unit <= nUnits_; }
    T& operator()(int net, int unit) { return cells_.at(Index(net, unit)); }
    const T& operator()(int net, int unit) const { return cells_.at(Index(net, unit)); }
    T Get(int net, int unit, T fallback = T{}) const { return InBounds(net, unit) ? cells_[Index(net, unit)] : fallback; }
    // Storage order: net fastest.
    std::vector<T>& raw() { return cells_; }
    const std::vector<T>& raw() const { return cells_; }

private:
    size_t Index(int net, int unit) const
    {
        return static_cast<size_t>(unit - 1) * static_cast<size_t>(nNets_) + static_cast<size_t>(net - 1);
    }
    int nNets_ = 0;
    int nUnits_ = 0;
    std::vector<T> cells_;
};

// One unit (radio station).
struct UnitRecord {
    float lon = 0;              // longitude, degrees, east positive
    float lat = 0;              // latitude, degrees, north positive
    float elevation = 0;        // ground elevation at the position, m
    int16_t flags = 0;          // bit 0 enabled; bits 1-2 high part of the icon number
    uint8_t style = 0;          // label style: bit 0 transparent, bits 1-3 placement, bit 7 no label
    uint8_t locked = 0;         // 0 free, 255 locked
    int32_t forecolor = 0;      // label text colour (RGB, red in the lowest byte)
    int32_t backcolor = 0;      // label background colour
    QString name;               // 20 characters, space padded
};

// One net.
struct NetRecord {
    float FreqMin = 0;          // MHz
    float FreqMax = 0;          // MHz
    int16_t Polarization = 0;   // 0 horizontal, 1 vertical
    float Permittivity = 0;     // relative ground permittivity
    float Conductivity = 0;     // S/m
    float Refractivity = 0;     // N-units
    int16_t Climate = 0;        // radio climate 1..7
    int16_t VariabilityMode = 0; // mod 100: statistics mode; div 100: extra-loss kind (1 urban, 2 forest)
    float PctTime = 0;
    float PctLocation = 0;
    float PctSituation = 0;
    int16_t MaxRelays = 0;      // 0..20
    int16_t Topology = 0;       // low byte topology; 256 or more: the net is shown
    QString name;               // 30 characters, space padded
};

// One radio system.
struct SystemRecord {
    float TxPower = 0;          // W
    float RxThreshold = 0;      // dBm
    float LineLoss = 0;         // dB
    float AntennaGain = 0;      // dBi
    float AntennaHeight = 0;    // m above ground
    QString name;               // 30 characters, space padded
};

// Fixed lengths of the record names.
inline constexpr int kUnitNameLength = 20;
inline constexpr int kNetNameLength = 30;
inline constexpr int kSystemNameLength = 30;

// The link result cache, indexed (net, unit, unit). For units a < b of net k,
// (k, b, a) holds the link margin + 50 clamped to 1..99 (0 = not computed) and
// (k, a, b) the relay quality. Filled by the network link computation; never
// saved. Starts (and is shrunk back) as 1 by 1 by 1.
class LinkCacheTable {
public:
    LinkCacheTable() { Redim(1, 1); }
    // Re-creates the table for the given bounds with every entry 0. False, with the
    // table left as it was, when memory cannot hold the new one (NetTablesMemoryFits).
    bool Redim(int nNets, int nUnits);
    int UpperNet() const { return nNets_; }
    int UpperUnit() const { return nUnits_; }
    bool InBounds(int net, int a, int b) const
    {
        return net >= 1 && net <= nNets_ && a >= 1 && a <= nUnits_ && b >= 1 && b <= nUnits_;
    }
    // The entry, 0 outside the bounds.
    uint8_t Get(int net, int a, int b) const { return InBounds(net, a, b) ? cells_[Index(net, a, b)] : 0; }
    // Stores an entry; ignored outside the bounds.
    void Set(int net, int a, int b, uint8_t value)
    {
        if (InBounds(net, a, b))
            cells_[Index(net, a, b)] = value;
    }

private:
    size_t Index(int net, int a, int b) const
    {
        return (static_cast<size_t>(b - 1) * static_cast<size_t>(nUnits_) + static_cast<size_t>(a - 1))
                   * static_cast<size_t>(nNets_)
               + static_cast<size_t>(net - 1);
    }
    int nNets_ = 0;
    int nUnits_ = 0;
    std::vector<uint8_t> cells_;
};

// Unit A, unit B and the net of the current link or plot (a net above 0 means a net is chosen).
struct PlotUnitsRecord {
    int16_t unitA = 0;
    int16_t unitB = 0;
    int16_t net = 0;
};

// ---- The tables -------------------------------------------------------------
extern OneBasedArray<UnitRecord> Units;
extern OneBasedArray<NetRecord> Nets;
extern OneBasedArray<SystemRecord> RadioSystems;

extern NetUnitTable<uint8_t> NetMember;        // bit 7 member; bits 0-6 role index
extern NetUnitTable<int16_t> NetMemberSystem;  // system number
extern NetUnitTable<float> NetMemberHeight;    // antenna height, m; 0 = the system's
extern NetUnitTable<int16_t> NetMemberAzimuth; // tenths of a degree; 10000 + k points at unit k
extern NetUnitTable<int16_t> NetMemberTilt;    // tenths of a degree; 10000 + k points at unit k

extern OneBasedArray<uint8_t> UnitIcon;         // low 8 bits of icon number - 1
extern OneBasedArray<QString> UnitNote;
extern OneBasedArray<int16_t> UnitSelected;     // memory only
extern OneBasedArray<QString> UnitAntennaFile;  // memory only (coverage studies)
extern OneBasedArray<float> UnitAntennaAzimuth; // memory only
extern OneBasedArray<float> UnitAntennaTilt;    // memory only
extern OneBasedArray<QString> SystemAntenna;    // pattern file; empty or "omni.ant" = isotropic
extern OneBasedArray<float> SystemCableLoss;    // dB per metre of antenna height change
extern OneBasedArray<double> NetExtraLoss;      // percent 0..100 of the urban / forest extra loss
// Memory only: which unit stands at a number. A unit keeps its identity through
// every change that keeps the unit (a rename, an edit, a rearrangement that moves
// it to another number, an enlargement); a unit made anew (new tables, a project
// read) has an identity no unit had before in this run. Lists that keep a mark per
// unit key their rows by it.
extern OneBasedArray<quint64> UnitIdentity;

extern LinkCacheTable LinkCache;

extern int16_t CurrentUnit;
extern int16_t CurrentNet;
extern PlotUnitsRecord PlotUnits;
// Entries 1..3 of the link line style are elements 0..2: bit 7 switches the red,
// yellow and green links on; bits 0-6 of entries 1 and 2 are the thresholds.
extern std::array<uint8_t, 3> NetLineStyle;
// RadioSysFileIndex (which radio systems library file, 0..99) is a start-up
// setting of the editors, saved with the project too.
extern bool NetModified;            // nets or pictures changed since last save / new

// The propagation parameter block handed to the engine (one program-wide
// instance; the variable hides the type name, which stays reachable as
// PropParamsBlock). Its PropagationMode field is project data, saved with the
// project and kept across computations; every other field belongs to the link
// computation of the moment.
using PropParamsBlock = struct PropParams;
extern PropParamsBlock PropParams;

// Every table InitNetData makes, and the current unit, held outside the model: a
// project set aside while a file is read into the model.
struct NetModelTables {
    OneBasedArray<UnitRecord> units;
    OneBasedArray<NetRecord> nets;
    OneBasedArray<SystemRecord> systems;
    NetUnitTable<uint8_t> member;
    NetUnitTable<int16_t> memberSystem;
    NetUnitTable<float> memberHeight;
    NetUnitTable<int16_t> memberAzimuth;
    NetUnitTable<int16_t> memberTilt;
    OneBasedArray<uint8_t> unitIcon;
    OneBasedArray<QString> unitNote;
    OneBasedArray<int16_t> unitSelected;
    OneBasedArray<QString> unitAntennaFile;
    OneBasedArray<float> unitAntennaAzimuth;
    OneBasedArray<float> unitAntennaTilt;
    OneBasedArray<QString> systemAntenna;
    OneBasedArray<float> systemCableLoss;
    OneBasedArray<double> netExtraLoss;
    OneBasedArray<quint64> unitIdentity;
    int16_t currentUnit = 1;
};

// ---- Operations -------------------------------------------------------------

// Moves the model's tables out; the model is left with no tables (every bound 0)
// until InitNetData or PutNetModelTables gives it some.
NetModelTables TakeNetModelTables();
// A copy of the model's tables; std::bad_alloc when memory cannot hold it.
NetModelTables CopyNetModelTables();
// Makes the tables the model's; the tables the model had are dropped.
void PutNetModelTables(NetModelTables&& tables);

// Re-creates every table but LinkCache for the given counts and fills the defaults.
// Counts below 1 are raised to 1 (callers pass counts of at least 1). False, with
// every table as it was, for counts that memory cannot hold (NetCountsFit): the
// tables are checked before anything is allocated and made whole before they
// replace the old ones.
bool InitNetData(int nNets, int nUnits, int nSystems);

// ---- Memory for the tables --------------------------------------------------

// The bytes the tables of a model of these counts take (the five (net, unit)
// tables, the records and side arrays, texts counted empty), roughly.
qint64 ModelTableBytes(int nNets, int nUnits, int nSystems);
// The bytes of the link cache for these bounds (nNets x nUnits x nUnits).
qint64 LinkCacheBytes(int nNets, int nUnits);
// Whether a block of tables of this size can still be had: no more than the
// system can give (its available memory and free swap, within the control
// group's limit where the process runs under one: platform/memoryfigures.h) and
// within the process's limits (MemoryFits). Always true for a small block.
bool NetTablesMemoryFits(qint64 bytes);
// Whether a project of these counts can be held and drawn: its tables and the
// link cache that drawing its nets makes.
bool NetCountsFit(int nNets, int nUnits, int nSystems);
// The words of the not-enough-memory message (NotEnoughMemoryText) for a project
// of these counts: "5000 мереж, 6000 станцій і 100 систем".
QString NetCountsMemoryWhat(int nNets, int nUnits, int nSystems);
// The most memory NetTablesMemoryFits lets tables take, in bytes (tests set it);
// 0: what the system has available.
extern qint64 NetTableMemoryLimit;

// The identity of the unit at this number now (UnitIdentity); for a number
// without one (tables made outside InitNetData) a value that only this number
// has and no made identity takes. 0 for a number outside the units.
quint64 UnitIdentityOf(int unit);

// Gives net its default propagation parameters; nothing for a net outside the bounds.
// MaxRelays, the name and NetExtraLoss are not touched.
void SetNetDefaults(int net);

// Icon number of a unit (0 = none); representable 0..1023.
int GetUnitIcon(int unit);
void SetUnitIcon(int unit, int icon);
// The icon number's encoding into a unit's flags word and its icon byte (the byte
// is left as it is for a number beyond the byte's range).
void EncodeIcon(int16_t& flags, uint8_t& iconByte, int icon);

// Default record names: the word followed by the number right-aligned in 5, 3
// or 4 characters (never cut), then space padded to the field length.
QString DefaultUnitName(int unit);
QString DefaultNetName(int net);
QString DefaultSystemName(int system);

// A text cut or space-padded to exactly length characters.
QString FixedText(const QString& text, int length);
// A name of a unit, net or system as the project holds it, from whatever source
// (a file, a datagram, the clipboard, a box): every control character (line
// breaks, tabs, NUL, ...) becomes a blank, then the text is cut or space-padded to
// length. A held name stays one field on one line in the project files, the CSV
// set and the logs, and so comes back whole from them.
QString HeldName(const QString& text, int length);

// Default label colour of a unit: white.
inline constexpr int32_t kWhiteRgb = 0xFFFFFF;
