// The picture tool dialogs in the running main window, bound as the program binds
// them: opened from the menu and the toolbar, played through the window
// registry's hook, their settings, and the calls they hand to the picture
// operations (spies in CommandOps).
#include "shell/tests/shell_fixture.h"

#include <QLocale>

#include "commands/commandops.h"
#include "commands/ui/commands.h"
#include "coverage/plots/coveragestate.h"   // kAreaSolid
#include "geo/unitconversion.h"
#include "network/coveragesettings.h"
#include "picture/bitmaps.h"
#include "picture/openpicture.h"
#include "picture/picturehost.h"
#include "picture/ui/picwindow.h"
#include "platform/promptsink.h"
#include "render/ui/commands.h"
#include "runtime/commandindex.h"
#include "runtime/settings.h"
#include "runtime/ui/helpers_widgets.h"
#include "shell/mainwindow.h"
#include "terrain/mapmodel.h"
#include "tools/ui/commands.h"
#include "tools/ui/picturetooldialogs.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <optional>

namespace {

// One call of a replaced picture operation. Arguments are widened to double, so one vector type
// fits every operation; a float such as 0.05f compares equal only to the same float widened, not
// to 0.05.
struct Call {
    QString what;
    std::vector<double> args;
    bool dialogVisible = true;
};

// Runs each test in a started main window with five entries of CommandOps replaced by recorders.
// Open triggers a menu item, the window hook notes the dialog and runs play on it, and the clicks
// made there end in Record, so calls can be checked once Open returns.
class PictureTools : public ShellRun {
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
        // Taken after the commands are registered, so TearDown puts back the table as it stood
        // then. Only the five entries below are replaced.
        saved = CommandOps;
        CommandOps.floodPicture = [this](uint32_t c, float h, int16_t m) { Record("flood", {double(c), h, double(m)}); };
        CommandOps.colorElevationBand = [this](float lo, float hi, uint32_t c) { Record("band", {lo, hi, double(c)}); };
        CommandOps.shadePicture = [this](double e, double r) { Record("shade", {e, r}); };
        CommandOps.drawContours = [this](float i, uint32_t c, bool add, bool thick) {
            Record("contours", {i, double(c), double(add), double(thick)});
        };
        CommandOps.rotatePicture = [this](PicDoc*, float a, float f) { Record("rotate", {a, f}); };
        // The dialog is noted before play runs, because a click inside play may reach Record,
        // which asks whether this dialog is visible.
        WindowShownHook = [this](const QString& name, QObject* w, WindowShow) {
            shown << name;
            dialog = qobject_cast<QDialog*>(w);
            if (play)
                play(w);
        };
        CoverageSettings.AreaStyle = 0;
    }
    void TearDown() override
    {
        CommandOps = saved;
        // The hook captures this fixture, so it goes before the windows are closed and the fixture
        // ends.
        WindowShownHook = nullptr;
        for (PicDoc* d : PictureWindows())
            d->CloseWindow(1);
        ResetWindowRegistry();
        // Windows waiting in deleteLater are destroyed here, while PictureHost is still bound;
        // processEvents alone would not promise that.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PictureHost = {};
        NewPictureWindowHook = {};
        CommandDelegate = {};
        CoverageSettings.AreaStyle = 0;
        // The map grid is global: the 201 x 101 cells of MapPicture must not reach the next test.
        ElevationGrid.Redim(1, 1);
        ShellRun::TearDown();
    }
    void Record(const QString& what, std::vector<double> args)
    {
        // Visibility is read at the moment of the call, which is how a test sees that a dialog hid
        // before the work began. A dialog already destroyed counts as not visible.
        calls.push_back(Call{what, std::move(args), dialog && dialog->isVisible()});
    }
    // Opens the window through its menu item; play acts as the user.
    template <class W>
    void Open(const char* item, std::function<void(W*)> user)
    {
        // Each opening is judged on its own calls and window names, so a test reads the results
        // before it opens the next dialog.
        calls.clear();
        shown.clear();
        // A window of another type fails the test but only leaves this lambda; the code after Open
        // still runs, so tests check calls.size() before they index calls.
        play = [user](QObject* w) {
            W* d = qobject_cast<W*>(w);
            ASSERT_NE(d, nullptr);
            d->show();
            user(d);
        };
        QAction* a = MainForm->MenuAction(QString::fromLatin1(item));
        ASSERT_NE(a, nullptr) << item;
        // The trigger runs its slots before it returns, so user may capture the test's locals by
        // reference. Clearing play afterwards keeps those references from being used by a later
        // window.
        a->trigger();
        play = nullptr;
    }
    // The default tells a key that was never stored from one stored as an empty text.
    static QString Stored(const char* key) { return GetIniSetting(QString::fromLatin1(key), QStringLiteral("<none>")); }
    // An active picture window showing the current map (201 x 101 cells).
    frmPic* MapPicture()
    {
        MapRecord = {};
        MapRecord.lon = 30.5f, MapRecord.lat = 50.5f, MapRecord.size = 10;
        // The grid and the bitmap below have the same size, one pixel to a cell.
        ElevationGrid.Redim(201, 101);
        MapFileName = "Relief.map";
        // Needs MapRecord filled in; the picture's corners below are taken from its result.
        ComputeMapCorners(MapRecord);
        frmPic* w = WindowOf(OpenPicture(QString(), -1, true));
        FreeDib(w->dib);
        w->dib = NewWhiteDib(201, 101);
        w->PicCls();
        w->Pictype = 1;
        w->Source = MapFileName;
        // The picture is an upright rectangle: corners 1 and 4 share a longitude, as do 2 and 3,
        // while 1 and 2 share a latitude, as do 3 and 4. Corners 1 and 3 of the map are therefore
        // enough.
        w->lon1 = w->lon4 = MapCorners.lon1;
        w->lon2 = w->lon3 = MapCorners.lon3;
        w->lat1 = w->lat2 = MapCorners.lat1;
        w->lat3 = w->lat4 = MapCorners.lat3;
        // The picture must be the active window before a menu item is triggered; the events served
        // next let the activation take effect.
        if (auto* s = qobject_cast<QMdiSubWindow*>(w->FrameWindow()))
            MainForm->mdiArea()->setActiveSubWindow(s);
        QCoreApplication::processEvents();
        return w;
    }

