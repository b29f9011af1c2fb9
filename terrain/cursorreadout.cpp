#include "terrain/cursorreadout.h"

#include "geo/coordtext.h"
#include "geo/settings_vars.h"
#include "terrain/gridcell.h"
#include "terrain/landcover.h"
#include "terrain/mapmodel.h"
#include "terrain/pointelev.h"
#include "terrain/settings_vars.h"

std::array<QString, 25> GridViewCells(bool onMap, int x, int y)
{
    std::array<QString, 25> cells;
    for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
            const int cx = x + i, cy = y - j;
            QString& t = cells[5 * j + i + 12];
            if (onMap && ElevationGrid.Contains(cx, cy))
                t = QString::number(ElevationGrid(cx, cy));
            else
                t = QStringLiteral("-");
        }
    }
    return cells;
}

CursorReadout ComputeCursorReadout(float lon, float lat)
{
    CursorReadout r;
    CursorReadoutInput in;
    in.lon = lon;
    in.lat = lat;
    in.format = CoordinateFormat;
    in.srtmUse = ElevationFromFiles;
    in.landCoverMode = LandCoverMode;

    // 1. The map cell.
    float fx = 0, fy = 0, elevation = 0;
    uint8_t cover = 0;
    in.onMap = LatLonToGridCell(lon, lat, fx, fy, elevation, 1, cover);
    if (in.onMap) {
        in.x = int32_t(fx);
        in.y = int32_t(fy);
        in.mapElevation = elevation;
        CursorPosition.x = in.x;
        CursorPosition.y = in.y;
        CursorPosition.elevation = elevation;
    }
    // 2. The elevation from the files.
    if ((in.format & kCursorElevation) && in.srtmUse > 0) {
        float e = 0;
        const int16_t row = GetElevation(lat, lon, e);
        if (row >= 0 && row < int16_t(ElevationSources.size())) {
            in.fileElevation = e;
            in.sourceType = ElevationSources[size_t(row)].type;
        }
    }
    // 3. The land-cover class.
    if ((in.format & kCursorLandCover) && in.landCoverMode) {
        int c = -1;
        if (in.srtmUse == 0) {
            // Without land-cover data the grid's zeros would read as water.
            if (in.onMap && LandCoverGridRead && LandCoverGrid.Contains(in.x, in.y))
                c = LandCoverGrid(in.x, in.y);
        } else {
            c = GetLandCover(lat, lon);
        }
        if (c >= 0 && c < int(LandCoverClassTables.name.size())) {
            in.hasClass = true;
            in.className = LandCoverClassTables.name[size_t(c)];
        }
    }
    // 4. The locator.
    if (in.format & kCursorLocator)
        in.locator = FormatLocator(lon, lat);
    r.line = CursorReadoutLine(in);
    r.onMap = in.onMap;
    r.decLat = DecimalDegreeText(lat);
    r.decLon = DecimalDegreeText(lon);
    CursorPosition.lon = WrapLongitude(lon);
    CursorPosition.lat = lat;

    r.cells = GridViewCells(in.onMap, in.x, in.y);
    r.position = FormatLat(lat) + QStringLiteral("  ") + FormatLon(lon);
    r.locator = FormatLocator(lon, lat);
    return r;
}
