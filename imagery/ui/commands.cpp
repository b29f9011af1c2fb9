#include "imagery/ui/commands.h"

#include "imagery/mergeframe.h"
#include "imagery/ui/frmmerge.h"
#include "imagery/ui/preferenceswindow.h"
#include "picture/picdoc.h"
#include "runtime/commandindex.h"
#include "runtime/operation.h"
#include "terrain/ui/services.h"

#include <QWidget>

namespace {

// The guarded showing of the merge dialog: only over an active map picture.
void ShowMergeDialog()
{
    auto* active = dynamic_cast<PicDoc*>(ActiveChildWindow());
    if (active && (active->Pictype == 1 || active->Pictype == 2))
        ShowRegisteredWindow(QStringLiteral("frmMerge"), WindowShow::Modal);
}

}  // namespace

void RegisterImageryCommands()
{
    OperationHooks.MergeTargetHeight = [] { return MergeTargetHeight(); };
    // The internet options (Options > "&Інтернет", toolbar button 61), and from the
    // map properties on the SRTM page.
    RegisterWindowFactory(QStringLiteral("frmPreferences"), [](QObject* owner) -> QObject* {
        return new frmPreferences(qobject_cast<QWidget*>(owner));
    });
    TerrainWindowServices.internetOptions = [](int page) { ShowInternetOptions(page); };
    RegisterWindowFactory(QStringLiteral("frmMerge"),
                          [](QObject* owner) -> QObject* { return new frmMerge(qobject_cast<QWidget*>(owner)); });
    TerrainWindowServices.mergeWindow = [] { ShowMergeDialog(); };
}
