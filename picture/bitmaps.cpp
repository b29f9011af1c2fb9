#include "picture/bitmaps.h"
#include "picture/ownreaders.h"
#include "picture/imagelibrary.h"
#include "picture/picturecheck.h"
#include "picture/formatbounds.h"
#include "picture/picturedecoder.h"
#include "picture/readpicture.h"
#include "picture/smallgif.h"
#include "platform/hookslot.h"
#include "platform/largebuffer.h"
#include "platform/memorylimit.h"
#include "runtime/feedback.h"

#include "picture/picturebox.h"
#include "runtime/operation.h"
#include "platform/promptsink.h"
#include "runtime/uitext/uitext.h"

#include <FreeImage.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

Hook<void(const QString&)> DibStatusWriter{"DibStatusWriter", HookNeed::TestSeam};
bool FreeImageAvailable()
{
    if (!ImageLibraryLoaded())
        return false;
    const char* version = FreeImage_GetVersion();
    return version && *version;
}

namespace {
// From this size on a block of pixels comes from the system directly.
constexpr size_t kLargePixelBlock = size_t(4) << 20;

// Bitmaps whose pixels lie in memory of AllocPixelMemory (the bitmap only
// points at them): their first pixel -> the size of the block.
std::mutex wrappedMutex;
std::unordered_map<const void*, size_t>& WrappedBits()
{
    static std::unordered_map<const void*, size_t> bits;
    return bits;
}
}  // namespace

void* AllocPixelMemory(size_t bytes)
{
    // Mapped memory comes zeroed, as calloc's does.
    if (bytes >= kLargePixelBlock)
        return largebuffer::AllocateHuge(bytes);
    return std::calloc(std::max<size_t>(bytes, 1), 1);
}

void FreePixelMemory(void* memory, size_t bytes)
{
    if (bytes >= kLargePixelBlock)
        largebuffer::FreeHuge(memory, bytes);
    else
        std::free(memory);
}

namespace {

// A bitmap over a large block of AllocPixelMemory (the bitmap only points at
// it; FreeDib gives it back): its pages are zero and taken from the system only
// as they are written. Null when it cannot be made.
Dib WrapPixelMemory(int32_t width, int32_t height, int bpp, size_t pitch, size_t bytes)
{
    void* bits = AllocPixelMemory(bytes);
    if (!bits)
        return nullptr;
    FIBITMAP* dib = FreeImage_ConvertFromRawBitsEx(FALSE, static_cast<BYTE*>(bits), FIT_BITMAP, width, height,
                                                   int(pitch), unsigned(bpp), 0, 0, 0, FALSE);
    if (dib && FreeImage_GetBits(dib) == bits && size_t(FreeImage_GetPitch(dib)) == pitch) {
        std::lock_guard<std::mutex> lock(wrappedMutex);
        WrappedBits()[bits] = bytes;
        return dib;
    }
    if (dib)
        FreeImage_Unload(dib);
    FreePixelMemory(bits, bytes);
    return nullptr;
}

}  // namespace

Dib NewWhiteDib(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    const size_t pitch = (size_t(width) * 24 + 31) / 32 * 4;
    if (!MemoryFits(pitch * size_t(height))) {
        ReportNotEnoughMemory(PictureMemoryWhat(width, height));
        return nullptr;
    }
    Dib dib = NewUnwrittenDib(width, height, 24);
    if (!dib) {
        // Without the library there is no bitmap of any size; with it, memory.
        if (ImageLibraryLoaded())
            ReportNotEnoughMemory(PictureMemoryWhat(width, height));
        return nullptr;
    }
    std::memset(FreeImage_GetBits(dib), 0xFF, size_t(FreeImage_GetPitch(dib)) * size_t(height));
    return dib;
}

Dib NewUnwrittenDib(int32_t width, int32_t height, int bpp)
{
    if (width <= 0 || height <= 0 || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32))
        return nullptr;
    // A large bitmap gets its pixels from AllocPixelMemory: the same bitmap (rows
    // of whole 4-byte words, bottom row first, the header a new one gets), whose
    // pixels cost a fraction of the page faults.
    const size_t pitch = (size_t(width) * size_t(bpp) + 31) / 32 * 4;
    const size_t bytes = pitch * size_t(height);
    if (bytes >= kLargePixelBlock && pitch <= size_t(INT_MAX))
        if (Dib dib = WrapPixelMemory(width, height, bpp, pitch, bytes))
            return dib;
    return FreeImage_Allocate(width, height, bpp);
}

