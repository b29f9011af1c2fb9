// The coordinate entry dialog, the coordinate display settings and the unit
// converter, driven offscreen.
#include "geo/coordentry.h"
#include "geo/coordgrid.h"
#include "geo/coordtext.h"
#include "geo/gridref.h"
#include "geo/settings_vars.h"
#include "geo/ui/commands.h"
#include "geo/ui/frmconversion.h"
#include "geo/ui/frmcoor.h"
#include "geo/ui/frmdms.h"
#include "geo/unitconversion.h"
#include "platform/promptsink.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "shell/startup_settings.h"
#include "runtime/uitext/uitext.h"
#include "testing/localescope.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

void Release(QWidget* w, Qt::KeyboardModifiers mods)
{
    QMouseEvent e(QEvent::MouseButtonRelease, QPointF(4, 4), w->mapToGlobal(QPointF(4, 4)), Qt::LeftButton,
                  Qt::NoButton, mods);
    QApplication::sendEvent(w, &e);
}

QColor TextColour(QLineEdit* box) { return box->palette().color(QPalette::Text); }

// Runs f on the modal window once it shows.
void WhenModal(std::function<void(QWidget*)> f)
{
    QTimer::singleShot(0, [f] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        f(w);
    });
}

class CoordWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitLanguage();
        saved = ProgramFolder();
        folder = testsupport::scratchDir();
        SetProgramFolder(folder);
        SettingsFilePath = folder + "/ovx.ini";
        testsupport::writeBytes(SettingsFilePath, "Dummy\tsettings file\r\n");
        BindGridReferences();
        SelectCoordinateGrid("QRA");
        RunLevel = 0;
        DialogLatLon = {-73.5f, 45.5f};
    }
    void TearDown() override
    {
        SetProgramFolder(saved);
        SettingsFilePath.clear();
        SelectCoordinateGrid("QRA");
        RunLevel = 0;
        delete ConverterWindow.data();
    }
    QString saved, folder;
};

// ---- frmDMS ----

