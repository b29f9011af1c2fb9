// The overlay dialogs in the running main window, bound as the program binds
// them: the rings and grid dialogs' settings and calls (the rings and
// latitude/longitude grid drawings are spies in CommandOps; the UTM grid is
// drawn), the distance scale legend and the bearing wedges painted on real
// pictures, against worked examples and GeodSolve destinations.
#include "shell/tests/shell_fixture.h"

#include "commands/commandops.h"
#include "commands/ui/commands.h"
#include "geo/corners.h"
#include "geo/cursorinfo.h"
#include "geo/ui/utmgriddraw.h"
#include "network/netmodel.h"
#include "picture/bitmaps.h"
#include "picture/openpicture.h"
#include "picture/picturebox.h"
#include "picture/picturehost.h"
#include "picture/ui/picwindow.h"
#include "platform/promptsink.h"
#include "render/legend.h"
#include "render/settings_vars.h"
#include "terrain/palette.h"
#include "render/ui/commands.h"
#include "runtime/commandindex.h"
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "runtime/ui/helpers_widgets.h"
#include "shell/mainwindow.h"
#include "tools/overlaytools.h"
#include "tools/ui/commands.h"
#include "tools/ui/overlaydialogs.h"
#include "testing/namelists_check.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>

#include <clocale>
#include <cmath>
#include <iostream>
#include <optional>

namespace {

constexpr uint32_t kGrey = 10532040;   // red 200, green 180, blue 160

class Overlays : public ShellRun {
protected:
    void SetUp() override
    {
        ShellRun::SetUp();
        ASSERT_EQ(Start(), 0);
        BindPictureWindows();
        PictureHost.addWindow = [](QWidget* w) -> QWidget* { return MainForm->mdiArea()->addSubWindow(w); };
        RegisterCommandsCommands();
        RegisterRenderCommands();
        RegisterToolsCommands();
        saved = CommandOps;
        CommandOps.drawRings = [this](PicDoc* w, int16_t unit, float step, int16_t flags, uint32_t c, float max) {
            rings.push_back({double(unit), step, double(flags), double(c), max});
            ringsOn = w;
        };
        CommandOps.drawCoordinateGrid = [this](PicDoc* w, float code, uint32_t c, int16_t flags) {
            grids.push_back({code, double(c), double(flags)});
            gridOn = w;
        };
        WindowShownHook = [this](const QString& name, QObject* w, WindowShow) {
            shown << name;
            if (play)
                play(w);
        };
        InitNetData(1, 3, 1);
        const char* names[3] = {"Hill", "Tower", "Car"};
        for (int u = 1; u <= 3; ++u) {
            Units(u).name = QString::fromLatin1(names[u - 1]).leftJustified(20);
            Units(u).backcolor = 0x00FF00 * u;
        }
        CurrentUnit = 0;
        BearingRows = {};
        BearingsDrawn = 0;
    }
    void TearDown() override
    {
        CommandOps = saved;
        WindowShownHook = nullptr;
        for (PicDoc* d : PictureWindows())
            d->CloseWindow(1);
        ResetWindowRegistry();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PictureHost = {};
        NewPictureWindowHook = {};
        CommandDelegate = {};
        ShellRun::TearDown();
    }
    // Runs a menu item; user plays the window it shows.
    template <class W>
    void Open(const char* item, std::function<void(W*)> user)
    {
        shown.clear();
        play = [user](QObject* w) {
            W* d = qobject_cast<W*>(w);
            ASSERT_NE(d, nullptr);
            d->show();
            user(d);
            if (d->isVisible())
                d->close();
        };
        QAction* a = MainForm->MenuAction(QString::fromLatin1(item));
        ASSERT_NE(a, nullptr) << item;
        a->trigger();
        play = nullptr;
    }
    static QString Stored(const char* key) { return GetIniSetting(QString::fromLatin1(key), QStringLiteral("<none>")); }
    // An active white map picture of width x height pixels between the corners.
    frmPic* Picture(int width, int height, float west, float east, float south, float north, int16_t kind = 1)
    {
        frmPic* w = WindowOf(OpenPicture(QString(), -1, true));
        FreeDib(w->dib);
        w->dib = NewWhiteDib(width, height);
        w->PicCls();
        w->Pictype = kind;
        w->lon1 = w->lon4 = west;
        w->lon2 = w->lon3 = east;
        w->lat1 = w->lat2 = north;
        w->lat3 = w->lat4 = south;
        if (auto* s = qobject_cast<QMdiSubWindow*>(w->FrameWindow()))
            MainForm->mdiArea()->setActiveSubWindow(s);
        QCoreApplication::processEvents();
        return w;
    }
    static uint32_t Pixel(PicDoc* w, int x, int y) { return w->Picture1->Image.pixel(x, y) & 0xFFFFFFu; }
    static bool Asked(const QString& text)
    {
        for (const PromptRequest& r : AskedPrompts())
            if (r.text.contains(text) || r.title.contains(text))
                return true;
        return false;
    }

