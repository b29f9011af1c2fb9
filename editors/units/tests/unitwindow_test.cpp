// The unit properties window, the note editor and the icon chooser, offscreen.
#include "editors/units/ui/frmicon.h"
#include "editors/units/ui/frmunit.h"
#include "editors/units/ui/frmunittag.h"
#include "editors/units/ui/unitwindows.h"
#include "editors/units/unitedit.h"
#include "geo/ui/frmconversion.h"
#include "geo/unitconversion.h"
#include "runtime/ui/helpers_widgets.h"
#include "picture/bitmaps.h"
#include "picture/openpicture.h"
#include "picture/picdoc.h"
#include "picture/picturebox.h"
#include "runtime/commandindex.h"
#include "runtime/uitext/uitext.h"
#include "testing/testsupport.h"
#include "unitfixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Gives a square one-colour icon of the wanted size. The drawn version is also the way out when
// the converter fails or Qt cannot load its result, so callers get a usable pixmap on either path.
QPixmap IcoFixture(int size, const QString& colour)
{
    // An icon file written by ImageMagick when it is there; a drawn one otherwise.
    if (testsupport::haveTool(QStringLiteral("convert"))) {
        const QString path = testsupport::scratchDir() + QStringLiteral("/i%1.ico").arg(size);
        // Starts as a failure and must be set to 0 by the run before the file is accepted.
        int code = -1;
        testsupport::runProgram(QStringLiteral("convert"),
                                {QStringLiteral("-size"), QStringLiteral("%1x%1").arg(size),
                                 QStringLiteral("xc:") + colour, path},
                                &code);
        QPixmap pm(path);
        if (code == 0 && !pm.isNull())
            return pm;
    }
    QPixmap pm(size, size);
    pm.fill(QColor(colour));
    return pm;
}

// Lives at namespace scope because the icon hook returns a reference to it. Tests change the
// vector in place, and the windows then see the new icons.
std::vector<QPixmap> gIcons;

// Runs f on the modal window once it shows.
void WhenModal(std::function<void(QWidget*)> f)
{
    // A zero timer fires on the next turn of the event loop, which is the loop of the modal window
    // the test is about to open. So WhenModal must be called before the action that opens the
    // window, and f has to close that window or the action does not return.
    QTimer::singleShot(0, [f] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        f(w);
    });
}

}  // namespace

// Adds two known icons, a real picture window and clean-up of the window hooks to the ten-unit
// project. Tests work the controls of a frmUnit that the fixture owns, then read the global unit
// tables and the recorded redraws.
class UnitWindow : public UnitProject {
protected:
    void SetUp() override
    {
        UnitProject::SetUp();
        InitLanguage();
        // Icon numbers start at 1, with 0 for none: icon 1 is 32 pixels wide and icon 2 is 16.
        gIcons = {IcoFixture(32, QStringLiteral("red")), IcoFixture(16, QStringLiteral("blue"))};
        UnitIconImagesHook = []() -> const std::vector<QPixmap>& { return gIcons; };
        picture = OpenPicture(QString(), -1, true);
        if (picture) {
            // The old image is freed before its pointer is replaced, or it would leak.
            FreeDib(picture->dib);
            picture->dib = NewWhiteDib(40, 30);
            picture->PicCls();
        }
    }
    void TearDown() override
    {
        // The unit window goes before the pictures, since it erases and redraws them.
        win.reset();
        for (PicDoc* w : PictureWindows())
            w->CloseWindow(1);
        // Tests set these hooks to lambdas that may refer to their own locals, so they are removed
        // once the test body has ended.
        UnitIconImagesHook = nullptr;
        IconScreenSizeHook = nullptr;
        CoordinateDialogHook = nullptr;
        UnitWindowOpenedHook = nullptr;
        UnitTagOpenedHook = nullptr;
        IconWindowOpenedHook = nullptr;
        UnitProject::TearDown();
    }
    // Sets CurrentUnit first, because the constructor loads that unit. On a second call the new
    // window is built before the old one is destroyed, and the recorded redraws are cleared after
    // both, so `draws` starts empty for what the test does next.
    frmUnit* Open(int current)
    {
        CurrentUnit = int16_t(current);
        win = std::make_unique<frmUnit>();
        draws.clear();
        return win.get();
    }
    // Takes rows counted from 0, so {4, 6} means units 5 and 7. The rows are added one at a time,
    // which leaves the last one in the list as the current row.
    void Select(std::initializer_list<int> rows)
    {
        win->List1->clearSelection();
        for (int r : rows) {
            win->List1->setCurrentRow(r, QItemSelectionModel::Select);
        }
    }
    std::unique_ptr<frmUnit> win;
    PicDoc* picture = nullptr;
};

