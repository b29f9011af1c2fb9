// The clipboard and committed images.
#include "picture/clipboard.h"
#include "picture/openpicture.h"
#include "picture/ui/picwindow.h"
#include "testing/testsupport.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

// Exercises copying a picture box to the clipboard, pasting an image into a picture window, and
// committing drawn pixels so that they outlast a clear. The clipboard and the picture windows are
// shared by the whole process, so the fixture deletes the windows around each test, and the tests
// that read the clipboard fill it first. The last test starts its own executable again under a
// virtual X server, where a separate program asks which targets the clipboard offers.
constexpr uint32_t kRed = 0x0000FF;

class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (PicDoc* w : PictureWindows())
            delete w;
    }
    void TearDown() override
    {
        for (PicDoc* w : PictureWindows())
            delete w;
    }
    // The clipboard takes ownership of the new data, so nothing is deleted here. It also replaces
    // whatever was there, an image included, leaving text alone.
    static void putText(const QString& text)
    {
        auto* data = new QMimeData;
        data->setText(text);
        QGuiApplication::clipboard()->setMimeData(data);
    }
};

TEST_F(ClipboardTest, CopyKeepsTheTextAndTakesTheWholeBox)
{
    PictureBox box;
    box.Resize(30, 20);
    box.Cls();
    box.PSet(29, 19, kRed);
    putText("50.0 30.0");
    // A height of 0 asks for the whole box, so the width of 100 is ignored and the image comes out
    // 30 x 20.
    CopyPictureToClipboard(box, 0, 0, 100, 0);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), "50.0 30.0");
    ASSERT_TRUE(data->hasImage());
    QImage image = qvariant_cast<QImage>(data->imageData());
    EXPECT_EQ(image.size(), QSize(30, 20));
    // QImage keeps red in the third byte, the reverse of kRed; the mask drops the alpha byte.
    EXPECT_EQ(image.pixel(29, 19) & 0xFFFFFF, 0xFF0000u);

    CopyPictureToClipboard(box, 28, 18, 2, 2);
    // The data is fetched again because the pointer taken earlier may not outlive a change of the
    // clipboard.
    image = qvariant_cast<QImage>(QGuiApplication::clipboard()->mimeData()->imageData());
    EXPECT_EQ(image.size(), QSize(2, 2));
}

TEST_F(ClipboardTest, PasteTakesOnlyImages)
{
    frmPic* w = WindowOf(OpenPicture("", 2, false));
    ASSERT_NE(w, nullptr);
    w->resize(200, 150);
    w->dib = NewWhiteDib(50, 40);
    w->PicCls();
    putText("only a text");
    PasteClipboardPicture(*w->Picture1);
    EXPECT_EQ(DibWidth(w->dib), 50);

    QImage big(640, 480, QImage::Format_RGB32);
    big.fill(Qt::blue);
    QGuiApplication::clipboard()->setImage(big);
    PasteClipboardPicture(*w->Picture1);
    EXPECT_EQ(DibWidth(w->dib), 640);
    EXPECT_EQ(DibHeight(w->dib), 480);
    // Point gives toolkit colours, with blue in the high byte, so 0xFF0000 is blue here.
    EXPECT_EQ(w->Picture1->Point(600, 400), 0xFF0000) << "repainted from the bitmap";
    EXPECT_FALSE(w->HScroll1->isHidden()) << "larger than the window: scroll bars";
}

TEST_F(ClipboardTest, CommittedDrawingsSurviveClearing)
{
    frmPic* w = WindowOf(OpenPicture("", 2, false));
    ASSERT_NE(w, nullptr);
    w->dib = NewWhiteDib(50, 40);
    w->PicCls();
    w->Picture1->Line(0, 3, 10, 3, kRed);
    CommitPictureImage(*w->Picture1);
    w->PicCls();
    EXPECT_EQ(w->Picture1->Point(2, 3), kRed);

    // Declared before the box, so it is destroyed after it. Its name is not that of a picture
    // window, which makes the box stand alone, without a bitmap behind it.
    QObject other;
    other.setObjectName("frmOther");
    PictureBox box("Picture1", &other);
    box.Resize(20, 20);
    box.Cls();
    box.Line(0, 3, 10, 3, kRed);
    CommitPictureImage(box);
    box.Line(0, 6, 10, 6, kRed);
    box.Cls();
    EXPECT_EQ(box.Point(2, 3), kRed);
    EXPECT_EQ(box.Point(2, 6), 0xFFFFFF);
}

// Under a virtual X server the copy must be visible to other programs: the
// clipboard then offers a text and an image target.
TEST_F(ClipboardTest, OtherProgramsSeeTextAndImage)
{
    if (qEnvironmentVariable("OVX_CLIPBOARD_CHILD") == "1") {
        // Child run under Xvfb on the xcb platform.
        PictureBox box;
        box.Resize(30, 20);
        box.Cls();
        putText("georeference text");
        CopyPictureToClipboard(box, 0, 0, 0, 0);
        QProcess xclip;
        xclip.start("xclip", {"-selection", "clipboard", "-t", "TARGETS", "-o"});
        QElapsedTimer t;
        t.start();
        // This process owns the selection and must answer xclip's request from its event loop.
        // Waiting in one long call would leave both sides stuck, hence the 20 ms slices.
        while (!xclip.waitForFinished(20) && t.elapsed() < 15000)
            QCoreApplication::processEvents();
        QString targets = QString::fromUtf8(xclip.readAllStandardOutput());
        EXPECT_TRUE(targets.contains("text/plain") || targets.contains("UTF8_STRING")) << targets.toStdString();
        EXPECT_TRUE(targets.contains("image/")) << targets.toStdString();
        return;
    }
    if (!testsupport::haveTool("xvfb-run") || !testsupport::haveTool("xclip"))
        GTEST_SKIP() << "xvfb-run or xclip is not installed";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("OVX_CLIPBOARD_CHILD", "1");
    env.insert("QT_QPA_PLATFORM", "xcb");
    child.setProcessEnvironment(env);
    child.start("xvfb-run", {"-a", "-s", "-screen 0 1280x1024x24", QCoreApplication::applicationFilePath(),
                             "--gtest_filter=ClipboardTest.OtherProgramsSeeTextAndImage"});
    ASSERT_TRUE(child.waitForFinished(60000));
    QByteArray out = child.readAllStandardOutput() + child.readAllStandardError();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // A skipped test also exits with 0, so the output must show that one test really passed.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

}  // namespace
