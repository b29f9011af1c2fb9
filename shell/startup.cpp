#include "shell/startup.h"
#include "live/livehooks.h"

#include "imagery/settings_vars.h"
#include "network/netproject.h"
#include "network/settings_vars.h"
#include "picture/openpicture.h"
#include "picture/ui/picwindow.h"   // ShowMainCaption
#include "platform/clock.h"
#include "platform/helpers.h"
#include "runtime/registry.h"
#include "runtime/engine.h"
#include "runtime/dialogs.h"
#include "runtime/feedback.h"
#include "runtime/interfacealive.h"
#include "shell/mainwindow.h"
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "runtime/settings_vars.h"
#include "shell/splash.h"
#include "runtime/startup_logic.h"
#include "runtime/updatejournal.h"
#include "platform/promptsink.h"
#include "shell/startup_settings.h"
#include "shell/timer.h"
#include "terrain/palette.h"
#include "runtime/uitext/uitext.h"
#include "runtime/versioncheck.h"
#include "terrain/landcover.h"
#include "network/settings_vars.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <optional>
#include <sys/stat.h>

QString HelpFileName;
StartupHookSet StartupHooks;

namespace {
bool gEnding = false;
int gExitStatus = 0;

// The waits of the start; OVX_START_WAIT_MS replaces each second by that many ms.
void StartupPause(double seconds)
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("OVX_START_WAIT_MS", &ok);
    const double s = ok ? seconds * ms / 1000.0 : seconds;
    if (StartupHooks.pauseSeconds)
        StartupHooks.pauseSeconds(s);
    else
        PauseSeconds(s);
}

// The start's seconds in milliseconds, OVX_START_WAIT_MS applied.
qint64 StartupMs(double seconds)
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("OVX_START_WAIT_MS", &ok);
    return qint64(ok ? seconds * ms : seconds * 1000.0);
}

}  // namespace

void EndProgram(int status)
{
    gEnding = true;
    gExitStatus = status;
    if (EndProgramHook) {
        EndProgramHook(status);
        return;
    }
    QCoreApplication::exit(status);
}

bool ProgramEnding() { return gEnding; }
int ProgramExitStatus() { return gExitStatus; }
void ResetProgramEnding()
{
    gEnding = false;
    gExitStatus = 0;
}