void FreeDib(Dib dib)
{
    if (!dib)
        return;
    const void* bits = FreeImage_HasPixels(dib) ? FreeImage_GetBits(dib) : nullptr;
    FreeImage_Unload(dib);
    if (!bits)
        return;
    size_t bytes = 0;
    {
        std::lock_guard<std::mutex> lock(wrappedMutex);
        auto it = WrappedBits().find(bits);
        if (it == WrappedBits().end())
            return;
        bytes = it->second;
        WrappedBits().erase(it);
    }
    FreePixelMemory(const_cast<void*>(bits), bytes);
}

int32_t DibWidth(Dib dib) { return dib ? int32_t(FreeImage_GetWidth(dib)) : 0; }
int32_t DibHeight(Dib dib) { return dib ? int32_t(FreeImage_GetHeight(dib)) : 0; }

// The rows of a bitmap as 24 or 32 bits per pixel: other bit depths and sample
// types go through a 32-bit conversion (float colours through a 24-bit one),
// made before any row is read, so that a failed conversion leaves the caller's
// target untouched.
class DibRows {
public:
    explicit DibRows(Dib dib)
    {
        if (!dib || !FreeImage_HasPixels(dib))
            return;
        w_ = int(FreeImage_GetWidth(dib));
        h_ = int(FreeImage_GetHeight(dib));
        if (w_ <= 0 || h_ <= 0)
            return;
        unsigned bpp = FreeImage_GetBPP(dib);
        source_ = dib;
        const bool convert = FreeImage_GetImageType(dib) != FIT_BITMAP || (bpp != 24 && bpp != 32);
        if (convert && !MemoryFits(size_t(w_) * size_t(h_) * 4)) {
            ReportNotEnoughMemory(PictureMemoryWhat(w_, h_));
            return;
        }
        if (FreeImage_GetImageType(dib) != FIT_BITMAP) {
            // 16 bits per channel and other sample types: to 8 bits per channel first.
            FIBITMAP* standard = EightBitsAChannel(dib, w_, h_);
            if (!standard)
                return;
            bpp = FreeImage_GetBPP(standard);
            if (bpp == 24 || bpp == 32) {
                converted_ = standard;
            } else {
                converted_ = FreeImage_ConvertTo32Bits(standard);
                FreeImage_Unload(standard);
                bpp = 32;
            }
            if (!converted_)
                return;
            source_ = converted_;
        } else if (bpp != 24 && bpp != 32) {
            converted_ = FreeImage_ConvertTo32Bits(dib);
            if (!converted_)
                return;
            source_ = converted_;
            bpp = 32;
        }
        step_ = int(bpp / 8);
        ok_ = true;
    }
    ~DibRows()
    {
        if (converted_)
            FreeImage_Unload(converted_);
    }
    DibRows(const DibRows&) = delete;
    DibRows& operator=(const DibRows&) = delete;

    bool ok() const { return ok_; }
    int width() const { return w_; }
    int height() const { return h_; }
    // Calls rowFn(topRow, const BYTE* bgrOrBgra, bytesPerPixel, width) for every
    // row, top row first.
    template <typename RowFn>
    void each(RowFn rowFn) const
    {
        for (int r = 0; r < h_; ++r)
            rowFn(r, static_cast<const BYTE*>(FreeImage_GetScanLine(source_, h_ - 1 - r)), step_, w_);
    }

private:
    FIBITMAP* source_ = nullptr;
    FIBITMAP* converted_ = nullptr;
    int w_ = 0, h_ = 0, step_ = 0;
    bool ok_ = false;
};

// The bitmap's rows into image (32-bit, at least the bitmap's size), top row
// first; false when its rows cannot be read.
static bool dibRowsInto(Dib dib, QImage& image)
{
    const DibRows rows(dib);
    if (!rows.ok())
        return false;
    rows.each([&](int r, const BYTE* src, int step, int w) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(r));
        for (int x = 0; x < w; ++x, src += step)
            out[x] = qRgb(src[FI_RGBA_RED], src[FI_RGBA_GREEN], src[FI_RGBA_BLUE]);
    });
    return true;
}

