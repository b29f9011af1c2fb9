// The internet options window as the user reaches it in the running program:
// Options > "&Інтернет", toolbar button 61, and the map properties' SRTM page.
#include "app/ovxukr/binding.h"
#include "shell/tests/shell_fixture.h"

#include "imagery/preferences.h"
#include "imagery/settings_vars.h"
#include "imagery/ui/preferenceswindow.h"
#include "runtime/download.h"
#include "runtime/mainwindowport.h"
#include "runtime/versioncheck.h"
#include "shell/startup_settings.h"
#include "terrain/settings_vars.h"
#include "terrain/ui/services.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace {

class InternetOptionsProgram : public ShellRun {
protected:
    void SetUp() override
    {
        ShellRun::SetUp();
        PreferencesPage = 0;
    }
    void Begin()
    {
        BindMainProgram();
        ASSERT_EQ(Start(), 0);
        ASSERT_TRUE(MainForm);
    }
    void TearDown() override
    {
        WindowShownHook = nullptr;
        InternetSettings = InternetSettingsRecord{};
        CloseInternet();
        ShellRun::TearDown();
    }
    // Opens the window the way given and lets play act in it.
    void Open(const std::function<void()>& how, const std::function<void(frmPreferences*)>& play)
    {
        shown.clear();
        WindowShownHook = [this, play](const QString& name, QObject* w, WindowShow mode) {
            shown << name;
            EXPECT_EQ(mode, WindowShow::Modal);
            if (auto* p = qobject_cast<frmPreferences*>(w))
                play(p);
        };
        how();
        WindowShownHook = nullptr;
    }
    QStringList shown;
};

TEST_F(InternetOptionsProgram, ReachedFromMenuButtonAndMapProperties)
{
    Begin();
    int page = -1;
    const auto cancel = [&page](frmPreferences* p) {
        page = p->List1->currentRow();
        p->Command5->click();
    };
    Open([] { MainForm->MenuAction("mnuPreferences")->trigger(); }, cancel);
    EXPECT_EQ(shown, QStringList{"frmPreferences"});
    EXPECT_EQ(page, 0);
    Open([] { MainForm->RunToolbarCommand(61); }, cancel);
    EXPECT_EQ(shown, QStringList{"frmPreferences"});
    // Cancelling the map properties' SRTM folder question opens the SRTM page.
    ASSERT_TRUE(TerrainWindowServices.internetOptions);
    Open([] { TerrainWindowServices.internetOptions(2); }, cancel);
    EXPECT_EQ(page, 2);
    EXPECT_EQ(PreferencesPage, 2);
    const auto* status = MainPortWidget()->findChild<QLabel*>(QStringLiteral("Label2"));
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->text().contains(QStringLiteral("Ще не зроблено")));
}

TEST_F(InternetOptionsProgram, UpdateSwitchesNameTheSiteEachAsks)
{
    Begin();
    const QString saved = VersionCheckSite;
    VersionCheckSite = QStringLiteral("https://updates.example.net/check/");
    Open([] { MainForm->MenuAction("mnuPreferences")->trigger(); }, [](frmPreferences* p) {
        // The second switch asks the check's site; the first has no address and says so.
        EXPECT_EQ(p->Check6->text(), QStringLiteral("Перевірити на updates.example.net"));
        EXPECT_EQ(p->Check5->text(), QStringLiteral("Перевірити на сайті 1 (адресу сайту не задано)"));
        p->Command5->click();
    });
    VersionCheckSite = saved;
}

TEST_F(InternetOptionsProgram, MirrorsFromInternetDat)
{
    testsupport::writeBytes(folder + "/internet.dat",
                            "land,Land mirror,http://land.test/lc/\r\n"
                            "srtm,SRTM mirror,\"http://srtm.test/a,b/\"\r\n"
                            "SRTM,capitals,http://x.test/\r\n"
                            "srtm,short\r\n"
                            "srtm,empty,\r\n");
    Begin();
    SrtmInternetPath = QStringLiteral("http://srtm.test/a,b/");
    Open([] { TerrainWindowServices.internetOptions(2); }, [](frmPreferences* p) {
        ASSERT_EQ(p->Combo1[0]->count(), 2);
        ASSERT_EQ(p->Combo1[1]->count(), 2);
        EXPECT_EQ(p->Combo1[1]->itemText(0), "Land mirror");
        EXPECT_EQ(p->Combo1[1]->itemText(1), "Інше");
        // The setting equals the mirror: chosen, the box disabled.
        EXPECT_EQ(p->Combo1[0]->currentIndex(), 0);
        EXPECT_FALSE(p->Text3[0]->isEnabled());
        EXPECT_EQ(p->Text3[0]->text(), "http://srtm.test/a,b/");
        EXPECT_TRUE(p->Frame3->isVisibleTo(p));
        // "Інше": the box is enabled and keeps the address.
        p->Combo1[0]->setCurrentIndex(1);
        p->Combo1_Click(0);
        EXPECT_TRUE(p->Text3[0]->isEnabled());
        EXPECT_EQ(p->Text3[0]->text(), "http://srtm.test/a,b/");
        p->Command5->click();
    });
}

