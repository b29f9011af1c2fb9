// Lists that name units, nets or radio systems show the names as the project
// holds them now. A window fills such a list from a function that gives the
// texts of its entries; the list then takes them anew after every edit of the
// project that changed it (a rename in the unit or net window), for as long as
// the list lives, its choice kept. One rule for every window that lists them.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QListWidget;
class QWidget;

// The texts of the list's entries, in its order, as the project holds them now.
using NamesNow = std::function<QStringList()>;

// Fills list (a QComboBox or a QListWidget, emptied first, signals held) with
// names() and keeps it showing them as they are (ListNamesAsTheyAre).
void FillNamesAsTheyAre(QWidget* list, const NamesNow& names);
// list, already filled in names()'s order, takes names() anew after every edit
// of the project that changed it.
void ListNamesAsTheyAre(QWidget* list, const NamesNow& names);

// Every unit, every net and every radio system in number order, trimmed.
QStringList UnitNamesNow();
QStringList NetNamesNow();
// The texts of a list whose rows stand for nets (the nets two units share):
// row i names net netOfRow(i) as it is now, trimmed; a row that stands for no net
// (0 or a number outside the nets: "no common net") keeps its text.
QStringList NetRowsNow(QWidget* list, const std::function<int(int row)>& netOfRow);
// The same for a window that keeps the net behind each row in a table.
template <class Number>
QStringList NetRowsNow(QWidget* list, const std::vector<Number>& netOfRow)
{
    return NetRowsNow(list, [&netOfRow](int row) {
        return row >= 0 && size_t(row) < netOfRow.size() ? int(netOfRow[size_t(row)]) : 0;
    });
}

// ---- Lists with a mark per unit ----
//
// A list box with one row per unit, in number order, each row marked or not: by
// its tick where the rows carry check boxes, else by its selection. Its rows
// follow the units as the project holds them after every edit, each row keyed
// by the identity of its unit (UnitIdentity):
//   a unit renamed        its row shows the new name, its mark kept;
//   a unit added          a new row, marked as the window's markNow says;
//   a unit gone           its row goes, and its mark with it;
//   a unit renumbered     its row moves to its new number with its mark.
// The current row stays on its unit (none when the unit is gone). Who reads the
// marks reads them by unit (MarkedUnits, UnitOfRow), never by row position, so
// no mark reaches another unit.
enum class UnitMark { Tick, Selection };
// A row's mark now: kept is the mark of the unit's row before the edit, none
// for a unit new to the list.
using UnitMarkNow = std::function<bool(int unit, std::optional<bool> kept)>;
// The text of a unit's row; empty: the unit's name trimmed.
using UnitRowText = std::function<QString(int unit)>;

// Fills list (emptied first, signals held) with a row per unit and keeps it so;
// followed, when given, runs after each time the rows were made to follow the
// units (the window's own rule over its marks as a whole). Filling the same list
// again replaces its rule; it is watched once.
void FillMarkedUnits(QListWidget* list, UnitMark kind, const UnitRowText& text, const UnitMarkNow& markNow,
                     const std::function<void()>& followed = {});
// Per unit number now (entry unit - 1, one per unit) whether its row is marked;
// a row whose unit is gone marks nothing.
std::vector<bool> MarkedUnits(const QListWidget* list);
// The number now of the unit the row stands for; 0 for no row or a unit gone.
int UnitOfRow(const QListWidget* list, int row);
