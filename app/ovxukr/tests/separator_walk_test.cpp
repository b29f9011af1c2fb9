// One decimal separator in every window of the main program: each window it
// registers, opened the way the program opens it (modal ones through exec, closed
// from the test), and the windows its commands open outside the registry, all over a
// small project whose units, nets and systems hold decimals. Run in the users' locale
// and in C: every number a window shows carries the user's separator.
#include "app/ovxukr/tests/program_run.h"
#include "app/ovxukr/tests/small_map.h"

#include "editors/units/ui/frmunit.h"
#include "editors/units/ui/unitwindows.h"
#include "network/netmodel.h"
#include "geo/cursorinfo.h"
#include "terrain/ui/mapprowindow.h"
#include "picture/ui/picwindow.h"
#include "platform/promptsink.h"
#include "render/view3d.h"
#include "runtime/commandindex.h"
#include "runtime/programfolder.h"
#include "shell/mainwindow.h"
#include "terrain/mapmodel.h"
#include "terrain/ui/datawindow.h"
#include "testing/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include "runtime/ui/filechooser.h"
#include <QMessageBox>
#include <QPushButton>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <map>

using testsupport::oneUserSeparator;
using testsupport::windowTexts;

namespace {

// Boxes that show "." whatever the locale, by window: texts that are no decimal
// number of the program's, shown as they stand.
const std::multimap<QString, QString> kPointBoxes = {
    // The user agent the downloads send ("Mozilla/5.0 ..."): a product version, not
    // a number, sent to servers byte for byte.
    {"frmPreferences", "Text2"},
    // The city list: each entry carries the city file's latitude field as the file
    // writes it, 100 blanks right of the name people read, and is read back from
    // there when a city is chosen.
    {"frmCity", "List1"},
};

// The texts of window w, without the texts of its excepted boxes.
QStringList TextsToCheck(const QString& name, const QWidget* w)
{
    QStringList texts = windowTexts(w);
    const auto [first, last] = kPointBoxes.equal_range(name);
    for (auto it = first; it != last; ++it) {
        if (auto* box = w->findChild<const QLineEdit*>(it->second))
            texts.removeOne(box->text());
        if (auto* list = w->findChild<const QListWidget*>(it->second))
            for (int i = 0; i < list->count(); ++i)
                texts.removeOne(list->item(i)->text());
    }
    return texts;
}

void LetEventsRun()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

class SeparatorWalk : public ProgramRun {
protected:
    void SetUp() override
    {
        ProgramRun::SetUp();
        SmallMapWithPicture();
        // Decimals everywhere a window may show a stored number.
        MapRecord.lon = 24.25f;
        MapRecord.lat = 49.125f;
        MapRecord.size = 7.5f;
        ComputeMapCorners(MapRecord);
        InitNetData(2, 3, 2);
        const float places[][2] = {{24.2102f, 49.1031f}, {24.3107f, 49.1502f}, {24.2551f, 49.0804f}};
        const float heights[] = {1902.1f, 152.5f, 148.25f};
        for (int u = 1; u <= 3; ++u) {
            Units(u).name = QStringLiteral("Unit %1").arg(u).leftJustified(20);
            Units(u).lon = places[u - 1][0];
            Units(u).lat = places[u - 1][1];
            Units(u).elevation = heights[u - 1];
            Units(u).flags = 1;
        }
        for (int n = 1; n <= 2; ++n) {
            Nets(n).FreqMin = 145.5f;
            Nets(n).FreqMax = 146.25f;
            NetMember(n, 1) = 0x80;
            NetMember(n, 2) = 0x81;
            NetMember(n, 3) = 0x81;
            NetMemberSystem(n, 2) = 2;
            NetMemberHeight(n, 2) = 12.5f;
            NetMemberAzimuth(n, 2) = 1234;
            NetMemberTilt(n, 2) = -25;
        }
        for (int s = 1; s <= 2; ++s) {
            RadioSystems(s).AntennaHeight = 20.5f;
            RadioSystems(s).AntennaGain = 9.5f;
            RadioSystems(s).TxPower = 2.5f;
            RadioSystems(s).LineLoss = 1.5f;
            RadioSystems(s).RxThreshold = -107.5f;
        }
        View3D.EyeDistance = 2.5f;
        View3D.FlightSpeed = 12.5f;
        CurrentNet = 1;
        CurrentUnit = 1;
        // Questions on the way out take their default answer.
        SetPromptHandler({});
        MainForm->show();
    }
    void TearDown() override
    {
        WindowShownHook = nullptr;
        UnitWindowOpenedHook = nullptr;
        DataWindowOpenedHook = nullptr;
        AboutOpenedHook = nullptr;
        poll_.stop();
        ElevationGrid.Redim(1, 1);
        ProgramRun::TearDown();
    }

