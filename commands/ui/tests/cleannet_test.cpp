// CleanNet on the real main window with the command index's project side.
#include "commands/ui/commands.h"
#include "editors/units/ui/unitwindows.h"
#include "geo/ui/commands.h"
#include "network/netmodel.h"
#include "network/ui/commands.h"
#include "network/ui/netwindows.h"
#include "network/ui/savenetwindow.h"
#include "picture/openpicture.h"
#include "picture/ui/picwindow.h"
#include "platform/promptsink.h"
#include "shell/mainwindow.h"
#include "runtime/commandindex.h"
#include "shell/menutable.h"
#include "runtime/operation.h"
#include "runtime/recent.h"
#include "radio/ui/commands.h"
#include "shell/startup.h"
#include "network/settings_vars.h"
#include "terrain/mapmodel.h"
#include "terrain/ui/commands.h"
#include "terrain/ui/mapcommands_ui.h"
#include "testing/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

class CleanNetRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearPrompts();
        MainCommandHooks.clear();
        ResetWindowRegistry();
        RegisterCommandsCommands();
        MainForm = new MainWindow;
        // The save-all offer is the network windows' own.
        RegisterNetworkCommands();
        NetWindowOpenedHook = [this](QDialog* d) {
            shown << d->objectName();
            if (auto* s = qobject_cast<frmSaveNet*>(d))
                (cancel ? s->Command3 : s->Command2)->click();   // Скасувати, or Ні: nothing saved
        };
        NetModified = false;
        MapModified = false;
        RunLevel = 0;
    }
    void TearDown() override
    {
        NetWindowOpenedHook = {};
        ResetWindowRegistry();
        delete MainForm.data();
        MainCommandHooks.clear();
        WorkUnsavedHook = nullptr;
        SaveAllOfferHook = nullptr;
        CommandDelegate = {};
        NetModified = false;
        RunLevel = 0;
        ClearPrompts();
    }
    frmPic* Picture(const QString& title, bool isNew)
    {
        auto* pic = new frmPic;
        pic->setWindowTitle(title);
        pic->PicIsNew = isNew;
        MainForm->mdiArea()->addSubWindow(pic)->show();
        return pic;
    }
    int Children() const { return int(MainForm->mdiArea()->subWindowList().size()); }
    QStringList shown;
    bool cancel = false;
};

}  // namespace

TEST_F(CleanNetRun, WorldMapAloneIsNoUnsavedWork)
{
    Picture(QStringLiteral("Карта світу"), true);
    Picture(QStringLiteral("saved.bmp"), false);
    EXPECT_FALSE(MainForm->CleanNet());
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_FALSE(NetModified);
    QCoreApplication::processEvents();
    EXPECT_EQ(Children(), 0);
}

