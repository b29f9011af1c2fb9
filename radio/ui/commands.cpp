#include "radio/ui/commands.h"

#include "network/netmodel.h"
#include "picture/picturebox.h"
#include "radio/linkdetails.h"
#include "radio/ui/frmlink.h"
#include "runtime/commandindex.h"
#include "runtime/ui/helpers_widgets.h"

namespace {

const QString kLinkWindow = QStringLiteral("frmLink");

}  // namespace

bool LinkWindowVisible()
{
    frmLink* w = frmLink::Current();
    return w != nullptr && w->isVisible();
}

void RefreshLinkWindow()
{
    if (frmLink* w = frmLink::Current())
        w->menu2_Click(1);
}

void ShowLinkWindowForUnits(int unitA, int unitB)
{
    if (!Units.InBounds(unitA) || !Units.InBounds(unitB))
        return;
    PlotUnits.unitA = int16_t(unitA);
    PlotUnits.unitB = int16_t(unitB);
    const bool loaded = frmLink::Current() != nullptr;
    if (!ShowRegisteredWindow(kLinkWindow, WindowShow::Modeless))
        return;
    frmLink* w = frmLink::Current();
    if (w == nullptr || !loaded)   // a new window took its units from PlotUnits
        return;
    w->SetListIndex(w->Combo1[0], unitA - 1);
    w->SetListIndex(w->Combo1[1], unitB - 1);
}

void RegisterRadioCommands()
{
    RegisterWindowFactory(kLinkWindow, [](QObject* owner) -> QObject* {
        return new frmLink(qobject_cast<QWidget*>(owner));
    });
    MainCommandHooks.try_emplace(QStringLiteral("mnuRadioLink_Click"), [](int) {
        if (ShowRegisteredWindow(kLinkWindow, WindowShow::Modeless))
            if (frmLink* w = frmLink::Current()) {
                w->activateWindow();
                w->setFocus();
            }
    });
    // The link details draw into the window's view area, loading the window
    // when it is not loaded.
    LinkPictureHook = []() -> PictureBox* {
        if (frmLink* w = frmLink::Current())
            return w->Picture1Box;
        auto* w = qobject_cast<frmLink*>(LoadRegisteredWindow(kLinkWindow));
        return w ? w->Picture1Box : nullptr;
    };
    // Opening a top-level menu unloads the window; closers set before this one
    // keep their place in front of it.
    std::function<void()> previous = CloseTransientWindowsHook;
    CloseTransientWindowsHook = [previous] {
        if (previous)
            previous();
        if (frmLink* w = frmLink::Current(); w && w->isVisible())
            UnloadRegisteredWindow(kLinkWindow);
    };
}
