// The model side of the network properties window: its working copies with the net
// copy buffer, the packing of the variability word, the link line style and the
// propagation mode as the style page shows and stores them, the star-master role
// rule, the antenna direction texts and the request the membership page hands to
// the antenna pattern viewer. No window here; the window (editors/nets/ui) is thin
// over these.
#pragma once
#include "platform/hookslot.h"

#include "network/netmodel.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// ---- program-wide values of the window (kept while the program runs, never saved) ----
inline int16_t NetWindowTab = 0;      // page last shown
inline int16_t NetWindowUnit = 0;     // 1 + member row selected when the window last closed
inline int16_t NetWindowSystem = 0;   // 1 + system row last clicked

// ---- working copies ----

// The five (net, unit) values of one member.
struct NetMemberCopy {
    uint8_t member = 0;
    int16_t system = 0;
    float height = 0;
    int16_t azimuth = 0;
    int16_t tilt = 0;
};

// Copies of every net, member table and system taken when the window opens; Cancel
// puts them back. Net slot 0 is the copy buffer of "copy net" / "paste net" and is
// never filled from the model.
class NetWorkingCopies {
public:
    // Sizes the copies for the model as it is now (nets 0..n, units 1..m, systems 1..k).
    void Create();
    // Takes one system (record, cable loss, pattern file name).
    void TakeSystem(int system);
    // Takes one net (record, extra loss, the member tables of every unit).
    void TakeNet(int net);
    // Puts the systems back, then the nets with their extra loss and member tables.
    // Line style, propagation mode, the library and CurrentNet are not touched.
    void Restore() const;

    // The copy buffer: net into slot 0; slot 0 over net. Nothing for an invalid net.
    void CopyNet(int net);
    void PasteNet(int net) const;
    bool HasCopy() const { return hasCopy_; }

    int NetSlots() const { return int(nets_.size()); }
    const NetRecord& NetCopy(int slot) const { return nets_.at(size_t(slot)); }
    const NetMemberCopy& MemberCopy(int slot, int unit) const;

private:
    NetMemberCopy& Member(int slot, int unit);
    int units_ = 0;
    std::vector<NetRecord> nets_;
    std::vector<double> extraLoss_;
    std::vector<NetMemberCopy> members_;   // slot-major: slot * units + unit - 1
    std::vector<SystemRecord> systems_;    // index = system (0 unused)
    std::vector<float> cableLoss_;
    std::vector<QString> antenna_;
    bool hasCopy_ = false;
};

// ---- parameters ----

// VariabilityMode: Mod 100 the variability mode, \ 100 the extra-loss kind. Each
// setter changes only its own part; a result outside 16 bits leaves the word as it was.
inline int VariabilityModeOf(int16_t word) { return word % 100; }
inline int ExtraLossKindOf(int16_t word) { return word / 100; }
int16_t WithVariabilityMode(int16_t word, int mode);
int16_t WithExtraLossKind(int16_t word, int kind);

// Frequency boxes: white within 20..20000 MHz, light yellow outside.
bool FrequencyInUsualBand(double mhz);

// MaxRelays from the number of its box: limited to 0..20, halves to even.
int16_t RelayCountOf(double value);

// Topology word: the option keeps the visible bit; "visible" sets or clears it.
inline int16_t WithTopology(int16_t word, int code) { return int16_t((word & 256) | code); }
inline int16_t WithVisible(int16_t word, bool visible) { return int16_t(visible ? (word | 256) : (word & 255)); }

// ---- style page ----

struct LineStyleView {
    std::array<int, 2> threshold{};   // Text18(1) yellow, Text18(2) green, dB
    std::array<bool, 3> draw{};       // Check3(1) red, (2) yellow, (3) green
    bool dark = false;                // Check4
};
LineStyleView ShowLineStyle(const std::array<uint8_t, 3>& style);
// Entry 3 = 0; entry 2 = green + 50 limited to 1..99; entry 1 = the smaller of entry 2
// and yellow + 50 limited to 1..99; then the draw bits and the dark-background bit.
std::array<uint8_t, 3> StoreLineStyle(double yellowDb, double greenDb, const std::array<bool, 3>& draw, bool dark);

struct PropagationModeView {
    bool twoRay = false;        // Check5
    int option = 0;             // Option6 selected
    bool optionsEnabled = false;
};
PropagationModeView ShowPropagationMode(int32_t mode);
int32_t StorePropagationMode(bool twoRay, bool interference);

// ---- membership page ----

// The role choice for unit in net: it becomes a member with that role; in a star net
// (bit 0 of the topology word) with setMaster, choosing role 0 gives every other
// unit, member or not, role bit 0.
void ChooseMemberRole(int net, int unit, int role, bool setMaster);

// An own antenna height from the number of its box: 0.5..99999.
float MemberHeightOf(double value);
// Degrees to the tenths the direction tables hold, halves to even.
int16_t TenthsOf(double degrees);
// The numbers of the network window's boxes carry the user's decimal separator,
// as its systems page does (the boxes read "." and "," alike).
// Tenths of a degree as a plain number with its tenths ("123.4", "0", "-12.5").
QString TenthsText(int tenths);
// A plain number text of a stored value (up to 7 significant digits for a Single).
QString SingleText(float value);
QString DoubleText(double value);

// What the direction boxes show for a member pointed at unit target: the azimuth
// ("0.0"; 0 when it cannot be computed) and the elevation angle ("0.000000"),
// with the user's decimal separator.
struct PointedDirection {
    QString azimuth;
    QString elevation;
};
PointedDirection PointedDirectionTexts(int net, int unit, int target);

// ---- the antenna pattern viewer request of the membership page ----

struct NetPatternRequest {
    QString File;               // the system's pattern file
    double ViewAzimuth = 0;     // -2: no view direction
    double ViewElevation = 0;
    double Tilt = 0;
    double AntennaGain = 0;     // the system's antenna gain, dBi
    float CoverageAzimuth = 0;  // antenna azimuth for the plots, degrees (0.1)
};
// The request for unit's antenna in net (its system's file and gain, its direction).
NetPatternRequest MemberPatternRequest(int net, int unit);
// Writes the gain into LinkResults and the azimuth into CoverageSettings.
void ApplyPatternRequest(const NetPatternRequest& request);

// ---- services the window reaches through hooks ----
struct NetEditorHooksRecord {
    // Shows the antenna pattern viewer modally over owner for the request. Unset: nothing.
    Hook<void(const NetPatternRequest&, QObject* owner)> ShowPatternViewer{"NetEditorHooks.ShowPatternViewer"};
};
inline NetEditorHooksRecord NetEditorHooks;
