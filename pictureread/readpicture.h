// How the program reads a picture file: one pipeline, in four steps.
//
//   1. weigh   WeighPictureFile: the file is looked at (stat, open, read: a
//              small one whole, once) and weighed into one PictureWeighing:
//              its type from its bytes, the size its header declares, whether
//              its bytes can hold that picture (a small PNG's rows, inflated
//              for that, are kept for our reader: inflated once), the memory
//              for it, and the decoder's limits for it.
//   2. route   PictureRouteFor: the route, chosen from that record here only.
//   3. decode  ReadPictureHere: by the route, under the record's limits; the
//              decoder process is handed the weighing's open file (or the
//              bytes read whole), never the name: it decodes the file weighed.
//   4. answer  the caller's entry (below) says what became of it.
//
// The routes, and why each exists:
//   Refused      the weighing alone refuses the file (not a picture, past the
//                largest side, bytes that cannot hold the picture, coded data
//                its row's walk finds damaged; what is wrong named in each
//                case: WeighingDamage; no memory for it): nothing is decoded.
//   InProgram    a small JPEG, PNG, GIF or BMP (web tile sized:
//                kSmallPictureSide, kSmallPictureBytes; tiledecode.h), decoded
//                in the program: a merge reads hundreds of them, and handing
//                each to another process costs more than decoding it. The
//                types that may take it are the rows of the table of types
//                marked InProgramToo (pictureformats/formats.h), each with its
//                readers in its format file, named by its row: our reader
//                (readSmall: of GIFs, of BMP rows stored as they are, of the
//                common PNGs, 16-bit ones too), else the library on the copy
//                without metadata the row makes (libraryCopy: a JPEG's or a
//                PNG's) that our checks weighed whole; a type without such a
//                copy (GIF, BMP) is never decoded by the library here. A file
//                none of them is sure of goes on to the decoder process with
//                the same record: it is not weighed again.
//   Decoder      every other picture: the library in the decoder process
//                (LoadDibOfType, libraryread.h), under the address-space,
//                processor-time and output limits of the record
//                (picturedecoder.h), with what the type's row says of it: our
//                readers of what the library reads wrong or would hold twice
//                (readOurs: a PNG's 16-bit rows, a row at a time), the size
//                of its bitmap where the library's header reading says
//                otherwise (bitmapSize), pixels with no colour told before the
//                decode (coloursPastTable), library errors or remarks that mean
//                pixels made up (libraryErrorsRefuse, remarkedDamage), the
//                library's messages that name damage (messageDamage), coded
//                data past what the weighing read (decodedDamage: a large
//                PNG's stream to its check), our
//                reading of a file the library refuses (readRefused), the flags
//                it decodes with (loadFlags). No weighing in front of a
//                third-party decoder is complete for every format it reads.
// The hand-over (picturedecoder.h, decoderwire.h): the program asks a decoder
// over a socket, the weighed file's descriptor beside its request (its limits,
// a number drawn for it); the decoder answers through a pipe: a header (the
// number repeated, what became of the file, the bitmap's size and form), then
// its colour tables and rows. A small bitmap goes in one write, copied; a
// large one (kReleasedBitmapBytes) as the decoder's own pages (vmsplice), read
// once straight into the program's bitmap while the decoder gives each part
// back to the system: held once. The decoder frees that bitmap only at the
// program's next word, so that nothing is written into pages the pipe still
// shares. The program takes the answer as outside input: its number, its form
// and size checked before a byte of the bitmap is taken, its rows whole and
// nothing said after them, its bytes at a floor rate once begun. That floor
// is one rule (ReadWatch, decoderpool.h): from the answer's first byte, the
// time the decoder owed it (the processor time it and all it started used,
// and the time they let pass asleep while the pipe had room) may pass the
// stall time (its grace) only by the time its bytes, read or waiting in the
// pipe, take at kHandOverFloorBytesPerSecond. Waiting for a processor (a busy
// machine, a quota), for a disk or for the program to empty a full pipe (full
// by the room the system really gave it) is never owed, so a healthy decoder
// never meets the rule on any machine; a decoder that sleeps between its
// bytes, sending them at a rate r below the floor, meets it once the grace
// divided by (1 - r / floor) has passed (at a quarter of the floor, the grace
// and a third), and one that spins once it has used that much processor
// time. A decoder out of these rules is ended and told
// (DecoderOutOfRules, how: AnswerBreach), and one that had served pictures
// before (its words may be an earlier picture's, out of turn) gives the picture
// to a new decoder. Every other end of a decoder is told by what ended it.
// A damaged file (its coded data corrupt, by our walk of it or by the library's
// messages, in either route) answers Damaged with what is damaged
// (PictureDamage, formatshared.h), said to a person by PictureDamagedText;
// so does every other refusal of a file of a picture type by the weighing or
// a reader (cut short, a header that describes no picture, an index past the
// colour table, data no reader could decode): no refusal of a picture is
// left without words.
// (The program's own map drawings are read back by ReadMapBitmap, format_bmp.h:
// a format of its own writing, not a picture from outside.)
//
// The entries, one for each kind of caller:
//   ReadPictureForUser     a person opens a picture and waits for it: read by
//                          ReadPictureServed, and what became of it said.
//   ReadPictureServed      the read on a worker thread while the window serves
//                          its events, ending on Stop (runtime/interfacealive.h);
//                          but a person's open of a small JPEG, PNG, GIF or BMP
//                          whose name and bytes the system holds in its cache
//                          (ReadCachedPlainFile, platform/plainfile.h: nothing
//                          in it can wait) is weighed and decoded on the calling
//                          thread, as the worker would (handing it over costs
//                          more than decoding it); read
//                          unattended (no one to ask: a tile, a merge's source,
//                          a map sheet, a conversion) it ends too when no
//                          answer came for its cap (ReadPictureUnattended).
//   ReadPictureHere        on the calling thread with no interface to serve (a
//                          worker, a forked child, a test), with its own stop.
//   ReadPictureBytesServed, ReadPictureBytesHere  the last two for a picture's
//                          bytes in memory: weighed, routed and decoded as a
//                          file of those bytes.
//   ReadPictureSealedFileHere  another program's bytes (the clipboard's) in a
//                          sealed file of memory: weighed as that file, which
//                          the decoder is handed itself.
// So a person's open passes OpenPicture (picture/openpicture.h, which reads by
// ReadPictureServed and says what became of it by PictureForUser, the two
// halves of ReadPictureForUser), RunWithInterfaceAlive and, on the worker,
// ReadPictureHere, which calls the format's reader named by the table's row:
// from the command, a small PNG reaches ReadSmallPng and a small BMP
// ReadSmallBmp in five levels (OpenPicture, ReadPictureServed,
// RunWithInterfaceAlive, ReadPictureHere, the reader).
//
// The files, one line each. The pipeline (pictureread/):
//   readpicture.h/.cpp     this map; the weighing, the route, the decode as weighed, the entries
//   picturedecoder.h/.cpp  the decoder process: its limits, the record it answers, the read in it
//   decoderpool.h/.cpp     decoder processes started, watched, kept for the next picture, ended
//   decoderwire.h/.cpp     what the program and a decoder say to each other: the request on
//                          a socket with the file's descriptor, the answer through a pipe
//   decoderserve.cpp       the decoder's own side: a request read, its limits set, the file decoded
//   decoderbox.h/.cpp      the decoder's box: hard limits, no privileges, its system-call filter
//   libraryread.h/.cpp     the image library's reading of a whole file, with the mends its
//                          type's row names (in the decoder)
// The formats (pictureformats/), below the pipeline; a format is one file of
// its own and one row of the table: no file above names a type (the pipeline
// asks the table; the small-picture copy, the library's messages and its
// flags ask the rows and the format files):
//   formats.h/.cpp         the table of types (a row a type: its format file's weighing, bounds
//                          and readers, the routes it may take) and the questions that read it:
//                          a file's type, declared size, bounds, bytes a pixel, own reader
//   formatshared.h/.cpp    what the format files share: bounded arithmetic, byte readers, the
//                          pieces our readers write a bitmap with, the kinds of damage named
//   format_png.h/.cpp      PNG: its chunks, passes and rows; our reader of small PNGs; our
//                          reader of 16-bit rows a row at a time
//   format_pngweigh.cpp    PNG weighed (its compressed rows inflated: short, or failing their
//                          check); its copy without metadata; the library's messages of damage
//   format_bmp.h/.cpp      BMP and ICO: weighed (runs past their row or the data, indices past
//                          the table); our readers of small BMPs, run-length coded
//                          rows, bit fields and icons of short tables; the toolkit's reading
//                          of what the library cannot decode; the engine's map bitmaps
//   format_gif.h/.cpp      GIF: the walk over its blocks and codes; weighed; our reader; one
//                          without its trailer read with it
//   format_jpeg.h/.cpp     JPEG: its header and frame read; its copy without metadata
//   jpegscans.h/.cpp       JPEG scans weighed and walked code by code (data ending early, a
//                          scan out of step, a writer's padding after a scan passed over)
//   jpegdecoding.cpp       JPEG: whether it decodes to every pixel, by the codes of the JPEG
//                          library's warnings; which of its messages name damage
//   format_j2k.h/.cpp      JPEG 2000: its tiles and their packets weighed
//   format_tiff.h/.cpp     TIFF: its first directory and PackBits runs weighed; our reader of
//                          samples and planes the library refuses or shows premultiplied; which
//                          messages of the TIFF library mean pixels made up or name damage
//   format_pict.h/.cpp     PICT: its opcodes and bit maps weighed; our reader of its bit maps
//   format_textheaders.h/.cpp  XBM, XPM, HDR, the portable maps and PAM: weighed; our PAM reader
//   format_others.h/.cpp   PSD, IFF, DDS, Sun raster, WBMP, WebP: weighed (a Sun raster's indices
//                          past its colour map); our readers of DXT surfaces, 32-bit Sun
//                          rasters, animated WebP
//   format_runlength.h/.cpp  TGA, PCX, SGI, CUT: weighed (an SGI row table that lies); our
//                          readers of 16-bit SGI, four-plane and one-row PCX, colour-mapped TGA
//   tiledecode.h/.cpp      the small pictures the library decodes in the program, on the copy
//                          their row makes
//   dib.h/.cpp             the bitmap and the pixel array in memory; no file is read there
//   bitmapsamples.cpp      samples other than 8 bits a channel brought down to 8 (dib.h)
//   imagelibrary.h/.cpp    the image library opened at its first use
#pragma once
#include "pictureformats/dib.h"
#include "pictureread/picturedecoder.h"
#include "platform/hookslot.h"

