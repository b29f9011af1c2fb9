// The common dialogs of the main program: open and save a file, pick a colour,
// choose the drawing font, browse for a folder. Each goes through the prompt sink
// (platform/promptsink.h), so tests answer them without a screen.
#pragma once
#include "platform/hookslot.h"
#include "platform/plainfile.h"

#include <QString>
#include <functional>
#include <QtGlobal>

class QWidget;
struct PromptRequest;

// The custom colours handed to every colour dialog, kept for the run. When entry 0
// is 0 (black) at the start of PickColor, all 16 become the grey ramp
// 16 * (k + 1) - 1.
extern quint32 CustomColors[16];

// Classic RGB value (red in the low byte) and back.
inline quint32 RgbValue(int r, int g, int b)
{
    return quint32(r & 255) | (quint32(g & 255) << 8) | (quint32(b & 255) << 16);
}

// What the file chosen in an open dialog must be: a file that is there (every
// caller that reads it), or any name (a log still to be made).
enum class OpenDialogNeeds { ExistingFile, AnyName };

// The open dialog: starts in the folder of initialPath (the current directory when
// it has none), with its file name only when that file exists. Answers the chosen
// full path, or "" on cancel. A file that must exist and is not there is told by
// name, and the dialog comes back with that name (AskOpenFileRequest).
QString ShowOpenDialog(QWidget* owner, const QString& initialPath, const QString& filterDescription,
                       const QString& filterPattern, const QString& title,
                       const QString& defaultExtension, OpenDialogNeeds needs = OpenDialogNeeds::ExistingFile);
// The open dialog as the prompt sink asks it (request.kind OpenFile), for every open
// dialog of the programs: answers the chosen path, or "" on cancel. With
// ExistingFile the name chosen is looked at on a worker while the window answers
// (RunWithInterfaceAlive: a share that does not answer holds no window, and Стій
// ends the open, answering ""); a name that is no file there is said ("Файл не
// знайдено", or what stands there: NotPlainFileText, naming it) and the dialog is
// asked again in that name's folder, or with the name as given when its folder is
// not there. With ExistingFile the request carries kPromptFileMustExist: the
// program's own dialog tells such a name in itself and stays open. A request
// with no folder of its own carries kPromptFolderIsDefault (so does a save's
// with a bare name): the dialog may start where the question was last answered.
QString AskOpenFileRequest(PromptRequest request, OpenDialogNeeds needs = OpenDialogNeeds::ExistingFile);
// What a look at a chosen name found: what stands there (its mode) or the
// system's cause, and whether its folder is there.
struct ChosenLook {
    bool stopped = false;   // the user stopped the look (Стій), or it could not be made: nothing was found
    int failed = 0;         // the look could not start or failed: the system's cause (stopped is set)
    int error = 0;
    unsigned mode = 0;
    bool folderThere = false;
};
// Looks at absolute (the name shown as shown) on a worker while the window
// answers (RunWithInterfaceAlive): a share that does not answer holds no
// window, and Стій ends the look. Every look at a name the user chose, the
// file dialog's own included, goes through here. givenUp answering true (the
// dialog cancelled meanwhile) ends the look as Стій does. A look that cannot
// start (no thread for it) or fails is never made here instead, where a share
// that does not answer would hold the window: it is told (FileLookFailedText,
// or want of memory) unless tellFailure is false (the caller tells it), and
// answered as stopped with its cause.
ChosenLook LookAtChosenFile(const QString& shown, const QString& absolute, std::function<bool()> givenUp = {},
                            bool tellFailure = true);
