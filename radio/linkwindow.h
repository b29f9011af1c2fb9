// The radio link window without its widgets: the texts of its two panels, the
// S-meter's look, the antenna height steps, the placement and the settings it
// keeps, the nets two units share, the antenna directions and the decisions of
// the view dispatcher and of the keys. The window (radio/ui/frmlink.h) is thin
// over these.
#pragma once
#include "platform/hookslot.h"

#include <QLocale>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class PictureBox;

// ---- number texts ----
// rnd(x, n): x rounded to n decimals (halves to even) in its shortest general form
// with the locale's decimal separator: 10, 1.5, 0.0002.
QString LinkRnd(double x, int decimals, const QLocale& locale = QLocale::system());
// The general text of a single-precision value: its shortest form, exponents as
// "1E-12".
QString LinkGeneralText(float v, const QLocale& locale = QLocale::system());

// ---- the panels ----
// Transmitter power: "10 W", "1.5 kW"; 0.001 W or less: the general text directly
// followed by "W". P is first raised to 1E-12.
QString LinkPowerText(float watts, const QLocale& locale = QLocale::system());
// rnd(10 log10 P + 30, 2) & " dBm" (P raised to 1E-12).
QString LinkPowerDbmText(float watts, const QLocale& locale = QLocale::system());
// "EIRP=..." and "ERP=..." (ERP = EIRP x 0.60976); kW from 1000 W of EIRP on.
struct LinkEirpTexts {
    QString eirp;
    QString erp;
};
LinkEirpTexts LinkEirp(float watts, double gainDbi, double lineLossDb, const QLocale& locale = QLocale::system());
// The line loss of a side: the system's loss, then " + " or " - " and the part
// that the antenna height adds or saves (rnd 3), then " dB".
QString LinkLineLossText(float systemLoss, float unitLoss, const QLocale& locale = QLocale::system());
// Receiver threshold T (dBm) in microvolts: rnd(10^((T + 107) / 20), 4) & the
// microvolt unit; and rnd(T, 2) & " dBm".
QString LinkThresholdMicrovoltText(float thresholdDbm, const QString& microvoltUnit,
                                   const QLocale& locale = QLocale::system());
QString LinkThresholdDbmText(float thresholdDbm, const QLocale& locale = QLocale::system());
// Field strength (dBuV/m) the receiver needs: T + L - G + 77.21 + 20 log10 f.
float LinkRequiredFieldStrength(float thresholdDbm, float lineLossDb, double gainDbi, double freqMHz);
// rnd(E, 2) & " dB" & microvolt unit & "/m".
QString LinkRequiredFieldText(float fieldStrength, const QString& microvoltUnit,
                              const QLocale& locale = QLocale::system());

// Everything the profile view writes into the panels for a link in a net.
struct LinkPanelTexts {
    std::array<QString, 2> role;        // labels 0 and 10
    std::array<bool, 2> roleKnown{};    // false: the role label stays as it was
    std::array<int, 2> system{};        // radio system of A and B in the net (0: none)
    QString power, powerDbm, lossA, eirp, erp;    // labels 2, 3, 4, 7, 8
    QString lossB, thresholdUv, thresholdDbm, field;  // labels 15, 16, 17, 12
    QString heightA, heightB, freqMin, freqMax;   // Text1(0), Text1(1), Text2(0), Text2(1)
    float requiredField = 0;
};
// The role names of the net's topology (RoleNames after NetTopologyName) are given.
LinkPanelTexts LinkPanelsFor(int net, int unitA, int unitB, double pathGainA, double pathGainB, double freqMHz,
                             const std::array<QString, 3>& roleNames, const QString& microvoltUnit,
                             const QLocale& locale = QLocale::system());

// ---- what a recompute shows of the pair ----
// Every figure the window shows belongs to the pair it shows: a recompute fills
// a figure from that pair or clears it, and leaves none of a pair before.
struct LinkShownPlan {
    // The pair's own figures in its net: roles, systems, power, line losses,
    // receiver threshold, antenna heights and frequencies. Without a shared net
    // every panel value is empty.
    bool panels = false;
    // The figures of the computed link: EIRP, ERP and the field strength the
    // receiver needs (they take the antenna gains toward the other end).
    bool linkFigures = false;
    // A profile to read: the cursor line, the read-out table, the gains toward
    // the point, the S-meters and the level on the status line. Without one the
    // link before goes from the maps and the status line.
    bool profile = false;
};
// The plan for the pair unitA -> unitB in net (0: no shared net) whose profile
// has the given number of intervals after the recompute (one interval or none:
// the two stand on one spot or one lies off the map, and nothing was computed).
LinkShownPlan PlanLinkShown(int net, int unitA, int unitB, int intervals);
// The panels as the plan has them: LinkPanelsFor's texts for a pair with a net,
// the link's figures only when it was computed, every other text empty (a role
// number outside the topology's three roles too).
LinkPanelTexts LinkPanelsShown(const LinkShownPlan& plan, int net, int unitA, int unitB, double pathGainA,
                               double pathGainB, double freqMHz, const std::array<QString, 3>& roleNames,
                               const QString& microvoltUnit, const QLocale& locale = QLocale::system());

// ---- the S-meter ----
// Twelve segments on a 195 x 11 scale; segment i (1..12) fills
// (16 i - 14, 2)-(16 i - 2, 8).
inline constexpr double kSMeterScaleWidth = 195;
inline constexpr double kSMeterScaleHeight = 11;
struct SMeterLook {
    int reading = 0;                 // rounded, halves to even
    std::array<QRgb, 12> segment{};  // 0xRRGGBB
    QString caption;                 // "S0", "S9+20", "S-100"
    QRgb captionColour = 0;
};
SMeterLook SMeterFor(float reading);

