// The project windows driven headless through their controls: the CSV separator
// window, the new network dialog and command, the network manager and the
// save-all dialog, reached through the main window's command table.
#include "network/tests/netstubs.h"

#include "network/netdialogs.h"
#include "network/ui/commands.h"
#include "network/ui/csvwindow.h"
#include "network/ui/managerwindow.h"
#include "network/ui/newnetwindow.h"
#include "network/ui/savenetwindow.h"
#include "picture/openpicture.h"
#include "picture/ui/picwindow.h"
#include "platform/promptsink.h"
#include "shell/mainwindow.h"
#include "runtime/commandindex.h"
#include "runtime/operation.h"
#include "runtime/settings.h"

#include <QApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLocale>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace {

void PressEscape(QWidget* w)
{
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &esc);
}

bool IsRed(QLineEdit* box)
{
    return box->palette().color(QPalette::Text) == QColor(255, 0, 0);
}

QStringList Items(QListWidget* l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}

std::vector<bool> Selection(QListWidget* l)
{
    std::vector<bool> out;
    for (int i = 0; i < l->count(); ++i)
        out.push_back(l->item(i)->isSelected());
    return out;
}

void CloseAllPictures()
{
    for (PicDoc* w : PictureWindows())
        delete w;
    SourcePicture = nullptr;
}

} // namespace

class NetWindows : public NetServicesTest {
protected:
    QString dir;
    QStringList shown;   // object names of the windows opened, in order

    void SetUp() override
    {
        NetServicesTest::SetUp();
        dir = QDir(testsupport::scratchDir()).canonicalPath();
        QDir::setCurrent(dir);
        SettingsFilePath = dir + QStringLiteral("/ovx.ini");
        MainCommandHooks.clear();
        RegisterNetworkCommands();
        ClearPrompts();
        RunLevel = 0;
        MapModified = false;
        CloseAllPictures();
    }
    void TearDown() override
    {
        NetWindowOpenedHook = {};
        SavePicMainHook = {};
        SavePicGoHook = {};
        SaveAllOfferHook = {};
        WorkUnsavedHook = {};
        MainCommandHooks.clear();
        ClearPrompts();
        CloseAllPictures();
        RunLevel = 0;
        SettingsFilePath.clear();
        NetServicesTest::TearDown();
    }

    template <typename W>
    void OnWindow(std::function<void(W*)> act)
    {
        NetWindowOpenedHook = [this, act](QDialog* d) {
            shown << d->objectName();
            if (auto* w = qobject_cast<W*>(d))
                act(w);
        };
    }
};

TEST_F(NetWindows, CsvSeparatorWindowRemembersTheConfirmedChoice)
{
    // Default ","; confirming ";" stores it.
    bool firstComma = false;
    OnWindow<frmCSV>([&](frmCSV* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Зберегти мережі (CSV)"));
        firstComma = w->Option1[0]->isChecked();
        w->Option1[1]->setChecked(true);
        w->Command1->click();
    });
    EXPECT_EQ(AskCsvSeparator(nullptr), QStringLiteral(";"));
    EXPECT_TRUE(firstComma);
    EXPECT_EQ(GetIniSetting(QStringLiteral("NetSaveType"), QString()), QStringLiteral(";"));

    // The next window opens with ";"; closing it otherwise keeps ";" even after
    // a click on "," that was not confirmed.
    bool semicolon = false;
    OnWindow<frmCSV>([&](frmCSV* w) {
        semicolon = w->Option1[1]->isChecked();
        w->Option1[0]->setChecked(true);
        w->show();
        PressEscape(w);
    });
    EXPECT_EQ(AskCsvSeparator(nullptr), QStringLiteral(";"));
    EXPECT_TRUE(semicolon);

    // Скасувати: the save writes nothing and sets RunLevel 0.
    OnWindow<frmCSV>([](frmCSV* w) { w->Command2->click(); });
    RunLevel = 1;
    const QString path = dir + QStringLiteral("/x.csv");
    status = QStringLiteral("старий");
    SaveNetFile(path);
    EXPECT_EQ(RunLevel, 0);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(recent.isEmpty());
    EXPECT_EQ(status, QStringLiteral("старий"));
    EXPECT_EQ(GetIniSetting(QStringLiteral("NetSaveType"), QString()), QStringLiteral(";"));

    // Гаразд: the set is written with the separator chosen.
    OnWindow<frmCSV>([](frmCSV* w) { w->Command1->click(); });
    SaveNetFile(path);
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/x_NetData.csv")));
    EXPECT_TRUE(testsupport::readBytes(path).contains("\r\n\";\"\r\n"));
    EXPECT_EQ(status, QStringLiteral("x.csv було збережено"));
}