TEST_F(UnitWindow, NameAndElevation)
{
    frmUnit* w = Open(3);
    EXPECT_EQ(w->Text1->text(), "Unit3");
    w->Text1->setText(QStringLiteral("Двадцять п'ять символів!!"));   // 25 characters
    EXPECT_EQ(Units(3).name, QStringLiteral("Двадцять п'ять симво"));
    EXPECT_EQ(w->List1->item(2)->text().trimmed(), QStringLiteral("Двадцять п'ять симво"));
    // The unit keeps the first 20 characters while the box still shows the 25 that were typed, so
    // the two can differ after a long name.
    EXPECT_EQ(w->Text1->text(), QStringLiteral("Двадцять п'ять символів!!"));
    EXPECT_TRUE(w->Command7->isEnabled());
    EXPECT_TRUE(draws.isEmpty()) << "a name edit redraws nothing";

    // `stored` is the elevation the unit must hold after the text is typed, and `red` tells
    // whether the box marks it as out of range.
    struct Case {
        QString text;
        float stored;
        bool red;
    };
    // Stored values stop at -999 and 9999: "12000" becomes 9999 and turns the box red. Text
    // without a number stores 0 and is not marked, and "abc" straight after "-1500" also shows
    // that the red goes away again.
    for (const Case& c : {Case{"12000", 9999, true}, Case{"-1500", -999, true}, Case{"abc", 0, false},
                          Case{"", 0, false}, Case{"12,5", 12.5f, false}, Case{"250", 250, false}}) {
        w->Text2->setText(c.text);
        EXPECT_FLOAT_EQ(Units(3).elevation, c.stored) << c.text.toStdString();
        const QColor colour = w->Text2->palette().color(QPalette::Text);
        EXPECT_EQ(colour == QColor(Qt::red), c.red) << c.text.toStdString();
    }
    // The comma is read also under a Ukrainian locale.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
    // The box still holds "250" from the last case, so this text is a change and is read anew.
    w->Text2->setText(QStringLiteral("12,5"));
    QLocale::setDefault(before);
    EXPECT_FLOAT_EQ(Units(3).elevation, 12.5f);
}

TEST_F(UnitWindow, StyleEdits)
{
    // The alignment is stored as twice the option's index: Option1[1] gives 2, and Option1[2]
    // gives 4 further down.
    Units(4).style = 2 * 1;   // right of the unit
    frmUnit* w = Open(4);
    EXPECT_TRUE(w->Option1[1]->isChecked());
    w->Check5->setChecked(true);
    // Check5 adds 0x80 to the alignment already there: 0x80 + 2 = 0x82.
    EXPECT_EQ(Units(4).style, 0x82);
    EXPECT_TRUE(w->Label4->isHidden());
    EXPECT_TRUE(w->Option1[1]->isChecked()) << "the own alignment option stays";
    EXPECT_EQ(draws.last(), "4,1");

    w->Check5->setChecked(false);
    // Set behind the window's back, so the next click shows that the handler starts from the
    // stored style and not from the state of its boxes.
    Units(4).style = 0x81 | 0x70;
    w->Option1[2]->setChecked(true);
    // From 0xF1 the edit keeps 0x80 and bit 0, drops the 0x70 bits and puts in 4 for Option1[2],
    // which gives 0x85.
    EXPECT_EQ(Units(4).style, 0x81 + 4);

    // Inactive: sample hidden, flags keep bits 1 to 11, the unit is hidden on the pictures.
    Units(4).flags = int16_t(0x1003 | 4);
    // Emptied so that the whole list of redraws can be compared below.
    draws.clear();
    w->Check1->setChecked(false);
    // 0x1003 | 4 is 0x1007, with bits 0, 1, 2 and 12 set. Bit 0 is cleared, bit 12 falls outside
    // the kept range, and bits 1 and 2 remain as 6.
    EXPECT_EQ(Units(4).flags, int16_t(0x0006));
    EXPECT_TRUE(w->Label4->isHidden());
    EXPECT_TRUE(w->Image1->isHidden());
    EXPECT_EQ(draws, QStringList{"4,1"});
    EXPECT_TRUE(w->Modified());
}

TEST_F(UnitWindow, SampleAndIconText)
{
    frmUnit* w = Open(2);
    // The sample text is placed around the middle of Check6: centred on it, starting at it or
    // ending at it, depending on the alignment option.
    const int reference = w->Check6->x() + w->Check6->width() / 2;
    w->HScroll1->setValue(0);
    EXPECT_EQ(GetUnitIcon(2), 0);
    EXPECT_EQ(w->Label6->text(), QStringLiteral("Немає значка"));
    // Without an icon the text sits two box heights below the top of Check6. If that top is 100
    // and the height 20, the text is at 140; with icon 1 the picture is at 124 and the text at
    // 156.
    EXPECT_EQ(w->Label4->y(), w->Check6->y() + 2 * w->Check6->height());
    // An odd width has its centre between two pixels, so one pixel of difference is allowed.
    EXPECT_NEAR(w->Label4->x() + w->Label4->width() / 2.0, reference, 1.0) << "centred";

    w->HScroll1->setValue(1);
    EXPECT_EQ(w->Label6->text(), QStringLiteral("Значок 32x32 пікселів"));
    EXPECT_EQ(w->Image1->y(), int(w->Check6->y() + 1.2 * w->Check6->height()));
    // The text follows directly under the 32 pixels of the picture.
    EXPECT_EQ(w->Label4->y(), w->Image1->y() + 32);
    w->HScroll1->setValue(2);
    EXPECT_EQ(w->Label6->text(), QStringLiteral("Значок 16x16 пікселів"));

    w->Option1[1]->setChecked(true);
    // Option 1 puts the left edge of the text on the reference, and option 2 below puts the right
    // edge there.
    EXPECT_EQ(w->Label4->x(), reference);
    w->Option1[2]->setChecked(true);
    EXPECT_EQ(w->Label4->x() + w->Label4->width(), reference);

    // The small font box changes the option at once.
    w->Check6->setChecked(false);
    // The box works the other way round from the setting: unticked is 1, ticked is 0.
    EXPECT_EQ(UnitFontSize, 1);
    w->Check6->setChecked(true);
    EXPECT_EQ(UnitFontSize, 0);
}

