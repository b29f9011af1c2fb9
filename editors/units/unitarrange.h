// Arranging the unit list: sort by name, move one unit down or up, with every
// per-unit table moved along and every stored unit number renumbered; and copying
// one unit's label style to others.
#pragma once

#include <QString>

#include <vector>

namespace unitarrange {

enum Mode { Sort = 1, Down = 2, Up = 3 };

// True when the stored name b, lower-cased, orders before a (code values, no
// locale collation).
bool NameLess(const QString& b, const QString& a);

// The result of one arrangement: order[p] = the old index of the unit now at p,
// newpos[old] = its new place (both 1-based; element 0 unused).
struct Permutation {
    std::vector<int> order;
    std::vector<int> newpos;
    bool Moved() const;
};

// Arranges the model (any other mode arranges nothing): exchanges records, icon
// bytes and notes; moves selection marks, antenna settings and the five (net,
// unit) tables through the permutation; renumbers unit pointers of the antenna
// azimuths, CurrentUnit, PlotUnits A and B, the combined-coverage mobile unit and
// the numbers UnitEditorHooks.ExtraUnitNumbers gives. When any unit moved, the
// link table is marked as not computed.
Permutation ArrangeUnitData(int mode);

// Copies the label colour, flags, background, style and icon byte of unit current
// to every other unit, or, when more than one list entry is selected (selected[k]
// for entry k = unit k + 1), to the selected ones only. Answers how many units
// were styled; nothing when current is not a unit.
int ApplyStyle(int current, const std::vector<bool>& selected);

}  // namespace unitarrange
