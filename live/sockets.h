// The small socket layer under the network feeds: the library start and stop, the
// host name look-up, the TCP client of a host that serves NMEA sentences, and the
// closing of the GPS feeds' sockets with their lamps. POSIX sockets.
#pragma once
#include <QString>
#include <functional>

// 1 once the sockets layer is started; 0 or less when not (also after StopSockets).
extern int SocketsStarted;
// The TCP connection to the NMEA host, the position-sharing UDP socket, the APRS
// connection: -1 when none.
extern int GpsHostSocket;
extern int UdpSocket;
extern int AprsSocket;
// The APRS socket while its connect is in progress (-1 when none); it becomes
// AprsSocket once the host answered.
extern int AprsConnectingSocket;
// Gives up a connect in progress without a message (aprs.cpp).
void CancelAprsConnect();

// How long ConnectGpsHost waits for a host at most; the APRS connection gives its
// host as long.
inline constexpr int kGpsHostConnectSeconds = 10;

// Starts the sockets layer unless started; true when this call started it.
bool StartWinsock();
// Stops the sockets layer (the timer stop is the main window's).
void StopSockets();
// The first IPv4 address of a host as dotted text, or "" when it cannot be resolved.
QString ResolveHost(const QString& name);
// Connects GpsHostSocket to LocalGPSHost:LocalGPSport; on failure the status line
// says so and the socket is none. The GPS lamp shows in both cases.
void ConnectGpsHost();
// Closes the UDP and the NMEA host sockets and hides their lamps (Rx stays while an
// APRS connection is open).
void CloseGpsSockets();
// True while the APRS connection's socket is open.
bool AprsSocketOpen();
// Closes a socket handle (both directions' reading side shut first) and sets it to -1.
void CloseSocketHandle(int& socket);

// --- test side: replaces the host name look-up; an empty function restores it ---
void SetHostResolver(std::function<QString(const QString&)> resolver);
