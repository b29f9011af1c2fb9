#include "terrain/ui/commands.h"

#include "runtime/commandindex.h"
#include "runtime/ui/helpers_widgets.h"
#include "terrain/ui/datawindow.h"
#include "terrain/ui/mapprowindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace {

// F8 anywhere in the main window opens the map properties, unless a menu item's
// shortcut took the key first.
class MapPropertiesKey : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(e)->key() != Qt::Key_F8 ||
            static_cast<QKeyEvent*>(e)->modifiers() != Qt::NoModifier || !MainWindowWidget())
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || w->window() != MainWindowWidget())
            return false;
        RunMainCommand(QStringLiteral("mnuFileMap_Click"));
        return true;
    }
};

QPointer<MapPropertiesKey> F8Key;

}  // namespace

void RegisterTerrainCommands()
{
    MainCommandHooks.try_emplace(QStringLiteral("mnuFileMap_Click"), [](int) { ShowMapProperties(MainWindowWidget()); });
    MainCommandHooks.try_emplace(QStringLiteral("mnuData_Click"), [](int) {
        RunDataParametersCommand(MainWindowWidget(), [] {
            if (MainRelayoutHook)
                MainRelayoutHook();
            // The data sources window reads and stores the same source rows: an open
            // map properties window shows them as they are now.
            if (MapPropertiesWindow)
                MapPropertiesWindow->ShowSourceRows();
        });
    });

    // Opening a menu also unloads the map properties window; closers set before
    // this one keep their place in front of it.
    std::function<void()> previous = CloseTransientWindowsHook;
    CloseTransientWindowsHook = [previous] {
        if (previous)
            previous();
        UnloadMapProperties();
    };

    if (QCoreApplication* app = QCoreApplication::instance(); app && !F8Key) {
        F8Key = new MapPropertiesKey(app);
        app->installEventFilter(F8Key);
    }
}

