// A picture file read while the interface stays alive. The decoder process may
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

// How long a read runs before it shows in the status line and takes the Stop.
constexpr int kAttendedQuietMs = 500;

// DecodePictureFile(path) with the interface alive, on the program's main thread;
// anywhere else (no application, a worker thread) the plain read.
// Inside a long operation that already runs, that operation's Stop stops the
// read too and its status line comes back after it.
DecodedPicture DecodePictureAttended(const QString& path, DecodeReading reading = DecodeReading::Attended);

// The status line of a read that lasts.
QString ReadingPictureText(const QString& path);
