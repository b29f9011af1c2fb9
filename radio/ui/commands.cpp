#include "radio/ui/commands.h"
#include "radio/ui/animate_window.h"
#include "radio/linkwindow.h"
#include "radio/observation.h"
#include "picture/signalgrid.h"
#include "radio/linkarrow.h"
#include "radio/linkdetails.h"
#include "terrain/ui/citypicker.h"
#include "radio/linkprofile.h"
#include "radio/netlinks.h"
#include "radio/pathprofile_bind.h"
#include "radio/sunits.h"

#include "network/netmodel.h"
#include "picture/picturebox.h"
#include "radio/linkdetails.h"
#include "radio/ui/frmexport.h"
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
    // The observation parameters and the flight's animation window.
    RegisterFlightWindows();
    RegisterWindowFactory(kLinkWindow, [](QObject* owner) -> QObject* {
        return new frmLink(qobject_cast<QWidget*>(owner));
    });
    // The export options of the link window's Edit menu, made fresh for each use.
    RegisterWindowFactory(QStringLiteral("frmExport"), [](QObject* owner) -> QObject* {
        return new frmExport(qobject_cast<QWidget*>(owner));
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
    // Opening a top-level menu unloads the window.
    SetTransientCloser(TransientCloser::RadioLink, [] {
        if (frmLink* w = frmLink::Current(); w && w->isVisible())
            UnloadRegisteredWindow(kLinkWindow);
    });
}

void BindRadio()
{
    InstallPathProfileBinding();
    SignalSUnits = &SUnits;   // S-meter readings of the signal layer with the S-unit settings
    BindNetLinks();
    // The link profile marks the link on every picture window.
    ShowLinkArrowHook = [](int16_t a, int16_t b, uint32_t colour) { ShowLinkArrow(a, b, colour); };
    // The city picker's choice is the first details line of the link results.
    CityNameHook = [](const QString& name) { LinkDetailsLines[0] = name; };
    RegisterRadioCommands();
    // The link window's observation views and flights.
    LinkObservationHooks.DrawObservationView = [](PictureBox*& picture, int16_t net, int16_t unitA, int16_t unitB,
                                                  float viewAngle, bool stereo, int16_t frames) {
        DrawObservationView(picture, net, unitA, unitB, viewAngle, stereo, frames);
    };
    LinkObservationHooks.AnimateFlight = [](float viewAngle, int16_t unitA, int16_t unitB, int16_t net, bool stereo) {
        AnimateFlight(viewAngle, unitA, unitB, net, stereo);
    };
    LinkObservationHooks.PlayFlightFrames = [](double framesPerSecond) { PlayFlightFrames(framesPerSecond); };
}
