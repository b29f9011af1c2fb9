// The long-operation frame: status text, progress bar, stop, pause and slow mode.
#include "runtime/operation.h"

#include "platform/clock.h"
#include "platform/numeric.h"
#include "runtime/engine.h"
#include "runtime/uitext/uitext.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

qint16 RunLevel = 0;
OperationProgressRecord OperationProgress;
bool PauseFlag = false;
bool SlowMode = false;
QString StatusText;
ProgressDisplayRecord ProgressDisplay;
OperationWindow* OperationHost = nullptr;
OperationHooksRecord OperationHooks;

namespace {

const QString kStoppedByUser = QStringLiteral("Зупинено користувачем.");
// Counters of the user's stops and of the frame's ends.
quint64 stopRequests = 0;
quint64 operationEnds = 0;
// Quick-stop waits under way.
int quickStopWaits = 0;
// Why the last operation ended early when the user did not stop it.
QString refusal;
// What the running operation's end says in place of "Завершено." when it runs to
// its end (NoteAtOperationEnd).
QString endNote;

// A redraw of the same percentage waits at least this long.
constexpr qint64 kRedrawIntervalMs = 500;
// Wait of a pause step and of a slow-mode step.
constexpr int kPauseStepMs = 100;
constexpr int kSlowStepMs = 10;
// Sleep between two event services of PauseSeconds.
constexpr int kWaitStepMs = 10;
// Event passes at the end of BeginOperation, so the window repaints before the
// computation takes the thread.
constexpr int kStartEventPasses = 100;

void ProcessEvents()
{
    if (OperationHooks.ProcessEvents)
        OperationHooks.ProcessEvents();
    else
        QCoreApplication::processEvents();
}

template <class F>
auto HookValue(const F& hook, decltype(hook()) fallback)
{
    return hook ? hook() : fallback;
}

int GridColumns() { return HookValue(OperationHooks.GridColumns, 0); }
int GridRows() { return HookValue(OperationHooks.GridRows, 0); }

// n over a grid extent, limited to 1 (an empty extent counts as done).
double Fraction(std::int32_t n, int extent)
{
    if (extent <= 0)
        return 1.0;
    return std::min(1.0, double(n) / double(extent));
}

// The progress total of an operation code; false when the code keeps the total.
bool OperationTotal(int c, float& total)
{
    const double cols = GridColumns(), rows = GridRows();
    switch (c) {
    case 1: case 2: case 5: case 12: case 16: case 17: case 18:
        total = float(rows);
        return true;
    case 3: total = 512; return true;
    case 4: total = float(cols); return true;
    case 6: case 13: case 14:
        total = float(OperationProgress.TileCount);
        return true;
    case 7: total = float(cols * rows); return true;
    case 10: total = float(HookValue(OperationHooks.MergeTargetHeight, 0)); return true;
    case 15: {
        const QSize s = HookValue(OperationHooks.SourcePictureSize, QSize());
        // Number of 256-pixel blocks, whole-number division.
        total = float((s.width() / 256 + 1) * (s.height() / 256 + 1));
        return true;
    }
    case 19: total = 100; return true;
    case 20: total = float(HookValue(OperationHooks.UnitCount, 0)); return true;
    default:
        return false;   // 0, 8, 9, 11 and codes outside 1..20
    }
}

} // namespace

QString OperationStatusText(int c)
{
    switch (c) {
    case 1: return QStringLiteral("Малювати зображення 2D карти...");
    case 2: return QStringLiteral("Видобування даних GTOPO30...");
    case 3: return QStringLiteral("Відкриття файлу карти...");
    case 4: return QStringLiteral("Готую статистику карти...");
    case 5: return QStringLiteral("Видобування даних Clutter...");
    case 6: return QStringLiteral("Видобування даних DTED...");
    case 7: return QStringLiteral("Малювання 3D-карти...");
    case 9: return QStringLiteral("Малювання картини спостереження...");
    case 10: return QStringLiteral("Об'єднання зображень...");               // ASCII apostrophe
    case 11: return QStringLiteral("Обчислюємо дані покриття...");
    case 12: return QStringLiteral("Малювання 2D стереокартини...");
    case 13: return QStringLiteral("Об\u2019єднання карти Quo Vadis...");   // typographic apostrophe
    case 14: return QStringLiteral("Видобування даних SRTM...");
    case 15: return QStringLiteral("Перетворення у відтінки сірого...");
    case 16: return QStringLiteral("Extracting TW data...");
    case 17: return QStringLiteral("Видобування даних BIL...");
    case 18: return QStringLiteral("Змінення 2D зображення...");
    case 19: return QStringLiteral("Отримання файлу з Інтернету...");
    case 20: return QStringLiteral("Видобування даних про висоту та обчислення мережевих зв\u2019язків...");
    default: return {};
    }
}

