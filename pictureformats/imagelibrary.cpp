// The image library opened at its first use: see imagelibrary.h.
//
// The library's header is read without its export marks (FREEIMAGE_LIB), so that
// the same-named functions below can be hidden.
#define FREEIMAGE_LIB
#include <FreeImage.h>
#undef FREEIMAGE_LIB
#include <tiffio.h>

#include "pictureformats/imagelibrary.h"

#include "platform/lazylibrary.h"

#include "pictureformats/dib.h"
#include "pictureformats/format_tiff.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QStringList>

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#ifndef OVX_FREEIMAGE_SONAME
// The build can define another name beforehand. At run time a non-empty OVX_IMAGE_LIBRARY takes
// precedence over this one, see Open().
#define OVX_FREEIMAGE_SONAME "libfreeimage.so.3"
#endif
#ifndef OVX_TIFF_SONAME
// No environment variable replaces this name. The calls use the types that tiffio.h declared at
// build time, so a different name here has to be a library with the same binary interface.
#define OVX_TIFF_SONAME "libtiff.so.6"
#endif

// Every library function this folder calls: X(name).
#define OVX_FREEIMAGE_FUNCTIONS(X)                                                                             \
    X(FreeImage_AcquireMemory) X(FreeImage_Allocate) X(FreeImage_CloneMetadata) X(FreeImage_CloseMemory)      \
    X(FreeImage_ColorQuantize) X(FreeImage_ConvertFromRawBitsEx) X(FreeImage_ConvertTo24Bits)                 \
    X(FreeImage_ConvertTo32Bits) X(FreeImage_ConvertToType) X(FreeImage_FIFSupportsNoPixels)                  \
    X(FreeImage_GetBPP) X(FreeImage_GetBits) X(FreeImage_GetBlueMask) X(FreeImage_GetColorsUsed)               \
    X(FreeImage_GetDotsPerMeterX) X(FreeImage_GetGreenMask) X(FreeImage_GetRedMask)                          \
    X(FreeImage_GetDotsPerMeterY) X(FreeImage_GetFileType) X(FreeImage_GetFileTypeFromHandle) X(FreeImage_GetHeight) X(FreeImage_GetICCProfile)   \
    X(FreeImage_GetImageType) X(FreeImage_GetMetadataCount) X(FreeImage_GetPalette) X(FreeImage_GetPitch)      \
    X(FreeImage_GetScanLine) X(FreeImage_GetThumbnail) X(FreeImage_GetTransparencyCount)                       \
    X(FreeImage_GetTransparencyTable) X(FreeImage_GetVersion) X(FreeImage_GetWidth)                            \
    X(FreeImage_HasBackgroundColor) X(FreeImage_HasPixels) X(FreeImage_IsTransparent) X(FreeImage_Load)        \
    X(FreeImage_LoadFromHandle) X(FreeImage_LoadFromMemory)                                                    \
    X(FreeImage_OpenMemory) X(FreeImage_Save) X(FreeImage_SaveToMemory) X(FreeImage_SetBackgroundColor)   \
    X(FreeImage_SetDotsPerMeterX)                                                                            \
    X(FreeImage_SetDotsPerMeterY) X(FreeImage_SetOutputMessage)                                              \
    X(FreeImage_SetTransparencyTable) X(FreeImage_SetTransparent) X(FreeImage_Unload)
// Each name becomes a slot in Library and a lookup in Open(), and one name that cannot be found
// turns off both libraries. The variadic TIFFSetField and TIFFGetFieldDefaulted stand here as
// their va_list forms, because a function with "..." cannot hand its arguments on to another such
// function.
#define OVX_TIFF_FUNCTIONS(X)                                                                                  \
    X(TIFFClientOpen) X(TIFFClose) X(TIFFDefaultStripSize) X(TIFFFlush) X(TIFFSetErrorHandler)    \
    X(TIFFSetWarningHandler) X(TIFFVSetField) X(TIFFWriteScanline) X(TIFFVGetFieldDefaulted) X(TIFFIsTiled)   \
    X(TIFFReadTile) X(TIFFTileSize) X(TIFFReadScanline) X(TIFFScanlineSize)

