// Unsaved work in the program: the user's edits of the project (a unit renamed, a
// net changed, a picture pasted) lead to "Зберегти мережі" before a new network,
// another project or the end of the program drop them, and every way of leaving
// that list but "Так" and "Ні" keeps the project.
#include "app/ovxukr/binding.h"
#include "shell/tests/shell_fixture.h"

#include "editors/nets/ui/frmnet.h"
#include "editors/units/ui/frmunit.h"
#include "editors/units/ui/unitwindows.h"
#include "network/netfile.h"
#include "network/netmodel.h"
#include "network/netproject.h"
#include "network/ui/netwindows.h"
#include "network/ui/savenetwindow.h"
#include "geo/cursorinfo.h"
#include "picture/waypoint.h"
#include "tools/ui/objectwindow.h"
#include "picture/openpicture.h"
#include "picture/picdoc.h"
#include "picture/picturebox.h"
#include "saving/saving.h"
#include "runtime/commandindex.h"
#include "runtime/programfolder.h"
#include "runtime/recent.h"
#include "runtime/settings.h"
#include "terrain/mapmodel.h"
#include "terrain/settings_vars.h"
#include "testing/testsupport.h"
#include "testing/xkeystroke.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include <cerrno>
#include <unistd.h>

namespace {

class UnsavedWork : public ShellRun {
protected:
    void SetUp() override
    {
        ShellRun::SetUp();
        BindMainProgram();
        ASSERT_EQ(Start(), 0);
        ASSERT_TRUE(MainForm);
        QDir::setCurrent(folder);
        MapFileName.clear();
        // Another whole project to open: a file is read before anything is dropped.
        InitNetData(1, 2, 1);
        Units(1).name = FixedText(QStringLiteral("Інша"), kUnitNameLength);
        other = folder + QStringLiteral("/Інша.net");
        ASSERT_TRUE(SaveNetFile(other));
        InitNetData(2, 3, 1);
        Units(1).name = FixedText(QStringLiteral("Перша"), kUnitNameLength);
        Nets(1).name = FixedText(QStringLiteral("Північ"), kNetNameLength);
        NetFileName = QStringLiteral("Мережа.net");
        MapModified = NetModified = false;
    }
    void TearDown() override
    {
        NetWindowOpenedHook = nullptr;
        UnitWindowOpenedHook = nullptr;
        WindowShownHook = nullptr;
        MapModified = NetModified = false;
        ShellRun::TearDown();
    }
    // The save list, shown modally (exec), left by the given way; answers the
    // windows shown.
    void LeaveSaveListBy(const std::function<void(frmSaveNet*)>& leave)
    {
        NetWindowOpenedHook = [this, leave](QDialog* d) {
            shown << d->objectName();
            auto* s = qobject_cast<frmSaveNet*>(d);
            if (!s)
                return;
            QTimer::singleShot(0, s, [this, s, leave] {
                modal = QApplication::activeModalWidget() == s;
                leave(s);
            });
            s->exec();
        };
    }
    // The three ways the program drops the project: "Нова мережа" (toolbar
    // button 1), "Відкриті мережі" of another project and closing the program.
    struct Way {
        const char* name;
        std::function<void(UnsavedWork&)> run;
    };
    static std::vector<Way> WaysToDrop()
    {
        return {
            {"new network",
             [](UnsavedWork&) {
                 QueuePromptButton(MsgAnswer::Yes);   // "Стерти всі дані в пам'яті ..."
                 ASSERT_TRUE(RunMainCommand(ToolbarCommandOf(0).handler));
             }},
            {"open another project",
             [](UnsavedWork& t) {
                 QueuePromptText(t.other);
                 ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileOpenNet_Click")));
             }},
            {"close the program",
             [](UnsavedWork&) {
                 QueuePromptButton(MsgAnswer::Yes);   // the closing question
                 EXPECT_FALSE(MainForm->close());
             }},
        };
    }
    // Drops whatever is open ("Ні" in the save list) and starts a small project
    // with nothing unsaved.
    void FreshProject()
    {
        NetWindowOpenedHook = [](QDialog* d) {
            if (auto* s = qobject_cast<frmSaveNet*>(d))
                s->Command2->click();
        };
        ASSERT_FALSE(MainForm->CleanNet());
        NetWindowOpenedHook = nullptr;
        InitNetData(2, 3, 1);
        Units(1).name = FixedText(QStringLiteral("Перша"), kUnitNameLength);
        Nets(1).name = FixedText(QStringLiteral("Північ"), kNetNameLength);
        CurrentUnit = 1;
        CurrentNet = 1;
        MapModified = NetModified = false;
    }
    // Once the windows closed are gone: every queued answer was taken, and the
    // question was asked exactly once.
    static void ExpectEveryAnswerTakenAndAskedOnce(const QString& question)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(QueuedPromptCount(), 0);
        QStringList asked;
        for (const PromptRequest& r : AskedPrompts())
            asked << r.text;
        EXPECT_EQ(asked.filter(question).size(), 1) << asked.join(QLatin1Char('|')).toStdString();
    }
    QString other;
    QStringList shown;
    bool modal = false;
};

