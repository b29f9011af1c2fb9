#include "pictureformats/formats.h"

#include "pictureformats/format_bmp.h"
#include "pictureformats/format_gif.h"
#include "pictureformats/format_j2k.h"
#include "pictureformats/format_jpeg.h"
#include "pictureformats/format_others.h"
#include "pictureformats/format_pict.h"
#include "pictureformats/format_png.h"
#include "pictureformats/format_runlength.h"
#include "pictureformats/format_textheaders.h"
#include "pictureformats/format_tiff.h"
#include "platform/plainfile.h"

#include <QBuffer>
#include <QFile>

#include <array>
#include <cstdio>

using namespace formatparts;

namespace {

// A JPEG's first bytes: its start marker and the marker of a segment.
bool StartsAsJpeg(const QByteArray& bytes) { return bytes.startsWith(QByteArrayLiteral("\xFF\xD8\xFF")); }
bool StartsAsPng(const QByteArray& bytes) { return bytes.startsWith(QByteArray(kPngSignature, 8)); }
bool StartsAsBmp(const QByteArray& bytes) { return bytes.startsWith("BM"); }

// The size a header declares, of a file open at file.
template <QSize (*Size)(Bytes&)>
QSize SizeOf(QIODevice& file)
{
    Bytes b(file);
    return Size(b);
}

// The checks of the formats without rows to keep.
template <bool (*Check)(Bytes&)>
bool Holds(Bytes& b, QByteArray*) { return Check(b); }

// The check of a format whose walk of its coded data names what is damaged
// (its row's damage): the file cannot hold its picture where the walk finds
// damage, or Check (when given) says so.
template <PictureDamage (*Damage)(Bytes&), bool (*Check)(Bytes&) = nullptr>
bool Undamaged(Bytes& b, QByteArray*)
{
    return (Check && Check(b)) || Damage(b) != PictureDamage::None;
}

// The portable maps: their text header read alike, the least bytes by kind.
PictureFormat Portable(FREE_IMAGE_FORMAT fif, int decodedBytes = 4)
{
    return {.fif = fif, .size = PortableSize, .leastBytes = PortableBytes, .decodedBytes = decodedBytes};
}

// The table. The most bytes a decoded pixel takes: 4 but for float colour and
// alpha (16) and 16-bit colour and alpha (8). What each reader holds beside its bitmap, a pixel at a time: the
// decoded image of a JPEG 2000 file (4 components of 32 bits), the
// coefficients of a JPEG of several scans (4 of 16 bits), a PSD's channels as
// stored (read whole), the 32-bit picture of a TIFF's general reading path,
// the sensor's 4 samples of 16 bits of a raw picture, the 16-bit float
// channels of an EXR, the decoded 32-bit picture of a WebP, the toolkit's
// reading of a BMP the library cannot decode, an icon's picture and its mask
// made one 32-bit copy.
const std::array kFormats = {
    PictureFormat{.fif = FIF_JPEG, .routes = FormatRoutes::InProgramToo, .startsAs = StartsAsJpeg, .size = JpegSize,
                  .cannotHold = Undamaged<JpegDamage>, .headerBytesPerPixel = JpegBytesPerPixel, .besideBytes = 8,
                  .readOurs = ReadJpegRows, .loadFlags = JPEG_ACCURATE, .libraryCopy = JpegWithoutMetadata, .bitmapSize = SizeOf<JpegSize>,
                  .remarkedDamage = JpegRemarkedDamage, .endsShort = JpegEndsShort, .damage = JpegDamage,
                  .messageDamage = JpegMessageDamage},
    PictureFormat{.fif = FIF_PNG, .routes = FormatRoutes::InProgramToo, .startsAs = StartsAsPng, .readSmall = ReadSmallPng,
                  .size = PngSize, .cannotHold = PngCannotHold, .headerBytesPerPixel = PngBytesPerPixel,
                  .decodedBytes = 8, .tableColours = PngTableColours, .readOurs = ReadWidePng, .loadFlags = PNG_IGNOREGAMMA,
                  .libraryCopy = PngWithoutMetadata, .damage = PngDamage, .messageDamage = PngMessageDamage,
                  .decodedDamage = PngStreamDamage},
    PictureFormat{.fif = FIF_GIF, .routes = FormatRoutes::InProgramToo, .startsAs = IsGifFile, .readSmall = ReadSmallGif,
                  .size = GifSize, .notWhole = GifTooShort, .cannotHold = GifCannotHold,
                  .headerBytesPerPixel = [](Bytes&) { return 1; }, .readOurs = ReadShortInterlacedGif,
                  .bitmapSize = GifPictureSize, .coloursPastTable = GifColoursPastTable, .readRefused = ReadGifWithItsTrailer},
    PictureFormat{.fif = FIF_BMP, .routes = FormatRoutes::InProgramToo, .startsAs = StartsAsBmp, .readSmall = ReadSmallBmp,
                  .size = BmpFileSize, .leastBytes = BmpLeastBytes, .notWhole = BmpRunsCannotEnd,
                  .cannotHold = Undamaged<BmpDamage>,
                  .headerBytesPerPixel = BmpBytesPerPixel, .besideBytes = 4, .tableColours = BmpTableColours,
                  .readOurs = ReadBmpOurs, .readRefused = ReadBmpWithToolkit, .damage = BmpDamage},
    PictureFormat{.fif = FIF_ICO, .size = IcoSize, .cannotHold = Holds<IcoCannotHold>, .besideBytes = 4,
                  .readOurs = ReadIcoPalette},
    PictureFormat{.fif = FIF_TIFF, .size = TiffSize, .notWhole = TiffNotWhole, .cannotHold = TiffCannotHold,
                  .decodedBytes = 16, .besideBytes = 4, .readOurs = ReadTiffLayouts, .libraryErrorsRefuse = true,
                  .remarkedDamage = TiffRemarkedDamage, .damage = TiffDamage, .messageDamage = TiffMessageDamage},
    PictureFormat{.fif = FIF_J2K, .size = J2kSize, .cannotHold = Holds<J2kCannotHold>, .decodedBytes = 8,
                  .besideBytes = 16, .slow = true},
    PictureFormat{.fif = FIF_JP2, .size = J2kSize, .cannotHold = Holds<J2kCannotHold>, .decodedBytes = 8,
                  .besideBytes = 16, .slow = true},
    PictureFormat{.fif = FIF_PICT, .size = PictSize, .cannotHold = Holds<PictCannotHold>, .readOurs = ReadPict},
    PictureFormat{.fif = FIF_XBM, .recognise = XbmAfterComments, .size = XbmSize, .cannotHold = Holds<XbmCannotHold>},
    PictureFormat{.fif = FIF_XPM, .size = XpmSize, .cannotHold = Holds<XpmCannotHold>, .readOurs = ReadWideXpm},
    // A Radiance picture holds linear light, which ImageMagick shows through
    // the sRGB curve (it keeps an EXR's floats as they stand).
    PictureFormat{.fif = FIF_HDR, .size = HdrSize, .cannotHold = Holds<HdrCannotHold>, .decodedBytes = 16, .slow = true,
                  .linearLight = true},
    Portable(FIF_PBM),
    Portable(FIF_PBMRAW),
    Portable(FIF_PGM, 8),
    Portable(FIF_PGMRAW, 8),
    Portable(FIF_PPM, 8),
    Portable(FIF_PPMRAW, 8),
    PictureFormat{.fif = FIF_PFM, .size = PortableSize, .leastBytes = FloatMapBytes, .decodedBytes = 16, .slow = true,
                  .rowsTurned = true},
    PictureFormat{.fif = kFifPam, .recognise = IsPam, .size = PamSize, .cannotHold = Holds<PamCannotHold>, .readOurs = ReadPam,
                  .bitmapSize = SizeOf<PamSize>},
    PictureFormat{.fif = FIF_PSD, .size = PsdSize, .cannotHold = Holds<PsdCannotHold>, .decodedBytes = 8, .besideBytes = 8},
    PictureFormat{.fif = FIF_LBM, .size = IffSize, .cannotHold = Holds<IffCannotHold>},
    PictureFormat{.fif = FIF_DDS, .size = DdsSize, .cannotHold = Holds<DdsCannotHold>, .readOurs = ReadDxt},
    PictureFormat{.fif = FIF_RAS, .size = RasterSize, .cannotHold = Undamaged<RasterDamage, RasterCannotHold>,
                  .readOurs = ReadRaster32, .damage = RasterDamage},
    PictureFormat{.fif = FIF_TARGA, .recognise = IsMappedTarga, .size = TargaSize, .leastBytes = TargaBytes, .notWhole = TargaRunsCannotEnd,
                  .readOurs = ReadTargaMapped},
    PictureFormat{.fif = FIF_PCX, .recognise = IsPcx, .size = PcxSize, .leastBytes = PcxBytes, .notWhole = PcxNotWhole, .readOurs = ReadPcxOurs},
    PictureFormat{.fif = FIF_SGI, .size = SgiSize, .leastBytes = SgiBytes, .cannotHold = Undamaged<SgiDamage>,
                  .decodedBytes = 8, .readOurs = ReadSgi16, .damage = SgiDamage},
    PictureFormat{.fif = FIF_CUT, .size = HaloSize, .leastBytes = HaloBytes},
    PictureFormat{.fif = FIF_KOALA, .size = [](Bytes&) { return QSize(320, 200); }},
    PictureFormat{.fif = FIF_WBMP, .recognise = IsWbmp, .size = WbmpSize, .leastBytes = WirelessBytes},
    PictureFormat{.fif = FIF_WEBP, .size = WebpSize, .cannotHold = Holds<WebpCannotHold>, .besideBytes = 4,
                  .readOurs = ReadWebpFirstFrame},
    PictureFormat{.fif = FIF_EXR, .decodedBytes = 16, .besideBytes = 8, .slow = true},
    PictureFormat{.fif = FIF_RAW, .decodedBytes = 8, .besideBytes = 8, .slow = true},
    PictureFormat{.fif = FIF_JXR, .decodedBytes = 8, .slow = true},
};

// The formats without the library's magic numbers, read from the file open at
// file: PAM, an XBM after comments, a colour-mapped TGA whose map starts at or
// past its length, a PCX of one plane of fewer than 8 bits, and WBMP when
// name (empty: any) says so.
FREE_IMAGE_FORMAT PictureTypeWithoutMagic(QIODevice& file, const QString& name)
{
    for (const PictureFormat& row : kFormats)
        if (row.recognise && row.recognise(file, name))
            return row.fif;
    return FIF_UNKNOWN;
}

}  // namespace

