// The command index's handlers on a stand-in main window: guards, one instance per
// window, the project, map and picture file commands and the View delegates.
#include "commands/commandstate.h"
#include "network/coveragesettings.h"
#include "geo/unitconversion.h"
#include "commands/filecommands.h"
#include "commands/ui/commands.h"
#include "network/netmodel.h"
#include "network/settings_vars.h"
#include "picture/ui/picwindow.h"
#include "platform/promptsink.h"
#include "radio/linkstate.h"
#include "render/drawmap.h"
#include "render/settings_vars.h"
#include "render/view3d.h"
#include "runtime/commandindex.h"
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "runtime/ui/filechooser.h"
#include "runtime/ui/widgetprompt.h"
#include "terrain/mapmodel.h"
#include "testing/testsupport.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QTimer>
#include <QDir>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// A window a spy factory makes: a plain widget that counts its showings.
class SpyWindow : public QWidget {
public:
    using QWidget::QWidget;
};

class CommandIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearPrompts();
        MainCommandHooks.clear();
        ResetWindowRegistry();
        CommandDelegate = {};
        RegisterCommandsCommands();
        CommandDelegate = {};   // every delegate a spy or nothing
        owner = new QWidget;
        owner->resize(800, 600);
        area = new QMdiArea(owner);
        area->resize(800, 600);
        CommandSurface.owner = [this]() -> QObject* { return owner; };
        CommandSurface.activeChild = [this]() -> QObject* {
            const QList<QMdiSubWindow*> list = area->subWindowList(QMdiArea::StackingOrder);
            return list.isEmpty() ? nullptr : list.last()->widget();
        };
        CommandSurface.isChecked = [this](const QString& n) { return ticks.value(n); };
        CommandSurface.isEnabled = [this](const QString& n) { return enabled.value(n, true); };
        CommandSurface.closeTransient = [this] { ++transientCloses; };
        CommandSurface.cleanNet = [this] {
            calls << QStringLiteral("CleanNet");
            return cleanNetCancels;
        };
        WindowShownHook = [this](const QString& name, QObject* w, WindowShow how) {
            shown << name;
            QPointer<QObject> alive = w;
            if (onShow)
                onShow(name, w);
            if (!alive)
                return;
            if (how != WindowShow::Modeless)
                static_cast<QWidget*>(w)->hide();   // the user closed the modal window
            else
                static_cast<QWidget*>(w)->show();
        };
        RunLevel = 0;
        MonitorOpen = false;
        NetFileName = QStringLiteral("/data/Nets/Alpha.net");
        OfferedPictureExtension().clear();
        LastPictureFolder().clear();
        SourcePicture = nullptr;
    }
    void TearDown() override
    {
        ResetWindowRegistry();
        WindowShownHook = nullptr;
        CommandSurface = {};
        CommandDelegate = {};
        MainCommandHooks.clear();
        delete owner;
        ClearPrompts();
        RunLevel = 0;
        SourcePicture = nullptr;
    }
    // Spy factories for the windows the tests open.
    void Factory(const QString& name)
    {
        RegisterWindowFactory(name, [this, name](QObject* o) -> QObject* {
            made << name;
            auto* w = new SpyWindow(qobject_cast<QWidget*>(o), Qt::Window);
            w->setObjectName(name);
            return w;
        });
    }
    frmPic* Picture(int kind, const QString& title = QStringLiteral("map.bmp"))
    {
        auto* pic = new frmPic;
        pic->Pictype = int16_t(kind);
        pic->setWindowTitle(title);
        pic->filename = title;
        area->addSubWindow(pic)->show();
        return pic;
    }
    void Run(const char* name, int index = -1) { RunMainCommand(QString::fromLatin1(name), index); }

    QWidget* owner = nullptr;
    QMdiArea* area = nullptr;
    QHash<QString, bool> ticks, enabled;
    int transientCloses = 0;
    bool cleanNetCancels = false;
    QStringList shown, made, calls;
    std::function<void(const QString&, QObject*)> onShow;
};

}  // namespace