// Esc (in either keyboard group) and the title bar's close leave the save list as
// "Скасувати" does: nothing is dropped, whichever way the program was dropping it.
TEST_F(UnsavedWork, EscAndTheTitleBarCloseOfTheSaveListKeepTheProject)
{
    auto esc = [](quint32 state) {
        return [state](frmSaveNet* s) {
            QWidget* to = s->focusWidget() ? s->focusWidget() : s;
            SendXKey(to, {"Esc", Qt::Key_Escape, Qt::NoModifier, QString(QChar(0x1b)), 9, 0xff1b, state});
        };
    };
    struct Leave {
        const char* name;
        std::function<void(frmSaveNet*)> leave;
    };
    const std::vector<Leave> leaves = {
        {"Esc, ua group", esc(0)},
        {"Esc, us group", esc(0x2000)},
        {"the title bar's close", [](frmSaveNet* s) { s->close(); }},
        {"Скасувати", [](frmSaveNet* s) { s->Command3->click(); }},
    };
    PicDoc* pic = OpenPicture(QString(), 2, false);
    ASSERT_NE(pic, nullptr);
    pic->PicIsNew = true;
    NetModified = true;
    for (const Leave& l : leaves) {
        for (const Way& way : WaysToDrop()) {
            SCOPED_TRACE(testing::Message() << l.name << ", " << way.name);
            shown.clear();
            modal = false;
            ClearPrompts();
            LeaveSaveListBy(l.leave);
            way.run(*this);
            EXPECT_EQ(shown, QStringList{QStringLiteral("frmSaveNet")});
            EXPECT_TRUE(modal);
            EXPECT_EQ(RunLevel, 0);
            EXPECT_TRUE(PictureIsOpen(pic));
            EXPECT_EQ(Units.Upper(), 3);
            EXPECT_EQ(Units(1).name.trimmed(), QStringLiteral("Перша"));
            EXPECT_EQ(Nets(1).name.trimmed(), QStringLiteral("Північ"));
            EXPECT_EQ(NetFileName, QStringLiteral("Мережа.net"));
            EXPECT_TRUE(NetModified);
            EXPECT_TRUE(ended.empty());
        }
    }
    // "Ні" still drops it.
    ClearPrompts();
    LeaveSaveListBy([](frmSaveNet* s) { s->Command2->click(); });
    QueuePromptText(other);
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileOpenNet_Click")));
    EXPECT_FALSE(PictureIsOpen(pic));
}

// A unit renamed in "Властивості станції", a net renamed in "Властивості мережі"
// and a picture pasted as a new window each make the work unsaved: a new network,
// another project and closing the program offer the save list first. Opening
// the unit window and leaving it unchanged makes nothing unsaved.
TEST_F(UnsavedWork, EditsLeadToTheSaveListOnNewOpenAndClose)
{
    struct Edit {
        const char* name;
        std::function<void()> make;
    };
    const std::vector<Edit> edits = {
        {"a unit renamed",
         [] {
             UnitWindowOpenedHook = [](frmUnit* w) {
                 w->Text1->setText(QStringLiteral("Друга назва"));
                 w->Command2->click();   // "Гаразд"
             };
             ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileUnit_Click")));
             ASSERT_EQ(Units(1).name.trimmed(), QStringLiteral("Друга назва"));
         }},
        {"a net renamed",
         [] {
             WindowShownHook = [](const QString& name, QObject* w, WindowShow) {
                 auto* net = qobject_cast<frmNet*>(w);
                 if (name != QStringLiteral("frmNet") || !net)
                     return;
                 net->Text1->setText(QStringLiteral("Південь"));
                 net->Command1->click();   // "Гаразд"
             };
             ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileNet_Click")));
             WindowShownHook = nullptr;
             ASSERT_EQ(Nets(1).name.trimmed(), QStringLiteral("Південь"));
         }},
        {"a picture pasted",
         [] {
             QImage image(32, 24, QImage::Format_RGB32);
             image.fill(Qt::darkCyan);
             QGuiApplication::clipboard()->setImage(image);
             ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuEditPasteNew_Click")));
             int pasted = 0;
             for (PicDoc* w : PictureWindows())
                 pasted += w && w->Caption() != PictureWorldMapCaption && w->Picture1->Width() == 32;
             ASSERT_EQ(pasted, 1);
         }},
    };
    for (const Edit& e : edits) {
        for (const Way& way : WaysToDrop()) {
            SCOPED_TRACE(testing::Message() << e.name << ", " << way.name);
            FreshProject();
            e.make();
            shown.clear();
            ClearPrompts();
            LeaveSaveListBy([](frmSaveNet* s) { s->Command3->click(); });
            way.run(*this);
            EXPECT_EQ(shown, QStringList{QStringLiteral("frmSaveNet")});
            EXPECT_TRUE(ended.empty());
        }
    }

    // Looked at, not changed: no offer.
    FreshProject();
    UnitWindowOpenedHook = [](frmUnit* w) { w->Command2->click(); };
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileUnit_Click")));
    shown.clear();
    NetWindowOpenedHook = [this](QDialog* d) {
        shown << d->objectName();
        d->close();
    };
    QueuePromptButton(MsgAnswer::Yes);
    ASSERT_TRUE(RunMainCommand(ToolbarCommandOf(0).handler));
    EXPECT_EQ(shown, QStringList{QStringLiteral("frmNewNet")});
}

// What the user was told since the prompts were cleared (the message boxes).
QStringList Said()
{
    QStringList said;
    for (const PromptRequest& r : AskedPrompts())
        if (r.kind == PromptKind::Message)
            said << r.text;
    return said;
}

