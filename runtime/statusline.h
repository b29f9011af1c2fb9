// The status label shared by the live read-out under the mouse and the live feeds.
// While the pointer is over a picture whose read-out is switched on, the read-out
// keeps the label: a feed's repeated line (the GPS time and speed, a UDP reception)
// waits and is shown when the pointer leaves. Everything else goes to the label at
// once through SetStatus.
#pragma once
#include <QString>

class QObject;

// The window whose read-out now keeps the label (a picture window), or null to let
// it go; a line that waited meanwhile is shown then. A holder that is destroyed lets
// go by itself.
void HoldStatusForReadout(QObject* holder);
// The window that keeps the label, or null.
QObject* StatusReadoutHolder();
// A live feed's repeated status line: shown through SetStatus unless a read-out
// keeps the label, in which case the latest one waits.
void SetFeedStatus(const QString& text);