namespace {

// The innermost living ImageLibraryMessages of this thread, null when there is none. One pointer a
// thread keeps the messages of pictures read at the same time on different threads apart.
thread_local ImageLibraryMessages* currentMessages = nullptr;
// The threshold is at warnings, so the debug lines that Keep() writes are dropped until the
// category is switched on.
Q_LOGGING_CATEGORY(lcImage, "ovx.image", QtWarningMsg)

QString TiffText(const char* module, const char* fmt, va_list ap)
{
    // A longer message is cut to 1023 bytes and the closing zero; vsnprintf never writes past the
    // size it is given.
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, fmt, ap);
    // The module may be null, and the text then stands without a prefix. With module "TIFFOpen"
    // and message "bad file" the result is "TIFFOpen: bad file".
    return (module ? QString::fromLocal8Bit(module) + QStringLiteral(": ") : QString()) + QString::fromLocal8Bit(buffer);
}

// A message of the TIFF library: an error (pixels made up) as its format file
// judges it (format_tiff.h).
void tiffMessage(const char* module, const char* fmt, va_list ap)
{
    // Formatted once and used twice below: reading the arguments uses up ap, so a second
    // formatting from it would not be valid.
    const QString text = TiffText(module, fmt, ap);
    ImageLibraryMessages::Keep(text, formatparts::TiffWarningMeansMadeUp(module, text));
}

// Unlike a warning, which is judged by its module and its text, an error is judged by its module
// alone. Either way the text is kept, and the judgement decides only whether Errors() counts it.
void tiffError(const char* module, const char* fmt, va_list ap)
{
    ImageLibraryMessages::Keep(TiffText(module, fmt, ap), formatparts::TiffErrorMeansMadeUp(module));
}

// Leaves Keep()'s error flag at false, so these messages appear in Texts() but never raise
// Errors().
void freeImageMessage(FREE_IMAGE_FORMAT format, const char* text)
{
    // The number is put in first and the text last, so a percent sign in the text is not taken for
    // a place to fill. Format 2 with the text "bad %1" gives "FreeImage (2): bad %1".
    ImageLibraryMessages::Keep(QStringLiteral("FreeImage (%1): %2").arg(int(format)).arg(QString::fromLocal8Bit(text)));
}

// The function pointers of both libraries, one member for each listed name. Test ok before calling
// through a slot, not the slot itself: when a lookup fails, the slots that were found stay filled
// while ok is false.
struct Library {
    bool ok = false;
    QString error;
// The type comes from the header's declaration, so a slot cannot drift from the function's
// signature. The leading :: is needed because the member has the same name, and decltype does not
// evaluate its operand, so this makes no link-time reference to the library.
#define OVX_SLOT(name) decltype(&::name) name = nullptr;
    OVX_FREEIMAGE_FUNCTIONS(OVX_SLOT)
    OVX_TIFF_FUNCTIONS(OVX_SLOT)
#undef OVX_SLOT
};

