// An uncompressed RGB TIFF of a picture, written by the TIFF library itself:
// the plain file the tests' other writers (tiffcp, GDAL) code as they would.
#pragma once

#include <QFile>
#include <QImage>
#include <QString>

#include <tiffio.h>

// img in Format_RGB888; false when the library could not write the file.
inline bool WritePlainRgbTiff(const QString& path, const QImage& img, int rowsPerStrip,
                              const char* description = nullptr)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(img.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(img.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    if (description)
        TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, description);
    bool written = true;
    for (int y = 0; y < img.height() && written; ++y)
        written = TIFFWriteScanline(tif, const_cast<uchar*>(img.constScanLine(y)), uint32_t(y), 0) == 1;
    TIFFClose(tif);
    return written;
}
