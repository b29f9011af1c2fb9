// The city file "cities.dat" as the city picker lists it: comma-separated lines
// (double quotes honoured) of which fields 2, 3 and 4 are the latitude, the
// longitude and the name. Longitudes count west-positive unless the first line
// read while the list is still empty begins with the first five letters of the
// application name; from that line on they are taken as they stand.
#pragma once

#include <QString>
#include <QStringList>

// The application name whose first five letters mark an east-positive file.
inline const QString kCityFileAppName = QStringLiteral("Orvanta");

// One list entry: name, 100 blanks, TAB, the latitude field as read, TAB, the
// signed longitude with "." as decimal point.
QString CityListEntry(const QString& name, const QString& latField, double lon);

// Reads the city file into list entries; a missing file gives none. Lines with
// fewer than four fields are skipped; numbers are read by their leading part.
QStringList ReadCityList(const QString& path);

// Reads an entry back: false (values untouched) without a second TAB.
bool ParseCityListEntry(const QString& entry, QString& name, float& lon, float& lat);
