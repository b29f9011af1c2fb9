// The systems page and the radio systems library in the network properties window,
// offscreen, in a temporary program folder.
#include "editors/nets/radiosys.h"
#include "editors/nets/ui/systemspage.h"
#include "runtime/ui/fittexts.h"
#include "platform/promptsink.h"
#include "netfixture.h"
#include "radio/settings_vars.h"
#include "runtime/programfolder.h"
#include "testing/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace {

struct LocaleScope {
    explicit LocaleScope(const QLocale& l) : before(QLocale()) { QLocale::setDefault(l); }
    ~LocaleScope() { QLocale::setDefault(before); }
    QLocale before;
};

}  // namespace

class SystemsPageWindow : public NetProject {
protected:
    void SetUp() override
    {
        NetProject::SetUp();
        savedFolder = ProgramFolder();
        savedAntennas = AntennaFolder;
        savedIndex = RadioSysFileIndex;
        dir = testsupport::scratchDir();
        SetProgramFolder(dir);
        QDir().mkpath(dir + QStringLiteral("/antenna"));
        AntennaFolder = dir + QStringLiteral("/antenna/");
        testsupport::writeBytes(AntennaFolder + QStringLiteral("yagi.ant"), "0\n");
        testsupport::writeBytes(AntennaFolder + QStringLiteral("Dipole.ant"), "0\n");
        RadioSysFileIndex = 0;
        RegisterSystemsPage();
        NetEditorHooks.ShowPatternViewer = [this](const NetPatternRequest& r, QObject*) { viewer.push_back(r); };
    }
    void TearDown() override
    {
        NetProject::TearDown();
        SetProgramFolder(savedFolder);
        AntennaFolder = savedAntennas;
        RadioSysFileIndex = savedIndex;
    }
    // The window on its systems page with system s selected.
    SystemsPageControls* OpenOn(int s)
    {
        NetWindowSystem = int16_t(s);
        frmNet* w = Open();
        w->Command4[3]->click();
        SystemsPageControls* p = SystemsPageOf(w);
        EXPECT_NE(p, nullptr);
        return p;
    }
    QString Library(int index = 0) const { return dir + QStringLiteral("/") + radiosys::LibraryFileName(index); }
    QString dir, savedFolder, savedAntennas;
    qint16 savedIndex = 0;
    std::vector<NetPatternRequest> viewer;
};

TEST_F(SystemsPageWindow, ShowsAndConvertsInBothLocales)
{
    RadioSystems(2).TxPower = 10;
    RadioSystems(2).RxThreshold = -107;
    RadioSystems(2).AntennaGain = 2;
    for (const QLocale& l : {QLocale::c(), QLocale(QLocale::Ukrainian, QLocale::Ukraine)}) {
        const LocaleScope scope(l);
        SCOPED_TRACE(l.name().toStdString());
        const QString p = l.decimalPoint();
        SystemsPageControls* s = OpenOn(2);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->Text10->text(), QStringLiteral("Base"));
        EXPECT_EQ(s->Text21->text(), QStringLiteral("40") + p + QStringLiteral("0"));
        EXPECT_EQ(s->Text13->text(), QStringLiteral("1"));
        EXPECT_EQ(s->Text23->text(), QStringLiteral("-0") + p + QStringLiteral("15"));
        EXPECT_EQ(s->Combo4->currentText(), QStringLiteral("yagi.ant"));
        EXPECT_EQ(s->Combo4->itemText(0), QStringLiteral("omni.ant"));

        s->Text21->setText(QStringLiteral("37"));
        EXPECT_EQ(s->Text12->text(), QStringLiteral("5") + p + QStringLiteral("011872336273"));
        EXPECT_FLOAT_EQ(RadioSystems(2).TxPower, 5.011872336273f);
        s->Text12->setText(QStringLiteral("0"));
        EXPECT_EQ(s->Text21->text(), QStringLiteral("-90") + p + QStringLiteral("0"));
        s->Text21->setText(QStringLiteral("-95"));
        EXPECT_EQ(RadioSystems(2).TxPower, 0.0f);
        s->Text12->setText(QStringLiteral("1000001"));
        EXPECT_EQ(RadioSystems(2).TxPower, 1000000.0f);
        EXPECT_EQ(NetProject::TextColour(s->Text12), QColor(255, 0, 0));

        s->Text13->setText(QStringLiteral("0") + p + QStringLiteral("5"));
        EXPECT_NEAR(RadioSystems(2).RxThreshold, -113.0206, 1e-4);
        EXPECT_EQ(s->Text22->text(), QStringLiteral("-113") + p + QStringLiteral("0"));
        s->Text13->setText(QStringLiteral("3000"));
        EXPECT_NEAR(RadioSystems(2).RxThreshold, -40.98, 1e-2);
        s->Text22->setText(QStringLiteral("-107"));
        EXPECT_EQ(s->Text13->text(), QStringLiteral("1"));

        s->Text15->setText(QStringLiteral("2"));
        s->Text23->setText(QStringLiteral("0"));
        EXPECT_FLOAT_EQ(RadioSystems(2).AntennaGain, 2.15f);
        EXPECT_EQ(s->Text15->text(), QStringLiteral("2") + p + QStringLiteral("15"));
        window->CancelClose();
        EXPECT_EQ(RadioSystems(2).TxPower, 10.0f) << "Cancel puts the systems back";
        window.reset();
    }
}

