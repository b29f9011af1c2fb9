// The data parameters window's logic: what it opens with, what OK stores, the
// clutter rows, Defaults, and the clutter table file written and read back.
#include "platform/promptsink.h"
#include "runtime/settings.h"
#include "terrain/datasources.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <csignal>
#include <sys/resource.h>

namespace {

// The logic under test keeps its state in globals, so this fixture sets them before each test and
// empties the paths and tables afterwards. Settings go to a file in a scratch folder. ClutterModel
// and LandCoverMode are not touched here by name, so a test that changes them puts them back
// itself.
class DataSources : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testsupport::scratchDir();
        SettingsFilePath = dir + "/ovx.ini";
        ASSERT_TRUE(testsupport::writeBytes(SettingsFilePath, "Start\tyes\r\n"));
        ClearPrompts();
        // No test writes none.dat, so a test starts from the built-in clutter values and not from
        // a table an earlier test loaded.
        LandHeightFile = dir + "/none.dat";
        LandCoverClassTables = {};
        InitLandCoverClasses();
        GetClutterHeight(-1);
        ElevationSources = {};
        MapNoData = 0;
        MaxPflPts = 2000;
        ElevationFromFiles = 0;
        LandCoverFile.clear();
    }
    void TearDown() override
    {
        SettingsFilePath.clear();
        ClearPrompts();
        LandHeightFile.clear();
        ElevationSources = {};
        LandCoverClassTables = {};
        ElevationFromFiles = 0;
        LandCoverFile.clear();
    }
    // Turns the rows as shown into the text pairs that saving and OK take. A test can then edit
    // one row and leave the others at their displayed values.
    std::vector<ClutterRowText> Texts()
    {
        std::vector<ClutterRowText> t;
        for (const ClutterRowView& r : ClutterRows())
            t.push_back({r.height, r.density});
        return t;
    }
    QString dir;
};

TEST_F(DataSources, OpeningReadsTheRowsAndTheLandCoverChoice)
{
    // Row n comes from the keys DRVn and DATASOURCEn. Row 0 has neither key and falls back to
    // folder "C" and type 0. Types are held to 0..5, so 9 becomes 5 and -2 becomes 0, and text
    // that is no number also gives 0.
    SaveIniSetting("DRV1", "/Data/SRTM");
    SaveIniSetting("DATASOURCE1", "1");
    SaveIniSetting("DATASOURCE2", "9");
    SaveIniSetting("DATASOURCE3", "-2");
    SaveIniSetting("DATASOURCE4", "abc");
    ElevationFromFiles = 2;
    LandCoverFile = "/lc/world/UMD.IMG";
    const DataDialogValues v = ReadDataDialogValues();
    EXPECT_EQ(v.rows[0].folder, "C");
    EXPECT_EQ(v.rows[0].type, 0);
    EXPECT_EQ(v.rows[1].folder, "/Data/SRTM");
    EXPECT_EQ(v.rows[1].type, 1);
    EXPECT_EQ(v.rows[2].type, 5);
    EXPECT_EQ(v.rows[3].type, 0);
    EXPECT_EQ(v.rows[4].type, 0);
    // Reading has a side effect: the rows are stored in ElevationSources as well as returned.
    EXPECT_EQ(ElevationSources[1].folder, "/Data/SRTM");
    EXPECT_EQ(ElevationSources[2].type, 5);
    // The window counts points while MaxPflPts is one less, so 2000 opens as 2001. OK takes the
    // one off again.
    EXPECT_EQ(v.points, 2001);
    EXPECT_EQ(v.srtmUse, 2);
    // The extension decides between image and tiles whatever its letter case, here ".IMG". The
    // path for the other choice is proposed in the same folder.
    EXPECT_TRUE(v.imgChosen);
    EXPECT_EQ(v.landCoverText, "/lc/world/UMD.IMG");
    EXPECT_EQ(v.lcvPattern, "/lc/world/*.lcv");

    LandCoverFile = "/lc/tiles/*.lcv";
    const DataDialogValues w = ReadDataDialogValues();
    EXPECT_FALSE(w.imgChosen);
    EXPECT_EQ(w.landCoverText, "/lc/tiles/*.lcv");
    EXPECT_EQ(w.imgPath, "/lc/tiles/UMD1km_L.img");
    // With no LandcoverIMG setting the image path was built from the tile folder; a stored setting
    // takes precedence over that guess.
    SaveIniSetting("LandcoverIMG", "/elsewhere/g.img");
    EXPECT_EQ(ReadDataDialogValues().imgPath, "/elsewhere/g.img");
}

