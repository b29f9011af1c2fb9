// The map properties window's logic: the preview texts and corners, the caption,
// the SRTM folder question, the unit elevation rule and the steps of the map
// extraction that need no tiles.
#include "geo/coordtext.h"
#include "platform/helpers.h"
#include "platform/promptsink.h"
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "terrain/mapproperties.h"
#include "terrain/tilefiles.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

TEST(MapPreview, WorkedExampleAtTheEquator)
{
    // Only the size is set; the centre stays at the record's default of latitude 0 and longitude
    // 0, so the corners must lie evenly around zero.
    MapRecordType r;
    r.size = 50;
    MapCornersType c;
    const MapPreview p = ComputeMapPreview(r, 400, 400, c);
    EXPECT_EQ(p.widthKm, testsupport::localNumber("50.00"));
    EXPECT_FALSE(p.warning);
    const QStringList lines = p.corners.split(kCrLf);
    // Four blocks of a heading and two coordinates, each followed by an empty line, make 16 lines;
    // the resolution block adds 3. The bottom left corner comes before the bottom right one in the
    // text, so number 4 is printed ahead of number 3.
    ASSERT_EQ(lines.size(), 19);
    // Blocks: top left (1), top right (2), bottom left (4), bottom right (3).
    EXPECT_EQ(lines[0], "Вгорі ліворуч");
    EXPECT_EQ(lines[1], FormatLat(c.lat1));
    EXPECT_EQ(lines[2], FormatLon(c.lon1));
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "Вгорі праворуч");
    EXPECT_EQ(lines[6], FormatLon(c.lon2));
    EXPECT_EQ(lines[8], "Внизу ліворуч");
    EXPECT_EQ(lines[9], FormatLat(c.lat4));
    EXPECT_EQ(lines[10], FormatLon(c.lon4));
    EXPECT_EQ(lines[12], "Внизу праворуч");
    EXPECT_EQ(lines[14], FormatLon(c.lon3));
    EXPECT_EQ(lines[16], "Роздільність");
    // 50000 m over 400 pixels are 125.0 m, and about 0.4499 degrees * 3600 / 400 are 4.05
    // arcseconds.
    EXPECT_EQ(lines[17], testsupport::localNumber("125.0 m/pixel"));
    EXPECT_EQ(lines[18], testsupport::localNumber("4.05 arcsecond"));
    // 50 km on the 6367 km sphere: 0.44995 degrees north to south; square pixels.
    const double span = 50.0 / 6367.0 / 0.017453292519943278;
    EXPECT_FLOAT_EQ(c.lat1, float(span / 2));
    EXPECT_FLOAT_EQ(c.lat3, float(-span / 2));
    EXPECT_FLOAT_EQ(c.lon1, float(-span / 2));
    EXPECT_FLOAT_EQ(c.lon3, float(span / 2));
    EXPECT_EQ(c.lat1, c.lat2);
    EXPECT_EQ(c.lon1, c.lon4);
}

TEST(MapPreview, EastWestSpanFollowsThePixelsAndTheLatitude)
{
    MapRecordType r;
    r.lat = 60;
    r.lon = 10;
    r.size = 20;
    MapCornersType c;
    const MapPreview p = ComputeMapPreview(r, 800, 400, c);
    // The record's size is the north-south extent. Pixels are square, so a picture twice as wide
    // as high covers 2 * 20 = 40 km from west to east.
    EXPECT_EQ(p.widthKm, testsupport::localNumber("40.00"));
    const double dlat = 20.0 / 6367.0 / 0.017453292519943278;
    // The longitude span grows with the ratio of width to height and again with 1 / cos(latitude):
    // 0.18 degrees * 2 / 0.5 give about 0.72 degrees.
    const double dlon = dlat / 400 * 800 / std::cos(60 * 0.017453292519943278);
    EXPECT_NEAR(c.lon3 - c.lon1, dlon, 1e-5);
    EXPECT_NEAR(c.lat1 - c.lat3, dlat, 1e-5);
    EXPECT_EQ(p.locator, FormatLocator(10, 60));
}

TEST(MapPreview, WarningAbove2000PixelsOrKilometres)
{
    struct Case {
        int w, h;
        float size;
        bool warn;
    };
    // The first three cases pass one limit each by a single unit. The last one sits exactly on all
    // three limits and must not warn, so the comparison is strictly greater.
    for (const Case& k : {Case{2001, 400, 50, true}, Case{400, 2001, 50, true}, Case{400, 400, 2001, true},
                          Case{2000, 2000, 2000, false}}) {
        MapRecordType r;
        r.size = k.size;
        MapCornersType c;
        EXPECT_EQ(ComputeMapPreview(r, k.w, k.h, c).warning, k.warn) << k.w << "x" << k.h << " " << k.size;
    }
}

