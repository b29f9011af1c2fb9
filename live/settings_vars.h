// Start-up settings of live positions (GPS and APRS). Header-only.
#pragma once
#include <QString>
#include <QtGlobal>

struct GpsSettingsRecord {
    qint32 GPSstatus = 0;     // flag bits; bit value 2 = log replay running
    qint16 GPSserial = 0;     // serial port number
    qint16 GPSspeed = 0;      // baud rate
    qint16 GPSunit = 0;       // own unit moved by GPS positions; 0 none
    QString GPSlog;           // log file
    QString GPSudp;           // UDP group or broadcast address
    qint32 GPSport = 0;       // its UDP port
    qint16 GPSTTL = 0;        // multicast time-to-live
    float GPStx = 0, GPSdraw = 0, GPSplay = 0;  // seconds between sends, redraws, replay steps
    QString LocalGPSHost;     // TCP host of a network GPS receiver
    qint32 LocalGPSport = 0;
};
inline GpsSettingsRecord GpsSettings;

struct AprsSettingsRecord {
    QString AprsHost;
    qint32 AprsPort = 0;
    qint16 AprsMode = 0;      // bit value 1 = APRS on
    qint16 AprsMinUnit = 0;   // first unit number APRS stations may take
    QString AprsServerFilter; // "APRSserverFilter" (written back as "AprsServerFilter")
    qint16 AprsLog = 0;
};
inline AprsSettingsRecord AprsSettings;

// This folder's rows of the program's settings table (live/settings.cpp).
#include <vector>
struct SettingRow;
void AddLiveSettings(std::vector<SettingRow>& rows);
