// The merge dialog on the real main window: how it is reached, the values it
// keeps in the settings, the dispatch of "Малювати" to the sources, the presets
// from the target's ground resolution, folder browsing and the near-white flag.
#include "commands/ui/commands.h"
#include "imagery/mergedialog.h"
#include "imagery/settings_vars.h"
#include "imagery/ui/commands.h"
#include "imagery/ui/frmmerge.h"
#include "picture/settings_vars.h"
#include "picture/ui/picwindow.h"
#include "runtime/settings.h"
#include "runtime/settings_vars.h"
#include "shell/tests/shell_fixture.h"
#include "terrain/ui/services.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QRegularExpression>
#include <QFileInfo>

namespace {

// Tests the merge dialog both as the program opens it and as an object built directly on the main
// window. A test adds pictures to the MDI area, the last one becoming active and so the target,
// and writes settings as text. The dialog's constructor takes up both; the test then sets widgets
// and calls Apply_Click or Cancel_Click itself. Outcomes are read from the MergeDialog record, the
// saved settings, the recorded prompts and the status text. That record outlives a dialog, so
// SetUp starts it afresh for each test.
class MergeDialogTest : public ShellRun {
protected:
    void SetUp() override
    {
        ShellRun::SetUp();
        ASSERT_EQ(Start(), 0);
        RegisterCommandsCommands();
        RegisterImageryCommands();
        MergeDialog = MergeDialogRecord();
        // With no template the Virtual Earth option is hidden, while the Google template below
        // keeps that option visible; the visibility checks rely on this pair.
        VirtualEarthTileHost.clear();
        GoogleMapTileHost = QStringLiteral("https://tiles.example/{z}/{x}/{y}");
        PicSaveOptions.PngWhiteTrans = false;
    }
    void TearDown() override
    {
        // Hooks refer to locals of the finished test, so they are dropped before the windows are
        // taken down.
        WindowShownHook = nullptr;
        ResetWindowRegistry();
        SourcePicture = nullptr;
        // A picture already destroyed with its subwindow leaves a null pointer here, and deleting
        // null does nothing.
        for (auto& p : pictures)
            delete p.data();
        ShellRun::TearDown();
    }
    // A map picture of kind `kind`, width x height pixels over the box, made active.
    frmPic* Picture(int16_t kind, const QString& file, int width = 200, int height = 100, float west = 30,
                    float east = 31.40625f, float north = 50, float south = 49.5f)
    {
        auto* p = new frmPic;
        pictures << p;
        p->Pictype = kind;
        p->filename = file;
        p->setWindowTitle(FileNameOfPath(file));
        // The size is given to the picture box alone and no dib is made; the presets need no more
        // than the pixel size and the corners.
        p->Picture1->Resize(width, height);
        p->lon1 = p->lon4 = west;
        p->lon2 = p->lon3 = east;
        p->lat1 = p->lat2 = north;
        p->lat3 = p->lat4 = south;
        auto* area = MainForm->findChild<QMdiArea*>();
        QMdiSubWindow* sub = area->addSubWindow(p);
        sub->show();
        // Making the new picture active turns it into the target of the next dialog, so a test
        // that adds several must add its target last or call Activate().
        area->setActiveSubWindow(sub);
        return p;
    }
    void Activate(frmPic* p)
    {
        // The MDI area knows subwindows, not pictures, so the one wrapping p is searched for. If
        // none does, the active window stays as it was.
        auto* area = MainForm->findChild<QMdiArea*>();
        for (QMdiSubWindow* s : area->subWindowList())
            if (s->widget() == p)
                area->setActiveSubWindow(s);
    }
    QList<QPointer<frmPic>> pictures;
};

TEST_F(MergeDialogTest, ReachedFromTheMenuTheKeyTheToolbarAndTheMapWindow)
{
    QStringList shown;
    // The hook notes the title of each dialog shown and cancels it, so the list both counts the
    // showings and proves which picture they were opened for.
    WindowShownHook = [&](const QString& name, QObject* window, WindowShow how) {
        auto* dialog = qobject_cast<frmMerge*>(window);
        ASSERT_NE(dialog, nullptr) << name.toStdString();
        EXPECT_EQ(how, WindowShow::Modal);
        EXPECT_EQ(dialog->parentWidget(), MainForm.data());
        shown << dialog->windowTitle();
        dialog->Cancel_Click();
    };
    QAction* item = MainForm->MenuAction("mnuEditMerge");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("&Об’єднати зображення..."));
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::Key_F7));

    Picture(0, "/pics/plain.png");   // not a map picture: nothing opens
    item->trigger();
    MainForm->RunToolbarCommand(19);
    TerrainWindowServices.mergeWindow();
    EXPECT_TRUE(shown.isEmpty());

    for (int16_t kind : {1, 2}) {
        frmPic* map = Picture(kind, "/maps/map.bmp");
        map->setWindowTitle("map.bmp");
        item->trigger();
        MainForm->RunToolbarCommand(19);
        TerrainWindowServices.mergeWindow();   // the map properties window after drawing
    }
    // Two kinds of map picture times three ways in: the menu item, toolbar command 19 and the
    // service used by the map window.
    EXPECT_EQ(shown.size(), 6);
    for (const QString& t : shown)
        EXPECT_EQ(t, QStringLiteral("Об’єднати зображення через map.bmp"));
    EXPECT_FALSE(StatusText.contains(QStringLiteral("Ще не зроблено")));
}