TEST_F(CoordWindowTest, EntryDialogOpensOnThePosition)
{
    frmDMS d;
    EXPECT_EQ(d.windowTitle(), "Координати");
    // The seconds with tenths in the user's separator.
    const char* expected[6] = {"073", "30", "00.0", "45", "30", "00.0"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(d.Text1[i]->text(), testsupport::localNumber(QString::fromLatin1(expected[i]))) << i;
    EXPECT_EQ(d.Command1->text(), "Зх");
    EXPECT_EQ(d.Command2->text(), "Пн");
    EXPECT_EQ(d.Text3[0]->text(), QLocale().toString(-73.5));
    EXPECT_EQ(d.Text3[1]->text(), QLocale().toString(45.5));
    EXPECT_EQ(d.Text2->text(), FormatLocator(-73.5f, 45.5f));
    EXPECT_EQ(d.Label9->text(), "QRA");
    EXPECT_TRUE(d.Text1[0]->hasSelectedText());

    // Filling the boxes runs none of the readers: the position is not rounded to
    // the boxes' tenths of a second.
    DialogLatLon = {-73.123456f, 45.987654f};
    frmDMS fine;
    EXPECT_EQ(fine.lon, -73.123456f);
    EXPECT_EQ(fine.lat, 45.987654f);
    EXPECT_EQ(fine.Text3[0]->text(), QLocale().toString(-73.123459, 'f', 6)) << "rounded to 6 decimals";
}

TEST_F(CoordWindowTest, EntryDialogEditsOneFormAndRewritesTheOthers)
{
    frmDMS d;
    // The hemisphere button.
    d.Command1->click();
    EXPECT_EQ(d.Command1->text(), "Сх");
    EXPECT_FLOAT_EQ(d.lon, 73.5f);
    EXPECT_EQ(d.Text3[0]->text(), QLocale().toString(73.5));
    EXPECT_EQ(d.Text2->text(), FormatLocator(73.5f, 45.5f));
    d.Command1->click();
    EXPECT_FLOAT_EQ(d.lon, -73.5f);

    // A locator names the centre of its subsquare; the typed text stays.
    d.Text2->setText("FN35");
    EXPECT_NEAR(d.lon, -73.95833, 1e-5);
    EXPECT_NEAR(d.lat, 45.02083, 1e-5);
    EXPECT_EQ(d.Text2->text(), "FN35");
    EXPECT_EQ(d.Text1[0]->text(), "073");
    EXPECT_EQ(d.Text1[1]->text(), "57");

    // Degrees beyond the range are held to it.
    d.Text1[3]->setText("95");
    EXPECT_FLOAT_EQ(d.lat, 90);
    // An empty minutes box adds nothing.
    d.Text3[0]->setText("-73.5");
    d.Text1[1]->setText("");
    EXPECT_FLOAT_EQ(d.lon, -73);
    // A degrees box that is no number keeps the previous value and hemisphere.
    d.Text1[1]->setText("30");
    EXPECT_FLOAT_EQ(d.lon, -73.5);
    d.Text1[0]->setText("x");
    EXPECT_FLOAT_EQ(d.lon, -74);   // previous 73.5 + 30 minutes, still west
    d.Text1[1]->setText("");
    EXPECT_FLOAT_EQ(d.lon, -74);
    // Decimal boxes: a text that is no number leaves the value.
    d.Text3[1]->setText("12.25");
    EXPECT_FLOAT_EQ(d.lat, 12.25f);
    EXPECT_EQ(d.Text1[3]->text(), "12");
    EXPECT_EQ(d.Text1[4]->text(), "15");
    d.Text3[1]->setText("abc");
    EXPECT_FLOAT_EQ(d.lat, 12.25f);
    d.Text3[1]->setText("-100");
    EXPECT_FLOAT_EQ(d.lat, -90);
    EXPECT_EQ(d.Command2->text(), "Пд");
    // Seconds typed with either separator; the tenths shown back with the user's.
    d.Text3[1]->setText("45.5");
    for (const char* seconds : {"36,7", "36.7"}) {
        d.Text1[5]->setText(QString::fromLatin1(seconds));
        EXPECT_NEAR(d.lat, 45.5 + 36.7 / 3600, 1e-5) << seconds;   // a float
    }
    d.Text3[1]->setText("45.510194");
    EXPECT_EQ(d.Text1[5]->text(), testsupport::localNumber(QStringLiteral("36.7")));
}

// The decimal boxes and the seconds read "," and "." alike as the decimal point in
// every locale, never "," as digit grouping ("45,125" is 45.125, not 45125 held to
// 90); what the dialog writes back shows the locale's separator and "-".
TEST_F(CoordWindowTest, EntryDialogReadsEitherSeparatorInEveryLocale)
{
    struct Case {
        int box;            // 0, 1: decimal longitude, latitude; 2: latitude seconds
        const char* typed;
        double lon, lat;    // the position read
        const char* shown;  // the other decimal box, "." as written in C
    };
    const Case cases[] = {
        {1, "45,125", -73.5, 45.125, "-73.5"},
        {1, "45.125", -73.5, 45.125, "-73.5"},
        {0, "-73,250", -73.25, 45.5, "45.5"},
        {0, "-73.250", -73.25, 45.5, "45.5"},
        {0, "-1,5", -1.5, 45.5, "45.5"},
        {2, "36,7", -73.5, 45.5 + 36.7 / 3600, "-73.5"},
        {2, "36.7", -73.5, 45.5 + 36.7 / 3600, "-73.5"},
    };
    QStringList missing;
    for (const char* locale : testsupport::kNumberLocales) {
        testsupport::LocaleScope scope(locale);
        if (!scope.available()) {
            missing << QString::fromLatin1(locale);
            continue;
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(locale) + " " + c.typed);
            DialogLatLon = {-73.5f, 45.5f};
            frmDMS d;
            QLineEdit* box = c.box == 2 ? d.Text1[5] : d.Text3[c.box];
            box->setText(QString::fromLatin1(c.typed));
            EXPECT_NEAR(d.lon, c.lon, 1e-5);
            EXPECT_NEAR(d.lat, c.lat, 1e-5);
            QLineEdit* other = d.Text3[c.box == 0 ? 1 : 0];
            EXPECT_EQ(other->text(), testsupport::localNumber(QString::fromLatin1(c.shown)));
        }
        // Written back from the degree boxes: the locale's separator, and "-" as the
        // minus whatever sign the locale writes (73 30' 56.25" W is the float 73.515625).
        DialogLatLon = {-73.5f, 45.5f};
        frmDMS d;
        d.Text1[2]->setText(testsupport::localNumber(QStringLiteral("56.25")));
        EXPECT_EQ(d.Text3[0]->text(), testsupport::localNumber(QStringLiteral("-73.515625"))) << locale;
    }
    if (!missing.isEmpty())
        GTEST_SKIP() << "not generated (scripts/install-deps makes them): " << missing.join(' ').toStdString();
}

