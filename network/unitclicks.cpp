/*
 * Keeps the state behind picking units with the mouse and builds the texts and label positions
 * that go with it. The selection flags, the link ends and the last selected unit are globals
 * shared with other code, while texts and positions are returned for the caller to show. Toggling
 * a unit changes its flag first, then redraws it and derives LastShiftUnit from the new flags.
 */
#include "network/unitclicks.h"

#include "network/netdraw.h"
#include "network/netmodel.h"
#include "network/settings_vars.h"
#include "picture/picdoc.h"

#include <algorithm>

bool InfoLabelDue(qint64 nowMs)
{
    // A start time of 0 means no label is waiting, so nothing falls due.
    return InfoLabelShownAt > 0 && nowMs - InfoLabelShownAt > kInfoLabelMs;
}

bool PickLinkEnd(int unit, int button, bool& toggle)
{
    if (button == 1)
        PlotUnits.unitA = int16_t(unit);
    else if (button == 2)
        PlotUnits.unitB = int16_t(unit);
    // Tested before the flip, so a pair opens on every second call: with toggle false, button 1 on
    // unit 3 returns false, then button 2 on unit 7 returns true.
    const bool open = toggle && PlotUnits.unitA > 0 && PlotUnits.unitB > 0 && PlotUnits.unitA != PlotUnits.unitB;
    toggle = !toggle;
    return open;
}

QString StoreUnitNameTrimmed(int unit)
{
    if (!Units.InBounds(unit))
        return QString();
    const QString trimmed = Units(unit).name.trimmed();
    // Pads or cuts back to kUnitNameLength, keeping the stored name at its fixed width.
    Units(unit).name = trimmed.leftJustified(kUnitNameLength, QLatin1Char(' '), true);
    return trimmed;
}

int16_t OnlySelectedUnit()
{
    int16_t found = 0;
    for (int i = 1; i <= UnitSelected.Upper(); ++i) {
        if (UnitSelected(i) == 0)
            continue;
        // A second selected unit makes the answer ambiguous, so 0 stands for both none and
        // several.
        if (found > 0)
            return 0;
        found = int16_t(i);
    }
    return found;
}

QString ToggleUnitSelection(int unit)
{
    if (!UnitSelected.InBounds(unit))
        return QString();
    QString status;
    if (UnitSelected(unit) & 1) {
        // Clears bit 0 and keeps bits 1 to 7: 3 becomes 2, which OnlySelectedUnit still counts.
        UnitSelected(unit) = int16_t(UnitSelected(unit) & 254);
        status = StoreUnitNameTrimmed(unit) + QStringLiteral(" не вибрано");
    } else {
        UnitSelected(unit) = int16_t(UnitSelected(unit) | 1);
        status = StoreUnitNameTrimmed(unit) + QStringLiteral(" вибране");
    }
    DrawUnits(unit, 1);
    LastShiftUnit = OnlySelectedUnit();
    return status;
}

QString MoveUnitQuestion(const QString& trimmedName)
{
    return QStringLiteral("Рухатися") + QStringLiteral(" ") + trimmedName + QStringLiteral(" ") +
           QStringLiteral("до курсора?");
}

QString UnitLockedMessage(const QString& trimmedName)
{
    return QStringLiteral(" ") + trimmedName + QStringLiteral(" ") + QStringLiteral(" позиція заблокована");
}

QString UnitInfoText(int unit)
{
    if (!Units.InBounds(unit))
        return QString();
    const QString name = Units(unit).name;
    if (AprsSettings.AprsMode & 1) {
        const QString key = name.trimmed().toLower();
        for (qsizetype k = 0; k < AprsStationCalls.size(); ++k) {
            if (AprsStationCalls.at(k).trimmed().toLower() != key)
                continue;
            // A call sign without its report counts as nothing heard yet.
            if (k < AprsStationText.size())
                return name.trimmed() + QStringLiteral("\r\n") + AprsStationText.at(k);
            break;
        }
        return name + QStringLiteral("\r\n") + QStringLiteral("Ще не отримано");
    }
    return UnitNote.Get(unit);
}

double InfoLabelLeft(double unitLabelLeft, double scaleWidth, double infoLabelWidth)
{
    // Puts the label on the side away from the unit: at width 1000 with a 200 wide label, a unit
    // at 600 gives 10, one at 400 gives 790.
    if (scaleWidth / 2 < unitLabelLeft)
        return 10;
    return std::max(0.0, scaleWidth - infoLabelWidth - 10);
}

void HideUnitInfoLabels()
{
    for (PicDoc* d : PictureWindows()) {
        d->Label1.Visible = false;
        d->RefreshView();
    }
}
