// Our own reader of small GIF pictures, against the image library's plain
// reading of the same files: every file the reader takes gives the library's
// bitmap field for field and byte for byte, and every file it is not sure of
// goes to the decoder process as before.
#include "pictureformats/dib.h"
#include "pictureread/libraryread.h"
#include "pictureformats/formats.h"
#include "pictureread/readpicture.h"
#include "pictureread/picturedecoder.h"
#include "pictureformats/format_gif.h"
#include "pictureformats/tiledecode.h"
#include "testing/testsupport.h"

#include <FreeImage.h>

#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <ctime>
#include <map>
#include <vector>

using namespace testsupport;

// Its own namespace: the folder's tests are compiled together.
namespace smallgif_tests {
namespace {

// Pictures ImageMagick wrote, each beside its reading of it (make-gif.sh there).
const QString kData = QStringLiteral(OVX_TEST_DATA_DIR "/gif/");

// ---- GIF files written here, code by code ----

// How a picture's colours are coded: the code size, and the ways encoders
// differ (a clear code first or not, a clear when the table is full or a full
// table kept, a clear every so many codes, the end code or none).
struct Coding {
    int codeSize = 8;
    bool clearFirst = true;
    bool keepFullTable = false;
    int clearEvery = 0;
    bool endCode = true;
};

class BitWriter {
public:
    void Put(int code, int width)
    {
        bits_ |= quint64(code) << count_;
        count_ += width;
        while (count_ >= 8) {
            bytes_.append(char(bits_ & 255));
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    QByteArray Done()
    {
        if (count_ > 0)
            bytes_.append(char(bits_ & 255));
        count_ = 0;
        bits_ = 0;
        return bytes_;
    }

private:
    QByteArray bytes_;
    quint64 bits_ = 0;
    int count_ = 0;
};

// The colours coded as a GIF encoder codes them.
QByteArray Coded(const std::vector<uint8_t>& colours, const Coding& c)
{
    const int clear = 1 << c.codeSize, end = clear + 1;
    BitWriter out;
    std::map<std::pair<int, int>, int> table;
    int next = end + 1, width = c.codeSize + 1, sinceClear = 0;
    auto reset = [&] {
        table.clear();
        next = end + 1;
        width = c.codeSize + 1;
        sinceClear = 0;
    };
    if (c.clearFirst)
        out.Put(clear, width);
    int string = -1;
    for (const uint8_t colour : colours) {
        if (string < 0) {
            string = colour;
            continue;
        }
        const auto found = table.find({string, colour});
        if (found != table.end()) {
            string = found->second;
            continue;
        }
        out.Put(string, width);
        ++sinceClear;
        if (next < 4096) {
            table[{string, colour}] = next++;
            if (next == (1 << width) + 1 && width < 12)
                ++width;
        } else if (!c.keepFullTable) {
            out.Put(clear, width);
            reset();
        }
        if (c.clearEvery > 0 && sinceClear >= c.clearEvery) {
            out.Put(clear, width);
            reset();
        }
        string = colour;
    }
    if (string >= 0)
        out.Put(string, width);
    if (c.endCode)
        out.Put(end, width);
    return out.Done();
}

QByteArray SubBlocks(const QByteArray& data, int chunk = 255)
{
    QByteArray out;
    for (qsizetype at = 0; at < data.size(); at += chunk) {
        const QByteArray part = data.mid(at, chunk);
        out.append(char(part.size()));
        out.append(part);
    }
    out.append('\0');
    return out;
}

QByteArray Le16(int v) { return QByteArray(1, char(v & 255)) + QByteArray(1, char(v >> 8)); }

QByteArray ColourTable(int entries, quint32 seed)
{
    QByteArray table;
    for (int i = 0; i < 3 * entries; ++i) {
        seed = seed * 1664525u + 1013904223u;
        table.append(char(seed >> 24));
    }
    return table;
}

int TableBits(const QByteArray& table) { return int(std::log2(table.size() / 3)) - 1; }

QByteArray Screen(int width, int height, const QByteArray& global, int background, const char* version = "GIF89a")
{
    QByteArray out(version);
    out += Le16(width) + Le16(height);
    out.append(char(global.isEmpty() ? 0 : 0xF0 | TableBits(global)));
    out.append(char(background));
    out.append('\0');
    return out + global;
}

QByteArray Control(int transparent, int blockSize = 4)
{
    QByteArray out("\x21\xF9", 2);
    out.append(char(blockSize));
    out.append(char(transparent >= 0 ? 1 : 0));
    out += Le16(0);
    out.append(char(std::max(transparent, 0)));
    out.append(QByteArray(std::max(blockSize - 4, 0), '\0'));
    out.append('\0');
    return out;
}

// The rows in the order an interlaced picture sends them.
std::vector<uint8_t> InterlacedOrder(const std::vector<uint8_t>& colours, int width, int height)
{
    std::vector<uint8_t> out;
    static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass])
            out.insert(out.end(), colours.begin() + y * width, colours.begin() + (y + 1) * width);
    return out;
}

struct Picture {
    int width = 0, height = 0, left = 0, top = 0;
    std::vector<uint8_t> colours;
    QByteArray local;   // its own colour table
    bool interlaced = false;
    Coding coding;
    QByteArray codedTail;   // after the coded colours, in the same sub-blocks
};

QByteArray ImageBlock(const Picture& p)
{
    QByteArray out("\x2C", 1);
    out += Le16(p.left) + Le16(p.top) + Le16(p.width) + Le16(p.height);
    out.append(char((p.local.isEmpty() ? 0 : 0x80 | TableBits(p.local)) | (p.interlaced ? 0x40 : 0)));
    out += p.local;
    out.append(char(p.coding.codeSize));
    const auto order = p.interlaced ? InterlacedOrder(p.colours, p.width, p.height) : p.colours;
    return out + SubBlocks(Coded(order, p.coding) + p.codedTail);
}

std::vector<uint8_t> Colours(int count, int colours, quint32 seed)
{
    std::vector<uint8_t> out(static_cast<size_t>(count));
    for (auto& c : out) {
        seed = seed * 1664525u + 1013904223u;
        c = uint8_t((seed >> 16) % colours);
    }
    return out;
}

Picture Plain(int width, int height, int colours, quint32 seed = 7)
{
    Picture p;
    p.width = width;
    p.height = height;
    p.colours = Colours(width * height, colours, seed);
    return p;
}

// A file of one picture on a screen of its size with a global table.
QByteArray OnePicture(const Picture& p, int tableEntries, const QByteArray& before = {})
{
    return Screen(p.width, p.height, ColourTable(tableEntries, 3), 1) + before + ImageBlock(p) + ";";
}

// One colour 4186 times (46 x 91), coded in one sub-block without an end
// code: strings of 1, 2, ... 91 colours, the last of which comes with the
// sub-block's last byte when 4095 colours were given in the sub-block. The
// library decodes a sub-block's codes 4096 colours at a time, and that last
// code waits for the next sub-block; then, with one sub-block more (a byte of
// nothing), or none.
QByteArray LastCodeWaits(bool oneBlockMore)
{
    Picture run;
    run.width = 46;
    run.height = 91;
    run.colours.assign(46 * 91, 1);
    run.coding.codeSize = 2;
    run.coding.endCode = false;
    const QByteArray coded = Coded(run.colours, run.coding);
    EXPECT_LT(coded.size(), 256);
    QByteArray out = Screen(46, 91, ColourTable(4, 3), 1) + "\x2C" + Le16(0) + Le16(0) + Le16(46) + Le16(91);
    out.append('\0');
    out.append('\2');
    out.append(char(coded.size()));
    out += coded;
    if (oneBlockMore)
        out.append("\x01\x00", 2);
    out.append('\0');
    return out + ";";
}

// ---- comparing with the library ----

// Every field of the library's bitmap the program reads, and its rows.
void ExpectSameBitmap(Dib ours, Dib library)
{
    ASSERT_TRUE(ours);
    ASSERT_TRUE(library);
    EXPECT_EQ(FreeImage_GetImageType(ours), FreeImage_GetImageType(library));
    EXPECT_EQ(FreeImage_GetWidth(ours), FreeImage_GetWidth(library));
    EXPECT_EQ(FreeImage_GetHeight(ours), FreeImage_GetHeight(library));
    EXPECT_EQ(FreeImage_GetBPP(ours), FreeImage_GetBPP(library));
    EXPECT_EQ(FreeImage_GetColorType(ours), FreeImage_GetColorType(library));
    EXPECT_EQ(FreeImage_GetDotsPerMeterX(ours), FreeImage_GetDotsPerMeterX(library));
    EXPECT_EQ(FreeImage_GetDotsPerMeterY(ours), FreeImage_GetDotsPerMeterY(library));
    const unsigned pitch = FreeImage_GetPitch(ours);
    ASSERT_EQ(pitch, FreeImage_GetPitch(library));
    const unsigned colours = FreeImage_GetColorsUsed(ours);
    ASSERT_EQ(colours, FreeImage_GetColorsUsed(library));
    EXPECT_EQ(std::memcmp(FreeImage_GetPalette(ours), FreeImage_GetPalette(library), colours * sizeof(RGBQUAD)), 0)
        << "colour table";
    EXPECT_EQ(FreeImage_IsTransparent(ours), FreeImage_IsTransparent(library));
    const unsigned alphas = FreeImage_GetTransparencyCount(ours);
    ASSERT_EQ(alphas, FreeImage_GetTransparencyCount(library));
    if (alphas > 0)
        EXPECT_EQ(std::memcmp(FreeImage_GetTransparencyTable(ours), FreeImage_GetTransparencyTable(library), alphas), 0);
    EXPECT_EQ(FreeImage_GetTransparentIndex(ours), FreeImage_GetTransparentIndex(library));
    ASSERT_EQ(FreeImage_HasBackgroundColor(ours), FreeImage_HasBackgroundColor(library));
    if (FreeImage_HasBackgroundColor(library)) {
        RGBQUAD a{}, b{};
        ASSERT_TRUE(FreeImage_GetBackgroundColor(ours, &a));
        ASSERT_TRUE(FreeImage_GetBackgroundColor(library, &b));
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "background";
    }
    int differingRows = 0;
    for (unsigned y = 0; y < FreeImage_GetHeight(library); ++y)
        differingRows += std::memcmp(FreeImage_GetScanLine(ours, int(y)), FreeImage_GetScanLine(library, int(y)), pitch) != 0;
    EXPECT_EQ(differingRows, 0);
}

Dib LibraryReading(const QString& path)
{
    return FreeImage_Load(FIF_GIF, QFile::encodeName(path).constData(), 0);
}

struct NoDecoderProcess {
    NoDecoderProcess() { PictureDecoderProgramHook = [] { return QString(); }; }
    ~NoDecoderProcess() { PictureDecoderProgramHook = nullptr; }
};

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The least thread processor time of a few reads of the bytes (the least is
// the read's own work; the rest is the machine's).
double LeastReadSeconds(const QByteArray& bytes, bool* taken)
{
    double least = 1e9;
    for (int i = 0; i < 5; ++i) {
        const double start = ThreadSeconds();
        Dib dib = ReadSmallGif(bytes);
        least = std::min(least, ThreadSeconds() - start);
        *taken = dib != nullptr;
        FreeDib(dib);
    }
    return least;
}

}  // namespace

// Files ImageMagick writes (2, 16 and 256 colours, a 512 x 512 picture of noise
// whose codes grow to 12 bits with clear codes between, interlaced, transparent,
// several frames, a frame smaller than its screen at an offset) and files coded
// here the ways encoders differ: each is taken by our reader and gives the
// library's bitmap exactly, and through the tile path without the decoder
// process the library's pixels.
TEST(SmallGif, ReadsEveryFileItTakesAsTheLibraryDoes)
{
    const QString dir = scratchDir();
    struct Case {
        QString name;
        QByteArray bytes;
    };
    std::vector<Case> cases;

    if (haveTool("convert")) {
        const struct {
            const char* name;
            QStringList args;
        } made[] = {
            {"im-2", {"-size", "64x48", "pattern:checkerboard", "-colors", "2"}},
            {"im-16", {"-seed", "5", "-size", "100x60", "plasma:red-blue", "-colors", "16"}},
            {"im-256-noise-512", {"-seed", "5", "-size", "512x512", "xc:", "+noise", "Random", "-posterize", "6"}},
            {"im-interlaced", {"-seed", "5", "-size", "97x61", "plasma:", "-colors", "64", "-interlace", "GIF"}},
            {"im-transparent", {"-size", "64x64", "xc:red", "-fill", "blue", "-draw", "rectangle 10,10,40,40",
                                "-transparent", "red"}},
            {"im-frames", {"-delay", "10", "-size", "32x24", "xc:red", "xc:blue", "xc:green"}},
            {"im-offset", {"-seed", "5", "-size", "30x20", "plasma:", "-colors", "16", "-repage", "100x80+10+20"}},
            {"im-tile-256", {"-seed", "9", "-size", "256x256", "plasma:green-yellow", "-colors", "200"}},
        };
        for (const auto& m : made) {
            const QString path = dir + "/" + m.name + ".gif";
            int code = -1;
            runProgram("convert", m.args + QStringList{"gif:" + path}, &code);
            ASSERT_EQ(code, 0) << m.name;
            cases.push_back({m.name, readBytes(path)});
        }
    } else {
        ADD_FAILURE() << "ImageMagick is not installed";
    }

    Picture p = Plain(37, 23, 4);
    p.coding.codeSize = 2;
    cases.push_back({"4-colours", OnePicture(p, 4)});
    cases.push_back({"87a", Screen(37, 23, ColourTable(4, 3), 1, "GIF87a") + ImageBlock(p) + ";"});
    {
        Picture q = p;
        q.coding.codeSize = 8;   // a larger code size than the table needs
        cases.push_back({"code-size-8", OnePicture(q, 4)});
        q = p;
        q.coding.clearFirst = false;
        q.coding.endCode = false;
        cases.push_back({"no-clear-no-end", OnePicture(q, 4)});
        q = p;
        q.codedTail = QByteArray(300, '\xFF');   // codes past the picture's pixels, never read
        cases.push_back({"codes-after-pixels", OnePicture(q, 4)});
        q = p;
        q.local = ColourTable(8, 11);
        cases.push_back({"local-table", Screen(37, 23, ColourTable(256, 3), 1) + ImageBlock(q) + ";"});
        cases.push_back({"local-table-no-global", Screen(37, 23, {}, 1) + ImageBlock(q) + ";"});
    }
    // Transparency by the control extension that comes last before the first
    // picture, up to the bitmap's entries (the count itself a table with none
    // transparent), and not from a later picture's.
    cases.push_back({"transparent-2", OnePicture(p, 4, Control(2))});
    cases.push_back({"transparent-past-table", OnePicture(p, 4, Control(9))});
    cases.push_back({"transparent-at-count", OnePicture(p, 4, Control(16))});
    cases.push_back({"transparent-past-count", OnePicture(p, 4, Control(17))});
    cases.push_back({"two-controls", OnePicture(p, 4, Control(1) + Control(3))});
    cases.push_back({"comment-and-application",
                     OnePicture(p, 4, QByteArray("\x21\xFE\x03" "abc\x00\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 26) +
                                          Control(0))});
    cases.push_back({"control-of-second-picture",
                     Screen(37, 23, ColourTable(4, 3), 1) + ImageBlock(p) + Control(1) + ImageBlock(p) + ";"});
    {
        Picture two = Plain(64, 9, 2);
        two.coding.codeSize = 2;
        cases.push_back({"1-bit-transparent-at-count", OnePicture(two, 2, Control(2))});
        cases.push_back({"1-bit-odd-width", OnePicture(Plain(13, 5, 2), 2)});
        Picture sixteen = Plain(15, 7, 16);
        sixteen.coding.codeSize = 4;
        cases.push_back({"16-colours-odd-width", OnePicture(sixteen, 16)});
        cases.push_back({"32-entries-8-bits", OnePicture(Plain(30, 30, 32), 32, Control(40))});
    }
    // Background from the screen's table only, and only an entry it has.
    cases.push_back({"background-past-table", Screen(37, 23, ColourTable(4, 3), 9) + ImageBlock(p) + ";"});
    // Interlaced pictures of one row and of five and more.
    for (const int height : {1, 5, 8, 9, 17}) {
        Picture q = Plain(11, height, 64, quint32(height));
        q.interlaced = true;
        cases.push_back({QStringLiteral("interlaced-%1-rows").arg(height), OnePicture(q, 64)});
    }
    // A picture smaller than its screen, at an offset.
    {
        Picture q = Plain(20, 10, 16);
        q.left = 30;
        q.top = 5;
        cases.push_back({"offset", Screen(50, 15, ColourTable(16, 5), 0) + ImageBlock(q) + ";"});
    }
    // A tile of noise: codes of 12 bits, the table full and cleared, full and
    // kept (a later clear or none), cleared every few codes, sub-blocks of
    // one byte.
    {
        Picture q = Plain(256, 256, 256, 21);
        cases.push_back({"noise-256", OnePicture(q, 256)});
        q.coding.keepFullTable = true;
        cases.push_back({"noise-full-table-kept", OnePicture(q, 256)});
        q.coding.keepFullTable = false;
        q.coding.clearEvery = 100;
        cases.push_back({"noise-clear-every-100", OnePicture(q, 256)});
        Picture cleared = Plain(50, 40, 16, 4);
        cleared.coding.clearEvery = 1;   // every code a colour after a clear
        cases.push_back({"clear-after-every-code", OnePicture(cleared, 16)});
        Picture flat = Plain(256, 256, 3, 5);
        for (size_t i = 0; i < flat.colours.size(); ++i)
            flat.colours[i] = uint8_t(i / 5000 % 3);   // long runs: long strings
        flat.coding.keepFullTable = true;
        cases.push_back({"long-runs", OnePicture(flat, 4)});
        QByteArray oneByteBlocks = Screen(64, 64, ColourTable(256, 3), 1);
        Picture small = Plain(64, 64, 256, 2);
        oneByteBlocks += QByteArray("\x2C\0\0\0\0\x40\0\x40\0\0\x08", 11) + SubBlocks(Coded(small.colours, small.coding), 1) + ";";
        cases.push_back({"one-byte-sub-blocks", oneByteBlocks});
        cases.push_back({"last-code-waits-for-next-sub-block", LastCodeWaits(true)});
    }

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = dir + "/" + c.name + ".gif";
        ASSERT_TRUE(writeBytes(path, c.bytes));
        Dib ours = ReadSmallGif(c.bytes);
        Dib library = LibraryReading(path);
        ASSERT_TRUE(library) << "the library reads it";
        ASSERT_TRUE(ours) << "our reader takes it";
        ExpectSameBitmap(ours, library);
        EXPECT_TRUE(SmallPictureDecodesInProcess(c.bytes));
        PixelArray here, theirs;
        {
            NoDecoderProcess none;
            EXPECT_TRUE(ReadPictureToPixels(path, here));
        }
        ASSERT_TRUE(DibToPixels(library, theirs, false));
        EXPECT_TRUE(here.width == theirs.width && here.height == theirs.height && here.data == theirs.data);
        FreeDib(ours);
        FreeDib(library);
    }
}

// Files our reader is not sure to read as the library does go to the decoder
// process, which reads them as before: a cut file, a missing trailer, codes the
// table does not hold, a stream that ends before its pixels, a colour past the
// table, no colour table, a picture outside its screen or larger than a tile,
// odd code sizes, colours the library leaves out at the end of the data.
TEST(SmallGif, PassesOnWhatItIsNotSureOf)
{
    const QString dir = scratchDir();
    Picture p = Plain(40, 30, 4);
    p.coding.codeSize = 2;
    const QByteArray whole = OnePicture(p, 4);
    // Codes of 3 bits (clear 4, end 5, the table from 6) after a 40 x 30
    // picture's descriptor.
    const auto codedAs = [](std::initializer_list<int> codes) {
        BitWriter bits;
        for (const int code : codes)
            bits.Put(code, 3);
        return Screen(40, 30, ColourTable(4, 3), 1) + QByteArray("\x2C\0\0\0\0\x28\0\x1E\0\0\x02", 11) +
               SubBlocks(bits.Done()) + ";";
    };
    Picture shortStream = p;   // declared whole, coded short
    shortStream.colours.resize(p.colours.size() - 7);
    Picture pastTable = Plain(40, 30, 8);   // colours 4..7 with a table of 4
    Picture noTable = p;
    Picture codeSize1 = Plain(40, 30, 2);
    codeSize1.coding.codeSize = 1;
    Picture large = Plain(513, 2, 4);
    Picture outside = p;
    outside.left = 5;

    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"cut", whole.left(whole.size() / 2)},
        {"no-trailer", whole.left(whole.size() - 1)},
        {"stray-block", whole.left(whole.size() - 1) + "!;"},
        {"no-picture", Screen(40, 30, ColourTable(4, 3), 1) + ";"},
        {"lying-code", codedAs({4, 1, 7, 2, 5})},          // 7 past the next code (6)
        {"next-code-after-clear", codedAs({4, 6, 1, 5})},  // a string before any colour
        {"ends-early", OnePicture(shortStream, 4)},
        {"colour-past-table", OnePicture(pastTable, 4)},
        {"no-colour-table", Screen(40, 30, {}, 0) + ImageBlock(noTable) + ";"},
        {"code-size-1", OnePicture(codeSize1, 2)},
        {"wider-than-a-tile", OnePicture(large, 4)},
        {"outside-its-screen", Screen(40, 30, ColourTable(4, 3), 1) + ImageBlock(outside) + ";"},
        {"screen-larger-than-a-tile", Screen(600, 30, ColourTable(4, 3), 1) + ImageBlock(p) + ";"},
        {"control-of-5-bytes", OnePicture(p, 4, Control(1, 5))},
        {"last-code-waits-after-last-sub-block", LastCodeWaits(false)},   // the library leaves it out
        {"longer-than-a-tile", whole.left(whole.size() - 1) + "\x21\xFE" +
                                   SubBlocks(QByteArray(int(kSmallPictureBytes), 'x')) + ";"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + "/" + QLatin1String(c.name) + ".gif";
        ASSERT_TRUE(writeBytes(path, c.bytes));
        Dib ours = ReadSmallGif(c.bytes);
        EXPECT_FALSE(ours);
        FreeDib(ours);
        EXPECT_FALSE(SmallPictureDecodesInProcess(c.bytes));
        {
            NoDecoderProcess none;
            Dib here = PictureOf(ReadPictureUnattended(path));
            EXPECT_FALSE(here) << "decoded in this process";
            FreeDib(here);
        }
        // Through the decoder process, as any outside picture.
        Dib tile = PictureOf(ReadPictureUnattended(path));
        Dib child = PictureOf(ReadPictureUnattended(path));
        EXPECT_EQ(tile != nullptr, child != nullptr);
        if (tile && child) {
            PixelArray a, b;
            ASSERT_TRUE(DibToPixels(tile, a, false));
            ASSERT_TRUE(DibToPixels(child, b, false));
            EXPECT_TRUE(a.width == b.width && a.height == b.height && a.data == b.data);
        }
        FreeDib(tile);
        FreeDib(child);
    }
}

// The reader's work is its picture's pixels: a tile whose coded data runs on
// past its pixels with most of a megabyte of codes (read as the library reads
// it), and one whose data is a megabyte of clear codes that never give a pixel
// (passed on), each cost about what reading a whole tile costs, in this
// thread's processor time measured in the same run.
TEST(SmallGif, CodesPastThePixelsCostNothing)
{
    Picture tile = Plain(256, 256, 256, 31);
    const QByteArray whole = OnePicture(tile, 256);
    const qsizetype room = kSmallPictureBytes - whole.size() - 4096;

    Picture runOn = tile;
    runOn.codedTail = QByteArray(room * 250 / 256, '\x55');
    const QByteArray runOnFile = OnePicture(runOn, 256);
    ASSERT_LE(runOnFile.size(), kSmallPictureBytes);

    // Clear codes only (9 bits each), then nothing: never a pixel.
    BitWriter clears;
    for (qsizetype i = 0; i < room * 250 / 256 * 8 / 9; ++i)
        clears.Put(256, 9);
    const QByteArray clearsFile = Screen(256, 256, ColourTable(256, 3), 1) +
                                  QByteArray("\x2C\0\0\0\0\0\x01\0\x01\0\x08", 11) + SubBlocks(clears.Done()) + ";";
    ASSERT_LE(clearsFile.size(), kSmallPictureBytes);

    bool taken = false;
    const double plain = LeastReadSeconds(whole, &taken);
    EXPECT_TRUE(taken);
    const double ranOn = LeastReadSeconds(runOnFile, &taken);
    EXPECT_TRUE(taken) << "the pixels are all there; the rest is never decoded";
    const double cleared = LeastReadSeconds(clearsFile, &taken);
    EXPECT_FALSE(taken);
    // Generous: the walk over the sub-blocks is all that the run-on adds, and
    // the clear codes are read only up to twice the tile's pixels.
    EXPECT_LT(ranOn, 2 * plain + 0.002) << plain;
    EXPECT_LT(cleared, 2 * plain + 0.002) << plain;
}


// ---- GIFs that do not hold their picture ----

// Whether ImageMagick gives a picture for the file (it refuses a GIF whose
// codes do not fill its frame as corrupt, and then writes nothing).
bool ImageMagickReads(const QString& path)
{
    int code = 0;
    return !runProgram("convert", {path, "ppm:-"}, &code).isEmpty();
}

bool WeighedShort(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return FileCannotHoldPicture(FIF_GIF, buffer);
}

// No route opens a GIF whose first picture's codes do not give its frame:
// neither our reader nor, weighed before it, the decoder process's library
// (which would draw the missing pixels in one colour). Whole GIFs, coded as
// encoders code them, still open.
TEST(SmallGif, AFrameItsCodesDoNotFillOpensInNoRoute)
{
    const QString dir = scratchDir();
    const auto codedAs = [](int codeSize, std::initializer_list<int> codes) {
        BitWriter bits;
        for (const int code : codes)
            bits.Put(code, 3);
        return Screen(16, 16, ColourTable(4, 3), 1) + QByteArray("\x2C\0\0\0\0\x10\0\x10\0\0", 10) +
               char(codeSize) + SubBlocks(bits.Done()) + ";";
    };
    QByteArray clears;   // 16 x 16 of nothing but clear codes, then the end code
    {
        BitWriter bits;
        for (int i = 0; i < 64; ++i)
            bits.Put(4, 3);
        bits.Put(5, 3);
        clears = Screen(16, 16, ColourTable(4, 3), 1) + QByteArray("\x2C\0\0\0\0\x10\0\x10\0\0\x02", 11) +
                 SubBlocks(bits.Done()) + ";";
    }
    Picture half = Plain(16, 16, 4);   // 128 of its 256 pixels coded
    half.coding.codeSize = 2;
    half.colours.resize(128);
    Picture noEnd = half;   // the same without the end code: the data just ends
    noEnd.coding.endCode = false;
    QByteArray cutInData = OnePicture(Plain(16, 16, 4), 4);
    cutInData.truncate(cutInData.size() - 40);
    Picture noWidth = Plain(16, 16, 4);
    noWidth.coding.codeSize = 2;
    QByteArray zeroWide = OnePicture(noWidth, 4);
    zeroWide[13 + 12 + 5] = 0;   // the image's width
    zeroWide[13 + 12 + 6] = 0;
    const struct {
        const char* name;
        QByteArray bytes;
        bool imageMagickRefuses;   // the lying code: ImageMagick makes up its pixels
    } cases[] = {
        {"clear-codes-only", clears, true},
        {"half-its-pixels", OnePicture(half, 4), true},
        {"half-no-end-code", OnePicture(noEnd, 4), true},
        {"cut-in-its-data", cutInData, true},
        {"lying-code", codedAs(2, {4, 1, 7, 2, 5}), false},
        {"code-size-0", codedAs(0, {4, 1, 5}), true},
        {"code-size-12", readBytes(kData + "code-size-12.gif"), true},   // ImageMagick's picture, its byte changed
        {"code-size-13", codedAs(13, {4, 1, 5}), true},
        {"zero-wide", zeroWide, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + "/" + QLatin1String(c.name) + ".gif";
        ASSERT_TRUE(writeBytes(path, c.bytes));
        EXPECT_TRUE(WeighedShort(c.bytes));
        Dib ours = ReadSmallGif(c.bytes);
        EXPECT_FALSE(ours);
        FreeDib(ours);
        Dib tile = PictureOf(ReadPictureUnattended(path));
        EXPECT_FALSE(tile);
        FreeDib(tile);
        EXPECT_NE(ReadPictureHere(path, {.decoderOnly = true}).outcome, DecodeOutcome::Picture);
        if (c.imageMagickRefuses && haveTool("convert"))
            EXPECT_FALSE(ImageMagickReads(path)) << "ImageMagick reads it";
    }
    // Whole ones, as encoders code them, and one the library reads whole
    // though its last code waits for a sub-block of nothing.
    Picture interlaced = Plain(40, 30, 16);
    interlaced.interlaced = true;
    Picture keepFull = Plain(200, 120, 256, 5);
    keepFull.coding.keepFullTable = true;
    Picture noClear = Plain(33, 17, 4);
    noClear.coding = Coding{2, false, false, 0, false};
    Picture often = Plain(64, 64, 8);
    often.coding.clearEvery = 7;
    for (const QByteArray& whole : {OnePicture(Plain(16, 16, 4), 4), OnePicture(interlaced, 16),
                                    OnePicture(keepFull, 256), OnePicture(noClear, 4), OnePicture(often, 8),
                                    LastCodeWaits(true)}) {
        EXPECT_FALSE(WeighedShort(whole));
        Dib ours = ReadSmallGif(whole);
        EXPECT_TRUE(ours);
        FreeDib(ours);
    }
}

// Bit flips in a GIF's coded data: every file ImageMagick refuses as corrupt
// opens in no route; the whole file opens.
TEST(SmallGif, FlippedCodesImageMagickRefusesOpenInNoRoute)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick convert is not installed";
    const QString dir = scratchDir();
    // Narrow codes (clear 4, end 5 among them): a flip often makes one of
    // those, and the data then ends short of the frame.
    Picture p = Plain(24, 20, 4, 11);
    p.coding.codeSize = 2;
    const QByteArray whole = OnePicture(p, 4);
    // One sub-block of coded data: its bytes lie between its length and the
    // terminator, before the trailer.
    const qsizetype dataAt = 13 + 12 + 10 + 1 + 1, dataEnd = whole.size() - 2;
    ASSERT_EQ(quint8(whole[dataAt - 1]), dataEnd - dataAt);
    {
        const QString path = dir + "/whole.gif";
        ASSERT_TRUE(writeBytes(path, whole));
        ASSERT_TRUE(ImageMagickReads(path));
        EXPECT_FALSE(WeighedShort(whole));
        EXPECT_EQ(ReadPictureHere(path, {.decoderOnly = true}).outcome, DecodeOutcome::Picture);
    }
    quint32 seed = 1;
    const auto next = [&](quint32 below) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    int refused = 0;
    for (int n = 0; n < 120; ++n) {
        QByteArray flipped = whole;
        for (int f = 0, flips = 1 + int(next(3)); f < flips; ++f)
            flipped[dataAt + next(quint32(dataEnd - dataAt))] ^= char(1 << next(8));
        const QString path = dir + QStringLiteral("/flipped-%1.gif").arg(n);
        ASSERT_TRUE(writeBytes(path, flipped));
        if (ImageMagickReads(path))
            continue;
        ++refused;
        SCOPED_TRACE(n);
        EXPECT_TRUE(WeighedShort(flipped));
        EXPECT_NE(ReadPictureHere(path, {.decoderOnly = true}).outcome, DecodeOutcome::Picture);
        Dib tile = PictureOf(ReadPictureUnattended(path));
        EXPECT_FALSE(tile);
        FreeDib(tile);
    }
    EXPECT_GE(refused, 10) << "too few flips ImageMagick refuses to tell anything";
}

// ---- GIFs as ImageMagick reads them ----

// A picture's pixels as 8-bit RGB, rows top first; empty for none.
QByteArray RgbOf(Dib dib)
{
    PixelArray px;
    if (!dib || !DibToPixels(dib, px, false))
        return {};
    QByteArray rgb;
    for (const int32_t p : px.data) {
        rgb.append(char((p >> 16) & 255));
        rgb.append(char((p >> 8) & 255));
        rgb.append(char(p & 255));
    }
    return rgb;
}

// What a read gave, as RGB with its size.
struct Got {
    QSize size;
    QByteArray rgb;
};

Got Taking(Dib dib)
{
    Got got{dib ? QSize(DibWidth(dib), DibHeight(dib)) : QSize(), RgbOf(dib)};
    FreeDib(dib);
    return got;
}

// Interlaced pictures 2 to 4 rows high, whose passes after the first start
// below the picture's first rows: every route gives ImageMagick's pixels, our
// reader's in the program (a web tile's size) and the decoder process's, and
// so does one wider than a tile, which only the decoder process reads.
TEST(SmallGif, ShortInterlacedPicturesOpenWholeAsImageMagickReadsThem)
{
    const struct {
        const char* name;
        QSize size;
    } cases[] = {{"il_5x4", {5, 4}}, {"il_4x3", {4, 3}}, {"il_6x2", {6, 2}}, {"il_600x3", {600, 3}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = kData + c.name + ".gif";
        const QByteArray outside = readBytes(kData + c.name + ".rgb");
        ASSERT_EQ(outside.size(), 3 * c.size.width() * c.size.height());
        const bool tile = c.size.width() <= kSmallPictureSide;
        const Got ours = Taking(ReadSmallGif(readBytes(path)));
        EXPECT_EQ(ours.rgb.isEmpty(), !tile);
        if (tile)
            EXPECT_EQ(ours.rgb, outside) << "our reader";
        for (const bool decoderOnly : {false, true}) {
            SCOPED_TRACE(decoderOnly ? "the decoder process" : "as the program reads it");
            const DecodedPicture read = ReadPictureHere(path, {.decoderOnly = decoderOnly});
            ASSERT_EQ(read.outcome, DecodeOutcome::Picture);
            const Got got = Taking(read.dib);
            EXPECT_EQ(got.size, c.size);
            EXPECT_EQ(got.rgb, outside);
        }
    }
}

// A 16 x 16 frame on a screen of 12000 x 12000 opens as its frame, as
// ImageMagick reads it, in both routes, taking no memory for the screen.
TEST(SmallGif, AFrameOnAScreenOfTheLargestSideOpensAsItsFrame)
{
    const QString path = kData + "screen-12000.gif";
    const QByteArray outside = readBytes(kData + "screen-12000.rgb");
    ASSERT_EQ(outside.size(), 3 * 16 * 16);
    const PictureWeighing weighed = WeighPictureFile(path);
    EXPECT_TRUE(weighed.passed);
    EXPECT_EQ(weighed.declared, QSize(16, 16));
    for (const bool decoderOnly : {false, true}) {
        SCOPED_TRACE(decoderOnly ? "the decoder process" : "as the program reads it");
        const DecodedPicture read = ReadPictureHere(path, {.decoderOnly = decoderOnly});
        ASSERT_EQ(read.outcome, DecodeOutcome::Picture);
        const Got got = Taking(read.dib);
        EXPECT_EQ(got.size, QSize(16, 16));
        EXPECT_EQ(got.rgb, outside);
    }
}

}  // namespace smallgif_tests
