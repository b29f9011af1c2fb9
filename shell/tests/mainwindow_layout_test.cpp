// Toolbar strip and status bar geometry, the stored selection and the unit icon list.
#include "runtime/commandindex.h"
#include "shell/mainwindow_layout.h"
#include "testing/testsupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace mainlayout;

namespace {
// Checks the toolbar, status bar, command and unit icon functions by calling them directly, with
// no main window. A selection string goes through ParseActBut into LayOutToolbar, which fills the
// caller's left and top arrays and returns rows, separators and visibility; Lay bundles these so
// that a test can read them together. ButtonAt searches the same kind of arrays, built by hand.
// The command test fills the shared MainCommandHooks map and must empty it again. Pixel widths are
// turned into twips at 15 to the pixel, so 1200 px goes in as 18000.
struct Laid {
    ToolbarLayout layout;
    std::array<int, ButtonCount> left{}, top{};
};
Laid Lay(const ButtonSelection& sel, int runLevel, double innerPx, int l4w = 70, int l4h = 13)
{
    Laid r;
    r.layout = LayOutToolbar(sel, runLevel, innerPx * 15, 15, 15, l4w, l4h, r.left, r.top);
    return r;
}
}  // namespace

TEST(ToolbarSelection, StoredTextRules)
{
    const ButtonSelection def = ParseActBut(DefaultActBut);
    // Buttons shown by the default, as listed with it.
    const int shown[] = {0, 1, 2, 4, 5, 8, 11, 12, 13, 14, 16, 18, 19, 21, 27, 29, 31, 32, 33,
                         34, 35, 37, 39, 42, 43, 53, 55, 61, 62};
    int count = 0;
    for (int k = 0; k < 63; ++k)
        count += def[k];
    // The count and the loop below work together: 29 buttons are on and each listed one is on, so
    // no button outside the list can be.
    EXPECT_EQ(count, int(std::size(shown)));
    for (int k : shown)
        EXPECT_TRUE(def[k]) << k;
    // Stop has its own place in the selection but no character in the stored text. The last
    // character therefore belongs to the land-cover switch, although its index in the selection is
    // a different one.
    EXPECT_TRUE(def[StopButton]);
    EXPECT_TRUE(def[LandCoverSwitch]);

    // 63 or 65 characters give the whole default.
    EXPECT_EQ(ParseActBut(QString(63, '0')), def);
    EXPECT_EQ(ParseActBut(QString(65, '0')), def);
    // A 64th character "0" hides the switch and never touches Stop.
    const ButtonSelection none = ParseActBut(QString(64, '0'));
    EXPECT_FALSE(none[LandCoverSwitch]);
    EXPECT_TRUE(none[StopButton]);
    EXPECT_FALSE(none[0]);
    // Any character but "1" hides.
    EXPECT_FALSE(ParseActBut(QString(63, 'x') + "1")[5]);

    // Written back: 64 characters, Stop left out, round trip.
    EXPECT_EQ(BuildActBut(def), QString::fromLatin1(DefaultActBut));
    ButtonSelection s = def;
    // Clearing Stop must leave no trace in the text. If it were written, character 63 would turn
    // to 0 instead of keeping the switch's 1.
    s[StopButton] = false;
    s[62] = false;
    const QString w = BuildActBut(s);
    EXPECT_EQ(w.size(), 64);
    EXPECT_EQ(w[62], QLatin1Char('0'));
    EXPECT_EQ(w[63], QLatin1Char('1'));  // the land-cover switch, not Stop
}

