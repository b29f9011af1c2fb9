// The long-operation frame: every long computation runs on the window thread
// between BeginOperation and EndOperation, shows a status text and a progress bar,
// offers Stop, and can be paused (Space) or slowed ("s"). RunLevel is the code of
// the running operation and also the stop request: writing 0 asks every loop to end.
//
// The frame reaches the main window only through OperationWindow (set by the main
// window; tests install a recording stand-in), and the data of other subsystems
// only through OperationHooks. Anything not set is skipped.
#pragma once
#include "platform/hookslot.h"
#include <QSize>
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <functional>

// ---- state ----

extern qint16 RunLevel;   // code of the running operation, 0 = idle / stop requested

struct OperationProgressRecord {
    qint32 TileCount = 0;       // tile or step count, set before codes 6, 13 and 14
    qint32 TilesDone = 0;       // finished tiles or steps, advanced by the operation
    float ProgressTotal = 0;    // progress total; 0 or less: values are fractions
    qint32 EngineAnswer = 0;    // answer of the engine to the registration (never read)
};
extern OperationProgressRecord OperationProgress;

extern bool PauseFlag;      // the operation waits while set
extern bool SlowMode;       // the operation waits 10 ms at each progress step
extern QString StatusText;  // the text last written to the status bar, trimmed

struct ProgressDisplayRecord {
    qint16 Percent = 0;      // current percentage
    qint16 LastShown = 0;    // last shown percentage
    qint64 DueMs = 0;        // monotonic time of the next due redraw (platform/clock.h)
};
extern ProgressDisplayRecord ProgressDisplay;

// ---- the main window's side ----

// The controls of the main window the frame uses (top-level menus `menu`, mnuStop,
// toolbar buttons Image1, Label4, Line2, status bar Picture2 with Shape1, Label1,
// Label2) and the open picture and radio link windows.
class OperationWindow {
public:
    virtual ~OperationWindow() = default;
    virtual int MenuCount() const = 0;                     // top-level menus 1..count
    virtual void SetMenuEnabled(int index, bool enabled) = 0;
    virtual void SetStopEnabled(bool enabled) = 0;         // mnuStop
    virtual int ToolbarButtonCount() const = 0;            // Image1 0..count-1; the last is Stop
    virtual void SetToolbarButtonVisible(int k, bool visible) = 0;
    virtual bool ToolbarButtonSelected(int k) const = 0;   // ToolbarButtons(k)
    virtual bool LandCoverSwitchSelected() const = 0;      // last entry of ToolbarButtons
    virtual void SetLandCoverSwitchVisible(bool visible) = 0;   // Label4
    virtual void SetBevelLinesVisible(bool visible) = 0;   // Line2 0..3
    virtual bool StatusBarVisible() const = 0;             // Picture2
    virtual int ProgressFrameWidth() const = 0;            // Shape1(1), the frame at full width
    virtual bool ProgressFrameVisible() const = 0;
    virtual int ProgressBarWidth() const = 0;              // Shape1(0), the filled part
    virtual void SetProgressBarWidth(int width) = 0;
    virtual void SetProgressBarVisible(bool visible) = 0;  // Shape1 0 and 1
    virtual QString PercentLabel() const = 0;              // Label1
    virtual void SetPercentLabel(const QString& text) = 0;
    virtual void SetStatusLabel(const QString& text) = 0;  // Label2 (plain caption)
    // Picture windows: busy disables every drawing area (Picture1); not busy enables
    // them and gives the active picture window's drawing area the focus.
    virtual void SetPictureWindowsBusy(bool busy) = 0;
    // Radio link windows: busy disables menus 1 to 3 and shows menu 4 (Stop); not
    // busy enables 1 to 3 and hides 4.
    virtual void SetLinkWindowsBusy(bool busy) = 0;
    virtual void Relayout() = 0;                           // MDIForm_Resize
};
// Set by the main window when it exists; null while there is none.
extern OperationWindow* OperationHost;

