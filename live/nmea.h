// NMEA 0183 sentences of a GPS receiver: the byte-by-byte assembler and the parser
// that moves the own GPS unit. No input or output here: the receiver (gpsfeed.h)
// hands the bytes in, tests feed them directly.
#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// The sentence being assembled, kept from one read to the next.
struct NmeaAssembler {
    static constexpr int kMaxText = 80;
    QString text;      // from "$", without "*"; the checksum characters at its end
    int checksum = 0;  // exclusive-or of the bytes between "$" and "*"
    int star = -1;     // 0 in the body, the text length once "*" came, -1 once handled
    int bodyLength = 0;  // of the sentence feed() handed on last: the text before its checksum

    // Takes one byte; answers the sentence when this byte (CR or LF) completed one
    // whose checksum matches, or any completed one when checkChecksum is false.
    std::optional<QString> feed(unsigned char byte, bool checkChecksum);
};

// The UTC time of the last accepted sentence with a time, "hh:mm:ss"; empty until then.
extern QString GpsTime;

// Takes one sentence (its body as assembled, without the checksum characters, or a
// log line less its last four characters):
// true when it is the chosen kind ("$GPRMC", or "$GPGGA" with bit 0x400) with a
// valid fix; then GpsTime, the own unit and the status line follow it.
bool ParseNmea(const QString& sentence);