TEST(MapPreview, SizeBelowHalfAKilometreBecomesHalf)
{
    MapRecordType r;
    r.size = 0.2f;
    MapCornersType c;
    const MapPreview p = ComputeMapPreview(r, 400, 400, c);
    // The preview corrects the caller's record, so the enlarged size is what a later step sees.
    // The resolution follows from it: 500 m / 400 = 1.25, shown as 1.3.
    EXPECT_EQ(r.size, 0.5f);
    EXPECT_TRUE(p.corners.endsWith(testsupport::localNumber("1.3 m/pixel" + kCrLf + "0.04 arcsecond"))) << p.corners.toStdString();
    EXPECT_FLOAT_EQ(c.lat1 - c.lat3, float(0.5 / 6367.0 / 0.017453292519943278));
}

TEST(MapProperties, CaptionOfANewMap)
{
    QString name;
    EXPECT_EQ(MapPropertiesCaption(name), "Властивості ../Нова карта");
    // An empty name is filled in through the reference, so asking for the caption also names the
    // map. The caption itself shows the file name without its folder.
    EXPECT_EQ(name, "Нова карта");
    name = "/maps/Alps.map";
    EXPECT_EQ(MapPropertiesCaption(name), "Властивості ../Alps.map");
}

TEST(MapProperties, OptionByteAndUnitElevations)
{
    // The first flag gives 1 and the other two together 6, that is 2 + 4, so the flags combine
    // without overlapping. AnsweredSrtmQuestionGoesOnInOrder requests option 6 and sees both the
    // merge and the greyscale step.
    EXPECT_EQ(MapOptionByte(true, false, false), 1);
    EXPECT_EQ(MapOptionByte(false, true, true), 6);
    struct Case {
        float unit, cell, want;
    };
    // A unit elevation of 0 counts as not set and takes the cell's value, even a negative one: 0
    // on -3 gives -3, where a plain maximum would give 0. Otherwise the higher of the two wins, so
    // 120 on 80 stays 120 and 10 on 300 becomes 300.
    for (const Case& k : {Case{0, -3, -3}, Case{120, 80, 120}, Case{5, -3, 5}, Case{10, 300, 300}})
        EXPECT_EQ(AdjustedUnitElevation(k.unit, k.cell), k.want) << k.unit << " on " << k.cell;
}

TEST(MapProperties, PictureWindowsAreMatchedByFileNameWithoutCase)
{
    // Folders are dropped before the comparison, with both kinds of slash accepted, and upper and
    // lower case count as equal.
    EXPECT_TRUE(CaptionNamesPicture("..\\ALPS.bmp", "/maps/alps.bmp"));
    EXPECT_TRUE(CaptionNamesPicture("/other/Alps.BMP", "alps.bmp"));
    EXPECT_FALSE(CaptionNamesPicture("..\\alps2.bmp", "/maps/alps.bmp"));
}

// Fills the array from the front; rows not given stay as default construction leaves them. The
// list may have at most five entries, since the index is not checked.
std::array<ElevationSourceRow, 5> Rows(std::initializer_list<ElevationSourceRow> given)
{
    std::array<ElevationSourceRow, 5> rows;
    size_t i = 0;
    for (const ElevationSourceRow& r : given)
        rows[i++] = r;
    return rows;
}