    CommandOpsRecord saved;
    std::vector<std::vector<double>> rings, grids;
    PicDoc* ringsOn = nullptr;
    PicDoc* gridOn = nullptr;
    QStringList shown;
    std::function<void(QObject*)> play;
};

// ---- rings ----

TEST_F(Overlays, RingsFromStoredSettingsAndTypedText)
{
    struct Case {
        const char* name;
        int unit, step;            // options to click (0: as opened)
        const char* other;         // typed free step (nullptr: as opened)
        const char* maximum;
        bool drawn;
        std::vector<double> call;  // unit, step, flags, colour, maximum
        const char* storedOther;
        const char* storedMax;
    };
    // Each case opens with what the one before stored; a refused step stores nothing.
    const Case cases[] = {
        {"defaults", 0, 0, nullptr, nullptr, true, {2, 10, 9, kGrey, 0}, "<none>", "10"},
        {"free step in nautical miles", 3, 4, "2.5", "12", true, {3, 2.5, 9, kGrey, 12}, "2.5", "12"},
        {"maximum no number", 0, 4, "4", "far", true, {3, 4, 9, kGrey, 0}, "4", "0"},
        {"step 0 refused", 0, 4, "0", "12", false, {}, "4", "0"},
        {"step below 0 refused", 0, 4, "-1", "12", false, {}, "4", "0"},
        {"step no number refused", 0, 4, "x", "12", false, {}, "4", "0"},
    };
    for (const Case& c : cases) {
        rings.clear();
        Open<frmCircle>("mnuCircle", [&](frmCircle* d) {
            if (c.unit)
                d->Option1[size_t(c.unit)]->click();
            if (c.step)
                d->Option2[size_t(c.step)]->click();
            EXPECT_EQ(d->Text1->isVisible(), d->Option2[4]->isChecked()) << c.name;
            if (c.other)
                d->Text1->setText(QString::fromUtf8(c.other));
            if (c.maximum)
                d->Text2->setText(QString::fromUtf8(c.maximum));
            d->Command1->click();
            EXPECT_EQ(d->isVisible(), !c.drawn) << c.name << ": a refused step keeps the dialog open";
            EXPECT_EQ(BoxValueBad(d->Text1), !c.drawn) << c.name;
        });
        ASSERT_EQ(rings.size(), c.drawn ? 1u : 0u) << c.name;
        if (c.drawn)
            EXPECT_EQ(rings[0], c.call) << c.name;
        EXPECT_EQ(Stored("CircleMax"), c.storedMax) << c.name;
        EXPECT_EQ(Stored("CircleOther"), testsupport::localNumber(c.storedOther)) << c.name;
    }
    EXPECT_EQ(Stored("CircleUnit"), "3");
    EXPECT_EQ(Stored("CircleStep"), "4");
    EXPECT_EQ(Stored("ContourCol"), QString::number(kGrey));
}

TEST_F(Overlays, RingsFreeStepInTheUsersNotation)
{
    const std::string savedLocale = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "uk_UA.UTF-8")) {
        std::cout << "[ SKIPPED  ] uk_UA.UTF-8 is not generated\n";
        return;
    }
    QLocale::setDefault(QLocale(QStringLiteral("uk_UA")));
    Open<frmCircle>("mnuCircle", [&](frmCircle* d) {
        d->Option2[4]->click();
        d->Text1->setText("2,5");
        d->Text2->setText("12");
        d->Command1->click();
    });
    std::setlocale(LC_ALL, savedLocale.c_str());
    QLocale::setDefault(QLocale::c());
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0][1], 2.5);
    EXPECT_EQ(Stored("CircleOther"), "2,5");
}

TEST_F(Overlays, RingsCentreMarksAndStationColours)
{
    frmPic* pic = Picture(100, 100, 30, 31, 50, 51);
    // Opening with no unit current: the cursor, the list hidden.
    Open<frmCircle>("mnuCircle", [&](frmCircle* d) {
        EXPECT_TRUE(d->Option3[1]->isChecked());
        EXPECT_FALSE(d->List1->isVisible());
        EXPECT_EQ(d->Shape1->Colour(), kGrey);
        EXPECT_EQ(d->List1->count(), 3);
        d->Command2->click();
    });
    // Several units current: the stations, no current entry; "Колір" opens nothing.
    CurrentUnit = -1;
    ClearPrompts();
    Open<frmCircle>("mnuCircle", [&](frmCircle* d) {
        EXPECT_TRUE(d->Option3[2]->isChecked());
        EXPECT_TRUE(d->List1->isVisible());
        EXPECT_EQ(d->List1->currentRow(), -1);
        d->Command3->click();
        d->Command2->click();
    });
    EXPECT_TRUE(AskedPrompts().isEmpty()) << "no colour dialog without a current entry";
    // A station's colour changes at once, also when the dialog is cancelled.
    CurrentUnit = 2;
    PromptAnswer red;
    red.accepted = true;
    red.value = QColor(255, 0, 0);
    QueuePromptAnswer(red);
    Open<frmCircle>("mnuCircle", [&](frmCircle* d) {
        EXPECT_EQ(d->List1->currentRow(), 1);
        EXPECT_EQ(d->Shape1->Colour(), uint32_t(Units(2).backcolor));
        d->Command3->click();
        EXPECT_EQ(d->Shape1->Colour(), 0x0000FFu);
        d->Command2->click();
    });
    EXPECT_EQ(Units(2).backcolor, 0x0000FF);

    // Marks: two, one, none.
    struct Case {
        std::vector<int> marked;
        int16_t before, after;
    };
    const Case cases[] = {{{1, 3}, 2, -1}, {{3}, 2, 3}, {{}, 2, 2}};
    for (const Case& c : cases) {
        CurrentUnit = c.before;
        rings.clear();
        Open<frmCircle>("mnuCircle", [&](frmCircle* d) {
            for (int i = 0; i < 3; ++i)
                d->List1->item(i)->setCheckState(std::count(c.marked.begin(), c.marked.end(), i + 1) ? Qt::Checked : Qt::Unchecked);
            d->Command1->click();
        });
        EXPECT_EQ(CurrentUnit, c.after);
        for (int u = 1; u <= 3; ++u)
            EXPECT_EQ(UnitSelected(u) & 1, std::count(c.marked.begin(), c.marked.end(), u) ? 1 : 0) << u;
        ASSERT_EQ(rings.size(), 1u);
        EXPECT_EQ(ringsOn, pic) << "the picture active when the dialog opened";
    }
    // Drawn round station 2: its colour is the next rings' and contours' colour.
    EXPECT_EQ(Stored("ContourCol"), QString::number(0x0000FF));
}