// Values and actions of other subsystems, set by them (or by the program's main).
struct OperationHooksRecord {
    Hook<int()> GridColumns{"OperationHooks.GridColumns"};         // highest column index (x) of ElevationGrid
    Hook<int()> GridRows{"OperationHooks.GridRows"};            // highest row index (y) of ElevationGrid
    Hook<int()> MergeTargetHeight{"OperationHooks.MergeTargetHeight"};   // height in pixels of MergeTargetPicture
    Hook<QSize()> SourcePictureSize{"OperationHooks.SourcePictureSize"}; // drawing area of SourcePicture, pixels
    Hook<int()> UnitCount{"OperationHooks.UnitCount"};           // highest index of Units
    Hook<void()> ClearPictureOverlays{"OperationHooks.ClearPictureOverlays"};
    // Keeps what the picture windows show just before a frame begun while idle
    // clears their overlays; the frame's end puts it back when the operation did
    // not run to its end (putBack), and lets it go either way.
    Hook<void()> KeepPictureViews{"OperationHooks.KeepPictureViews"};
    Hook<void(bool putBack)> EndPictureViews{"OperationHooks.EndPictureViews"};
    Hook<void()> RefreshSourcePicture{"OperationHooks.RefreshSourcePicture"};   // refresh SourcePicture's drawing area
    Hook<void()> CloseFtpConnection{"OperationHooks.CloseFtpConnection", HookNeed::TestSeam}; // closes the download routine's FTP connection when open
    Hook<void()> ProcessEvents{"OperationHooks.ProcessEvents", HookNeed::TestSeam};      // unset: QCoreApplication::processEvents
};
extern OperationHooksRecord OperationHooks;

// ---- the frame ----

// Operation codes of BeginOperation, named for new code (each is the number the
// frame has always used; OperationStatusText gives its status text).
enum class OperationCode : int {
    Setup = 0,              // sets the frame up and leaves RunLevel 0
    DrawMap = 1,
    ExtractGtopo30 = 2,
    OpenMapFile = 3,
    MapStatistics = 4,
    ExtractClutter = 5,
    ExtractDted = 6,
    Draw3D = 7,
    Quiet = 8,              // no status text
    DrawViewshed = 9,
    MergePictures = 10,
    Coverage = 11,
    DrawStereo = 12,
    MergeMapFiles = 13,
    ExtractSrtm = 14,
    Greyscale = 15,
    ExtractTw = 16,
    ExtractBil = 17,
    ResizePicture = 18,
    Download = 19,
    NetworkLinks = 20,
};

// Thrown by a computation's inner loops to end the run at once when the user stops
// it; the computation catches it at its end and finishes as stopped.
struct OperationStopped {};

// Starts the frame for operation code c (0..20; 0 sets the frame up and leaves
// RunLevel 0). A stop asked while the frame is set up (RequestStop) holds: the
// operation starts stopped (RunLevel 0); one asked before it does not.
void BeginOperation(int c);
// Ends the frame: restores the windows, reports "Завершено." or, when RunLevel is 0,
// "Зупинено користувачем.", serves the last events, and leaves RunLevel 0. Answers
// whether the operation ran to its end: false when RunLevel was 0 at the end or a
// stop came while the last events were served (the status then says so too).
bool EndOperation();
inline void BeginOperation(OperationCode c) { BeginOperation(int(c)); }
// BeginOperation with the operation's own status text in place of the code's (a
// quiet frame's words: what the work it holds does). The status line says it
// before Stop is offered and any event is served.
void BeginOperation(int c, const QString& status);
// Ends the running operation for a reason other than the user's Stop (a refusal:
// memory the program could not have, a size beyond its arrays): RunLevel 0, so every
// loop ends as on Stop and the run answers that it did not run to its end, but the
// frame's end shows reason in the status line (its lines joined by blanks) instead
// of "Зупинено користувачем.". The refusal stands until the next operation begins
// (not a restart), so that a caller that puts things back after a run that failed
// (OperationRefusal) tells the user the same.
void RefuseOperation(const QString& reason);
// Shows text in the status line now and, when the running operation runs to its
// end, at its end in place of "Завершено." (a run that found nothing to do says
// why); a stop or a refusal still says so. The next operation starts without it.
void NoteAtOperationEnd(const QString& text);
// What the running operation's end says when it runs to its end: "Завершено.", or
// the note (NoteAtOperationEnd) given in its place.
QString OperationEndWords();
// The reason of the refusal that ended the last operation, as the status line
// shows it; empty when the user stopped it or it ran to its end.
QString OperationRefusal();
// The status line at the end of a run that did not run to its end: the refusal
// when there was one, else "Зупинено користувачем.".
QString StoppedStatusText();
// Starts the next phase of the running operation with code c: its status text,
// progress total and bar anew, the frame kept. A stop asked before or while the
// phase starts stays asked (BeginOperation would set RunLevel again).
void RestartOperation(int c);

