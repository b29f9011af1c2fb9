// Picture files cut inside their headers, at every byte, in every format the
// program weighs by its header: each is refused, or read as the whole
// picture, and never shows a pixel the file did not give. Each cut is read
// twice, every new bitmap and every block the memory allocator hands out, in
// this process and in the decoder's, filled first with one byte, then with
// another (NewBitmapFillHook; the C library's perturbation of its
// allocations): a picture whose bytes differ between the two came from
// memory its file never filled. Read in every way a file reaches a reader:
// as the program opens it (a small JPEG, PNG, GIF or BMP in the program),
// through the decoder process, by the decoder's own reading in this process
// handed the file unweighed (it weighs it itself), and, of a BMP, by the
// toolkit's reader the decoder hands a BMP the image library refuses. The
// suite cuts every byte of a header's first 64 and its last 4, and every
// fourth between (each format at another remainder); OVX_DAMAGE_ROUNDS set
// (a longer run by hand) cuts at every byte.
#include "pictureformats/dib.h"
#include "pictureformats/format_bmp.h"
#include "pictureformats/formats.h"
#include "pictureread/libraryread.h"
#include "pictureread/picturedecoder.h"
#include "pictureread/readpicture.h"
#include "testing/testsupport.h"
#include "wholepictures.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <malloc.h>
#include <map>
#include <vector>