// MergeSource holds the source times 100 plus its layer, and the source is kept within 0 to 11. So
// 500 gives source 5, 1234 would give 12 and ends as 11, and -5 ends as 0.
TEST_F(MergeDialogTest, StoredValuesSelectTheSourceAndItsLevels)
{
    Picture(2, "/maps/target.png");
    SaveIniSetting(MergeContrastKey(5), "2.5");
    // Levels are stored under a key per source, and the reader has to accept a decimal comma as
    // well as a point: this must come out as 0.75.
    SaveIniSetting(MergeBrightnessKey(5), "0,75");   // as a Ukrainian desktop writes it
    struct Case {
        const char* stored;
        int source;
        int layerOption;   // ticked layer option, 0: none checked here
    } cases[] = {
        {"500", 5, 0},
        {"1234", 11, 0},
        {"-5", 0, 0},
        {"802", 8, 801},   // the stored layer is not read: Virtual Earth's roads
        {"1002", 10, 1001},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stored);
        // The record keeps layers between dialogs, so without this reset one case could pass its
        // layer on to the next.
        MergeDialog = MergeDialogRecord();
        SaveIniSetting("MergeSource", k.stored);
        frmMerge dialog(MainForm);
        EXPECT_EQ(MergeDialog.SourceIndex, k.source);
        // The test allows for a source number that has no option button, so count() is asked
        // before the subscript.
        if (dialog.Source.count(k.source))
            EXPECT_TRUE(dialog.Source[k.source]->isChecked());
        // The dialog is never shown in this test, so isVisible() would be false throughout;
        // isVisibleTo() tells whether a frame would appear once the dialog does. Slots of Frame3
        // may be null.
        for (int i = 0; i < 12; ++i)
            if (dialog.Frame3[size_t(i)])
                EXPECT_EQ(dialog.Frame3[size_t(i)]->isVisibleTo(&dialog), i == k.source) << i;
        if (k.layerOption)
            EXPECT_TRUE(dialog.Source[k.layerOption]->isChecked());
        if (k.source == 5) {
            EXPECT_EQ(MergeDialog.SourceBrightness[5], 0.75f);
            // The scroll bar counts tenths, so a contrast of 2.5 stands at 25, while the label
            // writes the number in the system's locale.
            EXPECT_EQ(dialog.HScroll1->value(), 25);
            EXPECT_EQ(dialog.Label9->text(), QStringLiteral("Контраст=") + QLocale::system().toString(2.5));
        }
        // Virtual Earth has no template here: its option is hidden, its frame shown.
        EXPECT_FALSE(dialog.Source[8]->isVisibleTo(&dialog));
        EXPECT_TRUE(dialog.Source[10]->isVisibleTo(&dialog));
        dialog.Cancel_Click();
    }
}