QImage DibToImage(Dib dib)
{
    if (!dib)
        return {};
    QImage image;
    const qint64 width = DibWidth(dib), height = DibHeight(dib);
    if (width > 0 && height > 0 && !MemoryFits(size_t(width) * size_t(height) * 4)) {
        ReportNotEnoughMemory(PictureMemoryWhat(width, height));
        return {};
    }
    try {
        image = QImage(int(width), int(height), QImage::Format_RGB32);
    } catch (const std::bad_alloc&) {
        image = QImage();
    }
    if (image.isNull()) {
        if (width > 0 && height > 0)
            ReportNotEnoughMemory(PictureMemoryWhat(width, height));
        return {};
    }
    return dibRowsInto(dib, image) ? image : QImage();
}

// The rectangle of a 32-bit image at (x, y), width x height, into the 24-bit
// bitmap of that size: the part of it that lies on the image; the rest of the
// bitmap stays as it is.
static void copyImageIntoDib(const QImage& image, int32_t x, int32_t y, int32_t width, int32_t height, Dib dib)
{
    const int imageW = image.width(), imageH = image.height();
    const int firstC = int(std::clamp<int64_t>(-int64_t(x), 0, width));
    const int endC = int(std::clamp<int64_t>(int64_t(imageW) - x, 0, width));
    for (int r = 0; r < height; ++r) {
        int sy = y + r;
        if (sy < 0 || sy >= imageH)
            continue;
        BYTE* dst = FreeImage_GetScanLine(dib, height - 1 - r);
        const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(sy));
        for (int c = firstC; c < endC; ++c) {
            int sx = x + c;
            BYTE* px = dst + 3 * c;
            px[FI_RGBA_RED] = BYTE(qRed(src[sx]));
            px[FI_RGBA_GREEN] = BYTE(qGreen(src[sx]));
            px[FI_RGBA_BLUE] = BYTE(qBlue(src[sx]));
        }
    }
}

Dib ImageToDib(const QImage& image)
{
    if (image.isNull())
        return nullptr;
    QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                     ? image
                     : image.convertToFormat(QImage::Format_RGB32);
    Dib dib = NewWhiteDib(rgb.width(), rgb.height());
    if (dib)
        copyImageIntoDib(rgb, 0, 0, rgb.width(), rgb.height(), dib);
    return dib;
}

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

DeclaredPicture ReadDeclared(const QString& path, FREE_IMAGE_FORMAT fif)
{
    DeclaredPicture d;
    if (fif == kFifPam) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            d.size = PamDeclaredSize(file);
        return d;
    }
    if (fif == FIF_GIF) {
        // The library's bitmap takes the first image's size, not the screen's
        // the toolkit's reader answers.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            d.size = GifPictureSize(file);
        return d;
    }
    if (!FreeImage_FIFSupportsNoPixels(fif)) {
        d.size = QImageReader(path).size();
        return d;
    }
    const QByteArray name = QFile::encodeName(path);
    if (Dib header = FreeImage_Load(fif, name.constData(), FIF_LOAD_NOPIXELS)) {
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
    const qint64 arrayBytes = qint64(std::max(claimed.width(), 0)) * qint64(std::max(claimed.height(), 0)) * 4;
    const bool alone = bitmapsAlone.load(std::memory_order_relaxed);
    const qint64 bitmapBytes = alone && d.bitmapBytes > 0 ? d.bitmapBytes : std::max(arrayBytes, d.bitmapBytes);
    if (arrayBytes == 0 || MemoryFits(size_t(bitmapBytes + (alone ? 0 : arrayBytes))))
        return false;
    ReportNotEnoughMemory(PictureMemoryWhat(claimed.width(), claimed.height()));
    return true;
}

// The library reads a float map's rows as if the first were the top one; the
// format stores the bottom row first.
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

