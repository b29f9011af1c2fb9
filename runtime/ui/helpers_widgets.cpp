#include "runtime/ui/helpers_widgets.h"

#include "platform/helpers.h"
#include "runtime/uitext/uitext.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <cmath>
#include <limits>

QPointer<QLineEdit> ConverterTarget;

QCheckBox* NewCheck(QWidget* parent, const QString& name, const QString& caption)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    return c;
}

QLabel* NewLabel(QWidget* parent, const QString& name, const QString& caption)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    return l;
}

QLineEdit* NewNumberBox(QWidget* parent, const QString& name, int maxWidth)
{
    auto* t = new QLineEdit(parent);
    t->setObjectName(name);
    t->setMaximumWidth(maxWidth);
    return t;
}

bool Ticked(const QCheckBox* c) { return c && c->isChecked(); }

bool ReadNumber(const QString& text, double& value)
{
    QString t = text.trimmed();
    bool ok = false;
    value = t.toDouble(&ok);
    if (!ok) {
        // Numbers typed with a decimal comma read as with a point.
        CommaToPoint(t);
        value = t.toDouble(&ok);
    }
    // The conversion takes "nan" (any case, any sign) as a number; it is none,
    // and would pass every clamp. An infinity is a number past every bound.
    if (ok && std::isnan(value))
        ok = false;
    if (!ok)
        value = 0;
    return ok;
}

double CheckRangeValue(const QString& text)
{
    double v = 0;
    return ReadNumber(text, v) ? v : 0.0;
}

namespace {
constexpr char kBadValueProperty[] = "ovxBadValue";
}  // namespace

void MarkBoxValue(QLineEdit* box, bool bad)
{
    if (!box)
        return;
    QPalette pal = box->palette();
    pal.setColor(QPalette::Text, bad ? QColor(255, 0, 0) : QColor(0, 0, 0));
    box->setPalette(pal);
    box->setProperty(kBadValueProperty, bad);
}

bool BoxValueBad(const QLineEdit* box) { return box && box->property(kBadValueProperty).toBool(); }

double CheckRange(double lower, double upper, QLineEdit* box)
{
    double v = 0;
    const bool number = box && ReadNumber(box->text(), v);
    if (!number)
        v = 0;
    const bool outside = std::isnan(v) || !(v >= lower) || v > upper;
    // Red outside the bounds; a text that is no number reads as 0 (red only when 0
    // is outside them) but is marked bad all the same, so that no action takes it.
    MarkBoxValue(box, outside);
    if (box && !number)
        box->setProperty("ovxBadValue", true);
    return VMax(lower, VMin(upper, v));
}

QString BoxFieldName(const QLineEdit* box)
{
    if (!box)
        return {};
    if (!box->accessibleName().isEmpty())
        return box->accessibleName();
    // The nearest label on the box's line, left of it.
    const QRect g = box->geometry();
    const QLabel* best = nullptr;
    int bestGap = std::numeric_limits<int>::max();
    if (const QWidget* parent = box->parentWidget()) {
        for (const QLabel* l : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            const QRect lg = l->geometry();
            if (l->text().trimmed().isEmpty() || lg.right() > g.left() || lg.bottom() < g.top() || lg.top() > g.bottom())
                continue;
            const int gap = g.left() - lg.right();
            if (gap < bestGap)
                bestGap = gap, best = l;
        }
    }
    if (best)
        return best->text().trimmed();
    if (!box->toolTip().isEmpty())
        return box->toolTip();
    return box->objectName();
}

bool ConfirmBoxValues(QWidget* form, const std::function<void(QLineEdit*)>& reveal)
{
    if (!form)
        return true;
    for (QLineEdit* box : form->findChildren<QLineEdit*>()) {
        if (!BoxValueBad(box) || box->testAttribute(Qt::WA_ForceDisabled))
            continue;
        // A box on a page out of sight: bring its page forward first.
        for (QWidget* w = box; w && w != form; w = w->parentWidget()) {
            if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget()))
                stack->setCurrentWidget(w);
            if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget()))
                tabs->setCurrentWidget(w);
        }
        if (reveal)
            reveal(box);
        MsgBoxU(QStringLiteral("Невірне значення: ") + BoxFieldName(box), 48);
        box->setFocus(Qt::OtherFocusReason);
        box->selectAll();
        return false;
    }
    return true;
}

bool EditsOwnText(const QObject* control)
{
    if (qobject_cast<const QLineEdit*>(control) || qobject_cast<const QAbstractSpinBox*>(control) ||
        qobject_cast<const QTextEdit*>(control) || qobject_cast<const QPlainTextEdit*>(control))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(control);
    return combo && combo->isEditable();
}

namespace {

// Selects a text box's text when the user enters it. A mouse press places the
// cursor after the focus arrives, so that selection waits for the event queue.
class SelectAllOnFocus : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::FocusIn)
            return false;
        auto* box = qobject_cast<QLineEdit*>(watched);
        if (!box || box->isReadOnly())
            return false;
        switch (static_cast<QFocusEvent*>(e)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            box->selectAll();
            break;
        case Qt::MouseFocusReason: {
            QPointer<QLineEdit> guard(box);
            QTimer::singleShot(0, box, [guard] {
                if (guard)
                    guard->selectAll();
            });
            break;
        }
        default:
            break;
        }
        return false;
    }
};

QPointer<SelectAllOnFocus> FocusSelection;

}  // namespace

void InstallSelectAllOnFocus()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || FocusSelection)
        return;
    FocusSelection = new SelectAllOnFocus(app);
    app->installEventFilter(FocusSelection);
}

void SelectAllText(const QString& value, QLineEdit* box)
{
    if (!box)
        return;
    const QString t = value.trimmed();
    box->setText(t);
    box->setSelection(0, int(t.size()));
}

void ShowUnitConverter(QLineEdit* box)
{
    ConverterTarget = box;
    if (ShowUnitConverterHook)
        ShowUnitConverterHook(box);
}
