// The path viewer's window, started as the program starts it (StartPathViewer) and
// driven offscreen with clicks, keys and menu items: the start, labels and cursor
// read-out, the option menus, colours, the open dialog, swap, copy, quit, about and
// the scroll bars of a small window.
#include "viewer/ui/form1.h"
#include "viewer_support.h"

#include "platform/promptsink.h"
#include "runtime/registry.h"
#include "runtime/dialogs.h"
#include "runtime/ui/widgetprompt.h"
#include "runtime/uitext/uitext.h"
#include "testing/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QElapsedTimer>
#include <QProcess>
#include <QLocale>
#include <gtest/gtest.h>
#include <memory>

using namespace viewerfixture;

namespace {

// A caption as the window shows it: the locale's decimal separator in place of ".".
QString Shown(QString text)
{
    return text.replace(QLatin1Char('.'), QLocale::system().decimalPoint());
}

const QString LB = QStringLiteral("\n\r");

class ViewerWindow : public ::testing::Test {
protected:
    void SetUp() override { ClearPrompts(); }
    void TearDown() override
    {
        delete form;
        ClearPrompts();
    }
    Form1* Start(const QStringList& args = {})
    {
        form = StartPathViewer(args);
        return form;
    }
    // A flat 10 km path at 1 GHz at elevation h: end A at 123 m with a 10 m mast.
    static QString FlatFile(const QString& name = QStringLiteral("flat.txt"), double h = 123,
                            const QString& tail = QStringLiteral("\t0\t0"))
    {
        return WriteFixture(name, Head("1", "1.333") + FlatRows(10, 10, h, tail));
    }
    int Messages(const QString& text) const
    {
        int n = 0;
        for (const PromptRequest& r : AskedPrompts())
            n += r.kind == PromptKind::Message && r.text == text;
        return n;
    }
    Form1* form = nullptr;
};

TEST_F(ViewerWindow, StartsEmptyWithItsDefaults)
{
    Start();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("OvxProf"));
    EXPECT_EQ(AppTitle, QStringLiteral("Ovx Prof"));
    EXPECT_EQ(form->size(), QSize(600, 400));
    const QRect screen = form->screen()->geometry();
    EXPECT_EQ(form->x(), screen.x() + (screen.width() - 600) / 2);
    EXPECT_EQ(form->y(), screen.y() + (screen.height() - 400) / 2);
    // A plain grey picture at least 400 × 200, no label, no cursor.
    EXPECT_GE(form->Picture1->width(), 400);
    EXPECT_GE(form->Picture1->height(), 200);
    EXPECT_EQ(form->Picture1->image.pixelColor(10, 10), QColor(128, 128, 128));
    EXPECT_EQ(form->Picture1->image.pixelColor(300, 150), QColor(128, 128, 128));
    for (QWidget* w : {static_cast<QWidget*>(form->Label1[1]), static_cast<QWidget*>(form->Label1[2]),
                       static_cast<QWidget*>(form->Label2), static_cast<QWidget*>(form->Label3),
                       static_cast<QWidget*>(form->Line1)})
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    // The check marks of the defaults; the fourth colour and third label items carry
    // the vertical scale's caption; "Рослинність" waits for clutter.
    auto checked = [](QAction* const* items, int count) {
        QString s;
        for (int i = 1; i <= count; ++i)
            s += items[i]->isChecked() ? QLatin1Char('x') : QLatin1Char('.');
        return s;
    };
    EXPECT_EQ(checked(form->menu31, 4), "x..x");
    EXPECT_EQ(checked(form->menu32, 2), "x.");
    EXPECT_EQ(checked(form->menu33, 6), "x.....");
    EXPECT_EQ(checked(form->mnuhorz, 4), "x...");
    EXPECT_EQ(checked(form->menu35, 3), "xxx");
    EXPECT_EQ(form->menu34[4]->text(), QStringLiteral("&Вертикальний масштаб"));
    EXPECT_EQ(form->menu35[3]->text(), form->menu3[3]->text());
    EXPECT_FALSE(form->menu3[8]->isEnabled());
    EXPECT_TRUE(form->menu1[3]->isSeparator());
    EXPECT_EQ(form->ViewColours[2], RgbValue(110, 210, 255));
    EXPECT_TRUE(AskedPrompts().isEmpty());
}

