// The picture and map commands on pictures without windows: corner labels, the
// fitting factor, the map covering the units, the legend redraw, object files
// in their order and the vector import.
#include "commands/commandops.h"
#include "commands/picturecommands.h"
#include "commands/toolcommands.h"
#include "geo/cursorinfo.h"
#include "render/rings.h"
#include "network/netmodel.h"
#include "picture/picdoc.h"
#include "platform/promptsink.h"
#include "render/keep.h"
#include "render/legend.h"
#include "render/overlays.h"
#include "runtime/operation.h"
#include "runtime/programfolder.h"
#include "runtime/uitext/uitext.h"
#include "terrain/mapmodel.h"
#include "testing/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Fixture for the command tests. SetUp gives each test no picture windows, an empty prompt list, a
// cleared CommandOps with one recording operation and a known locale. The commands then run
// directly on pictures from Picture(), and a test reads the result from the pixels, the recorded
// prompts, calls, RunLevel and StatusText. These are program-wide values, so TearDown puts them
// back for the next test.
class PictureCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitLanguage();
        // The C locale fixes the decimal point, so expected texts such as "78.57" do not depend on
        // the machine. A test may change the default locale, since the next SetUp sets it again.
        QLocale::setDefault(QLocale::c());
        for (PicDoc* w : PictureWindows())
            delete w;
        ClearPrompts();
        CommandOps = {};
        CommandOps.clearPictureOverlays = [this] { calls << "ClearPictureOverlays"; };
        RunLevel = 0;
        KeepChoice = 2;   // left as a temporary drawing: the picture keeps its bitmap
    }
    void TearDown() override
    {
        for (PicDoc* w : PictureWindows())
            delete w;
        // The operations and hooks capture this or locals of a test, so they have to be dropped
        // before the fixture object goes away.
        CommandOps = {};
        ShowUnitsMapHook = nullptr;
        DrawCitiesHook = nullptr;
        ObjectFileDrawnHook = nullptr;
        ClearPrompts();
        RunLevel = 0;
        KeepChoice = 0;
    }
    // Makes a picture of the given kind whose corners run clockwise from the upper left: 1 and 2
    // on 45.5 north, 3 and 4 on 45.0 north, between 73.5 and 73.0 west. The tests rely on Cls
    // leaving 0xFFFFFF as the untouched pixel. A picture still listed in PictureWindows() at the
    // end is deleted by TearDown.
    static PicDoc* Picture(int kind, int w = 300, int h = 200)
    {
        PicDoc* doc = NewPictureDoc();
        doc->Picture1->Resize(w, h);
        doc->Picture1->Cls();
        doc->Pictype = int16_t(kind);
        doc->lon1 = -73.5f, doc->lat1 = 45.5f;
        doc->lon2 = -73.0f, doc->lat2 = 45.5f;
        doc->lon3 = -73.0f, doc->lat3 = 45.0f;
        doc->lon4 = -73.5f, doc->lat4 = 45.0f;
        return doc;
    }
    // Texts of the prompts asked so far, in order. Comparing with a one-element list therefore
    // also proves that no second prompt came.
    QStringList Questions() const
    {
        QStringList q;
        for (const PromptRequest& r : AskedPrompts())
            q << r.text;
        return q;
    }
    QStringList calls;
};

// Share of pixels of colour in the rectangle.
double Share(const PictureBox& box, int x0, int y0, int x1, int y1, uint32_t colour)
{
    // The right and bottom bounds are exclusive, so neighbouring rectangles can share a bound
    // without counting a pixel twice.
    int hit = 0, all = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++all)
            hit += box.Point(x, y) == colour ? 1 : 0;
    // An empty rectangle gives 0, which makes a "greater than" check fail instead of dividing by
    // zero.
    return all ? double(hit) / all : 0;
}

