// A project's round trip in the program: pictures drawn from the map, "Зберегти
// мережі" with the save-all dialog, then "Відкриті мережі" of the saved project.
#include "app/ovxukr/binding.h"
#include "shell/tests/shell_fixture.h"

#include "network/netfile.h"
#include "network/netmodel.h"
#include "network/csvset.h"
#include "network/netdraw.h"
#include "network/settings_vars.h"
#include "editors/nets/ui/frmnet.h"
#include "runtime/commandindex.h"
#include "network/netproject.h"
#include "network/netservices.h"
#include "network/ui/netwindows.h"
#include "network/ui/savenetwindow.h"
#include "picture/openpicture.h"
#include "picture/picdoc.h"
#include "picture/picturebox.h"
#include "picture/ui/picwindow.h"
#include "saving/saving.h"
#include "platform/promptsink.h"
#include "render/drawmap.h"
#include "render/settings_vars.h"
#include "runtime/mainwindowport.h"
#include "terrain/mapmodel.h"
#include "terrain/mapproperties.h"
#include "runtime/operation.h"
#include "terrain/palette.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QImage>
#include <QMdiSubWindow>
#include <QMdiArea>
#include <QGuiApplication>
#include <QScreen>
#include <QFileInfo>
#include <QPushButton>
#include <QApplication>
#include <QFile>
#include <QLayout>
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QListWidget>
#include <QTimer>

#include <functional>