// A system shown fills every box; only the box with the focus shows its text
// selected, never all of them at once.
TEST_F(SystemsPageWindow, OneBoxAtATimeShowsItsTextSelected)
{
    SystemsPageControls* s = OpenOn(2);
    ASSERT_NE(s, nullptr);
    window->show();
    const auto selected = [s] {
        QStringList out;
        for (QLineEdit* box : {s->Text10, s->Text12, s->Text13, s->Text14, s->Text15, s->Text16, s->Text19, s->Text21,
                               s->Text22, s->Text23})
            if (box->hasSelectedText())
                out << box->objectName();
        return out;
    };
    EXPECT_EQ(selected(), QStringList());
    window->List5->setCurrentRow(0);
    window->List5->setCurrentRow(1);
    EXPECT_EQ(selected(), QStringList());
    window->Command4[0]->click();
    window->Command4[3]->click();
    EXPECT_EQ(selected(), QStringList());
    window->CancelClose();
    window.reset();
}

TEST_F(SystemsPageWindow, RefreshNameAntennaHeightAndView)
{
    // Values the boxes show rounded are stored as they were: 5 W (37.0 dBm), -120
    // dBm (0.2239 µV) and 2.333 dBi (0.18 dBd), when shown and at every refresh.
    RadioSystems(2).TxPower = 5;
    RadioSystems(2).RxThreshold = -120;
    RadioSystems(2).AntennaGain = 2.333f;
    SystemAntenna(1) = QStringLiteral("lost.ant");
    SystemsPageControls* s = OpenOn(2);
    const QString point = QLocale().decimalPoint();
    EXPECT_EQ(s->Text21->text(), QStringLiteral("37") + point + QStringLiteral("0"));
    EXPECT_EQ(s->Text13->text(), QStringLiteral("0") + point + QStringLiteral("2239"));
    EXPECT_EQ(s->Text23->text(), QStringLiteral("0") + point + QStringLiteral("18"));
    window->Command4[0]->click();
    window->Command4[3]->click();
    EXPECT_EQ(RadioSystems(2).TxPower, 5.0f);
    EXPECT_EQ(RadioSystems(2).RxThreshold, -120.0f);
    EXPECT_EQ(RadioSystems(2).AntennaGain, 2.333f);

    // A pattern file that is no entry: shown as "omni.ant", its name kept.
    window->List5->setCurrentRow(0);
    EXPECT_EQ(s->Combo4->currentIndex(), 0);
    EXPECT_EQ(SystemAntenna(1), QStringLiteral("lost.ant"));   // shown as omni, kept
    EXPECT_EQ(NetWindowSystem, 1);
    window->List5->setCurrentRow(1);

    // Renaming renames both system lists at once; over 30 characters is cut.
    s->Text10->setText(QStringLiteral("Repeater on the hill with a long name"));
    EXPECT_EQ(RadioSystems(2).name, QStringLiteral("Repeater on the hill with a lo"));
    EXPECT_EQ(window->List5->item(1)->text(), QStringLiteral("Repeater on the hill with a lo"));
    EXPECT_EQ(window->Combo3->itemText(1), QStringLiteral("Repeater on the hill with a lo"));

    // A height change shows on the membership page (Bravo uses system 2 in net 1).
    NetMemberHeight(1, 2) = 0;
    window->Command4[2]->click();
    window->List2->setCurrentRow(1);
    window->Command4[3]->click();
    s->Text16->setText(QStringLiteral("35"));
    EXPECT_EQ(RadioSystems(2).AntennaHeight, 35.0f);
    EXPECT_EQ(window->Label20->text(), QStringLiteral("35"));

    // "Вигляд": the lower-cased pattern file, the gain to 0.1, no view direction.
    s->Combo4->setCurrentIndex(1);   // "Dipole.ant"
    emit s->Combo4->activated(1);
    EXPECT_EQ(SystemAntenna(2), QStringLiteral("Dipole.ant"));
    s->Text15->setText(QStringLiteral("6.16"));
    CoverageSettings.AntennaAzimuth = 77;
    s->Command9->click();
    ASSERT_EQ(viewer.size(), 1u);
    EXPECT_EQ(viewer[0].File, QStringLiteral("dipole.ant"));
    EXPECT_DOUBLE_EQ(viewer[0].ViewAzimuth, -2);
    EXPECT_DOUBLE_EQ(viewer[0].Tilt, 0);
    EXPECT_DOUBLE_EQ(LinkResults.PathGainA, 6.2);
    EXPECT_EQ(CoverageSettings.AntennaAzimuth, 0.0f);
}

