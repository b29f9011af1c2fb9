// The picture drawing properties without the dialog: what updatefields shows,
// whether a picture shows the map in memory, the modes, and what Draw and Stereo
// store.
#include "render_fixture.h"

#include "render/picpro.h"
#include "runtime/settings.h"
#include "testing/testsupport.h"

namespace {

// Runs the picture properties logic as plain function calls, with shared globals as its input and
// output. PicProUpdateFields fills the working copy DrawParams from the map in memory or from the
// picture window and returns the texts to show; PicProSetMode and SetPicProField then edit that
// copy. PicProDraw carries it, with the choices, into MapRecord, MapCorners and the settings and
// sets RunLevel, while PicProStore leaves RunLevel alone. The tests that edit and draw keep this
// order, because a later update would load DrawParams afresh.
class PicPro : public RenderTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first: it creates the program folder used below and resets
        // MapRecord and MapCorners, so running it later would wipe the map filled in here.
        RenderTest::SetUp();
        SettingsFilePath = program + "/ovx.ini";
        ASSERT_TRUE(testsupport::writeBytes(SettingsFilePath, "Start\tyes\r\n"));
        // A 201 x 101 map.
        ElevationGrid.Redim(201, 101);
        MapRecord.lon = -73.5f;
        MapRecord.lat = 45.5f;
        MapRecord.size = 10;
        MapRecord.Mapmode = 2;
        MapRecord.minx = 10;
        MapRecord.maxx = 500;
        MapRecord.con = 40;
        MapRecord.bri = 60;
        MapRecord.light = 315;
        // c1 packs the four contour boxes as bits 1, 2, 4 and 8: 5 = 1 + 4 ticks the first and
        // third.
        MapRecord.c1 = 5;
        MapRecord.hmin = 12;
        MapRecord.hmax = 345.3f;
        MapRecord.hmoy = -3.04f;
        ComputeMapCorners(MapRecord);
        MapCorners.city = 0;
        MapFileName = program + "/maps/Relief.map";
        ContourInterval = 0;
        AbsoluteScale = 0;
    }
    void TearDown() override
    {
        // Closes the picture windows while the settings path, grid and map name are still in
        // place; only then are those globals put back.
        RenderTest::TearDown();
        SettingsFilePath.clear();
        ElevationGrid.Redim(1, 1);
        MapFileName.clear();
    }
    // The map picture of the current map, width x height pixels.
    frmPic* MapPicture(int width, int height)
    {
        // Corner 1 is the north-west and corner 3 the south-east, which gives west, east, south
        // and north in the order MapWindow takes them.
        frmPic* w = MapWindow(width, height, MapCorners.lon1, MapCorners.lon3, MapCorners.lat3, MapCorners.lat1);
        w->Source = MapFileName;
        w->filename = program + "/pics/Relief.bmp";
        return w;
    }
};

TEST_F(PicPro, NewPictureTextShowsTheMapAndTakesNothingFromTheWindow)
{
    frmPic* w = MapPicture(201, 101);
    w->hmin = 1;
    w->hmax = 2;
    w->Mapmode = 4;
    // With this flag at -1 the map's mode 2 wins over the window's 4, and the path line stays
    // empty although the window has a filename.
    NewPictureFlag = -1;
    const PicProView v = PicProUpdateFields(w);
    EXPECT_EQ(v.caption, "../Нове зображення властивості");
    EXPECT_EQ(v.label1, "Джерело даних про висоту: " + MapFileName +
                            testsupport::localNumber("\r\nСтатистика карти: Мінімум 12.0 m - Максимум 345.3 m - В середньому -3.0 m") +
                            "\r\nПідходить дані про висоту в пам'яті\r\nШирина =201 Пікселів  Висота=101 Пікселів"
                            "\r\nШлях: ");
    EXPECT_EQ(v.mode, 2);
    EXPECT_EQ(DrawParams.map, MapRecord);
    EXPECT_EQ(DrawParams.corners, MapCorners);
    // No window at all: the new picture is drawn from the map in memory, which the
    // text describes (not "does not fit" with sizes of 0 beside a good map).
    const PicProView none = PicProUpdateFields(nullptr);
    EXPECT_TRUE(none.label1.contains("\r\nПідходить дані"));
    EXPECT_TRUE(none.label1.contains(QStringLiteral("Ширина =%1 Пікселів  Висота=%2 Пікселів")
                                         .arg(ElevationGrid.nx())
                                         .arg(ElevationGrid.ny())));
    // No map either: nothing fits, and there is no size.
    ElevationGrid.Redim(0, 0);
    const PicProView empty = PicProUpdateFields(nullptr);
    EXPECT_TRUE(empty.label1.contains("Не підходить дані"));
    EXPECT_TRUE(empty.label1.contains("Ширина =0 Пікселів  Висота=0 Пікселів"));
}