TEST(SrtmFolderQuestion, AskedOnlyWithoutTheLocalFolder)
{
    struct Case {
        const char* what;
        std::array<ElevationSourceRow, 5> rows;
        QString local;
        int16_t mode;
        bool ask, match;
    };
    // A row of kind 1 is an SRTM folder. The mode decides what an unmatched folder means: in mode
    // 2 nothing is asked, and in mode 0 an empty local folder counts as a match. In mode 1 the
    // question comes up unless at least one SRTM row is the local folder, compared without case
    // and without a closing separator. A parent or sibling folder is no match.
    const Case cases[] = {
        {"one row on the local folder, other case", Rows({{1, "/Data/SRTM/Tiles"}, {1, "/else/x"}}), "/data/srtm/tiles", 1,
         false, true},
        {"the same folder with and without its closing separator", Rows({{1, "/data/srtm/"}}), "/data/srtm", 1, false,
         true},
        {"a folder beside the local one is another folder", Rows({{1, "/Data/SRTM/N45"}}), "/data/srtm/tiles", 1, true,
         false},
        {"local files only", Rows({{1, "/else/x"}}), "/data/srtm/", 2, false, false},
        {"empty local, download without keeping", Rows({{1, "/else/x"}}), "", 0, false, true},
        {"empty local, download and keep", Rows({{1, "/else/x"}}), "", 1, true, false},
        {"other folders", Rows({{1, "/a/b"}, {2, "/c/d"}, {1, "/e/f"}}), "/data/srtm/", 1, true, false},
        {"no SRTM row", Rows({{2, "/a/b"}}), "/data/srtm/", 1, false, false},
    };
    for (const Case& k : cases) {
        const SrtmFolderCheck c = CheckSrtmFolders(k.rows, k.local, k.mode, "&Параметри", "&Інтернет");
        EXPECT_EQ(c.ask, k.ask) << k.what;
        EXPECT_EQ(c.match, k.match) << k.what;
    }
    const SrtmFolderCheck c =
        CheckSrtmFolders(Rows({{1, "/a/B"}, {2, "/c/d"}, {1, "/e/f"}}), "/Data/srtm/", 1, "&Параметри ", "& Інтернет");
    // The folders named are those the tiles are read from, not their parents.
    EXPECT_EQ(c.text, "Параметри - Інтернет - SRTM\r\n/a/B/\r\n/e/f/\r\n<>\r\n/Data/srtm/");
}

// Runs the extraction against a small known map with the window's actions replaced by recorders,
// so a test can check both the order of the steps and what happened to the map. The settings go to
// a scratch file, which lets tests read back what was written.
class ExtractionSteps : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testsupport::scratchDir();
        SettingsFilePath = dir + "/ovx.ini";
        ASSERT_TRUE(testsupport::writeBytes(SettingsFilePath, "Start\tyes\r\n"));
        OperationHooks.ProcessEvents = [] {};
        ClearPrompts();
        RunLevel = 0;
        SrtmInternet = 1;
        SrtmLocalPath = dir + "/local/";
        MapRecord = {};
        // Together with the 3 by 3 grid and its 55 in the middle, this marks the map before the
        // extraction. The request asks for other sizes, so a map that was changed too early is
        // noticed.
        MapRecord.size = 7;
        ElevationGrid.Redim(3, 3);
        ElevationGrid(1, 1) = 55;
        ElevationSources = {};
        MapFileName = "/maps/old.map";
        MapModified = false;
        MapNoData = 0;
    }
    void TearDown() override
    {
        OperationHooks.ProcessEvents = nullptr;
        MapNoData = 0;
        SettingsFilePath.clear();
        ClearPrompts();
        SrtmLocalPath.clear();
        ElevationSources = {};
        RunLevel = 0;
    }
    // Builds steps that append a word to calls when they run. Steps not set here stay unset, and
    // an extraction with option 1 still runs to its end without them. The lambdas hold the
    // fixture's pointer, so the result must not be kept beyond the test.
    MapExtractionSteps Recording()
    {
        MapExtractionSteps s;
        s.hideWindow = [this] { calls << "hide"; };
        s.unloadWindow = [this] { calls << "unload"; };
        s.openInternetOptions = [this](int page) { calls << QStringLiteral("options %1").arg(page); };
        s.drawPicture = [this](const QString& name) {
            calls << "draw " + name;
            return ExtractedMapShown::Whole;
        };
        s.loadLandCover = [this] {
            calls << "landcover";
            return true;
        };
        s.updateHistory = [this] { calls << "history"; };
        return s;
    }
    // No elevation source is chosen in this request; as it stands the extraction has nothing to
    // do, so a test that wants more fills in at least one row.
    MapExtractionRequest Request()
    {
        MapExtractionRequest r;
        r.record.lon = 10;
        r.record.lat = 45;
        r.record.size = 20;
        r.width = 30;
        r.height = 20;
        r.option = 1;
        return r;
    }
    QString dir;
    QStringList calls;
};

