/*
 * Carries out the project's File commands and plugs them, with the save offer and the unsaved-work
 * test, into hooks for other code to call. BindNetwork is the entry: it fills the service and
 * drawing hooks and calls RegisterNetworkCommands, whose lambdas lead to the command functions.
 * The save offer answers through the shared RunLevel, where 0 after the dialog means cancelled.
 */
#include "network/ui/commands.h"
#include "network/netdraw.h"
#include "render/settings_vars.h"
#include "runtime/mainwindowport.h"
#include "network/netmodel.h"
#include "network/netproject.h"
#include "network/netservices.h"
#include "network/settings_vars.h"
#include "network/ui/netwindows.h"
#include "picture/openpicture.h"
#include "picture/picdoc.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/commandindex.h"
#include "runtime/operation.h"
#include "runtime/uitext/uitext.h"
#include "terrain/mapmodel.h"

#include <QApplication>

namespace {

QWidget* Owner()
{
    return MainWindowWidget();
}

// CleanNet of the main window; without one (tests, batch) the same offer
// without closing windows.
bool CleanNetOrOffer()
{
    if (MainCleanNetHook && MainWindowWidget())
        return MainCleanNetHook();
    if (WorkUnsaved()) {
        // SaveAllOffer reads 0 as a cancel, so the level must be 1 before the dialog opens; a
        // leftover 0 would pass for one. Either outcome puts it back to 0.
        RunLevel = 1;
        if (SaveAllOffer()) {
            RunLevel = 0;
            return true;
        }
    }
    RunLevel = 0;
    return false;
}

} // namespace

bool WorkUnsaved()
{
    // A test with a side effect: a new picture window sets NetModified, and the mark outlives the
    // call. Null entries and the world map window are passed over.
    for (PicDoc* w : PictureWindows())
        if (w && w->Caption() != PictureWorldMapCaption && w->PicIsNew)
            NetModified = true;
    return MapModified || NetModified;
}

bool SaveAllOffer()
{
    ShowSaveAllDialog(Owner());
    return RunLevel == 0;
}

void NewNetCommand()
{
    const QString question =
        QStringLiteral("Стерти всі дані в пам'яті для мережі ") + QStringLiteral("\r\n") + NetFileName + QLatin1Char('?');
    if (MsgBoxU(question, 36) != 6)
        return;
    // True means cancelled: the command ends before the count dialog opens.
    if (CleanNetOrOffer())
        return;
    if (!ShowNewNetDialog(Owner()))
        return;   // memory could not hold the counts: the project stays as it was
    NewProject(true);
}

void SaveAllCommand()
{
    ShowSaveAllDialog(Owner());
}

void ManagerCommand()
{
    ShowNetManager(Owner());
}

void RegisterNetworkCommands()
{
    MainCommandHooks.try_emplace(QStringLiteral("mnuFileNewNet_Click"), [](int) { NewNetCommand(); });
    MainCommandHooks.try_emplace(QStringLiteral("mnuFileSaveAll_Click"), [](int) { SaveAllCommand(); });
    MainCommandHooks.try_emplace(QStringLiteral("mnuManager_Click"), [](int) { ManagerCommand(); });
    NetServices.AskCsvSeparator = [] { return AskCsvSeparator(Owner()); };
    NetServices.CleanNet = [] { return CleanNetOrOffer(); };
    SaveAllOfferHook = [] { return SaveAllOffer(); };
    WorkUnsavedHook = [] { return WorkUnsaved(); };
    CloseToolWindowsHook = [] { RunTransientClosers(); };
}

void BindNetwork()
{
    BindNetServices();
    // The nets on the picture windows.
    BindNetDrawing();
    NetDrawHooks.NetHeight = [] { return NetHeight; };
    NetDrawHooks.IconCount = [] { return int(MainIcons().size()); };
    NetDrawHooks.Icon = [](int k) {
        const std::vector<QPixmap>& icons = MainIcons();
        // An index outside the list, such as -1, or 5 with 5 icons, gives a null image.
        return k >= 0 && size_t(k) < icons.size() ? icons[size_t(k)].toImage() : QImage();
    };
    NetDrawHooks.UncheckAutoRedraw = [] {
        if (MainWindowPort.setAutoRedraw)
            MainWindowPort.setAutoRedraw(false);
    };
    // Long operation 20 runs over the units.
    OperationHooks.UnitCount = [] { return int(Units.Upper()); };
    RegisterNetworkCommands();
    // The port is looked up at each call, so it may be filled after binding; while it is empty the
    // answer is false, which NewNetCommand takes as not cancelled.
    MainCleanNetHook = [] { return MainWindowPort.cleanNet ? MainWindowPort.cleanNet() : false; };
}
