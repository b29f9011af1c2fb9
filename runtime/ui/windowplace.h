// Where tool windows open: over the main window's client area and on screen.
#pragma once

#include <QPoint>

#include <optional>

class QWidget;

// Places a top-level tool window before it is shown. A stored position (the frame's
// top-left corner, pixels) is used when the window's frame there lies on one of the
// current screens; otherwise (none stored, or one left from another screen
// arrangement) the window opens centred over the main window's client area (below
// its menu and toolbar), moved as needed to lie fully on the screen.
void PlaceToolWindow(QWidget* window, std::optional<QPoint> stored = std::nullopt);

// The stored corner of a window from two settings texts (whole numbers); none when
// either is empty or no number. divisor turns the stored unit into pixels (15 for
// twips).
std::optional<QPoint> StoredCorner(const QString& left, const QString& top, int divisor = 1);

// Twips per pixel for a logical dpi (15 at 96 dpi): the rule of every window that
// stores its place in twips.
double TwipsPerPixelAt(double logicalDpi);
