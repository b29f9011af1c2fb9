// The internet options: what the options window edits, without the window. The
// download sources (SRTM and land-cover tiles with their mirror lists from
// "internet.dat", the five web map services), the proxy, the FTP switches, the
// user agent and the switches of the new-version check.
#pragma once
#include <QList>
#include <QString>
#include <array>

// The page the options window shows first: the one last chosen (0 at start).
inline int PreferencesPage = 0;

// The pages, in the order of the window's list.
namespace PrefPage {
enum : int { Proxy = 0, Updates = 1, Srtm = 2, LandCover = 3, OpenStreetMap = 4, NationalMap = 5,
             Toporama = 6, VirtualEarth = 7, GoogleMap = 8, Count = 9 };
}
// The list text of a page; "" for Virtual Earth and Google Map without a template.
QString PreferencesPageText(int page);

// One download mirror of "internet.dat".
struct InternetMirror {
    QString name;
    QString address;
};
struct InternetMirrors {
    QList<InternetMirror> srtm, land;
};
// The longest line of "internet.dat" read; a longer one is skipped.
inline constexpr qint64 kInternetDatLineBytes = 4096;
// Reads the mirrors of an "internet.dat": kind ("srtm" or "land" exactly), display
// name, address (trimmed, kept as text); lines of fewer than three fields, another
// kind or an empty address are skipped. A missing file gives no mirrors.
InternetMirrors ReadInternetMirrors(const QString& path);
// The mirrors of the "internet.dat" in the program folder.
InternetMirrors ProgramInternetMirrors();

// The values the window edits, as one record.
struct PreferencesValues {
    std::array<QString, PrefPage::Count> folder;   // pages 2..8
    std::array<int, PrefPage::Count> mode{};        // pages 2..8
    QString srtmUrl, landUrl;
    bool useProxy = false;
    QString proxyName, proxyPort;
    bool passiveFtp = false, directFtp = false;
    QString userAgent;
    bool site1 = false, site2 = false, atStart = false;
};
// The record of the settings in memory (proxy split at its first ":").
PreferencesValues CurrentPreferences();
// OK: the record into the settings in memory, CloseInternet, then the 22 keys
// into the settings store in their order.
void StorePreferences(const PreferencesValues& v);
// The FTP switches applied to a ProxyFlag (bits from 128 up are cleared).
int ApplyFtpSwitches(int proxyFlag, bool passive, bool direct);
// The caption of update switch n (1 or 2): "Перевірити на " + the host that
// switch asks, or that the switch has no site address.
QString UpdateSiteCaption(int n);
