// Drawing the map through the engine, the overlays of a new map picture.
#include "render_fixture.h"

#include "pictureread/picturedecoder.h"
#include "testing/stoppresser.h"

#include "runtime/commandindex.h"
#include "render/settings_vars.h"
#include "render/tests/legendswatch.h"
#include "terrain/maphooks.h"

#include <QProcessEnvironment>

#include <cstdlib>

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;

// Prints the recorded arguments, one value per line, read with python struct.
const char* kRecordReader = R"PY(
import struct, sys
d = open(sys.argv[1], 'rb').read()
rec = d[:56]
out = list(struct.unpack_from('<fff', rec, 0)) + [struct.unpack_from('<h', rec, 12)[0]]
out += list(struct.unpack_from('<fffff', rec, 16)) + list(struct.unpack_from('<BB', rec, 36))
out += list(struct.unpack_from('<fff', rec, 40))
out += list(struct.unpack_from('<hhii', d, 56))
out += list(struct.unpack_from('<11h', d, 68)) + list(struct.unpack_from('<36h', d, 90))
out += [struct.unpack_from('<h', d, 162)[0], struct.unpack_from('<f', d, 164)[0], d[168:].decode()]
print('\n'.join(str(v) for v in out))
)PY";

class DrawMapTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        record = testsupport::scratchDir() + "/args.bin";
        qputenv("OVX_RECORD_FILE", QFile::encodeName(record));
        UseEngine(OVX_RECORD_ENGINE_DIR);
        ElevationGrid.Redim(40, 30);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                ElevationGrid(x, y) = std::int16_t(y * 1000 / 29);
        MapRecord.lon = -73.5f;
        MapRecord.lat = 45.5f;
        MapRecord.size = 12.5f;
        MapRecord.Mapmode = 5;
        MapRecord.con = 40;
        MapRecord.bri = 60;
        MapRecord.minx = -5;
        MapRecord.maxx = 1005;
        MapRecord.light = 315;
        MapRecord.c1 = 9;
        MapRecord.adjust = 0xA5;
        MapRecord.hmin = 1;
        MapRecord.hmax = 999;
        MapRecord.hmoy = 500;
        MapCorners = {-73.6f, -73.4f, -73.4f, -73.6f, 45.6f, 45.6f, 45.4f, 45.4f, 0};
        MapFileName = "/maps/test.map";
        ElevationPalette[3] = ToolkitRgb(1, 2, 3);
        ContourInterval = 25;
    }
    void TearDown() override
    {
        qunsetenv("OVX_RECORD_FILE");
        qunsetenv("OVX_RECORD_CUT_BMP");
        PictureDecoderProgramHook = nullptr;
        UseEngine(QString());
        RenderTest::TearDown();
    }
    static void UseEngine(const QString& folder)
    {
        EngineFolder = folder;
        EngineUnload();
    }
    QStringList Recorded()
    {
        int code = -1;
        const QByteArray out = testsupport::runProgram(
            "python3", {"-c", QString::fromLatin1(kRecordReader), record}, &code);
        EXPECT_EQ(code, 0);
        return QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    }
    QString record;
};

