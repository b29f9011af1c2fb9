// Picture files are decoded in a process of their own. No weighing in front of
// the image library can be complete for every format it reads: some of its
// readers crash on a cut file, loop for ever on a short one, or take gigabytes
// for a header that lies. So the program's own process only reads the header
// and weighs the file (the table of formats, pictureformats/formats.h); the library decodes the
// file in the decoder program (ovxpicdecode, beside the program) under an
// address-space, CPU-time and file-size limit, and hands back the bitmap's
// pixels or a refusal. A decoder that crashes, runs out of its processor time
// or of memory is a refusal here (one killed from outside, DecoderKilled, is
// no word on the file); nothing else of it reaches the program. The
// limits measure the file's work, never the machine's load: the wall clock
// ends a read only when the decoder makes no progress at all (TimedOut), or
// when its answer, once begun, comes slower than its floor
// (kHandOverFloorBytesPerSecond, over the time it owed: the processor time it
// used and the time it let pass asleep; a trickle).
//
// One decoder serves a run of pictures, each under its own limits, so that a
// merge of many small pictures does not pay a process start for each: a
// decoder is kept for the next picture only after a picture it sent whole; a
// file it refused (whatever the file did to it while it was read stays with
// it) and any other end (a crash, a limit, its box, a stop) ends it, and the
// next read goes to a new one, started as the refusal is taken. Every end by a
// signal is told by that signal (DecodeEndOf, DecodedPicture::signal). Each request carries a number drawn for it, which the
// answer repeats: an answer to another request (or sent before its request
// came), or anything said after a whole answer, ends that decoder. A decoder
// that had served pictures before may be saying what belongs to one of them
// (bytes sent out of turn): the picture is asked again of a new decoder, once;
// one that read only this picture answered out of its rules, and the picture
// is refused, told so (DecoderOutOfRules, AnswerBreach). A decoder left waiting
// PictureDecoderIdleMs ends by itself; one that has served its share is
// replaced by one started early in its share, which takes over once it has
// said it is ready (the one it replaces serves on till then, and then ends by
// itself); a decoder reads a small picture of its own before it says it is
// ready, and a replacement once more just before it takes over, so that its
// first picture finds it at work. (A decoder linked without the toolkit would still pay its
// start and the image library's for every picture.) Pictures of a web tile's
// size, weighed whole, are the exception, wherever they are read (a tile, a
// merge's source, the program's open): readpicture.h maps the routes.
#pragma once

#include "pictureformats/dib.h"
#include "pictureformats/formatshared.h"
#include "platform/hookslot.h"

#include <FreeImage.h>

#include <QByteArray>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>

// What the decoder may take for one file.
struct DecodeLimits {
    qint64 memoryBytes = 0;   // address space beyond what the decoder has once the library is open
    int cpuSeconds = 0;       // processor time; a decoder still running then is ended
};

// What the decoder may take beside the pixels of the picture it decodes: the
// readers' tables and buffers, its answer's header, the allocator's rounding.
inline constexpr qint64 kDecoderMemoryMargin = qint64(64) << 20;

// The limits for a file of fileBytes whose header declares declared (invalid:
// not known) and whose pixels take up to bytesPerPixel bytes each while they
// are decoded (the bitmap and what the format's reader holds beside it,
// DecodingBytesPerPixel): room for those pixels and kDecoderMemoryMargin (for
// a size not known, for as many pixels as the file's bytes can make), and the
// processor time the slowest decoder of the format needs for those pixels and
// bytes, measured, with a margin no whole file meets (slowFormat: wavelets,
// camera files, float pictures; DecodesSlowly). The limit measures the work
// only: how busy the machine is never shortens it.
DecodeLimits DecodeLimitsFor(QSize declared, qint64 fileBytes, int bytesPerPixel, bool slowFormat = false);

