#include "pictureread/picturedecoder.h"

#include "pictureread/decoderbox.h"
#include "pictureread/decoderpool.h"
#include "pictureformats/formats.h"
#include "platform/memorylimit.h"
#include "platform/plainfile.h"

#include <FreeImage.h>

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <csignal>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace decoderwire;

namespace {

Q_LOGGING_CATEGORY(lcDecoder, "ovx.image.decoder", QtWarningMsg)

// The bytes a row of a bitmap of width pixels of bpp bits takes in the library:
// whole bytes, rounded up to whole 4-byte words.
qint64 PitchOf(qint64 width, int bpp)
{
    return (width * bpp + 31) / 32 * 4;
}

// Whether a picture answer describes a bitmap the decoder sends: 8 bits a
// channel (the decoder brings every other sample down), a depth the library
// keeps such a bitmap in (16-bit pixels are sent widened), the pitch and colour
// table of that depth, a transparency table only beside a colour table, and a
// size within the program's largest side and the header's.
// How it breaks the rules when it does not (None when it is sound).
AnswerBreach AnswerSoundness(const Answer& a, const DecodeExpected& expected)
{
    if (a.type != FIT_BITMAP)
        return AnswerBreach::Unlike;
    if (a.bpp != 1 && a.bpp != 4 && a.bpp != 8 && a.bpp != 24 && a.bpp != 32)
        return AnswerBreach::Unlike;
    if (a.width < 1 || a.height < 1 || a.width > MaxPixelArraySide || a.height > MaxPixelArraySide)
        return AnswerBreach::Size;
    if (a.pitch != PitchOf(a.width, a.bpp))
        return AnswerBreach::Unlike;
    const int32_t colours = a.bpp <= 8 ? int32_t(1) << a.bpp : 0;
    // The library keeps a transparency table of up to 256 entries beside any
    // colour table.
    if (a.colours != colours || a.transparent < 0 || a.transparent > (colours > 0 ? 256 : 0))
        return AnswerBreach::Unlike;
    if (!expected.size.isValid())
        return AnswerBreach::None;
    const bool within = expected.sizeIsBound
                            ? a.width <= expected.size.width() && a.height <= expected.size.height()
                            : a.width == expected.size.width() && a.height == expected.size.height();
    return within ? AnswerBreach::None : AnswerBreach::Size;
}

// The bytes the program needs for a picture of size: its bitmap (at most 4
// bytes a pixel) and the picture box that shows it.
size_t PictureBytes(QSize size)
{
    return size_t(size.width()) * size_t(size.height()) * 8;
}

}  // namespace

bool DecodesSlowly(FREE_IMAGE_FORMAT fif) { return PictureFormatOf(fif).slow; }

DecodeOutcome DecodeEndOf(int signal)
{
    switch (signal) {
    case kBoxKillSignal:   // a call its filter ends it for
    case SIGXFSZ:          // a file written: its file-size limit is 0
        return DecodeOutcome::DecoderBrokeOut;
    case SIGSEGV:
    case SIGBUS:
    case SIGILL:
    case SIGFPE:
    case SIGABRT:
    case SIGTRAP:
    case SIGXCPU:          // its processor time for the picture, spent
        return DecodeOutcome::Unreadable;
    default:
        return DecodeOutcome::DecoderKilled;
    }
}

