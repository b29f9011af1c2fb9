/*
 * Checks saving and opening of terrain maps, together with the menu commands, corner computation
 * and grid fill around them. The map lives in globals: MakeMap fills ElevationGrid, MapRecord,
 * MapCorners and LandCoverGrid, SaveMapFile writes them out and OpenMapFile reads a file back into
 * them. Tests therefore keep copies, overwrite the globals with a different map, and compare after
 * opening. Dialogs and messages go through a prompt recorder: answers are queued beforehand,
 * AskedPrompts returns what was asked, and ClearPrompts must run before a step whose prompts are
 * counted afresh.
 */
#include "platform/promptsink.h"
#include "runtime/operation.h"
#include "shell/startup_settings.h"
#include "terrain/mapcommands.h"
#include "terrain/maphooks.h"
#include "terrain/mapmodel.h"
#include "terrain/palette.h"
#include "terrain/settings_vars.h"
#include "testing/testsupport.h"

#include "testing/fulldisk.h"
#include "testing/killedsave.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <sys/stat.h>

namespace {

using testsupport::readBytes;
using testsupport::scratchDir;
using testsupport::writeBytes;

// A recognisable map of nx by ny cells, with land cover when withCover is set.
void MakeMap(int nx, int ny, bool withCover)
{
    // The grid is sized before ComputeMapCorners runs below, because the corners depend on the
    // grid's dimensions as well as on the record.
    ElevationGrid.Redim(nx, ny);
    // The values wrap at 4000 and are shifted down by 100, so they stay within -100 .. 3899 and
    // fit an int16_t. Cell (599, 0) gives 18569 % 4000 - 100 = 2469. The unequal factors for x and
    // y make a transposed grid show up in a comparison.
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
            ElevationGrid(x, y) = static_cast<int16_t>((x * 31 + y * 17) % 4000 - 100);
    MapRecord = {};
    MapRecord.lon = -73.5f;
    MapRecord.lat = 45.5f;
    MapRecord.size = 50;
    MapRecord.Mapmode = 5;
    MapRecord.con = 30;
    MapRecord.bri = 70;
    // This range deliberately differs from hmin and hmax below: the palette test expects its
    // thresholds to follow minx and maxx, and would fail if they were taken from -100 .. 3899.
    MapRecord.minx = -12.5f;
    MapRecord.maxx = 1234.25f;
    MapRecord.light = 335;
    // The top bit is set here and in spare2 (165 and 233), so code that handled these bytes as
    // signed would give negative numbers and fail the comparison with the Python reader.
    MapRecord.c1 = 0xA5;
    MapRecord.adjust = 0x3C;
    MapRecord.hmin = -100;
    MapRecord.hmax = 3899;
    MapRecord.hmoy = 1500.5f;
    MapRecord.spare1 = 7;
    MapRecord.spare2 = 0xE9;   // a code-page letter, kept raw
    ComputeMapCorners(MapRecord);
    MapCorners.city = 1;
    if (withCover) {
        LandCoverGrid.Redim(nx, ny);
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                LandCoverGrid(x, y) = static_cast<uint8_t>((x + 3 * y) % 16);
    } else {
        // A map without land cover holds one cell rather than none. That cell is still saved,
        // which is why such a file is 9 bytes longer than its elevation part: 8 bytes ahead of the
        // cover and 1 for the cell.
        LandCoverGrid.Redim(1, 1);
    }
}

// Resets the switches and hooks the map code consults, but not the map itself, so a test calls
// MakeMap before it relies on the contents of the grids or the record.
class MapFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = scratchDir();
        ClearPrompts();
        LandCoverMode = false;   // no land-cover loading unless a test asks for it
        MapFileInjectedWriteError.clear();
        ProjectFileNameHook = nullptr;
        RunLevel = 0;
    }
    void TearDown() override
    {
        MapFileInjectedWriteError.clear();
        // A test may install a lambda that refers to the fixture's dir. The fixture is destroyed
        // after the test, so the hook must not outlive it.
        ProjectFileNameHook = nullptr;
        LandCoverMode = true;
    }
    QString dir;
};