namespace {

class ProgramProject : public ShellRun {
protected:
    void SetUp() override
    {
        ShellRun::SetUp();
        EngineFolder = QStringLiteral(OVX_PROGRAM_DIR);   // the drawing engine
        BindMainProgram();
        ASSERT_EQ(Start(), 0);
        ASSERT_TRUE(MainForm);
        InitNetData(1, 2, 1);
        ElevationGrid.Redim(161, 81);
        for (int x = 0; x < 161; ++x)
            for (int y = 0; y < 81; ++y)
                ElevationGrid(x, y) = int16_t(10 + 2 * x + 3 * y);
        MapRecord = {};
        MapRecord.lon = -73.5f;
        MapRecord.lat = 45.5f;
        MapRecord.size = 10;
        MapRecord.Mapmode = 2;
        MapRecord.maxx = 600;
        MapRecord.con = 50;
        MapRecord.bri = 50;
        MapRecord.light = 315;
        MapRecord.c1 = 6;
        MapRecord.hmin = 10;
        MapRecord.hmax = 570;
        MapRecord.hmoy = 290;
        ComputeMapCorners(MapRecord);
        ElevationPalette = BuiltInElevationPalette();
        MapFileName.clear();
        NetFileName = QStringLiteral("Мережа.net");
        QDir::setCurrent(folder);
    }
    void TearDown() override
    {
        NetWindowOpenedHook = nullptr;
        ElevationGrid.Redim(1, 1);
        MapFileName.clear();
        ShellRun::TearDown();
    }
    // A fresh start of the project: every picture closed, then the project at
    // net opened again through the file menu.
    void ReopenProject(const QString& net)
    {
        for (PicDoc* w : MapPictures())
            w->CloseWindow(1);
        QCoreApplication::processEvents();
        ASSERT_TRUE(MapPictures().isEmpty());
        ClearPrompts();
        QueuePromptText(net);
        ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileOpenNet_Click")));
        QCoreApplication::processEvents();
    }
    // "Нова картинка" drawn from the map, as the drawing dialog's Draw does.
    PicDoc* DrawnPicture()
    {
        NewPictureFlag = -1;
        EXPECT_TRUE(DrawMap(nullptr));
        NewPictureFlag = 0;
        return SourcePicture;
    }
    // Net 1 a star of two placed units on the map: the master and a subordinate.
    static void TwoUnitStar()
    {
        Nets(1).Topology = 256 + 1;
        for (int u = 1; u <= 2; ++u) {
            NetMember(1, u) = u == 1 ? 0x80 : 0x81;
            Units(u).flags = 1;
            Units(u).name = FixedText(QStringLiteral("Станція %1").arg(u), kUnitNameLength);
            Units(u).lon = MapRecord.lon + (u == 1 ? -0.02f : 0.02f);
            Units(u).lat = MapRecord.lat;
            Units(u).elevation = 100;
        }
        CurrentNet = 1;
    }
    // The one map picture open names map as its source, and the status line names
    // it when the picture is activated.
    void ExpectTheOnePictureNames(const QString& map)
    {
        const QList<PicDoc*> back = MapPictures();
        ASSERT_EQ(back.size(), 1);
        EXPECT_EQ(back[0]->Source, map);
        QMdiSubWindow* sub = nullptr;
        for (QMdiSubWindow* s : MainForm->mdiArea()->subWindowList())
            if (dynamic_cast<PicDoc*>(s->widget()) == back[0])
                sub = s;
        ASSERT_NE(sub, nullptr);
        MainForm->mdiArea()->setActiveSubWindow(nullptr);
        SetStatus(QString());
        MainForm->mdiArea()->setActiveSubWindow(sub);
        QCoreApplication::processEvents();
        EXPECT_EQ(StatusText, map) << "the status line names the map that is open";
    }
    static QList<PicDoc*> MapPictures()
    {
        QList<PicDoc*> out;
        for (PicDoc* w : PictureWindows())
            if (w && w->Caption() != PictureWorldMapCaption)
                out << w;
        return out;
    }
};

struct Corners {
    double lon1, lat1, lon3, lat3;
};

Corners CornersOf(const PicDoc* w)
{
    return {w->lon1, w->lat1, w->lon3, w->lat3};
}

// Three pictures of the map, each with its own corners, are saved by the
// save-all dialog under the names given, and every one comes back, drawn and
// on its own ground, when the project is opened again.
TEST_F(ProgramProject, SaveAllThenOpenBringsBackEveryPicture)
{
    std::vector<Corners> drawn;
    for (int i = 0; i < 3; ++i) {
        MapRecord.lon = float(-73.5 + 0.02 * i);   // a map moved between the pictures
        ComputeMapCorners(MapRecord);
        PicDoc* w = DrawnPicture();
        ASSERT_NE(w, nullptr);
        drawn.push_back(CornersOf(w));
    }
    ASSERT_EQ(MapPictures().size(), 3);

    const QString net = folder + QStringLiteral("/Мережа.net");
    const QString map = folder + QStringLiteral("/Рельєф.map");
    QStringList shown;
    NetWindowOpenedHook = [&shown](QDialog* d) {
        shown << d->objectName();
        if (auto* s = qobject_cast<frmSaveNet*>(d))
            s->Command1->click();   // "Зберегти" with the list as offered
    };
    QueuePromptText(net);
    QueuePromptText(map);
    for (int i = 1; i <= 3; ++i)
        QueuePromptText(folder + QStringLiteral("/Знімок%1.bmp").arg(i));
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileSaveAll_Click")));
    EXPECT_EQ(shown, QStringList{QStringLiteral("frmSaveNet")});
    ASSERT_TRUE(QFileInfo::exists(net));
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Знімок%1.bmp").arg(i))) << i;

    ASSERT_NO_FATAL_FAILURE(ReopenProject(net));

    const QList<PicDoc*> back = MapPictures();
    ASSERT_EQ(back.size(), 3) << "every saved picture comes back";
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("Знімок%1.bmp").arg(i + 1);
        PicDoc* w = nullptr;
        for (PicDoc* b : back)
            if (QFileInfo(b->filename).fileName() == name)
                w = b;
        ASSERT_NE(w, nullptr) << name.toStdString();
        const Corners c = CornersOf(w);
        EXPECT_NEAR(c.lon1, drawn[i].lon1, 1e-5) << name.toStdString();
        EXPECT_NEAR(c.lat1, drawn[i].lat1, 1e-5) << name.toStdString();
        EXPECT_NEAR(c.lon3, drawn[i].lon3, 1e-5) << name.toStdString();
        EXPECT_NEAR(c.lat3, drawn[i].lat3, 1e-5) << name.toStdString();
        EXPECT_EQ(w->Pictype, 1) << "a map picture, not a plain one";
        EXPECT_GT(w->Picture1->Width(), 1);
        // Not blank: the relief has more than one colour.
        const QImage& img = w->Picture1->Image;
        EXPECT_NE(img.pixel(0, 0), img.pixel(img.width() - 1, img.height() - 1)) << name.toStdString();
    }
}

