// The fields of an NMEA 0183 sentence and the position they hold, without any
// state: the GPS parser, the APRS decoder (raw GPS reports) and the route reader's
// NMEA logs read them alike, so one check decides what a position is.
#pragma once
#include <QString>
#include <QStringList>

// The sentence kinds that carry a position, whatever the talker.
enum class NmeaKind { Other, Rmc, Gga, Gll, Gns };

// The kind of a sentence from its word: "$" (optional), two talker letters, the
// sentence type; any case ("$GPRMC", "$GNRMC", "$GLGGA", "gnrmc" ...).
NmeaKind NmeaSentenceKind(const QString& sentence);
// The field of the latitude (from 1, after the word) in a sentence of that kind; 0
// for a kind without a position.
int NmeaLatField(NmeaKind kind);

// The fields after the sentence word, at most 20; a checksum ("*" and what follows)
// is split off before the fields, so it never sticks to the last field.
QStringList NmeaFields(const QString& sentence);
// Field k (from 1), or "" beyond the last.
QString NmeaField(const QStringList& fields, int k);
// What the coordinate fields of a sentence hold, read from latField on (ddmm.mmm,
// N/S, dddmm.mmm, E/W): a position; nothing at all (both numbers empty, as a
// receiver writes before it has a fix); or the first part that cannot be taken.
enum class NmeaPositionRead { Taken, Empty, BadLatitude, BadLongitude, BadNorthSouth, BadEastWest, OffTheGlobe };
// How an empty hemisphere field reads: no position (the receivers' own sentences),
// or as the south or the west (a route log: anything but "N" or "E" is negative).
enum class NmeaEmptyHemisphere { Refused, Negative };
// Both numbers must be complete (degrees of two and three digits, then minutes
// below 60), the hemispheres N or S and E or W in any case (or empty, as empty
// says), and the position finite and within +-90 / +-180. lat and lon are set only
// for Taken.
NmeaPositionRead ReadNmeaPositionFields(const QStringList& fields, int latField, NmeaEmptyHemisphere empty,
                                        float& lat, float& lon);
// The same for a receiver's sentence: true for a position (an empty hemisphere is
// none), lat and lon untouched otherwise.
bool NmeaPositionFields(const QStringList& fields, int latField, float& lat, float& lon);
// Whether a sentence of that kind reports a valid fix: RMC status "A", GGA quality
// above 0, GLL status "A", GNS a mode other than "N" (no fix) for some system.
// False for a kind without a position.
bool NmeaHasFix(NmeaKind kind, const QStringList& fields);
// The position of an RMC, GGA, GLL or GNS sentence of any talker, read only from a
// sentence with a valid fix (NmeaHasFix), as the GPS receiver reads it.
bool NmeaPosition(const QString& sentence, float& lat, float& lon);
