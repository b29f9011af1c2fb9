#include "runtime/commandindex.h"
#include "runtime/operation.h"
#include "runtime/windowshow.h"
#include "runtime/wiring.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QVariant>

#include "platform/promptsink.h"

namespace {
// The command running now, for the not-built report of a window it opens.
QString runningName;
int runningIndex = -1;
}  // namespace

void CommandTable::NoteSecond(const QString& name)
{
    if (!registeredTwice_.contains(name))
        registeredTwice_ << name;
}

std::pair<CommandTable::iterator, bool> CommandTable::try_emplace(const QString& name, Handler handler)
{
    auto placed = map_.try_emplace(name);
    if (placed.second) {
        placed.first->second = std::move(handler);
        return placed;
    }
    NoteSecond(name);
    return placed;   // the first handler stays
}

void CommandTable::Replace(const QString& name, Handler handler)
{
    auto placed = map_.try_emplace(name);
    if (!placed.second)
        NoteSecond(name);
    placed.first->second = std::move(handler);
}

namespace {
std::map<TransientCloser, std::function<void()>>& TransientClosers()
{
    static std::map<TransientCloser, std::function<void()>> closers;
    return closers;
}
}  // namespace

void SetTransientCloser(TransientCloser place, std::function<void()> closer)
{
    TransientClosers()[place] = std::move(closer);
}

void RunTransientClosers()
{
    for (const auto& [place, closer] : TransientClosers())
        if (closer)
            closer();
    if (CloseTransientWindowsHook)
        CloseTransientWindowsHook();
}

bool RunMainCommand(const QString& name, int index)
{
    // Nothing runs inside a long operation but its Stop.
    if (CommandsHeld() && name != QLatin1String("mnuStop_Click")) {
        qInfo().noquote() << QStringLiteral("%1 held: a long operation runs").arg(name);
        return false;
    }
    const auto it = MainCommandHooks.find(name);
    if (it == MainCommandHooks.end() || !it->second) {
        runningName = name;
        runningIndex = index;
        ReportNotBuilt(index >= 0 ? QStringLiteral("%1(%2)").arg(name).arg(index) : name);
        runningName.clear();
        return false;
    }
    const QString outerName = runningName;
    const int outerIndex = runningIndex;
    runningName = name;
    runningIndex = index;
    it->second(index);
    runningName = outerName;
    runningIndex = outerIndex;
    return true;
}

ToolbarCommand ToolbarCommandOf(int k)
{
    static const char* const names[64] = {
        "mnuFileNewNet_Click", "mnuFileOpenNet_Click", "mnuFileSaveAll_Click",
        "mnuFileSaveNet_Click", "mnuFileNet_Click", "mnuFileUnit_Click",
        "mnuFileOpenMap_Click", "mnuFileSaveMap_Click", "mnuFileMap_Click",
        "mnuFileMapPrev_Click", "mnuFileMapNext_Click", "mnuFileNewPic_Click",
        "mnuFileOpenPic_Click", "mnuFileSavePic_Click", "mnuFilePic_Click",
        "mnuFilePrint_Click", "mnuEditCopy_Click", "mnuEditPaste_Click",
        "mnuEditPasteNew_Click", "mnuEditMerge_Click", "mnuGRll_Click",
        "mnuCircle_Click", "mnuObjects_Click", "mnuRot_Click",
        "mnuFlood_Click", "mnuStrat_Click", "mnuContour_Click",
        "mnuGrey_Click", "mnuShadow_Click", "mnuPicScale_Click",
        "mnuCorners_Click", "mnuFixmap_Click", "mnuFitMapUnits_Click",
        "", "mnuViewWorld_Click", "mnuPeak_Click",
        "mnuLow_Click", "mnuShowNet_Click", "mnuShowNet_Click",
        "mnuViewHideNet_Click", "mnuViewFlight_Click", "mnuViewFull_Click",
        "mnuRadioLink_Click", "mnuCov_Click", "mnuCov_Click",
        "mnuCov_Click", "mnuCov_Click", "mnuCov_Click",
        "mnuCov_Click", "mnuVisualCoverage_Click", "mnuHorizon_Click",
        "mnuFox_Click", "mnuHaat_Click", "mnuManager_Click",
        "mnuObject_Click", "mnuAntenna_Click", "mnuReport_Click",
        "mnuMonitor_Click", "mnuMetric_Click", "mnuGPS_Click",
        "mnuAPRS_Click", "mnuPreferences_Click", "mnuData_Click",
        "mnuStop_Click",
    };
    ToolbarCommand c;
    if (k < 0 || k > 63)
        return c;
    c.handler = QString::fromLatin1(names[k]);
    switch (k) {
    case 22: c.index = 5; break;
    case 37: c.index = 0; break;
    case 38: c.index = 1; break;
    case 43: c.index = 0; break;
    case 44: c.index = 1; break;
    case 45: c.index = 2; break;
    case 46: c.index = 3; break;
    case 47: c.index = 5; break;
    case 48: c.index = 6; break;
    default: break;
    }
    return c;
}

