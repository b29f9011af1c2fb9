#include "pictureread/libraryread.h"

#include "pictureformats/format_bmp.h"
#include "pictureformats/formats.h"
#include "pictureformats/imagelibrary.h"
#include "platform/memorylimit.h"
#include "platform/plainfile.h"
#include "platform/promptsink.h"
#include "runtime/feedback.h"

#include <FreeImage.h>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

QString PictureTooLargeText(const QString& path, int width, int height)
{
    return path + QStringLiteral("\r\nЗображення завелике: %1 x %2 пікселів (найбільше %3 x %3).")
                      .arg(width).arg(height).arg(MaxPixelArraySide);
}

QString PictureTooLargeText(const QString& path)
{
    return path + QStringLiteral("\r\nЗображення завелике (найбільше %1 x %1 пікселів).").arg(MaxPixelArraySide);
}

namespace {

// What a picture file's header declares, read without decoding a pixel: its
// size and the bytes its bitmap takes (0 when only the size is known).
struct DeclaredPicture {
    QSize size;
    qint64 bitmapBytes = 0;
};

// The image library reads the open file through these: a position of its own,
// read with pread (the file's offset, which our readers share, is never moved)
// through a buffer of its own.
struct LibrarySource {
    int fd = -1;
    qint64 size = 0;
    qint64 pos = 0;             // where the library reads next
    qint64 bufferAt = 0;        // the file's offset of buffer[0]
    qint64 buffered = 0;        // bytes in buffer
    std::vector<char> buffer = std::vector<char>(size_t(64) << 10);
};

unsigned SourceRead(void* data, unsigned size, unsigned count, fi_handle handle)
{
    auto* s = static_cast<LibrarySource*>(handle);
    if (size == 0 || count == 0)
        return 0;
    const qint64 wanted = qint64(size) * qint64(count);
    char* to = static_cast<char*>(data);
    qint64 got = 0;
    while (got < wanted) {
        if (s->pos >= s->bufferAt && s->pos < s->bufferAt + s->buffered) {
            const qint64 part = std::min(wanted - got, s->bufferAt + s->buffered - s->pos);
            std::memcpy(to + got, s->buffer.data() + (s->pos - s->bufferAt), size_t(part));
            got += part;
            s->pos += part;
            continue;
        }
        // A large read goes straight to the caller's memory.
        if (wanted - got >= qint64(s->buffer.size())) {
            const ssize_t n = ::pread(s->fd, to + got, size_t(wanted - got), off_t(s->pos));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
            s->pos += n;
            continue;
        }
        const ssize_t n = ::pread(s->fd, s->buffer.data(), s->buffer.size(), off_t(s->pos));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        s->bufferAt = s->pos;
        s->buffered = n;
    }
    return unsigned(got / qint64(size));
}

int SourceSeek(fi_handle handle, long offset, int origin)
{
    auto* s = static_cast<LibrarySource*>(handle);
    const qint64 from = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? s->pos : origin == SEEK_END ? s->size : -1;
    if (from < 0 || from + offset < 0)
        return -1;
    s->pos = from + offset;
    return 0;
}

long SourceTell(fi_handle handle)
{
    return long(static_cast<LibrarySource*>(handle)->pos);
}

unsigned SourceWrite(void*, unsigned, unsigned, fi_handle)
{
    return 0;
}

// The library's reading of the open file (a plain file: its size is fixed
// while it is read), as FreeImage_Load reads a named one.
Dib LoadFromOpenFile(FREE_IMAGE_FORMAT fif, const QFile& file, int flags)
{
    struct stat st {};
    if (file.handle() < 0 || ::fstat(file.handle(), &st) != 0)
        return nullptr;
    LibrarySource source;
    source.fd = file.handle();
    source.size = qint64(st.st_size);
    FreeImageIO io{SourceRead, SourceWrite, SourceSeek, SourceTell};
    return FreeImage_LoadFromHandle(fif, &io, &source, flags);
}

// Our own readers and the library read file, open and judged a plain file
// (by its name without waiting, or handed over open); they read nothing when
// it is not open.
DeclaredPicture ReadDeclared(FREE_IMAGE_FORMAT fif, QFile& file)
{
    DeclaredPicture d;
    if (!file.isOpen())
        return d;
    // A type whose bitmap's size the library's header reading does not give
    // (a GIF's first image, not its screen; a type it does not number) has
    // it from its row.
    if (const auto size = PictureFormatOf(fif).bitmapSize) {
        d.size = size(file);
        return d;
    }
    if (!FreeImage_FIFSupportsNoPixels(fif)) {
        if (file.seek(0))
            d.size = QImageReader(&file).size();
        return d;
    }
    if (Dib header = LoadFromOpenFile(fif, file, FIF_LOAD_NOPIXELS)) {
        const unsigned width = FreeImage_GetWidth(header), height = FreeImage_GetHeight(header);
        d.size = QSize(int(std::min<unsigned>(width, INT_MAX)), int(std::min<unsigned>(height, INT_MAX)));
        // Float and 16-bit samples take more than 4 bytes a pixel.
        const qint64 rowBytes = std::max<qint64>(FreeImage_GetPitch(header), (qint64(width) * FreeImage_GetBPP(header) + 7) / 8);
        d.bitmapBytes = rowBytes * qint64(height);
        FreeImage_Unload(header);
    }
    return d;
}

// Refuses, with the reason said, a picture the program cannot hold: larger than
// its pixel arrays, or than the memory left holds (its bitmap and, for the
// picture operations, a pixel array beside it). True when refused.
std::atomic<bool> bitmapsAlone{false};

bool RefusedForSize(const QString& path, const DeclaredPicture& d, bool checkMemory)
{
    const QSize claimed = d.size;
    if (!checkMemory) {
        if (claimed.width() <= MaxPixelArraySide && claimed.height() <= MaxPixelArraySide)
            return false;
        CurrentFeedback().Ask(PictureTooLargeText(path, claimed.width(), claimed.height()), MsgStyle::Exclamation);
        return true;
    }
    // The decoder's memory is its limit's, which the program set from the
    // picture's declared size and the memory its format takes a pixel: a
    // weighing here by one figure for every format would refuse what that
    // limit holds (a large GIF of one byte a pixel). Running out of it is told
    // as the library says it (AllocationFailed).
    if (bitmapsAlone.load(std::memory_order_relaxed))
        return false;
    const qint64 arrayBytes = qint64(std::max(claimed.width(), 0)) * qint64(std::max(claimed.height(), 0)) * 4;
    const qint64 bitmapBytes = std::max(arrayBytes, d.bitmapBytes);
    if (arrayBytes == 0 || MemoryFits(size_t(bitmapBytes + arrayBytes)))
        return false;
    ReportNotEnoughMemory(PictureMemoryWhat(claimed.width(), claimed.height()));
    return true;
}

// Whether the library's messages say a reading ran out of memory (its own
// allocation, or a codec's beneath it).
bool AllocationFailed(const QStringList& messages)
{
    static const char* const kSaid[] = {"allocation failed", "insufficient memory", "out of memory",
                                        "not enough memory", "memory allocation", "bad_alloc"};
    for (const QString& m : messages)
        for (const char* said : kSaid)
            if (m.contains(QLatin1String(said), Qt::CaseInsensitive))
                return true;
    return false;
}

// The rows of a bitmap turned over (the library reads a float map's rows as
// if the first were the top one; the format stores the bottom row first).
void TurnRowsOver(Dib dib)
{
    const int height = int(FreeImage_GetHeight(dib));
    const size_t pitch = FreeImage_GetPitch(dib);
    std::vector<BYTE> row(pitch);
    for (int y = 0; y < height / 2; ++y) {
        BYTE* a = FreeImage_GetScanLine(dib, y);
        BYTE* b = FreeImage_GetScanLine(dib, height - 1 - y);
        std::memcpy(row.data(), a, pitch);
        std::memcpy(a, b, pitch);
        std::memcpy(b, row.data(), pitch);
    }
}

}  // namespace

