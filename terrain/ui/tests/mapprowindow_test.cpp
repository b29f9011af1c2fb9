// The map properties window: loading, the input boxes and preview, the buttons,
// and the map extraction from GDAL-made SRTM tiles through the program's own
// picture windows, units and engine, reached through the main window.
#include "terrain_ui_fixture.h"

#include "engine/tests/warp.h"
#include "geo/corners.h"
#include "network/netdraw.h"
#include "picture/keptviews.h"
#include "picture/picturehost.h"
#include "picture/ui/pictureboxview.h"
#include "render/overlays.h"
#include "render/settings_vars.h"
#include "geo/unitconversion.h"
#include "terrain/gridcell.h"
#include "terrain/tests/tilefixtures.h"
#include "testing/namelists_check.h"
#include "testing/stoppresser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QLabel>
#include <QMdiArea>
#include <QRadioButton>
#include <QMouseEvent>
#include <QPushButton>

#include <cmath>

namespace {

class MapProWindow : public TerrainWindows {
protected:
    void SetUp() override
    {
        TerrainWindows::SetUp();
    }
    frmMapPro* Open() { return ShowMapProperties(nullptr); }
};

TEST_F(MapProWindow, LoadsTheMapAndShowsThePreview)
{
    frmMapPro* w = Open();
    EXPECT_EQ(w->windowTitle(), "Властивості ../Нова карта");
    EXPECT_EQ(MapFileName, "Нова карта");
    EXPECT_EQ(w->Text3->text(), "400");
    EXPECT_EQ(w->Text4->text(), "400");
    EXPECT_EQ(w->Text6->text(), testsupport::localNumber("50.00"));
    EXPECT_EQ(w->Text5->text(), testsupport::localNumber("50.00"));
    EXPECT_FALSE(w->Text5->isEnabled());
    EXPECT_TRUE(w->Label14->isHidden());
    EXPECT_TRUE(w->Label10->text().endsWith(testsupport::localNumber("Роздільність\n125.0 m/pixel\n4.05 arcsecond")));
    EXPECT_TRUE(w->Label10->text().startsWith("Вгорі ліворуч\n"));
    EXPECT_EQ(w->Command4->text(), "Введіть широту і довготу або QRA");
    EXPECT_EQ(w->Combo1[0]->count(), 6);
    EXPECT_EQ(w->Combo1[0]->itemText(5), "BIL");
}

TEST_F(MapProWindow, BoxesAreHeldToTheirBounds)
{
    frmMapPro* w = Open();
    struct Case {
        QLineEdit* frmMapPro::*box;
        const char* text;
        bool red;
        std::function<double()> stored;
        double want;
    };
    // A red box (no number, or out of its bounds) keeps the value stored before it.
    const Case cases[] = {
        {&frmMapPro::Text2, "89", false, [] { return double(DialogMapRecord.lat); }, 89},
        {&frmMapPro::Text2, "90", true, [] { return double(DialogMapRecord.lat); }, 89},
        {&frmMapPro::Text2, "-95", true, [] { return double(DialogMapRecord.lat); }, 89},
        {&frmMapPro::Text1, "179.99999", false, [] { return double(DialogMapRecord.lon); }, double(179.99999f)},
        {&frmMapPro::Text1, "180", true, [] { return double(DialogMapRecord.lon); }, double(179.99999f)},
        {&frmMapPro::Text3, "abc", true, [w] { return double(w->MapWidth); }, 400},
        {&frmMapPro::Text3, "", true, [w] { return double(w->MapWidth); }, 400},
        {&frmMapPro::Text3, "12001", true, [w] { return double(w->MapWidth); }, 400},
        {&frmMapPro::Text3, "12000", false, [w] { return double(w->MapWidth); }, 12000},
        {&frmMapPro::Text4, "9001", true, [w] { return double(w->MapHeight); }, 400},
        {&frmMapPro::Text6, "0.2", true, [] { return double(DialogMapRecord.size); }, 50},
        {&frmMapPro::Text6, "19901", true, [] { return double(DialogMapRecord.size); }, 50},
        {&frmMapPro::Text6, "0,5", false, [] { return double(DialogMapRecord.size); }, 0.5},
        {&frmMapPro::Text8, "40000", true, [] { return double(MapNoData); }, 0},
        {&frmMapPro::Text8, "-12", false, [] { return double(MapNoData); }, -12},
    };
    for (const Case& k : cases) {
        QLineEdit* box = w->*k.box;
        box->setText(QString::fromLatin1(k.text));
        EXPECT_EQ(Red(box), k.red) << box->objectName().toStdString() << " " << k.text;
        EXPECT_DOUBLE_EQ(k.stored(), k.want) << box->objectName().toStdString() << " " << k.text;
    }
    w->Text3->setText("400");
    w->Text4->setText("400");
    w->Text6->setText("0.2");
    EXPECT_TRUE(w->Label10->text().contains(testsupport::localNumber("1.3 m/pixel"))) << "the last good size, 0.5 km";
    EXPECT_EQ(w->Text5->text(), testsupport::localNumber("0.50"));
    EXPECT_EQ(MapRecord.size, 50.0f) << "nothing reaches the map before an extraction";
}

// A red box stops the extraction at that box, with a message naming its field,
// before anything of the map changes; a good value lets it run.
TEST_F(MapProWindow, RedBoxesBlockTheExtraction)
{
    MainForm = new MainWindow();
    RegisterTerrainCommands();
    MainForm->show();
    MainForm->RunToolbarCommand(8);
    ASSERT_TRUE(MapPropertiesWindow);
    frmMapPro* w = MapPropertiesWindow;
    w->Combo1[0]->setCurrentIndex(1);
    w->Text7[0]->setText(dir + "/none");
    struct Case {
        QLineEdit* frmMapPro::*box;
        const char* text;
        QString field;
    };
    const Case cases[] = {
        {&frmMapPro::Text2, "95", "Широта"},
        {&frmMapPro::Text3, "abc", "Ширина (пікселі)"},
        {&frmMapPro::Text8, "x", "Ініціалізувати таблицю висот (м)"},
    };
    for (const Case& k : cases) {
        ClearPrompts();
        QLineEdit* box = w->*k.box;
        const QString good = box->text();
        box->setText(QString::fromLatin1(k.text));
        w->Command5->click();
        Settle();
        ASSERT_EQ(AskedPrompts().size(), 1) << k.text;
        EXPECT_EQ(AskedPrompts()[0].text, "Невірне значення: " + k.field);
        EXPECT_EQ(AskedPrompts()[0].style, 48);
        ASSERT_TRUE(MapPropertiesWindow) << "the window stays for the correction";
        EXPECT_EQ(w->focusWidget(), box);
        EXPECT_EQ(box->selectedText(), box->text());
        EXPECT_EQ(ElevationGrid.nx(), 400) << "the map is untouched";
        EXPECT_EQ(RunLevel, 0);
        EXPECT_NE(StatusText, "Завершено.");
        box->setText(good);
    }
    EXPECT_EQ(MapRecord.lat, 0.0f);
    // All good: the extraction starts (and ends on the missing folder).
    ClearPrompts();
    QueuePromptButton(MsgAnswer::Abort);
    w->Command5->click();
    Settle();
    EXPECT_FALSE(MapPropertiesWindow);
}

// A box entered by Tab or by a click selects its text, so that typing replaces the
// old value instead of adding to it.
TEST_F(MapProWindow, EnteredBoxesSelectTheirText)
{
    MainForm = new MainWindow();   // the program's text boxes behave so from its start
    frmMapPro* w = Open();
    for (const Qt::FocusReason reason : {Qt::TabFocusReason, Qt::MouseFocusReason}) {
        w->Text6->setText("0.5");
        w->Text6->deselect();
        w->Text6->setCursorPosition(3);
        QFocusEvent in(QEvent::FocusIn, reason);
        QCoreApplication::sendEvent(w->Text6, &in);
        Settle();
        EXPECT_EQ(w->Text6->selectedText(), "0.5") << reason;
        w->Text6->insert("15");
        EXPECT_EQ(w->Text6->text(), "15") << reason;
    }
}

TEST_F(MapProWindow, SizeWarningAndWindowGrowth)
{
    frmMapPro* w = Open();
    w->Text3->setText("2001");
    EXPECT_FALSE(w->Label14->isHidden());
    w->Text3->setText("400");
    EXPECT_TRUE(w->Label14->isHidden());
    w->Text6->setText("2001");
    EXPECT_FALSE(w->Label14->isHidden());

    w->resize(w->width(), 100);
    w->updatesize();
    EXPECT_GE(w->height(), w->Label10->geometry().bottom() + 1 + 120 / 15);
}

TEST_F(MapProWindow, CheckBoxesCentreChoicesAndFolderQuestion)
{
    struct Case {
        int16_t srtmUse;
        uint8_t adjust;
        bool check1, check3, check4;
    };
    for (const Case& k : {Case{0, 7, true, true, true}, Case{1, 7, false, true, true}, Case{0, 4, false, false, true}}) {
        ElevationFromFiles = k.srtmUse;
        MapRecord.adjust = k.adjust;
        frmMapPro w(nullptr);
        EXPECT_EQ(w.Check1->isChecked(), k.check1) << k.srtmUse << " " << int(k.adjust);
        EXPECT_EQ(w.Check3->isChecked(), k.check3);
        EXPECT_EQ(w.Check4->isChecked(), k.check4);
    }
    ElevationFromFiles = 0;

    InitNetData(1, 2, 1);
    Units(1).name = QStringLiteral("Alpha               ");
    Units(1).lon = 12.5f;
    Units(1).lat = 47.25f;
    Units(2).name = QStringLiteral("  Bravo             ");
    frmMapPro* w = Open();
    ASSERT_EQ(w->Combo2->count(), 3);
    EXPECT_EQ(w->Combo2->itemText(0), "Виберіть станцію");
    EXPECT_EQ(w->Combo2->itemText(1), "Alpha");
    EXPECT_EQ(w->Combo2->itemText(2), "Bravo");
    w->Combo2_Click(1);
    EXPECT_EQ(DialogMapRecord.lon, 12.5f);
    EXPECT_EQ(w->Text2->text(), testsupport::localNumber("47.25"));

    PictureCursorPosition = [](float& lon, float& lat) {
        lon = -3.5f;
        lat = 51.75f;
    };
    w->Combo2->setCurrentIndex(2);
    w->Command3_Click();
    EXPECT_EQ(DialogMapRecord.lon, -3.5f);
    EXPECT_EQ(DialogMapRecord.lat, 51.75f);
    EXPECT_EQ(w->Text1->text(), testsupport::localNumber("-3.5"));
    EXPECT_EQ(w->Combo2->currentIndex(), 0);

    w->Combo1[3]->setCurrentIndex(3);
    QDir().mkpath(dir + "/Gtopo");
    QueuePromptText(dir + "/Gtopo");
    w->Command7_Click(3);
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].kind, PromptKind::Folder);
    EXPECT_EQ(AskedPrompts()[0].title, "Введіть шлях до каталогу GTOPO30");
    EXPECT_EQ(w->Text7[3]->text(), dir + "/Gtopo");

    // The windows of other subsystems: recorded until they are there.
    w->Command1_Click();
    w->Command2_Click();
    w->Command4_Click();
    EXPECT_EQ(TerrainServiceCalls, QStringList({"showWorldMap", "cityPicker", "coordinateEntry"}));
    RunLevel = 1;
    w->Command2_Click();
    EXPECT_EQ(TerrainServiceCalls.size(), 3) << "no city picker during an operation";
    RunLevel = 0;
}

