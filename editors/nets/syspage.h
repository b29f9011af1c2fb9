// The radio systems page of the network properties window, on the model alone:
// the boxes of the selected system with their change handlers, the paired boxes
// W/dBm, µV/dBm and dBi/dBd kept in step, the antenna type, the viewer request and
// the pick and add of the systems library. The window (or a test) hands in its
// boxes as Box records; setting a box's text runs its change handler as a window's
// text box does.
#pragma once

#include "editors/nets/radiosys.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace syspage {

// ---- numbers ----

// The number a box holds: its trimmed text in the regional format or with "." (a
// "," read as "."); nullopt when it holds none.
std::optional<double> BoxNumber(const QString& text);
// Rounded to decimals, as plain number text in the regional format (no grouping,
// no trailing zeros): PlainNumber(5.0118723362727, 12) is "5.011872336273".
QString PlainNumber(double v, int decimals);
// A single as the boxes show it: at most 7 significant digits, regional.
QString SingleText(float v);
// A level in dBm as the dBm boxes show it: one decimal ("40.0").
QString DbmText(double dbm);

double DbmFromWatts(double watts);        // 10 log10(max(1E-12, W)) + 30
double WattsFromDbm(double dbm);          // 10^((dBm - 30) / 10)
double MicrovoltsFromDbm(double dbm);     // 10^((dBm + 107) / 20): -107 dBm is 1 µV
double DbmFromMicrovolts(double uv);      // 20 log10(µV) - 107
inline constexpr double kDipoleGain = 2.15;   // dBi of a dipole: dBd = dBi - 2.15

// ---- boxes ----

struct Box {
    std::function<QString()> text;
    // Writes the text; the box's change handler runs when it differs.
    std::function<void(const QString&)> setText;
    // Writes the trimmed text and selects it (SelectAllText); unset: setText.
    std::function<void(const QString&)> showText;
    std::function<void(bool red)> setRed;
    std::function<bool()> red;
};

// Reads the box as CheckRange does: red outside lo..hi or when it holds no number;
// answers the number clamped, or keep when it holds no number (the stored value
// stays: a letter typed is no value of 0).
double RangeCheck(double lo, double hi, const Box& box, double keep);

// The request the "Вигляд" button hands to the antenna pattern viewer.
struct ViewRequest {
    QString file;                 // PatternView.File
    std::optional<double> gain;   // LinkResults' antenna gain; nullopt: unchanged
    float viewAzimuth = -2;       // PatternView.ViewAzimuth: a fixed file, no view direction
    float antennaAzimuth = 0;     // CoverageSettings' antenna azimuth
    float tilt = 0;               // PatternView.Tilt
};

class SystemsPage {
public:
    Box Text10, Text12, Text13, Text14, Text15, Text16, Text19, Text21, Text22, Text23;
    // Combo4: its entries, the selected index (-1: none) and selecting an entry
    // without running its choice handler (the page calls Combo4Chosen itself).
    std::function<QStringList()> antennaEntries;
    std::function<int()> antennaIndex;
    std::function<void(int)> selectAntenna;
    // The selected system, row of List5 + 1 (below 1: none).
    std::function<int()> selectedSystem;
    // Shows the system's stored name in its rows of List5 and Combo3.
    std::function<void(int system)> renameRows;
    // The membership page shows the system height again.
    std::function<void()> updateheight;

    // Set while one box of a pair writes its partner.
    bool SystemFieldsBusy = false;

    // List5 click: shows system s in every box (each box stores its value back)
    // and the antenna type.
    void ShowSystem(int s);

    void Text10Changed();
    void Text12Changed();
    void Text21Changed();
    void Text13Changed();
    void Text22Changed();
    void Text15Changed();
    void Text23Changed();
    void Text14Changed();
    void Text16Changed();
    void Text19Changed();
    // Combo4 choice: entry 1 and up names the pattern file; entry 0 ("omni.ant") or
    // none stores an empty name.
    void Combo4Chosen();

    // A library pick: the record goes through the boxes into the selected system.
    // A pattern file that is no entry of Combo4 stops the pick after the gain (antenna,
    // height and cable loss stay) and is said in a message naming the file.
    // A record cut short is applied up to its last line and said in a message; the
    // values after it (antenna, height, cable loss) stay as they are.
    void ApplyRecord(const radiosys::Record& r);
    // The shown system as the library writes it.
    radiosys::Record Shown() const;
    // "Вигляд".
    ViewRequest View() const;

private:
    int System() const;
    void Show(const Box& b, const QString& text);
};

}  // namespace syspage
