// City and label files drawn on a picture.
#include "render_fixture.h"

namespace {

// Toolkit numbers hold red in the lowest byte, so the FF that starts the test rows means red, and
// 0xFFFF00 further down is cyan.
constexpr std::uint32_t kWhite = 0xFFFFFF, kRed = 0xFF, kGreen = 0xFF00;

class CitiesTest : public RenderTest {
protected:
    // 201 x 201 pixels over 73.7 W .. 73.5 W, 45.4 N .. 45.6 N.
    frmPic* West() { return MapWindow(201, 201, -73.7f, -73.5f, 45.4f, 45.6f); }
    // Returns through x and y because ASSERT_TRUE needs a void function. A failed assertion leaves
    // only this helper: the calling test goes on with x and y unchanged.
    static void PixelOf(frmPic* w, float lon, float lat, int& x, int& y)
    {
        float fx = 0, fy = 0;
        const PictureFrame f{1, w->lon1, w->lon2, w->lon3, w->lon4, w->lat1, w->lat2, w->lat3, w->lat4,
                             w->Picture1->Width(), w->Picture1->Height()};
        ASSERT_TRUE(LatLonToPixel(f, lon, lat, fx, fy));
        x = int(fx);
        y = int(fy);
    }
    QString Label(const QString& name, const QByteArray& body, bool header = true)
    {
        const QString path = testsupport::scratchDir() + "/" + name;
        WriteText(path, (header ? QByteArray("Orvanta Labels\r\n") : QByteArray()) + body);
        return path;
    }
    // The path is taken by value because DrawCities may rewrite the name it is given; the tests
    // that check this rewriting call DrawCities directly.
    void Draw(frmPic* w, QString path) { DrawCities(w, 0, path); }
};

// The same row goes into two files. With the header -73.6 is read as 73.6 W, without it the sign
// turns and the entry lies at 73.6 E. The first two draws pair each file with the wrong window and
// must leave the point white; the next two swap them. The point is the middle of both windows, so
// one x, y serves both.
TEST_F(CitiesTest, HeaderDecidesTheLongitudeSignAndThreeFieldsDrawARedCross)
{
    frmPic* west = West();
    frmPic* east = MapWindow(201, 201, 73.5f, 73.7f, 45.4f, 45.6f);
    const QString with = Label("with.dat", "FF,45.5,-73.6\r\n");
    const QString without = Label("without.dat", "FF,45.5,-73.6\r\n", false);
    Draw(west, without);
    Draw(east, with);
    int x = 0, y = 0;
    PixelOf(west, -73.6f, 45.5f, x, y);
    EXPECT_EQ(Px(west, x, y), kWhite) << "without the header the entry lies at 73.6 E";
    EXPECT_EQ(Px(east, x, y), kWhite) << "with the header it lies at 73.6 W";
    Draw(west, with);
    Draw(east, without);
    // The arms reach 2 pixels from the centre, 5 in all, so offset 3 must be white again.
    for (int d = -2; d <= 2; ++d) {
        EXPECT_EQ(Px(west, x + d, y), kRed) << d;
        EXPECT_EQ(Px(west, x, y + d), kRed) << d;
        EXPECT_EQ(Px(east, x + d, y), kRed) << d;
    }
    EXPECT_EQ(Px(west, x + 3, y), kWhite);
    EXPECT_EQ(Px(west, x, y + 3), kWhite);
    EXPECT_EQ(Px(west, x - 3, y), kWhite);
}

TEST_F(CitiesTest, BoxesFollowFieldSixAndTheTransparencySwitch)
{
    // Text "MM" to the lower right of the point; its box's far corner is read.
    const struct {
        // Field 6 is the box colour: -1 gives no box even with transparency off, FF00 gives a
        // green one even with it on, and an empty field leaves the choice to the switch, which
        // then gives cyan, the complement of the red text, or nothing.
        const char* field6;
        bool transparent;
        std::uint32_t corner;
    } cases[] = {{"-1", false, kWhite}, {"", false, 0xFFFF00}, {"", true, kWhite}, {"FF00", true, kGreen},
                 {"FF00", false, kGreen}};
    for (const auto& c : cases) {
        frmPic* w = West();
        DrawFont.Transparent = c.transparent;
        Draw(w, Label("box.dat", QByteArray("FF,45.5,-73.6,MM,0,") + c.field6 + "\r\n"));
        int x = 0, y = 0;
        PixelOf(w, -73.6f, 45.5f, x, y);
        const int right = int(std::lrint(x + w->Picture1->TextWidth("MM")));
        const int bottom = int(std::lrint(y + w->Picture1->TextHeight("MM")));
        EXPECT_EQ(Px(w, right, bottom), c.corner) << "field 6 '" << c.field6 << "' transparent " << c.transparent;
        w->CloseWindow(1);
    }
    // The city file ignores field 6: only the switch decides.
    for (bool transparent : {true, false}) {
        frmPic* w = West();
        DrawFont.Transparent = transparent;
        // The row is the one that gave a green box as a label file. Here the box must be cyan or
        // missing, and the bare name must come back as the full path in the program folder.
        WriteText(program + "/cities.dat", "Orvanta Labels\nFF,45.5,-73.6,MM,0,FF00\n");
        QString name = "cities.dat";
        DrawCities(w, 0, name);
        EXPECT_EQ(name, program + "/cities.dat");
        int x = 0, y = 0;
        PixelOf(w, -73.6f, 45.5f, x, y);
        const int right = int(std::lrint(x + w->Picture1->TextWidth("MM")));
        const int bottom = int(std::lrint(y + w->Picture1->TextHeight("MM")));
        EXPECT_EQ(Px(w, right, bottom), transparent ? kWhite : 0xFFFF00u);
        w->CloseWindow(1);
    }
}

TEST_F(CitiesTest, ANumberTooLargeToReadEndsTheFileAtItsLine)
{
    // Rows whose latitude or longitude overflows, then a good row that is never reached.
    const struct {
        const char* row;
        float lon0, lat0;   // where a number read as 0 would draw it
    } cases[] = {
        {"FF,1e400,0.5,X,0,-1\r\n", 0.5f, 0},
        {"FF,0.5,1e400,X,0,-1\r\n", 0, 0.5f},
        {"FF,-1e400,0.5,X,0,-1\r\n", 0.5f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // The window takes in 0, 0.3 and 0.5 on both axes, so a wrongly drawn cross would be
        // visible: the first row with its latitude read as 0 would mark 0.5 E on the equator.
        // White pixels therefore prove that nothing was drawn, not that it fell outside.
        frmPic* w = MapWindow(201, 201, -0.1f, 0.6f, -0.1f, 0.6f);
        Draw(w, Label("big.dat", QByteArray(c.row) + "FF,0.3,0.3,Y,0,-1\r\n"));
        int x = 0, y = 0;
        PixelOf(w, c.lon0, c.lat0, x, y);
        EXPECT_EQ(Px(w, x, y), kWhite) << "drawn at 0";
        PixelOf(w, 0.3f, 0.3f, x, y);
        EXPECT_EQ(Px(w, x, y), kWhite) << "the file went on past it";
    }
}

TEST_F(CitiesTest, CentredTextHasNoCrossAndNamesDecideTheFolder)
{
    DrawFont.Transparent = true;
    frmPic* w = West();
    // Position 4 centres the text on the point. With no text the box shrinks to the point itself,
    // and white 2 pixels to each side rules out the arms of a cross.
    Draw(w, Label("centre.dat", "FF,45.5,-73.6,,4,FF00\r\n"));
    int x = 0, y = 0;
    PixelOf(w, -73.6f, 45.5f, x, y);
    EXPECT_EQ(Px(w, x, y), kGreen) << "the empty box centred on the point";
    EXPECT_EQ(Px(w, x - 2, y), kWhite) << "no cross";
    EXPECT_EQ(Px(w, x + 2, y), kWhite);

    frmPic* v = West();
    Draw(v, Label("centre2.dat", "FF,45.5,-73.6,MMMM,4,FF00\r\n"));
    const double tw = v->Picture1->TextWidth("MMMM"), th = v->Picture1->TextHeight("MMMM");
    EXPECT_EQ(Px(v, int(std::lrint(x - tw / 2)), int(std::lrint(y - th / 2))), kGreen);
    EXPECT_EQ(Px(v, int(std::lrint(x + tw / 2)), int(std::lrint(y + th / 2))), kGreen);
    // Two pixels left of the box is white, so the box is no wider than the text on that side.
    EXPECT_EQ(Px(v, int(std::lrint(x - tw / 2)) - 2, y), kWhite);

    // A quoted text keeps its comma: the box is as wide as "a,b".
    frmPic* q = West();
    Draw(q, Label("quoted.dat", "FF,45.5,-73.6,\"MM,MM\",0,FF00\r\n"));
    // Probes the column where the whole text ends. If the comma split the field, the text would be
    // shorter and its box would stop before this column.
    EXPECT_EQ(Px(q, int(std::lrint(x + q->Picture1->TextWidth("MM,MM"))), y + 1), kGreen);

    // "Cities..." names come from the program folder; a full path is used as given
    // and is a label file (field 6 counts).
    WriteText(program + "/Cities_old.dat", "Orvanta Labels\nFF,45.5,-73.6\n");
    frmPic* c = West();
    QString name = "Cities_old.dat";
    DrawCities(c, 0, name);
    EXPECT_EQ(name, program + "/Cities_old.dat");
    EXPECT_EQ(Px(c, x, y), kRed);
    const QString elsewhere = testsupport::scratchDir() + "/cities.dat";
    WriteText(elsewhere, "Orvanta Labels\nFF,45.5,-73.6,MM,0,FF00\n");
    frmPic* e = West();
    QString full = elsewhere;
    // The file has the city file's base name, but its full path makes it a label file.
    // Transparency is still on from the start of the test, so only a field 6 that counts can give
    // the green box.
    DrawCities(e, 0, full);
    EXPECT_EQ(full, elsewhere);
    EXPECT_EQ(Px(e, int(std::lrint(x + e->Picture1->TextWidth("MM"))), y + 1), kGreen);
}

}  // namespace
