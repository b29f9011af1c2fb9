// The picture formats: one table, a row for every picture type the program
// knows, says which format file (format_*.h) weighs it and reads it, and which
// routes of the reading pipeline (pictureread/readpicture.h) it may take.
// Adding a format is one file of its own and one row (formats.cpp).
//
// What a picture file declares is read by our own code from its header without
// the image library (whose header-only reading decodes some formats whole, a
// progressive JPEG among them) and without allocating anything beyond a few
// kilobytes of header (and a count for each tile of a JPEG 2000 file); and so
// is whether the file can hold the pixels it declares. The questions below ask
// the row of the file's type.
#pragma once

#include "pictureformats/formatshared.h"

#include <QByteArray>
#include <QIODevice>
#include <QSize>
#include <QString>
#include <QStringList>

#include <FreeImage.h>

// The routes a picture of a type may take: the decoder process, and for some
// types a small file in the program's own process too (kSmallPictureSide,
// kSmallPictureBytes; tiledecode.h).
enum class FormatRoutes { Decoder, InProgramToo };

// What the program knows of one picture type, and where: each entry is the
// format file's (null: not known of that type).
struct PictureFormat {
    FREE_IMAGE_FORMAT fif = FIF_UNKNOWN;
    FormatRoutes routes = FormatRoutes::Decoder;
    // InProgramToo: whether bytes start as a file of the type, and our reader
    // of a small one in the program (null: the library on the copy without
    // metadata, tiledecode.h), handed what the weighing kept for it (a PNG's
    // rows it inflated).
    bool (*startsAs)(const QByteArray& bytes) = nullptr;
    Dib (*readSmall)(const QByteArray& bytes, QByteArray rows) = nullptr;
    // How a file of the type is told where the image library does not tell it.
    bool (*recognise)(QIODevice& file, const QString& name) = nullptr;
    // The size its header declares (DeclaredPictureSize).
    QSize (*size)(filebound::Bytes& b) = nullptr;
    // The least bytes its first bytes ask for, and whether its coded rows end
    // before its picture (PictureCannotBeWhole).
    qint64 (*leastBytes)(const QByteArray& head) = nullptr;
    bool (*notWhole)(filebound::Bytes& b, const QByteArray& head) = nullptr;
    // Whether its bytes cannot hold its picture (FileCannotHoldPicture).
    bool (*cannotHold)(filebound::Bytes& b, QByteArray* rows) = nullptr;
    // The bytes a pixel takes while the library decodes it: by its header (0:
    // not read), else the most a decoded pixel takes and what the library's
    // reader holds beside it (DecodingBytesPerPixel).
    int (*headerBytesPerPixel)(filebound::Bytes& b) = nullptr;
    int decodedBytes = 4;
    int besideBytes = 0;
    // The colours its colour table holds (-1: room for every index).
    qint64 (*tableColours)(filebound::Bytes& b) = nullptr;
    // Our reader of what the library reads wrong or not at all, or would hold
    // twice (in the decoder).
    OwnReading (*readOurs)(QIODevice& file) = nullptr;
    // Its decoding is slow for its size (the decoder's time limits).
    bool slow = false;
    // The flags the library decodes it with, in every route (PictureLoadFlags).
    int loadFlags = 0;
    // InProgramToo: the copy of a small file the library decodes in the
    // program, without the metadata its readers would read (null: our reader
    // alone, readSmall, decodes one in the program).
    QByteArray (*libraryCopy)(const QByteArray& bytes) = nullptr;
    // The library's decoding in the decoder process (LoadDibOfType,
    // pictureread/libraryread.h), mended where it goes wrong:
    // the size of the bitmap it makes, where its own header reading says
    // otherwise or nothing, or costs a decode (a progressive JPEG's: the
    // library reads every scan to tell its size);
    QSize (*bitmapSize)(QIODevice& file) = nullptr;
    // a pixel with no colour in the file, told before the decode;
    bool (*coloursPastTable)(QIODevice& file) = nullptr;
    // an error of the library met while decoding (not its warnings) means
    // pixels it made up: refused;
    bool libraryErrorsRefuse = false;
    // a decoding that drew remarks (its messages; none: asked before it) is
    // kept only where this finds no damage (every pixel was in the file);
    PictureDamage (*remarkedDamage)(QIODevice& file, const QStringList& remarks) = nullptr;
    // a file that does not end as a whole one ends (cut short) is asked that
    // first, and refused undecoded when not whole;
    bool (*endsShort)(QIODevice& file) = nullptr;
    // our reading of a file the library refused (null: refused);
    Dib (*readRefused)(QIODevice& file) = nullptr;
    // the library reads its rows in the wrong order: turned over;
    bool rowsTurned = false;
    // its float colours are of linear light, shown through the sRGB curve.
    bool linearLight = false;
    // What its coded data shows damaged, found by walking it before any
    // decode (PictureDataDamage): asked once cannotHold refused the file,
    // to name why.
    PictureDamage (*damage)(filebound::Bytes& b) = nullptr;
    // What a message of the library's decoding of it says damaged
    // (LibraryMessagesDamage).
    PictureDamage (*messageDamage)(const QString& text) = nullptr;
    // What its coded data shows damaged past what the weighing read of it (a
    // large PNG's stream to its check), asked of a picture decoded in the
    // decoder process (DecodedDataDamage): the library stops reading once it
    // has its pixels.
    PictureDamage (*decodedDamage)(filebound::Bytes& b) = nullptr;
};

