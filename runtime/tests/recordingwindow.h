// A recording stand-in of the main window for the long-operation frame: what the
// frame does to its controls, and the status line in its order.
#pragma once
#include "runtime/operation.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

// Setters store what the frame asks for in public fields, and getters answer from the same fields,
// so a test can set the window's state beforehand and read the result afterwards. Nothing is
// drawn, and button indexes are not checked: they must stay below kButtons.
class RecordingWindow : public OperationWindow {
public:
    static constexpr int kButtons = 64;   // 0..62 commands, 63 Stop
    int MenuCount() const override { return 7; }
    void SetMenuEnabled(int i, bool on) override { menus[i] = on; }
    void SetStopEnabled(bool on) override
    {
        stopEnabled = on;
        // The count rises only when Stop is enabled, so the label is taken at the first offer and
        // later ones leave it alone.
        if (on && stopOffers++ == 0)
            statusAtStop = label2;
        // Runs last and inside the frame's own call, so the callback already sees the new Stop
        // state and count.
        if (on && onStopOffered)
            onStopOffered();
    }
    int ToolbarButtonCount() const override { return kButtons; }
    void SetToolbarButtonVisible(int k, bool on) override { visible[k] = on; }
    bool ToolbarButtonSelected(int k) const override { return selected[k]; }
    bool LandCoverSwitchSelected() const override { return landSelected; }
    void SetLandCoverSwitchVisible(bool on) override { label4 = on; }
    void SetBevelLinesVisible(bool on) override { lines = on; }
    bool StatusBarVisible() const override { return statusBar; }
    int ProgressFrameWidth() const override { return frameWidth; }
    bool ProgressFrameVisible() const override { return barVisible; }
    int ProgressBarWidth() const override { return barWidth; }
    // Counts each call, even one that sets the same width, so needless writes show.
    void SetProgressBarWidth(int w) override { barWidth = w; ++widthWrites; }
    void SetProgressBarVisible(bool on) override { barVisible = on; }
    QString PercentLabel() const override { return label1; }
    void SetPercentLabel(const QString& t) override { label1 = t; ++labelWrites; }
    void SetStatusLabel(const QString& t) override
    {
        label2 = t;
        // Only repeats in a row are dropped: A, A, B, A is kept as A, B, A.
        if (said.isEmpty() || said.last() != t)
            said << t;
    }
    void SetPictureWindowsBusy(bool busy) override { picturesBusy = busy; }
    void SetLinkWindowsBusy(bool busy) override { linksBusy = busy; }
    void Relayout() override { ++relayouts; }

    // Holds an entry only for a menu the frame has set, so an untouched menu can be told from a
    // disabled one.
    QMap<int, bool> menus;
    bool stopEnabled = false;
    int stopOffers = 0;
    QString statusAtStop;   // the status label when Stop was first offered
    bool visible[kButtons] = {};
    bool selected[kButtons] = {};
    bool landSelected = true;
    bool label4 = true;
    bool lines = true;
    bool statusBar = true;
    int frameWidth = 200;
    bool barVisible = false;
    int barWidth = 0;
    int widthWrites = 0;
    QString label1, label2;
    QStringList said;   // the status labels in their order, each change once
    std::function<void()> onStopOffered;
    int labelWrites = 0;
    bool picturesBusy = false, linksBusy = false;
    int relayouts = 0;
};
