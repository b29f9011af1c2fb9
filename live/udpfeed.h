// Position sharing over UDP: the own unit (and units moved by hand) go out as 64-byte
// datagrams to a multicast group, a broadcast address or one station; datagrams of
// other stations move the units they name. One non-blocking POSIX socket serves both
// directions (UdpSocket, sockets.h). The monitor window and the receive log show
// what came in; a position script replays positions.
#pragma once
#include "platform/hookslot.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QtGlobal>
#include <functional>

// True while the position monitor window is open (it feeds the window, and the
// status line shows "UDP Rx" only while it is closed).
inline bool MonitorOpen = false;
// The monitor window's line for a unit (0: lines not addressed to a unit); bound by
// the window's folder.
inline Hook<void(int unit, const QString& text)> MonitorChangeHook{"MonitorChangeHook"};

// What kind of destination a sharing address is.
enum class ShareAddressKind { Broadcast, Dotted, Name };
ShareAddressKind ClassifyShareAddress(const QString& address);
// The datagram of a unit: "0000" number, longitude, latitude, 20-character name and
// GpsTime, each followed by TAB, in code page 1251, at most 99 bytes. Empty for a
// unit outside the table.
QByteArray UnitDatagram(int unit);
// What a received line says as a position datagram of this program: the unit number
// (columns 1-4), the position (the fixed columns of the longitude and latitude texts)
// and the 20-character name (columns 35-54). ok only when every fixed column holds
// what the sender puts there (TABs in columns 5, 20, 34 and 55, the degree sign, "'",
// the point of the seconds, the double quote and a hemisphere designator of the
// right axis), every number is digits, the minutes and seconds are below 60, the
// position lies on the earth and is not 0, 0 (what a sender without a fix has).
struct UdpPosition {
    bool ok = false;
    int unit = 0;
    float lon = 0;
    float lat = 0;
    QString name;
};
UdpPosition ReadUdpPosition(const QString& line);
// A sender's IPv4 address (host byte order) as "[192.168.001.010]".
QString SenderText(quint32 address);
// The line handed on for a datagram: its text padded with "-" to 68 characters, TAB,
// gpsTime or "00:00:00", TAB, the sender, TAB, the local time hh:mm:ss.
QString ReceivedLine(const QByteArray& datagram, quint32 sender, const QString& gpsTime, double secondsOfDay);
// The receive log of the day: "Log_" + own unit name (or "Багатоадресна") + "_" +
// month_day_year + ".txt", always directly in the program folder.
QString ReceiveLogPath(const QDate& date);

// Opens the sharing socket on GPSport for GPSudp (CloseGpsSockets first).
void OpenUdpGps();
// Sends one unit's datagram while the socket is open; nothing for a unit that was
// never placed (at 0, 0), nor for one whose datagram the receivers would not take
// (a position that reads as 0, 0; a unit number of more than four digits).
void SendUnitUdp(int unit);
// One waiting datagram as a received line, or "" when none waits (a datagram larger
// than 1536 bytes is dropped).
QString ReceiveUdpLine();
// Takes one received line and applies it; true when a line came and receiving is on.
bool ProcessUdp();
// Shows a line in the monitor and writes it to the receive log (bit 0x200).
void LogUdpLine(const QString& line);
// Replays a position script as a long operation.
void ReplayUdpScript(const QString& path);

// --- test side: socket options pass through this (level, name, value, the real
// call); an empty function restores the plain call ---
using SocketOptionCall = std::function<int(int level, int name, const void* value, unsigned length)>;
void SetSocketOptionSeam(std::function<int(int level, int name, const void* value, unsigned length,
                                           const SocketOptionCall& real)> seam);