TEST_F(UnitWindow, SelectionPanelsAndSearch)
{
    // The names are chosen for the search: "Cabin" and "ABBA" both contain "ab" once case is
    // ignored, and the third tests Cyrillic letters.
    Units(2).name = FixedText(QStringLiteral("Cabin"), 20);
    Units(5).name = FixedText(QStringLiteral("ABBA"), 20);
    Units(7).name = FixedText(QStringLiteral("Сокіл"), 20);
    frmUnit* w = Open(5);
    // Frame1 belongs to a single selected unit and Frame5 to the search and to several units; the
    // two swap places throughout this test.
    EXPECT_FALSE(w->Frame1->isHidden());
    EXPECT_TRUE(w->Frame5->isHidden());
    EXPECT_EQ(w->Frame2->title(), QStringLiteral("Стиль - ABBA"));

    // These are units 5 and 7. The title stays with unit 5, the last one that was selected alone.
    Select({4, 6});
    EXPECT_TRUE(w->Frame1->isHidden());
    EXPECT_TRUE(w->Frame3->isHidden());
    EXPECT_TRUE(w->Frame4->isHidden());
    EXPECT_FALSE(w->Frame5->isHidden());
    EXPECT_TRUE(w->Command12->isEnabled());
    EXPECT_EQ(w->Frame2->title(), QStringLiteral("Стиль - ABBA")) << "the unit selected last alone";

    // Turns rows into unit numbers by adding 1, so the lists below can be read against the names
    // set above.
    auto selected = [w] {
        QList<int> rows;
        for (int i = 0; i < w->List1->count(); ++i)
            if (w->List1->item(i)->isSelected())
                rows << i + 1;
        return rows;
    };
    w->Text3->setText(QStringLiteral("ab"));
    w->Command1->click();
    // The text may stand anywhere in the name: second letter in "Cabin", first in "ABBA".
    EXPECT_EQ(selected(), (QList<int>{2, 5}));
    w->Text3->setText(QString());
    w->Command1->click();
    // An empty search text matches each of the ten units.
    EXPECT_EQ(selected().size(), 10);
    w->Text3->setText(QStringLiteral("СОК"));
    w->Command1->click();
    // Case is ignored for Cyrillic too, so capitals find "Сокіл".
    EXPECT_EQ(selected(), (QList<int>{7}));

    // Back to one unit, then F3 and Ctrl+F show the search panel.
    w->List1->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    EXPECT_FALSE(w->Frame1->isHidden());
    // The key goes to the list here and Ctrl+F goes to the name box below, so the shortcuts do not
    // depend on one control having the focus.
    QTest::keyClick(w->List1, Qt::Key_F3);
    EXPECT_FALSE(w->Frame5->isHidden());
    EXPECT_TRUE(w->Frame1->isHidden());
    w->List1->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
    // Choosing a single unit puts the search panel away again.
    EXPECT_TRUE(w->Frame5->isHidden());
    QTest::keyClick(w->Text1, Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(w->Frame5->isHidden());
}

// Asks about two selected units and answers first No, then Yes. The second part checks which
// fields are blanked and which net values stay.
TEST_F(UnitWindow, ClearAsksAndBlanks)
{
    frmUnit* w = Open(3);
    Select({2, 3});
    QueuePromptButton(MsgAnswer::No);
    w->Command12->click();
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].style, 36);
    // Rows 2 and 3 are units 3 and 4; each name is trimmed and followed by a tab.
    EXPECT_EQ(AskedPrompts()[0].text, QStringLiteral("Очистити\r\nUnit3\tUnit4\t"));
    EXPECT_EQ(Units(3).name.trimmed(), "Unit3");

    // Unit 4 gets a style, lock and colours unlike the blank values, so the clearing has something
    // to undo.
    Units(4).style = 0x83;
    Units(4).locked = 255;
    Units(4).forecolor = 0x112233;
    Units(4).backcolor = 0x445566;
    QueuePromptButton(MsgAnswer::Yes);
    draws.clear();
    w->Command12->click();
    for (int u : {3, 4}) {
        const UnitRecord& r = Units(u);
        EXPECT_EQ(r.name, QString(20, QLatin1Char(' ')));
        EXPECT_EQ(r.forecolor, 0xFFFFFF);
        EXPECT_EQ(r.backcolor, 0);
        EXPECT_EQ(r.flags, 1);
        EXPECT_EQ(r.lon, 0.0f);
        EXPECT_EQ(r.lat, 0.0f);
        EXPECT_EQ(r.elevation, 0.0f);
        EXPECT_EQ(r.style, 0);
        EXPECT_EQ(r.locked, 0);
        EXPECT_EQ(UnitNote(u), QString());
        EXPECT_EQ(UnitIcon(u), 0);
        // UnitIcon is the raw table value and GetUnitIcon the icon number: for a cleared unit raw
        // 0 reads as icon 1, not as no icon.
        EXPECT_EQ(GetUnitIcon(u), 1);
        for (int n = 1; n <= 2; ++n) {
            // Membership becomes 0, but system, height, azimuth and tilt keep the fixture's
            // numbers, for example system 203 for net 2, unit 3.
            EXPECT_EQ(NetMember(n, u), 0);
            EXPECT_EQ(NetMemberSystem(n, u), 100 * n + u);
            EXPECT_EQ(NetMemberHeight(n, u), float(10 * n + u));
            EXPECT_EQ(NetMemberAzimuth(n, u), n * 1000 + u);
            EXPECT_EQ(NetMemberTilt(n, u), n * 10 + u);
        }
    }
    // The unit after the cleared ones must be untouched.
    EXPECT_EQ(Units(5).name.trimmed(), "Unit5");
    // The unit holds 20 blanks while the list shows an empty text.
    EXPECT_EQ(w->List1->item(2)->text(), QString());
}

