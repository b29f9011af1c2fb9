#include "picture/picturehost.h"

#include "runtime/settings_vars.h"

// ---- host fallbacks ----

PictureHostRecord PictureHost;
namespace {
qint16 fallbackChildState = 0;
QString fallbackReadout;
}  // namespace

qint16 HostChildState() { return PictureHost.childState ? PictureHost.childState() : fallbackChildState; }
void SetHostChildState(qint16 state)
{
    if (PictureHost.setChildState)
        PictureHost.setChildState(state);
    else
        fallbackChildState = state;
}
QString HostReadout() { return PictureHost.readout ? PictureHost.readout() : fallbackReadout; }
void SetHostReadout(const QString& text)
{
    if (PictureHost.setReadout)
        PictureHost.setReadout(text);
    else
        fallbackReadout = text;
}
void SetHostMainCaption(const QString& text)
{
    if (PictureHost.setMainCaption)
        PictureHost.setMainCaption(text);
}
QString HostProjectFile() { return PictureHost.projectFile ? PictureHost.projectFile() : NetFileName; }

