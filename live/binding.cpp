/*
 * Puts the GPS start, port read and NMEA parser into LiveHooks for later calls.
 */
#include "live/binding.h"

#include "live/gpsfeed.h"
#include "live/livehooks.h"
#include "live/nmea.h"

void BindLive()
{
    LiveHooks.startGps = [] { StartGps(); };
    LiveHooks.readGpsPort = [] { return ReadGpsPort(); };
    LiveHooks.parseNmea = [](const QString& sentence) { return ParseNmea(sentence); };
}