// Opens both libraries and finds every function; on any failure none is used.
Library Open()
{
    Library l;
    // OVX_IMAGE_LIBRARY names another file of the image library (a name that is
    // not there shows the program without it).
    const QByteArray chosen = qgetenv("OVX_IMAGE_LIBRARY");
    // Unset and empty both mean the built-in name. The pointer may lead into chosen, which
    // therefore has to live until the last use of imageFile.
    const char* imageFile = chosen.isEmpty() ? OVX_FREEIMAGE_SONAME : chosen.constData();
    // RTLD_NOW resolves the library's own symbols here, so an incomplete installation shows as a
    // failure to open and not in the middle of a picture. RTLD_LOCAL keeps its symbols from
    // serving libraries loaded later. After a successful opening the handle is never closed,
    // because the slots point into the library.
    void* tiff = dlopen(OVX_TIFF_SONAME, RTLD_NOW | RTLD_LOCAL);
    // Not tried when the TIFF library failed, so that dlerror() below still speaks of the library
    // that did not open.
    void* freeImage = tiff ? dlopen(imageFile, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!tiff || !freeImage) {
        // Read once into a variable, since dlerror() clears its message when it is called.
        const char* why = dlerror();
        l.error = why ? QString::fromLocal8Bit(why) : QStringLiteral("cannot open ") +
                                                          QLatin1String(tiff ? imageFile : OVX_TIFF_SONAME);
        return l;
    }
    // Gathers every name not found instead of stopping at the first, so one message tells all that
    // the installed libraries lack.
    QStringList missing;
// Expands to plain statements, one group for each name in a list. OVX_FIND(tiff, TIFFClose) sets
// l.TIFFClose from dlsym(tiff, "TIFFClose") and notes "TIFFClose" when that is null.
#define OVX_FIND(lib, name)                                                    \
    l.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));           \
    if (!l.name)                                                               \
        missing << QStringLiteral(#name);
// The lists hand their X a single name, so this and the next macro supply the library handle.
#define OVX_FIND_FREEIMAGE(name) OVX_FIND(freeImage, name)
#define OVX_FIND_TIFF(name) OVX_FIND(tiff, name)
    OVX_FREEIMAGE_FUNCTIONS(OVX_FIND_FREEIMAGE)
    OVX_TIFF_FUNCTIONS(OVX_FIND_TIFF)
#undef OVX_FIND_TIFF
#undef OVX_FIND_FREEIMAGE
#undef OVX_FIND
    if (!missing.isEmpty()) {
        l.error = QStringLiteral("the image library lacks %1").arg(missing.join(QStringLiteral(", ")));
        return l;
    }
    // Before any picture is read, the library's messages go to ours.
    l.TIFFSetErrorHandler(&tiffError);
    // The TIFF library holds its handlers for the whole process, not for a file or a thread.
    // Sorting messages by thread is therefore left to currentMessages.
    l.TIFFSetWarningHandler(&tiffMessage);
    l.FreeImage_SetOutputMessage(&freeImageMessage);
    // Set last, after every lookup and handler, so each earlier return leaves it false.
    l.ok = true;
    return l;
}

// The one way to the function pointers. The language runs the initializer of a local static once
// and makes other threads wait for it, so a call made while the opening thread is at work blocks
// until Open() is done. A failure is kept like a success and not tried again. Nothing that Open()
// runs may call this function, as entering the initializer again on the same thread is undefined.
const Library& Loaded()
{
    static const Library library = [] {
        Library l = Open();
        if (!l.ok)
            qWarning().noquote() << QStringLiteral("Pictures cannot be read or written: %1").arg(l.error);
        return l;
    }();
    return library;
}

}  // namespace

// Instances nest like a stack: each remembers the one it covers. With A living and B made after it
// on the same thread, messages go to B alone, and to A again once B is gone.
ImageLibraryMessages::ImageLibraryMessages() : outer_(currentMessages)
{
    currentMessages = this;
}

// Correct only when instances end in the reverse order of their making and on the thread that made
// them, as local variables do. Otherwise the pointer could be left on an instance that no longer
// exists.
ImageLibraryMessages::~ImageLibraryMessages()
{
    currentMessages = outer_;
}

// Runs on whichever thread the library reports from, and reaches only an instance made on that
// same thread. Outer instances get no copy.
void ImageLibraryMessages::Keep(const QString& text, bool error)
{
    qCDebug(lcImage).noquote() << text;
    // With no instance on this thread the message is only logged.
    if (currentMessages) {
        currentMessages->texts_ << text;
        // An error is also among the texts, so two warnings and one counted error give three texts
        // and Errors() of 1.
        currentMessages->errors_ += error ? 1 : 0;
    }
}