TEST_F(PictureCommands, CornerLabelLinesKeepEastAndWestApart)
{
    // Longitude is passed first, yet the latitude comes first in the result: latitude and
    // longitude in degrees, minutes and seconds, then both as decimal degrees. The sign turns into
    // the hemisphere suffix, and longitude degrees are padded to three digits, so -73.5 reads 073
    // with the western suffix.
    const QStringList west = CornerLabelLines(-73.5f, 45.5f);
    ASSERT_EQ(west.size(), 4);
    EXPECT_EQ(west[0], QStringLiteral("45°30'00\"Пн"));
    EXPECT_EQ(west[1], QStringLiteral("073°30'00\"Зх"));
    EXPECT_EQ(west[2], testsupport::localNumber(QStringLiteral("45.50000°Пн")));
    EXPECT_EQ(west[3], testsupport::localNumber(QStringLiteral("073.50000Зх")));
    EXPECT_EQ(CornerLabelLines(30.25f, -10.0f)[3], testsupport::localNumber(QStringLiteral("030.25000Сх")));
    EXPECT_EQ(CornerLabelLines(30.25f, -10.0f)[2], testsupport::localNumber(QStringLiteral("10.00000°Пд")));
    // 190 east is 170 west.
    EXPECT_EQ(CornerLabelLines(190.0f, 45.0f)[3], testsupport::localNumber(QStringLiteral("170.00000Зх")));
    double x = 0, y = 0;
    // Right and bottom corners end one pixel inside the picture: x = 300 - 1 - 50 = 249 and y =
    // 200 - 1 - 40 = 159. Corner 4 shares that y but starts at x = 0.
    CornerLabelPlace(3, 300, 200, 50, 40, x, y);
    EXPECT_EQ(x, 249);
    EXPECT_EQ(y, 159);
    CornerLabelPlace(4, 300, 200, 50, 40, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 159);
}

TEST_F(PictureCommands, CornerLabelsFillTheirBoxesAndAskToKeep)
{
    PicDoc* doc = Picture(1);
    DrawCornerLabels(doc);
    EXPECT_EQ(calls, QStringList{"ClearPictureOverlays"});
    EXPECT_EQ(Questions(), QStringList{QStringLiteral("Зберегти координати кутів у зображенні?")});
    EXPECT_EQ(RunLevel, 0);
    PictureBox& box = *doc->Picture1;
    const QStringList lines = CornerLabelLines(doc->lon1, doc->lat1);
    double lw = 0, lh = 0;
    for (const QString& l : lines) {
        // The box is as wide as its widest line and as high as the four lines together. The upper
        // half, behind the degree-minute-second lines, has another background than the lower half
        // with the decimal ones.
        lw = std::max(lw, box.TextWidth(l));
        lh += box.TextHeight(l);
    }
    const uint32_t upper = 200 + 255 * 256 + 220 * 65536, lower = 250 + 255 * 256 + 200 * 65536;
    // Corner 1 and corner 3 (right-hand box, bottom edge one pixel in).
    EXPECT_GT(Share(box, 0, 0, int(lw), int(lh / 2), upper), 0.4);
    EXPECT_GT(Share(box, 0, int(lh / 2) + 1, int(lw), int(lh), lower), 0.4);
    // The size measured on corner 1 is used for corner 3 as well, because the texts of both have
    // the same number of characters. The checks start one pixel further right to leave some slack.
    const int x3 = int(300 - 1 - lw), y3 = int(200 - 1 - lh);
    EXPECT_GT(Share(box, x3 + 1, y3, 299, y3 + int(lh / 2), upper), 0.4);
    EXPECT_GT(Share(box, x3 + 1, y3 + int(lh / 2) + 1, 299, 199, lower), 0.4);
    // Nothing outside the boxes.
    EXPECT_EQ(box.Point(150, 100), 0xFFFFFF);
}

TEST_F(PictureCommands, CornerLabelsOnlyOnMapPictures)
{
    // Pixel (2, 2) would lie inside the box of corner 1. The empty calls list below shows that the
    // overlays are not even cleared for these kinds, so the command turns back before changing
    // anything.
    for (int kind : {0, 3}) {
        PicDoc* doc = Picture(kind);
        DrawCornerLabels(doc);
        EXPECT_EQ(doc->Picture1->Point(2, 2), 0xFFFFFF) << kind;
    }
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(AskedPrompts().isEmpty());
}

TEST_F(PictureCommands, FitFactorIsTheSmallerOfTheTwo)
{
    EXPECT_DOUBLE_EQ(FitPictureFactor(401, 301, 200, 100), 2.0);
    EXPECT_DOUBLE_EQ(FitPictureFactor(201, 1001, 400, 100), 0.5);
    // A picture without width gives factor 0 rather than a division by zero.
    EXPECT_EQ(FitPictureFactor(100, 100, 0, 10), 0);
    PicDoc* doc = Picture(1, 200, 100);
    // The starting values differ from the expected ones, so a rotatePicture that is not called
    // shows up as a failure.
    float angle = -1, factor = 0;
    CommandOps.rotatePicture = [&](PicDoc* w, float a, float f) {
        EXPECT_EQ(w, doc);
        angle = a;
        factor = f;
    };
    // Fitting goes through the rotate operation with angle 0, so the picture is scaled without
    // being turned.
    FitPictureCommand(doc, 401, 301);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_FLOAT_EQ(factor, 2.0f);
}