// Field positions as an outside reader finds them.
QJsonObject ParseWithPython(const QString& path, const QList<QPair<int, int>>& cells)
{
    // Reads the file without the program's own code, so a layout mistake shared by the writer and
    // the reader still shows. The "<" means little-endian without padding: mark and dimensions
    // take bytes 0 to 11, the record 50 bytes from 12, the corners 32 bytes from 62, city 2 bytes
    // at 94, and the elevations start at 96, row by row. In a map 600 wide, cell (123, 321) is at
    // 96 + 2 * (321 * 600 + 123) = 385542.
    QString script = R"(
import json, struct, sys
d = open(sys.argv[1], 'rb').read()
mark, nx, ny = struct.unpack_from('<fii', d, 0)
rec = struct.unpack_from('<fffhfffffBBfffBB', d, 12)
corners = struct.unpack_from('<8f', d, 62)
city = struct.unpack_from('<h', d, 94)[0]
cells = [struct.unpack_from('<h', d, 96 + 2 * (y * nx + x))[0] for x, y in json.loads(sys.argv[2])]
print(json.dumps({'mark': mark, 'nx': nx, 'ny': ny, 'rec': rec, 'corners': corners, 'city': city,
                  'cells': cells, 'head': d[:4].hex()}))
)";
    QJsonArray xy;
    for (const auto& c : cells)
        xy.append(QJsonArray{c.first, c.second});
    int code = -1;
    const QByteArray out = testsupport::runProgram(
        "python3", {"-c", script, path, QString::fromUtf8(QJsonDocument(xy).toJson(QJsonDocument::Compact))}, &code);
    // A failed script does not stop the test here: the returned object is then empty, and the
    // caller's checks fail on the missing values.
    EXPECT_EQ(code, 0);
    return QJsonDocument::fromJson(out).object();
}