// "Так" in the save list with a save that fails (the project, the map or a
// picture named in a folder that is gone): the user is told which file and why,
// and the new network, the open and the close stop as after "Скасувати". The
// project, its pictures and its marks stay; nothing is dropped.
TEST_F(UnsavedWork, AFailedSaveInTheSaveListDropsNothing)
{
    const QString gone = folder + QStringLiteral("/немає");
    struct Failing {
        const char* name;
        int entry;       // the entry selected in the list (the project is written
                         // last also when deselected: none is selected for it)
        QString file;    // the file whose save fails
        bool asked;      // its name is asked (the file does not exist)
    };
    const Failing failing[] = {
        {"the project", -1, gone + QStringLiteral("/Мережа.net"), false},
        {"the map", 1, gone + QStringLiteral("/карта.map"), true},
        {"a picture", 2, gone + QStringLiteral("/знімок.png"), true},
    };
    for (const Failing& f : failing) {
        for (const Way& way : WaysToDrop()) {
            SCOPED_TRACE(testing::Message() << f.name << ", " << way.name);
            FreshProject();
            const QString project = f.entry < 0 ? f.file : folder + QStringLiteral("/Мережа.net");
            NetFileName = project;
            MapFileName = gone + QStringLiteral("/карта.map");
            MapModified = f.entry == 1;
            PicDoc* pic = OpenPicture(QString(), 2, false);
            ASSERT_NE(pic, nullptr);
            pic->PicIsNew = true;
            NetModified = true;
            shown.clear();
            modal = false;
            ClearPrompts();
            LeaveSaveListBy([&f](frmSaveNet* s) {
                for (int i = 0; i < s->List1->count(); ++i)
                    s->List1->item(i)->setSelected(i == f.entry);
                if (f.asked)
                    QueuePromptText(f.file);
                s->Command1->click();   // "Так"
            });
            way.run(*this);
            EXPECT_EQ(shown, QStringList{QStringLiteral("frmSaveNet")});
            EXPECT_TRUE(modal);
            EXPECT_EQ(RunLevel, 0);
            EXPECT_TRUE(ended.empty());
            // Said: the file, and why beside it.
            const QString said = Said().join(QLatin1Char('\n'));
            EXPECT_TRUE(said.contains(f.file)) << said.toStdString();
            EXPECT_FALSE(QString(said).remove(f.file).remove(QStringLiteral("Не вдається зберегти")).trimmed().isEmpty())
                << said.toStdString();
            EXPECT_FALSE(QFileInfo::exists(f.file));
            ASSERT_TRUE(PictureIsOpen(pic));
            EXPECT_TRUE(pic->PicIsNew);
            EXPECT_EQ(NetFileName, project);
            EXPECT_EQ(Units.Upper(), 3);
            EXPECT_EQ(Units(1).name.trimmed(), QStringLiteral("Перша"));
            EXPECT_TRUE(NetModified);
            EXPECT_EQ(MapModified, f.entry == 1);
        }
    }
}

// "Так" in the save list for a project whose folder refuses the write (a
// read-only folder): one message tells the file and the system's reason
// together, whichever way the project was being dropped; the old file and the
// project stay.
TEST_F(UnsavedWork, ASaveRefusedByItsFolderIsToldOnceWithTheFileAndTheReason)
{
    const QString locked = folder + QStringLiteral("/лише читання");
    ASSERT_TRUE(QDir().mkpath(locked));
    const QString project = locked + QStringLiteral("/A.net");
    ASSERT_TRUE(SaveNetFile(project));
    const QByteArray old = testsupport::readBytes(project);
    const QFileDevice::Permissions writable = QFile::permissions(locked);
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ExeGroup));
    // The superuser writes into any folder: the folder's refusal is stood in for.
    if (::geteuid() == 0)
        SaveFileFaultHook = [locked](const QString& path) { return path.startsWith(locked) ? EACCES : 0; };
    const QString reason = qt_error_string(EACCES);
    for (const Way& way : WaysToDrop()) {
        SCOPED_TRACE(way.name);
        FreshProject();
        NetFileName = project;
        NetModified = true;
        ClearPrompts();
        LeaveSaveListBy([](frmSaveNet* s) {
            s->List1->clearSelection();   // the project alone, written last
            s->Command1->click();         // "Так"
        });
        way.run(*this);
        const QStringList told = Said().filter(reason);
        ASSERT_EQ(told.size(), 1) << Said().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("Не вдається зберегти ") + project)) << told[0].toStdString();
        EXPECT_EQ(testsupport::readBytes(project), old);
        EXPECT_EQ(NetFileName, project);
        EXPECT_EQ(Units(1).name.trimmed(), QStringLiteral("Перша"));
        EXPECT_TRUE(NetModified);
        EXPECT_TRUE(ended.empty());
    }
    SaveFileFaultHook = nullptr;
    QFile::setPermissions(locked, writable);
}