TEST_F(SystemsPageWindow, LibraryAddPickRemove)
{
    RadioSystems(2).TxPower = 25;
    RadioSystems(2).RxThreshold = -113.0206f;
    RadioSystems(2).LineLoss = 2;
    RadioSystems(2).AntennaGain = 6.15f;
    RadioSystems(2).AntennaHeight = 20;
    RadioSystems(2).name = FixedText(QStringLiteral("VHF base"), kSystemNameLength);
    SystemAntenna(2) = QString();
    SystemCableLoss(2) = 0.1f;
    SystemsPageControls* s = OpenOn(2);
    // The page's refresh leaves the power as stored (not 25.118864 W from "44.0"
    // dBm) and the microvolt box showing the stored threshold (not 0.5012 from
    // "-113.0" dBm).
    EXPECT_EQ(RadioSystems(2).TxPower, 25.0f);
    s->Text12->setText(QStringLiteral("25"));
    const QString p = QLocale().decimalPoint();
    EXPECT_EQ(s->Text13->text(), QStringLiteral("0") + p + QStringLiteral("5"));
    s->Text13->setText(QStringLiteral("0.5"));
    // Missing file: the prompt alone; removing creates nothing.
    EXPECT_EQ(s->Combo1->count(), 1);
    EXPECT_EQ(s->Combo1->itemText(0), QStringLiteral("Виберіть із Radiosys.dat"));
    EXPECT_EQ(s->Command7->text(), QStringLiteral("Додати до Radiosys.dat"));
    s->Command8->click();
    EXPECT_FALSE(QFileInfo::exists(Library()));
    s->Command7->click();
    // The boxes' texts as shown: the typed "0.5" as typed, the shown gain and cable loss
    // in the regional format.
    const QByteArray record = QStringLiteral("VHF base\r\n25\r\n0.5\r\n2\r\n6_15\tomni.ant\r\n20\t0_1\r\n")
                                   .replace(QLatin1Char('_'), p)
                                   .toLatin1();
    EXPECT_EQ(testsupport::readBytes(Library()), record);
    EXPECT_EQ(s->Combo1->itemText(0), QStringLiteral("Виберіть із VHF base ... "));
    EXPECT_EQ(s->Combo1->count(), 2);

    // A name differing in case is refused with the message; the file stays.
    s->Text10->setText(QStringLiteral("vhf BASE"));
    ClearPrompts();
    s->Command7->click();
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].text, QStringLiteral("Система VHF base вже існує!\r\nСпочатку видаліть!"));
    EXPECT_EQ(AskedPrompts()[0].style, 48);
    EXPECT_EQ(testsupport::readBytes(Library()), record);

    // A pick into system 1 copies the whole record, name included; Cancel undoes it.
    window->List5->setCurrentRow(0);
    s->Combo1->setCurrentIndex(1);
    emit s->Combo1->activated(1);
    EXPECT_EQ(RadioSystems(1).name.trimmed(), QStringLiteral("VHF base"));
    EXPECT_EQ(window->List5->item(0)->text(), QStringLiteral("VHF base"));
    EXPECT_EQ(window->Combo3->itemText(0), QStringLiteral("VHF base"));
    EXPECT_EQ(RadioSystems(1).TxPower, 25.0f);
    EXPECT_EQ(RadioSystems(1).AntennaHeight, 20.0f);
    EXPECT_FLOAT_EQ(SystemCableLoss(1), 0.1f);
    EXPECT_EQ(s->Combo1->currentIndex(), 0);

    // Library 7: captions, its own file; then removed with the only record.
    s->Combo6->setCurrentIndex(7);
    emit s->Combo6->activated(7);
    EXPECT_EQ(RadioSysFileIndex, 7);
    EXPECT_EQ(s->Command7->text(), QStringLiteral("Додати до Radiosys07.dat"));
    EXPECT_EQ(s->Command8->text(), QStringLiteral("Видалити з Radiosys07.dat"));
    EXPECT_EQ(s->Combo1->itemText(0), QStringLiteral("Виберіть із Radiosys07.dat"));
    testsupport::writeBytes(Library(7), "A\r5\r1\r0\r2\tomni.ant\r3\t0\r");
    SetRadioSysDat(window.get(), 7);
    EXPECT_EQ(s->Combo1->itemText(1), QStringLiteral("A"));
    window->CancelClose();
    EXPECT_EQ(RadioSystems(1).name.trimmed(), QStringLiteral("Handheld"));
    EXPECT_TRUE(QFileInfo::exists(Library())) << "Cancel does not undo the library";
    window.reset();

    // Opened again: number 7 still selected.
    s = OpenOn(1);
    EXPECT_EQ(s->Combo6->currentIndex(), 7);
    s->Text10->setText(QStringLiteral("A"));
    s->Command8->click();
    EXPECT_EQ(testsupport::readBytes(Library(7)), QByteArray());
    EXPECT_EQ(s->Combo1->count(), 1);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), (QStringList{QStringLiteral("Radiosys.dat"), QStringLiteral("Radiosys07.dat")}));
}

