/*
 * Moves the preferences between the program's global settings and a plain struct of values:
 * CurrentPreferences fills the struct, and StorePreferences writes it back to the globals and from
 * there to the settings file. Folders and modes of the map sources sit in arrays indexed by the
 * PrefPage constants, which also pick the page captions. The download mirrors come separately,
 * from a delimited text file in the program folder that is only read here.
 */
#include "imagery/preferences.h"
#include "platform/plainfile.h"
#include "platform/readbounds.h"

#include "imagery/settings_vars.h"
#include "platform/codepage.h"
#include "platform/helpers.h"
#include "runtime/download.h"
#include "runtime/programfolder.h"
#include "runtime/settings.h"
#include "runtime/settings_vars.h"
#include "runtime/versioncheck.h"
#include "terrain/settings_vars.h"

#include <QBuffer>
#include <QFile>
#include <QUrl>

namespace {

// The spelling under which the WWW switches are written to the settings file.
QString BoolText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

}  // namespace

QString PreferencesPageText(int page)
{
    switch (page) {
    case PrefPage::Proxy: return QStringLiteral("Проксі");
    case PrefPage::Updates: return QStringLiteral("Оновлення в Інтернеті");
    case PrefPage::Srtm: return QStringLiteral("SRTM");
    case PrefPage::LandCover: return QStringLiteral("Рослинність");
    case PrefPage::OpenStreetMap: return QStringLiteral("OpenStreetMap");
    case PrefPage::NationalMap: return QStringLiteral("NationalMap");
    case PrefPage::Toporama: return QStringLiteral("Toporama");
    // With no tile host set the caption is empty, the same answer as for an unknown page number.
    case PrefPage::VirtualEarth: return VirtualEarthTileHost.isEmpty() ? QString() : QStringLiteral("Virtual Earth");
    case PrefPage::GoogleMap: return GoogleMapTileHost.isEmpty() ? QString() : QStringLiteral("Google Map");
    default: return {};
    }
}

InternetMirrors ReadInternetMirrors(const QString& path)
{
    InternetMirrors m;
    // Within a settings file's bound: a large file reads as none.
    QBuffer file;
    // A file that cannot be read gives two empty lists and no error.
    if (!ReadPlainFileIntoBuffer(path, readbound::kSettings, file))
        return m;
    while (!file.atEnd()) {
        // One byte over the limit is asked for, so a line of exactly the limit still arrives with
        // its newline. A piece of that length without a newline was cut, and its remainder must be
        // read away or it would be parsed as a line of its own.
        QByteArray line = file.readLine(kInternetDatLineBytes + 1);
        if (line.size() > kInternetDatLineBytes && !line.endsWith('\n')) {
            // Too long: skip the rest of it.
            while (!file.atEnd() && !line.endsWith('\n'))
                line = file.readLine(kInternetDatLineBytes + 1);
            continue;
        }
        // Drops every carriage return, so files with either kind of line ending give the same
        // fields.
        line.replace('\r', QByteArray());
        if (line.endsWith('\n'))
            line.chop(1);
        QStringList fields;
        for (int i = 0; i < 3; ++i)
            fields << QString();
        if (SplitDelimitedLine(Cp1251ToString(line), fields, 0) < 3)
            continue;
        // Field 0 picks the list, field 1 is kept as it stands and field 2 is the address. A blank
        // address or another first field drops the line; the match is case-sensitive, so "SRTM" is
        // ignored. File order and duplicates are kept.
        const QString address = fields[2].trimmed();
        if (address.isEmpty())
            continue;
        if (fields[0] == QLatin1String("srtm"))
            m.srtm.append({fields[1], address});
        else if (fields[0] == QLatin1String("land"))
            m.land.append({fields[1], address});
    }
    return m;
}

InternetMirrors ProgramInternetMirrors()
{
    return ReadInternetMirrors(ProgramFolder() + QStringLiteral("/internet.dat"));
}

PreferencesValues CurrentPreferences()
{
    PreferencesValues v;
    const auto& s = InternetSettings;
    v.folder[PrefPage::Srtm] = SrtmLocalPath;
    v.mode[PrefPage::Srtm] = SrtmInternet;
    v.folder[PrefPage::LandCover] = LcvLocalPath;
    v.mode[PrefPage::LandCover] = LcvInternet;
    v.folder[PrefPage::OpenStreetMap] = s.OpenStreetMapPath;
    v.mode[PrefPage::OpenStreetMap] = s.OpenStreetMapSave;
    v.folder[PrefPage::NationalMap] = s.NationalMapPath;
    v.mode[PrefPage::NationalMap] = s.NationalMapSave;
    v.folder[PrefPage::Toporama] = s.ToporamaPath;
    v.mode[PrefPage::Toporama] = s.ToporamaSave;
    v.folder[PrefPage::VirtualEarth] = s.VirtualEarthPath;
    v.mode[PrefPage::VirtualEarth] = s.VirtualEarthSave;
    v.folder[PrefPage::GoogleMap] = s.GoogleMapPath;
    v.mode[PrefPage::GoogleMap] = s.GoogleMapSave;
    v.srtmUrl = SrtmInternetPath;
    v.landUrl = LcvInternetPath;
    v.useProxy = !s.Proxyname.isEmpty();
    // Splits at the first colon: "proxy:8080" gives the name "proxy" and the port "8080".
    // StorePreferences joins them the same way.
    const qsizetype colon = s.Proxyname.indexOf(':');
    if (colon >= 0) {
        v.proxyName = s.Proxyname.left(colon);
        v.proxyPort = s.Proxyname.mid(colon + 1);
    }
    v.passiveFtp = (s.ProxyFlag & 1) != 0;
    v.directFtp = (s.ProxyFlag & 2) != 0;
    v.userAgent = s.UserAgent;
    v.site1 = VersionCheckSettings.WWWsite1;
    v.site2 = VersionCheckSettings.WWWsite2;
    v.atStart = VersionCheckSettings.WWWstart;
    return v;
}