// A file that cannot be opened, chosen over a project with saved and unsaved
// pictures (a damaged project file in "Відкриті мережі", a recent entry whose
// file was never saved): it is refused before the save list is offered or
// anything is dropped. Every picture window stays, the pasted one still unsaved,
// and the project keeps its name, its edits, LastProject, the recent list and its
// mark; a save then writes the project with its pictures that have a file, and
// says the pasted one, never saved, is not among them.
TEST_F(UnsavedWork, AProjectThatCannotBeOpenedDropsNothing)
{
    QStringList files;
    QList<PicDoc*> pictures;
    for (const char* name : {"перша.png", "друга.png"}) {
        const QString path = folder + QLatin1Char('/') + QString::fromUtf8(name);
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        ASSERT_TRUE(image.save(path));
        PicDoc* w = OpenPicture(path, 2, false);
        ASSERT_NE(w, nullptr);
        files << w->filename;
        pictures << w;
    }
    const QString a = folder + QStringLiteral("/A.net");
    ASSERT_TRUE(SaveNetFile(a));
    PicDoc* pasted = OpenPicture(QString(), 2, false);
    ASSERT_NE(pasted, nullptr);
    pasted->PicIsNew = true;
    pictures << pasted;
    Units(1).name = FixedText(QStringLiteral("Перша змінена"), kUnitNameLength);
    NetModified = true;

    const QByteArray whole = testsupport::readBytes(a);
    const QString cut = folder + QStringLiteral("/cut.net");
    ASSERT_TRUE(testsupport::writeBytes(cut, whole.left(whole.size() - 10)));
    RecentNets[1] = folder + QStringLiteral("/net1.net");   // a project never saved
    const auto recent = RecentNets;
    LeaveSaveListBy([](frmSaveNet* s) { s->Command2->click(); });   // "Ні", were it offered

    struct Case {
        const char* name;
        std::function<void()> open;
        QString said;
    };
    const Case cases[] = {
        {"a damaged project file",
         [&cut] {
             QueuePromptText(cut);
             ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileOpenNet_Click")));
         },
         QStringLiteral("Файл мережі пошкоджено")},
        {"a recent project never saved",
         [] { ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileMRU_Click"), 1)); },
         QStringLiteral("Не вдається відкрити файл")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        ClearPrompts();
        c.open();
        EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char(' ')).toStdString();
        const QStringList said = Said();
        ASSERT_EQ(said.size(), 1) << said.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(said[0].contains(c.said)) << said[0].toStdString();
        for (PicDoc* w : pictures)
            EXPECT_TRUE(PictureIsOpen(w));
        EXPECT_TRUE(pasted->PicIsNew);
        EXPECT_EQ(NetFileName, a);
        EXPECT_EQ(Units(1).name.trimmed(), QStringLiteral("Перша змінена"));
        EXPECT_TRUE(NetModified);
        EXPECT_EQ(GetIniSetting(QStringLiteral("LastProject"), QString()), a);
        EXPECT_EQ(RecentNets, recent);
    }

    // "Зберегти мережі як" over A.net writes the project with its pictures.
    ClearPrompts();
    QueuePromptText(a);
    QueuePromptButton(MsgAnswer::Yes);   // "Цей файл уже існує. Замінити його?"
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileSaveNet_Click")));
    EXPECT_FALSE(NetModified);
    const QStringList said = Said();   // the replace question, then what was left out
    EXPECT_EQ(said.filter(pasted->filename).size(), 1) << said.join(QLatin1Char('|')).toStdString();
    const NetFileReadResult r = ReadNetFileBytes(testsupport::readBytes(a));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.pictures, files);
    EXPECT_EQ(Units(1).name.trimmed(), QStringLiteral("Перша змінена"));
}

// A project whose pictures cannot all be read when it is opened (one on a drive
// that is away, one damaged since): both stay in the project. The damaged one is
// told by its file, then both are named as the pictures not shown; saved again, the project file is the one opened, byte for
// byte, the pictures in their places. Once the away picture is back and opened
// in a window, the project names it once.
TEST_F(UnsavedWork, APictureThatCannotBeReadStaysInTheProject)
{
    const QString drive = folder + QStringLiteral("/диск");
    ASSERT_TRUE(QDir().mkpath(drive));
    const QString away = drive + QStringLiteral("/знімок.png");
    const QString present = folder + QStringLiteral("/є.png");
    const QString damaged = folder + QStringLiteral("/пошкоджений.png");
    for (const QString& path : {away, present, damaged}) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        ASSERT_TRUE(image.save(path));
        ASSERT_NE(OpenPicture(path, 2, false), nullptr);
    }
    const QString a = folder + QStringLiteral("/A.net");
    ASSERT_TRUE(SaveNetFile(a));
    const QByteArray saved = testsupport::readBytes(a);
    ASSERT_EQ(ReadNetFileBytes(saved).pictures, (QStringList{away, present, damaged}));
    ASSERT_TRUE(QDir(folder).rename(QStringLiteral("диск"), QStringLiteral("диск-далеко")));
    ASSERT_TRUE(testsupport::writeBytes(damaged, testsupport::readBytes(damaged).left(60)));   // cut short

    ClearPrompts();
    QueuePromptText(a);
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileOpenNet_Click")));
    ASSERT_EQ(NetFileName, a);
    QStringList open;
    for (PicDoc* w : PictureWindows())
        open << w->filename;
    EXPECT_EQ(open, QStringList{present});
    const QStringList said = Said();
    ASSERT_EQ(said.size(), 2) << said.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(said[0].contains(damaged)) << said[0].toStdString();
    EXPECT_TRUE(said[1].contains(away)) << said[1].toStdString();
    EXPECT_TRUE(said[1].contains(damaged)) << said[1].toStdString();

    ClearPrompts();
    QueuePromptText(a);
    QueuePromptButton(MsgAnswer::Yes);   // "Цей файл уже існує. Замінити його?"
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileSaveNet_Click")));
    EXPECT_EQ(testsupport::readBytes(a), saved);

    // Back, and opened by the user: one entry, in its window's place; its window
    // closed, it leaves the project as any picture does.
    ASSERT_TRUE(QDir(folder).rename(QStringLiteral("диск-далеко"), QStringLiteral("диск")));
    PicDoc* back = OpenPicture(away, 2, false);
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(SaveNetFile(a));
    EXPECT_EQ(ReadNetFileBytes(testsupport::readBytes(a)).pictures, (QStringList{present, away, damaged}));
    ASSERT_TRUE(back->CloseWindow(0));   // the user closes it
    ASSERT_FALSE(PictureIsOpen(back));
    ASSERT_TRUE(SaveNetFile(a));
    EXPECT_EQ(ReadNetFileBytes(testsupport::readBytes(a)).pictures, (QStringList{present, damaged}));
}