// Needs no signal for completion: the thread merely calls Loaded(), and later callers wait on that
// function's static.
void StartLoadingImageLibrary()
{
    // The thread is joined when the program ends normally, so that it never
    // ends while the library is still being opened.
    struct Opener {
        std::thread thread;
        ~Opener()
        {
            // False when no thread was started. Destroying a std::thread that is still joinable
            // would end the program through std::terminate.
            if (thread.joinable())
                thread.join();
        }
    };
    static Opener opener;
    static std::once_flag started;
    // The exception is caught inside the callable, so call_once counts the attempt as done even
    // when no thread could be made, and later calls do not try again.
    std::call_once(started, [] {
        try {
            opener.thread = std::thread([] { Loaded(); });
        } catch (const std::system_error&) {
            // No thread: the first use opens it.
        }
    });
}

bool ImageLibraryLoaded() { return Loaded().ok; }

// The library's functions under their own names. Without the library, a function
// answers as the library does for a missing picture: null, 0, false, unknown.
OVX_LAZY_FORWARD(BOOL, FreeImage_AcquireMemory, (FIMEMORY * stream, BYTE** data, DWORD* size),
            (stream, data, size), FALSE)
OVX_LAZY_FORWARD(FIBITMAP*, FreeImage_Allocate,
            (int width, int height, int bpp, unsigned red, unsigned green, unsigned blue),
            (width, height, bpp, red, green, blue), nullptr)
OVX_LAZY_FORWARD(BOOL, FreeImage_CloneMetadata, (FIBITMAP * dst, FIBITMAP* src), (dst, src), FALSE)
OVX_LAZY_FORWARD(void, FreeImage_CloseMemory, (FIMEMORY * stream), (stream), void())
OVX_LAZY_FORWARD(FIBITMAP*, FreeImage_ColorQuantize, (FIBITMAP * dib, FREE_IMAGE_QUANTIZE quantize), (dib, quantize),
            nullptr)
OVX_LAZY_FORWARD(FIBITMAP*, FreeImage_ConvertFromRawBitsEx,
            (BOOL copySource, BYTE* bits, FREE_IMAGE_TYPE type, int width, int height, int pitch, unsigned bpp,
             unsigned red, unsigned green, unsigned blue, BOOL topdown),
            (copySource, bits, type, width, height, pitch, bpp, red, green, blue, topdown), nullptr)
OVX_LAZY_FORWARD(FIBITMAP*, FreeImage_ConvertTo24Bits, (FIBITMAP * dib), (dib), nullptr)
OVX_LAZY_FORWARD(FIBITMAP*, FreeImage_ConvertTo32Bits, (FIBITMAP * dib), (dib), nullptr)
OVX_LAZY_FORWARD(FIBITMAP*, FreeImage_ConvertToType, (FIBITMAP * src, FREE_IMAGE_TYPE type, BOOL scaleLinear),
            (src, type, scaleLinear), nullptr)
OVX_LAZY_FORWARD(BOOL, FreeImage_FIFSupportsNoPixels, (FREE_IMAGE_FORMAT fif), (fif), FALSE)
OVX_LAZY_FORWARD(unsigned, FreeImage_GetBPP, (FIBITMAP * dib), (dib), 0)
OVX_LAZY_FORWARD(BYTE*, FreeImage_GetBits, (FIBITMAP * dib), (dib), nullptr)
OVX_LAZY_FORWARD(unsigned, FreeImage_GetBlueMask, (FIBITMAP * dib), (dib), 0)
OVX_LAZY_FORWARD(unsigned, FreeImage_GetGreenMask, (FIBITMAP * dib), (dib), 0)
OVX_LAZY_FORWARD(unsigned, FreeImage_GetRedMask, (FIBITMAP * dib), (dib), 0)
OVX_LAZY_FORWARD(unsigned, FreeImage_GetColorsUsed, (FIBITMAP * dib), (dib), 0)
OVX_LAZY_FORWARD(unsigned, FreeImage_GetDotsPerMeterX, (FIBITMAP * dib), (dib), 0)
OVX_LAZY_FORWARD(unsigned, FreeImage_GetDotsPerMeterY, (FIBITMAP * dib), (dib), 0)
OVX_LAZY_FORWARD(FREE_IMAGE_FORMAT, FreeImage_GetFileType, (const char* filename, int size), (filename, size),
            FIF_UNKNOWN)