// The cursor choice keeps the dialog's layout (the list keeps its room), the
// swatch shows the colour the rings are drawn in, and Draw draws them, through
// the program's own drawing.
TEST_F(Overlays, RingsAroundTheCursorKeepTheLayoutAndTheSwatchColour)
{
    CommandOps.drawRings = saved.drawRings;
    frmPic* pic = Picture(200, 200, 30, 31, 50, 51);
    CursorPosition.lon = 30.5f;
    CursorPosition.lat = 50.5f;
    const uint32_t blue = 0xFF0000;   // toolkit number: blue in the third byte
    SaveIniSetting("ContourCol", QString::number(blue));
    CurrentUnit = 2;
    Open<frmCircle>("mnuCircle", [&](frmCircle* d) {
        QCoreApplication::processEvents();
        EXPECT_EQ(d->Shape1->Colour(), uint32_t(Units(2).backcolor) & 0xFFFFFFu) << "the station's colour";
        const QRect draw = d->Command1->geometry(), cancel = d->Command2->geometry(),
                    swatch = d->Shape1->geometry(), labels = d->Check1->geometry();
        const QSize size = d->size();
        d->Option3[1]->click();
        QCoreApplication::processEvents();
        EXPECT_FALSE(d->List1->isVisible());
        EXPECT_EQ(d->Command1->geometry(), draw);
        EXPECT_EQ(d->Command2->geometry(), cancel);
        EXPECT_EQ(d->Shape1->geometry(), swatch);
        EXPECT_EQ(d->Check1->geometry(), labels);
        EXPECT_EQ(d->size(), size);
        EXPECT_EQ(d->Shape1->Colour(), blue) << "the stored colour for the cursor";
        d->Command1->click();
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_EQ(CurrentUnit, 0);
    // The rings in the swatch's colour: the ring 10 km north of the cursor.
    float x = 0, y = 0, lat = 0, lon = 0;
    ASSERT_TRUE(DestinationPoint(CursorPosition.lat, CursorPosition.lon, 10, 0, lat, lon));
    ASSERT_TRUE(LatLonToPixel(FrameOfPicture(pic), lon, lat, x, y));
    int ring = 0, other = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const uint32_t p = Pixel(pic, int(x) + dx, int(y) + dy);
            ring += p == 0x0000FFu;   // blue as the picture stores it (0xRRGGBB)
            other += p != 0x0000FFu && p != 0xFFFFFFu;
        }
    EXPECT_GT(ring, 0);
    EXPECT_EQ(other, 0) << "no other colour on the ring";

    // Several stations and no current entry: the swatch shows the stored colour,
    // not an unset black.
    CurrentUnit = -1;
    Open<frmCircle>("mnuCircle", [&](frmCircle* d) {
        EXPECT_EQ(d->List1->currentRow(), -1);
        EXPECT_EQ(d->Shape1->Colour(), blue);
        d->Command2->click();
    });
}

// ---- grid ----

TEST_F(Overlays, GridFromStoredSettings)
{
    struct Case {
        const char* stored;        // "GRDindex" (nullptr: none)
        int style;                 // option chosen on opening
        int option;                // Option2 (style 0) or Option3 (style 2) chosen
        bool freeBox;
    };
    const Case cases[] = {
        {nullptr, 0, 1, false}, {"7", 2, 8, false}, {"40", 2, 11, true},
        {"-3", 0, 0, false},    {"text", 0, 0, false}, {"6", 1, -1, false},
    };
    for (const Case& c : cases) {
        if (c.stored)
            SaveIniSetting("GRDindex", c.stored);
        Open<frmDrawGrid>("mnuGRll", [&](frmDrawGrid* d) {
            const QString what = QString::fromLatin1(c.stored ? c.stored : "default");
            EXPECT_TRUE(d->Option1[size_t(c.style)]->isChecked()) << what.toStdString();
            if (c.style == 0)
                EXPECT_TRUE(d->Option2[size_t(c.option)]->isChecked()) << what.toStdString();
            if (c.style == 2)
                EXPECT_TRUE(d->Option3[size_t(c.option)]->isChecked()) << what.toStdString();
            EXPECT_EQ(d->Frame2->isVisible(), c.style == 0);
            EXPECT_EQ(d->Frame3->isVisible(), c.style == 2);
            EXPECT_EQ(d->Check1->isVisible(), c.style != 2) << "labels hidden for UTM";
            EXPECT_EQ(d->Text1->isVisible(), c.freeBox);
            EXPECT_EQ(d->Option2[4]->text(), testsupport::localNumber(QStringLiteral("0.1 градус")));
            EXPECT_EQ(d->Option2[5]->text(), testsupport::localNumber(QStringLiteral("0.01 градус")));
            d->Command2->click();
        });
    }
    EXPECT_TRUE(grids.empty()) << "Скасувати draws nothing";
}

TEST_F(Overlays, GridDrawStoresAndCalls)
{
    frmPic* pic = Picture(100, 100, 30, 31, 50, 51);
    // Defaults: code 1, the shared colour, labels.
    Open<frmDrawGrid>("mnuGRll", [&](frmDrawGrid* d) {
        EXPECT_TRUE(d->Check1->isChecked());
        EXPECT_FALSE(d->Check2->isChecked());
        EXPECT_TRUE(d->Check2->isVisible());
        EXPECT_EQ(d->Shape1->Colour(), kGrey);
        d->Command1->click();
    });
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0], (std::vector<double>{1, kGrey, 1}));
    EXPECT_EQ(gridOn, pic);
    EXPECT_EQ(Stored("GRDindex"), "1");
    EXPECT_EQ(Stored("CircleLabel"), "1");
    // QRA with transparent labels.
    Open<frmDrawGrid>("mnuGRll", [&](frmDrawGrid* d) {
        d->Option1[1]->click();
        d->Check2->setChecked(true);
        d->Command1->click();
    });
    ASSERT_EQ(grids.size(), 2u);
    EXPECT_EQ(grids[1], (std::vector<double>{6, kGrey, 3}));
    EXPECT_EQ(Stored("CircleTrans"), "1");
    // UTM "Інше (м)" 250: label boxes left alone, the free step shared with the rings.
    SaveIniSetting("CircleLabel", "0");
    ClearPrompts();
    Open<frmDrawGrid>("mnuGRll", [&](frmDrawGrid* d) {
        d->Option1[2]->click();
        d->Option3[11]->click();
        d->Text1->setText("250");
        d->Command1->click();
    });
    EXPECT_EQ(grids.size(), 2u) << "UTM is not the latitude/longitude grid";
    EXPECT_EQ(Stored("GRDindex"), "11");
    EXPECT_EQ(Stored("CircleOther"), "250");
    EXPECT_EQ(Stored("CircleLabel"), "0");
    EXPECT_EQ(Stored("CircleTrans"), "1");
    EXPECT_TRUE(Asked("Сітка UTM")) << "drawn by the UTM grid, which asks to keep it";
    Open<frmCircle>("mnuCircle", [&](frmCircle* d) {
        EXPECT_EQ(d->Text1->text(), "250");
        d->Command2->click();
    });
}

