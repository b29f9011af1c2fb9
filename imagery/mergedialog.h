// What the merge dialog holds and decides without its window: the choices kept
// for the program run, its settings keys, the layer ranges of the sources, the
// presets taken from the target's ground resolution, the pattern a browsed
// folder suggests, and the dispatch of "Малювати" to the sources' procedures.
#pragma once
#include <QString>
#include <array>
#include <cstdint>

class PicDoc;

// Source indexes of the dialog (7 has neither option nor frame).
namespace MergeSource {
enum : int16_t {
    OtherPicture = 0, Files = 1, Terraserver = 2, Yahoo = 3, Toporama = 4, LandCover = 5, Adrg = 6,
    None = 7, VirtualEarth = 8, NationalMap = 9, Google = 10, OpenStreetMap = 11,
};
}
inline constexpr int kMergeSources = 12;

// The dialog's values for the whole run; the window is built anew at every showing.
struct MergeDialogRecord {
    int16_t OperationMode = 0;       // 0 replace, 1 add, 2 multiply, 3 bitwise
    int16_t SourceIndex = 0;
    std::array<int16_t, kMergeSources> SourceLayer{};   // never read from the settings
    int16_t MergeSourceCode = 0;     // source * 100 + layer as of the last "Малювати"
    std::array<float, kMergeSources> SourceContrast{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::array<float, kMergeSources> SourceBrightness{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    int16_t LegendPosition = 0;      // 0 no legend, 1..4 corner
    int16_t CadrgSelected = 0;
    QString LastMerge;               // file name of the other picture chosen
};
extern MergeDialogRecord MergeDialog;

// The keys of source i's levels: "MergeCon 05" (a blank before the two digits).
QString MergeContrastKey(int source);
QString MergeBrightnessKey(int source);
// Reads the dialog's settings into MergeDialog (only for a map-picture target):
// mode, source (the value / 100, toward zero, clamped to 0..11; the layer is not
// read), the levels of each source, the legend position, CADRG and the last
// other picture. A value that is not a number keeps what was held.
void ReadMergeSettings();
// Writes them, with the program settings the dialog also stores at every unload
// ("MergePath", "MergeFilter", "LandCoverFile", "ToporamaGrid").
void WriteMergeSettings();

// A layer brought into its source's range: sources 3, 9, 10 to 1..2; 4 to 0..4;
// 8 to 1..3; source 2 keeps its resolution digit and takes its theme tens to
// 0..2; the others to 0.
int16_t ClampSourceLayer(int source, int16_t layer);

// Metres per target pixel down the middle meridian; false when the picture gives
// none (rows of the same height, a non-finite value).
bool TargetMetresPerPixel(const PicDoc* target, double& metres);
// The web tile zoom at which a tile pixel spans about a target pixel: log2(360 / D)
// with D the degrees of longitude of 256 pixels across the middle latitude,
// rounded halves to even; false when there is none (no width, non-finite).
bool TargetTileZoom(const PicDoc* target, int& zoom);
// The resolution option (0 "1m" .. 5 "32m") for metres per pixel: the coarsest
// whose value is not above it; current when none.
int ResolutionOption(double metres, int current);
// The pattern a folder suggests: "*.bmp", "*.png" or "*.jpg" for the first kind
// it holds, "*.*" when none.
QString PatternForFolder(const QString& folder);
// A chart folder as typed: trimmed, its case kept.
QString ChartFolderOf(const QString& text);

// The values of one "Малювати".
struct MergeRequest {
    int16_t source = 0;
    int16_t layer = 0;
    int16_t mode = 0;
    int16_t zoom = 2;
    int16_t legendPosition = 0;
    bool cadrg = false;
    PicDoc* target = nullptr;
    PicDoc* other = nullptr;      // source 0: the chosen picture, null when none
    bool nearWhite = false;       // source 0: PicSaveOptions.PngWhiteTrans
};
// Calls the chosen source's procedure.
void DispatchMerge(const MergeRequest& request);
