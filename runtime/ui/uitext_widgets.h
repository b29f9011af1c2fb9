// The UI text helpers that work on windows and controls: translating a window once,
// captions of controls and the items of list and combo boxes.
#pragma once
#include "runtime/uitext/uitext.h"

#include <QString>

class QWidget;

// ---- windows and controls ----

// Translates a window once: decodes every "$!" caption, tool tip and menu text,
// applies the font rule, and marks the window with the dynamic property "Tag" = "U".
void TranslateForm(QWidget* window);
// Decodes the "$!" texts of the window's menu bar, three levels deep.
void TranslateMenus(QWidget* window);
// Sets the caption of a control or window. When text is a "$!" stored text the
// caller's variable receives the decoded text. Button-like controls (buttons, check
// and option boxes, group boxes, windows) take any text; other controls change only
// for a decoded stored text.
void SetCaptionU(QWidget* control, QString& text);
void SetCaptionU(QWidget* control, const QString& text);
// The caption of a button-like control ("" for any other control): trimmed of
// spaces when UnicodeUi is on, unchanged otherwise.
QString GetCaptionU(QWidget* control);
// The font rule: under Wine a font named "ms..." (any case) becomes "Sans Serif".
// Qt fonts carry no character set, so the character-set half of the rule has
// nothing to change.
void ApplyFontRule(QFont& font);

// ---- list and combo boxes (QListWidget or QComboBox) ----

void AddItemU(QWidget* list, const QString& text);
// The item at index (0-based), or "" when the index is outside the list.
QString GetListItemU(QWidget* list, int index);
// Replaces the item at index; an index outside the list changes nothing.
void SetListItemU(QWidget* list, int index, const QString& text);
// The list's entries become texts, one by one, without its signals and with its
// choice kept where it still is: a combo box gains or drops entries at its end
// to match; a list box (whose rows may carry marks of their own) has the texts
// of the rows it has changed.
void ShowListTexts(QWidget* list, const QStringList& texts);

