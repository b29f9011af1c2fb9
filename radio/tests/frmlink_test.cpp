// The radio link window, driven headless: a project of three placed units on the
// ridge map, two nets, default systems, the stand-in engine of the link tests.
#include "linkprofile_support.h"

#include "network/netproject.h"
#include "network/netservices.h"
#include "network/projectedit.h"
#include "picture/picdoc.h"
#include "platform/launcher.h"
#include "radio/linkexport.h"
#include "runtime/programfolder.h"
#include "platform/promptsink.h"
#include "radio/linkdetails.h"
#include "radio/linkwindow.h"
#include "radio/linkreadout.h"
#include "radio/sunits.h"
#include "geo/cursorinfo.h"
#include "radio/ui/commands.h"
#include "radio/ui/frmexport.h"
#include "radio/ui/animate_window.h"
#include "render/drawmap.h"
#include "radio/ui/frmlink.h"
#include "radio/ui/frmantenna.h"
#include "network/coveragesettings.h"
#include "picture/ui/pictureboxview.h"
#include "radio/linkgeometry.h"
#include "runtime/ui/fittexts.h"
#include "runtime/ui/helpers_widgets.h"
#include "geo/coordtext.h"
#include "runtime/commandindex.h"
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "shell/mainwindow.h"
#include "shell/timer.h"

#include <QTimer>
#include "live/settings_vars.h"
#include "testing/testsupport.h"

#include <QLocale>
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QMimeData>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <QGuiApplication>
#include <QScreen>

namespace {

// A number as the window shows it: in the regional format.
QString Shown(const char* text)
{
    return QString::fromLatin1(text).replace(QLatin1Char('.'), QLocale().decimalPoint());
}

using linkfixture::RidgeLink;

struct PatternCall {
    PicDoc* window;
    int unit;
    QString file;
    float azimuth;
    bool disc, large;
};

class LinkWindow : public RidgeLink {
protected:
    void SetUp() override
    {
        RidgeLink::SetUp();
        dir = testsupport::scratchDir();
        SettingsFilePath = dir + "/ovx.ini";
        ASSERT_TRUE(testsupport::writeBytes(SettingsFilePath, ""));
        ClearPrompts();
        OperationHooks.ProcessEvents = [] {};
        RunLevel = 0;
        // Two nets over the three units of the ridge: net 1 holds all three,
        // net 2 units 1 and 2.
        InitNetData(2, 3, 2);
        RadioSystems(1).AntennaHeight = 30;
        RadioSystems(2).AntennaHeight = 12;
        RadioSystems(2).TxPower = 1500;
        linkfixture::PlaceUnit(1, 10, 50);
        linkfixture::PlaceUnit(2, 90, 50);
        linkfixture::PlaceUnit(3, 50, 20);
        Units(1).name = QStringLiteral("Alpha   ");
        Units(2).name = QStringLiteral("Bravo");
        Units(3).name = QStringLiteral("Charlie");
        for (int u = 1; u <= 3; ++u) {
            Units(u).elevation = 100;
            NetMember(1, u) = 0x80;
            NetMemberSystem(1, u) = 1;
            NetMemberSystem(2, u) = 1;
        }
        NetMember(2, 1) = 0x80;
        NetMember(2, 2) = 0x81;
        Nets(1).name = QStringLiteral("Один ");
        Nets(2).name = QStringLiteral("Два");
        PlotUnits = {};
        patterns.clear();
        pending.clear();
        LinkPatternDrawHook = [this](PicDoc* w, int16_t unit, const QString& file, float az, bool disc, bool large) {
            patterns.push_back({w, unit, file, az, disc, large});
        };
        // The 3-D views record what the window asks of them.
        LinkObservationHooks.DrawObservationView = [this](PictureBox*& picture, int16_t net, int16_t a, int16_t b,
                                                          float angle, bool stereo, int16_t frames) {
            pending << QStringLiteral("draw %1 %2 %3 %4 %5 %6 %7")
                           .arg(picture == nullptr ? QStringLiteral("new") : picture->Name())
                           .arg(net).arg(a).arg(b).arg(angle).arg(stereo).arg(frames);
        };
        LinkObservationHooks.AnimateFlight = [this](float angle, int16_t a, int16_t b, int16_t net, bool stereo) {
            pending << QStringLiteral("animate %1 %2 %3 %4 %5").arg(angle).arg(a).arg(b).arg(net).arg(stereo);
        };
        LinkObservationHooks.PlayFlightFrames = [this](double rate) { pending << QStringLiteral("play %1").arg(rate); };
        LinkRouteWindowOpenHook = nullptr;
        LinkPictureWindowKeysHook = nullptr;
        MainCommandHooks.clear();
        CloseTransientWindowsHook = nullptr;
        ResetWindowRegistry();
        RegisterRadioCommands();
    }
    void TearDown() override
    {
        ResetWindowRegistry();
        for (PicDoc* w : PictureWindows())
            w->CloseWindow(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (MainForm)
            delete MainForm.data();
        OperationHost = nullptr;
        MainCommandHooks.clear();
        CloseTransientWindowsHook = nullptr;
        LinkPictureHook = nullptr;
        LinkPatternDrawHook = nullptr;
        LinkObservationHooks.DrawObservationView = nullptr;
        LinkObservationHooks.AnimateFlight = nullptr;
        LinkObservationHooks.PlayFlightFrames = nullptr;
        LinkRouteWindowOpenHook = nullptr;
        LinkPictureWindowKeysHook = nullptr;
        TimerHooks.linkWindowVisible = nullptr;
        TimerHooks.refreshLinkWindow = nullptr;
        OperationHooks.ProcessEvents = nullptr;
        SettingsFilePath.clear();
        RunLevel = 0;
        ClearPrompts();
        RidgeLink::TearDown();
    }
    // Opens the window as the main window's command does.
    frmLink* Open()
    {
        EXPECT_TRUE(RunMainCommand(QStringLiteral("mnuRadioLink_Click")));
        return frmLink::Current();
    }
    static void Key(QWidget* target, int key, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, key, m);
        QCoreApplication::sendEvent(target, &e);
    }
    static QString Text(QLabel* l) { return l->text(); }
    static QRgb Rgb(const QWidget* w) { return w->palette().color(QPalette::WindowText).rgb() & 0xFFFFFF; }

    QString dir;
    std::vector<PatternCall> patterns;
    QStringList pending;
};

// ---- layout and opening -------------------------------------------------------

TEST_F(LinkWindow, LayoutInTwips)
{
    frmLink* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Радіоканал");
    // The twip layout, widened by as much as this platform's fonts need for the
    // captions of the left side: the right side moves over by that much.
    const int wider = w->Frame2->width() - 340;
    EXPECT_GE(wider, 0);
    EXPECT_GE(w->client->width(), 691 + wider);
    EXPECT_EQ(w->client->height(), 459);
    EXPECT_EQ(w->Frame3->geometry().left(), 348 + wider);
    EXPECT_EQ(w->Frame1->geometry(), QRect(3, 397, 340 + wider, 57));
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(w->Label5.count(1), 0u);
    EXPECT_EQ(w->Label5.count(11), 0u);
    EXPECT_EQ(w->findChild<QLabel*>("Label5(1)"), nullptr);
    EXPECT_EQ(w->findChild<QLabel*>("Label5(11)"), nullptr);
    // The same unit in both lists: the value labels keep "-" in dark blue until a
    // view writes them.
    for (int i : {0, 2, 3, 4, 5, 6, 7, 8, 10, 12, 13, 14, 15, 16, 17})
        EXPECT_EQ(Rgb(w->Label5[i]), 0x0000C0u) << i;
    EXPECT_EQ(w->menu21[1]->text(), "5°");
    EXPECT_EQ(w->menu21[5]->text(), "80°");
    EXPECT_EQ(w->menu22[3]->text(), "omni.ant");
    EXPECT_TRUE(w->menu2[1]->isChecked());
    EXPECT_FALSE(w->menu[4]->isVisible());
    EXPECT_EQ(w->Command1[0]->text(), "Відновити");
    EXPECT_EQ(w->Combo1[0]->count(), 3);
    EXPECT_EQ(w->Combo1[0]->itemText(0), "Alpha") << "trimmed";
    EXPECT_EQ(w->Combo3[1]->count(), 2);
}

TEST_F(LinkWindow, OpeningWithoutUnitsShowsTheFirstUnitTwiceAndNoNet)
{
    frmLink* w = Open();
    EXPECT_EQ(w->Combo1[0]->currentIndex(), 0);
    EXPECT_EQ(w->Combo1[1]->currentIndex(), 0);
    EXPECT_EQ(w->LinkUnitA, 1);
    EXPECT_EQ(w->LinkUnitB, 1);
    EXPECT_EQ(w->Combo2->count(), 0);
    EXPECT_FALSE(w->Line1.Visible);
    EXPECT_EQ(engine.calls, 0);
    EXPECT_EQ(w->Picture1Box->Point(100, 100), 0xC0C0C0) << "the view cleared";
}

TEST_F(LinkWindow, OpeningReadsItsSettings)
{
    struct Case {
        const char* antDraw;
        int options;
        const char* coords;
        bool show;
    };
    for (const Case& c : {Case{"0", 0, "0", false}, {"15", 15, "True", true}, {"abc", 0, "-1", true},
                          {"3", 3, "False", false}}) {
        SCOPED_TRACE(c.antDraw);
        SaveIniSetting("LinkAntDraw", c.antDraw);
        SaveIniSetting("ShwLnkCoor", c.coords);
        frmLink* w = Open();
        EXPECT_EQ(w->PatternOptions, c.options);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(w->menu22[k]->isChecked(), (c.options >> k & 1) != 0) << k;
        EXPECT_EQ(w->ShowCoordinates, c.show);
        EXPECT_EQ(w->menu2[12]->isChecked(), c.show);
        UnloadRegisteredWindow("frmLink");
        // What the window wrote reads back the same.
        EXPECT_EQ(LinkShowCoordinatesFrom(GetIniSetting("ShwLnkCoor", "")), c.show);
        EXPECT_EQ(GetIniSetting("LinkAntDraw", ""), QString::number(c.options));
    }
}

// Nothing stored: the window's first place is the screen's top left corner, as
// the stored edges "0" and "0" give it; a main window elsewhere does not move it.
TEST_F(LinkWindow, FirstOpeningIsAtTheScreensCorner)
{
    ASSERT_EQ(GetIniSetting("LinkLeft", "none"), "none");
    ASSERT_EQ(GetIniSetting("LinkTop", "none"), "none");
    frmLink* w = Open();
    EXPECT_EQ(w->pos(), QPoint(0, 0));
    UnloadRegisteredWindow("frmLink");
    EXPECT_EQ(GetIniSetting("LinkLeft", ""), "0");
    EXPECT_EQ(GetIniSetting("LinkTop", ""), "0");
}

TEST_F(LinkWindow, SavedPlaceIsPulledOntoTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    SaveIniSetting("LinkLeft", "999999");
    SaveIniSetting("LinkTop", "30");
    frmLink* w = Open();
    EXPECT_EQ(w->x(), screen.width() - w->width()) << "its width as it loaded";
    EXPECT_EQ(w->y(), 2);
    UnloadRegisteredWindow("frmLink");
    EXPECT_EQ(GetIniSetting("LinkTop", ""), "30");
}

// With a computed link every caption and value of the window shows its whole text
// in the platform's fonts (the window widens for them).
TEST_F(LinkWindow, TextsShowWholeWithAComputedLink)
{
    Units(1).name = QStringLiteral("Washington Monument ");
    PlotUnits = {1, 2, 2};
    frmLink* w = Open();
    ASSERT_NE(w, nullptr);
    QCoreApplication::processEvents();
    EXPECT_NE(w->Label5[7]->text(), QStringLiteral("-")) << "a computed link";
    const QStringList clipped = ClippedTexts(w);
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QStringLiteral(" | ")).toStdString();
    if (const QByteArray out = qgetenv("OVX_SCREENSHOT_DIR"); !out.isEmpty())
        w->grab().save(QString::fromLocal8Bit(out) + "/frmlink-computed.png");
}