// A program folder whose path has a letter code page 1251 lacks: its clutter
// table, the default one, holds back no save. "Так" in the save list writes the
// project file and the set, the other project opens, and each opens again with
// the clutter table read back as the default; nothing is told about that name.
TEST_F(UnsavedWork, AProgramFolderOfAnyLettersHoldsBackNoSave)
{
    const QString program = folder + QStringLiteral("/Łódź");
    ASSERT_TRUE(QDir().mkpath(program));
    const QString savedProgram = ProgramFolder();
    SetProgramFolder(program);
    const QString table = program + QStringLiteral("/landheight.dat");
    ASSERT_TRUE(testsupport::writeBytes(table, QByteArray("5,50\r\n").repeated(15)));
    for (const QString& name : {QStringLiteral("проект.net"), QStringLiteral("проект.csv")}) {
        SCOPED_TRACE(name.toStdString());
        const QString project = program + QLatin1Char('/') + name;
        FreshProject();
        Units(1).lat = 49.8f;   // a set keeps placed units only
        Units(1).lon = 24.0f;
        LandHeightFile = table;
        NetFileName = project;
        NetModified = true;
        ClearPrompts();
        LeaveSaveListBy([](frmSaveNet* s) {
            s->List1->clearSelection();   // the project alone, written last
            s->Command1->click();         // "Так"
        });
        QueuePromptText(other);
        ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileOpenNet_Click")));
        EXPECT_TRUE(QFileInfo::exists(project));
        EXPECT_EQ(NetFileName, other) << Said().join(QLatin1Char('|')).toStdString();
        // Nothing about the program folder's letters. (The other project names the
        // table of the program folder it was made in, which is told once as taken
        // from this one.)
        EXPECT_TRUE(Said().filter(QStringLiteral("1251")).isEmpty()) << Said().join(QLatin1Char('|')).toStdString();

        NetWindowOpenedHook = nullptr;
        LandHeightFile = folder + QStringLiteral("/інша.dat");
        ClearPrompts();
        LoadNetFile(project);
        EXPECT_EQ(NetFileName, project);
        EXPECT_EQ(Units(1).name.trimmed(), QStringLiteral("Перша"));
        EXPECT_EQ(LandHeightFile, table);
        EXPECT_TRUE(Said().isEmpty()) << Said().join(QLatin1Char('|')).toStdString();
    }
    SetProgramFolder(savedProgram);
}

// A project refused at "Відкриті мережі" is told over the open project: while
// each message is up, the model holds the open project's tables, names and file
// name, never an empty model or the refused file's rows.
TEST_F(UnsavedWork, ARefusedProjectIsToldOverTheOpenProject)
{
    QByteArray counts;   // mark 4000 and counts of 25 nets, 50 units, 25 systems
    {
        const float mark = 4000;
        const int16_t n[3] = {25, 50, 25};
        counts.append(reinterpret_cast<const char*>(&mark), 4);
        counts.append(reinterpret_cast<const char*>(n), 6);
    }
    const QByteArray whole = testsupport::readBytes(other);
    struct Case {
        const char* name;
        QString file;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"tables larger than the file", QStringLiteral("counts.net"), counts + QByteArray(40, '\0')},
        {"a file cut short", QStringLiteral("cut.net"), whole.left(whole.size() - 10)},
        {"a map file given the project ending", QStringLiteral("map.net"), QByteArray("\0\x40\x9c\x45", 4) + QByteArray(64, '\0')},
        {"a set cut inside a line", QStringLiteral("cut.csv"),
         QByteArray("\"t\"\r\n\"$Version\"\r\n\"4000\"\r\n\",\"\r\n\"$Net\"\r\n\"h\"\r\n\"1\",\"1\",\"1\"\r\n\"h\"\r\n\"1\",\"n")},
    };
    struct Seen {
        int units, nets;
        QString unit, net, file;
    };
    std::vector<Seen> seen;
    SetPromptSpy([&seen](const PromptRequest& r) {
        if (r.kind == PromptKind::Message)
            seen.push_back({Units.Upper(), Nets.Upper(), Units.Upper() >= 1 ? Units(1).name.trimmed() : QString(),
                            Nets.Upper() >= 1 ? Nets(1).name.trimmed() : QString(), NetFileName});
    });
    NetModified = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + QLatin1Char('/') + c.file;
        ASSERT_TRUE(testsupport::writeBytes(path, c.bytes));
        seen.clear();
        ClearPrompts();
        shown.clear();
        QueuePromptText(path);
        ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileOpenNet_Click")));
        EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char(' ')).toStdString();
        ASSERT_EQ(seen.size(), 1u) << Said().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(Said().value(0).contains(path)) << Said().value(0).toStdString();
        EXPECT_EQ(seen[0].units, 3);
        EXPECT_EQ(seen[0].nets, 2);
        EXPECT_EQ(seen[0].unit, QStringLiteral("Перша"));
        EXPECT_EQ(seen[0].net, QStringLiteral("Північ"));
        EXPECT_EQ(seen[0].file, QStringLiteral("Мережа.net"));
        EXPECT_EQ(Units.Upper(), 3);
        EXPECT_TRUE(NetModified);
    }
    SetPromptSpy(nullptr);
}

