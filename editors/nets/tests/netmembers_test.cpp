// The membership page of the network properties window.
#include "netfixture.h"
#include "platform/physicalkeys.h"
#include "testing/xkeystroke.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>

namespace {

void Tick(QListWidget* list, int row, bool on)
{
    list->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

}  // namespace

TEST_F(NetProject, MemberLineShowsTheSelectedUnit)
{
    frmNet* w = Open();
    w->Command4[2]->click();
    w->List2->setCurrentRow(1);   // Bravo: member, role 1, system 2
    EXPECT_EQ(w->Frame1->title(), QStringLiteral("Член в North net"));
    EXPECT_EQ(w->Label10->text(), QStringLiteral("Роль в Bravo"));
    EXPECT_EQ(w->Combo2->currentIndex(), 1);
    EXPECT_EQ(w->Combo3->currentIndex(), 1);
    EXPECT_TRUE(w->Frame1->isEnabled());
    EXPECT_EQ(w->Frame1->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    EXPECT_EQ(w->Label20->text(), QStringLiteral("20"));
    EXPECT_TRUE(w->Option5[1]->isChecked());
    EXPECT_EQ(w->Text17->text(), testsupport::localNumber(QStringLiteral("12.5")));
    EXPECT_FALSE(w->Combo5->isHidden());
    EXPECT_EQ(w->Combo5->currentIndex(), 0);
    EXPECT_EQ(w->Text24->text(), QStringLiteral("45"));
    EXPECT_EQ(w->Text25->text(), QStringLiteral("-2"));

    w->List2->setCurrentRow(2);   // Charlie: no member
    EXPECT_EQ(w->Frame1->title(), QStringLiteral("Не член"));
    EXPECT_EQ(w->Frame1->palette().color(QPalette::WindowText), QColor(200, 0, 0));
    EXPECT_FALSE(w->Frame1->isEnabled());
    EXPECT_EQ(w->Combo2->currentIndex(), 2);   // the role it keeps
    EXPECT_EQ(NetMember(1, 3), 0x02);

    w->List2->setCurrentRow(0);   // Alpha: system 1 has no pattern file
    EXPECT_TRUE(w->Combo5->isHidden());
    EXPECT_TRUE(w->Text24->isHidden());
    EXPECT_TRUE(w->Label34->isHidden());
    EXPECT_FALSE(w->Command10->isHidden());
}

TEST_F(NetProject, UntickAndTickKeepTheMemberSettings)
{
    frmNet* w = Open();
    w->Command4[2]->click();
    w->List2->setCurrentRow(1);
    Tick(w->List2, 1, false);
    EXPECT_EQ(NetMember(1, 2), 0x01);
    Tick(w->List2, 1, true);
    EXPECT_EQ(NetMember(1, 2), 0x81);
    EXPECT_EQ(NetMemberSystem(1, 2), 2);
    EXPECT_FLOAT_EQ(NetMemberHeight(1, 2), 12.5f);
    EXPECT_EQ(NetMemberAzimuth(1, 2), 450);
    EXPECT_EQ(NetMemberTilt(1, 2), -20);
    // A role beyond the roles of the topology is stored as 0 when ticked.
    NetMember(1, 3) = 0x05;
    Nets(1).Topology = 256 + 1;
    w->Command4[2]->click();   // refreshes the net: star, two roles
    Tick(w->List2, 2, true);
    EXPECT_EQ(w->List2->currentRow(), 2);   // the ticked row became the selected one
    EXPECT_EQ(NetMember(1, 3), 0x80);
}

TEST_F(NetProject, AntennaHeightOptions)
{
    NetMemberHeight(1, 1) = 150000;
    frmNet* w = Open();
    w->Command4[2]->click();
    w->List2->setCurrentRow(0);
    EXPECT_FLOAT_EQ(NetMemberHeight(1, 1), 99999);   // clamped when shown
    w->Option5[0]->click();
    EXPECT_FLOAT_EQ(NetMemberHeight(1, 1), 0);
    EXPECT_FALSE(w->Text17->isEnabled());
    w->Text17->setText(QStringLiteral("2000000"));
    w->Option5[1]->click();
    EXPECT_FLOAT_EQ(NetMemberHeight(1, 1), 99999);
    w->Text17->setText(QStringLiteral("0,2"));
    EXPECT_FLOAT_EQ(NetMemberHeight(1, 1), 0.5f);
    EXPECT_EQ(TextColour(w->Text17), QColor(255, 0, 0));
    w->Text17->setText(QStringLiteral("30"));
    EXPECT_FLOAT_EQ(NetMemberHeight(1, 1), 30);
    // "Система" then showing the member again shows 0.5 with "Система" selected.
    w->Option5[0]->click();
    w->List2->setCurrentRow(1);
    w->List2->setCurrentRow(0);
    EXPECT_EQ(w->Text17->text(), testsupport::localNumber(QStringLiteral("0.5")));
    EXPECT_TRUE(w->Option5[0]->isChecked());
    EXPECT_FLOAT_EQ(NetMemberHeight(1, 1), 0);
}

TEST_F(NetProject, SystemChoiceStoresAndShowsTheDirection)
{
    frmNet* w = Open();
    w->Command4[2]->click();
    w->List2->setCurrentRow(0);
    EXPECT_TRUE(w->Combo5->isHidden());
    w->Combo3->setCurrentIndex(1);
    emit w->Combo3->activated(1);
    EXPECT_EQ(NetMemberSystem(1, 1), 2);
    EXPECT_FALSE(w->Combo5->isHidden());
    EXPECT_EQ(w->Label20->text(), QStringLiteral("20"));
}

TEST_F(NetProject, DirectionFixedAndPointed)
{
    frmNet* w = Open();
    w->Command4[2]->click();
    w->List2->setCurrentRow(1);   // Bravo, yagi
    w->Text24->setText(QStringLiteral("123.4"));
    EXPECT_EQ(NetMemberAzimuth(1, 2), 1234);
    w->Text25->setText(QStringLiteral("-95"));
    EXPECT_EQ(NetMemberTilt(1, 2), -900);
    EXPECT_EQ(TextColour(w->Text25), QColor(255, 0, 0));
    w->List2->setCurrentRow(0);
    w->List2->setCurrentRow(1);
    EXPECT_EQ(w->Text24->text(), testsupport::localNumber(QStringLiteral("123.4")));

    // Pointed at unit 3 (Charlie).
    w->Combo5->setCurrentIndex(3);
    emit w->Combo5->activated(3);
    EXPECT_EQ(NetMemberAzimuth(1, 2), 10003);
    EXPECT_EQ(NetMemberTilt(1, 2), -900);
    EXPECT_FALSE(w->Text24->isEnabled());
    const PointedDirection d = PointedDirectionTexts(1, 2, 3);
    EXPECT_EQ(w->Text24->text(), d.azimuth);
    EXPECT_EQ(w->Text25->text(), d.elevation);
    EXPECT_TRUE(w->Text24->text().contains(QLocale().decimalPoint()));
    EXPECT_EQ(w->Text25->text().section(QLocale().decimalPoint(), 1).size(), 6);

    // Back to entry 0: azimuth 0 and tilt 0.
    w->Combo5->setCurrentIndex(0);
    emit w->Combo5->activated(0);
    EXPECT_EQ(NetMemberAzimuth(1, 2), 0);
    EXPECT_EQ(NetMemberTilt(1, 2), 0);
    EXPECT_TRUE(w->Text24->isEnabled());

    // A partner at the same position (Delta stands where Alpha stands).
    w->List2->setCurrentRow(0);
    NetMemberSystem(1, 1) = 2;
    w->List2->setCurrentRow(1);
    w->List2->setCurrentRow(0);
    w->Combo5->setCurrentIndex(4);
    emit w->Combo5->activated(4);
    EXPECT_EQ(w->Text24->text(), testsupport::localNumber(QStringLiteral("0.0")));
}

TEST_F(NetProject, RoleChoiceFollowsTheStarMasterRule)
{
    Nets(1).Topology = 256 + 1;
    NetMember(1, 4) = 0x00;
    frmNet* w = Open();
    w->Command4[1]->click();
    w->Check2->setChecked(true);
    w->Command4[2]->click();
    w->List2->setCurrentRow(1);
    w->Combo2->setCurrentIndex(0);
    emit w->Combo2->activated(0);
    EXPECT_EQ(NetMember(1, 2), 0x80);
    EXPECT_EQ(NetMember(1, 1), 0x81);
    EXPECT_EQ(NetMember(1, 3), 0x03);   // no member: bit 0 set too
    EXPECT_EQ(NetMember(1, 4), 0x01);
}

// Ctrl+A in a text box of the membership page (the antenna height) selects the box's
// text and leaves every member as it was; in the member list it ticks every unit, or
// clears them all when all are ticked, and changes nothing else; on another page it
// does nothing.
TEST_F(NetProject, CtrlATogglesMembersFromTheListButNotFromATextBox)
{
    frmNet* w = Open();
    w->show();
    auto members = [] {
        QList<int> m;
        for (int u = 1; u <= 4; ++u)
            m << NetMember(1, u);
        return m;
    };
    const QList<int> before = members();
    w->Command4[0]->click();
    QTest::keyClick(w->List1, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(members(), before);
    w->Command4[2]->click();
    w->List2->setCurrentRow(1);
    // The height box of the selected member (Bravo, its own height 12.5 m).
    ASSERT_TRUE(w->Text17->isEnabled());
    w->Text17->setFocus();
    w->Text17->setCursorPosition(0);
    QTest::keyClick(w->Text17, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w->Text17->selectedText(), testsupport::localNumber(QStringLiteral("12.5")));
    EXPECT_EQ(members(), before);
    QTest::keyClicks(w->Text17, QStringLiteral("12.5"));
    EXPECT_EQ(members(), before);
    // In the list itself.
    w->List2->setFocus();
    QTest::keyClick(w->List2, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(NetMember(1, 1), 0x80);
    EXPECT_EQ(NetMember(1, 2), 0x81);
    EXPECT_EQ(NetMember(1, 3), 0x82);
    EXPECT_EQ(NetMember(1, 4), 0x80);
    EXPECT_EQ(w->List2->currentRow(), 1);
    QTest::keyClick(w->List2, Qt::Key_A, Qt::ControlModifier);
    for (int u = 1; u <= 4; ++u)
        EXPECT_EQ(NetMember(1, u) & 0x80, 0) << u;
    EXPECT_EQ(NetMember(1, 2), 0x01);
    EXPECT_EQ(NetMember(1, 3), 0x02);
    EXPECT_EQ(NetMemberSystem(1, 2), 2);
    EXPECT_FLOAT_EQ(NetMemberHeight(1, 2), 12.5f);
    EXPECT_EQ(NetMemberAzimuth(1, 2), 450);
    EXPECT_EQ(w->List2->currentRow(), 1);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(w->List2->item(r)->checkState() == Qt::Checked, (NetMember(1, r + 1) & 0x80) != 0) << r;
}

// Ctrl with the A key in the Ukrainian group ("ф", as the X server sends it under
// "ua,us") is Ctrl+A: in the member list it ticks every unit and then clears them,
// in the height box it selects the box's text, as the program's key filter makes it.
TEST_F(NetProject, CtrlAByTheAKeyInTheUkrainianGroup)
{
    InstallLatinShortcutKeys(QCoreApplication::instance());
    frmNet* w = Open();
    w->show();
    QList<int> before;
    for (int u = 1; u <= 4; ++u)
        before << NetMember(1, u);
    w->Command4[2]->click();
    w->List2->setCurrentRow(1);
    w->Text17->setFocus();
    w->Text17->setCursorPosition(0);
    SendXKey(w->Text17, xkeys::CtrlAUkrainianLetter());
    EXPECT_EQ(w->Text17->selectedText(), testsupport::localNumber(QStringLiteral("12.5")));
    for (int u = 1; u <= 4; ++u)
        EXPECT_EQ(NetMember(1, u), before[u - 1]) << u;
    w->List2->setFocus();
    SendXKey(w->List2, xkeys::CtrlAUkrainianLetter());
    for (int u = 1; u <= 4; ++u)
        EXPECT_EQ(NetMember(1, u) & 0x80, 0x80) << u;
    SendXKey(w->List2, xkeys::CtrlAUkrainianLetter());
    for (int u = 1; u <= 4; ++u)
        EXPECT_EQ(NetMember(1, u) & 0x80, 0) << u;
}

// With every unit a member, a click on one row's check box changes that row alone.
TEST_F(NetProject, AClickWithAllMembersChangesOneRow)
{
    for (int u = 1; u <= 4; ++u)
        NetMember(1, u) = NetMember(1, u) | 0x80;
    frmNet* w = Open();
    w->show();
    w->Command4[2]->click();
    w->List2->setCurrentRow(0);
    for (int u = 1; u <= 4; ++u)
        ASSERT_NE(NetMember(1, u) & 0x80, 0) << u;
    const QRect row = w->List2->visualItemRect(w->List2->item(2));
    const int indicator = w->List2->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w->List2);
    const QPoint box(row.left() + 3 + indicator / 2, row.center().y());
    QTest::mouseClick(w->List2->viewport(), Qt::LeftButton, {}, box);
    EXPECT_EQ(w->List2->item(2)->checkState(), Qt::Unchecked);
    EXPECT_EQ(NetMember(1, 3) & 0x80, 0);
    for (int u : {1, 2, 4})
        EXPECT_NE(NetMember(1, u) & 0x80, 0) << u;
    for (int r : {0, 1, 3})
        EXPECT_EQ(w->List2->item(r)->checkState(), Qt::Checked) << r;
}

TEST_F(NetProject, PatternViewerRequestOfAMember)
{
    std::vector<NetPatternRequest> seen;
    NetEditorHooks.ShowPatternViewer = [&](const NetPatternRequest& r, QObject* owner) {
        seen.push_back(r);
        EXPECT_EQ(owner, window.get());
    };
    frmNet* w = Open();
    w->Command4[2]->click();
    w->List2->setCurrentRow(1);   // fixed direction 45.0 degrees, tilt -2.0
    w->Command10->click();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].File, QStringLiteral("yagi.ant"));
    EXPECT_DOUBLE_EQ(seen[0].ViewAzimuth, -2);
    EXPECT_DOUBLE_EQ(seen[0].Tilt, -2);
    EXPECT_DOUBLE_EQ(LinkResults.PathGainA, 9);
    EXPECT_FLOAT_EQ(CoverageSettings.AntennaAzimuth, 45);
    // Pointed at Charlie.
    NetMemberAzimuth(1, 2) = 10003;
    w->Command10->click();
    ASSERT_EQ(seen.size(), 2u);
    double az = 0, back = 0;
    UnitAzimuths(2, 3, az, back);
    const double el = UnitElevationAngle(1, 2, 3);
    EXPECT_DOUBLE_EQ(seen[1].ViewAzimuth, az);
    EXPECT_DOUBLE_EQ(seen[1].ViewElevation, el);
    EXPECT_DOUBLE_EQ(seen[1].Tilt, el);
    EXPECT_NEAR(CoverageSettings.AntennaAzimuth, az, 0.05 + 1e-6);
    EXPECT_FLOAT_EQ(CoverageSettings.AntennaAzimuth * 10, float(std::nearbyint(az * 10)));
}