TEST_F(CommandIndex, GuardsWithoutAChildWindowOpenNothing)
{
    for (const char* w : {"frmRotate", "frmScale", "frmCombine", "frmInterference", "frmBestSites", "frmMerge",
                          "frmStrat", "frmContour", "frmCoverage", "frmVisual", "frmFresnel"})
        Factory(QString::fromLatin1(w));
    Run("mnuRot_Click");
    Run("mnuPicScale_Click");
    Run("mnuEditMerge_Click");
    for (int i : {0, 1, 2, 3, 4, 5})
        Run("mnuCov_Click", i);
    Run("mnuStrat_Click");
    Run("mnuContour_Click");
    Run("mnuVisualCoverage_Click");
    EXPECT_TRUE(made.isEmpty()) << made.join(' ').toStdString();
    EXPECT_TRUE(AskedPrompts().isEmpty());
}

TEST_F(CommandIndex, GuardsByPictureKind)
{
    for (const char* w : {"frmMerge", "frmRotate", "frmCombine", "frmFresnel", "frmScale"})
        Factory(QString::fromLatin1(w));
    // Merge wants a map picture; rotate any picture window.
    frmPic* plain = Picture(0);
    Run("mnuEditMerge_Click");
    Run("mnuRot_Click");
    EXPECT_EQ(shown, QStringList({"frmRotate"}));
    shown.clear();
    for (int kind : {1, 2}) {
        plain->Pictype = int16_t(kind);
        Run("mnuEditMerge_Click");
    }
    EXPECT_EQ(shown, QStringList({"frmMerge", "frmMerge"}));
    // mnuCov(3) takes the active window first, even a plain one, then asks.
    plain->Pictype = 0;
    shown.clear();
    bool asked = false;
    CommandDelegate.ensureSourcePicture = [&] {
        asked = true;
        EXPECT_EQ(SourcePicture.data(), plain);
        return true;
    };
    Run("mnuCov_Click", 3);
    EXPECT_TRUE(asked);
    EXPECT_EQ(shown, QStringList({"frmFresnel"}));
    // The map-picture rows take the window but open nothing on a plain picture.
    shown.clear();
    Run("mnuCov_Click", 1);
    Run("mnuPicScale_Click");
    EXPECT_TRUE(shown.isEmpty());
    plain->Pictype = 2;
    Run("mnuCov_Click", 1);
    EXPECT_EQ(shown, QStringList({"frmCombine"}));
}

TEST_F(CommandIndex, OneInstancePerWindow)
{
    Factory("frmDebug");
    Factory("frmObject");
    Factory("frmAntenna");
    Run("mnuMonitor_Click");
    Run("mnuMonitor_Click");
    EXPECT_TRUE(MonitorOpen);
    EXPECT_EQ(made, QStringList({"frmDebug"}));
    EXPECT_EQ(shown, QStringList({"frmDebug"}));
    // The object editor twice: one editor, brought forward.
    made.clear();
    Run("mnuObject_Click");
    QObject* first = OpenWindowOf("frmObject");
    Run("mnuObject_Click");
    EXPECT_EQ(made, QStringList({"frmObject"}));
    EXPECT_EQ(OpenWindowOf("frmObject"), first);
    // Closed by the user: a new one next time.
    static_cast<QWidget*>(first)->close();
    Run("mnuObject_Click");
    EXPECT_EQ(made, QStringList({"frmObject", "frmObject"}));
    // Presets, and the owner rule.
    LinkResults.PathGainA = 7;
    PatternView.ViewAzimuth = 45;
    onShow = [](const QString& name, QObject* w) {
        if (name == "frmAntenna") {
            EXPECT_EQ(PatternView.ViewAzimuth, -1);
            EXPECT_EQ(LinkResults.PathGainA, 0);
            EXPECT_EQ(w->parent(), nullptr);
        }
    };
    Run("mnuAntenna_Click");
    EXPECT_EQ(OpenWindowOf("frmObject")->parent(), owner);
    // A window without factory opens nothing.
    EXPECT_FALSE(ShowRegisteredWindow("frmNothing", WindowShow::Modal));
    // The transient windows close when a menu opens.
    CloseTransientRegisteredWindows();
    EXPECT_EQ(OpenWindowOf("frmDebug"), nullptr);
}