// A GIF whose only missing byte is its trailer, read with the trailer put back
// (the library wants it); null when it cannot be read.
Dib LoadGifWithItsTrailer(QIODevice& file)
{
    if (file.size() >= qint64(UINT32_MAX) || !MemoryFits(size_t(file.size()) + 1) || !file.seek(0))
        return nullptr;
    QByteArray bytes = file.readAll();
    if (bytes.size() != file.size())
        return nullptr;
    bytes.append(char(0x3B));
    FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size()));
    if (!memory)
        return nullptr;
    Dib dib = FreeImage_LoadFromMemory(FIF_GIF, memory, 0);
    FreeImage_CloseMemory(memory);
    return dib;
}

// A file read as if it went on with zero bytes up to a given length: the
// padding a writer left off after the last row of a BMP. Bytes the file
// should have but cannot give are an error, never zeros.
class PaddedFile : public QIODevice {
public:
    PaddedFile(QIODevice& file, qint64 length) : file_(file), length_(length) {}
    bool isSequential() const override { return false; }
    qint64 size() const override { return length_; }

protected:
    qint64 readData(char* data, qint64 most) override
    {
        const qint64 at = pos();
        most = std::min(most, length_ - at);
        if (most <= 0)
            return 0;
        const qint64 inFile = std::clamp<qint64>(file_.size() - at, 0, most);
        if (inFile > 0 && (!file_.seek(at) || file_.read(data, inFile) != inFile))
            return -1;
        std::memset(data + inFile, 0, size_t(most - inFile));
        return most;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& file_;
    qint64 length_;
};

// A BMP the image library cannot decode, read by the toolkit's reader; a file
// that lacks only the padding after its last row is read as if it had it (the
// toolkit's reader would leave that row out).
QImage ReadBmpWithToolkit(const QString& path, QIODevice& file)
{
    if (file.isOpen() && file.seek(0)) {
        const qint64 rowsEnd = BmpPaddedRowsEnd(file.read(4096));
        // Less than one padding (3 bytes) short: the pixels are all there
        // (PictureCannotBeWhole has refused a file shorter than them).
        if (rowsEnd > file.size() && rowsEnd - file.size() <= 3) {
            PaddedFile padded(file, rowsEnd);
            padded.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
            return QImageReader(&padded, "bmp").read();
        }
    }
    return QImage(path);
}

}  // namespace

QSize PictureFileSize(const QString& path)
{
    if (path.isEmpty())
        return {};
    const FREE_IMAGE_FORMAT fif = PictureFileType(path, path);
    if (fif == FIF_UNKNOWN)
        return {};
    // Read by our own code: the library's header reading decodes some formats
    // whole. A format read only by the toolkit's readers gives their size.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QSize size = DeclaredPictureSize(fif, file);
    return size.isValid() || FreeImage_FIFSupportsNoPixels(fif) ? size : QImageReader(path).size();
}

void WeighBitmapsAlone(bool alone) { bitmapsAlone.store(alone, std::memory_order_relaxed); }

// Besides the refusals its declaration names: a file that cannot hold the
// picture its header declares (PictureCannotBeWhole), or whose JPEG data ends
// before its last pixel (JpegDecodesWhole), is refused without a message, as a
// file the library cannot read (the caller says so). The library's remarks on
// a picture it decoded whole stay in the diagnostics.
Dib LoadDibFromFile(const QString& path, bool* reported)
{
    return path.isEmpty() ? nullptr : LoadDibOfType(path, PictureFileType(path, path), reported);
}

QSize DeclaredSize(const QString& path, FREE_IMAGE_FORMAT fif) { return ReadDeclared(path, fif).size; }

