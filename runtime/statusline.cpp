/*
 * Keeps at most one waiting feed line while a read-out holds the status label, and hands it to
 * SetStatus when the hold is released by call.
 */
#include "runtime/statusline.h"

#include "runtime/operation.h"

#include <QPointer>
#include <utility>

namespace {

QPointer<QObject>& Holder()
{
    static QPointer<QObject> holder;
    return holder;
}

QString& WaitingLine()
{
    static QString line;
    return line;
}

}  // namespace

void HoldStatusForReadout(QObject* holder)
{
    if (Holder() == holder)
        return;
    if (holder && !Holder())
        WaitingLine().clear();   // a line left from a holder that went away is old
    Holder() = holder;
    // The waiting line is emptied as it is handed over, so it appears once.
    if (!holder && !WaitingLine().isEmpty())
        SetStatus(std::exchange(WaitingLine(), QString()));
}

QObject* StatusReadoutHolder()
{
    return Holder().data();
}

void SetFeedStatus(const QString& text)
{
    if (Holder())
        WaitingLine() = text;
    else
        SetStatus(text);
}
