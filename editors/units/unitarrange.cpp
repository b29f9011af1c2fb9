/*
 * Renumbers the units of the model and copies label styles between them. ArrangeUnitData exchanges
 * records, icon bytes and notes in place and logs each exchange in the permutation's order; the
 * inverse, newpos, is built once the exchanges are done. The remaining tables are then moved by
 * order, and stored unit numbers are translated by newpos. It all works on the global tables, and
 * no window is refreshed from here.
 */
#include "editors/units/unitarrange.h"

#include "coverage/plots/coveragestate.h"
#include "editors/units/unithooks.h"
#include "network/netmodel.h"

#include <utility>

namespace unitarrange {

// Strict comparison: names that differ in case alone, such as "Abc" and "ABC", are not less either
// way, so the sort does not exchange them for their names.
bool NameLess(const QString& b, const QString& a)
{
    return QString::compare(b.toLower(), a.toLower(), Qt::CaseSensitive) < 0;
}

bool Permutation::Moved() const
{
    for (size_t p = 1; p < order.size(); ++p)
        if (order[p] != int(p))
            return true;
    return false;
}

namespace {

// Both numbers must be valid units. The swap in order keeps order[p] equal to the old number of
// the unit now at p; what is swapped here must not go through Permute as well.
void Exchange(int a, int b, std::vector<int>& order)
{
    std::swap(Units(a), Units(b));
    if (UnitIcon.InBounds(a) && UnitIcon.InBounds(b))
        std::swap(UnitIcon(a), UnitIcon(b));
    if (UnitNote.InBounds(a) && UnitNote.InBounds(b))
        std::swap(UnitNote(a), UnitNote(b));
    std::swap(order[size_t(a)], order[size_t(b)]);
}

// Entry p of a per-unit array takes the old entry at order[p].
template <typename T>
void Permute(OneBasedArray<T>& arr, const std::vector<int>& order)
{
    // The copy is needed because an entry may be overwritten before it is read: with order[1] = 3
    // and order[2] = 1, place 2 needs the old entry 1 after place 1 has been filled.
    const OneBasedArray<T> old = arr;
    for (int p = 1; p < int(order.size()); ++p)
        if (arr.InBounds(p) && old.InBounds(order[size_t(p)]))
            arr(p) = old(order[size_t(p)]);
}

template <typename T>
void PermuteTable(NetUnitTable<T>& t, const std::vector<int>& order)
{
    const NetUnitTable<T> old = t;
    for (int n = 1; n <= t.UpperNet(); ++n)
        for (int p = 1; p < int(order.size()); ++p)
            if (t.InBounds(n, p) && old.InBounds(n, order[size_t(p)]))
                t(n, p) = old(n, order[size_t(p)]);
}

// Zero, negative numbers and numbers past the last unit name no unit and stay as they are.
void Renumber(int16_t& value, const std::vector<int>& newpos)
{
    if (value >= 1 && value < int(newpos.size()))
        value = int16_t(newpos[size_t(value)]);
}

}  // namespace

Permutation ArrangeUnitData(int mode)
{
    const int first = 1;
    const int last = Units.Upper();
    Permutation perm;
    perm.order.assign(size_t(last + 1), 0);
    perm.newpos.assign(size_t(last + 1), 0);
    for (int p = first; p <= last; ++p)
        perm.order[size_t(p)] = p;

    if (mode == Sort) {
        for (int i = first; i <= last - 1; ++i)
            for (int j = i + 1; j <= last; ++j) {
                const QString& ni = Units(i).name;
                const QString& nj = Units(j).name;
                // A blank name at i is exchanged with whatever stands at j, so blank units sink to
                // the end. Names "", "B", "A" become "B", "", "A", then "A", "", "B", then "A",
                // "B", "", leaving order 3, 2, 1. Two blank units are exchanged too, so Moved can
                // be true though the names look unchanged.
                if (ni.trimmed().isEmpty() || (NameLess(nj, ni) && !nj.trimmed().isEmpty()))
                    Exchange(i, j, perm.order);
            }
    } else if (mode == Down) {
        // The last unit cannot go down, nor the first one up. CurrentUnit keeps its old number
        // until Renumber below, which makes it follow the moved unit: 3 moved down becomes 4.
        if (CurrentUnit >= first && CurrentUnit <= last - 1)
            Exchange(CurrentUnit, CurrentUnit + 1, perm.order);
    } else if (mode == Up) {
        if (CurrentUnit >= first + 1 && CurrentUnit <= last)
            Exchange(CurrentUnit, CurrentUnit - 1, perm.order);
    }

    // Inverts order: order[1] = 3 gives newpos[3] = 1.
    for (int p = first; p <= last; ++p)
        perm.newpos[size_t(perm.order[size_t(p)])] = p;

    Permute(UnitSelected, perm.order);
    Permute(UnitIdentity, perm.order);
    Permute(UnitAntennaFile, perm.order);
    Permute(UnitAntennaAzimuth, perm.order);
    Permute(UnitAntennaTilt, perm.order);

    PermuteTable(NetMember, perm.order);
    PermuteTable(NetMemberSystem, perm.order);
    PermuteTable(NetMemberHeight, perm.order);
    PermuteTable(NetMemberTilt, perm.order);
    PermuteTable(NetMemberAzimuth, perm.order);
    // Antennas that point at a unit follow that unit to its new number.
    for (int16_t& v : NetMemberAzimuth.raw())
        if (v >= 10000) {
            // A value from 10000 up holds 10000 plus a unit number: 10003 becomes 10001 when unit
            // 3 moves to place 1. Targets that are not units are left alone.
            const int target = v - 10000;
            if (Units.InBounds(target))
                v = int16_t(10000 + perm.newpos[size_t(target)]);
        }

    Renumber(CombMobile, perm.newpos);
    Renumber(CurrentUnit, perm.newpos);
    Renumber(PlotUnits.unitA, perm.newpos);
    Renumber(PlotUnits.unitB, perm.newpos);
    // The hook must not give a number renumbered above, nor the same one twice, as a second pass
    // would translate the new number as if it were an old one.
    if (UnitEditorHooks.ExtraUnitNumbers)
        for (int16_t* v : UnitEditorHooks.ExtraUnitNumbers())
            if (v)
                Renumber(*v, perm.newpos);

    // The link table is indexed by unit: a moved unit would read another pair's link.
    if (perm.Moved())
        LinkCache.Redim(LinkCache.UpperNet(), LinkCache.UpperUnit());
    return perm;
}

int ApplyStyle(int current, const std::vector<bool>& selected)
{
    if (!Units.InBounds(current))
        return 0;
    int selectedCount = 0;
    for (bool s : selected)
        selectedCount += s ? 1 : 0;
    const UnitRecord from = Units(current);
    const uint8_t icon = UnitIcon.Get(current, 0);
    int styled = 0;
    for (int i = 1; i <= Units.Upper(); ++i) {
        if (i == current)
            continue;
        // One selected entry counts like none: all other units are styled. With units 2 and 5
        // selected and 2 current, only 5 is styled and the answer is 1. Entries past the end of
        // selected count as not selected.
        if (selectedCount > 1 && !(size_t(i - 1) < selected.size() && selected[size_t(i - 1)]))
            continue;
        UnitRecord& u = Units(i);
        u.forecolor = from.forecolor;
        u.flags = from.flags;
        u.backcolor = from.backcolor;
        u.style = from.style;
        if (UnitIcon.InBounds(i))
            UnitIcon(i) = icon;
        ++styled;
    }
    return styled;
}

}  // namespace unitarrange
