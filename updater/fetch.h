// The updater's own transfer routine: fetches one file of the update site into a
// local file, in 256-byte blocks, showing its progress and honouring a cancel.
// HTTPS by default with the certificate checked; plain HTTP only to a loopback host.
#pragma once
#include "updater/seams.h"

#include <QString>
#include <QtGlobal>
#include <functional>

// 0 idle, 1 a transfer runs, 2 the user asked to cancel it.
extern qint16 TransferState;
// The site: the address of the folder holding "version.html" and the archives.
extern QString UpdateSite;

// The user agent of every request.
inline constexpr const char* kUpdaterUserAgent = "OvxFresh";
// Bytes handed on at a time, and the least time between two progress texts.
inline constexpr int kFetchBlockBytes = 256;
inline constexpr qint64 kProgressIntervalMs = 1000;

// The address of file on site: "https://" in front of a site without a scheme (a
// scheme compares without case), "/" between site and file unless the site ends
// with one.
QString SiteFileAddress(const QString& site, const QString& fileName);
// True for an address the updater may fetch: https to any host, http only to a
// loopback host (127.0.0.0/8, ::1, localhost).
bool IsAllowedUpdateAddress(const QString& address);
// The progress text: the file name, CR LF, the total in kilobytes (halves to even)
// and " k".
QString FetchProgressText(const QString& fileName, qint64 total);

// The most bytes a file of the site may have: the version page and a digest about
// 1 MB, an archive (or anything else) a few hundred MB.
qint64 UpdateFileSizeCap(const QString& fileName);

// How a fetch ended.
enum class FetchOutcome {
    Complete,    // the whole file arrived: it is at the local path
    Nothing,     // no byte written (no connection, refused, an error status, an empty file)
    BrokenOff,   // some blocks arrived, then the transfer broke off: no file stays
    Cancelled,   // the user cancelled after some blocks: no file stays
    TooLarge,    // more came (or was announced) than UpdateFileSizeCap allows: no file stays
};

// Fetches UpdateSite + fileName into localPath and tells how it ended. A final
// status outside 2xx or a local write error deletes the file (Nothing); a transfer
// that did not end with the whole file leaves no file. showProgress receives the
// progress text after the first block and at most once a second after it. Serves
// the application's events between blocks (at most every 10 ms, so that a fast
// connection is not held to the pace of the event queue), so that a cancel
// (TransferState = 2) can come in.
FetchOutcome FetchSiteFileOutcome(const QString& fileName, const QString& localPath,
                                  const std::function<void(const QString&)>& showProgress = {});

// The same answering 1 only when the whole file arrived ("done"), else 0.
int FetchSiteFile(const QString& fileName, const QString& localPath,
                  const std::function<void(const QString&)>& showProgress = {});