    CommandOpsRecord saved;
    std::vector<Call> calls;
    QStringList shown;
    // Becomes null when the dialog is deleted, so a check made after Open has to allow for null.
    QPointer<QDialog> dialog;
    // What to do with a window as it is shown; empty means it is only noted.
    std::function<void(QObject*)> play;
};

// No picture window is made here: the flood dialog opens without one.
TEST_F(PictureTools, FloodFromStoredSettingsAndTypedText)
{
    // A ticked box always draws with height -1, whatever the text says. Any stored negative or a
    // text such as "abc" opens it ticked, and the mode is held to 0..2, so "7" opens as 2 and "-3"
    // as 0.
    struct Case {
        const char* name;
        const char* height;      // stored "FloodHeight" (nullptr: none)
        const char* mode;        // stored "FloodMod"
        bool openTicked;
        int openMode;
        const char* typed;       // typed into the height box (nullptr: as opened)
        std::optional<bool> tick;
        bool drawn;
        float drawHeight;
        int16_t drawMode;
        const char* storedHeight;
    };
    // Each test starts with no settings: the first case reads the defaults.
    const Case cases[] = {
        {"defaults", nullptr, nullptr, false, 0, nullptr, {}, true, 1, 0, "1"},
        {"stored -1", "-1", "0", true, 0, nullptr, {}, true, -1, 0, "-1"},
        {"any negative", "-0.5", "1", true, 1, nullptr, {}, true, -1, 1, "-0.5"},
        {"text", "abc", "7", true, 2, nullptr, {}, true, -1, 2, "abc"},
        {"mode below", "3", "-3", false, 0, nullptr, {}, true, 3, 0, "3"},
        {"mode text", "3", "x", false, 0, "2,5", {}, true, 2.5f, 0, "2,5"},
        {"ticked keeps the typed text", "5", "0", false, 0, "25", true, true, -1, 0, "25"},
        {"no number", "5", "0", false, 0, "zz", {}, false, 0, 0, "zz"},
    };
    for (const Case& c : cases) {
        // Settings carry over from case to case; nullptr leaves what is there, which is why the
        // case for the defaults has to come first.
        if (c.height)
            SaveIniSetting("FloodHeight", c.height);
        if (c.mode)
            SaveIniSetting("FloodMod", c.mode);
        Open<frmFlood>("mnuFlood", [&](frmFlood* d) {
            EXPECT_EQ(d->Check1->isChecked(), c.openTicked) << c.name;
            EXPECT_EQ(d->Text1->isEnabled(), !c.openTicked) << c.name;
            EXPECT_TRUE(d->Mode[size_t(c.openMode)]->isChecked()) << c.name;
            // Typed before the tick, since ticking disables the box: "25" is then stored although
            // -1 is drawn.
            if (c.typed)
                d->Text1->setText(QString::fromUtf8(c.typed));
            if (c.tick)
                d->Check1->setChecked(*c.tick);
            d->Command2->click();
        });
        EXPECT_EQ(shown, QStringList{"frmFlood"}) << c.name;
        ASSERT_EQ(calls.size(), c.drawn ? 1u : 0u) << c.name;
        if (c.drawn) {
            EXPECT_EQ(calls[0].args, (std::vector<double>{16711680, c.drawHeight, double(c.drawMode)})) << c.name;
            EXPECT_FALSE(calls[0].dialogVisible) << "hidden while the flood runs";
        }
        // The text is stored as typed, even "zz", which draws nothing, and "-0.5", which is drawn
        // as -1.
        EXPECT_EQ(Stored("FloodHeight"), QString::fromUtf8(c.storedHeight)) << c.name;
        EXPECT_EQ(Stored("FloodCol"), "16711680") << c.name;
        // The mode goes back corrected: a stored "7" becomes "2".
        EXPECT_EQ(Stored("FloodMod"), QString::number(c.drawMode)) << c.name;
        EXPECT_TRUE(!dialog || !dialog->isVisible()) << c.name;
    }
}

