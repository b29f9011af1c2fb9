#include "picture/picturedecoder.h"

#include "picture/formatbounds.h"
#include "picture/imagelibrary.h"
#include "picture/picturebox.h"
#include "picture/picturecheck.h"
#include "platform/memorylimit.h"
#include "platform/promptsink.h"
#include "runtime/feedback.h"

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
#include <sys/resource.h>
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
    }
    ~DecoderProcess() { End(false); }
    DecoderProcess(const DecoderProcess&) = delete;
    DecoderProcess& operator=(const DecoderProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    int Output() const { return out_; }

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
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        pid_ = -1;
        ::close(out_);
        out_ = -1;
        return finished && done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

bool KnownType(int32_t type)
{
    return type >= FIT_BITMAP && type <= FIT_RGBAF;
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

QString PictureDecoderProgram()
{
    const QString dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    for (const QString& candidate : {dir + QLatin1Char('/') + QLatin1String(kDecoderName),
                                     dir + QStringLiteral("/../bin/") + QLatin1String(kDecoderName)}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return info.canonicalFilePath();
    }
    return {};
}

DecodedPicture DecodePictureInChild(const QString& path, const DecodeLimits& limits, const DecodeStop* stop)
{
    DecodedPicture result;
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
        result.outcome = DecodeOutcome::NoDecoder;
        return result;
    }
    // Processor time on this machine, and as long again for a machine busy
    // with other work, and a margin for starting.
    const QDeadlineTimer deadline(qint64(limits.cpuSeconds) * 2000 + 5000);
    Answer a;
    if (!ReadAll(decoder.Output(), &a, sizeof a, deadline, stop) || !SameMagic(a)) {
        if (stop && stop->Requested())
            result.outcome = DecodeOutcome::Stopped;
        return result;
    }
    result.size = QSize(a.width, a.height);
    if (a.outcome == int32_t(DecodeOutcome::TooLarge)) {
        result.outcome = DecodeOutcome::TooLarge;
        return result;
    }
    if (a.outcome == int32_t(DecodeOutcome::NoMemory)) {
        result.outcome = DecodeOutcome::NoMemory;
        return result;
    }
    if (a.outcome != int32_t(DecodeOutcome::Picture))
        return result;
    // The answer is checked as any outside input: the decoder read a file that
    // may have been made to mislead it.
    if (a.width < 1 || a.height < 1 || a.width > MaxPixelArraySide || a.height > MaxPixelArraySide) {
        result.outcome = a.width > MaxPixelArraySide || a.height > MaxPixelArraySide ? DecodeOutcome::TooLarge
                                                                                     : DecodeOutcome::Unreadable;
        return result;
    }
    if (!KnownType(a.type) || a.bpp < 1 || a.bpp > 128 || a.pitch < 1 || a.colours < 0 || a.colours > 256 ||
        a.transparent < 0 || a.transparent > 256)
        return result;
    const qint64 bitmapBytes = qint64(a.pitch) * a.height;
    // The bitmap, and the picture box that shows it.
    if (!MemoryFits(size_t(bitmapBytes + qint64(a.width) * a.height * 4))) {
        result.outcome = DecodeOutcome::NoMemory;
        return result;
    }
    FIBITMAP* dib = FreeImage_AllocateT(FREE_IMAGE_TYPE(a.type), a.width, a.height, a.bpp, 0, 0, 0);
    if (!dib) {
        result.outcome = DecodeOutcome::NoMemory;
        return result;
    }
    const bool fits = int32_t(FreeImage_GetPitch(dib)) == a.pitch && int32_t(FreeImage_GetBPP(dib)) == a.bpp &&
                      a.colours <= int32_t(FreeImage_GetColorsUsed(dib)) && (a.colours == 0 || FreeImage_GetPalette(dib));
    BYTE table[256];
    const bool read = fits &&
                      (a.colours == 0 || ReadAll(decoder.Output(), FreeImage_GetPalette(dib), size_t(a.colours) * 4, deadline, stop)) &&
                      (a.transparent == 0 || ReadAll(decoder.Output(), table, size_t(a.transparent), deadline, stop)) &&
                      ReadAll(decoder.Output(), FreeImage_GetBits(dib), size_t(bitmapBytes), deadline, stop);
    if (!read || !decoder.End(true, deadline)) {
        FreeImage_Unload(dib);
        if (stop && stop->Requested())
            result.outcome = DecodeOutcome::Stopped;
        return result;
    }
    if (a.transparent > 0)
        FreeImage_SetTransparencyTable(dib, table, a.transparent);
    result.outcome = DecodeOutcome::Picture;
    result.dib = dib;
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
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(name.constData(), 16);
    if (fif == FIF_UNKNOWN)
        return Answered(refused);
    // No pixel array is made here: the bitmap alone is weighed against the limit.
    WeighBitmapsAlone(true);
    const int memoryReports = NotEnoughMemoryCount();
    bool reported = false;
    FIBITMAP* dib = LoadDibFromFile(path, &reported);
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
                    WriteAll(STDOUT_FILENO, FreeImage_GetBits(dib), size_t(a.pitch) * size_t(a.height));
    return ok ? 0 : 1;
}

DecodedPicture DecodePictureFile(const QString& path, const DecodeStop* stop)
{
    DecodedPicture result;
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return result;
    const QByteArray name = QFile::encodeName(path);
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(name.constData(), 16);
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
    file.close();
    DecodedPicture decoded = DecodePictureInChild(path, limits, stop);
    // A size is told only as the header gave it, never as the library made it
    // out of a file that may lie; a picture too large for the program had its
    // header's size refused above, so the decoder's "too large" is a header it
    // read otherwise.
    if (decoded.outcome == DecodeOutcome::TooLarge ||
        (decoded.outcome == DecodeOutcome::NoMemory && !declared.isValid())) {
        decoded.outcome = DecodeOutcome::Unreadable;
        decoded.size = QSize();
    } else if (decoded.outcome == DecodeOutcome::NoMemory) {
        decoded.size = declared;
    }
    return decoded;
}

Dib DecodePictureQuietly(const QString& path)
{
    const DecodedPicture decoded = DecodePictureFile(path);
    return decoded.outcome == DecodeOutcome::Picture ? decoded.dib : nullptr;
}

Dib OpenPictureFile(const QString& path, bool* reported)
{
    if (reported)
        *reported = false;
    const DecodedPicture decoded = DecodePictureFile(path);
    const QSize s = decoded.size;
    switch (decoded.outcome) {
    case DecodeOutcome::Picture: return decoded.dib;
    case DecodeOutcome::TooLarge:
        if (s.width() <= MaxPixelArraySide && s.height() <= MaxPixelArraySide)
            return nullptr;
        CurrentFeedback().Ask(PictureTooLargeText(path, s.width(), s.height()), MsgStyle::Exclamation);
        break;
    case DecodeOutcome::NoMemory: ReportNotEnoughMemory(PictureMemoryWhat(s.width(), s.height())); break;
    default: return nullptr;
    }
    if (reported)
        *reported = true;
    return nullptr;
}
