// The route coverage window as the user reaches it: Tools > "&Радіопокриття" >
// "&Маршрут" (F6, toolbar button 48) over a map picture, on the coverage dialogs'
// test project (three stations in two nets on a flat 64 x 64 km map).
#include "route/ui/tests/routeproject.h"
#include "testing/testsupport.h"

#include <QFile>
#include <QLocale>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

// The first two calls to Open expect an empty list, meaning the menu entry showed no window. Only
// a picture with Pictype 1 lets the window through. RouteWindowOpen is then -1 while the window is
// up and 0 once it is closed, and LinkRouteWindowOpenHook must answer in step with it.
TEST_F(RouteWindow, ReachedFromToolsAndButton48OverAMapPictureOnly)
{
    // No picture, then a picture that is not a map: nothing opens.
    EXPECT_TRUE(Open(nullptr).isEmpty());
    AddPicture(0);
    EXPECT_TRUE(Open(nullptr).isEmpty());
    // Deleting the form sets the QPointer to null, so AddPicture can put a second picture there.
    // TearDown deletes just the picture the pointer holds at the end, so the first one has to go
    // here.
    delete picture.data();

    AddPicture(1);
    int opened = 0;
    const QStringList shown = Open([&](frmRoute* w) {
        ++opened;
        EXPECT_EQ(w->windowTitle(), "Маршрутне радіопокриття");
        EXPECT_EQ(RouteWindowOpen, -1);
        EXPECT_TRUE(LinkRouteWindowOpenHook());
        EXPECT_EQ(w->Label1->text(), "Азимут (" + DegreeSign + ")");
        EXPECT_EQ(w->Label7->text(), "Кут піднесення (" + DegreeSign + ")");
    });
    EXPECT_EQ(shown, QStringList{"frmRoute"});
    EXPECT_EQ(RouteWindowOpen, 0);
    EXPECT_FALSE(LinkRouteWindowOpenHook());

    // Open triggers the menu entry and clears its hook on return, so the toolbar path needs a hook
    // of its own. It closes the window as soon as it is shown. The count then reaches 2: one
    // opening from the menu and one from button 48.
    WindowShownHook = [&](const QString& name, QObject* window, WindowShow) {
        EXPECT_EQ(name, "frmRoute");
        ++opened;
        qobject_cast<QWidget*>(window)->close();
    };
    MainForm->RunToolbarCommand(48);
    EXPECT_EQ(opened, 2);
    EXPECT_FALSE(StatusText.contains("Ще не зроблено"));
}

// Each row puts a remembered file name in PatternFile, opens the window and looks at what was
// selected, at the azimuth left in AntAzt and at whether the angle controls are visible.
TEST_F(RouteWindow, OpeningSelectsTheRememberedAntenna)
{
    AddPicture(1);
    struct Case {
        const char* remembered;
        const char* selected;
        float azimuth;   // after opening, from 12.5
        bool anglesShown;
    };
    // An empty name and a name that is not in the list both fall back to omni.ant and keep the
    // azimuth of 12.5. A remembered omni.ant is found, and its azimuth becomes 0. YAGI.ANT is
    // matched without regard to case, and PatternFile then takes the list's spelling, yagi.ant; it
    // is the one row where the angles show.
    const Case cases[] = {
        {"", "omni.ant", 12.5f, false},
        {"gone.ant", "omni.ant", 12.5f, false},
        {"omni.ant", "omni.ant", 0.0f, false},
        {"YAGI.ANT", "yagi.ant", 12.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remembered);
        // Opening the window writes to these globals: PatternFile takes the selected name, and the
        // omni.ant row zeroes AntAzt. They are set again for each row so that no row starts from
        // what the row before left behind.
        PatternFile = QString::fromLatin1(c.remembered);
        AntAzt = 12.5f;
        AntElv = 2.5f;
        PlotFlags = 0;
        Open([&](frmRoute* w) {
            EXPECT_EQ(w->Combo1->currentText(), c.selected);
            EXPECT_EQ(PatternFile, c.selected);
            EXPECT_FLOAT_EQ(AntAzt, c.azimuth);
            EXPECT_EQ(w->Text4->isHidden(), !c.anglesShown);
            EXPECT_EQ(w->Label7->isHidden(), !c.anglesShown);
        });
    }
}