TEST_F(DrawMapTest, EngineGetsTheRecordGridAndPaletteAndWritesBack)
{
    static_assert(sizeof(EngineMapRecord) == 56);
    ASSERT_TRUE(DrawMap(nullptr));
    const QStringList v = Recorded();
    ASSERT_EQ(v.size(), 14 + 4 + 11 + 36 + 3);
    EXPECT_EQ(v[0].toFloat(), -73.5f);
    EXPECT_EQ(v[1].toFloat(), 45.5f);
    EXPECT_EQ(v[2].toFloat(), 12.5f);
    EXPECT_EQ(v[3], "5");
    const float floats16[] = {40, 60, -5, 1005, 315};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(v[4 + i].toFloat(), floats16[i]) << "offset " << 16 + 4 * i;
    EXPECT_EQ(v[9], "9") << "c1 at 36";
    EXPECT_EQ(v[10], "165") << "adjust at 37";
    EXPECT_EQ(v[11].toFloat(), 1);
    EXPECT_EQ(v[12].toFloat(), 999);
    EXPECT_EQ(v[13].toFloat(), 500);
    EXPECT_EQ(v[14], "40") << "nx";
    EXPECT_EQ(v[15], "30") << "ny";
    EXPECT_EQ(v[16], "0");
    EXPECT_EQ(v[17], "0");
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(v[18 + i].toInt(), 100 * i);
    EXPECT_EQ(v[29 + 3], "1") << "red of colour 3";
    EXPECT_EQ(v[41 + 3], "2") << "green of colour 3";
    EXPECT_EQ(v[53 + 3], "3") << "blue of colour 3";
    EXPECT_EQ(v[29 + 0], "90");
    EXPECT_EQ(v[41 + 0], "150");
    EXPECT_EQ(v[53 + 0], "205");
    EXPECT_EQ(v[65], "0") << "layered colours 1: flag 0";
    EXPECT_EQ(v[66].toFloat(), 25);
    const QString bmp = v[67];
    EXPECT_TRUE(bmp.startsWith(GetTempDir())) << "the private temporary folder";
    EXPECT_FALSE(QFile::exists(bmp)) << "deleted once loaded";

    EXPECT_EQ(MapRecord.hmin, 4321.5f) << "the record is copied back";
    ASSERT_TRUE(SourcePicture);
    frmPic* w = WindowOf(SourcePicture);
    EXPECT_EQ(NewPictureFlag, -1);
    EXPECT_EQ(w->Picture1->Width(), 40);
    EXPECT_EQ(w->Picture1->Height(), 30);
    EXPECT_EQ(w->Pictype, 1);
    EXPECT_EQ(w->hmin, 4321.5f);
    EXPECT_EQ(w->Source, "/maps/test.map");
    EXPECT_EQ(w->lat1, 45.6f);
    EXPECT_EQ(w->lon3, -73.4f);
    EXPECT_EQ(w->c1, 9);
    EXPECT_TRUE(w->PicIsNew);

    LayeredColours = 0;
    NewPictureFlag = 0;
    ASSERT_TRUE(DrawMap(w));
    EXPECT_EQ(Recorded()[65], "-1") << "layered colours 0 or less: flag -1";
    EXPECT_EQ(SourcePicture, w) << "the given picture window is drawn into";
    EXPECT_EQ(PictureWindows().size(), 1);

    ASSERT_TRUE(DrawMap(nullptr));
    EXPECT_NE(SourcePicture, w) << "no picture given: a new picture window";
    EXPECT_EQ(NewPictureFlag, -1);
}

TEST_F(DrawMapTest, RealEngineDrawsTheMapNorthUp)
{
    UseEngine(OVX_ENGINE_DIR);
    MapRecord.c1 = 0;
    MapRecord.con = 0;   // no relief: the band colours alone
    LayeredColours = 1;
    ASSERT_TRUE(DrawMap(nullptr));
    frmPic* w = WindowOf(SourcePicture);
    ASSERT_TRUE(w);
    EXPECT_EQ(Px(w, 20, 0), std::uint32_t(ElevationPalette[11])) << "1000 m on the top row";
    EXPECT_EQ(Px(w, 20, 29), std::uint32_t(ElevationPalette[1])) << "0 m on the bottom row";
    EXPECT_EQ(StatusText, "Завершено.");
}

// The elevation map shows the colours of its own legend: its highest band the
// colour of the legend's last entry, its lowest band the first level's; with
// the built-in palette and with a colour file (the map's thresholds, the lowest
// band "FF0000", blue, every other "0000FF", red).
TEST_F(DrawMapTest, BandsShowTheColoursOfTheirLegend)
{
    const auto scale = AbsoluteScale;
    const QString colourFile = ObjectEditorState.ColorFile;
    UseEngine(OVX_ENGINE_DIR);
    MapRecord.c1 = 0;
    MapRecord.con = 0;   // no relief: the band colours alone
    auto toolkit = [](std::uint32_t c) { return qRgb(int(c & 255), int((c >> 8) & 255), int((c >> 16) & 255)); };
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "colour file" : "built-in palette");
        if (fromFile) {
            QByteArray text = "Color File\r\n1\r\n1\r\n";
            for (int i = 0; i < 11; ++i)
                text += QByteArray::number(100 * i) + "\r\n";
            for (int i = 0; i < 12; ++i)
                text += i == 1 ? "FF0000\r\n" : "0000FF\r\n";
            text += "0\r\n";
            const QString path = testsupport::scratchDir() + "/bands.col";
            WriteText(path, text);
            ASSERT_TRUE(ReadColorFile(path, 0));
        }
        ASSERT_NE(LayeredColours, 0);
        NewPictureFlag = 0;
        ASSERT_TRUE(DrawMap(nullptr));
        frmPic* w = WindowOf(SourcePicture);
        ASSERT_TRUE(w);
        const QRgb top = toolkit(Px(w, 20, 0)), bottom = toolkit(Px(w, 20, 29));
        const LegendSwatches legend(0);
        EXPECT_TRUE(legend.Shows(11, top)) << "1000 m";
        EXPECT_TRUE(legend.Shows(1, bottom)) << "0 m";
        if (fromFile) {
            EXPECT_EQ(top & 0xFFFFFF, 0xFF0000u);
            EXPECT_EQ(bottom & 0xFFFFFF, 0x0000FFu);
        }
    }
    AbsoluteScale = scale;
    ObjectEditorState.ColorFile = colourFile;
}

