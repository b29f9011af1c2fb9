// Object files (tracks, labels) and vector text files on a picture.
#include "render_fixture.h"

#include "render/keep.h"
#include "platform/promptsink.h"
#include "runtime/operation.h"

#include <QDir>

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF, kBlue = 0xFF0000;

// A track file as the object editor writes it; rows are "lat,lon,segment".
QByteArray Track(int width, std::uint32_t colour, long count, const QList<QByteArray>& rows)
{
    QByteArray t = "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\nReserved 3\r\n";
    t += "0," + QByteArray::number(width) + "," + QByteArray::number(colour) + ",track,0,0,2,8421376\r\n";
    t += QByteArray::number(qlonglong(count)) + "\r\n";
    for (const QByteArray& r : rows)
        t += r + ",0,0.0000000,,\r\n";
    return t;
}

class ObjectsTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        dir = testsupport::scratchDir();
        RunLevel = 1;   // a long operation runs
    }
    // 101 x 101 pixels over 10..11 E, 50..51 N: 0.01 degree per pixel.
    frmPic* Window() { return MapWindow(101, 101, 10, 11, 50, 51); }
    void DrawTrack(frmPic* w, const QString& name, const QByteArray& body, bool filled)
    {
        WriteText(dir + "/" + name, body);
        QString pattern = dir + "/" + name;
        DrawObjectFiles(w, pattern, filled, 0);
    }
    QString dir;
};

TEST_F(ObjectsTest, AreaFillMaskModeAndPointsOutside)
{
    // Left half black, right half white.
    frmPic* w = Window();
    w->Picture1->Line(0, 0, 49, 99, 0, true, true);
    const QList<QByteArray> square{"50.9,10.1,1", "50.9,10.9,0", "50.1,10.9,0", "50.1,10.1,0"};
    DrawTrack(w, "F0m.plt", Track(1, kBlue, 4, square), true);
    EXPECT_EQ(Px(w, 80, 50), kBlue) << "over white: the fill colour";
    EXPECT_EQ(Px(w, 20, 50), 0u) << "over black: black";
    EXPECT_EQ(Px(w, 5, 50), 0u);

    frmPic* c = Window();
    c->Picture1->Line(0, 0, 49, 99, 0, true, true);
    DrawTrack(c, "F0a.plt", Track(1, kBlue, 4, square), true);
    EXPECT_EQ(Px(c, 20, 50), kBlue) << "copy mode covers black too";

    // A polygon around the whole picture with every point outside: not filled.
    frmPic* o = Window();
    const QList<QByteArray> around{"52,9,1", "52,12,0", "49,12,0", "49,9,0"};
    DrawTrack(o, "F1a.plt", Track(1, kBlue, 4, around), true);
    EXPECT_EQ(Px(o, 50, 50), kWhite);

    // No point count: an area file draws nothing, a line file draws its rows.
    frmPic* n = Window();
    DrawTrack(n, "F2a.plt", Track(1, kBlue, 0, square), true);
    EXPECT_EQ(Px(n, 50, 50), kWhite);
    DrawTrack(n, "L2a.plt", Track(1, kBlue, 0, {"50.5,10.1,1", "50.5,10.9,0"}), false);
    EXPECT_EQ(Px(n, 50, 50), kBlue);

    // A hostile point count neither allocates nor stops the drawing.
    frmPic* h = Window();
    DrawTrack(h, "F3a.plt", Track(1, kBlue, 2000000000L, square), true);
    EXPECT_EQ(Px(h, 50, 50), kBlue);
}

TEST_F(ObjectsTest, LineSegmentsAndHeaderChecks)
{
    frmPic* w = Window();
    // Both ends outside, crossing the picture: not drawn. One end inside: drawn.
    DrawTrack(w, "L0a.plt", Track(1, kBlue, 4, {"50.5,9.5,1", "50.5,11.5,0", "50.2,10.5,1", "50.2,11.5,0"}), false);
    EXPECT_EQ(Px(w, 50, 50), kWhite);
    EXPECT_EQ(Px(w, 70, 80), kBlue);
    // Segment code 1 starts a new segment: no line from the previous point.
    frmPic* s = Window();
    DrawTrack(s, "L0b.plt", Track(1, kBlue, 4, {"50.9,10.1,1", "50.9,10.3,0", "50.7,10.3,1", "50.7,10.5,0"}), false);
    EXPECT_EQ(Px(s, 20, 10), kBlue);
    EXPECT_EQ(Px(s, 40, 30), kBlue);
    EXPECT_EQ(Px(s, 30, 20), kWhite) << "no join between segments";
    // A header with two fields in line 1 skips the file.
    frmPic* b = Window();
    DrawTrack(b, "L0c.plt", "a,b\r\n" + Track(1, kBlue, 2, {"50.5,10.1,1", "50.5,10.9,0"}).mid(42), false);
    EXPECT_EQ(Px(b, 50, 50), kWhite);
}