QSize PictureFileSize(const QString& path)
{
    if (path.isEmpty())
        return {};
    // One open, without waiting, of a plain file only: its type and its size are
    // read from the very file (a named pipe put in a tile's place is never
    // waited on, nor a file put there after the type was read).
    QFile file;
    if (!OpenPlainFileNoWait(path, file))
        return {};
    const FREE_IMAGE_FORMAT fif = PictureOpenFileType(file, path);
    if (fif == FIF_UNKNOWN)
        return {};
    // Read by our own code: the library's header reading decodes some formats
    // whole. A format read only by the toolkit's readers gives their size.
    const QSize size = DeclaredPictureSize(fif, file);
    if (size.isValid() || FreeImage_FIFSupportsNoPixels(fif) || !file.seek(0))
        return size;
    QImageReader reader(&file, QFileInfo(path).suffix().toLatin1());
    return reader.size();
}

void WeighBitmapsAlone(bool alone) { bitmapsAlone.store(alone, std::memory_order_relaxed); }

// Besides the refusals its declaration names: a file that cannot hold the
// picture its header declares (PictureFileDamaged), or whose coded data ends
// before its last pixel (its row's remarkedDamage), is refused without a
// message here, its damage named (*damage) for the caller to say. The
// library's remarks on a picture it decoded whole stay in the diagnostics.
Dib LoadDibFromFile(const QString& path, bool* reported)
{
    return path.isEmpty() ? nullptr : LoadDibOfType(path, PictureFileType(path, path), reported);
}

