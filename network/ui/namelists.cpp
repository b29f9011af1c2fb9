/*
 * Fills list widgets with names and keeps them current through callbacks registered with
 * WatchProjectEdits. Plain lists only have their texts replaced from a function, while a marked
 * list holds one row per unit, keyed by the unit's identity, with its rule stored in a child
 * object of the widget. After an edit FollowUnits updates those rows in place or rebuilds them,
 * carrying marks over by identity. Reading the marks goes back from identity to unit number, so it
 * works even when a row's position and its unit's number differ.
 */
#include "network/ui/namelists.h"

#include "network/netdialogs.h"
#include "network/netmodel.h"
#include "network/projectedit.h"
#include "runtime/ui/uitext_widgets.h"

#include <QComboBox>
#include <QHash>
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

void FillNamesAsTheyAre(QWidget* list, const NamesNow& names)
{
    if (!list || !names)
        return;
    {
        // Held so that a window's handlers don't run against a half-filled list; the block ends
        // before the watch is set up.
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
    // The callback outlives this call: it owns a copy of names, so anything names refers to must
    // live as long as the watch. The QPointer turns null when the widget is destroyed, and a later
    // call then does nothing.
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
        // Without a netOfRow function each row counts as net 0 and keeps its text.
        const int n = netOfRow ? netOfRow(i) : 0;
        texts << (n >= 1 && n <= Nets.Upper() ? Nets(n).name.trimmed() : GetListItemU(list, i));
    }
    return texts;
}

namespace {

// The identity of the unit a row stands for, kept in the row.
constexpr int kUnitIdentityRole = Qt::UserRole + 0x55;

// A marked list's rule, kept with the list: filling it again replaces the rule,
// and the one watch of the list applies the rule it holds then.
class UnitMarkRule : public QObject {
public:
    // The list as parent deletes the rule with itself; the object name is what RuleOf searches
    // for.
    explicit UnitMarkRule(QListWidget* list) : QObject(list) { setObjectName(QStringLiteral("unitMarkRule")); }
    UnitMark kind = UnitMark::Tick;
    UnitRowText text;
    UnitMarkNow markNow;
    std::function<void()> followed;
};

UnitMarkRule* RuleOf(const QListWidget* list)
{
    for (QObject* child : list->children())
        if (child->objectName() == QLatin1String("unitMarkRule"))
            if (auto* rule = dynamic_cast<UnitMarkRule*>(child))
                return rule;
    return nullptr;
}

quint64 IdentityOfRow(const QListWidgetItem* item)
{
    // 0 means no identity: no item, or a row that never had one stored.
    return item ? item->data(kUnitIdentityRole).toULongLong() : 0;
}

bool Marked(const QListWidgetItem* item, UnitMark kind)
{
    return kind == UnitMark::Tick ? item->checkState() == Qt::Checked : item->isSelected();
}

void Mark(QListWidgetItem* item, UnitMark kind, bool on)
{
    if (Marked(item, kind) == on)
        return;
    if (kind == UnitMark::Tick)
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    else
        item->setSelected(on);
}

void FollowUnits(QListWidget* list, const UnitMarkRule& rule);

// The rows of list made to stand for the units now, as the rule says; then the
// window's rule over the marks as a whole.
void ShowMarkedUnits(QListWidget* list, const UnitMarkRule& rule)
{
    FollowUnits(list, rule);
    // FollowUnits has released its signal block by now, so changes made by followed do reach the
    // list's handlers.
    if (rule.followed)
        rule.followed();
}

void FollowUnits(QListWidget* list, const UnitMarkRule& rule)
{
    const int units = Units.Upper();
    const auto textOf = [&rule](int u) { return rule.text ? rule.text(u) : Units(u).name.trimmed(); };
    const QSignalBlocker block(list);
    // In place only if each row already stands for the unit of its number; the same count is not
    // enough, since one unit may have gone and another come.
    bool same = list->count() == units;
    for (int u = 1; same && u <= units; ++u)
        same = IdentityOfRow(list->item(u - 1)) == UnitIdentityOf(u);
    if (same) {
        for (int u = 1; u <= units; ++u) {
            QListWidgetItem* item = list->item(u - 1);
            const QString text = textOf(u);
            if (item->text() != text)
                item->setText(text);
            // Without markNow each row is unmarked, here and in the rebuild below.
            Mark(item, rule.kind, rule.markNow && rule.markNow(u, Marked(item, rule.kind)));
        }
        return;
    }
    // Rows added, gone or moved: the rows are made anew, each unit's mark and the
    // current row taken over by identity.
    QHash<quint64, bool> kept;
    for (int r = 0; r < list->count(); ++r)
        kept.insert(IdentityOfRow(list->item(r)), Marked(list->item(r), rule.kind));
    const quint64 current = IdentityOfRow(list->currentItem());
    const int scrolled = list->verticalScrollBar()->value();
    // Deletes the items, so marks, current row and scroll position had to be read before it.
    list->clear();
    int currentRow = -1;
    for (int u = 1; u <= units; ++u) {
        const quint64 id = UnitIdentityOf(u);
        auto* item = new QListWidgetItem(textOf(u), list);
        item->setData(kUnitIdentityRole, id);
        if (rule.kind == UnitMark::Tick) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // An item without a stored check state already reads as unchecked, so Mark(false)
            // would leave it alone and the row would show no check box.
            item->setCheckState(Qt::Unchecked);
        }
        const auto was = kept.constFind(id);
        Mark(item, rule.kind,
             rule.markNow && rule.markNow(u, was == kept.constEnd() ? std::nullopt : std::optional<bool>(*was)));
        if (current != 0 && id == current)
            currentRow = u - 1;
    }
    // Where selection is the mark, NoUpdate moves the current row without changing any mark.
    if (currentRow >= 0)
        list->setCurrentRow(currentRow, rule.kind == UnitMark::Tick ? QItemSelectionModel::ClearAndSelect
                                                                   : QItemSelectionModel::NoUpdate);
    list->verticalScrollBar()->setValue(scrolled);
}

}  // namespace