TEST_F(DataSources, OkStoresTheValuesAndKeepsFolderCase)
{
    DataDialogValues v = ReadDataDialogValues();
    // The blanks around the folder must go, but its letter case must stay, since folder names can
    // be case-sensitive.
    v.rows[0] = {1, "  /Data/SRTM  "};
    v.rows[4] = {5, "/Bil/Set"};
    v.noData = -9;
    v.points = 2000;
    v.iconShown = false;
    v.landCoverMode = false;
    v.landCoverText = "/lc/N45/*.lcv";
    // Emptying one name makes the rebuild visible: the name can only be back afterwards if OK
    // filled it again.
    LandCoverClassTables.name[0].clear();
    ApplyDataDialog(v, true, true, Texts());
    EXPECT_EQ(ElevationFromFiles, 2);
    EXPECT_EQ(GetIniSetting("SRTMuse", "?"), "2");
    EXPECT_EQ(GetIniSetting("LandCoverIcon", "?"), "False");
    EXPECT_EQ(MapNoData, -9);
    EXPECT_EQ(GetIniSetting("mapNoData", "?"), "-9");
    EXPECT_EQ(ElevationSources[0].folder, "/Data/SRTM");
    EXPECT_EQ(GetIniSetting("DRV0", "?"), "/Data/SRTM");
    EXPECT_EQ(GetIniSetting("DATASOURCE4", "?"), "5");
    // 2000 points are stored as 1999, the reverse of the step made on opening.
    EXPECT_EQ(MaxPflPts, 1999);
    EXPECT_EQ(GetIniSetting("MaxPflPts", "?"), "1999");
    EXPECT_EQ(LandCoverFile, "/lc/N45/*.lcv");
    EXPECT_FALSE(LandCoverMode);
    // The second argument is what comes back when the key is absent, so "?" shows that OK changed
    // LandCoverMode in memory without writing the setting.
    EXPECT_EQ(GetIniSetting("UseLandCover", "?"), "?") << "written when the program closes";
    EXPECT_EQ(GetIniSetting("LandHeightFile", "?"), LandHeightFile);
    EXPECT_EQ(LandCoverClassTables.name[0], "Вода") << "class names rebuilt";
    // TearDown does not reset this flag, and later tests in the process would otherwise run with
    // it false.
    LandCoverMode = true;
}

TEST_F(DataSources, OkWithElevationsFromTheMapLeavesTheRows)
{
    ElevationSources[2] = {3, "/gtopo"};
    MapNoData = 4;
    DataDialogValues v = ReadDataDialogValues();   // refreshes the rows from the settings
    v.rows[2] = {1, "/new"};
    v.noData = -1;
    // The copy has to be taken after ReadDataDialogValues, which replaces the "/gtopo" row set
    // above. Taken earlier, it would hold a folder that is already gone before OK runs.
    const auto before = ElevationSources;
    ApplyDataDialog(v, false, true, Texts());
    EXPECT_EQ(ElevationFromFiles, 0);
    EXPECT_EQ(MapNoData, 4);
    EXPECT_EQ(ElevationSources[2].folder, before[2].folder);
    // The key was never written, so the edited row "/new" reached neither memory nor the settings.
    EXPECT_EQ(GetIniSetting("DRV2", "?"), "?");
}

