#include "runtime/ui/windowplace.h"

#include "runtime/ui/helpers_widgets.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// The frame size of a window not yet shown: its geometry plus what frames of the
// main window add.
QSize FrameSize(const QWidget* w)
{
    QSize s = w->frameGeometry().size();
    return s.isValid() && !s.isEmpty() ? s : w->size();
}

// The rectangle the tool window is centred over: the main window's picture area
// when it has one, its central widget, or the whole main window.
QRect ClientArea()
{
    QWidget* main = MainWindowWidget();
    if (!main || !main->isVisible())
        return {};
    QWidget* area = main->findChild<QMdiArea*>();
    if (!area)
        if (auto* mw = qobject_cast<QMainWindow*>(main))
            area = mw->centralWidget();
    if (!area || !area->isVisible())
        return main->frameGeometry();
    return QRect(area->mapToGlobal(QPoint(0, 0)), area->size());
}

QScreen* ScreenHolding(const QRect& r)
{
    for (QScreen* s : QGuiApplication::screens())
        if (s->geometry().contains(r))
            return s;
    return nullptr;
}

// Moves r fully into the screen's available area (its top-left first when r is larger).
QPoint OnScreen(QRect r, const QRect& avail)
{
    if (r.right() > avail.right())
        r.moveRight(avail.right());
    if (r.bottom() > avail.bottom())
        r.moveBottom(avail.bottom());
    if (r.left() < avail.left())
        r.moveLeft(avail.left());
    if (r.top() < avail.top())
        r.moveTop(avail.top());
    return r.topLeft();
}

}  // namespace

std::optional<QPoint> StoredCorner(const QString& left, const QString& top, int divisor)
{
    bool okLeft = false, okTop = false;
    const double x = left.trimmed().toDouble(&okLeft), y = top.trimmed().toDouble(&okTop);
    if (!okLeft || !okTop || !std::isfinite(x) || !std::isfinite(y) || divisor <= 0 || std::fabs(x) > 1e9 ||
        std::fabs(y) > 1e9)
        return std::nullopt;
    return QPoint(int(std::lround(x / divisor)), int(std::lround(y / divisor)));
}

void PlaceToolWindow(QWidget* window, std::optional<QPoint> stored)
{
    if (!window)
        return;
    const QSize frame = FrameSize(window);
    if (stored && ScreenHolding(QRect(*stored, frame))) {
        window->move(*stored);   // a window's position is its frame's corner
        return;
    }
    QRect area = ClientArea();
    QScreen* screen = nullptr;
    if (area.isEmpty()) {
        screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        area = screen->availableGeometry();
    } else {
        screen = QGuiApplication::screenAt(area.center());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
    }
    QRect r(QPoint(0, 0), frame);
    r.moveCenter(area.center());
    // Below the main window's menu and toolbar even when the area is small.
    if (r.top() < area.top())
        r.moveTop(area.top());
    window->move(screen ? OnScreen(r, screen->availableGeometry()) : r.topLeft());
}

double TwipsPerPixelAt(double logicalDpi)
{
    return logicalDpi > 0 ? 1440.0 / logicalDpi : 15.0;
}