void FillMarkedUnits(QListWidget* list, UnitMark kind, const UnitRowText& text, const UnitMarkNow& markNow,
                     const std::function<void()>& followed)
{
    if (!list)
        return;
    UnitMarkRule* rule = RuleOf(list);
    const bool watched = rule != nullptr;
    if (!rule)
        rule = new UnitMarkRule(list);
    rule->kind = kind;
    rule->text = text;
    rule->markNow = markNow;
    rule->followed = followed;
    {
        // Emptied so that the rows are built anew and markNow gets no kept mark: those left by an
        // earlier rule may be of the other kind.
        const QSignalBlocker block(list);
        list->clear();
    }
    ShowMarkedUnits(list, *rule);
    if (watched)
        return;
    QPointer<QListWidget> shown(list);
    WatchProjectEdits(list, [shown] {
        if (!shown)
            return;
        if (UnitMarkRule* r = RuleOf(shown))
            ShowMarkedUnits(shown, *r);
    });
}

int UnitOfRow(const QListWidget* list, int row)
{
    const quint64 id = list && row >= 0 && row < list->count() ? IdentityOfRow(list->item(row)) : 0;
    if (id == 0)
        return 0;
    // Most often the row's own number.
    if (UnitIdentityOf(row + 1) == id)
        return row + 1;
    // Reached when units moved since the rows were made: row 3 first tries unit 4, and if a unit
    // before it has gone, finds its own as unit 3.
    for (int u = 1; u <= Units.Upper(); ++u)
        if (UnitIdentityOf(u) == id)
            return u;
    return 0;
}

std::vector<bool> MarkedUnits(const QListWidget* list)
{
    std::vector<bool> marked(size_t(std::max(0, Units.Upper())), false);
    const UnitMarkRule* rule = list ? RuleOf(list) : nullptr;
    const UnitMark kind = rule ? rule->kind : UnitMark::Tick;
    QHash<quint64, int> numbers;
    for (int u = 1; u <= Units.Upper(); ++u)
        numbers.insert(UnitIdentityOf(u), u);
    for (int r = 0; list && r < list->count(); ++r) {
        // A row whose unit is gone looks up as 0 and is skipped; the map spares a search through
        // the units for each row.
        const int u = numbers.value(IdentityOfRow(list->item(r)), 0);
        if (u >= 1 && Marked(list->item(r), kind))
            marked[size_t(u - 1)] = true;
    }
    return marked;
}