TEST_F(PicPro, AMapPictureShowsItsOwnValuesUnlessItNeverCarriedAny)
{
    frmPic* w = MapPicture(201, 101);
    w->Mapmode = 5;
    w->minx = 100;
    w->maxx = 1100;
    w->con = 10;
    w->bri = 20;
    w->light = 90;
    w->c1 = 10;
    w->adjust = 3;
    w->city = 1;
    w->hmin = 5;
    w->hmax = 5;   // never carried map values
    w->hmoy = 5;
    // Equal heights (5 and 5) make the window's values count as absent, so mode, range, contrast
    // and contour boxes come from MapRecord: 2, 10 to 500, 40, and c1 = 5 as boxes one and three.
    // Caption and path are still the window's own.
    PicProView v = PicProUpdateFields(w);
    EXPECT_EQ(v.caption, "../Relief.bmp властивості");
    EXPECT_TRUE(v.label1.endsWith("\r\nШлях: " + program + "/pics/"));
    EXPECT_EQ(v.mode, 2);
    EXPECT_EQ(v.text1, testsupport::localNumber("10.00"));
    EXPECT_EQ(v.text2, testsupport::localNumber("500.00"));
    EXPECT_EQ(v.text3, "40");
    EXPECT_EQ(v.contour, (std::array<bool, 4>{true, false, true, false}));
    EXPECT_FALSE(v.showCities);
    // A maximum unlike the minimum is enough to switch to the window's values: mode 5, range 100
    // to 1100, and c1 = 10 = 2 + 8 for boxes two and four.
    w->hmax = 900;
    v = PicProUpdateFields(w);
    EXPECT_EQ(v.mode, 5);
    EXPECT_EQ(v.text1, testsupport::localNumber("100.00"));
    EXPECT_EQ(v.text2, testsupport::localNumber("1100.00"));
    EXPECT_EQ(v.text3, "10");
    EXPECT_EQ(v.text4, "20");
    EXPECT_EQ(v.text5, "90");
    EXPECT_EQ(v.contour, (std::array<bool, 4>{false, true, false, true}));
    EXPECT_TRUE(v.showCities);
    EXPECT_EQ(DrawParams.corners.city, -1);
    EXPECT_EQ(DrawParams.map.adjust, 3);
    EXPECT_TRUE(v.label1.contains(testsupport::localNumber("Мінімум 5.0 m - Максимум 900.0 m - В середньому 5.0 m")));
    // The centre and size are the map's.
    EXPECT_EQ(DrawParams.map.lon, MapRecord.lon);
    EXPECT_EQ(DrawParams.map.size, MapRecord.size);
}

TEST_F(PicPro, FitWord)
{
    struct Case {
        const char* name;
        int width, height;
        std::function<void(frmPic*)> change;
        bool fits;
    };
    // Sizes are compared with the grid's upper bounds, 200 and 100, with a tolerance of one:
    // widths 199 to 201 pass and 202 fails; a height of 102 is two above 100 and fails too.
    const Case cases[] = {
        {"the map picture", 201, 101, [](frmPic*) {}, true},
        {"as DrawMap makes it (upper bound + 1)", 201, 101, [](frmPic*) {}, true},
        {"upper bounds exactly", 200, 100, [](frmPic*) {}, true},
        {"one pixel narrower than the bound", 199, 100, [](frmPic*) {}, true},
        {"two pixels off", 202, 101, [](frmPic*) {}, false},
        {"two rows off", 201, 102, [](frmPic*) {}, false},
        {"corner off by 0.0001", 201, 101, [](frmPic* w) { w->lat3 += 0.00011f; }, false},
        {"corner 2 is not compared", 201, 101, [](frmPic* w) { w->lon2 += 1; }, true},
        {"stereo picture", 201, 101, [](frmPic* w) { w->Source = "Stereo - Стереоскопічний вигляд (червоний і синій)"; }, false},
        {"world map", 201, 101, [](frmPic* w) { w->Source = "Карта світу"; }, false},
        {"merged picture", 201, 101, [](frmPic* w) { w->Pictype = 2; }, false},
    };
    for (const Case& c : cases) {
        // A new window per case keeps one change from leaking into the next; the change comes
        // after MapPicture because that sets the corners and Source itself.
        frmPic* w = MapPicture(c.width, c.height);
        c.change(w);
        const PicProView v = PicProUpdateFields(w);
        EXPECT_EQ(v.fits, c.fits) << c.name;
        EXPECT_EQ(v.label1.contains("\r\nПідходить дані"), c.fits) << c.name;
        EXPECT_EQ(v.label1.contains("\r\nНе підходить дані"), !c.fits) << c.name;
        w->CloseWindow(1);
    }
}

