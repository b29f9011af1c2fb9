// Values of the coordinate texts that start-up sets for the whole run, as plain
// inline globals so that start-up can set them without linking the geo library.
#pragma once
#include "platform/hookslot.h"

#include <QString>
#include <QtGlobal>
#include <functional>

// The hemisphere letters of the degree-minute-second texts.
struct HemisphereLetterSet {
    QString north = QStringLiteral("Пн");
    QString south = QStringLiteral("Пд");
    QString east = QStringLiteral("Сх");
    QString west = QStringLiteral("Зх");
};
inline HemisphereLetterSet HemisphereLetters;

// "CursLabel": bits of the cursor read-out (1 DMS, 2 locator/grid, 4 pixel,
// 8 elevation, 16 land-cover class; 0x20 marks a value that knows bits 8 and 16).
inline qint16 CoordinateFormat = 0;
// "Coor": the coordinate grid name as stored ("QRA", "UTM", "MGRS" or a file).
inline QString CoordinateGridName;
// Set by the coordinate subsystem: selects the grid named by "Coor" at start-up.
inline Hook<void(const QString&)> SetCoordinateGridHook{"SetCoordinateGridHook"};

// This folder's rows of the program's settings table (geo/settings.cpp).
#include <vector>
struct SettingRow;
void AddGeoSettings(std::vector<SettingRow>& rows);
