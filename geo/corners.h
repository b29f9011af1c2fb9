// Mapping between positions and picture pixels or map cells through four corner
// positions, overlap of four-corner areas, and the great-circle destination point.
//
// Corner order everywhere: 1 = north-west, 2 = north-east, 3 = south-east,
// 4 = south-west. Arrays below hold corner i at index i - 1. A frame that crosses
// the 180th meridian has eastern corners above 180 or western corners below -180.
#pragma once

#include <cstdint>

// What the corner model needs of a picture window: its kind (1 elevation map,
// 2 user-georeferenced picture; other kinds have no usable corners), its corner
// positions and the pixel size of its drawing area. Picture windows fill one of
// these from their public values.
struct PictureFrame {
    int16_t Pictype = 0;
    float lon1 = 0, lon2 = 0, lon3 = 0, lon4 = 0;
    float lat1 = 0, lat2 = 0, lat3 = 0, lat4 = 0;
    int32_t ScaleWidth = 0;    // drawing area width, pixels
    int32_t ScaleHeight = 0;   // drawing area height, pixels
};

// Position of a picture pixel (x from the left, y from the top) by bilinear
// interpolation of the corners, extrapolated outside. Only for Pictype 1 and 2;
// otherwise answers false and leaves lon and lat untouched. True when the pixel
// lies inside the picture.
bool PixelToLatLon(const PictureFrame& picture, float x, float y, float& lon, float& lat);

// Pixel of a position in a picture window (see LatLonToCornerPixel, mode Pictype).
bool LatLonToPixel(const PictureFrame& picture, float lon, float lat, float& x, float& y);

// Pixel of a position in any four-corner frame. Mode 1: a latitude/longitude
// rectangle; mode 2: any quadrilateral, the exact inverse of PixelToLatLon's
// bilinear mapping (of two solutions the one inside the frame, or nearest it);
// other modes compute nothing. x and y are
// always set (whole numbers, halves to even), also outside the frame; the answer
// is true when the position lies inside with a tolerance of 0.0001 of the frame.
bool LatLonToCornerPixel(const float lats[4], const float lons[4], int16_t mode, int32_t width,
                         int32_t height, float lat, float lon, float& x, float& y);

// Whether two four-corner areas overlap: a corner or the centre of one lies in
// the other.
bool AreasOverlap(const float latsA[4], const float lonsA[4], const float latsB[4], const float lonsB[4]);

// Great-circle destination on the 6367 km sphere from (lat, lon) over distanceKm
// at azimuth (degrees clockwise from north). False, outputs untouched, when the
// start or the destination is at a pole.
bool DestinationPoint(double lat, double lon, double distanceKm, double azimuth, float& latOut, float& lonOut);