TEST_F(DataSources, ClutterRowsAndTheModelText)
{
    const std::vector<ClutterRowView> rows = ClutterRows();
    ASSERT_EQ(rows.size(), 15u);
    EXPECT_EQ(rows[0].caption, " 00   Вода");
    EXPECT_EQ(rows[13].caption, " 13   Забудована міська зона LO");
    EXPECT_EQ(rows[14].caption, " 14   Забудована міська зона HI");
    // Class 0, water, is the row that cannot be edited.
    EXPECT_FALSE(rows[0].enabled);
    EXPECT_TRUE(rows[1].enabled);
    // White text when every component is at most 160.
    EXPECT_TRUE(rows[0].whiteText);    // 0, 30, 70
    EXPECT_TRUE(rows[10].whiteText);   // 140, 72, 9
    EXPECT_FALSE(rows[3].whiteText);   // 151, 191, 71
    EXPECT_FALSE(rows[14].whiteText);  // 255, 0, 0
    EXPECT_EQ(rows[2].height, "25");
    EXPECT_EQ(rows[2].density, "60");
    // Densities are shown in percent, while the tables hold fractions: 200 here stands for 2.0.
    EXPECT_EQ(rows[14].density, "200");
    EXPECT_EQ(rows[10].density, "5");
    EXPECT_EQ(ClutterModelText(), "");
    // With M at 0 the text is empty. Otherwise M is printed as a whole number and K, X and Y with
    // three decimals.
    ClutterModel = {2, 5, 1.5, 0};
    EXPECT_EQ(ClutterModelText(), testsupport::localNumber(QStringLiteral("M=2\r\nK=5.000\r\nX=1.500\r\nY=0.000")));
    ClutterModel = {};
}

TEST_F(DataSources, SaveClampsAndLoadReadsItBack)
{
    std::vector<ClutterRowText> t = Texts();
    // The writer holds heights to 0..100 and densities to 0..500 percent, and writes whole
    // percents. So 150,800 becomes 100,500 and 33.5 becomes 34, while the height 12.5 keeps its
    // fraction. Text that is no number is written as 0.
    t[1] = {"150", "800"};
    t[2] = {"12.5", "33.5"};
    t[3] = {"-4", "x"};
    const QString path = dir + "/table.dat";
    ASSERT_TRUE(SaveClutterTable(path, t));
    // A successful save also makes the file the current table.
    EXPECT_EQ(LandHeightFile, path);
    // Splitting at LF leaves the CR on each piece, which lets the loop below check the CR LF line
    // ends.
    const QList<QByteArray> lines = testsupport::readBytes(path).split('\n');
    ASSERT_EQ(lines.size(), 17);   // 16 lines and the empty rest after the last line end
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(lines[i].endsWith('\r')) << i;
    EXPECT_EQ(lines[0], "0,0\r");
    EXPECT_EQ(lines[1], "100,500\r");
    EXPECT_EQ(lines[2], "12.5,34\r");
    EXPECT_EQ(lines[3], "0,0\r");
    EXPECT_EQ(lines[14], "30,200\r");
    // Classes 0 to 14 take the first fifteen lines; the sixteenth holds M, K, X and Y.
    EXPECT_EQ(lines[15], "0,0,0,0\r");
    EXPECT_TRUE(lines[16].isEmpty());

    // Read back: the values as saved, and M, K, X, Y stay 0.
    ClutterModel = {3, 1, 1, 1};
    // The model was set to non-zero values just before, so the zeros checked below must come from
    // the file's last line.
    ASSERT_TRUE(LoadClutterTable(path));
    EXPECT_EQ(LandCoverClassTables.clutterHeight[1], 100);
    EXPECT_EQ(LandCoverClassTables.clutterDensity[1], 5.0);
    EXPECT_EQ(LandCoverClassTables.clutterHeight[2], 12.5);
    EXPECT_EQ(ClutterModel.M, 0);
    EXPECT_EQ(ClutterModelText(), "");
    // A missing file gives false and leaves the current table name alone.
    EXPECT_FALSE(LoadClutterTable(dir + "/missing.dat"));
    EXPECT_EQ(LandHeightFile, path);

    // A file written by hand is read as written: the limits are the writer's and
    // the rows' own, for what the user types.
    const QString hand = dir + "/hand.dat";
    ASSERT_TRUE(testsupport::writeBytes(hand, "120,600\r\n-5,-3\r\n100,500\r\n"));
    ASSERT_TRUE(LoadClutterTable(hand));
    EXPECT_EQ(LandCoverClassTables.clutterHeight[0], 120);
    EXPECT_EQ(LandCoverClassTables.clutterDensity[0], 6.0);
    EXPECT_EQ(LandCoverClassTables.clutterHeight[1], -5);
    EXPECT_EQ(LandCoverClassTables.clutterDensity[1], -0.03);
    EXPECT_EQ(LandCoverClassTables.clutterHeight[2], 100);
    EXPECT_EQ(LandCoverClassTables.clutterDensity[2], 5.0);
    // The rows show the values read, and saving holds them to the writer's limits.
    const std::vector<ClutterRowText> shown = Texts();
    ASSERT_TRUE(SaveClutterTable(path, shown));
    EXPECT_TRUE(testsupport::readBytes(path).startsWith("100,500\r\n0,0\r\n100,500\r\n"));
}

