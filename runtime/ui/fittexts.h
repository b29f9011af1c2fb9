// Windows laid out at fixed positions (the twip layouts of the forms) made to fit
// the fonts of this platform.
#pragma once

#include <QString>

class QWidget;

// The width a caption control needs to show its whole text in its font (labels,
// check boxes, option buttons, push buttons); 0 for other widgets and for labels
// that wrap or show a picture.
int NeededTextWidth(const QWidget* w);

// Widens every caption control under root that is too narrow for its text. The
// room is made by opening a strip at the control's right edge through its parent:
// what lies right of it moves right, what spans it (the column it belongs to, a
// frame around it) widens, and so on up to the window, which grows (also when its
// width is fixed). Windows only grow; a control that already fits is left alone.
void FitTextsToFonts(QWidget* root);

// A list in a layout as wide as its longest entry (with its frame and a vertical
// scroll bar); the window grows when it is narrower than its layout now asks.
void FitListToItems(class QListWidget* list);

// Shows text in a label of fixed width: the whole text when it fits, otherwise cut
// with "…" and the whole text as the label's tool tip.
void SetElidedText(class QLabel* label, const QString& text);

// The caption controls under root that do not show their whole text (tests and
// the screenshot walk): "objectName: text" for each.
QStringList ClippedTexts(const QWidget* root);
