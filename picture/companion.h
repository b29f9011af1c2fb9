// Reading the georeference companions of a picture file: the ".dat" companion
// (kind, corners, source and the values a map or 3-D picture was drawn with)
// and the legacy ".adr" companion (source and two corners, longitudes counted
// positive to the west). Text is code page 1251 in the files.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

struct PictureCompanion {
    bool typeRead = false;
    int16_t Pictype = 0;
    float lon[4] = {0, 0, 0, 0};  // corners 1..4 at index 0..3
    float lat[4] = {0, 0, 0, 0};
    bool sourceRead = false;
    QString Source;
    // Drawing values of an elevation map picture (kind 1).
    int16_t Mapmode = 0;
    float maxx = 0, minx = 0, light = 0, con = 0, bri = 0;
    uint8_t c1 = 0, adjust = 0, city = 0;
    float hmin = 0, hmax = 0, hmoy = 0;
    QString ObjDrive;
    // 3-D view values of a perspective picture (kind 3); hmoy above is shared.
    float amplx = 0, phi = 0, theta = 0, disto = 0, aper = 0, size = 0, ofx = 0, ofy = 0, w3 = 0, h3 = 0,
          q3 = 0;
};

// Name of a picture's companion with another extension: the last 4 characters
// are the extension, or the last 3 when those 4 begin with "." (x.bmp and
// x.jpeg both give x.<ext>).
QString CompanionPath(const QString& picturePath, const QString& extension);

// Reads a ".dat" companion; every read error is passed over and the values not
// read stay as they were (0). False when the file cannot be opened as a plain
// file (opened once, without waiting): *openError (when given) is then the
// system's cause, 0 for a name that is there but is no plain file.
bool ReadDatCompanion(const QString& file, PictureCompanion& companion, int* openError = nullptr);

// Reads a legacy ".adr" companion: Source, corner 1 and corner 3; corners 2 and
// 4 follow from them. Read errors are listed in errors (one description each)
// and the reading goes on. False when the file cannot be opened (*openError as
// for ReadDatCompanion).
bool ReadAdrCompanion(const QString& file, PictureCompanion& companion, QStringList& errors,
                      int* openError = nullptr);

// Kind and corners only, from the ".dat" beside pictureFile (its name without
// the last 4 characters, a "." added unless it ends in one, then "dat"). lats
// and lons receive corners 1..4 at index 1..4; a corner the companion does not
// give (no line, or a line without two items) is 0 there, and *corners (when
// given) tells how many of the four it gives. Answers line 1 of the companion,
// or 0 without a companion (arrays untouched and no corner given then). Errors
// are passed over.
int16_t ReadPictureCorners(const QString& pictureFile, float lats[5], float lons[5], int* corners = nullptr);
// The corners a companion of kind must give for its picture to be placed: all
// four for an elevation map or a georeferenced picture (1, 2), none otherwise.
int CornersNeeded(int16_t kind);
