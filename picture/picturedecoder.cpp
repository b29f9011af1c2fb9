#include "picture/picturedecoder.h"

#include "picture/attendedread.h"
#include "picture/formatbounds.h"
#include "picture/imagelibrary.h"
#include "picture/ownreaders.h"
#include "picture/picturebox.h"
#include "picture/picturecheck.h"
#include "platform/memorylimit.h"
#include "platform/promptsink.h"
#include "runtime/feedback.h"
#include "runtime/operation.h"
#include "runtime/uitext/uitext.h"

#include <FreeImage.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

Q_LOGGING_CATEGORY(lcDecoder, "ovx.image.decoder", QtWarningMsg)

const char kDecoderName[] = "ovxpicdecode";

// The decoder's answer: this header, then (for a picture) its colour table,
// its transparency table and its rows as the library keeps them (bottom row
// first, pitch bytes each).
struct Answer {
    char magic[8] = {'O', 'V', 'X', 'P', 'I', 'C', '1', '\n'};
    int32_t outcome = 0;   // DecodeOutcome
    int32_t width = 0, height = 0;
    int32_t type = 0, bpp = 0, pitch = 0;
    int32_t colours = 0, transparent = 0;
};

bool SameMagic(const Answer& a) { return std::memcmp(a.magic, Answer().magic, sizeof a.magic) == 0; }

// ---- the decoder's side ----

bool WriteAll(int fd, const void* data, size_t n)
{
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t done = ::write(fd, p, std::min<size_t>(n, size_t(1) << 20));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        p += done;
        n -= size_t(done);
    }
    return true;
}

// Writes the bitmap's bytes and gives every whole page of them back to the
// system once it is in the pipe: the program's bitmap fills as the decoder's
// empties, and the picture is held once between the two. The decoder never
// reads them again (it ends after its answer).
bool WriteReleasing(int fd, BYTE* data, size_t n)
{
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t start = uintptr_t(data);
    uintptr_t released = (start + page - 1) & ~(page - 1);
    for (size_t sent = 0; sent < n;) {
        const size_t part = std::min<size_t>(n - sent, size_t(4) << 20);
        if (!WriteAll(fd, data + sent, part))
            return false;
        sent += part;
        const uintptr_t upTo = (start + sent) & ~(page - 1);
        if (upTo > released) {
            ::madvise(reinterpret_cast<void*>(released), upTo - released, MADV_DONTNEED);
            released = upTo;
        }
    }
    return true;
}

size_t AddressSpaceNow()
{
    unsigned long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    return size_t(pages) * size_t(sysconf(_SC_PAGESIZE));
}

void Limit(int resource, rlim_t value)
{
    rlimit now{};
    getrlimit(resource, &now);
    const rlim_t hard = now.rlim_max;
    const rlim_t soft = hard == RLIM_INFINITY ? value : std::min(value, hard);
    const rlimit l{soft, resource == RLIMIT_CPU ? std::min(soft + 1, hard) : soft};
    setrlimit(resource, &l);
}

// The size the library's own header reading gives (only ever in the decoder).
QSize LibraryDeclaredSize(const QByteArray& name, FREE_IMAGE_FORMAT fif)
{
    if (!FreeImage_FIFSupportsNoPixels(fif))
        return QImageReader(QFile::decodeName(name)).size();
    QSize size;
    if (FIBITMAP* header = FreeImage_Load(fif, name.constData(), FIF_LOAD_NOPIXELS)) {
        size = QSize(int(std::min<unsigned>(FreeImage_GetWidth(header), INT_MAX)),
                     int(std::min<unsigned>(FreeImage_GetHeight(header), INT_MAX)));
        FreeImage_Unload(header);
    }
    return size;
}

int Answered(const Answer& a)
{
    return WriteAll(STDOUT_FILENO, &a, sizeof a) ? 0 : 1;
}

// ---- the program's side ----

