// What a long computation reports or asks while it runs: progress, whether the user
// asked it to stop, a question, and a file to write. Computations (coverage, route,
// the path viewer's work) talk to CurrentFeedback() instead of opening windows, so
// they run the same under the main window, in a batch job or in a test.
//
// The default forwards to the long-operation frame (runtime/operation.h) and to the
// message box and file dialogs of the prompt sink (MsgBoxU, runtime/dialogs.h): the
// questions keep their order and texts. A test or another program installs its own
// object for a scope with FeedbackScope.
#pragma once
#include <QString>

// A save-file question as the save dialog shows it.
struct SaveFileQuestion {
    QString initialPath;        // proposed name (or path)
    QString filterDescription;  // e.g. "Text file (TXT)"
    QString filterPattern;      // e.g. "*.txt"
    QString title;              // the dialog's caption
    QString defaultExtension;   // added when the name has none
};

class OperationFeedback {
public:
    virtual ~OperationFeedback() = default;
    // Progress p of the operation's total (ShowProgress).
    virtual void Progress(float p);
    // True once the user asked the running operation to stop (RunLevel 0).
    virtual bool Stopped() const;
    // A question with a message-box style (platform/promptsink.h MsgStyle); answers a
    // MsgAnswer value.
    virtual int Ask(const QString& text, int style);
    // The file to save to; "" when the user cancels.
    virtual QString ChooseSaveFile(const SaveFileQuestion& q);
};

// The feedback in use: the innermost FeedbackScope's object, else the default.
OperationFeedback& CurrentFeedback();

// Installs an object as the current feedback until the scope ends.
class FeedbackScope {
public:
    explicit FeedbackScope(OperationFeedback& f);
    ~FeedbackScope();
    FeedbackScope(const FeedbackScope&) = delete;
    FeedbackScope& operator=(const FeedbackScope&) = delete;

private:
    OperationFeedback* previous_;
};

// A block of memory the program needed could not be had (a picture, a grid, a
// pixel array): shows the not-enough-memory message (NotEnoughMemoryText(what),
// exclamation) and ends the running long operation as refused (RefuseOperation:
// the status line then says so, not that the user stopped), so that it ends
// without the part it lacks. Counted, so that a caller that must not go on with a part missing
// (the batch job) can tell.
void ReportNotEnoughMemory(const QString& what);
// How many times ReportNotEnoughMemory was called in this process, and the text
// it showed last.
int NotEnoughMemoryCount();
QString LastNotEnoughMemoryText();
