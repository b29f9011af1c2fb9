// What picture windows need of the main window and of subsystems above them.
// The program fills PictureHost when its main window exists; every entry left
// unset falls back to a plain value kept here, so picture windows also work
// (and are tested) without a main window.
#pragma once
#include "platform/hookslot.h"

#include <QPixmap>
#include <QString>
#include <QtGlobal>

class QWidget;

struct PictureHostRecord {
    // Puts a new picture window into the main window's frame; answers the frame
    // child that carries it (its window state), or null to keep it on its own.
    Hook<QWidget*(QWidget* window)> addWindow{"PictureHost.addWindow"};
    // The main window's ChildState (0 normal, 2 maximized).
    Hook<qint16()> childState{"PictureHost.childState"};
    Hook<void(qint16)> setChildState{"PictureHost.setChildState"};
    // The main window's cursor read-out label Label1.
    Hook<QString()> readout{"PictureHost.readout"};
    Hook<void(const QString&)> setReadout{"PictureHost.setReadout"};
    // The main window's caption (set through the wide path).
    Hook<void(const QString&)> setMainCaption{"PictureHost.setMainCaption"};
    // Brings a minimised main window back (RestoreMainWindow).
    Hook<void()> restoreMainWindow{"PictureHost.restoreMainWindow"};
    // Enables or disables the main window.
    Hook<void(bool)> setMainEnabled{"PictureHost.setMainEnabled"};
    // The current project file (NetFileName).
    Hook<QString()> projectFile{"PictureHost.projectFile"};
    // The size-grip image of the corner box.
    Hook<QPixmap()> sizeGrip{"PictureHost.sizeGrip", HookNeed::TestSeam};
    // The upper bound of Units (one icon and one label per unit).
    Hook<int()> unitUpperBound{"PictureHost.unitUpperBound"};
};
extern PictureHostRecord PictureHost;

// The fallbacks used while the entries above are unset.
qint16 HostChildState();
void SetHostChildState(qint16 state);
QString HostReadout();
void SetHostReadout(const QString& text);
void SetHostMainCaption(const QString& text);   // nothing while unset
QString HostProjectFile();
