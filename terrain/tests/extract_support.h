// Shared pieces of the extraction tests: maps over a given extent, recorded
// questions and a loopback file server that logs its requests.
#pragma once

#include "platform/promptsink.h"
#include "runtime/operation.h"
#include "terrain/mapmodel.h"

#include "testing/testsupport.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cmath>

namespace extract_test {

// A map of ny rows from latS to latN whose longitude extent comes as close to
// lonW..lonE as whole square cells allow; every cell set to fill.
inline void MakeMap(double latS, double latN, double lonW, double lonE, int ny, int16_t fill = -7)
{
    const double latc = (latS + latN) / 2;
    const int nx = int(std::lround((lonE - lonW) * std::cos(latc * kDegToRad) / (latN - latS) * (ny - 1))) + 1;
    ElevationGrid.Redim(nx, ny);
    ElevationGrid.Fill(fill);
    MapRecord = {};
    MapRecord.lat = float(latc);
    MapRecord.lon = float((lonW + lonE) / 2);
    MapRecord.size = float((latN - latS) * kEarthRadiusKm * kDegToRad);
    ComputeMapCorners(MapRecord);
}

// The texts of the message boxes asked since the last ClearPrompts().
inline QStringList AskedTexts()
{
    QStringList out;
    for (const PromptRequest& r : AskedPrompts())
        out << r.text;
    return out;
}

// A loopback file server that logs every request path.
using FileServer = testsupport::LoopbackFileServer;

}  // namespace extract_test