// The arguments, joined with one blank, name the file; the language value is read,
// never written.
TEST_F(ViewerWindow, ArgumentsJoinedNameTheFile)
{
    const QString app = QString::fromLatin1(kRegistryApp), section = QString::fromLatin1(kRegistrySection);
    RegistryRemove(app, section, QStringLiteral("LangueIndex"));

    const QString dir = testsupport::scratchDir();
    QDir().mkpath(dir + "/a b");
    QFile::copy(FlatFile(), dir + "/a b/path.txt");
    Start({dir + "/a", "b/path.txt"});
    EXPECT_EQ(form->LastProfileFile, dir + "/a b/path.txt");
    EXPECT_EQ(form->Path.EndName[0], QStringLiteral("Альфа"));
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_EQ(form->Picture1->image.pixelColor(30, 5), QColor(110, 210, 255));
    bool found = true;
    RegistryGet(app, section, QStringLiteral("LangueIndex"), QString(), &found);
    EXPECT_FALSE(found);
}

TEST_F(ViewerWindow, LabelsAndCursorReadOut)
{
    Start({FlatFile()});
    ASSERT_TRUE(form->Geometry.Drawable());
    EXPECT_EQ(form->Label1Caption[1], Shown("Альфа" + LB + "Підйом 0123.0 m" + LB + "Антена 0010.0 m"));
    EXPECT_EQ(form->Label1Caption[2], Shown("Браво" + LB + "Підйом 0123.0 m" + LB + "Антена 0010.0 m"));
    EXPECT_EQ(form->Label2Caption,
              Shown("10.000 km" + LB + "K=1.333" + LB + "1.000 GHz" + LB + "Вільний простір 112.4 dB"));
    // Qt shows the LF CR breaks as three or four lines.
    EXPECT_EQ(form->Label2->text().count('\n'), 3);
    EXPECT_FALSE(form->Label2->text().contains('\r'));
    EXPECT_TRUE(form->Label1[1]->isVisible());
    EXPECT_EQ(form->Label1[1]->pos(), QPoint(3, 3));
    const int SW = form->Picture1->width();
    EXPECT_EQ(form->Label1[2]->x(), SW - form->Label1[2]->width() - 4);
    EXPECT_EQ(form->Label2->x(), (SW - form->Label2->width()) / 2);

    // After the redraw the cursor stands on the worst clearance, the middle point.
    EXPECT_EQ(form->CursorIndex, 6);
    EXPECT_EQ(form->Label3Caption, Shown("5.0 km" + LB + "123.0 m" + LB + "0.3F1"));
    EXPECT_TRUE(form->Label3->isVisible());
    EXPECT_TRUE(form->Line1->isVisible());
    const int px = int(std::lround(form->Geometry.DistanceToX(5)));
    EXPECT_EQ(form->Line1->x(), px);
    // The middle is not beyond half the width: the read-out stands right of the line.
    EXPECT_EQ(form->Label3->x(), px);
    EXPECT_TRUE(form->Label3->alignment() & Qt::AlignLeft);

    // Clicks left of the first and right of the last point, and the arrow keys.
    QTest::mouseClick(form->Picture1, Qt::LeftButton, {}, QPoint(0, 100));
    EXPECT_EQ(form->CursorIndex, 1);
    EXPECT_EQ(form->Label3Caption, Shown("0.0 km" + LB + "123.0 m" + LB + "0.0F1"));
    QTest::keyClick(form, Qt::Key_Left);
    EXPECT_EQ(form->CursorIndex, 1);
    QTest::keyClick(form, Qt::Key_Right);
    EXPECT_EQ(form->CursorIndex, 2);
    QTest::mouseClick(form->Picture1, Qt::RightButton, {}, QPoint(SW - 1, 100));
    EXPECT_EQ(form->CursorIndex, 11);
    QTest::keyClick(form, Qt::Key_Right);
    EXPECT_EQ(form->CursorIndex, 11);
    // In the right half the read-out stands left of the line, right-aligned.
    QTest::keyClick(form, Qt::Key_Left);
    EXPECT_EQ(form->CursorIndex, 10);
    const int px9 = int(std::lround(form->Geometry.DistanceToX(9)));
    EXPECT_EQ(form->Label3->x() + form->Label3->width(), px9);
    EXPECT_TRUE(form->Label3->alignment() & Qt::AlignRight);

    // Unchecking the system and propagation items hides the three labels.
    form->menu35[1]->trigger();
    form->menu35[2]->trigger();
    EXPECT_FALSE(form->Label1[1]->isVisible());
    EXPECT_FALSE(form->Label1[2]->isVisible());
    EXPECT_FALSE(form->Label2->isVisible());
    EXPECT_TRUE(form->menu35[3]->isChecked());
}

