/*
 * Holds the selected grid and the hook FormatLocator calls for other grids.
 */
#include "geo/coordgrid.h"
#include "platform/hookslot.h"

CoordinateGridType CoordinateGrid;
Hook<QString(double, double)> GridReferenceWriter{"GridReferenceWriter"};