TEST_F(MapProWindow, ShiftReleaseOpensTheConverterAndCancelStoresNothing)
{
    frmMapPro* w = Open();
    QLineEdit* seen = nullptr;
    ShowUnitConverterHook = [&seen](QLineEdit* box) { seen = box; };
    for (QLineEdit* box : {w->Text6, w->Text8}) {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                            Qt::ShiftModifier);
        QCoreApplication::sendEvent(box, &release);
        EXPECT_EQ(seen, box);
        EXPECT_EQ(ConverterTarget.data(), box);
        EXPECT_EQ(ConversionKind, box == w->Text6 ? 0 : 1);
    }
    w->Text6->setText("77");
    w->Text8->setText("-4");
    RunLevel = 3;
    w->Command6_Click();
    Settle();
    EXPECT_FALSE(MapPropertiesWindow);
    EXPECT_EQ(RunLevel, 0);
    EXPECT_EQ(MapRecord.size, 50.0f);
    EXPECT_EQ(MapNoData, -4) << "the no-data box stores at once";
    EXPECT_EQ(GetIniSetting("mapNoData", "?"), "?");
}

// ---- extraction -------------------------------------------------------------

// Elevations of the two tiles: varied in the northern half, flat in the southern
// half (-3 m west of -73, 80 m east of it) where the units stand.
int16_t WestTile(int x, int y) { return y > 600 ? int16_t(-3) : fixtures::Pattern(x, y); }
int16_t EastTile(int x, int y) { return y > 600 ? int16_t(80) : fixtures::Pattern(x + 7, y + 3); }