TEST_F(PictureTools, RotateClampsAndSkipsTheIdentity)
{
    MapPicture();
    // The angle is clamped to -360..360, not wrapped: 400 gives 360 and is still drawn. The factor
    // is held to 0.05..20. A text without a number counts as angle 0 or factor 1, so "abc" with
    // "x" is the identity and makes no call.
    struct Case {
        const char* angle;
        const char* stretch;
        bool drawn;
        float wantAngle, wantFactor;
    };
    const Case cases[] = {
        {"0", "1", false, 0, 0},      {"0", "2", true, 0, 2},         {"90", "1", true, 90, 1},
        {"400", "1", true, 360, 1},   {"-720", "1", true, -360, 1},   {"10", "0.01", true, 10, 0.05f},
        {"10", "50", true, 10, 20},   {"abc", "2", true, 0, 2},       {"10", "x", true, 10, 1},
        {"abc", "x", false, 0, 0},
    };
    for (const Case& c : cases) {
        Open<frmRotate>("mnuRot", [&](frmRotate* d) {
            EXPECT_EQ(d->Label1->text(), "Обертання (за годинником)(°)");
            d->Text1->setText(c.angle);
            d->Text2->setText(c.stretch);
            d->Command1->click();
        });
        ASSERT_EQ(calls.size(), c.drawn ? 1u : 0u) << c.angle << " " << c.stretch;
        if (c.drawn)
            EXPECT_EQ(calls[0].args, (std::vector<double>{c.wantAngle, c.wantFactor})) << c.angle << " " << c.stretch;
    }
}

TEST_F(PictureTools, BandPassesWhatWasTypedAndTheSolidBitCountsAtOnce)
{
    MapPicture();
    Open<frmStrat>("mnuStrat", [](frmStrat* d) { d->Command2->click(); });
    ASSERT_EQ(calls.size(), 1u);
    // With nothing stored, both heights are 1 and the colour is 0.
    EXPECT_EQ(calls[0].args, (std::vector<double>{1, 1, 0}));
    EXPECT_FALSE(calls[0].dialogVisible);

    Open<frmStrat>("mnuStrat", [](frmStrat* d) {
        // A lower bound above the upper one is neither swapped nor refused.
        d->Text1->setText("300");
        d->Text2->setText("100");
        d->Command2->click();
    });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (std::vector<double>{300, 100, 0})) << "passed as given";
    EXPECT_EQ(Stored("Strath1"), "300");
    EXPECT_EQ(Stored("Strath2"), "100");

    // Shift and a click on a height box: the unit converter for heights.
    const auto savedConverter = ShowUnitConverterHook;
    QLineEdit* converted = nullptr;
    ShowUnitConverterHook = [&converted](QLineEdit* box) { converted = box; };
    // Another bit is set beforehand, to show that the check box changes the solid bit alone.
    CoverageSettings.AreaStyle = 4;
    Open<frmStrat>("mnuStrat", [&converted](frmStrat* d) {
        // Cleared so that the 1 expected below can only come from the click.
        ConversionKind = 0;
        // The refused click comes first: once the converter has been called, converted stays set
        // and could prove nothing.
        QTest::mouseClick(d->Text2, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(converted, nullptr) << "not with Ctrl";
        QTest::mouseClick(d->Text2, Qt::LeftButton, Qt::ShiftModifier);
        EXPECT_EQ(converted, d->Text2);
        EXPECT_EQ(ConversionKind, 1);
        d->Check1->setChecked(true);
        EXPECT_EQ(CoverageSettings.AreaStyle, 4 | kAreaSolid) << "at once";
        QTest::keyClick(d, Qt::Key_Escape);
    });
    ShowUnitConverterHook = savedConverter;
    EXPECT_TRUE(calls.empty());
    // Leaving with Escape draws nothing but does not take the solid bit back.
    EXPECT_EQ(CoverageSettings.AreaStyle, 4 | kAreaSolid);
    Open<frmStrat>("mnuStrat", [](frmStrat* d) {
        EXPECT_TRUE(d->Check1->isChecked());
        d->Check1->setChecked(false);
        d->reject();
    });
    EXPECT_EQ(CoverageSettings.AreaStyle, 4);
}

