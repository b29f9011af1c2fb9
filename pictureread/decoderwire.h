// What the program and its picture decoder say to each other
// (picturedecoder.h): the request the program sends for each picture, the
// answer the decoder gives back, and the waits on either side. Shared by the
// program's side (picturedecoder.cpp, decoderpool.cpp) and the decoder's
// (decoderserve.cpp); nothing else includes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include <sys/uio.h>

namespace decoderwire {

inline constexpr char kDecoderName[] = "ovxpicdecode";

// The decoder's answer: this header, then (for a picture) its colour table,
// its transparency table and its rows as the library keeps them (bottom row
// first, pitch bytes each). Its magic tells whether the decoder serves on
// (kServingMagic: it waits for the next request) or ends after it (kLastMagic).
inline constexpr char kLastMagic[8] = {'O', 'V', 'X', 'P', 'I', 'C', '1', '\n'};
inline constexpr char kServingMagic[8] = {'O', 'V', 'X', 'P', 'I', 'C', '2', '\n'};
// A large bitmap's rows (from kReleasedBitmapBytes on) are given to the pipe
// as the decoder's own pages (vmsplice): the program's read copies them once,
// straight into its bitmap, and the decoder gives each part of them back to
// the system once it is in the pipe: the picture is held once between the two,
// and no file of memory is made for it (the decoder may write no file).
inline constexpr size_t kReleasedBitmapBytes = size_t(16) << 20;
// The decoder's output pipe holds this much (fcntl F_SETPIPE_SZ, the most a
// user may ask by default): fewer turns between the two while a large bitmap
// crosses.
inline constexpr int kAnswerPipeBytes = 1 << 20;
// Said once by a decoder, before any answer, when its libraries are open: a
// replacement started ahead is taken only once it has said it.
inline constexpr char kReadyMagic[8] = {'O', 'V', 'X', 'R', 'D', 'Y', '1', '\n'};
struct Answer {
    char magic[8] = {'O', 'V', 'X', 'P', 'I', 'C', '1', '\n'};
    int32_t outcome = 0;   // DecodeOutcome
    int32_t width = 0, height = 0;
    int32_t type = 0, bpp = 0, pitch = 0;   // type: of a refusal as Damaged, what is damaged (PictureDamage)
    int32_t colours = 0, transparent = 0;
    uint32_t number = 0;   // the number of the request it answers
};

inline bool SameMagic(const Answer& a, const char* magic) { return std::memcmp(a.magic, magic, sizeof a.magic) == 0; }

// A request for one picture: this header on the decoder's input, the file's
// descriptor beside it.
struct Request {
    char magic[8] = {'O', 'V', 'X', 'R', 'E', 'Q', '5', '\n'};
    int64_t memoryBytes = 0;
    int64_t cpuSeconds = 0;
    uint32_t number = 0;   // drawn at random for each request: no answer sent before it can repeat it
    int32_t idleMs = 0;    // how long the decoder waits for the next request before it ends
    int32_t warmOnly = 0;  // 1: no picture (and no file); the decoder reads its own once more, answering nothing
};

// The exit status of a decoder that ended waiting for a request that did not
// come: a request sent as it ended is asked again of another.
inline constexpr int kIdleEndStatus = 3;
// The exit status of a decoder that could not shut itself into its box
// (decoderbox.h): it decoded nothing, and none of it can (told as a decoder
// that cannot run).
inline constexpr int kNoBoxStatus = 4;

// How long one wait for the decoder lasts before the watch looks again.
inline constexpr int kWatchStepMs = 100;

// Writes the parts to fd whole, in as few writes as the system takes them
// (empty parts are passed over): false when it could not.
bool WriteAll(int fd, std::initializer_list<iovec> parts);
inline bool WriteAll(int fd, const void* data, size_t n)
{
    return WriteAll(fd, {iovec{const_cast<void*>(data), n}});
}

// Sends the n bytes at data over the socket with the descriptors fds beside
// them (one message, the descriptors as SCM_RIGHTS; those below 0 left out):
// false unless the whole message was taken.
bool SendWithDescriptors(int socket, const void* data, size_t n, std::initializer_list<int> fds);

// Whether fd has something to read (or has closed) within ms (-1: no end),
// looked for a little first where the other side may run meanwhile: 1, 0 when
// not, -1 on a failure.
int Readable(int fd, int ms);

}  // namespace decoderwire
