// The internet options without the window: the mirror list, the proxy and FTP
// switches, and what OK stores.
#include "imagery/preferences.h"

#include "imagery/settings_vars.h"
#include "platform/codepage.h"
#include "runtime/settings.h"
#include "runtime/settings_vars.h"
#include "terrain/settings_vars.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

using namespace testsupport;

// One file holds a good or bad example per line, so the list sizes show which lines were dropped:
// of nine, one land and two srtm entries remain.
TEST(InternetMirrors, ReadsKindsQuotesAndSkipsBadLines)
{
    const QString path = scratchDir() + "/internet.dat";
    QByteArray text;
    // The blanks and the carriage return after the address must not reach the stored address.
    text += "land,Land one,http://a.test/lc/  \r\n";
    // Quotes let a field hold commas: this line still has three fields, not five.
    text += "srtm,\"Mirror, the first\",\"ftp://b.test/x,y/\"\n";
    text += "SRTM,capitals,http://c.test/\n";       // the kind is exact
    text += "srtm,two fields\n";
    // An address of blanks alone counts as missing, so the land list stays at one entry.
    text += "land,no address,   \n";
    text += "\n";
    text += "other,kind,http://d.test/\n";
    text += "srtm," + QByteArray(5000, 'n') + ",http://long.test/\n";   // beyond the line bound
    // The last line has no line end and a fourth field, and is still taken. Its address is in code
    // page 1251 and must come back as Unicode.
    text += "srtm,Друге," + StringToCp1251(QStringLiteral("http://e.test/ї")) + ",ignored";
    ASSERT_TRUE(writeBytes(path, text));
    const InternetMirrors m = ReadInternetMirrors(path);
    ASSERT_EQ(m.land.size(), 1);
    EXPECT_EQ(m.land[0].name, "Land one");
    EXPECT_EQ(m.land[0].address, "http://a.test/lc/");
    ASSERT_EQ(m.srtm.size(), 2);
    EXPECT_EQ(m.srtm[0].name, "Mirror, the first");
    EXPECT_EQ(m.srtm[0].address, "ftp://b.test/x,y/");
    EXPECT_EQ(m.srtm[1].address, QStringLiteral("http://e.test/ї"));

    // A missing file gives two empty lists.
    const InternetMirrors none = ReadInternetMirrors(scratchDir() + "/missing.dat");
    EXPECT_TRUE(none.srtm.isEmpty() && none.land.isEmpty());
}

TEST(InternetOptions, ProxyAndFtpSwitches)
{
    // Any stored text turns the proxy on, even without a colon; in that case name and port both
    // come back empty.
    const struct {
        QString stored;
        bool use;
        QString name, port;
    } proxies[] = {
        {"cache:8080", true, "cache", "8080"},
        {":", true, "", ""},
        {"nocolon", true, "", ""},
        {"", false, "", ""},
    };
    for (const auto& p : proxies) {
        InternetSettings.Proxyname = p.stored;
        const PreferencesValues v = CurrentPreferences();
        EXPECT_EQ(v.useProxy, p.use) << p.stored.toStdString();
        EXPECT_EQ(v.proxyName, p.name);
        EXPECT_EQ(v.proxyPort, p.port);
    }
    // Passive is bit 0 and direct is bit 1, both replaced by the switches. Bits 2 to 6 pass
    // through and bit 7 is dropped: 255 with both off gives 124, and 130 with direct alone gives
    // 2.
    const struct {
        int flag;
        bool passive, direct;
        int stored;
    } flags[] = {{3, false, true, 2}, {4, true, true, 7}, {3, true, true, 3}, {255, false, false, 124},
                 {0, true, false, 1}, {130, false, true, 2}};
    for (const auto& f : flags)
        EXPECT_EQ(ApplyFtpSwitches(f.flag, f.passive, f.direct), f.stored) << f.flag;
}