// A map save killed as it puts its file in place keeps the old map; what it left
// beside it goes with the next save, which makes a new map under the user's umask.
TEST_F(MapFileTest, AKilledSaveLeavesNothingTheNextSaveKeeps)
{
    MakeMap(60, 40, true);
    const QString folder = dir + "/killed";
    QDir().mkpath(folder);
    const QString path = folder + "/k.map";
    ASSERT_TRUE(writeBytes(path, "old map"));
    // The save is cut off inside the run, so the target must still hold the old bytes. The folder
    // then has two names: k.map and the file the killed save was preparing.
    ASSERT_TRUE(testsupport::SaveKilledInside([&] { SaveMapFile(path); }));
    EXPECT_EQ(readBytes(path), QByteArray("old map"));
    EXPECT_EQ(testsupport::NamesIn(folder).size(), 2) << testsupport::NamesIn(folder).join(' ').toStdString();
    ASSERT_TRUE(SaveMapFile(path));
    EXPECT_EQ(testsupport::NamesIn(folder), QStringList{"k.map"});
    // The land-cover part is 8 bytes followed by one byte per cell, while an elevation takes two:
    // 96 + 4800 + 8 + 2400 = 7304 bytes.
    EXPECT_EQ(QFileInfo(path).size(), 96 + 60 * 40 * 2 + 8 + 60 * 40);

    // The umask belongs to the whole process, so it is put back before the result is asserted; a
    // failing ASSERT would otherwise leave it changed for later tests. With 027 a new file asked
    // for as 0666 ends up as 0640.
    const mode_t before = ::umask(027);
    const bool saved = SaveMapFile(folder + "/new.map");
    ::umask(before);
    ASSERT_TRUE(saved);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder + "/new.map").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(MapFileTest, RoundTripKeepsEveryFieldAndTheBytes)
{
    MakeMap(600, 400, true);
    // These copies are the reference for the comparisons after opening, since the globals are
    // overwritten by a 10 by 10 map in between.
    const MapRecordType record = MapRecord;
    const MapCornersType corners = MapCorners;
    const ElevationGridType grid = ElevationGrid;
    const LandCoverGridType cover = LandCoverGrid;
    const QString path = dir + "/round.map";
    ASSERT_TRUE(SaveMapFile(path));
    EXPECT_EQ(QFileInfo(path).size(), 96 + 480000 + 8 + 240000);
    EXPECT_EQ(MapFileName, path);
    EXPECT_FALSE(MapModified);
    EXPECT_EQ(StatusText, QString::fromUtf8("round.map було збережено"));

    // The four corners and one inner cell of a grid that is not square: swapped axes or a wrong
    // row length would move at least some of them. Cell (123, 321) should read 9270 % 4000 - 100 =
    // 1170.
    const QList<QPair<int, int>> cells = {{0, 0}, {599, 0}, {0, 399}, {599, 399}, {123, 321}};
    const QJsonObject py = ParseWithPython(path, cells);
    EXPECT_EQ(py["head"].toString(), "00409c45");
    EXPECT_EQ(py["nx"].toInt(), 600);
    EXPECT_EQ(py["ny"].toInt(), 400);
    const QJsonArray rec = py["rec"].toArray();
    // Stops here when the script delivered no record, as the indexed reads below need all 16
    // values.
    ASSERT_EQ(rec.size(), 16);
    EXPECT_FLOAT_EQ(rec[0].toDouble(), record.lon);
    EXPECT_FLOAT_EQ(rec[2].toDouble(), record.size);
    EXPECT_EQ(rec[3].toInt(), record.Mapmode);
    EXPECT_FLOAT_EQ(rec[7].toDouble(), record.maxx);
    EXPECT_EQ(rec[9].toInt(), record.c1);
    EXPECT_EQ(rec[10].toInt(), record.adjust);
    EXPECT_FLOAT_EQ(rec[13].toDouble(), record.hmoy);
    EXPECT_EQ(rec[15].toInt(), record.spare2);
    const QJsonArray c = py["corners"].toArray();
    EXPECT_FLOAT_EQ(c[0].toDouble(), corners.lon1);
    EXPECT_FLOAT_EQ(c[6].toDouble(), corners.lat3);
    EXPECT_EQ(py["city"].toInt(), 1);
    for (int i = 0; i < cells.size(); ++i)
        EXPECT_EQ(py["cells"].toArray()[i].toInt(), grid(cells[i].first, cells[i].second));

    // The small map without cover and the set flag make sure that what is found after opening came
    // from the file. LandCoverMode is off, yet the saved cover must return: the switch does not
    // keep stored cover from being read.
    MakeMap(10, 10, false);
    MapModified = true;
    ASSERT_TRUE(OpenMapFile(path));
    EXPECT_EQ(MapRecord, record);
    EXPECT_EQ(MapCorners, corners);
    EXPECT_EQ(ElevationGrid, grid);
    EXPECT_EQ(LandCoverGrid, cover);
    EXPECT_FALSE(MapModified);
    EXPECT_EQ(StatusText, QString::fromUtf8("Завершено."));

    const QString again = dir + "/again.map";
    ASSERT_TRUE(SaveMapFile(again));
    // Saving the opened map again has to give identical bytes, which also covers the fields not
    // compared one by one above, such as spare1.
    EXPECT_EQ(readBytes(again), readBytes(path));
}

// Opening a map makes sure the elevation palette is there: without a colour file
// the built-in one, its relative scale spread over the opened map's range.
TEST_F(MapFileTest, OpeningAMapLoadsTheElevationPalette)
{
    MakeMap(20, 10, false);   // range -12.5 .. 1234.25
    const QString path = dir + "/palette.map";
    ASSERT_TRUE(SaveMapFile(path));
    // With the record emptied, the range can only come from the opened file. The thresholds run
    // evenly from -12.5 to 1234.25, so the middle one is 610.875, which must be rounded to 611 and
    // not cut to 610.
    MapRecord = {};
    ElevationPalette = {};
    ElevationThresholds = {};
    ObjectEditorState.ColorFile = dir + "/no-colours.dat";
    ASSERT_TRUE(OpenMapFile(path));
    EXPECT_EQ(ElevationPalette, BuiltInElevationPalette());
    EXPECT_EQ(AbsoluteScale, 0);
    EXPECT_EQ(ElevationThresholds[0], -12);
    EXPECT_EQ(ElevationThresholds[5], 611);
    EXPECT_EQ(ElevationThresholds[10], 1234);
    ElevationPalette = {};
}

