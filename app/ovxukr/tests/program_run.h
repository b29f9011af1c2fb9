// The main program started offscreen through its own binding (BindMainProgram, then
// the start), for tests of features as the user reaches them.
#pragma once
#include "app/ovxukr/binding.h"
#include "shell/tests/shell_fixture.h"

#include "picture/picdoc.h"
#include "runtime/commandindex.h"
#include "tools/overlaytools.h"

class ProgramRun : public ShellRun {
protected:
    void SetUp() override
    {
        ShellRun::SetUp();
        // A run of the program has drawn no bearings yet: their window's close
        // would otherwise leave the keep question's level raised.
        BearingsDrawn = 0;
        BindMainProgram();
        ASSERT_EQ(Start(), 0);
        ASSERT_TRUE(MainForm);
    }
    void TearDown() override
    {
        WindowShownHook = nullptr;
        for (PicDoc* w : PictureWindows())
            w->CloseWindow(1);
        ShellRun::TearDown();
    }
};