TEST_F(CoordWindowTest, EntryDialogGridReferences)
{
    SelectCoordinateGrid("MGRS");
    frmDMS d;
    EXPECT_EQ(d.Label9->text(), "MGRS");
    EXPECT_EQ(d.Text2->text(), "18T XF 17190 39591");
    QString boxes[6];
    for (int i = 0; i < 6; ++i)
        boxes[i] = d.Text1[i]->text();
    const QString dec0 = d.Text3[0]->text(), dec1 = d.Text3[1]->text();
    d.Text2->setText("18Z XF 17190 39591");
    EXPECT_EQ(TextColour(d.Text2), QColor(255, 0, 0));
    EXPECT_EQ(d.Text2->text(), "18Z XF 17190 39591");
    EXPECT_FLOAT_EQ(d.lon, -73.5f);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(d.Text1[i]->text(), boxes[i]);
    EXPECT_EQ(d.Text3[0]->text(), dec0);
    EXPECT_EQ(d.Text3[1]->text(), dec1);
    d.Text2->setText("56H LT 33511 50800");
    EXPECT_EQ(TextColour(d.Text2), QColor(0, 0, 0));
    EXPECT_NEAR(d.lon, 151.2, 1e-4);
    EXPECT_NEAR(d.lat, -33.87, 1e-4);
    EXPECT_EQ(d.Command2->text(), "Пд");
}

TEST_F(CoordWindowTest, EntryDialogOkCancelAndEsc)
{
    {
        auto* d = new frmDMS;
        d->Text3[0]->setText("10");
        d->Command4->click();   // cancel
        EXPECT_EQ(RunLevel, 0);
        EXPECT_FLOAT_EQ(DialogLatLon.lon, -73.5f);
        delete d;
    }
    {
        auto* d = new frmDMS;
        d->show();
        d->Text3[0]->setText("10");
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(d, &esc);
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(RunLevel, 0);
        EXPECT_FLOAT_EQ(DialogLatLon.lon, -73.5f);
        delete d;
    }
    // Modally, as the callers show it.
    WhenModal([](QWidget* w) {
        auto* d = qobject_cast<frmDMS*>(w);
        ASSERT_NE(d, nullptr);
        d->Text3[0]->setText("10");
        d->Command3->click();
    });
    EXPECT_TRUE(ShowCoordinateEntry(nullptr));
    EXPECT_EQ(RunLevel, 1);
    EXPECT_FLOAT_EQ(DialogLatLon.lon, 10);
    EXPECT_FLOAT_EQ(DialogLatLon.lat, 45.5f);
    RunLevel = 0;
}