// Toolbar button 20, "1 km" in black: the same grid as the UTM drawing gives on
// its own, with its grid-north report.
TEST_F(Overlays, UtmGridThroughTheDialog)
{
    auto picture = [this] { return Picture(300, 200, -74.1f, -72.9f, 45.2f, 45.8f); };
    frmPic* oracle = picture();
    KeepChoice = 0;
    DrawUtmGrid(oracle, 1, 0, 0);
    const QImage expected = oracle->Picture1->Image.copy();
    frmPic* pic = picture();
    ClearPrompts();
    shown.clear();
    play = [](QObject* w) {
        auto* d = qobject_cast<frmDrawGrid*>(w);
        ASSERT_NE(d, nullptr);
        d->Option1[2]->click();
        d->Option3[9]->click();
        PromptAnswer black;
        black.accepted = true;
        black.value = QColor(0, 0, 0);
        QueuePromptAnswer(black);
        d->Command3->click();
        d->Command1->click();
    };
    MainForm->RunToolbarCommand(20);
    play = nullptr;
    EXPECT_EQ(shown, QStringList{"frmDrawGrid"});
    int black = 0, differ = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            black += Pixel(pic, x, y) == 0;
            differ += Pixel(pic, x, y) != (expected.pixel(x, y) & 0xFFFFFF);
        }
    EXPECT_GT(black, 300);
    EXPECT_EQ(differ, 0);
    ASSERT_FALSE(AskedPrompts().isEmpty());
    EXPECT_TRUE(Asked("Сітка UTM"));
    EXPECT_EQ(RunLevel, 0);
}

