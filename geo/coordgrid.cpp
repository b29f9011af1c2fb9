#include "geo/coordgrid.h"

CoordinateGridType CoordinateGrid;
std::function<QString(double, double)> GridReferenceWriter;