// Follows the window's single restore point. Selecting a unit sets it to the unit's state at that
// moment, and edits made before leaving a unit can no longer be taken back.
TEST_F(UnitWindow, RestorePoint)
{
    frmUnit* w = Open(3);   // A = 3
    EXPECT_FALSE(w->Command7->isEnabled());
    w->Text1->setText(QStringLiteral("first"));
    w->List1->setCurrentRow(5, QItemSelectionModel::ClearAndSelect);   // B
    EXPECT_EQ(CurrentUnit, 6);
    // Unit 6 has just been loaded and has no edits, although unit 3 was changed before.
    EXPECT_FALSE(w->Command7->isEnabled());
    // Coming back makes "first" the new restore point, so the restore below returns to "first" and
    // not to "Unit3".
    w->List1->setCurrentRow(2, QItemSelectionModel::ClearAndSelect);   // back to A
    EXPECT_EQ(w->Text1->text(), "first");
    w->Text1->setText(QStringLiteral("second"));
    w->Check2->setChecked(true);
    EXPECT_TRUE(w->Command7->isEnabled());
    draws.clear();
    w->Command7->click();
    EXPECT_EQ(Units(3).name.trimmed(), "first");
    // The restore covers the whole unit, including the style bit that Check2 set.
    EXPECT_EQ(Units(3).style & 1, 0);
    EXPECT_EQ(w->List1->item(2)->text().trimmed(), "first");
    EXPECT_FALSE(w->Command7->isEnabled());
    EXPECT_TRUE(draws.contains("3,1"));

    // Restore on a unit that is not the restore point's does nothing.
    const UnitRecord r6 = Units(6);
    // CurrentUnit is changed without the list, so the window's restore point still belongs to unit
    // 3.
    CurrentUnit = 6;
    w->RestoreUnit();
    EXPECT_EQ(Units(6).name, r6.name);
    EXPECT_EQ(Units(3).name.trimmed(), "first");

    // A cancelled colour dialog still counts as an edit.
    CurrentUnit = 3;
    w->List1->setCurrentRow(2, QItemSelectionModel::ClearAndSelect);
    ClearPrompts();
    // An answer built with no values stands for a cancelled dialog.
    QueuePromptAnswer(PromptAnswer{});   // cancelled
    w->Command8->click();
    EXPECT_TRUE(w->Command7->isEnabled());
}

TEST_F(UnitWindow, LockAndPosition)
{
    frmUnit* w = Open(2);
    w->Check4->setChecked(true);
    EXPECT_EQ(Units(2).locked, 255);
    // The casts give the braced list one element type. These are the controls that would change
    // the unit's position or elevation.
    for (QWidget* c : {static_cast<QWidget*>(w->Command4), static_cast<QWidget*>(w->Command5),
                       static_cast<QWidget*>(w->Command11), static_cast<QWidget*>(w->Text2)})
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    w->Check4->setChecked(false);
    EXPECT_EQ(Units(2).locked, 0);
    EXPECT_TRUE(w->Text2->isEnabled());

    // A locked unit opens with its controls disabled too.
    Units(5).locked = 255;
    w->List1->setCurrentRow(4, QItemSelectionModel::ClearAndSelect);
    EXPECT_FALSE(w->Command4->isEnabled());
    // Back to unit 2, which is unlocked, because the position buttons below must work.
    w->List1->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);

    std::vector<std::pair<float, float>> moves;
    // Records each move and also applies it, since later steps read the unit's new position.
    UnitEditorHooks.SetUnitPosition = [&](float lon, float lat) {
        moves.push_back({lon, lat});
        Units(CurrentUnit).lon = lon;
        Units(CurrentUnit).lat = lat;
    };
    // Gets the unit's position (longitude 30 + 2 = 32) and changes it in place. Setting RunLevel
    // to 1 is how the dialog reports OK, and the window must set it back to 0.
    CoordinateDialogHook = [](QWidget*, float& lon, float& lat) {
        EXPECT_FLOAT_EQ(lon, 32.0f);
        lon = 24.5f;
        lat = 48.25f;
        RunLevel = 1;
    };
    w->Command4->click();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_FLOAT_EQ(moves[0].first, 24.5f);
    EXPECT_FLOAT_EQ(moves[0].second, 48.25f);
    EXPECT_EQ(RunLevel, 0);
    // The longitude is changed but RunLevel stays 0, so the new value must be ignored and no
    // second move recorded.
    CoordinateDialogHook = [](QWidget*, float& lon, float&) { lon = 1; };   // cancelled
    w->Command4->click();
    EXPECT_EQ(moves.size(), 1u);
    EXPECT_EQ(RunLevel, 0);

    UnitEditorHooks.CursorPosition = [](float& lon, float& lat) {
        lon = 35.5f;
        lat = 49.5f;
    };
    // Moves the unit to the cursor position that the hook above supplies.
    w->Command5->click();
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_FLOAT_EQ(moves[1].first, 35.5f);

    std::vector<QString> calls;
    UnitEditorHooks.ShowCursorInfo = [&](float lon, float lat, int flag) {
        calls.push_back(QStringLiteral("info %1 %2 %3").arg(lon).arg(lat).arg(flag));
    };
    UnitEditorHooks.FindPicture = [&](const QString& t) { calls.push_back("find " + t); };
    w->Command6->click();
    // The position is the one from the cursor move, and the order counts: cursor information
    // first, then the picture search.
    EXPECT_EQ(calls, (std::vector<QString>{"info 35.5 49.5 0", "find "}));
}

