/*
 * Makes the studies dialogs reachable by name and by hook: each registered factory builds a new
 * dialog when its name is asked for, and the overlay hook picks the picture that a PNG overlay
 * belongs to. BindCoverageStudies does this registration after the services and the sound player.
 */
#include "coverage/studies/ui/commands.h"
#include "coverage/studies/runservices.h"

#include "coverage/studies/combined.h"
#include "coverage/studies/ui/frmbestsites.h"
#include "coverage/studies/ui/frmcombine.h"
#include "coverage/studies/ui/frmfresnel.h"
#include "coverage/studies/ui/frmhaat.h"
#include "picture/picdoc.h"
#include "picture/ui/png_dialog.h"
#include "runtime/commandindex.h"

#include <QWidget>

void RegisterCoverageStudiesCommands()
{
    RegisterWindowFactory(QStringLiteral("frmCombine"),
                          [](QObject* owner) -> QObject* { return new frmCombine(qobject_cast<QWidget*>(owner)); });
    RegisterWindowFactory(QStringLiteral("frmBestSites"),
                          [](QObject* owner) -> QObject* { return new frmBestSites(qobject_cast<QWidget*>(owner)); });
    RegisterWindowFactory(QStringLiteral("frmFresnel"),
                          [](QObject* owner) -> QObject* { return new frmFresnel(qobject_cast<QWidget*>(owner)); });
    RegisterWindowFactory(QStringLiteral("frmHaat"),
                          [](QObject* owner) -> QObject* { return new frmHaat(qobject_cast<QWidget*>(owner)); });
    // The overlay is made from the main window's active window, else the current picture.
    CombinedPngOverlayHook = [] {
        // The cast gives null both when no child window is active and when the active one is no
        // PicDoc, so either case falls back to SourcePicture.
        PicDoc* active = dynamic_cast<PicDoc*>(ActiveChildWindow());
        NewPngOverlayPicture(active ? active : SourcePicture.data());
    };
}

void BindCoverageStudies()
{
    BindCoverageServices();
    InstallCompleteSoundPlayer();
    RegisterCoverageStudiesCommands();
}