OVX_LAZY_FORWARD(FREE_IMAGE_FORMAT, FreeImage_GetFileTypeFromHandle, (FreeImageIO * io, fi_handle handle, int size),
            (io, handle, size), FIF_UNKNOWN)
OVX_LAZY_FORWARD(unsigned, FreeImage_GetHeight, (FIBITMAP * dib), (dib), 0)
OVX_LAZY_FORWARD(FIICCPROFILE*, FreeImage_GetICCProfile, (FIBITMAP * dib), (dib), nullptr)
OVX_LAZY_FORWARD(FREE_IMAGE_TYPE, FreeImage_GetImageType, (FIBITMAP * dib), (dib), FIT_UNKNOWN)
OVX_LAZY_FORWARD(unsigned, FreeImage_GetMetadataCount, (FREE_IMAGE_MDMODEL model, FIBITMAP* dib), (model, dib), 0)
OVX_LAZY_FORWARD(RGBQUAD*, FreeImage_GetPalette, (FIBITMAP * dib), (dib), nullptr)
OVX_LAZY_FORWARD(unsigned, FreeImage_GetPitch, (FIBITMAP * dib), (dib), 0)
OVX_LAZY_FORWARD(BYTE*, FreeImage_GetScanLine, (FIBITMAP * dib, int scanline), (dib, scanline), nullptr)
OVX_LAZY_FORWARD(FIBITMAP*, FreeImage_GetThumbnail, (FIBITMAP * dib), (dib), nullptr)
OVX_LAZY_FORWARD(unsigned, FreeImage_GetTransparencyCount, (FIBITMAP * dib), (dib), 0)
OVX_LAZY_FORWARD(BYTE*, FreeImage_GetTransparencyTable, (FIBITMAP * dib), (dib), nullptr)
OVX_LAZY_FORWARD(const char*, FreeImage_GetVersion, (void), (), nullptr)
OVX_LAZY_FORWARD(unsigned, FreeImage_GetWidth, (FIBITMAP * dib), (dib), 0)
OVX_LAZY_FORWARD(BOOL, FreeImage_HasBackgroundColor, (FIBITMAP * dib), (dib), FALSE)
OVX_LAZY_FORWARD(BOOL, FreeImage_HasPixels, (FIBITMAP * dib), (dib), FALSE)
OVX_LAZY_FORWARD(BOOL, FreeImage_IsTransparent, (FIBITMAP * dib), (dib), FALSE)
OVX_LAZY_FORWARD(FIBITMAP*, FreeImage_Load, (FREE_IMAGE_FORMAT fif, const char* filename, int flags),
            (fif, filename, flags), nullptr)
OVX_LAZY_FORWARD(FIBITMAP*, FreeImage_LoadFromHandle, (FREE_IMAGE_FORMAT fif, FreeImageIO* io, fi_handle handle, int flags),
            (fif, io, handle, flags), nullptr)
OVX_LAZY_FORWARD(FIBITMAP*, FreeImage_LoadFromMemory, (FREE_IMAGE_FORMAT fif, FIMEMORY* stream, int flags),
            (fif, stream, flags), nullptr)
OVX_LAZY_FORWARD(FIMEMORY*, FreeImage_OpenMemory, (BYTE * data, DWORD size), (data, size), nullptr)
OVX_LAZY_FORWARD(BOOL, FreeImage_Save, (FREE_IMAGE_FORMAT fif, FIBITMAP* dib, const char* filename, int flags),
            (fif, dib, filename, flags), FALSE)
OVX_LAZY_FORWARD(BOOL, FreeImage_SaveToMemory, (FREE_IMAGE_FORMAT fif, FIBITMAP* dib, FIMEMORY* stream, int flags),
            (fif, dib, stream, flags), FALSE)