TEST_F(CoordWindowTest, EntryDialogDecimalsInTheUsersForm)
{
    QLocale::setDefault(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
    {
        frmDMS d;
        EXPECT_EQ(d.Text3[0]->text(), "-73,5");
        EXPECT_EQ(d.Text3[1]->text(), "45,5");
        d.Text3[1]->setText("12,25");
        EXPECT_FLOAT_EQ(d.lat, 12.25f);
        d.Text3[1]->setText("12.75");   // a point is understood as well
        EXPECT_FLOAT_EQ(d.lat, 12.75f);
    }
    QLocale::setDefault(QLocale::c());
}

// ---- frmCoor ----

TEST_F(CoordWindowTest, SettingsDialogStoresGridAndReadout)
{
    CoordinateFormat = 32;
    {
        frmCoor d;
        EXPECT_EQ(d.windowTitle(), "Параметри координат");
        EXPECT_TRUE(d.Option1[0]->isChecked());
        for (QCheckBox* c : d.Check1) {
            EXPECT_FALSE(c->isChecked());
            c->setChecked(true);
        }
        d.Command1_Click();
    }
    EXPECT_EQ(GetIniSetting("Coor", "?"), "QRA");
    EXPECT_EQ(GetIniSetting("CursLabel", "?"), "63");
    EXPECT_EQ(CoordinateFormat, 63);
    {
        frmCoor d;
        for (QCheckBox* c : d.Check1)
            EXPECT_TRUE(c->isChecked());
        d.Option1[2]->click();
        EXPECT_EQ(d.Check1[1]->text(), "MGRS");
        d.Check1[0]->setChecked(false);
        d.Check1[3]->setChecked(false);
        d.Command1->click();
    }
    EXPECT_EQ(CoordinateGrid.name, "MGRS");
    EXPECT_EQ(GetIniSetting("Coor", "?"), "MGRS");
    EXPECT_EQ(GetIniSetting("CursLabel", "?"), "54");
    {
        // Cancel changes nothing.
        frmCoor d;
        EXPECT_TRUE(d.Option1[2]->isChecked());
        EXPECT_EQ(d.Check1[1]->text(), "MGRS");
        d.Option1[1]->click();
        for (QCheckBox* c : d.Check1)
            c->setChecked(false);
        d.Command2->click();
    }
    EXPECT_EQ(CoordinateGrid.name, "MGRS");
    EXPECT_EQ(GetIniSetting("Coor", "?"), "MGRS");
    EXPECT_EQ(CoordinateFormat, 54);
}

TEST_F(CoordWindowTest, SettingsDialogGridFiles)
{
    // A grid read from a file preselects the file option.
    testsupport::writeBytes(folder + "/OTHER.DAT", "My grid\n6378388\n6356911,946\n0\t500\t-100\n");
    SelectCoordinateGrid("OTHER.DAT");
    ASSERT_EQ(CoordinateGrid.name, "My grid");
    {
        frmCoor d;
        EXPECT_TRUE(d.Option1[3]->isChecked());
        EXPECT_EQ(d.ChosenGrid, "GEOSYS.DAT");
        EXPECT_EQ(d.Check1[1]->text(), "GEOSYS.DAT");
        // The file of that name is missing: the grid falls back to "QRA", which
        // the user is told, while "Coor" names the file, for the next start to
        // try again.
        ClearPrompts();
        d.Command1->click();
        const QList<PromptRequest> asked = AskedPrompts();
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0].text, GridFileMissingText("GEOSYS.DAT", folder));
    }
    EXPECT_EQ(CoordinateGrid.name, "QRA");
    EXPECT_EQ(GetIniSetting("Coor", "?"), "GEOSYS.DAT");
    // With the file present it is read, whatever the case of its name on disk.
    testsupport::writeBytes(folder + "/geosys.dat", "Geosys\n6378245\n6356863\n10\n");
    {
        frmCoor d;
        EXPECT_TRUE(d.Option1[0]->isChecked());
        d.Option1[3]->click();
        ClearPrompts();
        d.Command1->click();
        EXPECT_TRUE(AskedPrompts().isEmpty());
    }
    EXPECT_EQ(CoordinateGrid.name, "Geosys");
    EXPECT_EQ(CoordinateGrid.a, 6378245);
}

// ---- frmConversion ----

