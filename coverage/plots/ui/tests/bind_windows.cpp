// The tests of this folder drive real picture windows: new pictures open as
// windows.
#include "picture/ui/picwindow.h"
#include "picture/ui/png_dialog.h"

#include <gtest/gtest.h>

namespace {
class BindWindows : public ::testing::Environment {
public:
    void SetUp() override
    {
        BindPictureWindows();
    }
};
const auto* const kBindWindows = ::testing::AddGlobalTestEnvironment(new BindWindows);
}  // namespace
