#include "network/projectedit.h"

#include "network/coveragesettings.h"
#include "network/netfile.h"
#include "network/netmodel.h"

#include <cstring>
#include <new>
#include <type_traits>

// What the project file holds of the model (the map file, the pictures and the
// clutter table are not the editors' business), by value. The texts are shared
// with the model until either changes, so a copy of them costs nothing.
struct ProjectSnapshot {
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
    OneBasedArray<float> systemCableLoss;
    OneBasedArray<QString> systemAntenna;
    OneBasedArray<double> netExtraLoss;
    CoverageSettingsRecord coverage;
    std::array<uint8_t, 3> lineStyle{};
    int32_t propagationMode = 0;
    int16_t radioSysFileIndex = 0;
};

namespace {

std::unique_ptr<ProjectSnapshot> TakeSnapshot()
{
    auto s = std::make_unique<ProjectSnapshot>();
    s->units = Units;
    s->nets = Nets;
    s->systems = RadioSystems;
    s->member = NetMember;
    s->memberSystem = NetMemberSystem;
    s->memberHeight = NetMemberHeight;
    s->memberAzimuth = NetMemberAzimuth;
    s->memberTilt = NetMemberTilt;
    s->unitIcon = UnitIcon;
    s->unitNote = UnitNote;
    s->systemCableLoss = SystemCableLoss;
    s->systemAntenna = SystemAntenna;
    s->netExtraLoss = NetExtraLoss;
    s->coverage = CoverageSettings;
    s->lineStyle = NetLineStyle;
    s->propagationMode = PropParams.PropagationMode;
    s->radioSysFileIndex = RadioSysFileIndex;
    return s;
}

// Numbers compared as the file holds them: bit for bit.
template <class T>
bool SameValues(const std::vector<T>& a, const std::vector<T>& b) noexcept
{
    static_assert(std::is_trivially_copyable_v<T>);
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

template <class T>
bool SameTable(const NetUnitTable<T>& a, const NetUnitTable<T>& b) noexcept
{
    return a.UpperNet() == b.UpperNet() && a.UpperUnit() == b.UpperUnit() && SameValues(a.raw(), b.raw());
}

template <class Record>
bool SameRecords(const OneBasedArray<Record>& a, const OneBasedArray<Record>& b) noexcept
{
    if (a.Upper() != b.Upper())
        return false;
    for (size_t i = 0; i < a.raw().size(); ++i)
        if (!SameInNetFile(a.raw()[i], b.raw()[i]))
            return false;
    return true;
}

bool SameTexts(const OneBasedArray<QString>& a, const OneBasedArray<QString>& b) noexcept
{
    if (a.Upper() != b.Upper())
        return false;
    for (size_t i = 0; i < a.raw().size(); ++i)
        if (!SameTextInNetFile(a.raw()[i], b.raw()[i]))
            return false;
    return true;
}

// Whether the model would be saved as the snapshot would. Allocates nothing.
bool ModelSameAs(const ProjectSnapshot& s) noexcept
{
    return SameRecords(s.units, Units) && SameRecords(s.nets, Nets) && SameRecords(s.systems, RadioSystems) &&
           SameTable(s.member, NetMember) && SameTable(s.memberSystem, NetMemberSystem) &&
           SameTable(s.memberHeight, NetMemberHeight) && SameTable(s.memberAzimuth, NetMemberAzimuth) &&
           SameTable(s.memberTilt, NetMemberTilt) && SameValues(s.unitIcon.raw(), UnitIcon.raw()) &&
           SameTexts(s.unitNote, UnitNote) && SameValues(s.systemCableLoss.raw(), SystemCableLoss.raw()) &&
           SameTexts(s.systemAntenna, SystemAntenna) && SameValues(s.netExtraLoss.raw(), NetExtraLoss.raw()) &&
           SameInNetFile(s.coverage, CoverageSettings) && s.lineStyle == NetLineStyle &&
           s.propagationMode == PropParams.PropagationMode && s.radioSysFileIndex == RadioSysFileIndex;
}

std::unique_ptr<ProjectSnapshot> TryTakeSnapshot() noexcept
{
    try {
        return TakeSnapshot();
    } catch (...) {
        return nullptr;   // the end of the span then marks the edit: the safe side
    }
}

}  // namespace

ProjectEdit::ProjectEdit() noexcept : before_(TryTakeSnapshot()) {}

ProjectEdit::~ProjectEdit()
{
    if (!before_ || !ModelSameAs(*before_))
        NetModified = true;
}

void ProjectEdit::Commit() noexcept
{
    if (!before_ || !ModelSameAs(*before_))
        NetModified = true;
    before_.reset();
    before_ = TryTakeSnapshot();
}