Dib LoadDibOfType(const QString& path, FREE_IMAGE_FORMAT fif, bool* reported)
{
    if (reported)
        *reported = false;
    if (path.isEmpty() || fif == FIF_UNKNOWN)
        return nullptr;
    const QByteArray name = QFile::encodeName(path);
    // The size the header claims, read before any pixel is: a picture larger than
    // the program's pixel arrays hold is refused, whatever memory it would take.
    const DeclaredPicture declared = ReadDeclared(path, fif);
    if (RefusedForSize(path, declared, false)) {
        if (reported)
            *reported = true;
        return nullptr;
    }
    // A file that cannot hold the pixels its header declares is a damaged one,
    // refused before the picture is made (a few hundred bytes may declare
    // 12000 x 12000), and before its size is weighed against the memory left.
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && PictureCannotBeWhole(fif, file))
        return nullptr;
    // A GIF whose first picture has a pixel no colour table gives a colour.
    if (fif == FIF_GIF && file.isOpen() && GifColoursPastTable(file))
        return nullptr;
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
        if (read && file.isOpen() && ColourIndexPastTable(fif, file, read)) {
            FreeDib(read);
            pastTable = true;
            return Dib(nullptr);
        }
        return read;
    };
    const OwnReading own = ReadWithOwnReader(fif, file);
    if (own.ours)
        return inTable(own.dib);
    Dib dib = inTable(FreeImage_Load(fif, name.constData(), PictureLoadFlags(fif)));
    if (pastTable)
        return nullptr;
    // A TIFF whose reading met an error of the TIFF library (coded data that
    // could not be decoded, JPEG tables missing) is refused: the library
    // shows the pixels it could not decode black.
    if (dib && fif == FIF_TIFF && messages.Errors() > 0) {
        FreeDib(dib);
        return nullptr;
    }
    // A JPEG whose reading drew a remark (its end marker missing, its coded data
    // cut short) is decoded once more to tell whether every pixel was in the
    // file: the decoder fills what is missing with grey.
    if (dib && fif == FIF_JPEG && !messages.Texts().isEmpty() && file.isOpen() && !JpegDecodesWhole(file)) {
        FreeDib(dib);
        return nullptr;
    }
    // A GIF without its trailer holds all its pictures; the library refuses it.
    if (!dib && fif == FIF_GIF && file.isOpen() && GifLacksOnlyItsTrailer(file))
        dib = LoadGifWithItsTrailer(file);
    if (!dib && fif == FIF_BMP) {
        // The image library recognises some newer variants (BMP with a version 4
        // or 5 header, as current tools write them) but cannot decode them; the
        // toolkit's reader can. (Other files it could not read are damaged:
        // the toolkit's readers would show what a cut one holds.)
        const QImage image = ReadBmpWithToolkit(path, file);
        if (!image.isNull())
            dib = ImageToDib(image);
    }
    if (dib && fif == FIF_PFM)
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
        Dib standard = EightBitsAChannel(dib, DibWidth(dib), DibHeight(dib));
        FreeDib(dib);
        dib = standard;
    }
    return dib;
}

bool AllocPixels(PixelArray& pixels, int32_t width, int32_t height)
{
    if (width < 1 || width > MaxPixelArraySide || height < 1 || height > MaxPixelArraySide)
        return false;
    try {
        // Zero already: the allocator's memory comes zeroed.
        decltype(pixels.data) data(size_t(width) * size_t(height));
        pixels.data.swap(data);
    } catch (const std::bad_alloc&) {
        ReportNotEnoughMemory(PictureMemoryWhat(width, height));
        return false;
    }
    pixels.width = width;
    pixels.height = height;
    return true;
}

// The top-left width x height pixels of image into pixels (those beyond the image
// stay 0), read in place: no copy of the picture is made beside the array.
static bool imageToPixels(const QImage& image, int width, int height, PixelArray& pixels, bool bottomUp)
{
    if (image.isNull() || image.depth() != 32 || !AllocPixels(pixels, width, height))
        return false;
    const int rows = std::min(height, image.height()), columns = std::min(width, image.width());
    for (int r = 0; r < rows; ++r) {
        const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(r));
        int32_t* dst = pixels.row(bottomUp ? height - r : r + 1);
        for (int x = 0; x < columns; ++x)
            dst[x] = int32_t(src[x] & 0xFFFFFFu);
    }
    return true;
}