// Adds two nets and four units in a neutral state: a unit at 0, 0 counts as not placed, flags 1
// makes it enabled, and Topology 0 leaves a net not shown. The net data is global, so TearDown
// shrinks it again before the base class cleans up.
class UnitsMap : public PictureCommands {
protected:
    void SetUp() override
    {
        // The base class goes first, so the net data is set up on top of an already cleared state.
        PictureCommands::SetUp();
        InitNetData(2, 4, 1);
        for (int u = 1; u <= 4; ++u) {
            Units(u).lon = Units(u).lat = 0;
            Units(u).flags = 1;
        }
        Nets(1).Topology = 0;
        Nets(2).Topology = 0;
    }
    void TearDown() override
    {
        InitNetData(1, 1, 1);
        PictureCommands::TearDown();
    }
};

TEST_F(UnitsMap, BoxesOfTheMapPropertiesWindow)
{
    // One row of the table: setup places units and nets, cols and rows are the grid's highest
    // indexes, and t1, t2 and t6 are the expected centre longitude, centre latitude and Text6.
    struct Case {
        const char* name;
        std::function<void()> setup;
        int cols, rows;
        const char *t1, *t2, *t6;
    };
    const Case cases[] = {
        {"no placed unit", [] {}, 512, 512, "0", "0", "1.22"},
        {"disabled units do not count", [] {
             Units(1).lon = 10, Units(1).lat = 20, Units(1).flags = 0;
         }, 512, 512, "0", "0", "1.22"},
        {"one unit", [] { Units(2).lon = 30, Units(2).lat = 50; }, 512, 512, "30", "50", "1.22"},
        {"a centre no double holds", [] { Units(2).lon = 30.2f, Units(2).lat = 50.1f; }, 512, 512, "30.2", "50.1",
         "1.22"},
        {"two units of a shown net", [] {
             Units(1).lon = 30, Units(1).lat = 50;
             Units(2).lon = 31, Units(2).lat = 50;
             // Unit 3 belongs to net 1 alone, which is not shown. If it counted, the centre would
             // move from 30.5, 50 to 35, 45.
             Units(3).lon = 40, Units(3).lat = 40;   // in no shown net
             // Bit 0x100 of Topology marks a net as shown, and bit 0x80 of NetMember marks a unit
             // as its member. The other bits must not matter, which is why 0x81 here and 0x101 in
             // the next case are used too.
             Nets(2).Topology = 0x100;
             NetMember(2, 1) = 0x80;
             NetMember(2, 2) = 0x81;
             NetMember(1, 3) = 0x80;
         }, 512, 512, "30.5", "50", "78.57"},
        {"a grid twice as wide", [] {
             Units(1).lon = 30, Units(1).lat = 50;
             Units(2).lon = 31, Units(2).lat = 50;
             Nets(1).Topology = 0x101;
             NetMember(1, 1) = 0x80;
             // The units span the same degrees as in the case before, but with 1024 columns to 512
             // rows Text6 halves: 78.57 / 2 rounds to 39.29.
             NetMember(1, 2) = 0x80;
         }, 1024, 512, "30.5", "50", "39.29"},
        {"no shown net: every placed unit", [] {
             Units(1).lon = 30, Units(1).lat = 50;
             Units(4).lon = 30, Units(4).lat = 52;
             // With no net shown, membership is ignored and units 1 and 4 both count, giving the
             // latitude (50 + 52) / 2 = 51.
             NetMember(1, 1) = 0x80;   // net 1 is not shown
         }, 512, 512, "30", "51", "244.48"},
    };
    for (const Case& c : cases) {
        // SetUp runs again for each row, otherwise units and nets placed by an earlier row would
        // still count in the next one.
        SetUp();
        c.setup();
        const UnitsMapFit fit = ComputeUnitsMap(c.cols, c.rows);
        EXPECT_EQ(fit.Text1, QString::fromLatin1(c.t1)) << c.name;
        EXPECT_EQ(fit.Text2, QString::fromLatin1(c.t2)) << c.name;
        EXPECT_EQ(fit.Text6, QString::fromLatin1(c.t6)) << c.name;
    }
}