// A unit, a net or a radio system renamed while the window is open (one edit of
// the project, as the unit and net windows make it): the lists show the new
// name at its place, every choice stays, and a name the edit did not touch stays.
TEST_F(LinkWindow, TheListsShowNamesAsTheyAreAfterARename)
{
    PlotUnits = {1, 2, 2};
    frmLink* w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Combo2->count(), 2);
    ASSERT_EQ(w->Combo2->itemText(1), QStringLiteral("Два"));
    struct Rename {
        const char* what;
        std::function<void()> rename;
        std::function<QComboBox*()> list;
        int entry;
        QString now;
    };
    const Rename renames[] = {
        {"unit 2", [] { Units(2).name = QStringLiteral("Браво "); }, [w] { return w->Combo1[0]; }, 1,
         QStringLiteral("Браво")},
        {"unit 2, receiver list", [] {}, [w] { return w->Combo1[1]; }, 1, QStringLiteral("Браво")},
        {"net 2", [] { Nets(2).name = QStringLiteral("Другий"); }, [w] { return w->Combo2; }, 1,
         QStringLiteral("Другий")},
        {"system 1", [] { RadioSystems(1).name = QStringLiteral("Система УКХ"); }, [w] { return w->Combo3[0]; }, 0,
         QStringLiteral("Система УКХ")},
        {"system 1, receiver side", [] {}, [w] { return w->Combo3[1]; }, 0, QStringLiteral("Система УКХ")},
    };
    const int chosen[] = {w->Combo1[0]->currentIndex(), w->Combo1[1]->currentIndex(), w->Combo2->currentIndex()};
    for (const Rename& r : renames) {
        SCOPED_TRACE(r.what);
        {
            const ProjectEdit edit;
            r.rename();
        }
        EXPECT_EQ(r.list()->itemText(r.entry), r.now);
        EXPECT_EQ(w->Combo1[0]->itemText(0), QStringLiteral("Alpha"));
        EXPECT_EQ(w->Combo1[0]->count(), 3);
        EXPECT_EQ(w->Combo2->itemText(0), QStringLiteral("Один"));
        EXPECT_EQ(w->Combo1[0]->currentIndex(), chosen[0]);
        EXPECT_EQ(w->Combo1[1]->currentIndex(), chosen[1]);
        EXPECT_EQ(w->Combo2->currentIndex(), chosen[2]);
    }
    EXPECT_EQ(w->Combo1[1]->currentText(), QStringLiteral("Браво"));
}

TEST_F(LinkWindow, RouteWindowOpenDisablesTheLaterViewItems)
{
    LinkRouteWindowOpenHook = [] { return true; };
    frmLink* w = Open();
    for (int i : {1, 3, 4, 5})
        EXPECT_TRUE(w->menu2[i]->isEnabled()) << i;
    for (int i = 6; i <= 12; ++i)
        EXPECT_FALSE(w->menu2[i]->isEnabled()) << i;
    // With the route window open, indexes above 5 do nothing.
    w->menu2_Click(12);
    EXPECT_FALSE(w->ShowCoordinates);
    w->menu2_Click(7);
    EXPECT_TRUE(pending.isEmpty());
}

// ---- unit and net choice, panels -------------------------------------------------

TEST_F(LinkWindow, TwoUnitsListTheirNetsAndDrawTheProfile)
{
    PlotUnits = {1, 2, 2};
    frmLink* w = Open();
    ASSERT_EQ(w->Combo2->count(), 2);
    EXPECT_EQ(w->Combo2->itemText(0), "Один");
    EXPECT_EQ(w->Combo2->itemText(1), "Два");
    EXPECT_EQ(w->Combo2->currentIndex(), 1) << "the net of PlotUnits";
    EXPECT_EQ(w->ListedNets[0], 1);
    EXPECT_EQ(w->ListedNets[1], 2);
    EXPECT_GT(engine.calls, 0);
    EXPECT_EQ(PlotUnits.net, 2);
    EXPECT_TRUE(w->Line1.Visible);
    EXPECT_FALSE(LinkDetailsLines[0].isEmpty());
    EXPECT_EQ(w->ReadoutX, float(PathProfile.Heights[1])) << "the read-out lands on unit B";

    // The panels (default systems: 10 W, -107 dBm, 0.5 dB; voice net roles).
    EXPECT_EQ(Text(w->Label5[0]), "Командир");
    EXPECT_EQ(Text(w->Label5[10]), "Підлеглий");
    EXPECT_EQ(Text(w->Label5[2]), "10 W");
    EXPECT_EQ(Text(w->Label5[3]), "40 dBm");
    EXPECT_EQ(Text(w->Label5[4]), Shown("0.5 dB"));
    EXPECT_EQ(Text(w->Label5[16]), "1" + MicrovoltUnit);
    EXPECT_EQ(Text(w->Label5[17]), "-107 dBm");
    EXPECT_TRUE(Text(w->Label5[7]).startsWith("EIRP="));
    EXPECT_TRUE(Text(w->Label5[8]).startsWith("ERP="));
    const double expected = -107 + 0.5 - LinkResults.PathGainB + 77.21 + 20 * std::log10(PropParams.Frequency);
    EXPECT_NEAR(w->RequiredFieldStrength, expected, 1e-3);
    EXPECT_EQ(Text(w->Label5[12]), LinkRnd(w->RequiredFieldStrength, 2) + " dB" + MicrovoltUnit + "/m");
    EXPECT_EQ(w->Text1[0]->text(), "30");
    EXPECT_EQ(w->Text2[0]->text(), "144");
    EXPECT_EQ(w->Text2[1]->text(), "148");
    EXPECT_EQ(w->Combo3[0]->currentIndex(), 0);
    EXPECT_EQ(w->Frame2->title(), "Передавач ");

    // A unit choice lists the shared nets and reads the new link out.
    w->SetListIndex(w->Combo1[1], 2);   // Charlie shares net 1 only
    EXPECT_EQ(w->Combo2->count(), 1);
    EXPECT_EQ(w->Combo2->itemText(0), "Один");
    EXPECT_EQ(PlotUnits.net, 1);
    // One unit on both sides: no link, both S-meters at 0.
    w->Label1[0]->setText("S7");
    w->SetListIndex(w->Combo1[1], 0);
    EXPECT_EQ(Text(w->Label1[0]), "S0");
    EXPECT_EQ(Text(w->Label1[1]), "S0");
}

// A link that cannot be computed (two units on one spot) leaves nothing of the
// link before on the screen: its arrow on the maps, its level on the status line,
// the read-out line.
TEST_F(LinkWindow, ALinkThatCannotBeComputedClearsTheOldLinksLineAndLevel)
{
    PicDoc* pic = NewPictureDoc();
    ASSERT_NE(pic, nullptr);
    PlotUnits = {1, 2, 1};
    frmLink* w = Open();
    ASSERT_TRUE(w->Line1.Visible);
    pic->Line4[0].Visible = true;   // the arrow of the link shown
    SetStatus(QStringLiteral("Відн. рівень +12 dB"));
    Units(3).lat = Units(1).lat;
    Units(3).lon = Units(1).lon;
    w->SetListIndex(w->Combo1[1], 2);   // Charlie, on Alpha's spot
    ASSERT_LE(PathProfile.Heights[1], 1);
    EXPECT_FALSE(pic->Line4[0].Visible);
    EXPECT_EQ(StatusText, QString());
    EXPECT_FALSE(w->Line1.Visible);
}