DecodeLimits DecodeLimitsFor(QSize declared, qint64 fileBytes, int bytesPerPixel, bool slowFormat)
{
    const qint64 most = qint64(MaxPixelArraySide) * MaxPixelArraySide;
    const qint64 bytes = std::max<qint64>(fileBytes, 0);
    // A size not read from the header: the most pixels the densest coding the
    // library's readers share (deflate, 1032 bytes from a byte) makes of the
    // file's bytes.
    const qint64 pixels = declared.isValid() ? std::min(qint64(declared.width()) * declared.height(), most)
                                             : std::min(filebound::Mul(bytes, 1032), most);
    DecodeLimits l;
    l.memoryBytes = kDecoderMemoryMargin + pixels * qint64(std::clamp(bytesPerPixel, 1, kMostDecodingBytesPerPixel));
    // The processor time the decoder needs, measured: the image library's
    // readers on 2000 x 1500 pictures ImageMagick wrote of noise over a
    // plasma (the worst case for the entropy coders), processor time of the
    // reading and the bringing down to 8 bits a channel, on a machine busy with
    // other work (load 10 on 8 cores), per pixel and per byte of the file:
    //   PNG 8-bit 0.058 us/px; PNG 16-bit RGBA interlaced 0.117 us/px, 0.019 us/B;
    //   JPEG baseline 0.030 us/px, progressive 0.114 us/px, 0.211 us/B;
    //   TIFF LZW 0.055, deflate 0.107, JPEG 0.037 us/px; GIF 0.028; WebP lossy
    //   0.079 us/px, 0.256 us/B, lossless 0.137 us/px; PSD 0.077; PPM 0.124;
    //   XPM 0.126; BMP, TGA, PCX, PICT, SGI, RAS, DDS below 0.05 us/px;
    //   JPEG 2000 (JP2 and J2K, lossy and lossless) 0.38-1.09 us/px, 0.24 us/B,
    //   and 1.51 us/px for a 1600 x 1200 JP2 that took 2.9 s; EXR 0.155, HDR
    //   0.064, PFM 0.057 us/px.
    // The slowest reader of a kind, rounded up: 0.15 us a pixel (1.6 for the
    // slow decoders), 0.3 us a byte. The margin is four times that (a slower
    // processor, a cache shared with busy neighbours) and two seconds for the
    // library's start, so that a whole file never meets the limit: a 12000 x
    // 12000 JPEG of 20 MB gets 113 s, a 1600 x 1200 JPEG 2000 of 1 MB (it took
    // 2.9 s) 16 s, a web tile 3 s.
    // It measures the work alone: a machine busy with other work slows the wall
    // clock, not the decoder's processor time.
    constexpr double kMargin = 4;
    const double perPixelUs = slowFormat ? 1.6 : 0.15, perByteUs = 0.3;
    const double needSeconds = (double(pixels) * perPixelUs + double(bytes) * perByteUs) / 1e6;
    l.cpuSeconds = int(std::min<double>(std::ceil(2 + kMargin * needSeconds), kMostDecodeCpuSeconds));
    return l;
}

DecodeLimits DecoderBoxBound()
{
    DecodeLimits l;
    l.memoryBytes = kDecoderMemoryMargin + qint64(MaxPixelArraySide) * MaxPixelArraySide * kMostDecodingBytesPerPixel;
    l.cpuSeconds = kMostDecodeCpuSeconds;
    return l;
}

