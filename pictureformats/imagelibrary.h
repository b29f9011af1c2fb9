// The image library (FreeImage, and the TIFF library under it) is opened at its
// first use, not when the program starts: loading it and the dozen libraries it
// pulls in (raw, EXR, JPEG 2000, WebP...) costs more than the rest of the
// program's own loading, and a batch job needs it only to save its picture.
//
// imagelibrary.cpp forwards every FreeImage_* and TIFF* function this folder calls
// (platform/lazylibrary.h), so the callers are written as against the library
// itself.
#pragma once

#include <QString>
#include <QStringList>

// Opens the library now on a thread of its own (once; later calls do nothing),
// so that the program's start-up goes on meanwhile. The first call into the
// library waits for it.
void StartLoadingImageLibrary();

// Opens the library if that has not been done yet and waits for it; true when it
// answers. The first failure is reported once on the program's diagnostics.
bool ImageLibraryLoaded();


// The flags a picture of format fif (a FREE_IMAGE_FORMAT) is decoded with, in
// every route: its row's in the table of types (formats.h, where it is
// defined).
int PictureLoadFlags(int fif);
// The library's messages (FreeImage's and those of the TIFF library under it)
// go to the program's diagnostics, the logging category "ovx.image", shown only
// when it is switched on (QT_LOGGING_RULES="ovx.image.debug=true"), never
// straight to standard error; and, given on this thread while an instance lives,
// to the innermost instance.
class ImageLibraryMessages {
public:
    ImageLibraryMessages();
    ~ImageLibraryMessages();
    ImageLibraryMessages(const ImageLibraryMessages&) = delete;
    ImageLibraryMessages& operator=(const ImageLibraryMessages&) = delete;
    const QStringList& Texts() const { return texts_; }
    // How many of them were the TIFF library's errors (its warnings not
    // counted): a reading that met one did not decode every pixel.
    int Errors() const { return errors_; }
    // Where the library's messages are routed, once it is opened.
    static void Keep(const QString& text, bool error = false);

private:
    QStringList texts_;
    int errors_ = 0;
    ImageLibraryMessages* outer_;
};