TEST(InternetOptions, StoreWritesTheKeysInOrder)
{
    if (!haveTool("python3") || !haveTool("iconv"))
        GTEST_SKIP() << "python3 and iconv are the oracle";
    const QString saved = SettingsFilePath;
    SettingsFilePath = scratchDir() + "/ovx.ini";
    // The old file has one key and no line end: that key must survive, stay first and not run into
    // the first new one.
    ASSERT_TRUE(writeBytes(SettingsFilePath, "AppId\tA1"));
    // The records are global, so values left by another test, such as a proxy name, are cleared
    // first.
    InternetSettings = InternetSettingsRecord{};
    VersionCheckSettings = VersionCheckRecord{};
    InternetSettings.ProxyFlag = 3;
    PreferencesValues v = CurrentPreferences();
    v.useProxy = true;
    // Name and port are stored as one text with the name trimmed, "cache:8080". A folder, by
    // contrast, keeps its trailing blank.
    v.proxyName = " cache ";
    v.proxyPort = "8080";
    v.passiveFtp = false;
    v.directFtp = true;
    v.userAgent = "  ";
    v.folder[PrefPage::OpenStreetMap] = "/tiles/osm ";
    v.mode[PrefPage::OpenStreetMap] = 1;
    v.mode[PrefPage::Srtm] = 2;
    v.srtmUrl = "ftp://m.test/srtm/";
    v.site1 = true;
    StorePreferences(v);

    int code = -1;
    const QByteArray out =
        runProgram("python3", {OVX_SOURCE_DIR "/shell/tests/data/ini_keys.py", SettingsFilePath}, &code);
    ASSERT_EQ(code, 0);
    // Keys this test never set are written too, after the one already there.
    const QStringList expected = {"AppId", "OpenStreetMapPath", "OpenStreetMapSave", "NationalMapPath",
                                  "NationalMapSave", "ToporamaPath", "ToporamaSave", "VirtualEarthPath",
                                  "VirtualEarthSave", "GoogleMapPath", "GoogleMapSave", "SRTMinternetPath",
                                  "SRTMlocalPath", "SRTMinternet", "LCVinternetPath", "LCVlocalPath",
                                  "LCVinternet", "WWWsite1", "WWWsite2", "WWWstart", "Proxyname", "UserAgent",
                                  "ProxyFlag"};
    EXPECT_EQ(QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts), expected);
    const struct {
        const char* key;
        const char* value;
    } values[] = {{"Proxyname", "cache:8080"}, {"ProxyFlag", "2"},        {"UserAgent", ""},
                  {"OpenStreetMapPath", "/tiles/osm "}, {"OpenStreetMapSave", "1"}, {"SRTMinternet", "2"},
                  {"SRTMinternetPath", "ftp://m.test/srtm/"}, {"WWWsite1", "True"}, {"WWWsite2", "False"}};
    // The fallback "?" tells a missing key from one stored empty, as UserAgent is here.
    for (const auto& kv : values)
        EXPECT_EQ(GetIniSetting(kv.key, "?"), QString::fromUtf8(kv.value)) << kv.key;
    // Storing must also update the values in memory, not just the file.
    EXPECT_EQ(InternetSettings.Proxyname, "cache:8080");
    EXPECT_EQ(InternetSettings.OpenStreetMapSave, 1);
    EXPECT_EQ(SrtmInternetPath, "ftp://m.test/srtm/");
    SettingsFilePath = saved;
    InternetSettings = InternetSettingsRecord{};
}

TEST(InternetOptions, PageTextsFollowTheTemplates)
{
    // The hosts are globals shared with other tests, so they are put back at the end.
    const QString ve = VirtualEarthTileHost, g = GoogleMapTileHost;
    VirtualEarthTileHost.clear();
    GoogleMapTileHost = "google.test";
    // Without a tile host the page has no text; with one, it shows its title.
    EXPECT_EQ(PreferencesPageText(PrefPage::VirtualEarth), QString());
    EXPECT_EQ(PreferencesPageText(PrefPage::GoogleMap), "Google Map");
    EXPECT_EQ(PreferencesPageText(PrefPage::Srtm), "SRTM");
    VirtualEarthTileHost = ve;
    GoogleMapTileHost = g;
}
