// The parameters, topology and style pages of the network properties window.
#include "netfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <clocale>
#include <functional>

namespace {

// Red is the text colour of an entry that could not be stored as typed. The two backgrounds are
// those of the frequency boxes: 144 and 20000 show white, while 10 and the clamped ends 0.1 and
// 100000 show light yellow.
const QColor kRed(255, 0, 0), kBlack(0, 0, 0), kWhite(255, 255, 255), kLightYellow(255, 255, 128);

// Runs body in the C locale and again in the Ukrainian one (decimal comma).
void InBothLocales(const std::function<void(const char*)>& body)
{
    // A default-constructed QLocale is a copy of the present default, so it must be taken before
    // the loop replaces that default.
    const QLocale saved;
    for (const char* name : {"C", "uk_UA"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        // Qt's default locale and the C library's numeric locale are separate settings. Both are
        // switched, so that number code based on either one meets the decimal comma.
        std::setlocale(LC_NUMERIC, std::string(name) == "C" ? "C" : "uk_UA.UTF-8");
        body(name);
    }
    QLocale::setDefault(saved);
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace

// Each row types a text into one box and checks the stored field, the colours and the untouched
// text. Out-of-range numbers go to the nearest limit, 0.05 to 0.1 and 200000 to 100000, and
// letters end at the lower one, "abc" at 250 and "xyz" at 0.001. Comma and point are both accepted
// in either locale, hence the two spellings of 0.005.
TEST_F(NetProject, ParameterBoxesStoreTheirCheckedValue)
{
    struct Case {
        const char* box;
        const char* text;
        double stored;
        QColor text_colour;
        QColor back;   // invalid: not checked
    } cases[] = {
        {"Text2", "10", 10, kBlack, kLightYellow},
        {"Text2", "0.05", 0.1, kRed, kLightYellow},
        {"Text2", "200000", 100000, kRed, kLightYellow},
        {"Text2", "144", 144, kBlack, kWhite},
        {"Text3", "20000", 20000, kBlack, kWhite},
        {"Text8", "0,005", 0.005, kBlack, QColor()},
        {"Text8", "0.005", 0.005, kBlack, QColor()},
        {"Text7", "abc", 250, kRed, QColor()},
        {"Text7", "399,5", 399.5, kBlack, QColor()},
        {"Text9", "20000", 10000, kRed, QColor()},
        {"Text4", "xyz", 0.001, kRed, QColor()},
        {"Text5", "100", 99.999, kRed, QColor()},
        {"Text6", "12,5", 12.5, kBlack, QColor()},
    };
    InBothLocales([&](const char* locale) {
        frmNet* w = Open();
        // Pairing each box with a pointer to its NetRecord member lets one loop check all the
        // fields. The map is built after Open because the boxes belong to the window just opened.
        const std::map<QString, std::pair<QLineEdit*, float NetRecord::*>> boxes = {
            {"Text2", {w->Text2, &NetRecord::FreqMin}},      {"Text3", {w->Text3, &NetRecord::FreqMax}},
            {"Text4", {w->Text4, &NetRecord::PctTime}},      {"Text5", {w->Text5, &NetRecord::PctLocation}},
            {"Text6", {w->Text6, &NetRecord::PctSituation}}, {"Text7", {w->Text7, &NetRecord::Refractivity}},
            {"Text8", {w->Text8, &NetRecord::Conductivity}}, {"Text9", {w->Text9, &NetRecord::Permittivity}},
        };
        // The rows run in order on one window. QLineEdit emits textChanged only when the text
        // differs, so consecutive rows for a box need different texts.
        for (const Case& c : cases) {
            const auto& [box, field] = boxes.at(QString::fromLatin1(c.box));
            box->setText(QString::fromLatin1(c.text));
            EXPECT_FLOAT_EQ(Nets(1).*field, float(c.stored)) << locale << " " << c.box << " " << c.text;
            EXPECT_EQ(TextColour(box), c.text_colour) << locale << " " << c.box << " " << c.text;
            if (c.back.isValid())
                EXPECT_EQ(BackColour(box), c.back) << locale << " " << c.box << " " << c.text;
            EXPECT_EQ(box->text(), QString::fromLatin1(c.text));   // the text stays as typed
        }
        // The window is dropped while its locale is still set, and the second locale gets one of
        // its own.
        window.reset();
    });
}

// The hundreds of VariabilityMode hold the kind of loss and the last digit the variability mode:
// 201 is kind 2 with mode 1. The text decides whether a kind is shown, and the stored word decides
// which.
TEST_F(NetProject, ExtraLossAndItsKind)
{
    frmNet* w = Open();
    // Letters: 0 in black, both kinds cleared, the kind kept in the word.
    Nets(1).VariabilityMode = 201;
    w->Text20->setText(QStringLiteral("5"));
    EXPECT_TRUE(w->Option7[2]->isChecked());
    // Unlike the parameter boxes, this one takes letters as a plain 0, without red. The kind stays
    // in the word, so clearing the buttons must not be taken as a change of the record.
    w->Text20->setText(QStringLiteral("abc"));
    EXPECT_DOUBLE_EQ(NetExtraLoss(1), 0);
    EXPECT_EQ(TextColour(w->Text20), kBlack);
    EXPECT_FALSE(w->Option7[1]->isChecked());
    EXPECT_FALSE(w->Option7[2]->isChecked());
    EXPECT_EQ(Nets(1).VariabilityMode, 201);

    // A net without a kind: 5 selects "Місто" (+100); "Ліс" stores kind 2; 0 clears both.
    Nets(1).VariabilityMode = 1;
    w->Text20->setText(QStringLiteral("5"));
    EXPECT_TRUE(w->Option7[1]->isChecked());
    EXPECT_EQ(Nets(1).VariabilityMode, 101);
    // Only the hundreds change here, 101 to 201; the mode digit 1 has to survive.
    w->Option7[2]->click();
    EXPECT_EQ(Nets(1).VariabilityMode, 201);
    w->Text20->setText(QStringLiteral("0"));
    EXPECT_FALSE(w->Option7[1]->isChecked());
    EXPECT_FALSE(w->Option7[2]->isChecked());
    EXPECT_EQ(Nets(1).VariabilityMode, 201);
}

// The same word seen from the mode side: 202 opens with button 2 selected, and clicking 3 or 0
// replaces the last digit only, giving 203 and 200. Mode 3 enables Text4 and Text5, while mode 0
// disables them and leaves Text6 enabled.
TEST_F(NetProject, VariabilityModeKeepsTheKindAndEnablesPercentages)
{
    Nets(1).VariabilityMode = 202;
    frmNet* w = Open();
    EXPECT_TRUE(w->Option2[2]->isChecked());
    w->Option2[3]->click();
    EXPECT_EQ(Nets(1).VariabilityMode, 203);
    EXPECT_TRUE(w->Text4->isEnabled());
    EXPECT_TRUE(w->Text5->isEnabled());
    w->Option2[0]->click();
    EXPECT_EQ(Nets(1).VariabilityMode, 200);
    EXPECT_FALSE(w->Text4->isEnabled());
    EXPECT_FALSE(w->Text5->isEnabled());
    EXPECT_TRUE(w->Text6->isEnabled());
}

TEST_F(NetProject, ShowingANetClampsItsStoredValues)
{
    // The values are put out of range before Open, since it is showing the net that writes the
    // limits back into the record: climate 9 becomes 7, polarization 4 becomes 1 and refractivity
    // 500 becomes 400.
    Nets(2).Climate = 9;
    Nets(2).Polarization = 4;
    Nets(2).Refractivity = 500;
    CurrentNet = 2;
    frmNet* w = Open();
    EXPECT_TRUE(w->Option3[7]->isChecked());
    EXPECT_EQ(Nets(2).Climate, 7);
    EXPECT_EQ(Nets(2).Polarization, 1);
    EXPECT_FLOAT_EQ(Nets(2).Refractivity, 400);
    EXPECT_EQ(w->Text7->text(), QStringLiteral("400"));   // shown again once clamped
}

TEST_F(NetProject, NameIsCutAndTheListFollows)
{
    frmNet* w = Open();
    w->Text1->clear();
    QTest::keyClicks(w->Text1, QStringLiteral("Abc"));
    EXPECT_EQ(w->List1->item(0)->text().trimmed(), QStringLiteral("Abc"));
    // Forty characters against a limit of thirty: the record and the list row must both hold the
    // first thirty.
    const QString forty = QStringLiteral("0123456789").repeated(4);
    w->Text1->setText(forty);
    EXPECT_EQ(Nets(1).name, forty.left(30));
    EXPECT_EQ(w->List1->item(0)->text(), forty.left(30));
}

TEST_F(NetProject, LandCoverHidesTheExtraLoss)
{
    // Hiding the frame must not touch the loss stored for net 2, which stays 12.5.
    LandCoverMode = true;
    CurrentNet = 2;
    frmNet* w = Open();
    EXPECT_TRUE(w->Frame6->isHidden());
    EXPECT_DOUBLE_EQ(NetExtraLoss(2), 12.5);
}

// Topology is a code, 0 for voice, 1 for star and 2 for cluster, plus 256 when the net is visible.
// Hiding net 3 therefore takes 258 to 2, and showing it again restores 258.
TEST_F(NetProject, TopologyPage)
{
    CurrentNet = 3;   // cluster, visible, 3 relays
    frmNet* w = Open();
    w->Command4[1]->click();
    EXPECT_TRUE(w->Option4[2]->isChecked());
    EXPECT_FALSE(w->Text11->isHidden());
    EXPECT_EQ(w->Text11->text(), QStringLiteral("3"));
    // Hidden keeps the topology code.
    w->Check1->click();
    EXPECT_EQ(Nets(3).Topology, 2);
    w->Check1->click();
    EXPECT_EQ(Nets(3).Topology, 258);
    struct Relay {
        const char* text;
        int stored;
        QColor colour;
    } relays[] = {{"2.5", 2, kBlack}, {"3.5", 4, kBlack}, {"25", 20, kRed}, {"x", 0, kBlack}};
    for (const Relay& r : relays) {
        w->Text11->setText(QString::fromLatin1(r.text));
        EXPECT_EQ(Nets(3).MaxRelays, r.stored) << r.text;
        EXPECT_EQ(TextColour(w->Text11), r.colour) << r.text;
    }
    // A star net: two roles, the star options; voice hides them and keeps their states.
    w->List1->setCurrentRow(1);
    EXPECT_EQ(CurrentNet, 2);
    EXPECT_EQ(w->Combo2->count(), 2);
    EXPECT_FALSE(w->Check2->isHidden());
    w->Check2->setChecked(true);
    w->Check6->click();
    EXPECT_TRUE(SetSlaveFlag);
    w->Option4[0]->click();
    EXPECT_EQ(Nets(2).Topology, 256);
    EXPECT_TRUE(w->Check2->isHidden());
    EXPECT_TRUE(w->Check6->isHidden());
    EXPECT_TRUE(w->Check2->isChecked());
    EXPECT_TRUE(w->Check6->isChecked());
    // Written straight to the record while the box is hidden, so the 7 shown below proves that
    // choosing the cluster reads the record again.
    Nets(2).MaxRelays = 7;
    w->Option4[2]->click();
    EXPECT_EQ(Nets(2).Topology, 258);
    EXPECT_FALSE(w->Text11->isHidden());
    EXPECT_EQ(w->Text11->text(), QStringLiteral("7"));
    // The role list follows the topology the next time the net is shown.
    w->Command4[2]->click();
    // Star and cluster both have two roles and voice has three, so the count changes only after
    // the switch to voice below.
    EXPECT_EQ(w->Combo2->count(), 2);
    w->Command4[1]->click();
    w->Option4[0]->click();
    w->Command4[2]->click();
    EXPECT_EQ(w->Combo2->count(), 3);
}

// A limit is stored as its number plus 50 with bit 128 set: 10 gives 60 | 128 = 188. Text18[2]
// goes to byte 1 and Text18[1] to byte 0. The 20 typed as the lower limit is held at the upper
// one, 10, so both bytes are 188.
TEST_F(NetProject, StyleIsStoredOnlyByOk)
{
    frmNet* w = Open();
    w->Command4[4]->click();
    EXPECT_EQ(w->Text18[1]->text(), QStringLiteral("-3"));
    EXPECT_EQ(w->Text18[2]->text(), QStringLiteral("3"));
    w->Text18[2]->setText(QStringLiteral("10"));
    w->Text18[1]->setText(QStringLiteral("20"));
    w->Check4->setChecked(true);
    w->Command1->click();
    EXPECT_EQ(NetLineStyle, (std::array<uint8_t, 3>{188, 188, 129}));
    EXPECT_EQ(PropParams.PropagationMode, 0);

    // With Check5 clear the stored mode is 2 even though option 1 is selected; with it ticked, the
    // number of the option is stored.
    struct Mode {
        bool twoRay;
        int option;
        int32_t stored;
    } modes[] = {{false, 1, 2}, {true, 1, 1}, {true, 0, 0}};
    for (const Mode& m : modes) {
        w = Open();
        w->Check5->setChecked(m.twoRay);
        w->Option6[size_t(m.option)]->setChecked(true);
        // Limits stop at 49 either way: 60 is stored as 49 + 50 = 99 and -60 as -49 + 50 = 1, each
        // with bit 128.
        w->Text18[2]->setText(QStringLiteral("60"));
        w->Text18[1]->setText(QStringLiteral("-60"));
        EXPECT_EQ(TextColour(w->Text18[2]), kRed);
        w->Command1->click();
        EXPECT_EQ(PropParams.PropagationMode, m.stored);
        EXPECT_EQ(NetLineStyle[1], 99 | 128);
        EXPECT_EQ(NetLineStyle[0], 1 | 128);
    }
    // A stored mode above 1: Check5 clear, "Нормальний" selected, both disabled.
    PropParams.PropagationMode = 2;
    w = Open();
    EXPECT_FALSE(w->Check5->isChecked());
    EXPECT_TRUE(w->Option6[0]->isChecked());
    EXPECT_FALSE(w->Option6[0]->isEnabled());
    EXPECT_FALSE(w->Option6[1]->isEnabled());
    // The click ticks Check5, which makes the two options available again.
    w->Check5->click();
    EXPECT_TRUE(w->Option6[1]->isEnabled());
}