    // What every window shows, by its name. The hook shows each window the program
    // shows, a modal dialog through its exec; a poll reads every modal dialog (those
    // the commands run themselves too) and closes it as Cancel does.
    std::map<QString, QStringList> seen_;
    QTimer poll_;
    void Look(const QString& name, const QWidget* w)
    {
        seen_[name.isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : name] << TextsToCheck(name, w);
    }
    void WatchShownWindows()
    {
        WindowShownHook = [this](const QString& name, QObject* o, WindowShow how) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w)
                return;
            auto* d = qobject_cast<QDialog*>(w);
            if (!d || how == WindowShow::Modeless) {
                w->show();
                LetEventsRun();
                Look(name, w);
                return;
            }
            d->exec();
        };
        poll_.setInterval(20);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible() || qobject_cast<QMessageBox*>(d) || qobject_cast<FileChooser*>(d))
                return;
            Look(d->objectName(), d);
            d->done(QDialog::Rejected);
        });
        poll_.start();
    }
    // Checks what was seen since the last call; the faults, each under its window.
    QStringList Faults(const QString& how)
    {
        QStringList faults;
        for (const auto& [shown, texts] : seen_) {
            // OVX_WALK_TEXTS=1 prints what each window showed, for a look at it.
            if (qEnvironmentVariableIsSet("OVX_WALK_TEXTS"))
                std::fprintf(stderr, "%s: %s\n", qPrintable(shown), qPrintable(texts.join(QLatin1Char('|'))));
            const auto one = oneUserSeparator(texts);
            if (!one)
                faults << shown + QStringLiteral(" (") + how + QStringLiteral("): ") +
                              QString::fromStdString(one.message());
        }
        return faults;
    }
};

