// A clean program for the terrain windows' tests: a program folder and settings
// file of their own, the real engine library, a main window with the terrain
// commands registered, no picture window left over.
#pragma once

#include "network/netmodel.h"
#include "network/netservices.h"
#include "picture/openpicture.h"
#include "picture/ui/picwindow.h"
#include "platform/promptsink.h"
#include "render/drawmap.h"
#include "terrain/palette.h"
#include "runtime/engine.h"
#include "runtime/ui/helpers_widgets.h"
#include "shell/mainwindow.h"
#include "runtime/commandindex.h"
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "shell/startup_settings.h"
#include "terrain/landcover.h"
#include "terrain/maphooks.h"
#include "terrain/ui/commands.h"
#include "terrain/ui/datawindow.h"
#include "terrain/ui/mapprowindow.h"
#include "terrain/ui/services.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPalette>

// Puts the program's global state into a known condition before each test and takes it down
// afterwards. SetUp points the program folder and settings file at a scratch folder, resets the
// hooks, and gives the map, elevation and land cover values fixed contents. That state lives
// outside the fixture object, so whatever one test leaves behind would reach the next in the same
// process. TearDown therefore closes the windows first, and only then clears the hooks and paths.
// Settle and Red are helpers for the test bodies.
class TerrainWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testsupport::scratchDir();
        SetProgramFolder(dir);
        SettingsFilePath = dir + "/ovx.ini";
        // A failed write returns from SetUp here, with the hooks and map values below not yet
        // reset. The test body is then skipped, but TearDown still runs, so it has to cope with a
        // half-made setup.
        ASSERT_TRUE(testsupport::writeBytes(SettingsFilePath, "Start\tyes\r\n"));
        EngineFolder = QStringLiteral(OVX_PROGRAM_DIR);
        EngineUnload();
        ClearPrompts();
        // An empty callable, not a null one: code that calls this hook during a test gets straight
        // back without events being handled in between.
        OperationHooks.ProcessEvents = [] {};
        RunLevel = 0;
        TerrainServiceCalls.clear();
        TerrainWindowServices = {};
        MainCommandHooks.clear();
        CloseTransientWindowsHook = nullptr;
        MapAutoRedrawTicked = nullptr;
        DataWindowOpenedHook = nullptr;
        DataRefreshLandCover = nullptr;
        UpdateMapHistoryMenusHook = nullptr;
        NetServices.DrawNetworks = nullptr;
        PictureCursorPosition = nullptr;
        ShowUnitConverterHook = nullptr;
        ConverterTarget = nullptr;
        NewPictureFlag = 0;
        ElevationPalette = BuiltInElevationPalette();
        InitNetData(1, 1, 1);
        MapRecord = {};
        MapRecord.size = 50;
        MapCorners = {};
        ElevationGrid.Redim(400, 400);
        MapFileName.clear();
        MapNoData = 0;
        IgnoreMissing = false;
        ElevationSources = {};
        ElevationFromFiles = 0;
        SrtmInternet = 2;
        SrtmLocalPath.clear();
        SrtmInternetPath.clear();
        LandCoverMode = false;
        LandCoverFile.clear();
        LandHeightFile = dir + "/landheight.dat";
        LandCoverClassTables = {};
        InitLandCoverClasses();
        GetClutterHeight(-1);
        MaxPflPts = 2000;
        DataDialogPage = 0;
    }
    void TearDown() override
    {
        UnloadMapProperties();
        for (PicDoc* w : PictureWindows())
            w->CloseWindow(1);
        // Delivers the pending deleteLater deletions now, for every receiver, so that they happen
        // before the main window is deleted and the hooks are cleared.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (MainForm)
            delete MainForm.data();
        MainCommandHooks.clear();
        CloseTransientWindowsHook = nullptr;
        MapAutoRedrawTicked = nullptr;
        DataWindowOpenedHook = nullptr;
        DataRefreshLandCover = nullptr;
        OperationHooks.ProcessEvents = nullptr;
        SettingsFilePath.clear();
        EngineFolder.clear();
        EngineUnload();
        ClearPrompts();
        TerrainWindowServices = {};
        SrtmInternet = 1;
        ElevationSources = {};
        LandHeightFile.clear();
        LandCoverMode = true;
        RunLevel = 0;
    }
    // Lets deferred deletions of unloaded windows happen.
    static void Settle()
    {
        // Both calls are needed: processEvents alone does not carry out deferred deletions when no
        // event loop is running, so the second call delivers them explicitly.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Matches pure red exactly; a text colour of (254, 0, 0) answers false.
    static bool Red(QLineEdit* box) { return box->palette().color(QPalette::Text) == QColor(255, 0, 0); }

    QString dir;
};
