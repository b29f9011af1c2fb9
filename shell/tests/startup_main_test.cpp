// The start run in-process: engine check, store choice, command line, values set for
// the run, the waits and the refused close while the splash shows.
#include "shell_fixture.h"

#include "geo/settings_vars.h"
#include "imagery/settings_vars.h"

#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>

#ifndef OVX_STUB_ENGINE36_DIR
#define OVX_STUB_ENGINE36_DIR ""
#endif

using StartupRun = ShellRun;

// Two ways to fail the version check: an engine that reports 36, and a folder with no library,
// which counts as version 0. Both must give one message and a failing status, with no window or
// splash left.
TEST_F(StartupRun, EngineOfAnotherVersionEndsWithOneMessageAndWritesNothing)
{
    if (!QFile::exists(QStringLiteral(OVX_STUB_ENGINE36_DIR "/libovxeng32.so")))
        GTEST_SKIP() << "stand-in engine not built";
    // Both stores get content beforehand, so the byte comparison after each start shows a change
    // to either of them.
    testsupport::writeBytes(Ini(), "AppId\tX1\r\nHomeLat\t50");
    SetRegistry("Keep", "1");
    const QByteArray iniBefore = testsupport::readBytes(Ini());
    const QByteArray regBefore = testsupport::readBytes(RegistryFilePath(kRegistryApp));

    struct Case { QString dir; const char* second; };
    const Case cases[] = {{QStringLiteral(OVX_STUB_ENGINE36_DIR), "v36 <> v37"},
                          {testsupport::scratchDir(), "v0 <> v37"}};
    for (const Case& c : cases) {
        ClearPrompts();
        ended.clear();
        // Without the hook the start asks the real engine. The loaded library is dropped before
        // the folder changes, so the second case cannot be answered by the engine of the first.
        StartupHooks.engineVersion = nullptr;
        EngineUnload();
        EngineFolder = c.dir;
        // The answer is queued before the start because the message is asked inside it.
        QueuePromptButton(MsgAnswer::Ok);
        const int status = Start();
        EXPECT_NE(status, 0);
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_NE(ended[0], 0);
        const auto asked = AskedPrompts();
        // Must hold before asked[0] is read below.
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0].style, 48);
        EXPECT_EQ(asked[0].text, QStringLiteral("OVXENG32.DLL не знайдено\r\n") + c.second);
        EXPECT_TRUE(MainForm.isNull());
        EXPECT_EQ(CurrentSplash(), nullptr);
        EXPECT_EQ(testsupport::readBytes(Ini()), iniBefore);
        EXPECT_EQ(testsupport::readBytes(RegistryFilePath(kRegistryApp)), regBefore);
    }
}

// Two starts on the same registry: the first has no settings file, the second finds one too short
// to count as filled.
TEST_F(StartupRun, StoreChoice)
{
    // No settings file: the registry holds what start-up stores.
    ASSERT_EQ(Start(), 0);
    EXPECT_TRUE(SettingsFilePath.isEmpty());
    EXPECT_EQ(Registry("AppId"), AppId);
    // The first window has to go before the second start. ResetState clears AppId and the file
    // path but not the registry, so the second run still finds what the first stored.
    delete MainForm.data();
    ResetState();

    // A settings file of 0 to 4 bytes is filled from the registry first.
    SetRegistry("HomeLat", "12.5");
    // Three bytes, within the 0 to 4 that count as empty. The 12.5 must therefore travel from the
    // registry into the file and on to HomePosition.
    testsupport::writeBytes(Ini(), "abc");
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(SettingsFilePath, Ini());
    EXPECT_FLOAT_EQ(HomePosition.lat, 12.5f);
    EXPECT_TRUE(testsupport::readBytes(Ini()).contains("HomeLat\t12.5"));
}