namespace {

// The program folder while another process replaces its files (an install's
// moves, another start's recovery of one cut short).
const QString kFolderBusyText =
    QStringLiteral("Теку програми зараз тримає інший процес (її блокування зайняте: можливо, програма оновлення "
                   "або інший запуск, що завершує перерване оновлення). Програма запуститься, щойно він її відпустить.");
const QString kFolderMixedText =
    QStringLiteral("Програму не запущено: її файли саме замінює інший процес, і не всі вони ще на своєму місці. "
                   "Запустіть програму знову, коли він закінчить.");
// A start without a person that gave up waiting: the holder may be an install
// between its lock and its record, so nothing of the folder is used.
const QString kFolderStillHeldText =
    QStringLiteral("Програму не запущено: теку програми досі тримає інший процес (програма оновлення або інший запуск), "
                   "хоча за хвилину в ній нічого не змінилося. Запустіть програму знову, коли він закінчить.");
// A start without a person to tell it not to wait gives up once nothing in the
// program folder has moved for this long (in the start's seconds): the holder
// is stopped or hung, not slow.
constexpr double kUnattendedQuietSeconds = 60;

bool Exists(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// What a replacement in the program folder changes as it moves files: the times
// of the folder and of every stage and its new/ and old/ folders, and whether the
// record is there. Equal twice: nothing moved between.
QByteArray UpdateActivity(const QString& folder)
{
    QByteArray seen;
    const auto add = [&seen](const QString& path) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
            for (const struct timespec& t : {st.st_mtim, st.st_ctim})
                seen += QByteArray::number(qint64(t.tv_sec)) + '.' + QByteArray::number(qint64(t.tv_nsec)) + ' ';
        seen += ';';
    };
    add(folder);
    add(folder + QLatin1Char('/') + QLatin1String(kUpdateJournalName));
    const QStringList stages = QDir(folder).entryList({QLatin1String(kUpdateStagePrefix) + QLatin1Char('*')},
                                                     QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& stage : stages) {
        const QString base = folder + QLatin1Char('/') + stage;
        seen += QFile::encodeName(stage);
        add(base);
        add(base + QStringLiteral("/new"));
        add(base + QStringLiteral("/old"));
    }
    return seen;
}

// The program folder is held by another process: the start says so on its splash
// and tries again while serving events, until the folder is free (the recovery
// is then this start's own, for a holder that ended) or the user clicks "Не
// чекати". Without a person (headless, or a batch job) it gives up once nothing
// has moved in the folder for kUnattendedQuietSeconds. Busy when it gave up
// (*gaveUp) or was told not to wait.
UpdateRecovery WaitOutOtherUpdate(const QString& folder, bool unattended, bool* gaveUp)
{
    *gaveUp = false;
    ShowSplash()->ShowWait(kFolderBusyText);
    QByteArray seen = UpdateActivity(folder);
    QElapsedTimer quiet;
    quiet.start();
    UpdateRecovery recovery;
    // One lock across the tries: it keeps its place in the line of those waiting
    // for the folder, and lets go of it when the wait ends.
    ProgramFolderLock lock(folder);
    for (;;) {
        recovery = RecoverInterruptedUpdate(folder, &lock);
        SplashWindow* splash = CurrentSplash();
        if (recovery.kind != UpdateRecovery::Busy || !splash || splash->goOnAsked())
            break;
        if (const QByteArray now = UpdateActivity(folder); now != seen) {
            seen = now;
            quiet.restart();
        } else if (unattended && quiet.elapsed() >= StartupMs(kUnattendedQuietSeconds)) {
            *gaveUp = true;
            break;
        }
        QEventLoop events;
        QTimer::singleShot(100, &events, &QEventLoop::quit);
        events.exec();
    }
    if (SplashWindow* splash = CurrentSplash())
        splash->EndWait();
    return recovery;
}

// An update cut short (a kill, a power cut) is finished or undone before any file
// of the program folder is used, the engine among them, and the start says which.
// False (the program ended, after saying why) when the folder may be mixed: its
// files neither all old nor all new, its record of the moves still there.
bool SettleProgramFolder(const QString& folder, const QString& commandLine)
{
    UpdateRecovery recovery = RecoverInterruptedUpdate(folder);
    bool unattended = false, gaveUp = false;
    if (recovery.kind == UpdateRecovery::Busy) {
        unattended = PromptIsHeadless() ||
                     startup::ChooseCommandLineFile(commandLine, QString()).kind == startup::CommandLineChoice::Job;
        recovery = WaitOutOtherUpdate(folder, unattended, &gaveUp);
    }
    // A record still there: the moves were cut short and are neither finished nor
    // undone (held elsewhere, stuck, or a record that cannot be read). A folder
    // still held when a start without a person gave up is not used either; one
    // the user chose not to wait for is.
    const bool mixed = Exists(folder + QLatin1Char('/') + QLatin1String(kUpdateJournalName));
    const bool stillHeld = recovery.kind == UpdateRecovery::Busy && gaveUp;
    const QString said = recovery.kind != UpdateRecovery::Busy ? UpdateRecoveryMessage(recovery)
                         : mixed                              ? kFolderMixedText
                         : stillHeld                          ? kFolderStillHeldText
                                                              : QString();
    if (!said.isEmpty()) {
        // Without a person it goes to standard error, and nothing waits for a click.
        std::optional<UnattendedPrompts> nobody;
        if (unattended && !PromptIsHeadless())
            nobody.emplace();
        MsgBoxU(said, recovery.kind == UpdateRecovery::Completed || recovery.kind == UpdateRecovery::Restored
                          ? MsgStyle::Information
                          : MsgStyle::Exclamation);
    }
    if (!mixed && !stillHeld)
        return true;
    UnloadSplash();
    EndProgram(1);
    return false;
}

// 6. The engine must answer the interface version this program is built for; false
// (after the message, with the program ended) when it does not.
bool EngineVersionFits()
{
    const int version = StartupHooks.engineVersion ? StartupHooks.engineVersion()
                                                   : int(EngineCallback(0));
    if (version == RequiredEngineVersion)
        return true;
    // An engine there that memory could not hold is not a missing one.
    if (!StartupHooks.engineVersion && version == 0 && EngineLackedMemory()) {
        ReportNotEnoughMemory(QString());
        UnloadSplash();
        EndProgram(1);
        return false;
    }
    MsgBoxU(QStringLiteral("OVXENG32.DLL не знайдено\r\nv%1 <> v%2")
                .arg(version)
                .arg(RequiredEngineVersion),
            48);
    UnloadSplash();
    EndProgram(1);
    return false;
}

// 12. to 14. The main window, with a running operation from the start, and the timer.
void ShowMainWindow()
{
    RunLevel = 1;
    MainForm = new MainWindow;
    MainForm->setAttribute(Qt::WA_DeleteOnClose);
    MainForm->show();
    if (SplashWindow* splash = CurrentSplash())
        splash->raise();  // stays above the new main window, still without the focus
    // 13. The timer (the position feeds' start of it).
    MainForm->Timer1.setInterval(200);
    MainForm->Timer1.start();
    // 14.
    StartupPause(1);
    if (IsWine())
        StartupPause(1);
}

// 15. to 27. The files of the previous run, the settings and an empty project.
void ReadSettingsAndFiles(const QString& folder)
{
    // 15. The coverage log of the previous run.
    QFile::remove(folder + QStringLiteral("/covlog.txt"));
    // 16.
    const QString fixPath = folder + QStringLiteral("/fix_elev_thr.dat");
    if (FileExists(fixPath)) {
        const float t = startup::ReadFixElevThreshold(fixPath);
        if (t != 0)
            FixElevThreshold = t;
    }
    // 17. The installation identifier, made once.
    ReadStartupSettings(StartupStep::AppIdentity);
    if (AppId.isEmpty()) {
        AppId = startup::MakeAppId(VolumeSerialHex(), IsWine());
        SaveIniSetting(QStringLiteral("AppId"), AppId);
    }
    // 18. Home position and cursor read-out (the 0x38 rule is applied by the reader).
    ReadStartupSettings(StartupStep::Home);
    // 19. Land cover.
    ReadStartupSettings(StartupStep::LandCover);
    OpenLandCoverGrid();
    InitLandCoverClasses();
    GetClutterHeight(-2);
    // 20. An empty project centred on the home position.
    NewProject(false);
    // 21. to 25.
    ReadStartupSettings(StartupStep::General);
    MergeContrast = 1;
    MergeBrightness = 1;
    ReadStartupSettings(StartupStep::Sources);
    ReadStartupSettings(StartupStep::Ignore);
    ReadStartupSettings(StartupStep::Recent);
    // 26. Tile host overrides.
    const startup::MapLinkHosts hosts =
        startup::ReadMapLinkFile(folder + QStringLiteral("/Map_Link.txt"));
    OsmTileHost = hosts.osm;
    VirtualEarthTileHost = hosts.virtualEarth;
    GoogleMapTileHost = hosts.google;
    // 27.
    AntennaFolder = QDir(folder + QStringLiteral("/antenna")).exists()
                        ? folder + QStringLiteral("/antenna/")
                        : folder + QStringLiteral("/");
}

// 32. The first picture window opens in the state the last run's windows were in.
void RestoreFirstPictureState(qint16 rememberedChildState)
{
    if (!MainForm)
        return;
    for (QMdiSubWindow* w : MainForm->mdiArea()->subWindowList(QMdiArea::CreationOrder)) {
        if (w->widget() && w->widget()->objectName() == QLatin1String("frmPic")) {
            MainForm->ChildState = rememberedChildState;
            if (rememberedChildState == 2) {
                w->showMaximized();
                ShowMainCaption();   // the caption names the picture restored maximized
            }
            else if (rememberedChildState == 1)
                w->showMinimized();
            else
                w->showNormal();
            break;
        }
    }
}

// 30. to 32. Opens the file of the command line, or the last project; answers the
// batch job's file name when the command line names one (it runs last).
QString OpenCommandLineFile(const QString& commandLine, const QString& startFolder)
{
    startup::CommandLineChoice choice =
        startup::ChooseCommandLineFile(commandLine, NetFileName);
    if (choice.dropLastProject && !choice.file.isEmpty() && QDir::isRelativePath(choice.file))
        choice.file = QDir::cleanPath(QDir(startFolder).absoluteFilePath(choice.file));
    // A last project that is gone leaves the empty project (and its caption); so
    // does one whose look the user stopped. Looked at on a worker: a project on a
    // share that stopped answering holds no window.
    if (!choice.dropLastProject && choice.kind == startup::CommandLineChoice::Project) {
        const QString file = choice.file;
        if (!LookWithInterfaceAlive<bool>(ChosenFileLookText(file), [file] { return QFileInfo::exists(file); })
                 .value_or(false))
            choice.kind = startup::CommandLineChoice::Nothing;
    }
    if (choice.dropLastProject)
        NetFileName.clear();
    // The state the last run's picture windows were in: opening a picture below
    // resizes it, which would overwrite it.
    const qint16 rememberedChildState = MainForm ? MainForm->ChildState : qint16(0);
    QString jobFileName;
    switch (choice.kind) {
    case startup::CommandLineChoice::Project:
        MainForm->setEnabled(true);
        if (StartupHooks.loadNetFile)
            StartupHooks.loadNetFile(choice.file);
        else
            LoadNetFile(choice.file);
        if (MainForm)
            MainForm->setEnabled(false);
        break;
    case startup::CommandLineChoice::Job:
        jobFileName = choice.file;
        break;
    case startup::CommandLineChoice::Picture:
        MainForm->setWindowTitle(QString());
        if (StartupHooks.openPicture)
            StartupHooks.openPicture(choice.file);
        else
            OpenPicture(choice.file, 0, false);
        break;
    case startup::CommandLineChoice::Nothing:
        break;
    }
    RestoreFirstPictureState(rememberedChildState);
    return jobFileName;
}

// 34. to 37. Position feeds (the reader clears the replay bit), the signal palette
// with the second colour file over it, the plot settings.
void StartFeedsAndPalette()
{
    ReadStartupSettings(StartupStep::Gps);
    if (LiveHooks.startGps)
        LiveHooks.startGps();
    ReadStartupSettings(StartupStep::Aprs);
    if (LiveHooks.connectAprs)
        LiveHooks.connectAprs();
    // 36.
    LevelPalette = startup::DefaultLevelPalette();
    ReadColorFile(ObjectEditorState.ColorFile2, 1);
    // 37.
    ReadStartupSettings(StartupStep::Plots);
}

// 38. to 41. The start ends: the frame, the splash, the main window takes the focus.
void FinishStartup()
{
    if (RunLevel > 0)
        EndOperation();
    UnloadSplash();
    if (MainForm) {
        MainForm->setEnabled(true);
        MainForm->activateWindow();
        MainForm->setFocus();
    }
    StartupDone = true;
}

// 42. The batch job runs last and ends the program.
void RunCommandLineJob(const QString& jobFileName)
{
    if (jobFileName.isEmpty())
        return;
    if (StartupHooks.runJobFile) {
        StartupHooks.runJobFile(jobFileName);
    } else {
        qWarning().noquote() << QStringLiteral("batch jobs are not available in this build: %1")
                                    .arg(jobFileName);
        EndProgram(2);
    }
}

}  // namespace