const QStringList& NotBuiltYetCommands()
{
    return CommandsNotBuiltYet();
}
// ---- features not built yet

const QStringList& CommandsNotBuiltYet()
{
    // Kept in step with the program: a name leaves the list when its feature lands.
    static const QStringList names = {
    };
    return names;
}

void ReportNotBuilt(const QString& what)
{
    qInfo().noquote() << QStringLiteral("command %1 is not built yet").arg(what);
    if (CommandStatusHook)
        CommandStatusHook(what, runningName, runningIndex);
}

// ---- the main window as the commands see it

bool MenuChecked(const QString& name)
{
    return CommandSurface.isChecked && CommandSurface.isChecked(name);
}

bool MenuEnabled(const QString& name)
{
    return CommandSurface.isEnabled && CommandSurface.isEnabled(name);
}

QObject* ActiveChildWindow()
{
    return CommandSurface.activeChild ? CommandSurface.activeChild() : nullptr;
}

// ---- the window registry

namespace {

struct WindowSlot {
    WindowFactory factory;
    QPointer<QObject> instance;
};

std::map<QString, WindowSlot>& Windows()
{
    static std::map<QString, WindowSlot> windows;
    return windows;
}

bool IsShown(const QObject* w)
{
    return w && w->property("visible").toBool();
}

bool HasMethod(QObject* w, const char* signature)
{
    return w->metaObject()->indexOfMethod(signature) >= 0;
}

}  // namespace

void RegisterWindowFactory(const QString& name, WindowFactory factory)
{
    Windows()[name].factory = std::move(factory);
}

QStringList RegisteredWindowNames()
{
    QStringList names;
    for (const auto& [name, slot] : Windows())
        if (slot.factory)
            names << name;
    return names;
}

QObject* LoadedWindowOf(const QString& name)
{
    const auto it = Windows().find(name);
    return it == Windows().end() ? nullptr : it->second.instance.data();
}

QObject* OpenWindowOf(const QString& name)
{
    const auto it = Windows().find(name);
    if (it == Windows().end() || !IsShown(it->second.instance))
        return nullptr;
    return it->second.instance;
}

namespace {

// The registered window of name, made when needed. ownedBy, when given, is its
// owner in place of the main window.
QObject* Load(const QString& name, WindowShow how, QObject* ownedBy = nullptr)
{
    WindowSlot& slot = Windows()[name];
    if (!slot.factory) {
        ReportNotBuilt(name);
        return nullptr;
    }
    const bool otherOwner = ownedBy && slot.instance && slot.instance->parent() != ownedBy;
    if (slot.instance && !IsShown(slot.instance) && (otherOwner || !slot.instance->property("ovxLoaded").toBool())) {
        // Closed by the user (or loaded for another owner): a fresh one is made.
        QObject* old = slot.instance;
        slot.instance = nullptr;
        old->deleteLater();
    }
    if (!slot.instance) {
        QObject* owner = ownedBy ? ownedBy
                         : how == WindowShow::ModalWithoutOwner || !CommandSurface.owner
                             ? nullptr
                             : CommandSurface.owner();
        slot.instance = slot.factory(owner);
    }
    return slot.instance;
}

}  // namespace

void KeepWindowLoaded(QObject* window)
{
    if (window)
        window->setProperty("ovxLoaded", true);
}

QObject* LoadRegisteredWindow(const QString& name)
{
    QObject* w = Load(name, WindowShow::Modeless);
    KeepWindowLoaded(w);   // loaded but not shown yet: not a closed one
    return w;
}

bool ShowRegisteredWindow(const QString& name, WindowShow how)
{
    return ShowRegisteredWindowOwnedBy(name, nullptr, how);
}

bool ShowRegisteredWindowOwnedBy(const QString& name, QObject* owner, WindowShow how)
{
    QPointer<QObject> w = Load(name, how, owner);
    if (!w)
        return false;
    w->setProperty("ovxLoaded", false);
    ShowWindowObject(name, w, how);
    return true;
}