// Reads n bytes from fd into p before the deadline; false when the decoder
// ends, fails or runs out of time first, or a stop is asked for (looked at
// every tenth of a second).
bool ReadAll(int fd, void* data, size_t n, const QDeadlineTimer& deadline, const DecodeStop* stop)
{
    char* p = static_cast<char*>(data);
    while (n > 0) {
        if (stop && stop->Requested())
            return false;
        pollfd pfd{fd, POLLIN, 0};
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return false;
        const int ready = ::poll(&pfd, 1, int(std::min<qint64>(left < 0 ? 100 : left, 100)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return false;
        if (ready == 0)
            continue;
        const ssize_t got = ::read(fd, p, std::min<size_t>(n, size_t(1) << 20));
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return false;
        p += got;
        n -= size_t(got);
    }
    return true;
}

// The decoder process: started with its file as standard input and a pipe as
// standard output; ended (killed when still running) and waited for when this
// goes.
class DecoderProcess {
public:
    DecoderProcess(const QString& program, int input, const DecodeLimits& limits)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        const QByteArray exe = QFile::encodeName(program);
        const QByteArray memory = QByteArray::number(limits.memoryBytes);
        const QByteArray cpu = QByteArray::number(limits.cpuSeconds);
        char* argv[] = {const_cast<char*>(exe.constData()), const_cast<char*>("--decode"),
                        const_cast<char*>(memory.constData()), const_cast<char*>(cpu.constData()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attr;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_init(&attr);
        // Every signal at its default (a limit's signal ends the decoder even
        // where the program ignores it), none blocked.
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        const int failed = posix_spawn(&pid_, exe.constData(), &actions, &attr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        ::close(fds[1]);
        if (failed != 0) {
            pid_ = -1;
            ::close(fds[0]);
            return;
        }
        out_ = fds[0];
        // A larger pipe: a large bitmap crosses in fewer turns.
        ::fcntl(out_, F_SETPIPE_SZ, 1 << 20);
    }
    ~DecoderProcess() { End(false); }
    DecoderProcess(const DecoderProcess&) = delete;
    DecoderProcess& operator=(const DecoderProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    int Output() const { return out_; }
    // Once ended: whether it could not run at all (the system's loader found
    // its libraries missing, or the file is no program: status 126 or 127).
    bool CouldNotRun() const
    {
        return ended_ && WIFEXITED(status_) && (WEXITSTATUS(status_) == 126 || WEXITSTATUS(status_) == 127);
    }

    // Ends the decoder: waits for it (until the deadline) when it has said all
    // it had to, kills it otherwise. True when it ended by itself with status 0.
    bool End(bool finished, const QDeadlineTimer& deadline = QDeadlineTimer(0))
    {
        if (pid_ <= 0)
            return false;
        if (finished) {
            // Its standard output closes when it ends.
            char c;
            for (;;) {
                pollfd pfd{out_, POLLIN, 0};
                const qint64 left = deadline.remainingTime();
                if (left == 0 || ::poll(&pfd, 1, int(std::min<qint64>(left < 0 ? 1000 : left, 1000))) < 0)
                    break;
                if (pfd.revents == 0)
                    continue;
                if (::read(out_, &c, 1) <= 0)
                    break;
                finished = false;   // it says more than its answer
                break;
            }
        }
        int status = 0;
        pid_t done = 0;
        // Its output closed: it is ending, and is waited for until the deadline.
        while (finished && (done = ::waitpid(pid_, &status, WNOHANG)) == 0 && deadline.remainingTime() != 0)
            ::usleep(1000);
        if (done <= 0) {
            ::kill(pid_, SIGKILL);
            finished = false;
            while ((done = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
            }
        }
        ended_ = done > 0;
        status_ = status;
        pid_ = -1;
        ::close(out_);
        out_ = -1;
        return finished && done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

// The formats whose decoders make their pixels slowly: wavelets, camera files,
// and float pictures brought down to 8 bits a channel.
bool DecodesSlowly(FREE_IMAGE_FORMAT fif)
{
    switch (fif) {
    case FIF_J2K:
    case FIF_JP2:
    case FIF_RAW:
    case FIF_JXR:
    case FIF_EXR:
    case FIF_HDR:
    case FIF_PFM: return true;
    default: return false;
    }
}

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
bool AnswerIsSound(const Answer& a, const DecodeExpected& expected)
{
    if (a.type != FIT_BITMAP)
        return false;
    if (a.bpp != 1 && a.bpp != 4 && a.bpp != 8 && a.bpp != 24 && a.bpp != 32)
        return false;
    if (a.width < 1 || a.height < 1 || a.width > MaxPixelArraySide || a.height > MaxPixelArraySide)
        return false;
    if (a.pitch != PitchOf(a.width, a.bpp))
        return false;
    const int32_t colours = a.bpp <= 8 ? int32_t(1) << a.bpp : 0;
    // The library keeps a transparency table of up to 256 entries beside any
    // colour table.
    if (a.colours != colours || a.transparent < 0 || a.transparent > (colours > 0 ? 256 : 0))
        return false;
    if (!expected.size.isValid())
        return true;
    if (expected.sizeIsBound)
        return a.width <= expected.size.width() && a.height <= expected.size.height();
    return a.width == expected.size.width() && a.height == expected.size.height();
}

// The bytes the program needs for a picture of size: its bitmap (at most 4
// bytes a pixel) and the picture box that shows it.
size_t PictureBytes(QSize size)
{
    return size_t(size.width()) * size_t(size.height()) * 8;
}

} // namespace

DecodeLimits DecodeLimitsFor(QSize declared, qint64 fileBytes, int bytesPerPixel)
{
    const qint64 most = qint64(MaxPixelArraySide) * MaxPixelArraySide;
    const qint64 bytes = std::max<qint64>(fileBytes, 0);
    // A size not read from the header: the most pixels the densest coding the
    // library's readers share (deflate, 1032 bytes from a byte) makes of the
    // file's bytes.
    const qint64 pixels = declared.isValid() ? std::min(qint64(declared.width()) * declared.height(), most)
                                             : std::min(filebound::Mul(bytes, 1032), most);
    DecodeLimits l;
    l.memoryBytes = kDecoderMemoryMargin + pixels * qint64(std::max(bytesPerPixel, 1));
    // A size not read from the header leaves the file's bytes to measure the
    // work by (a megabyte a second, the slowest of the library's decoders).
    l.cpuSeconds = int(std::min<qint64>(declared.isValid() ? 3 + pixels / 20'000'000 + bytes / (16 << 20)
                                                            : 3 + bytes / (1 << 20),
                                        120));
    return l;
}

qint64 DecodeDeadlineFor(QSize declared, qint64 fileBytes, bool slowFormat)
{
    const qint64 most = qint64(MaxPixelArraySide) * MaxPixelArraySide;
    const qint64 bytes = std::max<qint64>(fileBytes, 0);
    // A size not read from the header: as many pixels as a densely packed file
    // of these bytes can make, up to the largest picture.
    const qint64 pixels = declared.isValid() ? std::min(qint64(declared.width()) * declared.height(), most)
                                             : std::min(bytes * 1024, most);
    // On a slow machine: the decoder's start (its libraries are the program's,
    // already read), its file read and inflated at 50 MB a second, its pixels
    // made and sent at 25 million a second (4 million for the slow decoders:
    // wavelets, camera files, float pictures brought down to 8 bits).
    const qint64 needMs = 900 + bytes / 50'000 + pixels / (slowFormat ? 4'000 : 25'000);
    return 2 * needMs;
}

QString PictureDecoderProgram()
{
    if (PictureDecoderProgramHook) {
        const QFileInfo info(PictureDecoderProgramHook());
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    const QString dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    for (const QString& candidate : {dir + QLatin1Char('/') + QLatin1String(kDecoderName),
                                     dir + QStringLiteral("/../bin/") + QLatin1String(kDecoderName)}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return info.canonicalFilePath();
    }
    return {};
}

DecodedPicture DecodePictureInChild(const QString& path, const DecodeLimits& limits, const DecodeStop* stop,
                                    const DecodeExpected& expected)
{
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
    const int input = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (input < 0)
        return result;
    DecoderProcess decoder(program, input, limits);
    ::close(input);
    if (!decoder.Started()) {
        qCWarning(lcDecoder).noquote() << QStringLiteral("No picture can be read: %1 cannot be started").arg(program);
        result.outcome = DecodeOutcome::NoDecoder;
        return result;
    }
    // The work's own time when the caller measured it; else the processor
    // time on this machine, as long again for a machine busy with other work,
    // and a margin for starting.
    const qint64 fromLimits = qint64(limits.cpuSeconds) * 2000 + 5000;
    const QDeadlineTimer deadline(expected.deadlineMs > 0 ? std::min(expected.deadlineMs, fromLimits) : fromLimits);
    const auto refused = [&](DecodeOutcome outcome) {
        result.outcome = stop && stop->Requested() ? DecodeOutcome::Stopped : outcome;
        return result;
    };
    Answer a;
    if (!ReadAll(decoder.Output(), &a, sizeof a, deadline, stop)) {
        // Its output closed with no answer: a decoder that could not run at all
        // (its libraries missing) is told apart from one that failed on the file.
        if (stop && stop->Requested())
            return refused(DecodeOutcome::Stopped);
        decoder.End(true, deadline);
        if (decoder.CouldNotRun()) {
            qCWarning(lcDecoder).noquote() << QStringLiteral("No picture can be read: %1 cannot run").arg(program);
            return refused(DecodeOutcome::NoDecoder);
        }
        return refused(DecodeOutcome::Unreadable);
    }
    if (!SameMagic(a))
        return refused(DecodeOutcome::Unreadable);
    // The answer is checked as any outside input: the decoder read a file that
    // may have been made to mislead it. Its refusals stand only as far as the
    // program sees them itself.
    if (a.outcome == int32_t(DecodeOutcome::TooLarge))
        // Past the largest side by the library's reading of a header ours did
        // not read; a header ours read is within it, and the two differ.
        return refused(expected.size.isValid() ? DecodeOutcome::Unreadable : DecodeOutcome::TooLarge);
    if (a.outcome == int32_t(DecodeOutcome::NoMemory))
        // The decoder's limit was the declared bitmap and room to spare: it ran
        // out for want of memory only when the program cannot hold it either.
        return refused(expected.size.isValid() && !MemoryFits(PictureBytes(expected.size)) ? DecodeOutcome::NoMemory
                                                                                             : DecodeOutcome::Unreadable);
    if (a.outcome != int32_t(DecodeOutcome::Picture) || !AnswerIsSound(a, expected))
        return refused(DecodeOutcome::Unreadable);
    const qint64 bitmapBytes = qint64(a.pitch) * a.height;
    // The bitmap, and the picture box that shows it.
    if (!MemoryFits(size_t(bitmapBytes + qint64(a.width) * a.height * 4)))
        return refused(DecodeOutcome::NoMemory);
    // Its pages are taken as the rows arrive, while the decoder gives back its
    // own: the picture is held once between the two.
    FIBITMAP* dib = NewUnwrittenDib(a.width, a.height, a.bpp);
    if (!dib)
        return refused(DecodeOutcome::NoMemory);
    const bool fits = int32_t(FreeImage_GetPitch(dib)) == a.pitch && int32_t(FreeImage_GetBPP(dib)) == a.bpp &&
                      a.colours == int32_t(FreeImage_GetColorsUsed(dib)) && (a.colours == 0 || FreeImage_GetPalette(dib));
    BYTE table[256];
    const bool read = fits &&
                      (a.colours == 0 || ReadAll(decoder.Output(), FreeImage_GetPalette(dib), size_t(a.colours) * 4, deadline, stop)) &&
                      (a.transparent == 0 || ReadAll(decoder.Output(), table, size_t(a.transparent), deadline, stop)) &&
                      ReadAll(decoder.Output(), FreeImage_GetBits(dib), size_t(bitmapBytes), deadline, stop);
    if (!read || !decoder.End(true, deadline)) {
        FreeDib(dib);
        return refused(DecodeOutcome::Unreadable);
    }
    if (a.transparent > 0)
        FreeImage_SetTransparencyTable(dib, table, a.transparent);
    result.outcome = DecodeOutcome::Picture;
    result.dib = dib;
    result.size = QSize(a.width, a.height);
    return result;
}

int RunPictureDecoder(int argc, char** argv)
{
    if (argc != 4 || std::strcmp(argv[1], "--decode") != 0) {
        std::fprintf(stderr, "%s: decodes the picture file on its standard input for the program; "
                             "not to be run by hand\n", kDecoderName);
        return 2;
    }
    char* end = nullptr;
    const long long memory = std::strtoll(argv[2], &end, 10);
    const bool memoryOk = end && *end == '\0' && memory > 0;
    const long long cpu = std::strtoll(argv[3], &end, 10);
    if (!memoryOk || !end || *end != '\0' || cpu <= 0)
        return 2;
    // No core file, no file written, and the processor time it is given.
    Limit(RLIMIT_CORE, 0);
    Limit(RLIMIT_FSIZE, 0);
    Limit(RLIMIT_CPU, rlim_t(cpu));
    Answer refused;
    refused.outcome = int32_t(DecodeOutcome::Unreadable);
    if (!ImageLibraryLoaded())
        return Answered(refused);
    // The JPEG library the checks use is opened now too: what the libraries take
    // is there before the limit is counted from it.
    {
        QByteArray none;
        QBuffer empty(&none);
        empty.open(QIODevice::ReadOnly);
        JpegDecodesWhole(empty);
    }
    Limit(RLIMIT_AS, rlim_t(AddressSpaceNow()) + rlim_t(memory));
    // A message the reading gives (a picture too large) is the answer's to
    // tell: here it is answered at once and shown nowhere.
    SetPromptHandler([](const PromptRequest&) {
        PromptAnswer answer;
        answer.button = MsgAnswer::Ok;
        answer.accepted = true;
        return answer;
    });

    const QString path = QStringLiteral("/proc/self/fd/0");
    const QByteArray name = QFile::encodeName(path);
    // The program chose the file by its content or, for a format without a
    // magic number, by its name: the bytes alone tell the type here.
    const FREE_IMAGE_FORMAT fif = PictureFileType(path, {});
    if (fif == FIF_UNKNOWN)
        return Answered(refused);
    // No pixel array is made here: the bitmap alone is weighed against the limit.
    WeighBitmapsAlone(true);
    const int memoryReports = NotEnoughMemoryCount();
    bool reported = false;
    FIBITMAP* dib = LoadDibOfType(path, fif, &reported);
    if (!dib) {
        Answer a = refused;
        if (reported && NotEnoughMemoryCount() > memoryReports) {
            a.outcome = int32_t(DecodeOutcome::NoMemory);
            const QSize s = LibraryDeclaredSize(name, fif);
            a.width = s.width(), a.height = s.height();
        } else if (reported) {
            a.outcome = int32_t(DecodeOutcome::TooLarge);
            const QSize s = LibraryDeclaredSize(name, fif);
            a.width = s.width(), a.height = s.height();
        }
        return Answered(a);
    }
    Answer a;
    a.width = int32_t(std::min<unsigned>(FreeImage_GetWidth(dib), INT_MAX));
    a.height = int32_t(std::min<unsigned>(FreeImage_GetHeight(dib), INT_MAX));
    if (a.width > MaxPixelArraySide || a.height > MaxPixelArraySide) {
        a.outcome = int32_t(DecodeOutcome::TooLarge);
        return Answered(a);
    }
    // Bit-field pixels of 16 bits carry their masks, which the answer does not.
    if (FreeImage_GetImageType(dib) == FIT_BITMAP && FreeImage_GetBPP(dib) == 16) {
        FIBITMAP* wide = FreeImage_ConvertTo24Bits(dib);
        FreeImage_Unload(dib);
        dib = wide;
        if (!dib)
            return Answered(refused);
    }
    a.outcome = int32_t(DecodeOutcome::Picture);
    a.type = FreeImage_GetImageType(dib);
    a.bpp = int32_t(FreeImage_GetBPP(dib));
    a.pitch = int32_t(FreeImage_GetPitch(dib));
    a.colours = FreeImage_GetPalette(dib) ? int32_t(FreeImage_GetColorsUsed(dib)) : 0;
    a.transparent = FreeImage_IsTransparent(dib) ? int32_t(std::min(FreeImage_GetTransparencyCount(dib), 256u)) : 0;
    if (a.transparent > 0 && !FreeImage_GetTransparencyTable(dib))
        a.transparent = 0;
    const bool ok = WriteAll(STDOUT_FILENO, &a, sizeof a) &&
                    (a.colours == 0 || WriteAll(STDOUT_FILENO, FreeImage_GetPalette(dib), size_t(a.colours) * 4)) &&
                    (a.transparent == 0 || WriteAll(STDOUT_FILENO, FreeImage_GetTransparencyTable(dib), size_t(a.transparent))) &&
                    WriteReleasing(STDOUT_FILENO, FreeImage_GetBits(dib), size_t(a.pitch) * size_t(a.height));
    return ok ? 0 : 1;
}

DecodedPicture DecodePictureFile(const QString& path, const DecodeStop* stop)
{
    DecodedPicture result;
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return result;
    const FREE_IMAGE_FORMAT fif = PictureFileType(path, path);
    if (fif == FIF_UNKNOWN)
        return result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    // The size the header declares, read by our own code: a picture larger than
    // the program's pixel arrays is refused before anything is decoded.
    const QSize declared = DeclaredPictureSize(fif, file);
    if (declared.isValid() && (declared.width() > MaxPixelArraySide || declared.height() > MaxPixelArraySide)) {
        result.outcome = DecodeOutcome::TooLarge;
        result.size = declared;
        return result;
    }
    // A file that cannot hold the pixels it declares is a damaged one.
    if (PictureCannotBeWhole(fif, file) || FileCannotHoldPicture(fif, file))
        return result;
    // The bitmap and the picture box showing it, before the decoder is asked.
    if (declared.isValid() && !MemoryFits(size_t(declared.width()) * size_t(declared.height()) * 8)) {
        result.outcome = DecodeOutcome::NoMemory;
        result.size = declared;
        return result;
    }
    const DecodeLimits limits = DecodeLimitsFor(declared, file.size(), DecodingBytesPerPixel(fif, file));
    DecodeExpected expected;
    expected.size = declared;
    // A GIF's size is the larger of its screen and its first image; the library
    // gives the first image.
    expected.sizeIsBound = fif == FIF_GIF;
    expected.deadlineMs = DecodeDeadlineFor(declared, file.size(), DecodesSlowly(fif));
    file.close();
    DecodedPicture decoded = DecodePictureInChild(path, limits, stop, expected);
    // A size is told only as a header gave it. Of a format whose size the
    // program reads, a header it could not read is a damaged one: the decoder's
    // "too large" is then the library's reading of a damaged header.
    if (decoded.outcome == DecodeOutcome::TooLarge && !declared.isValid() && SizeIsReadFromHeader(fif)) {
        decoded.outcome = DecodeOutcome::Unreadable;
        decoded.size = QSize();
    }
    return decoded;
}

Dib DecodePictureQuietly(const QString& path)
{
    const DecodedPicture decoded = DecodePictureAttended(path);
    return decoded.outcome == DecodeOutcome::Picture ? decoded.dib : nullptr;
}

Dib OpenPictureFile(const QString& path, bool* reported)
{
    if (reported)
        *reported = false;
    // The interface stays alive while the decoder works; a read the user
    // stopped needs no word more (the status line says it was stopped).
    const DecodedPicture decoded = DecodePictureAttended(path);
    const QSize s = decoded.size;
    switch (decoded.outcome) {
    case DecodeOutcome::Picture: return decoded.dib;
    case DecodeOutcome::Stopped: break;
    case DecodeOutcome::TooLarge:
        // The size only as the program's own reading of the header gave it.
        CurrentFeedback().Ask(s.isValid() ? PictureTooLargeText(path, s.width(), s.height()) : PictureTooLargeText(path),
                              MsgStyle::Exclamation);
        break;
    case DecodeOutcome::NoMemory:
        ReportNotEnoughMemory(s.isValid() ? PictureMemoryWhat(s.width(), s.height()) : QStringLiteral("зображення"));
        break;
    case DecodeOutcome::NoDecoder:
        // Said once: a long operation reading picture after picture (a merge of
        // tiles) ends here with the reason, as for want of memory.
        RefuseOperation(PictureReaderMissingText());
        CurrentFeedback().Ask(PictureReaderMissingText(), MsgStyle::Critical);
        break;
    default: return nullptr;
    }
    if (reported)
        *reported = true;
    return nullptr;
}