// A map drawn before its first save (F8 had named it "Нова карта"), then saved
// with "Зберегти карту як" and the project saved with its picture: once the
// project is opened again, its picture, activated, names the map on the status
// line, as it does for the picture left open.
TEST_F(ProgramProject, APictureDrawnBeforeTheMapsFirstSaveNamesTheSavedMap)
{
    MapFileOwn.clear();
    MapPropertiesCaption(MapFileName);   // F8 with no map
    ASSERT_EQ(MapFileName, QStringLiteral("Нова карта"));
    PicDoc* drawn = DrawnPicture();
    ASSERT_NE(drawn, nullptr);
    PicDoc* other = DrawnPicture();   // a picture of another place keeps its own source
    ASSERT_NE(other, nullptr);
    other->lon1 += 0.5f;

    const QString map = folder + QStringLiteral("/Карта1.map");
    QueuePromptText(map);
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileSaveMap_Click")));
    ASSERT_TRUE(QFileInfo::exists(map));
    EXPECT_EQ(drawn->Source, map);
    EXPECT_EQ(other->Source, QStringLiteral("Нова карта"));
    other->CloseWindow(1);
    QCoreApplication::processEvents();

    const QString net = folder + QStringLiteral("/Мережа.net");
    NetWindowOpenedHook = [](QDialog* d) {
        if (auto* s = qobject_cast<frmSaveNet*>(d))
            s->Command1->click();   // "Зберегти" with the list as offered
    };
    QueuePromptText(net);
    QueuePromptText(folder + QStringLiteral("/Знімок.bmp"));
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileSaveAll_Click")));
    ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Знімок.bmp")));

    ASSERT_NO_FATAL_FAILURE(ReopenProject(net));
    ASSERT_EQ(MapFileName, map);

    ExpectTheOnePictureNames(map);
}

// A new project's map ("default.map" at the start) drawn into a picture, the
// picture saved first, then the map saved as Карта1.map and the project with it:
// once the project is opened again (as at the next start), the picture, whose
// file still says "default.map", names Карта1.map on the status line.
TEST_F(ProgramProject, APictureSavedBeforeItsMapNamesTheMapOpenedWithTheProject)
{
    MapFileOwn.clear();
    MapFileName = QStringLiteral("default.map");
    PicDoc* drawn = DrawnPicture();
    ASSERT_NE(drawn, nullptr);
    ASSERT_EQ(drawn->Source, QStringLiteral("default.map"));
    QueuePromptText(folder + QStringLiteral("/Знімок.bmp"));
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileSavePic_Click")));
    const QString map = folder + QStringLiteral("/Карта1.map");
    QueuePromptText(map);
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileSaveMap_Click")));
    const QString net = folder + QStringLiteral("/Мережа.net");
    NetWindowOpenedHook = [](QDialog* d) {
        if (auto* s = qobject_cast<frmSaveNet*>(d))
            s->Command1->click();   // "Зберегти" with the list as offered
    };
    QueuePromptText(net);
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileSaveAll_Click")));

    ReopenProject(net);
    ASSERT_EQ(MapFileName, map);
    ExpectTheOnePictureNames(map);
}