TEST_F(CleanNetRun, CancelKeepsEveryWindow)
{
    Picture(QStringLiteral("Карта світу"), true);
    Picture(QStringLiteral("new.bmp"), true);
    cancel = true;
    EXPECT_TRUE(MainForm->CleanNet());
    EXPECT_TRUE(NetModified);
    EXPECT_EQ(shown, QStringList({"frmSaveNet"}));
    EXPECT_EQ(RunLevel, 0);
    EXPECT_EQ(Children(), 2);
    // Otherwise only the main window is left.
    cancel = false;
    shown.clear();
    EXPECT_FALSE(MainForm->CleanNet());
    EXPECT_EQ(shown, QStringList({"frmSaveNet"}));
    EXPECT_EQ(RunLevel, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(Children(), 0);
}

// Unsaved work is offered in the save-all dialog, never as a bare question that
// lets the user only drop it.
TEST_F(CleanNetRun, UnsavedWorkIsOfferedInTheSaveAllDialog)
{
    NetModified = true;
    cancel = true;
    EXPECT_TRUE(MainForm->CleanNet());
    EXPECT_EQ(shown, QStringList({"frmSaveNet"}));
    EXPECT_TRUE(AskedPrompts().isEmpty());
    cancel = false;
    EXPECT_FALSE(MainForm->CleanNet());
    EXPECT_EQ(shown, QStringList({"frmSaveNet", "frmSaveNet"}));
    EXPECT_TRUE(AskedPrompts().isEmpty());
}

TEST_F(CleanNetRun, RecentEntryOfTheOpenProjectDoesNothing)
{
    QStringList loaded;
    NetModified = true;
    RecentNets = {};
    RecentNets[0] = QStringLiteral("/p/Open.net");
    RecentNets[1] = QStringLiteral("/p/Other.net");
    NetFileName = QStringLiteral("/p/Open.net");
    StartupHooks.loadNetFile = [&loaded](const QString& p) {
        loaded << p;
        return true;
    };
    for (int i : {-1, 8, 0, 2})
        RunMainCommand(QStringLiteral("mnuFileMRU_Click"), i);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(AskedPrompts().isEmpty());
    RunMainCommand(QStringLiteral("mnuFileMRU_Click"), 1);
    EXPECT_EQ(shown, QStringList({"frmSaveNet"}));
    EXPECT_EQ(loaded, QStringList({"/p/Other.net"}));
    // The comparison is exact: the name in other case is another file.
    RecentNets[3] = QStringLiteral("/p/OPEN.net");
    RunMainCommand(QStringLiteral("mnuFileMRU_Click"), 3);
    EXPECT_EQ(loaded, QStringList({"/p/Other.net", "/p/OPEN.net"}));
    StartupHooks = {};
    RecentNets = {};
    NetFileName.clear();
}

TEST_F(CleanNetRun, EveryMenuAndToolbarNameHasAHandlerOrIsListedAsNotBuilt)
{
    // "Нові мережі" is the network windows' own command (registered above); the
    // folders that own the other windows register theirs, as the program does
    // (nothing stands in for them), each name once.
    RegisterTerrainCommands();
    RegisterMapHistoryCommands();
    RegisterGeoCommands();
    RegisterRadioCommands();
    RegisterUnitEditorCommands();
    EXPECT_TRUE(MainCommandHooks.RegisteredTwice().isEmpty()) << MainCommandHooks.RegisteredTwice().join(' ').toStdString();
    QStringList missing, listedButBuilt;
    for (const QString& n : MenuHandlerNames()) {
        const bool handled = MainCommandHooks.count(n) > 0;
        const bool listed = CommandsNotBuiltYet().contains(n);
        if (!handled && !listed)
            missing << n;
        if (handled && listed)
            listedButBuilt << n;
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(' ').toStdString();
    EXPECT_TRUE(listedButBuilt.isEmpty()) << listedButBuilt.join(' ').toStdString();
}

// The user closing a picture that holds unsaved drawing is asked first: Cancel
// keeps it, No drops it, Yes saves it under the name asked for. A picture without
// unsaved drawing, and the program's own unloads after the save-all offer, close
// without a question.
TEST_F(CleanNetRun, ClosingAPictureWithUnsavedDrawingAsks)
{
    auto closeByUser = [](frmPic* pic) {
        pic->FrameWindow()->close();
        QCoreApplication::processEvents();
    };
    frmPic* drawn = Picture(QStringLiteral("../drawn.bmp"), true);
    drawn->filename = QStringLiteral("drawn.bmp");
    QueuePromptButton(MsgAnswer::Cancel);
    closeByUser(drawn);
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].text, QStringLiteral("Зберегти зміни у drawn.bmp?"));
    EXPECT_EQ(AskedPrompts()[0].style, 3 + 32);
    EXPECT_EQ(Children(), 1) << "Cancel keeps the picture";

    // Yes: the file dialog, then the picture and its companion on disk.
    const QString dir = testsupport::scratchDir();
    drawn->Picture1->Resize(40, 20);
    ClearPrompts();
    QueuePromptButton(MsgAnswer::Yes);
    QueuePromptText(dir + QStringLiteral("/drawn.png"));
    QueuePromptButton(MsgAnswer::No);   // no other default picture type
    closeByUser(drawn);
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/drawn.png")));
    EXPECT_EQ(Children(), 0);

    // No drops it; a saved picture closes without a word.
    ClearPrompts();
    frmPic* other = Picture(QStringLiteral("../other.bmp"), true);
    QueuePromptButton(MsgAnswer::No);
    closeByUser(other);
    EXPECT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(Children(), 0);
    ClearPrompts();
    closeByUser(Picture(QStringLiteral("../saved.bmp"), false));
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_EQ(Children(), 0);

    // CleanNet's unloads after its offer ask nothing more.
    Picture(QStringLiteral("../new.bmp"), true);
    ClearPrompts();
    EXPECT_FALSE(MainForm->CleanNet());
    QCoreApplication::processEvents();
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_EQ(Children(), 0);
}

