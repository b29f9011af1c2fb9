// The decoder's box (picturedecoder.h): what the decoder process shuts itself
// into after its warm-up and before it reads a byte of a picture, for good. The
// image library has known faults a crafted file can reach; whatever such a file
// makes the decoder run, it may then only read the descriptors it was handed,
// write its answer and use its memory, and its signals and descriptors reach
// nothing but itself:
//   - hard limits it cannot raise: no file written (file size 0: a write to
//     any file ends it with SIGXFSZ), no core file, no new process (processes 0), few
//     descriptors, and processor time and address space no more than the
//     largest picture is ever given (DecoderBoxBound); each picture's own
//     limits are soft ones beneath them;
//   - no capability left (a decoder started by root is root no more) and no
//     new privileges (no program it could start would have more rights);
//   - a system-call filter. Allowed, each for what a decode needs once the
//     libraries are open (the decoder's own picture is read before the box):
//       read, readv, pread64, preadv, lseek, fstat, recvmsg, close, dup:
//         the descriptors it holds (its request socket, the picture's file,
//         its own memory figures opened before the box) and the next request;
//       write, writev, vmsplice: its answer (a large bitmap's rows given to
//         its output pipe as its own pages; a file written ends it, above);
//       mmap, mprotect, pkey_mprotect (never executable: every library it runs
//         was mapped before the box; asked for, it ends the decoder), munmap,
//         mremap, madvise, brk: its memory;
//       futex, poll, ppoll, select, pselect6, nanosleep, clock_nanosleep,
//         clock_gettime, clock_getres, gettimeofday, time, getrusage,
//         sched_yield, sched_getaffinity (its own only): its threads' waits
//         and clocks, the wait for the next request, the processor time it used;
//       getrlimit, setrlimit, prlimit64 (its own only): each picture's limits;
//       rt_sigprocmask, rt_sigaction, rt_sigreturn, sigaltstack,
//         restart_syscall; kill, tgkill, tkill to itself only (an abort);
//       clone of a thread only, exit, exit_group, getpid, gettid,
//         set_robust_list, set_tid_address, rseq, membarrier: its threads;
//       getuid, geteuid, getgid, getegid, getrandom, sysinfo, uname: what the
//         libraries ask of the machine;
//       fcntl F_GETFD, F_SETFD, F_GETFL, F_DUPFD, F_DUPFD_CLOEXEC: a reader's
//         questions of what it holds.
//     A file's figures by name (newfstatat; the filter cannot read the name,
//     and a name beside AT_EMPTY_PATH is still looked up) never reach the
//     system: the call is trapped and answered from the descriptor alone when
//     it names none (the system library's fstat), refused otherwise; statx is
//     told missing. A file opened for reading is refused (EACCES: a library
//     that looks for a file of its own reads on without it), and the rest is
//     refused (EPERM: flags changed or a lock taken on an open file the program
//     shares with it, an ioctl) except what only a hostile file asks for,
//     which ends the decoder at once (SIGSYS, told as such:
//     DecodeOutcome::DecoderBrokeOut): a file opened to be written or created,
//     a file removed, renamed, linked, truncated or changed in its rights or
//     times, a socket, a new process (a thread stays allowed), a new program,
//     another process's memory, a signal to any process or thread but its
//     own (kill, tkill, tgkill, a queued signal, a pidfd's), a descriptor made
//     to signal a process (fcntl F_SETOWN, F_SETOWN_EX, F_SETSIG, F_SETLEASE,
//     F_NOTIFY, F_SETFL with O_ASYNC), executable memory, and a call of
//     another architecture's numbering (32-bit x86, x32; a system that runs no
//     32-bit calls faults the decoder at one instead, SIGSEGV).
#pragma once

#include "pictureread/picturedecoder.h"

#include <csignal>
#include <cstddef>

// The signal the system ends a decoder with when it made a call the filter ends it for.
inline constexpr int kBoxKillSignal = SIGSYS;

// The most descriptors the decoder may have open in its box (its standard
// three, its warm-up picture, its own memory figures, a picture's file, and
// room for a reader's own).
inline constexpr int kBoxDescriptors = 32;

// Shuts the calling process into its box; addressSpaceNow is its address space
// now, which its hard limit is counted from. False when any part of it could
// not be set: the decoder must then decode nothing.
bool EnterDecoderBox(size_t addressSpaceNow);