class MapExtractionRun : public MapProWindow {
protected:
    void SetUp() override
    {
        MapProWindow::SetUp();
        if (!fixtures::HaveGdal() || !testsupport::haveTool("gdalwarp"))
            GTEST_SKIP() << "GDAL tools not installed";
        folder = dir + "/Data/SRTM";
        ASSERT_TRUE(MakeTile(45, -74, WestTile));
        ASSERT_TRUE(MakeTile(45, -73, EastTile));
        SrtmLocalPath = folder;
        SrtmInternet = 2;
        MapFileName = dir + "/maps/Region.map";
        MapRecord = {};
        MapRecord.lon = -73.0f;
        MapRecord.lat = 45.5f;
        MapRecord.size = 5;   // grid steps finer than the posts (the oracle's condition)
        MapRecord.Mapmode = 5;
        MapRecord.con = 0;
        ElevationGrid.Redim(121, 121);
    }
    bool MakeTile(int lat, int lon, int16_t (*value)(int, int))
    {
        QDir().mkpath(folder);
        const QString src = dir + QStringLiteral("/src%1").arg(lon);
        return fixtures::WriteEhdrPosts(src, 1201, 1201, lon, lat + 1, value) &&
               fixtures::Translate(src + ".bil", folder + "/" + (lon < -73 ? "N45W074.hgt" : "N45W073.hgt"), "SRTMHGT");
    }
    // The window with its first row on the tile folder (as typed, another case).
    frmMapPro* Ready()
    {
        frmMapPro* w = Open();
        w->Combo1[0]->setCurrentIndex(1);
        w->Text7[0]->setText(folder);
        return w;
    }
    QString folder;
};