TEST_F(NetWindows, NewNetDialogCountsEstimateAndClosing)
{
    HomePosition = {45.5f, -73.5f, 50};
    // No settings: 25, 50, 25 and 80K; Esc acts as OK.
    OnWindow<frmNewNet>([](frmNewNet* w) {
        EXPECT_EQ(w->Text[0]->text(), QStringLiteral("25"));
        EXPECT_EQ(w->Text[1]->text(), QStringLiteral("50"));
        EXPECT_EQ(w->Text[2]->text(), QStringLiteral("25"));
        EXPECT_EQ(w->Label5->text(), QStringLiteral("80K"));
        EXPECT_EQ(w->Label6->text(), NewNetHomeText());
        EXPECT_TRUE(w->Label6->text().endsWith(QStringLiteral(" 50.00 Km").replace(QLatin1Char('.'), QLocale().decimalPoint())));
        w->show();
        PressEscape(w);
    });
    InitNetData(2, 3, 4);
    ShowNewNetDialog(nullptr);
    EXPECT_EQ(Nets.Upper(), 25);
    EXPECT_EQ(Units.Upper(), 50);
    EXPECT_EQ(RadioSystems.Upper(), 25);
    EXPECT_EQ(GetIniSetting(QStringLiteral("NbNet"), QString()), QStringLiteral("25"));
    EXPECT_EQ(GetIniSetting(QStringLiteral("NbUnit"), QString()), QStringLiteral("50"));
    EXPECT_EQ(GetIniSetting(QStringLiteral("NbSystem"), QString()), QStringLiteral("25"));

    // 50/2000/2000: 201023K. A stored "NbUnit" of 3 shows 5 in red and is used as
    // 10; 0 nets turns the box red and uses 1. The close box acts as OK.
    SaveIniSetting(QStringLiteral("NbNet"), QStringLiteral("50"));
    SaveIniSetting(QStringLiteral("NbUnit"), QStringLiteral("2000"));
    SaveIniSetting(QStringLiteral("NbSystem"), QStringLiteral("2000"));
    OnWindow<frmNewNet>([](frmNewNet* w) {
        EXPECT_EQ(w->Label5->text(), QStringLiteral("201023K"));
        w->Text[1]->setText(QStringLiteral("3"));
        w->Command2->click();   // defaults
        EXPECT_EQ(w->Label5->text(), QStringLiteral("80K"));
        w->Command1->click();
    });
    ShowNewNetDialog(nullptr);
    EXPECT_EQ(Units.Upper(), 50);

    SaveIniSetting(QStringLiteral("NbUnit"), QStringLiteral("3"));
    MapRecord.lon = 30.5f;
    MapRecord.lat = 50.25f;
    MapRecord.size = 12.5f;
    OnWindow<frmNewNet>([](frmNewNet* w) {
        EXPECT_EQ(w->Text[1]->text(), QStringLiteral("5"));
        EXPECT_TRUE(IsRed(w->Text[1]));
        EXPECT_EQ(w->NbUnit, 10);
        w->Text[0]->setText(QStringLiteral("0"));
        EXPECT_TRUE(IsRed(w->Text[0]));
        EXPECT_FALSE(IsRed(w->Text[2]));
        EXPECT_EQ(w->NbNet, 1);
        w->Command3->click();   // the map's centre and size become the home position
        EXPECT_TRUE(w->Label6->text().endsWith(QStringLiteral(" 12.50 Km").replace(QLatin1Char('.'), QLocale().decimalPoint())));
        w->show();
        w->close();
    });
    ShowNewNetDialog(nullptr);
    EXPECT_EQ(Nets.Upper(), 1);
    EXPECT_EQ(Units.Upper(), 10);
    EXPECT_EQ(GetIniSetting(QStringLiteral("NbUnit"), QString()), QStringLiteral("10"));
    EXPECT_FLOAT_EQ(HomePosition.lon, 30.5f);
    EXPECT_FLOAT_EQ(HomePosition.size, 12.5f);
}

