// Lists that name units, nets or radio systems show the names as the project
// holds them now. A window fills such a list from a function that gives the
// texts of its entries; the list then takes them anew after every edit of the
// project that changed it (a rename in the unit or net window), for as long as
// the list lives, its choice kept. One rule for every window that lists them.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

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