// A new picture carries a generated name and no file of its own. "Так" at its close
// asks for a name in the save dialog, also beside a file of its generated name in
// the current folder, and that file is replaced only on the user's "Так" to the
// replace question: until then it stays byte for byte.
TEST_F(CleanNetRun, ANewPictureIsNeverSavedOverAFileThatOnlySharesItsName)
{
    const QString dir = testsupport::scratchDir();
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir);
    frmPic* pic = WindowOf(OpenPicture(QString(), -1, false));
    ASSERT_NE(pic, nullptr);
    const QString name = pic->filename;
    ASSERT_TRUE(name.startsWith(QStringLiteral("Зображення"))) << name.toStdString();
    const QString other = dir + QLatin1Char('/') + name;
    QImage red(20, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(other, "BMP"));
    const QByteArray before = testsupport::readBytes(other);
    pic->Picture1->Resize(64, 48);
    pic->PicIsNew = true;
    auto closeByUser = [pic] {
        pic->FrameWindow()->close();
        QCoreApplication::processEvents();
    };
    auto asked = [](PromptKind kind) {
        int n = 0;
        for (const PromptRequest& r : AskedPrompts())
            n += r.kind == kind;
        return n;
    };

    // "Так", then the save dialog closed: nothing written, the picture stays open.
    QueuePromptButton(MsgAnswer::Yes);
    closeByUser();
    EXPECT_EQ(asked(PromptKind::SaveFile), 1);
    EXPECT_EQ(testsupport::readBytes(other), before);
    ASSERT_TRUE(PictureIsOpen(pic));

    // The generated name chosen in the dialog: the replace question; "Ні" goes back
    // to the dialog, closed then.
    ClearPrompts();
    QueuePromptButton(MsgAnswer::Yes);
    QueuePromptText(other);
    QueuePromptButton(MsgAnswer::No);
    closeByUser();
    EXPECT_EQ(asked(PromptKind::SaveFile), 2);
    QStringList questions;
    for (const PromptRequest& r : AskedPrompts())
        if (r.kind == PromptKind::Message)
            questions << r.text;
    ASSERT_EQ(questions.size(), 2) << questions.join('|').toStdString();
    EXPECT_EQ(questions[1], other + QStringLiteral("\nЦей файл уже існує. Замінити його?"));
    EXPECT_EQ(testsupport::readBytes(other), before);
    ASSERT_TRUE(PictureIsOpen(pic));

    // Replaced on the user's "Так" only.
    ClearPrompts();
    QueuePromptButton(MsgAnswer::Yes);
    QueuePromptText(other);
    QueuePromptButton(MsgAnswer::Yes);
    closeByUser();
    EXPECT_NE(testsupport::readBytes(other), before);
    EXPECT_EQ(QImage(other).size(), QSize(64, 48));
    EXPECT_EQ(Children(), 0);
    QDir::setCurrent(old);
}
