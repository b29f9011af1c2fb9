// The frame of the network properties window: opening, pages, buttons, closing.
#include "netfixture.h"

#include "editors/nets/ui/netwindows.h"
#include "network/netproject.h"
#include "runtime/commandindex.h"
#include "geo/unitconversion.h"
#include "picture/picdoc.h"
#include "runtime/settings.h"
#include "runtime/ui/helpers_widgets.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

// Drives the window through its own widgets and checks what it leaves in the project's shared
// records and settings. Opening loads the current net, clamping what is out of range, and edits of
// nets and members go into the records at once. The way of closing then decides their fate: OK and
// the close box keep them, while Cancel and Esc put the old values back. The line style and
// propagation mode are different, being written by OK alone. The page and unit last used live
// outside the window, so a later opening finds them again.
TEST_F(NetProject, OpeningShowsTheNetsAndMarksNothing)
{
    CurrentNet = 7;   // beyond the nets: clamped
    frmNet* w = Open();
    ASSERT_EQ(w->List1->count(), 3);
    EXPECT_EQ(w->List1->item(0)->text(), QStringLiteral("North net"));
    EXPECT_EQ(CurrentNet, 3);
    EXPECT_EQ(w->List1->currentRow(), 2);
    EXPECT_EQ(w->Text1->text(), QStringLiteral("Data net"));
    EXPECT_FALSE(NetModified);
    EXPECT_EQ(w->Combo5->itemText(0), QStringLiteral("Стаціонарний (°)"));
    // Entry 0 is the fixed direction, so entry u stands for unit u without an offset. The member
    // list has no such entry, and there unit u is row u - 1.
    EXPECT_EQ(w->Combo5->itemText(1), Units(1).name);
    ASSERT_EQ(w->List2->count(), 4);
    EXPECT_EQ(w->List2->item(2)->text(), Units(3).name + QStringLiteral(" (Вимкнено)"));
    EXPECT_EQ(w->List2->item(1)->text(), Units(2).name);
    EXPECT_TRUE(w->Label21->text().startsWith(QStringLiteral("Зауважте, що якщо топологія мережі має тип кластера")));
    EXPECT_TRUE(w->Label21->text().endsWith(QStringLiteral("як для зеленого, так і для червоного")));
    EXPECT_TRUE(w->Label30->text().endsWith(QStringLiteral(" (°)")));
    EXPECT_TRUE(w->Label34->text().endsWith(QStringLiteral(" (°)")));
    EXPECT_EQ(w->Label18->text(), QStringLiteral("Поріг чутливості приймача (мкВ)"));
    EXPECT_EQ(w->List5->count(), 2);
    EXPECT_EQ(w->Combo3->itemText(1), QStringLiteral("Base"));
    EXPECT_EQ(w->ActivePage(), 0);
    EXPECT_FALSE(w->Command6->isEnabled());
}

// The hooks run inside Open, so the checks within them see the half-loaded window: the page's
// frame already exists at "build", and the system list is still empty at "antennas".
TEST_F(NetProject, SystemsPageHooksRunInLoadOrder)
{
    QStringList calls;
    NetSystemsPage.BuildPage = [&](frmNet* w) {
        calls << "build";
        EXPECT_NE(w->tabframe[3], nullptr);
    };
    NetSystemsPage.FillAntennaList = [&](frmNet* w) {
        calls << "antennas";
        EXPECT_EQ(w->List5->count(), 0);   // before the systems are listed
    };
    NetSystemsPage.FillLibraryNumbers = [&](frmNet*) { calls << "numbers"; };
    NetSystemsPage.LoadLibraryFile = [&](frmNet*) { calls << "library"; };
    NetSystemsPage.RefreshSystemFields = [&](frmNet*) { calls << "refresh"; };
    Open();
    ASSERT_GE(calls.size(), 5);
    EXPECT_EQ(calls.first(), "build");
    EXPECT_EQ(calls[1], "antennas");
    // The refresh hook may run several times, so the last two calls are counted from the end and
    // the total is only given a lower bound.
    EXPECT_EQ(calls[calls.size() - 2], "numbers");
    EXPECT_EQ(calls.last(), "library");
    EXPECT_TRUE(calls.contains("refresh"));
}