TEST_F(UnitWindow, OpeningErasesPicturesAndClosingRedrawsUnits)
{
    // A picture window that did not open is a failure, whereas one without an image is skipped
    // below.
    ASSERT_NE(picture, nullptr);
    if (!picture->dib)
        GTEST_SKIP() << "no image library";
    picture->Picture1->PSet(5, 5, 0x0000FF);
    // Reading the dot back first makes sure that white after opening means erased and not that
    // nothing was drawn.
    ASSERT_EQ(picture->Picture1->Point(5, 5), 0x0000FF);
    UnitShowIfMember = 0;
    frmUnit* w = Open(1);
    EXPECT_EQ(picture->Picture1->Point(5, 5), 0xFFFFFF) << "the drawing is erased at opening";

    // Show-if-member changes only with OK.
    w->Check3->setChecked(true);
    // Closing does not destroy the window, because the fixture owns it; that is why Restore() can
    // still be asked afterwards.
    QTest::keyClick(w->List1, Qt::Key_Escape);
    EXPECT_EQ(UnitShowIfMember, 0);
    EXPECT_EQ(draws, QStringList{"0,1"});
    EXPECT_EQ(w->Restore().unit, 0) << "the restore point goes with the window";

    // A tick not yet stored survives the reloads of a move down and up: "Гаразд"
    // then stores it.
    w = Open(1);
    w->Check3->setChecked(true);
    // Moves unit 1 down, so CurrentUnit follows it to 2 and the window loads again.
    // UnitShowIfMember is still 0 at this point, so a box refilled from the setting would lose its
    // tick.
    w->Command17->click();
    ASSERT_EQ(CurrentUnit, 2);
    EXPECT_TRUE(w->Check3->isChecked());
    w->Command18->click();
    EXPECT_TRUE(w->Check3->isChecked());
    w->Command2->click();
    EXPECT_EQ(UnitShowIfMember, 1);
    // The list was last emptied by Open, so the two moves added no redraw and the single entry
    // comes from closing.
    EXPECT_EQ(draws, QStringList{"0,1"});

    w = Open(1);
    w->show();
    w->close();   // the close box
    EXPECT_EQ(draws, QStringList{"0,1"});

    w = Open(1);
    w->CloseWithProgram();
    // Closing along with the program asks for no redraw, unlike the other three ways out.
    EXPECT_TRUE(draws.isEmpty());
}

// Sorts, moves and restyles units, each time checking that CurrentUnit and PlotUnits.unitA go
// along with the unit they meant.
TEST_F(UnitWindow, ArrangementButtons)
{
    Units(1).name = FixedText("b", 20);
    Units(2).name = FixedText("a", 20);
    frmUnit* w = Open(5);
    // Points at the unit that is about to move, to show that this reference is renumbered too.
    PlotUnits.unitA = 5;
    QueuePromptButton(MsgAnswer::No);
    w->Command15->click();
    EXPECT_EQ(AskedPrompts()[0].text, QStringLiteral("Сортувати станції за абеткою?"));
    EXPECT_EQ(AskedPrompts()[0].style, 36);
    EXPECT_EQ(Units(1).name.trimmed(), "b");

    w->Command17->click();
    EXPECT_EQ(CurrentUnit, 6);
    EXPECT_EQ(PlotUnits.unitA, 6);
    EXPECT_EQ(w->List1->currentRow(), 5);
    // Units 5 and 6 have changed places: the list has "Unit5" at row 5, which is unit 6.
    EXPECT_EQ(w->List1->item(5)->text(), "Unit5");
    w->Command18->click();
    EXPECT_EQ(CurrentUnit, 5);

    QueuePromptButton(MsgAnswer::Yes);
    w->Command15->click();
    EXPECT_EQ(w->List1->item(0)->text(), "a");
    EXPECT_EQ(w->List1->item(1)->text(), "b");
    // The window still shows the same unit after the sort.
    EXPECT_EQ(w->Text1->text(), "Unit5");

    // The first unit up: nothing moves, the window still reloads.
    w->List1->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    w->Command18->click();
    EXPECT_EQ(CurrentUnit, 1);
    EXPECT_EQ(Units(1).name.trimmed(), "a");

    // Apply style.
    ClearPrompts();
    Units(1).style = 0x85;
    QueuePromptButton(MsgAnswer::Yes);
    w->Command16->click();
    EXPECT_EQ(AskedPrompts()[0].text, QStringLiteral("Застосувати a стиль для всіх станцій?"));
    EXPECT_EQ(AskedPrompts()[0].style, 4);
    // Unit 9 stands for the others; it now has the style of unit 1.
    EXPECT_EQ(Units(9).style, 0x85);
    // Applying the style does not count as an edit of the current unit, so there is nothing to
    // restore.
    EXPECT_FALSE(w->Modified());
}