TEST_F(ObjectsTest, FolderPatternDrawsTheFirstMatchAndCellsCoverThePicture)
{
    WriteText(dir + "/L1a.plt", "x\n");
    WriteText(dir + "/l1B.plt", "x\n");
    QStringList drawn;
    ObjectFileDrawnHook = [&](const QString& p) { drawn << QFileInfo(p).fileName(); };
    frmPic* w = Window();
    QString pattern = dir + "/L1*.PLT";
    DrawObjectFiles(w, pattern, false, 0);
    EXPECT_EQ(drawn, QStringList({"L1a.plt"}));
    EXPECT_EQ(pattern, "L1*.PLT");

    RunLevel = 0;
    drawn.clear();
    pattern = dir + "/L1*.plt";
    DrawObjectFiles(w, pattern, false, 0);
    EXPECT_TRUE(drawn.isEmpty()) << "nothing while no operation runs";

    const QString p = "/prog";
    auto cells = [&](float west, float east, float south, float north, const QString& drive = "C") {
        const float lons[4] = {west, east, east, west}, lats[4] = {north, north, south, south};
        return ObjectSearchFolders(p, drive, lons, lats).mid(drive.size() == 1 ? 1 : 2);
    };
    EXPECT_EQ(ObjectSearchFolders(p, "C", std::array<float, 4>{-73.9f, -73.1f, -73.1f, -73.9f}.data(),
                                  std::array<float, 4>{45.8f, 45.8f, 45.2f, 45.2f}.data()),
              QStringList({"/prog/object/", "/prog/object/W074/N45/"}));
    EXPECT_EQ(ObjectSearchFolders(p, " /data/objs/ ", std::array<float, 4>{-73.9f, -73.1f, -73.1f, -73.9f}.data(),
                                  std::array<float, 4>{45.8f, 45.8f, 45.2f, 45.2f}.data()),
              QStringList({"/prog/object/", "/data/objs/", "/data/objs/object/W074/N45/"}));
    EXPECT_EQ(cells(-74.2f, -73.8f, 45.2f, 45.8f), QStringList({"/prog/object/W075/N45/", "/prog/object/W074/N45/"}));
    EXPECT_EQ(cells(-74.2f, -73.8f, 44.8f, 45.2f),
              QStringList({"/prog/object/W075/N44/", "/prog/object/W075/N45/", "/prog/object/W074/N44/",
                           "/prog/object/W074/N45/"}));
    EXPECT_EQ(cells(0.2f, 0.5f, -0.5f, -0.2f, "/data/maps\\Object\\"), QStringList({"/data/maps/object/E000/S01/"}));
    EXPECT_EQ(CellLongitudeName(180), "W180");
    EXPECT_EQ(CellLongitudeName(-181), "E179");
    EXPECT_EQ(CellLongitudeName(5), "E005");
    EXPECT_EQ(CellLatitudeName(-5), "S05");
}

class VectorTest : public ObjectsTest {
protected:
    frmPic* DrawVector(const QByteArray& body)
    {
        frmPic* w = Window();
        WriteText(dir + "/v.txt", body);
        KeepWithoutAsking = true;
        RunLevel = 0;
        DrawVectorFile(w, dir + "/v.txt");
        w->PicCls();   // what was kept stays
        return w;
    }
};

TEST_F(VectorTest, BlocksLinesAndTheEmptyLineStop)
{
    frmPic* w = DrawVector("BEGIN STYLE\n16711680,1,0,0\nEND\n  begin line \n50.9,10.1\n50.9,10.5\n"
                           "BEGIN LINE\n50.5,10.7\n50.5,10.9\nEND\n\nBEGIN LINE\n50.2,10.1\n50.2,10.9\n");
    EXPECT_EQ(Px(w, 30, 10), kBlue) << "lower-case keyword with blanks opens a LINE block";
    EXPECT_EQ(Px(w, 80, 50), kBlue);
    EXPECT_EQ(Px(w, 60, 30), kWhite) << "a new LINE block is not joined to the last one";
    EXPECT_EQ(Px(w, 50, 80), kWhite) << "nothing after the empty line";
    EXPECT_EQ(SourcePicture, w);
    EXPECT_EQ(StatusText, "Завершено.") << "the drawing was kept and the operation ended";
}