TEST_F(RouteWindow, NetListFollowsTheTwoStations)
{
    AddPicture(1);
    struct Case {
        const char* what;
        int central, mobile;   // list indexes
        bool towerInNet2;      // then Hill and Tower share both nets
        int lastNet;
        int16_t mobileFlags;
        QStringList nets;
        int selected;
    };
    const QString none = "Немає спільної мережі";
    // List indexes count from 0 and units from 1, so index 1 is unit 2. The same station twice
    // gives an empty list with index -1, whereas two stations without a usable common net give one
    // line of text at index 0. With both nets shared, a last net of 2 selects index 1; a last net
    // of 3 is not in the list, so index 0 is taken.
    const Case cases[] = {
        {"same station twice", 0, 0, true, 1, 1, {}, -1},
        {"no common net", 1, 2, false, 1, 1, {none}, 0},
        {"mobile not enabled", 0, 1, true, 1, 0, {none}, 0},
        {"last net common", 0, 1, true, 2, 1, {"Net 1", "Net 2"}, 1},
        {"last net not common", 0, 1, true, 3, 1, {"Net 1", "Net 2"}, 0},
        {"only one common net", 0, 2, true, 1, 1, {"Net 2"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlotUnits.net = int16_t(c.lastNet);
        // The member table outlives the window, so the Tower's place in Net 2 is written for each
        // row, either set with 0x80 or cleared with 0. Otherwise the "no common net" row would
        // inherit the membership set by the row before it.
        NetMember(2, 2) = c.towerInNet2 ? 0x80 : 0;
        NetMemberSystem(2, 2) = 1;
        Open([&](frmRoute* w) {
            Units(c.mobile + 1).flags = c.mobileFlags;
            w->Check8->setChecked(true);
            // 77 is a marker: setting up a net antenna would overwrite it. It has to be stored
            // after Check8 is ticked, because ticking that box can itself load the net's angles
            // into AntAzt.
            AntAzt = 77;
            // QComboBox signals a new index only when the index changes. Clearing the mobile first
            // makes the last call a real change even if the window opened on that very station,
            // and by then the central station is already in place.
            w->Combo2[1]->setCurrentIndex(-1);
            w->Combo2[0]->setCurrentIndex(c.central);
            w->Combo2[1]->setCurrentIndex(c.mobile);
            QStringList listed;
            for (int i = 0; i < w->Combo3->count(); ++i)
                listed << w->Combo3->itemText(i).trimmed();
            EXPECT_EQ(listed, c.nets);
            EXPECT_EQ(w->Combo3->currentIndex(), c.selected);
            if (c.nets.isEmpty() || c.nets[0] == none)
                EXPECT_FLOAT_EQ(AntAzt, 77);   // no antenna set-up
            // The flag is put back while the row still knows its mobile, so the station that the
            // "mobile not enabled" row switches off is enabled again for what follows.
            Units(c.mobile + 1).flags = 1;
        });
    }
}

TEST_F(RouteWindow, NetAntennaShowsTheNetsAngles)
{
    AddPicture(1);
    PlotUnits = {1, 2, 1};
    // Pointing at unit 3: the azimuth GeodSolve gives, to one decimal.
    NetMemberAzimuth(1, 1) = 10003;
    // GeodSolve with -i solves the inverse problem: it reads two latitude and longitude pairs and
    // prints the azimuth at the first point, the azimuth at the second and the distance. It gives
    // a reference that does not depend on the program's own geometry. The tool must be installed,
    // or the wait fails and the test stops before any window opens.
    QProcess geod;
    geod.start("GeodSolve", {"-i"});
    geod.write(QStringLiteral("%1 %2 %3 %4\n").arg(Units(1).lat, 0, 'f', 7).arg(Units(1).lon, 0, 'f', 7)
                   .arg(Units(3).lat, 0, 'f', 7).arg(Units(3).lon, 0, 'f', 7).toLatin1());
    // Closing the input tells the tool that no more lines will come, so it ends and
    // waitForFinished can return.
    geod.closeWriteChannel();
    ASSERT_TRUE(geod.waitForFinished(10000));
    const double azimuth = QString::fromLatin1(geod.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts).value(0).toDouble();
    Open([&](frmRoute* w) {
        w->Check8->setChecked(true);
        EXPECT_TRUE(PlotFlags & 0x20);
        EXPECT_FALSE(w->Combo1->isEnabled());
        EXPECT_NEAR(QLocale().toDouble(w->Text4->text()), azimuth, 0.1);
        // The box shows AntAzt rounded to one decimal and written with the locale's decimal sign.
        // A value of 123.46 becomes 1234.6, then 1235, then 123.5; the 'g' format drops a trailing
        // zero, so 45.0 reads 45.
        EXPECT_EQ(w->Text4->text(), testsupport::localNumber(QString::number(std::nearbyint(AntAzt * 10) / 10, 'g', 7)));
        EXPECT_FLOAT_EQ(AntElv, float(UnitElevationAngle(1, 1, 3)));
        // A stored azimuth and tilt in tenths of a degree.
        NetMemberAzimuth(1, 1) = 1235;
        NetMemberTilt(1, 1) = -25;
        // The stored angles are read when the box is ticked, so it is cleared and ticked again to
        // pick up the new values. 1235 then shows as 123.5 and -25 as -2.5.
        w->Check8->setChecked(false);
        w->Check8->setChecked(true);
        EXPECT_EQ(w->Text4->text(), testsupport::localNumber("123.5"));
        EXPECT_EQ(w->Text3->text(), testsupport::localNumber("-2.5"));
        w->Check8->setChecked(false);
        EXPECT_FALSE(PlotFlags & 0x20);
        w->Check6->setChecked(true);
        EXPECT_TRUE(PlotFlags & 0x100);
        w->Check6->setChecked(false);
        EXPECT_FALSE(PlotFlags & 0x100);
    });
}

TEST_F(RouteWindow, PatternViewShowsTheBoxesClamped)
{
    AddPicture(1);
    PlotUnits = {1, 2, 1};
    RadioSystems(1).AntennaGain = 7.5f;
    PatternFile = "YAGI.ant";
    PlotFlags = 0;   // the antenna from the boxes, not from the net
    Open([&](frmRoute* w) {
        AntAzt = 45;
        // The order of the two texts matters. 400 is limited to 360 and kept as the current
        // azimuth; abc cannot be read as a number, so the second opening gets 360 again. An answer
        // of 45 there would mean that the limited value had not been kept.
        for (const char* text : {"400", "abc"}) {
            w->Text4->setText(QString::fromLatin1(text));
            w->Command5_Click();
            EXPECT_EQ(w->Text4->text(), text);   // never rewritten
        }
    });
    ASSERT_EQ(PatternViewerOpenings.size(), 2);
    EXPECT_FLOAT_EQ(PatternViewerOpenings[0].azimuth, 360);
    EXPECT_FLOAT_EQ(PatternViewerOpenings[1].azimuth, 360);   // letters keep the last value
    for (const PatternViewerOpening& o : PatternViewerOpenings) {
        EXPECT_EQ(o.viewAzimuth, -2);
        EXPECT_EQ(o.file, "yagi.ant");
        EXPECT_DOUBLE_EQ(o.gain, 7.5);
    }
    // With the viewer built, it is shown modal over the route window.
    RegisterWindowFactory("frmAntenna", [](QObject* owner) -> QObject* { return new QDialog(qobject_cast<QWidget*>(owner)); });
    // This goes through the button's own signal instead of calling the handler. The viewer opens
    // from inside the callback that plays the route window, after that window's name was recorded,
    // hence frmRoute comes first in the list.
    const QStringList shown = Open([](frmRoute* w) { w->Command5->click(); });
    EXPECT_EQ(shown, QStringList({"frmRoute", "frmAntenna"}));
}

TEST_F(RouteWindow, BrowseStartsInTheProjectFolder)
{
    AddPicture(1);
    const QString project = FolderOfPath(NetFileName);
    Open([&](frmRoute* w) {
        // The folder of this path does not exist, so the dialog has to start in the project folder
        // instead. Cancelling must leave the typed path as it was.
        w->Text1->setText("/no/such/folder/trip.plt");
        ClearPrompts();
        QueuePromptText(QString(), false);   // cancel
        w->Command2->click();
        ASSERT_EQ(AskedPrompts().size(), 1);
        const PromptRequest r = AskedPrompts()[0];
        EXPECT_EQ(r.folder, project);
        EXPECT_EQ(r.filter, "Файл маршруту (PLT) Журнал GPS (TXT)|*.plt;*.txt");
        EXPECT_EQ(r.title, "Завантажити файл маршруту");
        EXPECT_EQ(r.value.toString(), "PLT");
        EXPECT_EQ(w->Text1->text(), "/no/such/folder/trip.plt");
        // A route to be read must be there.
        const QString way = testsupport::scratchDir() + "/Way.PLT";
        // The single byte is no route, yet the path is accepted: browsing takes an existing file
        // without reading it as a route. Both the box and V.RouteFilePath must receive the path.
        ASSERT_TRUE(testsupport::writeBytes(way, "x"));
        QueuePromptText(way);
        w->Command2->click();
        EXPECT_EQ(w->Text1->text(), way);
        EXPECT_EQ(w->V.RouteFilePath, way);
    });
}

TEST_F(RouteWindow, SaveProposesTheProjectFolderAndRunsTheJob)
{
    AddPicture(1);
    const QString project = FolderOfPath(NetFileName);
    const QString txt = "Дані про маршрут (txt)|*.txt", kml = "Дані про маршрут (kml)|*.kml";
    struct Case {
        QString remembered, proposed, filter, extension;
    };
    // The remembered extension, in any case, decides which filter comes first and the default
    // extension. The remembered name is proposed, without its extension, only if it lies in the
    // project folder: old.KML there gives old and kml, while /elsewhere/old.kml gives RouteData
    // but still kml.
    const Case cases[] = {
        {"RouteData.txt", project + "RouteData", txt + "|" + kml, "txt"},
        {project + "old.KML", project + "old", kml + "|" + txt, "kml"},
        {"/elsewhere/old.kml", project + "RouteData", kml + "|" + txt, "kml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remembered.toStdString());
        Open([&](frmRoute* w) {
            w->V.RouteDataPath = c.remembered;
            ClearPrompts();
            QueuePromptText(QString(), false);
            w->mnuSave->trigger();
            ASSERT_EQ(AskedPrompts().size(), 1);
            EXPECT_EQ(AskedPrompts()[0].defaultText, c.proposed);
            EXPECT_EQ(AskedPrompts()[0].filter, c.filter);
            EXPECT_EQ(AskedPrompts()[0].value.toString(), c.extension);
            EXPECT_FALSE(QFile::exists(c.proposed + "." + c.extension));
        });
    }
    // Here the prompt is answered, so the job runs, and it does so with no route drawn. The folder
    // is created first because the job writes into it. The file must begin with the UTF-8 byte
    // order mark, directly followed by the XML declaration.
    Open([&](frmRoute* w) {
        const QString chosen = project + "Drive Data.kml";
        QDir().mkpath(project);
        QueuePromptText(chosen);
        w->mnuSave->trigger();
        EXPECT_EQ(w->V.RouteDataPath, chosen);
        EXPECT_TRUE(testsupport::readBytes(chosen).startsWith("\xEF\xBB\xBF<?xml"));   // the job wrote it
    });
}

// Holds the shared data that opening the link window changes for a while: the plotted pair and
// net, the mobile's position, both systems' antennas and the central station's stored angles. Take
// looks everything up through PlotUnits, so the pair itself is compared too; a pair left swapped
// would make the other fields come from different entries. ExpectEqual uses EXPECT checks, so one
// run reports all the fields that differ.
struct LinkSnapshot {
    PlotUnitsRecord plot;
    UnitRecord mobile;
    QString antennaA, antennaB;
    int16_t azimuth, tilt;

    static LinkSnapshot Take()
    {
        LinkSnapshot s;
        s.plot = PlotUnits;
        s.mobile = Units(PlotUnits.unitB);
        s.antennaA = SystemAntenna(NetMemberSystem(PlotUnits.net, PlotUnits.unitA));
        s.antennaB = SystemAntenna(NetMemberSystem(PlotUnits.net, PlotUnits.unitB));
        s.azimuth = NetMemberAzimuth(PlotUnits.net, PlotUnits.unitA);
        s.tilt = NetMemberTilt(PlotUnits.net, PlotUnits.unitA);
        return s;
    }
    void ExpectEqual(const LinkSnapshot& o) const
    {
        EXPECT_EQ(plot.unitA, o.plot.unitA);
        EXPECT_EQ(plot.unitB, o.plot.unitB);
        EXPECT_EQ(plot.net, o.plot.net);
        EXPECT_EQ(mobile.lon, o.mobile.lon);
        EXPECT_EQ(mobile.lat, o.mobile.lat);
        EXPECT_EQ(mobile.elevation, o.mobile.elevation);
        EXPECT_EQ(antennaA, o.antennaA);
        EXPECT_EQ(antennaB, o.antennaB);
        EXPECT_EQ(azimuth, o.azimuth);
        EXPECT_EQ(tilt, o.tilt);
    }
};

// Two callbacks work nested: the first plays the route window and triggers mnuLink, and the second
// runs during that trigger, while the link window is up. The second therefore sees the changed
// data, and the snapshot taken after the trigger returns must match the one from before it.
TEST_F(RouteWindow, RadioLinkMovesTheMobileForTheLinkWindowAndPutsAllBack)
{
    AddPicture(1);
    PlotUnits = {1, 3, 2};   // Hill (system 1) and Car (system 2) in Net 2
    NetMemberAzimuth(2, 1) = 450;
    NetMemberTilt(2, 1) = -20;
    PatternFile = "yagi.ant";
    PlotFlags = 0;
    // The value is both the direction option and the expected CentralReceives. With 0 the central
    // station, unit 1, is unitA and the mobile, unit 3, is unitB; with 1 the two change places
    // while the link window is shown.
    for (int central : {0, 1}) {
        SCOPED_TRACE(central);
        int linkShown = 0;
        Open(
            [&](frmRoute* w) {
                DrawRoute(w, central);
                EXPECT_EQ(CentralReceives, central);
                w->Picture1_MouseDown(1, 0, 2, 0);
                // 33.3 degrees is stored as 333 tenths while the link window is up. It differs
                // from the 450 set above, so a stored azimuth that was not put back would be
                // noticed.
                AntAzt = 33.3f;
                const LinkSnapshot before = LinkSnapshot::Take();
                w->mnuLink->trigger();
                LinkSnapshot::Take().ExpectEqual(before);
            },
            [&](const QString& name, QObject* window) {
                ASSERT_EQ(name, "frmLink");
                ++linkShown;
                const int mobile = central ? PlotUnits.unitA : PlotUnits.unitB;
                EXPECT_EQ(mobile, 3);
                EXPECT_EQ(central ? PlotUnits.unitB : PlotUnits.unitA, 1);
                auto* route = LoadedWindowAs<frmRoute>("frmRoute");
                ASSERT_NE(route, nullptr);
                // The click at x = 2 chose point 2 of the chart. The route arrays count from 0, so
                // its coordinates are in element 1.
                EXPECT_EQ(Units(3).lat, route->Route.Lat[1]);
                EXPECT_EQ(Units(3).lon, route->Route.Lon[1]);
                EXPECT_EQ(SystemAntenna(1), "yagi.ant");
                EXPECT_EQ(SystemAntenna(2), "");
                EXPECT_EQ(NetMemberAzimuth(2, 1), 333);
                // The link window's views from index 6 on are off while the route window is loaded.
                auto* link = qobject_cast<frmLink*>(window);
                ASSERT_NE(link, nullptr);
                for (auto& [i, a] : link->menu2)
                    if (i >= 6)
                        EXPECT_FALSE(a->isEnabled()) << i;
                link->close();
            });
        EXPECT_EQ(linkShown, 1);
    }
    EXPECT_FALSE(LinkRouteWindowOpenHook());
}

TEST_F(RouteWindow, SwapRunsTheOtherDirectionAtTheSamePoint)
{
    AddPicture(1);
    Open([&](frmRoute* w) {
        DrawRoute(w, 2);
        // With option 2 the test does not assume which direction was drawn; it reads it. If
        // CentralReceives is 1, the swap must check option 0 and leave 0, and the other way round.
        // The cursor must stay on point 3 after the new run.
        const int central = CentralReceives;
        w->Picture1_MouseDown(1, 0, 3, 0);
        w->mnuSwap->trigger();
        EXPECT_TRUE(w->Option2[size_t(1 - central)]->isChecked());
        EXPECT_EQ(CentralReceives, 1 - central);
        EXPECT_TRUE(w->ResultsShown());
        EXPECT_EQ(w->Line1X, 3);
        EXPECT_EQ(w->ReadoutTexts.value(0), "Маршрут: індекс=3");
    });
}

TEST_F(RouteWindow, ArrowKeysMoveThePointUnlessTheScrollBarHasTheFocus)
{
    AddPicture(1);
    Open([&](frmRoute* w) {
        DrawRoute(w);
        w->Picture1_MouseDown(1, 0, 3, 0);
        // Keys are sent straight to a widget, whatever has the focus. By default they go to Text1:
        // with the results page showing, an arrow sent there moves the chart's point instead of a
        // caret.
        auto key = [w](int k, Qt::KeyboardModifiers m = Qt::NoModifier, QWidget* to = nullptr) {
            QKeyEvent e(QEvent::KeyPress, k, m);
            QCoreApplication::sendEvent(to ? to : w->Text1, &e);
        };
        key(Qt::Key_Left);
        EXPECT_EQ(w->Line1X, 2);
        // With a modifier the chart is also brought round the cursor (here it fits: no scroll).
        key(Qt::Key_Right, Qt::ShiftModifier);
        EXPECT_EQ(w->Line1X, 3);
        key(Qt::Key_Right, Qt::ControlModifier);
        EXPECT_EQ(w->Line1X, 4);
        EXPECT_EQ(w->HScroll1->value(), 0);
        // The focus event is sent by hand, so the test does not depend on the window really being
        // active. From then on Left belongs to the scroll bar and the point stays at 4, but Esc
        // must still close the window.
        QFocusEvent in(QEvent::FocusIn);
        QCoreApplication::sendEvent(w->HScroll1, &in);
        key(Qt::Key_Left, Qt::NoModifier, w->HScroll1);
        EXPECT_EQ(w->Line1X, 4);
        key(Qt::Key_Escape, Qt::NoModifier, w->HScroll1);
        EXPECT_EQ(RouteWindowOpen, 0);   // Esc closed it
    });
}

TEST_F(RouteWindow, ArrowKeysStayWithTheBoxesOfTheParameters)
{
    AddPicture(1);
    auto key = [](QWidget* to, int k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(to, &e);
    };
    // The route file and the step box move their caret, before any route and
    // with a route drawn and the parameters shown again; the point stays.
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Open([&](frmRoute* w) {
        // The first pass has no route. The second has one with its point at 3 and the parameters
        // showing again. In both, the caret goes from 2 to 1 on Left and then to 3 on two Rights,
        // and the point must not follow.
        for (int drawn = 0; drawn < 2; ++drawn) {
            SCOPED_TRACE(drawn);
            if (drawn) {
                DrawRoute(w);
                w->Picture1_MouseDown(1, 0, 3, 0);
                w->mnuOptions->trigger();   // back to the parameters
                ASSERT_FALSE(w->ResultsShown());
            }
            for (QLineEdit* box : {w->Text1, w->Text2}) {
                SCOPED_TRACE(box->objectName().toStdString());
                box->setText(box == w->Text1 ? folder.filePath("trip.plt") : "1000");
                box->setCursorPosition(2);
                key(box, Qt::Key_Left);
                EXPECT_EQ(box->cursorPosition(), 1);
                key(box, Qt::Key_Right);
                key(box, Qt::Key_Right);
                EXPECT_EQ(box->cursorPosition(), 3);
            }
            if (drawn)
                EXPECT_EQ(w->Line1X, 3);
        }
        // The direction options move their choice as an option group: Right to the
        // next, Left to the one before, none past the ends.
        const struct {
            int from, key;
            const char* checked;
        } moves[] = {{0, Qt::Key_Right, "010"}, {1, Qt::Key_Right, "001"}, {2, Qt::Key_Right, "001"},
                     {2, Qt::Key_Left, "010"},  {1, Qt::Key_Left, "100"},  {0, Qt::Key_Left, "100"}};
        // The expected text has one digit per option, 1 for the checked one. Right from option 0
        // gives 010, while Right from option 2 stays at 001, so the choice does not wrap round.
        for (const auto& m : moves) {
            w->Option2[size_t(m.from)]->setChecked(true);
            key(w->Option2[size_t(m.from)], m.key);
            QString checked;
            for (QRadioButton* o : w->Option2)
                checked += o->isChecked() ? '1' : '0';
            EXPECT_EQ(checked, m.checked) << m.from << (m.key == Qt::Key_Right ? " Right" : " Left");
        }
    });
}

TEST_F(RouteWindow, ClosingLeavesTheKeepQuestionOnlyWithResults)
{
    AddPicture(1);
    const QString question = "Зберегти маршрут у зображенні?";
    auto asked = [&] {
        for (const PromptRequest& r : AskedPrompts())
            if (r.text == question)
                return true;
        return false;
    };
    ClearPrompts();
    Open([&](frmRoute* w) { DrawRoute(w); });
    EXPECT_TRUE(asked());
    EXPECT_EQ(RunLevel, 0);

    // The first closing has left its question in the list, so the list is emptied before the
    // second. There the route has been drawn but the parameters page shows, and closing must not
    // ask.
    ClearPrompts();
    Open([&](frmRoute* w) {
        DrawRoute(w);
        w->mnuOptions->trigger();   // back to the parameters
    });
    EXPECT_FALSE(asked());
    EXPECT_EQ(RunLevel, 0);
}

TEST_F(RouteWindow, CloseDuringAJobStopsItAndLeavesTheWindowInert)
{
    AddPicture(1);
    qint64 now = 0;
    // Each reading of the clock is 400 later than the last, so checks of elapsed time inside the
    // job come due without real waiting.
    SetMonotonicSource([&now] { return now += 400; });
    ClearPrompts();
    Open([&](frmRoute* w) {
        bool closed = false;
        // Closes the window from within the running job, once: RunLevel above 0 marks the job, and
        // the flag stops a second close. That close only ends the job. RouteWindowOpen stays -1
        // until Open closes the window again.
        OperationHooks.ProcessEvents = [&] {
            if (RunLevel > 0 && !closed) {
                closed = true;
                w->close();   // the close box while the job runs
            }
        };
        // The steps of DrawRoute are written out here because that helper asserts that results are
        // shown, and a stopped job must show none.
        w->Text1->setText(RouteFile(48, 48, 160, 120));
        w->Text2->setText("1000");
        w->Command1_Click();
        // The hook refers to variables of this callback, so it is removed before they go out of
        // scope.
        OperationHooks.ProcessEvents = nullptr;
        EXPECT_TRUE(closed);
        EXPECT_FALSE(w->ResultsShown());
        EXPECT_EQ(w->V.RouteFormState, 2);
        EXPECT_EQ(RouteWindowOpen, -1);
        EXPECT_EQ(RunLevel, 0);
        // Inert: Draw computes nothing; settings are not written again.
        w->Command1_Click();
        EXPECT_FALSE(w->ResultsShown());
        EXPECT_FALSE(w->mnuStop->isEnabled());
        // The step box holds 1000. If the final close still saved the settings, it would overwrite
        // this 77, so finding 77 afterwards proves that it wrote nothing.
        SaveIniSetting("RouteStep", "77");
    });
    EXPECT_EQ(RouteWindowOpen, 0);
    EXPECT_EQ(GetIniSetting("RouteStep", ""), "77");
    for (const PromptRequest& r : AskedPrompts())
        EXPECT_NE(r.text, "Зберегти маршрут у зображенні?");
}

TEST_F(RouteWindow, SettingsRoundTripAcrossReopening)
{
    AddPicture(1);
    // A stored value that cannot be read as a number must not stop the window from opening with
    // its defaults.
    SaveIniSetting("RouteElevation", "not a number");
    Open([&](frmRoute* w) {
        EXPECT_EQ(w->Text2->text(), "100");
        EXPECT_EQ(w->V.RouteDataPath, "RouteData.txt");
        EXPECT_TRUE(w->Check2->isChecked());
        EXPECT_TRUE(w->Option2[2]->isChecked());
        w->Check1->setChecked(true);
        w->Check2->setChecked(false);
        w->Check3->setChecked(true);
        w->Check5->setChecked(true);
        w->Check4->setChecked(true);
        w->Combo1->setCurrentIndex(1);
        w->Text1->setText("/nowhere/Trip One.plt");
        w->Text2->setText("250");
        w->Option2[0]->setChecked(true);
        w->V.RouteDataPath = "/x/Out.KML";
        w->Command1_Click();   // a job takes the controls (it fails: no such file)
        EXPECT_FALSE(w->ResultsShown());
    });
    const char* expected[][2] = {{"CovDir", "0"}, {"CovAntDraw", "1"}, {"CovIndex", "1"},
                                 {"RouteFile", "/nowhere/Trip One.plt"}, {"RouteStep", "250"},
                                 {"RouteHeight", "1"}, {"RouteOutLine", "0"}, {"RouteWaypoints", "1"},
                                 {"RouteElevation", "1"}, {"RouteDataFile", "/x/Out.KML"}};
    // The fallback text tells a key that was never written from one stored with a wrong value.
    for (auto& kv : expected)
        EXPECT_EQ(GetIniSetting(kv[0], "<none>"), kv[1]) << kv[0];
    Open([&](frmRoute* w) {
        EXPECT_TRUE(w->Option2[0]->isChecked());
        EXPECT_TRUE(w->Check4->isChecked());
        EXPECT_TRUE(w->Check1->isChecked());
        EXPECT_FALSE(w->Check2->isChecked());
        EXPECT_TRUE(w->Check3->isChecked());
        EXPECT_TRUE(w->Check5->isChecked());
        EXPECT_EQ(w->Text1->text(), "/nowhere/Trip One.plt");
        EXPECT_EQ(w->Text2->text(), "250");
        EXPECT_EQ(w->V.RouteDataPath, "/x/Out.KML");
    });
}

}  // namespace

namespace {

// A unit or a net renamed while the route window is open (from the unit or the
// net window): its unit lists and its net list show the new name where they
// showed the old one.
TEST_F(RouteWindow, ListsShowNamesAsTheyAreAfterARename)
{
    AddPicture(1);
    for (const ProjectRename& r : DialogProjectRenames()) {
        SCOPED_TRACE(r.what);
        // The checks sit inside the callback, so a window that never opened would let the test
        // pass without checking anything. The flag rules that out for each rename.
        bool opened = false;
        Open([&](frmRoute* w) {
            opened = true;
            // Stations 1 and 2 are chosen before the rename, so the net list is already built from
            // this pair when the names change.
            w->Combo2[0]->setCurrentIndex(0);
            w->Combo2[1]->setCurrentIndex(1);
            const testsupport::RenameSeen seen = testsupport::RenameAndLook(w, r.before, r.after, r.rename);
            // A window that listed neither name would also show no stale one. Requiring at least
            // one entry gives the next check its meaning.
            EXPECT_GT(seen.entries, 0) << "the window lists it";
            EXPECT_TRUE(seen.stale.isEmpty()) << seen.stale.join(" | ").toStdString();
        });
        EXPECT_TRUE(opened);
    }
}

}  // namespace