#include <QByteArray>
#include <QFile>
#include <QSize>
#include <QString>

#include <FreeImage.h>

#include <csignal>
#include <memory>

enum class PictureRoute { Refused, InProgram, Decoder };

// The one record of a weighed picture file.
// A file refused at its open because it is there but no plain file (a named
// pipe, a folder, a device): PictureWeighing::openError, DecodedPicture::error.
inline constexpr int kNotPlainFile = -1;

struct PictureWeighing {
    bool passed = false;                                 // false: refused by the weighing
    int openError = 0;                     // refused at its open: the system's cause, or kNotPlainFile
    DecodeOutcome refusal = DecodeOutcome::Unreadable;   // refused: why
    PictureDamage damage = PictureDamage::None;          // refused as Damaged: what
    FREE_IMAGE_FORMAT fif = FIF_UNKNOWN;   // its type, from its bytes
    QSize declared;                        // the size its header declares; invalid: not read
    bool small = false;                    // a JPEG, PNG, GIF or BMP small enough to decode in the program
    QByteArray bytes;                      // its bytes when read whole (the bytes weighed are the bytes decoded)
    // The weighing's one open of the file, held open until the decode is done:
    // the decoder is handed this open file, never the name (null: weighed from bytes).
    std::shared_ptr<QFile> file;
    bool sealed = false;                   // file is a sealed file of memory: the decoder is handed it, read whole or not
    QByteArray pngRows;                    // a small PNG's rows as the weighing inflated them whole (else empty)
    DecodeLimits limits;                   // what the decoder may take for it
    DecodeExpected expected;               // what the decoder's answer must be
};