// Each block builds its own editor for CurrentUnit and leaves it in another way. OK stores the
// text, while Command2 and the close box drop it.
TEST_F(UnitWindow, NoteEditor)
{
    Units(4).name = FixedText(QStringLiteral("Пункт"), 20);
    UnitNote(4) = QStringLiteral("перший\r\nдругий\r\n\r\nтретій");
    CurrentUnit = 4;
    {
        frmUnitTag t;
        EXPECT_EQ(t.windowTitle(), QStringLiteral("Детальний опис Пункт"));
        // The cursor starts at the end, so typing adds to the note.
        EXPECT_EQ(t.Text1->textCursor().position(), t.Text1->toPlainText().size());
        t.Command1->click();
        // OK without an edit must keep the CR LF breaks, although the box uses its own form for
        // them.
        EXPECT_EQ(UnitNote(4), QStringLiteral("перший\r\nдругий\r\n\r\nтретій"));
    }
    {
        frmUnitTag t;
        t.Text1->setPlainText(QStringLiteral("змінено"));
        t.Command2->click();
        EXPECT_EQ(UnitNote(4), QStringLiteral("перший\r\nдругий\r\n\r\nтретій"));
    }
    {
        frmUnitTag t;
        t.show();
        t.Text1->setPlainText(QStringLiteral("змінено"));
        t.close();
        EXPECT_EQ(UnitNote(4), QStringLiteral("перший\r\nдругий\r\n\r\nтретій"));
    }
    {
        frmUnitTag t;
        t.Text1->clear();
        t.Command1->click();
        EXPECT_EQ(UnitNote(4), QString());
    }
    // The project has ten units, so 40 names none. The editor must open without a name or text,
    // and OK must still end normally.
    CurrentUnit = 40;
    {
        frmUnitTag t;
        EXPECT_EQ(t.windowTitle(), QStringLiteral("Детальний опис "));
        EXPECT_TRUE(t.Text1->toPlainText().isEmpty());
        t.Text1->setPlainText("x");
        t.Command1->click();
        EXPECT_EQ(t.result(), QDialog::Accepted);
    }
    // Reached from the "+" beside the name.
    CurrentUnit = 4;
    frmUnit* w = Open(4);
    bool opened = false;
    UnitTagOpenedHook = [&](frmUnitTag* t) {
        opened = true;
        t->Text1->setPlainText(QStringLiteral("a\nb"));
        t->Command1->click();
    };
    w->Command19->click();
    EXPECT_TRUE(opened);
    // A line break entered in the box is stored as CR LF.
    EXPECT_EQ(UnitNote(4), QStringLiteral("a\r\nb"));
}

// The note editor opened from "+" as the program opens it (modal): OK gives the note
// back exactly as stored, whatever its line breaks and no-break spaces, and an edit
// changes only what was typed.
TEST_F(UnitWindow, NoteKeepsItsCharactersThroughTheEditor)
{
    const QChar nbsp(0x00A0);
    struct Case { const char* what; QString note; };
    // The last entry mixes the kinds of break, puts breaks at both ends and has breaks side by
    // side; it is used again after the loops.
    const Case cases[] = {
        {"LF", QStringLiteral("один\nдва")},
        {"CR", QStringLiteral("один\rдва")},
        {"CR LF", QStringLiteral("один\r\nдва")},
        {"no-break space", QStringLiteral("10") + nbsp + QStringLiteral("км")},
        {"all of them", QStringLiteral("\na\r\n\r\nb\rc") + nbsp + QStringLiteral("d\n\r\r\n")},
    };
    // What the user does in the box before OK, and what that adds to the note.
    struct Edit {
        const char* what;
        std::function<void(QPlainTextEdit*)> act;
        std::function<QString(const QString&)> expected;
    };
    // The first and third edits rely on no cursor movement: the editor opens with the cursor at
    // the end. Typing a letter and removing it must also give the stored note back, so it is the
    // resulting text that counts and not whether keys were pressed.
    const Edit edits[] = {
        {"no edit", [](QPlainTextEdit*) {}, [](const QString& n) { return n; }},
        {"typed at the end",
         [nbsp](QPlainTextEdit* t) {
             QTest::keyClick(t, Qt::Key_Return);
             QTest::keyClicks(t, QStringLiteral("x") + nbsp + QStringLiteral("y"));
         },
         [nbsp](const QString& n) { return n + QStringLiteral("\r\nx") + nbsp + QStringLiteral("y"); }},
        {"typed at the start",
         [](QPlainTextEdit* t) {
             QTest::keyClick(t, Qt::Key_Home, Qt::ControlModifier);
             QTest::keyClicks(t, QStringLiteral("Z"));
         },
         [](const QString& n) { return QStringLiteral("Z") + n; }},
        {"typed and taken back",
         [](QPlainTextEdit* t) {
             QTest::keyClicks(t, QStringLiteral("q"));
             QTest::keyClick(t, Qt::Key_Backspace);
         },
         [](const QString& n) { return n; }},
    };
    frmUnit* w = Open(4);
    for (const Case& c : cases) {
        // Five notes times four edits give 20 runs in the same window.
        for (const Edit& e : edits) {
            SCOPED_TRACE(std::string(c.what) + ", " + e.what);
            // Set before the click, because the editor reads the note when it opens.
            UnitNote(4) = c.note;
            bool shown = false;
            // The lambda runs inside the click below, so capturing the loop variables by reference
            // is sound.
            WhenModal([&](QWidget* modal) {
                auto* t = qobject_cast<frmUnitTag*>(modal);
                ASSERT_NE(t, nullptr);
                shown = true;
                e.act(t->Text1);
                t->Command1->click();
            });
            w->Command19->click();
            // Without this check an editor that did not open would pass the "no edit" runs
            // unnoticed.
            EXPECT_TRUE(shown);
            EXPECT_EQ(UnitNote(4), e.expected(c.note));
        }
    }
    // Whatever replaces the whole text is the note as typed, breaks as CR LF.
    UnitNote(4) = cases[4].note;
    WhenModal([&](QWidget* modal) {
        auto* t = qobject_cast<frmUnitTag*>(modal);
        ASSERT_NE(t, nullptr);
        // Selecting the whole text first means the typed letters replace it, so none of the old
        // note's breaks are left to keep.
        t->Text1->selectAll();
        QTest::keyClicks(t->Text1, QStringLiteral("a") + nbsp);
        QTest::keyClick(t->Text1, Qt::Key_Return);
        QTest::keyClicks(t->Text1, QStringLiteral("b"));
        t->Command1->click();
    });
    w->Command19->click();
    EXPECT_EQ(UnitNote(4), QStringLiteral("a") + nbsp + QStringLiteral("\r\nb"));
}