TEST_F(MapFileTest, LandCoverOffWritesASingleCell)
{
    MakeMap(600, 400, false);
    const QString path = dir + "/nocover.map";
    ASSERT_TRUE(SaveMapFile(path));
    // 96 + 600 * 400 * 2 + 8 + 1 = 480105.
    EXPECT_EQ(QFileInfo(path).size(), 480105);
    // An older file that ends after the elevation grid opens as well.
    QByteArray bytes = readBytes(path);
    // Removes the 8 bytes ahead of the land cover and its single cell, so the file ends exactly
    // with the last elevation.
    bytes.chop(9);
    ASSERT_TRUE(writeBytes(dir + "/old.map", bytes));
    const ElevationGridType grid = ElevationGrid;
    MakeMap(3, 3, true);
    const LandCoverGridType keptCover = LandCoverGrid;
    ASSERT_TRUE(OpenMapFile(dir + "/old.map"));
    EXPECT_EQ(ElevationGrid, grid);
    EXPECT_EQ(LandCoverGrid, keptCover);   // no land cover in the file: left as it was

    // With land cover in use, a file without it has its land cover loaded.
    LandCoverMode = true;
    LcvInternet = 2;
    LandCoverFile = dir + "/nothing.img";
    // The 3 by 3 cover holds values up to 8, so the size of 600 by 400 and the value 15 checked
    // below can only come from the loading that opening sets off.
    MakeMap(3, 3, true);
    ASSERT_TRUE(OpenMapFile(dir + "/old.map"));
    EXPECT_EQ(LandCoverGrid.nx(), 600);
    EXPECT_EQ(LandCoverGrid.ny(), 400);
    EXPECT_EQ(LandCoverGrid(10, 10), 15);   // no global grid: no data
    EXPECT_EQ(LandCoverFile, dir + "/nothing.img");
    // TearDown does not reset this variable or LcvInternet, so the test does it here.
    LandCoverFile.clear();
    LcvInternet = 1;
}

TEST_F(MapFileTest, OpenRejectsWhatItCannotTrust)
{
    MakeMap(20, 10, true);
    const QString good = dir + "/good.map";
    ASSERT_TRUE(SaveMapFile(good));
    const QByteArray bytes = readBytes(good);

    // Overwrites four bytes of a good file, little-endian: offset 4 is the number of columns,
    // offset 8 the number of rows.
    auto withInt = [&](int offset, int32_t v) {
        QByteArray b = bytes;
        qToLittleEndian(v, b.data() + offset);
        return b;
    };
    // Each content breaks one rule. The good file is 704 bytes. 0x40000000 rows of 20 columns make
    // 5 * 2^32 cells, which wraps to 0 in 32 bits, so the size check must calculate wider. One
    // column by 10 rows would fit in the file and is refused for its width alone. A wrong mark is
    // the one refusal without a message.
    struct Case {
        const char* name;
        QByteArray content;
        bool message;   // a style-16 message is shown
    } cases[] = {
        {"wrong mark", QByteArray("MAPX") + bytes.mid(4), false},
        {"columns beyond the file", withInt(4, 30000), true},
        {"rows beyond the file", withInt(8, 0x40000000), true},
        {"one column", withInt(4, 1), true},
        {"negative size", withInt(8, -10), true},
        {"cut inside the grid", bytes.left(96 + 100), true},
        {"cut inside the record", bytes.left(40), true},
        {"three bytes", bytes.left(3), true},
    };
    MakeMap(7, 5, true);
    MapFileName = "before.map";
    // Serialising the current map gives one value to compare, so a reader that had changed part of
    // the map before refusing the file would be noticed.
    const QByteArray before = MapFileBytes();
    for (const Case& c : cases) {
        const QString path = dir + "/bad.map";
        ASSERT_TRUE(writeBytes(path, c.content));
        ClearPrompts();
        RunLevel = 0;
        EXPECT_FALSE(OpenMapFile(path)) << c.name;
        EXPECT_EQ(MapFileBytes(), before) << c.name;
        EXPECT_EQ(MapFileName, "before.map") << c.name;
        // Nothing in this test sets the flag, and a successful save leaves it false, so it is the
        // refused open that marks the map as modified although its content stays the same.
        EXPECT_TRUE(MapModified) << c.name;
        // The file was found: the operation ends as completed.
        EXPECT_EQ(StatusText, QString::fromUtf8("Завершено.")) << c.name;
        const QList<PromptRequest> asked = AskedPrompts();
        ASSERT_EQ(asked.size(), c.message ? 1 : 0) << c.name;
        if (c.message) {
            EXPECT_EQ(asked[0].style, 16) << c.name;
            EXPECT_TRUE(asked[0].text.startsWith(path + "\r\n")) << c.name;
        }
    }

    // A land-cover part cut short is reported and dropped; the map is read.
    ASSERT_TRUE(writeBytes(dir + "/shortcover.map", bytes.left(bytes.size() - 50)));
    ClearPrompts();
    MakeMap(7, 5, true);
    const LandCoverGridType keptCover = LandCoverGrid;
    EXPECT_TRUE(OpenMapFile(dir + "/shortcover.map"));
    EXPECT_EQ(ElevationGrid.nx(), 20);
    EXPECT_EQ(LandCoverGrid, keptCover);
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].style, 16);
}