// The grid lies under the colour legend drawn into the picture: the legend's
// pixels come through the UTM and the latitude/longitude grids unchanged, and
// the grid is drawn round it.
TEST_F(Overlays, GridLiesUnderTheLegend)
{
    CommandOps.drawCoordinateGrid = saved.drawCoordinateGrid;   // the program's own grid
    frmPic* pic = Picture(700, 300, -74.1f, -72.9f, 45.2f, 45.8f);
    ElevationPalette = BuiltInElevationPalette();
    for (int i = 0; i < 11; ++i)
        ElevationThresholds[size_t(i)] = int16_t(100 * i);
    ElevationLegendPosition = 1;
    LegendKind = 0;
    DrawLegend(pic);
    pic->PicSet();
    const QRect area = LegendAreaOf(pic->Picture1);
    ASSERT_FALSE(area.isEmpty());
    ASSERT_TRUE(QRect(0, 0, 700, 300).contains(area)) << area.width();
    const QImage legend = pic->Picture1->Image.copy(area);
    KeepChoice = 2;   // left on screen, as drawn
    for (int style : {2, 0}) {
        play = [style](QObject* w) {
            auto* d = qobject_cast<frmDrawGrid*>(w);
            ASSERT_NE(d, nullptr);
            d->Option1[size_t(style)]->click();
            if (style == 2)
                d->Option3[9]->click();
            else
                d->Option2[4]->click();   // 0.1 degree
            PromptAnswer black;
            black.accepted = true;
            black.value = QColor(0, 0, 0);
            QueuePromptAnswer(black);
            d->Command3->click();
            d->Command1->click();
        };
        MainForm->RunToolbarCommand(20);
        play = nullptr;
        const QImage& img = pic->Picture1->Image;
        EXPECT_EQ(img.copy(area), legend) << "style " << style << ": the legend survives the grid";
        int black = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 700; ++x)
                black += !area.contains(x, y) && (img.pixel(x, y) & 0xFFFFFF) == 0;
        EXPECT_GT(black, 200) << "style " << style << ": the grid round it";
        pic->PicCls();
    }
}

// ---- scale legend ----

// A frame at the equator where 50 pixels about the centre cover km kilometres.
PictureFrame EquatorFrame(double km, int width = 200, int height = 200)
{
    PictureFrame f;
    f.Pictype = 1;
    f.ScaleWidth = width;
    f.ScaleHeight = height;
    const double span = km / (3.14159265358979323846 / 180 * 6367) * (width - 1) / 50.0;
    f.lon1 = f.lon4 = float(-span / 2);
    f.lon2 = f.lon3 = float(span / 2);
    f.lat1 = f.lat2 = 0.5f;
    f.lat3 = f.lat4 = -0.5f;
    return f;
}

TEST_F(Overlays, ScaleExamples)
{
    struct Case {
        double km;                 // 50 pixels cover
        int unit;
        const char* distance;
        double box;
        const char* label;
    };
    const Case cases[] = {
        {0.4, 1, "1000", 125, "1000 m"},
        {3, 2, "5", 83.333, "5 km"},
        {4000, 2, "5000", 62.5, "5000 km"},
    };
    for (const Case& c : cases) {
        const ScaleOpening o = OpenScaleDialog(EquatorFrame(c.km));
        EXPECT_NEAR(o.d50, c.km, c.km * 1e-5);
        EXPECT_EQ(o.unit, c.unit) << c.km;
        EXPECT_EQ(o.distanceText, c.distance) << c.km;
        EXPECT_EQ(o.corner, 4) << "the default corner";
        const ScaleBox b = DrawScaleDialog(o.distanceText, o.unit, o.corner, o.pixelsPerKm);
        EXPECT_NEAR(b.width, c.box, 0.01) << c.km;
        EXPECT_EQ(b.label, c.label);
    }
    // Miles stored with 2.6: "Миля" and 3.
    SaveIniSetting("DistanceUnit", "5");
    SaveIniSetting("DistanceValue", "2.6");
    const ScaleOpening miles = OpenScaleDialog(EquatorFrame(3));
    EXPECT_EQ(miles.unit, 5);
    EXPECT_EQ(miles.distanceText, "3");
    const ScaleBox b = DrawScaleDialog("3", 5, 4, miles.pixelsPerKm);
    EXPECT_NEAR(b.width, 3 * 1.609 * miles.pixelsPerKm, 1e-9);
    EXPECT_EQ(b.label, "3 mi");
    EXPECT_EQ(Stored("DistanceValue"), "3");
    // Held to 0.0001..100000.
    EXPECT_EQ(DrawScaleDialog("0", 2, 4, 10).label, "0.0001 km");
    EXPECT_EQ(DrawScaleDialog("250000", 2, 4, 10).label, "100000 km");
    EXPECT_EQ(DrawScaleDialog("abc", 2, 4, 10).distance, 0.0001);
    // A picture too narrow to measure; a corner outside 1..4.
    const ScaleOpening narrow = OpenScaleDialog(EquatorFrame(3, 40, 40));
    EXPECT_EQ(narrow.unit, 0);
    EXPECT_TRUE(narrow.distanceText.isEmpty());
    EXPECT_EQ(ScaleBoxCorner(4, 800, 600, 100, 12), QPoint(692, 580));
    EXPECT_EQ(ScaleBoxCorner(1, 800, 600, 100, 12), QPoint(8, 8));
    EXPECT_EQ(ScaleBoxCorner(7, 800, 600, 100, 12), QPoint(0, 0));
}