TEST_F(UnitsMap, TheCommandUsesTheGridsHighestIndexes)
{
    Units(1).lon = 30, Units(1).lat = 50;
    Units(2).lon = 31, Units(2).lat = 50;
    // Redim takes the number of elements, so the highest indexes are 1024 and 512. The expected
    // text is that of the 1024 by 512 row in the table above; no net is shown here, so both placed
    // units count anyway.
    ElevationGrid.Redim(1025, 513);
    QStringList shown;
    ShowUnitsMapHook = [&](const UnitsMapFit& f) { shown << f.Text1 + " " + f.Text2 + " " + f.Text6; };
    FitMapToUnitsCommand();
    EXPECT_EQ(shown, QStringList{"30.5 50 39.29"});
    // The texts follow the default locale at the time of the call, so the same fit is now written
    // with a decimal comma.
    QLocale::setDefault(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
    EXPECT_EQ(ComputeUnitsMap(1024, 512).Text1, "30,5");
    EXPECT_EQ(ComputeUnitsMap(1024, 512).Text6, "39,29");
}

TEST_F(PictureCommands, LegendIsRedrawnOnlyAfterOne)
{
    PicDoc* doc = Picture(1);
    // LastLegendKind is global and the fixture does not reset it, so the test sets its own
    // starting value.
    LastLegendKind = 0;
    RedrawLastLegend(doc);
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_EQ(doc->Picture1->Point(299, 199), 0xFFFFFF);
    LastLegendKind = 2;   // a signal-level legend was drawn last
    RedrawLastLegend(doc);
    EXPECT_EQ(LastLegendKind, 2);   // drawn again with LegendKind 1
    EXPECT_EQ(Questions(), QStringList{QStringLiteral("Зберегти легенда у зображенні?")});
    EXPECT_EQ(RunLevel, 0);
    // Not on a plain picture.
    ClearPrompts();
    // LastLegendKind is still 2 here, so it is the picture's kind alone that stops the redraw.
    RedrawLastLegend(Picture(0));
    EXPECT_TRUE(AskedPrompts().isEmpty());
}

// Gives the commands a scratch program folder whose object subfolder holds the tracks F0a to F9a
// and L0a to L9a. Both hooks append to the one list drawn, so it shows the order across files and
// cities.
class ObjectFiles : public PictureCommands {
protected:
    void SetUp() override
    {
        PictureCommands::SetUp();
        folder = testsupport::scratchDir();
        SetProgramFolder(folder);
        QDir().mkpath(folder + "/object");
        // A small track with two points, latitude first. Both lie inside the corners set by
        // Picture(), so the file has something to draw there.
        const QByteArray track = "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\n"
                                 "Reserved 3\r\n0,2,255,track,0,0,2,8421376\r\n0\r\n"
                                 "45.4,-73.4,1,0,0\r\n45.1,-73.1,0,0,0\r\n";
        for (int d = 0; d <= 9; ++d) {
            // The marker %2 is followed by a plain letter a, so d = 0 gives F0a.plt.
            testsupport::writeBytes(QStringLiteral("%1/object/F%2a.plt").arg(folder).arg(d), track);
            testsupport::writeBytes(QStringLiteral("%1/object/L%2a.plt").arg(folder).arg(d), track);
        }
        ObjectFileDrawnHook = [this](const QString& p) { drawn << QFileInfo(p).fileName(); };
        DrawCitiesHook = [this](PicDoc*) { drawn << "cities.dat"; };
    }
    QString folder;
    QStringList drawn;
};

TEST_F(ObjectFiles, AllFourInTheirOrder)
{
    // SetUp writes no labels file, so it is added here to have all four sources present.
    testsupport::writeBytes(folder + "/object/labels.dat", "Orvanta Labels\r\n");
    // Choice 5 draws all four sources, while the other tests use 2 for the L files and 4 for the
    // cities. F and L files alternate digit by digit, and labels and cities follow at the end.
    DrawObjectsCommand(Picture(1), 5, QStringLiteral("Карта світу"));
    QStringList expected;
    for (int d = 0; d <= 9; ++d)
        expected << QStringLiteral("F%1a.plt").arg(d) << QStringLiteral("L%1a.plt").arg(d);
    expected << "labels.dat" << "cities.dat";
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(Questions(), QStringList{QStringLiteral("Зберегти об'єкти у зображенні?")});
    EXPECT_EQ(RunLevel, 0);
    EXPECT_EQ(StatusText, QStringLiteral("Завершено."));
}

// Without an object file (the folder emptied) and with cities that draw nothing,
// "Малювати об'єкти" leaves the picture as it was and offers nothing for keeping;
// one line drawn, and the question comes.
TEST_F(ObjectFiles, NothingDrawnIsNeverOfferedForKeeping)
{
    // SetUp has just filled this folder, so it is emptied and made again; the folder exists but
    // holds no object file.
    QDir(folder + "/object").removeRecursively();
    QDir().mkpath(folder + "/object");
    PicDoc* doc = Picture(1);
    doc->PicSet();   // the picture's bitmap, as an opened picture has it
    ASSERT_TRUE(doc->dib);
    // A separate copy of the pixels, so that later drawing on the picture cannot change the image
    // it is compared with.
    const QImage before = doc->Picture1->Image.copy();
    ClearPrompts();
    DrawObjectsCommand(doc, 5, QStringLiteral("Карта світу"));
    EXPECT_EQ(drawn, QStringList{"cities.dat"});
    EXPECT_TRUE(Questions().isEmpty()) << Questions().join('|').toStdString();
    EXPECT_EQ(doc->Picture1->Image, before);
    EXPECT_EQ(RunLevel, 0);

    // The hook returns nothing to the command, so the line on the picture is the one sign that
    // something was drawn.
    DrawCitiesHook = [](PicDoc* w) { w->Picture1->Line(2, 2, 40, 30, 0x0000FF); };
    ClearPrompts();
    DrawObjectsCommand(doc, 4, QStringLiteral("Карта світу"));
    EXPECT_EQ(Questions(), QStringList{QStringLiteral("Зберегти об'єкти у зображенні?")});
}

// Every overlay that drew nothing on its picture (no object file, no ring centre
// on it, a tool window closed without drawing) asks nothing and says in the
// status line what was not drawn; the same overlay with something to draw asks.
TEST_F(ObjectFiles, EveryOverlayThatDrewNothingAsksNothingAndSaysWhy)
{
    QDir(folder + "/object").removeRecursively();
    QDir().mkpath(folder + "/object");
    // The rings case changes the current unit and the cursor position, which the fixture does not
    // restore. Both are saved here and put back after the loop.
    const auto unitBefore = CurrentUnit;
    const CursorPositionRecord cursorBefore = CursorPosition;
    // Puts the ring centre on the picture or far off it. With CurrentUnit 0 the cursor position
    // serves as the centre: inside is the middle of the corners, -73.25 and 45.25, while 100, -30
    // lies well outside.
    const auto insideOrNot = [](PicDoc* doc, bool inside) {
        CurrentUnit = 0;
        CursorPosition = {};
        CursorPosition.lon = inside ? (doc->lon1 + doc->lon2) / 2 : 100.0f;
        CursorPosition.lat = inside ? (doc->lat1 + doc->lat4) / 2 : -30.0f;
    };
    struct Case {
        const char* name;
        QString what;   // the drawing's name in the question and the status line
        std::function<void(PicDoc*, bool)> draw;
    };
    const Case cases[] = {
        {"objects", QStringLiteral("об'єкти"),
         [this](PicDoc* doc, bool something) {
             DrawCitiesHook = [something](PicDoc* w) {
                 if (something)
                     w->Picture1->Line(2, 2, 40, 30, 0x0000FF);
             };
             DrawObjectsCommand(doc, 4, QStringLiteral("Карта світу"));
         }},
        {"range rings", QStringLiteral("кільця"),
         [insideOrNot](PicDoc* doc, bool something) {
             insideOrNot(doc, something);
             DrawRings(doc, 2, 10, RingFlags::Rings, 0x0000FF, 0);
         }},
        {"a tool window (route, bearings)", QStringLiteral("маршрут"),
         [](PicDoc* doc, bool something) {
             DrawingToolCommand(doc, [doc, something] {
                 // RunLevel is raised in both runs, as if the window had left a drawing. The
                 // question must therefore depend on whether the picture really changed.
                 RunLevel = 1;
                 if (something)
                     doc->Picture1->PSet(5, 5, 0x0000FF);
             }, QStringLiteral("маршрут"));
         }},
    };
    for (const Case& c : cases) {
        for (const bool something : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (something ? ", something drawn" : ", nothing to draw"));
            PicDoc* doc = Picture(1);
            doc->PicSet();   // the picture's bitmap, as an opened picture has it
            ASSERT_TRUE(doc->dib);
            const QImage before = doc->Picture1->Image.copy();
            ClearPrompts();
            // Cleared so that a message left by the previous round cannot satisfy the status check
            // below.
            StatusText.clear();
            c.draw(doc, something);
            const QString question = QStringLiteral("Зберегти ") + c.what + QStringLiteral(" у зображенні?");
            EXPECT_EQ(Questions(), something ? QStringList{question} : QStringList{});
            if (!something) {
                EXPECT_EQ(doc->Picture1->Image, before);
                // Just the part before the first colon is compared, because the reason after it
                // differs from one overlay to another.
                EXPECT_TRUE(StatusText.startsWith(NothingDrawnText(c.what, QString()).section(':', 0, 0)))
                    << StatusText.toStdString();
            }
            EXPECT_EQ(RunLevel, 0);
            // Each round gets a fresh picture, so the pixels drawn in one round cannot pass for a
            // change in the next.
            delete doc;
        }
    }
    CurrentUnit = unitBefore;
    CursorPosition = cursorBefore;
}