TEST(ToolbarLayoutRules, DefaultSelectionInOneRow)
{
    const Laid r = Lay(ParseActBut(DefaultActBut), 0, 1200);
    EXPECT_EQ(r.left[0], 4);
    EXPECT_EQ(r.top[0], 5);
    EXPECT_EQ(r.left[16], 262);
    EXPECT_EQ(r.top[16], 5);
    EXPECT_EQ(r.left[62], 697);
    EXPECT_EQ(r.top[62], 5);
    // 390 twips are 26 px at 15 twips to the pixel, the height of a strip with one row.
    EXPECT_EQ(r.layout.stripHeightTwips, 390);
    EXPECT_EQ(r.layout.rows, 1);
    // Eight separators, the one before button 16 right after the one before 15.
    ASSERT_EQ(r.layout.separators.size(), 8u);
    EXPECT_EQ(r.layout.separators[0].x, 120);
    EXPECT_EQ(r.layout.separators[0].y1, 2);
    EXPECT_EQ(r.layout.separators[0].y2, 22);
    // Six pixels left of button 16, which stands at 262.
    EXPECT_EQ(r.layout.separators[3].x, 256);
    // Stop hidden while idle; the switch after the last button.
    EXPECT_FALSE(r.layout.visible[StopButton]);
    EXPECT_TRUE(r.layout.visible[0]);
    // Button 3 is not among those the default selects, so it stays hidden even when idle.
    EXPECT_FALSE(r.layout.visible[3]);
    EXPECT_TRUE(r.layout.label4Visible);
    EXPECT_EQ(r.layout.label4Top, 4 - 1 + 4);  // (21 - 13) / 2
}

TEST(ToolbarLayoutRules, NarrowWindowWrapsRows)
{
    // With everything selected each button gets a position, Stop included although it is hidden at
    // run level 0. The comparison of neighbours below depends on that: an unplaced button would
    // keep top 0 and look like a row change.
    const ButtonSelection all = ParseActBut(QString(64, '1'));
    const Laid wide = Lay(all, 0, 3000);
    EXPECT_EQ(wide.layout.rows, 1);
    const Laid narrow = Lay(all, 0, 300);
    EXPECT_GT(narrow.layout.rows, 2);
    // Each further row adds 315 twips, which is 21 px, the same step the button tops make.
    EXPECT_EQ(narrow.layout.stripHeightTwips, 390 + 315 * (narrow.layout.rows - 1));
    // Every row 21 px below the previous, and a new row starts at x = 0 (left 1).
    int rowStarts = 0;
    for (int k = 1; k < ButtonCount; ++k) {
        if (narrow.top[k] != narrow.top[k - 1]) {
            EXPECT_EQ(narrow.top[k] - narrow.top[k - 1], 21) << k;
            EXPECT_EQ(narrow.left[k], 1) << k;  // a new row starts at x = 0
            ++rowStarts;
        }
    }
    // Keeps the loop from passing with no wrap found. The count need not equal rows - 1, since the
    // switch can take a last row that the button arrays do not show.
    EXPECT_GE(rowStarts, 2);
    EXPECT_EQ(narrow.top[0], 5);
}

TEST(ToolbarLayoutRules, SwitchTakesARowOfItsOwnWhenItDoesNotFit)
{
    const ButtonSelection def = ParseActBut(DefaultActBut);
    // Stop keeps its room while hidden: x = 749 after it; the switch needs 70 px more.
    const Laid fits = Lay(def, 0, 900);
    EXPECT_EQ(fits.layout.rows, 1);
    EXPECT_EQ(fits.layout.label4Left, 750);
    // 749 + 70 = 819 px passes 800, so the switch moves to a second row and starts at left 1; at
    // 900 px it still fits.
    const Laid own = Lay(def, 0, 800);
    EXPECT_EQ(own.layout.rows, 2);
    EXPECT_EQ(own.layout.label4Left, 1);
    EXPECT_EQ(own.layout.label4Top, fits.layout.label4Top + 21);
    EXPECT_EQ(own.layout.stripHeightTwips, 390 + 315);
}

