/*
 * Turns the pixel geometry of a picture into positions, and those into the centre and size of a
 * new map or the extreme cell of a grid; it also keeps the list of maps visited. ComputeMapFit,
 * FindPeakCell and StepMapHistory do the work, and thin wrappers (FitMapToSelection,
 * FindPeakOnMap, UpdateMapHistoryMenus) hand them the current map or call the hooks with what they
 * return. The fit and the history share MapPropertiesFill: the fit fills it as a modal window, the
 * history as a modeless one. A history step has to run before the buttons are worked out, because
 * these follow the state it changes.
 */
#include "terrain/maptools.h"
#include "platform/numbertext.h"
#include "platform/numeric.h"

#include "platform/helpers.h"
#include "runtime/commandindex.h"
#include "terrain/gridcell.h"

#include <algorithm>
#include <cmath>

// ---- fitting a map

MapFitResult ComputeMapFit(const PictureFrame& p, const PictureSelection& s)
{
    MapFitResult r;
    if (p.Pictype != 1 && p.Pictype != 2)
        return r;
    float lons[4], lats[4];
    if (s.visible) {
        const int w = int(std::lround(s.width)), h = int(std::lround(s.height));
        const float L = float(s.left), T = float(s.top);
        // The far corners are the last pixels inside the selection: a left of 10 and a width of 5
        // give the columns 10 and 14.
        const float xs[4] = {L, L + w - 1, L + w - 1, L};
        const float ys[4] = {T, T, T + h - 1, T + h - 1};
        for (int i = 0; i < 4; ++i) {
            lons[i] = 0, lats[i] = 0;
            PixelToLatLon(p, xs[i], ys[i], lons[i], lats[i]);
        }
        r.width = w;
        r.height = h;
    } else {
        // The order of the corners does not matter here: only their mean and their extreme
        // latitudes are used.
        const float cl[4] = {p.lon1, p.lon2, p.lon3, p.lon4};
        const float ca[4] = {p.lat1, p.lat2, p.lat3, p.lat4};
        std::copy(cl, cl + 4, lons);
        std::copy(ca, ca + 4, lats);
        r.width = p.ScaleWidth;
        r.height = p.ScaleHeight;
    }
    double sumLon = 0, sumLat = 0;
    for (int i = 0; i < 4; ++i)
        sumLon += lons[i], sumLat += lats[i];
    r.centreLon = float(sumLon / 4);
    r.centreLat = float(sumLat / 4);
    // Taken from the extremes rather than from two named corners, so a turned or flipped picture
    // still gives a positive span.
    const double span = double(*std::max_element(lats, lats + 4)) - double(*std::min_element(lats, lats + 4));
    // Written as a negation so that a NaN span is turned away too. The centre and the pixel size
    // are already set by then, but ok stays false.
    if (!(span > 0))
        return r;
    // Degrees to radians to kilometres along a meridian: a span of 0.5 degrees gives about 55.6
    // km.
    r.sizeKm = span * num::kDegToRadMap * num::kEarthRadiusKm;
    r.ok = true;
    r.fill.modal = true;
    // The centre's figures at a single's precision, taken from the mean itself: the
    // float nearest the mean can be a unit of its last digit off ("-71.40001").
    r.fill.Text1 = SingleFigureText(sumLon / 4);
    r.fill.Text2 = SingleFigureText(sumLat / 4);
    r.fill.Text3 = QString::number(r.width);
    r.fill.Text4 = QString::number(r.height);
    r.fill.Text6 = LocaleSigned(r.sizeKm, QStringLiteral("0.00"));
    return r;
}

bool FitMapToSelection(const PictureFrame& picture, const PictureSelection& selection)
{
    const MapFitResult r = ComputeMapFit(picture, selection);
    if (!r.ok)
        return false;
    // With the hook unset nothing opens, yet the answer is still true: it rests on the fit alone.
    if (OpenMapPropertiesHook)
        OpenMapPropertiesHook(r.fill);
    return true;
}