TEST_F(CommandIndex, OpenAndSaveProject)
{
    QStringList loaded, saved;
    CommandDelegate.openNetFile = [&loaded](const QString& p) { loaded << p; };
    CommandDelegate.saveNetFile = [&saved](const QString& p) { saved << p; };
    QueuePromptText(QString(), false);
    Run("mnuFileOpenNet_Click");
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].title, QStringLiteral("Відкрити мережі"));
    EXPECT_EQ(AskedPrompts()[0].filter, QStringLiteral("Файл мережі (NET CSV)|*.net;*.csv"));
    EXPECT_EQ(AskedPrompts()[0].value.toString(), QStringLiteral("net"));
    EXPECT_TRUE(calls.isEmpty());   // a cancel never cleans
    const QString set = testsupport::scratchDir() + QStringLiteral("/B.csv");
    ASSERT_TRUE(testsupport::writeBytes(set, "\"t\"\r\n"));
    QueuePromptText(set);
    Run("mnuFileOpenNet_Click");
    // The open reads the file before it offers to save the open work (OpenNetFile).
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(loaded, QStringList({set}));

    const QString target = testsupport::scratchDir() + QStringLiteral("/Saved.net");
    QueuePromptText(target);
    Run("mnuFileSaveNet_Click");
    EXPECT_EQ(saved, QStringList({target}));
}

TEST_F(CommandIndex, SaveProjectAsProposals)
{
    struct Case { const char* net; const char* initial; const char* first; const char* ext; };
    const Case cases[] = {
        {"/data/Nets/Alpha.CSV", "/data/Nets/Alpha", "Файл мережі (CSV)", "csv"},
        {"/data/v1.2/Beta.net", "/data/v1.2/Beta", "Файл мережі (NET)", "net"},
        {"/data/v1.2/Gamma", "/data/v1.2/Gamma", "Файл мережі (NET)", "net"},
        {"Delta", "Delta", "Файл мережі (NET)", "net"},
        {"/data/Nets/Eps.csv", "/data/Nets/Eps", "Файл мережі (CSV)", "csv"},
    };
    for (const Case& c : cases) {
        const FileDialogAsk a = SaveProjectAsAsk(QString::fromUtf8(c.net));
        EXPECT_EQ(a.initialName, QString::fromUtf8(c.initial)) << c.net;
        ASSERT_EQ(a.filters.size(), 2);
        EXPECT_EQ(a.filters[0].description, QString::fromUtf8(c.first)) << c.net;
        EXPECT_EQ(a.filters[0].pattern, QStringLiteral("*.") + c.ext);
        EXPECT_EQ(a.defaultExtension, QString::fromLatin1(c.ext)) << c.net;
        EXPECT_EQ(a.title, QStringLiteral("Зберегти мережі"));
    }
}