TEST(ToolbarLayoutRules, DuringAnOperationOnlyStopShows)
{
    // Any run level other than 0 would do here; it changes what is visible, not where things
    // stand.
    const Laid r = Lay(ParseActBut(DefaultActBut), 5, 1200);
    for (int k = 0; k < 63; ++k)
        EXPECT_FALSE(r.layout.visible[k]) << k;
    EXPECT_TRUE(r.layout.visible[StopButton]);
    EXPECT_FALSE(r.layout.label4Visible);
    // The separators stay, so the strip keeps its shape when an operation starts or ends.
    EXPECT_EQ(r.layout.separators.size(), 8u);
}

TEST(ToolbarHotArea, BoundsAreExclusiveAndHiddenButtonsAreNeverFound)
{
    std::array<int, ButtonCount> left{}, top{};
    std::array<bool, ButtonCount> shown{};
    left[5] = 100;
    top[5] = 5;
    shown[5] = true;
    // ButtonLeft - 4 < x < ButtonLeft + 20, ButtonTop - 3 < y < ButtonTop + 19
    EXPECT_EQ(ButtonAt(97, 10, left, top, shown), 5);
    // With left 100 and top 5 the area is 96 < x < 120 and 2 < y < 24, so 97 and 119 hit while 96
    // and 120 miss.
    EXPECT_EQ(ButtonAt(96, 10, left, top, shown), -1);
    EXPECT_EQ(ButtonAt(119, 10, left, top, shown), 5);
    EXPECT_EQ(ButtonAt(120, 10, left, top, shown), -1);
    EXPECT_EQ(ButtonAt(110, 3, left, top, shown), 5);
    EXPECT_EQ(ButtonAt(110, 2, left, top, shown), -1);
    EXPECT_EQ(ButtonAt(110, 23, left, top, shown), 5);
    EXPECT_EQ(ButtonAt(110, 24, left, top, shown), -1);
    shown[5] = false;
    EXPECT_EQ(ButtonAt(110, 10, left, top, shown), -1);
    // Overlapping areas: the higher index wins; a button never placed is not found.
    shown[5] = true;
    left[6] = 118;
    top[6] = 5;
    shown[6] = true;
    // Button 5 covers x 97 to 119 and button 6 at left 118 covers 115 to 137, so 116 lies in both.
    EXPECT_EQ(ButtonAt(116, 10, left, top, shown), 6);
    shown[7] = true;  // left 0: never placed
    // By position alone (2, 6) would fall inside the area of a button at 0, 0; the zero left is
    // what rules it out.
    EXPECT_EQ(ButtonAt(2, 6, left, top, shown), -1);
}

TEST(StatusBarLayout, PanelsFollowTheWindowWidth)
{
    const StatusLayout s = LayOutStatusBar(9750, true);  // 650 px at 15 twips
    EXPECT_EQ(s.panel1Left, 1550);
    // 7820 / 2 = 3910. Two such widths from 1550 reach 9370, exactly where panel 3 begins, so
    // there is neither gap nor overlap.
    EXPECT_EQ(s.panel1Width, (9750 - 140 - 1550 - 240) / 2);
    EXPECT_EQ(s.panel2Left, 1550 + s.panel1Width);
    EXPECT_EQ(s.panel3Left, 9750 - 240 - 140);
    EXPECT_EQ(s.progressWidth, s.panel1Width - 480 - 80);
    EXPECT_TRUE(s.gripVisible);
    const StatusLayout narrow = LayOutStatusBar(2000, false);
    // The formula would give (2000 - 1930) / 2 = 35, so the lower limit of 1000 applies.
    EXPECT_EQ(narrow.panel1Width, 1000);
    EXPECT_FALSE(narrow.gripVisible);
    // There are 1440 twips to the inch: 1440 / 96 = 15 and 1440 / 120 = 12.
    EXPECT_DOUBLE_EQ(TwipsPerPixel(96), 15.0);
    EXPECT_DOUBLE_EQ(TwipsPerPixel(120), 12.0);
}