TEST_F(Overlays, ScaleLegendOnAMapPicture)
{
    // 800 x 600 at the equator, 50 pixels covering 3 km: "5 km", 83 pixels.
    const PictureFrame f = EquatorFrame(3, 800, 600);
    frmPic* pic = Picture(800, 600, f.lon1, f.lon2, -1.5f, 1.5f);
    KeepChoice = 0;
    ClearPrompts();
    int corner = -1;
    Open<frmScale>("mnuPicScale", [&](frmScale* d) {
        EXPECT_EQ(d->Command1->text(), "Draw");
        EXPECT_EQ(d->Command2->text(), "Cancel");
        EXPECT_TRUE(d->Option1[2]->isChecked());
        EXPECT_EQ(d->Text1->text(), "5");
        corner = d->LegendCorner;
        d->Command1->click();
    });
    EXPECT_EQ(shown, QStringList{"frmScale"});
    EXPECT_EQ(corner, 4);
    EXPECT_TRUE(Asked("Зберегти легенда у зображенні?"));
    EXPECT_EQ(RunLevel, 0);
    // The box: 83 pixels of "5 km" ending 8 pixels from the right edge, its top
    // 8 + text height above the bottom; a black border with a white inside.
    const QImage& img = pic->Picture1->Image;
    auto at = [&](int x, int y) { return img.pixel(x, y) & 0xFFFFFF; };
    const double h = pic->Picture1->TextHeight("5 km");
    const int top = int(std::lrint(600 - 8 - h)), bottom = int(std::lrint(top + h + 2));
    for (int x : {709, 750, 792}) {
        EXPECT_EQ(at(x, top), 0u) << x;
        EXPECT_EQ(at(x, bottom), 0u) << x;
        EXPECT_EQ(at(x, top - 1), 0xFFFFFFu) << x;
    }
    EXPECT_EQ(at(709, top + 2), 0u);
    EXPECT_EQ(at(792, top + 2), 0u);
    EXPECT_EQ(at(793, top + 2), 0xFFFFFFu);
    EXPECT_EQ(at(711, top + 2), 0xFFFFFFu) << "white inside";
    int dark = 0;
    for (int y = top + 1; y < bottom; ++y)
        for (int x = 710; x < 792; ++x)
            dark += at(x, y) != 0xFFFFFF;
    EXPECT_GT(dark, 5) << "the label";
    EXPECT_EQ(Stored("LegendPosition"), "4");
    EXPECT_EQ(Stored("DistanceUnit"), "2");

    // A plain picture: nothing opens.
    Picture(100, 100, 0, 1, 0, 1, 0);
    Open<frmScale>("mnuPicScale", [](frmScale*) {});
    EXPECT_TRUE(shown.isEmpty());
}

// ---- bearings ----

// A 600 x 600 picture at the equator whose six pixel rows cover 0.5 km.
constexpr float kHalfSpan = 0.449943297574072f / 2;

PictureFrame BearingFrame()
{
    PictureFrame f;
    f.Pictype = 1;
    f.ScaleWidth = f.ScaleHeight = 600;
    f.lon1 = f.lon4 = -kHalfSpan;
    f.lon2 = f.lon3 = kHalfSpan;
    f.lat1 = f.lat2 = kHalfSpan;
    f.lat3 = f.lat4 = -kHalfSpan;
    return f;
}

TEST_F(Overlays, BearingWedgeGeometry)
{
    const PictureFrame f = BearingFrame();
    EXPECT_NEAR(BearingStep(f), 0.5, 1e-6);
    bool white = false;
    const BearingWedge w = BearingWedgeOf(f, 0, 0, 45, 10, 30, BearingStep(f), white);
    // Rings at 0.5 .. 29.5 km: 59 of them, 58 bands between them.
    EXPECT_EQ(w.steps, 59);
    ASSERT_EQ(w.bands.size(), 58u);
    ASSERT_EQ(w.edges.size(), 116u);
    EXPECT_TRUE(w.edges[0].white) << "the first band's sides are white";
    EXPECT_TRUE(w.edges[1].white);
    EXPECT_FALSE(w.edges[2].white);
    EXPECT_TRUE(w.edges[4].white);
    EXPECT_TRUE(w.closed);
    // Side points against GeodSolve -e 6367000 0 (lat lon azimuth metres):
    //   0 0 40 5000   -> 0.03446765481878 0.02892180116306
    //   0 0 50 20000  -> 0.11568707905350 0.13787081248971
    auto pixel = [&](double lat, double lon) {
        float x = 0, y = 0;
        LatLonToPixel(f, float(lon), float(lat), x, y);
        return QPointF(x, y);
    };
    const QPointF side5 = pixel(0.03446765481878, 0.02892180116306);
    const QPointF side20 = pixel(0.11568707905350, 0.13787081248971);
    // Band k runs from ring k + 1 to ring k + 2 (0.5 km steps): P1 of band 8 is the
    // a1 side at 5 km, P2 of band 38 the a2 side at 20 km.
    EXPECT_LE(std::abs(w.bands[8][1].x() - side5.x()), 1);
    EXPECT_LE(std::abs(w.bands[8][1].y() - side5.y()), 1);
    EXPECT_LE(std::abs(w.bands[38][2].x() - side20.x()), 1);
    EXPECT_LE(std::abs(w.bands[38][2].y() - side20.y()), 1);
    EXPECT_EQ(w.closing, QLine(w.bands.back()[1], w.bands.back()[2]));
    EXPECT_FALSE(white) << "58 flips from black";

    // Width 0: bands of no area, sides still alternating.
    white = false;
    const BearingWedge line = BearingWedgeOf(f, 0, 0, 45, 0, 5, 0.5, white);
    ASSERT_FALSE(line.bands.empty());
    EXPECT_EQ(line.bands[0][1], line.bands[0][2]);
    // Leaving the picture: no closing line.
    white = false;
    const BearingWedge out = BearingWedgeOf(f, 0, 0, 90, 10, 60, 0.5, white);
    EXPECT_FALSE(out.closed);
    EXPECT_LT(out.steps, 119);
}