TEST_F(PictureTools, ShadingOpensHeldAndRefusesABoxWithoutANumber)
{
    // The limits apply to stored values on opening: elevation "95" shows as 80, reduction "-5" as
    // 0 and "120" as 100, while "abc" shows an empty box. A typed 95 is passed on unchanged.
    struct Case {
        const char* elevation;   // stored
        const char* reduction;
        const char* openElevation, *openReduction;
        const char* typedElevation, *typedReduction;
        bool drawn;
    };
    const Case cases[] = {
        {nullptr, nullptr, "15", "30", nullptr, nullptr, true},
        {"95", "-5", "80", "0", "95", nullptr, true},
        {"abc", "120", "", "100", "20", nullptr, true},
        {"10", "10", "10", "10", "x", nullptr, false},
        {"10", "10", "10", "10", nullptr, "", false},
    };
    for (const Case& c : cases) {
        if (c.elevation)
            SaveIniSetting("LightElevation", c.elevation);
        if (c.reduction)
            SaveIniSetting("LightReduction", c.reduction);
        // Read before the dialog opens, to compare with after a refusal.
        const QString before = Stored("LightElevation");
        bool stayed = false;
        Open<frmShadow>("mnuShadow", [&](frmShadow* d) {
            EXPECT_EQ(d->Label1->text(), "Кут піднесення світла (°)");
            EXPECT_EQ(d->Text1->text(), c.openElevation) << c.elevation;
            EXPECT_EQ(d->Text2->text(), c.openReduction) << c.reduction;
            if (c.typedElevation)
                d->Text1->setText(c.typedElevation);
            if (c.typedReduction)
                d->Text2->setText(c.typedReduction);
            d->Command1->click();
            // A drawn shading hides the dialog and a refused one leaves it open, so it must be
            // closed here by hand.
            stayed = d->isVisible();
            if (stayed) {
                // Each refused case types into just one box, and that is the one to be marked.
                EXPECT_TRUE(BoxValueBad(c.typedElevation ? d->Text1 : d->Text2));
                QTest::keyClick(d, Qt::Key_Escape);   // "Скасувати"
                EXPECT_FALSE(d->isVisible());
            }
        });
        ASSERT_EQ(calls.size(), c.drawn ? 1u : 0u) << c.typedElevation;
        EXPECT_EQ(stayed, !c.drawn);
        if (c.drawn) {
            const QString e = c.typedElevation ? c.typedElevation : c.openElevation;
            // Only refused cases type a reduction, so a drawn one uses the value the box opened
            // with.
            EXPECT_EQ(calls[0].args, (std::vector<double>{e.toDouble(), QString(c.openReduction).toDouble()}));
            EXPECT_EQ(Stored("LightElevation"), e);
            EXPECT_FALSE(calls[0].dialogVisible);
        } else {
            EXPECT_EQ(Stored("LightElevation"), before) << "nothing stored";
        }
    }
}

