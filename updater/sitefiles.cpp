/*
 * Turns the small text files of an update site into values: the version digits and the SHA-256 of
 * an archive. The digits of a version file name the archive, and that name gives the digest file's
 * name and is checked against the name inside it. Parsing works on bytes alone, with thin readers
 * that bound the file's size first. Whatever cannot be read or parsed comes back empty, so test
 * for empty before comparing digests.
 */
#include "updater/sitefiles.h"
#include "platform/helpers.h"
#include "platform/plainfile.h"
#include "platform/readbounds.h"

#include "updater/texts.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>

// Gathers digits up to the first empty line. Only CR or CR LF ends a line; a lone LF counts as
// text. "5.1\r\n23\r\n\r\n99" gives "5123".
QString VersionFileDigits(const QByteArray& content)
{
    QString digits;
    QByteArray line;
    bool lineHasText = false;
    // Ends the current line; true when it was empty (the digits stop there).
    const auto endLine = [&]() {
        const bool empty = !lineHasText;
        line.clear();
        lineHasText = false;
        return empty;
    };
    for (qsizetype i = 0; i < content.size(); ++i) {
        const char c = content.at(i);
        if (c == '\r') {
            if (i + 1 < content.size() && content.at(i + 1) == '\n')
                ++i;
            if (endLine())
                return digits;
            continue;
        }
        lineHasText = true;
        if (c >= '0' && c <= '9')
            digits += QLatin1Char(c);
    }
    return digits;
}

// Keeps the last four digits, so "20245123" gives "5123"; fewer than four give an empty string.
QString VersionDigitsOfFile(const QByteArray& content)
{
    const QString digits = VersionFileDigits(content);
    return digits.size() < 4 ? QString() : digits.right(4);
}

QString UpdateArchiveName(const QString& digits, const QString& languageWord)
{
    return QStringLiteral("ovx") + digits + languageWord + QStringLiteral(".zip");
}

// Needs four digits: "5123" shows as 51.2.3 after the prefix.
QString UpdateVersionText(const QString& digits)
{
    return updatertext::kVersion + digits.left(2) + QLatin1Char('.') + digits.mid(2, 1) + QLatin1Char('.') +
           digits.mid(3, 1);
}

QString DigestFileName(const QString& archiveName)
{
    return archiveName + QStringLiteral(".sha256");
}

QByteArray ParseDigestFile(const QByteArray& content, const QString& archiveName)
{
    QByteArray line;
    for (const QByteArray& l : content.split('\n')) {
        if (!l.trimmed().isEmpty()) {
            // Kept untrimmed, so a space before the digest fails the hex check below.
            line = l;
            break;
        }
    }
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.size() < 64)
        return {};
    const QByteArray hex = line.left(64);
    for (const char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return {};
    QByteArray rest = line.mid(64);
    if (!rest.isEmpty() && rest.at(0) != ' ' && rest.at(0) != '\t')
        return {};   // a 65th hex digit or other text run on: no digest
    rest = rest.trimmed();
    if (rest.startsWith('*'))
        rest = rest.mid(1);
    // A digest without a name is accepted; a name must match exactly, case included.
    if (!rest.isEmpty() && QString::fromUtf8(rest) != archiveName)
        return {};
    // Lower case matches what toHex gives in FileSha256.
    return hex.toLower();
}

QByteArray FileSha256(const QString& path)
{
    QFile f;
    if (!OpenForRead(f, path))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        return {};
    return hash.result().toHex();
}

QString ReadVersionDigits(const QString& path)
{
    const PlainFileRead read = ReadPlainFileBounded(path, readbound::kUpdateSiteText);
    return read.ok() ? VersionDigitsOfFile(read.bytes) : QString();
}

QByteArray ReadDigestFile(const QString& path, const QString& archiveName)
{
    const PlainFileRead read = ReadPlainFileBounded(path, readbound::kUpdateSiteText);
    return read.ok() ? ParseDigestFile(read.bytes, archiveName) : QByteArray();
}
