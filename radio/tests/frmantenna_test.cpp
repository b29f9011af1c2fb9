// The antenna pattern viewer, offscreen: the request it opens with, its boxes,
// the read-out of a click and of the arrow keys, the 2-D plot and the 3-D view in
// grabs, the colours it keeps and the clipboard copy.
#include "network/coveragesettings.h"
#include "network/netmodel.h"
#include "picture/picturebox.h"
#include "picture/ui/pictureboxview.h"
#include "platform/promptsink.h"
#include "radio/antenna.h"
#include "radio/linkstate.h"
#include "radio/settings_vars.h"
#include "radio/ui/frmantenna.h"
#include "runtime/settings.h"
#include "runtime/uitext/uitext.h"
#include "testing/testsupport.h"

#include <QLocale>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

class PatternViewer : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitLanguage();
        const QString dir = testsupport::scratchDir();
        SettingsFilePath = dir + "/ovx.ini";
        ASSERT_TRUE(testsupport::writeBytes(SettingsFilePath, ""));
        ASSERT_TRUE(QFile::copy(QStringLiteral(OVX_TEST_DATA_DIR "/cos2lobe.ant"), dir + "/cos2lobe.ant"));
        // A truncated file of garbage: missing lines are 0 dB, values held to 100.
        ASSERT_TRUE(testsupport::writeBytes(dir + "/broken.ant", "abc\n1e9\n-7,5\n"));
        AntennaFolder = dir + QLatin1Char('/');
        ResetAntennaPatternCache();
        PatternView = {};
        CoverageSettings.AntennaAzimuth = 0;
        LinkResults.PathGainA = 0;
        ClearPrompts();
    }
    void TearDown() override
    {
        SettingsFilePath.clear();
        ClearPrompts();
        ResetAntennaPatternCache();
    }
    std::unique_ptr<frmAntenna> Open() { return std::make_unique<frmAntenna>(); }
    static QRgb Pixel(const frmAntenna& w, double x, double y)
    {
        const PictureBox& b = *w.Picture1Box;
        return b.Image.pixel(int(b.ToPixelX(x)), int(b.ToPixelY(y))) & 0xFFFFFF;
    }
    static void Key(QWidget* target, int key, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, key, m);
        QCoreApplication::sendEvent(target, &e);
    }
};

TEST_F(PatternViewer, FreeBrowsingOpensOnTheLastFileWithZeroBoxes)
{
    PatternView.File = QStringLiteral("COS2LOBE.ANT");
    PatternView.ViewAzimuth = -1;
    CoverageSettings.AntennaAzimuth = 77;
    auto w = Open();
    EXPECT_EQ(w->Combo1->currentText(), "cos2lobe.ant");
    EXPECT_EQ(w->Combo1->itemText(0), "omni.ant");
    for (QWidget* c : std::initializer_list<QWidget*>{w->Combo1, w->Text1, w->Text2, w->Text4})
        EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
    EXPECT_EQ(w->Text1->text(), "0");
    EXPECT_EQ(w->Text2->text(), "0");
    EXPECT_EQ(w->Text4->text(), "0");
    EXPECT_EQ(w->Text3->text(), "20");
    EXPECT_EQ(PatternView.ViewAzimuth, 0) << "free browsing looks at azimuth 0";
    EXPECT_EQ(w->Command1->text(), "3D");
    EXPECT_TRUE(w->Check1->isChecked() && w->Check2->isChecked() && !w->Check3->isChecked());

    PatternView = {};
    PatternView.File = QStringLiteral("missing.ant");
    EXPECT_EQ(Open()->Combo1->currentText(), "omni.ant");

    // A broken file is read as far as it goes and drawn.
    PatternView = {};
    PatternView.File = QStringLiteral("broken.ant");
    auto b = Open();
    EXPECT_EQ(b->Combo1->currentText(), "broken.ant");
    EXPECT_EQ(b->CursorLines.value(3), testsupport::localNumber("Посилення 0.0 dBi"));
}

