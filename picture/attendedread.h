// A picture file read while the interface stays alive (readpicture.h has the
// reading itself). The decoder process may
// take minutes over a file made to slow it; the interface thread must not wait
// on it blind. The read runs on a worker thread; the interface thread serves its
// events meanwhile (windows repaint, timers run), the user's input held back at
// first. A read that lasts beyond kAttendedQuietMs shows in the status line and
// is stopped as every long operation is (Stop; RunLevel 0): the decoder is ended
// and the read answers Stopped. All along the main window's commands are held
// (QuickStopWait), and a close of the main window stops the read and then closes.
// Only a stop ends the read early: another operation that ends under it (run
// from a window the hold does not reach) leaves it reading, its frame up again.
#pragma once
#include "picture/picturedecoder.h"

#include <QString>

#include <functional>

// How long a read runs before it shows in the status line and takes the Stop.
constexpr int kAttendedQuietMs = 500;

// How a piece of work run with the interface alive ended.
enum class WorkEnd {
    Taken,        // it ran to its end, and its result is the caller's
    NotTaken,     // it ran to its end after a stop: its result is not to be used
    Stopped,      // stopped and left to its worker (a file access that did not come back)
    NotStarted,   // no worker thread could start: nothing ran
};
struct WorkAnswer {
    WorkEnd end = WorkEnd::Taken;
    int error = 0;   // NotStarted: the system's cause
};

// Runs work (given its stop) on a worker thread while this thread, the
// program's main one, serves the interface's events, as a read does (below):
// for the file work around a picture's read (where its file is, its
// companions). work keeps what it makes in what it owns (a shared holder):
// given up after a stop, it runs on alone and ends unseen. From any other
// thread (or with no interface) it runs at once on the calling thread.
WorkAnswer RunWithInterfaceAlive(const QString& path, std::function<void(const DecodeStop&)> work);

// Runs read (given the read's stop) on a worker thread while this thread, the
// program's main one, serves the interface's events, and answers its result.
// Every file access of the read (stat, open, read, decode) is the worker's, so
// a file that does not answer (a stalled network share) holds no window: Stop
// ends the wait, and a read that does not end within a moment of its stop is
// left to its worker (its picture, should one come, released there) and
// answers Stopped. Inside a long operation that already runs, that
// operation's Stop stops the read too and its status line comes back after
// it. A read whose worker thread cannot start is not waited for: it answers
// NoWorker with the system's cause.
DecodedPicture ReadWithInterfaceAlive(const QString& path, const std::function<DecodedPicture(const DecodeStop&)>& read);

// Whether the calling thread may run on more than one processor. A short look
// for another thread's or process's word before sleeping on it pays only then:
// on one processor the other cannot answer while this one looks.
bool MayRunBesideOthers();

// The status line of a read that lasts.
QString ReadingPictureText(const QString& path);