// Each step clears its own bit, keeps the other and sets its own again if asked: bit 0 for
// passive, bit 1 for direct. Flag 5 with passive off and direct on becomes 5 & 126 = 4, then (4 &
// 125) | 2 = 6. Bits 2 to 6 pass through, higher ones are dropped.
int ApplyFtpSwitches(int flag, bool passive, bool direct)
{
    flag = passive ? ((flag & 126) | 1) : (flag & 126);
    flag = direct ? ((flag & 125) | 2) : (flag & 125);
    return flag;
}

void StorePreferences(const PreferencesValues& v)
{
    auto& s = InternetSettings;
    // An empty string is the stored form of "no proxy", so switching the proxy off also forgets
    // its name and port.
    s.Proxyname = v.useProxy ? v.proxyName.trimmed() + ':' + v.proxyPort.trimmed() : QString();
    s.UserAgent = v.userAgent.trimmed();
    CloseInternet();
    s.ProxyFlag = qint16(ApplyFtpSwitches(s.ProxyFlag, v.passiveFtp, v.directFtp));

    // Modes are cast to 16 bits without a range check, so the caller must supply valid ones.
    SrtmInternet = int16_t(v.mode[PrefPage::Srtm]);
    SrtmLocalPath = v.folder[PrefPage::Srtm];
    SrtmInternetPath = v.srtmUrl;
    LcvInternet = int16_t(v.mode[PrefPage::LandCover]);
    LcvLocalPath = v.folder[PrefPage::LandCover];
    LcvInternetPath = v.landUrl;
    s.OpenStreetMapSave = qint16(v.mode[PrefPage::OpenStreetMap]);
    s.OpenStreetMapPath = v.folder[PrefPage::OpenStreetMap];
    s.NationalMapSave = qint16(v.mode[PrefPage::NationalMap]);
    s.NationalMapPath = v.folder[PrefPage::NationalMap];
    s.ToporamaSave = qint16(v.mode[PrefPage::Toporama]);
    s.ToporamaPath = v.folder[PrefPage::Toporama];
    s.VirtualEarthSave = qint16(v.mode[PrefPage::VirtualEarth]);
    s.VirtualEarthPath = v.folder[PrefPage::VirtualEarth];
    s.GoogleMapSave = qint16(v.mode[PrefPage::GoogleMap]);
    s.GoogleMapPath = v.folder[PrefPage::GoogleMap];
    VersionCheckSettings.WWWsite1 = v.site1;
    VersionCheckSettings.WWWsite2 = v.site2;
    VersionCheckSettings.WWWstart = v.atStart;

    // Built from the globals just assigned, not from v, so the file gets the trimmed and narrowed
    // values. A new setting needs an entry here besides its assignments above and in
    // CurrentPreferences.
    const std::pair<const char*, QString> keys[] = {
        {"OpenStreetMapPath", s.OpenStreetMapPath},
        {"OpenStreetMapSave", QString::number(s.OpenStreetMapSave)},
        {"NationalMapPath", s.NationalMapPath},
        {"NationalMapSave", QString::number(s.NationalMapSave)},
        {"ToporamaPath", s.ToporamaPath},
        {"ToporamaSave", QString::number(s.ToporamaSave)},
        {"VirtualEarthPath", s.VirtualEarthPath},
        {"VirtualEarthSave", QString::number(s.VirtualEarthSave)},
        {"GoogleMapPath", s.GoogleMapPath},
        {"GoogleMapSave", QString::number(s.GoogleMapSave)},
        {"SRTMinternetPath", SrtmInternetPath},
        {"SRTMlocalPath", SrtmLocalPath},
        {"SRTMinternet", QString::number(SrtmInternet)},
        {"LCVinternetPath", LcvInternetPath},
        {"LCVlocalPath", LcvLocalPath},
        {"LCVinternet", QString::number(LcvInternet)},
        {"WWWsite1", BoolText(VersionCheckSettings.WWWsite1)},
        {"WWWsite2", BoolText(VersionCheckSettings.WWWsite2)},
        {"WWWstart", BoolText(VersionCheckSettings.WWWstart)},
        {"Proxyname", s.Proxyname},
        {"UserAgent", s.UserAgent},
        {"ProxyFlag", QString::number(s.ProxyFlag)},
    };
    // Every key is written on each store, changed or not.
    for (const auto& [key, value] : keys)
        SaveIniSetting(QString::fromLatin1(key), value);
}

QString UpdateSiteCaption(int n)
{
    // An address that is empty or lacks a scheme parses to an empty host; the caption then shows
    // the site's number instead.
    const QString host = QUrl(UpdateSwitchSite(n)).host();
    if (host.isEmpty())
        return QStringLiteral("Перевірити на сайті %1 (адресу сайту не задано)").arg(n);
    return QStringLiteral("Перевірити на ") + host;
}