QSize DeclaredSize(const QString& path, FREE_IMAGE_FORMAT fif)
{
    QFile file;
    OpenPlainFileNoWait(path, file);
    return ReadDeclared(fif, file).size;
}

QSize DeclaredSizeOfOpenFile(QFile& file, FREE_IMAGE_FORMAT fif)
{
    return ReadDeclared(fif, file).size;
}

Dib LoadDibOfType(const QString& path, FREE_IMAGE_FORMAT fif, bool* reported, PictureDamage* damage)
{
    if (reported)
        *reported = false;
    if (path.isEmpty() || fif == FIF_UNKNOWN)
        return nullptr;
    // One open, without waiting, of a plain file only, before anything reads
    // it: anything else at the name is refused as a file the library cannot read.
    QFile file;
    if (!OpenPlainFileNoWait(path, file))
        return nullptr;
    return LoadDibOfOpenFile(file, fif, path, reported, damage);
}

Dib LoadDibOfOpenFile(QFile& file, FREE_IMAGE_FORMAT fif, const QString& path, bool* reported, PictureDamage* damage)
{
    if (reported)
        *reported = false;
    // A refusal for damage, named.
    const auto damaged = [&](PictureDamage what, Dib read = nullptr) {
        FreeDib(read);
        if (damage)
            *damage = what;
        return Dib(nullptr);
    };
    if (!file.isOpen() || fif == FIF_UNKNOWN)
        return nullptr;
    // The size the header claims, read before any pixel is: a picture larger than
    // the program's pixel arrays hold is refused, whatever memory it would take.
    const DeclaredPicture declared = ReadDeclared(fif, file);
    if (RefusedForSize(path, declared, false)) {
        if (reported)
            *reported = true;
        return nullptr;
    }
    // A file that cannot hold the pixels its header declares is a damaged one,
    // refused before the picture is made (a few hundred bytes may declare
    // 12000 x 12000), and before its size is weighed against the memory left.
    // Weighed here, whoever weighed it before: the library's readers take
    // what a cut file lacks (a Sun raster's colour map) from their memory, and
    // this is the last look at the bytes they read.
    if (PictureFileDamaged(fif, file))
        return damaged(WeighingDamage(fif, file));
    const PictureFormat& row = PictureFormatOf(fif);
    // A picture with a pixel no colour table gives a colour, where its type
    // tells that before the decode (a GIF's first picture).
    if (row.coloursPastTable && row.coloursPastTable(file))
        return damaged(PictureDamage::IndexPastTable);
    if (RefusedForSize(path, declared, true)) {
        if (reported)
            *reported = true;
        return nullptr;
    }
    // The library's messages stay in the diagnostics: what was decoded decides.
    // The files the library reads wrong or not at all are read by our own readers.
    ImageLibraryMessages messages;
    // A palette picture with a pixel past the file's colour table is refused
    // (and read by no other reader).
    bool pastTable = false;
    const auto inTable = [&](Dib read) {
        if (read && ColourIndexPastTable(fif, file, read)) {
            FreeDib(read);
            pastTable = true;
            return Dib(nullptr);
        }
        return read;
    };
    const OwnReading own = ReadWithOwnReader(fif, file);
    // Coded data past what the weighing read (a large PNG's stream to its
    // check): asked once the decode took the file.
    const auto damagedPastWeighing = [&](Dib read) {
        if (!read)
            return read;
        const PictureDamage past = DecodedDataDamage(fif, file);
        return past == PictureDamage::None ? read : damaged(past, read);
    };
    if (own.ours) {
        Dib read = damagedPastWeighing(inTable(own.dib));
        if (pastTable)
            return damaged(PictureDamage::IndexPastTable);
        // A file our reader refused, named where it names why.
        return read ? read : damaged(own.damage != PictureDamage::None ? own.damage : PictureDamage::NotDecodable);
    }
    // A file cut short is told as such before the library decodes it whole
    // (and makes up what is missing): its refusal takes less than its decode.
    const bool askedWhole = row.remarkedDamage && row.endsShort && row.endsShort(file);
    if (const PictureDamage asked = askedWhole ? row.remarkedDamage(file, {}) : PictureDamage::None;
        asked != PictureDamage::None)
        return damaged(asked);
    Dib dib = inTable(LoadFromOpenFile(fif, file, PictureLoadFlags(fif)));
    if (pastTable)
        return damaged(PictureDamage::IndexPastTable);
    if (dib && LibraryMessagesDamage(fif, messages.Texts()) == PictureDamage::None) {
        dib = damagedPastWeighing(dib);
        if (!dib)
            return nullptr;
    }
    // A reading whose messages name damage (a JPEG's bad Huffman code, a PNG's
    // data that fails its check, a fax line of the wrong length) is refused:
    // the library shows what it could not decode as it came out.
    if (const PictureDamage said = dib ? LibraryMessagesDamage(fif, messages.Texts()) : PictureDamage::None;
        said != PictureDamage::None)
        return damaged(said, dib);
    // A reading that met an error of the library, of a type whose row says
    // so (a TIFF's coded data that could not be decoded, JPEG tables missing,
    // a strip's JPEG picture smaller than the strip), is refused: the library
    // shows the pixels it could not decode black.
    if (dib && row.libraryErrorsRefuse && messages.Errors() > 0)
        return damaged(PictureDamage::CodedData, dib);
    // A reading that drew a remark (a JPEG's end marker missing, its coded
    // data cut short, bytes passed over) is kept only where the type's row
    // finds no damage (a JPEG decoded once more: the decoder fills what is
    // missing with grey, and decodes a scan out of step with its bytes).
    if (dib && row.remarkedDamage && !askedWhole && !messages.Texts().isEmpty())
        if (const PictureDamage remarked = row.remarkedDamage(file, messages.Texts());
            remarked != PictureDamage::None)
            return damaged(remarked, dib);
    // A reading that ran out of memory is told so, with the picture's size
    // (the decoder answers it as a picture past its allowance).
    if (!dib && AllocationFailed(messages.Texts())) {
        ReportNotEnoughMemory(PictureMemoryWhat(declared.size.width(), declared.size.height()));
        if (reported)
            *reported = true;
        return nullptr;
    }
    // A file the library refused that our reading of its type takes (a GIF
    // without its trailer; a BMP of a newer variant, by the toolkit's reader).
    if (!dib && row.readRefused)
        dib = row.readRefused(file);
    // A file refused whose messages name the damage is refused with it; one
    // whose messages name none, as data that could not be decoded.
    if (!dib) {
        const PictureDamage said = LibraryMessagesDamage(fif, messages.Texts());
        return damaged(said != PictureDamage::None ? said : PictureDamage::NotDecodable);
    }
    if (dib && row.rowsTurned)
        TurnRowsOver(dib);
    // 16-bit bit fields (BMP, TGA) to the full range of 8 bits a colour.
    if (Dib wide = WidenBitFields(dib); wide != dib) {
        FreeDib(dib);
        dib = wide;
    }
    // A window keeps 8 bits a channel, as it shows them: 16-bit and float
    // samples are brought down here, once, so that every later step (painting,
    // saving, the palette of a PNG) reads the picture the window shows.
    // Samples that cannot be brought down are refused, never shown blank.
    if (dib && FreeImage_GetImageType(dib) != FIT_BITMAP) {
        Dib standard = EightBitsAChannel(dib, DibWidth(dib), DibHeight(dib), row.linearLight);
        FreeDib(dib);
        dib = standard;
        if (!dib)
            return damaged(PictureDamage::NotDecodable);
    }
    // A picture of another size than its header declares (a frame whose
    // sides were damaged, its pixels read by their own bounds) is refused as
    // a damaged header: the program expects the size it weighed.
    if (const QSize weighed = DeclaredPictureSize(fif, file);
        dib && weighed.isValid() && weighed != QSize(DibWidth(dib), DibHeight(dib)))
        return damaged(PictureDamage::HeaderDamaged, dib);
    return dib;
}
