// The decoder program's side (picturedecoder.h, RunPictureDecoder): it reads
// each request, sets that picture's limits on itself, decodes the file with the
// image library and answers its pixels or a refusal.
#include "pictureread/picturedecoder.h"

#include "pictureread/decoderbox.h"
#include "pictureread/decoderwire.h"
#include "pictureread/libraryread.h"
#include "pictureformats/format_jpeg.h"
#include "pictureformats/formats.h"
#include "pictureformats/imagelibrary.h"
#include "platform/memorylimit.h"
#include "platform/promptsink.h"
#include "runtime/feedback.h"

#include <FreeImage.h>

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>


using namespace decoderwire;

namespace {

// Gives the n bytes at data to the pipe fd as they lie in the decoder's memory
// (vmsplice: the program's read copies them from there, once, into its
// bitmap), and every part of them back to the system once it is in the pipe:
// the pipe holds its pages until they are read, the decoder no longer. The
// picture is held once between the two. The pages the pipe shares with the
// decoder's memory (the rows' first and last part-pages, and any part not yet
// given back) are never written again until the program has read them all: the
// bitmap is not freed here (HandedRows), so that nothing of the allocator's
// lands in them.
bool GiveReleasing(int fd, BYTE* data, size_t n)
{
    // Given back a huge page at a time where the bitmap has them, so that none
    // is split.
    constexpr uintptr_t kReleaseStep = uintptr_t(2) << 20;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t start = uintptr_t(data);
    uintptr_t released = (start + page - 1) & ~(page - 1);
    for (size_t sent = 0; sent < n;) {
        iovec part{data + sent, std::min<size_t>(n - sent, size_t(4) << 20)};
        const ssize_t took = ::vmsplice(fd, &part, 1, 0);
        if (took < 0 && errno == EINTR)
            continue;
        if (took <= 0)
            return false;
        sent += size_t(took);
        const uintptr_t upTo = sent == n ? (start + sent) & ~(page - 1) : (start + sent) & ~(kReleaseStep - 1);
        if (upTo > released) {
            ::madvise(reinterpret_cast<void*>(released), upTo - released, MADV_DONTNEED);
            released = upTo;
        }
    }
    return true;
}

// The last bitmap whose rows were given to the pipe as the decoder's pages
// (GiveReleasing), held until the program has read them: freed only at the
// program's next word (its next request, or its input closing), which it
// sends only once it has read the whole answer. Freed before, the allocator's
// own bookkeeping at the block's ends (a freed block's size, its list's links)
// could be written into the pages the pipe still shares, and reach the
// program as the picture's last pixels.
// A decoder that ends holding one leaves it to the system (the program may
// still be reading its pages).
class HandedRows {
public:
    void Hold(FIBITMAP* dib) { Free(), dib_ = dib; }
    void Free()
    {
        if (!dib_)
            return;
        if (PictureHandedRowsFreedHook)
            PictureHandedRowsFreedHook(FreeImage_GetBits(dib_), size_t(FreeImage_GetPitch(dib_)) * FreeImage_GetHeight(dib_));
        FreeImage_Unload(dib_);
        dib_ = nullptr;
        // What a large picture took goes back to the system before the next.
        malloc_trim(0);
    }

private:
    FIBITMAP* dib_ = nullptr;
};

// The decoder's address space now, read from the system (the file is kept
// open: it is read again for every picture).
size_t AddressSpaceNow()
{
    static const int statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    char text[64] = {};
    const ssize_t got = statm >= 0 ? ::pread(statm, text, sizeof text - 1, 0) : -1;
    const unsigned long long pages = got > 0 ? std::strtoull(text, nullptr, 10) : 0;
    return size_t(pages) * size_t(sysconf(_SC_PAGESIZE));
}

// A limit for one picture: the soft one only, which the next picture may raise
// again, up to the hard one of the decoder's box. Past its processor time the
// system ends the decoder (SIGXCPU, which it does not catch); past its address
// space an allocation fails. False when the hard limit is below value.
bool SoftLimit(int resource, rlim_t value)
{
    // The limits as last set (the decoder alone sets its own): one already as
    // asked is not set again.
    static rlimit set[RLIM_NLIMITS];
    static bool read[RLIM_NLIMITS] = {};
    if (resource < 0 || resource >= RLIM_NLIMITS)
        return false;
    rlimit& now = set[resource];
    if (!read[resource]) {
        getrlimit(resource, &now);
        read[resource] = true;
    }
    const rlim_t soft = now.rlim_max == RLIM_INFINITY ? value : std::min(value, now.rlim_max);
    if (soft != now.rlim_cur) {
        now.rlim_cur = soft;
        setrlimit(resource, &now);
    }
    return soft == value;
}

// The plain file open at fd as file (fd stays the caller's to close); false
// when it is no plain file.
bool OpenHanded(int fd, QFile& file)
{
    struct stat st {};
    return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
           file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) && file.seek(0);
}