// Whether something stands at the path the user chose, looked at on a worker
// (LookAtChosenFile), never on the interface thread: a save dialog's question
// before a file is replaced. A look the user stopped, or one that could not
// tell (anything but "no such file"), counts as there, so that nothing is
// replaced without the question.
bool ChosenFileIsThere(const QString& path);
// The status line of a look at a chosen file that lasts.
QString ChosenFileLookText(const QString& path);
// Called on the worker as a chosen file is about to be looked at (tests: a look
// that does not come back, as on a stalled network share).
inline Hook<void(const QString&)> ChosenFileLookHook{"ChosenFileLookHook", HookNeed::TestSeam};
// The text that tells a file chosen to be read is not there.
QString OpenFileMissingText(const QString& path);
// The text that tells a name to be read is there but is no plain file (a
// folder, a named pipe, a device), which is not opened: what it is when mode
// (of its status) is given, else the three in one.
QString NotPlainFileText(const QString& path, unsigned mode = 0);
// The same without the name (for a reader's own message that names the file).
QString NotPlainFileReason(unsigned mode = 0);
// Why a file was not opened for reading (OpenForRead, OpenPlainFileNoWait): for
// error 0 what stands there (NotPlainFileReason), else the system's text; given
// the file's path, a refusal for want of access names the file, its owner,
// group and mode and what to ask (RefusalReason).
QString OpenRefusedReason(int error, unsigned mode = 0, const QString& path = {});
// Why a bounded read of a file the user names (ReadPlainFileBounded) gave no
// bytes, in words: past its bound with its size, memory, what stands there, or
// the system's text. Empty for a read that succeeded.
QString PlainReadRefusedReason(const PlainFileRead& read);
// The same after the file's name and a line break.
QString PlainReadRefusedText(const QString& path, const PlainFileRead& read);
// The words for a line past its format's line bound (its number, the bound in bytes).
QString LineTooLongReason(qint64 line, qint64 bound);
// The words for a file past its bound (size and bound in bytes).
QString FileTooLargeReason(qint64 size, qint64 bound);
// The save dialog: proposes initialPath, asks before replacing an existing file, and
// after OK makes the chosen file's folder the current directory. askBeforeReplacing,
// when given, says for which chosen files the dialog asks (a writer that asks
// itself, as the picture writer does about a companion, is asked once only).
QString ShowSaveDialog(QWidget* owner, const QString& initialPath, const QString& filterDescription,
                       const QString& filterPattern, const QString& title,
                       const QString& defaultExtension,
                       const std::function<bool(const QString&)>& askBeforeReplacing = {});
// The file a print goes into when it is printed as a PDF file (no printer
// installed, or the PDF entry chosen): the save question for one PDF file,
// proposing proposed. Answers the path, or "" on Скасувати.
QString AskPdfFileName(QWidget* owner, const QString& proposed);
// A save dialog's OK makes the chosen file's folder the current one: the next
// dialog without a folder of its own starts there. Every save dialog calls it.
// The change is made on a worker while the window answers
// (RunWithInterfaceAlive), never on the interface thread.
void EnterFolderOfSavedFile(const QString& path);
// Makes folder (absolute) the current one, as EnterFolderOfSavedFile does: on
// a worker while the window answers; Стій leaves the current folder as it was.
// Nothing of the program's own may count on when the change is made (a folder
// that stopped answering makes it late): the names it hands to the work it
// starts are absolute.
void EnterFolder(const QString& folder);
// The folder a file dialog starts in for a proposed name: its folder part, or
// the current folder when it has none.
QString StartFolderFor(const QString& proposed);
// Where a file question starts, for every file question of the programs: a
// folder of its own when the question has one (ownFolder: the folder a
// proposed path names, one that matters: the project's, the file's own);
// else the current folder, marked kPromptFolderIsDefault, so that the dialog
// starts where this question was last answered (kept across runs), and only
// a question never answered starts in the current folder.
void SetQuestionStart(PromptRequest& request, const QString& ownFolder);
// The colour dialog with the custom colours; answers the chosen colour, or current
// on cancel (classic RGB values).
quint32 PickColor(QWidget* owner, quint32 current);
// The font dialog on DrawFont (shell/settings_vars.h): a name is cut to 31
// characters; OK sets name, size, bold (weight above 550) and italic.
void ChooseDrawFont(QWidget* owner);
// The folder dialog, opening on initialFolder when it exists. Answers the chosen
// folder, or "" on cancel. flags are passed through (0 or 0x40).
QString BrowseForFolder(QWidget* owner, const QString& title, int flags, const QString& initialFolder);
