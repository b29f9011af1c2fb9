// The updater's command line: the language word, a separator and the site, as the
// main program writes it ("ukr," + site + "/download/").
#pragma once
#include <QString>
#include <QStringList>

struct UpdaterCommandLine {
    QString languageWord;   // three characters, lower case ("ukr" for an empty line)
    QString site;           // empty when the line names none
};

// Reads the text after the program's own path. The language word is the first three
// characters of the trimmed text, lower-cased; the fourth character is skipped
// unread; the site is the untrimmed text from the fifth character on, only when the
// text is longer than four characters. An empty text counts as "ukr".
UpdaterCommandLine ParseUpdaterCommandLine(const QString& text);

// The program's arguments (without its own path) as one command-line text: joined
// with one blank.
QString JoinUpdaterArguments(const QStringList& arguments);