// With a new map and a new picture unsaved, "Нові мережі", "Відкриті мережі"
// (Ctrl+O) and closing the program each offer the save-all dialog, shown modally;
// its "Скасувати" keeps the map, the picture and the project, and nothing else asks
// the user instead.
TEST_F(ProgramProject, NewOpenAndCloseOfferTheSaveAllDialog)
{
    PicDoc* pic = DrawnPicture();
    ASSERT_NE(pic, nullptr);
    ASSERT_TRUE(pic->PicIsNew);
    MapModified = true;
    // Another whole project (the open one's tables): a file is read before the offer.
    const QString other = folder + QStringLiteral("/Інша.net");
    {
        QByteArray bytes;
        QString error;
        ASSERT_TRUE(WriteNetFileBytes(QString(), QStringList(), QString(), &bytes, &error));
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QStringList shown, listed;
    bool modal = false;
    NetWindowOpenedHook = [&](QDialog* d) {
        shown << d->objectName();
        auto* s = qobject_cast<frmSaveNet*>(d);
        if (!s)
            return;
        for (int i = 0; i < s->List1->count(); ++i)
            listed << s->List1->item(i)->text();
        QTimer::singleShot(0, s, [&modal, s] {
            modal = QApplication::activeModalWidget() == s;
            s->Command3->click();   // "Скасувати"
        });
        s->exec();
    };
    auto keptEverything = [&](const char* what) {
        EXPECT_EQ(shown, QStringList{QStringLiteral("frmSaveNet")}) << what;
        EXPECT_TRUE(modal) << what;
        EXPECT_TRUE(PictureIsOpen(pic)) << what;
        EXPECT_TRUE(MapModified) << what;
        EXPECT_EQ(NetFileName, QStringLiteral("Мережа.net")) << what;
        EXPECT_EQ(RunLevel, 0) << what;
        for (const PromptRequest& r : AskedPrompts())
            EXPECT_FALSE(r.text.contains(QStringLiteral("Продовжити без збереження"))) << what;
        EXPECT_GE(listed.size(), 3) << what << ": the project, the map and the picture to choose from";
        shown.clear();
        listed.clear();
        modal = false;
        ClearPrompts();
    };

    QueuePromptButton(MsgAnswer::Yes);   // "Стерти всі дані в пам'яті ..."
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileNewNet_Click")));
    keptEverything("new");

    QueuePromptText(other);
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileOpenNet_Click")));
    keptEverything("open");

    QueuePromptButton(MsgAnswer::Yes);   // the closing question
    EXPECT_FALSE(MainForm->close());
    EXPECT_TRUE(CloseCancelled);
    keptEverything("close");
    EXPECT_TRUE(ended.empty());
}

}  // namespace