// The dialog is built anew at every showing, while the layer chosen in each source
// is kept for the run: a second showing finds each source's last layer, never the
// options the design ticks.
TEST_F(MergeDialogTest, LaterShowingsFindTheLayerLastChosenForEachSource)
{
    Picture(2, "/maps/target.png");
    // Source 8 needs a template before its layers can be chosen; SetUp left it empty.
    VirtualEarthTileHost = QStringLiteral("https://tiles.example/{q}");
    const struct Case {
        // An option number is the source times 100 plus the layer: 402 is layer 2 of source 4.
        int source, option;
    } cases[] = {
        {4, 402},    // "BNDT 250K"
        {4, 400},    // "Ортозображення"
        {8, 802},    // "Гібрид"
        {8, 803},    // aerial photos
        {9, 902},    // aerial photos
        {10, 1002},  // aerial photos
        {3, 302},    // "Аерофотознімки"
        {2, 220},    // "Топографічна карта"
    };
    QAction* merge = MainForm->MenuAction("mnuEditMerge");
    ASSERT_NE(merge, nullptr);
    int showings = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.option);
        // The setting is written with layer 0, so the layer expected at the second showing has to
        // come from the MergeDialog record, which is not reset between the two.
        SaveIniSetting("MergeSource", QString::number(k.source * 100));
        WindowShownHook = [&](const QString&, QObject* w, WindowShow) {
            auto* d = qobject_cast<frmMerge*>(w);
            ASSERT_NE(d, nullptr);
            ++showings;
            d->Source[k.option]->setChecked(true);
            d->Cancel_Click();
        };
        merge->trigger();
        // This second hook replaces the one that ticked the option, so the same menu action now
        // checks what the first showing left behind.
        WindowShownHook = [&](const QString&, QObject* w, WindowShow) {
            auto* d = qobject_cast<frmMerge*>(w);
            ASSERT_NE(d, nullptr);
            ++showings;
            EXPECT_EQ(MergeDialog.SourceIndex, k.source);
            EXPECT_TRUE(d->Source[k.option]->isChecked()) << d->Source[k.option]->text().toStdString();
            const int layer = MergeDialog.SourceLayer[size_t(k.source)];
            // For source 2 the tens digit is the theme and the units digit the resolution, which
            // is preset from the target. A layer of 23 becomes 20 here and matches option 220;
            // other sources compare the whole layer.
            EXPECT_EQ(k.source == 2 ? layer / 10 * 10 : layer, k.option % 100);   // 2: theme and resolution
            d->Cancel_Click();
        };
        merge->trigger();
    }
    // One more showing: going through the sources finds the last layer of each.
    WindowShownHook = [&](const QString&, QObject* w, WindowShow) {
        auto* d = qobject_cast<frmMerge*>(w);
        ASSERT_NE(d, nullptr);
        ++showings;
        // Where the table above has two entries for a source, the later one counts: 400 for source
        // 4 and 803 for source 8.
        const std::pair<int, int> last[] = {{4, 400}, {8, 803}, {9, 902}, {10, 1002}, {3, 302}, {2, 220}};
        for (const auto& [source, option] : last) {
            d->Source[source]->setChecked(true);
            EXPECT_TRUE(d->Source[option]->isChecked()) << option;
        }
        d->Cancel_Click();
    };
    merge->trigger();
    // Eight cases shown twice plus the last showing make 17. The count also catches a hook that
    // was never called, whose checks would otherwise be skipped silently.
    EXPECT_EQ(showings, 2 * int(std::size(cases)) + 1);
}

TEST_F(MergeDialogTest, CancelStoresTheLevelsButNotTheChoicesOfMalyuvaty)
{
    Picture(2, "/maps/target.png");
    SaveIniSetting("MergeSource", "500");
    SaveIniSetting("CADRG", "0");
    SaveIniSetting("MergeFilter", "*.bmp");
    // The variable and the stored filter differ, so the last check can tell a pattern written at
    // unload from the old one left in place.
    MergeFileFilter = "*.png";
    frmMerge dialog(MainForm);
    // 37 tenths are stored as 3.7 even though the dialog is cancelled; the CADRG tick below must
    // not reach the settings.
    dialog.HScroll1->setValue(37);
    dialog.Check2->setChecked(true);
    dialog.Cancel_Click();
    EXPECT_EQ(GetIniSetting(MergeContrastKey(5), "?"), "3.7");
    EXPECT_EQ(GetIniSetting("CADRG", "?"), "0");
    EXPECT_EQ(GetIniSetting("MergeFilter", "?"), "*.png");   // written at every unload
}

