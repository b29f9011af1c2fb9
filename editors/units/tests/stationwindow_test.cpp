// Station copy, paste, export and the import window, driven through the unit
// properties window offscreen.
#include "editors/units/stationfiles.h"
#include "editors/units/ui/frmunit.h"
#include "editors/units/ui/frmunitex.h"
#include "editors/units/ui/unitwindows.h"
#include "network/netdraw.h"
#include "terrain/settings_vars.h"
#include "platform/codepage.h"
#include "platform/promptsink.h"
#include "runtime/settings.h"
#include "runtime/uitext/uitext.h"
#include "testing/testsupport.h"
#include "unitfixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// Swaps the process-wide default locale for the life of the object, and the destructor puts the
// old one back even when a test leaves the scope early. `before` is initialised ahead of the
// constructor body, so it holds the locale from before setDefault.
struct LocaleScope {
    explicit LocaleScope(const QLocale& l) : before(QLocale()) { QLocale::setDefault(l); }
    ~LocaleScope() { QLocale::setDefault(before); }
    QLocale before;
};

}  // namespace

// Adds a scratch settings file, the bound station actions and a position hook with known
// elevations to the ten-unit project, and owns the window under test. Tests prepare the units
// first and then call Open, because the window reads the current unit while it is built.
class StationWindow : public UnitProject {
protected:
    void SetUp() override
    {
        // Runs first because it resets UnitEditorHooks; a SetUnitPosition set before it would be
        // lost.
        UnitProject::SetUp();
        InitLanguage();
        dir = testsupport::scratchDir();
        savedSettings = SettingsFilePath;
        // The empty scratch file means no UnitFile is remembered at the start, which the first-use
        // checks for export and import rely on.
        SettingsFilePath = dir + QStringLiteral("/ovx.ini");
        testsupport::writeBytes(SettingsFilePath, QByteArray());
        // Cleared so that nothing left by an earlier test survives into the binding that follows.
        UnitCopyHook = UnitPasteHook = UnitImportHook = UnitExportHook = nullptr;
        BindStationActions();
        // The elevation data: 0 everywhere but east of 0 degrees, where it is 300 m.
        UnitEditorHooks.SetUnitPosition = [](float lon, float lat) {
            // The hook moves whatever unit CurrentUnit names, so the unit to move must be current
            // before a paste.
            Units(CurrentUnit).lon = lon;
            Units(CurrentUnit).lat = lat;
            // The comparison is strict: longitude 73.5 gives 300, while -73.5 and 0 itself give 0.
            // The placemark tests read that 0 as no elevation found.
            Units(CurrentUnit).elevation = lon > 0 ? 300.0f : 0.0f;
        };
    }
    void TearDown() override
    {
        // The window goes first, while the hooks and the scratch settings path it was using are
        // still in place.
        win.reset();
        // The import hooks capture locals of the test by reference, so they must not outlive the
        // test body.
        UnitImportOpenedHook = nullptr;
        SettingsFilePath = savedSettings;
        UnitProject::TearDown();
    }
    // CurrentUnit is set before construction because the constructor loads that unit. The fixture
    // keeps ownership, and the returned pointer is valid until the next Open or TearDown.
    frmUnit* Open(int current)
    {
        CurrentUnit = int16_t(current);
        win = std::make_unique<frmUnit>();
        return win.get();
    }
    // Replaces the ten-unit project with n units in two nets. Call it before Open, since an open
    // window would still list the old units.
    void MakeUnits(int n)
    {
        InitNetData(2, n, 2);
        LinkCache.Redim(2, n);
        for (int u = 1; u <= n; ++u) {
            // Names are brought to the fixed length, so tests either trim them or compare with
            // another FixedText value.
            Units(u).name = FixedText(QStringLiteral("U%1").arg(u), kUnitNameLength);
            Units(u).lat = 40.0f + float(u) / 10;
            Units(u).lon = 20.0f;
            // The same marks for each unit in net 1 make it easy to see later that an import left
            // the (net, unit) tables alone.
            NetMember(1, u) = 0x80;
            NetMemberSystem(1, u) = 2;
        }
    }
    QString dir;
    QString savedSettings;
    std::unique_ptr<frmUnit> win;
};