void ShowWindowObject(const QString& name, QObject* window, WindowShow how)
{
    QPointer<QObject> w = window;
    if (!w)
        return;
    if (PrepareWindowHook && !w->property("visible").toBool())
        PrepareWindowHook(w);
    if (!w)
        return;
    if (WindowShownHook) {
        WindowShownHook(name, w, how);
        return;
    }
    if (how == WindowShow::Modeless) {
        QMetaObject::invokeMethod(w, "show");
        QMetaObject::invokeMethod(w, "raise");
        QMetaObject::invokeMethod(w, "setFocus");
        return;
    }
    if (PromptIsHeadless()) {   // nobody could close it
        qInfo().noquote() << QStringLiteral("window %1 not shown in a headless run").arg(name);
        return;
    }
    // The window the command came from is in front again once the dialog closes.
    const FrontWindowKept front;
    if (HasMethod(w, "exec()")) {
        int result = 0;
        QMetaObject::invokeMethod(w, "exec", Q_RETURN_ARG(int, result));
        return;
    }
    // A plain window shown modal: wait until it is hidden or gone.
    w->setProperty("windowModality", QVariant::fromValue(Qt::ApplicationModal));
    QMetaObject::invokeMethod(w, "show");
    while (w && IsShown(w))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool UnloadRegisteredWindow(const QString& name)
{
    const auto it = Windows().find(name);
    if (it == Windows().end() || !it->second.instance)
        return true;
    QPointer<QObject> w = it->second.instance;
    // The window's own close runs once, question and all; what it answers holds.
    // One the user closed already (hidden, not kept loaded) is not asked again.
    bool closed = true;
    const bool closedBefore = !IsShown(w) && !w->property("ovxLoaded").toBool();
    if (!closedBefore && !QMetaObject::invokeMethod(w, "close", Q_RETURN_ARG(bool, closed)) && w)
        QMetaObject::invokeMethod(w, "close");   // a close that answers nothing
    if (w && !closed)
        return false;   // kept: it stays loaded, as the user left it
    const auto again = Windows().find(name);
    if (again != Windows().end() && again->second.instance == w)
        again->second.instance = nullptr;
    delete w.data();
    return true;
}

bool UnloadRegisteredWindows()
{
    QStringList names;
    for (const auto& [name, slot] : Windows())
        if (slot.instance)
            names << name;
    bool all = true;
    for (const QString& n : names)
        all = UnloadRegisteredWindow(n) && all;
    return all;
}

void CloseTransientRegisteredWindows()
{
    for (const char* n : {"frmGrid", "frmLink", "frmMapPro", "frmCustom", "frmObject", "frmDebug"}) {
        const QString name = QString::fromLatin1(n);
        // The object editor only while it adds points; its close asks the user.
        if (name == QLatin1String("frmObject") && !(ObjectEditorActiveHook && ObjectEditorActiveHook()))
            continue;
        if (QObject* w = OpenWindowOf(name))
            QMetaObject::invokeMethod(w, "close");
    }
}

void ResetWindowRegistry()
{
    for (auto& [name, slot] : Windows())
        if (slot.instance)
            delete slot.instance.data();
    Windows().clear();
}

namespace {

// The window a keeper brought back, until its activation lands: a dialog shown
// meanwhile belongs to it, not to the window the window manager activated.
QPointer<QWindow> frontOnItsWay;
QElapsedTimer frontHandedOver;
// How long a hand-off counts as on its way: the next dialog of the same command
// follows at once; a window manager that refused the activation must not tie a
// dialog asked later, from another window, to the window of the hand-off.
constexpr qint64 kFrontOnItsWayMs = 3000;

bool IsGuiRun()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

bool IsPlainWindow(const QWindow* w)
{
    return w && w->isVisible() && w->isTopLevel() && w->modality() == Qt::NonModal &&
           (w->type() == Qt::Window || w->type() == Qt::Dialog || w->type() == Qt::Tool);
}

}  // namespace

FrontWindowKept::FrontWindowKept()
{
    if (!IsGuiRun())
        return;
    static const bool watching = [] {
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow* now) {
            if (now && now == frontOnItsWay)
                frontOnItsWay = nullptr;   // landed
        });
        // The planner went to another program: a hand-off still on its way is
        // dropped, it would take the activation back from that program.
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp, [](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                frontOnItsWay = nullptr;
        });
        return true;
    }();
    (void)watching;
    QWindow* active = QGuiApplication::focusWindow();
    if (frontOnItsWay && IsPlainWindow(frontOnItsWay) && frontHandedOver.isValid() &&
        frontHandedOver.elapsed() < kFrontOnItsWayMs)
        active = frontOnItsWay;
    frontOnItsWay = nullptr;
    // A window that is itself modal (a dialog over a dialog) is brought back by
    // the dialog's own end.
    if (active && IsPlainWindow(active))
        before_ = active;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible())
            shown_.append(w);
}

FrontWindowKept::~FrontWindowKept()
{
    if (!before_ || !IsPlainWindow(before_))
        return;
    // Only while the program is the one the planner works in: after a turn to
    // another program, nothing of ours is raised or activated over it.
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        return;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (IsPlainWindow(w) && w != before_ && !shown_.contains(w))
            return;   // the dialog's work showed a window: it keeps the front
    before_->raise();
    before_->requestActivate();
    if (QGuiApplication::focusWindow() != before_) {
        frontOnItsWay = before_;
        frontHandedOver.start();
    }
}