// Counts that memory cannot hold (here the link cache of 50 nets of 2000 units,
// 200 MB): the dialog says so, and the project stays as it was, its name too.
TEST_F(NetWindows, NewNetworkBeyondMemoryKeepsTheProject)
{
    ProjectFolder = dir;
    ProjectCounter = 0;
    NetFileName = QStringLiteral("kept.net");
    InitNetData(3, 12, 11);
    Units(1).name = FixedText(QStringLiteral("Збережена"), kUnitNameLength);
    NetWindowOpenedHook = [](QDialog* d) {
        if (auto* n = qobject_cast<frmNewNet*>(d)) {
            n->Text[0]->setText(QStringLiteral("50"));
            n->Text[1]->setText(QStringLiteral("2000"));
            n->Text[2]->setText(QStringLiteral("2000"));
            n->Command1->click();
        }
    };
    NetTableMemoryLimit = qint64(100) << 20;
    ClearPrompts();
    QueuePromptButton(MsgAnswer::Yes);
    RunMainCommand(QStringLiteral("mnuFileNewNet_Click"));
    NetTableMemoryLimit = 0;
    ASSERT_EQ(AskedPrompts().size(), 2);
    EXPECT_EQ(AskedPrompts()[1].text, QStringLiteral("Недостатньо пам'яті для 50 мереж, 2000 станцій і 2000 систем."));
    EXPECT_EQ(Units.Upper(), 12);
    EXPECT_EQ(Nets.Upper(), 3);
    EXPECT_EQ(Units(1).name.trimmed(), QStringLiteral("Збережена"));
    EXPECT_EQ(NetFileName, QStringLiteral("kept.net"));
    EXPECT_EQ(ProjectCounter, 0);
    ClearPrompts();
}

