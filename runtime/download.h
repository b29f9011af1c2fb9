// The download routine: the one way the main program fetches a file by address,
// over http, https or ftp (through one kept internet handle, or a direct anonymous
// FTP connection of its own), or as a copy from a local or network path.
#pragma once
#include "platform/hookslot.h"
#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>

// The program's one internet handle (a libcurl easy handle), opened at the first
// internet download and kept until CloseInternet; null when none.
extern void* InternetHandle;
// The direct anonymous FTP connection, kept from the first direct-FTP download of a
// long operation until EndOperation closes it; null when none. FtpConnectionHost is
// the host it serves: a download from another host connects anew.
extern void* FtpConnection;
extern QString FtpConnectionHost;

// What the first block of the last download that delivered one looked like. A PNG
// received for a ".jpg" name is converted, after which DownloadedJpeg tells whether
// the conversion succeeded and DownloadedPng is false.
extern bool DownloadedJpeg;
extern bool DownloadedPng;
extern bool DownloadedGif;
extern bool DownloadedZip;

// The port of direct FTP connections (21; tests point it elsewhere).
extern int DirectFtpPort;

// The most bytes a download may bring, by what it fetches (named by the local
// file): a zipped SRTM tile 26 MB, another zip (a land-cover tile) 64 MB, a
// version answer or text 1 MB, a map picture 32 MB, anything else 256 MB.
// Beyond it the transfer stops, the partial file is deleted and the answer is 2.
// DownloadLimitMB (runtime/settings_vars.h; 0 = none) raises every cap to it.
qint64 DownloadSizeCap(const QString& localFile);

// How slow a download may be: it ends, as a failed read, when less than
// floorBytesPerSecond a second came over the last floorWindowSeconds (waiting for
// the answer included). Nothing else ends a transfer that keeps moving: a 26 MB
// tile over a slow line takes as long as it takes (at most the size cap over the
// floor). 0 switches the floor off.
struct DownloadTimeLimits {
    qint64 floorBytesPerSecond = 1024;
    int floorWindowSeconds = 60;
};
// The limits every download takes (tests shorten them).
extern DownloadTimeLimits DownloadLimits;
// The reason a download that ended by its floor gives: "less than 1024 bytes a
// second for 60 s".
QString DownloadTooSlowText(const DownloadTimeLimits& limits);

// Downloads address into localFile and answers
//   1  the file was received (and has the type its extension asks for) or copied;
//   0  no connection or request could be made, a read or a local write failed,
//      the speed floor ended it (DownloadLimits)
//      (also the copy of a path source), or not one byte came (the local file is
//      then removed, except when the request could not even be made: it is then
//      left untouched); a failed write is shown like a lost connection, with
//      WriteFailureText;
//   2  stopped (RunLevel 0; also when no operation runs), the first block does not
//      match the extension, the server answered an HTTP status of 400 or more,
//      more came than DownloadSizeCap allows, or a path source is missing; the
//      local file is removed. Redirects are followed to http and https only.
// label follows the status text while the routine runs; messageBoxOnFailure shows
// failures in message boxes instead of the status line; showStatus starts operation
// 19 (unless quiet) and shows the kilobytes received; quiet shows no progress.
// Addresses beginning with "http:", "https", "ftp:/" or "smb:/" (any case) are
// internet addresses; anything else is a path ("\" read as "/").
qint16 DownloadFile(const QString& address, const QString& localFile, const QString& label,
                    bool messageBoxOnFailure, bool showStatus, bool quiet);

// Why a download brought no file: its address, the answer DownloadFile gave, the
// HTTP status when the server answered one (0 otherwise) and the reason in words
// (the connection's error, "HTTP 404", the local file that could not be written,
// an answer of another type or beyond its size cap).
struct DownloadFailure {
    QString address;
    qint16 answer = 0;
    long httpStatus = 0;
    QString reason;
};
// While one lives, every download that brings no file (a stop by the user
// aside) adds its failure to the innermost one: a caller that goes on past a
// failed download (a tile counted as missing) learns afterwards which failed and why.
class DownloadFailureLog {
public:
    DownloadFailureLog();
    ~DownloadFailureLog();
    DownloadFailureLog(const DownloadFailureLog&) = delete;
    DownloadFailureLog& operator=(const DownloadFailureLog&) = delete;
    QList<DownloadFailure> failures;

private:
    DownloadFailureLog* outer_;
};

// Closes the internet handle; the next download opens a new one with the proxy and
// user agent as they are then. The FTP connection is left alone.
void CloseInternet();
// True for a numeric IPv4 loopback address (127.0.0.0/8).
bool IsLoopbackHost(const QString& host);
// Closes the direct FTP connection when open (the long-operation frame calls it at
// the end of every operation).
void CloseFtpConnection();

// A failure shown as the download routine shows a lost connection: in a message
// box (style 16) when messageBox, else between "*** " and " ***" on the status
// line, left there for a second.
void ShowDownloadFailure(const QString& text, bool messageBox);
// "Не вдалося записати файл: <path> (<reason>)": a local file that could not be
// written (a full disk, a folder that went away). An empty reason is left out.
QString WriteFailureText(const QString& path, const QString& reason);

// "Не вдалося отримати зображення карти" / "Будь ласка, підтвердьте своє
// підключення до Інтернету", style 48.
void ShowMapDownloadFailure();

// Conversion of a received PNG into a JPEG of the same name (the picture layer
// sets it; unset, the PNG stays and DownloadedJpeg becomes false).
inline Hook<bool(const QString& png, const QString& jpeg)> DownloadPngToJpeg{"DownloadPngToJpeg"};

// The progress counter of the last download: advanced per block of 1024 bytes by 1
// up to 30, by 0.1 up to 60, by 0.01 up to 90 and by 0.001 beyond.
double LastDownloadProgress();