// Step 1, the file at path. Every file access of a read is here, on one open
// of a plain file (OpenPlainFileNoWait).
PictureWeighing WeighPictureFile(const QString& path);
// Called as a file is about to be looked at (tests: a file access that does
// not come back, as on a stalled network share).
inline Hook<void(const QString&)> PictureFileAccessHook{"PictureFileAccessHook", HookNeed::TestSeam};
// Called between the weighing of the file at path and its decode (tests: the
// file replaced at its name meanwhile).
inline Hook<void(const QString&)> PictureWeighedHook{"PictureWeighedHook", HookNeed::TestSeam};
// The same for a file's bytes already read.
PictureWeighing WeighPictureBytes(const QByteArray& bytes, const QString& name = {});

// Step 2: the route the record asks for (decoderOnly: the decoder process for
// any picture the weighing does not refuse).
PictureRoute PictureRouteFor(const PictureWeighing& weighing, bool decoderOnly = false);

// How a read runs.
struct PictureReadOptions {
    const DecodeStop* stop = nullptr;                   // ends the read (null: none)
    DecodeReading reading = DecodeReading::Attended;    // an unattended read ends when no answer came for its cap
    bool decoderOnly = false;                           // the decoder process even for a small picture
};

// Steps 1 to 3 on the calling thread. A file refused at its open answers
// Unreadable with error: the system's cause, or kNotPlainFile.
DecodedPicture ReadPictureHere(const QString& path, const PictureReadOptions& options = {});
// Steps 1 to 3 on a worker while the interface is served (RunWithInterfaceAlive;
// on the calling thread when it is no interface's), the name made absolute here
// first. A failed allocation of the read on the worker answers NoMemory (not yet
// said); on the calling thread it is thrown here.
DecodedPicture ReadPictureServed(const QString& path, DecodeReading reading);
// Steps 1 to 3 for a picture's encoded bytes already in memory (another
// program's, as the clipboard gives them), on the calling thread: weighed,
// routed and decoded as a file of those bytes is (past a small picture's
// bytes, the decoder is handed a file of memory holding them).
DecodedPicture ReadPictureBytesHere(const QByteArray& bytes, const PictureReadOptions& options = {});
// Steps 1 to 3 for another program's bytes in a sealed file of memory
// (platform/sealedfile.h), on the calling thread: weighed and routed as a
// file of those bytes, and the decoder handed that very file (it cannot
// change: the bytes weighed are the bytes decoded). A file not sealed so is
// refused unread.
DecodedPicture ReadPictureSealedFileHere(std::shared_ptr<QFile> file, const PictureReadOptions& options = {});
// The same on a worker while the interface is served, as ReadPictureServed
// reads a file; status is the status line once the read lasts.
DecodedPicture ReadPictureBytesServed(const QByteArray& bytes, const QString& status, DecodeReading reading);
// No one to ask about it.
inline DecodedPicture ReadPictureUnattended(const QString& path)
{
    return ReadPictureServed(path, DecodeReading::Unattended);
}