TEST_F(SeparatorWalk, EveryRegisteredWindowShowsTheUsersSeparator)
{
    WatchShownWindows();
    QStringList faults, unseen;
    for (const QString& name : RegisteredWindowNames()) {
        seen_.clear();
        ShowRegisteredWindow(name, WindowShow::Modal);
        LetEventsRun();
        if (QWidget* w = qobject_cast<QWidget*>(OpenWindowOf(name)))
            Look(name, w);
        if (seen_.empty())
            unseen << name;
        faults << Faults(QStringLiteral("opened as ") + name);
        UnloadRegisteredWindow(name);
        LetEventsRun();
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(unseen.isEmpty()) << unseen.join(QLatin1Char(' ')).toStdString();
}

// The windows the main menu opens, each through its item, with a unit, a net, the
// map and the picture holding decimals: the registered ones as the item prepares
// them, and those its commands run themselves.
TEST_F(SeparatorWalk, WindowsOfTheMenuShowTheUsersSeparator)
{
    WatchShownWindows();
    UnitWindowOpenedHook = [this](frmUnit* w) {
        w->show();
        LetEventsRun();
        Look(QStringLiteral("frmUnit"), w);
        // The windows it opens on the unit: the coordinate entry, the note editor,
        // the icon chooser (each read and cancelled by the poll).
        for (QPushButton* b : {w->Command4, w->Command19, w->Command20})
            b->click();
        LetEventsRun();
        w->close();
    };
    DataWindowOpenedHook = [this](frmData* w) {
        w->show();
        LetEventsRun();
        Look(QStringLiteral("frmData"), w);
        w->close();
    };
    AboutOpenedHook = [this](QWidget* w) {
        w->show();
        LetEventsRun();
        Look(w->objectName(), w);
        w->close();
    };
    struct Item {
        const char* action;
        const char* window;   // what it shows
    };
    // The registry walk above shows the rest (the coverage dialogs and the contour
    // want a finished study or picture first; printing wants a printer).
    const Item items[] = {
        {"mnuFileUnit", "frmUnit"},      {"mnuFileMap", "frmMapPro"},  {"mnuFitMapUnits", "frmMapPro"},
        {"mnuFixmap", "frmMapPro"},      {"mnuData", "frmData"},       {"mnuFileNet", "frmNet"},
        {"mnuCoor", "frmCoor"},          {"mnuMetric", "frmConversion"}, {"mnuFilePic", "frmPicPro"},
        {"mnuPreferences", "frmPreferences"}, {"mnuGPS", "frmGPS"},    {"mnuAntenna", "frmAntenna"},
        {"mnuSunit", "frmSunit"},        {"mnuRadioLink", "frmLink"},  {"mnuCircle", "frmCircle"},
        {"mnuGRll", "frmDrawGrid"},      {"mnuHaat", "frmHaat"},       {"mnuHorizon", "frmHorizon"},
        {"mnuHelpAbout", ""},
    };
    // What a window shows beside the one its item opens.
    const std::multimap<QString, QString> alsoShown = {{"mnuFileUnit", "frmDMS"}, {"mnuFileUnit", "frmUnitTag"},
                                                       {"mnuFileUnit", "frmIcon"}, {"mnuFileMap", "frmCity"}};
    // Buttons of the opened window that open another: the map properties' city
    // picker.
    const std::multimap<QString, QString> follow = {{"frmMapPro", "Command2"}};
    // A city file in the program folder, for the city picker.
    const QString folder = testsupport::scratchDir() + QStringLiteral("/cities");
    QDir().mkpath(folder);
    testsupport::writeBytes(folder + QStringLiteral("/cities.dat"),
                            "Orvanta Labels\r\n0,50.45010,30.52340,Kyiv,0,-1\r\n0,49.83970,24.02970,Lviv,0,-1\r\n");
    SetProgramFolder(folder);
    QStringList faults, unseen;
    for (const Item& item : items) {
        seen_.clear();
        QAction* action = MainForm->MenuAction(QString::fromLatin1(item.action));
        if (!action) {
            unseen << QString::fromLatin1(item.action) + QStringLiteral(": no such item");
            continue;
        }
        action->trigger();
        LetEventsRun();
        // A tool window the item shows by itself (the map properties by F8).
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != MainForm && w->isVisible() && w->objectName().startsWith(QLatin1String("frm")) &&
                !seen_.count(w->objectName()))
                Look(w->objectName(), w);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            const auto [from, to] = follow.equal_range(w->objectName());
            for (auto it = from; it != to; ++it)
                if (auto* b = w->findChild<QPushButton*>(it->second); b && w->isVisible())
                    b->click();
        }
        LetEventsRun();
        if (*item.window && !seen_.count(QString::fromLatin1(item.window)))
            unseen << QString::fromLatin1(item.action) + QStringLiteral(" did not show ") +
                          QString::fromLatin1(item.window);
        const auto [first, last] = alsoShown.equal_range(QString::fromLatin1(item.action));
        for (auto it = first; it != last; ++it)
            if (!seen_.count(it->second))
                unseen << QString::fromLatin1(item.action) + QStringLiteral(" did not show ") + it->second;
        faults << Faults(QString::fromLatin1(item.action));
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != MainForm && w->isVisible() && w->objectName().startsWith(QLatin1String("frm")))
                w->close();
        LetEventsRun();
    }
    SetProgramFolder({});

    // The map properties opened by a double click on the picture, at the cursor.
    seen_.clear();
    if (auto* picture = dynamic_cast<frmPic*>(SourcePicture.data())) {
        CursorPosition.lon = 24.2551f;
        CursorPosition.lat = 49.0804f;
        picture->Mouse.LastMouseCode = 10;   // a plain left click before it
        picture->Picture1_DblClick();
        LetEventsRun();
        if (QWidget* w = MapPropertiesWindow.data(); w && w->isVisible()) {
            Look(QStringLiteral("frmMapPro"), w);
            w->close();
        }
    }
    if (!seen_.count(QStringLiteral("frmMapPro")))
        unseen << QStringLiteral("a double click on the picture did not show frmMapPro");
    faults << Faults(QStringLiteral("double click on the picture"));
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(unseen.isEmpty()) << unseen.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
