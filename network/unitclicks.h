// What a click on a unit's label or icon on a picture does to the network model,
// without the window: picking the two ends of a link, selecting units with Shift,
// the texts of moving a unit and of its information label, and where that label
// goes. The picture window (picture/ui/picwindow_units.cpp) calls these.
#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdint>

// The number of the only unit whose UnitSelected value is non-zero after the
// last Shift+click on a label; 0 when none or several are.
inline int16_t LastShiftUnit = 0;
// Monotonic time (ms, MonotonicMs) at which a unit's information was last shown
// in a picture's information label; 0 when none waits to be hidden. The main
// window's timer hides the labels 20 s later.
inline qint64 InfoLabelShownAt = 0;
inline constexpr qint64 kInfoLabelMs = 20000;
// True once more than 20 s have passed since the stamp (and a stamp is set).
bool InfoLabelDue(qint64 nowMs);
// Hides the information label Label1 of every picture.
void HideUnitInfoLabels();

// A Ctrl+click on a unit's label: button 1 sets unit A, button 2 unit B; then the
// window's toggle decides: answers true when the link window is to open (the
// toggle was set and A and B are both above 0 and differ). The toggle flips.
bool PickLinkEnd(int unit, int button, bool& toggle);

// A Shift+click: selects the unit, or deselects it when it was selected, stores
// its name back trimmed, redraws it (DrawUnits(unit, 1)) and recomputes
// LastShiftUnit. Answers the status text ("<name> вибране" / "<name> не вибрано").
QString ToggleUnitSelection(int unit);
// LastShiftUnit from UnitSelected: the only selected unit, else 0.
int16_t OnlySelectedUnit();

// The unit's name without blanks around it, stored back left-aligned in its 20
// characters; answers the trimmed name.
QString StoreUnitNameTrimmed(int unit);

// "Рухатися" + " name " + "до курсора?" and " name " + " позиція заблокована".
QString MoveUnitQuestion(const QString& trimmedName);
QString UnitLockedMessage(const QString& trimmedName);

// The text of the information label: with APRS on, the station's last report
// (trimmed name, CR LF, the report) or the name, CR LF and "Ще не отримано";
// with APRS off the unit's note.
QString UnitInfoText(int unit);

// Left edge of the information label (pixels): 10 when the unit's label lies
// right of the picture's middle, else against the right edge 10 pixels in (0
// when the information label is wider than that).
double InfoLabelLeft(double unitLabelLeft, double scaleWidth, double infoLabelWidth);