// ---- highest and lowest cell

PeakSearchResult FindPeakCell(const PictureFrame& p, const PictureSelection& s, bool lowest,
                              const ElevationGridType& grid, const MapCornersType& corners,
                              const GridCellLookup& cellOf)
{
    PeakSearchResult r;
    if (p.Pictype != 1 && p.Pictype != 2)
        return r;
    // 2. The pixel box.
    const double maxX = std::max(0, p.ScaleWidth - 1), maxY = std::max(0, p.ScaleHeight - 1);
    double x1 = 0, y1 = 0, x2 = maxX, y2 = maxY;
    if (s.visible) {
        // Holds a pixel within 0..hi, so a selection dragged past the picture stays on it: left 90
        // plus width 20 in a picture 100 wide becomes 99, not 110.
        auto hold = [](double v, double hi) { return std::max(0.0, std::min(hi, v)); };
        x1 = hold(std::round(s.left), maxX);
        y1 = hold(std::round(s.top), maxY);
        x2 = hold(std::round(s.left + s.width), maxX);
        y2 = hold(std::round(s.top + s.height), maxY);
    }
    // 3. The grid box, starting inverted and widened by every corner on the grid.
    const int nx = grid.nx(), ny = grid.ny();
    // On a grid 100 cells wide the box starts as 99..0, and a first corner in column 40 makes it
    // 40..40. If no corner hits a grid larger than one cell, the box stays inverted and the scan
    // does not run.
    int lowX = nx - 1, highX = 0, lowY = ny - 1, highY = 0;
    const double cx[4] = {x1, x1, x2, x2}, cy[4] = {y1, y2, y1, y2};
    // All four corners are converted because a turned picture has its extremes at any of them; the
    // box is upright, so it can take in cells outside such a picture.
    for (int i = 0; i < 4; ++i) {
        float lon = 0, lat = 0;
        PixelToLatLon(p, float(cx[i]), float(cy[i]), lon, lat);
        int gx = 0, gy = 0;
        if (cellOf && cellOf(lon, lat, gx, gy)) {
            lowX = std::min(lowX, gx), highX = std::max(highX, gx);
            lowY = std::min(lowY, gy), highY = std::max(highY, gy);
        }
    }
    // Guards the indexing against a lookup that answers outside the grid, and makes an empty grid
    // scan nothing: nx of 0 gives 0..-1.
    lowX = std::max(lowX, 0), lowY = std::max(lowY, 0);
    highX = std::min(highX, nx - 1), highY = std::min(highY, ny - 1);
    // Stored before the scan, so the caller gets the box even when no cell is found.
    r.lowX = lowX, r.highX = highX, r.lowY = lowY, r.highY = highY;
    // 4. The scan; a box without cells finds nothing.
    double best = lowest ? 1e10 : -1e10;
    for (int x = lowX; x <= highX; ++x) {
        for (int y = lowY; y <= highY; ++y) {
            const double e = grid(x, y);
            if (lowest ? e < best : e > best) {
                best = e;
                r.found = true;
                r.x = x, r.y = y;
                r.elevation = grid(x, y);
            }
        }
    }
    if (!r.found)
        return r;
    // 5. The position of the cell.
    r.lat = corners.lat3;
    // These corner values stand for a grid of one row or one column, where the divisions below
    // would be by zero.
    r.lon = corners.lon1;
    // Row 0 lies on lat3 and row ny - 1 on lat2: with 101 rows from 50 to 51 degrees, row 25 is at
    // 50.25.
    if (ny > 1)
        r.lat = float(corners.lat3 + double(r.y) / (ny - 1) * (double(corners.lat2) - corners.lat3));
    if (nx > 1)
        r.lon = float(corners.lon1 + double(r.x) / (nx - 1) * (double(corners.lon2) - corners.lon1));
    return r;
}

