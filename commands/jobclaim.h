// The claim of a job line: its log, made in one step already holding its "BEGIN"
// line and its owner, so that of any number of runs (in this program, in other
// containers, on other machines sharing the job folder) exactly one takes a line
// up, and a claim left by a run that is over is taken over by one run alone.
//
// The "BEGIN" line keeps its four fields (word, run identifier, local date and
// time) and carries the owner after them:
//   BEGIN <run id> <MM-DD-YYYY> <hh:mm:ss> utc=<yyyy-MM-ddThh:mm:ssZ> host=<name>
//         boot=<boot id> pidns=<process-id space> start=<ticks> program=<dev:inode>
// (each field after a TAB). A log written before the owner was recorded keeps
// being read: its run is then judged by its identifier and local stamp.
//
// While the line runs, its run renews the claim every kJobClaimRenewSeconds with
//   RENEW <run id> <MM-DD-YYYY> <hh:mm:ss> utc=<yyyy-MM-ddThh:mm:ssZ>
// A claim whose process cannot be seen from here (another host, another boot,
// another container) holds only while it is renewed: kJobClaimStaleSeconds after
// its log last changed it is stale. Its stamps come from the other machine's
// clock and this machine's may be wrong too, so neither judges it: the log's
// modification time, which the job folder's file system sets on every renewal,
// is compared with the one the same file system gives a file this run has just
// made there (JobFolderClock). A run on a host whose clock runs ahead or behind
// (of this one or of the file server) holds its line while it renews it, and
// loses it only once the folder has seen no renewal for that long. A claim taken
// over is replaced whole by the new run's, whose second line tells whose claim
// it replaced and why (unless that run gave the line up, with its "FAILED" line):
//   TAKEOVER <run id> <MM-DD-YYYY> <hh:mm:ss> <why>
#pragma once

#include "commands/jobline.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

// Who took a line up: the machine (host name, boot, process-id space) and the
// process on it (identifier, start in clock ticks after the boot, program file).
struct JobClaimOwner {
    QString host;
    QString boot;
    QString pidSpace;
    qint64 pid = 0;
    qint64 startTicks = 0;
    QString program;   // "<device>:<inode>" of the program file
    // When this machine's boot began (UTC); known for this process alone
    // (ThisJobClaimOwner), never written into a claim.
    QDateTime bootStartedUtc;

    bool known() const { return !host.isEmpty() && !boot.isEmpty() && pid > 0 && startTicks > 0; }
    bool sameMachine(const JobClaimOwner& o) const
    {
        return host == o.host && boot == o.boot && pidSpace == o.pidSpace;
    }
};

// This process as a claim's owner.
JobClaimOwner ThisJobClaimOwner();
// The process of this machine with that identifier as the system sees it now
// (empty fields when there is none).
JobClaimOwner LocalJobProcess(qint64 pid);

// The owner's fields after the stamp of a "BEGIN" line (without a leading TAB).
QString JobClaimOwnerFields(const JobClaimOwner& owner, const QDateTime& utc);

// What a line's log says of the run that took the line up.
struct JobLogClaim {
    bool jobLog = false;   // empty, or beginning with a "BEGIN" line of a run
    bool empty = false;    // made, nothing in it (yet)
    bool ended = false;    // an "END" line follows its last "BEGIN"
    bool failed = false;   // a "FAILED" line follows its last "BEGIN": the run gave it up
    qint64 runId = 0;      // the run identifier of its last "BEGIN" line (0: none)
    QDateTime begun;       // that line's local date and time (invalid when unreadable)
    QDateTime begunUtc;    // its UTC stamp (invalid in a log of the older form)
    QDateTime renewedUtc;  // the last RENEW of that run after it (else begunUtc)
    JobClaimOwner owner;   // its owner (not known in a log of the older form)
    QDateTime modified;    // when the file last changed, as the job folder's file system stamped it
    QString path;          // the log read
    QByteArray bytes;      // the log as read
};
JobLogClaim ReadJobLogClaim(const QString& logPath);

// Whether the run that made a claim of the older form (identifier and local stamp
// alone) still goes: a live process of this program by that id, started before
// then.
bool JobRunIsGoing(qint64 runId, const QDateTime& begun);

// An empty claim younger than this is being written by its run; an older one is
// the leftover of a run that could not write it.
inline constexpr qint64 kFreshEmptyClaimSeconds = 30;
// How often a run renews the claim of the line it works on, and how long after
// its log last changed (its last renewal, or its BEGIN) a claim whose process
// cannot be seen from here holds, on the job folder's clock. The gap between them
// bears renewals held up by a busy network folder.
inline constexpr int kJobClaimRenewSeconds = 60;
inline constexpr int kJobClaimStaleSeconds = 300;