TEST_F(ViewerWindow, ReadOutNearTheBottomAndWithVegetation)
{
    // Ends high up, one deep point in the middle: on the 1:1 scale that point lies
    // near the bottom and its read-out moves above it.
    const QString file = WriteFixture("deep.txt", Head("1", "1.333") + QStringList{"0\t3400\t0\t0", "5\t100\t4\t15",
                                                                                     "10\t3400\t0\t0"});
    Start({file});
    EXPECT_TRUE(form->menu3[8]->isEnabled());
    form->menu33[2]->trigger();
    QTest::mouseClick(form->Picture1, Qt::LeftButton, {},
                      QPoint(int(std::lround(form->Geometry.DistanceToX(5))) + 1, 50));
    ASSERT_EQ(form->CursorIndex, 2);
    const int y = int(std::lround(form->Geometry.HeightToY(100 + form->Geometry.EarthBulge[2])));
    ASSERT_GT(y + form->Label3->height(), form->Picture1->height());
    EXPECT_EQ(form->Label3->y(), y - form->Label3->height());
    EXPECT_TRUE(form->Label3Caption.contains(Shown(LB + "100.0 m" + LB)));
    // With "Рослинність" the height includes the clutter.
    form->menu3[8]->trigger();
    ASSERT_TRUE(form->menu3[8]->isChecked());
    QTest::mouseClick(form->Picture1, Qt::LeftButton, {},
                      QPoint(int(std::lround(form->Geometry.DistanceToX(5))) + 1, 50));
    EXPECT_TRUE(form->Label3Caption.contains(Shown(LB + "115.0 m" + LB))) << form->Label3Caption.toStdString();
}

