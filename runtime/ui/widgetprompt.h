// The window back end of the prompt sink: the program's message box and the common
// dialogs, shown as widgets in an interactive run.
#pragma once
#include "platform/hookslot.h"
#include "runtime/uitext/uitext.h"

#include <QString>
#include <functional>

class QWidget;
class QMessageBox;

// Closes the splash window ("frmSplash") before a message box; the main program
// sets it. Unset: the first top-level window named frmSplash is closed and deleted.
inline Hook<void(QWidget*)> UnloadSplashHook{"UnloadSplashHook"};
// The message box MsgBoxU shows, built but not shown (for the window back end and
// tests): buttons, icon, escape rule (Esc answers only where there is Cancel or a
// lone OK), title and text. The caller owns it.
QMessageBox* BuildMessageBox(const QString& text, const QString& title, int style,
                             QWidget* parent = nullptr);
// The button code of a clicked button of a box made by BuildMessageBox.
int MessageBoxAnswer(QMessageBox* box);
// The button of such a box that answers code, or null.
class QAbstractButton;
QAbstractButton* MessageBoxButton(QMessageBox* box, int code);

// The back end: message boxes as above, input boxes, and
// the file, folder, colour and font dialogs. InstallWidgetPrompts installs it.
struct PromptRequest;
struct PromptAnswer;
PromptAnswer WidgetPromptHandler(const PromptRequest& request);
// Installs the prompt back end, and the toolkit's own translations for the
// program's language (Ukrainian) so that its dialogs and standard buttons speak it.
void InstallWidgetPrompts();
// Loads the toolkit's translations for language ("uk"); false when they are
// not installed (the dialogs then stay in English).
bool InstallToolkitTranslations(const QString& language);
