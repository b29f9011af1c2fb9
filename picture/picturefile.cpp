#include "picture/picturefile.h"
#include "pictureread/picturedecoder.h"
#include "pictureread/readpicture.h"
#include "runtime/feedback.h"

#include "picture/bitmaps.h"
#include "picture/neuralquant.h"
#include "picture/picturebox.h"
#include "picture/picvalues.h"
#include "platform/promptsink.h"
#include "runtime/operation.h"
#include "runtime/uitext/uitext.h"
#include "saving/saving.h"

#include <FreeImage.h>
#include <tiffio.h>
#include <algorithm>
#include <memory>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

// Palette entries whose blue, green and red are all at least this are "near white".
constexpr BYTE kNearWhite = 208;
constexpr int kPaletteSize = 256;

// An image library bitmap released when it leaves scope.
struct DibFree {
    void operator()(FIBITMAP* dib) const { FreeDib(dib); }
};
using DibHolder = std::unique_ptr<FIBITMAP, DibFree>;

// Encodes a bitmap in memory and writes it to path through a temporary file
// renamed over the old one. The encoded bytes are written from the library's
// own buffer (a large picture is not copied again).
QString lastWriteError;

bool encodeToFile(FIBITMAP* dib, FREE_IMAGE_FORMAT format, int flags, const QString& path)
{
    lastWriteError.clear();
    FIMEMORY* mem = FreeImage_OpenMemory();
    if (!mem)
        return false;
    bool ok = false;
    if (FreeImage_SaveToMemory(format, dib, mem, flags)) {
        BYTE* data = nullptr;
        DWORD size = 0;
        if (FreeImage_AcquireMemory(mem, &data, &size) && data && size > 0)
            ok = ReplaceFileWhole(path, QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)),
                                    &lastWriteError);
    }
    FreeImage_CloseMemory(mem);
    return ok;
}

// A TIFF built in memory: the TIFF library's stream over a byte array, so that the
// finished file is written by the same replacing write as every other picture
// (the old file kept, the system's reason when the disk refuses it).
struct TiffBytes {
    QByteArray data;
    qint64 pos = 0;

    static tsize_t Read(thandle_t h, tdata_t buf, tsize_t size)
    {
        auto* t = static_cast<TiffBytes*>(h);
        const qint64 n = std::max<qint64>(0, std::min<qint64>(size, t->data.size() - t->pos));
        if (n > 0)
            std::memcpy(buf, t->data.constData() + t->pos, size_t(n));
        t->pos += n;
        return tsize_t(n);
    }
    static tsize_t Write(thandle_t h, tdata_t buf, tsize_t size)
    {
        auto* t = static_cast<TiffBytes*>(h);
        if (size < 0)
            return -1;
        const qint64 end = t->pos + size;
        if (end > t->data.size())
            t->data.append(QByteArray(qsizetype(end - t->data.size()), '\0'));
        std::memcpy(t->data.data() + t->pos, buf, size_t(size));
        t->pos = end;
        return size;
    }
    static toff_t Seek(thandle_t h, toff_t off, int whence)
    {
        auto* t = static_cast<TiffBytes*>(h);
        const qint64 base = whence == SEEK_CUR ? t->pos : whence == SEEK_END ? t->data.size() : 0;
        t->pos = base + qint64(off);
        return toff_t(t->pos);
    }
    static int Close(thandle_t) { return 0; }
    static toff_t Size(thandle_t h) { return toff_t(static_cast<TiffBytes*>(h)->data.size()); }
    static int Map(thandle_t, tdata_t*, toff_t*) { return 0; }
    static void Unmap(thandle_t, tdata_t, toff_t) {}
};

// An 8-bit palette picture with its transparency table as a TIFF: palette
// index and unassociated alpha for each pixel, the alpha declared as an extra
// sample. Built in memory and written over path like the other pictures.
bool writePaletteAlphaTiff(FIBITMAP* pal, const QString& path)
{
    lastWriteError.clear();
    const uint32_t w = FreeImage_GetWidth(pal), h = FreeImage_GetHeight(pal);
    const RGBQUAD* palette = FreeImage_GetPalette(pal);
    const BYTE* table = FreeImage_GetTransparencyTable(pal);
    const int count = int(FreeImage_GetTransparencyCount(pal));
    const int colours = int(FreeImage_GetColorsUsed(pal));
    if (!palette || w == 0 || h == 0 || FreeImage_GetBPP(pal) != 8)
        return false;
    TiffBytes bytes;
    TIFF* t = TIFFClientOpen("picture", "wm", static_cast<thandle_t>(&bytes), TiffBytes::Read, TiffBytes::Write,
                             TiffBytes::Seek, TiffBytes::Close, TiffBytes::Size, TiffBytes::Map, TiffBytes::Unmap);
    if (!t)
        return false;
    std::vector<uint16_t> red(256, 0), green(256, 0), blue(256, 0);
    for (int i = 0; i < colours && i < 256; ++i) {
        red[size_t(i)] = uint16_t(palette[i].rgbRed * 257);
        green[size_t(i)] = uint16_t(palette[i].rgbGreen * 257);
        blue[size_t(i)] = uint16_t(palette[i].rgbBlue * 257);
    }
    const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 2);
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    TIFFSetField(t, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 72.0);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 72.0);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    std::vector<uint8_t> row(size_t(w) * 2);
    bool ok = true;
    for (uint32_t y = 0; y < h && ok; ++y) {
        const BYTE* src = FreeImage_GetScanLine(pal, int(h - 1 - y));   // the library keeps rows bottom-up
        for (uint32_t x = 0; x < w; ++x) {
            const BYTE index = src[x];
            row[2 * x] = index;
            row[2 * x + 1] = table && index < count ? table[index] : 255;
        }
        ok = TIFFWriteScanline(t, row.data(), y, 0) == 1;
    }
    ok = ok && TIFFFlush(t) == 1;
    TIFFClose(t);
    return ok && ReplaceFileWhole(path, bytes.data, &lastWriteError);
}