// The frame for one scope: BeginOperation when made, EndOperation when the scope is
// left on any path (return, exception). End() ends it early and answers whether the
// operation ran to its end (take a run's result from it: a stop served by the end
// counts); the destructor then does nothing. Restart() starts a later stage (its
// status text and progress total) without a second end: the running frame is kept
// (a stop already asked stays asked), an ended one begins again. HandOver() leaves
// the frame running for the caller, who ends it (a computation whose results the
// caller still draws).
class OperationScope {
public:
    explicit OperationScope(OperationCode c) { BeginOperation(c); }
    OperationScope(OperationCode c, const QString& status) { BeginOperation(int(c), status); }
    ~OperationScope() { End(); }
    bool End()
    {
        if (open_) {
            open_ = false;
            ranToEnd_ = EndOperation();
        }
        return ranToEnd_;
    }
    // The next phase of the same operation.
    void Restart(OperationCode c)
    {
        if (open_) {
            RestartOperation(int(c));
            return;
        }
        BeginOperation(c);
        open_ = true;
    }
    void HandOver() { open_ = false; }
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

private:
    bool open_ = true;
    bool ranToEnd_ = false;
};
// The progress procedure (registered with the engine, also called by our loops):
// updates the bar at every eighth count, honours pause and slow mode, answers 1 to
// go on and 0 once RunLevel is 0.
std::int32_t EngineProgressCallback(std::int32_t n);
// Shows progress p (of ProgressTotal, or a fraction when the total is not above 0);
// 0, less or NaN hides the bar. Redraws when the whole percentage changes, else at
// most every 0.5 s.
void ShowProgress(float p);
// Writes the trimmed text to StatusText and the status label.
void SetStatus(const QString& text);
// Lets pending events run (the Stop command, repaints) through
// OperationHooks.ProcessEvents, else the event loop.
void LetEventsRun();
// Pause and slow mode: shows the mode text (AppTitle, "повільно"/"нормально", and
// "пауза" when paused) when asked or in either mode, waits while paused, and waits
// 10 ms in slow mode. While idle it only clears a pause left over.
void WaitWhilePaused(bool show);
// Waits s seconds of monotonic time, processing events meanwhile.
void PauseSeconds(double s);

// ---- stops and waits ----

// The user's stop: Стій (the menu item and the toolbar's last button), the first
// close of the main window. RunLevel 0, as every stop, and counted: a wait that sees
// RunLevel 0 can tell a stop from another operation's end under it.
void RequestStop();
// How many stops were asked since the program started.
quint64 StopRequestCount();
// How many times a frame was ended (EndOperation) since the program started.
quint64 OperationEndCount();
// Raises the frame again for code c (above 0) after another operation's end took it
// down under a running one: the windows held again and RunLevel c, the overlays and
// the progress counter kept. status, when given, is its status line from the start.
void ResumeOperation(int c, const QString& status = QString());

// While one lives, a wait that a stop ends at once is under way (a picture read,
// whose decoder runs in a process of its own): the main window's commands are held
// even before the wait shows in a frame, and a close of the main window stops the
// wait and then goes on once it is over.
class QuickStopWait {
public:
    QuickStopWait();
    ~QuickStopWait();
    QuickStopWait(const QuickStopWait&) = delete;
    QuickStopWait& operator=(const QuickStopWait&) = delete;
};
bool QuickStopWaitUnderWay();
// Whether the main window's commands are held: while an operation runs (RunLevel not
// 0) or a quick-stop wait is under way, as its menus are. Stop is never held.
bool CommandsHeld();

// The status text of an operation code ("" for 8 and codes outside 1..20).
QString OperationStatusText(int c);
// The keys of the pause and slow mode, for the windows that own them: during an
// operation Space turns PauseFlag over and "s" (either case, picture windows only)
// turns SlowMode over; both then call WaitWhilePaused(true). Answers whether the key
// was taken.
bool OperationKey(int qtKey, bool pictureWindow);
