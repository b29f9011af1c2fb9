// NMEA sentences with the position a receiver is to take from them (or none), for
// the live receiver and the route reader's NMEA logs alike. Positions worked out by
// hand: ddmm.mmm = dd + mm.mmm / 60.
#pragma once
#include <QByteArray>
#include <vector>

struct NmeaPositionCase {
    const char* name;
    QByteArray body;   // between "$" and "*"
    bool gga;          // a GGA sentence (else RMC)
    bool accepted;
    double lat, lon;
    // A route log reads an empty hemisphere as the south or the west, where a
    // receiver's sentence gives no position: the route's position when it differs.
    bool routeDiffers = false;
    double routeLat = 0, routeLon = 0;
};

inline std::vector<NmeaPositionCase> NmeaPositionCases()
{
    const double lat = 48 + 7.038 / 60, lon = 11 + 31.0 / 60;
    const QByteArray rmc = "GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W";
    const QByteArray gga = "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
    auto with = [](QByteArray s, const char* from, const char* to) { return s.replace(from, to); };
    return {
        {"GN talker", with(rmc, "GPRMC", "GNRMC"), false, true, lat, lon},
        {"GL talker", with(rmc, "GPRMC", "GLRMC"), false, true, lat, lon},
        {"GA talker, GGA", with(gga, "GPGGA", "GAGGA"), true, true, lat, lon},
        {"GN talker, GGA", with(gga, "GPGGA", "GNGGA"), true, true, lat, lon},
        {"short RMC ending in the hemisphere E", "GPRMC,123519,A,4807.038,N,01131.000,E", false, true, lat, lon},
        {"short RMC ending in the hemisphere W", "GPRMC,123519,A,4807.038,N,01131.000,W", false, true, lat, -lon},
        {"short RMC with an empty hemisphere", "GPRMC,123519,A,4807.038,N,01131.000,", false, false, 0, 0, true, lat, -lon},
        {"empty E/W", with(rmc, ",E,", ",,"), false, false, 0, 0, true, lat, -lon},
        {"empty N/S", with(rmc, ",N,", ",,"), false, false, 0, 0, true, -lat, lon},
        {"empty E/W in GGA", with(gga, ",E,", ",,"), true, false, 0, 0, true, lat, -lon},
        {"hemisphere letter X", with(rmc, ",N,", ",X,"), false, false, 0, 0},
        {"latitude minutes 60", with(rmc, "4807.038", "4860.000"), false, false, 0, 0},
        {"longitude minutes 60.5", with(rmc, "01131.000", "01160.500"), false, false, 0, 0},
        {"beyond 90 and 180", with(with(rmc, "4807.038", "9959.999"), "01131.000", "99959.999"), false, false, 0, 0},
        {"longitude 180.5", with(rmc, "01131.000", "18030.000"), false, false, 0, 0},
        {"latitude 90, longitude 180 W", with(with(rmc, "4807.038", "9000.000"), "01131.000,E", "18000.000,W"),
         false, true, 90, -180},
        {"letters in the latitude", with(rmc, "4807.038", "48a7.038"), false, false, 0, 0},
        {"degrees cut short", with(rmc, "4807.038", "4"), false, false, 0, 0},
        {"south and east in lower case", with(with(rmc, ",N,", ",s,"), ",E,", ",e,"), false, true, -lat, lon},
    };
}

// The NMEA checksum: the exclusive-or of the body's bytes, two upper-case hex digits.
inline QByteArray NmeaChecksum(const QByteArray& body)
{
    int sum = 0;
    for (char c : body)
        sum ^= uchar(c);
    return QByteArray::number(sum, 16).rightJustified(2, '0').toUpper();
}