TEST_F(CommandIndex, NetworkPropertiesRedrawOrClear)
{
    // A window that deletes itself on closing still lets the after-steps run.
    RegisterWindowFactory("frmNet", [](QObject* o) -> QObject* {
        auto* w = new SpyWindow(qobject_cast<QWidget*>(o), Qt::Window);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
    onShow = [](const QString&, QObject* w) {
        static_cast<QWidget*>(w)->close();
        delete w;   // as the event loop would
    };
    QStringList done;
    CommandDelegate.drawNetworks = [&done](int m) { done << QStringLiteral("DrawNetworks %1").arg(m); };
    CommandDelegate.clearPictureOverlays = [&done] { done << QStringLiteral("Clear"); };
    ticks["mnuViewAutoRedraw"] = true;
    Run("mnuFileNet_Click");
    // Without automatic redrawing the drawings are erased only when the window
    // changed the project: closed unchanged, the map stays as drawn.
    ticks["mnuViewAutoRedraw"] = false;
    Run("mnuFileNet_Click");
    EXPECT_EQ(done, QStringList({"DrawNetworks 0"}));
    onShow = [](const QString&, QObject* w) {
        ++NetLineStyle[0];   // an edit in the window
        static_cast<QWidget*>(w)->close();
        delete w;
    };
    Run("mnuFileNet_Click");
    EXPECT_EQ(done, QStringList({"DrawNetworks 0", "Clear"}));
    onShow = nullptr;
    // The View items call their delegates.
    done.clear();
    CommandDelegate.playFlightFrames = [&done](int s) { done << QStringLiteral("Flight %1").arg(s); };
    CommandDelegate.showWorldMap = [&done](bool swap) { done << QStringLiteral("World %1").arg(swap); };
    Run("mnuShowNet_Click", 1);
    Run("mnuViewHideNet_Click");
    Run("mnuViewFlight_Click");
    Run("mnuViewWorld_Click");
    Run("mnuSwapWmap_Click");
    EXPECT_EQ(done, QStringList({"DrawNetworks 1", "Clear", "Flight 3", "World 0", "World 1"}));
}

TEST_F(CommandIndex, OpenMap)
{
    QStringList opened;
    bool succeed = true;
    CommandDelegate.openMapFile = [&](const QString& p) {
        opened << p;
        if (succeed)
            ElevationGrid.Redim(513, 513);
        return succeed;
    };
    MapFileName = QStringLiteral("/maps/area.tif");
    QueuePromptText(QString(), false);
    Run("mnuFileOpenMap_Click");
    EXPECT_TRUE(MapFileName.isEmpty());   // cleared even though the dialog was cancelled
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].filter, QStringLiteral("Файл карти (MAP)|*.map"));
    EXPECT_EQ(AskedPrompts()[0].title, QStringLiteral("Відкрити карту"));
    EXPECT_TRUE(opened.isEmpty());

    const QString maps = testsupport::scratchDir();
    const QString fresh = maps + QStringLiteral("/new.map");
    const QString bad = maps + QStringLiteral("/bad.map");
    ASSERT_TRUE(testsupport::writeBytes(fresh, "map"));
    ASSERT_TRUE(testsupport::writeBytes(bad, "map"));
    ClearPrompts();
    MapFileName = QStringLiteral("/maps/Old.MAP");
    QueuePromptText(fresh);
    QueuePromptButton(MsgAnswer::Ok);
    Run("mnuFileOpenMap_Click");
    EXPECT_EQ(MapFileName, QStringLiteral("/maps/Old.MAP"));
    ASSERT_EQ(AskedPrompts().size(), 2);
    EXPECT_EQ(AskedPrompts()[1].text,
              fresh + QStringLiteral("\r\nШирина=513\r\nВисота=513\r\nДані про висоти успішно завантажено"));
    EXPECT_EQ(AskedPrompts()[1].style, 64);

    ClearPrompts();
    succeed = false;
    QueuePromptText(bad);
    QueuePromptButton(MsgAnswer::Ok);
    Run("mnuFileOpenMap_Click");
    ASSERT_EQ(AskedPrompts().size(), 2);
    EXPECT_EQ(AskedPrompts()[1].text, QStringLiteral("Збій при завантаженні \r\n") + bad);
    EXPECT_EQ(AskedPrompts()[1].style, 48);
}

// "Відкрити картинку" with a name that is no file there (relative to another folder):
// the name is told and nothing is opened.
TEST_F(CommandIndex, OpeningAMissingPictureTellsItsName)
{
    QStringList opened;
    CommandDelegate.openPicture = [&opened](const QString& p, int) -> frmPic* {
        opened << p;
        return nullptr;
    };
    const QString missing = testsupport::scratchDir() + QStringLiteral("/pics/b/r.gif");
    QueuePromptText(missing);
    Run("mnuFileOpenPic_Click");
    EXPECT_TRUE(opened.isEmpty());
    const QList<PromptRequest> asked = AskedPrompts();
    ASSERT_EQ(asked.size(), 3);   // the dialog, the message, the dialog again (closed)
    EXPECT_EQ(asked[1].kind, PromptKind::Message);
    EXPECT_TRUE(asked[1].text.startsWith(missing)) << asked[1].text.toStdString();
    EXPECT_TRUE(asked[1].text.contains(QStringLiteral("не знайдено")));
    EXPECT_EQ(asked[2].kind, PromptKind::OpenFile);
}

