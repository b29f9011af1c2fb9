/*
 * Sends a computation's progress, stop checks and questions through one current pointer, which
 * nested scopes replace and put back; memory shortages are counted here and then reported the same
 * way.
 */
#include "runtime/feedback.h"

#include "runtime/dialogs.h"
#include "runtime/operation.h"
#include "platform/promptsink.h"
#include "runtime/uitext/uitext.h"

namespace {
OperationFeedback defaultFeedback;
// Not owned: the object given to a scope must outlive it. Null selects defaultFeedback.
OperationFeedback* current = nullptr;
}  // namespace

void OperationFeedback::Progress(float p)
{
    ShowProgress(p);
}

bool OperationFeedback::Stopped() const
{
    return RunLevel == 0;
}

int OperationFeedback::Ask(const QString& text, int style)
{
    return MsgBoxU(text, style);
}

QString OperationFeedback::ChooseSaveFile(const SaveFileQuestion& q)
{
    return ShowSaveDialog(nullptr, q.initialPath, q.filterDescription, q.filterPattern, q.title,
                          q.defaultExtension);
}

OperationFeedback& CurrentFeedback()
{
    return current ? *current : defaultFeedback;
}

FeedbackScope::FeedbackScope(OperationFeedback& f) : previous_(current)
{
    current = &f;
}

FeedbackScope::~FeedbackScope()
{
    // Scopes must end in reverse order: with A then B open, ending B brings back A, and ending A
    // brings back null.
    current = previous_;
}

namespace {
int notEnoughMemory = 0;
QString lastNotEnoughMemory;
}  // namespace

void ReportNotEnoughMemory(const QString& what)
{
    ++notEnoughMemory;
    lastNotEnoughMemory = NotEnoughMemoryText(what);
    // Refused before asking, so the operation is already ending while the message waits for its
    // answer.
    RefuseOperation(lastNotEnoughMemory);
    CurrentFeedback().Ask(lastNotEnoughMemory, MsgStyle::Exclamation);
}

int NotEnoughMemoryCount() { return notEnoughMemory; }

QString LastNotEnoughMemoryText() { return lastNotEnoughMemory; }