namespace {

// "Властивості мережі" opens below the main window's menu and toolbar and fully
// on the screen, even when the main window is smaller than the dialog.
TEST_F(ProgramProject, NetworkWindowOpensBelowTheMenuAndOnScreen)
{
    MainForm->setGeometry(60, 60, 433, 433);   // the first start's size
    MainForm->show();
    QCoreApplication::processEvents();
    QRect placed;
    WindowShownHook = [&placed](const QString& name, QObject* w, WindowShow) {
        if (name == QStringLiteral("frmNet"))
            placed = static_cast<QWidget*>(w)->frameGeometry();
        static_cast<QWidget*>(w)->hide();
    };
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileNet_Click")));
    WindowShownHook = nullptr;
    ASSERT_FALSE(placed.isEmpty());
    const QWidget* area = MainForm->mdiArea();
    EXPECT_GE(placed.top(), area->mapToGlobal(QPoint(0, 0)).y()) << "below the menu and toolbar";
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_GE(placed.left(), screen.left());
    EXPECT_LE(placed.right(), std::max(screen.right(), screen.left() + placed.width() - 1));
}

// Ctrl+N opens "Властивості мережі" over a map with its nets drawn; Esc closes it
// unchanged. With automatic redrawing off the drawn map stays pixel for pixel;
// an edit kept by "Гаразд" erases the drawings until the next redraw. So does the
// slave setting (Check6), kept outside the project: with it a subordinate of a star
// net is linked only when its antenna points at the master, so the link drawn
// here is one a redraw no longer gives.
TEST_F(ProgramProject, TheNetWindowClosedUnchangedKeepsTheDrawnNets)
{
    PicDoc* pic = DrawnPicture();
    ASSERT_NE(pic, nullptr);
    const QImage plain = pic->Picture1->Image.copy();
    TwoUnitStar();
    SetSlaveFlag = false;
    QAction* autoRedraw = MainForm->MenuAction(QStringLiteral("mnuViewAutoRedraw"));
    ASSERT_TRUE(autoRedraw);
    if (autoRedraw->isChecked())
        autoRedraw->trigger();
    ASSERT_FALSE(autoRedraw->isChecked());
    MainForm->show();
    MainForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
    QPointer<QWidget> target = QApplication::focusWidget();   // the picture, in front
    ASSERT_TRUE(target);

    struct Case {
        const char* name;
        std::function<void(frmNet*)> leave;
        bool erased;
    };
    const Case cases[] = {
        {"unchanged", [](frmNet* net) { QTest::keyClick(net->focusWidget() ? net->focusWidget() : net, Qt::Key_Escape); },
         false},
        {"renamed",
         [](frmNet* net) {
             net->Text1->setText(QStringLiteral("Інша назва"));
             net->Command1->click();   // "Гаразд" keeps it
         },
         true},
        {"slave setting",
         [](frmNet* net) {
             net->Check6->setChecked(true);
             net->Command1->click();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSlaveFlag = false;
        DrawNetworks(0);
        const QImage drawn = pic->Picture1->Image.copy();
        ASSERT_NE(drawn, plain) << "the nets are drawn";
        MainForm->activateWindow();
        target->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return QApplication::activeWindow() == MainForm && QApplication::focusWidget() == target;
        }));
        bool shown = false;
        WindowShownHook = [&](const QString& name, QObject* w, WindowShow) {
            auto* net = qobject_cast<frmNet*>(w);
            if (name != QStringLiteral("frmNet") || !net)
                return;
            shown = true;
            QTimer::singleShot(0, net, [net, &c] { c.leave(net); });
            net->exec();
        };
        QTest::keyClick(target, Qt::Key_N, Qt::ControlModifier);
        WindowShownHook = nullptr;
        ASSERT_TRUE(shown);
        EXPECT_EQ(pic->Picture1->Image, c.erased ? plain : drawn);
    }
    // The oracle of the last case: a redraw with the setting on links nothing.
    ASSERT_TRUE(SetSlaveFlag);
    DrawNetworks(0);
    const QImage unitsOnly = pic->Picture1->Image.copy();
    SetSlaveFlag = false;
    DrawNetworks(0);
    EXPECT_NE(pic->Picture1->Image, unitsOnly) << "the link drawn without the setting";
    SetSlaveFlag = false;
}

// Another instance holds the folder of a set inside its save, between its
// moves (the set part old, part new): "Відкриті мережі" of that set waits, its
// status line saying why, and Стій ends the wait. Nothing is read, and the open
// project stays as it was on screen: its picture keeps the units and links
// drawn, pixel for pixel.
TEST_F(ProgramProject, AStoppedOpenOfAHeldSetLeavesTheDrawingAsItWas)
{
    PicDoc* pic = DrawnPicture();
    ASSERT_NE(pic, nullptr);
    const QImage plain = pic->Picture1->Image.copy();
    TwoUnitStar();
    DrawNetworks(0);
    const QImage drawn = pic->Picture1->Image.copy();
    ASSERT_NE(drawn, plain) << "the nets are drawn";
    const QString project = NetFileName;

    const QString held = folder + QStringLiteral("/held");
    ASSERT_TRUE(QDir().mkpath(held));
    const QString set = held + QStringLiteral("/Набір.csv");
    const QString network = held + QStringLiteral("/Набір_Network.csv");
    ASSERT_TRUE(ReplaceFilesTogether({set, network}, {"old", "old"}));
    // The other instance: its save of the set stopped after the main file's
    // move, holding the folder until it is ended.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::fflush(nullptr);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        FilesTogetherStepHook = [&](const QString& step, const QString& at) {
            if (step == "finish" && at == network) {
                (void)!::write(ready[1], "y", 1);
                ::pause();
            }
            return 0;
        };
        ReplaceFilesTogether({set, network}, {"new", "new"});
        std::_Exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    struct EndOther {
        pid_t pid;
        ~EndOther()
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } endOther{other};

    bool waited = false;
    QTimer stop;
    stop.setInterval(20);
    QObject::connect(&stop, &QTimer::timeout, [&] {
        if (StatusText != CsvSetWaitText(set))
            return;
        waited = true;
        MainForm->mnuStop->trigger();   // Стій
    });
    stop.start();
    ClearPrompts();
    QueuePromptText(set);
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileOpenNet_Click")));
    stop.stop();
    EXPECT_TRUE(waited);
    EXPECT_EQ(NetFileName, project);
    EXPECT_EQ(Units(2).name.trimmed(), QStringLiteral("Станція 2"));
    EXPECT_EQ(pic->Picture1->Image, drawn);
    ClearPrompts();
}

