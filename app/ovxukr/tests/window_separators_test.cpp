// One decimal separator per window, the user's, whichever way the program opens the
// window: the map properties (F8, fitting to a selection, fitting to the stations),
// the unit converter on its boxes, and the GPS parameters window reading "1,5" and
// "1.5" alike. Run in the users' locale and in C.
#include "app/ovxukr/tests/program_run.h"
#include "app/ovxukr/tests/small_map.h"

#include "editors/nets/ui/frmnet.h"
#include "geo/ui/frmconversion.h"
#include "geo/unitconversion.h"
#include "live/settings_vars.h"
#include "live/ui/gpswindow.h"
#include "network/netmodel.h"
#include "network/netservices.h"
#include "picture/ui/picwindow.h"
#include "platform/promptsink.h"
#include "runtime/settings.h"
#include "runtime/ui/helpers_widgets.h"
#include "shell/mainwindow.h"
#include "terrain/ui/mapprowindow.h"
#include "testing/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

using testsupport::boxTexts;
using testsupport::localNumber;
using testsupport::oneUserSeparator;
using testsupport::windowTexts;

namespace {

class WindowSeparators : public ProgramRun {
protected:
    void TearDown() override
    {
        if (MapPropertiesWindow)
            delete MapPropertiesWindow.data();
        ProgramRun::TearDown();
    }
    // The map properties window the action opened, its texts read once it stands
    // filled (a modal opening is shown without blocking here).
    frmMapPro* OpenMapProperties(const char* action)
    {
        if (MapPropertiesWindow)
            delete MapPropertiesWindow.data();
        WindowShownHook = [](const QString&, QObject* w, WindowShow) {
            if (auto* shown = qobject_cast<QWidget*>(w))
                shown->show();
        };
        MainForm->MenuAction(QString::fromLatin1(action))->trigger();
        // Shown, and what the opening posted served.
        EXPECT_TRUE(QTest::qWaitFor([] { return MapPropertiesWindow && MapPropertiesWindow->isVisible(); }));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        WindowShownHook = nullptr;
        return MapPropertiesWindow.data();
    }
    // The unit converter opened on box as Shift and a mouse release open it: its
    // texts, then Cancel.
    static QStringList ConverterTexts(QLineEdit* box, qint16 kind)
    {
        QStringList texts;
        ConversionKind = kind;
        QTimer::singleShot(0, [&texts] {
            auto* c = qobject_cast<frmConversion*>(QApplication::activeModalWidget());
            if (!c)
                return;
            texts = windowTexts(c);
            // "-->" from the left figure: the result keeps the window's separator.
            c->Command1->click();
            texts << c->Text2->text();
            c->Command5->click();
        });
        ShowUnitConverter(box);
        return texts;
    }
};

TEST_F(WindowSeparators, MapPropertiesEveryWayItOpens)
{
    PicDoc* picture = SmallMapWithPicture();
    // Stations off the whole degrees, so the fitted centre has decimals.
    InitNetData(1, 3, 1);
    const float places[][2] = {{-71.31f, 44.2102f}, {-71.2083f, 44.36f}};
    for (int k = 1; k <= 2; ++k) {
        Units(k).lon = places[k - 1][0];
        Units(k).lat = places[k - 1][1];
        Units(k).flags = 1;
        NetMember(1, k) = 0x81;
    }
    MainForm->show();

    struct Way {
        const char* name;
        const char* action;
        std::function<void()> before;
    };
    const Way ways[] = {
        {"F8", "mnuFileMap", [] {}},
        {"fit to the stations", "mnuFitMapUnits", [] {}},
        {"fit to a selection", "mnuFixmap", [picture] {
             picture->Shape2.Visible = true;
             picture->Shape2.Left = 10, picture->Shape2.Top = 12;
             picture->Shape2.Width = 37, picture->Shape2.Height = 23;
         }},
        {"fit to the whole picture", "mnuFixmap", [picture] { picture->Shape2.Visible = false; }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        way.before();
        frmMapPro* w = OpenMapProperties(way.action);
        ASSERT_TRUE(w) << "not opened";
        const QStringList texts = windowTexts(w);
        EXPECT_TRUE(oneUserSeparator(texts)) << texts.join(QLatin1Char('|')).toStdString();
        // The size boxes and the resolution lines carry decimals, so the check saw them.
        const QString point = QLocale().decimalPoint();
        EXPECT_TRUE(w->Text6->text().contains(point)) << w->Text6->text().toStdString();
        EXPECT_TRUE(w->Text5->text().contains(point)) << w->Text5->text().toStdString();
        EXPECT_TRUE(w->Label10->text().contains(
            QRegularExpression(QStringLiteral("\\d") + QRegularExpression::escape(point) + QStringLiteral("\\d m/pixel"))))
            << w->Label10->text().toStdString();
        // The boxes read back what they show.
        EXPECT_FALSE(BoxValueBad(w->Text1));
        EXPECT_FALSE(BoxValueBad(w->Text2));
        EXPECT_FALSE(BoxValueBad(w->Text6));
        EXPECT_NEAR(CheckRangeValue(w->Text6->text()), DialogMapRecord.size, 0.006);
    }
}

// The converter shows its figures with the separator of the box it serves: the km
// box and the height box of the map properties, and a box that shows a point (a
// file's text) or a comma whatever the locale.
TEST_F(WindowSeparators, ConverterTakesTheSeparatorOfItsBox)
{
    SmallMapWithPicture();
    frmMapPro* w = OpenMapProperties("mnuFileMap");
    ASSERT_TRUE(w);
    w->Text8->setText(localNumber(QStringLiteral("1902.1")));
    const QString user = QLocale().decimalPoint();
    struct Case {
        QLineEdit* box;
        QString text;   // empty: the window's own
        qint16 kind;
        QString separator;
    };
    QLineEdit plain;
    const Case cases[] = {
        {w->Text6, {}, 0, user},
        {w->Text8, {}, 1, user},
        {&plain, QStringLiteral("50.00"), 0, QStringLiteral(".")},
        {&plain, QStringLiteral("1902,1"), 1, QStringLiteral(",")},
        {&plain, QStringLiteral("50"), 0, user},
    };
    for (const Case& c : cases) {
        if (!c.text.isEmpty())
            c.box->setText(c.text);
        SCOPED_TRACE(c.box->text().toStdString());
        const QStringList texts = ConverterTexts(c.box, c.kind);
        ASSERT_FALSE(texts.isEmpty()) << "the converter did not open";
        const QString other = c.separator == QLatin1String(".") ? QStringLiteral(",") : QStringLiteral(".");
        const QString joined = texts.join(QLatin1Char('|'));
        EXPECT_TRUE(joined.contains(c.separator)) << joined.toStdString();
        // Digit, other separator, digit nowhere.
        EXPECT_FALSE(joined.contains(QRegularExpression(QStringLiteral("\\d") + QRegularExpression::escape(other) +
                                                        QStringLiteral("\\d"))))
            << joined.toStdString();
        // The figures as the system writes them: up to 15 significant digits.
        if (c.kind == 0 && c.text == QLatin1String("50.00"))
            EXPECT_TRUE(texts.contains(QStringLiteral("31.0694090598397"))) << joined.toStdString();
    }
}

// The network window: the antenna azimuth and elevation boxes of the membership page
// (a fixed direction and one pointed at a unit), the member's height and the systems
// page show the user's separator, as the boxes' reader takes.
TEST_F(WindowSeparators, NetworkWindowBoxesAndSystemsPage)
{
    InitNetData(1, 3, 2);
    const float places[][2] = {{30.0f, 50.0f}, {30.5f, 50.3f}, {31.0f, 49.8f}};
    for (int u = 1; u <= 3; ++u) {
        Units(u).name = QStringLiteral("Unit %1").arg(u).leftJustified(20);
        Units(u).lon = places[u - 1][0];
        Units(u).lat = places[u - 1][1];
        Units(u).elevation = 100.0f + 10 * u;
        Units(u).flags = 1;
    }
    NetMember(1, 1) = 0x80;
    NetMember(1, 2) = 0x81;
    NetMember(1, 3) = 0x81;
    NetMemberSystem(1, 2) = 2;
    NetMemberSystem(1, 3) = 2;
    NetMemberHeight(1, 2) = 12.5f;
    NetMemberAzimuth(1, 2) = 1234;   // 123.4 degrees
    NetMemberTilt(1, 2) = -25;       // -2.5 degrees
    NetMemberAzimuth(1, 3) = 10001;  // pointed at unit 1
    Nets(1).FreqMin = 145.5f;
    Nets(1).FreqMax = 146.25f;
    RadioSystems(2).name = QStringLiteral("Base").leftJustified(20);
    RadioSystems(2).AntennaHeight = 20.5f;
    RadioSystems(2).AntennaGain = 9.5f;
    RadioSystems(2).TxPower = 2.5f;
    SystemAntenna(2) = QStringLiteral("yagi.ant");
    CurrentNet = 1;
    struct Seen {
        QString azimuth, tilt, pointedAzimuth, pointedTilt;
        QStringList texts, boxes;
    } seen;
    WindowShownHook = [&](const QString&, QObject* window, WindowShow) {
        auto* n = qobject_cast<frmNet*>(window);
        if (!n)
            return;
        n->Command4[2]->click();   // the membership page
        n->List2->setCurrentRow(1);
        seen.azimuth = n->Text24->text();
        seen.tilt = n->Text25->text();
        seen.texts << windowTexts(n);
        seen.boxes << boxTexts(n);
        n->List2->setCurrentRow(2);
        seen.pointedAzimuth = n->Text24->text();
        seen.pointedTilt = n->Text25->text();
        seen.texts << windowTexts(n);
        seen.boxes << boxTexts(n);
        n->Command4[3]->click();   // the systems page
        seen.texts << windowTexts(n);
        seen.boxes << boxTexts(n);
        n->close();
    };
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileNet_Click")));
    WindowShownHook = nullptr;
    EXPECT_EQ(seen.azimuth, localNumber(QStringLiteral("123.4")));
    EXPECT_EQ(seen.tilt, localNumber(QStringLiteral("-2.5")));
    const QString point = QLocale().decimalPoint();
    EXPECT_TRUE(seen.pointedAzimuth.contains(point)) << seen.pointedAzimuth.toStdString();
    EXPECT_EQ(seen.pointedTilt.section(point, 1).size(), 6) << seen.pointedTilt.toStdString();
    EXPECT_TRUE(oneUserSeparator(seen.boxes)) << seen.boxes.join(QLatin1Char('|')).toStdString();
    // Under the users' locale the whole window, its fixed captions ("0,005 для
    // звичайної землі") and the systems page's levels with it.
    if (QLocale().decimalPoint() == QLatin1String(","))
        EXPECT_TRUE(oneUserSeparator(seen.texts)) << seen.texts.join(QLatin1Char('|')).toStdString();
    // What the boxes show reads back as the stored values.
    EXPECT_EQ(NetMemberAzimuth(1, 2), 1234);
    EXPECT_EQ(NetMemberTilt(1, 2), -25);
}

// The GPS parameters window reads "1,5" and "1.5" as 1.5 in every locale, shows the
// values back with the user's separator, and the settings file keeps its points.
TEST_F(WindowSeparators, GpsWindowReadsEitherSeparator)
{
    GpsSettings.GPSstatus = 0;
    struct Case {
        QString play, tx;
        float wantPlay, wantTx;
    };
    const Case cases[] = {
        {QStringLiteral("1,5"), QStringLiteral("2,5"), 1.5f, 2.5f},
        {QStringLiteral("1.5"), QStringLiteral("2.5"), 1.5f, 2.5f},
        {QStringLiteral("0,5"), QStringLiteral("60"), 0.5f, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.play.toStdString());
        QStringList shownBack;
        WindowShownHook = [&](const QString&, QObject* o, WindowShow) {
            auto* d = qobject_cast<frmGPS*>(o);
            ASSERT_TRUE(d);
            d->Text9->setText(c.play);
            d->Text6->setText(c.tx);
            d->Command1->click();
        };
        MainForm->MenuAction(QStringLiteral("mnuGPS"))->trigger();
        EXPECT_FLOAT_EQ(GpsSettings.GPSplay, c.wantPlay);
        EXPECT_FLOAT_EQ(GpsSettings.GPStx, c.wantTx);
        // Opened again: the values with the user's separator, one in the whole window.
        WindowShownHook = [&](const QString&, QObject* o, WindowShow) {
            auto* d = qobject_cast<frmGPS*>(o);
            ASSERT_TRUE(d);
            shownBack = windowTexts(d);
            EXPECT_EQ(d->Text9->text(), localNumber(QString::number(double(c.wantPlay))));
            EXPECT_EQ(d->Text6->text(), localNumber(QString::number(double(c.wantTx))));
            d->Command3->click();
        };
        MainForm->MenuAction(QStringLiteral("mnuGPS"))->trigger();
        WindowShownHook = nullptr;
        EXPECT_TRUE(oneUserSeparator(shownBack)) << shownBack.join(QLatin1Char('|')).toStdString();
    }
    // The settings file keeps "." whatever the locale.
    QueuePromptButton(MsgAnswer::Yes);
    MainForm->close();
    EXPECT_EQ(Registry(QStringLiteral("GPSplay")), QStringLiteral("0.5"));
    EXPECT_EQ(Registry(QStringLiteral("GPStx")), QStringLiteral("60"));
}

}  // namespace