TEST_F(DataSources, OkTakesTheWiderBoundsAndLeavesNonNumbers)
{
    // OK allows heights up to 200 and densities up to 1000 percent, wider than the file writer. So
    // 150,800 is kept as 150 and 8.0, while 250 falls to 200 and 1200.4 percent to 10.0.
    std::vector<ClutterRowText> t = Texts();
    t[1] = {"150", "800"};
    t[2] = {"250", "1200.4"};
    // Unlike saving, which writes 0 for such text, OK keeps the class's previous values.
    t[3] = {"abc", ""};
    // A comma is accepted as the decimal mark.
    t[4] = {"7,5", "12,5"};
    ApplyClutterRows(t);
    const auto& tb = LandCoverClassTables;
    EXPECT_EQ(tb.clutterHeight[1], 150);
    EXPECT_EQ(tb.clutterDensity[1], 8.0);
    EXPECT_EQ(tb.clutterHeight[2], 200);
    EXPECT_EQ(tb.clutterDensity[2], 10.0);
    EXPECT_EQ(tb.clutterHeight[3], 15) << "no number: unchanged";
    EXPECT_EQ(tb.clutterDensity[3], 1.0);
    EXPECT_EQ(tb.clutterHeight[4], 7.5);
    EXPECT_EQ(tb.clutterDensity[4], 0.12) << "12.5 % made whole, halves to even";
}

TEST_F(DataSources, DefaultsShowBuiltInValuesButKeepTheTables)
{
    const QString path = dir + "/t.dat";
    ASSERT_TRUE(testsupport::writeBytes(path, "1,1\r\n2,2\r\n3,3\r\n4,4\r\n5,5\r\n6,6\r\n7,7\r\n8,8\r\n9,9\r\n10,10\r\n"
                                              "11,11\r\n12,12\r\n13,13\r\n14,14\r\n15,15\r\n2,1,2,3\r\n"));
    ASSERT_TRUE(LoadClutterTable(path));
    // Confirms that the file's last line was taken, so that M being 0 after Defaults is a real
    // change.
    ASSERT_EQ(ClutterModel.M, 2);
    const auto heights = LandCoverClassTables.clutterHeight;
    const auto densities = LandCoverClassTables.clutterDensity;
    // Defaults returns rows for display and clears the model, but the loaded heights and densities
    // stay. Class 1 shows 15 although its table still holds the 2 from the file.
    const std::vector<ClutterRowView> rows = DefaultClutterRows();
    EXPECT_EQ(rows[1].height, "15");
    EXPECT_EQ(rows[14].density, "200");
    EXPECT_EQ(LandCoverClassTables.clutterHeight, heights);
    EXPECT_EQ(LandCoverClassTables.clutterDensity, densities);
    EXPECT_EQ(ClutterModel.M, 0);
    EXPECT_EQ(ClutterModel.K, 0);
    EXPECT_EQ(LandHeightFile, path);
}