// The most DecodeLimitsFor gives any picture: the limits of the largest
// picture the program reads, of the format that takes most memory a pixel and
// the most processor time. The decoder's hard limits (decoderbox.h) are these
// above what it holds when it enters its box: no picture's own limits pass them.
inline constexpr int kMostDecodingBytesPerPixel = 24;
inline constexpr int kMostDecodeCpuSeconds = 24 * 3600;
DecodeLimits DecoderBoxBound();

// The formats whose decoders make their pixels slowly: wavelets, camera files,
// and float pictures brought down to 8 bits a channel.
bool DecodesSlowly(FREE_IMAGE_FORMAT fif);

// A decoder that neither uses processor time nor sends a byte for this long
// has stalled (it waits on something that will not come) and is ended; one
// that works, however slowly the machine lets it, is not. Tests shorten it.
inline constexpr int kDecoderStallMs = 10'000;
inline std::atomic<int> PictureDecoderStallMs{kDecoderStallMs};

// The least rate at which a decoder's answer, once its first byte has come,
// must come on after the stall time (its grace), over the time the decoder
// owed it: the processor time it used, and the time it let pass asleep with
// room in its pipe (never the time it waited for a processor, a disk or the
// program: decoderpool.h, ReadWatch). The decoder made the whole bitmap before
// that first byte: the rest is a copy through a pipe, hundreds of times
// faster than this.
inline constexpr qint64 kHandOverFloorBytesPerSecond = qint64(4) << 20;

// A decoder kept for the next picture that waits this long for it ends (it
// holds its libraries' memory for nothing) and is waited for; the next picture
// starts another. Tests shorten it (a decoder started after the change has it).
inline constexpr int kDecoderIdleMs = 30'000;
inline std::atomic<int> PictureDecoderIdleMs{kDecoderIdleMs};

// Who is there while a picture is read. A person (the picture opened on its
// own) stops a read that lasts (DecodeStop); a read without one (a merge, a
// map sheet, a tile, a job, a conversion) ends too when no answer has come for
// UnattendedDecodeCapMs (a decoder that works on without answering, or waits
// for a processor it never gets); an answer that keeps coming never ends it.
enum class DecodeReading { Attended, Unattended };

// The wall time an unattended read may wait with no answer coming under these
// limits: a minute and four times the processor time the limits give (at most
// an hour), so that a read a busy machine slows down a few times over still
// ends whole.
qint64 UnattendedDecodeCapMs(const DecodeLimits& limits);

// What the program's own reading of the header expects of the decoder's answer,
// and how long the read may wait on it.
struct DecodeExpected {
    QSize size;                // the size the header declares; invalid: not read
    bool sizeIsBound = false;  // size is only the most the picture may have (a GIF's screen)
    int stallMs = 0;           // no progress for this long ends the read; 0: PictureDecoderStallMs
    qint64 capMs = 0;          // the most the read may wait with no answer coming (unattended); 0: no end but a stall or a stop
};

enum class DecodeOutcome {
    Picture,      // dib holds the picture
    Unreadable,   // not a picture the library reads whole (or the decoder failed, crashed or was ended by its limits)
    TooLarge,     // size: a picture past the program's largest side, or past what the decoder is
                  // given for a picture of its declared size
    NoMemory,     // size: the program's memory cannot hold the bitmap (said already)
    NoDecoder,    // the decoder program cannot be started
    Stopped,      // the read was stopped (DecodeStop) before the decoder answered
    TimedOut,     // the decoder stalled, or an unattended read waited past its cap for the answer: the file may be whole
    NoWorker,     // the read could not start (no thread for it): error tells the system's cause
    DecoderKilled,   // the decoder was ended from outside (killed) before its answer was whole: no word on
                     // the file, which may be whole; the next read starts another decoder
    DecoderBrokeOut,   // the decoder was ended by its box (decoderbox.h) for a call only a hostile
                       // file makes it try (a file written or removed, a socket, a new process)
    Damaged,      // the file's coded data is damaged (a reader or the library's decoder said so): damage names it
    DecoderOutOfRules,   // the decoder answered out of its rules (breach names how): it was ended and the
                         // next read goes to a new one; the file is not opened
};

