// Connects the project operations to the services of the lower folders: the
// settings store, the recent list, the message box, the status bar and the
// long-operation frame of the shell, the map file of the terrain folder and the
// picture windows. Kept apart from the model and file code, which need no windows.
#include "network/netservices.h"

#include "network/netcommands.h"
#include "network/settings_vars.h"

#include "picture/openpicture.h"
#include "picture/picdoc.h"
#include "runtime/operation.h"
#include "runtime/recent.h"
#include "runtime/settings.h"
#include "runtime/programfolder.h"
#include "runtime/uitext/uitext.h"
#include "terrain/landcover.h"
#include "terrain/maphooks.h"
#include "terrain/mapmodel.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

void BindNetServices()
{
    NetServices.GetSetting = [](const QString& key, const QString& def) { return GetIniSetting(key, def); };
    NetServices.SaveSetting = [](const QString& key, const QString& value) { SaveIniSetting(key, value); };
    // The list trims the copy it is given; the project's own name keeps its spelling.
    NetServices.AddRecentFile = [](const QString& path) {
        QString copy = path;
        AddRecentFile(copy);
    };
    NetServices.MsgBox = [](const QString& text, int style) { return MsgBoxU(text, style); };
    NetServices.SetStatus = [](const QString& text) { SetStatus(text); };
    NetServices.StatusText = [] { return StatusText; };
    NetServices.BeginOperation = [](int code) { BeginOperation(code); };
    NetServices.EndOperation = [] { EndOperation(); };
    NetServices.ProcessEvents = [] { QCoreApplication::processEvents(); };
    NetServices.WaitCursor = [](bool wait) {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return;
        if (wait)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        else
            while (QGuiApplication::overrideCursor())
                QGuiApplication::restoreOverrideCursor();
    };
    NetServices.OpenMapFile = [](const QString& path) { return OpenMapFile(path); };
    NetServices.OpenPicture = [](const QString& path) { OpenPicture(path, 2, false); };
    NetServices.PictureFiles = [] {
        QStringList names;
        for (PicDoc* w : PictureWindows())
            if (w && w->Caption() != PictureWorldMapCaption)
                names << w->filename;
        return names;
    };
    NetServices.FocusFirstPicture = [] {
        for (PicDoc* w : PictureWindows())
            if (w && (w->Pictype == 1 || w->Pictype == 2)) {
                w->FocusWindow();
                return;
            }
    };
    NetServices.GetClutterHeight = [](int landClass) { return float(GetClutterHeight(int16_t(landClass))); };
    NetServices.ProgramFolder = [] { return ProgramFolder(); };

    // The map file of a project is also looked for in the project's folder.
    ProjectFileNameHook = [] { return NetFileName; };
    RegisterNetCommands();
}