// The row of a type (an empty row of fif for a type the table does not hold).
const PictureFormat& PictureFormatOf(FREE_IMAGE_FORMAT fif);

// The flags a picture of format fif is decoded with by the image library, in
// every route (its row's loadFlags): a JPEG with the accurate integer
// transform and smooth upsampling of its colour, as other readers decode it
// (the library's default is its fast transform, whose colours are some levels
// off theirs); a PNG's samples as they are stored, whatever its gamma chunk
// says, as ImageMagick and GDAL read them (the library's default corrects
// them for a display of gamma 2.2).
int PictureLoadFlags(int fif);

// The type by a file's first bytes, of the types a small file of which the
// program may decode itself (JPEG, PNG, GIF, BMP); FIF_UNKNOWN for any other.
FREE_IMAGE_FORMAT SmallFormat(const QByteArray& bytes);

// The portable arbitrary map, a format the image library does not number: a
// number of our own beside the library's (within the range its enumeration
// holds, above every format the library knows).
inline constexpr FREE_IMAGE_FORMAT kFifPam = FREE_IMAGE_FORMAT(63);

// A picture file's format: from its content as the image library tells it, a
// portable arbitrary map from its own "P7" line, and a wireless bitmap (which has
// no magic number) from name's extension "wbmp" when the file's bytes are
// exactly such a picture. An empty name stands for a name already checked (the
// decoder is handed only the file, once the program chose it by its name): the
// bytes alone then tell a wireless bitmap.
// The file at path is opened once, as a plain file only (OpenPlainFileNoWait).
FREE_IMAGE_FORMAT PictureFileType(const QString& path, const QString& name);
// The same for a file already open (read from its start): the type of the
// very file that is weighed and decoded.
FREE_IMAGE_FORMAT PictureOpenFileType(QIODevice& file, const QString& name);
// The same for a file's whole bytes, already read.
FREE_IMAGE_FORMAT PictureBytesType(const QByteArray& bytes, const QString& name);
// The width and height the file's header declares for the picture the image
// library would read from it (its first image); invalid when the format is not
// one read here, the header is not readable, or a side is 0 or past INT_MAX.
// Sides may exceed the program's limit (that is what it is read for).
QSize DeclaredPictureSize(FREE_IMAGE_FORMAT fif, QIODevice& file);

// Whether DeclaredPictureSize reads the size of this format from its header
// (a file of it whose size it cannot read has a damaged header).
bool SizeIsReadFromHeader(FREE_IMAGE_FORMAT fif);

// The most bytes a pixel of the picture in file, of format fif, takes while
// the image library decodes it: its bitmap (as the header's depth makes it
// where it is read here: PNG, JPEG, BMP, GIF; else the format's most) and
// what the format's reader holds beside it (the decoded components of a JPEG
// 2000 file, the coefficients of a JPEG of several scans, a PSD's channels as
// stored).
int DecodingBytesPerPixel(FREE_IMAGE_FORMAT fif, QIODevice& file);

// Whether the file cannot hold the picture its header declares: shorter than the
// declared pixels need at the format's best compression, a coded stream (runs,
// strips, chunks, hexadecimal values, a JPEG 2000 tile's packets, a GIF's
// codes, a PNG's compressed rows) that ends before the picture does or does
// not take its data (or holds a code no coder makes), rows that do not match
// the width, or a colour table or mask that is missing. False when the file may be whole, or the
// format is not one weighed here. With rows, a PNG's compressed rows that the
// weighing inflated whole (a picture of up to about 4 MB of rows) are kept
// there, for a reader of the same bytes not to inflate them again.
bool FileCannotHoldPicture(FREE_IMAGE_FORMAT fif, QIODevice& file, QByteArray* rows = nullptr);