int Answered(const Answer& a)
{
    return WriteAll(STDOUT_FILENO, &a, sizeof a) ? 0 : 1;
}


// Receives the next request and the descriptor beside it (the picture's
// file; -1 when none came): 1, 0 when the program closed the input, -1 for
// anything else (a descriptor more than the request says comes among them).
int ReceiveRequest(Request* r, int* file)
{
    iovec part{r, sizeof *r};
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr m{.msg_iov = &part, .msg_iovlen = 1, .msg_control = control, .msg_controllen = sizeof control};
    ssize_t got;
    while ((got = ::recvmsg(STDIN_FILENO, &m, MSG_CMSG_CLOEXEC | MSG_WAITALL)) < 0 && errno == EINTR) {
    }
    int fds[2] = {-1, -1};
    size_t count = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
            for (size_t k = 0; CMSG_LEN((k + 1) * sizeof(int)) <= c->cmsg_len && count < 2; ++k)
                std::memcpy(&fds[count++], CMSG_DATA(c) + k * sizeof(int), sizeof(int));
    *file = fds[0];
    // One more than a request brings is closed at once: it is never read.
    if (fds[1] >= 0)
        ::close(fds[1]);
    if (got == 0)
        return 0;
    const bool sound = got == ssize_t(sizeof *r) && !(m.msg_flags & MSG_CTRUNC) && count == (r->warmOnly == 1 ? 0u : 1u);
    return sound ? 1 : -1;
}

Answer RefusalAnswer(uint32_t number)
{
    Answer a;
    std::memcpy(a.magic, kLastMagic, sizeof a.magic);
    a.outcome = int32_t(DecodeOutcome::Unreadable);
    a.number = number;
    return a;
}

// A file its reading refused as no picture it can read (nothing past a
// limit, no memory wanting), or as damaged: its last answer. A decoder that
// met a file it refuses serves no other picture: whatever the file did to it
// while it was read (a reader's state, its memory) ends with it.
bool RefusedEnding(uint32_t number, PictureDamage damage = PictureDamage::None)
{
    Answer a = RefusalAnswer(number);
    if (damage != PictureDamage::None) {
        a.outcome = int32_t(DecodeOutcome::Damaged);
        a.type = int32_t(damage);
    }
    Answered(a);
    return false;
}

// Waits up to ms for the next request on the decoder's input: false when none
// came (the decoder then ends: one left idle holds its memory for nothing).
bool NextRequestComes(int ms)
{
    return Readable(STDIN_FILENO, ms > 0 ? ms : -1) != 0;
}

