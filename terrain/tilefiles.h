// The four cached tile files of the point readers (SRTM, DTED, ".dem", land cover);
// tile files and their folders are looked up without regard to letter case
// (runtime/pathnocase.h).
//
// Each reader keeps its last tile open between calls, in its slot of TileFileSlots
// (shell/timer.h): the periodic timer closes a slot whose file has not been used for
// more than 5 s, and the closing sequence closes them all. A reader tests its slot
// before it reuses the file.
#pragma once

#include "runtime/pathnocase.h"

#include <QString>
#include <array>
#include <functional>
#include <QtGlobal>

class QFile;

enum TileSlotIndex : int {
    TileSlotSrtm = 0,
    TileSlotDted = 1,
    TileSlotDem = 2,
    TileSlotLandCover = 3,
};

// The open file of a slot, or null when the slot is empty.
QFile* TileFile(int slot);

// Closes the slot's file, then opens path for reading into the slot and stamps its
// last use. False (slot empty) when the file cannot be opened.
bool OpenTileFile(int slot, const QString& path);

// Closes the slot's file and empties the slot.
void CloseTileFile(int slot);

// Stamps the last use of the slot's file (once per lookup).
void TouchTileFile(int slot);

// Reads n bytes at offset from the slot's file. False on a short or failed read
// (the file stays open).
bool ReadTileBytes(int slot, qint64 offset, char* dst, qint64 n);

// The folder an SRTM row's tiles are read from (and downloads keep them in), with its
// closing "/", whether or not it was typed or picked with one: the form the map
// extraction's folder check compares and shows. Empty for an empty folder.
QString SrtmFolderOf(const QString& folder);

// The four cached elevation and land-cover tile files; the timer closes one idle
// for more than 5 s, closing closes them all.
struct TileFileSlot {
    int fileNumber = 0;              // >= 1 while a file is open
    double lastUse = 0;              // seconds since midnight
    std::function<void()> close;     // closes the file; may be empty
    QString path;                    // the file open there (its QFile, opened from a descriptor, has no name)
};
extern std::array<TileFileSlot, 4> TileFileSlots;
void CloseAllTileFiles();
// Closes every file whose last use lies more than idleSeconds from now.
void CloseIdleTileFiles(double now, double idleSeconds);
