#include "network/netservices.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

NetServicesRecord NetServices;

ScreenMetricsRecord PrimaryScreenMetrics()
{
    ScreenMetricsRecord m;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    QScreen* s = app ? app->primaryScreen() : nullptr;
    if (!s)
        return m;
    constexpr double kTwipsPerInch = 1440;
    const double dpiX = s->logicalDotsPerInchX() > 0 ? s->logicalDotsPerInchX() : 96;
    const double dpiY = s->logicalDotsPerInchY() > 0 ? s->logicalDotsPerInchY() : 96;
    m.twipsPerPixelX = kTwipsPerInch / dpiX;
    m.twipsPerPixelY = kTwipsPerInch / dpiY;
    m.screenWidth = s->geometry().width() * m.twipsPerPixelX;
    m.screenHeight = s->geometry().height() * m.twipsPerPixelY;
    // Without the main window's own sizes, its largest possible area.
    m.mainWidth = s->availableGeometry().width() * m.twipsPerPixelX;
    m.mainHeight = s->availableGeometry().height() * m.twipsPerPixelY;
    return m;
}