TEST_F(NetWindows, NewNetworkCommand)
{
    ProjectFolder = dir;
    ProjectCounter = 0;
    NetFileName = QStringLiteral("default.net");
    InitNetData(3, 12, 11);
    Units(1).name = FixedText(QStringLiteral("Збережена"), kUnitNameLength);

    // No: nothing at all.
    QueuePromptButton(MsgAnswer::No);
    EXPECT_TRUE(RunMainCommand(QStringLiteral("mnuFileNewNet_Click")));
    ASSERT_FALSE(AskedPrompts().isEmpty());
    EXPECT_EQ(AskedPrompts()[0].text, QStringLiteral("Стерти всі дані в пам'яті для мережі \r\ndefault.net?"));
    EXPECT_EQ(AskedPrompts()[0].style, 36);
    EXPECT_TRUE(shown.isEmpty());

    // Yes, then Скасувати in the save-all dialog: nothing changes, no frmNewNet.
    NetModified = true;
    OnWindow<frmSaveNet>([](frmSaveNet* w) { w->Command3->click(); });
    QueuePromptButton(MsgAnswer::Yes);
    RunMainCommand(QStringLiteral("mnuFileNewNet_Click"));
    EXPECT_EQ(shown, QStringList{QStringLiteral("frmSaveNet")});
    EXPECT_EQ(Units.Upper(), 12);
    EXPECT_EQ(Units(1).name.trimmed(), QStringLiteral("Збережена"));
    EXPECT_EQ(NetFileName, QStringLiteral("default.net"));
    EXPECT_EQ(RunLevel, 0);

    // Yes, Ні in the save-all dialog, then the new network dialog and net1.net.
    shown.clear();
    NetWindowOpenedHook = [this](QDialog* d) {
        shown << d->objectName();
        if (auto* s = qobject_cast<frmSaveNet*>(d))
            s->Command2->click();
        else if (auto* n = qobject_cast<frmNewNet*>(d))
            n->Command1->click();
    };
    QueuePromptButton(MsgAnswer::Yes);
    RunMainCommand(QStringLiteral("mnuFileNewNet_Click"));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("frmSaveNet"), QStringLiteral("frmNewNet")}));
    EXPECT_EQ(Units.Upper(), 50);
    EXPECT_EQ(NetFileName, dir + QStringLiteral("/net1.net"));
    EXPECT_FALSE(NetModified);
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/default.net")));

    // Nothing unsaved: no offer at all.
    shown.clear();
    QueuePromptButton(MsgAnswer::Yes);
    RunMainCommand(QStringLiteral("mnuFileNewNet_Click"));
    EXPECT_EQ(shown, QStringList{QStringLiteral("frmNewNet")});
    EXPECT_EQ(NetFileName, dir + QStringLiteral("/net2.net"));

    // The main window's CleanNet reaches the same offer through its hooks.
    ASSERT_TRUE(SaveAllOfferHook && WorkUnsavedHook);
    EXPECT_FALSE(WorkUnsavedHook());
    auto* pic = new frmPic();
    pic->PicIsNew = true;
    EXPECT_TRUE(WorkUnsavedHook());
    EXPECT_TRUE(NetModified);
}

