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
// A drawing that left the picture as it was (its box shows the picture's bitmap
// pixel for pixel: no source set, an empty file, nothing of it in view) has
// nothing to keep: nothing is asked and NothingDrawn says so, with whyNothing
// when the drawer knows the reason.
bool CommitOverlay(PictureBox* pictureBox, const QString& what, const QString& whyNothing = {});

// Whether pictureBox still shows its picture's bitmap pixel for pixel: what a
// drawing that drew nothing leaves.
bool PictureLeftAsItWas(PictureBox* pictureBox);
// The end of every drawing that drew nothing, the one road for it: no question,
// the one-shot KeepWithoutAsking dropped, and the status line (now and at the
// operation's end) says what was not drawn and why (the general words when why
// is empty). told: the caller's own end says why (the files it could not read
// named there), and the status line is left to it.
void NothingDrawn(const QString& what, const QString& why = {}, bool told = false);
// The status line of NothingDrawn.
QString NothingDrawnText(const QString& what, const QString& why);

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