TEST(ToolbarCommands, ButtonsRunTheirHandlers)
{
    EXPECT_EQ(ButtonToolTips().size(), 64);
    EXPECT_EQ(ButtonToolTips()[0], QStringLiteral("Нова мережа"));
    EXPECT_EQ(ButtonToolTips()[63], QStringLiteral("Стій"));
    struct Case { int k; const char* handler; int index; };
    // Index -1 marks an item that is not part of an indexed group. The mnuCov indexes do not run
    // on with the buttons: button 46 gives 3 and button 47 gives 5.
    const Case cases[] = {{0, "mnuFileNewNet_Click", -1}, {22, "mnuObjects_Click", 5},
                          {37, "mnuShowNet_Click", 0},    {38, "mnuShowNet_Click", 1},
                          {42, "mnuRadioLink_Click", -1}, {43, "mnuCov_Click", 0},
                          {46, "mnuCov_Click", 3},        {47, "mnuCov_Click", 5},
                          {48, "mnuCov_Click", 6},        {49, "mnuVisualCoverage_Click", -1},
                          {62, "mnuData_Click", -1},      {63, "mnuStop_Click", -1}};
    for (const Case& c : cases) {
        const ToolbarCommand t = ToolbarCommandOf(c.k);
        EXPECT_EQ(t.handler, QString::fromLatin1(c.handler)) << c.k;
        EXPECT_EQ(t.index, c.index) << c.k;
    }
    // Button 33 has no command of its own to look up; the main window handles it separately.
    EXPECT_TRUE(ToolbarCommandOf(33).handler.isEmpty());
    // Starts at a value no call here passes, so that 6 can only come from the hook.
    int got = -2;
    MainCommandHooks["mnuCov_Click"] = [&got](int i) { got = i; };
    EXPECT_TRUE(RunMainCommand("mnuCov_Click", 6));
    EXPECT_EQ(got, 6);
    EXPECT_FALSE(RunMainCommand("mnuNothing_Click"));
    // The hook holds a reference to the local variable above and the map outlives this test, so it
    // has to be emptied before returning.
    MainCommandHooks.clear();
}

TEST(UnitIcons, ProgramFolderFirstThenIconFolderEachSortedWithoutCase)
{
    const QString dir = testsupport::scratchDir();
    QDir().mkpath(dir + "/icon");
    for (const char* n : {"b.ico", "A.ico", "c.ICO", "notes.txt"})
        testsupport::writeBytes(dir + "/" + n, "x");
    for (const char* n : {"Z.ico", "a2.ico"})
        testsupport::writeBytes(dir + "/icon/" + n, "x");
    const QStringList files = UnitIconFiles(dir);
    QStringList names;
    // Cuts off the folder and the slash after it, leaving paths that do not depend on the scratch
    // folder.
    for (const QString& f : files)
        names << f.mid(dir.size() + 1);
    // Sorting by character code would put Z.ico before a2.ico. The extension is matched without
    // case too, and notes.txt is dropped.
    EXPECT_EQ(names, QStringList({"A.ico", "b.ico", "c.ICO", "icon/a2.ico", "icon/Z.ico"}));

    // 48 x 48 and 12 x 12 are left out and their index goes to the next file.
    const QStringList kept = AssignUnitIcons(files, [&](const QString& f) -> std::pair<int, int> {
        if (f.endsWith("b.ico")) return {48, 48};
        if (f.endsWith("c.ICO")) return {12, 12};
        if (f.endsWith("Z.ico")) return {0, 0};  // cannot be loaded
        return {16, 32};
    });
    // A.ico and icon/a2.ico remain. Their 16 x 32 shows that an icon need not be square.
    EXPECT_EQ(kept, QStringList({files[0], files[3]}));

    // Nothing past 1022: 89..1022 holds 934 icons.
    QStringList many;
    for (int i = 0; i < 1000; ++i)
        many << QString("f%1.ico").arg(i);
    const QStringList capped = AssignUnitIcons(many, [](const QString&) { return std::pair{32, 32}; });
    // Of the 1000 names the last 66 are dropped.
    EXPECT_EQ(capped.size(), LastIconIndex - FirstFileIcon + 1);
}