// "Відкрити картинку" twice through the menu, shown by the program's own
// dialog: never answered, it starts in the working folder; the second time
// in the folder of the first answer, also after a restart (the settings read
// anew from the stored file, the program started in another folder).
TEST_F(CommandIndex, OpenPictureStartsWhereItWasLastAnswered)
{
    const QString base = QDir(testsupport::scratchDir()).canonicalPath();
    const QString sub = base + QStringLiteral("/pictures/sub"), working = base + QStringLiteral("/working");
    ASSERT_TRUE(QDir().mkpath(sub) && QDir().mkpath(working));
    ASSERT_TRUE(testsupport::writeBytes(sub + QStringLiteral("/a.png"), "x"));
    const QString settingsBefore = SettingsFilePath, cwd = QDir::currentPath();
    SettingsFilePath = base + QStringLiteral("/ovx.ini");
    ASSERT_TRUE(testsupport::writeBytes(SettingsFilePath, "[Settings]\r\n"));
    QDir::setCurrent(working);
    QStringList opened, startedIn;
    CommandDelegate.openPicture = [&opened](const QString& p, int) -> frmPic* {
        opened << p;
        return nullptr;
    };
    QString choose;   // the name typed in the dialog; empty: cancelled
    // Each open question shown by the program's own dialog, its answer queued
    // for the sink to hand back.
    SetPromptSpy([&](const PromptRequest& r) {
        if (r.kind != PromptKind::OpenFile)
            return;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* d = qobject_cast<FileChooser*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible() || d->Listing())
                return;
            watch.stop();
            startedIn << d->Folder();
            if (choose.isEmpty()) {
                d->reject();
                return;
            }
            d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(choose);
            d->accept();
        });
        watch.start();
        QueuePromptAnswer(WidgetPromptHandler(r));
    });
    choose = sub + QStringLiteral("/a.png");
    Run("mnuFileOpenPic_Click");
    choose.clear();
    Run("mnuFileOpenPic_Click");
    // A restart: the stored settings alone, read from another copy, and another working folder.
    ASSERT_TRUE(QFile::copy(SettingsFilePath, base + QStringLiteral("/ovx-again.ini")));
    SettingsFilePath = base + QStringLiteral("/ovx-again.ini");
    QDir::setCurrent(base);
    Run("mnuFileOpenPic_Click");
    SetPromptSpy(nullptr);
    SettingsFilePath = settingsBefore;
    QDir::setCurrent(cwd);
    EXPECT_EQ(opened, QStringList({sub + QStringLiteral("/a.png")}));
    EXPECT_EQ(startedIn, QStringList({working, sub, sub}));
}

TEST_F(CommandIndex, MapHistoryOnlyWhileItsItemIsEnabled)
{
    QList<int> moved;
    CommandDelegate.updateMapHistoryMenus = [&moved](int w) { moved << w; };
    enabled["mnuFileMapPrev"] = false;
    enabled["mnuFileMapNext"] = false;
    Run("mnuFileMapPrev_Click");
    Run("mnuFileMapNext_Click");
    EXPECT_TRUE(moved.isEmpty());
    enabled["mnuFileMapPrev"] = true;
    enabled["mnuFileMapNext"] = true;
    Run("mnuFileMapPrev_Click");
    Run("mnuFileMapNext_Click");
    EXPECT_EQ(moved, QList<int>({1, 2}));
}