// The engine's bitmap is the program's own output, read in the program: with
// the picture decoder gone the map is drawn whole and said done, and no message
// asks anything. A bitmap the engine left cut is a refusal with its reason,
// never "Завершено." over an empty picture.
TEST_F(DrawMapTest, TheEngineBitmapIsReadWithoutThePictureDecoder)
{
    PictureDecoderProgramHook = [] { return QStringLiteral("/nonexistent-folder/ovxpicdecode"); };
    UseEngine(OVX_ENGINE_DIR);
    MapRecord.c1 = 0;
    MapRecord.con = 0;
    LayeredColours = 1;
    ASSERT_TRUE(DrawMap(nullptr));
    frmPic* w = WindowOf(SourcePicture);
    ASSERT_TRUE(w);
    EXPECT_EQ(DibWidth(w->dib), 40);
    EXPECT_EQ(DibHeight(w->dib), 30);
    EXPECT_EQ(Px(w, 20, 0), std::uint32_t(ElevationPalette[11])) << "north at the top";
    EXPECT_EQ(Px(w, 20, 29), std::uint32_t(ElevationPalette[1]));
    EXPECT_EQ(StatusText, "Завершено.");
    EXPECT_TRUE(AskedPrompts().isEmpty());

    UseEngine(OVX_RECORD_ENGINE_DIR);
    qputenv("OVX_RECORD_CUT_BMP", "1");
    NewPictureFlag = 0;
    EXPECT_FALSE(DrawMap(nullptr));
    EXPECT_EQ(StatusText, MapPictureUnreadableText());
    w = WindowOf(SourcePicture);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->dib, nullptr);
    EXPECT_EQ(w->Pictype, 1) << "the window still takes the map's values";
    EXPECT_FALSE(QFile::exists(Recorded().value(67))) << "the cut file deleted";
}

// Stops the engine after its fifth row.
std::int32_t StopAfterFive(std::int32_t n)
{
    return n > 5 ? 0 : EngineProgressCallback(n);
}

// A stop says so; an engine without its drawing function is a refusal that says
// its reason instead. Either way the window is filled in, empty.
TEST_F(DrawMapTest, StoppedOrMissingEngineEndsAsStoppedWithTheWindowFilledIn)
{
    DrawObject = true;
    WriteText(program + "/object/F0a.plt", "x\n");
    int drawn = 0;
    ObjectFileDrawnHook = [&](const QString&) { ++drawn; };
    const QStringList tempBefore = QDir(GetTempDir()).entryList(QDir::Files);

    for (const char* engine : {OVX_ENGINE_DIR, OVX_NOFASTDRAW_ENGINE_DIR, "/nonexistent-engine-folder"}) {
        UseEngine(engine);
        if (QString(engine) == OVX_ENGINE_DIR)
            OperationHooks.ClearPictureOverlays = [] { EngineRegisterProgress(&StopAfterFive); };
        else
            OperationHooks.ClearPictureOverlays = nullptr;
        NewPictureFlag = 0;
        EXPECT_FALSE(DrawMap(nullptr)) << engine;
        EXPECT_EQ(StatusText, QString(engine) == OVX_ENGINE_DIR ? QStringLiteral("Зупинено користувачем.")
                                                                : MapNotDrawnText(true, 0, 0))
            << engine;
        frmPic* w = WindowOf(SourcePicture);
        ASSERT_TRUE(w) << engine;
        EXPECT_EQ(w->Pictype, 1);
        EXPECT_EQ(w->lon1, -73.6f);
        EXPECT_EQ(w->Mapmode, 5);
        EXPECT_EQ(w->bri, 60);
        EXPECT_EQ(w->dib, nullptr) << "an empty picture";
        EXPECT_EQ(drawn, 0) << "no overlay after a stop";
    }
    EXPECT_EQ(QDir(GetTempDir()).entryList(QDir::Files), tempBefore) << "no file left behind";
}

