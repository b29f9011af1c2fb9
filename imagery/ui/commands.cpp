#include "imagery/ui/commands.h"

#include "imagery/mergeframe.h"
#include "imagery/ui/preferenceswindow.h"
#include "runtime/commandindex.h"
#include "terrain/ui/services.h"
#include "runtime/operation.h"

void RegisterImageryCommands()
{
    OperationHooks.MergeTargetHeight = [] { return MergeTargetHeight(); };
    // The internet options (Options > "&Інтернет", toolbar button 61), and from the
    // map properties on the SRTM page.
    RegisterWindowFactory(QStringLiteral("frmPreferences"), [](QObject* owner) -> QObject* {
        return new frmPreferences(qobject_cast<QWidget*>(owner));
    });
    TerrainWindowServices.internetOptions = [](int page) { ShowInternetOptions(page); };
}