TEST_F(CommandIndex, PictureSaveProposals)
{
    const QStringList known = {"bmp", "jpeg", "jpg", "png", "tif", "tiff", "gif"};
    // relief.png: PNG first, the name without extension in the last folder.
    PictureSaveProposal p = PictureSaveAsk("relief.png", "relief.png", "/pics");
    EXPECT_EQ(p.ask.initialName, QStringLiteral("/pics/relief"));
    EXPECT_EQ(p.ask.filters[0], (FileFilterEntry{"Файл зображення (PNG)", "*.png"}));
    ASSERT_EQ(p.ask.filters.size(), 8);
    EXPECT_EQ(p.ask.filters.last(), (FileFilterEntry{"Усі файли", "*"})) << "all files last, as the desktop offers";
    EXPECT_EQ(p.ask.defaultExtension, QStringLiteral("png"));
    EXPECT_EQ(p.offeredExtension, QStringLiteral("png"));
    // No dot in the last five characters: BMP under the whole name.
    p = PictureSaveAsk("/a.b/longname", "/a.b/longname", "/pics");
    EXPECT_EQ(p.ask.initialName, QStringLiteral("/a.b/longname"));
    EXPECT_EQ(p.ask.filters[0].pattern, QStringLiteral("*.bmp"));
    EXPECT_EQ(p.ask.defaultExtension, QStringLiteral("bmp"));
    // An unknown type: the whole name, its own entry, then the seven known ones.
    p = PictureSaveAsk("x.xyz", "x.xyz", "");
    EXPECT_EQ(p.ask.initialName, QStringLiteral("x.xyz"));
    ASSERT_EQ(p.ask.filters.size(), 9);
    EXPECT_EQ(p.ask.filters[0], (FileFilterEntry{"Зображення (xyz)", "*.xyz"}));
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(p.ask.filters[i + 1].pattern, QStringLiteral("*.") + known[i]);
    EXPECT_EQ(p.ask.filters[8].pattern, QStringLiteral("*"));
    EXPECT_EQ(OpenPictureAsk().filters.last(), (FileFilterEntry{"Усі файли", "*"}));
    // The type of a saved path.
    EXPECT_EQ(SavedPictureType("/p/relief.png"), "png");
    EXPECT_EQ(SavedPictureType("/p/a.tiff"), "tiff");
    EXPECT_EQ(SavedPictureType("/p/a.b.gif"), "gif");
    EXPECT_EQ(SavedPictureType("/p/x.y.z"), "z");
    EXPECT_EQ(SavedPictureType("/p/name"), "");
}

TEST_F(CommandIndex, SavePictureAsksAboutTheDefaultType)
{
    frmPic* pic = Picture(1, "relief.png");
    QStringList saved;
    CommandDelegate.savePicture = [&saved](frmPic*, const QString& p) {
        saved << p;
        return true;
    };
    SaveIniSetting("PicExt", "bmp");
    const QString dir = testsupport::scratchDir();
    // png offered, png chosen: no question.
    QueuePromptText(dir + "/relief.png");
    Run("mnuFileSavePic_Click");
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].kind, PromptKind::SaveFile);
    EXPECT_EQ(AskedPrompts()[0].defaultText, QStringLiteral("relief"));
    EXPECT_EQ(LastPictureFolder(), dir);
    EXPECT_EQ(saved, QStringList({dir + "/relief.png"}));
    // An existing picture is asked about by the dialog, once.
    QFile f(dir + "/relief.gif");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ClearPrompts();
    QueuePromptText(dir + "/relief.gif");
    QueuePromptButton(MsgAnswer::Yes);   // replace
    QueuePromptButton(MsgAnswer::Yes);   // gif as the default type
    SavePicGo(pic, SavePicMain(pic, pic->filename));
    ASSERT_EQ(AskedPrompts().size(), 3);
    EXPECT_EQ(AskedPrompts()[0].defaultText, dir + "/relief");   // the last folder
    EXPECT_TRUE(AskedPrompts()[1].text.contains(QStringLiteral("Замінити")));
    EXPECT_EQ(AskedPrompts()[2].text,
              QStringLiteral("Чи хочете ви встановити тип GIF як тип за замовчуванням для нових зображень?"));
    EXPECT_EQ(AskedPrompts()[2].style, 4);
    // With its companion the dialog still asks before the picture is replaced (the
    // picture writer asks about the companion after writing the picture).
    QFile dat(dir + "/relief.dat");
    ASSERT_TRUE(dat.open(QIODevice::WriteOnly));
    dat.close();
    ClearPrompts();
    QueuePromptText(dir + "/relief.gif");
    QueuePromptButton(MsgAnswer::Yes);   // replace
    EXPECT_EQ(SavePicMain(pic, pic->filename), dir + "/relief.gif");
    ASSERT_EQ(AskedPrompts().size(), 2);
    EXPECT_TRUE(AskedPrompts()[1].text.contains(QStringLiteral("Замінити")));
    EXPECT_EQ(GetIniSetting("PicExt", "bmp"), QStringLiteral("gif"));
    // PicExt gif: no question.
    ClearPrompts();
    EXPECT_TRUE(SavePicGo(pic, dir + "/other.gif"));
    EXPECT_TRUE(AskedPrompts().isEmpty());
}

