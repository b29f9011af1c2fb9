// Picture files are decoded in a process of their own. No weighing in front of
// the image library can be complete for every format it reads: some of its
// readers crash on a cut file, loop for ever on a short one, or take gigabytes
// for a header that lies. So the program's own process only reads the header
// (formatbounds.h) and weighs the file (picturecheck.h); the library decodes the
// file in the decoder program (ovxpicdecode, beside the program) under an
// address-space, CPU-time and file-size limit, and hands back the bitmap's
// pixels or a refusal. A decoder that crashes, runs out of time or of memory is
// a refusal here; nothing else of it reaches the program. (Pictures of a web
// tile's size, JPEG and PNG weighed whole, are the exception: tiledecode.h.)
#pragma once

#include "picture/bitmaps.h"
#include "platform/hookslot.h"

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
// a size not known, for as many pixels as the file's bytes can make), and time
// for the pixels and the bytes to be decoded on a slow machine (for a size not
// known, for the bytes).
DecodeLimits DecodeLimitsFor(QSize declared, qint64 fileBytes, int bytesPerPixel);

// The wall time, in milliseconds, the decoder has for a file of fileBytes whose
// header declares declared (invalid: not known): twice what its start, its bytes
// and its pixels need on a slow machine (slowFormat: a format whose decoder
// makes its pixels slowly). A decoder that has not answered by then is ended,
// whether it works or waits.
qint64 DecodeDeadlineFor(QSize declared, qint64 fileBytes, bool slowFormat);

// What the program's own reading of the header expects of the decoder's answer.
struct DecodeExpected {
    QSize size;                // the size the header declares; invalid: not read
    bool sizeIsBound = false;  // size is only the most the picture may have (a GIF's screen)
    qint64 deadlineMs = 0;     // DecodeDeadlineFor; 0: from the processor time of the limits
};

enum class DecodeOutcome {
    Picture,      // dib holds the picture
    Unreadable,   // not a picture the library reads whole (or the decoder failed, crashed or was ended)
    TooLarge,     // size: a picture past the program's largest side
    NoMemory,     // size: the program's memory cannot hold the bitmap (said already)
    NoDecoder,    // the decoder program cannot be started
    Stopped,      // the read was stopped (DecodeStop) before the decoder answered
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
};

// The decoder program: ovxpicdecode in the program folder (or, for the test
// programs, in the program folder beside theirs).
QString PictureDecoderProgram();

// The program that PictureDecoderProgram answers, in place of the one in the
// program folder (tests: a stand-in decoder, or none).
inline Hook<QString()> PictureDecoderProgramHook{"PictureDecoderProgramHook", HookNeed::TestSeam};

// Decodes the picture file at path in the decoder under limits. Nothing is
// said to the user here.
// A stop (null: none) ends the decoder and answers Stopped.
// The decoder's answer is outside input, checked before a byte of the bitmap
// is taken: a picture only of a bitmap type the decoder sends (8 bits a
// channel, 1, 4, 8, 24 or 32 bits a pixel) with the pitch and colour table of
// that depth, of the size the header declares (expected), else Unreadable; its
// refusals only as far as the program can see them itself (NoMemory when the
// program's memory cannot hold the declared bitmap, TooLarge when no header
// gave a size). The size of a refusal is the header's only (invalid when it
// was not read), never one the decoder told. A decoder that is missing, cannot
// be started or cannot run (its system libraries missing) answers NoDecoder.
DecodedPicture DecodePictureInChild(const QString& path, const DecodeLimits& limits,
                                    const DecodeStop* stop = nullptr, const DecodeExpected& expected = {});

// The program's way of reading a picture file, nothing said: its type from its
// content, the size its header declares (TooLarge past the largest side), the
// file weighed (Unreadable when it cannot hold its picture), the memory for
// the bitmap (NoMemory), then the decoder under the limits DecodeLimitsFor
// gives. A size is answered only as the header gave it: the decoder's "too
// large", or its "no memory" for a size the header did not give, is Unreadable.
DecodedPicture DecodePictureFile(const QString& path, const DecodeStop* stop = nullptr);
// Its bitmap, null for any refusal or a stop (a downloaded picture converted,
// where no one is asked); the interface is kept alive (DecodePictureAttended).
Dib DecodePictureQuietly(const QString& path);

// The decoder program's whole run: argv[1] "--decode", argv[2] the address space
// it may take beyond its start, argv[3] its CPU seconds; the file is its
// standard input, the answer goes to its standard output. The bitmap's rows are
// given back to the system as they are sent, so that a large picture is held
// once between the decoder and the program. Answers the exit status.
int RunPictureDecoder(int argc, char** argv);

// The program's way of opening a picture file into a bitmap: DecodePictureFile,
// a picture too large refused with PictureTooLargeText, one the memory cannot
// hold with the not-enough-memory message, a decoder that cannot run with
// PictureReaderMissingText (which also ends a running long operation as
// refused, so that a loop over many pictures says it once); *reported is then
// set, as it is for a read the user stopped. Null when refused or not read (the
// caller says so). The read keeps the interface alive (DecodePictureAttended).
Dib OpenPictureFile(const QString& path, bool* reported = nullptr);