// A file the import cannot take, or one with no object on the picture, is told
// (its name and why) and leaves the picture as it was.
TEST_F(VectorTest, AFileThatDrawsNothingSaysWhy)
{
    const QString folder = dir + "/a folder.txt";
    QDir().mkpath(folder);
    const QString letter = dir + "/letter.txt";
    WriteText(letter, "Dear planner,\nthe map is ready.\n");
    const struct {
        const char* what;
        QString file;
        QString message;   // the message box; empty: none
        QString status;    // what the status line keeps
    } cases[] = {
        {"missing", dir + "/gone.txt", dir + "/gone.txt\r\nФайл не знайдено. Перевірте назву файлу.",
         QStringLiteral("Файл не знайдено. Перевірте назву файлу.")},
        {"a folder", folder, folder + "\r\nЦе тека, а не файл. Його не відкрито.",
         QStringLiteral("Це тека, а не файл. Його не відкрито.")},
        {"no object in it", letter, QString(),
         QStringLiteral("Нічого не намальовано (objects): у файлі ") + letter
             + QStringLiteral(" немає об'єктів (блоків BEGIN LINE, BEGIN SYMBOL чи BEGIN NOTE) на цьому зображенні. "
                              "Зберігати нічого.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        frmPic* w = Window();
        const QImage before = w->Picture1->Image;
        ClearPrompts();
        StatusText.clear();
        RunLevel = 0;
        DrawVectorFile(w, c.file);
        QStringList messages;
        for (const PromptRequest& r : AskedPrompts())
            if (r.kind == PromptKind::Message)
                messages << r.text;
        EXPECT_EQ(messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_TRUE(StatusText.contains(c.status)) << StatusText.toStdString();
        EXPECT_TRUE(w->Picture1->Image == before);
    }
}

TEST_F(VectorTest, SymbolBoxIsTheSizeOfItsTextCentredOnThePoint)
{
    frmPic* w = DrawVector("BEGIN STYLE\n255,1,1,65280\nBEGIN SYMBOL\n50.5,10.5,MMM\n");
    const double tw = w->Picture1->TextWidth("MMM"), th = w->Picture1->TextHeight("MMM");
    const int left = int(std::lrint(50 - tw / 2)), top = int(std::lrint(50 - th / 2));
    const int right = int(std::lrint(50 - tw / 2 + tw - 1)), bottom = int(std::lrint(50 - th / 2 + th - 1));
    EXPECT_EQ(Px(w, left, top), 0xFF00u);
    EXPECT_EQ(Px(w, right, bottom), 0xFF00u);
    EXPECT_EQ(Px(w, left - 1, top), kWhite);
    EXPECT_EQ(Px(w, right + 1, bottom), kWhite);
    EXPECT_EQ(Px(w, left, bottom + 1), kWhite);
}

// Points whose numbers are not on the earth (1e300 would become an infinite float)
// are left out, and the first such line of each file is named once. In a track or
// a vector file's LINE block a point left out breaks its segment: the next good point starts a new one, so no
// line joins points the file does not join.
TEST_F(VectorTest, PointsOffTheEarthAreLeftOutWithTheirLineNamed)
{
    ClearPrompts();
    frmPic* t = Window();
    const QString track = dir + "/L9a.plt";
    DrawTrack(t, "L9a.plt",
              Track(1, kBlue, 6,
                    {"50.5,10.1,1", "1e300,10.5,0", "50.5,1e300,0", "-95,10.5,0", "50.5,10.5,0", "50.5,10.9,0"}),
              false);
    EXPECT_EQ(Px(t, 30, 50), kWhite) << "no line across the points left out";
    EXPECT_EQ(Px(t, 70, 50), kBlue) << "the segment after them is drawn";
    EXPECT_EQ(Px(t, 50, 10), kWhite);
    EXPECT_EQ(Px(t, 50, 95), kWhite);
    QStringList said;
    for (const PromptRequest& r : AskedPrompts())
        said << r.text;
    EXPECT_EQ(said, QStringList{ObjectPointRefusedText(track, 8)});

    ClearPrompts();
    // A LINE block of a vector file breaks the same way.
    frmPic* v = DrawVector(
        "BEGIN STYLE\n16711680,1,0,0\nEND\nBEGIN LINE\n50.5,10.1\n50.5,-1e300\n95,10.5\n50.5,10.6\n50.5,10.9\n");
    EXPECT_EQ(Px(v, 30, 50), kWhite) << "no line across the points left out";
    EXPECT_EQ(Px(v, 50, 50), kWhite);
    EXPECT_EQ(Px(v, 80, 50), kBlue) << "the segment after them is drawn";
    EXPECT_EQ(Px(v, 60, 50), kBlue);
    said.clear();
    for (const PromptRequest& r : AskedPrompts())
        said << r.text;
    EXPECT_EQ(said, QStringList{ObjectPointRefusedText(dir + "/v.txt", 6)});
    ClearPrompts();
}

}  // namespace