// Decodes the file open at file and answers it as the request of that number;
// true when the picture was sent whole and the decoder serves on. A bitmap whose
// rows went to the pipe as its pages is left to handed, to free later.
bool DecodeOne(int file, uint32_t number, HandedRows& handed)
{
    if (PictureDecodeStartsHook)
        PictureDecodeStartsHook();
    // The name the library's messages give it (they are answered unseen).
    char name[64];
    std::snprintf(name, sizeof name, "/proc/self/fd/%d", file);
    const QString path = QString::fromLatin1(name);
    const Answer refused = RefusalAnswer(number);
    // The program chose the file by its content or, for a format without a
    // magic number, by its name: the bytes alone tell the type here. Only a
    // plain file is read, where it is open: the decoder opens no file.
    QFile open;
    if (!OpenHanded(file, open))
        return RefusedEnding(number);
    const FREE_IMAGE_FORMAT fif = PictureOpenFileType(open, {});
    if (fif == FIF_UNKNOWN)
        return RefusedEnding(number);
    const int memoryReports = NotEnoughMemoryCount();
    bool reported = false;
    PictureDamage damage = PictureDamage::None;
    FIBITMAP* dib = LoadDibOfOpenFile(open, fif, path, &reported, &damage);
    if (!dib && !reported)
        return RefusedEnding(number, damage);
    if (!dib) {
        Answer a = refused;
        if (reported) {
            a.outcome = int32_t(NotEnoughMemoryCount() > memoryReports ? DecodeOutcome::NoMemory : DecodeOutcome::TooLarge);
            const QSize s = DeclaredSizeOfOpenFile(open, fif);
            a.width = s.width(), a.height = s.height();
        }
        Answered(a);
        return false;
    }
    Answer a;
    std::memcpy(a.magic, kServingMagic, sizeof a.magic);
    a.number = number;
    a.width = int32_t(std::min<unsigned>(FreeImage_GetWidth(dib), INT_MAX));
    a.height = int32_t(std::min<unsigned>(FreeImage_GetHeight(dib), INT_MAX));
    if (a.width > MaxPixelArraySide || a.height > MaxPixelArraySide) {
        FreeImage_Unload(dib);
        std::memcpy(a.magic, kLastMagic, sizeof a.magic);
        a.outcome = int32_t(DecodeOutcome::TooLarge);
        Answered(a);
        return false;
    }
    // Bit-field pixels of 16 bits carry their masks, which the answer does not.
    if (FreeImage_GetImageType(dib) == FIT_BITMAP && FreeImage_GetBPP(dib) == 16) {
        FIBITMAP* wide = FreeImage_ConvertTo24Bits(dib);
        FreeImage_Unload(dib);
        dib = wide;
        if (!dib) {
            Answered(refused);
            return false;
        }
    }
    a.outcome = int32_t(DecodeOutcome::Picture);
    a.type = FreeImage_GetImageType(dib);
    a.bpp = int32_t(FreeImage_GetBPP(dib));
    a.pitch = int32_t(FreeImage_GetPitch(dib));
    a.colours = FreeImage_GetPalette(dib) ? int32_t(FreeImage_GetColorsUsed(dib)) : 0;
    a.transparent = FreeImage_IsTransparent(dib) ? int32_t(std::min(FreeImage_GetTransparencyCount(dib), 256u)) : 0;
    if (a.transparent > 0 && !FreeImage_GetTransparencyTable(dib))
        a.transparent = 0;
    const size_t bitmapBytes = size_t(a.pitch) * size_t(a.height);
    const iovec head[] = {{&a, sizeof a},
                          {FreeImage_GetPalette(dib), size_t(a.colours) * 4},
                          {FreeImage_GetTransparencyTable(dib), size_t(a.transparent)}};
    // A bitmap that is not given back as it is sent goes with its header in
    // one write (a copy: the pipe keeps nothing of the decoder's): the program
    // is woken once, to a whole answer, rather than taking the rows while they
    // are still being written. A large one follows its header as the
    // decoder's pages (GiveReleasing), and is freed once they are read.
    if (bitmapBytes < kReleasedBitmapBytes) {
        const bool ok = WriteAll(STDOUT_FILENO, {head[0], head[1], head[2], {FreeImage_GetBits(dib), bitmapBytes}});
        FreeImage_Unload(dib);
        return ok;
    }
    handed.Hold(dib);
    return WriteAll(STDOUT_FILENO, {head[0], head[1], head[2]}) &&
           GiveReleasing(STDOUT_FILENO, FreeImage_GetBits(dib), bitmapBytes);
}

// A small picture of the decoder's own (a 256 x 256 BMP, the size of the
// pictures served most), read once as a file is read before the decoder says
// it is ready: the first picture asked of it, or of a replacement, then pays
// nothing for the reader's first use (the library's first allocations, the
// allocator's first pages, the first weighing of the memory left).
class WarmUp {
public:
    // The picture's file is written now, before the limits forbid writing one.
    WarmUp()
    {
        if (!ImageLibraryLoaded())
            return;
        FIBITMAP* warm = FreeImage_Allocate(256, 256, 24);
        FIMEMORY* saved = warm ? FreeImage_OpenMemory() : nullptr;
        BYTE* data = nullptr;
        DWORD size = 0;
        file_ = ::memfd_create("warm-up", MFD_CLOEXEC);
        if (!saved || file_ < 0 || !FreeImage_SaveToMemory(FIF_BMP, warm, saved) ||
            !FreeImage_AcquireMemory(saved, &data, &size) || !WriteAll(file_, data, size)) {
            if (file_ >= 0)
                ::close(file_);
            file_ = -1;
        }
        if (saved)
            FreeImage_CloseMemory(saved);
        if (warm)
            FreeImage_Unload(warm);
    }
    ~WarmUp()
    {
        if (file_ >= 0)
            ::close(file_);
    }
    WarmUp(const WarmUp&) = delete;
    WarmUp& operator=(const WarmUp&) = delete;
    // Reads it as a picture asked for is read, twice at the start: the
    // allocator gives the first bitmap's block back to the system and keeps
    // the second's for the next picture.
    void Read(int turns = 2)
    {
        QFile file;
        if (!OpenHanded(file_, file))
            return;
        for (int turn = 0; turn < turns; ++turn) {
            bool reported = false;
            FreeImage_Unload(LoadDibOfOpenFile(file, PictureOpenFileType(file, {}), QStringLiteral("warm-up"), &reported));
        }
    }

private:
    int file_ = -1;
};

}  // namespace