namespace {

// BeginOperation; keepStop leaves a stop asked before or while the frame is set up.
// A stop the user asks while the frame is set up (its Stop is offered and the
// events served from the start) is this operation's and holds either way. The
// status line says what runs before Stop is offered and any event is served:
// status, else the code's own text (none for 8: the line is left as it is).
void StartFrame(int c, bool keepStop, const QString& status = QString())
{
    const quint64 stopsBefore = stopRequests;
    if (!keepStop) {
        refusal.clear();
        endNote.clear();
    }
    if (!status.isEmpty())
        SetStatus(status);
    else if (c >= 1 && c <= 20 && c != 8)
        SetStatus(OperationStatusText(c));
    ProcessEvents();
    if (c != 11 && RunLevel == 0 && OperationHooks.ClearPictureOverlays) {
        if (OperationHooks.KeepPictureViews)
            OperationHooks.KeepPictureViews();
        OperationHooks.ClearPictureOverlays();
    }

    if (OperationWindow* w = OperationHost) {
        w->SetLinkWindowsBusy(true);
        w->SetPictureWindowsBusy(true);
        for (int i = 1; i <= w->MenuCount(); ++i)
            w->SetMenuEnabled(i, false);
        w->SetStopEnabled(true);
        ProcessEvents();
        const int count = w->ToolbarButtonCount();
        for (int k = 0; k < count - 1; ++k) {
            w->SetToolbarButtonVisible(k, false);
            ProcessEvents();
        }
        w->SetLandCoverSwitchVisible(false);
        if (count > 0)
            w->SetToolbarButtonVisible(count - 1, true);
        w->SetBevelLinesVisible(false);
        ProcessEvents();
    }

    OperationProgress.EngineAnswer = EngineRegisterProgress(&EngineProgressCallback);
    if (!keepStop && RunLevel == 0)
        OperationProgress.TilesDone = 0;
    if ((keepStop || stopRequests != stopsBefore) && RunLevel == 0)
        return;
    RunLevel = qint16(c);

    float total = 0;
    if (OperationTotal(c, total))
        OperationProgress.ProgressTotal = total;

    SlowMode = false;
    PauseFlag = false;
    ShowProgress(0.0001f);
    for (int i = 0; i < kStartEventPasses; ++i)
        ProcessEvents();
}

}  // namespace

void LetEventsRun()
{
    ProcessEvents();
}

void BeginOperation(int c)
{
    StartFrame(c, false);
}

void BeginOperation(int c, const QString& status)
{
    StartFrame(c, false, status);
}

void RestartOperation(int c)
{
    if (RunLevel == 0)
        return;
    StartFrame(c, true);
}

bool EndOperation()
{
    if (OperationWindow* w = OperationHost) {
        w->SetLinkWindowsBusy(false);
        w->SetPictureWindowsBusy(false);
        for (int i = 1; i <= w->MenuCount(); ++i)
            w->SetMenuEnabled(i, true);
        w->SetStopEnabled(false);
        const int count = w->ToolbarButtonCount();
        for (int k = 0; k < count - 1; ++k)
            w->SetToolbarButtonVisible(k, w->ToolbarButtonSelected(k));
        w->SetLandCoverSwitchVisible(w->LandCoverSwitchSelected());
        if (count > 0)
            w->SetToolbarButtonVisible(count - 1, false);
        w->SetBevelLinesVisible(false);
        w->SetProgressBarVisible(false);
    }
    const bool running = RunLevel != 0;
    SetStatus(running ? OperationEndWords() : StoppedStatusText());
    endNote.clear();
    if (OperationHost)
        OperationHost->SetPercentLabel(QStringLiteral("Готовий"));
    ShowProgress(0);
    ProcessEvents();
    if (OperationHooks.CloseFtpConnection)
        OperationHooks.CloseFtpConnection();
    ProcessEvents();
    // A Stop served just now still counts.
    const bool ranToEnd = RunLevel != 0;
    if (running && !ranToEnd)
        SetStatus(StoppedStatusText());
    // Stopped or refused: the pictures show again what the frame's start took
    // away from them.
    if (OperationHooks.EndPictureViews)
        OperationHooks.EndPictureViews(!ranToEnd);
    RunLevel = 0;
    ++operationEnds;
    if (OperationHost)
        OperationHost->Relayout();
    return ranToEnd;
}

void RequestStop()
{
    ++stopRequests;
    RunLevel = 0;
}

quint64 StopRequestCount()
{
    return stopRequests;
}

quint64 OperationEndCount()
{
    return operationEnds;
}

void ResumeOperation(int c, const QString& status)
{
    if (c <= 0)
        return;
    // Running again before the frame goes up: the overlays and the counter stay.
    RunLevel = qint16(c);
    StartFrame(c, true, status);
}

QuickStopWait::QuickStopWait()
{
    ++quickStopWaits;
}

QuickStopWait::~QuickStopWait()
{
    --quickStopWaits;
}