TEST_F(MapFileTest, NamesAndFolders)
{
    MakeMap(12, 8, false);
    ASSERT_TRUE(QDir().mkpath(dir + "/Maps"));
    const QString alps = dir + "/Maps/Alps.MAP";
    ASSERT_TRUE(SaveMapFile(alps));
    const QByteArray saved = MapFileBytes();

    // Quoted; the case of the name stays.
    MakeMap(3, 3, false);
    ASSERT_TRUE(OpenMapFile("\"" + alps + "\""));
    EXPECT_EQ(MapFileName, alps);
    EXPECT_EQ(MapFileBytes(), saved);
    // Quoted with blanks around the quotes, as a list or a command line brings it.
    MakeMap(3, 3, false);
    ASSERT_TRUE(OpenMapFile("  \"" + alps + "\" "));
    EXPECT_EQ(MapFileName, alps);
    EXPECT_EQ(MapFileBytes(), saved);

    // Not a map name: nothing happens at all.
    MakeMap(3, 3, false);
    // The marker text and the cleared flag would both change if the name were accepted, as even a
    // refused map sets the status and the flag. The extension is therefore checked before the
    // operation starts.
    StatusText = "untouched";
    MapModified = false;
    const QByteArray before = MapFileBytes();
    EXPECT_FALSE(OpenMapFile(dir + "/Maps/alps.dat"));
    EXPECT_EQ(StatusText, "untouched");
    EXPECT_FALSE(MapModified);
    EXPECT_EQ(MapFileBytes(), before);

    // A moved project: the map is looked for in the project's folder ...
    ASSERT_TRUE(QDir().mkpath(dir + "/moved"));
    ASSERT_TRUE(QFile::copy(alps, dir + "/moved/Alps.MAP"));
    // The hook returns the project file, not its folder; the map reader has to take the folder
    // from it and join the map's own file name.
    ProjectFileNameHook = [&] { return dir + "/moved/Project.net"; };
    ASSERT_TRUE(OpenMapFile("/nowhere/else/Alps.MAP"));
    EXPECT_EQ(MapFileName, dir + "/moved/Alps.MAP");
    // ... then in the program folder.
    ASSERT_TRUE(QDir().mkpath(dir + "/program"));
    ASSERT_TRUE(QFile::copy(alps, dir + "/program/Other.map"));
    const QString programFolder = ProgramFolder();
    SetProgramFolder(dir + "/program");
    // The moved folder has no Other.map, so the search goes on to the program folder. The stored
    // path uses backslashes, which must count as separators here too, or no file name could be
    // split off.
    ASSERT_TRUE(OpenMapFile("C:\\old\\place\\Other.map"));
    EXPECT_EQ(MapFileName, dir + "/program/Other.map");
    SetProgramFolder(programFolder);

    // A map that exists nowhere: false without a message.
    ClearPrompts();
    EXPECT_FALSE(OpenMapFile(dir + "/none.map"));
    EXPECT_TRUE(AskedPrompts().isEmpty());
}