// The drawn map's picture: the map's name with its extension's letters replaced
// by the picture extension; a map never saved ("Нова карта") keeps its whole name
// and takes the extension with its point.
TEST_F(ExtractionSteps, ThePicturesNameFollowsTheMapsName)
{
    // The last case has a point in its folder only. It must not be taken for the start of an
    // extension, or the name would be cut inside the folder.
    const struct {
        const char* map;
        const char* picExt;   // "" : no setting
        const char* picture;
    } cases[] = {
        {"/maps/old.map", "", "/maps/old.bmp"},
        {"/maps/old.map", "png", "/maps/old.png"},
        {"Нова карта", "", "Нова карта.bmp"},
        {"Нова карта", "jpg", "Нова карта.jpg"},
        {"/maps.d/Нова карта", "", "/maps.d/Нова карта.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map);
        // The settings file is rewritten for each case. An empty picExt writes an empty file, so
        // the setting is absent rather than blank and the default bmp applies.
        ASSERT_TRUE(testsupport::writeBytes(SettingsFilePath, *c.picExt ? QByteArray("PicExt\t") + c.picExt + "\r\n"
                                                                        : QByteArray()));
        MapFileName = QString::fromUtf8(c.map);
        EXPECT_EQ(MapPictureName(), QString::fromUtf8(c.picture));
    }
}

TEST_F(ExtractionSteps, NoRowChosenChangesNothing)
{
    // Kept to show that an extraction without a source returns before it saves settings, hides the
    // window or touches the map.
    const QByteArray ini = testsupport::readBytes(SettingsFilePath);
    EXPECT_EQ(MapExtraction(Request(), Recording()), MapExtractionOutcome::NothingToDo);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(MapRecord.size, 7.0f);
    EXPECT_EQ(ElevationGrid.nx(), 3);
    EXPECT_FALSE(MapModified);
    EXPECT_EQ(testsupport::readBytes(SettingsFilePath), ini);
    EXPECT_EQ(RunLevel, 0);
}

TEST_F(ExtractionSteps, CancelledSrtmQuestionOpensTheInternetOptions)
{
    MapExtractionRequest r = Request();
    r.rows[0] = {1, "/Elsewhere/Tiles"};
    // The blanks around the folder are there to be removed: the message, the stored setting and
    // ElevationSources must all show /Other/One without them.
    r.rows[3] = {1, " /Other/One "};
    QueuePromptButton(MsgAnswer::Cancel);
    EXPECT_EQ(MapExtraction(r, Recording()), MapExtractionOutcome::Cancelled);
    // The window is closed before the question is asked, and cancelling leads to the internet
    // options instead of the drawing. No later step may appear here.
    EXPECT_EQ(calls, QStringList({"hide", "unload", "options 2"}));
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].style, 49);
    EXPECT_EQ(AskedPrompts()[0].text, "Параметри - Інтернет - SRTM\r\n/Elsewhere/Tiles/\r\n/Other/One/\r\n<>\r\n" +
                                          SrtmFolderOf(SrtmLocalPath));
    // The map stays as it was (the question comes before anything of it changes),
    // and the stop is reported; the source rows and settings are the new ones.
    EXPECT_EQ(MapRecord.lon, 0.0f);
    EXPECT_EQ(MapRecord.adjust, 0);
    EXPECT_FALSE(MapModified);
    EXPECT_EQ(ElevationGrid.nx(), 3);
    EXPECT_EQ(ElevationGrid(1, 1), 55);
    EXPECT_EQ(StatusText, "Зупинено користувачем.");
    // Sources are stored before the question, so they survive a cancel. The row's index becomes
    // part of the setting's name: rows[3] is written as DRV3 and DATASOURCE3.
    EXPECT_EQ(GetIniSetting("DRV3", "?"), "/Other/One");
    EXPECT_EQ(ElevationSources[3].folder, "/Other/One");
    EXPECT_EQ(GetIniSetting("DATASOURCE3", "?"), "1");
    EXPECT_EQ(RunLevel, 0);
}

TEST_F(ExtractionSteps, AnsweredSrtmQuestionGoesOnInOrder)
{
    MapExtractionRequest r = Request();
    // The folder has no tiles, and with ignoreMissing set that brings no further prompt: the one
    // counted below is the SRTM question.
    r.rows[0] = {1, dir + "/none"};
    r.ignoreMissing = true;
    MapExtractionSteps s = Recording();
    s.greyscale = [this] { calls << "grey"; };
    s.openMerge = [this] { calls << "merge"; };
    s.autoRedraw = [] { return true; };
    s.unitUpper = [] { return 0; };
    s.drawNetworks = [this] { calls << "networks"; };
    r.option = 6;
    QueuePromptButton(MsgAnswer::Ok);
    EXPECT_EQ(MapExtraction(r, s), MapExtractionOutcome::Done);
    EXPECT_EQ(AskedPrompts().size(), 1);
    // The picture is drawn before the merge and greyscale steps, and land cover, networks and
    // history follow. The settings file has no PicExt, so old.map is drawn as old.bmp.
    EXPECT_EQ(calls, QStringList({"hide", "unload", "draw /maps/old.bmp", "merge", "grey", "landcover", "networks",
                                  "history"}));
    // A grid without a valid cell: both ends of the range are the no-data value.
    EXPECT_EQ(MapRecord.hmin, 0.0f);
    EXPECT_EQ(MapRecord.hmax, 0.0f);
    EXPECT_EQ(MapRecord.maxx, 0.0f);
    EXPECT_EQ(RunLevel, 0);
}