TEST_F(NetWindows, ManagerListsArrowAndEnlarging)
{
    InitNetData(3, 50, 4);
    CurrentNet = 2;
    NetMember(2, 3) = 128;
    NetMemberSystem(2, 3) = 4;
    NetMember(1, 5) = 129;
    NetMemberSystem(1, 5) = 3;
    NetMember(3, 5) = 128;
    NetMemberSystem(3, 5) = 3;
    NetMember(3, 6) = 128;
    NetMemberSystem(3, 6) = 3;
    Units(5).name = FixedText(QStringLiteral("П'ята"), kUnitNameLength);
    Units(5).lat = 50;
    Units(5).lon = 30;
    UnitNote(5) = QStringLiteral("примітка");
    SetUnitIcon(5, 17);
    auto* pic = new frmPic();
    QPointer<frmPic> picture(pic);

    OnWindow<frmManager>([&](frmManager* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Менеджер мережі"));
        // At the top of the screen, as high as the screen less 500 twips, centred.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const double tpp = 1440.0 / QGuiApplication::primaryScreen()->logicalDotsPerInchY();
        EXPECT_EQ(w->geometry().top(), screen.top());
        EXPECT_NEAR(w->geometry().height(), screen.height() - 500 / tpp, 1.0);
        EXPECT_NEAR(w->geometry().center().x(), screen.center().x(), 1.0);

        // Mode 0 without an earlier choice: the current net.
        EXPECT_EQ(w->List3->currentRow(), 1);
        EXPECT_EQ(w->FrameAssoc->title(), QStringLiteral("Асоціації [") + Nets(2).name.trimmed() + QLatin1Char(']'));
        EXPECT_EQ(Items(w->List1), QStringList{Units(3).name.trimmed()});
        EXPECT_EQ(w->Label1->text(), QStringLiteral("Станція"));
        EXPECT_EQ(w->Label2->text(), QStringLiteral("Система"));

        // Mode 2: unit 5 uses system 3 in two nets and is listed once.
        w->Option1[2]->click();
        w->List3->setCurrentRow(2);
        EXPECT_EQ(Items(w->List1), (QStringList{Units(5).name.trimmed(), Units(6).name.trimmed()}));
        EXPECT_EQ(Items(w->List2), (QStringList{Nets(1).name.trimmed(), Nets(3).name.trimmed()}));
        w->List1->item(0)->setSelected(true);
        EXPECT_EQ(Selection(w->List2), (std::vector<bool>{true, true}));
        EXPECT_TRUE(w->Arrow->lines.visible);
        EXPECT_DOUBLE_EQ(w->Arrow->lines.headTo, w->Arrow->ShaftX2());   // head at List2
        EXPECT_DOUBLE_EQ(w->Arrow->lines.headFrom, w->Arrow->ShaftX2() - 120);
        w->List1->item(1)->setSelected(true);
        EXPECT_EQ(Selection(w->List2), (std::vector<bool>{false, false}));
        EXPECT_FALSE(w->Arrow->lines.visible);
        w->List1->clearSelection();
        w->List2->item(1)->setSelected(true);
        EXPECT_EQ(Selection(w->List1), (std::vector<bool>{true, true}));
        EXPECT_DOUBLE_EQ(w->Arrow->lines.headTo, w->Arrow->ShaftX1());   // head at List1

        // Apply only when a count grows; a count's lower bound is the current one.
        EXPECT_FALSE(w->Command1->isEnabled());
        w->Text[1]->setText(QStringLiteral("40"));
        EXPECT_TRUE(IsRed(w->Text[1]));
        EXPECT_FALSE(w->Command1->isEnabled());
        w->Text[1]->setText(QStringLiteral("60"));
        EXPECT_TRUE(w->Command1->isEnabled());

        // No: nothing changes, the picture stays.
        QueuePromptButton(MsgAnswer::No);
        w->Command1->click();
        EXPECT_EQ(Units.Upper(), 50);
        EXPECT_TRUE(picture);
        EXPECT_EQ(AskedPrompts().last().text, QStringLiteral("Це знищить усі зображення - Продовжити?"));
        EXPECT_EQ(AskedPrompts().last().style, 20);

        // Yes: 60 units, the old ones kept, pictures closed, lists refilled.
        QueuePromptButton(MsgAnswer::Yes);
        w->Command1->click();
        EXPECT_EQ(Units.Upper(), 60);
        EXPECT_EQ(Units(5).name.trimmed(), QStringLiteral("П'ята"));
        EXPECT_FLOAT_EQ(Units(5).lat, 50);
        EXPECT_EQ(UnitNote(5), QStringLiteral("примітка"));
        EXPECT_EQ(GetUnitIcon(5), 17);
        EXPECT_EQ(NetMember(3, 5), 128);
        EXPECT_EQ(Units(51).name.trimmed(), QStringLiteral("Станція   51"));
        EXPECT_EQ(NetMember(1, 60), 0);
        EXPECT_EQ(NetMemberSystem(1, 60), 1);
        EXPECT_TRUE(PictureWindows().isEmpty());
        EXPECT_FALSE(w->Command1->isEnabled());
        EXPECT_EQ(w->Text[1]->text(), QStringLiteral("60"));
        EXPECT_EQ(w->List3->count(), 4);   // still the systems
        EXPECT_EQ(w->List3->currentRow(), 2);   // the last choice of the mode
        w->close();
    });
    EXPECT_TRUE(RunMainCommand(QStringLiteral("mnuManager_Click")));
    EXPECT_EQ(shown, QStringList{QStringLiteral("frmManager")});
}

