// What an entry found at a name is, in the words a message uses for it: a file,
// a folder, a FIFO, a socket, a link or a device, and the forms of the words
// that agree with it ("тека, що лишилася", "канал, що лишився").
#pragma once
#include <QString>

#include <sys/stat.h>

// The kind of the entry of mode, as a person reads it.
inline QString EntryKindText(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFLNK: return QStringLiteral("символьне посилання");
    case S_IFIFO: return QStringLiteral("іменований канал (FIFO)");
    case S_IFDIR: return QStringLiteral("тека");
    case S_IFSOCK: return QStringLiteral("сокет");
    case S_IFCHR:
    case S_IFBLK: return QStringLiteral("файл пристрою");
    default: return QStringLiteral("файл");
    }
}

// Of the three forms of a word given (masculine, feminine, neuter), the one
// that agrees with EntryKindText(mode): a folder is feminine, a link neuter,
// every other kind masculine.
inline QString EntryKindAgrees(mode_t mode, const QString& masculine, const QString& feminine, const QString& neuter)
{
    switch (mode & S_IFMT) {
    case S_IFDIR: return feminine;
    case S_IFLNK: return neuter;
    default: return masculine;
    }
}

// The pronoun that stands for the entry of mode in the accusative ("приберіть
// його", "приберіть її"): EntryKindAgrees's forms of "він".
inline QString EntryKindIt(mode_t mode)
{
    return EntryKindAgrees(mode, QStringLiteral("його"), QStringLiteral("її"), QStringLiteral("його"));
}

// The command that removes the entry of mode at path, as its owner types it.
inline QString RemoveCommandText(const QString& path, mode_t mode)
{
    QString quoted = path;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return ((mode & S_IFMT) == S_IFDIR ? QStringLiteral("rm -r -- '%1'") : QStringLiteral("rm -- '%1'")).arg(quoted);
}