TEST_F(MapExtractionRun, MainRoad)
{
    InitNetData(1, 4, 1);
    // 0 m on a -3 m cell, 120 m on an 80 m cell, locked, and off the map.
    Units(1) = {-73.02f, 45.485f, 0, 0, 0, 0, 0, 0, "a"};
    Units(2) = {-72.98f, 45.485f, 120, 0, 0, 0, 0, 0, "b"};
    Units(3) = {-73.02f, 45.485f, 5, 0, 0, 255, 0, 0, "c"};
    Units(4) = {10.0f, 10.0f, 7, 0, 0, 0, 0, 0, "d"};
    int history = 0;
    UpdateMapHistoryMenusHook = [&history](int16_t k) { history += k == 0 ? 1 : 100; };

    frmMapPro* w = Ready();
    w->Text3->setText("121");
    w->Text4->setText("121");
    w->Text6->setText("5");
    w->Check1->setChecked(true);
    w->Check2->setChecked(true);
    w->Combo1[4]->setCurrentIndex(5);
    w->Text7[4]->setText(dir + "/No/Bil");
    w->Text8->setText("0");
    const MapRecordType working = DialogMapRecord;
    w->Command5->click();
    Settle();

    EXPECT_FALSE(MapPropertiesWindow) << "unloaded by the extraction";
    MapRecordType want = working;
    want.adjust = 1;
    EXPECT_EQ(MapRecord.lon, want.lon);
    EXPECT_EQ(MapRecord.lat, want.lat);
    EXPECT_EQ(MapRecord.size, want.size);
    EXPECT_EQ(MapRecord.adjust, 1);
    EXPECT_EQ(MapRecord.Mapmode, want.Mapmode);
    EXPECT_TRUE(MapModified);
    EXPECT_EQ(ElevationGrid.nx(), 121);

    // Settings, folders as typed.
    EXPECT_EQ(GetIniSetting("DRV0", "?"), folder);
    EXPECT_EQ(GetIniSetting("DRV4", "?"), dir + "/No/Bil");
    EXPECT_EQ(GetIniSetting("DATASOURCE0", "?"), "1");
    EXPECT_EQ(GetIniSetting("DATASOURCE4", "?"), "5");
    EXPECT_EQ(GetIniSetting("DATASOURCE2", "?"), "0");
    EXPECT_EQ(GetIniSetting("IGNMIS", "?"), "True");
    EXPECT_EQ(GetIniSetting("mapNoData", "?"), "0");
    EXPECT_EQ(ElevationSources[0].folder, folder);

    // The grid against gdalwarp, tile by tile: each tile either at its true place or
    // with its west and north edges on whole grid cells, as the reader places it.
    const MapCornersType& c = MapCorners;
    const int n = 121;
    const double lonSpan = c.lon3 - c.lon1, latSpan = c.lat1 - c.lat3;
    const double dlon = lonSpan / (n - 1), dlat = latSpan / (n - 1);
    for (const int tileLon : {-74, -73}) {
        const QString tile = folder + (tileLon == -74 ? "/N45W074.hgt" : "/N45W073.hgt");
        const double x0 = std::floor((tileLon - c.lon1) / lonSpan * (n - 1));
        const double y0 = std::floor((c.lat1 - 46) / latSpan * (n - 1));
        const double sdlon = float(lonSpan * 1200.0 / (n - 1)) / 1200.0, sdlat = float(latSpan * 1200.0 / (n - 1)) / 1200.0;
        const auto exact = warp::Bilinear(tile, c.lon1, c.lat1, dlon, dlat, n, n, dir);
        const auto snapped = warp::Bilinear(tile, tileLon - x0 * sdlon, 46 + y0 * sdlat, sdlon, sdlat, n, n, dir);
        ASSERT_FALSE(exact.empty());
        ASSERT_FALSE(snapped.empty());
        int compared = 0, offExact = 0, offSnapped = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const float e = exact[size_t(n - 1 - y) * n + x], s = snapped[size_t(n - 1 - y) * n + x];
                if (e == warp::kNoData || s == warp::kNoData || std::fabs(c.lon1 + x * dlon + 73.0) < 4 * dlon)
                    continue;
                ++compared;
                offExact += std::fabs(ElevationGrid(x, y) - e) > 1.0f;
                offSnapped += std::fabs(ElevationGrid(x, y) - s) > 1.0f;
            }
        EXPECT_GT(compared, n * n / 3) << tile.toStdString();
        EXPECT_EQ(std::min(offExact, offSnapped), 0) << tile.toStdString() << ": " << offExact << " cells off the "
                                                    << "true place, " << offSnapped << " off the whole-cell place";
    }

    // Statistics against python's statistics module over the valid cells.
    QByteArray cells;
    for (size_t i = 0; i < ElevationGrid.size(); ++i)
        cells += QByteArray::number(ElevationGrid.data()[i]) + '\n';
    ASSERT_TRUE(testsupport::writeBytes(dir + "/cells.txt", cells));
    int code = -1;
    const QList<QByteArray> stats =
        testsupport::runProgram("python3",
                                {"-c",
                                 "import statistics,sys\n"
                                 "v=[int(l) for l in open(sys.argv[1]) if l.strip() and int(l)!=0]\n"
                                 "print(min(v));print(max(v));print(repr(statistics.fmean(v)))",
                                 dir + "/cells.txt"},
                                &code)
            .split('\n');
    ASSERT_EQ(code, 0);
    EXPECT_EQ(MapRecord.hmin, stats[0].toFloat());
    EXPECT_EQ(MapRecord.hmax, stats[1].toFloat());
    EXPECT_FLOAT_EQ(MapRecord.hmoy, float(stats[2].toDouble()));
    EXPECT_EQ(MapRecord.minx, MapRecord.hmin);
    EXPECT_EQ(MapRecord.maxx, MapRecord.hmax);

    // The picture: MapFileName less three characters and "bmp".
    ASSERT_EQ(PictureWindows().size(), 1);
    PicDoc* pic = PictureWindows()[0];
    EXPECT_EQ(pic->Caption(), "../Region.bmp");
    EXPECT_TRUE(pic->filename.endsWith("Region.bmp"));
    EXPECT_EQ(SourcePicture.data(), pic);
    EXPECT_EQ(pic->Picture1->Width(), 121);
    EXPECT_NE(pic->Picture1->Point(60, 10), pic->Picture1->Point(60, 110)) << "a drawn map, not a blank";

    // Units.
    EXPECT_EQ(Units(1).elevation, -3.0f);
    EXPECT_EQ(Units(2).elevation, 120.0f);
    EXPECT_EQ(Units(3).elevation, 5.0f);
    EXPECT_EQ(Units(4).elevation, 7.0f);

    EXPECT_EQ(history, 1);
    EXPECT_EQ(StatusText, "Завершено.");
    EXPECT_EQ(RunLevel, 0);
}

