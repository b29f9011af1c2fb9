// Geometry and selection rules of the main window's toolbar strip and status bar,
// free of widgets so that they are tested directly. Strip coordinates are pixels,
// status-bar coordinates twips.
#pragma once
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

#include "runtime/ui/windowplace.h"   // TwipsPerPixelAt

namespace mainlayout {

inline constexpr int ButtonCount = 64;  // 0..62 commands, 63 Stop
inline constexpr int StopButton = 63;
inline constexpr int LandCoverSwitch = 64;  // element of the selection array
using ButtonSelection = std::array<bool, 65>;

// The stored selection: 63 buttons and the land-cover switch.
inline constexpr const char* DefaultActBut =
    "1110110010011110101101000001010111110101001100000000010100000111";
// Reads the stored text; any length but 64 gives the default. Stop is always selected.
ButtonSelection ParseActBut(const QString& stored);
// The text written back: 64 characters, Stop left out.
QString BuildActBut(const ButtonSelection& sel);

// Whether button k starts a group (a separator stands before it).
bool StartsGroup(int k);

struct SeparatorLine {
    int x = 0, y1 = 0, y2 = 0;
};
struct ToolbarLayout {
    std::array<bool, ButtonCount> visible{};
    std::vector<SeparatorLine> separators;
    bool label4Visible = false;
    int label4Left = 0, label4Top = 0;
    int stripHeightTwips = 0;
    int rows = 1;
};
// Lays the strip out. buttonLeft/buttonTop keep the last position given to each button
// and are updated for the selected ones. innerWidthTwips is the window's inner width.
ToolbarLayout LayOutToolbar(const ButtonSelection& sel, int runLevel, double innerWidthTwips,
                            double twipsPerPixelX, double twipsPerPixelY, int label4Width,
                            int label4Height, std::array<int, ButtonCount>& buttonLeft,
                            std::array<int, ButtonCount>& buttonTop);

// The shown button whose hot area holds (x, y), searched from 63 down; -1 for none.
int ButtonAt(int x, int y, const std::array<int, ButtonCount>& buttonLeft,
             const std::array<int, ButtonCount>& buttonTop,
             const std::array<bool, ButtonCount>& shown);

// Status-bar panels, twips. Panel 0 holds the lamps, 1 the read-out, 2 the status, 3 the grip.
inline constexpr int LampPanelWidth = 1550;
inline constexpr int GripPanelWidth = 240;
struct StatusLayout {
    int panel1Left = 0, panel1Width = 1000;
    int panel2Left = 0, panel2Width = 1000;
    int panel3Left = 0;
    int progressWidth = 0;  // the bar's frame, from its left at 480
    bool gripVisible = false;
};
StatusLayout LayOutStatusBar(double outerWidthTwips, bool normalState);

// Twips per pixel for a logical dpi (runtime/ui/windowplace.h).
inline double TwipsPerPixel(double logicalDpi) { return TwipsPerPixelAt(logicalDpi); }

// Tool tips of the 64 buttons.
const QStringList& ButtonToolTips();
// Chooser background of button k's group.
unsigned GroupColour(int k);  // 0xRRGGBB

// Unit icon list: the .ico files of the program folder, then of its "icon" folder, each
// folder's names in ascending order without regard to case (full paths).
QStringList UnitIconFiles(const QString& programFolder);
inline constexpr int FirstFileIcon = 89;
inline constexpr int LastIconIndex = 1022;
// Gives each file that loads with both sides within 16..32 pixels the next index from 89,
// up to 1022; sizeOf answers a file's width and height (0, 0 when it cannot be loaded).
// Returns the files kept, in index order (element i has index 89 + i).
QStringList AssignUnitIcons(const QStringList& files,
                            const std::function<std::pair<int, int>(const QString&)>& sizeOf);

}  // namespace mainlayout