// The slow quantiser: let the status bar repaint before it starts.
void AnnounceQuantiser()
{
    QCoreApplication::processEvents();
    SetStatus(QStringLiteral("Оптимізація колірної палітри") + QStringLiteral("..."));
    QCoreApplication::processEvents();
}

// Fills the transparency table of a palette picture by the save options.
void SetPaletteTransparency(FIBITMAP* reduced)
{
    RGBQUAD* palette = FreeImage_GetPalette(reduced);
    const int colours = palette ? int(FreeImage_GetColorsUsed(reduced)) : 0;
    BYTE table[kPaletteSize];
    for (int i = 0; i < kPaletteSize; ++i) {
        bool white = false;
        if (PicSaveOptions.PngWhiteTrans && i < colours) {
            const RGBQUAD& e = palette[i];
            white = e.rgbBlue >= kNearWhite && e.rgbGreen >= kNearWhite && e.rgbRed >= kNearWhite;
        }
        table[i] = white ? 0 : PicSaveOptions.PngTransparency;
    }
    FreeImage_SetTransparencyTable(reduced, table, kPaletteSize);
}

// Reduces to 256 colours and fills the transparency table by the save options.
// Null when the quantiser gives nothing.
FIBITMAP* reducePalette(FIBITMAP* rgb)
{
    FIBITMAP* reduced = nullptr;
    if (PicSaveOptions.PngOptPallette) {
        AnnounceQuantiser();
        reduced = QuantizeNeuralNet(rgb);
    } else {
        reduced = FreeImage_ColorQuantize(rgb, FIQ_WUQUANT);
    }
    if (reduced)
        SetPaletteTransparency(reduced);
    return reduced;
}

bool QuantisedFormat(const PictureFileFormat& f)
{
    return f.format == FIF_GIF || f.format == FIF_PNG ||
           (f.format == FIF_TIFF && (PicSaveOptions.PngWhiteTrans || PicSaveOptions.PngOptPallette));
}

// Writes a palette picture (with its transparency table) in format f.
bool WriteReduced(FIBITMAP* reduced, const PictureFileFormat& f, const QString& path, bool* attempted)
{
    if (f.format == FIF_TIFF && FreeImage_IsTransparent(reduced)) {
        // The image library writes a palette TIFF with transparency as two
        // samples a pixel without saying that the second is alpha, a file
        // every reader warns about. A palette whose every entry is opaque
        // drops the table; real transparency is written here, with the
        // alpha sample declared.
        const BYTE* table = FreeImage_GetTransparencyTable(reduced);
        const int count = int(FreeImage_GetTransparencyCount(reduced));
        bool opaque = true;
        for (int i = 0; i < count && table; ++i)
            opaque = opaque && table[i] == 255;
        if (!opaque) {
            if (attempted)
                *attempted = true;
            return writePaletteAlphaTiff(reduced, path);
        }
        FreeImage_SetTransparencyTable(reduced, nullptr, 0);
        FreeImage_SetTransparent(reduced, FALSE);
    }
    if (attempted)
        *attempted = true;
    return encodeToFile(reduced, FREE_IMAGE_FORMAT(f.format), f.flags, path);
}

}  // namespace

QString PictureFileExtension(const QString& path)
{
    if (path.size() >= 4 && path.at(path.size() - 4) == u'.')
        return path.right(3);
    return path.right(4);
}