// The least number of bytes a file of format fif whose first bytes are head
// must have to hold the pixels its header declares: exact for the formats that
// store their pixels uncompressed (BMP without compression, binary PBM/PGM/PPM,
// PFM, WBMP, SGI, uncompressed TGA and PCX; the last row of a BMP without its
// padding), a
// bound no valid file falls below for the run-length coded ones (TGA, PCX,
// SGI, Dr. Halo CUT); kNoFileHolds
// for a header no whole picture has (a PCX whose lines are shorter than its
// width, sizes of zero); 0 when the header gives no such bound.
qint64 LeastPictureFileBytes(FREE_IMAGE_FORMAT fif, const QByteArray& head);

// Whether the picture file open in file (read from wherever it is; a QBuffer
// over bytes serves too), of format fif, cannot be a whole picture: shorter than
// any picture its header could describe, a header no whole picture has (of a
// format whose size is read from its header, one whose size cannot be read:
// cut short, or a side of 0), run-
// length coded pixels (BMP, TGA, PCX) that end before the picture does (a
// BMP's end code before its last row among them; a TGA's packet that runs
// past its last pixel), an 8-bit PCX without its
// 256 colours after its lines, a GIF whose first image has fewer coded bytes
// than the densest LZW coding of its pixels takes, a size with a sign, or a
// TIFF whose strips or tiles lie beyond the file or are too few or too short
// for its declared pixels, or whose colour map or JPEG tables are short or
// beyond the file. False when the file may be whole; the image library's
// reading then decides.
bool PictureCannotBeWhole(FREE_IMAGE_FORMAT fif, QIODevice& file);

// The one weighing of a file's bytes before any reader reads them, the
// program's and the decoder's alike: whether the file cannot be the whole
// picture its header declares (PictureCannotBeWhole) or its bytes cannot hold
// it (FileCannotHoldPicture, rows as there). The image library's readers take
// what a cut file does not give (a colour map, a row) as whatever their
// memory held: every reading of a file by the library is preceded by this.
bool PictureFileDamaged(FREE_IMAGE_FORMAT fif, QIODevice& file, QByteArray* rows = nullptr);

// Whether a palette bitmap decoded from the PNG or BMP open in file (of
// format fif) has a pixel whose colour index lies past the colour table the
// file holds (the row's tableColours): a PNG's palette, the colours a BMP's
// header says it uses. (An icon's indices are weighed in its file,
// IcoCannotHold; a colour-mapped TGA's are checked by its reader,
// ReadTargaMapped.) Such
// a pixel has no colour in the file (ImageMagick: "invalid colormap index"):
// the picture is refused, never shown in grey levels or black. False for a
// bitmap of another kind.
bool ColourIndexPastTable(FREE_IMAGE_FORMAT fif, QIODevice& file, FIBITMAP* dib);

// What the coded data of the picture file open in file, of format fif, shows
// damaged, found by walking it (its row's damage: a run past its row, a row
// table pointing past the rows' data, a colour index past the colour table
// in rows stored as they are, coded data that ends early or fails its check).
// None when the walk finds nothing, or the format has none. Every such
// damage makes the file one that cannot hold its picture
// (FileCannotHoldPicture): this is asked of a file the weighing refused, in
// every route, to name why.
PictureDamage PictureDataDamage(FREE_IMAGE_FORMAT fif, QIODevice& file);

// What is wrong with a file the weighing refused (PictureFileDamaged), named
// in every route: its coded data's damage as its row's walk names it
// (PictureDataDamage), else a header whose size cannot be read or that no
// whole picture has (HeaderDamaged), a file shorter than its header asks for
// (FileEndsEarly), or
// coded data, runs, strips or tables that end before the picture its header
// declares (EndsEarly).
PictureDamage WeighingDamage(FREE_IMAGE_FORMAT fif, QIODevice& file);

// What the image library's messages on its decoding of a file of format fif
// say damaged (its row's messageDamage: a JPEG library's "Corrupt JPEG data",
// zlib's "incorrect data check", a fax line of the wrong length): the first
// damage named, None when none is. A decoding that drew one is refused, in
// every route.
PictureDamage LibraryMessagesDamage(FREE_IMAGE_FORMAT fif, const QStringList& texts);

// What the coded data of a file decoded in the decoder process shows damaged
// past what its weighing read (its row's decodedDamage); None when nothing is.
PictureDamage DecodedDataDamage(FREE_IMAGE_FORMAT fif, QIODevice& file);

// Reads the file (open, of format fif) when it is of a kind read here.
OwnReading ReadWithOwnReader(FREE_IMAGE_FORMAT fif, QIODevice& file);