// A save that did not happen ("Ні" to overwriting the companion, a failure told
// already) asks nothing more: no question about the default type, PicExt kept.
TEST_F(CommandIndex, NoDefaultTypeQuestionAfterASaveThatDidNotHappen)
{
    frmPic* pic = Picture(1, "relief.png");
    for (const bool written : {false, true}) {
        SCOPED_TRACE(written ? "saved" : "not saved");
        CommandDelegate.savePicture = [written](frmPic*, const QString&) { return written; };
        SaveIniSetting("PicExt", "bmp");
        OfferedPictureExtension() = QStringLiteral("bmp");
        ClearPrompts();
        QueuePromptButton(MsgAnswer::Yes);   // png as the default type, should it be asked
        EXPECT_EQ(SavePicGo(pic, testsupport::scratchDir() + "/p.png"), written);
        const bool asked = !AskedPrompts().isEmpty() &&
                           AskedPrompts().last().text ==
                               QStringLiteral("Чи хочете ви встановити тип PNG як тип за замовчуванням для нових зображень?");
        EXPECT_EQ(asked, written);
        EXPECT_EQ(GetIniSetting("PicExt", "bmp"), written ? QStringLiteral("png") : QStringLiteral("bmp"));
    }
}

TEST_F(CommandIndex, NewPictureAndProperties)
{
    Factory("frmPicPro");
    Factory("frm3Dpic");
    Factory("frmCustom");
    QList<int> opened;
    int draws = 0;
    CommandDelegate.openPicture = [this, &opened](const QString&, int kind) {
        opened << kind;
        return Picture(1);
    };
    CommandDelegate.drawMap = [&draws](QObject*) {
        ++draws;
        return true;
    };
    // Closed without drawing: nothing.
    onShow = [](const QString&, QObject*) { EXPECT_EQ(NewPictureFlag, -1); };
    Run("mnuFileNewPic_Click");
    EXPECT_EQ(NewPictureFlag, 0);
    EXPECT_TRUE(opened.isEmpty());
    // With the draw button: a new window, drawn, and the keep answer reset.
    KeepChoice = 2;
    onShow = [](const QString&, QObject*) { RunLevel = 1; };
    Run("mnuFileNewPic_Click");
    EXPECT_EQ(opened, QList<int>({-1}));
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(KeepChoice, 0);
    EXPECT_NE(SourcePicture.data(), nullptr);

    // Properties: the world map draws into a new window; Mapmode 6 is put back.
    RunLevel = 0;   // the drawing's operation has ended
    frmPic* world = Picture(1, QStringLiteral("Карта світу"));
    world->Mapmode = 3;
    CommandDelegate.drawMap = [world](QObject*) {
        world->Mapmode = 6;
        return true;
    };
    NewPictureFlag = 0;
    shown.clear();
    Run("mnuFilePic_Click");
    EXPECT_EQ(NewPictureFlag, -1);
    EXPECT_EQ(world->Mapmode, 3);
    EXPECT_EQ(shown, QStringList({"frmPicPro"}));
    View3D.DrawIntoNewPicture = true;
    struct Case { int kind; const char* window; };
    for (const Case c : {Case{3, "frm3Dpic"}, Case{4, ""}, Case{0, "frmCustom"}, Case{2, "frmCustom"}}) {
        shown.clear();
        RunLevel = 0;   // the last dialog's drawing has ended
        Picture(c.kind);
        Run("mnuFilePic_Click");
        EXPECT_EQ(shown.join(""), QString::fromLatin1(c.window)) << c.kind;
    }
    EXPECT_EQ(NewPictureFlag, 0);
    EXPECT_FALSE(View3D.DrawIntoNewPicture);
    RunLevel = 0;
}