namespace headercuts_tests {
namespace {

// A picture as its pixels (0x00RRGGBB, rows top first); empty when refused.
using Pixels = std::vector<int32_t>;

Pixels PixelsOf(Dib dib)
{
    PixelArray px;
    const bool ok = dib && DibToPixels(dib, px, false);
    FreeDib(dib);
    return ok ? Pixels(px.data.begin(), px.data.end()) : Pixels();
}

// The ways a file is read: as the program opens it, through the decoder
// process, the decoder's own reading here, and the toolkit's reader of BMPs.
enum Route { AsOpened, Decoder, DecoderReadingHere, ToolkitReading, kRoutes };
const char* const kRouteNames[] = {"as the program opens it", "through the decoder",
                                   "by the decoder's reading here, unweighed", "by the toolkit's reader"};

Pixels Read(const QString& path, Route route)
{
    // Handed the file alone, with its type: no weighing before it.
    if (route == DecoderReadingHere)
        return PixelsOf(LoadDibOfType(path, PictureFileType(path, path)));
    if (route == ToolkitReading) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? PixelsOf(ReadBmpWithToolkit(file)) : Pixels();
    }
    PictureReadOptions options;
    options.decoderOnly = route == Decoder;
    const DecodedPicture read = ReadPictureHere(path, options);
    return PixelsOf(read.outcome == DecodeOutcome::Picture ? read.dib : (FreeDib(read.dib), nullptr));
}

// New memory filled with fill, in this process and in every decoder started
// from now on (the ones waiting are ended).
void FillNewMemoryWith(int fill)
{
    NewBitmapFillHook = [fill] { return fill; };
    mallopt(M_PERTURB, fill);
    qputenv("GLIBC_TUNABLES", QByteArray("glibc.malloc.perturb=") + QByteArray::number(fill));
    EndIdlePictureDecoders();
}

void FillNewMemoryAsTheProgramDoes()
{
    NewBitmapFillHook = nullptr;
    mallopt(M_PERTURB, 0);
    qunsetenv("GLIBC_TUNABLES");
    EndIdlePictureDecoders();
}

// Where a file's header ends (the pixels begin), by format.
qint64 Find(const QByteArray& b, const QByteArray& what, qint64 plus) { return b.indexOf(what) < 0 ? b.size() : b.indexOf(what) + plus; }

qint64 PnmHeader(const QByteArray& b)
{
    // The magic number and three numbers, then one white space character.
    int numbers = 0;
    for (qint64 at = 2; at < b.size(); ++at) {
        const bool digit = b[at] >= '0' && b[at] <= '9';
        if (digit && (at + 1 == b.size() || !(b[at + 1] >= '0' && b[at + 1] <= '9')) && ++numbers == 3)
            return at + 2;
    }
    return b.size();
}

qint64 JpegHeader(const QByteArray& b)
{
    const qint64 scan = b.indexOf(QByteArray("\xFF\xDA", 2));
    return scan < 0 ? b.size() : scan + 2 + qFromBigEndian<quint16>(b.constData() + scan + 2);
}

qint64 PsdHeader(const QByteArray& b)
{
    qint64 at = 26;
    for (int section = 0; section < 3 && at + 4 <= b.size(); ++section)
        at += 4 + qFromBigEndian<quint32>(b.constData() + at);
    return at + 2;
}

// A little-endian TIFF's: where its first strip begins, or where its
// directory ends when that comes after the pixels.
qint64 TiffHeader(const QByteArray& b)
{
    const quint32 directory = qFromLittleEndian<quint32>(b.constData() + 4);
    const int entries = qFromLittleEndian<quint16>(b.constData() + directory);
    for (int i = 0; i < entries; ++i) {
        const char* e = b.constData() + directory + 2 + 12 * i;
        if (qFromLittleEndian<quint16>(e) != 273)
            continue;
        const quint32 value = qFromLittleEndian<quint32>(e + 8);
        const quint32 first = qFromLittleEndian<quint32>(e + 4) == 1 ? value : qFromLittleEndian<quint32>(b.constData() + value);
        return first > directory ? first : b.size();
    }
    return b.size();
}

struct Format {
    const char* name;
    QStringList options;   // ImageMagick's, before the output
    const char* target;    // ImageMagick's name of the format
    // Where its header ends (the pixels begin); for a TIFF, whose directory
    // comes after its pixels, where that directory begins too.
    std::function<qint64(const QByteArray&)> header;
    int infoBytes = 0;     // a BMP's info header length, checked
    // ImageMagick's file made into another form (null: as written).
    std::function<QByteArray(QByteArray)> remade = nullptr;
    std::function<qint64(const QByteArray&)> directory = nullptr;
    bool inProgram = false;   // of a type a small file of which the program decodes itself
    bool bmp = false;         // a BMP, which the toolkit's reader reads too
};

// A BMP of a version 5 info header (124 bytes) as one of version 4 (108
// bytes: the same but for the last 16), which ImageMagick does not write.
QByteArray BmpVersion4(QByteArray b)
{
    b.remove(14 + 108, 16);
    qToLittleEndian<quint32>(108, b.data() + 14);
    qToLittleEndian<quint32>(quint32(b.size()), b.data() + 2);
    qToLittleEndian<quint32>(qFromLittleEndian<quint32>(b.constData() + 10) - 16, b.data() + 10);
    return b;
}

// A colour-mapped TGA of 8-bit indices as they are, its map's first entry
// moved past its length (to 17) and every index with it: a TGA the image
// library does not tell.
QByteArray MapPastLength(QByteArray b)
{
    const int mapEnd = 18 + quint8(b[0]) + qFromLittleEndian<quint16>(b.constData() + 5) * ((quint8(b[7]) + 7) / 8);
    if (b[2] != 1 || b[16] != 8 || qFromLittleEndian<quint16>(b.constData() + 3) != 0)
        return {};
    qToLittleEndian<quint16>(17, b.data() + 3);
    for (qsizetype i = mapEnd; i < b.size(); ++i)
        b[i] = char(quint8(b[i]) + 17);
    return b;
}

// Whether header (of header bytes, the k-th format of the table) is cut at
// byte n: every byte in a longer run asked by hand, else a sample.
bool CutAt(qint64 n, qint64 header, int k)
{
    static const bool everyByte = qEnvironmentVariableIntValue("OVX_DAMAGE_ROUNDS") > 0;
    return everyByte || n < 64 || n >= header - 4 || (n + k) % 4 == 0;
}

// The suite's parts, each a test of its own that ends well within a minute
// beside other work (a BMP, cut at every byte of its pixels too, is a part of
// its own): the formats of the table by name. Every format is in a part.
const QStringList kParts[] = {
    {"sun raster", "sun raster palette", "tga", "tga palette", "tga map past its length", "pcx", "sgi", "ppm", "pgm"},
    {"bmp v3"},
    {"bmp v3 palette"},
    {"bmp v3 run-length"},
    {"bmp v4"},
    {"bmp v4 palette"},
    {"bmp v5"},
    {"bmp v5 palette"},
    {"psd", "pict", "xpm of 16-bit colours", "tiff", "tiff lab"},
    {"gif", "png"},
    {"jpeg"},
};

bool InFamilies(const char* name, const QStringList& families)
{
    return families.contains(QString::fromLatin1(name));
}

// Cuts the headers of the formats of part k.
void CutHeadersOf(int k)
{
    const QStringList& families = kParts[k];
    if (!testsupport::haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    const auto at = [](qint64 n) { return [n](const QByteArray&) { return n; }; };
    const auto offsetAt10 = [](const QByteArray& b) { return qint64(qFromLittleEndian<quint32>(b.constData() + 10)); };
    const QStringList palette{"+dither", "-colors", "12", "-type", "Palette"};
    const auto TiffDirectory = [](const QByteArray& b) { return qint64(qFromLittleEndian<quint32>(b.constData() + 4)); };
    const auto TgaMapEnd = [](const QByteArray& b) {
        return qint64(18 + quint8(b[0]) + qFromLittleEndian<quint16>(b.constData() + 5) * ((quint8(b[7]) + 7) / 8));
    };
    std::vector<Format> formats = {
        {"sun raster", {}, "sun", at(32)},
        {"sun raster palette", palette, "sun", [](const QByteArray& b) { return 32 + qFromBigEndian<quint32>(b.constData() + 28); }},
        {"bmp v3", {}, "bmp3", offsetAt10, 40},
        {"bmp v3 palette", palette, "bmp3", offsetAt10, 40},
        {"bmp v3 run-length", palette + QStringList{"-compress", "RLE"}, "bmp3", offsetAt10, 40},
        {"bmp v4", {}, "bmp", offsetAt10, 108, BmpVersion4},
        {"bmp v4 palette", palette, "bmp", offsetAt10, 108, BmpVersion4},
        {"bmp v5", {}, "bmp", offsetAt10, 124},
        {"bmp v5 palette", palette, "bmp", offsetAt10, 124},
        {"tga", {}, "tga", at(18)},
        {"tga palette", palette, "tga", TgaMapEnd},
        {"tga map past its length", palette, "tga", TgaMapEnd, 0, MapPastLength},
        {"pcx", {}, "pcx", at(128)},
        {"psd", {}, "psd", PsdHeader},
        {"pict", {}, "pict", [](const QByteArray& b) { return Find(b.mid(512), QByteArray("\x00\x9A", 2), 512 + 2 + 68); }},
        {"sgi", {}, "sgi", at(512)},
        {"ppm", {}, "ppm", PnmHeader},
        {"pgm", {"-colorspace", "Gray"}, "pgm", PnmHeader},
        {"tiff", {"-compress", "None", "-define", "tiff:endian=lsb"}, "tiff", TiffHeader, 0, nullptr, TiffDirectory},
        // Samples our reading of TIFF reads (CIE L*a*b*).
        {"tiff lab", {"-colorspace", "Lab", "-depth", "8", "-compress", "None", "-define", "tiff:endian=lsb"}, "tiff",
         TiffHeader, 0, nullptr, TiffDirectory},
        {"gif", {}, "gif", [](const QByteArray& b) { return Find(b, ",", 11); }},
        {"png", {}, "png", [](const QByteArray& b) { return Find(b, "IDAT", 4); }},
        {"jpeg", {"-quality", "90"}, "jpeg", JpegHeader},
        // Colours of 4 hex digits a channel, which our reading patches for the library.
        {"xpm of 16-bit colours", {"+dither", "-colors", "4", "-depth", "16"}, "xpm",
         [](const QByteArray& b) { return Find(b, "/* pixels */", 0); }},
    };
    // The table's index of each format stays its own (the sample's remainder).
    std::vector<const Format*> chosen;
    for (const Format& f : formats) {
        if (InFamilies(f.name, families))
            chosen.push_back(&f);
        EXPECT_EQ(std::count_if(std::begin(kParts), std::end(kParts),
                                [&f](const QStringList& part) { return InFamilies(f.name, part); }),
                  1)
            << f.name << " is not in one part of the suite";
    }
    ASSERT_EQ(chosen.size(), size_t(families.size())) << "a name of the part is no format's: "
                                                       << families.join(", ").toStdString();
    const QImage pattern = wholepicture::Pattern(7, 5);
    const QString dir = testsupport::scratchDir();

    // Every cut of every format, once with each fill; a format's whole file's
    // picture as the program opens it, to tell a whole picture by.
    struct Cut {
        const Format* format;
        qint64 bytes;
        QString path;
        Pixels read[2][kRoutes];
        bool inPixels = false;   // cut past the header: read by the toolkit's reader alone
    };
    std::vector<Cut> cuts;
    std::map<const Format*, Pixels> whole;
    for (Format& f : formats) {
        if (std::find(chosen.begin(), chosen.end(), &f) == chosen.end())
            continue;
        QByteArray file = wholepicture::Converted(pattern, f.options, QString::fromLatin1(f.target));
        ASSERT_FALSE(file.isEmpty()) << "ImageMagick wrote no " << f.name;
        if (f.remade)
            file = f.remade(file);
        ASSERT_FALSE(file.isEmpty()) << "no " << f.name << " made of ImageMagick's";
        if (f.infoBytes)
            ASSERT_EQ(qFromLittleEndian<quint32>(file.constData() + 14), quint32(f.infoBytes)) << f.name;
        const QString wholePath = dir + "/whole-" + QString::fromLatin1(f.name).replace(' ', '-');
        testsupport::writeBytes(wholePath, file);
        whole[&f] = Read(wholePath, AsOpened);
        ASSERT_FALSE(whole[&f].empty()) << "the whole " << f.name << " is refused";
        const qint64 header = std::min<qint64>(f.header(file), file.size() - 1);
        ASSERT_GT(header, 0) << f.name;
        f.inProgram = SmallFormat(file) != FIF_UNKNOWN;
        f.bmp = SmallFormat(file) == FIF_BMP;
        // (A reader that refused every file would show nothing either.)
        if (f.bmp)
            EXPECT_EQ(Read(wholePath, ToolkitReading), whole[&f]) << "the toolkit's reading of the whole " << f.name;
        const qint64 directory = f.directory ? f.directory(file) : 0;
        for (qint64 n = 0; n < header; n = n == 8 && directory > 8 ? directory : n + 1) {
            if (!CutAt(n, header, int(&f - formats.data())))
                continue;
            const QString path = QStringLiteral("%1/cut-%2-%3").arg(dir, QString::fromLatin1(f.name).replace(' ', '-')).arg(n);
            testsupport::writeBytes(path, file.left(n));
            cuts.push_back({&f, n, path, {}});
        }
        // The toolkit's reader (which leaves what it could not read of a row
        // as its memory held it) is cheap to ask: a BMP is cut for it at
        // every byte of its pixels too.
        for (qint64 n = header; f.bmp && n < file.size(); ++n) {
            const QString path = QStringLiteral("%1/cut-%2-%3").arg(dir, QString::fromLatin1(f.name).replace(' ', '-')).arg(n);
            testsupport::writeBytes(path, file.left(n));
            cuts.push_back({&f, n, path, {}, true});
        }
    }
    for (const int pass : {0, 1}) {
        FillNewMemoryWith(pass == 0 ? 0x5A : 0xA5);
        for (Cut& c : cuts) {
            if (c.inPixels) {
                c.read[pass][ToolkitReading] = Read(c.path, ToolkitReading);
                continue;
            }
            // A type the program never decodes itself is opened through the
            // decoder: read once for both.
            for (const Route route : {Decoder, DecoderReadingHere})
                c.read[pass][route] = Read(c.path, route);
            if (c.format->bmp)
                c.read[pass][ToolkitReading] = Read(c.path, ToolkitReading);
            c.read[pass][AsOpened] = c.format->inProgram ? Read(c.path, AsOpened) : c.read[pass][Decoder];
        }
    }
    FillNewMemoryAsTheProgramDoes();

    // One line a format and route: the cuts that opened with another fill's
    // pixels, and those that opened as no whole picture.
    std::map<std::pair<std::string, int>, std::pair<QStringList, QStringList>> faults;
    for (const Cut& c : cuts)
        for (int route = 0; route < kRoutes; ++route) {
            const Pixels& first = c.read[0][route];
            const Pixels& second = c.read[1][route];
            if (first.empty() && second.empty())
                continue;
            auto& fault = faults[{c.format->name, route}];
            if (first != second)
                fault.first << QString::number(c.bytes);
            else if (first != whole[c.format])
                fault.second << QString::number(c.bytes);
        }
    for (const auto& [key, fault] : faults) {
        EXPECT_TRUE(fault.first.isEmpty()) << key.first << " " << kRouteNames[key.second]
                                           << ": pixels of memory the file never filled, cut at "
                                           << fault.first.join(' ').toStdString();
        EXPECT_TRUE(fault.second.isEmpty()) << key.first << " " << kRouteNames[key.second]
                                            << ": opened as no whole picture, cut at "
                                            << fault.second.join(' ').toStdString();
    }
}

}  // namespace

// Sun raster: a file cut between bytes 22 and 31 opened at its declared size
// with the decoder's own memory for pixels; BMP, TGA (a colour-mapped one the
// library does not tell among them), PCX, PSD, PICT, SGI, XPM,
// PNM, TIFF (of samples our reading reads too), GIF, PNG and JPEG cut
// anywhere in their headers alike. Every format of the table is in one part.
TEST(HeaderCuts, SunRasterTgaPcxSgiAndPnm) { CutHeadersOf(0); }
TEST(HeaderCuts, Bmp3) { CutHeadersOf(1); }
TEST(HeaderCuts, Bmp3Palette) { CutHeadersOf(2); }
TEST(HeaderCuts, Bmp3RunLength) { CutHeadersOf(3); }
TEST(HeaderCuts, Bmp4) { CutHeadersOf(4); }
TEST(HeaderCuts, Bmp4Palette) { CutHeadersOf(5); }
TEST(HeaderCuts, Bmp5) { CutHeadersOf(6); }
TEST(HeaderCuts, Bmp5Palette) { CutHeadersOf(7); }
TEST(HeaderCuts, PsdPictXpmAndTiff) { CutHeadersOf(8); }
TEST(HeaderCuts, GifAndPng) { CutHeadersOf(9); }
TEST(HeaderCuts, Jpeg) { CutHeadersOf(10); }

}  // namespace headercuts_tests