TEST_F(InternetOptionsProgram, OkStoresCancelDoesNot)
{
    Begin();
    VirtualEarthTileHost.clear();
    InternetSettings.Proxyname = "cache:8080";
    InternetSettings.ProxyFlag = 3;
    InternetSettings.OpenStreetMapPath = "/osm";
    const QByteArray iniBefore = testsupport::readBytes(Ini());

    // Cancel after edits on several pages: nothing stored or changed; the last page stays.
    Open([] { MainForm->MenuAction("mnuPreferences")->trigger(); }, [](frmPreferences* p) {
        EXPECT_TRUE(p->Check3->isChecked());
        EXPECT_EQ(p->Text7->text(), "cache");
        EXPECT_EQ(p->Text8->text(), "8080");
        EXPECT_TRUE(p->Check8->isChecked());
        EXPECT_TRUE(p->Check1->isChecked());
        p->Check3->setChecked(false);
        p->List1->setCurrentRow(PrefPage::OpenStreetMap);
        EXPECT_EQ(p->Text1->text(), "/osm");
        p->Text1->setText("/elsewhere");
        p->Option1[2]->setChecked(true);
        // Without a Virtual Earth template the eighth entry is empty and shows no frame.
        p->List1->setCurrentRow(PrefPage::VirtualEarth);
        EXPECT_EQ(p->List1->item(PrefPage::VirtualEarth)->text(), QString());
        for (QGroupBox* f : p->Frame1)
            EXPECT_FALSE(f->isVisibleTo(p));
        p->List1->setCurrentRow(PrefPage::Toporama);
        p->Command5->click();
    });
    EXPECT_EQ(InternetSettings.Proxyname, "cache:8080");
    EXPECT_EQ(InternetSettings.OpenStreetMapPath, "/osm");
    EXPECT_EQ(InternetSettings.OpenStreetMapSave, 0);
    EXPECT_EQ(testsupport::readBytes(Ini()), iniBefore);

    // OK: the next opening shows the last page; the FTP switches and proxy stored.
    Open([] { MainForm->RunToolbarCommand(61); }, [](frmPreferences* p) {
        EXPECT_EQ(p->List1->currentRow(), PrefPage::Toporama);
        EXPECT_EQ(p->Frame1[0]->title(), "Toporama");
        p->List1->setCurrentRow(PrefPage::Proxy);
        p->Check8->setChecked(false);
        p->Text7->setText("");
        p->Text8->setText("");
        p->Text2->setText("");
        p->Command3->click();
    });
    EXPECT_EQ(InternetSettings.Proxyname, ":");
    EXPECT_EQ(InternetSettings.ProxyFlag, 2);
    EXPECT_EQ(GetIniSetting("Proxyname", "?"), ":");
    EXPECT_EQ(GetIniSetting("ProxyFlag", "?"), "2");
    EXPECT_EQ(GetIniSetting("UserAgent", "?"), "");
    EXPECT_EQ(GetIniSetting("OpenStreetMapPath", "?"), "/osm");
    // The next start reads the emptied user agent as the default one.
    ReadStartupSettings(StartupStep::General);
    EXPECT_EQ(InternetSettings.UserAgent, QString::fromLatin1(kDefaultUserAgent));
    // A stored ":" opens ticked with both boxes empty.
    Open([] { MainForm->RunToolbarCommand(61); }, [](frmPreferences* p) {
        EXPECT_TRUE(p->Check3->isChecked());
        EXPECT_TRUE(p->Text7->isEnabled());
        EXPECT_EQ(p->Text7->text(), "");
        p->Command5->click();
    });
}

// OK closes the kept internet handle: the next tile request goes to the new proxy.
TEST_F(InternetOptionsProgram, NewProxyTakesEffectAfterOk)
{
    Begin();
    const QString root = testsupport::scratchDir();
    testsupport::writeBytes(root + "/t.png", QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(100, 'p'));
    const QString log = testsupport::scratchDir() + "/proxy.log";
    testsupport::PortProcess proxy("python3", {OVX_SOURCE_DIR "/runtime/tests/data/http_server.py", "--root", root,
                                               "--log", log});
    ASSERT_TRUE(proxy.ok());
    BeginOperation(19);
    const QString local = testsupport::scratchDir() + "/t.png";
    const QString address = QStringLiteral("http://127.0.0.1:%1/f/t.png").arg(proxy.port());
    ASSERT_EQ(DownloadFile(address, local, "t", false, false, true), 1);   // the handle is kept
    EndOperation();
    // The options are opened between operations, as the toolbar allows.
    Open([] { MainForm->RunToolbarCommand(61); }, [&proxy](frmPreferences* p) {
        p->Check3->setChecked(true);
        p->Text7->setText("127.0.0.1");
        p->Text8->setText(QString::number(proxy.port()));
        p->Command3->click();
    });
    BeginOperation(19);
    ASSERT_EQ(DownloadFile(address, local, "t", false, false, true), 1);
    EndOperation();
    EXPECT_TRUE(testsupport::readBytes(log).contains("PROXY " + address.toUtf8())) << testsupport::readBytes(log).toStdString();
}

// A mode stored out of range reads as 2 at start-up.
TEST_F(InternetOptionsProgram, ModesAreLimitedAtStart)
{
    testsupport::writeBytes(folder + "/ovx.ini", "AppId\tA1\r\nOpenStreetMapSave\t5\r\nSRTMinternet\t5\r\n");
    Begin();
    EXPECT_EQ(InternetSettings.OpenStreetMapSave, 2);
    EXPECT_EQ(SrtmInternet, 2);
}

}  // namespace
