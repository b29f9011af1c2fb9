// Values of the coordinate texts that start-up sets for the whole run, as plain
// inline globals so that start-up can set them without linking the geo library.
#pragma once

#include <QString>

// The hemisphere letters of the degree-minute-second texts.
struct HemisphereLetterSet {
    QString north = QStringLiteral("Пн");
    QString south = QStringLiteral("Пд");
    QString east = QStringLiteral("Сх");
    QString west = QStringLiteral("Зх");
};
inline HemisphereLetterSet HemisphereLetters;