TEST_F(Overlays, BearingsDrawnOnTheMapPicture)
{
    // A plain picture: nothing opens.
    Picture(100, 100, 0, 1, 0, 1, 0);
    MainForm->RunToolbarCommand(51);
    EXPECT_TRUE(shown.isEmpty());

    const PictureFrame f = BearingFrame();
    frmPic* pic = Picture(600, 600, f.lon1, f.lon2, f.lat3, f.lat1);
    Units(1).lat = 0, Units(1).lon = 0;
    Units(2).lat = float(kHalfSpan * 0.9), Units(2).lon = float(kHalfSpan * 0.9);
    KeepChoice = 0;
    ClearPrompts();
    shown.clear();
    play = [](QObject* o) {
        auto* d = qobject_cast<frmFox*>(o);
        ASSERT_NE(d, nullptr);
        d->show();
        for (int r = 0; r < 6; ++r) {
            EXPECT_EQ(d->Combo1[size_t(r)]->currentText(), "Жодного");
            EXPECT_EQ(d->Text1[size_t(r)]->text(), "0");
            EXPECT_EQ(d->Text2[size_t(r)]->text(), "5");
            EXPECT_EQ(d->Text3[size_t(r)]->text(), "100");
            EXPECT_FALSE(d->Check1[size_t(r)]->isChecked());
        }
        EXPECT_EQ(d->Label2->text(), "Пеленг (°)");
        // Row 1: station 1, 45 / 10 / 30, chosen as a user does.
        d->Combo1[0]->setCurrentIndex(1);
        emit d->Combo1[0]->activated(1);
        EXPECT_TRUE(d->Check1[0]->isChecked());
        d->Text1[0]->setText("45");
        d->Text2[0]->setText("10");
        d->Text3[0]->setText("30");
        // Row 2: a bearing of 400 and a width of 0, switched off.
        d->Combo1[1]->setCurrentIndex(2);
        d->Text1[1]->setText("400");
        d->Text2[1]->setText("0");
        EXPECT_TRUE(BoxValueBad(d->Text1[1]));
        EXPECT_TRUE(BoxValueBad(d->Text2[1]));
        // Row 3: no station, ticked.
        d->Check1[2]->setChecked(true);
        d->Command1->click();
        d->Command2->click();
    };
    MainForm->RunToolbarCommand(51);
    play = nullptr;
    EXPECT_EQ(shown, QStringList{"frmFox"});
    EXPECT_TRUE(Asked("Зберегти пеленги у зображенні?"));
    EXPECT_EQ(RunLevel, 0);
    // A band pixel of row 1 on the white picture: white AND the row colour.
    float lat = 0, lon = 0, x = 0, y = 0;
    ASSERT_TRUE(DestinationPoint(0, 0, 10.25, 45, lat, lon));
    LatLonToPixel(f, lon, lat, x, y);
    EXPECT_EQ(Pixel(pic, int(x), int(y)), qRgb(255, 255, 192) & 0xFFFFFFu);
    // Row 2 kept: 360, 0, switched off with its station.
    EXPECT_EQ(BearingRows[1].unit, 10002);
    EXPECT_EQ(BearingRows[1].azimuth, 360.0f);
    EXPECT_EQ(BearingRows[1].width, 0.0f);
    EXPECT_EQ(BearingRows[2].unit, 0);
    EXPECT_EQ(BearingsDrawn, 1);
    // Row 2's line would run north-east from station 2: nothing drawn there.
    ASSERT_TRUE(DestinationPoint(Units(2).lat, Units(2).lon, 3, 0, lat, lon));

    // Opening again: row 2 comes back unchecked with its station; closing without
    // drawing leaves the picture as it was kept: nothing is offered for keeping,
    // and the status line says so.
    ClearPrompts();
    play = [](QObject* o) {
        auto* d = qobject_cast<frmFox*>(o);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Combo1[1]->currentIndex(), 2);
        EXPECT_FALSE(d->Check1[1]->isChecked());
        EXPECT_EQ(d->Text1[0]->text(), "45");
        d->Command2->click();
    };
    MainForm->RunToolbarCommand(51);
    play = nullptr;
    EXPECT_FALSE(Asked("Зберегти пеленги у зображенні?"));
    EXPECT_TRUE(StatusText.startsWith(QStringLiteral("Нічого не намальовано (пеленги)"))) << StatusText.toStdString();

    // Draw while another operation runs does nothing.
    play = [pic](QObject* o) {
        auto* d = qobject_cast<frmFox*>(o);
        ASSERT_NE(d, nullptr);
        pic->PicCls();
        RunLevel = 2;
        d->Command1_Click();
        EXPECT_EQ(RunLevel, 2);
        RunLevel = 0;
        d->Command2->click();
    };
    MainForm->RunToolbarCommand(51);
    play = nullptr;
}

}  // namespace

