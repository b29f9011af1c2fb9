#include "runtime/ui/helpers_widgets.h"

#include "platform/helpers.h"

#include <QLineEdit>
#include <QPalette>
#include <cmath>

QPointer<QLineEdit> ConverterTarget;

double CheckRangeValue(const QString& text)
{
    QString t = text.trimmed();
    bool ok = false;
    double v = t.toDouble(&ok);
    if (!ok) {
        // Numbers typed with a decimal comma read as with a point.
        CommaToPoint(t);
        v = t.toDouble(&ok);
    }
    return ok ? v : 0.0;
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
