#include "picture/ui/picwindow_keys.h"

#include "picture/keys.h"
#include "picture/ui/pictureboxview.h"
#include "picture/ui/picwindow.h"

#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>

namespace {

class PictureKeyFilter : public QObject {
public:
    explicit PictureKeyFilter(frmPic* window) : QObject(window), window_(window) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress || !window_)
            return false;
        auto* key = static_cast<QKeyEvent*>(e);
        const int code = VirtualKeyOf(*key);
        if (code == 0)
            return false;
        // Taken here, so that it does not come back through the window when the
        // control passes it on. The handler may wait (a paused operation) while
        // events run, the next key arriving through a nested call.
        PictureKeyDown(window_, code, ShiftBitsOf(int(key->modifiers())));
        return true;
    }

private:
    QPointer<frmPic> window_;
};

}  // namespace

void InstallPictureKeys(frmPic* window)
{
    if (!window)
        return;
    if (!PictureKeyServices.lastWindowState)
        PictureKeyServices.lastWindowState = [] { return int(LastPictureWindowState); };
    auto* filter = new PictureKeyFilter(window);
    window->installEventFilter(filter);
    // The frame round the window in the main window's area: the focus lands there
    // when the control that had it is disabled.
    if (QWidget* frame = window->FrameWindow(); frame != window)
        frame->installEventFilter(filter);
    for (QWidget* w : {static_cast<QWidget*>(window->Picture1View), static_cast<QWidget*>(window->HScroll1),
                       static_cast<QWidget*>(window->VScroll1)})
        if (w)
            w->installEventFilter(filter);
}