// Every figure the window shows belongs to the pair it shows. Six units: Альфа,
// Бета and Гамма in net 1 on system 1 (10 W, 6 dBi), Поза in net 1 too but off
// the map, Спот1 and Спот2 on one spot in net 2 on system 2 (5 W, 2.15 dBi,
// 0.5 dB); Спот1 shares no net with Бета. After each sequence of pairs the
// window must show exactly what it shows when it opens on the last pair alone,
// with no link computed before.
class LinkWindowPairs : public LinkWindow {
protected:
    void SetUp() override
    {
        LinkWindow::SetUp();
        InitNetData(2, 6, 2);
        const char* names[6] = {"Альфа", "Бета", "Гамма", "Спот1", "Спот2", "Поза"};
        for (int u = 1; u <= 6; ++u) {
            Units(u).name = QString::fromUtf8(names[u - 1]);
            Units(u).elevation = 100;
        }
        linkfixture::PlaceUnit(1, 10, 50);
        linkfixture::PlaceUnit(2, 90, 50);
        linkfixture::PlaceUnit(3, 50, 20);
        linkfixture::PlaceUnit(4, 30, 80);
        linkfixture::PlaceUnit(5, 30, 80);
        linkfixture::PlaceUnit(6, 150, 50);   // east of the map's edge
        for (int u : {1, 2, 3, 6}) {
            NetMember(1, u) = 0x80;
            NetMemberSystem(1, u) = 1;
        }
        NetMember(2, 4) = 0x80;
        NetMember(2, 5) = 0x81;
        NetMemberSystem(2, 4) = 2;
        NetMemberSystem(2, 5) = 2;
        RadioSystems(1).AntennaGain = 6;
        RadioSystems(1).AntennaHeight = 30;
        RadioSystems(2).TxPower = 5;
        RadioSystems(2).AntennaGain = 2.15f;
        RadioSystems(2).LineLoss = 0.5f;
        RadioSystems(2).AntennaHeight = 10;
        Nets(1).name = QStringLiteral("Один");
        Nets(2).name = QStringLiteral("Два");
        // Points without loss next to the ends read no level: a read-out at unit
        // B always has one.
        engine.pointLoss = [](int i) { return 90.0 + i % 7; };
    }
    struct Figures {
        QStringList texts;
        bool operator==(const Figures&) const = default;
    };
    // Everything the window shows as figures: the panel values, the boxes, the
    // meters, the net list, the read-out, the details and the status line.
    Figures Snapshot(frmLink* w) const
    {
        Figures s;
        for (const auto& [index, label] : w->Label5)
            if (index <= 17)
                s.texts << QStringLiteral("Label5(%1)=%2").arg(index).arg(label->text());
        for (int side = 0; side < 2; ++side)
            s.texts << QStringLiteral("Label1(%1)=%2").arg(side).arg(w->Label1[size_t(side)]->text())
                    << QStringLiteral("Text1(%1)=%2").arg(side).arg(w->Text1[size_t(side)]->text())
                    << QStringLiteral("Text2(%1)=%2").arg(side).arg(w->Text2[size_t(side)]->text())
                    << QStringLiteral("Combo3(%1)=%2").arg(side).arg(w->Combo3[size_t(side)]->currentIndex());
        s.texts << QStringLiteral("Combo2=%1").arg(w->Combo2->currentText())
                << QStringLiteral("Line1=%1").arg(w->Line1.Visible)
                << QStringLiteral("Picture3=%1").arg(w->Picture3Box->Visible)
                << QStringLiteral("field=%1").arg(w->RequiredFieldStrength)
                << QStringLiteral("status=") + StatusText
                << QStringLiteral("cursor=%1 %2").arg(CursorPosition.lon).arg(CursorPosition.lat);
        for (const QString& line : LinkDetailsLines)
            s.texts << QStringLiteral("details=") + line;
        if (w->Picture3Box->Visible) {
            const QImage table = w->Picture3Box->Image;
            const QByteArray bytes(reinterpret_cast<const char*>(table.constBits()), qsizetype(table.sizeInBytes()));
            s.texts << QStringLiteral("table=%1").arg(qHash(bytes));
        }
        return s;
    }
    // The window opened on a pair with nothing of an earlier link left anywhere.
    Figures Alone(std::pair<int, int> pair)
    {
        LinkResults = {};
        PathProfile = {};
        PropParams = PropParamsBlock{};
        LinkDetailsLines = {};
        SetStatus(QString());
        CursorPosition = {};
        PlotUnits = {int16_t(pair.first), int16_t(pair.second), 0};
        frmLink* w = Open();
        const Figures s = Snapshot(w);
        Close(w);
        return s;
    }
    static void Choose(frmLink* w, std::pair<int, int> pair)
    {
        w->SetListIndex(w->Combo1[0], pair.first - 1);
        w->SetListIndex(w->Combo1[1], pair.second - 1);
    }
    static void Close(frmLink* w)
    {
        const QPointer<frmLink> window(w);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (window)
            delete window.data();
    }
};

