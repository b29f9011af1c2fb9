#include "picture/pngtojpeg.h"
#include "picture/readpicture.h"

#include <FreeImage.h>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

// The JPEG quality level used for every converted picture.
constexpr int kJpegSaveFlags = JPEG_QUALITYGOOD;

}

bool PngToJpeg(const QString& pngPath, const QString& jpegPath)
{
    const QByteArray src = QFile::encodeName(pngPath);
    if (FreeImage_GetFileType(src.constData(), 0) != FIF_PNG)
        return false;
    // A tile's size is decoded here, anything larger in the decoder process.
    FIBITMAP* png = PictureOf(ReadPictureUnattended(pngPath));
    if (!png)
        return false;
    FIBITMAP* rgb = FreeImage_ConvertTo24Bits(png);
    FreeDib(png);
    if (!rgb)
        return false;

    // The JPEG is written beside its target first, so that a failed save leaves the
    // PNG in place (the source and the target are often the same file).
    const QString temp = jpegPath + QStringLiteral(".part");
    QFile::remove(temp);
    const bool saved = FreeImage_Save(FIF_JPEG, rgb, QFile::encodeName(temp).constData(), kJpegSaveFlags);
    FreeImage_Unload(rgb);
    if (!saved) {
        QFile::remove(temp);
        return false;
    }
    // Renamed over the target in one step; the PNG goes only once the JPEG is in
    // place, and only when it is another file.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(jpegPath).constData()) != 0) {
        QFile::remove(temp);
        return false;
    }
    if (QFileInfo(pngPath).absoluteFilePath() != QFileInfo(jpegPath).absoluteFilePath())
        QFile::remove(pngPath);
    return true;
}