TEST_F(DataSources, ShortOddAndOverlongFilesChangeOnlyWhatTheReaderTakes)
{
    struct Case {
        const char* what;
        QByteArray text;
        int cls;
        double height, density;
    };
    // A class without a line, or a line without a comma, keeps the built-in value for what is
    // lacking: class 10 stays at density 0.05 and class 1 at 1.0. A number ends at the first
    // character that does not belong to it, so "40xxx" is 40 percent.
    const Case cases[] = {
        {"ten lines: class 9 set", "1,1\r\n1,1\r\n1,1\r\n1,1\r\n1,1\r\n1,1\r\n1,1\r\n1,1\r\n1,1\r\n9,90\r\n", 9, 9, 0.9},
        {"ten lines: class 10 kept", "1,1\r\n1,1\r\n1,1\r\n1,1\r\n1,1\r\n1,1\r\n1,1\r\n1,1\r\n1,1\r\n9,90\r\n", 10, 1,
         0.05},
        {"a line without comma: height only", "12\r\n", 0, 12, 0},
        {"height only, class 1", "0\r\n12\r\n", 1, 12, 1.0},
        {"no numbers", "abc,xyz\r\n", 0, 0, 0},
        {"binary bytes", QByteArray("\x01\xff\xfe,\x80\x90", 6) + "\r\n7,70\r\n", 1, 7, 0.7},
        {"long line", "3" + QByteArray(5000, ' ') + ",40" + QByteArray(5000, 'x') + "\r\n", 0, 3, 0.4},
    };
    for (const Case& k : cases) {
        // Loading changes only what the file covers, so values from the previous case would show
        // through without this reset.
        LandCoverClassTables = {};
        InitLandCoverClasses();
        const QString path = dir + "/case.dat";
        ASSERT_TRUE(testsupport::writeBytes(path, k.text));
        ASSERT_TRUE(LoadClutterTable(path)) << k.what;
        EXPECT_EQ(LandCoverClassTables.clutterHeight[size_t(k.cls)], k.height) << k.what;
        EXPECT_DOUBLE_EQ(LandCoverClassTables.clutterDensity[size_t(k.cls)], k.density) << k.what;
    }
}

// Saving used to create the file anew, so a write that failed part-way lost the
// old table. A failure now keeps the old file and the old name, and says so.
TEST_F(DataSources, FailedSaveKeepsTheOldTable)
{
    const QString path = dir + "/keep.dat";
    const QByteArray old = "5,50\r\n";
    ASSERT_TRUE(testsupport::writeBytes(path, old));
    // Differs from the save target, so a name changed by mistake would be noticed.
    LandHeightFile = dir + "/current.dat";
    // Files of this process may not grow past 40 bytes: the table (about 100 bytes)
    // fails part-way.
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write fail with an error that SaveClutterTable can handle.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered; the hard limit stays, so the process may raise it again
    // afterwards.
    small.rlim_cur = 40;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later, because the limit covers every file the process
    // writes, including a test report. Limit and signal handler are restored first.
    const bool saved_ok = SaveClutterTable(path, Texts());
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(testsupport::readBytes(path), old);
    EXPECT_EQ(LandHeightFile, dir + "/current.dat");
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].text, "Не вдається зберегти " + path);
    EXPECT_EQ(AskedPrompts()[0].style, 48);

    // A folder that cannot hold the file: the same.
    EXPECT_FALSE(SaveClutterTable(path + "/inside.dat", Texts()));
    // keep.dat is a regular file, so nothing can be created beneath it.
    EXPECT_EQ(LandHeightFile, dir + "/current.dat");
}

}  // namespace
