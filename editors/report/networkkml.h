#pragma once
// The network as a KML file: a folder of placed stations and, for every visible
// net, a folder of coloured lines between its linked members.
#include <QByteArray>
#include <QString>

// True when the unit has a non-zero flags word and a position other than (0, 0).
bool UnitIsPlaced(int unit);

// The whole KML document for every placed unit and every visible net, with the
// link colours of the given relay mode (1: with relaying, 0: direct paths only).
QByteArray NetworkKmlBytes(int relayMode);

// Writes NetworkKmlBytes to fileName whole (an older file stays intact when the
// write fails). An empty name writes nothing. True only when the file was written.
bool ExportKML(const QString& fileName, int relayMode, QString* error = nullptr);