TEST_F(MergeDialogTest, ATargetThatIsNotAMapPictureWritesNothing)
{
    Picture(0, "/pics/plain.png");
    SaveIniSetting("MergeMode", "3");
    {
        // The inner block destroys the dialog before the setting is read, so a write made during
        // destruction would be noticed too.
        frmMerge dialog(MainForm);
        dialog.Mode[1]->setChecked(true);
        dialog.Cancel_Click();
    }
    EXPECT_EQ(GetIniSetting("MergeMode", "?"), "3");
}

// Each case compares the whole list of prompts, so an unexpected extra question fails it as surely
// as a missing one.
TEST_F(MergeDialogTest, MalyuvatyDispatchesToTheChosenSource)
{
    frmPic* target = Picture(2, "/maps/target.png");
    target->PicSet();
    struct Case {
        const char* what;
        int source, option;   // option: layer option to tick, 0 none
        bool tickLegendLowerRight, tickCadrg;
        QString question;     // the keep question asked, "" none
    } cases[] = {
        {"land cover, legend lower right", 5, 0, true, false, "Зберегти Рослинність у зображенні?"},
        {"another picture, none open", 0, 0, false, false, ""},
        {"source 7", 7, 0, false, false, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The dialog takes its target from the active window when it is built, so the target is
        // made active again for each round.
        Activate(target);
        SaveIniSetting("MergeSource", QString::number(k.source * 100));
        ClearPrompts();
        frmMerge dialog(MainForm);
        ASSERT_EQ(MergeDialog.SourceIndex, k.source);
        dialog.Mode[2]->setChecked(true);
        if (k.option)
            dialog.Source[k.option]->setChecked(true);
        // Option2[3] puts the legend in the lower right corner. A drawn legend counts as something
        // to keep, so the question is due whether or not land cover was found.
        if (k.tickLegendLowerRight) {
            dialog.Check1->setChecked(true);
            dialog.Option2[3]->setChecked(true);
        }
        dialog.Check2->setChecked(k.tickCadrg);
        dialog.Apply_Click();
        QStringList asked;
        for (const PromptRequest& r : AskedPrompts())
            asked << r.text;
        EXPECT_EQ(asked, k.question.isEmpty() ? QStringList() : QStringList{k.question});
        // Applying writes back source times 100 plus the layer, the form the next dialog reads.
        EXPECT_EQ(GetIniSetting("MergeSource", "?"),
                  QString::number(k.source * 100 + MergeDialog.SourceLayer[size_t(k.source)]));
    }
}

// The chart source runs the real imports: ADRG tells of a folder without a
// rectangle; CADRG over a folder without frames draws nothing and offers nothing
// for keeping.
TEST_F(MergeDialogTest, MalyuvatyRunsTheChartImports)
{
    frmPic* target = Picture(2, "/maps/target.png");
    target->PicSet();
    const QString empty = testsupport::scratchDir();
    for (bool cadrg : {false, true}) {
        SCOPED_TRACE(cadrg);
        Activate(target);
        SaveIniSetting("MergeSource", "600");
        ClearPrompts();
        frmMerge dialog(MainForm);
        ASSERT_EQ(MergeDialog.SourceIndex, 6);
        dialog.Text6->setText(empty);
        dialog.Check2->setChecked(cadrg);
        dialog.Apply_Click();
        // This has to be an ASSERT: the text of prompt 0 is read next, and the list may be empty.
        ASSERT_EQ(AskedPrompts().size(), cadrg ? 0 : 1);
        if (!cadrg)
            EXPECT_EQ(AskedPrompts()[0].text, QStringLiteral("Не знайдено файл ADRG\r\n") + empty);
        // The typed folder is kept for both formats, although neither import finds anything in it.
        EXPECT_EQ(AdrgFolder, empty);
    }
}

// The internet sources run the real tile merge: from an empty cache in cache-only
// mode every tile shows its fetch text (its key tells the map type and the zoom),
// the National Map's layer picks its cache sub-folder; no tile read, nothing
// drawn, so nothing is offered for keeping.
TEST_F(MergeDialogTest, MalyuvatyMergesWebTiles)
{
    frmPic* target = Picture(2, "/maps/target.png");
    target->PicSet();
    // These settings are shared by the whole process, so they are put back at the end of the test.
    const InternetSettingsRecord saved = InternetSettings;
    struct Case {
        const char* what;
        int source, option;
        // Google keys have one letter of q, r, t, s per zoom level, so at zoom 11 the pattern asks
        // for exactly 11 letters. The other two services use plain numbers, which tell nothing of
        // the zoom; there the cache sub-folder checks it.
        const char* keyPattern;   // %z: the zoom
        const char* label;
        const char* folder;       // made below the cache folder
    } cases[] = {
        {"Google aerial", 10, 1002, "^[qrts]{%z}\\.jpeg$", "GoogleMap", "%z"},
        {"Google roads", 10, 1001, "^[qrts]{%z}\\.png$", "GoogleMap", "%z"},
        {"National Map aerial", 9, 902, "^\\d+\\.jpg$", "NationalMap", "a/%z"},
        {"National Map roads", 9, 901, "^\\d+\\.jpg$", "NationalMap", "r/%z"},
        {"OpenStreetMap", 11, 0, "^\\d+\\.png$", "OpenStreetMap", "%z"},
    };
    QStringList statuses;
    // A fetch text is soon overwritten by the next status, so the status is collected at each
    // event pump rather than read at the end.
    OperationHooks.ProcessEvents = [&statuses] { statuses << StatusText; };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QString cache = testsupport::scratchDir();
        InternetSettings.GoogleMapPath = InternetSettings.NationalMapPath = InternetSettings.OpenStreetMapPath = cache;
        // Mode 2 reads from the cache only, so the test needs no network.
        InternetSettings.GoogleMapSave = InternetSettings.NationalMapSave = InternetSettings.OpenStreetMapSave = 2;
        Activate(target);
        SaveIniSetting("MergeSource", QString::number(k.source * 100));
        ClearPrompts();
        statuses.clear();
        frmMerge dialog(MainForm);
        if (k.option)
            dialog.Source[k.option]->setChecked(true);
        // Each service has its own zoom bar. The value is read before Apply_Click because both the
        // key pattern and the folder name depend on it.
        const QScrollBar* bar = k.source == 9 ? dialog.HScroll7 : k.source == 10 ? dialog.HScroll4 : dialog.HScroll5;
        const QString zoom = QString::number(bar->value());
        dialog.Apply_Click();
        const QRegularExpression key(QString::fromLatin1(k.keyPattern).replace("%z", zoom));
        const QString fetch = QStringLiteral("Отримати з Інтернету... ");
        bool fetched = false;
        for (const QString& s : statuses)
            if (s.startsWith(fetch) && key.match(s.mid(fetch.size())).hasMatch())
                fetched = true;
        EXPECT_TRUE(fetched) << statuses.join(" | ").toStdString();
        EXPECT_TRUE(QFileInfo(cache + "/" + QString::fromLatin1(k.folder).replace("%z", zoom)).isDir());
        EXPECT_TRUE(AskedPrompts().isEmpty()) << AskedPrompts().value(0).text.toStdString();
    }
    // The hook holds a reference to statuses, which ends with this function.
    OperationHooks.ProcessEvents = nullptr;
    InternetSettings = saved;
}

