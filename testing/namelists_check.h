// A window's lists after a rename: every combo or list box entry of the window
// that showed the old name shows the new one after the rename, made as the unit
// and net windows make it (one edit of the project).
#pragma once

#include "network/projectedit.h"

#include <QComboBox>
#include <QListWidget>
#include <QStringList>
#include <QWidget>

#include <functional>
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

}  // namespace testsupport