TEST_F(ViewerWindow, OptionMenus)
{
    Start({WriteFixture("short.txt", Head() + FlatRows(5, 2.5))});
    auto blackPixels = [this] {
        int n = 0;
        const QImage& img = form->Picture1->image;
        for (int y = 0; y < img.height() - 16; ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixel(x, y) == qRgb(0, 0, 0);
        return n;
    };
    // Fresnel items toggle independently; all four off leaves only the ray.
    form->menu35[3]->trigger();   // no grid texts either
    form->menu31[2]->trigger();
    EXPECT_TRUE(form->menu31[1]->isChecked());
    EXPECT_TRUE(form->menu31[2]->isChecked());
    EXPECT_GT(blackPixels(), 0);
    for (int k : {1, 2, 4})
        form->menu31[k]->trigger();
    EXPECT_FALSE(form->menu31[1]->isChecked() || form->menu31[2]->isChecked() || form->menu31[3]->isChecked()
                 || form->menu31[4]->isChecked());
    EXPECT_EQ(blackPixels(), 0);

    // Curvature, vertical and horizontal items are radio groups.
    form->menu32[2]->trigger();
    EXPECT_FALSE(form->menu32[1]->isChecked());
    EXPECT_TRUE(form->menu32[2]->isChecked());
    form->menu32[2]->trigger();
    EXPECT_TRUE(form->menu32[2]->isChecked());
    form->menu33[4]->trigger();
    form->menu33[4]->trigger();
    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ(form->menu33[k]->isChecked(), k == 4) << k;
    form->mnuhorz[2]->trigger();
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(form->mnuhorz[k]->isChecked(), k == 2) << k;
    EXPECT_EQ(form->HorizontalScaleIndex, 1);
    // A 2.5 km path on the 1 km scale: labels 1 and 2, then " км".
    EXPECT_EQ(form->LastPaint.scaleTexts, (QStringList{"1", "2", " км"}));
    form->mnuhorz[4]->trigger();
    EXPECT_EQ(form->HorizontalScaleIndex, 3);
}

TEST_F(ViewerWindow, ColourDialog)
{
    Start({FlatFile()});
    const quint32 sky = form->ViewColours[2];
    // Cancel keeps the colour; the user changes the custom colours meanwhile.
    PromptAnswer cancel;
    cancel.accepted = false;
    QVariantList changed;
    for (int k = 0; k < 16; ++k)
        changed << QVariant::fromValue(quint32(0x0000FF));
    cancel.extra = changed;
    QueuePromptAnswer(cancel);
    form->menu34[3]->trigger();
    EXPECT_EQ(form->ViewColours[2], sky);
    // OK with red: the sky turns red; the dialog offered the grey ramp both times.
    PromptAnswer red;
    red.accepted = true;
    red.value = QColor(255, 0, 0);
    QueuePromptAnswer(red);
    form->menu34[3]->trigger();
    EXPECT_EQ(form->ViewColours[2], RgbValue(255, 0, 0));
    EXPECT_EQ(form->Picture1->image.pixelColor(30, 5), QColor(255, 0, 0));
    const QList<PromptRequest> asked = AskedPrompts();
    ASSERT_EQ(asked.size(), 2);
    for (const PromptRequest& r : asked) {
        ASSERT_EQ(r.kind, PromptKind::Color);
        const QVariantList custom = r.extra.toList();
        ASSERT_EQ(custom.size(), 16);
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(custom[k].toUInt(), RgbValue(16 * (k + 1) - 1, 16 * (k + 1) - 1, 16 * (k + 1) - 1)) << k;
    }
}

TEST_F(ViewerWindow, OpenDialogAndFiles)
{
    Start();
    const QString first = FlatFile("first.txt", 123, "\t3\t12");
    QueuePromptText(first);
    form->menu1[1]->trigger();
    PromptRequest open = AskedPrompts().value(0);
    EXPECT_EQ(open.kind, PromptKind::OpenFile);
    EXPECT_EQ(open.title, QStringLiteral("Відкрити радіошлях"));
    EXPECT_TRUE(open.filter.contains(QStringLiteral("Відформатований текст (TXT)")));
    EXPECT_TRUE(open.filter.contains(QStringLiteral("*.txt")));
    EXPECT_TRUE(open.defaultText.isEmpty());
    EXPECT_EQ(form->LastProfileFile, first);
    EXPECT_TRUE(form->menu3[8]->isEnabled());

    // The next dialog starts with the last file; cancel reads nothing.
    ClearPrompts();
    QueuePromptText(QString(), false);
    form->menu1[1]->trigger();
    open = AskedPrompts().value(0);
    EXPECT_EQ(open.defaultText, QStringLiteral("first.txt"));
    EXPECT_TRUE(QFileInfo(open.folder).absoluteFilePath() == QFileInfo(first).absolutePath()
                || open.folder.startsWith(QFileInfo(first).absolutePath()));

    // A file without clutter disables "Рослинність"; a missing file chosen in the
    // dialog is told there by its name and nothing is read; read all the same, it
    // shows the message once and keeps the window usable.
    ClearPrompts();
    form->ReadPathFile(FlatFile("second.txt"));
    EXPECT_FALSE(form->menu3[8]->isEnabled());
    const QString missing = testsupport::scratchDir() + "/gone.txt";
    QueuePromptText(missing);
    form->menu1[1]->trigger();
    EXPECT_EQ(Messages(OpenFileMissingText(missing)), 1);
    EXPECT_EQ(Messages(PathFileErrorText()), 0);
    form->ReadPathFile(missing);
    EXPECT_EQ(Messages(PathFileErrorText()), 1);
    EXPECT_EQ(form->LastProfileFile, missing);
    form->ReadPathFile(first);
    EXPECT_TRUE(form->menu3[8]->isEnabled());
    EXPECT_TRUE(form->Geometry.Drawable());

    // A file that ends before its second row: one message, and the picture redrawn
    // (cleared: fewer than three points).
    ClearPrompts();
    form->ReadPathFile(WriteFixture("one.txt", Head() + QStringList{"0\t5\t0\t0"}));
    EXPECT_EQ(Messages(PathFileErrorText()), 1);
    EXPECT_FALSE(form->Geometry.Drawable());
    EXPECT_EQ(form->Picture1->image.pixelColor(30, 5), QColor(128, 128, 128));
}

TEST_F(ViewerWindow, VegetationItemAfterAnUnreadableFile)
{
    // A file that gives no points clears the clutter of the previous one, so
    // "Рослинність" turns off whether the file opened or not; its tick stays.
    struct Case { const char* what; QString path; };
    const Case cases[] = {
        {"missing", testsupport::scratchDir() + "/absent.txt"},
        {"no start line", WriteFixture("nostart.txt", QStringList{"Версія 10.0", " Start", "Альфа", "10"})},
        {"folder", testsupport::scratchDir()},
    };
    const QString clutter = FlatFile("clutter.txt", 123, "\t3\t12");
    Start({clutter});
    ASSERT_TRUE(form->menu3[8]->isEnabled());
    form->menu3[8]->trigger();
    ASSERT_TRUE(form->menu3[8]->isChecked());
    for (const Case& c : cases) {
        form->ReadPathFile(clutter);
        ASSERT_TRUE(form->menu3[8]->isEnabled()) << c.what;
        ClearPrompts();
        form->ReadPathFile(c.path);
        EXPECT_EQ(Messages(PathFileErrorText()), 1) << c.what;
        EXPECT_FALSE(form->menu3[8]->isEnabled()) << c.what;
        EXPECT_TRUE(form->menu3[8]->isChecked()) << c.what;
        EXPECT_EQ(form->LastProfileFile, c.path) << c.what;
    }
}

TEST_F(ViewerWindow, SwapCopyQuitAndAbout)
{
    Start({WriteFixture("odd.txt", Head("1", "1.333", "12", "30") + QStringList{"0\t100\t0\t0", "1\t150\t4\t10",
                                                                                "4\t90\t0\t0"})});
    const ViewerPath before = form->Path;
    form->menu2[3]->trigger();
    EXPECT_EQ(form->Path.EndName[0], QStringLiteral("Браво"));
    EXPECT_FLOAT_EQ(form->Path.EndAntennaHeight[0], 30);
    EXPECT_FLOAT_EQ(form->Path.PointDistance[2], 3);   // the middle point: 4 − 1
    EXPECT_TRUE(form->Label1Caption[1].startsWith(QStringLiteral("Браво")));
    form->menu2[3]->trigger();
    EXPECT_EQ(form->Path.PointDistance, before.PointDistance);
    EXPECT_EQ(form->Path.PointElevation, before.PointElevation);
    EXPECT_EQ(form->Path.PointLandClass, before.PointLandClass);
    EXPECT_EQ(form->Path.EndName[0], before.EndName[0]);
    EXPECT_EQ(form->Path.EndAntennaHeight[1], before.EndAntennaHeight[1]);

    // The copy is the painted picture, without the labels lying on it.
    form->menu2[1]->trigger();
    const QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    QImage painted(form->Picture1->size(), QImage::Format_RGB32);
    PaintProfile(painted, form->Path, form->Options(), form->Geometry);
    EXPECT_EQ(copied, painted);
    EXPECT_EQ(copied, form->Picture1->image);

    // The about box.
    form->menu4[1]->trigger();
    const QStringList version = QStringLiteral(OVX_PROGRAM_VERSION).split('.');
    const QString about = QStringLiteral("Переглядач шляху радіосигналу в Orvanta") + QChar(13) + "Версія "
                          + version[0] + "." + version[1] + QChar(13) + "Orvanta";
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].text, about);
    EXPECT_EQ(AskedPrompts()[0].style, 0);
    EXPECT_EQ(AskedPrompts()[0].title, QStringLiteral("Ovx Prof"));

    // Quitting asks; No keeps everything.
    ClearPrompts();
    QueuePromptButton(MsgAnswer::No);
    EXPECT_FALSE(form->close());
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].text, QStringLiteral("Вийти з програми...") + QChar(13) + "Ви впевнені?");
    EXPECT_EQ(AskedPrompts()[0].style, 36);
    // The window back end shows the CR as a line break.
    std::unique_ptr<QMessageBox> box(BuildMessageBox(AskedPrompts()[0].text, AppTitle, 36));
    EXPECT_EQ(box->text(), QStringLiteral("Вийти з програми...\nВи впевнені?"));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Path.EndName[1], before.EndName[1]);
    QueuePromptButton(MsgAnswer::Yes);
    QPointer<Form1> guard(form);
    form->menu1[4]->trigger();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    form = guard.data();
}