int RunPictureDecoder(int argc, char** argv)
{
    if (argc < 2 || argc > 3 || std::strcmp(argv[1], "--serve") != 0) {
        std::fprintf(stderr, "%s: decodes picture files for the program; not to be run by hand\n", kDecoderName);
        return 2;
    }
    // Before its box: its picture's file is written.
    WarmUp warmUp;
    const bool library = ImageLibraryLoaded();
    // The JPEG library the checks use is opened now too: what the libraries take
    // is there before a picture's memory is counted from it.
    if (library) {
        QByteArray none;
        QBuffer empty(&none);
        empty.open(QIODevice::ReadOnly);
        JpegDecodesWhole(empty);
    }
    // A message the reading gives (a picture too large) is the answer's to
    // tell: here it is answered at once and shown nowhere.
    SetPromptHandler([](const PromptRequest&) {
        PromptAnswer answer;
        answer.button = MsgAnswer::Ok;
        answer.accepted = true;
        return answer;
    });
    // Its memory is its limit's, set for each picture from its declared size:
    // nothing is weighed against the memory left before a decode.
    WeighBitmapsAlone(true);
    warmUp.Read();
    // Into its box, for good, before a byte of a picture is read: no file
    // written, opened or removed, no socket, no new process, hard limits (a
    // large bitmap goes to the pipe as its own pages, GiveReleasing). One that
    // cannot shut itself in decodes nothing.
    if (!EnterDecoderBox(AddressSpaceNow()))
        return kNoBoxStatus;
    // Ready: a replacement started ahead may be taken now.
    if (!WriteAll(STDOUT_FILENO, kReadyMagic, sizeof kReadyMagic))
        return 1;
    // Its first request it waits for as long as the program said (a
    // replacement started ahead of its first picture), or by default as long as
    // the program's decoders wait.
    int idleMs = kDecoderIdleMs;
    int served = 0;
    if (argc == 3) {
        char* end = nullptr;
        const long said = std::strtol(argv[2], &end, 10);
        if (end != argv[2] && *end == '\0' && said > 0 && said <= INT_MAX)
            idleMs = int(said);
    }
    HandedRows handed;
    for (;;) {
        // One left waiting too long ends: the program starts another when it
        // needs one. Its last rows given as pages stay as they are until it
        // ends (the program may still be reading them).
        if (!NextRequestComes(idleMs))
            return kIdleEndStatus;
        Request r;
        int file = -1;
        const int got = ReceiveRequest(&r, &file);
        if (got == 0)
            return 0;   // the program needs no more pictures
        // The program's next word: it has read the last answer whole.
        handed.Free();
        const bool known = got > 0 && std::memcmp(r.magic, Request().magic, sizeof r.magic) == 0;
        if (known && r.warmOnly == 1 && file < 0) {
            warmUp.Read(1);
            continue;
        }
        const bool sound = known && r.warmOnly == 0 && file >= 0 && r.memoryBytes > 0 && r.cpuSeconds > 0;
        if (!sound) {
            if (file >= 0)
                ::close(file);
            return 2;
        }
        idleMs = r.idleMs;
        // This picture's processor time counts from what the pictures before
        // it took; its memory from what the decoder holds now. Only the soft
        // limits are set: the next picture raises them again.
        rusage used{};
        getrusage(RUSAGE_SELF, &used);
        const rlim_t usedSeconds = rlim_t(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + 1;
        // To the megabyte above (so that the limit is not set anew for a page).
        constexpr rlim_t kMegabyte = rlim_t(1) << 20;
        const rlim_t addressSpace = rlim_t(AddressSpaceNow()) + rlim_t(r.memoryBytes);
        const bool within = SoftLimit(RLIMIT_CPU, usedSeconds + rlim_t(r.cpuSeconds)) &&
                            SoftLimit(RLIMIT_AS, (addressSpace + kMegabyte - 1) / kMegabyte * kMegabyte);
        // A decoder whose box no longer holds this picture's limits (the
        // pictures before it took their share) ends before it reads it, as one
        // that waited too long: the program asks a new one, whose box holds them.
        if (!within && served > 0) {
            ::close(file);
            return kIdleEndStatus;
        }
        ++served;
        const bool servesOn = library && DecodeOne(file, r.number, handed);
        ::close(file);
        if (!library)
            return Answered(RefusalAnswer(r.number)) ? 0 : 1;
        if (!servesOn)
            return 0;
    }
}