// The default map of a new project fills the main window: its width the status
// bar's less 300 twips twice over, its height the status bar's top less the
// status bar, the toolbar strip and 500 twips twice over (at 15 twips a pixel:
// 20 and 34 pixels), never below 400 by 200. A larger window gives a larger map.
TEST_F(ProgramProject, TheDefaultMapSizeFollowsTheMainWindow)
{
    const ScreenMetricsRecord screen = PrimaryScreenMetrics();
    ASSERT_EQ(screen.twipsPerPixelX, 15);
    ASSERT_EQ(screen.twipsPerPixelY, 15);
    MainForm->show();
    QList<QSize> sizes;
    for (const QSize size : {QSize(800, 600), QSize(1100, 780)}) {
        SCOPED_TRACE(size.width());
        MainForm->resize(size);
        MainForm->centralWidget()->layout()->activate();
        QCoreApplication::processEvents();
        const QWidget* strip = MainForm->Picture1;
        const QWidget* status = MainForm->Picture2;
        ASSERT_TRUE(strip->isVisible() && status->isVisible());
        const int statusTop = status->mapTo(MainForm->centralWidget(), QPoint(0, 0)).y();
        const int width = std::max(400, status->width() - 20);
        const int height = std::max(200, statusTop - status->height() - strip->height() - 34);
        EXPECT_EQ(DefaultMapWidth(), width);
        EXPECT_EQ(DefaultMapHeight(), height);
        sizes << QSize(DefaultMapWidth(), DefaultMapHeight());
    }
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_LT(sizes[0].width(), sizes[1].width());
    EXPECT_LT(sizes[0].height(), sizes[1].height());
}

}  // namespace

namespace {

class ProgramStart : public ShellRun {
protected:
    void SetUp() override
    {
        ShellRun::SetUp();
        BindMainProgram();
    }
};

// A picture named on the command line opens in its own window, as the remembered
// state says: normal after a normal close, maximised after a close while maximised.
TEST_F(ProgramStart, APictureOnTheCommandLineOpensInItsWindow)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString first = folder + "/Some Picture.PNG";
    ASSERT_TRUE(picture.save(first, "PNG"));
    ASSERT_TRUE(picture.save(folder + "/Other.png", "PNG"));
    ASSERT_EQ(Start(first), 0);
    ASSERT_TRUE(MainForm);
    auto subs = MainForm->mdiArea()->subWindowList();
    ASSERT_EQ(subs.size(), 1);
    EXPECT_EQ(subs[0]->windowTitle(), "../Some Picture.PNG");
    auto* pic = qobject_cast<frmPic*>(subs[0]->widget());
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->filename, first);
    EXPECT_EQ(pic->Picture1->Width(), 40);
    EXPECT_FALSE(subs[0]->isMaximized());
    // Dropping the work closes every window but the main window.
    EXPECT_FALSE(MainForm->CleanNet());
    QCoreApplication::processEvents();
    EXPECT_TRUE(MainForm->mdiArea()->subWindowList().isEmpty());
    MainForm->Timer1.stop();
    delete MainForm.data();
    ResetState();
    BindMainProgram();

    for (const char* k : {"MainLeft", "MainTop", "MainWidth", "MainHeight"})
        SetRegistry(k, "0");
    ASSERT_EQ(Start(folder + "/Other.png"), 0);
    subs = MainForm->mdiArea()->subWindowList();
    ASSERT_EQ(subs.size(), 1);
    EXPECT_TRUE(subs[0]->isMaximized());
}

}  // namespace
