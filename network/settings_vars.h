// Start-up settings of the network data model. Header-only.
#pragma once
#include "runtime/settings_vars.h"   // NetFileName
#include <array>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Centre (degrees) and size (km) of the map of a new project.
struct HomePositionRecord {
    float lat = 0;
    float lon = 0;
    float size = 0;
};
inline HomePositionRecord HomePosition;
inline qint16 UnitFontSize = 0;      // 0 = unit labels in the small font
inline qint16 UnitShowIfMember = 0;  // 1 = draw only units of a shown net

// Settings of the coverage plots and studies that the network model and the
// drawing of legends share.
inline qint16 CombSize = 0;   // grid step in pixels of the cartesian coverage computations
inline qint16 PlotFlags = 0;  // "CombSav": option bits of the coverage windows

// Threshold of each signal level of the rainbow palette, in the unit of the
// coverage settings' ThresholdMode; entries 0 and 10 span the level legend.
inline std::array<float, 11> LevelValues{};

// Settings of the unit and network editors.
inline qint16 RadioSysFileIndex = 0;  // "RadioSysIndex": number of the systems library file
inline bool SetSlaveFlag = false;     // "SetSlave": subordinates point at the master

// ObjectEditorState, the state of the object editor and the colour files, lives
// with the colour file reader.
#include "terrain/settings_vars.h"

// This folder's rows of the program's settings table (network/settings.cpp).
#include <vector>
struct SettingRow;
void AddNetworkSettings(std::vector<SettingRow>& rows);

// The GPS receiver settings; moving units reads the UDP sharing bit.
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

// The APRS client settings; APRS stations take unit numbers from AprsMinUnit.
struct AprsSettingsRecord {
    QString AprsHost;
    qint32 AprsPort = 0;
    qint16 AprsMode = 0;      // bit value 1 = APRS on
    qint16 AprsMinUnit = 0;   // first unit number APRS stations may take
    QString AprsServerFilter; // "APRSserverFilter" (written back as "AprsServerFilter")
    qint16 AprsLog = 0;
};
inline AprsSettingsRecord AprsSettings;
// Per APRS station heard: its call sign, and (same index) the text of its last
// report. Grown and written by the APRS decoder; read by the unit labels.
inline QStringList AprsStationCalls;
inline QStringList AprsStationText;
