// Arbitrary bytes as a position datagram of another station: read as it arrives
// (code page 1251), and as the received line the monitor and the log get, which
// must read the same (the line is the datagram padded, then the local fields).
#include "fuzz/fuzzinput.h"
#include "live/udpfeed.h"
#include "platform/codepage.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using fuzzinput::Expect;
    const QByteArray datagram(reinterpret_cast<const char*>(data), qsizetype(size));
    const UdpPosition p = ReadUdpPosition(Cp1251ToString(datagram));
    const UdpPosition q = ReadUdpPosition(ReceivedLine(datagram, 0xC0A8010Au, QString(), 45296.0));
    Expect(p.ok == q.ok, "the received line reads as the datagram does");
    if (!p.ok)
        return 0;
    Expect(p.unit == q.unit && p.lon == q.lon && p.lat == q.lat && p.name == q.name,
           "the received line gives the datagram's unit, position and name");
    Expect(p.unit >= 0 && p.unit <= 9999, "the unit number has four digits");
    Expect(std::fabs(p.lon) <= 180 && std::fabs(p.lat) <= 90 && !(p.lon == 0 && p.lat == 0),
           "an accepted position lies on the earth and is not 0, 0");
    return 0;
}