// The bitmap of a read, null for any refusal (the read's own, to release).
Dib PictureOf(const DecodedPicture& read);

// The program's way of opening a picture file into a bitmap for a person:
// ReadPictureServed (attended; inside a long operation, a merge or a job,
// unattended), a name that is no plain file refused with NotPlainFileText, a
// damaged file with PictureDamagedText, a picture too large with
// PictureTooLargeText, one
// the memory cannot hold with the not-enough-memory message, a decoder that
// cannot run with PictureReaderMissingText (which also ends a running long
// operation as refused, so that a loop over many pictures says it once), a
// read ended for time with PictureReadTimedOutText, a decoder stopped from
// outside part-way with PictureReaderStoppedText (the file not blamed; one
// stopped, SIGSTOP, with PictureReaderSuspendedText), one its box ended for a
// call it may not make with PictureReaderBrokeOutText, one that answered out of
// its rules with PictureReaderOutOfRulesText, one that crashed on the
// file or spent its processor time with PictureReaderFailedText, a read that could not
// start with its cause; *reported is then set, as it is for a read the user
// stopped. Null when refused or not read (the caller says so).
Dib ReadPictureForUser(const QString& path, bool* reported = nullptr);
// Its two halves, for a caller that reads itself: how a person's read runs
// (attended; unattended inside a long operation), and what became of a read
// said as above, answering its picture.
DecodeReading ReadingForUser();
Dib PictureForUser(const QString& path, const DecodedPicture& decoded, bool* reported = nullptr);