TEST_F(ViewerWindow, ScrollBarsOfASmallWindow)
{
    Start({FlatFile()});
    auto state = [this] {
        return QString("%1%2%3").arg(form->HScroll1->isVisible()).arg(form->VScroll1->isVisible())
            .arg(form->Picture2->isVisible());
    };
    EXPECT_EQ(state(), "000");
    form->resize(300, 150);
    QApplication::processEvents();
    EXPECT_EQ(state(), "111");
    EXPECT_EQ(form->Picture1->size(), QSize(400, 200));
    form->HScroll1->setValue(form->HScroll1->maximum());
    form->VScroll1->setValue(form->VScroll1->maximum());
    EXPECT_LT(form->Picture1->x(), 0);
    EXPECT_LT(form->Picture1->y(), 0);
    // The cursor moved in the scrolled picture: its line spans the rows in view
    // (the line lies in the picture, which the scroll has already moved).
    for (int key : {Qt::Key_Left, Qt::Key_Right}) {
        QTest::keyClick(form, Qt::Key(key));
        const int firstShown = -form->Picture1->y();
        const int lastShown = firstShown + form->VScroll1->height() - 1;
        EXPECT_TRUE(form->Line1->isVisible());
        EXPECT_LE(form->Line1->geometry().top(), firstShown);
        EXPECT_GE(form->Line1->geometry().bottom(), lastShown);
        EXPECT_EQ(form->Line1->geometry().height(), form->Picture1->height());
    }
    // Enlarged: no bars, the picture back at the top left and filling the window.
    form->resize(700, 500);
    QApplication::processEvents();
    EXPECT_EQ(state(), "000");
    EXPECT_EQ(form->Picture1->pos(), QPoint(0, 0));
    EXPECT_EQ(form->Picture1->size(), form->Area->size());
    EXPECT_EQ(form->Geometry.SW, form->Area->width());
}

