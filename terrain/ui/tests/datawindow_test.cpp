// The data parameters window: loading, pages, source rows, the clutter table with
// Defaults, Load, Save, OK and Cancel, the performance test, and the data command
// reached through the main window's toolbar.
#include "terrain_ui_fixture.h"

#include "geo/unitconversion.h"
#include "platform/readbounds.h"
#include "radio/linkstate.h"
#include "runtime/dialogs.h"   // FileTooLargeReason

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

namespace {

using DataWindow = TerrainWindows;

// The settings are written before the window exists because its constructor reads them. Each
// window lives in its own block, so the second one starts from what OK stored in the first, and
// the checks after a block see only what outlived the window.
TEST_F(DataWindow, PointsBoxAndElevationSourceChoice)
{
    ElevationFromFiles = 2;
    MapNoData = 7;
    SaveIniSetting("DRV0", "/Data/Srtm");
    SaveIniSetting("DATASOURCE0", "1");
    SaveIniSetting("DATASOURCE3", "4");
    SaveIniSetting("DATASOURCE4", "7");
    {
        frmData w(nullptr);
        EXPECT_EQ(w.windowTitle(), "Параметри даних");
        // With the box left untouched, OK stores 1999 in MaxPflPts, so the number shown here is 2
        // above the number kept.
        EXPECT_EQ(w.Text3->text(), "2001");
        EXPECT_TRUE(Red(w.Text3));
        EXPECT_TRUE(w.Option1[1]->isChecked());
        EXPECT_TRUE(w.Check1->isChecked());
        EXPECT_FALSE(w.Frame2->isHidden());
        EXPECT_EQ(w.Text7[0]->text(), "/Data/Srtm");
        // No DRV1 was written by this test, so the row shows its fallback text instead of a
        // folder.
        EXPECT_EQ(w.Text7[1]->text(), "C");
        // The saved source number 7 lies past the last entry and is held to 5, the BIL row. OK
        // then writes the held value back, which is why DATASOURCE4 reads "5" further down.
        EXPECT_EQ(w.Combo1[4]->currentIndex(), 5);
        EXPECT_EQ(w.Combo1[3]->currentText(), "TW");
        // TW and BIL rows in red, the others not.
        EXPECT_EQ(w.Text7[3]->palette().color(QPalette::Text), QColor(255, 0, 0));
        EXPECT_EQ(w.Text7[4]->palette().color(QPalette::Text), QColor(255, 0, 0));
        EXPECT_NE(w.Text7[0]->palette().color(QPalette::Text), QColor(255, 0, 0));
        EXPECT_EQ(w.Text8->text(), "7");
        w.Command1_Click();
    }
    EXPECT_EQ(GetIniSetting("MaxPflPts", "?"), "1999");
    EXPECT_EQ(MaxPflPts, 1999);
    EXPECT_EQ(ElevationFromFiles, 2);
    EXPECT_EQ(GetIniSetting("DRV0", "?"), "/Data/Srtm");
    EXPECT_EQ(GetIniSetting("DATASOURCE4", "?"), "5");

    // From the map in memory: the rows and the no-data height stay.
    MapNoData = 3;
    {
        frmData w(nullptr);
        w.Option1[0]->setChecked(true);
        // setChecked emits no clicked signal, so the handler that hides the source frame is called
        // directly.
        w.Option1_Click();
        EXPECT_TRUE(w.Frame2->isHidden());
        w.Text8->setText("-50");
        w.Text7[0]->setText("/changed");
        w.Command1_Click();
    }
    // Only the choice itself is stored here. The -50 and "/changed" typed into the hidden frame
    // are dropped, both in the settings and in the ElevationSources kept in memory.
    EXPECT_EQ(ElevationFromFiles, 0);
    EXPECT_EQ(MapNoData, 3);
    EXPECT_EQ(GetIniSetting("DRV0", "?"), "/Data/Srtm");
    EXPECT_EQ(ElevationSources[0].folder, "/Data/Srtm");
}

TEST_F(DataWindow, PagesAndTheLastPageSurvive)
{
    {
        frmData w(nullptr);
        EXPECT_TRUE(w.Command5[0]->font().bold());
        EXPECT_FALSE(w.Command5[1]->font().bold());
        // A page is switched by moving its frame, not by hiding it: the current one stands at the
        // left edge of the first page button and the other is parked at x = -20000.
        EXPECT_EQ(w.Frame4[0]->x(), w.Command5[0]->x());
        EXPECT_EQ(w.Frame4[1]->x(), -20000);
        w.Command5_Click(1);
        EXPECT_TRUE(w.Command5[1]->font().bold());
        EXPECT_FALSE(w.Command5[0]->font().bold());
        EXPECT_EQ(w.Frame4[1]->x(), w.Command5[0]->x());
        EXPECT_EQ(w.Frame4[0]->x(), -20000);
        w.Command2_Click();
    }
    // The page number is kept outside the window and survives Cancel, so the next window opens on
    // the page last looked at.
    EXPECT_EQ(DataDialogPage, 1);
    frmData again(nullptr);
    EXPECT_EQ(again.Frame4[1]->x(), again.Command5[0]->x());
    EXPECT_TRUE(again.Command5[1]->font().bold());
}

TEST_F(DataWindow, ClutterRows)
{
    // Set before the window is built, since the label with M, K, X and Y is filled on loading. A
    // later change shows only after updatelh(), as the end of this test does it.
    ClutterModel = {2, 1.25, 0, 5};
    frmData w(nullptr);
    // Label1 can hold null entries, so the rows that were really built are counted instead of
    // taking the array's size.
    int rows = 0;
    for (QLabel* l : w.Label1)
        rows += l != nullptr;
    EXPECT_EQ(rows, 15);
    EXPECT_EQ(w.Label1[0]->text(), " 00   Вода");
    EXPECT_EQ(w.Label1[11]->text(), " 11   Рілля");
    EXPECT_EQ(w.Label1[0]->palette().color(QPalette::Window), QColor(0, 30, 70));
    EXPECT_EQ(w.Label1[0]->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    EXPECT_EQ(w.Label1[9]->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    // Class 0, water, has a fixed height and density: both its boxes are disabled, while editing
    // starts at class 1.
    EXPECT_FALSE(w.Text1[0]->isEnabled());
    EXPECT_FALSE(w.Text2[0]->isEnabled());
    EXPECT_TRUE(w.Text1[1]->isEnabled());
    EXPECT_EQ(w.Text1[2]->text(), "25");
    EXPECT_EQ(w.Text2[14]->text(), "200");
    EXPECT_EQ(w.Label4->text(), testsupport::localNumber(QStringLiteral("M=2\nK=1.250\nX=0.000\nY=5.000")));
    EXPECT_EQ(w.Frame4[1]->title(), "landheight.dat");
    ClutterModel = {};
    w.updatelh();
    EXPECT_EQ(w.Label4->text(), "");
}

TEST_F(DataWindow, SaveLoadDefaultsOkAndCancel)
{
    const QString table = dir + "/tables/own.dat";
    QDir().mkpath(dir + "/tables");
    {
        frmData w(nullptr);
        w.Text1[1]->setText("150");
        w.Text2[1]->setText("800");
        // The answer is queued before the click because the handler asks for the file name while
        // it runs.
        QueuePromptText(table);
        w.Command9_Click();
        ASSERT_TRUE(QFile::exists(table));
        // Line index 1 is class 1, and the trailing \r comes from the CRLF line ends. The file
        // gets narrower bounds than OK applies: 150 is written as 100 and 800 as 500, while the
        // boxes keep what was typed.
        EXPECT_EQ(testsupport::readBytes(table).split('\n')[1], "100,500\r");
        EXPECT_EQ(LandHeightFile, table);
        w.Command1_Click();
    }
    EXPECT_EQ(LandCoverClassTables.clutterHeight[1], 150) << "OK's bound is 200";
    // The density box holds hundredths: 800 typed is 8.0 in the table. OK takes it from the box,
    // not from the file just saved with 500.
    EXPECT_EQ(LandCoverClassTables.clutterDensity[1], 8.0);
    EXPECT_EQ(GetIniSetting("LandHeightFile", "?"), table);

    // Defaults then Cancel: the tables stay, M..Y are 0.
    ASSERT_TRUE(testsupport::writeBytes(dir + "/tables/m.dat", "0,0\r\n44,10\r\n" + QByteArray("1,1\r\n").repeated(13) +
                                                                   "3,1,2,3\r\n"));
    LandHeightFile = dir + "/tables/m.dat";
    // The table is read from the file LandHeightFile names, so the name has to be set before this
    // call.
    GetClutterHeight(-2);
    ASSERT_EQ(ClutterModel.M, 3);
    {
        frmData w(nullptr);
        // Defaults puts the standard heights into the boxes only, but clears ClutterModel at once.
        // Cancel therefore leaves class 1 at 44, yet does not bring M = 3 back.
        w.Command6_Click();
        EXPECT_EQ(w.Text1[1]->text(), "15");
        EXPECT_EQ(w.Label4->text(), "");
        w.Command2_Click();
    }
    EXPECT_EQ(LandCoverClassTables.clutterHeight[1], 44);
    EXPECT_EQ(ClutterModel.M, 0);
    EXPECT_EQ(ClutterModel.K, 0);

    // Load then Cancel: the new file and its tables stay.
    {
        frmData w(nullptr);
        QueuePromptText(table);
        // Load replaces the tables and LandHeightFile immediately, so Cancel has nothing to undo.
        // The 100 is the bounded value that Save wrote above, not the 150 that OK had stored.
        w.Command8_Click();
        EXPECT_EQ(w.Text1[1]->text(), "100");
        EXPECT_EQ(w.Frame4[1]->title(), "own.dat");
        w.Command2_Click();
    }
    EXPECT_EQ(LandHeightFile, table);
    EXPECT_EQ(LandCoverClassTables.clutterHeight[1], 100);
}

// Load of a file that is no clutter table (empty, binary, past a table's bound)
// names the file and why (style 48); the table in use and its name stay.
TEST_F(DataWindow, LoadOfAFileThatIsNoTableSaysWhyAndKeepsTheTable)
{
    const QString own = dir + "/own.dat";
    // Two rows are enough for a valid table, and the 44 of class 1 is the mark that shows later
    // whether a failed load touched anything.
    ASSERT_TRUE(testsupport::writeBytes(own, "0,0\r\n44,10\r\n"));
    LandHeightFile = own;
    GetClutterHeight(-2);
    ASSERT_EQ(LandCoverClassTables.clutterHeight[1], 44);

    const QString empty = dir + "/empty.dat", blank = dir + "/blank.dat", picture = dir + "/picture.dat",
                  huge = dir + "/huge.dat";
    ASSERT_TRUE(testsupport::writeBytes(empty, QByteArray()));
    ASSERT_TRUE(testsupport::writeBytes(blank, "\r\n  \r\n"));
    // The length is given because the data contains zero bytes; without it the array would end at
    // the first of them.
    ASSERT_TRUE(testsupport::writeBytes(picture, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte past the bound, the smallest size that must be refused.
        ASSERT_TRUE(f.resize(readbound::kClutterTable + 1));   // sparse
    }
    const QString kept = QStringLiteral(" Таблицю висот не змінено.");
    const QString noRows = QStringLiteral("\r\nФайл порожній: у ньому немає жодного рядка \"висота,щільність\".") + kept;
    const struct {
        QString file, said;
    } cases[] = {
        {empty, empty + noRows},
        {blank, blank + noRows},
        {picture, picture + QStringLiteral("\r\nЦе не файл висоти землі: це двійковий файл, а не текст рядків "
                                           "\"висота,щільність\".") + kept},
        {huge, huge + QStringLiteral("\r\n") + FileTooLargeReason(readbound::kClutterTable + 1, readbound::kClutterTable)
                   + kept},
    };
    frmData w(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // The same window serves all cases, so the earlier prompts are cleared and last() can only
        // be this file's message.
        ClearPrompts();
        QueuePromptText(c.file);
        w.Command8_Click();
        ASSERT_FALSE(AskedPrompts().isEmpty());
        EXPECT_EQ(AskedPrompts().last().kind, PromptKind::Message);
        EXPECT_EQ(AskedPrompts().last().text, c.said);
        EXPECT_EQ(AskedPrompts().last().style, 48);
        EXPECT_EQ(LandHeightFile, own);
        EXPECT_EQ(LandCoverClassTables.clutterHeight[1], 44);
        EXPECT_EQ(w.Text1[1]->text(), "44");
    }
    w.Command2_Click();
}

TEST_F(DataWindow, LandCoverFileChoices)
{
    LandCoverFile = dir + "/lc/world.img";
    QDir().mkpath(dir + "/tiles");
    {
        frmData w(nullptr);
        EXPECT_TRUE(w.Option2[1]->isChecked());
        EXPECT_EQ(w.Text24->text(), dir + "/lc/world.img");
        w.Option2[0]->setChecked(true);
        w.Option2_Click(0);
        // Changing the kind keeps the folder of the current file and replaces its name with the
        // pattern for .lcv tiles.
        EXPECT_EQ(w.Text24->text(), dir + "/lc/*.lcv");
        QueuePromptText(dir + "/tiles");
        w.Command4_Click();
        EXPECT_EQ(AskedPrompts().last().title, "Відкрити файл про рослинність");
        EXPECT_EQ(AskedPrompts().last().flags, 64);
        EXPECT_EQ(w.Text24->text(), dir + "/tiles/*.lcv");
        w.Command1_Click();
    }
    EXPECT_EQ(LandCoverFile, dir + "/tiles/*.lcv");
    EXPECT_EQ(GetIniSetting("LandcoverLCV", "?"), dir + "/tiles/*.lcv");
    // Each kind keeps its own path: the .img path stays here although the tiles were chosen, and
    // LandCoverFile names the one in use.
    EXPECT_EQ(GetIniSetting("LandcoverIMG", "?"), dir + "/lc/world.img");
    EXPECT_EQ(GetIniSetting("LandCoverFile", "?"), dir + "/tiles/*.lcv");
}

TEST_F(DataWindow, PerformanceTestWithAnInjectedClockAndEngine)
{
    frmData w(nullptr);
    double now = 0;
    int calls = 0;
    w.TimingClock = [&now] { return now; };
    // Each call takes 0.01 s per 100 intervals; step i then takes 0.05 i s.
    w.TimingEngine = [&now, &calls](const double* h, double*, const double*, const double*, const std::uint8_t*,
                                    PropParamsBlock*) {
        ++calls;
        now += h[1] / 100.0 * 0.01;
        return 0;
    };
    RunLevel = 4;
    w.Command3_Click();
    EXPECT_EQ(calls, 0) << "nothing while an operation runs";
    EXPECT_TRUE(AskedPrompts().isEmpty());
    RunLevel = 0;
    w.Command3_Click();
    // Twenty table lines share 100 calls, five a line. At 200 points one call adds 0.02 s, so five
    // give the 0.100 s expected in that line: the table shows the sum of the calls, not their
    // mean.
    EXPECT_EQ(calls, 100);
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].style, 0);
    QString want = QStringLiteral("Продуктивність комп’ютера\r\nКількість точок\tОрієнтовний час розрахунків\r\n");
    for (int i = 1; i <= 20; ++i)
        want += QString::number(100 * i) + "\t\t" + testsupport::localNumber(QString::number(i / 20.0, 'f', 3)) + "\r\n";
    EXPECT_EQ(AskedPrompts()[0].text, want);
    EXPECT_TRUE(AskedPrompts()[0].text.endsWith(testsupport::localNumber(QStringLiteral("2000\t\t1.000\r\n"))));
    EXPECT_EQ(RunLevel, 0);
    EXPECT_EQ(double(PropParams.Frequency), 300) << "the test's block stays";
}

TEST_F(DataWindow, ShiftReleaseOverHeightBoxesOpensTheConverter)
{
    frmData w(nullptr);
    for (QLineEdit* box : {w.Text8, w.Text1[3]}) {
        // Reset for each box, so that the 1 found afterwards was set by this release and not left
        // over from the previous one.
        ConversionKind = 0;
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                            Qt::ShiftModifier);
        QCoreApplication::sendEvent(box, &release);
        EXPECT_EQ(ConverterTarget.data(), box);
        EXPECT_EQ(ConversionKind, 1);
    }
}

TEST_F(DataWindow, ToolbarButtonRunsTheModalWindowAndRefreshesLandCover)
{
    MainForm = new MainWindow();
    RegisterTerrainCommands();
    std::vector<bool> refreshed;
    DataRefreshLandCover = [&refreshed](bool force) { refreshed.push_back(force); };
    bool modal = false;
    // The hook plays the user while the modal window is open: it must press OK itself, as nobody
    // else closes the window and the toolbar command returns only after that.
    DataWindowOpenedHook = [this, &modal](frmData* w) {
        modal = w->isModal() && w->parentWidget() == MainForm.data();
        w->Option2[1]->setChecked(true);
        w->Text24->setText(dir + "/new.img");
        w->Command1_Click();
    };
    MainForm->RunToolbarCommand(62);
    EXPECT_TRUE(modal);
    EXPECT_EQ(LandCoverFile, dir + "/new.img");
    DataWindowOpenedHook = [](frmData* w) { w->Command1_Click(); };
    MainForm->RunToolbarCommand(62);
    // The land cover is refreshed after both runs, but forced only after the first, where the file
    // name changed; the second OK left it as it was.
    EXPECT_EQ(refreshed, std::vector<bool>({true, false}));
    EXPECT_FALSE(DataParametersWindow);
}

}  // namespace