qint64 UnattendedDecodeCapMs(const DecodeLimits& limits)
{
    return std::min<qint64>(60'000 + 4 * qint64(std::max(limits.cpuSeconds, 1)) * 1000, 3'600'000);
}

QString PictureDecoderProgram()
{
    if (PictureDecoderProgramHook) {
        const QFileInfo info(PictureDecoderProgramHook());
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    // Found once: the program's folder does not move under it. A decoder that
    // was missing is looked for again at the next picture.
    static std::mutex lock;
    static QString found;
    std::lock_guard<std::mutex> hold(lock);
    if (!found.isEmpty() && ::access(QFile::encodeName(found).constData(), X_OK) == 0)
        return found;
    found.clear();
    const QString dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    for (const QString& candidate : {dir + QLatin1Char('/') + QLatin1String(kDecoderName),
                                     dir + QStringLiteral("/../bin/") + QLatin1String(kDecoderName)}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) {
            found = info.canonicalFilePath();
            return found;
        }
    }
    return {};
}

namespace {

// A refusal of the read; the size is the header's only; signal: what ended
// or stopped the decoder (0: none); breach: how a decoder out of its rules
// broke them.
DecodedPicture Refused(DecodeOutcome outcome, const DecodeStop* stop, QSize size, int signal = 0,
                       AnswerBreach breach = AnswerBreach::None)
{
    DecodedPicture result;
    result.outcome = stop && stop->Requested() ? DecodeOutcome::Stopped : outcome;
    result.size = size;
    result.signal = result.outcome == DecodeOutcome::Stopped ? 0 : signal;
    if (result.outcome == DecodeOutcome::DecoderOutOfRules)
        result.breach = breach;
    return result;
}

// A refusal of the read: the decoder is ended.
DecodedPicture Refusal(DecoderProcess& decoder, DecodeOutcome outcome, const DecodeStop* stop, QSize size,
                       int signal = 0, AnswerBreach breach = AnswerBreach::None)
{
    decoder.End(false);
    return Refused(outcome, stop, size, signal, breach);
}

// A read whose decoder answered out of its rules: the decoder is ended, and a
// new one started for the next picture.
DecodedPicture OutOfRules(std::unique_ptr<DecoderProcess> decoder, AnswerBreach breach, const DecodeStop* stop,
                          QSize size)
{
    const QString program = decoder->Program();
    DecodedPicture result = Refusal(*decoder, DecodeOutcome::DecoderOutOfRules, stop, size, 0, breach);
    decoder.reset();
    Idle().Replace(program);
    return result;
}

// What the decoder's answer header a refuses, before a byte of a bitmap is
// taken: the decoder read a file that may have been made to mislead it, so
// its refusals stand only as far as the program sees them itself; an answer
// to another request than the one asked, or unlike a bitmap it sends, is a
// refusal. Picture when the bitmap may be read; *breach: how an answer out of
// the decoder's rules broke them (DecoderOutOfRules).
DecodeOutcome AnswerRefuses(const Answer& a, uint32_t number, const DecodeExpected& expected, AnswerBreach* breach)
{
    *breach = AnswerBreach::OtherRequest;
    if (!SameMagic(a, kServingMagic) && !SameMagic(a, kLastMagic))
        return DecodeOutcome::DecoderOutOfRules;
    if (a.number != number)
        return DecodeOutcome::DecoderOutOfRules;
    *breach = AnswerBreach::Unlike;
    if (a.outcome == int32_t(DecodeOutcome::TooLarge))
        // Past the largest side by the library's reading of a header ours did
        // not read; a header ours read is within it, and the two differ.
        return expected.size.isValid() ? DecodeOutcome::Unreadable : DecodeOutcome::TooLarge;
    if (a.outcome == int32_t(DecodeOutcome::NoMemory)) {
        // The decoder ran out of its allowance, set from the declared size: for
        // want of memory when the program cannot hold the picture either, else
        // a picture past what the decoder is given for its size (told with the
        // header's size; without one, a refusal).
        if (!expected.size.isValid())
            return DecodeOutcome::Unreadable;
        return MemoryFits(PictureBytes(expected.size)) ? DecodeOutcome::TooLarge : DecodeOutcome::NoMemory;
    }
    // The decoder's word that the file is damaged, with what (a refusal, as
    // any other it makes: a decoder can only refuse by it).
    if (a.outcome == int32_t(DecodeOutcome::Damaged))
        return a.type > 0 && a.type < kPictureDamageKinds ? DecodeOutcome::Damaged : DecodeOutcome::DecoderOutOfRules;
    if (a.outcome == int32_t(DecodeOutcome::Unreadable))
        return DecodeOutcome::Unreadable;
    if (a.outcome != int32_t(DecodeOutcome::Picture))
        return DecodeOutcome::DecoderOutOfRules;
    *breach = AnswerSoundness(a, expected);
    return *breach == AnswerBreach::None ? DecodeOutcome::Picture : DecodeOutcome::DecoderOutOfRules;
}

// Why a read whose answer did not come whole ended, once its decoder has:
// killed from outside (a kill, a hang-up, the system's memory killer: a signal
// the program did not send and no work on the file raises) is no word on the
// file, before its answer or part-way through it; a crash (a fault, an abort,
// a limit) is the file's, even part-way, so that a file that crashes its reader
// is never told as one to open again; anything else is what the watch saw.
// *signal: the signal that ended it (or stopped it), 0 when none did.
DecodeOutcome WhyNotWhole(DecoderProcess& decoder, ReadWatch& watch, int* signal)
{
    *signal = watch.StopSignal();
    if (watch.Ended() != DecodeOutcome::Unreadable)
        return watch.Ended();
    decoder.End(true, &watch);
    *signal = decoder.EndSignal();
    return *signal != 0 ? DecodeEndOf(*signal) : watch.Ended();
}

// The picture the answer header a announces, read from the decoder. A decoder
// that serves on is kept for the next picture; one that said it was its last
// must end by itself; either must say nothing after its whole answer.
DecodedPicture TakeAnswer(std::unique_ptr<DecoderProcess> decoder, const Answer& a, ReadWatch& watch,
                          const DecodeExpected& expected, const DecodeStop* stop)
{
    AnswerBreach breach = AnswerBreach::None;
    const DecodeOutcome refused = AnswerRefuses(a, decoder->Asked(), expected, &breach);
    if (refused == DecodeOutcome::DecoderOutOfRules)
        return OutOfRules(std::move(decoder), breach, stop, expected.size);
    if (refused != DecodeOutcome::Picture) {
        // A decoder that refused a file is never handed another picture: what
        // the file did to it while it was read stays with it. A replacement is
        // started now for the next picture.
        const QString program = decoder->Program();
        DecodedPicture result = Refusal(*decoder, refused, stop, expected.size);
        Idle().Replace(program);
        if (result.outcome == DecodeOutcome::Damaged)
            result.damage = PictureDamage(a.type);
        return result;
    }
    const qint64 bitmapBytes = qint64(a.pitch) * a.height;
    // The bitmap, and the picture box that shows it.
    if (!MemoryFits(size_t(bitmapBytes + qint64(a.width) * a.height * 4)))
        return Refusal(*decoder, DecodeOutcome::NoMemory, stop, expected.size);
    const int out = decoder->Output();
    BYTE palette[256 * 4];
    BYTE table[256];
    // Its colour tables come first, then the rows themselves.
    bool read = (a.colours == 0 || ReadAll(out, palette, size_t(a.colours) * 4, watch)) &&
                (a.transparent == 0 || ReadAll(out, table, size_t(a.transparent), watch));
    FIBITMAP* dib = nullptr;
    if (read) {
        // Its pages are taken as the rows arrive (a large bitmap's a huge page
        // at a time: NewUnwrittenDib), while the decoder gives back its own:
        // the picture is held once between the two.
        dib = NewUnwrittenDib(a.width, a.height, a.bpp);
        if (!dib)
            return Refusal(*decoder, DecodeOutcome::NoMemory, stop, expected.size);
        read = ReadAll(out, FreeImage_GetBits(dib), size_t(bitmapBytes), watch);
    }
    const bool fits = !dib || (int32_t(FreeImage_GetPitch(dib)) == a.pitch && int32_t(FreeImage_GetBPP(dib)) == a.bpp &&
                               a.colours == int32_t(FreeImage_GetColorsUsed(dib)) &&
                               (a.colours == 0 || FreeImage_GetPalette(dib)));
    if (!fits) {
        FreeDib(dib);
        return Refusal(*decoder, DecodeOutcome::Unreadable, stop, expected.size);
    }
    if (dib && a.colours > 0)
        std::memcpy(FreeImage_GetPalette(dib), palette, size_t(a.colours) * 4);
    const bool serves = SameMagic(a, kServingMagic);
    // Anything it says after a whole answer is said out of turn. One that
    // serves on and ended (or closed its side) after it is passed over as it
    // is kept; one told to serve no more (its answer was slow to come whole)
    // is ended.
    const bool toldToEnd = serves && !decoder->ServesOn();
    const bool whole = read && (serves ? !decoder->SaysMoreNow() : decoder->End(true, &watch));
    if (whole && toldToEnd)
        decoder->End(false);
    if (!whole) {
        FreeDib(dib);
        // A decoder killed while it sent a picture it had made is no word on the file.
        int signal = watch.StopSignal();
        DecodeOutcome why = read ? watch.Ended() : WhyNotWhole(*decoder, watch, &signal);
        if (why == DecodeOutcome::DecoderOutOfRules)
            breach = AnswerBreach::Trickle;
        else if (why == DecodeOutcome::Unreadable && signal == 0)
            // It said more than its answer, or ended, by itself, before its rows were whole.
            why = DecodeOutcome::DecoderOutOfRules, breach = read ? AnswerBreach::More : AnswerBreach::Short;
        if (why == DecodeOutcome::DecoderOutOfRules)
            return OutOfRules(std::move(decoder), breach, stop, expected.size);
        return Refusal(*decoder, why, stop, expected.size, signal);
    }
    if (serves && !toldToEnd)
        Idle().Keep(std::move(decoder));
    if (a.transparent > 0)
        FreeImage_SetTransparencyTable(dib, table, a.transparent);
    DecodedPicture result;
    result.outcome = DecodeOutcome::Picture;
    result.dib = dib;
    result.size = QSize(a.width, a.height);
    return result;
}

// A decoder asked for the picture open at input: one that waits (when
// mayTakeWaiting), else a new one. *kept: it waited; *asked: it has the request.
std::unique_ptr<DecoderProcess> AskADecoder(const QString& program, int input, const DecodeLimits& limits,
                                            bool mayTakeWaiting, bool* kept, bool* asked)
{
    std::unique_ptr<DecoderProcess> decoder = mayTakeWaiting ? Idle().Take(program) : nullptr;
    // One that waited may have ended meanwhile (its input is then closed).
    *kept = decoder && decoder->Ask(input, limits);
    *asked = *kept;
    if (*kept)
        return decoder;
    decoder = std::make_unique<DecoderProcess>(program);
    *asked = decoder->Started() && decoder->Ask(input, limits);
    return decoder;
}

// The picture of the file open at input (-1: none; closed here) from the
// decoder.
DecodedPicture DecodeOpenFileInChild(int input, const DecodeLimits& limits, const DecodeStop* stop,
                                     const DecodeExpected& expected)
{
    struct Closer {
        int fd;
        ~Closer()
        {
            if (fd >= 0)
                ::close(fd);
        }
    };
    const Closer closer{input};
    DecodedPicture result;
    // A refusal tells the size the header gave, never one of the answer.
    result.size = expected.size;
    const QString program = PictureDecoderProgram();
    if (program.isEmpty()) {
        qCWarning(lcDecoder).noquote() << QStringLiteral("No picture can be read: %1 is not beside the program")
                                              .arg(QLatin1String(kDecoderName));
        result.outcome = DecodeOutcome::NoDecoder;
        return result;
    }
    if (input < 0)
        return result;
    // A decoder that waited may end (it waited too long) just as it is asked:
    // the picture is then asked of a new one.
    for (int attempt = 0;; ++attempt) {
        bool kept = false, asked = false;
        std::unique_ptr<DecoderProcess> decoder = AskADecoder(program, input, limits, attempt == 0, &kept, &asked);
        if (!decoder->Started()) {
            qCWarning(lcDecoder).noquote() << QStringLiteral("No picture can be read: %1 cannot be started").arg(program);
            result.outcome = DecodeOutcome::NoDecoder;
            return result;
        }
        ReadWatch watch(decoder->Pid(), stop, expected, decoder->PipeRoom());
        // A read that goes quiet tells its decoder to serve no more: a decoder
        // whose answer is held behind another process (one in its place that
        // passes its output on in blocks) then ends, and the rest of its answer
        // comes; one that has stalled is ended at the stall time as before.
        watch.NudgeWhenQuiet([d = decoder.get()] { d->ServeNoMore(); });
        Answer a;
        if (asked && decoder->ReadAnswer(&a, watch)) {
            DecodedPicture taken = TakeAnswer(std::move(decoder), a, watch, expected, stop);
            // A decoder that served pictures before may have said, out of
            // turn, what belongs to one of them: the picture is asked of a new
            // decoder, which read no other.
            const bool outOfTurn = taken.outcome == DecodeOutcome::DecoderOutOfRules &&
                                   (taken.breach == AnswerBreach::OtherRequest || taken.breach == AnswerBreach::More);
            if (outOfTurn && kept && attempt == 0)
                continue;
            return taken;
        }
        // Stopped from outside (told at once, by what stopped it), stalled,
        // its answer's header trickled, or stopped by the user.
        if (watch.Ended() == DecodeOutcome::DecoderOutOfRules)
            return OutOfRules(std::move(decoder), AnswerBreach::Trickle, stop, expected.size);
        if (watch.Ended() != DecodeOutcome::Unreadable)
            return Refusal(*decoder, watch.Ended(), stop, expected.size, watch.StopSignal());
        // Its output closed with no answer: a decoder that could not run at all
        // (its libraries missing) or was killed from outside is told apart from
        // one that failed on the file.
        decoder->End(true, &watch);
        if (kept && decoder->EndedIdle() && attempt == 0)
            continue;
        int signal = 0;
        if (const DecodeOutcome why = WhyNotWhole(*decoder, watch, &signal); signal != 0)
            return Refusal(*decoder, why, stop, expected.size, signal);
        if (decoder->CouldNotRun()) {
            qCWarning(lcDecoder).noquote() << QStringLiteral("No picture can be read: %1 cannot run").arg(program);
            return Refusal(*decoder, DecodeOutcome::NoDecoder, stop, expected.size);
        }
        return Refusal(*decoder, DecodeOutcome::Unreadable, stop, expected.size);
    }
}

}  // namespace

DecodedPicture DecodePictureInChild(const QString& path, const DecodeLimits& limits, const DecodeStop* stop,
                                    const DecodeExpected& expected)
{
    // Opened without waiting and judged on the open file: only a plain file goes
    // to the decoder (a named pipe, a socket or a device is refused).
    QFile file;
    return DecodeFileInChild(OpenPlainFileNoWait(path, file) ? file.handle() : -1, limits, stop, expected);
}

DecodedPicture DecodeFileInChild(int file, const DecodeLimits& limits, const DecodeStop* stop,
                                 const DecodeExpected& expected)
{
    // A descriptor of its own for the request: the caller's stays the caller's.
    return DecodeOpenFileInChild(file >= 0 ? ::fcntl(file, F_DUPFD_CLOEXEC, 0) : -1, limits, stop, expected);
}

namespace {

// The bytes of a picture, read whole, in a file of memory for the decoder:
// each reading thread keeps one for its next picture, so that its pages are
// used again, not made anew and given back for every small picture. Holds at
// most the largest picture read whole (kSmallPictureBytes). The decoder has it
// only while it reads the picture: the next is written once that one was
// answered (or its decoder ended).
class BytesFile {
public:
    ~BytesFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A descriptor of a file holding exactly bytes, at its start (the
    // caller's, to close); -1 when none can be made.
    int Holding(const QByteArray& bytes)
    {
        if (fd_ < 0 || owner_ != ::getpid()) {
            // A forked copy of the program makes its own.
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = ::memfd_create("picture", MFD_CLOEXEC);
            owner_ = ::getpid();
        }
        if (fd_ < 0)
            return -1;
        const bool written = ::ftruncate(fd_, bytes.size()) == 0 && ::lseek(fd_, 0, SEEK_SET) == 0 &&
                             WriteAll(fd_, bytes.constData(), size_t(bytes.size())) &&
                             ::lseek(fd_, 0, SEEK_SET) == 0;
        if (!written) {
            ::close(fd_);
            fd_ = -1;
            return -1;
        }
        return ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    }

private:
    int fd_ = -1;
    pid_t owner_ = -1;
};

}  // namespace

DecodedPicture DecodeBytesInChild(const QByteArray& bytes, int file, const DecodeLimits& limits,
                                  const DecodeStop* stop, const DecodeExpected& expected)
{
    thread_local BytesFile kept;
    const int copy = kept.Holding(bytes);
    if (copy < 0)
        return DecodeFileInChild(file, limits, stop, expected);
    return DecodeOpenFileInChild(copy, limits, stop, expected);
}

void EndIdlePictureDecoders()
{
    Idle().EndAll();
}