PictureFileFormat PictureFileFormatOf(const QString& path)
{
    const QString ext = PictureFileExtension(path).toLower();
    if (ext == QLatin1String("bmp"))
        return {FIF_BMP, 0};
    if (ext == QLatin1String("gif"))
        return {FIF_GIF, 0};
    if (ext == QLatin1String("ico"))
        return {FIF_ICO, 0};
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return {FIF_JPEG, JPEG_QUALITYGOOD};
    if (ext == QLatin1String("tif") || ext == QLatin1String("tiff"))
        return {FIF_TIFF, TIFF_NONE};
    if (ext == QLatin1String("png"))
        return {FIF_PNG, 0};
    return {};
}

QString FreeImageMissingText()
{
    return QStringLiteral("FreeImage.dll відсутня");
}

QString PictureWriteError()
{
    return lastWriteError;
}

bool SaveDibFile(Dib bitmap24, const QString& path, bool* attempted)
{
    if (attempted)
        *attempted = false;
    const PictureFileFormat f = PictureFileFormatOf(path);
    if (f.format < 0 || !bitmap24)
        return false;
    if (QuantisedFormat(f)) {
        DibHolder reduced(reducePalette(bitmap24));
        if (reduced)
            return WriteReduced(reduced.get(), f, path, attempted);
    }
    if (attempted)
        *attempted = true;
    return encodeToFile(bitmap24, FREE_IMAGE_FORMAT(f.format), f.flags, path);
}

bool SavePictureFile(PictureBox& box, const QString& path, bool quiet)
{
    const PictureFileFormat f = PictureFileFormatOf(path);
    if (f.format < 0)
        return false;
    DibHolder copy;
    if (quiet && QuantisedFormat(f) && PicSaveOptions.PngOptPallette && PictureIsItsImage(box)) {
        // The neural-net palette straight from the picture's own pixels: the
        // same result as from a 24-bit copy of them, without the copy.
        AnnounceQuantiser();
        DibHolder reduced(QuantizeNeuralNet(box.Image));
        if (reduced) {
            SetPaletteTransparency(reduced.get());
            return WriteReduced(reduced.get(), f, path, nullptr);   // always an attempt
        }
    }
    if (quiet) {
        // The picture's own 24-bit copy is saved as it is: no second copy.
        DibHolder shown(PictureToDib(box, nullptr, 0, 0, 0, 0));
        if (shown && FreeImage_GetImageType(shown.get()) == FIT_BITMAP && FreeImage_GetBPP(shown.get()) == 24)
            copy = std::move(shown);
        else if (shown)
            copy.reset(FreeImage_ConvertTo24Bits(shown.get()));
    } else if (auto* owner = dynamic_cast<PicValues*>(box.ParentWindow()); owner && owner->dib) {
        copy.reset(FreeImage_ConvertTo24Bits(owner->dib));
    }
    bool attempted = false;
    bool result = false;
    if (copy)
        result = SaveDibFile(copy.get(), path, &attempted);
    if (!attempted)
        CurrentFeedback().Ask(FreeImageMissingText(), MsgStyle::Critical);
    return result;
}

namespace {

// Reads path as every outside picture is read and writes it as a JPEG (good
// quality) over jpegPath. A file that is no picture of format fif by its bytes
// is not converted; *why (when given) tells what became of the read (Picture: it
// was read, the JPEG was not written; a file of another type: Unreadable, as
// one of no picture type).
bool ConvertToJpeg(const QString& path, FREE_IMAGE_FORMAT fif, const QString& jpegPath, ReadRefusal* why)
{
    DecodedPicture d = ReadPictureUnattended(path);
    if (d.format != fif && d.outcome == DecodeOutcome::Picture) {
        FreeDib(d.dib);
        d.dib = nullptr;
        d.outcome = DecodeOutcome::Unreadable;
    }
    // A read that ended before the file's type was known (stopped, never
    // started) is told as it ended.
    if (why)
        *why = d.format == fif || d.format == FIF_UNKNOWN ? RefusalOf(d) : ReadRefusal{DecodeOutcome::Unreadable};
    DibHolder picture(PictureOf(d));
    if (!picture)
        return false;
    DibHolder rgb(FreeImage_ConvertTo24Bits(picture.get()));
    if (!rgb)
        return false;
    return encodeToFile(rgb.get(), FIF_JPEG, JPEG_QUALITYGOOD, jpegPath);
}

}  // namespace

bool TiffToJpeg(const QString& tiffPath, const QString& jpegPath, ReadRefusal* why)
{
    return ConvertToJpeg(tiffPath, FIF_TIFF, jpegPath, why);
}

bool PngToJpeg(const QString& pngPath, const QString& jpegPath)
{
    if (FreeImage_GetFileType(QFile::encodeName(pngPath).constData(), 0) != FIF_PNG ||
        !ConvertToJpeg(pngPath, FIF_PNG, jpegPath, nullptr))
        return false;
    // The PNG goes only once the JPEG is in place, and only when it is another file.
    if (QFileInfo(pngPath).absoluteFilePath() != QFileInfo(jpegPath).absoluteFilePath())
        QFile::remove(pngPath);
    return true;
}