int Main(const QString& programFolder, const QString& commandLine)
{
    ResetProgramEnding();
    // A file named on the command line is relative to the folder the program
    // was started in; the start-up moves the current folder later.
    const QString startFolder = QDir::currentPath();
    // Under Wine the main program takes the direct FTP transfers.
    IsWineDetectedHook = [] { InternetSettings.ProxyFlag = qint16(InternetSettings.ProxyFlag | 2); };
    SetProgramFolder(programFolder);
    const QString folder = ProgramFolder();
    // 3. The program names itself first: a start that waits for its folder shows
    // the splash and its texts (the language set-up) before anything else runs.
    SetMainProgram();

    // The program folder whole before any of its files is used, the engine among them.
    if (!SettleProgramFolder(folder, commandLine))
        return 1;

    // 1. The settings store.
    ChooseSettingsStore(folder);
    // 2. The language index lives in the registry whatever the store.
    LanguageIndex = qint16(ReadLangueIndex());
    // 4. The splash, topmost without activation (its window flags).
    ShowSplash();
    // 5.
    StartupPause(1);
    // 6.
    if (!EngineVersionFits())
        return 1;
    // 7. to 11.
    ReadStartupSettings(StartupStep::Coordinates);
    HemisphereLetters = HemisphereLetterSet{};
    HelpFileName = QStringLiteral("ovxukr.hlp");
    TempDir = GetTempDir();
    // 12. to 14.
    ShowMainWindow();
    // 15. to 27.
    ReadSettingsAndFiles(folder);
    // 28. The silent version check.
    if (VersionCheckSettings.WWWstart) {
        QCoreApplication::processEvents();
        if (StartupHooks.checkNewVersion)
            StartupHooks.checkNewVersion(false);
        else
            CheckNewVersion(false);
        if (ProgramEnding())
            return ProgramExitStatus();
    }
    // 29. Set the operation frame up and tear it down: the program is idle now.
    OperationScope(OperationCode::Setup).End();
    // Nothing was run or stopped by the user: the status line is left empty rather
    // than reporting a stop.
    SetStatus(QString());
    // 30. to 32.
    const QString jobFileName = OpenCommandLineFile(commandLine, startFolder);
    // 33.
    if (StartupHooks.showMapCentre)
        StartupHooks.showMapCentre();
    // 34. to 37.
    StartFeedsAndPalette();
    // 38. to 41.
    FinishStartup();
    // 42.
    RunCommandLineJob(jobFileName);
    return ProgramEnding() ? ProgramExitStatus() : 0;
}