TEST_F(ObjectFiles, OneKindAndAStopBetweenFiles)
{
    // Choice 2 leaves out the F files, the labels and the cities, so exactly the ten L files
    // remain.
    DrawObjectsCommand(Picture(2), 2, QStringLiteral("Карта світу"));
    ASSERT_EQ(drawn.size(), 10);
    EXPECT_TRUE(drawn.first().startsWith("L0"));
    drawn.clear();
    ObjectFileDrawnHook = [this](const QString& p) {
        drawn << QFileInfo(p).fileName();
        // A stop is RunLevel falling to 0 while the command runs. The file in progress is still
        // reported, the fourth is not started, and the status line tells of a stop instead of
        // completion.
        if (drawn.size() == 3)
            RunLevel = 0;   // the Stop command
    };
    DrawObjectsCommand(Picture(1), 5, QStringLiteral("Карта світу"));
    EXPECT_EQ(drawn, QStringList({"F0a.plt", "L0a.plt", "F1a.plt"}));
    EXPECT_EQ(StatusText, QStringLiteral("Зупинено користувачем."));
}

TEST_F(ObjectFiles, NothingOnTheWorldMapOrAPlainPicture)
{
    PicDoc* world = Picture(1);
    // The last argument of the command is the caption of the world map. A picture bearing that
    // caption is refused even though its kind would allow drawing.
    world->SetCaption(QStringLiteral("Карта світу"));
    DrawObjectsCommand(world, 5, QStringLiteral("Карта світу"));
    // Here the caption does not matter: a picture of kind 0 is refused by its kind. The empty list
    // shows that the cities hook did not run either.
    DrawObjectsCommand(Picture(0), 5, QStringLiteral("Карта світу"));
    EXPECT_TRUE(drawn.isEmpty());
    EXPECT_TRUE(AskedPrompts().isEmpty());
}

