// What picture windows need of the main window and of subsystems above them.
// The program fills PictureHost when its main window exists; every entry left
// unset falls back to a plain value kept here, so picture windows also work
// (and are tested) without a main window.
#pragma once

#include <QPixmap>
#include <QString>
#include <QtGlobal>
#include <functional>

class QWidget;

struct PictureHostRecord {
    // Puts a new picture window into the main window's frame; answers the frame
    // child that carries it (its window state), or null to keep it on its own.
    std::function<QWidget*(QWidget* window)> addWindow;
    // The main window's ChildState (0 normal, 2 maximized).
    std::function<qint16()> childState;
    std::function<void(qint16)> setChildState;
    // The main window's cursor read-out label Label1.
    std::function<QString()> readout;
    std::function<void(const QString&)> setReadout;
    // The main window's caption (set through the wide path).
    std::function<void(const QString&)> setMainCaption;
    // Brings a minimised main window back (RestoreMainWindow).
    std::function<void()> restoreMainWindow;
    // Enables or disables the main window.
    std::function<void(bool)> setMainEnabled;
    // The current project file (NetFileName).
    std::function<QString()> projectFile;
    // The size-grip image of the corner box.
    std::function<QPixmap()> sizeGrip;
    // The upper bound of Units (one icon and one label per unit).
    std::function<int()> unitUpperBound;
};
extern PictureHostRecord PictureHost;

// The fallbacks used while the entries above are unset.
qint16 HostChildState();
void SetHostChildState(qint16 state);
QString HostReadout();
void SetHostReadout(const QString& text);
QString HostMainCaption();   // the last caption set while no main window took it
void SetHostMainCaption(const QString& text);
QString HostProjectFile();