const PictureFormat& PictureFormatOf(FREE_IMAGE_FORMAT fif)
{
    for (const PictureFormat& row : kFormats)
        if (row.fif == fif)
            return row;
    static thread_local PictureFormat none;
    none = PictureFormat{.fif = fif};
    return none;
}

int PictureLoadFlags(int fif) { return PictureFormatOf(FREE_IMAGE_FORMAT(fif)).loadFlags; }

FREE_IMAGE_FORMAT SmallFormat(const QByteArray& bytes)
{
    for (const PictureFormat& row : kFormats)
        if (row.startsAs && row.startsAs(bytes))
            return row.fif;
    return FIF_UNKNOWN;
}

QSize DeclaredPictureSize(FREE_IMAGE_FORMAT fif, QIODevice& file)
{
    Bytes b(file);
    const PictureFormat& row = PictureFormatOf(fif);
    return row.size ? row.size(b) : QSize();
}

bool SizeIsReadFromHeader(FREE_IMAGE_FORMAT fif) { return PictureFormatOf(fif).size != nullptr; }

int DecodingBytesPerPixel(FREE_IMAGE_FORMAT fif, QIODevice& file)
{
    Bytes b(file);
    const PictureFormat& row = PictureFormatOf(fif);
    if (row.headerBytesPerPixel)
        if (const int bytes = row.headerBytesPerPixel(b); bytes > 0)
            return bytes;
    // Samples of 16 bits or floats are brought down to 8 bits a channel in a
    // bitmap of their own.
    return row.decodedBytes + row.besideBytes + (row.decodedBytes > 4 ? 4 : 0);
}

