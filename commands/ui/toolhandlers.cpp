// The handlers of the Edit, Tools, Options and Help items that do more than open
// a window: printing, the clipboard, the picture and map commands, route coverage
// and bearings, the network report, the language switch, the donation page and
// the path viewer. RegisterCommandsCommands calls RegisterToolHandlers.
#include "commands/ui/toolhandlers.h"

#include "commands/clipboardcommands.h"
#include "commands/commandops.h"
#include "commands/picturecommands.h"
#include "commands/toolcommands.h"
#include "commands/ui/commands.h"
#include "commands/ui/printwindow.h"
#include "picture/openpicture.h"   // PictureWorldMapCaption
#include "picture/ui/picwindow.h"
#include "render/picops.h"
#include "runtime/commandindex.h"
#include "runtime/ui/helpers_widgets.h"
#include "terrain/ui/mapprowindow.h"
#include "render/picturecopies.h"

#include "platform/promptsink.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

void Add(const char* name, std::function<void(int)> handler)
{
    MainCommandHooks.Replace(QString::fromLatin1(name), std::move(handler));
}

bool ShowModal(const char* window)
{
    return ShowRegisteredWindow(QString::fromLatin1(window), WindowShow::Modal);
}

frmPic* TakeActivePicture()
{
    frmPic* pic = ActivePictureWindow();
    if (pic)
        SourcePicture = pic;
    return pic;
}

void FitPicture()
{
    frmPic* pic = ActivePictureWindow();
    if (!pic)
        return;
    FitPictureCommand(pic, pic->width(), pic->height());
}

void Greyscale()
{
    frmPic* pic = TakeActivePicture();
    if (!pic)
        return;
    if (CommandOps.greyscalePicture)
        CommandOps.greyscalePicture(pic);
    else
        GreyscalePicture();
}

// The main window minimised for the donation page, and the state it had before,
// which it gets back when the page could not be opened.
Qt::WindowStates stateBeforeMinimise;

void Minimise()
{
    QObject* owner = CommandSurface.owner ? CommandSurface.owner() : nullptr;
    if (auto* w = qobject_cast<QWidget*>(owner)) {
        stateBeforeMinimise = w->windowState();
        w->showMinimized();
    }
}

// Lets the window system's events run until done() holds or ms have passed.
bool WaitForWindowSystem(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

bool Exposed(QWidget* w) { return w->windowHandle() && w->windowHandle()->isExposed(); }

// Undoes the one iconify a window manager comes to only after the restore (a
// busy machine's, past the wait for it), as it lands, so the window ends as it
// was whatever the order; gone after that one, or after ms.
class KeepRestored : public QObject {
public:
    KeepRestored(QWidget* w, Qt::WindowStates state, int ms) : QObject(w), window(w), wanted(state)
    {
        w->installEventFilter(this);
        QTimer::singleShot(ms, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == window && e->type() == QEvent::WindowStateChange && window->isMinimized())
            QTimer::singleShot(0, this, [this] {
                if (window->isMinimized()) {
                    window->setWindowState(wanted);
                    window->show();
                    window->raise();
                    window->activateWindow();
                }
                deleteLater();   // the one late iconify is undone; the user's own are theirs
            });
        return false;
    }

private:
    QWidget* window;
    Qt::WindowStates wanted;
};

void RestoreFromMinimise()
{
    QObject* owner = CommandSurface.owner ? CommandSurface.owner() : nullptr;
    auto* w = qobject_cast<QWidget*>(owner);
    if (!w)
        return;
    // A window manager iconifies a window when it comes to the request, after
    // the program went on: a restore asked for before that is overtaken by it,
    // and the window stays iconic with the message over an empty desktop. So
    // the restore waits for the iconify to happen (as long as a window manager
    // takes for it), and the message for the window to be shown again.
    const bool windowSystem = !PromptIsHeadless();
    const bool iconified = windowSystem && WaitForWindowSystem([w] { return !Exposed(w); }, 1000);
    const Qt::WindowStates wanted = stateBeforeMinimise & ~Qt::WindowMinimized;
    w->setWindowState(wanted);
    w->show();
    w->raise();
    w->activateWindow();
    if (windowSystem && !iconified)
        new KeepRestored(w, wanted, 10000);   // the iconify is still to come
    if (windowSystem)
        WaitForWindowSystem([w] { return Exposed(w) && QApplication::activeWindow() == w; }, 2000);
}

// The map properties window, modal, with the centre and size of the map that
// covers the units.
void ShowUnitsMap(const UnitsMapFit& fit)
{
    frmMapPro* w = LoadMapProperties(MainWindowWidget());
    w->Text1->setText(fit.Text1);
    w->Text2->setText(fit.Text2);
    w->Text6->setText(fit.Text6);
    ShowMapPropertiesModal(w);
}

}  // namespace

void RouteCoverageCommand()
{
    DrawingToolCommand(ActivePictureWindow(), [] { ShowModal("frmRoute"); }, QStringLiteral("маршрут"));
}

void RegisterToolHandlers()
{
    ShowUnitsMapHook = [](const UnitsMapFit& fit) { ShowUnitsMap(fit); };

    // File.
    Add("mnuFilePrint_Click", [](int) { PrintActivePicture(ActivePictureWindow()); });

    // Edit: the clipboard.
    Add("mnuEditCopy_Click", [](int) { CopyPictureCommand(ActivePictureWindow()); });
    Add("mnuEditPaste_Click", [](int) { PastePictureCommand(ActivePictureWindow()); });
    Add("mnuEditPasteNew_Click", [](int) { PasteNewPictureCommand(); });

    // Edit: pictures and maps.
    Add("mnuObjects_Click", [](int index) { DrawObjectsCommand(ActivePictureWindow(), index, PictureWorldMapCaption); });
    Add("mnuImpTxt_Click", [](int) { ImportVectorTextCommand(ActivePictureWindow()); });
    Add("mnuFitpic_Click", [](int) { FitPicture(); });
    Add("mnuGrey_Click", [](int) { Greyscale(); });
    Add("mnuLegend_Click", [](int) { RedrawLastLegend(ActivePictureWindow()); });
    Add("mnuCorners_Click", [](int) { DrawCornerLabels(TakeActivePicture()); });
    Add("mnuFitMapUnits_Click", [](int) { FitMapToUnitsCommand(); });
    Add("mnuOrtho_Click", [](int) {
        if (CommandOps.orthorectifyPicture)
            CommandOps.orthorectifyPicture();
        else
            OrthorectifyPicture();
    });
    Add("mnuProject_Click", [](int) {
        if (CommandOps.northUpPicture)
            CommandOps.northUpPicture();
        else
            NorthUpPicture();
    });

    // Tools.
    Add("mnuFox_Click", [](int) {
        DrawingToolCommand(ActivePictureWindow(), [] { ShowModal("frmFox"); }, QStringLiteral("пеленги"));
    });
    Add("mnuReport_Click", [](int) { NetworkReportCommand([] { ShowModal("frmReport"); }); });
    Add("mnuOvxProf_Click", [](int) { StartPathViewerCommand(); });

    // Options.
    Add("mnuLanguage_Click", [](int index) { LanguageSwitchCommand(index); });

    // Help.
    Add("mnuDonate_Click", [](int) { DonateCommand([] { Minimise(); }, [] { RestoreFromMinimise(); }); });
}
