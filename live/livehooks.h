// The position feeds (GPS over the serial port, UDP positions, APRS) as the timer and
// the start-up call them. BindLive (live/binding.cpp) fills the built ones; a feed
// not built yet is on the not-built list, and the timer and the start-up skip an
// unset slot (a feed read then answers False).
#pragma once
#include "platform/hookslot.h"

#include <QString>

struct LiveHooksRecord {
    // Start-up: opens the GPS port and connects to the APRS server.
    Hook<void()> startGps{"LiveHooks.startGps"};
    Hook<void()> connectAprs{"LiveHooks.connectAprs"};
    // One timer tick: reads the GPS port (true: a full sentence came in), parses an NMEA
    // sentence (true: it was the chosen kind with a valid fix), serves one UDP datagram (true: one
    // was read), sends the unit's position by UDP, takes one APRS packet (true: one was read).
    Hook<bool()> readGpsPort{"LiveHooks.readGpsPort"};
    Hook<bool(const QString&)> parseNmea{"LiveHooks.parseNmea"};
    Hook<bool()> processUdp{"LiveHooks.processUdp"};
    Hook<void(int unit)> sendUnitUdp{"LiveHooks.sendUnitUdp"};
    Hook<bool()> receiveAprs{"LiveHooks.receiveAprs"};
};
inline LiveHooksRecord LiveHooks;