bool PictureToPixels(PictureBox& box, PixelArray& pixels, bool bottomUp)
{
    if (box.ScaleMode() != ScaleModes::Pixels)
        box.SetScaleMode(ScaleModes::Pixels);
    int w = int(std::lrint(box.ScaleWidth())), h = int(std::lrint(box.ScaleHeight()));
    if (!box.HasSurface() || w <= 0 || h <= 0)
        return false;
    if (box.Image.depth() == 32)
        return imageToPixels(box.Image, w, h, pixels, bottomUp);
    if (!MemoryFits(size_t(box.Image.width()) * size_t(box.Image.height()) * 4)) {
        ReportNotEnoughMemory(PictureMemoryWhat(box.Image.width(), box.Image.height()));
        return false;
    }
    return imageToPixels(box.Image.convertToFormat(QImage::Format_RGB32), w, h, pixels, bottomUp);
}

// Sets the box up for a copy (pixels, drawings kept) and answers its whole size.
static QSize PrepareCopy(PictureBox& box)
{
    if (box.ScaleMode() != ScaleModes::Pixels)
        box.SetScaleMode(ScaleModes::Pixels);
    box.AutoRedraw = true;
    return QSize(int(std::lrint(box.ScaleWidth())), int(std::lrint(box.ScaleHeight())));
}

static uint32_t combine(uint32_t dst, uint32_t src, uint32_t rasterOp)
{
    switch (rasterOp) {
    case RasterOp::SrcPaint: return dst | src;
    case RasterOp::SrcAnd: return dst & src;
    case RasterOp::SrcInvert: return dst ^ src;
    default: return src;
    }
}

static bool knownRasterOp(uint32_t rasterOp)
{
    return rasterOp == 0 || rasterOp == RasterOp::SrcCopy || rasterOp == RasterOp::SrcPaint ||
           rasterOp == RasterOp::SrcAnd || rasterOp == RasterOp::SrcInvert;
}

bool PixelsToPicture(PictureBox& box, const PixelArray& pixels, uint32_t rasterOp)
{
    PrepareCopy(box);
    if (!box.HasSurface() || pixels.width < 1 || pixels.height < 1 || !knownRasterOp(rasterOp))
        return false;
    int w = std::min(pixels.width, box.Image.width());
    int h = std::min(pixels.height, box.Image.height());
    for (int r = 0; r < h; ++r) {
        auto* dst = reinterpret_cast<QRgb*>(box.Image.scanLine(r));
        const int32_t* src = pixels.row(r + 1);
        for (int x = 0; x < w; ++x)
            dst[x] = 0xFF000000u | (combine(dst[x], uint32_t(src[x]), rasterOp) & 0xFFFFFFu);
    }
    return true;
}

bool DibToPixels(Dib dib, PixelArray& pixels, bool bottomUp)
{
    if (!dib || DibWidth(dib) <= 0 || DibHeight(dib) <= 0)
        return false;
    const DibRows rows(dib);
    if (!rows.ok())
        return false;
    const int32_t w = rows.width(), h = rows.height();
    // Every pixel is written below: an array of the same size is filled in place
    // (a new one costs the system fresh pages on every call), any other size gets
    // a new array, swapped in only once it could be allocated.
    const bool sameSize = pixels.width == w && pixels.height == h && pixels.data.size() == size_t(w) * size_t(h);
    if (!sameSize && !AllocPixels(pixels, w, h))
        return false;
    rows.each([&](int r, const BYTE* src, int step, int width) {
        int32_t* dst = pixels.row(bottomUp ? h - r : r + 1);
        for (int x = 0; x < width; ++x, src += step)
            dst[x] = (int32_t(src[FI_RGBA_RED]) << 16) | (int32_t(src[FI_RGBA_GREEN]) << 8) | src[FI_RGBA_BLUE];
    });
    return true;
}

bool LoadImageToPixels(const QString& path, PixelArray& pixels)
{
    Dib dib = ReadPictureForUser(path);
    bool ok = dib && DibToPixels(dib, pixels, false);
    FreeDib(dib);
    return ok;
}

