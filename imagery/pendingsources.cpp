/*
 * Turns a call into a line of text with its arguments and appends it to one process-wide list that
 * lives until exit; nothing is drawn.
 */
#include "imagery/pendingsources.h"

namespace {

void Record(const QString& call)
{
    PendingSourceCalls() << call;
}

QString Target(PicDoc* target)
{
    return target ? QStringLiteral("target") : QStringLiteral("none");
}

}  // namespace

QStringList& PendingSourceCalls()
{
    static QStringList calls;
    return calls;
}

void DrawLandCoverMap(int16_t mode, PicDoc* target, int16_t legendPosition)
{
    Record(QStringLiteral("DrawLandCoverMap(%1, %2, %3)").arg(mode).arg(Target(target)).arg(legendPosition));
}