TEST_F(PictureCommands, VectorImportAsksForATextFile)
{
    PicDoc* doc = Picture(1);
    // The false marks the file prompt as cancelled. The request is still recorded, so its title
    // and filter can be checked.
    QueuePromptText(QString(), false);   // cancel
    ImportVectorTextCommand(doc);
    ASSERT_EQ(AskedPrompts().size(), 1);
    const PromptRequest r = AskedPrompts().first();
    EXPECT_EQ(r.kind, PromptKind::OpenFile);
    EXPECT_EQ(r.title, QStringLiteral("Імпортувати файл об'єктів"));
    EXPECT_TRUE(r.filter.contains(QStringLiteral("Файл об'єктів як текст (TXT)")));
    EXPECT_TRUE(r.filter.contains(QStringLiteral("*.txt")));
    EXPECT_EQ(doc->Picture1->Point(10, 10), 0xFFFFFF);
    // A malformed file draws nothing and leaves the picture as it was.
    const QString bad = testsupport::scratchDir() + "/bad.txt";
    testsupport::writeBytes(bad, QByteArray("BEGIN LINE\r\nnot,numbers\r\n\x01\x02\r\n"));
    QueuePromptText(bad);
    ImportVectorTextCommand(doc);
    EXPECT_EQ(doc->Picture1->Point(10, 10), 0xFFFFFF);
    // A missing one too.
    QueuePromptText(bad + ".gone");
    // The queued name points to no file. The import must come back with RunLevel 0, so that a
    // failed read leaves no operation running.
    ImportVectorTextCommand(doc);
    EXPECT_EQ(RunLevel, 0);
}

}  // namespace
