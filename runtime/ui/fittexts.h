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

// The width a window needs to show caption whole in its title bar: the caption in the
// title-bar font of this platform, with room for the window's icon and buttons.
int CaptionWidth(const QString& caption);

// Widens the window (a top-level widget) to CaptionWidth of its caption, at most to the
// width of its screen; a window of fixed width keeps it fixed at the new width.
// Windows only grow.
void FitWidthToCaption(QWidget* window);

// Moves a top-level window so that its frame lies on its screen (the available
// part); a window the system places itself (never moved) is left to it.
void KeepWindowOnScreen(QWidget* window);

// A window about to be shown: FitTextsToFonts, FitWidthToCaption, a tool window not
// placed yet centred over the main window (PlaceToolWindow), KeepWindowOnScreen.
void FitWindowForShow(QWidget* window);

// A list in a layout as wide as its longest entry (with its frame and a vertical
// scroll bar); the window grows when it is narrower than its layout now asks.
void FitListToItems(class QListWidget* list);

// Shows text in a label of fixed width: the whole text when it fits, otherwise cut
// with "…" and the whole text as the label's tool tip.
void SetElidedText(class QLabel* label, const QString& text);

// The caption controls under root that do not show their whole text (tests and
// the screenshot walk): "objectName: text" for each.
QStringList ClippedTexts(const QWidget* root);