// Calls the conversion behind the editor directly with three texts: the stored note, what the box
// showed for it, and what the box holds after the edit. Breaks outside the edited part keep their
// stored form, and new ones become CR LF.
TEST(NoteFromEditor, EditsInsideKeepTheBreaksAroundThem)
{
    // The form in which a text document holds a line break.
    const QString p(QChar::ParagraphSeparator);
    struct Case { const char* what; QString note, edited, expected; };
    // In "a break removed", the CR LF after "a" stays while the LF between "b" and "c" goes. In
    // the case after it, the stored LF stays and the typed break is added as CR LF.
    const Case cases[] = {
        {"unchanged", "a\nb\rc", "a" + p + "b" + p + "c", "a\nb\rc"},
        {"a letter changed between breaks", "a\nb\rc", "a" + p + "X" + p + "c", "a\nX\rc"},
        {"a break removed", "a\r\nb\nc", "a" + p + "bc", "a\r\nbc"},
        {"a break typed beside a lone LF", "a\nb", "a" + p + p + "b", "a\n\r\nb"},
        {"a line separator typed", "ab", "a" + QString(QChar::LineSeparator) + "b", "a\r\nb"},
        {"everything removed", "a\rb", "", ""},
    };
    for (const Case& c : cases) {
        // How a text box shows the note: each break one paragraph separator.
        QString shown = c.note;
        // CR LF must be replaced first; taken singly, its two characters would give two separators
        // for one break.
        shown.replace("\r\n", p).replace('\r', p).replace('\n', p);
        EXPECT_EQ(unitedit::NoteFromEditor(c.note, shown, c.edited), c.expected) << c.what;
    }
    // A box that showed something else: the whole text as typed.
    EXPECT_EQ(unitedit::NoteFromEditor("a\nb", "?", "a" + p + "b"), "a\r\nb");
}