TEST_F(MapFileTest, AFullDiskKeepsTheOldMapAndSaysWhy)
{
    testsupport::FullDisk disk;
    MakeMap(30, 20, true);
    const QString path = disk.dir() + "/keep.map";
    ASSERT_TRUE(SaveMapFile(path));
    const QByteArray old = readBytes(path);
    // The first save has to come before this, since it needs room. The second map is larger, 4904
    // bytes against 1904, and cannot be written.
    disk.fill();
    MakeMap(40, 40, true);
    MapFileName = "other.map";
    MapModified = true;
    ClearPrompts();
    EXPECT_FALSE(SaveMapFile(path));
    EXPECT_EQ(readBytes(path), old);
    EXPECT_TRUE(MapModified);
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_TRUE(AskedPrompts()[0].text.startsWith(path));
    EXPECT_TRUE(AskedPrompts()[0].text.contains("No space left on device")) << AskedPrompts()[0].text.toStdString();
}

TEST_F(MapFileTest, FailedSaveKeepsTheOldFile)
{
    MakeMap(30, 20, true);
    const QString path = dir + "/keep.map";
    ASSERT_TRUE(SaveMapFile(path));
    const QByteArray old = readBytes(path);

    MakeMap(40, 40, true);
    MapFileName = "other.map";
    MapModified = true;
    // The injected text stands in for a write failure and must reach the user inside the message.
    // Name and modified flag must stay, so the user can still save elsewhere.
    MapFileInjectedWriteError = "Пристрій переповнений";
    ClearPrompts();
    EXPECT_FALSE(SaveMapFile(path));
    EXPECT_EQ(readBytes(path), old);
    EXPECT_EQ(MapFileName, "other.map");
    EXPECT_TRUE(MapModified);
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].style, 16);
    EXPECT_TRUE(AskedPrompts()[0].text.contains(MapFileInjectedWriteError));
    // Nothing is left behind beside the map.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"keep.map"});

    // A folder that does not exist: nothing written, the error shown.
    MapFileInjectedWriteError.clear();
    ClearPrompts();
    // The injected error is cleared above, so the single message here comes from the missing
    // folder itself.
    EXPECT_FALSE(SaveMapFile(dir + "/missing/folder/x.map"));
    EXPECT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(MapFileName, "other.map");
}

TEST_F(MapFileTest, MenuCommandsReportTheOutcome)
{
    MakeMap(600, 400, false);
    const QString path = dir + "/menu.map";
    ASSERT_TRUE(SaveMapFile(path));

    // The queued text answers the file dialog. The successful save before it asked nothing, so the
    // two prompts counted are the dialog and the report.
    QueuePromptText(path);
    OpenMapCommand();
    QList<PromptRequest> asked = AskedPrompts();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].kind, PromptKind::OpenFile);
    EXPECT_EQ(asked[0].title, QString::fromUtf8("Відкрити карту"));
    EXPECT_EQ(asked[1].style, 64);
    EXPECT_EQ(asked[1].text, path + QString::fromUtf8("\r\nШирина=600\r\nВисота=400\r\nДані про висоти успішно завантажено"));

    // A map that is not there is told by the dialog, by its name, and asked again.
    ClearPrompts();
    QueuePromptText(dir + "/absent.map");
    OpenMapCommand();
    asked = AskedPrompts();
    // Dialog, message, dialog again. Only one answer was queued, so the second dialog goes
    // unanswered and the command ends there.
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[1].style, 48);
    EXPECT_TRUE(asked[1].text.startsWith(dir + "/absent.map\r\n")) << asked[1].text.toStdString();
    EXPECT_TRUE(asked[1].text.contains(QString::fromUtf8("не знайдено")));
    EXPECT_EQ(asked[2].kind, PromptKind::OpenFile);

    // One the map reader refuses: the failure, by its name.
    ClearPrompts();
    ASSERT_TRUE(testsupport::writeBytes(dir + "/refused.map", QByteArray(64, 'x')));
    QueuePromptText(dir + "/refused.map");
    OpenMapCommand();
    asked = AskedPrompts();
    // Only the last message is fixed here; the reader may have put one of its own before it.
    ASSERT_GE(asked.size(), 2);
    EXPECT_EQ(asked.last().style, 48);
    EXPECT_EQ(asked.last().text, QString::fromUtf8("Збій при завантаженні \r\n") + dir + "/refused.map");

    ClearPrompts();
    QueuePromptText(dir + "/saved.map");
    SaveMapCommand();
    asked = AskedPrompts();
    ASSERT_GE(asked.size(), 1);
    EXPECT_EQ(asked[0].kind, PromptKind::SaveFile);
    EXPECT_EQ(asked[0].title, QString::fromUtf8("Зберегти карту"));
    // The dialog proposes the current map's name. It is still menu.map, as neither the absent nor
    // the refused file replaced it, and the equal bytes at the end show the same for the map's
    // content.
    EXPECT_EQ(asked[0].defaultText, path);
    EXPECT_EQ(StatusText, QString::fromUtf8("saved.map було збережено"));
    EXPECT_EQ(readBytes(dir + "/saved.map"), readBytes(path));
}

