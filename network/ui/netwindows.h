// The windows of the network project: the CSV separator window (frmCSV), the new
// network dialog (frmNewNet), the network manager (frmManager) and the save-all
// dialog (frmSaveNet). Each is modal and thin over network/netdialogs.h.
#pragma once
#include "platform/hookslot.h"

#include <QDialog>
#include <QString>

#include <functional>

// Called with every one of these windows when it is filled, in place of running
// it (tests drive it through its controls). A window the hook leaves open is
// closed by its close box. Unset in a headless run: the close box answers at once.
inline Hook<void(QDialog*)> NetWindowOpenedHook{"NetWindowOpenedHook", HookNeed::TestSeam};
// Closes the tool windows sized for the old counts (elevation grid, radio link,
// map properties, custom picture, monitor, object editor) before the manager
// enlarges the project; picture windows are closed by the manager itself.
inline Hook<void()> CloseToolWindowsHook{"CloseToolWindowsHook"};
// The save-all dialog's picture questions until the main window's own are in
// place: SavePicMain (a name, "" when cancelled) and SavePicGo (writes it;
// false when the picture was not written).
class PicDoc;
inline Hook<QString(PicDoc* window, const QString& name)> SavePicMainHook{"SavePicMainHook", HookNeed::TestSeam};
inline Hook<bool(PicDoc* window, const QString& name)> SavePicGoHook{"SavePicGoHook", HookNeed::TestSeam};

// frmCSV: answers "," or ";", or "" when cancelled.
QString AskCsvSeparator(QWidget* owner);
// frmNewNet: re-creates the network tables with the counts shown when it closes;
// false when memory cannot hold them (said; the tables stay as they were).
bool ShowNewNetDialog(QWidget* owner);
// frmManager.
void ShowNetManager(QWidget* owner);
// frmSaveNet: RunLevel 0 afterwards means cancelled.
void ShowSaveAllDialog(QWidget* owner);

// A dialog whose every way of closing runs its own closing step once.
class NetDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
    bool Ended() const { return ended_; }
    void done(int r) override;

    // The answer of a headless run, where nobody can answer: the close box's.
    virtual void Unanswered() { reject(); }

protected:
    // The closing step; result is the code done() was called with.
    virtual void Closing(int /*result*/) {}

private:
    bool ended_ = false;
};

// Runs a filled window modally (or through NetWindowOpenedHook / headless).
void RunNetDialog(NetDialog& dialog);