// Each hook logs its call with the file name, and StartupDone tells whether it came during the
// start or after it. A project is loaded while starting; a job runs only once the start is done.
TEST_F(StartupRun, CommandLineTable)
{
    QStringList log;
    // Answers that the load failed. A project named on the command line then leaves NetFileName
    // empty, while the last project keeps its name there.
    StartupHooks.loadNetFile = [&log](const QString& f) {
        log << "net:" + f + (StartupDone ? "" : "(starting)");
        return false;
    };
    StartupHooks.openPicture = [&log](const QString& f) { log << "pic:" + f; };
    StartupHooks.runJobFile = [&log](const QString& f) {
        log << "job:" + f + (StartupDone ? "(last)" : "(early)");
        // Ends the program as a job runner would; the fixture only records the status, so the loop
        // goes on to the next case.
        EndProgram(0);
    };
    const QString last = folder + "/Last.NET";
    ASSERT_TRUE(testsupport::writeBytes(last, "x"));
    SetRegistry("LastProject", last);
    // Kept in a variable of its own because the table below holds bare pointers into these bytes.
    const QByteArray lastLoaded = ("net:" + last + "(starting)").toUtf8();
    struct Case { const char* arg; const char* expected; bool lastKept; };
    // Quotes are removed and the space in the name is kept; extensions match in any case, as .TXT
    // shows. An .EXE is not a file to open, so it gives the same result as an empty command line:
    // the last project.
    const Case cases[] = {
        {"\"/p/My Net.net\"", "net:/p/My Net.net(starting)", false},
        {"/p/x.png", "pic:/p/x.png", false},
        {"/p/job.TXT", "job:/p/job.TXT(last)", false},
        {"/p/setup.EXE", lastLoaded.constData(), true},
        {"", lastLoaded.constData(), true},
    };
    for (const Case& c : cases) {
        log.clear();
        Start(QString::fromUtf8(c.arg));
        // The whole log is compared, so a second call or a call to the wrong hook fails too.
        EXPECT_EQ(log, QStringList({QString::fromUtf8(c.expected)})) << c.arg;
        EXPECT_EQ(NetFileName.isEmpty(), !c.lastKept) << c.arg;
        if (QString::fromUtf8(c.arg).endsWith(".png")) {
            EXPECT_TRUE(MainForm->windowTitle().isEmpty());
        }
        if (MainForm)
            EXPECT_TRUE(MainForm->isEnabled());
        // Deleting a null pointer does nothing, so this also holds if a case leaves no window.
        delete MainForm.data();
        ResetState();
    }
    // A last project that is gone is not loaded: the empty project stays.
    QFile::remove(last);
    log.clear();
    Start();
    EXPECT_TRUE(log.isEmpty()) << log.join(" ").toStdString();
    delete MainForm.data();
    ResetState();
    // Without the setting, "Default.net" is looked for (in the current folder).
    QFile::remove(RegistryFilePath(kRegistryApp));
    // The current folder belongs to the whole process, so it is put back at the end for the tests
    // that follow.
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(folder);
    ASSERT_TRUE(testsupport::writeBytes(folder + "/Default.net", "x"));
    log.clear();
    Start();
    // The default name reaches the loader as it stands, without a folder in front.
    EXPECT_EQ(log, QStringList({"net:Default.net(starting)"}));
    delete MainForm.data();
    ResetState();

    // A relative name on the command line is taken from the folder the
    // program was started in, whatever folder the start moves to.
    ASSERT_TRUE(QDir().mkpath(folder + "/proj"));
    // With proj as the current folder, "p.net" must reach the loader as folder/proj/p.net. No such
    // file is created: the name is handed over without a check that it exists.
    QDir::setCurrent(folder + "/proj");
    log.clear();
    Start("p.net");
    EXPECT_EQ(log, QStringList({"net:" + folder + "/proj/p.net(starting)"}));
    QDir::setCurrent(cwd);
    delete MainForm.data();
    ResetState();
}

// Without the program's job runner a job on the command line ends the program
// with a failing status. (A picture on the command line: the program's tests.)
TEST_F(StartupRun, AJobEndsWithoutItsRunner)
{
    ended.clear();
    // SetUp leaves runJobFile unset. The failure must show both in the status that Start returns
    // and in the single recorded end request.
    const int status = Start("/p/run.txt");
    EXPECT_NE(status, 0);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_NE(ended[0], 0);
}