// ---- antenna heights ----
inline constexpr double kLinkHeightMin = 0.5;
inline constexpr double kLinkHeightMax = 99999;
// The "-" and "+" buttons: n(2 (v -/+ 0.5)) / 2, limited.
double LinkHeightButton(double v, bool up);
// Page Up / Page Down: n(v / step +/- 1) x step, limited.
double LinkHeightPage(double v, double step, bool up);
// 0.1 with Shift alone, 10 with Ctrl alone, 1 otherwise.
double LinkHeightStep(bool shift, bool ctrl);

// ---- placement and settings ----
// Edge = max(0, min(screen - window, saved)); a saved text that is no number keeps
// the current edge.
int LinkWindowEdge(int screen, int window, const QString& saved, int current);
// "LinkAntDraw": a number (default 3), anything else 0.
int16_t LinkPatternOptionsFrom(const QString& text);
// "ShwLnkCoor" as a Boolean ("0", "False" false; "True", other numbers true).
bool LinkShowCoordinatesFrom(const QString& text);
QString LinkShowCoordinatesText(bool on);

// ---- the nets of two units ----
struct LinkNetList {
    QStringList names;           // entries of the net list
    std::vector<int16_t> nets;   // net of each entry (0 for "no shared net")
    int selected = 0;
};
inline const QString kNoSharedNet = QStringLiteral("Немає спільної мережі");
// The nets both units are members of (when both are placed), the net of plotNet
// preselected, else the first; without one the single entry kNoSharedNet.
LinkNetList LinkSharedNets(int unitA, int unitB, int plotNet);

// The names the window's lists show, as the project holds them now: every unit
// and every radio system in number order, and the entries of the net list (by
// net number, 0 for kNoSharedNet).
struct LinkListNames {
    QStringList units, systems, nets;
};
LinkListNames LinkListNamesNow(const std::vector<int16_t>& listedNets);

// ---- antenna directions ----
struct LinkAntennaDirection {
    double azimuth = 0;   // degrees
    double tilt = 0;      // degrees
};
// NetMemberAzimuth 10000 + k points the antenna at unit k (a k outside Units
// gives 0, 0), else tenths of a degree.
LinkAntennaDirection LinkAntennaDirectionOf(int net, int unit);

// ---- the view dispatcher ----
struct LinkViewPlan {
    bool run = false;              // false: nothing but clearing ViewBusy
    bool toggleCoordinates = false;
    bool showLabel2 = false;
    bool prepare = false;          // grey picture, cursor and read-out hidden, S-meters 0
    int view = 0;                  // 1 profile, 3 details, 4 range, 5 distribution, 7 large; 0 none
};
LinkViewPlan PlanLinkView(int index, bool routeWindowOpen, bool showCoordinates);
// The details view's scale: n = max(intervals, 100); left -0.05 n, width 1.1 n.
void LinkDetailsScale(int intervals, double& left, double& width);

// ---- the keys ----
enum class LinkFocus { Other, List, Picture, Height0, Height1 };
enum class LinkKeyAction {
    None, Stop, Close, PictureKeys, FocusPicture, ToggleSide, Side0, Side1, PageUp, PageDown, Left, Right, Up
};
// The decision for key (Qt key code, or 219 / 221 for Ctrl+[ / Ctrl+]) with the
// modifiers, while runLevel runs; PictureKeys is followed by the others when the
// key is one of Ctrl's own (the caller asks again with pictureKeysDone).
struct LinkKeyPlan {
    bool pictureKeys = false;   // hand the key to the picture windows first
    LinkKeyAction action = LinkKeyAction::None;
    bool updateSides = false;   // UpdateSideControls(ActiveSide)
};
LinkKeyPlan PlanLinkKey(int key, bool shift, bool ctrl, bool alt, int runLevel, LinkFocus focus, bool sameUnits);

// ---- the large window ----
// Large link windows made in this run ("Шлях1", "Шлях2", ...): the link window
// is made anew after each close, the count goes on.
inline int LargeWindowCount = 0;

// ---- hooks of subsystems that the window calls ----
// The route coverage window is open (its menu items from 6 on are disabled).
// Unset: false.
inline Hook<bool()> LinkRouteWindowOpenHook{"LinkRouteWindowOpenHook"};
// Ctrl + key for the picture windows (switching among them). Unset: nothing.
inline Hook<void(int key, int shift)> LinkPictureWindowKeysHook{"LinkPictureWindowKeysHook"};

// The observation views and flights of the link window, drawn by the 3-D views.
// Unset: reported as not built yet.
struct LinkObservationHooksRecord {
    // Draws the terrain seen from unitA toward unitB with a horizontal view angle
    // (degrees) into picture; with NewPictureFlag set it opens a new picture window
    // and points picture at that window's box. stereo: the red/cyan pair; frames
    // above 0 ask for a flight along the path.
    Hook<void(PictureBox*& picture, int16_t net, int16_t unitA, int16_t unitB, float viewAngle, bool stereo,
              int16_t frames)>
        DrawObservationView{"LinkObservationHooks.DrawObservationView"};
    // Shows the animation window and writes a flight along the path through it.
    Hook<void(float viewAngle, int16_t unitA, int16_t unitB, int16_t net, bool stereo)> AnimateFlight{
        "LinkObservationHooks.AnimateFlight"};
    // Plays the saved flight frames at that many frames a second.
    Hook<void(double framesPerSecond)> PlayFlightFrames{"LinkObservationHooks.PlayFlightFrames"};
};
inline LinkObservationHooksRecord LinkObservationHooks;
