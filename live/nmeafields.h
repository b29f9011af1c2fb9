// The fields of an NMEA 0183 sentence and the position they hold, without any
// state: the GPS parser and the APRS decoder (raw GPS reports) read them alike.
#pragma once
#include <QString>
#include <QStringList>

// The fields after the sentence word, at most 20.
QStringList NmeaFields(const QString& sentence);
// Field k (from 1), or "" beyond the last.
QString NmeaField(const QStringList& fields, int k);
// Latitude and longitude from the fields from latField on (ddmm.mmm, N/S,
// dddmm.mmm, E/W); false when either number field is empty.
bool NmeaPositionFields(const QStringList& fields, int latField, float& lat, float& lon);
// The position of a "$GPRMC" (gga false) or "$GPGGA" sentence, whatever its fix.
bool NmeaPosition(const QString& sentence, bool gga, float& lat, float& lon);
