/*
 * Connects to the GPS host over TCP and keeps the socket descriptors of the live feeds in shared
 * integers, where -1 means closed. ConnectGpsHost resolves the host name, connects with a time
 * limit and reports through the status line and a lamp. CloseGpsSockets ends the GPS and UDP
 * sockets but leaves the APRS connection running; StopSockets closes that one.
 */
#include "live/sockets.h"

#include "live/feedstate.h"
#include "live/settings_vars.h"
#include "runtime/operation.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

int SocketsStarted = 0;
int GpsHostSocket = -1;
int UdpSocket = -1;
int AprsSocket = -1;
int AprsConnectingSocket = -1;

namespace {

// While this is empty, ResolveHost asks the system; setting an empty function brings the system
// lookup back.
std::function<QString(const QString&)> gResolver;

QString SystemResolve(const QString& name)
{
    const QByteArray host = name.trimmed().toUtf8();
    if (host.isEmpty())
        return {};
    addrinfo hints{};
    // IPv4 only, because the address is later parsed and connected as a sockaddr_in.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.constData(), nullptr, &hints, &list) != 0 || !list)
        return {};
    QString dotted;
    for (addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr) {
            char text[INET_ADDRSTRLEN] = {};
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
            if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
                dotted = QString::fromLatin1(text);
            // The first IPv4 address is taken; the others are not tried.
            break;
        }
    }
    freeaddrinfo(list);
    return dotted;
}

// Connects with a bounded wait; the socket is back in blocking mode afterwards.
bool ConnectBounded(int fd, const sockaddr_in& address, int seconds)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        return false;
    // On a non-blocking socket this usually returns at once with EINPROGRESS, and the poll below
    // does the waiting.
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    bool ok = rc == 0;
    if (!ok && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        do
            rc = ::poll(&p, 1, seconds * 1000);
        while (rc < 0 && errno == EINTR);
        int error = 0;
        socklen_t len = sizeof error;
        // A refused connection also makes the socket writable, so SO_ERROR decides; rc is 0 when
        // the time ran out.
        ok = rc == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
    }
    fcntl(fd, F_SETFL, flags);
    return ok;
}

}  // namespace

bool StartWinsock()
{
    // True only for the call that sets the flag; a repeated start answers false and changes
    // nothing.
    if (SocketsStarted >= 1)
        return false;
    SocketsStarted = 1;  // nothing to start on this system; the flag keeps its meaning
    return true;
}

void StopSockets()
{
    // Stopping the layer ends the connections still open (the APRS one stays open
    // until then).
    CloseSocketHandle(AprsSocket);
    CancelAprsConnect();
    if (SocketsStarted > 0)
        SocketsStarted = 0;
}

QString ResolveHost(const QString& name)
{
    return gResolver ? gResolver(name) : SystemResolve(name);
}

void SetHostResolver(std::function<QString(const QString&)> resolver) { gResolver = std::move(resolver); }

void CloseSocketHandle(int& socket)
{
    if (socket >= 0) {
        ::shutdown(socket, SHUT_RD);
        ::close(socket);
    }
    // Resetting the caller's variable makes a second close harmless; the system may already have
    // given the old number to another file.
    socket = -1;
}

void ConnectGpsHost()
{
    StartWinsock();
    // Drops the former connection first, since its descriptor is overwritten below.
    CloseSocketHandle(GpsHostSocket);
    const QString dotted = ResolveHost(GpsSettings.LocalGPSHost);
    GpsHostSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(GpsSettings.LocalGPSport));
    // A name that did not resolve gives an empty text, which fails here, so no connection is
    // tried.
    const bool parsed = inet_pton(AF_INET, dotted.toLatin1().constData(), &address.sin_addr) == 1;
    // The port is tested before connecting because quint16 above cuts it: 70000 would become 4464.
    const bool connected = GpsHostSocket >= 0 && parsed && GpsSettings.LocalGPSport > 0 &&
                           GpsSettings.LocalGPSport <= 65535 &&
                           ConnectBounded(GpsHostSocket, address, kGpsHostConnectSeconds);
    if (!connected) {
        SetStatus(QStringLiteral("Помилка підключення GPS"));
        CloseSocketHandle(GpsHostSocket);
    }
    // The lamp appears after a failed attempt too.
    ShowLamp(0, true);
}

bool AprsSocketOpen() { return AprsSocket > 0; }

void CloseGpsSockets()
{
    PaintLamp(1, LampClosed);
    PaintLamp(2, LampClosed);
    CloseSocketHandle(UdpSocket);
    ShowLamp(1, false);
    // Lamp 2 stays visible while the APRS socket is open, as that connection outlives this call.
    if (!AprsSocketOpen())
        ShowLamp(2, false);
    CloseSocketHandle(GpsHostSocket);
}