// "Властивості мережі" (Ctrl+N) opened over a saved project and closed without a
// change, by "Гаразд", "Скасувати" or Esc: nothing is marked, so "Відкриті мережі"
// then opens the other project without the save list, and the project saved right
// then is the file it was opened from, byte for byte. The system's power,
// threshold and gain are shown rounded in their dBm, microvolt and dBd boxes;
// showing the systems page and leaving it (its refresh) stores none of them again,
// nor a pattern file the antenna list does not hold (shown as omni).
TEST_F(UnsavedWork, TheNetWindowClosedUnchangedMarksNothing)
{
    const QString a = folder + QStringLiteral("/A.net");
    RadioSystems(1).TxPower = 50;            // 47.0 dBm
    RadioSystems(1).RxThreshold = -110.5f;   // 0.6683 µV
    RadioSystems(1).AntennaGain = 2.333f;    // 0.18 dBd
    SystemAntenna(1) = QStringLiteral("lost_yagi.ant");   // no such pattern file: the list shows omni
    ASSERT_TRUE(SaveNetFile(a));
    const QByteArray saved = testsupport::readBytes(a);
    struct Leave {
        const char* name;
        std::function<void(frmNet*)> leave;
    };
    const Leave leaves[] = {
        {"Esc", [](frmNet* w) { QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Escape); }},
        {"Скасувати", [](frmNet* w) { w->Command3->click(); }},
        {"Гаразд", [](frmNet* w) { w->Command1->click(); }},
        {"Гаразд after the systems page",
         [](frmNet* w) {
             w->Command4[3]->click();   // "Системи"
             w->Command4[0]->click();   // "Параметри": the refresh
             w->Command1->click();
         }},
    };
    for (const Leave& l : leaves) {
        SCOPED_TRACE(l.name);
        ClearPrompts();
        LoadNetFile(a);
        ASSERT_EQ(NetFileName, a);
        ASSERT_FALSE(NetModified);
        bool closed = false;
        WindowShownHook = [&l, &closed](const QString& name, QObject* w, WindowShow) {
            auto* net = qobject_cast<frmNet*>(w);
            if (name != QStringLiteral("frmNet") || !net)
                return;
            QTimer::singleShot(0, net, [&l, &closed, net] {
                closed = QApplication::activeModalWidget() == net;
                l.leave(net);
            });
            net->exec();
        };
        ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileNet_Click")));
        WindowShownHook = nullptr;
        EXPECT_TRUE(closed);
        EXPECT_FALSE(NetModified);
        EXPECT_EQ(RadioSystems(1).TxPower, 50.0f);
        EXPECT_EQ(RadioSystems(1).RxThreshold, -110.5f);
        EXPECT_EQ(RadioSystems(1).AntennaGain, 2.333f);
        EXPECT_EQ(SystemAntenna(1), QStringLiteral("lost_yagi.ant"));
        const QString copy = folder + QStringLiteral("/copy.net");
        ASSERT_TRUE(SaveNetFile(copy));
        EXPECT_EQ(testsupport::readBytes(copy), saved);
        NetFileName = a;

        shown.clear();
        LeaveSaveListBy([](frmSaveNet* s) { s->Command3->click(); });
        QueuePromptText(other);
        ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileOpenNet_Click")));
        EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(NetFileName, other);
    }
}


