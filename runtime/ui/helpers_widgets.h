// Helpers that touch text boxes: the range check of a numeric box, filling and
// selecting a box, and opening the unit converter on a box.
#pragma once
#include "platform/hookslot.h"
#include <QPointer>
#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QWidget;

// Controls of a form, named as the form names them (tests and stored layouts find
// them by these names): a check box, a caption, a number box at most maxWidth wide.
QCheckBox* NewCheck(QWidget* parent, const QString& name, const QString& caption);
QLabel* NewLabel(QWidget* parent, const QString& name, const QString& caption);
QLineEdit* NewNumberBox(QWidget* parent, const QString& name, int maxWidth);
// Whether a check box is there and ticked.
bool Ticked(const QCheckBox* c);

// The number a text holds, a decimal comma read as a point; false (value 0) when it
// holds none: "nan" in any case or sign is none.
bool ReadNumber(const QString& text, double& value);

// Reads the box as a number (a text that is no number counts as 0), colours the
// text red when outside lower..upper (NaN too), black otherwise, and answers the
// number clamped into the range. The text is not changed. A box outside the range
// or holding no number is marked bad (BoxValueBad) until its next good reading.
double CheckRange(double lower, double upper, QLineEdit* box);
// Marks the box red and bad, or black and good (for boxes read by a check of their own).
void MarkBoxValue(QLineEdit* box, bool bad);
// Whether the box's last check found no number or one outside its bounds.
bool BoxValueBad(const QLineEdit* box);
// The caption the user knows the box by: its accessible name when set, otherwise
// the text of the label on its line to its left, its tool tip, its object name.
QString BoxFieldName(const QLineEdit* box);
// Before an action that uses the boxes of form: the first box marked bad (and not
// disabled itself) is brought into sight (its tab or stacked page, then reveal when
// given, for pages of the form's own making), gets the message "Невірне значення:
// <field>" (style 48) and the focus with its text selected; answers false then,
// true when every box holds a good value.
bool ConfirmBoxValues(QWidget* form, const std::function<void(QLineEdit*)>& reveal = {});
// Program-wide: a text box entered by Tab, Backtab, a shortcut or a mouse click
// selects its whole text (as SelectAllText leaves it), so that typing replaces it.
void InstallSelectAllOnFocus();
// Whether a control edits text of its own (a text box, a spin box, the box of an
// editable combo box): its Ctrl+A selects that text, and a window's own use of
// Ctrl+A leaves it alone.
bool EditsOwnText(const QObject* control);
// The number as CheckRange reads it from a text (locale-free, "," accepted as "."),
// and whether it lies in the range.
double CheckRangeValue(const QString& text);
// Sets the box's text to value trimmed, then selects all of it.
void SelectAllText(const QString& value, QLineEdit* box);

// The text box the unit converter serves.
extern QPointer<QLineEdit> ConverterTarget;
// Set by the unit converter when it exists: shows it modal on ConverterTarget.
inline Hook<void(QLineEdit*)> ShowUnitConverterHook{"ShowUnitConverterHook"};
// Remembers box as ConverterTarget and opens the converter when one is installed.
void ShowUnitConverter(QLineEdit* box);

// The main window, the owner of dialogs; the program binds it. Unset: none.
inline Hook<QWidget*()> MainWindowHook{"MainWindowHook"};
inline QWidget* MainWindowWidget() { return MainWindowHook ? MainWindowHook() : nullptr; }
// Lays the main window out again (its resize handler); the program binds it.
inline Hook<void()> MainRelayoutHook{"MainRelayoutHook"};