bool FileCannotHoldPicture(FREE_IMAGE_FORMAT fif, QIODevice& file, QByteArray* rows)
{
    Bytes b(file);
    const PictureFormat& row = PictureFormatOf(fif);
    return row.cannotHold && row.cannotHold(b, rows);
}

qint64 LeastPictureFileBytes(FREE_IMAGE_FORMAT fif, const QByteArray& head)
{
    const PictureFormat& row = PictureFormatOf(fif);
    return row.leastBytes ? row.leastBytes(head) : 0;
}

bool PictureCannotBeWhole(FREE_IMAGE_FORMAT fif, QIODevice& file)
{
    const qint64 size = file.size();
    if (!file.seek(0))
        return false;
    const QByteArray head = file.read(4096);
    if (size < LeastPictureFileBytes(fif, head))
        return true;
    Bytes b(file);
    const PictureFormat& row = PictureFormatOf(fif);
    // A header whose size cannot be read (cut short, a side of 0) describes
    // no picture: the library's reader would go on with the fields it could
    // not read as whatever its memory held.
    if (row.size && !row.size(b).isValid())
        return true;
    return row.notWhole && row.notWhole(b, head);
}

bool PictureFileDamaged(FREE_IMAGE_FORMAT fif, QIODevice& file, QByteArray* rows)
{
    return PictureCannotBeWhole(fif, file) || FileCannotHoldPicture(fif, file, rows);
}

bool ColourIndexPastTable(FREE_IMAGE_FORMAT fif, QIODevice& file, FIBITMAP* dib)
{
    if (!dib || FreeImage_GetImageType(dib) != FIT_BITMAP)
        return false;
    const int bits = int(FreeImage_GetBPP(dib));
    if (bits != 1 && bits != 4 && bits != 8)
        return false;
    Bytes b(file);
    const PictureFormat& row = PictureFormatOf(fif);
    const qint64 colours = row.tableColours ? row.tableColours(b) : -1;
    if (colours < 0 || colours >= (qint64(1) << bits))
        return false;
    const int width = int(FreeImage_GetWidth(dib)), height = int(FreeImage_GetHeight(dib));
    for (int y = 0; y < height; ++y) {
        const BYTE* row = FreeImage_GetScanLine(dib, y);
        for (int x = 0; x < width; ++x) {
            const int at = x * bits;
            const int index = (row[at >> 3] >> (8 - bits - (at & 7))) & ((1 << bits) - 1);
            if (index >= colours)
                return true;
        }
    }
    return false;
}

