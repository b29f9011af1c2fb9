// Program-wide values of the application shell that start-up reads from the
// settings store and the closing sequence writes back. Header-only, so that any
// folder can include it. Other folders' groups live in <folder>/settings_vars.h.
#pragma once
#include <QString>
#include <QtGlobal>

// Installation identifier ("AppId"); made from the volume serial when empty.
inline QString AppId;

// The internet values, each named by its settings key.
struct InternetSettingsRecord {
    // Cache folder and download mode (0 download, 1 download and keep, 2 local only)
    // of each map service.
    QString OpenStreetMapPath, NationalMapPath, ToporamaPath, VirtualEarthPath, GoogleMapPath;
    qint16 OpenStreetMapSave = 0, NationalMapSave = 0, ToporamaSave = 0, VirtualEarthSave = 0,
           GoogleMapSave = 0;
    QString Proxyname;     // empty = no proxy
    qint16 ProxyFlag = 0;  // bit value 1 passive FTP, 2 direct FTP
    QString UserAgent;     // never empty after start-up
};
inline InternetSettingsRecord InternetSettings;
inline constexpr const char* kDefaultUserAgent = "Mozilla/5.0 (compatible: Orvanta)";

// The font of texts drawn on pictures.
struct DrawFontRecord {
    QString Name;
    qint16 Size = 0;
    bool Bold = false;
    bool Italic = false;
    bool Transparent = false;
};
inline DrawFontRecord DrawFont;

// The new-version check: the two sites and the check at start-up.
struct VersionCheckRecord {
    bool WWWsite1 = false;
    bool WWWsite2 = false;
    bool WWWstart = false;
};
inline VersionCheckRecord VersionCheckSettings;

// Values start-up sets for the whole run.
inline bool StartupDone = false;
inline qint16 ProfileExportPoints = 0;  // MaxPflPts + 1 limited to 3..2000

// The project file in use ("LastProject"): the recent list, the picture windows'
// captions and the project model name it.
inline QString NetFileName;
// Setting "DownloadLimitMB": raises every download's size cap to this many MB
// (0 = the caps by kind, see DownloadSizeCap).
inline int DownloadLimitMB = 0;