// On an X screen (the suite runs this case under xvfb-run) another program reads
// the copy from the clipboard as PNG: the painted picture, without the labels.
TEST_F(ViewerWindow, CopyReachesOtherProgramsOnX)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X screen";
    if (!testsupport::haveTool("xclip"))
        GTEST_SKIP() << "xclip not installed";
    Start({FlatFile()});
    form->menu2[1]->trigger();
    QProcess xclip;
    xclip.start("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"});
    QElapsedTimer t;
    t.start();
    // The program serves the clipboard from its event loop while xclip asks.
    while (xclip.state() != QProcess::NotRunning && t.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        xclip.waitForFinished(10);
    }
    ASSERT_EQ(xclip.exitCode(), 0) << xclip.readAllStandardError().toStdString();
    const QImage read = QImage::fromData(xclip.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(read, form->Picture1->image);
}

// The layout rule itself: a bar that takes room may make the other one needed.
TEST(ViewerScrollLayout, BarsAndCorner)
{
    struct Case {
        QSize avail, picture;
        bool h, v;
        int neededW, neededH;
    };
    const Case cases[] = {
        {{600, 375}, {600, 375}, false, false, 600, 375},
        {{300, 600}, {400, 200}, true, false, 300, 200},   // room left under the picture
        {{300, 205}, {400, 205}, true, true, 284, 189},    // the bar's room makes the other needed
        {{500, 150}, {500, 200}, true, true, 484, 134},
        {{450, 150}, {400, 200}, false, true, 400, 150},
    };
    for (const Case& c : cases) {
        const ScrollLayout s = LayoutScrollArea(c.avail, c.picture, 16, 16);
        EXPECT_EQ(s.hBar, c.h) << c.avail.width() << "x" << c.avail.height();
        EXPECT_EQ(s.vBar, c.v) << c.avail.width() << "x" << c.avail.height();
        EXPECT_EQ(s.corner, c.h && c.v);
        EXPECT_EQ(s.neededWidth, c.neededW) << c.avail.width() << "x" << c.avail.height();
        EXPECT_EQ(s.neededHeight, c.neededH) << c.avail.width() << "x" << c.avail.height();
        EXPECT_EQ(s.hMax, c.picture.width() - c.neededW);
        EXPECT_EQ(s.vMax, c.picture.height() - c.neededH);
    }
}

}  // namespace