namespace {

// What one of the row's walks of coded data (damage, decodedDamage) finds in
// the open file; None where the row has no such walk.
PictureDamage WalkOfRow(FREE_IMAGE_FORMAT fif, QIODevice& file, PictureDamage (*PictureFormat::*walk)(Bytes&))
{
    const PictureFormat& row = PictureFormatOf(fif);
    if (!(row.*walk) || !file.isOpen())
        return PictureDamage::None;
    Bytes b(file);
    return (row.*walk)(b);
}

}  // namespace

PictureDamage PictureDataDamage(FREE_IMAGE_FORMAT fif, QIODevice& file)
{
    return WalkOfRow(fif, file, &PictureFormat::damage);
}

PictureDamage WeighingDamage(FREE_IMAGE_FORMAT fif, QIODevice& file)
{
    if (const PictureDamage walked = PictureDataDamage(fif, file); walked != PictureDamage::None)
        return walked;
    if (!file.isOpen() || !file.seek(0))
        return PictureDamage::NotDecodable;
    const qint64 size = file.size();
    const QByteArray head = file.read(4096);
    const qint64 least = LeastPictureFileBytes(fif, head);
    Bytes b(file);
    const PictureFormat& row = PictureFormatOf(fif);
    if (least >= kNoFileHolds || (row.size && !row.size(b).isValid()))
        return PictureDamage::HeaderDamaged;
    if (size < least)
        return PictureDamage::FileEndsEarly;
    return PictureDamage::EndsEarly;
}

PictureDamage LibraryMessagesDamage(FREE_IMAGE_FORMAT fif, const QStringList& texts)
{
    const PictureFormat& row = PictureFormatOf(fif);
    if (!row.messageDamage)
        return PictureDamage::None;
    for (const QString& text : texts)
        if (const PictureDamage damage = row.messageDamage(text); damage != PictureDamage::None)
            return damage;
    return PictureDamage::None;
}

PictureDamage DecodedDataDamage(FREE_IMAGE_FORMAT fif, QIODevice& file)
{
    return WalkOfRow(fif, file, &PictureFormat::decodedDamage);
}

OwnReading ReadWithOwnReader(FREE_IMAGE_FORMAT fif, QIODevice& file)
{
    if (!file.isOpen())
        return {};
    const PictureFormat& row = PictureFormatOf(fif);
    return row.readOurs ? row.readOurs(file) : OwnReading{};
}


FREE_IMAGE_FORMAT PictureBytesType(const QByteArray& bytes, const QString& name)
{
    // The bytes read as the file would be: what the library's tests read of
    // them is what they would read of the file.
    QBuffer file;
    file.setData(bytes);
    return file.open(QIODevice::ReadOnly) ? PictureOpenFileType(file, name) : FIF_UNKNOWN;
}

namespace {

// The image library's reading of a file open at a device.
unsigned DeviceRead(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    auto* file = static_cast<QIODevice*>(handle);
    if (size == 0)
        return 0;
    const qint64 got = file->read(static_cast<char*>(buffer), qint64(size) * count);
    return got <= 0 ? 0 : unsigned(got / size);
}

unsigned DeviceWrite(void*, unsigned, unsigned, fi_handle)
{
    return 0;
}

int DeviceSeek(fi_handle handle, long offset, int origin)
{
    auto* file = static_cast<QIODevice*>(handle);
    const qint64 base = origin == SEEK_CUR ? file->pos() : origin == SEEK_END ? file->size() : 0;
    return file->seek(base + offset) ? 0 : -1;
}

long DeviceTell(fi_handle handle)
{
    return long(static_cast<QIODevice*>(handle)->pos());
}

}  // namespace

FREE_IMAGE_FORMAT PictureFileType(const QString& path, const QString& name)
{
    QFile file;
    if (!OpenPlainFileNoWait(path, file))
        return FIF_UNKNOWN;
    return PictureOpenFileType(file, name);
}

FREE_IMAGE_FORMAT PictureOpenFileType(QIODevice& file, const QString& name)
{
    if (!file.seek(0))
        return FIF_UNKNOWN;
    FreeImageIO io{DeviceRead, DeviceWrite, DeviceSeek, DeviceTell};
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFileTypeFromHandle(&io, &file, 16);
    if (fif != FIF_UNKNOWN)
        return fif;
    return PictureTypeWithoutMagic(file, name);
}
