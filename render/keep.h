// Keeping a drawing: when a drawing operation has finished drawing onto a
// picture window's Picture1, CommitOverlay decides what becomes of it: kept in
// the picture, copied with the picture into a new window, left as a temporary
// drawing, or discarded. Unless asked to keep without asking, the user chooses
// in the dialog frmKeep; the choice is remembered in KeepChoice.
#pragma once
#include "platform/hookslot.h"

#include "render/settings_vars.h"  // KeepChoice

#include <QString>
#include <functional>

class PictureBox;

// One-shot request to keep the next drawing in its picture without asking;
// cleared by every CommitOverlay call.
extern bool KeepWithoutAsking;

// Keeps or drops what was drawn on pictureBox (the Picture1 of a picture window).
// what names the drawing in the question. Call while the operation still runs
// (RunLevel above 0); RunLevel is as before afterwards. True only when the
// drawing went into the same picture.
bool CommitOverlay(PictureBox* pictureBox, const QString& what);

// The question's caption for a drawing.
QString KeepQuestion(const QString& what);

// Asks with frmKeep (captioned caption) and leaves the answer in KeepChoice. A
// queued test answer or a headless run goes through the prompt sink (kind
// Other, value = the option index) and never blocks; the preselected option
// stands when nobody answers.
void AskKeepChoice(const QString& caption);
// The modal keep dialog of a windowed run (render/ui/keep_dialog.h binds it);
// unset, the question goes through the prompt sink.
inline Hook<void(const QString& caption)> ShowKeepDialogHook{"ShowKeepDialogHook"};
