// Writes the seed corpora of the fuzz targets into OUT/<target>/ with the project's
// own writers (project files, CSV sets, position datagrams), the image library's
// writers (pictures) and the zip library's (archives). Run by fuzz/make-seeds.
#include "live/udpfeed.h"
#include "network/coveragesettings.h"
#include "network/csvset.h"
#include "network/netfile.h"
#include "network/netmodel.h"
#include "picture/bitmaps.h"

#include <FreeImage.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// Builds in-memory samples and stores each as one file, in a folder named after the fuzz target
// that reads it. main sets this output root first, since Put and Zip both build their paths from
// it, then runs the five seed functions in turn. The net, CSV and datagram seeds go through one
// global network model, which each of those functions sizes and fills anew before writing, so none
// depends on what the one before left. Archives and pictures don't touch the model. An error that
// is checked ends the run through Fail, and seeds already written stay on disk.
QString gOut;

// Being noreturn, it lets callers carry on after a failed check without a return or an else
// branch.
[[noreturn]] void Fail(const QString& what)
{
    std::fprintf(stderr, "make_seeds: %s\n", qPrintable(what));
    std::exit(1);
}

// A second Put with the same target and name replaces the first, as the file is truncated on
// opening. The result of mkpath is not looked at: if the folder could not be made, opening the
// file fails and ends the run. A short write counts as a failure too.
void Put(const QString& target, const QString& name, const QByteArray& bytes)
{
    const QString dir = gOut + QLatin1Char('/') + target;
    QDir().mkpath(dir);
    QFile f(dir + QLatin1Char('/') + name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        Fail(QStringLiteral("cannot write ") + f.fileName());
}

// A small model with something in most items: names in Cyrillic, a note with a
// line break, members with their systems, heights and pointing antennas.
void FillModel()
{
    // The sizes must come before the contents, and they bound the indexes used below: units 1 to
    // 4, nets 1 and 2, systems 1 and 2, all counted from 1.
    InitNetData(3, 4, 2);
    const char* names[] = {"Київ-центр", "Браво", "Чарлі \"Ч\"", "Дуже довга назва станції, що не влазить"};
    for (int u = 1; u <= 4; ++u) {
        Units(u).name = FixedText(QString::fromUtf8(names[u - 1]), kUnitNameLength);
        Units(u).lon = 30.5f + 0.25f * float(u);
        // Unit 3 alone lies south of the equator, so a negative latitude gets into the files; the
        // longitudes run 30.75, 31, 31.25, 31.5.
        Units(u).lat = u == 3 ? -33.25f : 50.45f;
        Units(u).elevation = 100.0f + float(u);
    }
    RadioSystems(1).name = FixedText(QStringLiteral("Р-159"), kSystemNameLength);
    RadioSystems(1).TxPower = 5;
    RadioSystems(1).RxThreshold = -107;
    Nets(1).name = FixedText(QStringLiteral("Північ & Co"), kNetNameLength);
    Nets(1).FreqMin = 30;
    Nets(1).FreqMax = 88;
    Nets(2).MaxRelays = 4;
    NetMember(1, 1) = 128;
    NetMember(1, 2) = 129;
    NetMember(2, 3) = 130;
    NetMemberSystem(1, 2) = 1;
    NetMemberHeight(1, 1) = 12.5f;
    NetMemberAzimuth(1, 2) = 10004;   // points at unit 4
    NetMemberTilt(2, 3) = -25;
    SetUnitIcon(2, 300);
    UnitNote(3) = QStringLiteral("перший рядок\r\nдругий");
    SystemAntenna(1) = QStringLiteral("Яґі.ant");
    SystemCableLoss(2) = 0.25f;
    NetExtraLoss(1) = 42.5;
    NetLineStyle = {1, 2, 3};
    PropParams.PropagationMode = 1;
    CoverageSettings.MaxDistance = 70;
}

void NetSeeds()
{
    FillModel();
    QByteArray bytes;
    QString error;
    if (!WriteNetFileBytes(QStringLiteral("Карта.map"), {QStringLiteral("Pic/X.BMP"), QStringLiteral("b.png")},
                           QStringLiteral("висоти.dat"), &bytes, &error))
        Fail(error);
    Put(QStringLiteral("netfile"), QStringLiteral("format4000.net"), bytes);
    // From here the model is the smallest one, one of each size, and it is written with no
    // pictures.
    InitNetData(1, 1, 1);
    if (!WriteNetFileBytes(QString(), {}, QString(), &bytes, &error))
        Fail(error);
    Put(QStringLiteral("netfile"), QStringLiteral("empty4000.net"), bytes);
}

// A set as the CSV target takes it: the main file, then each data file after a byte 0x1E.
QByteArray JoinedCsvSet(QChar separator)
{
    // The path serves to name the set; this function takes only the bytes of the result.
    const CsvSetFiles set = BuildCsvSet(QStringLiteral("/seed/set.csv"), separator, QStringLiteral("Карта.map"),
                                        {QStringLiteral("Pic/X.BMP")}, QStringLiteral("висоти.dat"));
    QByteArray joined;
    // The separator goes before every part but the first, so n files give n - 1 separators and the
    // target's split at 0x1E returns the same n parts. This holds as long as no file contains that
    // byte itself.
    for (size_t i = 0; i < set.bytes.size(); ++i)
        joined += (i ? QByteArray("\x1e") : QByteArray()) + set.bytes[i];
    return joined;
}

void CsvSeeds()
{
    // Filled again because NetSeeds leaves the one-of-each model behind. Both separators are then
    // written from the same contents.
    FillModel();
    Put(QStringLiteral("csvset"), QStringLiteral("comma"), JoinedCsvSet(QLatin1Char(',')));
    Put(QStringLiteral("csvset"), QStringLiteral("semicolon"), JoinedCsvSet(QLatin1Char(';')));
    InitNetData(1, 1, 1);
    Put(QStringLiteral("csvset"), QStringLiteral("one_of_each"), JoinedCsvSet(QLatin1Char(',')));
}

void UdpSeeds()
{
    // The middle size is the number of units; it must reach 9999 because the places below use that
    // index.
    InitNetData(1, 9999, 1);
    struct Place { int unit; float lon, lat; const char* name; const char* file; };
    // The coordinates cover positive and negative pairs, values just short of 180 and 90 degrees,
    // and values just above zero.
    const Place places[] = {
        {7, 30.5234f, 50.4501f, "Base Seven", "north_east"},
        {12, -72.25f, -33.75f, "Південь", "south_west"},
        {9999, 179.99f, 89.99f, "Край світу довга назва", "edges"},
        {1, 0.0001f, 0.0001f, "Near zero", "near_zero"},
    };
    for (const Place& p : places) {
        Units(p.unit).lon = p.lon;
        Units(p.unit).lat = p.lat;
        Units(p.unit).name = QString::fromUtf8(p.name);
        // UnitDatagram is given only the unit's number, so the position and name must be in the
        // model before this call.
        Put(QStringLiteral("udp"), QString::fromLatin1(p.file), UnitDatagram(p.unit));
    }
    // A plain NMEA text sentence, put in as it stands instead of coming from UnitDatagram.
    Put(QStringLiteral("udp"), QStringLiteral("nmea"), QByteArray("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47"));
}

// ---- archives ----

struct Member {
    // The lists below fill these fields by position, so their order matters. A name ending in a
    // slash makes a folder, and its data is then ignored.
    QByteArray name;
    QByteArray data;
    int mode = 0644;            // Unix mode bits (S_IFLNK for a link)
    bool stored = false;
    bool encrypted = false;
};

// Writes its file itself instead of through Put, because the library opens archives by path.
// Nothing of the archive is complete until zip_close succeeds.
void Zip(const QString& file, const QList<Member>& members)
{
    const QString path = gOut + QStringLiteral("/unzip/") + file;
    QDir().mkpath(gOut + QStringLiteral("/unzip"));
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za)
        Fail(QStringLiteral("cannot make ") + path);
    for (const Member& m : members) {
        zip_int64_t index = -1;
        if (m.name.endsWith('/')) {
            index = zip_dir_add(za, m.name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // The last argument 0 leaves the buffer with the caller. The library reads it only at
            // zip_close, so the members must outlive that call; the loop therefore goes by
            // reference, not by copy.
            zip_source_t* s = zip_source_buffer(za, m.data.constData(), zip_uint64_t(m.data.size()), 0);
            index = zip_file_add(za, m.name.constData(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        }
        if (index < 0)
            Fail(QStringLiteral("cannot add ") + QString::fromUtf8(m.name) + QStringLiteral(": ") +
                 QString::fromUtf8(zip_strerror(za)));
        const zip_uint64_t i = zip_uint64_t(index);
        // A fixed time keeps the moment of the run out of the archive.
        zip_file_set_mtime(za, i, 1700000000, 0);
        // A mode that already carries a file type, such as S_IFLNK | 0777, is kept; a bare one
        // such as 0644 or 04777 becomes a regular file.
        const unsigned type = m.name.endsWith('/') ? S_IFDIR : (m.mode & S_IFMT) ? 0u : unsigned(S_IFREG);
        // Unix mode bits sit in the upper 16 bits of the attributes: 0644 with S_IFREG is 0x81A4,
        // stored as 0x81A40000.
        zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, zip_uint32_t(type | unsigned(m.mode)) << 16);
        zip_set_file_compression(za, i, m.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
        if (m.encrypted && zip_file_set_encryption(za, i, ZIP_EM_TRAD_PKWARE, "fuzz") != 0)
            Fail(QStringLiteral("cannot encrypt"));
    }
    if (zip_close(za) != 0)
        Fail(QStringLiteral("cannot write ") + path);
}

void ZipSeeds()
{
    QByteArray tile(2048, '\0');
    for (int i = 0; i < tile.size(); ++i)
        tile[i] = char((i * 7) & 0xFF);
    Zip(QStringLiteral("tile.zip"), {{"N44W072.hgt", tile}, {"readme.txt", "SRTM tile\r\n", 0644, true}});
    // Holds two file names that differ only in case, in different folders, and a script with the
    // set-user-ID bit.
    Zip(QStringLiteral("folders.zip"), {{"dir/", {}}, {"dir/inner.dat", "inner"}, {"dir/sub/Same.txt", "one"},
                                        {"other/same.TXT", "two"}, {"run.sh", "#!/bin/sh\n", 04777}});
    // Names that climb out of the folder, start at a root or a drive, or name the folder itself,
    // and a link whose data is its destination; the last member is an ordinary one.
    Zip(QStringLiteral("outside.zip"), {{"../escape.txt", "x"}, {"/abs.txt", "x"}, {"a/../../up.txt", "x"},
                                        {"C:\\drive.txt", "x"}, {".", "x"}, {"link", "../../etc/passwd", S_IFLNK | 0777},
                                        {"fine.txt", "fine"}});
    // Unpacked, these come to 300 + 5 * 250 = 1550 KiB, yet runs of one byte deflate to very
    // little.
    QList<Member> caps{{"big.bin", QByteArray(300 * 1024, '\0')}};
    for (int i = 0; i < 5; ++i)
        caps.append({QByteArray("part") + QByteArray::number(i) + ".bin", QByteArray(250 * 1024, char('a' + i))});
    Zip(QStringLiteral("caps.zip"), caps);
    QList<Member> many;
    for (int i = 0; i < 70; ++i)
        many.append({QByteArray("m") + QByteArray::number(i), QByteArray::number(i), 0644, true});
    Zip(QStringLiteral("many.zip"), many);
    Zip(QStringLiteral("encrypted.zip"), {{"secret.txt", "the password is fuzz", 0644, false, true},
                                          {"open.txt", "open"}});
    // An archive of no members (the library writes none).
    Put(QStringLiteral("unzip"), QStringLiteral("empty.zip"), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
}

// ---- pictures ----

QByteArray Saved(FIBITMAP* dib, FREE_IMAGE_FORMAT fif, int flags)
{
    FIMEMORY* mem = FreeImage_OpenMemory(nullptr, 0);
    if (!FreeImage_SaveToMemory(fif, dib, mem, flags))
        Fail(QStringLiteral("the image library cannot write format %1").arg(int(fif)));
    BYTE* data = nullptr;
    DWORD size = 0;
    // The pointer leads into the memory stream's own buffer, so the bytes are copied before the
    // stream is closed.
    FreeImage_AcquireMemory(mem, &data, &size);
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    FreeImage_CloseMemory(mem);
    return bytes;
}

// A PCX file of width x height, 8 bits per plane, run-length coded; one plane has
// a palette at the end, three are RGB.
QByteArray Pcx(int width, int height, int planes)
{
    // Rounded up to an even count: a width of 7 gives 8 bytes, and so does 8. The body loop writes
    // the padding byte as well.
    const int bytesPerLine = (width + 1) & ~1;
    QByteArray h(128, '\0');
    auto put16 = [&h](int at, int v) { qToLittleEndian<quint16>(quint16(v), h.data() + at); };
    h[0] = 0x0A;
    h[1] = 5;
    h[2] = 1;
    h[3] = 8;
    // The header holds the last column and row, not the size: a width of 7 is stored as 6.
    put16(8, width - 1);
    put16(10, height - 1);
    put16(12, 72);
    put16(14, 72);
    h[65] = char(planes);
    put16(66, bytesPerLine);
    put16(68, 1);
    QByteArray body;
    for (int y = 0; y < height; ++y)
        for (int p = 0; p < planes; ++p)
            for (int x = 0; x < bytesPerLine; ++x) {
                const int v = (x * 37 + y * 11 + p * 5) & 0xFF;
                // In PCX a byte with both top bits set is a run count, so such a value must be
                // written as a run of one. For x = 6, y = 0, p = 0 the value is 222 (0xDE),
                // written as C1 DE; for x = 5 it is 185 and stands alone.
                if (v >= 0xC0)
                    body += char(0xC1);
                body += char(v);
            }
    // The palette is the file's last 769 bytes: the marker, then 256 triples.
    if (planes == 1) {
        body += char(0x0C);
        for (int i = 0; i < 256; ++i)
            body += QByteArray(1, char(i)) + char(255 - i) + char(i / 2);
    }
    return h + body;
}

void PictureSeeds()
{
    const int w = 7, h = 5;   // an odd width: rows of three-byte pixels carry padding
    FIBITMAP* rgb = FreeImage_Allocate(w, h, 24);
    for (int y = 0; y < h; ++y) {
        BYTE* row = FreeImage_GetScanLine(rgb, y);
        for (int x = 0; x < w; ++x) {
            row[3 * x] = BYTE(x * 36);
            row[3 * x + 1] = BYTE(y * 60);
            row[3 * x + 2] = BYTE(255 - x * 30);
        }
    }
    // The 8-bit copy is needed for the run-length BMP and the GIF, which cannot hold 24-bit
    // pixels.
    FIBITMAP* indexed = FreeImage_ColorQuantize(rgb, FIQ_WUQUANT);
    FIBITMAP* grey16 = FreeImage_ConvertToType(rgb, FIT_UINT16, TRUE);
    FIBITMAP* floats = FreeImage_ConvertToType(rgb, FIT_RGBF, TRUE);
    if (!indexed || !grey16 || !floats)
        Fail(QStringLiteral("the image library cannot convert"));
    const QString t = QStringLiteral("picture");
    const QByteArray bmp = Saved(rgb, FIF_BMP, 0);
    Put(t, QStringLiteral("rgb.bmp"), bmp);
    // A row takes 7 * 3 = 21 bytes, padded to 24, so the byte cut off is padding and all pixels
    // remain.
    Put(t, QStringLiteral("rgb_without_last_padding.bmp"), bmp.left(bmp.size() - 1));
    QByteArray topDown = bmp;
    // Offset 22 is the height in the BMP header; a negative one means rows from the top down. The
    // rows themselves are not reordered, so the picture reads upside down.
    qToLittleEndian<qint32>(-h, topDown.data() + 22);
    Put(t, QStringLiteral("top_down.bmp"), topDown);
    Put(t, QStringLiteral("indexed_rle.bmp"), Saved(indexed, FIF_BMP, BMP_SAVE_RLE));
    const QByteArray png = Saved(rgb, FIF_PNG, 0);
    Put(t, QStringLiteral("rgb.png"), png);
    Put(t, QStringLiteral("trailing_bytes.png"), png + QByteArray("trailing bytes"));
    Put(t, QStringLiteral("indexed.png"), Saved(indexed, FIF_PNG, 0));
    Put(t, QStringLiteral("interlaced.png"), Saved(rgb, FIF_PNG, PNG_INTERLACED));
    const QByteArray jpeg = Saved(rgb, FIF_JPEG, JPEG_QUALITYGOOD);
    Put(t, QStringLiteral("rgb.jpg"), jpeg);
    // The last two bytes of a JPEG are its end-of-image marker.
    Put(t, QStringLiteral("without_end_marker.jpg"), jpeg.left(jpeg.size() - 2));
    Put(t, QStringLiteral("progressive.jpg"), Saved(rgb, FIF_JPEG, JPEG_PROGRESSIVE));
    Put(t, QStringLiteral("indexed.gif"), Saved(indexed, FIF_GIF, 0));
    Put(t, QStringLiteral("plain.tif"), Saved(rgb, FIF_TIFF, TIFF_NONE));
    const QByteArray lzw = Saved(rgb, FIF_TIFF, TIFF_LZW);
    Put(t, QStringLiteral("lzw.tif"), lzw);
    Put(t, QStringLiteral("cut.tif"), lzw.left(lzw.size() / 2));
    Put(t, QStringLiteral("rgb.tga"), Saved(rgb, FIF_TARGA, 0));
    Put(t, QStringLiteral("rle.tga"), Saved(rgb, FIF_TARGA, TARGA_SAVE_RLE));
    Put(t, QStringLiteral("colour_map.tga"), Saved(indexed, FIF_TARGA, 0));
    Put(t, QStringLiteral("rgb.ppm"), Saved(rgb, FIF_PPMRAW, 0));
    Put(t, QStringLiteral("grey16.pgm"), Saved(grey16, FIF_PGMRAW, 0));
    const QByteArray pfm = Saved(floats, FIF_PFM, 0);
    Put(t, QStringLiteral("rgb.pfm"), pfm);
    // The pixels take 7 * 5 * 12 = 420 bytes, so the final row of 84 lacks its last 20.
    Put(t, QStringLiteral("short.pfm"), pfm.left(pfm.size() - 20));
    Put(t, QStringLiteral("planes.pcx"), Pcx(w, h, 3));
    Put(t, QStringLiteral("palette.pcx"), Pcx(w, h, 1));
    FreeImage_Unload(floats);
    FreeImage_Unload(grey16);
    FreeImage_Unload(indexed);
    FreeImage_Unload(rgb);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        Fail(QStringLiteral("usage: fuzz_seeds OUT"));
    gOut = QString::fromLocal8Bit(argv[1]);
    // Checked before the first seed function, so a missing library stops the run with nothing
    // written.
    if (!FreeImageAvailable())
        Fail(QStringLiteral("the image library is missing"));
    NetSeeds();
    CsvSeeds();
    UdpSeeds();
    ZipSeeds();
    PictureSeeds();
    return 0;
}