PeakSearchResult FindPeakOnMap(const PictureFrame& picture, const PictureSelection& selection, bool lowest)
{
    return FindPeakCell(picture, selection, lowest, ElevationGrid, MapCorners,
                        [](double lon, double lat, int& x, int& y) {
                            float fx = 0, fy = 0, e = 0;
                            uint8_t c = 0;
                            if (!LatLonToGridCell(lon, lat, fx, fy, e, 1, c))
                                return false;
                            // Cuts the fraction off, so a position at 12.9 belongs to cell 12.
                            x = int(fx), y = int(fy);
                            return true;
                        });
}

// ---- map history

MapHistoryPictures MapHistoryButtonPictures(const MapHistoryState& h)
{
    MapHistoryPictures p;
    // At entry 1 of 3 this gives 2 and 1, at entry 3 of 3 it gives 0 and 3; before the first map
    // both directions are unavailable (2 and 3).
    p.previous = h.position > 1 ? 0 : 2;
    p.next = h.position >= int(h.entries.size()) ? 3 : 1;
    return p;
}

bool StepMapHistory(MapHistoryState& h, int16_t what, MapPropertiesFill& fill)
{
    // Taken before anything is appended, so the new entry's number is count + 1.
    const int count = int(h.entries.size());
    if (what == 0) {
        if (h.position == 0) {
            h.position = 1;
            h.itemsEnabled = true;
        } else {
            // A new map goes to the end wherever the user stands: from entry 2 of 5 it becomes
            // entry 6, and entries 3 to 5 stay. At 32767, the limit of the 16-bit position, the
            // last entry is overwritten instead.
            h.position = int16_t(std::min(count + 1, 32767));
        }
        if (int(h.entries.size()) < h.position)
            h.entries.resize(size_t(h.position));
        MapHistoryEntry& e = h.entries[size_t(h.position - 1)];
        e.lat = MapRecord.lat;
        e.lon = MapRecord.lon;
        e.size = MapRecord.size;
        e.nx = ElevationGrid.nx();
        e.ny = ElevationGrid.ny();
        e.fileName = FileNameOfPath(MapFileName);
        // The map has just become current, so no window is asked for and fill is left untouched.
        return false;
    }
    if (what == 1) {
        // At either end the position stays put, but the step still answers true and shows the same
        // entry again.
        if (h.position > 1)
            --h.position;
    } else if (what == 2) {
        if (h.position < count)
            ++h.position;
    } else {
        return false;
    }
    // Catches a step back or forward while the history is empty, when position is 0 and the index
    // below would be -1.
    if (h.position < 1 || h.position > count)
        return false;
    const MapHistoryEntry& e = h.entries[size_t(h.position - 1)];
    fill.modal = false;
    fill.caption = QStringLiteral("Карта №") + QString::number(h.position) + QStringLiteral(" ../") + e.fileName +
                   QStringLiteral(" властивості");
    fill.Text1 = PlainFloatText(e.lon);
    fill.Text2 = PlainFloatText(e.lat);
    // Here these two boxes carry the grid's cell counts, not the pixel size of a picture.
    fill.Text3 = QString::number(e.nx);
    fill.Text4 = QString::number(e.ny);
    fill.Text6 = PlainFloatText(e.size);
    return true;
}

void UpdateMapHistoryMenus(int16_t what)
{
    MapPropertiesFill fill;
    // The step comes first: the menu items and the pictures below read the state it leaves in
    // MapHistory.
    const bool open = StepMapHistory(MapHistory, what, fill);
    // The menu's own items: the previous and the next map act only while they are
    // enabled, and from the first map on they stay so.
    if (MapHistory.itemsEnabled && CommandSurface.setEnabled) {
        CommandSurface.setEnabled(QStringLiteral("mnuFileMapPrev"), true);
        CommandSurface.setEnabled(QStringLiteral("mnuFileMapNext"), true);
    }
    const MapHistoryPictures pics = MapHistoryButtonPictures(MapHistory);
    if (MapHistoryPicturesHook)
        MapHistoryPicturesHook(pics.previous, pics.next);
    if (open && OpenMapPropertiesHook)
        OpenMapPropertiesHook(fill);
}
