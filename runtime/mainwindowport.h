// What the other folders need of the program's main window. The shell fills the port
// (BindShell) for the main window it builds; every entry answers a plain value while
// there is no main window, so windows and their tests also work without one.
#pragma once
#include "platform/hookslot.h"

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QtGlobal>
#include <vector>

class QWidget;

struct MainWindowPortRecord {
    // The main window as the owner of dialogs; null when there is none.
    Hook<QWidget*()> widget{"MainWindowPort.widget"};
    // The read-out label (Label1) and the status text (Label2).
    Hook<QString()> readout{"MainWindowPort.readout"};
    Hook<void(const QString&)> setReadout{"MainWindowPort.setReadout"};
    Hook<void(const QString&)> setStatus{"MainWindowPort.setStatus"};
    // The caption.
    Hook<void(const QString&)> setCaption{"MainWindowPort.setCaption"};
    // The unit icons (ImgIcons), 0..88 built in.
    Hook<const std::vector<QPixmap>&()> icons{"MainWindowPort.icons"};
    // Enables or disables the whole window (busy).
    Hook<void(bool)> setEnabled{"MainWindowPort.setEnabled"};
    // The View menu's automatic redraw and elevation grid ticks.
    Hook<bool()> autoRedrawTicked{"MainWindowPort.autoRedrawTicked"};
    Hook<void(bool)> setAutoRedraw{"MainWindowPort.setAutoRedraw"};
    Hook<void(bool)> setGridTicked{"MainWindowPort.setGridTicked"};
    // The main window's CleanNet: true when the user cancelled.
    Hook<bool()> cleanNet{"MainWindowPort.cleanNet"};
    // Closes the main window: true unless the user cancelled.
    Hook<bool()> close{"MainWindowPort.close"};
    Hook<void()> showMinimized{"MainWindowPort.showMinimized"};
    // Brings a minimised main window back.
    Hook<void()> restore{"MainWindowPort.restore"};
    // Puts a child window into the frame; answers the frame child that carries it.
    Hook<QWidget*(QWidget* window)> addChildWindow{"MainWindowPort.addChildWindow"};
    // The state new picture windows open in (ChildState: 0 normal, 2 maximized).
    Hook<qint16()> childState{"MainWindowPort.childState"};
    Hook<void(qint16)> setChildState{"MainWindowPort.setChildState"};
};
inline MainWindowPortRecord MainWindowPort;

// The helpers every folder uses: plain values while the port is unset.
inline QWidget* MainPortWidget() { return MainWindowPort.widget ? MainWindowPort.widget() : nullptr; }
inline void SetMainStatus(const QString& text)
{
    if (MainWindowPort.setStatus)
        MainWindowPort.setStatus(text);
}
inline void SetMainCaption(const QString& text)
{
    if (MainWindowPort.setCaption)
        MainWindowPort.setCaption(text);
}
inline const std::vector<QPixmap>& MainIcons()
{
    static const std::vector<QPixmap> none;
    return MainWindowPort.icons ? MainWindowPort.icons() : none;
}
inline bool MainAutoRedrawTicked() { return MainWindowPort.autoRedrawTicked && MainWindowPort.autoRedrawTicked(); }