// A picture file read unattended into pixels, top-down (a tile, a merge's
// source); when it fails, *why (when given) tells what became of the read
// (NoMemory: read, but its pixels could not be had).
bool ReadPictureToPixels(const QString& path, PixelArray& pixels, ReadRefusal* why = nullptr);
// A picture file opened as ReadPictureForUser opens it, into pixels, top-down.
bool LoadImageToPixels(const QString& path, PixelArray& pixels);

// The bytes the library decodes in the program's own process for a file of
// these bytes (the copy without metadata; for a GIF or BMP the bytes themselves
// when our own reader takes them); empty when the file is for the decoder process.
QByteArray InProcessPictureBytes(const QByteArray& bytes);
// Whether InProcessPictureBytes has a copy for them.
bool SmallPictureDecodesInProcess(const QByteArray& bytes);

// The words for a read that could not start (its worker thread did not), with
// the system's cause.
QString PictureReadNotStartedText(const QString& path, int error);
// The words for a picture within the program's largest side whose decoding
// took more memory than the decoder is given for a picture of its size.
QString PictureTooLargeToDecodeText(const QString& path, int width, int height);
// The words for a read whose decoder its box ended (DecoderBrokeOut), by the
// signal that ended it: the file made it try what it may not (SIGSYS, its
// filter: a file written or removed, a socket, a new program, a signal to or
// a look into another process, another architecture's call; SIGXFSZ: a file
// written, past its file-size limit of 0).
QString PictureReaderBrokeOutText(const QString& path, int signal = SIGSYS);
// The words for a read whose decoder ended on the file by the signal that
// ended it (DecodedPicture::signal of an Unreadable read): a crash (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGABRT), or the processor time its limits gave the
// picture spent (SIGXCPU).
QString PictureReaderFailedText(const QString& path, int signal);
// A signal's own name (SIGSEGV), as the system's manuals give it (its number
// when the system names none).
QString SignalName(int signal);
// Whether signal is one that stops a process from outside without ending it
// (SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU): a DecoderKilled read's decoder
// stopped so, and ended here.
bool SuspendingSignal(int signal);
// The words for a read whose decoder answered out of its rules
// (DecoderOutOfRules), naming how (breach).
QString PictureReaderOutOfRulesText(const QString& path, AnswerBreach breach);
// The words for a read whose decoder was stopped from outside (SIGSTOP and the
// like: DecoderKilled with that signal), and then ended.
QString PictureReaderSuspendedText(const QString& path, int signal);
// The words for a file refused as damaged, naming the damage (and where the
// file ends, fileBytes, when that is part of it).
QString PictureDamagedText(const QString& path, PictureDamage damage, qint64 fileBytes = -1);
// The status line of a read that lasts.
QString ReadingPictureText(const QString& path);