// The object editor with unsaved rows (a new track of two points), then each way
// the program drops the open work: "Ні" to "Закрити редактор об’єктів", asked
// once, keeps the editor with its rows, the project and the program as they
// were, and says so; "Так", asked once, closes the editor and the way goes on.
TEST_F(UnsavedWork, TheObjectEditorsAnswerHoldsOnEveryWayTheWorkIsDropped)
{
    const QString question = QStringLiteral("Закрити редактор об’єктів");
    struct Way {
        const char* name;
        std::function<void()> before;   // what is answered before the editor is asked
        std::function<void()> run;
        const char* other;   // the project open when the way went on
    };
    const Way ways[] = {
        {"a recent project", [] {},
         [] { ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileMRU_Click"), 0)); }, "Інша"},
        {"Відкрити мережі", [this] { QueuePromptText(other); },
         [] { ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileOpenNet_Click"))); }, "Інша"},
        {"Нова мережа", [] { QueuePromptButton(MsgAnswer::Yes); },   // "Стерти всі дані ..."
         [] { ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileNewNet_Click"))); }, ""},
        {"the program's exit", [] { QueuePromptButton(MsgAnswer::Yes); },   // the closing question
         [] { MainForm->close(); }, nullptr},
    };
    NetWindowOpenedHook = [](QDialog* d) { d->close(); };   // "Нова мережа"'s own window
    for (const int answer : {MsgAnswer::No, MsgAnswer::Yes}) {
        for (const Way& way : ways) {
            SCOPED_TRACE(testing::Message() << way.name << (answer == MsgAnswer::Yes ? ", Так" : ", Ні"));
            FreshProject();
            NetFileName = QStringLiteral("Мережа.net");
            RecentNets[0] = other;
            ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuObject_Click")));
            QPointer<frmObject> editor = qobject_cast<frmObject*>(OpenWindowOf(QStringLiteral("frmObject")));
            ASSERT_TRUE(editor);
            editor->mnuLine->trigger();
            for (const float lat : {49.25f, 49.5f}) {
                CursorPosition = {};
                CursorPosition.lon = 24.5f, CursorPosition.lat = lat, CursorPosition.elevation = 300;
                putWaypoint();
            }
            const QStringList rows = editor->Rows();
            ASSERT_EQ(rows.size(), 8);
            ClearPrompts();
            StatusText.clear();
            way.before();
            QueuePromptButton(answer);
            way.run();
            ExpectEveryAnswerTakenAndAskedOnce(question);
            if (answer == MsgAnswer::No) {
                ASSERT_TRUE(editor);
                EXPECT_EQ(OpenWindowOf(QStringLiteral("frmObject")), editor.data());
                EXPECT_EQ(editor->Rows(), rows);
                EXPECT_EQ(NetFileName, QStringLiteral("Мережа.net"));
                EXPECT_EQ(Units(1).name.trimmed(), QStringLiteral("Перша"));
                EXPECT_TRUE(ended.empty());
                EXPECT_TRUE(StatusText.contains(QStringLiteral("Редактор об’єктів не закрито"))) << StatusText.toStdString();
                // The editor goes on where it was: closed by its own menu, "Так";
                // closed, it is not asked about again when the work is dropped.
                QueuePromptButton(MsgAnswer::Yes);
                editor->mnuExit->trigger();
                EXPECT_EQ(OpenWindowOf(QStringLiteral("frmObject")), nullptr);
                ClearPrompts();
                EXPECT_FALSE(MainForm->CleanNet());
                EXPECT_TRUE(AskedPrompts().isEmpty()) << AskedPrompts().value(0).text.toStdString();
            } else {
                EXPECT_EQ(OpenWindowOf(QStringLiteral("frmObject")), nullptr);
                if (!way.other)
                    EXPECT_EQ(ended, std::vector<int>{0});
                else if (*way.other)
                    EXPECT_EQ(Units(1).name.trimmed(), QString::fromUtf8(way.other));
            }
        }
    }
}

// The object editor with a row, unsaved nets, and each way the program drops the
// open work (open, new network, exit, the session's end, and "Файл" opened while
// the editor adds points, then open), answered every way: the editor's question
// ("Так", "Ні", or the box closed), then the save list ("Так", "Ні",
// "Скасувати"). Whenever the way is cancelled the editor is there with its rows,
// the project stays, and the status says so; the editor goes only with a way that
// went on.
TEST_F(UnsavedWork, EveryAnswerThatCancelsKeepsTheObjectEditorsRows)
{
    const QString question = QStringLiteral("Закрити редактор об’єктів");
    struct Way {
        const char* name;
        std::function<void(int editorAnswer)> run;   // queues the answers in the order asked
        bool ends;                     // the program ends when the way goes on
        bool menuFirst = false;        // opening the menu asks, as the editor adds points
    };
    const Way ways[] = {
        {"Відкрити мережі",
         [this](int editor) {
             QueuePromptText(other);
             QueuePromptButton(editor);
             ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileOpenNet_Click")));
         }, false},
        {"Нова мережа",
         [](int editor) {
             QueuePromptButton(MsgAnswer::Yes);   // "Стерти всі дані ..."
             QueuePromptButton(editor);
             ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileNewNet_Click")));
         }, false},
        {"the program's exit",
         [](int editor) {
             QueuePromptButton(MsgAnswer::Yes);   // the closing question
             QueuePromptButton(editor);
             MainForm->close();
         }, true},
        {"the session's end",
         [](int editor) {
             QueuePromptButton(MsgAnswer::Yes);   // the closing question
             QueuePromptButton(editor);
             QEvent quit(QEvent::Quit);
             QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
         }, true},
        {"Файл, then Відкрити мережі",
         [this](int editor) {
             QueuePromptButton(editor);   // opening "Файл" closes the editor
             MainForm->menu_Click(1);
             QueuePromptText(other);
             ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileOpenNet_Click")));
         }, false, true},
    };
    struct Answer {
        const char* name;
        int editor;   // to "Закрити редактор об’єктів"
        int list;     // the save list's button: 1 "Так", 2 "Ні", 3 "Скасувати"
        bool goesOn;
    };
    const Answer answers[] = {
        {"Так, Так", MsgAnswer::Yes, 1, true},
        {"Так, Ні", MsgAnswer::Yes, 2, true},
        {"Так, Скасувати", MsgAnswer::Yes, 3, false},
        {"Ні", MsgAnswer::No, 0, false},
        {"the editor's box closed", MsgAnswer::Cancel, 0, false},
    };
    // An end of the program that went on takes the main window away: the one
    // such case comes last. Kept at the menu, the editor would be asked again by
    // the command chosen.
    std::vector<std::pair<const Way*, const Answer*>> cases;
    for (const Answer& a : answers)
        for (const Way& way : ways)
            if (!(way.menuFirst && a.editor != MsgAnswer::Yes) && !(way.ends && a.goesOn))
                cases.emplace_back(&way, &a);
    cases.emplace_back(&ways[2], &answers[0]);   // the program's exit, Так, Так
    MainForm->show();   // the session ends for a window on the screen
    for (const auto& [wayCase, answerCase] : cases) {
        const Way& way = *wayCase;
        const Answer& a = *answerCase;
        SCOPED_TRACE(testing::Message() << way.name << ", " << a.name);
        FreshProject();
        NetFileName = folder + QStringLiteral("/Мережа.net");
        ASSERT_TRUE(SaveNetFile(NetFileName));   // "Так" in the save list writes it, asking no name
        NetModified = true;
        ended.clear();
        ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuObject_Click")));
        QPointer<frmObject> editor = qobject_cast<frmObject*>(OpenWindowOf(QStringLiteral("frmObject")));
        ASSERT_TRUE(editor);
        editor->mnuLabel->trigger();
        CursorPosition = {};
        CursorPosition.lon = 24.5f, CursorPosition.lat = 49.25f, CursorPosition.elevation = 300;
        putWaypoint();
        ASSERT_TRUE(ObjectEditorState.AddingPoints);   // as "Мітки" leaves it
        const QStringList rows = editor->Rows();
        ASSERT_GE(rows.size(), 2);
        ClearPrompts();
        StatusText.clear();
        shown.clear();
        const QString map = folder + QStringLiteral("/Мережа.map");
        LeaveSaveListBy([&a, &map](frmSaveNet* s) {
            if (a.list == 1)
                QueuePromptText(map);   // the map, never saved, is asked its name
            (a.list == 1 ? s->Command1 : a.list == 2 ? s->Command2 : s->Command3)->click();
        });
        way.run(a.editor);
        ExpectEveryAnswerTakenAndAskedOnce(question);
        EXPECT_EQ(shown.contains(QStringLiteral("frmSaveNet")), a.editor == MsgAnswer::Yes);
        if (a.goesOn) {
            EXPECT_EQ(editor.data(), nullptr);
            EXPECT_EQ(OpenWindowOf(QStringLiteral("frmObject")), nullptr);
            EXPECT_EQ(ended, way.ends ? std::vector<int>{0} : std::vector<int>{});
            continue;
        }
        if (!editor) {
            ADD_FAILURE() << "the editor and its rows are gone";
            continue;
        }
        EXPECT_EQ(OpenWindowOf(QStringLiteral("frmObject")), editor.data());
        EXPECT_EQ(editor->Rows(), rows);
        EXPECT_EQ(NetFileName, folder + QStringLiteral("/Мережа.net"));
        EXPECT_EQ(Units(1).name.trimmed(), QStringLiteral("Перша"));
        EXPECT_TRUE(NetModified);
        EXPECT_TRUE(ended.empty());
        EXPECT_TRUE(StatusText.contains(a.editor == MsgAnswer::Yes ? QStringLiteral("редактор об’єктів повернуто")
                                                                   : QStringLiteral("Редактор об’єктів не закрито")))
            << StatusText.toStdString();
        // The editor put back is the editor as it was: its own close asks again.
        ClearPrompts();
        QueuePromptButton(MsgAnswer::Yes);
        editor->mnuExit->trigger();
        EXPECT_EQ(AskedPrompts().size(), 1);
        EXPECT_EQ(OpenWindowOf(QStringLiteral("frmObject")), nullptr);
    }
}

}  // namespace

// A pasted picture never saved carries a generated name ("Зображення1.bmp"); a
// file of that name in the project's folder is another picture's, here open in a
// window of its own. "Так" in the save list asks for the pasted picture's name
// rather than writing over that file: it stays byte for byte unless the user
// confirms its replacement in the dialog, and the project never lists one path
// twice.
TEST_F(UnsavedWork, ANeverSavedPictureAsksBeforeTakingAnExistingFilesPlace)
{
    struct Case {
        const char* name;
        std::function<void(const QString& taken, const QString& fresh)> answer;   // the file dialog's answers
        bool replaced;     // the existing file is written over
        bool savedFresh;   // the picture went to the fresh name
        bool cancelled;
    };
    const Case cases[] = {
        {"another name",
         [](const QString&, const QString& fresh) { QueuePromptText(fresh); }, false, true, false},
        {"the same name, not replaced, then cancelled",
         [](const QString& taken, const QString&) {
             QueuePromptText(taken);
             QueuePromptButton(MsgAnswer::No);   // "Цей файл уже існує. Замінити його?"
             QueuePromptText(QString(), false);
         },
         false, false, true},
        {"the same name, replaced",
         [](const QString& taken, const QString&) {
             QueuePromptText(taken);
             QueuePromptButton(MsgAnswer::Yes);
         },
         true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshProject();
        const QString project = folder + QStringLiteral("/Мережа.net");
        ASSERT_TRUE(SaveNetFile(project));
        // The file the next pasted picture's name would take, open in its window.
        const QString taken = folder + QStringLiteral("/Зображення") + QString::number(NewPictureCounter + 1) +
                              QLatin1Char('.') + GetIniSetting(QStringLiteral("PicExt"), QStringLiteral("bmp"));
        const QString fresh = folder + QStringLiteral("/Вставлене.bmp");
        QFile::remove(fresh);
        QImage original(16, 8, QImage::Format_RGB32);
        original.fill(Qt::red);
        ASSERT_TRUE(original.save(taken, "BMP"));
        const QByteArray before = testsupport::readBytes(taken);
        PicDoc* owner = OpenPicture(taken, 2, false);
        ASSERT_NE(owner, nullptr);

        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QGuiApplication::clipboard()->setImage(image);
        ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuEditPasteNew_Click")));
        PicDoc* pasted = nullptr;
        for (PicDoc* w : PictureWindows())
            if (w && w != owner && w->Caption() != PictureWorldMapCaption)
                pasted = w;
        ASSERT_NE(pasted, nullptr);
        ASSERT_EQ(QFileInfo(folder + QLatin1Char('/') + pasted->filename).absoluteFilePath(),
                  QFileInfo(taken).absoluteFilePath());

        shown.clear();
        ClearPrompts();
        LeaveSaveListBy([&](frmSaveNet* s) {
            c.answer(taken, fresh);
            s->List1->item(1)->setSelected(false);   // no map here
            s->Command1->click();   // "Так", the pictures as preselected
        });
        QueuePromptButton(MsgAnswer::Yes);   // "Стерти всі дані в пам'яті ..."
        ASSERT_TRUE(RunMainCommand(ToolbarCommandOf(0).handler));
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.first(), QStringLiteral("frmSaveNet"));
        EXPECT_TRUE(modal);
        int dialogs = 0;
        for (const PromptRequest& r : AskedPrompts())
            dialogs += r.kind == PromptKind::SaveFile;
        EXPECT_GE(dialogs, 1);   // the name was asked for

        EXPECT_EQ(QueuedPromptCount(), 0);
        EXPECT_EQ(testsupport::readBytes(taken) == before, !c.replaced);
        EXPECT_EQ(QFileInfo::exists(fresh), c.savedFresh);
        if (c.cancelled) {
            EXPECT_EQ(RunLevel, 0);
            ASSERT_TRUE(PictureIsOpen(pasted));
            EXPECT_TRUE(pasted->PicIsNew);
            for (PicDoc* w : {owner, pasted})
                if (PictureIsOpen(w))
                    w->CloseWindow(1);
            continue;
        }
        // The project, written last, names each picture file once.
        const NetFileReadResult r = ReadNetFileBytes(testsupport::readBytes(project));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        QStringList absolute;
        for (const QString& p : r.pictures)
            absolute << QFileInfo(QDir(folder), p).absoluteFilePath();
        absolute.removeDuplicates();
        EXPECT_EQ(absolute.size(), r.pictures.size()) << r.pictures.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(absolute.contains(QFileInfo(taken).absoluteFilePath()));
        EXPECT_EQ(absolute.contains(QFileInfo(fresh).absoluteFilePath()), c.savedFresh);
    }
}

