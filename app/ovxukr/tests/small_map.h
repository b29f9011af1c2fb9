#pragma once
// A small map (80 x 60 cells at 150 m, centred at 49 N, 24 E) with its map picture,
// made the source picture: what the picture tools and views of a program test work on.

#include "picture/bitmaps.h"
#include "picture/picdoc.h"
#include "terrain/mapmodel.h"

#include <QImage>

// A new 81 x 61 map picture, plain green, on the corners of the map in MapRecord
// (ComputeMapCorners done).
inline PicDoc* GreenPictureOfTheMap()
{
    PicDoc* w = NewPictureDoc();
    QImage image(81, 61, QImage::Format_RGB32);
    image.fill(qRgb(40, 160, 40));
    w->WithFreeImage = true;
    w->dib = ImageToDib(image);
    w->PicCls();
    w->Pictype = 1;
    w->lon1 = w->lon4 = MapCorners.lon1;
    w->lon2 = w->lon3 = MapCorners.lon2;
    w->lat1 = w->lat2 = MapCorners.lat1;
    w->lat3 = w->lat4 = MapCorners.lat3;
    return w;
}

inline PicDoc* SmallMapWithPicture()
{
    ElevationGrid.Redim(81, 61);
    ElevationGrid.Fill(150);
    MapRecord = {};
    MapRecord.lon = 24;
    MapRecord.lat = 49;
    MapRecord.size = 8;
    MapRecord.hmin = MapRecord.hmax = MapRecord.hmoy = 150;
    ComputeMapCorners(MapRecord);
    PicDoc* w = GreenPictureOfTheMap();
    SourcePicture = w;
    return w;
}
