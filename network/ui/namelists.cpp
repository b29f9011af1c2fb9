#include "network/ui/namelists.h"

#include "network/netdialogs.h"
#include "network/netmodel.h"
#include "network/projectedit.h"
#include "runtime/ui/uitext_widgets.h"

#include <QComboBox>
#include <QListWidget>
#include <QPointer>
#include <QSignalBlocker>

void FillNamesAsTheyAre(QWidget* list, const NamesNow& names)
{
    if (!list || !names)
        return;
    {
        const QSignalBlocker block(list);
        if (auto* c = qobject_cast<QComboBox*>(list))
            c->clear();
        else if (auto* l = qobject_cast<QListWidget*>(list))
            l->clear();
        for (const QString& name : names())
            AddItemU(list, name);
    }
    ListNamesAsTheyAre(list, names);
}

void ListNamesAsTheyAre(QWidget* list, const NamesNow& names)
{
    if (!list || !names)
        return;
    QPointer<QWidget> shown(list);
    WatchProjectEdits(list, [shown, names] {
        if (shown)
            ShowListTexts(shown, names());
    });
}

QStringList UnitNamesNow()
{
    return ManagerMainList(kManagerUnits);
}

QStringList NetNamesNow()
{
    return ManagerMainList(kManagerNets);
}

QStringList NetRowsNow(QWidget* list, const std::function<int(int row)>& netOfRow)
{
    QStringList texts;
    int rows = 0;
    if (auto* c = qobject_cast<QComboBox*>(list))
        rows = c->count();
    else if (auto* l = qobject_cast<QListWidget*>(list))
        rows = l->count();
    for (int i = 0; i < rows; ++i) {
        const int n = netOfRow ? netOfRow(i) : 0;
        texts << (n >= 1 && n <= Nets.Upper() ? Nets(n).name.trimmed() : GetListItemU(list, i));
    }
    return texts;
}
