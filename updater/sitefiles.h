// The files the update site offers beside each other: "version.html" (whose digits
// name the archive), the archive "ovx<digits><language>.zip" and its SHA-256 digest
// "<archive>.sha256" in the form sha256sum writes.
#pragma once
#include <QByteArray>
#include <QString>

// The digits of a version file: from every line, in order, the characters "0" to
// "9", up to the first empty line. A line ends at CR or CR LF; a lone LF does not end
// one. All digits found are answered; the caller keeps the last four.
QString VersionFileDigits(const QByteArray& content);
// The last four digits of a version file, or empty when it holds fewer.
QString VersionDigitsOfFile(const QByteArray& content);
// "ovx" + the four digits + the language word + ".zip".
QString UpdateArchiveName(const QString& digits, const QString& languageWord);
// "Версія " + d1d2.d3.d4.
QString UpdateVersionText(const QString& digits);
// The digest file's name beside the archive.
QString DigestFileName(const QString& archiveName);

// The digest a digest file gives for archiveName, as 64 lower-case hex digits: its
// first non-empty line holds 64 hex digits (either case), optionally blanks, an
// optional "*" and a file name, which must then equal archiveName. Empty when the
// file has no such line or names another file.
QByteArray ParseDigestFile(const QByteArray& content, const QString& archiveName);
// The same of the files fetched to path, each read whole only when it is a plain
// file within the bound of the site's text files (readbound::kUpdateSiteText):
// a named pipe, a device or a larger file gives nothing.
QString ReadVersionDigits(const QString& path);
QByteArray ReadDigestFile(const QString& path, const QString& archiveName);
// The SHA-256 of a file as 64 lower-case hex digits; empty when it cannot be read.
QByteArray FileSha256(const QString& path);