TEST_F(MapExtractionRun, FailingExtractorDrawsNothing)
{
    frmMapPro* w = Ready();
    w->Text7[0]->setText(dir + "/empty");
    w->Check2->setChecked(false);
    QueuePromptButton(MsgAnswer::Abort);   // the missing-tile question
    int history = 0;
    UpdateMapHistoryMenusHook = [&history](int16_t) { ++history; };
    ElevationGrid(5, 7) = 77;
    w->Text3->setText("50");
    w->Text2->setText("10");
    w->Command5_Click();
    Settle();
    EXPECT_EQ(RunLevel, 0);
    EXPECT_TRUE(PictureWindows().isEmpty());
    EXPECT_EQ(history, 0);
    // The stopped extraction leaves the map it would have replaced.
    EXPECT_EQ(MapRecord.lon, -73.0f);
    EXPECT_EQ(MapRecord.lat, 45.5f);
    EXPECT_EQ(ElevationGrid.nx(), 121);
    EXPECT_EQ(ElevationGrid(5, 7), 77);
    EXPECT_EQ(StatusText, "Зупинено користувачем.");
    EXPECT_EQ(GetIniSetting("DRV0", "?"), dir + "/empty");
    EXPECT_EQ(GetIniSetting("IGNMIS", "?"), "False");
}

// A damaged zipped tile is no stop: its message once, no missing-tile question for
// it, and the extraction goes on to the end with that tile's cells at the no-data
// height and the other tile read; the map is replaced and drawn, and the status
// line does not say that the user stopped.
TEST_F(MapExtractionRun, ADamagedZippedTileIsLeftOutAndTheExtractionGoesOn)
{
    ASSERT_TRUE(QFile::remove(folder + "/N45W074.hgt"));
    const QString zip = folder + "/N45W074.hgt.zip";
    ASSERT_TRUE(testsupport::writeBytes(zip, "PK\x03\x04 cut short"));
    int history = 0;
    UpdateMapHistoryMenusHook = [&history](int16_t) { ++history; };
    frmMapPro* w = Ready();
    w->Check2->setChecked(false);   // a missing tile would be asked about
    w->Text8->setText("-9");
    w->Command5_Click();
    Settle();
    QStringList asked;
    for (const PromptRequest& r : AskedPrompts())
        asked << r.text;
    EXPECT_EQ(asked, QStringList{"Архів " + QDir::toNativeSeparators(zip) + " пошкоджений."});
    EXPECT_EQ(RunLevel, 0);
    EXPECT_EQ(StatusText, "Завершено.");
    EXPECT_EQ(history, 1);
    ASSERT_EQ(PictureWindows().size(), 1) << "the map is drawn";
    const int n = ElevationGrid.nx();
    ASSERT_EQ(n, 121);
    EXPECT_EQ(ElevationGrid(5, 60), -9) << "the damaged tile's cells keep the no-data height";
    EXPECT_NE(ElevationGrid(n - 6, 60), -9) << "the tile after it is read";
}

TEST_F(MapExtractionRun, MissingFoldersWithIgnoreMissingGiveAMapOfNoData)
{
    frmMapPro* w = Ready();
    w->Text7[0]->setText(dir + "/does/not/exist");
    w->Combo1[1]->setCurrentIndex(2);
    w->Text7[1]->setText(dir + "/no/dted");
    w->Combo1[2]->setCurrentIndex(4);
    w->Text7[2]->setText(dir + "/no/tw");
    w->Check2->setChecked(true);
    w->Text8->setText("-9");
    w->Command5_Click();
    Settle();
    EXPECT_EQ(RunLevel, 0);
    EXPECT_EQ(ElevationGrid(0, 0), -9);
    EXPECT_EQ(MapRecord.hmin, -9.0f) << "no valid cell";
    EXPECT_EQ(MapRecord.hmax, -9.0f);
    EXPECT_EQ(PictureWindows().size(), 1);
}

TEST_F(MapExtractionRun, OpenPictureIsRedrawnAndOptionsAndNetworksFollow)
{
    frmPic* open = WindowOf(OpenPicture(dir + "/elsewhere/REGION.BMP", -1, true));
    ASSERT_TRUE(open);
    TerrainServiceCalls.clear();
    bool ticked = true;
    MapAutoRedrawTicked = [&ticked] { return ticked; };
    struct Case {
        int units;
        bool merge, grey;
        bool networks;
    };
    for (const Case& k : {Case{50, true, false, true}, Case{51, false, true, false}}) {
        TerrainServiceCalls.clear();
        InitNetData(1, k.units, 1);
        frmMapPro* w = Ready();
        w->Check3->setChecked(k.merge);
        w->Check4->setChecked(k.grey);
        w->Command5_Click();
        Settle();
        EXPECT_EQ(PictureWindows().size(), 1) << "the open window is reused";
        EXPECT_EQ(SourcePicture.data(), open);
        EXPECT_EQ(TerrainServiceCalls.contains("mergeWindow"), k.merge) << k.units;
        EXPECT_EQ(TerrainServiceCalls.contains("greyscalePicture"), k.grey) << k.units;
        EXPECT_EQ(TerrainServiceCalls.contains("drawNetworks 0"), k.networks) << k.units;
        EXPECT_EQ(TerrainServiceCalls.count("updateMapHistoryMenus 0"), 1);
    }
}