// A library record the file cuts short, or one naming a pattern file not installed
// here: the pick applies the lines before that point and stops, so the system keeps
// its antenna, height and cable loss, and the planner is told why.
TEST_F(SystemsPageWindow, AShortLibraryRecordKeepsTheSystemsAntenna)
{
    const struct Case {
        const char* what;
        const char* tail;   // the record ending the file
        float loss, gain;
        const char* antenna;
        const char* message;
    } cases[] = {
        {"cut after the threshold", "Short\r\n25\r\n0.5\r\n", 1, 12.15f, "yagi.ant",
         "Запис системи Short у бібліотеці неповний"},
        {"cut after the antenna line", "Short\r\n25\r\n0.5\r\n3\r\n4\tDipole.ant\r\n", 3, 4, "Dipole.ant",
         "Запис системи Short у бібліотеці неповний"},
        {"a pattern file not installed", "Short\r\n25\r\n0.5\r\n3\r\n12\tyagi12.ant\r\n50\t0.1\r\n", 3, 12,
         "yagi.ant", "Файл антени yagi12.ant системи Short не знайдено"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        RadioSystems(2).LineLoss = 1;
        RadioSystems(2).AntennaGain = 12.15f;   // 10 dBd
        RadioSystems(2).AntennaHeight = 30;
        SystemAntenna(2) = QStringLiteral("yagi.ant");
        SystemCableLoss(2) = 0.25f;
        testsupport::writeBytes(Library(), QByteArray("Full\r\n5\r\n1\r\n0\r\n2\tomni.ant\r\n3\t0\r\n") + k.tail);
        SystemsPageControls* s = OpenOn(2);
        ASSERT_EQ(s->Combo1->count(), 3);
        ClearPrompts();
        s->Combo1->setCurrentIndex(2);
        emit s->Combo1->activated(2);
        EXPECT_EQ(RadioSystems(2).name.trimmed(), QStringLiteral("Short"));
        EXPECT_EQ(RadioSystems(2).TxPower, 25.0f);
        EXPECT_FLOAT_EQ(RadioSystems(2).LineLoss, k.loss);
        EXPECT_FLOAT_EQ(RadioSystems(2).AntennaGain, k.gain);
        EXPECT_EQ(SystemAntenna(2), QString::fromLatin1(k.antenna));
        EXPECT_EQ(RadioSystems(2).AntennaHeight, 30.0f);
        EXPECT_FLOAT_EQ(SystemCableLoss(2), 0.25f);
        ASSERT_EQ(AskedPrompts().size(), 1);
        EXPECT_EQ(AskedPrompts()[0].style, 48);
        EXPECT_TRUE(AskedPrompts()[0].text.contains(QString::fromUtf8(k.message)))
            << AskedPrompts()[0].text.toStdString();
        EXPECT_EQ(s->Combo1->currentIndex(), 0);
        window->CancelClose();
        window.reset();
    }
}

// A power that is no number is no power of 0 W: the box turns red, the system keeps
// its power, and OK stops at the box with a message naming it, on the systems page.
TEST_F(SystemsPageWindow, BadNumbersHoldOkAtTheirBox)
{
    RadioSystems(2).TxPower = 10;
    SystemsPageControls* p = OpenOn(2);
    ASSERT_NE(p, nullptr);
    frmNet* w = window.get();
    w->show();
    p->Text12->setText(QStringLiteral("abc"));
    EXPECT_EQ(TextColour(p->Text12), QColor(255, 0, 0));
    EXPECT_EQ(RadioSystems(2).TxPower, 10.0f);
    EXPECT_EQ(p->Text21->text(), QStringLiteral("40") + QLocale().decimalPoint() + QStringLiteral("0")) << "the dBm box is not turned into -90";
    ClearPrompts();
    w->Command1->click();
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].text, QStringLiteral("Невірне значення: Потужність передавача (Вт)"));
    EXPECT_TRUE(w->isVisible()) << "OK did not close the window";
    EXPECT_TRUE(w->Command4[3]->font().bold()) << "on the systems page";
    EXPECT_EQ(w->focusWidget(), p->Text12);
    p->Text12->setText(QStringLiteral("5"));
    EXPECT_EQ(RadioSystems(2).TxPower, 5.0f);
    ClearPrompts();
    w->Command1->click();
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_FALSE(w->isVisible());
}

// Every caption of the window shows its whole text in the platform's fonts.
TEST_F(SystemsPageWindow, CaptionsShowWhole)
{
    SystemsPageControls* p = OpenOn(2);
    ASSERT_NE(p, nullptr);
    frmNet* w = window.get();
    w->show();
    EXPECT_TRUE(w->Label18->text().endsWith(QStringLiteral(")")));
    const QStringList clipped = ClippedTexts(w);
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QStringLiteral(" | ")).toStdString();
}
