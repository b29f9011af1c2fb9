// frmMapPro, "Властивості карти": the centre, the size in pixels and kilometres and
// the five elevation source rows of the map to extract, with a preview of its
// corners; "Видобути" runs the map extraction (terrain/mapproperties.h).
#pragma once
#include "platform/hookslot.h"

#include "terrain/mapproperties.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmMapPro : public QWidget {
    Q_OBJECT
public:
    // Creating the window runs Form_Load. owner: the main window (the window stays
    // a top-level window of its own, shown over its owner).
    explicit frmMapPro(QWidget* owner = nullptr);

    // ---- controls ----
    QLineEdit* Text1 = nullptr;   // centre longitude
    QLineEdit* Text2 = nullptr;   // centre latitude
    QLineEdit* Text3 = nullptr;   // width, pixels
    QLineEdit* Text4 = nullptr;   // height, pixels
    QLineEdit* Text5 = nullptr;   // width, km (computed)
    QLineEdit* Text6 = nullptr;   // size (north-south), km
    QLineEdit* Text8 = nullptr;   // MapNoData
    std::array<QComboBox*, 5> Combo1{};
    std::array<QLineEdit*, 5> Text7{};
    std::array<QPushButton*, 5> Command7{};
    QComboBox* Combo2 = nullptr;
    QCheckBox* Check1 = nullptr;   // option bit 1
    QCheckBox* Check2 = nullptr;   // IgnoreMissing
    QCheckBox* Check3 = nullptr;   // option bit 2
    QCheckBox* Check4 = nullptr;   // option bit 4
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command5 = nullptr;
    QPushButton* Command6 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label14 = nullptr;

    // Map size in pixels.
    int16_t MapWidth = 400;
    int16_t MapHeight = 400;

    // ---- public operations ----
    void updatefields();
    void updatesize();
    // The five source rows as ElevationSources holds them (loading, and after the
    // data sources window changed them while this window stays open).
    void ShowSourceRows();

    // ---- handlers ----
    void Form_Load();
    void Text1_Change();
    void Text2_Change();
    void Text3_Change();
    void Text4_Change();
    void Text6_Change();
    void Text8_Change();
    void Combo2_Click(int k);
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();   // MapExtraction
    void Command6_Click();
    void Command7_Click(int i);

    // The window leaves the screen and is deleted (unload).
    void Unload();
    // The last extraction's outcome (tests).
    MapExtractionOutcome LastOutcome = MapExtractionOutcome::NothingToDo;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Build();
};

// The one map properties window while it is loaded.
extern QPointer<frmMapPro> MapPropertiesWindow;

// Loads the window when it is not loaded, shows it modeless over owner and gives
// it the focus.
frmMapPro* ShowMapProperties(QWidget* owner);
// Loads the window when it is not loaded (owned by owner, placed where F8 opens it),
// without showing it.
frmMapPro* LoadMapProperties(QWidget* owner);
// Shows the loaded window modal, as the program shows its modal windows
// (ShowWindowObject), and returns once it is closed.
void ShowMapPropertiesModal(frmMapPro* window);

// The folder of an elevation source row, chosen in the folder dialog (its title
// names the row's kind); the row's folder box keeps its text when nothing is chosen.
void BrowseSourceFolder(QWidget* owner, const QComboBox* kind, QLineEdit* folder);
// Unloads the window when it is loaded (menus of the main window, network manager).
void UnloadMapProperties();

// The steps of the extraction bound to the program: picture windows, the units,
// the palette, land cover, the networks, the map history and the windows of other
// subsystems (terrain/ui/services.h). autoRedraw answers whether the View menu's
// automatic redraw is ticked.
MapExtractionSteps ProgramMapExtractionSteps();
// Set by the command registration: the View menu's automatic redraw item.
inline Hook<bool()> MapAutoRedrawTicked{"MapAutoRedrawTicked"};