// The renewal line of a run's claim.
QString JobClaimRenewLine(qint64 runId, const QDateTime& when);

// The job folder's own clock, read against this machine's: the modification time
// the folder's file system gave a file this run has just made there, and this
// machine's clock (UTC) at that moment. On a shared folder the file server stamps
// its files, whatever the clocks of the machines sharing it say.
struct JobFolderClock {
    QDateTime folderUtc;   // invalid: it could not be read (why says so)
    QDateTime localUtc;
    QString why;
    JobFolderClock() = default;
    // Both clocks agreeing at that time.
    JobFolderClock(const QDateTime& utc) : folderUtc(utc.toUTC()), localUtc(utc.toUTC()) {}
    JobFolderClock(const QDateTime& folder, const QDateTime& local) : folderUtc(folder.toUTC()), localUtc(local.toUTC()) {}
    bool valid() const { return folderUtc.isValid() && localUtc.isValid(); }
    // A time of this machine's clock on the folder's.
    QDateTime onFolderClock(const QDateTime& local) const { return local.toUTC().addSecs(localUtc.secsTo(folderUtc)); }
};
// Reads the clock of folder by making a file of this run's own there (removed
// at once); localUtc is this machine's clock (unset: the system's now).
JobFolderClock ReadJobFolderClock(const QString& folder, const QDateTime& localUtc = {});

// Whether the run that made a claim still works on its line, seen from self:
//  - a claim whose run ended or gave the line up goes no more;
//  - a claim of this host from an earlier boot (its last stamp before this boot
//    began, its log not changed since) goes no more: that run ended with its boot;
//  - a claim of another machine (another host, boot or process-id space: a
//    container, also this one before it was restarted) goes while it is renewed:
//    until staleSeconds after its log last changed, on the folder's clock; a
//    change more than staleSeconds ahead of the folder's now (a time set by
//    hand) tells nothing, so such a claim is over;
//  - one of this machine goes while a process with its identifier, start and
//    program lives;
//  - an empty claim goes while it is fresh (kFreshEmptyClaimSeconds on the
//    folder's clock);
//  - a claim of the older form goes by JobRunIsGoing.
// probe gives a local process by identifier (unset: LocalJobProcess); clock is
// the folder's (unset: read in the log's folder now). A claim that needs the
// folder's clock goes while that clock cannot be read: it cannot be judged.
bool JobClaimIsGoing(const JobLogClaim& claim, const JobClaimOwner& self,
                     const std::function<JobClaimOwner(qint64)>& probe = {}, const JobFolderClock& clock = {},
                     int staleSeconds = kJobClaimStaleSeconds);
// Why a claim judged stale (JobClaimIsGoing false) is over, in words for the log
// of the run that takes it over ("run 77 on host b (boot ..., pid:[..]): its log
// unchanged since 2026-03-07T12:05:09Z on the folder's clock, 2026-03-07T12:10:10Z
// there now; a claim holds 300 s after its last renewal").
QString JobClaimStaleReason(const JobLogClaim& claim, const JobClaimOwner& self, const JobFolderClock& clock,
                            int staleSeconds = kJobClaimStaleSeconds);

// The bytes of a claim made of text: each line in cp1251 with CR LF.
QByteArray JobClaimBytes(const QString& text);

// Makes the claim: the log created new-only, already holding text (one or more
// lines, cp1251, CR LF each), through a file of this run's own that is linked into
// place. False when a log of that name exists (another run took the line up first).
// A link that answers "exists" is believed only when the name holds this run's
// file (the same file, or its bytes): a network file system answers so to a link
// it made once it is sent again. Throws JobLineError with the system's reason when
// it cannot be made.
bool MakeJobClaim(const QString& logPath, const QString& text);
// The system's link (tests: a network file system's answers).
extern std::function<int(const char* from, const char* to)> JobClaimLink;

// Takes over a claim judged stale (judged: its bytes) by putting this run's claim
// (text) in its place in one step. Runs taking it over at once exclude each other
// with the lock of the log's folder (FolderLock: a file only those who may write
// the folder may open, so a reader of the log holds back no run), waited for
// kTakeOverWaitMs at most; the one that holds it replaces the claim only while
// the name still holds that file with the bytes judged. False when the claim
// changed meanwhile (renewed, or taken over by another run): the line is left to
// its run. Throws JobLineError when it cannot be made.
bool TakeOverStaleJobClaim(const QString& logPath, const QByteArray& judged, const QString& text);
inline constexpr qint64 kTakeOverWaitMs = 5000;

// Whether the log still holds this run's claim (its bytes begin with claim): a
// claim taken over by another run no longer does.
bool JobClaimStillOurs(const QString& logPath, const QByteArray& claim);
