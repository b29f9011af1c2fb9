#include "runtime/ui/helpers_widgets.h"

#include "platform/helpers.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <cmath>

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
    return ok;
}

double CheckRangeValue(const QString& text)
{
    double v = 0;
    return ReadNumber(text, v) ? v : 0.0;
}

double CheckRange(double lower, double upper, QLineEdit* box)
{
    const double v = box ? CheckRangeValue(box->text()) : 0.0;
    const bool outside = std::isnan(v) || !(v >= lower) || v > upper;
    if (box) {
        QPalette pal = box->palette();
        pal.setColor(QPalette::Text, outside ? QColor(255, 0, 0) : QColor(0, 0, 0));
        box->setPalette(pal);
    }
    return VMax(lower, VMin(upper, v));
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