// Shift + mouse release on the elevation box opens the converter on heights, also
// right after a distance box had it on distances.
TEST_F(UnitWindow, ShiftReleaseOnTheElevationConvertsHeights)
{
    ShowUnitConverterHook = [](QLineEdit* box) { ShowConverterOnBox(box); };   // as the program binds it
    // Owns the distance box, which is destroyed with it at the end of the test.
    QWidget other;
    auto* distance = new QLineEdit(&other);
    distance->setText(QStringLiteral("10"));
    // Binds the box as kind 0, distances. The elevation box must switch the shared ConversionKind
    // to 1 by itself.
    BindUnitConverter(distance, 0);
    QStringList frames;
    WhenModal([&](QWidget* modal) {
        auto* c = qobject_cast<frmConversion*>(modal);
        ASSERT_NE(c, nullptr);
        frames << c->Frame1->title();
        // Closes the converter; the mouse click below does not return before that.
        c->Command5->click();
    });
    // The timer is already waiting when the click opens the converter.
    QTest::mouseClick(distance, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(ConversionKind, 0);

    frmUnit* w = Open(4);
    // 30.48 m is exactly 100 feet; localNumber writes it with the locale's decimal sign.
    w->Text2->setText(testsupport::localNumber(QStringLiteral("30.48")));
    QString feet;
    WhenModal([&](QWidget* modal) {
        auto* c = qobject_cast<frmConversion*>(modal);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->parentWidget(), w);
        frames << c->Frame1->title();
        feet = c->Text1->text();
        // 1000 feet are 304.8 m, the value expected in the elevation box after the converter has
        // handed its result back.
        c->Text1->setText(QStringLiteral("1000"));
        c->Command1->click();
        c->Command4->click();
    });
    QTest::mouseClick(w->Text2, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(frames, QStringList({QStringLiteral("Відстань"), QStringLiteral("Висота над рівнем моря")}));
    EXPECT_EQ(ConversionKind, 1);
    EXPECT_NEAR(QLocale().toDouble(feet), 100, 1e-9);
    EXPECT_NEAR(QLocale().toDouble(w->Text2->text()), 304.8, 1e-9);
    // TearDown does not reset this hook or the conversion kind, so the test does it here.
    ShowUnitConverterHook = nullptr;
    ConversionKind = 0;
}

TEST_F(UnitWindow, IconChooser)
{
    // Ten icons; the screen gives 5 columns.
    gIcons.clear();
    // The vector counts from 0 and icon numbers from 1, so icon 1 is the single 16-pixel one.
    for (int i = 0; i < 10; ++i)
        gIcons.push_back(IcoFixture(i == 0 ? 16 : 32, i % 2 ? QStringLiteral("green") : QStringLiteral("red")));
    IconScreenSizeHook = [] { return QSize(1280, 1024); };
    CurrentUnit = 3;
    // The unit's icon is set before the chooser is built, since it opens with that icon selected.
    SetUnitIcon(3, 4);
    frmIcon f;
    EXPECT_EQ(f.grid.cols, 5);
    EXPECT_FALSE(f.VScroll1->isVisibleTo(&f));
    EXPECT_EQ(f.selected, 4);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Значок ") + Units(3).name);
    // Cells are 33 pixels apart, 32 for the icon and 1 for the gap. With five columns, cells 0 to
    // 4 fill the first row and 5 to 9 the second, so cell 10 starts the third at 1 + 2 * 33.
    EXPECT_EQ(f.grid.Y[10], 1 + 66);
    EXPECT_EQ(f.grid.X[10], 1);

    // The painted grid: the 16-pixel icon 1 sits at +8, +8 in cell 1.
    const QImage img = f.Picture1->grab().toImage();
    // (32 - 16) / 2 = 8 centres the small icon, which then covers offsets 8 to 23; offset 4 is
    // still background.
    const QColor blue16 = img.pixelColor(f.grid.X[1] + 8, f.grid.Y[1] + 8);
    EXPECT_EQ(blue16, img.pixelColor(f.grid.X[1] + 23, f.grid.Y[1] + 23));
    EXPECT_NE(blue16, img.pixelColor(f.grid.X[1] + 4, f.grid.Y[1] + 4));

    QTest::keyClick(&f, Qt::Key_Up);
    // Up from 4 would be cell -1, so the selection stays.
    EXPECT_EQ(f.selected, 4);
    QTest::keyClick(&f, Qt::Key_Down);
    EXPECT_EQ(f.selected, 9);
    QTest::keyClick(&f, Qt::Key_Down);
    // Down moves by a row of five. From 4 it reaches 9, but 9 + 5 = 14 lies beyond the last icon,
    // 10.
    EXPECT_EQ(f.selected, 9);
    f.mIcon(0);
    // Selecting writes the icon to the unit at once, without waiting for OK.
    EXPECT_EQ(GetUnitIcon(3), 0);
    QTest::keyClick(&f, Qt::Key_Left);
    EXPECT_EQ(f.selected, 0);
    f.mIcon(10);
    QTest::keyClick(&f, Qt::Key_Right);
    EXPECT_EQ(f.selected, 10);
    EXPECT_EQ(GetUnitIcon(3), 10);

    // x = 167 lies right of the last column and y = 40 is in the second row. The click counts for
    // the last column, 1 * 5 + 4 = 9.
    QTest::mouseClick(f.Picture1, Qt::LeftButton, {}, QPoint(5 * 33 + 2, 40));
    EXPECT_EQ(f.selected, 9);
    // Third row, second column would be cell 11, and the icons end at 10.
    QTest::mouseClick(f.Picture1, Qt::LeftButton, {}, QPoint(40, 70));
    EXPECT_EQ(f.selected, 9) << "an empty cell selects nothing";
    f.mIcon(11);
    EXPECT_EQ(f.selected, 9);

    // Narrower: fewer columns, the scroll bar, and the unit's icon again.
    f.show();
    // Leaves room for three columns and the scroll bar. Cells 0 to 10 then need four rows, 132
    // pixels, and the window is 70 high.
    f.resize(3 * 33 + f.VScroll1->sizeHint().width(), 70);
    // The new layout is worked out when the resize event is delivered.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.grid.cols, 3);
    EXPECT_TRUE(f.VScroll1->isVisibleTo(&f));
    EXPECT_EQ(f.selected, 9);
    f.VScroll1->setValue(1);
    // One scroll step is one row of 33 pixels.
    EXPECT_EQ(f.Picture1->y(), -33);

    // No column count fits: maximised.
    IconScreenSizeHook = [] { return QSize(150, 1000); };
    // A second chooser is built because the screen size is asked for during construction.
    frmIcon g;
    EXPECT_TRUE(g.openMaximised);
}

// With OVX_UNIT_SHOTS set to a folder, the unit window and the icon grid are saved
// there as pictures to look at.
TEST_F(UnitWindow, Pictures)
{
    // Without the variable the test is skipped, so normal runs write no pictures.
    const QString dir = qEnvironmentVariable("OVX_UNIT_SHOTS");
    if (dir.isEmpty())
        GTEST_SKIP() << "OVX_UNIT_SHOTS not set";
    Units(2).style = 0x02;
    Units(2).forecolor = 0x00FFFF;
    Units(2).backcolor = 0x800000;
    SetUnitIcon(2, 1);
    frmUnit* w = Open(2);
    w->show();
    // Lets the window lay itself out and paint before it is grabbed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->grab().save(dir + QStringLiteral("/unit.png")));
    gIcons.clear();
    for (int i = 0; i < 30; ++i)
        gIcons.push_back(IcoFixture(i % 3 ? 32 : 16, i % 2 ? QStringLiteral("green") : QStringLiteral("red")));
    IconScreenSizeHook = [] { return QSize(1280, 1024); };
    frmIcon f;
    f.show();
    f.mIcon(7);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.grab().save(dir + QStringLiteral("/icons.png")));
}

TEST_F(UnitWindow, MenuCommandOpensTheWindow)
{
    RegisterUnitEditorCommands();
    CurrentUnit = 7;
    frmUnit* seen = nullptr;
    // Set before the command runs, because the hook is what closes the window: its click on
    // Command2 ends the modal loop.
    UnitWindowOpenedHook = [&](frmUnit* w) {
        seen = w;
        EXPECT_EQ(w->Text1->text(), "Unit7");
        w->Command2->click();
    };
    EXPECT_TRUE(RunMainCommand(QStringLiteral("mnuFileUnit_Click")));
    // The pointer is only compared with null, as the window may be gone once the command has
    // returned.
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(CurrentUnit, 7);
    // Opening ticks the small-font box, which redraws the unit; closing redraws all.
    EXPECT_EQ(draws, (QStringList{"7,1", "0,1"}));
    // The toolbar entry names the same command as the menu.
    EXPECT_EQ(ToolbarCommandOf(5).handler, QStringLiteral("mnuFileUnit_Click"));

    // The icon chooser from the "+" beside the icon bar.
    frmUnit* w = Open(7);
    // Picks icon 2 and accepts at once, so the click on Command20 returns.
    IconWindowOpenedHook = [](frmIcon* f) { f->mIcon(2); f->accept(); };
    w->Command20->click();
    EXPECT_EQ(GetUnitIcon(7), 2);
    // The icon bar must follow the choice made in the other window, and the icon text with it.
    EXPECT_EQ(w->HScroll1->value(), 2);
    EXPECT_EQ(w->Label6->text(), QStringLiteral("Значок 16x16 пікселів"));
}