// How a decoder's answer broke its rules (DecoderOutOfRules).
enum class AnswerBreach {
    None,
    OtherRequest,   // an answer to another request than the one asked, or bytes before it that are no answer
    Unlike,         // a header unlike any answer it gives (a bitmap of a type, depth, pitch or tables it never sends)
    Size,           // a bitmap's size past the program's largest side, or not the size the file's header declares
    Short,          // it ended before its bitmap's rows were whole
    More,           // bytes after its whole answer
    Trickle,        // its answer came slower than its floor (kHandOverFloorBytesPerSecond), or stopped part-way
};

// A stop asked for from another thread while a file is read (the interface's
// stop during a read that lasts): the decoder is ended at once and the read
// answers Stopped. One token a read; it is only ever set.
class DecodeStop {
public:
    void Request() { requested_.store(true, std::memory_order_relaxed); }
    bool Requested() const { return requested_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> requested_{false};
};

struct DecodedPicture {
    DecodeOutcome outcome = DecodeOutcome::Unreadable;
    Dib dib = nullptr;   // the caller releases it
    QSize size;
    int error = 0;       // NoWorker: the system's error number
    PictureDamage damage = PictureDamage::None;   // Damaged: what is damaged
    FREE_IMAGE_FORMAT format = FIF_UNKNOWN;   // the file's type by its bytes, when it was weighed
    // The signal that ended the decoder before its answer was whole (0: none;
    // DecodeEndOf tells what it means), or that stopped it (SIGSTOP: DecoderKilled).
    int signal = 0;
    qint64 fileBytes = -1;                    // the file's size as weighed (-1: not weighed)
    AnswerBreach breach = AnswerBreach::None;  // DecoderOutOfRules: how
};

// Why a read gave no picture, as much as a caller that reads picture after
// picture keeps of it to name the file at its end (a merge's sources, web
// tiles, map sheets): the read's outcome, the signal that ended its decoder
// (a crash or its processor-time limit: Unreadable; a stop from outside:
// DecoderKilled; its box: DecoderBrokeOut), what is damaged (Damaged) and the
// open's cause (error: a file refused at its open, NoWorker).
struct ReadRefusal {
    DecodeOutcome outcome = DecodeOutcome::Picture;
    int signal = 0;
    PictureDamage damage = PictureDamage::None;
    int error = 0;
};
inline ReadRefusal RefusalOf(const DecodedPicture& read)
{
    return {read.outcome, read.signal, read.damage, read.error};
}

// What the end of a decoder by signal (not sent by the program) says of the read:
// its box ended it (SIGSYS: a call the filter ends it for; SIGXFSZ: a file
// written, past its file-size limit of 0) DecoderBrokeOut; a crash on the file
// (a fault, an abort) or its processor-time limit (SIGXCPU) Unreadable, the
// file's; any other signal (a kill, a hang-up, the system's memory killer)
// DecoderKilled, no word on the file.
DecodeOutcome DecodeEndOf(int signal);

// The decoder program: ovxpicdecode in the program folder (or, for the test
// programs, in the program folder beside theirs).
QString PictureDecoderProgram();

// The program that PictureDecoderProgram answers, in place of the one in the
// program folder (tests: a stand-in decoder, or none).
inline Hook<QString()> PictureDecoderProgramHook{"PictureDecoderProgramHook", HookNeed::TestSeam};

// Decodes the picture file at path in the decoder under limits. Nothing is
// said to the user here.
// A stop (null: none) ends the decoder and answers Stopped. A decoder that
// makes no progress (no processor time used, no byte sent) for the stall time,
// or whose answer has not come for the read's cap (expected), is ended and
// answers TimedOut; one whose answer keeps coming, however slowly, is not.
// The decoder's answer is outside input, checked before a byte of the bitmap
// is taken: a picture only of a bitmap type the decoder sends (8 bits a
// channel, 1, 4, 8, 24 or 32 bits a pixel) with the pitch and colour table of
// that depth, of the size the header declares (expected), its rows whole and
// nothing after them, its bytes at their floor once begun, else
// DecoderOutOfRules (AnswerBreach: how); its
// refusals only as far as the program can see them itself (NoMemory when the
// program's memory cannot hold the declared bitmap, TooLarge when no header
// gave a size, or when a decoder that ran out of its allowance was reading a
// picture of a declared size the program could hold). The size of a refusal is the header's only (invalid when it
// was not read), never one the decoder told. A decoder that is missing, cannot
// be started or cannot run (its system libraries missing) answers NoDecoder.
DecodedPicture DecodePictureInChild(const QString& path, const DecodeLimits& limits,
                                    const DecodeStop* stop = nullptr, const DecodeExpected& expected = {});
// The same for the file open at file (the caller's, open until this returns):
// the decoder is handed that open file itself, never its name, so that it reads
// the very file that was weighed, whatever stands at the name meanwhile.
DecodedPicture DecodeFileInChild(int file, const DecodeLimits& limits, const DecodeStop* stop = nullptr,
                                 const DecodeExpected& expected = {});
// The same for a file's bytes already read and weighed (the open file they
// were read from, file, handed over only when no copy of the bytes can be made
// for the decoder; -1: none, the read is then refused): the bytes weighed are
// the bytes decoded, whatever becomes of the file meanwhile.
DecodedPicture DecodeBytesInChild(const QByteArray& bytes, int file, const DecodeLimits& limits,
                                  const DecodeStop* stop = nullptr, const DecodeExpected& expected = {});

// The decoder program's whole run: argv[1] "--serve", argv[2] (if given) how
// many milliseconds it waits for its first request. It serves picture after
// picture: each request (on its standard input, a socket) carries the file's
// descriptor and that picture's limits, which it sets on itself before it reads
// the file (the processor time counted from what it had used before); each
// answer goes to its standard output. A large bitmap's rows are given to that
// pipe as the decoder's own pages (decoderwire.h, kReleasedBitmapBytes), which
// the program's read copies once into its bitmap while the decoder gives back
// each part once it is in the pipe: the picture is held once between the two.
// That bitmap is freed only at the program's next word (a request, or its
// input closing), sent once the program has read it all: nothing is written
// into the pages the pipe still shares.
// The decoder writes no file at all: its file-size limit is 0, soft and hard.
// It starts with only its standard input, output and error, in a process
// group of its own, and shuts itself into its box (decoderbox.h) after its
// warm-up, before it reads a request. It ends when its input closes.
// Answers the exit status.
int RunPictureDecoder(int argc, char** argv);

// The system library's tunables a decoder runs with, after any the program was
// given (GLIBC_TUNABLES): its allocator takes huge pages for its large blocks
// where the system gives them when asked, so that a large bitmap costs a few
// hundred page faults rather than tens of thousands.
inline constexpr char kDecoderTunables[] = "glibc.malloc.hugetlb=1";

// Called in the program as bytes of a decoder's answer have come from the pipe
// at fd, with the bytes of it still to come (tests: a reader slowed down as
// the last part of a bitmap's rows comes).
inline Hook<void(int, size_t)> PictureAnswerReadHook{"PictureAnswerReadHook", HookNeed::TestSeam};

// Called in the decoder as it lets go of a bitmap whose rows it gave to the
// pipe as its own pages, just before it frees it, with those rows (tests: a
// decoder that writes into them there, as an allocator's bookkeeping may).
inline Hook<void(unsigned char*, size_t)> PictureHandedRowsFreedHook{"PictureHandedRowsFreedHook",
                                                                     HookNeed::TestSeam};

// Called in the decoder, inside its box, where the decode of each picture
// starts, before a byte of it is read (tests: a decoder that, handed a picture,
// tries what a hostile file would make it try).
inline Hook<void()> PictureDecodeStartsHook{"PictureDecodeStartsHook", HookNeed::TestSeam};

// Ends the decoders kept waiting for the next picture (they end by themselves
// with the program). Tests that count the decoders' memory wait for them so.
void EndIdlePictureDecoders();