TEST(MapCorners, SizeAndSpans)
{
    ElevationGrid.Redim(101, 101);
    MapRecordType r;
    r.size = 0.2f;
    ComputeMapCorners(r);
    // The size is raised in the caller's record, not just inside the calculation.
    EXPECT_EQ(r.size, 0.5f);

    r.size = 10;
    r.lat = 60;
    r.lon = 10;
    ComputeMapCorners(r);
    // 10 km on the 6367 km sphere are 0.0900 degrees of latitude. At 60 degrees north the cosine
    // is 0.5, so the same distance spans twice that in longitude, 0.1800. The corners are numbered
    // clockwise from the top left, which gives the equal pairs below.
    EXPECT_NEAR(MapCorners.lat1 - MapCorners.lat3, 0.0900, 5e-5);
    EXPECT_NEAR(MapCorners.lon2 - MapCorners.lon1, 0.1800, 5e-5);
    EXPECT_EQ(MapCorners.lat1, MapCorners.lat2);
    EXPECT_EQ(MapCorners.lat3, MapCorners.lat4);
    EXPECT_EQ(MapCorners.lon1, MapCorners.lon4);
    EXPECT_EQ(MapCorners.lon2, MapCorners.lon3);
    EXPECT_NEAR((MapCorners.lon1 + MapCorners.lon2) / 2, 10, 1e-5);

    // One row: no longitude span.
    ElevationGrid.Redim(101, 1);
    ComputeMapCorners(r);
    EXPECT_EQ(MapCorners.lon1, MapCorners.lon2);
    EXPECT_GT(MapCorners.lat1, MapCorners.lat3);
}

TEST(MapModel, FillElevationRunsAsAStoppableOperation)
{
    ElevationGrid.Redim(50, 30);
    RunLevel = 0;
    int progressCalls = 0;
    OperationHooks.ProcessEvents = [&] { ++progressCalls; };
    EXPECT_TRUE(FillElevation(-32));
    for (int x = 0; x < 50; ++x)
        for (int y = 0; y < 30; ++y)
            ASSERT_EQ(ElevationGrid(x, y), -32);
    // The fill goes column by column and yields at each eighth, so 50 columns give at least 7
    // calls. The progress total is the last column's index, 49.
    EXPECT_GE(progressCalls, 7);   // columns 0, 8, ... 48
    EXPECT_EQ(OperationProgress.ProgressTotal, 49);

    // Stop at the first yield: only the first column is filled.
    OperationHooks.ProcessEvents = [] { RunLevel = 0; };
    EXPECT_FALSE(FillElevation(7));
    // Row 29 of column 0 is new while column 1 still has the value from the first fill: the yield
    // comes after a column is complete, and a stop keeps what was already filled.
    EXPECT_EQ(ElevationGrid(0, 29), 7);
    EXPECT_EQ(ElevationGrid(1, 0), -32);
    EXPECT_EQ(StatusText, QString::fromUtf8("Зупинено користувачем."));
    // There is no fixture to restore the hook here, so the test resets it itself.
    OperationHooks.ProcessEvents = nullptr;
}

}  // namespace
