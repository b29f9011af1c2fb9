// A window's lists after a rename: every combo or list box entry of the window
// that showed the old name shows the new one after the rename, made as the unit
// and net windows make it (one edit of the project). A list with a mark per unit
// (ticks or a choice of several rows) after a unit was added, deleted, renamed or
// renumbered: a row per unit, each unit's mark where the window's rule puts it.
#pragma once

#include "network/netdialogs.h"
#include "network/netmodel.h"
#include "network/projectedit.h"

#include <QComboBox>
#include <QListWidget>
#include <QStringList>
#include <QWidget>

#include <QHash>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace testsupport {

struct RenameSeen {
    int entries = 0;     // entries that showed the old name
    QStringList stale;   // "list #entry: text" of those that do not show the new one
};

inline RenameSeen RenameAndLook(QWidget* window, const QString& before, const QString& after,
                                const std::function<void()>& rename)
{
    struct Entry {
        QWidget* list;
        int index;
    };
    const auto textOf = [](QWidget* list, int i) {
        if (auto* c = qobject_cast<QComboBox*>(list))
            return i < c->count() ? c->itemText(i) : QString();
        auto* l = qobject_cast<QListWidget*>(list);
        return l && i < l->count() ? l->item(i)->text() : QString();
    };
    const auto countOf = [](QWidget* list) {
        if (auto* c = qobject_cast<QComboBox*>(list))
            return c->count();
        auto* l = qobject_cast<QListWidget*>(list);
        return l ? l->count() : 0;
    };
    std::vector<Entry> shown;
    QList<QWidget*> lists;
    for (QComboBox* c : window->findChildren<QComboBox*>())
        lists << c;
    for (QListWidget* l : window->findChildren<QListWidget*>())
        lists << l;
    for (QWidget* list : lists)
        for (int i = 0; i < countOf(list); ++i)
            if (textOf(list, i).trimmed() == before)
                shown.push_back({list, i});
    {
        const ProjectEdit edit;
        rename();
    }
    RenameSeen seen;
    seen.entries = int(shown.size());
    for (const Entry& e : shown)
        if (textOf(e.list, e.index).trimmed() != after)
            seen.stale << e.list->objectName() + QStringLiteral(" #") + QString::number(e.index) + QStringLiteral(": ")
                              + textOf(e.list, e.index);
    return seen;
}

// ---- lists with a mark per unit ----

// A row's mark: its tick where the row shows a check box, else its selection.
inline bool RowMarked(const QListWidgetItem* item)
{
    return item->data(Qt::CheckStateRole).isValid() ? item->checkState() == Qt::Checked : item->isSelected();
}

// A change of the units, made in one edit of the project; a rename says which
// unit it renames.
struct UnitsChange {
    const char* what;
    std::function<void()> change;
    int renamed = 0;
};

// Unit `renamed` takes newName; a unit is added at the end, as the network
// manager enlarges a project; unit `gone` is deleted (every per-unit array loses
// it, the units after it move up one number); units a and b exchange numbers, as
// a rearrangement moves them.
inline std::vector<UnitsChange> UnitsChanges(int renamed, const QString& newName, int gone, int a, int b)
{
    return {
        {"rename", [=] { Units(renamed).name = FixedText(newName, kUnitNameLength); }, renamed},
        {"add", [] { ManagerEnlarge(Nets.Upper(), Units.Upper() + 1, RadioSystems.Upper(), {}); }},
        {"delete",
         [=] {
             const auto drop = [gone](auto& array) {
                 if (array.InBounds(gone))
                     array.raw().erase(array.raw().begin() + (gone - 1));
             };
             drop(Units);
             drop(UnitIdentity);
             drop(UnitSelected);
             drop(UnitIcon);
             drop(UnitNote);
             drop(UnitAntennaFile);
             drop(UnitAntennaAzimuth);
             drop(UnitAntennaTilt);
         }},
        {"renumber",
         [=] {
             std::swap(Units(a), Units(b));
             std::swap(UnitIdentity(a), UnitIdentity(b));
             std::swap(UnitSelected(a), UnitSelected(b));
         }},
    };
}

// The list after change: one row per unit in number order, showing its name, and
// the mark of unit u as expected(u, the mark of its row before the change; none
// for a unit new to the list). The units are told apart by their names (each
// its own), so the look does not rest on how the program tells them apart.
struct MarksSeen {
    QStringList wrong;          // what is wrong, one line each
    std::vector<bool> marked;   // the expected mark of unit u at u - 1
};
inline MarksSeen ChangeAndLookAtMarks(QListWidget* list, const UnitsChange& c,
                                      const std::function<bool(int unit, std::optional<bool> before)>& expected)
{
    QHash<QString, bool> before;
    for (int r = 0; r < list->count() && r < Units.Upper(); ++r)
        before.insert(Units(r + 1).name.trimmed(), RowMarked(list->item(r)));
    const QString renamedFrom = Units.InBounds(c.renamed) ? Units(c.renamed).name.trimmed() : QString();
    {
        const ProjectEdit edit;
        c.change();
    }
    const auto nameBefore = [&c, &renamedFrom](int u) {
        return u == c.renamed ? renamedFrom : Units(u).name.trimmed();
    };
    MarksSeen seen;
    QStringList& wrong = seen.wrong;
    for (int u = 1; u <= Units.Upper(); ++u) {
        const auto was = before.constFind(nameBefore(u));
        seen.marked.push_back(expected(u, was == before.constEnd() ? std::nullopt : std::optional<bool>(*was)));
    }
    if (list->count() != Units.Upper())
        wrong << QStringLiteral("%1 rows for %2 units").arg(list->count()).arg(Units.Upper());
    for (int u = 1; u <= Units.Upper() && u <= list->count(); ++u) {
        const QListWidgetItem* row = list->item(u - 1);
        if (row->text().trimmed() != Units(u).name.trimmed())
            wrong << QStringLiteral("row %1 shows \"%2\" for \"%3\"").arg(u).arg(row->text(), Units(u).name.trimmed());
        const bool want = seen.marked[size_t(u - 1)];
        if (RowMarked(row) != want)
            wrong << QStringLiteral("row %1 (%2) %3").arg(u).arg(Units(u).name.trimmed(),
                                                               want ? QStringLiteral("unmarked") : QStringLiteral("marked"));
    }
    return seen;
}

}  // namespace testsupport
