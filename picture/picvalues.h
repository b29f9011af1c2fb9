// The public values of a picture window, in their declaration order. A new
// window starts with zeros, empty strings and False.
#pragma once

#include "picture/bitmaps.h"

#include <QString>
#include <cstdint>

struct PicValues {
    QString Source;           // where the picture comes from
    QString filename;         // path of the picture file, or the generated name of a new one
    QString OwnFile;          // the file the picture was read from or last written to; "" if none
    int16_t Pictype = 0;      // 0 plain, 1 elevation map, 2 georeferenced, 3 perspective 3-D, 4 observation
    float lon1 = 0, lat1 = 0; // corner 1, top-left (north-west)
    float lon2 = 0, lat2 = 0; // corner 2, top-right
    float lon3 = 0, lat3 = 0; // corner 3, bottom-right
    float lon4 = 0, lat4 = 0; // corner 4, bottom-left
    // 3-D view values of a perspective picture.
    float amplx = 0, phi = 0, theta = 0, disto = 0, aper = 0, size = 0, ofx = 0, ofy = 0, w3 = 0, h3 = 0, q3 = 0;
    // Drawing values of an elevation map picture.
    int16_t Mapmode = 0;
    uint8_t city = 0;
    float light = 0, bri = 0, con = 0;
    uint8_t c1 = 0, adjust = 0;
    float hmin = 0, hmax = 0, hmoy = 0;
    float minx = 0, maxx = 0;
    bool inFocus = false;     // a mouse button went down on the picture
    bool PicIsNew = false;    // made or changed by the program and not saved since
    QString ObjDrive;         // folder of the overlay objects of a map picture
    bool WithFreeImage = false;
    Dib dib = nullptr;        // the window's bitmap, null = none
};

// The picture window operations that code without widgets calls on the window
// a picture box lies in (found as the box's parent window).
class PictureOps {
public:
    virtual ~PictureOps() = default;
    virtual void PicSet() = 0;
    virtual void PicCls() = 0;
};