// The first start has valid override files and no identifier; the second has a stored identifier,
// an antenna folder and a threshold file that holds no number.
TEST_F(StartupRun, OverrideFilesAndValuesOfTheRun)
{
    testsupport::writeBytes(folder + "/fix_elev_thr.dat", "120\r\n");
    // Two lines that begin with an apostrophe, a blank one and a host. Only the last gives a host,
    // for the Google maps; the OSM host stays built-in and the Virtual Earth host empty.
    testsupport::writeBytes(folder + "/Map_Link.txt", "'x\r\n'y\r\n\r\ngoogle.example\r\n");
    testsupport::writeBytes(folder + "/covlog.txt", "old");
    // A stored 7 becomes 63 in CoordinateFormat, which is 56 more, just as 3 becomes 59 in the
    // settings tests.
    SetRegistry("CursLabel", "7");
    SetRegistry("GPSstatus", "6");
    ForceIsWine(true);
    // ResetState does not touch this variable. From 0, the 120 checked below can only come from
    // the file.
    FixElevThreshold = 0;
    ASSERT_EQ(Start(), 0);
    EXPECT_FLOAT_EQ(FixElevThreshold, 120);
    EXPECT_EQ(OsmTileHost, startup::BuiltInOsmTileHost);
    EXPECT_TRUE(VirtualEarthTileHost.isEmpty());
    EXPECT_EQ(GoogleMapTileHost, "google.example");
    EXPECT_FALSE(QFile::exists(folder + "/covlog.txt"));
    EXPECT_EQ(CoordinateFormat, 63);
    EXPECT_EQ(GpsSettings.GPSstatus, 4);
    // There is no antenna subfolder yet, so the program folder itself is used, with a closing
    // slash; the second start finds the subfolder.
    EXPECT_EQ(AntennaFolder, folder + "/");
    EXPECT_EQ(HemisphereLetters.south, QStringLiteral("Пд"));
    EXPECT_EQ(MergeContrast, 1.0);
    EXPECT_EQ(LevelPalette, startup::DefaultLevelPalette());
    EXPECT_EQ(TempDir, GetTempDir());
    EXPECT_FALSE(TempDir.isEmpty());
    // The identifier: "L" and the volume serial, stored; kept at the next start.
    EXPECT_EQ(AppId, "L" + VolumeSerialHex());
    EXPECT_EQ(Registry("AppId"), AppId);
    EXPECT_TRUE(StartupDone);
    EXPECT_EQ(RunLevel, 0);
    EXPECT_EQ(MainForm->Label2->text(), QString()) << "nothing was stopped";
    EXPECT_EQ(MainForm->Label1->text(), QStringLiteral("Готовий"));
    EXPECT_TRUE(MainForm->Timer1.isActive());
    EXPECT_EQ(MainForm->Timer1.interval(), 200);
    delete MainForm.data();
    ResetState();

    // An identifier that is already stored must win over the one made from the volume serial.
    SetRegistry("AppId", "KEEP1");
    QDir().mkpath(folder + "/antenna");
    // A text that is not a number leaves the threshold at the 0 set on the next line.
    testsupport::writeBytes(folder + "/fix_elev_thr.dat", "abc\r\n");
    FixElevThreshold = 0;
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(AppId, "KEEP1");
    EXPECT_EQ(AntennaFolder, folder + "/antenna/");
    EXPECT_FLOAT_EQ(FixElevThreshold, 0);
}

TEST_F(StartupRun, WaitsAndTheRefusedCloseWhileTheSplashShows)
{
    bool closeTried = false;
    // Replaces the fixture's hook, so it has to record the waits itself. It is also where the test
    // gets control in the middle of Start, while the window and the splash both exist.
    StartupHooks.pauseSeconds = [&](double s) {
        waits.push_back(s);
        // A wait may come before the window or the splash exists, and the close is to be tried
        // only once.
        if (MainForm && CurrentSplash() && !closeTried) {
            closeTried = true;
            EXPECT_FALSE(MainForm->close());
            EXPECT_TRUE(CloseCancelled);
        }
    };
    ForceIsWine(true);
    Start();
    EXPECT_EQ(waits, std::vector<double>({1, 1, 1}));
    EXPECT_TRUE(closeTried);
    // The close is refused without asking the user anything.
    EXPECT_TRUE(AskedPrompts().isEmpty());
    ASSERT_TRUE(MainForm);
    EXPECT_TRUE(MainForm->isVisible());
    delete MainForm.data();
    ResetState();
    // ResetState does not clear the fixture's own records.
    waits.clear();
    ForceIsWine(false);
    Start();
    // One wait of a second fewer than under Wine.
    EXPECT_EQ(waits, std::vector<double>({1, 1}));
}

TEST_F(StartupRun, RecentEntriesOfDeletedFilesAreDropped)
{
    const QString keep = folder + "/Keep.net";
    testsupport::writeBytes(keep, "x");
    SetRegistry("Previous0", keep);
    SetRegistry("Previous1", folder + "/Gone.net");
    NetFileName.clear();
    // A picture on the command line keeps the last project from being loaded, so the list holds
    // just what the registry gave.
    Start("/p/pic.png");
    EXPECT_EQ(RecentNets[0], keep);
    EXPECT_TRUE(RecentNets[1].isEmpty());
    EXPECT_TRUE(MainForm->mnuFileMRU[0]->isVisible());
    // The entry shows its number as the menu shortcut and the file name without its folder.
    EXPECT_EQ(MainForm->mnuFileMRU[0]->text(), "&1 Keep.net");
    EXPECT_FALSE(MainForm->mnuFileMRU[1]->isVisible());
}

// Nothing has run or been stopped when the program is up: the status line does not
// say that the user stopped something.
TEST_F(StartupRun, FirstStartReportsNoStop)
{
    Start();
    ASSERT_TRUE(MainForm);
    // The text means "Stopped by the user."
    EXPECT_NE(StatusText, QStringLiteral("Зупинено користувачем."));
    EXPECT_EQ(RunLevel, 0);
}
