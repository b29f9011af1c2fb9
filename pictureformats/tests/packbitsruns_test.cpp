// PackBits strips of a TIFF, whole and with a run's length damaged. The TIFF
// library writes each picture (RGB and grey, a few rows a strip) and is the
// judge: it reads a whole file's strips without a word, and warns of a run
// that goes past its strip's rows (it drops the rest of the run; the rows
// after it come out of step). A whole file opens with the very pixels written,
// in both routes; one the library warns of is refused as damaged, in words.
#include "pictureformats/dib.h"
#include "pictureread/readpicture.h"
#include "testing/testsupport.h"

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdarg>
#include <random>
#include <string>
#include <vector>

namespace packbitsruns_tests {
namespace {

// A picture with flat stretches (long repeated runs) and grain (literal ones).
QImage Stripes(int w, int h, QImage::Format format)
{
    std::mt19937 draw(4);
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool flat = (x / 16 + y / 5) % 2 == 0;
            const int v = flat ? 40 + 30 * (y / 5 % 4) : int(draw() % 256);
            img.setPixelColor(x, y, QColor(v, flat ? 200 : v / 2, 255 - v));
        }
    return img.convertToFormat(format);
}

struct Written {
    QByteArray file;
    std::vector<std::pair<qsizetype, qsizetype>> strips;   // offset, bytes
};

// The picture written as a PackBits TIFF, rowsPerStrip rows a strip.
Written WritePackBits(const QString& path, const QImage& img, int rowsPerStrip)
{
    Written w;
    const int samples = img.format() == QImage::Format_Grayscale8 ? 1 : 3;
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return w;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(img.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(img.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    for (int y = 0; y < img.height(); ++y)
        TIFFWriteScanline(tif, const_cast<uchar*>(img.constScanLine(y)), uint32_t(y), 0);
    TIFFClose(tif);
    tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return w;
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s)
        w.strips.emplace_back(qsizetype(TIFFGetStrileOffset(tif, s)), qsizetype(TIFFGetStrileByteCount(tif, s)));
    TIFFClose(tif);
    w.file = testsupport::readBytes(path);
    return w;
}

int warnings = 0;
void CountWarning(const char*, const char*, va_list) { ++warnings; }

// The TIFF library's judgement: how many warnings reading every strip draws.
int LibraryWarnings(const QString& path)
{
    warnings = 0;
    const TIFFErrorHandler before = TIFFSetWarningHandler(CountWarning);
    const auto restored = qScopeGuard([&] { TIFFSetWarningHandler(before); });
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return -1;
    std::vector<char> strip(size_t(TIFFStripSize(tif)));
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s)
        TIFFReadEncodedStrip(tif, s, strip.data(), tmsize_t(strip.size()));
    TIFFClose(tif);
    return warnings;
}

// The run headers of a strip's coded bytes: where each stands in the file.
std::vector<qsizetype> RunHeaders(const QByteArray& file, qsizetype offset, qsizetype bytes)
{
    std::vector<qsizetype> headers;
    for (qsizetype at = offset; at < offset + bytes;) {
        headers.push_back(at);
        const int n = qint8(file[at]);
        at += n >= 0 ? n + 2 : n == -128 ? 1 : 2;
    }
    return headers;
}

}  // namespace

TEST(PackBitsRuns, ARunPastItsStripIsRefusedAndAWholeFileOpensWithItsPixels)
{
    const QString dir = testsupport::scratchDir() + "/packbits";
    QDir().mkpath(dir);
    const QString path = dir + "/runs.tif";
    std::mt19937 draw(1721);
    for (const QImage::Format format : {QImage::Format_RGB888, QImage::Format_Grayscale8}) {
        const QImage img = Stripes(61, 40, format);
        const Written w = WritePackBits(path, img, 8);
        ASSERT_GT(w.strips.size(), 3u);
        ASSERT_EQ(LibraryWarnings(path), 0);
        const std::string kind = format == QImage::Format_Grayscale8 ? "grey" : "RGB";
        for (const bool decoderOnly : {false, true}) {
            PictureReadOptions options;
            options.decoderOnly = decoderOnly;
            const DecodedPicture read = ReadPictureHere(path, options);
            const auto freed = qScopeGuard([&] { FreeDib(read.dib); });
            ASSERT_EQ(read.outcome, DecodeOutcome::Picture) << kind << " whole";
            EXPECT_EQ(DibToImage(read.dib).convertToFormat(QImage::Format_RGB888),
                      img.convertToFormat(QImage::Format_RGB888))
                << kind << " whole";
        }
        // Runs made longer: the last of a strip's (as long as a run goes), and
        // bits of a header flipped where the library warns of the run.
        std::vector<std::pair<std::string, QByteArray>> damaged;
        {
            const auto [offset, bytes] = w.strips[2];
            QByteArray q = w.file;
            q[RunHeaders(q, offset, bytes).back()] = char(0x81);
            damaged.emplace_back(kind + " with the last run of strip 2 made 128 long", q);
        }
        for (int tries = 0; tries < 400 && damaged.size() < 5; ++tries) {
            const auto [offset, bytes] = w.strips[draw() % w.strips.size()];
            const auto headers = RunHeaders(w.file, offset, bytes);
            QByteArray q = w.file;
            const qsizetype at = headers[draw() % headers.size()];
            const int bit = int(draw() % 8);
            q[at] = char(quint8(q[at]) ^ (1u << bit));
            ASSERT_TRUE(testsupport::writeBytes(path, q));
            if (LibraryWarnings(path) > 0)
                damaged.emplace_back(kind + " with bit " + std::to_string(bit) + " of the run header at " +
                                         std::to_string(at) + " flipped",
                                     q);
        }
        ASSERT_EQ(damaged.size(), 5u) << "few flipped runs the library warns of";
        for (const auto& [what, bytes] : damaged) {
            ASSERT_TRUE(testsupport::writeBytes(path, bytes));
            ASSERT_GT(LibraryWarnings(path), 0) << what;
            for (const bool decoderOnly : {false, true}) {
                PictureReadOptions options;
                options.decoderOnly = decoderOnly;
                const DecodedPicture read = ReadPictureHere(path, options);
                FreeDib(read.dib);
                EXPECT_EQ(read.outcome, DecodeOutcome::Damaged) << what << (decoderOnly ? " through the decoder" : "");
                EXPECT_FALSE(PictureDamageWords(read.damage).isEmpty()) << what;
            }
        }
    }
}

}  // namespace packbitsruns_tests