// A redraw into a picture that shows a map (the grey redraw a coverage offers,
// a colour change) keeps that picture until the new map is whole: Стій at any
// row of the engine's drawing, or a redraw that fails (no engine, an engine
// without its drawing function, a bitmap it left cut), leaves its pixels, its
// values and its signal layer as they were, never an empty window. Стій once
// the new map is whole (among its overlays) leaves the new map as far as drawn.
TEST_F(DrawMapTest, AStoppedOrFailedRedrawKeepsThePictureItDrawsInto)
{
    UseEngine(OVX_ENGINE_DIR);
    MapRecord.c1 = 0;
    MapRecord.con = 0;   // no relief: the band colours alone
    LayeredColours = 1;
    ASSERT_TRUE(DrawMap(nullptr));
    frmPic* w = WindowOf(SourcePicture);
    ASSERT_TRUE(w);
    w->DimSig(40, 30, 1);
    const QImage before = w->Picture1->Image.copy();
    ASSERT_EQ(Px(w, 20, 0), std::uint32_t(ElevationPalette[11])) << "the colour map";
    struct Case {
        const char* what;
        int stopAtRow;   // 0: no stop
        const char* engine;
        bool cutBitmap;
        QString status;
    };
    const Case cases[] = {
        {"Стій at the first row", 1, OVX_ENGINE_DIR, false, QStringLiteral("Зупинено користувачем.")},
        {"Стій halfway", 15, OVX_ENGINE_DIR, false, QStringLiteral("Зупинено користувачем.")},
        {"Стій at the last row", 30, OVX_ENGINE_DIR, false, QStringLiteral("Зупинено користувачем.")},
        {"no engine", 0, "/nonexistent-engine-folder", false, MapNotDrawnText(true, 0, 0)},
        {"no drawing function", 0, OVX_NOFASTDRAW_ENGINE_DIR, false, MapNotDrawnText(true, 0, 0)},
        {"a cut bitmap", 0, OVX_RECORD_ENGINE_DIR, true, MapPictureUnreadableText()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseEngine(c.engine);
        testsupport::stopAtEngineRow = c.stopAtRow;
        OperationHooks.ClearPictureOverlays = [&c] {
            if (c.stopAtRow)
                EngineRegisterProgress(&testsupport::StopAtEngineRow);
        };
        if (c.cutBitmap)
            qputenv("OVX_RECORD_CUT_BMP", "1");
        else
            qunsetenv("OVX_RECORD_CUT_BMP");
        MapRecord.Mapmode = 0;   // the grey redraw
        NewPictureFlag = 0;
        const float hmin = MapRecord.hmin;
        EXPECT_FALSE(DrawMap(w));
        EXPECT_EQ(StatusText, c.status);
        EXPECT_EQ(SourcePicture, w);
        EXPECT_TRUE(w->Picture1->Visible);
        EXPECT_TRUE(w->Picture1->Image == before) << "the picture as it was";
        w->PicCls();
        EXPECT_TRUE(w->Picture1->Visible);
        EXPECT_TRUE(w->Picture1->Image == before) << "its lasting picture as it was";
        EXPECT_EQ(w->Mapmode, 5) << "the values of the picture it shows";
        SignalGrid grid;
        EXPECT_TRUE(w->GetSig(grid)) << "its signal layer kept";
        EXPECT_EQ(MapRecord.hmin, hmin) << "nothing of a map not drawn comes back into the record";
    }
    qunsetenv("OVX_RECORD_CUT_BMP");
    OperationHooks.ClearPictureOverlays = nullptr;

    // Стій among the overlays: the grey map is whole and stays, drawn so far.
    UseEngine(OVX_ENGINE_DIR);
    DrawObject = true;
    WriteText(program + "/object/F0a.plt", "x\n");
    ObjectFileDrawnHook = [](const QString&) { RequestStop(); };
    MapRecord.Mapmode = 0;
    NewPictureFlag = 0;
    EXPECT_FALSE(DrawMap(w));
    ObjectFileDrawnHook = nullptr;
    DrawObject = false;
    EXPECT_EQ(StatusText, QStringLiteral("Зупинено користувачем."));
    EXPECT_TRUE(w->Picture1->Visible);
    EXPECT_FALSE(w->Picture1->Image == before);
    const std::uint32_t grey = Px(w, 20, 0);
    EXPECT_EQ(grey & 255, (grey >> 8) & 255) << "grey";
    EXPECT_EQ(grey & 255, (grey >> 16) & 255) << "grey";
    EXPECT_NE(grey, kWhite);
    EXPECT_EQ(w->Mapmode, 0);
}

TEST_F(DrawMapTest, GridWiderThanSixteenBitCountsIsRefusedNotTruncated)
{
    ElevationGrid.Redim(32768, 2);
    EXPECT_FALSE(DrawMap(nullptr));
    EXPECT_FALSE(QFile::exists(record)) << "no engine call";
    EXPECT_EQ(StatusText, MapNotDrawnText(false, 32768, 2));
    EXPECT_EQ(StatusText, QStringLiteral("Карта 32768 x 2 завелика для малювання (найбільше 32767 x 32767)."));
}

TEST_F(DrawMapTest, WhiteModeNeedsNoEngineAndKeepsItsOverlays)
{
    MapRecord.Mapmode = 6;
    MapCorners.city = -1;
    WriteText(program + "/cities.dat", "Orvanta Labels\nFF,45.5,-73.5,\n");
    ASSERT_TRUE(DrawMap(nullptr));
    EXPECT_FALSE(QFile::exists(record)) << "no engine call";
    frmPic* w = WindowOf(SourcePicture);
    ASSERT_EQ(DibWidth(w->dib), 40);
    ASSERT_EQ(DibHeight(w->dib), 30);
    EXPECT_EQ(Px(w, 1, 1), kWhite);
    // 45.5 N 73.5 W is the picture's centre.
    float x = 0, y = 0;
    ASSERT_TRUE(LatLonToPixel(PictureFrame{1, -73.6f, -73.4f, -73.4f, -73.6f, 45.6f, 45.6f, 45.4f, 45.4f, 40, 30},
                              -73.5f, 45.5f, x, y));
    EXPECT_EQ(Px(w, int(x), int(y)), 0xFFu) << "red cross";
    w->PicCls();
    EXPECT_EQ(Px(w, int(x), int(y)), 0xFFu) << "the overlays were made lasting";
}

TEST_F(DrawMapTest, OverlayStageDrawsObjectsInLevelOrderThenCitiesAndLegend)
{
    for (const char* name : {"L9a.plt", "f2M.plt", "F0a.plt", "L0a.plt", "F1b.plt", "L1b.plt", "labels.dat",
                             "G0.plt"})
        WriteText(program + "/object/" + name, "x\n");
    QStringList drawn;
    ObjectFileDrawnHook = [&](const QString& path) { drawn << QFileInfo(path).fileName(); };
    DrawObject = true;
    ElevationLegendPosition = 1;
    ASSERT_TRUE(DrawMap(nullptr));
    EXPECT_EQ(drawn, QStringList({"F0a.plt", "L0a.plt", "F1b.plt", "L1b.plt", "f2M.plt", "L9a.plt", "labels.dat"}));
    frmPic* w = WindowOf(SourcePicture);
    EXPECT_EQ(Px(w, 3, 3), 0u) << "legend box corner in mode 5";
    w->PicCls();
    EXPECT_EQ(Px(w, 3, 3), 0u) << "committed";

    // Another mode: no legend whatever its position.
    drawn.clear();
    DrawObject = false;
    MapRecord.Mapmode = 1;
    NewPictureFlag = 0;
    ASSERT_TRUE(DrawMap(w));
    EXPECT_EQ(Px(w, 3, 3), kWhite);
    EXPECT_TRUE(drawn.isEmpty());

    // Nothing wanted: nothing drawn and nothing committed.
    MapRecord.Mapmode = 5;
    ElevationLegendPosition = 0;
    ASSERT_TRUE(DrawMap(w));
    w->Picture1->PSet(5, 5, 0);
    w->PicCls();
    EXPECT_EQ(Px(w, 5, 5), kWhite);

    // A stop during the objects skips the rest and the commit.
    DrawObject = true;
    MapCorners.city = -1;
    ElevationLegendPosition = 1;
    WriteText(program + "/cities.dat", "Orvanta Labels\nFF,45.5,-73.5,\n");
    ObjectFileDrawnHook = [&](const QString& path) {
        drawn << QFileInfo(path).fileName();
        RunLevel = 0;
    };
    EXPECT_FALSE(DrawMap(w));
    EXPECT_EQ(drawn, QStringList({"F0a.plt"}));
    EXPECT_EQ(Px(w, 3, 3), kWhite) << "no legend after the stop";
}

}  // namespace

namespace {

TEST_F(DrawMapTest, ReaderAndTheNewPictureCommand)
{
    EXPECT_FALSE(ReadColorFile(program + "/none.dat", 1));
    MapRecord.Mapmode = 6;
    const int before = PictureWindows().size();
    // What the new-picture command (now in the command index) asks of the drawing.
    NewPictureFlag = -1;
    EXPECT_TRUE(DrawMap(nullptr));
    NewPictureFlag = 0;
    EXPECT_EQ(PictureWindows().size(), before + 1);
    EXPECT_EQ(StatusText, "Завершено.");
}

}  // namespace