Dib ReadMapBitmap(const QString& path, bool* unreadable)
{
    if (unreadable)
        *unreadable = true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    // The file header (14 bytes) and the information header (at least 40).
    const QByteArray head = file.read(54);
    if (head.size() < 54 || !head.startsWith("BM"))
        return nullptr;
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(head.constData() + at); };
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(head.constData() + at); };
    const quint32 offset = u32(10), infoBytes = u32(14), compression = u32(30);
    const qint64 width = qint32(u32(18)), height = qint32(u32(22));
    const int bpp = u16(28);
    if (infoBytes < 40 || offset < 14 + qint64(infoBytes) || u16(26) != 1 || (bpp != 24 && bpp != 32) || compression != 0)
        return nullptr;
    const qint64 rows = height < 0 ? -height : height;
    if (width < 1 || rows < 1 || width > MaxPixelArraySide || rows > MaxPixelArraySide)
        return nullptr;
    const qint64 stride = (width * bpp + 31) / 32 * 4;
    if (file.size() < qint64(offset) + stride * rows || !file.seek(offset))
        return nullptr;
    if (unreadable)
        *unreadable = false;
    Dib dib = NewWhiteDib(int32_t(width), int32_t(rows));
    if (!dib)
        return nullptr;
    std::vector<char> line(size_t(bpp == 32 ? stride : 0));
    for (qint64 r = 0; r < rows; ++r) {
        // The library's scan line 0 is the bottom row, as in a bottom-up file.
        BYTE* dst = FreeImage_GetScanLine(dib, int(height > 0 ? r : rows - 1 - r));
        bool ok = false;
        if (bpp == 24) {
            ok = file.read(reinterpret_cast<char*>(dst), stride) == stride;
        } else if (file.read(line.data(), stride) == stride) {
            ok = true;
            for (qint64 x = 0; x < width; ++x)
                std::memcpy(dst + 3 * x, line.data() + 4 * x, 3);
        }
        if (!ok) {
            FreeDib(dib);
            if (unreadable)
                *unreadable = true;
            return nullptr;
        }
    }
    return dib;
}

// Whether dib is a 24-bit bitmap of width x height holding nothing but its pixels:
// the resolution a new bitmap gets, and no profile, background, thumbnail,
// transparency or metadata. Such a bitmap can be painted white again in place of
// a new one (a picture copied again and again keeps its memory).
static bool IsPlainDib(Dib dib, int32_t width, int32_t height)
{
    static const std::pair<unsigned, unsigned> fresh = [] {
        FIBITMAP* d = FreeImage_Allocate(1, 1, 24);
        const std::pair<unsigned, unsigned> r{d ? FreeImage_GetDotsPerMeterX(d) : 0, d ? FreeImage_GetDotsPerMeterY(d) : 0};
        FreeDib(d);
        return r;
    }();
    if (!dib || !FreeImage_HasPixels(dib) || FreeImage_GetImageType(dib) != FIT_BITMAP || FreeImage_GetBPP(dib) != 24 ||
        int32_t(FreeImage_GetWidth(dib)) != width || int32_t(FreeImage_GetHeight(dib)) != height)
        return false;
    if (FreeImage_GetDotsPerMeterX(dib) != fresh.first || FreeImage_GetDotsPerMeterY(dib) != fresh.second)
        return false;
    const FIICCPROFILE* icc = FreeImage_GetICCProfile(dib);
    if ((icc && (icc->size != 0 || icc->flags != 0)) || FreeImage_HasBackgroundColor(dib) || FreeImage_GetThumbnail(dib) ||
        FreeImage_IsTransparent(dib) || FreeImage_GetTransparencyCount(dib) != 0)
        return false;
    for (int model = FIMD_COMMENTS; model <= FIMD_EXIF_RAW; ++model)
        if (FreeImage_GetMetadataCount(FREE_IMAGE_MDMODEL(model), dib) != 0)
            return false;
    return true;
}

bool PictureIsItsImage(PictureBox& box)
{
    const QSize whole = PrepareCopy(box);
    return box.HasSurface() && box.Image.depth() == 32 && whole == box.Image.size();
}

Dib PictureToDib(PictureBox& box, Dib oldDib, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const QSize whole = PrepareCopy(box);
    if (height == 0) {
        x = 0;
        y = 0;
        width = whole.width();
        height = whole.height();
    }
    Dib dib = nullptr;
    if (IsPlainDib(oldDib, width, height)) {
        dib = oldDib;
        std::memset(FreeImage_GetBits(dib), 0xFF, size_t(FreeImage_GetPitch(dib)) * size_t(height));
    } else {
        FreeDib(oldDib);
        dib = NewWhiteDib(width, height);
    }
    // The part of the rectangle that lies on the surface; the rest stays white.
    if (dib && box.HasSurface())
        copyImageIntoDib(box.Image, x, y, width, height, dib);
    return dib;
}

