/*
 * Formats the stamp that opens a job log's BEGIN, TAKEOVER, FAILED and step lines.
 */
#include "commands/jobline.h"

QString JobStampLine(const QString& word, qint64 runId, const QDateTime& when)
{
    // No trailing TAB or line end: callers append further fields after their own TAB.
    return word + QLatin1Char('\t') + QString::number(runId) + QLatin1Char('\t') +
           when.toString(QStringLiteral("MM-dd-yyyy")) + QLatin1Char('\t') +
           when.toString(QStringLiteral("HH:mm:ss"));
}
