/*
 * Decides what becomes of a finished drawing on a picture window. CommitOverlay first compares the
 * box with the stored bitmap and leaves through NothingDrawn when they match; otherwise it asks
 * through AskKeepChoice and acts on the picture or on a new window made like it. The answer comes
 * back in the global KeepChoice, not as a return value.
 */
#include "render/keep.h"
#include "runtime/feedback.h"

#include "picture/bitmaps.h"
#include "picture/openpicture.h"
#include "picture/picturehost.h"
#include "picture/picdoc.h"
#include "platform/promptsink.h"
#include "runtime/operation.h"

bool KeepWithoutAsking = false;

QString KeepQuestion(const QString& what)
{
    return QStringLiteral("Зберегти ") + what + QStringLiteral(" у зображенні?");
}

void AskKeepChoice(const QString& caption)
{
    // Loading the dialog: a minimised main window comes back first, and not
    // keeping is never the preselected answer.
    if (PictureHost.restoreMainWindow)
        PictureHost.restoreMainWindow();
    // Answer 3 discards the drawing, so a remembered 3 falls back to 0, keeping it in the picture;
    // 0, 1 and 2 stay preselected.
    if (KeepChoice == 3)
        KeepChoice = 0;
    if (QueuedPromptCount() > 0 || PromptIsHeadless() || !ShowKeepDialogHook) {
        PromptRequest request;
        request.kind = PromptKind::Other;
        request.title = caption;
        request.text = caption;
        request.defaultText = QStringLiteral("frmKeep");
        request.value = int(KeepChoice);
        PromptAnswer answer = Prompt(request);
        // The option clicked counts at once; no answer leaves the preselected one.
        if (answer.value.isValid())
            KeepChoice = qint16(answer.value.toInt());
        return;
    }
    ShowKeepDialogHook(caption);
}

QString NothingDrawnText(const QString& what, const QString& why)
{
    const QString reason = why.isEmpty() ? QStringLiteral("на цьому зображенні немає чого показати") : why;
    return QStringLiteral("Нічого не намальовано (") + what + QStringLiteral("): ") + reason
           + QStringLiteral(". Зберігати нічого.");
}

void NothingDrawn(const QString& what, const QString& why, bool told)
{
    KeepWithoutAsking = false;
    // A stopped operation adds no note, but the one-shot request above is dropped either way.
    if (!told && !CurrentFeedback().Stopped())
        NoteAtOperationEnd(NothingDrawnText(what, why));
}

bool PictureLeftAsItWas(PictureBox* pictureBox)
{
    const PicDoc* pic = PictureOfBox(pictureBox);
    return pictureBox && pic && pic->dib && ImageShowsDib(pic->dib, pictureBox->Image);
}

bool CommitOverlay(PictureBox* pictureBox, const QString& what, const QString& whyNothing)
{
    bool result = false;
    if (!CurrentFeedback().Stopped()) {
        const qint16 running = RunLevel;
        PicDoc* pic = PictureOfBox(pictureBox);
        if (PictureLeftAsItWas(pictureBox)) {
            NothingDrawn(what, whyNothing);
            return false;
        }
        // 0 means keeping in the same picture, so KeepWithoutAsking goes straight to the first
        // case and leaves KeepChoice alone.
        int choice = 0;
        if (!KeepWithoutAsking) {
            AskKeepChoice(KeepQuestion(what));
            choice = KeepChoice;
        }
        if (pic) {
            switch (choice) {
            case 0:
                pic->PicSet();
                pic->PicIsNew = true;
                result = true;
                break;
            case 1: {
                NewPictureLike(pic);
                PicDoc* target = SourcePicture;
                if (target && target != pic) {
                    // The box is copied before PicCls drops the drawing from the old window;
                    // afterwards there would be nothing left to copy.
                    target->dib = PictureToDib(*pictureBox, target->dib, 0, 0, 0, 0);
                    pic->PicCls();
                    target->PicCls();
                    target->Relayout();
                    target->PicCentre();
                    SignalGrid grid;
                    if (pic->GetSig(grid))
                        target->SetSig(grid);
                }
                break;
            }
            case 2:
                break;  // stays on screen as a temporary drawing
            default:
                pic->PicCls();
                break;
            }
        }
        RunLevel = running;
    }
    // Also reached after a stop, so a leftover request cannot silently keep the next drawing.
    KeepWithoutAsking = false;
    return result;
}