TEST_F(PatternViewer, GivenAntennaIsLockedAndLooksAtItsPartner)
{
    PatternView = {QStringLiteral("cos2lobe.ant"), 120, 0, 0};
    CoverageSettings.AntennaAzimuth = 90;
    LinkResults.PathGainA = 7.5;
    auto w = Open();
    for (QWidget* c : std::initializer_list<QWidget*>{w->Combo1, w->Text1, w->Text2, w->Text4})
        EXPECT_FALSE(c->isEnabled());
    EXPECT_EQ(w->Text1->text(), "90");
    // The boxes show their numbers in the regional format, as the rest of the program.
    EXPECT_EQ(w->Text2->text(), QStringLiteral("7") + QLocale::system().decimalPoint() + QStringLiteral("5"));
    // 30 degrees off the cos^2 lobe: 10 log10(0.75) = -1.25 dB.
    EXPECT_EQ(w->CursorLines, testsupport::localNumbers({"Cursor:", "Азм 120.0" + DegreeSign, "Кут піднесення 0.0" + DegreeSign,
                                                         "Посилення 6.3 dBi"}));
    const QStringList before = w->CursorLines;
    w->Picture1_MouseDown(0.5, 0.5);
    Key(w->Text3, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(w->CursorLines, before) << "clicks and keys do nothing";

    // omni ignores the direction it was given; -2 shows no read-out.
    PatternView = {QStringLiteral("omni.ant"), -2, 0, 12};
    CoverageSettings.AntennaAzimuth = 77;
    auto o = Open();
    EXPECT_EQ(o->Text1->text(), "0");
    EXPECT_EQ(o->Text4->text(), "0");
    EXPECT_TRUE(o->CursorLines.isEmpty());
}

TEST_F(PatternViewer, BoxesClampAndRound)
{
    auto w = Open();
    struct Case {
        QLineEdit* box;
        const char* text;
        double* field;
        double value;
        bool red;
    } cases[] = {
        {w->Text3, "25", &w->ScaleDb, 20, false},       {w->Text3, "35", &w->ScaleDb, 40, false},
        {w->Text3, "5", &w->ScaleDb, 10, true},         {w->Text3, "abc", &w->ScaleDb, 10, true},
        {w->Text1, "400", &w->AntennaAzimuth, 360, true}, {w->Text4, "-120", &w->AntennaTilt, -90, true},
        {w->Text2, "2,5", &w->PatternGain, 2.5, false},
    };
    for (const Case& c : cases) {
        c.box->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(*c.field, c.value) << c.text;
        EXPECT_EQ(c.box->palette().color(QPalette::Text) == QColor(Qt::red), c.red) << c.text;
    }
}

TEST_F(PatternViewer, ClicksAndArrowKeysMoveTheCursor)
{
    auto w = Open();   // omni, free browsing
    w->Picture1_MouseDown(0.5, 0.5);
    EXPECT_EQ(w->CursorLines, testsupport::localNumbers({"Cursor:", "Азм 45.0" + DegreeSign, "Кут піднесення 0.0" + DegreeSign,
                                                        "Посилення 0.0 dBi"}));
    w->Picture1_MouseDown(0.8, 0.8);
    EXPECT_TRUE(w->CursorLines.isEmpty()) << "outside: the cursor is only removed";

    w->Picture1_MouseDown(0, 0.5);   // azimuth 0
    Key(w->Text3, Qt::Key_Left);
    EXPECT_EQ(w->CursorLines.value(1), testsupport::localNumber("Азм 0.0" + DegreeSign)) << "an arrow alone goes to the box";
    Key(w->Text3, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(w->CursorLines.value(1), testsupport::localNumber("Азм 359.0" + DegreeSign));
    EXPECT_EQ(w->CursorAngle, 359);

    w->Check3->click();   // vertical
    w->Picture1_MouseDown(-0.5, -0.01);
    EXPECT_EQ(w->CursorAngle, -179);
    Key(w->Text3, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(w->CursorAngle, 180);
    EXPECT_EQ(w->CursorLines.value(2), testsupport::localNumber("Кут піднесення 180.0" + DegreeSign));
    if (const QByteArray out = qgetenv("OVX_SCREENSHOT_DIR"); !out.isEmpty())
        w->grab().save(QString::fromLocal8Bit(out) + "/frmantenna-vertical.png");
    Key(w->Text3, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(w->CursorAngle, -179);
}

TEST_F(PatternViewer, PlotOfAnOmniAntenna)
{
    LinkResults.PathGainA = 2.15;
    auto w = Open();
    const QRgb plot = 0xDCDC64, back = 0x80AF80;
    // Both traces on the radius 0.9575, sampled between the spokes.
    for (double t : {45.0, 135.0, 225.0, 315.0}) {
        const double a = t * M_PI / 180;
        EXPECT_EQ(Pixel(*w, 0.9575 * std::sin(a), 0.9575 * std::cos(a)), plot) << t;
        EXPECT_EQ(Pixel(*w, 0.85 * std::sin(a), 0.85 * std::cos(a)), back) << t;
    }
    // Grid and labels off: nothing but the traces.
    w->Check1->click();
    w->Check2->click();
    std::map<QRgb, int> colours;
    const QImage img = w->Picture1Box->Image.copy();
    // (above the read-out's antialiased text in the lower left)
    for (int y = 0; y < int(w->Picture1Box->ToPixelY(-0.7)); ++y)
        for (int x = 0; x < img.width(); ++x)
            ++colours[img.pixel(x, y) & 0xFFFFFF];
    colours.erase(back);
    colours.erase(plot);
    // The free-browsing read-out is drawn over the plot in the inverse colour.
    colours.erase(~back & 0xFFFFFF);
    EXPECT_TRUE(colours.empty()) << colours.size() << " other colours";
    // The plot image holds the plot without the read-out.
    const QImage kept = DibToImage(w->PlotImage);
    int inverse = 0;
    for (int y = 0; y < kept.height(); ++y)
        for (int x = 0; x < kept.width(); ++x)
            inverse += (kept.pixel(x, y) & 0xFFFFFF) == (~back & 0xFFFFFF);
    EXPECT_EQ(inverse, 0);

    // The clipboard gets the plot area as shown, read-out included.
    w->Command2->click();
    const QImage clip = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(clip, w->Picture1Box->Image.convertToFormat(QImage::Format_RGB32));
    if (const QByteArray out = qgetenv("OVX_SCREENSHOT_DIR"); !out.isEmpty())
        w->grab().save(QString::fromLocal8Bit(out) + "/frmantenna.png");
}

TEST_F(PatternViewer, TheThreeDimensionalView)
{
    auto w = Open();
    w->Text2->setText("3");   // r = 1 for every direction
    w->Check1->click();       // no grid and labels: the outer ring and "Сх" lie on the rim
    w->Check2->click();
    w->Command1->click();
    EXPECT_EQ(w->Command1->text(), "2D");
    const QImage& img = w->Picture1Box->Image;
    EXPECT_EQ(img.pixel(248, 248) & 0xFFFFFF, 0xCCCC5Du) << "the zenith: (204, 204, 93)";
    // The outermost pixel of the disc, right of the centre.
    int x = img.width() - 1;
    while (x > 248 && (img.pixel(x, 248) & 0xFFFFFF) == 0x80AF80)
        --x;
    const QColor rim = QColor::fromRgb(img.pixel(x - 1, 248));
    EXPECT_NEAR(rim.red(), 110, 10);
    EXPECT_NEAR(rim.blue(), 50, 6);
    if (const QByteArray out = qgetenv("OVX_SCREENSHOT_DIR"); !out.isEmpty())
        w->grab().save(QString::fromLocal8Bit(out) + "/frmantenna3d.png");
    // A click in free browsing draws the cursor on the restored 3-D picture.
    w->Picture1_MouseDown(0.5, 0.5);
    EXPECT_EQ(w->CursorLines.value(1), testsupport::localNumber("Азм 45.0" + DegreeSign));
    EXPECT_EQ(w->Picture1Box->Image.pixel(248, 230) & 0xFFFFFF, 0xCCCC5Du) << "the surface stays";
    w->Command1->click();
    EXPECT_EQ(w->Command1->text(), "3D");
    w->Command1->click();
    w->Text3->setText("30");
    EXPECT_EQ(w->Command1->text(), "3D") << "a box change returns to the 2-D plot";

    // A pattern far below the scale: the surface collapses into the centre, and
    // without grid and labels nothing else is drawn.
    QByteArray far;
    for (int i = 0; i < 720; ++i)
        far += "-100\r\n";
    ASSERT_TRUE(testsupport::writeBytes(AntennaFolder + "far.ant", far));
    PatternView = {};
    PatternView.File = QStringLiteral("far.ant");
    auto f = Open();
    f->Check1->click();
    f->Check2->click();
    f->Command1->click();
    const QImage& fi = f->Picture1Box->Image;
    int surface = 0;
    for (int y = 0; y < fi.height(); ++y)
        for (int x = 0; x < fi.width(); ++x)
            surface += (fi.pixel(x, y) & 0xFFFFFF) != 0x80AF80;
    EXPECT_LT(surface, 5) << "at most the centre point";
}

TEST_F(PatternViewer, ColoursAreKeptAsSettings)
{
    auto w = Open();
    PromptAnswer cancel;
    cancel.accepted = false;
    QueuePromptAnswer(cancel);
    w->Command3->click();
    EXPECT_EQ(w->PlotColor, 6610140u) << "a cancelled dialog keeps the colour";
    Key(w->Text3, Qt::Key_Escape);
    EXPECT_EQ(GetIniSetting("AntGridColor", ""), "6579300");
    EXPECT_EQ(GetIniSetting("AntPlotColor", ""), "6610140");
    EXPECT_EQ(GetIniSetting("AntBackColor", ""), "8433536");

    SaveIniSetting("AntBackColor", "255");
    PromptAnswer green;
    green.accepted = true;
    green.value = QColor(0, 255, 0);
    QueuePromptAnswer(green);
    auto v = Open();
    EXPECT_EQ(v->Picture1Box->BackColor, 255u);
    v->Command4->click();
    v->close();
    EXPECT_EQ(GetIniSetting("AntGridColor", ""), QString::number(0x00FF00));
    EXPECT_EQ(GetIniSetting("AntBackColor", ""), "255");
}

}  // namespace