// Zoom follows from the degrees under 256 pixels. In the first case 256 x 1.40625 / 2000 = 0.18,
// close to the 360 / 2048 = 0.176 of a zoom 11 tile. The limits show in the next two: not below 2,
// not above 18, and 15 for the National Map.
TEST_F(MergeDialogTest, PresetsFromTheGroundResolution)
{
    struct Case {
        const char* what;
        int width, height;
        float west, east, north, south;
        int zoom3, zoom7;    // HScroll3, HScroll7
        int resolution;      // ticked Option1
    } cases[] = {
        // 2000 pixels over 1.40625 degrees: D = 0.18 degrees per tile, zoom 11.
        {"zoom 11", 2000, 100, 30, 31.40625f, 50.0f, 49.99f, 11, 11, 3},
        {"very wide: zoom 2", 100, 100, -170, 170, 60, 50, 2, 2, 5},
        {"very narrow: 18, the National Map 15", 4000, 4000, 30, 30.001f, 50.001f, 50, 18, 15, 0},
        // 1111.3 m of latitude over 111 rows: about 10 m per pixel, "8m".
        {"10 m per pixel", 112, 112, 30, 30.01f, 50.01f, 50, 14, 14, 3},
        {"40 m per pixel", 112, 112, 30, 30.04f, 50.04f, 50, 12, 12, 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Pictures from earlier cases stay open; the newest is active and so supplies the presets.
        Picture(2, "/maps/t.png", k.width, k.height, k.west, k.east, k.north, k.south);
        frmMerge dialog(MainForm);
        EXPECT_EQ(dialog.HScroll3->value(), k.zoom3);
        EXPECT_EQ(dialog.HScroll7->value(), k.zoom7);
        EXPECT_EQ(dialog.HScroll4->value(), k.zoom3);
        EXPECT_TRUE(dialog.Option1[size_t(k.resolution)]->isChecked());
        dialog.Cancel_Click();
    }
    double m = 0;
    // The second argument is the option in force, handed back when no option fits; in the next
    // call 10 metres picks option 3 whatever was set.
    EXPECT_EQ(ResolutionOption(0.5, 4), 4);   // finer than every option: unchanged
    EXPECT_EQ(ResolutionOption(10, 0), 3);
    // Rows of the same height (a zero-height frame): no resolution, no zoom.
    frmPic* flat = Picture(2, "/maps/flat.png", 100, 100, 30, 31, 50, 50);
    EXPECT_FALSE(TargetMetresPerPixel(flat, m));
    // Moving the east corners onto the west edge leaves the frame no width either, and without a
    // width in degrees no tile zoom can be worked out.
    flat->lon2 = flat->lon3 = 30;
    int z = 0;
    EXPECT_FALSE(TargetTileZoom(flat, z));
}

TEST_F(MergeDialogTest, BrowsingTheFileFolderSuggestsAPattern)
{
    Picture(2, "/maps/target.png");
    const QString pictures = testsupport::scratchDir(), empty = testsupport::scratchDir();
    // Ignoring case, PNG has two files against one JPG, and "*.png" is the pattern expected. The
    // contents are not real pictures, so the names alone must decide.
    for (const char* n : {"x.jpg", "y.png", "z.PNG"})
        ASSERT_TRUE(testsupport::writeBytes(pictures + "/" + n, "x"));
    struct Case {
        QString answer;
        // The cases depend on their order, as one dialog serves them all: the third answer is a
        // refusal, which has to leave the folder and pattern of the second untouched.
        QString folder, pattern;
    } cases[] = {{pictures, pictures, "*.png"}, {empty, empty, "*.*"}, {"", empty, "*.*"}};
    frmMerge dialog(MainForm);
    for (const Case& k : cases) {
        QueuePromptText(k.answer, !k.answer.isEmpty());
        dialog.Command4_Click();
        EXPECT_EQ(dialog.Text2->text(), k.folder);
        EXPECT_EQ(dialog.Text3->text(), k.pattern);
    }
    dialog.Cancel_Click();
}

TEST_F(MergeDialogTest, OtherPicturesTheNearWhiteFlagAndTheChartFolder)
{
    // Of the four pictures the list may offer two: the plain one is not a map picture, and the
    // target is not merged into itself.
    frmPic* first = Picture(1, "/a/same.png");
    Picture(2, "/b/same.png");
    Picture(0, "/c/plain.png");
    frmPic* target = Picture(2, "/maps/target.png");
    Activate(target);
    SaveIniSetting("LastMerge", "same.png");
    SaveIniSetting("MergeSource", "0");
    frmMerge dialog(MainForm);
    ASSERT_EQ(dialog.Combo1->count(), 2);
    EXPECT_EQ(dialog.Combo1->itemText(0), "same.png");
    EXPECT_EQ(dialog.Combo1->itemText(1), "same.png");
    // Both entries match the stored name, and the first match is selected.
    EXPECT_EQ(dialog.Combo1->currentIndex(), 0);
    // Equal names cannot be told apart by their text, so OtherPictures() is checked for the
    // picture itself.
    EXPECT_EQ(dialog.OtherPictures().first(), static_cast<PicDoc*>(first));
    EXPECT_EQ(dialog.Command2->text(), "Огляд…...");   // the chart folder's browse: an ellipsis and three points
    dialog.Check5->setChecked(true);
    // The trailing blank must be trimmed before the folder is kept, as the last check shows.
    dialog.Text6->setText("/data/Charts ");
    dialog.Apply_Click();
    EXPECT_TRUE(PicSaveOptions.PngWhiteTrans);
    EXPECT_EQ(AdrgFolder, "/data/Charts");
}

}  // namespace