TEST_F(ExtractionSteps, FailedGridFillEndsTheExtraction)
{
    MapExtractionRequest r = Request();
    // Kind 2 is not an SRTM row, so no question comes before the fill. The non-zero no-data value
    // is what makes the extraction fill the grid first.
    r.rows[0] = {2, dir + "/dted"};
    r.noData = -5;
    // The fill sees the stop at its first progress step.
    OperationHooks.ProcessEvents = [] { RunLevel = 0; };
    EXPECT_EQ(MapExtraction(r, Recording()), MapExtractionOutcome::Failed);
    // Neither the drawing nor the history step is reached. The settings were written before the
    // fill and therefore keep the new values checked below.
    EXPECT_EQ(calls, QStringList({"hide", "unload"}));
    EXPECT_EQ(RunLevel, 0);
    EXPECT_EQ(GetIniSetting("mapNoData", "?"), "-5");
    EXPECT_EQ(GetIniSetting("IGNMIS", "?"), "False");
    EXPECT_EQ(MapRecord.hmin, 0.0f);
}

// What the pictures show is taken before the extraction's frame clears it: an
// extraction that takes the map before back (a failed fill, a drawing stopped
// before its picture) gives it back after that map, one run to its end lets it go.
TEST_F(ExtractionSteps, ThePicturesViewsComeBackWithTheMapBefore)
{
    // Keeps the hooks as SetUp left them. Each run installs lambdas that refer to its own case,
    // and they are replaced by this copy before the checks, so a failing ASSERT cannot leave them
    // behind.
    const OperationHooksRecord hooks = OperationHooks;
    struct Case {
        const char* what;
        int16_t noData;              // -5: a fill, stopped at its first step
        ExtractedMapShown drawn;
        MapExtractionOutcome outcome;
        const char* end;
    };
    for (const Case& c : {Case{"run to its end", 0, ExtractedMapShown::Whole, MapExtractionOutcome::Done, "let go"},
                          Case{"a failed fill", -5, ExtractedMapShown::Whole, MapExtractionOutcome::Failed, "back"},
                          Case{"a drawing stopped before its picture", 0, ExtractedMapShown::Not,
                               MapExtractionOutcome::Stopped, "back"}}) {
        SCOPED_TRACE(c.what);
        calls.clear();
        MapExtractionRequest r = Request();
        r.rows[0] = {1, dir + "/none"};
        r.ignoreMissing = true;
        r.noData = c.noData;
        MapExtractionSteps s = Recording();
        // Replaces the recording step so that the case chooses the drawing's result. Not is what
        // turns the third run into a stopped one.
        s.drawPicture = [&c](const QString&) { return c.drawn; };
        s.keepPictureViews = [this] { calls << "keep"; };
        s.endPictureViews = [this](bool putBack) { calls << (putBack ? "back" : "let go"); };
        OperationHooks.ClearPictureOverlays = [this] { calls << "clear"; };
        OperationHooks.ProcessEvents = [&c] {
            // Stops only a run with a no-data value, and only while RunLevel shows the map
            // statistics operation; yields under another code pass unhindered.
            if (c.noData != 0 && RunLevel == int(OperationCode::MapStatistics))
                RunLevel = 0;
        };
        // In this mode a folder other than the local one raises no question, so the SRTM row needs
        // no queued answer.
        SrtmInternet = 2;
        EXPECT_EQ(MapExtraction(r, s), c.outcome);
        OperationHooks = hooks;
        ASSERT_GE(calls.size(), 2);
        // The views have to be kept before the overlays are cleared; in the opposite order there
        // would be nothing left to give back.
        EXPECT_EQ(calls.mid(0, 2), QStringList({"keep", "clear"})) << calls.join(" ").toStdString();
        // The views are ended exactly once, either returned or released, and as the very last
        // step, after the map itself has been settled.
        EXPECT_EQ(calls.filter("back").size() + calls.filter("let go").size(), 1) << calls.join(" ").toStdString();
        EXPECT_EQ(calls.last(), c.end) << calls.join(" ").toStdString();
    }
}

}  // namespace
