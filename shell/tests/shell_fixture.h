// A clean program run for the main program's tests: a temporary program folder,
// empty settings stores, recorded waits and end requests, and no main window left over.
#pragma once
#include "live/livehooks.h"
#include "live/settings_vars.h"
#include "network/settings_vars.h"
#include "platform/clock.h"
#include "platform/helpers.h"
#include "platform/launcher.h"
#include "platform/promptsink.h"
#include "runtime/registry.h"
#include "shell/closing.h"
#include "runtime/engine.h"
#include "shell/mainwindow.h"
#include "runtime/commandindex.h"
#include "runtime/operation.h"
#include "runtime/recent.h"
#include "runtime/settings.h"
#include "runtime/settings_vars.h"
#include "shell/splash.h"
#include "shell/startup.h"
#include "runtime/startup_logic.h"
#include "runtime/uitext/uitext.h"
#include "shell/timer.h"
#include "testing/testsupport.h"

#include <QCoreApplication>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <gtest/gtest.h>
#include <vector>

// The start leaves its results in globals, so SetUp and TearDown both run ResetState to keep one
// test's values from the next. A test that starts the program twice deletes MainForm and calls
// ResetState between the runs; what the first run stored on disk stays for the second.
class ShellRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = testsupport::scratchDir();
        // The path depends on the application name and not on folder, so a new scratch folder
        // alone would leave an earlier test's registry values in place.
        QFile::remove(RegistryFilePath(QString::fromLatin1(kRegistryApp)));
        ClearPrompts();
        SetLaunchRecording(true);
        ClearRecordedLaunches();
        ResetState();
        // Answers the required version without an engine library; a test that wants the real check
        // sets this hook to null.
        StartupHooks.engineVersion = [] { return RequiredEngineVersion; };
        StartupHooks.pauseSeconds = [this](double s) { waits.push_back(s); };
        // Records the status and returns, so the test process goes on after an end request.
        EndProgramHook = [this](int status) { ended.push_back(status); };
    }
    void TearDown() override
    {
        if (MainForm) {
            // Stopped first, so that no tick can arrive while the window is being destroyed.
            MainForm->Timer1.stop();
            delete MainForm.data();
        }
        UnloadSplash();
        ResetState();
        // The hooks set in SetUp capture this fixture, so they must be gone before it is
        // destroyed.
        StartupHooks = {};
        EndProgramHook = nullptr;
        ClearPrompts();
        SetLaunchRecording(false);
        ForceIsWine(std::nullopt);
        SetMonotonicSource(nullptr);
        SetSecondsSinceMidnightSource(nullptr);
        SetSleepHook(nullptr);
        // A test may have pointed the engine at another folder; the next load must start from a
        // clear choice.
        EngineFolder.clear();
        EngineUnload();
    }
    static void ResetState()
    {
        RunLevel = 0;
        StartupDone = false;
        CloseCancelled = false;
        SettingsFilePath.clear();
        RecentNets = {};
        NetFileName.clear();
        AppId.clear();
        GpsSettings = {};
        TimerHooks = {};
        LiveHooks = {};
        TileFileSlots = {};
        GpsReplayLog = nullptr;
        MainCommandHooks.clear();
        CloseTransientWindowsHook = nullptr;
        ChooserOpenedHook = nullptr;
        AboutOpenedHook = nullptr;
        ResetProgramEnding();
    }
    QString Ini() const { return folder + "/ovx.ini"; }
    // Runs the start with the given command line; answers its status.
    int Start(const QString& commandLine = {}) { return Main(folder, commandLine); }
    QString Registry(const QString& key)
    {
        return RegistryGet(QString::fromLatin1(kRegistryApp), QString::fromLatin1(kRegistrySection), key, "<none>");
    }
    void SetRegistry(const QString& key, const QString& value)
    {
        RegistrySet(QString::fromLatin1(kRegistryApp), QString::fromLatin1(kRegistrySection), key, value);
    }

    QString folder;
    std::vector<double> waits;
    std::vector<int> ended;
};