// A stored number shows in the user's form whichever separator it was stored
// with ("15,5" as the Ukrainian desktop writes it, "15.5" as a file from
// elsewhere), and reads back as the same number.
TEST_F(PictureTools, ShadingShowsAStoredNumberInTheUsersForm)
{
    // The expected text follows the default locale, "15,5" where the decimal sign is a comma. This
    // local hides the fixture's list of window names.
    const QString shown = QStringLiteral("15") + QLocale().decimalPoint() + QStringLiteral("5");
    for (const char* stored : {"15,5", "15.5"}) {
        SaveIniSetting("LightElevation", stored);
        calls.clear();
        Open<frmShadow>("mnuShadow", [&](frmShadow* d) {
            EXPECT_EQ(d->Text1->text(), shown) << stored;
            d->Command1->click();
        });
        ASSERT_EQ(calls.size(), 1u) << stored;
        EXPECT_EQ(calls[0].args[0], 15.5) << stored;
    }
}

TEST_F(PictureTools, ContourSettingsThickLinesAndRefusedIntervals)
{
    MapPicture();
    SaveIniSetting("Contour", "100");   // as the drawing properties dialog stores it
    Open<frmContour>("mnuContour", [](frmContour* d) {
        EXPECT_EQ(d->Text1->text(), "100");
        EXPECT_EQ(d->Colour(), 10532040u);
        EXPECT_TRUE(d->Option1[1]->isChecked()) << "Декілька";
        // The first option makes the call's third argument 1 and is stored as "1"; the second
        // gives 0.
        d->Option1[0]->click();
        d->Command4->click();   // B: thick
        d->Command1->click();
    });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (std::vector<double>{100, 10532040, 1, 1}));
    EXPECT_EQ(Stored("ContourMod"), "1");

    SaveIniSetting("ContourMod", "2");
    Open<frmContour>("mnuContour", [](frmContour* d) {
        EXPECT_TRUE(d->Option1[1]->isChecked()) << "2 opens with Декілька";
        // The run before drew thick lines, so thickness is not kept between openings.
        EXPECT_FALSE(d->Thick()) << "reopening starts thin";
        d->Command4->click();
        d->Command4->click();   // twice: thin again
        d->Text1->setText("75");
        // Goes back to the built-in 50, not to the stored "100".
        d->Command3->click();   // defaults, nothing stored
        EXPECT_EQ(d->Text1->text(), "50");
        d->Command1->click();
    });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (std::vector<double>{50, 10532040, 0, 0}));

    for (const char* refused : {"0", "-5"}) {
        // Stored anew for each round, so an unchanged "100" shows that the refusal wrote nothing.
        SaveIniSetting("Contour", "100");
        Open<frmContour>("mnuContour", [&](frmContour* d) {
            d->Text1->setText(refused);
            d->Command1->click();
            EXPECT_TRUE(BoxValueBad(d->Text1)) << refused;
            EXPECT_TRUE(d->isVisible()) << refused;
            d->reject();
        });
        EXPECT_TRUE(calls.empty()) << refused;
        EXPECT_EQ(Stored("Contour"), "100") << refused;
    }
    // Unlike 0 or a negative number, a text without a number is not refused: the dialog closes.
    Open<frmContour>("mnuContour", [](frmContour* d) {
        d->Text1->setText("abc");
        d->Command1->click();
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(Stored("Contour"), "abc") << "stored, then nothing drawn";
}

TEST_F(PictureTools, ReachedFromTheToolbar)
{
    // Without a picture window the rotation opens nothing; the band and the
    // contours open nothing when the offer to draw the map is declined.
    for (int k : {23, 25, 26}) {
        shown.clear();
        // The answer is queued before the command runs, since the prompt would come up inside it.
        // ClearPrompts then drops what is left, so no answer reaches the next round.
        QueuePromptButton(MsgAnswer::No);
        MainForm->RunToolbarCommand(k);
        EXPECT_TRUE(shown.isEmpty()) << k;
        ClearPrompts();
    }
    MapPicture();
    const std::vector<std::pair<int, QString>> buttons = {
        {23, "frmRotate"}, {24, "frmFlood"}, {25, "frmStrat"}, {26, "frmContour"}, {28, "frmShadow"}};
    for (const auto& [k, name] : buttons) {
        shown.clear();
        // The toolbar does not go through Open, so play is set by hand, just to close each dialog.
        play = [](QObject* w) { qobject_cast<QDialog*>(w)->reject(); };
        MainForm->RunToolbarCommand(k);
        EXPECT_EQ(shown, QStringList{name}) << k;
    }
}

}  // namespace