TEST_F(PicPro, ModesAndRanges)
{
    struct Mode {
        int mode;
        bool values, colours, frame;
    };
    // In this table mode 5 alone enables the colours, mode 6 alone hides the frame, and modes 3
    // and 4 switch the value fields off.
    for (const Mode m : {Mode{0, true, false, true}, Mode{2, true, false, true}, Mode{3, false, false, true},
                         Mode{4, false, false, true}, Mode{5, true, true, true}, Mode{6, true, false, false}}) {
        const PicProModeState s = PicProSetMode(m.mode);
        EXPECT_EQ(s.valuesEnabled, m.values) << m.mode;
        EXPECT_EQ(s.coloursEnabled, m.colours) << m.mode;
        EXPECT_EQ(s.frameVisible, m.frame) << m.mode;
        EXPECT_EQ(DrawParams.map.Mapmode, m.mode);
    }
    EXPECT_EQ(PicProFieldRange(PicProField::MinX).lower, -999);
    EXPECT_EQ(PicProFieldRange(PicProField::MinX).upper, 9999);
    EXPECT_EQ(PicProFieldRange(PicProField::MaxX).upper, 99999);
    EXPECT_EQ(PicProFieldRange(PicProField::Light).upper, 360);
    SetPicProField(PicProField::Brightness, 55);
    EXPECT_EQ(DrawParams.map.bri, 55);
}

TEST_F(PicPro, DrawStoresTheChoicesAndAsksForTheDrawing)
{
    frmPic* w = MapPicture(201, 101);
    const MapRecordType before = MapRecord;
    PicProUpdateFields(w);
    PicProSetMode(5);
    SetPicProField(PicProField::MinX, 100);
    SetPicProField(PicProField::MaxX, 1100);
    SetPicProField(PicProField::Contrast, 0);
    PicProChoice c;
    // Boxes one, two and four give 1 + 2 + 8 = 11 in c1.
    c.contour = {true, true, false, true};
    // The spaces around this text and around the folder below are trimmed before either is stored.
    c.contourText = " 25 ";
    c.showCities = true;
    c.drawObjects = true;
    c.objectFolder = "  /data/Objects ";
    PicProDraw(c, w);
    EXPECT_EQ(RunLevel, 1);
    EXPECT_EQ(MapRecord.c1, 11);
    EXPECT_EQ(MapRecord.Mapmode, 5);
    EXPECT_EQ(MapRecord.minx, 100);
    EXPECT_EQ(MapRecord.maxx, 1100);
    EXPECT_EQ(MapRecord.con, 0);
    EXPECT_EQ(MapRecord.lon, before.lon);
    EXPECT_EQ(MapRecord.lat, before.lat);
    EXPECT_EQ(MapRecord.size, before.size);
    EXPECT_EQ(MapCorners.city, -1);
    EXPECT_TRUE(DrawObject);
    EXPECT_EQ(ContourInterval, 25);
    EXPECT_EQ(GetIniSetting("Contour", "50"), "25");
    // The folder keeps its case.
    EXPECT_EQ(ObjectEditorState.ObjectDrive, "/data/Objects");
    EXPECT_EQ(w->ObjDrive, "/data/Objects");
    // Eleven thresholds split the range evenly: (1100 - 100) / 10 = 100 per step, starting at 100.
    // The fixture's own values start at 0, so leftovers would not pass.
    const std::array<std::int16_t, 11> want{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100};
    EXPECT_EQ(ElevationThresholds, want);
}

