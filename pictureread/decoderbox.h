// The decoder's box (picturedecoder.h): what the decoder process shuts itself
// into after its warm-up and before it reads a byte of a picture, for good. The
// image library has known faults a crafted file can reach; whatever such a file
// makes the decoder run, it may then only read the descriptors it was handed,
// write its answer and use its memory:
//   - hard limits it cannot raise: no file written (file size 0), no core
//     file, no new process (processes 0), few descriptors, and processor time
//     and address space no more than the largest picture is ever given
//     (DecoderBoxBound); each picture's own limits are soft ones beneath them;
//   - no capability left (a decoder started by root is root no more) and no
//     new privileges (no program it could start would have more rights);
//   - a system-call filter: the calls decoding from its descriptors needs are
//     allowed; a file opened for reading is refused (EACCES: a library that
//     looks for a file of its own reads on without it), and the rest is refused
//     (EPERM) except what only a hostile file asks for, which ends the decoder
//     at once (SIGSYS, told as such: DecodeOutcome::DecoderBrokeOut): a file
//     opened to be written or created, a file removed, renamed, linked,
//     truncated or changed in its rights or times, a socket, a new process
//     (a thread stays allowed), a new program, another process's memory or
//     signals.
#pragma once

#include "pictureread/picturedecoder.h"

#include <csignal>
#include <cstddef>

// The signal the system ends a decoder with when it made a call the filter ends it for.
inline constexpr int kBoxKillSignal = SIGSYS;

// The most descriptors the decoder may have open in its box (its standard
// three, its warm-up picture, its own memory figures, a picture's file and
// its bitmap's file of memory, and room for a reader's own).
inline constexpr int kBoxDescriptors = 32;

// Shuts the calling process into its box; addressSpaceNow is its address space
// now, which its hard limit is counted from. False when any part of it could
// not be set: the decoder must then decode nothing.
bool EnterDecoderBox(size_t addressSpaceNow);