TEST_F(CoordWindowTest, ConverterOnABox)
{
    RegisterGeoCommands();
    QWidget owner;
    auto* box = new QLineEdit(&owner);
    box->setText("50");
    ConversionKind = 0;
    double left = 0;
    QString right;
    WhenModal([&](QWidget* w) {
        auto* c = qobject_cast<frmConversion*>(w);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->parentWidget(), &owner);
        EXPECT_FALSE(c->Command3->isVisible());
        EXPECT_EQ(c->Frame1->title(), "Відстань");
        left = QLocale().toDouble(c->Text1->text());
        right = c->Text2->text();
        c->Text2->setText("77.125");
        c->Command1->click();   // "-->" gives back 50
        EXPECT_NEAR(QLocale().toDouble(c->Text2->text()), 50, 1e-9);
        c->Text2->setText("hand typed 12");
        c->Command4->click();
    });
    ShowUnitConverter(box);
    EXPECT_NEAR(left, 50 / 1.6093, 1e-9);
    EXPECT_NEAR(left, 31.0694, 1e-4);
    EXPECT_EQ(right, "50");
    EXPECT_EQ(box->text(), "hand typed 12") << "OK writes exactly the right-hand text";
    EXPECT_EQ(ConverterTarget.data(), box);

    // Cancel leaves the box alone; the height kind reads feet from metres.
    box->setText(testsupport::localNumber("30.48"));
    ConversionKind = 1;
    WhenModal([&](QWidget* w) {
        auto* c = qobject_cast<frmConversion*>(w);
        ASSERT_NE(c, nullptr);
        EXPECT_NEAR(QLocale().toDouble(c->Text1->text()), 100, 1e-9);
        c->Text1->setText("10");
        c->Command1->click();
        EXPECT_NEAR(QLocale().toDouble(c->Text2->text()), 3.048, 1e-12);
        c->Command2->click();
        EXPECT_NEAR(QLocale().toDouble(c->Text1->text()), 10, 1e-12);
        c->Command5->click();
    });
    ShowUnitConverter(box);
    EXPECT_EQ(box->text(), testsupport::localNumber("30.48"));

    // Shift and a mouse release over a bound box opens it with the box's kind.
    BindUnitConverter(box, 2);
    box->setText("6400");
    QString frame;
    WhenModal([&](QWidget* w) {
        auto* c = qobject_cast<frmConversion*>(w);
        ASSERT_NE(c, nullptr);
        frame = c->Frame1->title();
        c->Command5->click();
    });
    Release(box, Qt::ShiftModifier);
    EXPECT_EQ(frame, "Кут");
    EXPECT_EQ(ConversionKind, 2);
    // A box that holds no number: the left box stays 0, the right takes its text.
    box->setText("n/a");
    WhenModal([&](QWidget* w) {
        auto* c = qobject_cast<frmConversion*>(w);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Text1->text(), "0");
        EXPECT_EQ(c->Text2->text(), "n/a");
        c->Command5->click();
    });
    Release(box, Qt::ShiftModifier);
    EXPECT_EQ(box->text(), "n/a");
    // Without Shift nothing opens.
    Release(box, Qt::NoModifier);
    Release(box, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(ConverterWindow.data(), nullptr);
}

TEST_F(CoordWindowTest, ConverterFromTheMenuStepsThroughTheKinds)
{
    ConverterTarget = nullptr;
    QWidget main;
    ShowConverterFromMenu(&main);
    frmConversion* c = ConverterWindow;
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->isVisible());
    EXPECT_FALSE(c->isModal());
    EXPECT_EQ(c->windowTitle(), "Інструмент перетворення");
    EXPECT_TRUE(c->Command3->isVisible());
    EXPECT_EQ(ConversionKind, 0);
    struct Row {
        const char* frame;
        const char* left;
        const char* right;
        double factor;
    } rows[] = {{"Відстань", "Милі", "Кілометри", 1.6093},
                {"Висота над рівнем моря", "Фути", "Метри", 0.3048},
                {"Кут", "Mils (1/1000 дюйма)", "Градуси", 0.05625},
                {"Згасання", "дБ/фут", "дБ/метр", 3.28084},
                {"Відстань", "Милі", "Кілометри", 1.6093}};
    for (int i = 0; i < 5; ++i) {
        if (i)
            c->Command3->click();
        EXPECT_EQ(c->Frame1->title(), rows[i].frame);
        EXPECT_EQ(c->Label1->text(), rows[i].left);
        EXPECT_EQ(c->Label2->text(), rows[i].right);
        EXPECT_EQ(c->Factor, rows[i].factor);
        EXPECT_EQ(c->Text1->text(), "0");
        EXPECT_EQ(c->Text2->text(), "0");
        c->Text1->setText("2");
        c->Command1->click();
        EXPECT_NEAR(QLocale().toDouble(c->Text2->text()), 2 * rows[i].factor, 1e-12);
    }
    c->Command3->click();   // height
    // The kind survives closing; OK without a target only closes.
    c->Command4->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ConverterWindow.data(), nullptr);
    EXPECT_EQ(ConversionKind, 1);

    // Two openings leave one window.
    ShowConverterFromMenu(&main);
    QPointer<frmConversion> first = ConverterWindow;
    ShowConverterFromMenu(&main);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(main.findChildren<frmConversion*>().size(), 1);
}

}  // namespace