TEST_F(PicPro, ThresholdsFollowOnlyARelativeScaleInRainbowMode)
{
    struct Case {
        int mode;
        int absolute;
        bool follow;
    };
    for (const Case k : {Case{5, 0, true}, Case{5, 1, false}, Case{2, 0, false}}) {
        // Multiples of 7 up to 70 cannot be mistaken for a scale from 0 to 25, so rewritten
        // thresholds and untouched ones can be told apart.
        for (int i = 0; i < 11; ++i)
            ElevationThresholds[size_t(i)] = std::int16_t(7 * i);
        const auto old = ElevationThresholds;
        AbsoluteScale = std::int16_t(k.absolute);
        PicProUpdateFields(nullptr);
        PicProSetMode(k.mode);
        SetPicProField(PicProField::MinX, 0);
        // The step is 25 / 10 = 2.5, which puts each odd-numbered threshold on a half: 12.5
        // becomes 12 and 17.5 becomes 18.
        SetPicProField(PicProField::MaxX, 25);
        PicProDraw({}, nullptr);
        if (k.follow) {
            // 2.5 and 7.5 ... round halves to even.
            const std::array<std::int16_t, 11> want{0, 2, 5, 8, 10, 12, 15, 18, 20, 22, 25};
            EXPECT_EQ(ElevationThresholds, want);
        } else {
            EXPECT_EQ(ElevationThresholds, old) << k.mode << " " << k.absolute;
        }
    }
}

TEST_F(PicPro, AContourTextThatIsNoNumberChangesNothing)
{
    ContourInterval = 30;
    SaveIniSetting("Contour", "30");
    PicProUpdateFields(nullptr);
    PicProChoice c;
    c.contourText = "abc";
    PicProDraw(c, nullptr);
    EXPECT_EQ(ContourInterval, 30);
    EXPECT_EQ(GetIniSetting("Contour", "50"), "30");
    EXPECT_EQ(RunLevel, 1) << "the rest of Draw still runs";
    // A decimal comma is accepted, but the setting is written with a point. 12.5 is exact in
    // binary, so the float can be compared for equality.
    c.contourText = "12,5";
    PicProDraw(c, nullptr);
    EXPECT_EQ(ContourInterval, 12.5f);
    EXPECT_EQ(GetIniSetting("Contour", "50"), "12.5");
}

TEST_F(PicPro, StoreLeavesRunLevelAndTheWindowsFolder)
{
    frmPic* w = MapPicture(201, 101);
    // A marker that Draw would replace with the new folder; Store must leave it as it is.
    w->ObjDrive = "old";
    PicProUpdateFields(w);
    PicProChoice c;
    c.objectFolder = "/data/Objects";
    PicProStore(c);
    EXPECT_EQ(RunLevel, 0);
    EXPECT_EQ(ObjectEditorState.ObjectDrive, "/data/Objects");
    EXPECT_EQ(w->ObjDrive, "old");
    EXPECT_EQ(MapCorners.city, 0);
}

// The objects folder used to be stored in lower case, which on this system names
// another folder: object files in "/…/Objects" were never found.
TEST_F(PicPro, AFolderWithCapitalsSurvivesDrawAndItsObjectFilesAreFound)
{
    const QString folder = program + "/Data/Objects";
    WriteText(folder + "/L1road.plt", "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\n"
                                      "Reserved 3\r\n0,2,255,Road,0\r\n2\r\n45.50000,-73.60000,1,0\r\n"
                                      "45.60000,-73.50000,0,0\r\n");
    ObjectEditorState.ObjectDrive = folder;
    frmPic* w = MapPicture(201, 101);
    // The update offers the shared folder as text7; feeding that back through Draw below is the
    // round trip in which the capitals must survive.
    const PicProView v = PicProUpdateFields(w);
    EXPECT_EQ(v.text7, folder);
    PicProChoice c;
    c.objectFolder = v.text7;
    PicProDraw(c, w);
    EXPECT_EQ(ObjectEditorState.ObjectDrive, folder);
    QStringList drawn;
    // The hook holds a reference to the local list, so it must not be called after this test;
    // TearDown clears it before it closes the windows.
    ObjectFileDrawnHook = [&drawn](const QString& path) { drawn << path; };
    QString pattern = "L1*.plt";
    DrawObjectFiles(w, pattern, false, 0);
    EXPECT_EQ(drawn, QStringList({folder + "/L1road.plt"}));
    RunLevel = 0;
}

}  // namespace