// Стій in the statistics of an extracted map or at any point of its drawing
// ends the extraction: no later step runs (the merge window, the greyscale,
// the land cover, the networks), and the status ends with the stop's words,
// never with a later step's "Завершено.". Stopped before the new picture, the
// picture still shows the map before: that map is back, with the station's
// elevation, so that the map dialog shows the map on screen, not the centre
// typed, and the picture shows again all it showed over that map before the
// extraction cleared it: the station's mark and label, the cursor cross, the
// selection and a link line. Stopped among the overlays, the new map is whole
// in its picture and stays.
TEST_F(MapExtractionRun, AStopInTheDrawingIsTheExtractionsLastStep)
{
    InitNetData(1, 1, 1);
    const OperationHooksRecord hooksBefore = OperationHooks;
    BindNetDrawing();   // the frames clear the pictures
    BindKeptViews();    // and keep what they showed, as in the program
    NetServices.DrawNetworks = nullptr;
    PictureHost.unitUpperBound = [] { return Units.Upper(); };   // a label for the station
    Units(1) = {-73.02f, 45.485f, 0, 1, 1, 0, 0xFF00FF, 0, "a"};   // shown, magenta, a label without its box
    frmMapPro* w = Ready();
    w->Check1->setChecked(true);   // stations follow the map's elevations
    w->Command5_Click();
    Settle();
    ASSERT_EQ(StatusText, "Завершено.");
    ASSERT_EQ(PictureWindows().size(), 1);
    PicDoc* pic = PictureWindows()[0];
    frmPic* picWindow = WindowOf(pic);
    ASSERT_TRUE(picWindow && picWindow->Picture1View);
    const MapRecordType mapBefore = MapRecord;
    const float lon1Before = MapCorners.lon1, lat1Before = MapCorners.lat1;
    const float unitBefore = Units(1).elevation;
    const QImage mapAlone = pic->Picture1->Image.copy();
    // What the planner sees over the map before the next extraction.
    DrawUnits(0, 0);
    pic->Line1 = {true, 30, 0, 30, 121, 0xFFFFFF, 1};   // the cursor cross
    pic->Line2 = {true, 0, 25, 121, 25, 0xFFFFFF, 1};
    pic->Line4[0] = {true, 10, 100, 90, 60, 0x00FFFF, 1};   // a link line
    pic->Shape2 = {true, 70, 70, 30, 20, 0, 0xFFFF00, 1};   // the selection
    pic->RefreshView();
    const QImage pictureBefore = pic->Picture1->Image.copy();
    const QImage viewBefore = picWindow->Picture1View->grab().toImage();
    // The station's mark in its colour around its place, on the picture's surface.
    const auto marked = [pic] {
        float x = 0, y = 0;
        if (!LatLonToPixel(FrameOfPicture(pic), Units(1).lon, Units(1).lat, x, y))
            return false;
        int n = 0;
        for (int j = int(y) - 8; j <= int(y) + 8; ++j)
            for (int i = int(x) - 8; i <= int(x) + 8; ++i) {
                const QRgb p = pic->Picture1->Image.valid(i, j) ? pic->Picture1->Image.pixel(i, j) : 0;
                n += qRed(p) > 0x80 && qBlue(p) > 0x80 && qGreen(p) < 0x40;   // magenta on the dark map
            }
        return n > 0;
    };
    // The view's pixels: the picture with the label, the cross, the link line
    // and the selection over it.
    const auto shownAsBefore = [&] { return picWindow->Picture1View->grab().toImage() == viewBefore; };
    ASSERT_NE(pictureBefore, mapAlone) << "the station's mark on the picture";
    ASSERT_TRUE(marked());
    ASSERT_TRUE(pic->Label4[1].Visible);
    ASSERT_EQ((viewBefore.pixel(30, 5) & 0xFFFFFF), 0xFFFFFFu) << "the cross in the view";
    ASSERT_EQ((viewBefore.pixel(5, 25) & 0xFFFFFF), 0xFFFFFFu);
    frmMapPro* shown = Open();
    const QString centreShown = shown->Text1->text(), widthShown = shown->Text3->text();
    UnloadMapProperties();
    Settle();

    MapAutoRedrawTicked = [] { return true; };
    LandCoverMode = true;
    int history = 0;
    UpdateMapHistoryMenusHook = [&history](int16_t) { ++history; };
    QStringList statuses;
    bool stopInStatistics = false;
    OperationHooks.ProcessEvents = [&statuses, &stopInStatistics] {
        if (statuses.isEmpty() || statuses.last() != StatusText)
            statuses << StatusText;
        // The statistics of the new grid, once its tiles are read.
        if (stopInStatistics && RunLevel != 0 && StatusText == QStringLiteral("Готую статистику карти...") &&
            statuses.contains(QStringLiteral("Видобування даних SRTM..."))) {
            stopInStatistics = false;
            RequestStop();
        }
    };
    struct Case {
        const char* what;
        int row;   // 0: among the overlays, -1: before the drawing, in the statistics
    };
    const int rows = 101;
    for (const Case& c : {Case{"in the statistics, before the drawing", -1}, Case{"at the engine's first row", 1},
                          Case{"halfway", rows / 2}, Case{"at its last row", rows}, Case{"among the overlays", 0}}) {
        SCOPED_TRACE(c.what);
        stopInStatistics = c.row < 0;
        TerrainServiceCalls.clear();
        SetStatus(QString());
        statuses.clear();
        history = 0;
        testsupport::stopAtEngineRow = c.row;
        OperationHooks.ClearPictureOverlays = [&c] {
            ClearPictureOverlays();
            if (c.row > 0 && RunLevel == int(OperationCode::DrawMap))   // the drawing's own clearing, before the engine
                EngineRegisterProgress(&testsupport::StopAtEngineRow);
        };
        if (c.row == 0) {
            DrawObject = true;
            QDir().mkpath(dir + "/object");
            ASSERT_TRUE(testsupport::writeBytes(dir + "/object/F0a.plt", "x\n"));
            ObjectFileDrawnHook = [](const QString&) { RequestStop(); };
        }
        w = Ready();
        w->Text1->setText("-72.95");
        w->Text3->setText(QString::number(rows));
        w->Text4->setText(QString::number(rows));
        w->Check1->setChecked(true);
        w->Check3->setChecked(true);   // the merge window after the picture
        w->Check4->setChecked(true);   // the greyscale after it
        w->Command5_Click();
        Settle();
        OperationHooks.ClearPictureOverlays = [] { ClearPictureOverlays(); };
        ObjectFileDrawnHook = nullptr;
        DrawObject = false;

        EXPECT_EQ(StatusText, "Зупинено користувачем.");
        EXPECT_EQ(RunLevel, 0);
        const qsizetype stop = statuses.lastIndexOf(QStringLiteral("Зупинено користувачем."));
        ASSERT_GE(stop, 0) << statuses.join(" | ").toStdString();
        EXPECT_EQ(statuses.mid(stop), QStringList{"Зупинено користувачем."})
            << "nothing runs after the stop: " << statuses.join(" | ").toStdString();
        EXPECT_FALSE(TerrainServiceCalls.contains("mergeWindow"));
        EXPECT_FALSE(TerrainServiceCalls.contains("greyscalePicture"));
        EXPECT_FALSE(TerrainServiceCalls.contains("drawNetworks 0"));
        ASSERT_EQ(PictureWindows().size(), 1);
        if (c.row != 0) {
            EXPECT_TRUE(pic->Picture1->Image == pictureBefore) << "the picture and the station's mark as they were";
            EXPECT_TRUE(marked()) << "the station's mark";
            EXPECT_TRUE(pic->Label4[1].Visible && pic->Label4[1].Caption == QStringLiteral("a")) << "its label";
            EXPECT_TRUE(pic->Line1.Visible && pic->Line2.Visible && pic->Line1.X1 == 30 && pic->Line2.Y1 == 25)
                << "the cursor cross";
            EXPECT_TRUE(pic->Line4[0].Visible && pic->Shape2.Visible) << "the link line and the selection";
            EXPECT_TRUE(shownAsBefore()) << "the label, the cross, the line and the selection in the view";
            EXPECT_EQ(MapRecord.lon, mapBefore.lon) << "the map on screen is the current map";
            EXPECT_EQ(MapCorners.lon1, lon1Before);
            EXPECT_EQ(MapCorners.lat1, lat1Before);
            EXPECT_EQ(ElevationGrid.nx(), 121);
            EXPECT_EQ(Units(1).elevation, unitBefore);
            EXPECT_EQ(history, 0);
            frmMapPro* f8 = Open();
            EXPECT_EQ(f8->Text1->text(), centreShown) << "the map dialog shows the map on screen";
            EXPECT_EQ(f8->Text3->text(), widthShown);
            UnloadMapProperties();
            Settle();
        } else {
            EXPECT_EQ(MapRecord.lon, -72.95f) << "the new map, whole in its picture, stays";
            EXPECT_EQ(ElevationGrid.nx(), rows);
            EXPECT_EQ(pic->Picture1->Width(), rows);
            EXPECT_EQ(history, 1);
        }
    }
    OperationHooks = hooksBefore;
    OperationHooks.ProcessEvents = [] {};
    PictureHost.unitUpperBound = nullptr;
    QFile::remove(dir + "/object/F0a.plt");
}