TEST_F(NetProject, PagesShowTheirList)
{
    frmNet* w = Open();
    for (int page : {0, 1, 2, 3, 4}) {
        w->Command4[size_t(page)]->click();
        EXPECT_EQ(w->ActivePage(), page);
        int active = 0;
        // isHidden is tested instead of isVisible because the children of a window that is not on
        // screen are never visible, even when their page is the chosen one.
        for (int b = 0; b < 5; ++b)
            active += w->tabframe[size_t(b)]->isEnabled() && !w->tabframe[size_t(b)]->isHidden();
        EXPECT_EQ(active, 1);
        // Pages 0 to 2 go with the net list and page 3 with the system list; page 4 shows neither.
        EXPECT_EQ(w->NetListShown(), page <= 2) << page;
        EXPECT_EQ(w->SystemListShown(), page == 3) << page;
        EXPECT_EQ(NetWindowTab, page);
    }
}

namespace {

// An unreadable file gives an empty array, which the callers assert against, so two failed saves
// cannot pass as equal.
QByteArray Saved(const QString& path)
{
    SaveNetFile(path);
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// cmp exits with 0 only for identical files. A difference, a missing file or a cmp that cannot be
// started all give false.
bool SameFiles(const QString& a, const QString& b)
{
    return QProcess::execute(QStringLiteral("cmp"), {QStringLiteral("-s"), a, b}) == 0;
}

}  // namespace

// Comparing saved project files before and after covers every stored field at once, including
// those the test does not name. The edits are therefore spread over the net's parameters, its
// members, a pasted net, the extra loss and the systems.
TEST_F(NetProject, CancelRestoresNetsMembersAndSystems)
{
    QTemporaryDir dir;
    const QString before = dir.filePath(QStringLiteral("before.net"));
    const QString after = dir.filePath(QStringLiteral("after.net"));
    ASSERT_FALSE(Saved(before).isEmpty());
    // A copy of the array, so it keeps the old bytes whatever happens to NetLineStyle.
    const auto style = NetLineStyle;
    frmNet* w = Open();
    // Net 1: parameters, a member's height and direction; net 3: pasted over.
    w->Text2->setText(QStringLiteral("10"));
    w->Text1->setText(QStringLiteral("Renamed"));
    w->Command4[2]->click();
    w->List2->setCurrentRow(1);
    w->Text17->setText(QStringLiteral("44"));
    w->Text24->setText(QStringLiteral("200"));
    w->List2->item(3)->setCheckState(Qt::Checked);
    w->Command4[0]->click();
    w->Command5->click();
    w->List1->setCurrentRow(2);
    w->Command6->click();
    w->List1->setCurrentRow(1);
    w->Text20->setText(QStringLiteral("77"));
    // Systems, as the systems page would change them.
    RadioSystems(1).TxPower = 123;
    RadioSystems(2).name = FixedText(QStringLiteral("Changed"), kSystemNameLength);
    SystemCableLoss(2) = 9;
    SystemAntenna(2) = QStringLiteral("other.ant");
    w->Command4[1]->click();
    w->Check6->click();
    w->Command4[4]->click();
    w->Text18[2]->setText(QStringLiteral("20"));
    w->Command3->click();
    ASSERT_FALSE(Saved(after).isEmpty());
    EXPECT_TRUE(SameFiles(before, after));
    EXPECT_EQ(SystemAntenna(2), QStringLiteral("yagi.ant"));
    EXPECT_FLOAT_EQ(SystemCableLoss(2), 0.1f);
    EXPECT_TRUE(SetSlaveFlag);          // Check6 acts at once
    EXPECT_EQ(NetLineStyle, style);
    // Cancel does not take back the selection: row 1 was chosen last, so net 2 stays current.
    EXPECT_EQ(CurrentNet, 2);
}

// The window's edits are weighed when it closes: closed unchanged ("Гаразд",
// "Скасувати", Esc, the close box) it marks nothing; a net renamed marks the
// project when the rename is kept ("Гаразд", the close box) and nothing when
// "Скасувати" or Esc put it back. (A name the window shows trimmed, as the
// fixture's "  North net", is stored trimmed when shown: a change of its own.)
TEST_F(NetProject, ClosingMarksTheProjectOnlyWhenItChanged)
{
    // Without the leading blanks, showing the net stores the same name again, and the "unchanged"
    // rounds really are unchanged.
    Nets(1).name = FixedText(QStringLiteral("North net"), kNetNameLength);
    struct Way {
        const char* name;
        std::function<void(frmNet*)> close;
        bool keepsEdits;
    };
    const Way ways[] = {
        {"Гаразд", [](frmNet* w) { w->Command1->click(); }, true},
        {"Скасувати", [](frmNet* w) { w->Command3->click(); }, false},
        {"Esc", [](frmNet* w) { QTest::keyClick(w, Qt::Key_Escape); }, false},
        {"the close box", [](frmNet* w) { w->close(); }, true},
    };
    for (const Way& way : ways) {
        for (const bool rename : {false, true}) {
            SCOPED_TRACE(testing::Message() << way.name << (rename ? ", a net renamed" : ", unchanged"));
            // An earlier round may have left the mark set, and it must be clear before Open so
            // that the next check tells whether opening alone sets it.
            NetModified = false;
            frmNet* w = Open();
            EXPECT_FALSE(NetModified);
            // The new name is the name of the way of closing. It differs from round to round, so
            // each rename is a real change even after an earlier one was kept.
            if (rename)
                w->Text1->setText(QString::fromUtf8(way.name));
            way.close(w);
            EXPECT_EQ(NetModified, rename && way.keepsEdits);
            window.reset();
        }
    }
}

// The two kinds of edit part here: FreqMin went into the record when typed and stays 50, while the
// limit and Check5 were waiting for OK. Had Check5 been stored, the propagation mode would be 2
// instead of 0.
TEST_F(NetProject, CloseBoxKeepsEditsButNotTheStyle)
{
    const auto style = NetLineStyle;
    frmNet* w = Open();
    w->Text2->setText(QStringLiteral("50"));
    w->Command4[4]->click();
    w->Text18[2]->setText(QStringLiteral("20"));
    w->Check5->setChecked(false);
    w->close();
    EXPECT_FLOAT_EQ(Nets(1).FreqMin, 50);
    EXPECT_EQ(NetLineStyle, style);
    EXPECT_EQ(PropParams.PropagationMode, 0);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(NetProject, EscCancelsAndEnterIsOk)
{
    frmNet* w = Open();
    w->Text2->setText(QStringLiteral("50"));
    // The key goes to the text box and not to the window, so this also checks that a box being
    // edited lets Esc through; the same holds for Enter below.
    QTest::keyClick(w->Text2, Qt::Key_Escape);
    EXPECT_FLOAT_EQ(Nets(1).FreqMin, 144);
    EXPECT_EQ(w->result(), QDialog::Rejected);

    w = Open();
    w->Text2->setText(QStringLiteral("50"));
    w->Command4[4]->click();
    w->Text18[2]->setText(QStringLiteral("10"));
    QTest::keyClick(w->Text18[2], Qt::Key_Return);
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_FLOAT_EQ(Nets(1).FreqMin, 50);
    // The typed 10 is stored as 10 + 50 = 60 with bit 128, which shows that Enter ran the whole of
    // OK, style included.
    EXPECT_EQ(NetLineStyle[1], 60 | 128);
}

TEST_F(NetProject, SetMasterSettingAndRememberedPlaces)
{
    // Lower case on purpose: the setting is read whatever its case, and the window writes it back
    // as "True" or "False".
    SaveIniSetting(QStringLiteral("SetMaster"), QStringLiteral("true"));
    frmNet* w = Open();
    EXPECT_TRUE(w->Check2->isChecked());
    w->Check2->setChecked(false);
    w->Command4[2]->click();
    w->List2->setCurrentRow(3);
    w->Command1->click();
    EXPECT_EQ(GetIniSetting(QStringLiteral("SetMaster"), QString()), QStringLiteral("False"));
    // The remembered unit counts from 1 and the row from 0, so row 3 is kept as 4 and comes back
    // as row 3.
    EXPECT_EQ(NetWindowUnit, 4);
    EXPECT_EQ(NetWindowTab, 2);
    w = Open();
    EXPECT_EQ(w->ActivePage(), 2);
    EXPECT_EQ(w->List2->currentRow(), 3);
    EXPECT_FALSE(w->Check2->isChecked());
    w->Check2->setChecked(true);
    // The close box saves this setting too, although it drops the style.
    w->close();
    EXPECT_EQ(GetIniSetting(QStringLiteral("SetMaster"), QString()), QStringLiteral("True"));
    // A remembered row beyond the units leaves the list without a selection.
    NetWindowUnit = 9;
    w = Open();
    EXPECT_EQ(w->List2->currentRow(), -1);
}

TEST_F(NetProject, CopyPasteAndDefaults)
{
    frmNet* w = Open();
    // These values bypass the boxes, so the copy has to take them from the records and not from
    // what the window shows.
    NetExtraLoss(1) = 33;
    Nets(1).FreqMin = 50;
    // A disabled button ignores click(), so net 3 must still have its own name.
    w->Command6->click();   // disabled before any copy
    EXPECT_EQ(Nets(3).name, FixedText(QStringLiteral("Data net"), kNetNameLength));
    w->Command5->click();
    EXPECT_TRUE(w->Command6->isEnabled());
    w->List1->setCurrentRow(2);
    w->Command6->click();
    EXPECT_EQ(Nets(3).name, Nets(1).name);
    EXPECT_FLOAT_EQ(Nets(3).FreqMin, 50);
    EXPECT_DOUBLE_EQ(NetExtraLoss(3), 33);
    for (int u = 1; u <= 4; ++u) {
        EXPECT_EQ(NetMember(3, u), NetMember(1, u)) << u;
        EXPECT_EQ(NetMemberSystem(3, u), NetMemberSystem(1, u)) << u;
        EXPECT_EQ(NetMemberAzimuth(3, u), NetMemberAzimuth(1, u)) << u;
    }
    EXPECT_EQ(w->List1->item(2)->text().trimmed(), QStringLiteral("North net"));
    // Showing the net stored its name again from the box, without the leading blanks.
    EXPECT_EQ(Nets(1).name, FixedText(QStringLiteral("North net"), kNetNameLength));
    // On the systems and style pages copy and paste do nothing.
    for (int page : {3, 4}) {
        w->Command4[size_t(page)]->click();
        // The copy taken earlier holds net 1 with FreqMin 50, so pasting it here would turn this 1
        // into 50.
        Nets(2).FreqMin = 1;
        w->List1->setCurrentRow(1);
        w->Command5->click();
        w->Command6->click();
        EXPECT_FLOAT_EQ(Nets(2).FreqMin, 1) << page;
    }
    // Defaults keep the name, the relays, the extra loss and the members.
    w->Command4[0]->click();
    w->List1->setCurrentRow(2);
    // The relays must survive the defaults, while climate 2 and topology 2 must give way to 5 and
    // 256, a visible voice net.
    Nets(3).MaxRelays = 5;
    Nets(3).Climate = 2;
    Nets(3).Topology = 2;
    w->Command2->click();
    const NetRecord& n = Nets(3);
    EXPECT_FLOAT_EQ(n.FreqMin, 144);
    EXPECT_FLOAT_EQ(n.FreqMax, 148);
    EXPECT_EQ(n.Polarization, 1);
    EXPECT_FLOAT_EQ(n.Permittivity, 15);
    EXPECT_FLOAT_EQ(n.Conductivity, 0.005f);
    EXPECT_FLOAT_EQ(n.Refractivity, 301);
    EXPECT_EQ(n.Climate, 5);
    EXPECT_FLOAT_EQ(n.PctTime, 50);
    EXPECT_FLOAT_EQ(n.PctLocation, 50);
    EXPECT_FLOAT_EQ(n.PctSituation, 70);
    EXPECT_EQ(n.Topology, 256);
    EXPECT_EQ(n.MaxRelays, 5);
    EXPECT_EQ(n.name, Nets(1).name);
    EXPECT_DOUBLE_EQ(NetExtraLoss(3), 33);
    // Bit 0x80 marks a member and the low bits hold its role, so 0x81 is a member with role 1, as
    // pasted from net 1.
    EXPECT_EQ(NetMember(3, 2), 0x81);
}

TEST_F(NetProject, MenuCommandOpensTheRegisteredWindow)
{
    RegisterNetEditorCommands();
    QStringList shown;
    // The hook stands in for the user: it checks the window it is handed and presses Cancel, so
    // the modal window is finished before ShowRegisteredWindow returns.
    WindowShownHook = [&](const QString& name, QObject* w, WindowShow how) {
        shown << name;
        EXPECT_EQ(how, WindowShow::Modal);
        auto* net = qobject_cast<frmNet*>(w);
        ASSERT_NE(net, nullptr);
        net->Command3->click();
    };
    EXPECT_TRUE(ShowRegisteredWindow(QStringLiteral("frmNet"), WindowShow::Modal));
    // The hook refers to the local list, so it must be gone before the test ends.
    WindowShownHook = nullptr;
    EXPECT_EQ(shown, QStringList{QStringLiteral("frmNet")});
    EXPECT_FALSE(NetModified);   // closed unchanged
    ResetWindowRegistry();
}

namespace {

class CountingPicture : public PicDoc {
public:
    // Only counts and does not call the base method, so a clear is noticed but not carried out.
    void PicCls() override { ++cleared; }
    int cleared = 0;
};

}  // namespace

// The window itself leaves the pictures as they are, opened and closed: what is
// drawn over them is the opening command's to redraw or erase.
TEST_F(NetProject, OpeningAndClosingLeaveEveryPicture)
{
    // Both pictures exist before the window opens and outlive its closing, so a clear at either
    // moment would be counted.
    CountingPicture a, b;
    frmNet* w = Open();
    w->Command3->click();
    EXPECT_EQ(a.cleared, 0);
    EXPECT_EQ(b.cleared, 0);
}

TEST_F(NetProject, ShiftMouseUpOnTheOwnHeightOpensTheConverter)
{
    QLineEdit* seen = nullptr;
    ShowUnitConverterHook = [&](QLineEdit* box) { seen = box; };
    // Set to another value first, so that the 1 checked at the end must come from the shifted
    // click.
    ConversionKind = 0;
    frmNet* w = Open();
    w->Command4[2]->click();
    // Bravo has a height of its own, which keeps Text17 enabled; a disabled box would not react to
    // the mouse.
    w->List2->setCurrentRow(1);
    QTest::mouseClick(w->Text17, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(seen, nullptr);
    QTest::mouseClick(w->Text17, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(seen, w->Text17);
    EXPECT_EQ(ConversionKind, 1);
    // The hook captures the local pointer by reference and must not outlive the test.
    ShowUnitConverterHook = nullptr;
}
