// Position texts: degrees, minutes and seconds with hemisphere letters, and the
// Maidenhead locator.
#pragma once

#include <QLocale>
#include <QString>

// The finer forms (tenths of a second) of the last latitude and longitude written
// by FormatLat and FormatLon.
extern QString LastLatText;
extern QString LastLonText;
// The two as people read them: "latitude longitude" with the locale's decimal
// separator in their tenths (LastLatText and LastLonText keep the point).
QString LastFinePositionText(const QLocale& locale = QLocale());

// Latitude in whole seconds, for example 45°30'00"Пн (clamped to -90..90); also
// sets LastLatText to the tenth-of-second form.
QString FormatLat(float lat);

// Longitude in whole seconds with three degree digits, for example 073°30'00"Зх
// (wrapped once into -180..180); also sets LastLonText.
QString FormatLon(float lon);

// The six-character Maidenhead locator of a position while the selected grid is
// "QRA"; otherwise the grid reference of that grid.
QString FormatLocator(float lon, float lat);

// Centre of the subsquare that a Maidenhead locator names. Never rejects a text:
// each character is held to its range and missing ones count as 0.
void DecodeLocator(const QString& locator, double& lon, double& lat);

