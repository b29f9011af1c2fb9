// A picture named on the command line that crashed, hung or exhausted the image
// library's reader: the program starts, says the picture cannot be read (or is
// too large) and shows no picture of it.
#include "app/ovxukr/binding.h"
#include "shell/tests/shell_fixture.h"
#include "picture/picdoc.h"
#include "picture/ui/picwindow.h"
#include "platform/promptsink.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace hostilestart {

class HostilePictureStart : public ShellRun {
protected:
    void SetUp() override
    {
        ShellRun::SetUp();
        BindMainProgram();
    }
};

}  // namespace hostilestart

using hostilestart::HostilePictureStart;

TEST_F(HostilePictureStart, APictureThatBrokeTheReaderIsRefusedAtStartAndTheProgramRuns)
{
    const struct {
        const char* file;
        const char* said;
    } cases[] = {
        {"cut.psd", "Файл зображення пошкоджений"},   // crashed the reader
        {"cut.xbm", "Файл зображення пошкоджений"},   // hung it
        {"lying.iff", "Зображення завелике: 65535 x 65535"},   // took gigabytes
        // A Huffman table of more codes than its lengths hold: the weighing's
        // walk wrote past its lookup, in the program itself.
        {"huffman-table-past-its-lengths.jpg", "Файл зображення пошкоджений"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = folder + "/" + c.file;
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(QStringLiteral(OVX_SOURCE_DIR "/pictureformats/tests/data/hostile/") + c.file, path));
        ClearPrompts();
        QElapsedTimer clock;
        clock.start();
        ASSERT_EQ(Start(path), 0);
        EXPECT_LT(clock.elapsed(), 60000);
        ASSERT_TRUE(MainForm);
        bool said = false;
        for (const PromptRequest& r : AskedPrompts())
            said = said || (r.text.contains(QString::fromUtf8(c.said)) && r.text.contains(path));
        EXPECT_TRUE(said);
        for (QMdiSubWindow* sub : MainForm->mdiArea()->subWindowList()) {
            const auto* pic = qobject_cast<frmPic*>(sub->widget());
            EXPECT_TRUE(!pic || pic->dib == nullptr) << "a picture of the file is shown";
        }
        MainForm->Timer1.stop();
        delete MainForm.data();
        ResetState();
        BindMainProgram();
    }
}