// Each paste starts from what the one before left in unit 2 and in the elevation box, so the order
// of the steps matters. The sign of the pasted longitude decides whether the position hook answers
// 300 or 0.
TEST_F(StationWindow, CopyAndPasteThroughTheClipboard)
{
    Units(1).lat = 45.5f;
    Units(1).lon = -73.5f;
    Units(1).elevation = 100;
    frmUnit* w = Open(1);
    QClipboard* clip = QGuiApplication::clipboard();
    // A known old text keeps the next check from passing on something already on the clipboard.
    clip->setText(QStringLiteral("old"));
    w->Command10->click();
    // The station text in the regional format.
    EXPECT_EQ(clip->text(), QStringLiteral("45.5\t-73.5\t100\r\n").replace(QLatin1Char('.'), QLocale().decimalPoint()));
    {
        // The window was opened under the previous locale, so a decimal comma here shows that copy
        // asks for the locale at the time of the key press.
        const LocaleScope uk(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
        QTest::keyClick(w, Qt::Key_O, Qt::ControlModifier);
        EXPECT_EQ(clip->text(), QStringLiteral("45,5\t-73,5\t100\r\n"));
        // Pasted on another unit, it takes position and elevation; the name stays.
        w->List1->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
        // Row 1 is unit 2. The button must start disabled, or the later check that a paste enables
        // it would prove nothing.
        EXPECT_FALSE(w->Command7->isEnabled());
        // Pasting stays inside the locale scope because the clipboard text now has decimal commas.
        QTest::keyClick(w, Qt::Key_P, Qt::ControlModifier);
    }
    EXPECT_EQ(Units(2).lat, 45.5f);
    EXPECT_EQ(Units(2).lon, -73.5f);
    // The hook stored 0 for longitude -73.5, so 100 can have come only from the pasted text.
    EXPECT_EQ(Units(2).elevation, 100.0f);
    EXPECT_EQ(Units(2).name.trimmed(), QStringLiteral("Unit2"));
    EXPECT_TRUE(w->Command7->isEnabled()) << "a paste sets the changed mark";
    EXPECT_EQ(w->Text2->text(), QStringLiteral("100"));

    // A placemark where elevation data answer: renamed and moved, the data's elevation kept.
    clip->setText(QStringLiteral("<Placemark><name>Hill</name><coordinates>73.5,45.5,250</coordinates></Placemark>"));
    // Longitude 73.5 makes the hook store 300, and that wins over the 250 in the placemark.
    w->Command11->click();
    EXPECT_EQ(Units(2).name.trimmed(), QStringLiteral("Hill"));
    EXPECT_EQ(w->List1->item(1)->text().trimmed(), QStringLiteral("Hill"));
    EXPECT_EQ(Units(2).elevation, 300.0f);
    // Where none answer: the pasted altitude.
    clip->setText(QStringLiteral("<Placemark><name>Hill</name><coordinates>-73.5,45.5,250</coordinates></Placemark>"));
    // At -73.5 the hook stores 0, so the altitude 250 from the placemark is used and shown in the
    // box.
    w->Command11->click();
    EXPECT_EQ(Units(2).elevation, 250.0f);
    EXPECT_EQ(w->Text2->text(), QStringLiteral("250"));
    // The box already shows "250": the elevation found at the new place stays.
    clip->setText(QStringLiteral("45.5,73.5,250"));
    // The hook stores 300 again. A QLineEdit sends no textChanged when it is given the text it
    // already holds, so writing "250" to the box does not carry 250 into the unit.
    w->Command11->click();
    EXPECT_EQ(Units(2).elevation, 300.0f);
    // An empty clipboard and a locked unit change nothing.
    clip->clear();
    w->Command11->click();
    // 73.5 is the longitude of the previous paste, still there after pasting from an empty
    // clipboard.
    EXPECT_EQ(Units(2).lon, 73.5f);
    w->Check4->setChecked(true);
    EXPECT_FALSE(w->Command11->isEnabled());
    // 0x81 is what the fixture gave net 1, 0x80 + 1.
    EXPECT_EQ(NetMember(1, 2), 0x81) << "the tables are not touched";
}

// Runs three exports in a row, each proposing what the UnitFile setting held after the one before.
// Prompt answers are taken in the order they are queued, so the queue must follow the order in
// which the window asks.
TEST_F(StationWindow, ExportProposesTheRememberedFileAndWarns)
{
    frmUnit* w = Open(1);
    w->List1->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    // Select adds to the selection, so rows 0 and 2 give units 1 and 3 and leave unit 2 out.
    w->List1->setCurrentRow(2, QItemSelectionModel::Select);
    const QString path = dir + QStringLiteral("/out.txt");
    // Also forgets the requests already asked, so the count below covers this export alone.
    ClearPrompts();
    QueuePromptText(path);
    w->Command14->click();
    const QList<PromptRequest> asked = AskedPrompts();
    // Stops here if nothing was asked, before asked[0] is indexed.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].defaultText, QStringLiteral("Станції"));
    EXPECT_TRUE(asked[0].filter.startsWith(QStringLiteral("Файл KML (KML)|*.kml|")));
    EXPECT_EQ(asked[0].title, QStringLiteral("Експортувати станції"));
    EXPECT_EQ(GetIniSetting(QStringLiteral("UnitFile"), QString()), path);
    const QByteArray bytes = testsupport::readBytes(path);
    // Three line ends are one leading line plus the two stations. The "\r\n" in front of each name
    // in the next check ties it to the start of a line.
    EXPECT_EQ(bytes.count("\r\n"), 3);
    EXPECT_TRUE(bytes.contains("\r\nUnit1\t") && bytes.contains("\r\nUnit3\t"));

    // The next export proposes the TXT kind first; a foreign file is refused.
    const QString foreign = dir + QStringLiteral("/foreign.txt");
    testsupport::writeBytes(foreign, "hello\r\n");
    ClearPrompts();
    QueuePromptText(foreign);
    QueuePromptButton(6);   // replace? yes
    QueuePromptButton(1);
    w->Command14->click();
    const QList<PromptRequest> again = AskedPrompts();
    // The requests are the file choice, the replace question and the refusal, so the message is at
    // index 2.
    ASSERT_EQ(again.size(), 3);
    EXPECT_TRUE(again[0].filter.startsWith(QStringLiteral("Текстовий файл (TXT)|*.txt|")));
    EXPECT_EQ(again[2].text, QStringLiteral("Недійсний файл станції"));
    EXPECT_EQ(again[2].style, 48);
    // Answering yes to the replace question is not enough: the content is left as it was when it
    // is not a station file.
    EXPECT_EQ(testsupport::readBytes(foreign), QByteArray("hello\r\n"));
    // The refused path is remembered all the same, so the setting alone does not show that an
    // export was written.
    EXPECT_EQ(GetIniSetting(QStringLiteral("UnitFile"), QString()), foreign);

    // Cancelled: nothing written, the setting kept.
    ClearPrompts();
    // The false marks the file prompt as cancelled.
    QueuePromptText(QString(), false);
    w->Command14->click();
    EXPECT_EQ(GetIniSetting(QStringLiteral("UnitFile"), QString()), foreign);
}

// Opens the import window twice from the unit window. The first pass copies stations and leaves
// with Esc, the second applies them, and `before` is the reference for what must stay unchanged.
TEST_F(StationWindow, ImportWindowListsAndCopies)
{
    MakeUnits(50);
    // This copy counts from 0 while Units counts from 1, so unit 46 is before[45].
    const std::vector<UnitRecord> before = Units.raw();
    // The file to import: six stations written by the export from a second project.
    const QString kml = dir + QStringLiteral("/STATIONS.KML");
    {
        // The names K1 to K6 exist in the project just long enough to be exported. Putting the
        // saved records back makes a K name seen later a sure sign of the import.
        const auto saved = Units.raw();
        for (int u = 1; u <= 6; ++u)
            Units(u).name = FixedText(QStringLiteral("K%1").arg(u), kUnitNameLength);
        ASSERT_EQ(stations::ExportStations(kml, {1, 2, 3, 4, 5, 6}), stations::ExportResult::Written);
        Units.raw() = saved;
    }
    frmUnit* w = Open(1);
    // Counts the calls, since checks inside a hook that did not run would pass unnoticed.
    int opened = 0;
    // Runs during the click on Command13 below, while the captured locals are still alive.
    UnitImportOpenedHook = [&](frmUnitEx* ex) {
        ++opened;
        // First use: nothing listed, the default name with the count 0.
        EXPECT_EQ(ex->List2->count(), 0);
        EXPECT_EQ(ex->Label2->text(), QStringLiteral("Станції ( 0 шт.)"));
        EXPECT_EQ(ex->List1->count(), 50);
        EXPECT_EQ(ex->List1->item(0)->text(), Units(1).name) << "names untrimmed";
        EXPECT_TRUE(ex->Label1->text().startsWith(QStringLiteral("Список станцій від ")));

        ClearPrompts();
        // Queued before the trigger, because the load asks for its file at once.
        QueuePromptText(kml);
        ex->mnuLoad->trigger();
        ASSERT_EQ(AskedPrompts().size(), 1);
        EXPECT_EQ(AskedPrompts()[0].title, QStringLiteral("Імпортувати станції"));
        EXPECT_TRUE(AskedPrompts()[0].filter.startsWith(QStringLiteral("Файл KML (KML)|*.kml|")));
        EXPECT_EQ(ex->List2->count(), 6);
        EXPECT_EQ(ex->Label2->text(), QStringLiteral("STATIONS.KML ( 6 entries)"));
        // Loading remembers the file by itself. Leaving with Esc does not undo that, which is why
        // the second window opens with six stations listed.
        EXPECT_EQ(GetIniSetting(QStringLiteral("UnitFile"), QString()), kml);

        // Row 46 leaves four units: five picks are too many.
        ex->List1->setCurrentRow(46);
        for (int j = 0; j < 5; ++j)
            ex->List2->item(j)->setSelected(true);
        EXPECT_FALSE(ex->Command2->isEnabled());
        EXPECT_TRUE(ex->Label4->text().startsWith(QStringLiteral("5 станції, вибрані для імпорту")));
        EXPECT_TRUE(ex->Label4->text().endsWith(QStringLiteral("\r\n** Вибрано забагато станцій! **")));
        // Row 45 is unit 46, and units 46 to 50 are exactly five places, so a selection that just
        // fits is allowed.
        ex->List1->setCurrentRow(45);
        EXPECT_TRUE(ex->Command2->isEnabled());
        EXPECT_FALSE(ex->Label4->text().contains(QStringLiteral("забагато")));
        EXPECT_TRUE(ex->Label3->text().endsWith(QStringLiteral("\r\n") + Units(46).name));

        // Two copies from one start row: the second overwrites the first.
        ex->Command2->click();
        // The first copy put K1 to K5 in rows 45 to 49. Without this clearing, six stations would
        // be selected and no longer fit.
        ex->List2->clearSelection();
        ex->List2->item(5)->setSelected(true);
        ex->Command2->click();
        EXPECT_EQ(ex->List1->item(45)->text(), FixedText(QStringLiteral("K6"), kUnitNameLength));
        // Only row 45 was overwritten by K6; row 46 keeps K2 from the first copy.
        EXPECT_EQ(ex->List1->item(46)->text(), FixedText(QStringLiteral("K2"), kUnitNameLength));
        // The copies so far live in the window's own list, and unit 46 of the project still has
        // its old name.
        EXPECT_EQ(Units(46).name, before[45].name) << "the project waits for OK";

        // Esc leaves every unit as it was.
        QTest::keyClick(ex->List1, Qt::Key_Escape);
        EXPECT_EQ(ex->result(), QDialog::Rejected);
    };
    w->Command13->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(Units.Upper(), 50);
    for (int u = 1; u <= 50; ++u)
        EXPECT_EQ(Units(u).name, before[size_t(u - 1)].name);

    // Again, now with the remembered KML, and "&Гаразд".
    UnitImportOpenedHook = [&](frmUnitEx* ex) {
        // The list was filled from the UnitFile setting while the window was built, without a load
        // command.
        EXPECT_EQ(ex->List2->count(), 6);
        // Row 48 is unit 49, so the two picks fill units 49 and 50, the last places.
        ex->List1->setCurrentRow(48);
        ex->List2->item(0)->setSelected(true);
        ex->List2->item(1)->setSelected(true);
        ex->Command2->click();
        ex->mnuApply->trigger();
    };
    // Icon, note and lock get values an imported station does not have, so the checks can tell a
    // reset from a field that was left alone.
    UnitIcon(49) = 7;
    UnitNote(49) = QStringLiteral("old note");
    Units(49).locked = 255;
    w->Command13->click();
    EXPECT_EQ(Units.Upper(), 50);
    EXPECT_EQ(Units(49).name.trimmed(), QStringLiteral("K1"));
    EXPECT_EQ(Units(50).name.trimmed(), QStringLiteral("K2"));
    EXPECT_EQ(Units(49).locked, 0);
    EXPECT_EQ(Units(49).forecolor, kWhiteRgb);
    EXPECT_EQ(UnitIcon(49), 0);
    EXPECT_TRUE(UnitNote(49).isEmpty());
    // The unit just before the start row guards against a copy that begins one place too early.
    EXPECT_EQ(Units(48).name, before[47].name);
    EXPECT_EQ(NetMember(1, 49), 0x80);
    EXPECT_EQ(NetMemberSystem(1, 50), 2) << "the (net, unit) tables are never touched";
    EXPECT_EQ(w->List1->item(48)->text().trimmed(), QStringLiteral("K1")) << "the unit window loads again";
}

// Builds the import window directly, without a modal loop, and calls LoadUnit on it to see how
// list, label and path behave for each kind of file.
TEST_F(StationWindow, ImportTxtAndLabelFiles)
{
    MakeUnits(5);
    const QString txt = dir + QStringLiteral("/st.txt");
    // In Windows-1251 the Cyrillic name is the single byte 0xC0, which is not valid UTF-8, so the
    // right name in the list proves the encoding used. The latitude has a decimal comma.
    testsupport::writeBytes(txt, StringToCp1251(QStringLiteral("\r\nА\t1\t45,5\t30\t10\t1\t0\t0\t0\r\n")));
    // Must be saved before the window is built, because the constructor loads the remembered file.
    SaveIniSetting(QStringLiteral("UnitFile"), txt);
    frmUnitEx ex;
    EXPECT_EQ(ex.List2->count(), 1);
    EXPECT_EQ(ex.List2->item(0)->text(), QStringLiteral("А"));
    EXPECT_EQ(ex.Label2->text(), QStringLiteral("st.txt ( 1 шт.)"));
    const QString dat = dir + QStringLiteral("/l.dat");
    testsupport::writeBytes(dat, "Other header\r\nFF,1,2,X,0,-1\r\n");
    ex.LoadUnit(dat);
    // A file that can be read but yields no station empties the list, unlike the missing file
    // further down.
    EXPECT_EQ(ex.List2->count(), 0);
    EXPECT_EQ(ex.Label2->text(), QStringLiteral("l.dat ( 0 шт.)"));
    // A missing file keeps what was listed.
    ex.LoadUnit(txt);
    ex.LoadUnit(dir + QStringLiteral("/none.txt"));
    EXPECT_EQ(ex.List2->count(), 1);
    // Label and list disagree here: the label names the missing file with a count of 0, while the
    // list still holds the station from st.txt.
    EXPECT_EQ(ex.Label2->text(), QStringLiteral("none.txt ( 0 шт.)"));
    // A cancelled load keeps the path cut at its ".": the KML kind comes first next.
    ClearPrompts();
    QueuePromptText(QString(), false);
    ex.mnuLoad->trigger();
    // The path comes from the remembered st.txt and not from none.txt, the last file tried.
    EXPECT_EQ(ex.CurrentPath(), dir + QStringLiteral("/st"));
    // The prompts are not cleared in between, so both requests can be compared below.
    QueuePromptText(QString(), false);
    ex.mnuLoad->trigger();
    ASSERT_EQ(AskedPrompts().size(), 2);
    EXPECT_TRUE(AskedPrompts()[0].filter.startsWith(QStringLiteral("Текстовий")));
    EXPECT_TRUE(AskedPrompts()[1].filter.startsWith(QStringLiteral("Файл KML")));
    EXPECT_EQ(GetIniSetting(QStringLiteral("UnitFile"), QString()), txt);
}

// Under a virtual X server another program reads what copy wrote, and a paste takes
// what another program put on the clipboard.
TEST_F(StationWindow, OtherProgramsShareTheStationText)
{
    // The test starts its own program again under a virtual X server with this variable set, and
    // that child takes this branch. The variable also keeps the child from starting another child.
    if (qEnvironmentVariable("OVX_STATION_CLIP_CHILD") == "1") {
        Units(1).lat = 45.5f;
        Units(1).lon = -73.5f;
        Units(1).elevation = 100;
        frmUnit* w = Open(1);
        w->Command10->click();
        auto run = [](const QStringList& args, const QByteArray& input) {
            QProcess p;
            p.start(QStringLiteral("xclip"), args);
            if (!input.isEmpty()) {
                p.write(input);
                // Closing the channel gives xclip the end of input that it waits for when it reads
                // a new clipboard text.
                p.closeWriteChannel();
            }
            QElapsedTimer t;
            t.start();
            // Under X11 the owner of the clipboard hands out its text from its event loop. A plain
            // wait would block this process while xclip waits for it, so the wait goes in 20 ms
            // slices with events handled between them, for at most 15 s.
            while (!p.waitForFinished(20) && t.elapsed() < 15000)
                QCoreApplication::processEvents();
            return p.readAllStandardOutput();
        };
        EXPECT_EQ(run({QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")}, {}),
                  QByteArray("45.5\t-73.5\t100\r\n").replace('.', QLocale().decimalPoint().toLatin1()));
        run({QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")}, "48.25,24.5,120");
        QElapsedTimer t;
        t.start();
        // News of a changed clipboard owner also arrives as an event, so the new text is polled
        // for up to 5 s before the paste.
        while (QGuiApplication::clipboard()->text() != QLatin1String("48.25,24.5,120") && t.elapsed() < 5000)
            QCoreApplication::processEvents();
        w->Command11->click();
        EXPECT_EQ(Units(1).lat, 48.25f);
        EXPECT_EQ(Units(1).lon, 24.5f);
        // The hook stores 300 for longitude 24.5, but the box showed 100 and the text says 120, so
        // the pasted number is a real change and wins.
        EXPECT_EQ(Units(1).elevation, 120.0f);
        return;
    }
    if (!testsupport::haveTool(QStringLiteral("xvfb-run")) || !testsupport::haveTool(QStringLiteral("xclip")))
        GTEST_SKIP() << "xvfb-run or xclip is not installed";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OVX_STATION_CLIP_CHILD"), QStringLiteral("1"));
    // Replaces the offscreen platform, whose clipboard other programs cannot see.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral("xvfb-run"),
                {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x1024x24"),
                 QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=StationWindow.OtherProgramsShareTheStationText")});
    // The child's own waits add up to at most 15 + 15 + 5 = 35 s, so 60 s leaves room for starting
    // the server.
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray out = child.readAllStandardOutput() + child.readAllStandardError();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // A filter that matches no test also ends with exit code 0, so the output must show that one
    // test ran.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

// With the model's own move and no elevation data anywhere, a pasted placemark's
// altitude is the unit's elevation.
TEST_F(StationWindow, PlacemarkWithTheModelsMove)
{
    const int16_t savedSource = ElevationFromFiles;
    ElevationFromFiles = 0;   // the current map's grid, and no map is loaded
    // Takes the place of the fixture's 300 m hook; inside the lambda the name is the model's free
    // function.
    UnitEditorHooks.SetUnitPosition = [](float lon, float lat) { SetUnitPosition(lon, lat); };
    frmUnit* w = Open(3);
    QGuiApplication::clipboard()->setText(
        QStringLiteral("<Placemark><name>Hill</name><Point><coordinates>-73.5,45.5,250</coordinates></Point></Placemark>"));
    w->Command11->click();
    // Put back before the checks, so their outcome cannot affect later tests.
    ElevationFromFiles = savedSource;
    EXPECT_EQ(Units(3).lat, 45.5f);
    EXPECT_EQ(Units(3).lon, -73.5f);
    EXPECT_EQ(Units(3).elevation, 250.0f);
    EXPECT_EQ(Units(3).name.trimmed(), QStringLiteral("Hill"));
}
