// The prompt sink: every message box, input box and common dialog of the three
// programs goes through Prompt(). A window back end answers it in a normal run;
// tests queue answers and read back what was asked; a headless run (offscreen or
// minimal platform, or no GUI application) with no queued answer never blocks: it
// takes the default answer and logs the question to standard error.
// This layer knows no widgets: the window back end is installed from above.
#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

enum class PromptKind {
    Message,    // message box: text, title, style bits
    Input,      // input box: text, title, default text
    OpenFile,   // open-file dialog: title, filter, folder, default name
    SaveFile,   // save-file dialog
    Folder,     // folder picker
    Color,      // colour picker: value holds the start colour (QColor or RGB int)
    Font,       // font picker: value holds the start QFont
    Other,      // any other modal question
};

// Message box style bits and answers (the classic button and icon codes).
namespace MsgStyle {
enum : int {
    OkOnly = 0, OkCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5,
    Critical = 16, Question = 32, Exclamation = 48, Information = 64,
    DefaultButton2 = 256, DefaultButton3 = 512,
};
}
namespace MsgAnswer {
enum : int { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };
}

struct PromptRequest {
    PromptKind kind = PromptKind::Message;
    QString title;
    QString text;          // the question, prompt or message
    int style = 0;         // message box style bits
    QString defaultText;   // input box default, start file name or folder
    QString filter;        // file dialog filter ("Text (*.txt)|*.txt" or Qt form)
    QString folder;        // start folder of file and folder dialogs
    QVariant value;        // start value of colour and font pickers
    int flags = 0;         // dialog-specific flags, passed through
    QVariant extra;        // colour picker: the 16 custom colours (list of RGB ints)
};

struct PromptAnswer {
    int button = 0;        // message box answer (MsgAnswer); 0 when not a message box
    QString text;          // text entered, or the path chosen; empty when cancelled
    bool accepted = false; // false when cancelled / closed
    QVariant value;        // colour or font chosen
    QVariant extra;        // colour picker: the custom colours as the dialog left them
};

using PromptHandler = std::function<PromptAnswer(const PromptRequest&)>;

// The central entry: asks the question and answers it (see the top of this file).
PromptAnswer Prompt(const PromptRequest& request);

// The answer taken when nobody answers: for a message box the default button of
// its style; for an input box its default text (accepted); otherwise cancelled.
PromptAnswer DefaultPromptAnswer(const PromptRequest& request);
// The buttons of a message box style, in order (MsgAnswer codes).
QList<int> MessageButtons(int style);

// The window back end used in an interactive run; the program installs its widget
// back end at start. Without one, questions take their default answer, as headless.
void SetPromptHandler(PromptHandler handler);
// True when no window may wait for a person: offscreen/minimal platform, no GUI
// application, or an unattended run going (UnattendedPrompts).
bool PromptIsHeadless();

// An unattended run (a batch job): while one lives, no question waits for a
// person, on a display or not. Every question takes the answer a headless run
// takes (a queued test answer first), is written to standard error, and its text
// is kept, so that the run can give what was said as part of the reason a step
// failed. Scopes nest; the texts are shared.
class UnattendedPrompts {
public:
    UnattendedPrompts();
    ~UnattendedPrompts();
    UnattendedPrompts(const UnattendedPrompts&) = delete;
    UnattendedPrompts& operator=(const UnattendedPrompts&) = delete;
    // The texts asked since the last call (or since the run began), in order.
    static QStringList TakeTexts();
};

// --- test side ---
void QueuePromptAnswer(const PromptAnswer& answer);
void QueuePromptButton(int button);                    // a message box answer
void QueuePromptText(const QString& text, bool accepted = true);  // input box / file path
int QueuedPromptCount();
// Called with every question as it comes, before it is answered, in the asking
// thread (a test looks at the program's state while the question is up); null
// removes it.
void SetPromptSpy(std::function<void(const PromptRequest&)> spy);
// Every request asked since the last ClearPrompts(), in order.
QList<PromptRequest> AskedPrompts();
void ClearPrompts();   // empties both the queue and the record
