// Unsaved work in the program: the user's edits of the project (a unit renamed, a
// net changed, a picture pasted) lead to "Зберегти мережі" before a new network,
// another project or the end of the program drop them, and every way of leaving
// that list but "Так" and "Ні" keeps the project.
#include "app/ovxukr/binding.h"
#include "shell/tests/shell_fixture.h"

#include "editors/nets/ui/frmnet.h"
#include "editors/units/ui/frmunit.h"
#include "editors/units/ui/unitwindows.h"
#include "network/netmodel.h"
#include "network/ui/netwindows.h"
#include "network/ui/savenetwindow.h"
#include "picture/openpicture.h"
#include "picture/picdoc.h"
#include "picture/picturebox.h"
#include "runtime/commandindex.h"
#include "terrain/mapmodel.h"
#include "testing/xkeystroke.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

class UnsavedWork : public ShellRun {
protected:
    void SetUp() override
    {
        ShellRun::SetUp();
        BindMainProgram();
        ASSERT_EQ(Start(), 0);
        ASSERT_TRUE(MainForm);
        InitNetData(2, 3, 1);
        Units(1).name = FixedText(QStringLiteral("Перша"), kUnitNameLength);
        Nets(1).name = FixedText(QStringLiteral("Північ"), kNetNameLength);
        MapFileName.clear();
        NetFileName = QStringLiteral("Мережа.net");
        QDir::setCurrent(folder);
        other = folder + QStringLiteral("/Інша.net");
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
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

}  // namespace