TEST_F(MapExtractionRun, SrtmFolderQuestionThroughTheWindow)
{
    SrtmInternet = 1;
    SrtmLocalPath = dir + "/Local/tiles";
    // A row naming the local folder itself, picked without its closing "/" and in
    // another case: no question.
    for (const char* sub : {"/Local/tiles", "/LOCAL/TILES"}) {
        QDir().mkpath(dir + sub);
        for (const char* t : {"/N45W074.hgt", "/N45W073.hgt"})
            ASSERT_TRUE(QFile::copy(folder + t, dir + sub + t));
    }
    frmMapPro* w = Ready();
    w->Combo1[1]->setCurrentIndex(1);
    w->Text7[1]->setText(dir + "/LOCAL/TILES");
    w->Check2->setChecked(true);
    w->Command5_Click();
    Settle();
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_EQ(MapPropertiesWindow.data(), nullptr);
    ASSERT_EQ(PictureWindows().size(), 1);
    const MapRecordType before = MapRecord;
    const int16_t cell = ElevationGrid(60, 10);
    const auto corners = MapCorners;

    // Otherwise asked, naming the folders the tiles are read from; Cancel unloads
    // the window and opens the SRTM page, and the map and its picture stay.
    TerrainServiceCalls.clear();
    w = Ready();
    w->Combo1[1]->setCurrentIndex(0);
    w->Text3->setText("50");
    w->Text2->setText("10");
    w->Text1->setText("-70.25");
    w->Text6->setText("12");
    QueuePromptButton(MsgAnswer::Cancel);
    w->Command5_Click();
    Settle();
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].style, 49);
    EXPECT_EQ(AskedPrompts()[0].text,
              "Параметри - Інтернет - SRTM\r\n" + dir + "/Data/SRTM/\r\n<>\r\n" + dir + "/Local/tiles/");
    EXPECT_FALSE(MapPropertiesWindow);
    EXPECT_EQ(TerrainServiceCalls, QStringList({"internetOptions 2"}));
    EXPECT_EQ(PictureWindows().size(), 1);
    EXPECT_EQ(RunLevel, 0);
    EXPECT_EQ(StatusText, "Зупинено користувачем.");
    EXPECT_EQ(MapRecord.lat, before.lat);
    EXPECT_EQ(ElevationGrid.nx(), 121);
    EXPECT_EQ(ElevationGrid(60, 10), cell);
    EXPECT_EQ(MapCorners.lat1, corners.lat1);

    // What was typed comes back in the window once (F8 after the internet
    // options), then the window shows the current map again.
    w = Open();
    EXPECT_EQ(w->Text1->text(), testsupport::localNumber("-70.25"));
    EXPECT_EQ(w->Text2->text(), "10");
    EXPECT_EQ(w->Text3->text(), "50");
    EXPECT_EQ(w->Text6->text(), testsupport::localNumber("12.00"));
    w->Command6_Click();
    Settle();
    w = Open();
    EXPECT_NE(w->Text2->text(), "10");
    EXPECT_EQ(w->Text3->text(), "121");
    w->Command6_Click();
}

