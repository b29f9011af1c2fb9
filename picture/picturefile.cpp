#include "picture/picturefile.h"

#include "picture/picturebox.h"
#include "picture/picvalues.h"
#include "platform/promptsink.h"
#include "platform/savefile.h"
#include "shell/operation.h"
#include "shell/uitext/uitext.h"

#include <FreeImage.h>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

namespace {

// Palette entries whose blue, green and red are all at least this are "near white".
constexpr BYTE kNearWhite = 208;
constexpr int kPaletteSize = 256;

// Releases an image library bitmap when it leaves scope.
struct DibHolder {
    FIBITMAP* dib = nullptr;
    explicit DibHolder(FIBITMAP* d = nullptr) : dib(d) {}
    ~DibHolder() { if (dib) FreeImage_Unload(dib); }
    DibHolder(const DibHolder&) = delete;
    DibHolder& operator=(const DibHolder&) = delete;
    void reset(FIBITMAP* d)
    {
        if (dib && dib != d)
            FreeImage_Unload(dib);
        dib = d;
    }
};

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
            ok = WriteFileReplacing(path, QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)),
                                    &lastWriteError);
    }
    FreeImage_CloseMemory(mem);
    return ok;
}

// Reduces to 256 colours and fills the transparency table by the save options.
// Null when the quantiser gives nothing.
FIBITMAP* reducePalette(FIBITMAP* rgb)
{
    FIBITMAP* reduced = nullptr;
    if (PicSaveOptions.PngOptPallette) {
        // The slow quantiser: let the status bar repaint before it starts.
        QCoreApplication::processEvents();
        SetStatus(QStringLiteral("Оптимізація колірної палітри") + QStringLiteral("..."));
        QCoreApplication::processEvents();
        reduced = FreeImage_ColorQuantize(rgb, FIQ_NNQUANT);
    } else {
        reduced = FreeImage_ColorQuantize(rgb, FIQ_WUQUANT);
    }
    if (!reduced)
        return nullptr;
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
    return reduced;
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

bool WriteFileReplacing(const QString& path, const QByteArray& bytes, QString* error)
{
    // The buffer is flushed before the rename: a full disk keeps the old file.
    return ReplaceFileWhole(path, bytes, error);
}

bool SaveDibFile(Dib bitmap24, const QString& path, bool* attempted)
{
    if (attempted)
        *attempted = false;
    const PictureFileFormat f = PictureFileFormatOf(path);
    if (f.format < 0 || !bitmap24)
        return false;
    FIBITMAP* picture = bitmap24;
    DibHolder reduced;
    const bool quantise = f.format == FIF_GIF || f.format == FIF_PNG ||
                          (f.format == FIF_TIFF && (PicSaveOptions.PngWhiteTrans || PicSaveOptions.PngOptPallette));
    if (quantise) {
        reduced.reset(reducePalette(bitmap24));
        if (reduced.dib)
            picture = reduced.dib;
    }
    if (attempted)
        *attempted = true;
    return encodeToFile(picture, FREE_IMAGE_FORMAT(f.format), f.flags, path);
}

bool SavePictureFile(PictureBox& box, const QString& path, bool quiet)
{
    const PictureFileFormat f = PictureFileFormatOf(path);
    if (f.format < 0)
        return false;
    DibHolder copy;
    if (quiet) {
        DibHolder shown(PictureToDib(box, nullptr, 0, 0, 0, 0));
        if (shown.dib)
            copy.reset(FreeImage_ConvertTo24Bits(shown.dib));
    } else if (auto* owner = dynamic_cast<PicValues*>(box.ParentWindow()); owner && owner->dib) {
        copy.reset(FreeImage_ConvertTo24Bits(owner->dib));
    }
    bool attempted = false;
    bool result = false;
    if (copy.dib)
        result = SaveDibFile(copy.dib, path, &attempted);
    if (!attempted)
        MsgBoxU(FreeImageMissingText(), MsgStyle::Critical);
    return result;
}

bool TiffToJpeg(const QString& tiffPath, const QString& jpegPath)
{
    DibHolder tiff(FreeImage_Load(FIF_TIFF, QFile::encodeName(tiffPath).constData(), TIFF_DEFAULT));
    if (!tiff.dib)
        return false;
    DibHolder rgb(FreeImage_ConvertTo24Bits(tiff.dib));
    if (!rgb.dib)
        return false;
    return encodeToFile(rgb.dib, FIF_JPEG, JPEG_QUALITYGOOD, jpegPath);
}
