/*
 * Cuts the updater's command text at fixed positions, without looking for a separator, and joins
 * program arguments into such a text.
 */
#include "updater/commandline.h"

UpdaterCommandLine ParseUpdaterCommandLine(const QString& text)
{
    const QString line = text.isEmpty() ? QStringLiteral("ukr") : text;
    UpdaterCommandLine out;
    out.languageWord = line.trimmed().left(3).toLower();
    if (line.size() > 4)
        out.site = line.mid(4);
    return out;
}

QString JoinUpdaterArguments(const QStringList& arguments)
{
    return arguments.join(QLatin1Char(' '));
}