// Each mode names its main list after the chosen option and labels the two
// association lists after what they hold, whatever mode was shown before.
TEST_F(NetWindows, ManagerCaptionsInEachMode)
{
    InitNetData(2, 3, 2);
    struct Case {
        int option;
        const char* main;
        const char* first;
        const char* second;
    };
    const Case cases[] = {{2, "Система", "Станція", "Мережа"},
                          {0, "Мережа", "Станція", "Система"},
                          {1, "Станція", "Мережа", "Система"},
                          {2, "Система", "Станція", "Мережа"}};
    OnWindow<frmManager>([&](frmManager* w) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.option);
            w->Option1[size_t(c.option)]->click();
            EXPECT_EQ(w->FrameMain->title(), QString::fromUtf8(c.main));
            EXPECT_EQ(w->Label1->text(), QString::fromUtf8(c.first));
            EXPECT_EQ(w->Label2->text(), QString::fromUtf8(c.second));
        }
        w->close();
    });
    EXPECT_TRUE(RunMainCommand(QStringLiteral("mnuManager_Click")));
    EXPECT_EQ(shown, QStringList{QStringLiteral("frmManager")});
}

TEST_F(NetWindows, SaveAllDialog)
{
    MapFileName = QStringLiteral("area.map");
    MapFileOwn = dir + QStringLiteral("/area.map");   // the map was read from it
    ASSERT_TRUE(testsupport::writeBytes(dir + QStringLiteral("/area.map"), "old map"));
    NetFileName = QStringLiteral("default.net");
    auto* world = new frmPic();
    world->setWindowTitle(PictureWorldMapCaption);
    world->filename = dir + QStringLiteral("/world.bmp");
    auto* fresh = new frmPic();
    fresh->filename = dir + QStringLiteral("/fresh.png");
    fresh->PicIsNew = true;

    // default.net does not exist: preselected; the map is not. Так asks with
    // the NET filter first; cancelling writes nothing and gives RunLevel 0.
    OnWindow<frmSaveNet>([&](frmSaveNet* w) {
        EXPECT_EQ(Items(w->List1), (QStringList{"default.net", "area.map", dir + "/fresh.png"}));
        EXPECT_EQ(Selection(w->List1), (std::vector<bool>{true, false, true}));
        EXPECT_EQ(w->List1->currentRow(), -1);
        EXPECT_EQ(w->Label1->text(), QStringLiteral("Збережіть наступні файли, пов’язані з default.net"));
        QueuePromptText(QString(), false);
        w->Command1->click();
    });
    // The offer as the net's clean-up makes it, under its raised run level (a
    // command from the menus is held while an operation runs, so the handler is
    // called as the clean-up calls it).
    RunLevel = 1;
    MainCommandHooks[QStringLiteral("mnuFileSaveAll_Click")](-1);
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].kind, PromptKind::SaveFile);
    EXPECT_EQ(AskedPrompts()[0].title, QStringLiteral("Зберегти мережі"));
    EXPECT_EQ(AskedPrompts()[0].filter, QStringLiteral("Мережевий файл (NET)|*.net|Мережевий файл (CSV)|*.csv"));
    EXPECT_EQ(AskedPrompts()[0].defaultText, dir + QStringLiteral("/default"));
    EXPECT_EQ(RunLevel, 0);
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/default.net")));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/fresh.png")));
    EXPECT_EQ(testsupport::readBytes(dir + QStringLiteral("/area.map")), QByteArray("old map"));

    // A ".csv" project: the CSV filter first, default "csv".
    ClearPrompts();
    NetFileName = dir + QStringLiteral("/set.csv");
    OnWindow<frmSaveNet>([](frmSaveNet* w) {
        QueuePromptText(QString(), false);
        w->Command1->click();
    });
    ShowSaveAllDialog(nullptr);
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_TRUE(AskedPrompts()[0].filter.startsWith(QStringLiteral("Мережевий файл (CSV)|*.csv|")));
    EXPECT_EQ(AskedPrompts()[0].value.toString(), QStringLiteral("csv"));

    // Ні writes nothing and leaves RunLevel as the caller set it; Скасувати sets 0.
    RunLevel = 1;
    OnWindow<frmSaveNet>([](frmSaveNet* w) { w->Command2->click(); });
    ShowSaveAllDialog(nullptr);
    EXPECT_EQ(RunLevel, 1);
    OnWindow<frmSaveNet>([](frmSaveNet* w) { w->Command3->click(); });
    ShowSaveAllDialog(nullptr);
    EXPECT_EQ(RunLevel, 0);

    // Everything selected: the existing map is overwritten, the new picture is
    // asked for and written, and the project comes last.
    ClearPrompts();
    NetFileName = dir + QStringLiteral("/proj.net");
    QStringList order;
    SavePicMainHook = [&](PicDoc*, const QString& name) {
        order << QStringLiteral("ask ") + name;
        return dir + QStringLiteral("/chosen.png");
    };
    SavePicGoHook = [&](PicDoc*, const QString& name) {
        order << QStringLiteral("save ") + name;
        EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/proj.net")));
        EXPECT_NE(testsupport::readBytes(dir + QStringLiteral("/area.map")), QByteArray("old map"));
        return true;
    };
    OnWindow<frmSaveNet>([](frmSaveNet* w) {
        w->List1->selectAll();
        QueuePromptText(QFileInfo(QStringLiteral("proj.net")).absoluteFilePath());
        w->Command1->click();
    });
    RunLevel = 1;
    ShowSaveAllDialog(nullptr);
    EXPECT_EQ(order, (QStringList{"ask " + dir + "/fresh.png", "save " + dir + "/chosen.png"}));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/proj.net")));
    EXPECT_EQ(RunLevel, 1);
    EXPECT_EQ(NetFileName, dir + QStringLiteral("/proj.net"));
}

