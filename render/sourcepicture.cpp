#include "render/sourcepicture.h"
#include "runtime/feedback.h"

#include "picture/openpicture.h"
#include "picture/picdoc.h"
#include "platform/promptsink.h"
#include "render/drawmap.h"
#include "render/picpro.h"
#include "runtime/commandindex.h"
#include "runtime/uitext/uitext.h"
#include "terrain/mapmodel.h"

bool EnsureSourcePicture()
{
    SourcePicture = nullptr;
    ComputeMapCorners(MapRecord);
    PicDoc* active = dynamic_cast<PicDoc*>(ActiveChildWindow());
    if (active && PictureIsOpen(active) && PictureShowsMap(active)) {
        SourcePicture = active;
        return true;
    }
    for (PicDoc* doc : PictureWindows()) {
        if (PictureShowsMap(doc)) {
            SourcePicture = doc;
            return true;
        }
    }
    const QString question =
        QStringLiteral("Не знайдено дійсного джерела 2D зображення") + QStringLiteral("\r\n") + QStringLiteral("Малювати один?");
    if (CurrentFeedback().Ask(question, MsgStyle::YesNo + MsgStyle::Question) != MsgAnswer::Yes)
        return false;
    PicDoc* fresh = OpenPicture(QString(), -1, false);
    // The map goes into this new picture, whatever an earlier drawing left in
    // NewPictureFlag: a second new picture would leave this one empty beside it.
    const std::int16_t asked = NewPictureFlag;
    NewPictureFlag = 0;
    const bool drawn = DrawMap(fresh);
    NewPictureFlag = asked;
    // A new picture is shown from its middle, as the new picture command shows it;
    // a map that gave no picture at all (refused, or stopped before its first
    // pixels) leaves no empty window behind.
    if (PictureIsOpen(fresh) && fresh->dib)
        fresh->PicCentre();
    else if (!drawn && PictureIsOpen(fresh))
        fresh->CloseWindow(1);
    return drawn;
}