TEST_F(LinkWindowPairs, EveryFigureIsTheShownPairs)
{
    enum { Alfa = 1, Beta, Gamma, Spot1, Spot2, Away };
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> pairs;
    };
    const Case cases[] = {
        {"one spot after a link", {{Alfa, Beta}, {Spot1, Beta}, {Spot1, Spot2}}},
        {"off the map after a link", {{Alfa, Gamma}, {Alfa, Away}}},
        {"no shared net after a link", {{Alfa, Beta}, {Spot1, Beta}}},
        {"a link after one spot", {{Spot1, Spot2}, {Alfa, Gamma}}},
        {"a link after off the map", {{Alfa, Away}, {Beta, Alfa}}},
        {"no shared net after off the map", {{Alfa, Away}, {Beta, Spot2}}},
        {"one unit on both sides after a link", {{Gamma, Beta}, {Beta, Beta}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Figures alone = Alone(c.pairs.back());
        LinkResults = {};
        PathProfile = {};
        SetStatus(QString());
        PlotUnits = {int16_t(c.pairs.front().first), int16_t(c.pairs.front().second), 0};
        frmLink* w = Open();
        for (size_t i = 1; i < c.pairs.size(); ++i)
            Choose(w, c.pairs[i]);
        const Figures after = Snapshot(w);
        EXPECT_EQ(after.texts.join('\n').toStdString(), alone.texts.join('\n').toStdString());
        // On a display of its own (OVX_ROOT_SHOT: a file name start), the window
        // after the pair on one spot, to look at.
        if (!qEnvironmentVariableIsEmpty("OVX_ROOT_SHOT") && c.pairs.back() == std::pair{int(Spot1), int(Spot2)}) {
            w->show();
            w->raise();
            QElapsedTimer shown;
            shown.start();
            while (shown.elapsed() < 800)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            testsupport::runProgram(QStringLiteral("import"),
                                    {QStringLiteral("-window"), QStringLiteral("root"),
                                     qEnvironmentVariable("OVX_ROOT_SHOT") + QStringLiteral("link-uncomputable.png")});
        }

        // The figures the issue saw left over, by name.
        const auto [a, b] = c.pairs.back();
        const bool onePlace = (a == Spot1 && b == Spot2) || a == Away || b == Away;
        if (onePlace) {
            for (int i : {5, 6, 7, 8, 12, 13, 14})
                EXPECT_EQ(Text(w->Label5[i]), QString()) << i;
            EXPECT_EQ(StatusText, QString());
            EXPECT_FALSE(w->Picture3Box->Visible);
        }
        if (a == Spot1 && b == Beta) {
            EXPECT_EQ(w->Combo2->currentText(), "Немає спільної мережі");
            EXPECT_EQ(StatusText, QString()) << "no level of the link before";
            for (const auto& [index, label] : w->Label5)
                if (index <= 17)
                    EXPECT_EQ(Text(label), QString()) << index;
        }
        if (a == Spot1 && b == Spot2) {
            EXPECT_EQ(Text(w->Label5[2]), "5 W");
            EXPECT_EQ(Text(w->Label5[4]), Shown("0.5 dB"));
        }
        Close(w);
    }

    // The system's own link, for the record: Спот1's EIRP with its own gain.
    PlotUnits = {Spot1, Spot2, 0};
    Units(5).lon += 0.3f;
    frmLink* w = Open();
    EXPECT_EQ(Text(w->Label5[7]), Shown("EIRP=7.31 W"));
    Close(w);
}

TEST_F(LinkWindow, NoSharedNetOrAnUnplacedUnitRunsTheProfileWithoutANet)
{
    NetMember(1, 3) = 0;
    Def_h1 = 7.5f;
    Def_h2 = 3;
    PlotUnits = {1, 3, 1};
    frmLink* w = Open();
    ASSERT_EQ(w->Combo2->count(), 1);
    EXPECT_EQ(w->Combo2->itemText(0), "Немає спільної мережі");
    EXPECT_EQ(w->Combo2->currentIndex(), 0);
    EXPECT_EQ(PlotUnits.net, 0);
    EXPECT_GT(engine.calls + int(PathProfile.Heights[1]), 0) << "the profile still runs";
    EXPECT_EQ(w->Text1[0]->text(), Shown("7.5"));
    EXPECT_EQ(w->Text1[1]->text(), "3");

    // An unplaced unit: no shared net although both are members of net 1.
    Units(2).flags = 0;
    w->SetListIndex(w->Combo1[1], 1);
    ASSERT_EQ(w->Combo2->count(), 1);
    EXPECT_EQ(w->Combo2->itemText(0), "Немає спільної мережі");
}

TEST_F(LinkWindow, CoordinatesAndPointedAntennas)
{
    NetMemberAzimuth(2, 1) = 10002;   // A points at B
    NetMemberAzimuth(2, 2) = 10099;   // a unit that does not exist
    PlotUnits = {1, 2, 2};
    frmLink* w = Open();
    EXPECT_NEAR(w->AntennaAzimuthA, 90, 1);
    EXPECT_DOUBLE_EQ(w->AntennaTiltA, UnitElevationAngle(2, 1, 2));
    EXPECT_EQ(w->AntennaAzimuthB, 0);
    w->menu2_Click(12);
    EXPECT_TRUE(w->ShowCoordinates);
    EXPECT_TRUE(w->menu2[12]->isChecked());
    EXPECT_EQ(w->Frame2->title(), "Передавач " + FormatLat(Units(1).lat) + " " + FormatLon(Units(1).lon));
    EXPECT_EQ(w->Frame3->title(), "Приймач " + FormatLat(Units(2).lat) + " " + FormatLon(Units(2).lon));
    EXPECT_FALSE(w->Label2->isHidden());
    w->menu2_Click(3);
    EXPECT_TRUE(w->Label2->isHidden()) << "only the profile and range views";
    w->menu2_Click(12);
    EXPECT_FALSE(w->ShowCoordinates);
    EXPECT_EQ(w->Frame2->title(), "Передавач ");
}

TEST_F(LinkWindow, AntennaPatternsOnEveryPictureWindow)
{
    PicDoc* one = NewPictureDoc();
    PicDoc* two = NewPictureDoc();
    ASSERT_TRUE(one && two);
    SystemAntenna(1) = QStringLiteral("yagi.ant");
    NetMemberAzimuth(2, 2) = 1234;
    PlotUnits = {1, 2, 2};
    frmLink* w = Open();   // LinkAntDraw default 3: small patterns without a disc
    ASSERT_EQ(patterns.size(), 4u);
    EXPECT_EQ(patterns[0].window, one);
    EXPECT_EQ(patterns[0].unit, 1);
    EXPECT_EQ(patterns[1].unit, 2);
    EXPECT_FLOAT_EQ(patterns[1].azimuth, 123.4f);
    EXPECT_EQ(patterns[2].window, two);
    for (const PatternCall& c : patterns) {
        EXPECT_EQ(c.file, "yagi.ant");
        EXPECT_FALSE(c.disc);
        EXPECT_FALSE(c.large);
    }
    EXPECT_TRUE(w->PatternDrawn);

    // A system without a pattern file: none, unless "omni.ant" (bit 8) is on.
    SystemAntenna(1).clear();
    patterns.clear();
    w->menu2_Click(1);
    EXPECT_TRUE(patterns.empty());
    w->menu22_Click(3);
    EXPECT_EQ(w->PatternOptions, 11);
    EXPECT_TRUE(w->menu22[3]->isChecked());
    EXPECT_EQ(patterns.size(), 4u);
    // Patterns off.
    patterns.clear();
    w->menu22_Click(0);
    EXPECT_TRUE(patterns.empty());
}

TEST_F(LinkWindow, PatternsDrawnBeforeAreClearedByTheNextView)
{
    PicDoc* pic = NewPictureDoc();
    ASSERT_NE(pic, nullptr);
    pic->Picture1->Resize(50, 50);
    PlotUnits = {1, 2, 2};
    SystemAntenna(1) = QStringLiteral("yagi.ant");
    LinkPatternDrawHook = [](PicDoc* w, int16_t, const QString&, float, bool, bool) {
        w->Picture1->PSet(5, 5, 0x0000FF);
    };
    frmLink* w = Open();
    ASSERT_TRUE(w->PatternDrawn);
    EXPECT_EQ(pic->Picture1->Point(5, 5), 0x0000FF);
    LinkPatternDrawHook = [](PicDoc*, int16_t, const QString&, float, bool, bool) {};
    w->menu2_Click(1);
    EXPECT_NE(pic->Picture1->Point(5, 5), 0x0000FF) << "PicCls first";
}

// ---- S-meter ------------------------------------------------------------------

TEST_F(LinkWindow, SMeterSegmentsInAGrab)
{
    frmLink* w = Open();
    w->smeter(20, 1);
    const PictureBox* bar = w->Picture2Box[1];
    EXPECT_EQ(bar->ScaleWidth(), 195);
    EXPECT_EQ(bar->ScaleHeight(), 11);
    for (int i = 1; i <= 12; ++i) {
        const QRgb want = i <= 9 ? 0x00FF00 : i <= 11 ? 0xFF0000 : 0x800000;
        const QImage& img = bar->Image;
        const int x = int(bar->ToPixelX(16 * i - 8));
        const int y = int(bar->ToPixelY(5));
        EXPECT_EQ(img.pixel(x, y) & 0xFFFFFF, want) << i;
        // between segments the bar's own colour
        EXPECT_EQ(img.pixel(int(bar->ToPixelX(16 * i - 0.5)), y) & 0xFFFFFF, 0u) << i;
    }
    EXPECT_EQ(Text(w->Label1[1]), "S9+20");
    EXPECT_EQ(Rgb(w->Label1[1]), 0u);
    w->smeter(0, 1);
    EXPECT_EQ(Text(w->Label1[1]), "S0");
    EXPECT_EQ(Rgb(w->Label1[1]), 0xFF0000u);
}

// ---- views --------------------------------------------------------------------

TEST_F(LinkWindow, ViewsStartGreyAndTheDetailsViewPrintsTheLines)
{
    frmLink* w = Open();   // the same unit twice
    w->menu2_Click(3);
    EXPECT_EQ(w->Picture1Box->Point(-1, 5), 0xBEBEBE) << "grey RGB(190, 190, 190)";
    EXPECT_DOUBLE_EQ(w->Picture1Box->ScaleWidth(), 110);
    EXPECT_DOUBLE_EQ(w->Picture1Box->ScaleLeft(), -5);
    EXPECT_TRUE(w->menu2[3]->isChecked());
    EXPECT_FALSE(w->menu2[1]->isChecked());
    EXPECT_FALSE(w->Line1.Visible);

    // With a link: four lines at 1.1 max(n, 100), printed from the top.
    w->SetListIndex(w->Combo1[1], 1);
    ASSERT_FALSE(LinkDetailsLines[0].isEmpty());
    EXPECT_TRUE(w->Line1.Visible);
    w->smeter(20, 0);
    w->menu2_Click(3);
    const int n = int(PathProfile.Heights[1]);
    EXPECT_DOUBLE_EQ(w->Picture1Box->ScaleWidth(), 1.1 * std::max(n, 100));
    EXPECT_FALSE(w->Line1.Visible);
    EXPECT_TRUE(w->Picture3->isHidden());
    EXPECT_EQ(Text(w->Label1[0]), "S0");
    EXPECT_GT(w->Picture1Box->CurrentY, 3 * w->Picture1Box->TextHeight("X") - 1);
    // The lines end inside the view area, however long in this platform's fonts:
    // the last columns hold no text.
    for (QString& line : LinkDetailsLines)
        line += QStringLiteral("  запас 56.7 дБ");
    w->menu2_Click(3);
    {
        const QImage& img = w->Picture1Box->Image;
        ASSERT_FALSE(img.isNull());
        const QRgb back = img.pixel(img.width() - 1, img.height() - 1);
        int inked = 0;
        for (int x = img.width() - 4; x < img.width(); ++x)
            for (int y = 0; y < img.height(); ++y)
                inked += img.pixel(x, y) != back;
        EXPECT_EQ(inked, 0) << "text cut at the right edge";
    }

    // Indexes 9 and 11 only hide the coordinates label; 4 and 5 are the range
    // and distribution views, drawn in place.
    w->menu2[3]->setChecked(true);
    w->menu2_Click(9);
    EXPECT_TRUE(w->menu2[3]->isChecked());
    w->menu2_Click(4);
    EXPECT_TRUE(w->menu2[4]->isChecked());
    EXPECT_TRUE(w->Line1.Visible);
    w->menu2_Click(1);
    w->menu2_Click(5);
    EXPECT_TRUE(w->menu2[5]->isChecked());
    EXPECT_FALSE(w->Line1.Visible);
    EXPECT_TRUE(pending.isEmpty());
}

TEST_F(LinkWindow, ViewBusyKeepsTheListsFromASecondComputation)
{
    PlotUnits = {1, 2, 2};
    frmLink* w = Open();
    const int calls = engine.calls;
    w->ViewBusy = true;
    w->Combo3[0]->setCurrentIndex(1);
    w->Combo3_Click(0);
    w->Text1[0]->setText("44");
    EXPECT_EQ(engine.calls, calls);
    EXPECT_EQ(NetMemberSystem(2, 1), 1);
    EXPECT_EQ(NetMemberHeight(2, 1), 0);
}

// ---- heights and systems -------------------------------------------------------

TEST_F(LinkWindow, HeightButtonsKeysAndRestore)
{
    PlotUnits = {1, 2, 2};
    frmLink* w = Open();
    QLineEdit* a = w->Text1[0];
    w->Command4_Click(0);
    EXPECT_EQ(a->text(), Shown("30.5"));
    EXPECT_EQ(NetMemberHeight(2, 1), 30.5f);
    EXPECT_TRUE(w->Command1[0]->isEnabled()) << "differs from the opening height";
    SelectAllText("2.3", a);
    w->Command3_Click(0);
    EXPECT_EQ(a->text(), "2");
    SelectAllText("0.5", a);
    w->Command3_Click(0);
    EXPECT_EQ(a->text(), Shown("0.5"));

    // Ctrl+Page Up on 25 gives 40, on 24 gives 30; Shift steps 0.1, no modifier 1.
    w->Picture1->setFocus();
    w->ActiveSide = 0;
    SelectAllText("25", a);
    Key(w->Picture1, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(a->text(), "40");
    SelectAllText("24", a);
    Key(w->Picture1, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(a->text(), "30");
    Key(w->Picture1, Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_EQ(a->text(), Shown("30.1"));
    Key(w->Picture1, Qt::Key_PageDown);
    EXPECT_EQ(a->text(), "29");
    EXPECT_EQ(NetMemberHeight(2, 1), 29.0f);

    // The system's own height is stored as 0.
    SelectAllText("30", a);
    EXPECT_EQ(NetMemberHeight(2, 1), 0.0f);
    SelectAllText("17", a);
    w->Command1_Click(0);
    EXPECT_EQ(a->text(), "30");
    EXPECT_EQ(NetMemberHeight(2, 1), 0.0f);
    EXPECT_FALSE(w->Command1[0]->isEnabled());

    // Text1 out of range turns red and stores the limit.
    SelectAllText("0.1", a);
    EXPECT_EQ(a->palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(NetMemberHeight(2, 1), 0.5f);
}

TEST_F(LinkWindow, SystemChoiceStoresTheSystemAndItsHeight)
{
    PlotUnits = {1, 2, 2};
    NetMemberHeight(2, 2) = 44;
    frmLink* w = Open();
    const int calls = engine.calls;
    w->Combo3[1]->setCurrentIndex(1);
    w->Combo3_Click(1);
    EXPECT_EQ(NetMemberSystem(2, 2), 2);
    EXPECT_EQ(w->OriginalHeights(2, 2), 12.0f);
    EXPECT_EQ(NetMemberHeight(2, 2), 0.0f) << "the system's own height";
    EXPECT_EQ(w->Text1[1]->text(), "12");
    EXPECT_GT(engine.calls, calls);
    EXPECT_EQ(Text(w->Label5[2]), "10 W");
    w->Combo3[0]->setCurrentIndex(1);
    w->Combo3_Click(0);
    EXPECT_EQ(Text(w->Label5[2]), Shown("1.5 kW"));
    // A system position that names no system stores nothing.
    w->Combo3[0]->setCurrentIndex(-1);
    w->Combo3_Click(0);
    EXPECT_EQ(NetMemberSystem(2, 1), 2);
}

// ---- swap and keys ----------------------------------------------------------------

TEST_F(LinkWindow, SwapKeepsTheSharedNet)
{
    PlotUnits = {1, 2, 2};
    frmLink* w = Open();
    w->menu_Click(3);
    EXPECT_EQ(w->LinkUnitA, 2);
    EXPECT_EQ(w->LinkUnitB, 1);
    EXPECT_EQ(w->Combo2->currentIndex(), 1);
    EXPECT_EQ(PlotUnits.net, 2);
    EXPECT_EQ(PlotUnits.unitA, 2);
    EXPECT_EQ(Text(w->Label5[0]), "Підлеглий");

    // Without a net choice it does nothing.
    w->Combo2->setCurrentIndex(-1);
    w->menu_Click(3);
    EXPECT_EQ(w->LinkUnitA, 2);
}

TEST_F(LinkWindow, UnitsChosenOnAPictureShowTheirLink)
{
    ShowLinkWindowForUnits(2, 3);
    frmLink* w = frmLink::Current();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->LinkUnitA, 2);
    EXPECT_EQ(w->LinkUnitB, 3);
    EXPECT_EQ(PlotUnits.net, 1);
    ShowLinkWindowForUnits(1, 2);
    EXPECT_EQ(frmLink::Current(), w);
    EXPECT_EQ(w->Combo1[0]->currentIndex(), 0);
    EXPECT_EQ(w->LinkUnitB, 2);
    EXPECT_EQ(PlotUnits.net, 1) << "the net shown before, shared by the new pair too";
    EXPECT_EQ(PlotUnits.unitB, 2);
    ShowLinkWindowForUnits(1, 9);   // no unit 9
    EXPECT_EQ(w->LinkUnitB, 2);
}

TEST_F(LinkWindow, EscStopsThenCloses)
{
    frmLink* w = Open();
    RunLevel = 5;
    Key(w, Qt::Key_Escape);
    EXPECT_EQ(RunLevel, 0);
    EXPECT_TRUE(w->isVisible());
    Key(w, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(LinkWindow, KeysOfTheWindow)
{
    PlotUnits = {1, 2, 2};
    frmLink* w = Open();
    std::vector<int> pictureKeys;
    LinkPictureWindowKeysHook = [&](int key, int) { pictureKeys.push_back(key); };
    w->Picture1->setFocus();
    QApplication::setActiveWindow(w);

    // Nothing while an operation runs.
    RunLevel = 2;
    const QString before = w->Text1[0]->text();
    Key(w->Picture1, Qt::Key_PageUp);
    EXPECT_EQ(w->Text1[0]->text(), before);
    EXPECT_TRUE(pictureKeys.empty());
    RunLevel = 0;

    Key(w->Picture1, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(pictureKeys, std::vector<int>{Qt::Key_3});

    Key(w->Picture1, Qt::Key_BracketRight, Qt::ControlModifier);
    EXPECT_EQ(w->ActiveSide, 1);
    Key(w->Picture1, Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_EQ(w->ActiveSide, 0);
    EXPECT_EQ(w->Text1[0]->palette().color(QPalette::Base), QColor(160, 255, 160));

    // The read-out moves with the arrows and jumps to the worst clearance.
    const int n = int(PathProfile.Heights[1]);
    ASSERT_GT(n, 10);
    EXPECT_EQ(w->ReadoutX, float(n));
    Key(w->Picture1, Qt::Key_Left);
    EXPECT_EQ(w->ReadoutX, float(n - 1));
    Key(w->Picture1, Qt::Key_Right);
    Key(w->Picture1, Qt::Key_Right);
    EXPECT_EQ(w->ReadoutX, float(n)) << "held to the last point";
    LinkResults.WorstClearanceDistance = 12.3f;
    Key(w->Picture1, Qt::Key_Up);
    EXPECT_EQ(w->ReadoutX, float(std::nearbyint(12.3f / PathProfile.Heights[2] * 1000)));
}

// Ctrl+T moved the receiver's height into the transmitter's box, and the box
// stored it for the transmitter: a key meant to move the highlight changed the
// project.
TEST_F(LinkWindow, CtrlTKeepsEveryStoredHeight)
{
    NetMemberHeight(2, 1) = 20;
    NetMemberHeight(2, 2) = 35;
    PlotUnits = {1, 2, 2};
    frmLink* w = Open();
    ASSERT_EQ(w->Text1[0]->text(), "20");
    ASSERT_EQ(w->Text1[1]->text(), "35");
    w->Picture1->setFocus();
    w->ActiveSide = 0;
    Key(w->Picture1, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(w->ActiveSide, 1);
    Key(w->Picture1, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(w->ActiveSide, 0);
    EXPECT_EQ(NetMemberHeight(2, 1), 20.0f);
    EXPECT_EQ(NetMemberHeight(2, 2), 35.0f);
    EXPECT_EQ(w->Text1[0]->text(), "20");
    EXPECT_EQ(w->Text1[0]->selectedText(), "20");
}

TEST_F(LinkWindow, AntennaButtonFillsTheViewerRequest)
{
    SystemAntenna(1) = QStringLiteral("yagi.ant");
    RadioSystems(1).AntennaGain = 7.5f;
    NetMemberAzimuth(2, 2) = 900;
    PlotUnits = {1, 2, 2};
    frmLink* w = Open();
    int shown = 0;
    WindowShownHook = [&](const QString& name, QObject* viewer, WindowShow how) {
        ++shown;
        EXPECT_EQ(name, "frmAntenna");
        EXPECT_EQ(how, WindowShow::Modal);
        EXPECT_EQ(viewer->parent(), w);
        // The viewer is locked to the given antenna.
        EXPECT_FALSE(static_cast<frmAntenna*>(viewer)->Combo1->isEnabled());
    };
    w->Command2_Click(1);
    WindowShownHook = nullptr;
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(PatternView.File, "yagi.ant");
    EXPECT_FLOAT_EQ(CoverageSettings.AntennaAzimuth, 90);
    EXPECT_FLOAT_EQ(PatternView.ViewAzimuth, float(LinkResults.AzimuthBA));
    EXPECT_FLOAT_EQ(PatternView.ViewElevation, float(LinkResults.ElevationBA));
    EXPECT_DOUBLE_EQ(LinkResults.PathGainA, 7.5);
}

// ---- closing and the long operation ---------------------------------------------------

TEST_F(LinkWindow, ClosingWritesItsSettingsInOrderAndHidesTheArrow)
{
    PicDoc* pic = NewPictureDoc();
    ASSERT_NE(pic, nullptr);
    pic->Line4[0].Visible = true;
    frmLink* w = Open();
    w->move(30, 40);
    RunLevel = 4;
    EXPECT_FALSE(w->close());
    EXPECT_EQ(RunLevel, 0);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(testsupport::readBytes(SettingsFilePath), QByteArray()) << "nothing written yet";
    ASSERT_TRUE(w->close());
    const QByteArray file = testsupport::readBytes(SettingsFilePath);
    const int antDraw = file.indexOf("LinkAntDraw"), coords = file.indexOf("ShwLnkCoor");
    const int top = file.indexOf("LinkTop"), left = file.indexOf("LinkLeft");
    EXPECT_TRUE(antDraw >= 0 && antDraw < coords && coords < top && top < left) << file.toStdString();
    EXPECT_EQ(GetIniSetting("LinkAntDraw", ""), "3");
    EXPECT_EQ(GetIniSetting("LinkLeft", ""), QString::number(w->x() * 15));
    EXPECT_FALSE(pic->Line4[0].Visible);
}

TEST_F(LinkWindow, ReachedFromTheMainWindow)
{
    MainForm = new MainWindow();
    OperationHost = MainForm.data();
    int earlier = 0;
    CloseTransientWindowsHook = [&earlier] { ++earlier; };
    MainCommandHooks.clear();
    RegisterRadioCommands();
    MainForm->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    MainForm->show();

    // Toolbar button 42.
    MainForm->RunToolbarCommand(42);
    frmLink* w = frmLink::Current();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->parentWidget(), MainForm.data());
    EXPECT_FALSE(w->isModal());
    // With no place stored: at the screen's top left corner, fully on the screen.
    EXPECT_EQ(w->pos(), QPoint(0, 0));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(w->frameGeometry()));

    // The long-operation frame disables menus 1 to 3 and shows Stop.
    BeginOperation(2);
    for (int i = 1; i <= 3; ++i)
        EXPECT_FALSE(w->menu[i]->isEnabled()) << i;
    EXPECT_TRUE(w->menu[4]->isVisible());
    EndOperation();
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(w->menu[i]->isEnabled()) << i;
    EXPECT_FALSE(w->menu[4]->isVisible());

    // The timer redraws it when units moved.
    TimerHooks.linkWindowVisible = [] { return LinkWindowVisible(); };
    TimerHooks.refreshLinkWindow = [] { RefreshLinkWindow(); };
    w->SetListIndex(w->Combo1[1], 1);
    const int calls = engine.calls;
    const auto gps = GpsSettings;
    GpsSettings.GPSstatus = 0x20;
    GpsSettings.GPSdraw = 1;
    UnitsMoved = true;
    for (double t = 1000; t < 1010 && UnitsMoved; t += 0.5)
        TimerTick(t);
    GpsSettings = gps;
    EXPECT_FALSE(UnitsMoved);
    EXPECT_GT(engine.calls, calls);

    // A top-level menu closes it, after the closers set before.
    MainForm->menu_Click(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frmLink::Current(), nullptr);
    EXPECT_EQ(earlier, 1);

    // F2 is the item's key.
    QAction* item = MainForm->MenuAction("mnuRadioLink");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::Key_F2));
    item->trigger();
    ASSERT_NE(frmLink::Current(), nullptr);
    EXPECT_TRUE(frmLink::Current()->isVisible());
}

}  // namespace

namespace {

// The window as a user sees it with a drawn profile: the view area holds the
// plot, not the grey of a cleared view. OVX_SCREENSHOT_DIR keeps a grab to look at.
TEST_F(LinkWindow, GrabShowsTheProfile)
{
    PlotUnits = {1, 2, 2};
    frmLink* w = Open();
    const QImage grab = w->grab().toImage();
    if (const QByteArray out = qgetenv("OVX_SCREENSHOT_DIR"); !out.isEmpty())
        grab.save(QString::fromLocal8Bit(out) + "/frmlink.png");
    const QPoint origin = w->Picture1->mapTo(w, QPoint(0, 0));
    int grey = 0, other = 0;
    for (int x = 0; x < w->Picture1->width(); x += 7)
        for (int y = 0; y < w->Picture1->height(); y += 7)
            ((grab.pixel(origin + QPoint(x, y)) & 0xFFFFFF) == 0xBEBEBE ? grey : other)++;
    EXPECT_GT(other, grey * 4) << "the plot fills the view";
}

}  // namespace

namespace {

// ---- the Edit menu ----

TEST_F(LinkWindow, CopyPutsTheDetailsBesideThePicture)
{
    frmLink* w = Open();
    w->SetListIndex(w->Combo1[1], 1);
    QClipboard* clip = QGuiApplication::clipboard();
    for (const auto& [lines, want] :
         {std::pair{std::array<QString, 4>{"l1", "l2", "l3", "l4"}, QStringLiteral("l1\r\nl2\r\nl3\r\nl4")},
          std::pair{std::array<QString, 4>{}, QStringLiteral("\r\n\r\n\r\n")}}) {
        clip->setText(QStringLiteral("before"));
        LinkDetailsLines = lines;
        w->menu1[1]->trigger();
        EXPECT_EQ(clip->text(), want);
        const QImage img = clip->image();
        EXPECT_EQ(img.size(), QSize(w->Picture1Box->Width(), w->Picture1Box->Height()));
    }
}

class LinkExportWindow : public LinkWindow {
protected:
    void SetUp() override
    {
        LinkWindow::SetUp();
        SetProgramFolder(dir);
        SetLaunchRecording(true);
        ClearRecordedLaunches();
        CoverageFileName.clear();
        ProfileExportPoints = 0;
        home = QDir::currentPath();
        // The user in the export options: a destination and OK, or Esc.
        WindowShownHook = [this](const QString& name, QObject* window, WindowShow) {
            auto* d = qobject_cast<frmExport*>(window);
            if (name != QLatin1String("frmExport") || !d)
                return;
            ++optionsShown;
            if (destination > 0) {
                d->Option1[size_t(destination - 1)]->click();
                d->Command1->click();
            } else {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(d, &esc);
            }
        };
    }
    void TearDown() override
    {
        WindowShownHook = nullptr;
        SetLaunchRecording(false);
        ClearRecordedLaunches();
        CoverageFileName.clear();
        QDir::setCurrent(home);
        LinkWindow::TearDown();
    }
    frmLink* OpenLink()
    {
        frmLink* w = Open();
        w->SetListIndex(w->Combo1[1], 1);
        return w;
    }
    QString AskedSaveName() const
    {
        for (const PromptRequest& r : AskedPrompts())
            if (r.kind == PromptKind::SaveFile)
                return r.defaultText;
        return QStringLiteral("<none>");
    }
    int destination = 0;
    int optionsShown = 0;
    QString home;
};

TEST_F(LinkExportWindow, EscAndCancelWriteNothing)
{
    frmLink* w = OpenLink();
    ClearPrompts();
    SaveIniSetting("profile", dir + "/kept.txt");
    // Esc: nothing asked, no redraw.
    destination = 0;
    int calls = engine.calls;
    w->menu1[3]->trigger();
    EXPECT_EQ(optionsShown, 1);
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_EQ(engine.calls, calls);
    // Cancel in the save dialog: "profile" kept, RunLevel 0, the view redrawn.
    destination = 1;
    QueuePromptText(QString(), false);
    w->menu1[3]->trigger();
    EXPECT_EQ(AskedSaveName(), dir + "/kept.txt");
    EXPECT_EQ(GetIniSetting("profile", ""), dir + "/kept.txt");
    EXPECT_EQ(RunLevel, 0);
    EXPECT_GT(engine.calls, calls);
    EXPECT_TRUE(RecordedLaunches().isEmpty());
    EXPECT_FALSE(QFile::exists(dir + "/kept.txt"));
}

// The dialogs the link window opens belong to it, so that a window manager
// raising a dialog's owner keeps the link window, not the main window, in front.
TEST_F(LinkExportWindow, ItsDialogsAreItsOwn)
{
    RegisterFlightWindows();
    frmLink* w = OpenLink();
    QStringList owners;
    WindowShownHook = [&](const QString& name, QObject* window, WindowShow) {
        auto* d = qobject_cast<QWidget*>(window);
        if (!d)
            return;
        owners << name + "<" + (d->parentWidget() ? d->parentWidget()->objectName() : QStringLiteral("none"));
        QTimer::singleShot(0, d, [d] { d->close(); });
    };
    w->menu1[3]->trigger();
    w->menu21_Click(13);
    EXPECT_EQ(owners, QStringList({"frmExport<" + w->objectName(), "frmObs<" + w->objectName()}));
}

TEST_F(LinkExportWindow, EachDestinationStartsItsProgramOnTheWrittenFile)
{
    const QString project = dir + "/project";
    ASSERT_TRUE(QDir().mkpath(project));
    ASSERT_TRUE(testsupport::writeBytes(project + "/profile0.txt", "x"));
    ASSERT_TRUE(testsupport::writeBytes(project + "/profile1.kml", "x"));
    CoverageFileName = project + "/net.cov";
    const QString out = dir + "/out folder";
    ASSERT_TRUE(QDir().mkpath(out));
    const struct {
        int destination;
        const char* proposal;
        const char* chosen;
        LaunchCall::Kind kind;
    } cases[] = {
        {1, "profile2.txt", "my $(path) ; x.txt", LaunchCall::Program},
        {2, "profile2.txt", "notes.txt", LaunchCall::Open},
        {3, "profile2.kml", "earth.kml", LaunchCall::Open},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        frmLink* w = OpenLink();
        ClearPrompts();
        ClearRecordedLaunches();
        destination = c.destination;
        const QString chosen = out + "/" + c.chosen;
        QueuePromptText(chosen);
        w->menu1[3]->trigger();
        EXPECT_EQ(AskedSaveName(), project + "/" + c.proposal);
        EXPECT_EQ(GetIniSetting("profile", ""), project + "/" + c.proposal);
        ASSERT_TRUE(QFile::exists(chosen));
        EXPECT_EQ(testsupport::readBytes(chosen).startsWith("\xEF\xBB\xBF"), c.destination == 3);
        const QList<LaunchCall> launched = RecordedLaunches();
        ASSERT_EQ(launched.size(), 1);
        EXPECT_EQ(launched[0].kind, c.kind);
        if (c.kind == LaunchCall::Program) {
            EXPECT_EQ(launched[0].target, ProgramFolder() + "/ovxprofukr");
            EXPECT_EQ(launched[0].args, QStringList{chosen});
        } else {
            EXPECT_EQ(launched[0].target, chosen);
        }
        EXPECT_EQ(RunLevel, 0);
        // The save dialog made the chosen folder current.
        EXPECT_EQ(QDir::current().canonicalPath(), QDir(out).canonicalPath());
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(LinkExportWindow, InvalidUnitsAndFailedWritesStartNothing)
{
    destination = 1;
    // The same unit on both sides.
    frmLink* w = Open();
    ClearPrompts();
    int calls = engine.calls;
    w->menu1[3]->trigger();
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].text, "Немає вірних даних для експорту");
    EXPECT_EQ(AskedPrompts()[0].style, 0);
    EXPECT_EQ(RunLevel, 0);

    // A file that cannot be written: the message, nothing started, the old file kept.
    w->SetListIndex(w->Combo1[1], 1);
    ClearPrompts();
    const QString missing = dir + "/gone/p.txt";
    QueuePromptText(missing);
    calls = engine.calls;
    w->menu1[3]->trigger();
    ASSERT_EQ(AskedPrompts().size(), 2);
    EXPECT_EQ(AskedPrompts()[1].text, "Не вдається зберегти " + missing);
    EXPECT_EQ(AskedPrompts()[1].style, 48);
    EXPECT_TRUE(RecordedLaunches().isEmpty());
    EXPECT_GT(engine.calls, calls);
}

TEST_F(LinkExportWindow, TwoUnitsOnOneSpotHaveNothingToExport)
{
    Units(2).lat = Units(1).lat;
    Units(2).lon = Units(1).lon;
    destination = 1;
    frmLink* w = OpenLink();
    ASSERT_LT(PathProfile.Heights[1], 3);
    ClearPrompts();
    const QString name = dir + "/spot.txt";
    QueuePromptText(name);   // the name given, should one be asked
    w->menu1[3]->trigger();
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].text, "Немає вірних даних для експорту");
    EXPECT_EQ(AskedPrompts()[0].style, 0);
    EXPECT_FALSE(QFile::exists(name));
    EXPECT_TRUE(RecordedLaunches().isEmpty());
    EXPECT_EQ(RunLevel, 0);
    ClearPrompts();
}

// ---- the large window ----

TEST_F(LinkWindow, AnAntennaGivenAsItsAltitudeReadsAsTheSameAntenna)
{
    struct Reading {
        double elevationAB, elevationBA, gainA, gainB, systemGain;
        std::array<QString, 4> details;
    };
    auto read = [&](float threshold, float heightA) {
        FixElevThreshold = threshold;
        NetMemberHeight(1, 1) = heightA;
        frmLink* w = Open();
        w->SetListIndex(w->Combo1[1], 1);
        const Reading r{LinkResults.ElevationAB, LinkResults.ElevationBA, LinkResults.PathGainA,
                        LinkResults.PathGainB, LinkResults.SystemGainAB, LinkDetailsLines};
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return r;
    };
    // Unit A's antenna 30 m above its 100 m ground, then the same top as the
    // altitude 130 m over a threshold of 120 m.
    const Reading above = read(0, 30);
    const Reading altitude = read(120, 130);
    FixElevThreshold = 0;
    ASSERT_TRUE(above.details[0].contains(QStringLiteral("Кут місця")));
    EXPECT_NEAR(altitude.elevationAB, above.elevationAB, 1e-9);
    EXPECT_NEAR(altitude.elevationBA, above.elevationBA, 1e-9);
    EXPECT_DOUBLE_EQ(altitude.gainA, above.gainA);
    EXPECT_DOUBLE_EQ(altitude.gainB, above.gainB);
    EXPECT_DOUBLE_EQ(altitude.systemGain, above.systemGain);
    for (size_t i = 0; i < above.details.size(); ++i)
        EXPECT_EQ(altitude.details[i], above.details[i]) << i;   // the angle, margin and losses
}

TEST_F(LinkWindow, LargeWindowsAreNumberedForTheRun)
{
    NetServices.ScreenMetrics = [] {
        ScreenMetricsRecord m;
        m.twipsPerPixelX = m.twipsPerPixelY = 15;
        m.screenWidth = 1000 * 15;
        m.screenHeight = 700 * 15;
        return m;
    };
    LargeWindowCount = 0;
    SaveIniSetting("PicExt", "png");
    // No large window for the same unit: the link window stays.
    frmLink* w = Open();
    const int before = int(PictureWindows().size());
    w->menu2[7]->trigger();
    EXPECT_EQ(int(PictureWindows().size()), before);
    EXPECT_TRUE(w->isVisible());
    // An action, not a view to be ticked: it takes no check mark.
    EXPECT_FALSE(w->menu2[7]->isChecked());
    EXPECT_FALSE(w->menu2[7]->isCheckable());
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    for (int k = 1; k <= 3; ++k) {
        frmLink* link = Open();
        ASSERT_NE(link, nullptr);
        link->SetListIndex(link->Combo1[1], 1);
        const double ratio = double(link->Picture1Box->Height()) / link->Picture1Box->Width();
        const int boxWidth = link->Picture3Box->Width();
        link->menu2[7]->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(frmLink::Current() == nullptr || !frmLink::Current()->isVisible());
        ASSERT_EQ(int(PictureWindows().size()), before + k);
        PicDoc* doc = PictureWindows().last();
        EXPECT_EQ(doc->filename, QStringLiteral("Шлях%1.png").arg(k));
        EXPECT_EQ(doc->Caption(), doc->filename);
        EXPECT_EQ(doc->Pictype, 4);
        EXPECT_EQ(doc->Source, "Радіоканал з Alpha до Bravo");
        EXPECT_EQ(doc->lon1, Units(1).lon);
        EXPECT_EQ(doc->lat2, Units(2).lat);
        EXPECT_EQ(doc->Picture1->Width(), 950);
        EXPECT_NEAR(doc->Picture1->Height(), 950 * ratio, 1);
        // The profile's sky, and the names in the top corners.
        const QImage& img = doc->Picture1->Image;
        EXPECT_NE(img.pixel(3, img.height() / 3) & 0xFFFFFF, 0xFFFFFFu);
        // The read-out table, copied whole and centred at the top: its first cell.
        EXPECT_EQ(img.pixel((img.width() - boxWidth) / 2 + 1, 1) & 0xFFFFFF, 0xA0FFA0u);
        EXPECT_NE(img.pixel((img.width() - boxWidth) / 2 - 2, 1) & 0xFFFFFF, 0xA0FFA0u);
        if (k == 1)
            if (const QByteArray out = qgetenv("OVX_SCREENSHOT_DIR"); !out.isEmpty())
                img.save(QString::fromLocal8Bit(out) + "/large.png");
    }
    NetServices.ScreenMetrics = nullptr;
}

}  // namespace

namespace {

// ---- the export options ----

class ExportOptions : public LinkWindow {
protected:
    void SetUp() override
    {
        LinkWindow::SetUp();
        ProfileExportPoints = 0;
        PathProfile.Heights[1] = 200;
    }
    void TearDown() override
    {
        ProfileExportPoints = 0;
        LinkWindow::TearDown();
    }
};

TEST_F(ExportOptions, OpensOnTheProfilesPointsOrTheCountLastConfirmed)
{
    {
        frmExport d;
        if (const QByteArray out = qgetenv("OVX_SCREENSHOT_DIR"); !out.isEmpty())
            d.grab().save(QString::fromLocal8Bit(out) + "/frmexport.png");
        EXPECT_EQ(d.Option2[0]->text(), "Початковий (201)");
        EXPECT_EQ(d.Text1->text(), "201");
        EXPECT_TRUE(d.Option2[0]->isChecked());
        EXPECT_FALSE(d.Text1->isEnabled());
        EXPECT_TRUE(d.Option1[0]->isChecked());   // "pflExport" 0 by default
        EXPECT_EQ(d.ExportDestination, 1);
    }
    // At first use after start-up with "MaxPflPts" 2000.
    ProfileExportPoints = 2000;
    frmExport d;
    EXPECT_TRUE(d.Option2[1]->isChecked());
    EXPECT_TRUE(d.Text1->isEnabled());
    EXPECT_EQ(d.Text1->text(), "2000");
}

TEST_F(ExportOptions, TheCountTyped)
{
    const struct {
        const char* text;
        int count;
    } cases[] = {{"1", 3}, {"", 3}, {"abc", 3}, {"2500", 2000}, {"100.5", 100}, {"101.5", 102}, {" 250x", 250}};
    for (const auto& c : cases) {
        RunLevel = 0;
        auto* d = new frmExport;
        d->Option1[2]->click();
        d->Option2[1]->click();
        d->Text1->setText(QString::fromUtf8(c.text));
        d->Command1->click();
        EXPECT_EQ(ProfileExportPoints, c.count) << c.text;
        EXPECT_EQ(RunLevel, 3);
        EXPECT_EQ(GetIniSetting("pflExport", ""), "2");
    }
    // "Початковий": 0 whatever the box holds.
    auto* d = new frmExport;
    d->Option2[0]->click();
    d->Text1->setText("77");
    d->Command1->click();
    EXPECT_EQ(ProfileExportPoints, 0);
    RunLevel = 0;
}

TEST_F(ExportOptions, EscAndUnknownDestinationsExportNothing)
{
    ProfileExportPoints = 150;
    for (bool closeBox : {false, true}) {
        auto* d = new frmExport;
        d->Option1[1]->click();
        d->Option2[0]->click();
        if (closeBox) {
            d->close();
        } else {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(d, &esc);
        }
        EXPECT_EQ(RunLevel, 0);
        EXPECT_EQ(ProfileExportPoints, 150);
        EXPECT_EQ(GetIniSetting("pflExport", ""), "1");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    SaveIniSetting("pflExport", "7");
    auto* d = new frmExport;
    for (QRadioButton* b : d->Option1)
        EXPECT_FALSE(b->isChecked());
    d->Command1->click();
    EXPECT_EQ(RunLevel, 0);
}

}  // namespace

namespace {

// ---- the observation menu and the frequency boxes ----

TEST_F(LinkWindow, ObservationItemsHandTheLinkToThe3DViews)
{
    frmLink* w = Open();
    w->SetListIndex(w->Combo1[1], 1);
    const int net = PlotUnits.net;
    ASSERT_GT(net, 0);
    ASSERT_TRUE(w->Line1.Visible);
    w->menu21[3]->trigger();   // "20°"
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(w->menu21[i]->isChecked(), i == 3) << i;
    for (int i = 1; i <= 6; ++i)
        EXPECT_FALSE(w->menu2[i]->isChecked()) << i;
    EXPECT_EQ(pending, QStringList{QStringLiteral("draw Picture1 %1 1 2 20 0 0").arg(net)});
    EXPECT_EQ(w->ViewAngle, 20);
    EXPECT_FALSE(w->Line1.Visible);
    EXPECT_EQ(Text(w->Label1[0]), "S-100");
    EXPECT_EQ(Text(w->Label1[1]), "S-100");
    // The title strip: the title's width + 2, centred over the view, printed.
    EXPECT_FALSE(w->Picture3->isHidden());
    const int titleWidth = QFontMetrics(w->Picture3Box->Font).horizontalAdvance(" Bravo як видно з Alpha ") + 2;
    EXPECT_EQ(w->Picture3Box->Width(), titleWidth);
    EXPECT_EQ(w->Picture3Box->Left, (w->Picture1Box->Width() - titleWidth) / 2);
    const QImage& strip = w->Picture3Box->Image;
    int ink = 0;
    for (int x = 0; x < strip.width(); ++x)
        for (int y = 0; y < strip.height(); ++y)
            ink += (strip.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_GT(ink, 20);
    EXPECT_TRUE(w->Combo1[0]->isEnabled());
    EXPECT_TRUE(w->Text1[0]->isEnabled());

    // The parameters and the flights leave no angle checked.
    pending.clear();
    w->menu21[10]->trigger();
    w->menu21[11]->trigger();
    for (int i = 1; i <= 5; ++i)
        EXPECT_FALSE(w->menu21[i]->isChecked()) << i;
    EXPECT_EQ(pending, QStringList({QStringLiteral("animate 20 1 2 %1 1").arg(net), "play 3"}));
}

TEST_F(LinkWindow, LargeObservationViewsCloseTheWindow)
{
    for (int item : {6, 7}) {
        pending.clear();
        frmLink* w = Open();
        w->SetListIndex(w->Combo1[1], 1);
        NewPictureFlag = 0;
        w->menu21[item]->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Before any angle item: 40 degrees, into a new picture window.
        EXPECT_EQ(pending, QStringList{QStringLiteral("draw new %1 1 2 40 %2 0").arg(PlotUnits.net).arg(item == 7)});
        EXPECT_EQ(NewPictureFlag, -1);
        EXPECT_TRUE(frmLink::Current() == nullptr || !frmLink::Current()->isVisible());
    }
    NewPictureFlag = 0;
}

TEST_F(LinkWindow, FrequencyBoxesHoldTheMaximumAboveTheStoredMinimum)
{
    frmLink* w = Open();
    w->SetListIndex(w->Combo1[1], 1);
    const int net = PlotUnits.net;
    ASSERT_GT(net, 0);
    const int calls = engine.calls;
    w->Text2[1]->setText("0.05");
    w->Text2[0]->setText("0.05");
    EXPECT_FLOAT_EQ(Nets(net).FreqMin, 0.1f);
    EXPECT_FLOAT_EQ(Nets(net).FreqMax, 0.1f);   // not the 0.05 typed
    EXPECT_EQ(w->Text2[0]->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_GT(engine.calls, calls);
    w->Text2[0]->setText("150");
    w->Text2[1]->setText("120");
    EXPECT_FLOAT_EQ(Nets(net).FreqMin, 150);
    EXPECT_FLOAT_EQ(Nets(net).FreqMax, 150);

    // No net chosen: no net record changes.
    const NetRecord before = Nets(1);
    w->SetListIndex(w->Combo1[1], 2);
    w->SetListIndex(w->Combo2, -1);
    PlotUnits.net = 0;
    w->Text2[0]->setText("333");
    EXPECT_FLOAT_EQ(Nets(1).FreqMin, before.FreqMin);
}

// ---- the profile read-out ----------------------------------------------------------------

// Mouse button press on the profile at point x, with the modifiers.
static void ClickProfile(frmLink* w, double x, Qt::MouseButton button, Qt::KeyboardModifiers m)
{
    const QPointF at(w->Picture1Box->ToPixelX(x), 20);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->Picture1->mapToGlobal(at), button, button, m);
    QCoreApplication::sendEvent(w->Picture1, &press);
}

TEST_F(LinkWindow, ReadoutPointsCursorPositionAndTable)
{
    PlotUnits = {1, 2, 2};
    frmLink* w = Open();
    const int n = int(PathProfile.Heights[1]);
    ASSERT_GT(n, 12);
    ASSERT_TRUE(w->Picture3Box->Visible);

    // The point read, written back into the caller's X.
    const std::pair<double, double> points[] = {{2.5, 2}, {3.5, 4}, {-3, 0}, {n + 2.0, n}};
    for (const auto& [x, point] : points) {
        double at = x;
        w->Picture1_MouseDown(1, 0, at, 0);
        EXPECT_EQ(at, point) << x;
        EXPECT_EQ(w->ReadoutX, float(point)) << x;
        EXPECT_EQ(w->Line1.X1, w->Picture1Box->ToPixelX(point));
    }
    // Shift alone picks an end by the button; Ctrl + Shift reads the point clicked.
    ClickProfile(w, 7, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(w->ReadoutX, 0.0f);
    ClickProfile(w, 7, Qt::RightButton, Qt::ShiftModifier);
    EXPECT_EQ(w->ReadoutX, float(n));
    ClickProfile(w, 7, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(w->ReadoutX, 7.0f);

    // What the services were given at point 7: the straight line from A to B, the
    // relative level for the status bar, the gains and both S-meters.
    const double f = 7.0 / n;
    EXPECT_NEAR(CursorPosition.lon, (1 - f) * Units(1).lon + f * Units(2).lon, 1e-4);
    EXPECT_NEAR(CursorPosition.lat, (1 - f) * Units(1).lat + f * Units(2).lat, 1e-4);
    const LinkReadout r = ComputeLinkReadout(7, PlotUnits.net, 1, 2, w->RequiredFieldStrength);
    ASSERT_TRUE(r.levels);
    EXPECT_EQ(StatusText, r.relativeText);
    EXPECT_TRUE(StatusText.startsWith(QStringLiteral("Відносн. прийм.=")));
    EXPECT_EQ(Text(w->Label5[5]), r.gainADbi);
    EXPECT_EQ(Text(w->Label5[14]), r.gainBDbd);
    EXPECT_EQ(Text(w->Label1[1]), SMeterFor(r.sB).caption);
    EXPECT_EQ(Text(w->Label1[0]), SMeterFor(r.sA).caption);

    // The table: land cover in use gives 3 rows over the width of the profile,
    // the checkerboard under the texts (each cell's most frequent colour).
    const PictureBox& box = *w->Picture3Box;
    const QFontMetrics fm(w->Picture1Box->Font);
    EXPECT_EQ(box.Width(), w->Picture1Box->Width());
    EXPECT_NEAR(box.Height(), w->Picture1Box->TextHeight("0") * 3.2, 1.0);
    const double k = box.Width() / 5.0, j = box.Height() / 3.0;
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 5; ++c) {
            std::map<QRgb, int> count;
            for (int y = int(row * j) + 1; y < int((row + 1) * j) - 1; ++y)
                for (int x = int(c * k) + 1; x < int((c + 1) * k) - 1; ++x)
                    ++count[box.Image.pixel(x, y) & 0xFFFFFF];
            const auto most = std::max_element(count.begin(), count.end(),
                                               [](const auto& a, const auto& b) { return a.second < b.second; });
            EXPECT_EQ(most->first, (c + row) % 2 == 0 ? QRgb(0xA0FFA0) : QRgb(0xDCFFA0)) << c << "," << row;
        }
    // Text drawn in the level row's first cell.
    bool ink = false;
    for (int x = 3; x < int(k) - 1 && !ink; ++x)
        for (int y = int(2 * j); y < int(3 * j) && !ink; ++y)
            ink = (box.Image.pixel(x, y) & 0xFFFFFF) == 0;
    EXPECT_TRUE(ink);
}

// The transmitter's S-meter read the reverse level without the antenna gains,
// understating it by both of them.
TEST_F(LinkWindow, ReverseSMeterCountsTheAntennaGains)
{
    RadioSystems(1).AntennaGain = 10;
    engine.pointLoss = [](int) { return 150.0; };
    PlotUnits = {1, 2, 2};
    frmLink* w = Open();
    const int n = int(PathProfile.Heights[1]);
    double x = n;
    w->Picture1_MouseDown(1, 0, x, 0);
    const float freq = float(PropParams.Frequency);
    const double threshold = RadioSystems(1).RxThreshold;
    const double sound = LinkResults.NominalSystemGain[1] - 150;
    // What the transmitter's meter read before: the system gain B to A without
    // both antennas' 10 dBi.
    const double without = sound - 2 * RadioSystems(1).AntennaGain;
    const int16_t expected = SUnits(float(threshold + sound), float(sound), freq);
    ASSERT_NE(expected, SUnits(float(threshold + without), float(without), freq));
    EXPECT_EQ(Text(w->Label1[0]), SMeterFor(expected).caption);
}

TEST_F(LinkWindow, ReadoutBusyLossAndTheTableClick)
{
    engine.pointLoss = [](int i) { return i == 5 ? 0.0 : 150.0; };
    PlotUnits = {1, 2, 2};
    frmLink* w = Open();
    const int n = int(PathProfile.Heights[1]);

    // A request during the final yield is dropped.
    std::vector<double> nested;
    OperationHooks.ProcessEvents = [&] {
        double x = 3;
        w->Picture1_MouseDown(1, 0, x, 0);
        nested.push_back(x);
    };
    double x = 9;
    w->Picture1_MouseDown(1, 0, x, 0);
    OperationHooks.ProcessEvents = [] {};
    ASSERT_EQ(nested, std::vector<double>{3});
    EXPECT_EQ(w->ReadoutX, 9.0f);
    EXPECT_FALSE(w->ReadoutBusy);

    // A point without loss: the cursor and position move, the levels stay.
    const QString gain = Text(w->Label5[5]), status = StatusText, meter = Text(w->Label1[1]);
    x = 5;
    w->Picture1_MouseDown(1, 0, x, 0);
    EXPECT_EQ(w->Line1.X1, w->Picture1Box->ToPixelX(5));
    EXPECT_EQ(Text(w->Label5[5]), gain);
    EXPECT_EQ(StatusText, status);
    EXPECT_EQ(Text(w->Label1[1]), meter);
    const double f = 5.0 / n;
    EXPECT_NEAR(CursorPosition.lon, (1 - f) * Units(1).lon + f * Units(2).lon, 1e-4);

    // A click on the table reads the worst Fresnel point (2.5 goes to 2), not the
    // profile under it; with a step of 0 it reads nothing.
    LinkResults.WorstClearanceDistance = float(2.5 * PathProfile.Heights[2] / 1000);
    const QPointF at(w->Picture3->width() - 5, 5);
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, at, w->Picture3->mapToGlobal(at), Qt::LeftButton,
                      t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w->Picture3, &e);
    }
    EXPECT_EQ(w->ReadoutX, 2.0f);
    const double step = PathProfile.Heights[2];
    PathProfile.Heights[2] = 0;
    w->Picture3_Click();
    EXPECT_EQ(w->ReadoutX, 2.0f);
    PathProfile.Heights[2] = step;

    // A height edit recomputes and reads the same point again, keeping ReadoutX.
    x = 4;
    w->Picture1_MouseDown(1, 0, x, 0);
    const int calls = engine.calls;
    w->Text1[0]->setText("25");
    EXPECT_EQ(engine.calls, calls + 1);
    EXPECT_EQ(w->ReadoutX, 4.0f);
    EXPECT_EQ(w->Line1.X1, w->Picture1Box->ToPixelX(4));
}

// The coordinates label follows the table when coordinates are shown.
TEST_F(LinkWindow, CoordinatesLabelUnderTheTable)
{
    PlotUnits = {1, 2, 2};
    frmLink* w = Open();
    w->menu2[12]->trigger();
    ASSERT_TRUE(w->ShowCoordinates);
    double x = 3;
    w->Picture1_MouseDown(1, 0, x, 0);
    const PictureBox& box = *w->Picture3Box;
    EXPECT_EQ(w->Label2->text(), testsupport::localNumber(LastLatText + " " + LastLonText));
    EXPECT_EQ(w->Label2->y(), box.Top + box.Height()) << "a scale that runs down";
    EXPECT_NEAR(w->Label2->x(), box.Left + (box.Width() - w->Label2->width()) * 0.5, 1);
}

}  // namespace