// Only the properties dialog's draw button draws: a dialog that could not be shown
// draws nothing, whatever RunLevel was before.
TEST_F(CommandIndex, NewPictureWithoutThePropertiesDialogDrawsNothing)
{
    QList<int> opened;
    int draws = 0;
    CommandDelegate.openPicture = [this, &opened](const QString&, int kind) {
        opened << kind;
        return Picture(1);
    };
    CommandDelegate.drawMap = [&draws](QObject*) { return ++draws > 0; };
    RunLevel = 1;
    // The handler itself, as from a run level left raised (the menus' own route
    // holds every command while an operation runs).
    MainCommandHooks[QStringLiteral("mnuFileNewPic_Click")](-1);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(NewPictureFlag, 0);
    RunLevel = 0;
}

TEST_F(CommandIndex, FullScreenAlwaysRestoresThePointer)
{
    Factory("frmFull");
    Run("mnuViewFull_Click");   // no picture window: only the pointer
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(made.isEmpty());
    frmPic* world = Picture(1, QStringLiteral("Карта світу"));
    onShow = [world](const QString&, QObject* w) {
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        EXPECT_EQ(w->property("Source").value<QObject*>(), world);
    };
    Run("mnuViewFull_Click");
    EXPECT_EQ(shown, QStringList({"frmFull"}));
    EXPECT_EQ(transientCloses, 1);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// A save's OK makes its folder the current one, as the open dialog's does: the
// next save dialog without a folder of its own (a map never saved, a picture's
// first save) starts in the folder just used, not where the program started.
TEST_F(CommandIndex, ASaveDialogStartsInTheFolderOfTheLastSave)
{
    const QString before = QDir::currentPath();
    const QString project = QDir(testsupport::scratchDir()).canonicalPath() + QStringLiteral("/Проект");
    ASSERT_TRUE(QDir().mkpath(project));
    QStringList maps, pictures;
    CommandDelegate.saveMapFile = [&maps](const QString& p) {
        maps << p;
        return true;
    };
    CommandDelegate.savePicture = [&pictures](frmPic*, const QString& p) {
        pictures << p;
        return true;
    };
    MapFileName = QStringLiteral("Нова карта");
    QueuePromptText(project + QStringLiteral("/Карта1.map"));
    Run("mnuFileSaveMap_Click");
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].folder, before) << "a map never saved: the current folder";
    EXPECT_EQ(maps, QStringList({project + QStringLiteral("/Карта1.map")}));
    EXPECT_EQ(QDir::currentPath(), project);

    // Зберегти зображення як: its first save starts there.
    Picture(1, QStringLiteral("relief.png"));
    ClearPrompts();
    QueuePromptText(project + QStringLiteral("/relief.png"));
    Run("mnuFileSavePic_Click");
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].kind, PromptKind::SaveFile);
    EXPECT_EQ(AskedPrompts()[0].folder, project);
    EXPECT_EQ(pictures, QStringList({project + QStringLiteral("/relief.png")}));

    // A save in another folder moves the next dialog there; a cancel moves nothing.
    ASSERT_TRUE(QDir().mkpath(project + QStringLiteral("/Інша")));
    MapFileName = QStringLiteral("Нова карта");
    ClearPrompts();
    QueuePromptText(project + QStringLiteral("/Інша/Карта2.map"));
    Run("mnuFileSaveMap_Click");
    MapFileName = QStringLiteral("Нова карта");
    ClearPrompts();
    QueuePromptText({}, false);
    Run("mnuFileSaveMap_Click");
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].folder, project + QStringLiteral("/Інша"));
    EXPECT_EQ(QDir::currentPath(), project + QStringLiteral("/Інша"));
    QDir::setCurrent(before);
}