namespace {

// A unit renamed while the range rings or the bearings window is open: its unit
// lists show the new name where they showed the old one.
// The Draw of the scale legend and of the bearings runs at operation level 1 and
// puts it back however it ends: one that throws (the keep question, clearing the
// overlays) leaves no operation running, which would make every later Esc stop
// instead of close.
TEST_F(Overlays, DrawsThatThrowLeaveNoOperationRunning)
{
    struct DrawFailed {};
    const PictureFrame f = BearingFrame();
    Picture(600, 600, f.lon1, f.lon2, f.lat3, f.lat1);
    ClearPrompts();
    SetPromptSpy([](const PromptRequest&) { throw DrawFailed{}; });
    Open<frmScale>("mnuPicScale", [](frmScale* d) {
        EXPECT_THROW(d->Command1_Click(), DrawFailed);
        EXPECT_EQ(RunLevel, 0);
    });
    SetPromptSpy(nullptr);
    EXPECT_EQ(shown, QStringList{"frmScale"});

    CommandOps.clearPictureOverlays = [] { throw DrawFailed{}; };
    shown.clear();
    play = [this](QObject* o) {
        auto* d = qobject_cast<frmFox*>(o);
        ASSERT_NE(d, nullptr);
        EXPECT_THROW(d->Command1_Click(), DrawFailed);
        EXPECT_EQ(RunLevel, 0);
        CommandOps.clearPictureOverlays = saved.clearPictureOverlays;
        d->Command2->click();
    };
    MainForm->RunToolbarCommand(51);
    play = nullptr;
    EXPECT_EQ(shown, QStringList{"frmFox"});
    EXPECT_EQ(RunLevel, 0);
}

TEST_F(Overlays, UnitListsShowNamesAsTheyAreAfterARename)
{
    const PictureFrame f = BearingFrame();
    Picture(600, 600, f.lon1, f.lon2, f.lat3, f.lat1);
    struct Case {
        const char* window;
        QString before, after;
    };
    const Case cases[] = {{"frmCircle", "Hill", "Пагорб"}, {"frmFox", "Tower", "Вежа"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        const auto look = [&c](QWidget* d) {
            const testsupport::RenameSeen seen = testsupport::RenameAndLook(d, c.before, c.after, [&c] {
                for (int u = 1; u <= Units.Upper(); ++u)
                    if (Units(u).name.trimmed() == c.before)
                        Units(u).name = c.after.leftJustified(20);
            });
            EXPECT_GT(seen.entries, 0) << "the window lists the unit";
            EXPECT_TRUE(seen.stale.isEmpty()) << seen.stale.join(" | ").toStdString();
        };
        shown.clear();
        play = [&look](QObject* o) {
            auto* d = qobject_cast<QWidget*>(o);
            ASSERT_NE(d, nullptr);
            d->show();
            look(d);
            d->close();
        };
        if (QByteArray(c.window) == "frmCircle")
            MainForm->MenuAction(QStringLiteral("mnuCircle"))->trigger();
        else
            MainForm->RunToolbarCommand(51);
        play = nullptr;
        EXPECT_EQ(shown, QStringList{QString::fromLatin1(c.window)});
    }
}

}  // namespace

namespace {

// The range rings' station list while units are added, deleted, renamed or
// renumbered with the dialog open: a row per unit, each tick staying with its
// unit, a unit added ticked as its selection on the pictures is; the drawing
// then selects exactly the ticked units, never the unit that took a deleted
// unit's number.
TEST_F(Overlays, RingsStationTicksFollowTheUnitsAsTheyAre)
{
    for (const testsupport::UnitsChange& c : testsupport::UnitsChanges(2, "Вежа", 2, 1, 3)) {
        SCOPED_TRACE(c.what);
        InitNetData(1, 3, 1);
        const char* names[3] = {"Hill", "Tower", "Car"};
        for (int u = 1; u <= 3; ++u)
            Units(u).name = QString::fromLatin1(names[u - 1]).leftJustified(20);
        UnitSelected(1) = 1;   // Hill selected on the pictures
        rings.clear();
        testsupport::MarksSeen seen;
        Open<frmCircle>("mnuCircle", [&](frmCircle* d) {
            d->List1->item(1)->setCheckState(Qt::Checked);   // Tower ticked here
            seen = testsupport::ChangeAndLookAtMarks(d->List1, c, [](int u, std::optional<bool> before) {
                return before ? *before : (UnitSelected.Get(u) & 1) != 0;
            });
            EXPECT_TRUE(seen.wrong.isEmpty()) << seen.wrong.join(" | ").toStdString();
            d->Option1[2]->click();
            d->Option2[2]->click();
            d->Command1->click();
        });
        ASSERT_EQ(rings.size(), 1u);
        for (int u = 1; u <= Units.Upper(); ++u)
            EXPECT_EQ((UnitSelected(u) & 1) != 0, bool(seen.marked[size_t(u - 1)]))
                << Units(u).name.trimmed().toStdString();
    }
}

}  // namespace
