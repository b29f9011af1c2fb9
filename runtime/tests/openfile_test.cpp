// Opening a written file for the user: handed over in silence when a program takes
// it; otherwise one message that names the file, and no wait in a headless run.
#include "platform/launcher.h"
#include "platform/promptsink.h"
#include "runtime/openfile.h"
#include "testing/testsupport.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

TEST(OpenWrittenFile, SaysWhichFileCouldNotBeOpened)
{
    // The missing-file row expects a refusal although handlerFails is false, so there the failure
    // has to come from the absent path itself, not from the simulated handler.
    const QString dir = testsupport::scratchDir();
    const QString written = dir + QStringLiteral("/Haat.txt");
    // Must succeed first: without the file on disk, the rows meant to open it would be no
    // different from the missing-file row.
    ASSERT_TRUE(testsupport::writeBytes(written, "HAAT\r\n"));
    const struct {
        const char* what;
        QString path;
        bool handlerFails;
        bool viaProgram;
        bool opened;
    } cases[] = {
        {"a program takes it", written, false, false, true},
        {"no program for the file", written, true, false, false},
        {"the file is gone", dir + QStringLiteral("/gone.kml"), false, false, false},
        {"the path viewer takes it", written, false, true, true},
        {"the path viewer does not start", written, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Launches and prompts outlive a case, so both lists are emptied here; otherwise the
        // fourth row would count two launches, its own and the first row's.
        SetLaunchRecording(true, c.handlerFails);
        ClearRecordedLaunches();
        ClearPrompts();
        const bool opened = c.viaProgram ? OpenWrittenFileWith(QStringLiteral("/opt/viewer"), c.path)
                                         : OpenWrittenFile(c.path);
        EXPECT_EQ(opened, c.opened);
        const QList<PromptRequest> asked = AskedPrompts();
        if (c.opened) {
            EXPECT_TRUE(asked.isEmpty());
            ASSERT_EQ(RecordedLaunches().size(), 1);
            // A viewer is the launch target and gets the path as its first argument; value(0)
            // yields an empty string, not an out-of-range access, when there are no arguments.
            EXPECT_EQ(c.viaProgram ? RecordedLaunches()[0].args.value(0) : RecordedLaunches()[0].target, c.path);
        } else {
            // Fatal on a wrong count, because asked[0] is read next.
            ASSERT_EQ(asked.size(), 1);
            EXPECT_EQ(asked[0].style, MsgStyle::Exclamation);
            EXPECT_EQ(asked[0].text, QStringLiteral("Файл записано, але відкрити його не вдалося:\r\n") +
                                         QDir::toNativeSeparators(c.path));
        }
    }
    SetLaunchRecording(false);
    ClearRecordedLaunches();
    ClearPrompts();
}

}  // namespace