OVX_LAZY_FORWARD(BOOL, FreeImage_SetBackgroundColor, (FIBITMAP * dib, RGBQUAD* colour), (dib, colour), FALSE)
OVX_LAZY_FORWARD(void, FreeImage_SetDotsPerMeterX, (FIBITMAP * dib, unsigned res), (dib, res), void())
OVX_LAZY_FORWARD(void, FreeImage_SetDotsPerMeterY, (FIBITMAP * dib, unsigned res), (dib, res), void())
OVX_LAZY_FORWARD(void, FreeImage_SetTransparencyTable, (FIBITMAP * dib, BYTE* table, int count), (dib, table, count),
            void())
OVX_LAZY_FORWARD(void, FreeImage_SetTransparent, (FIBITMAP * dib, BOOL enabled), (dib, enabled), void())
OVX_LAZY_FORWARD(void, FreeImage_Unload, (FIBITMAP * dib), (dib), void())

OVX_LAZY_FORWARD(TIFF*, TIFFClientOpen,
                 (const char* name, const char* mode, thandle_t handle, TIFFReadWriteProc readProc,
                  TIFFReadWriteProc writeProc, TIFFSeekProc seekProc, TIFFCloseProc closeProc, TIFFSizeProc sizeProc,
                  TIFFMapFileProc mapProc, TIFFUnmapFileProc unmapProc),
                 (name, mode, handle, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc, unmapProc), nullptr)
OVX_LAZY_FORWARD(void, TIFFClose, (TIFF * tif), (tif), void())
OVX_LAZY_FORWARD(int, TIFFFlush, (TIFF * tif), (tif), 0)
OVX_LAZY_FORWARD(uint32_t, TIFFDefaultStripSize, (TIFF * tif, uint32_t request), (tif, request), 0)
OVX_LAZY_FORWARD(int, TIFFWriteScanline, (TIFF * tif, void* buf, uint32_t row, uint16_t sample),
            (tif, buf, row, sample), -1)

OVX_LAZY_FORWARD(int, TIFFIsTiled, (TIFF * tif), (tif), 0)
OVX_LAZY_FORWARD(tmsize_t, TIFFReadTile, (TIFF * tif, void* buf, uint32_t x, uint32_t y, uint32_t z, uint16_t s),
                 (tif, buf, x, y, z, s), -1)
OVX_LAZY_FORWARD(tmsize_t, TIFFTileSize, (TIFF * tif), (tif), 0)
OVX_LAZY_FORWARD(int, TIFFReadScanline, (TIFF * tif, void* buf, uint32_t row, uint16_t sample), (tif, buf, row, sample),
                 -1)
OVX_LAZY_FORWARD(tmsize_t, TIFFScanlineSize, (TIFF * tif), (tif), 0)

extern "C" OVX_LAZY_HIDDEN int TIFFGetFieldDefaulted(TIFF* tif, uint32_t tag, ...)
{
    // The arguments after tag are pointers that the library writes the field's values through.
    // Without the library the answer is 0 and they are left unwritten, so a caller must look at
    // the result before using them.
    va_list ap;
    va_start(ap, tag);
    const int result = Loaded().ok ? Loaded().TIFFVGetFieldDefaulted(tif, tag, ap) : 0;
    // The result is held in a variable so that va_end runs before the return, with or without the
    // library.
    va_end(ap);
    return result;
}

// The compiler does not check the values after tag: each must have the type the TIFF library reads
// for that tag, after the usual promotions (a uint16_t arrives as int, a float as double). Without
// the library it returns 0, the library's own answer for a field that was not set.
extern "C" OVX_LAZY_HIDDEN int TIFFSetField(TIFF* tif, uint32_t tag, ...)
{
    va_list ap;
    va_start(ap, tag);
    const int result = Loaded().ok ? Loaded().TIFFVSetField(tif, tag, ap) : 0;
    va_end(ap);
    return result;
}
