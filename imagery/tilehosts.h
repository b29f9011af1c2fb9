// The built-in servers of the map imagery sources. Each can be overridden by a
// settings key of ours, read at start-up and never written (imagery/settings.cpp).
#pragma once

// The WMS server of the Canadian map service (map types 4 and 9): "WmsHost".
inline constexpr const char* BuiltInWmsHost = "wms.cits.rncan.gc.ca";
// The base-map tile server of The National Map (map types 15 and 16): "NationalMapHost".
inline constexpr const char* BuiltInNationalMapHost = "basemap.nationalmap.gov";
// The map-sheet archive of the Canadian map sheets: "ToporamaHost".
inline constexpr const char* BuiltInToporamaHost = "ftp.geogratis.gc.ca";
