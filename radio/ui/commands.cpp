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
#include "radio/ui/frmantenna.h"
#include "radio/ui/frmsunit.h"
#include "editors/nets/netedit.h"
#include "network/coveragesettings.h"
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
    // The antenna pattern viewer of the main menu (the other openers show it over
    // themselves through ShowPatternViewer).
    RegisterWindowFactory(QStringLiteral("frmAntenna"), [](QObject* owner) -> QObject* {
        return new frmAntenna(qobject_cast<QWidget*>(owner));
    });
    // The S-unit options of the Options menu.
    RegisterWindowFactory(QStringLiteral("frmSunit"), [](QObject* owner) -> QObject* {
        return new frmSunit(qobject_cast<QWidget*>(owner));
    });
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
    // The network window's pattern buttons show the viewer with their request.
    NetEditorHooks.ShowPatternViewer = [](const NetPatternRequest& r, QObject* owner) {
        PatternView.File = r.File;
        PatternView.ViewAzimuth = float(r.ViewAzimuth);
        PatternView.ViewElevation = float(r.ViewElevation);
        PatternView.Tilt = float(r.Tilt);
        ShowPatternViewer(qobject_cast<QWidget*>(owner));
    };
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