// "Так" for a picture over its old files: every question about its files comes
// before any of them is written, and "Ні" to the companion leaves the picture and
// its companion as they were, and keeps the project in memory.
TEST_F(NetWindows, SaveAllNoToTheCompanionKeepsThePictureAndItsCompanion)
{
    const QString picture = dir + QStringLiteral("/A.bmp"), companion = dir + QStringLiteral("/A.dat");
    ASSERT_TRUE(testsupport::writeBytes(picture, "old picture"));
    ASSERT_TRUE(testsupport::writeBytes(companion, "old companion"));
    NetFileName = dir + QStringLiteral("/proj.net");
    ASSERT_TRUE(testsupport::writeBytes(NetFileName, "old project"));
    MapFileName.clear();
    auto* w = new frmPic();
    w->filename = picture;
    w->OwnFile = picture;   // read from it: written over without a name asked
    w->PicIsNew = true;
    OnWindow<frmSaveNet>([](frmSaveNet* s) {
        ASSERT_EQ(s->List1->count(), 3);
        s->List1->item(0)->setSelected(true);
        s->List1->item(1)->setSelected(false);
        s->List1->item(2)->setSelected(true);
        QueuePromptButton(MsgAnswer::No);
        s->Command1->click();
    });
    statuses.clear();
    RunLevel = 1;
    ShowSaveAllDialog(nullptr);
    QStringList asked;
    for (const PromptRequest& r : AskedPrompts())
        asked << r.text;
    EXPECT_EQ(asked, QStringList{QStringLiteral("Перезаписати ") + companion + QStringLiteral("?")});
    for (const QString& st : statuses)
        EXPECT_FALSE(st.contains(QStringLiteral("було збережено"))) << st.toStdString();
    EXPECT_EQ(testsupport::readBytes(picture), QByteArray("old picture"));
    EXPECT_EQ(testsupport::readBytes(companion), QByteArray("old companion"));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/A.sig")));
    EXPECT_EQ(testsupport::readBytes(NetFileName), QByteArray("old project"));
    EXPECT_EQ(RunLevel, 0) << "the data stays in memory";
    EXPECT_TRUE(w->PicIsNew);
}