bool QuickStopWaitUnderWay()
{
    return quickStopWaits > 0;
}

bool CommandsHeld()
{
    return RunLevel != 0 || QuickStopWaitUnderWay();
}

void RefuseOperation(const QString& reason)
{
    QString line = reason;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    refusal = line.trimmed();
    RunLevel = 0;
}

void NoteAtOperationEnd(const QString& text)
{
    SetStatus(text);
    endNote = StatusText;
}

QString OperationEndWords()
{
    return endNote.isEmpty() ? QStringLiteral("Завершено.") : endNote;
}

QString OperationRefusal()
{
    return refusal;
}

QString StoppedStatusText()
{
    return refusal.isEmpty() ? kStoppedByUser : refusal;
}

std::int32_t EngineProgressCallback(std::int32_t n)
{
    ProcessEvents();
    if (n % 8 == 0) {
        const double done = OperationProgress.TilesDone;
        double p = n;
        switch (RunLevel) {
        case 5: p = done; break;
        case 6: p = std::max(0.001, Fraction(n, GridColumns()) + done); break;
        case 9: p = n + double(OperationProgress.ProgressTotal) * done * 0.5; break;
        case 12:
            if (OperationHooks.RefreshSourcePicture)
                OperationHooks.RefreshSourcePicture();
            break;
        case 13: p = std::max(0.001, Fraction(n, GridRows()) + done); break;
        case 14:
            p = OperationProgress.TileCount < 2 ? Fraction(n, GridRows()) : done;
            p = std::max(0.001, p);
            break;
        default: break;
        }
        ShowProgress(float(p));
    }
    WaitWhilePaused(false);
    return std::min<std::int32_t>(RunLevel, 1);
}

void ShowProgress(float p)
{
    OperationWindow* w = OperationHost;
    if (!(p > 0)) {   // also NaN
        if (w)
            w->SetProgressBarVisible(false);
        return;
    }
    double v = p;
    if (OperationProgress.ProgressTotal > 0)
        v /= OperationProgress.ProgressTotal;
    const int percent = static_cast<int>(RoundEven(std::clamp(v * 100.0, 1.0, 100.0)));
    ProgressDisplay.Percent = qint16(percent);

    // Monotonic time: the due time stays right across midnight.
    const qint64 now = MonotonicMs();
    if (ProgressDisplay.DueMs >= now && percent == ProgressDisplay.LastShown)
        return;
    ProgressDisplay.DueMs = now + kRedrawIntervalMs;
    ProgressDisplay.LastShown = qint16(percent);

    if (!w || !w->StatusBarVisible())
        return;
    const int width = static_cast<int>(RoundEven(double(w->ProgressFrameWidth()) * percent / 100.0));
    if (w->ProgressBarWidth() != width)
        w->SetProgressBarWidth(width);
    if (!w->ProgressFrameVisible())
        w->SetProgressBarVisible(true);
    const QString label = QString::number(percent) + u'%';
    if (w->PercentLabel() != label)
        w->SetPercentLabel(label);
}

void SetStatus(const QString& text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == u' ')
        ++b;
    while (e > b && text[e - 1] == u' ')
        --e;
    StatusText = text.mid(b, e - b);
    if (OperationHost)
        OperationHost->SetStatusLabel(StatusText);
}

void WaitWhilePaused(bool show)
{
    if (RunLevel < 1) {
        PauseFlag = false;
        return;
    }
    if (!show && !SlowMode && !PauseFlag)
        return;
    QString mode = AppTitle + u' ' +
                   (SlowMode ? QStringLiteral("повільно") : QStringLiteral("нормально"));
    if (PauseFlag)
        mode += QStringLiteral(" пауза");
    if (StatusText != mode)
        SetStatus(mode);
    while (PauseFlag && RunLevel > 0) {
        SleepMs(kPauseStepMs);
        ProcessEvents();
    }
    if (SlowMode) {
        ProcessEvents();
        SleepMs(kSlowStepMs);
    }
}

void PauseSeconds(double s)
{
    // Monotonic time: a wait across midnight lasts its full length.
    const qint64 t0 = MonotonicMs();
    const double limitMs = s * 1000.0;
    ProcessEvents();
    // Sleeps between event services instead of spinning: a short step keeps the
    // window responsive and leaves the core to other work.
    for (;;) {
        const double left = limitMs - double(MonotonicMs() - t0);
        if (!(left > 0))
            break;
        SleepMs(int(std::min<double>(kWaitStepMs, std::ceil(left))));
        ProcessEvents();
    }
}

bool OperationKey(int qtKey, bool pictureWindow)
{
    if (RunLevel <= 0)
        return false;
    if (qtKey == Qt::Key_Space) {
        PauseFlag = !PauseFlag;
    } else if (qtKey == Qt::Key_S && pictureWindow) {
        SlowMode = !SlowMode;
    } else {
        return false;
    }
    WaitWhilePaused(true);
    return true;
}
