// Shared set-up of the drawing tests: a program folder of its own, a small map,
// picture windows to draw on and pixel reads.
#pragma once

#include "geo/corners.h"
#include "picture/bitmaps.h"
#include "runtime/helpers.h"
#include "picture/openpicture.h"
#include "picture/ui/picwindow.h"
#include "render/drawmap.h"
#include "render/keep.h"
#include "render/legend.h"
#include "render/overlays.h"
#include "terrain/palette.h"
#include "render/settings_vars.h"
#include "runtime/engine.h"
#include "runtime/operation.h"
#include "runtime/settings_vars.h"
#include "shell/startup_settings.h"
#include "terrain/mapmodel.h"
#include "testing/testsupport.h"
#include "network/settings_vars.h"
#include "platform/promptsink.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// Gives the drawing tests a common starting point and clears up after them. SetUp makes a scratch
// program folder and returns shared drawing globals to fixed values, so that what an earlier test
// left in them does not carry over; a derived fixture must therefore call it before filling in its
// own map. MapWindow supplies a picture to draw on, Px reads a pixel back, and TearDown closes the
// picture windows.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = testsupport::scratchDir();
        SetProgramFolder(program);
        QDir(program).mkpath("object");
        ObjectEditorState.ObjectDrive = "C";
        DrawObject = false;
        ElevationLegendPosition = 0;
        CoverageLegendPosition = 0;
        LegendKind = 0;
        NewPictureFlag = 0;
        RunLevel = 0;
        ClearPrompts();
        KeepChoice = 0;
        KeepWithoutAsking = false;
        OperationHooks.ProcessEvents = nullptr;
        DrawFont = DrawFontRecord{QStringLiteral("DejaVu Sans"), 8, false, false, true};
        ObjectFileDrawnHook = nullptr;
        OperationHooks.ClearPictureOverlays = nullptr;
        MapRecord = MapRecordType();
        MapCorners = MapCornersType();
        ElevationPalette = BuiltInElevationPalette();
        LayeredColours = 1;
        for (int i = 0; i < 11; ++i)
            ElevationThresholds[i] = std::int16_t(100 * i);
    }
    void TearDown() override
    {
        // Hooks go first: a test's hook may refer to locals that no longer exist, so closing a
        // window must not be able to call it.
        ObjectFileDrawnHook = nullptr;
        OperationHooks.ClearPictureOverlays = nullptr;
        for (PicDoc* w : PictureWindows())
            w->CloseWindow(1);
        RunLevel = 0;
        OperationHooks.ProcessEvents = nullptr;
        ClearPrompts();
    }

    // A picture window of width x height white pixels showing the rectangle
    // west..east, south..north as an elevation map picture.
    frmPic* MapWindow(int width, int height, float west, float east, float south, float north)
    {
        frmPic* w = WindowOf(OpenPicture(QString(), -1, true));
        // The window's own bitmap has to be released before dib is overwritten, as nothing here
        // refers to it afterwards.
        FreeDib(w->dib);
        w->dib = NewWhiteDib(width, height);
        w->PicCls();
        QCoreApplication::processEvents();   // the new window's own layout events first
        w->Pictype = 1;
        // Corners run clockwise from the north-west: 1 is north-west, 2 north-east, 3 south-east
        // and 4 south-west.
        w->lon1 = w->lon4 = west;
        w->lon2 = w->lon3 = east;
        w->lat1 = w->lat2 = north;
        w->lat3 = w->lat4 = south;
        return w;
    }
    static std::uint32_t Px(frmPic* w, int x, int y) { return std::uint32_t(w->Picture1->Point(x, y)); }

    void WriteText(const QString& path, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // A failed ASSERT leaves only this helper; the calling test goes on without the file.
        ASSERT_TRUE(testsupport::writeBytes(path, text));
    }

    QString program;
};