TEST_F(NetWindows, ManagerAndSaveAllRenderFilled)
{
    // A look at the two larger windows: written to OVX_SHOT_DIR when it is set.
    InitNetData(3, 8, 3);
    CurrentNet = 1;
    NetMember(1, 2) = 128;
    NetMember(1, 4) = 129;
    NetMemberSystem(1, 4) = 2;
    NetFileName = dir + QStringLiteral("/proj.net");
    MapFileName = QStringLiteral("area.map");
    const QString out = qEnvironmentVariable("OVX_SHOT_DIR");
    auto shoot = [&out](QWidget* w, const char* name) {
        w->resize(w->width(), std::min(w->height(), 700));
        w->show();
        QCoreApplication::processEvents();
        const QPixmap p = w->grab();
        EXPECT_GT(p.width(), 100);
        EXPECT_GT(p.height(), 100);
        if (!out.isEmpty())
            p.save(out + QLatin1Char('/') + QLatin1String(name));
        w->close();
    };
    NetWindowOpenedHook = [&](QDialog* d) {
        if (auto* m = qobject_cast<frmManager*>(d)) {
            m->List1->item(0)->setSelected(true);
            shoot(m, "manager.png");
        } else {
            shoot(d, "saveall.png");
        }
    };
    ShowNetManager(nullptr);
    ShowSaveAllDialog(nullptr);
}

TEST_F(NetWindows, ToolbarButtonsReachTheWindows)
{
    NetWindowOpenedHook = [this](QDialog* d) { shown << d->objectName(); };
    for (int k : {0, 2, 53})
        EXPECT_EQ(MainCommandHooks.count(ToolbarCommandOf(k).handler), 1u) << k;
    QueuePromptButton(MsgAnswer::Yes);
    RunMainCommand(ToolbarCommandOf(0).handler);
    RunMainCommand(ToolbarCommandOf(2).handler);
    RunMainCommand(ToolbarCommandOf(53).handler);
    EXPECT_EQ(shown, (QStringList{"frmNewNet", "frmSaveNet", "frmManager"}));
}

TEST_F(NetWindows, SaveAllOfACsvProjectAsksForTheSeparator)
{
    // The project is written as a set through frmCSV; a cancel there cancels
    // the whole offer, so the caller keeps the data.
    NetFileName = dir + QStringLiteral("/set.csv");
    MapFileName = QStringLiteral("none.map");
    NetModified = true;
    NetWindowOpenedHook = [this](QDialog* d) {
        shown << d->objectName();
        if (auto* s = qobject_cast<frmSaveNet*>(d)) {
            s->List1->item(1)->setSelected(false);
            QueuePromptText(dir + QStringLiteral("/set.csv"));
            s->Command1->click();
        } else if (auto* c = qobject_cast<frmCSV*>(d)) {
            c->Command2->click();
        }
    };
    ASSERT_TRUE(WorkUnsavedHook());
    RunLevel = 1;
    EXPECT_TRUE(SaveAllOfferHook());
    EXPECT_EQ(shown, (QStringList{"frmSaveNet", "frmCSV"}));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/set.csv")));
    EXPECT_TRUE(NetModified);

    // Confirmed: the five files, and the offer goes on.
    shown.clear();
    NetWindowOpenedHook = [this](QDialog* d) {
        shown << d->objectName();
        if (auto* s = qobject_cast<frmSaveNet*>(d)) {
            s->List1->item(1)->setSelected(false);
            QueuePromptText(dir + QStringLiteral("/set.csv"));
            s->Command1->click();
        } else if (auto* c = qobject_cast<frmCSV*>(d)) {
            c->Command1->click();
        }
    };
    RunLevel = 1;
    EXPECT_FALSE(SaveAllOfferHook());
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/set_NetData.csv")));
    EXPECT_FALSE(NetModified);
}