// The main window's status label, written directly (not through SetStatus).
static void writeStatus(const QString& text)
{
    if (DibStatusWriter)
        DibStatusWriter(text);
    else if (OperationHost)
        OperationHost->SetStatusLabel(text);
}

bool ShowDibInPicture(PictureBox& box, Dib dib)
{
    bool result = false;
    int w = DibWidth(dib), h = DibHeight(dib);
    if (dib && w > 0 && h > 0) {
        // A surface of the picture's size that cannot be made was said so; the box
        // keeps the picture it had (no picture of this size is written into it).
        bool sized = true;
        if (box.Width() != w || box.Height() != h || !box.HasSurface()) {
            box.AutoRedraw = false;
            sized = box.Resize(w, h);
        }
        box.AutoRedraw = true;
        if (sized) {
            if (box.ScaleMode() != ScaleModes::Pixels)
                box.SetScaleMode(ScaleModes::Pixels);
            box.Picture = QImage();
        }
        if (sized && box.HasSurface()) {
            result = dibRowsInto(dib, box.Image);
            if (result)
                box.Refresh();
        } else {
            QString text = ApiErrorText(1425);
            text.chop(2);
            writeStatus(QStringLiteral("*** ") + text + QStringLiteral(" W=") + QString::number(w) +
                                QStringLiteral(" H=") + QString::number(h) + QStringLiteral(" ***"));
            if (QCoreApplication::instance())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(500);
            if (!sized)
                return false;
        }
    }
    box.AutoRedraw = true;
    if (!result)
        box.Cls();
    return result;
}

void StretchBltPictures(PictureBox& source, PictureBox& destination, int32_t srcX, int32_t srcY,
                        int32_t srcWidth, int32_t srcHeight, int32_t destX, int32_t destY,
                        int32_t destWidth, int32_t destHeight, uint32_t rasterOp)
{
    if (!source.HasSurface() || !destination.HasSurface() || srcWidth == 0 || srcHeight == 0 ||
        destWidth == 0 || destHeight == 0 || !knownRasterOp(rasterOp))
        return;
    QImage& dst = destination.Image;
    const QImage& src = source.Image;
    int dw = std::abs(destWidth), dh = std::abs(destHeight);
    for (int r = 0; r < dh; ++r) {
        int ty = destHeight > 0 ? destY + r : destY - r;
        if (ty < 0 || ty >= dst.height())
            continue;
        int sy = srcY + int(std::floor((r + 0.5) * srcHeight / double(destHeight) * (destHeight > 0 ? 1 : -1)));
        if (sy < 0 || sy >= src.height())
            continue;
        auto* out = reinterpret_cast<QRgb*>(dst.scanLine(ty));
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(sy));
        for (int c = 0; c < dw; ++c) {
            int tx = destWidth > 0 ? destX + c : destX - c;
            if (tx < 0 || tx >= dst.width())
                continue;
            int sx = srcX + int(std::floor((c + 0.5) * srcWidth / double(destWidth) * (destWidth > 0 ? 1 : -1)));
            if (sx < 0 || sx >= src.width())
                continue;
            out[tx] = 0xFF000000u | (combine(out[tx], in[sx], rasterOp) & 0xFFFFFFu);
        }
    }
    destination.Refresh();
}

bool PaintImageAt(PictureBox& box, const QImage& icon, double x, double y)
{
    if (icon.isNull())
        return false;
    if (!box.HasSurface())
        return true;
    QPainter p(&box.Image);
    p.drawImage(QPointF(box.ToPixelX(x), box.ToPixelY(y)), icon);
    p.end();
    box.Refresh();
    return true;
}

int32_t SwapRedBlue(int32_t colour)
{
    uint32_t c = uint32_t(colour);
    uint32_t red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
    return int32_t(red * 65536 + green * 256 + blue);
}

QString ApiErrorText(int32_t code)
{
    switch (code) {
    case 1425: return QStringLiteral("Поверхня для малювання недоступна.\r\n");
    default: return {};
    }
}