// The rows chosen in the data sources window are the rows an open map properties
// window shows.
TEST_F(MapProWindow, DataSourcesRowsReachAnOpenWindow)
{
    MainForm = new MainWindow();
    RegisterTerrainCommands();
    DataRefreshLandCover = [](bool) {};
    MainForm->show();
    MainForm->RunToolbarCommand(8);
    ASSERT_TRUE(MapPropertiesWindow);
    EXPECT_EQ(MapPropertiesWindow->Combo1[0]->currentText(), "Жодного");
    DataWindowOpenedHook = [this](frmData* d) {
        d->Option1[1]->setChecked(true);
        d->Option1_Click();
        d->Combo1[0]->setCurrentIndex(1);
        d->Text7[0]->setText(dir + "/srtm");
        d->Command1_Click();
    };
    MainForm->RunToolbarCommand(62);
    ASSERT_TRUE(MapPropertiesWindow);
    EXPECT_EQ(MapPropertiesWindow->Combo1[0]->currentText(), "SRTM");
    EXPECT_EQ(MapPropertiesWindow->Text7[0]->text(), dir + "/srtm");
}

// ---- reached from the main window --------------------------------------------

TEST_F(MapProWindow, ToolbarKeyAndMenusOpenAndCloseTheWindow)
{
    MainForm = new MainWindow();
    int earlier = 0;
    CloseTransientWindowsHook = [&earlier] { ++earlier; };
    RegisterTerrainCommands();
    MainForm->show();
    MainForm->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    MainForm->RunToolbarCommand(8);
    ASSERT_TRUE(MapPropertiesWindow);
    frmMapPro* w = MapPropertiesWindow;
    EXPECT_TRUE(w->isVisible());
    // Over the main window's pictures, below its menu and toolbar, fully on screen.
    const QWidget* area = MainForm->mdiArea();
    const QRect client(area->mapToGlobal(QPoint(0, 0)), area->size());
    EXPECT_GE(w->frameGeometry().top(), client.top());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = w->frameGeometry();
    EXPECT_TRUE(screen.contains(frame) || frame.width() > screen.width() || frame.height() > screen.height())
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height() << " on " << screen.width()
        << "x" << screen.height();
    if (frame.height() < client.height())
        EXPECT_LE(std::abs(frame.center().y() - client.center().y()), 2);
    // Esc leaves it as Cancel does, also from a box.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(w->Text2, &esc);
    Settle();
    EXPECT_FALSE(MapPropertiesWindow);
    MainForm->RunToolbarCommand(8);
    ASSERT_TRUE(MapPropertiesWindow);
    w = MapPropertiesWindow;
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->parentWidget(), MainForm.data());
    MainForm->RunToolbarCommand(8);
    EXPECT_EQ(MapPropertiesWindow.data(), w) << "one window";

    MainForm->menu_Click(1);
    Settle();
    EXPECT_FALSE(MapPropertiesWindow);
    EXPECT_EQ(earlier, 1) << "the closers set before stay";

    QKeyEvent f8(QEvent::KeyPress, Qt::Key_F8, Qt::NoModifier);
    QCoreApplication::sendEvent(MainForm.data(), &f8);
    EXPECT_TRUE(MapPropertiesWindow);
}

}  // namespace

namespace {

// A unit renamed while the map window is open: its station list shows the new
// name where it showed the old one.
TEST_F(MapProWindow, StationListShowsNamesAsTheyAreAfterARename)
{
    InitNetData(1, 2, 1);
    Units(1).name = QStringLiteral("Alpha               ");
    Units(2).name = QStringLiteral("  Bravo             ");
    frmMapPro* w = Open();
    ASSERT_NE(w, nullptr);
    const testsupport::RenameSeen seen = testsupport::RenameAndLook(
        w, "Bravo", "Браво", [] { Units(2).name = FixedText(QStringLiteral("Браво"), kUnitNameLength); });
    EXPECT_EQ(seen.entries, 1);
    EXPECT_TRUE(seen.stale.isEmpty()) << seen.stale.join(" | ").toStdString();
    EXPECT_EQ(w->Combo2->itemText(0), "Виберіть станцію");
}

}  // namespace
