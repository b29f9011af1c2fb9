// A main window with the program's commands for the tests of the render windows:
// offscreen, pictures inside its frame, the command index and the render
// commands registered as the program registers them.
#pragma once

#include "commands/ui/commands.h"
#include "picture/picturehost.h"
#include "picture/ui/picwindow.h"
#include "render/ui/commands.h"
#include "runtime/commandindex.h"
#include "shell/mainwindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace rendertests {

inline void OpenMainWindowWithCommands()
{
    BindPictureWindows();
    MainForm = new MainWindow();
    PictureHost.addWindow = [](QWidget* w) -> QWidget* { return MainForm->mdiArea()->addSubWindow(w); };
    MainForm->resize(1000, 700);
    MainForm->show();
    QApplication::setActiveWindow(MainForm);
    MainCommandHooks.clear();
    ResetWindowRegistry();
    RegisterCommandsCommands();
    RegisterRenderCommands();
}

inline void CloseMainWindowWithCommands()
{
    for (PicDoc* w : PictureWindows())
        w->CloseWindow(1);
    ResetWindowRegistry();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    PictureHost.addWindow = nullptr;
    if (MainForm)
        delete MainForm.data();
    MainCommandHooks.clear();
    CommandDelegate = {};
}

}  // namespace rendertests
