// frmData, "Параметри даних": where link elevations and land-cover classes come
// from (the map in memory or the data files, the five source rows, the no-data
// height), the number of profile points with the engine's performance test, the
// land-cover file and the clutter table with its file (terrain/datasources.h).
#pragma once
#include "platform/hookslot.h"

#include "terrain/datasources.h"
#include "terrain/enginetiming.h"

#include <QDialog>
#include <QPointer>

#include <array>
#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmData : public QDialog {
    Q_OBJECT
public:
    // Creating the window runs Form_Load.
    explicit frmData(QWidget* owner = nullptr);

    // ---- controls ----
    std::array<QPushButton*, 2> Command5{};   // page buttons
    std::array<QGroupBox*, 2> Frame4{};       // pages
    std::array<QRadioButton*, 2> Option1{};
    QGroupBox* Frame2 = nullptr;
    QCheckBox* Check1 = nullptr;
    std::array<QComboBox*, 5> Combo1{};
    std::array<QLineEdit*, 5> Text7{};
    std::array<QPushButton*, 5> Command7{};
    QLineEdit* Text8 = nullptr;   // no-data height
    QLineEdit* Text3 = nullptr;   // number of profile points
    QPushButton* Command3 = nullptr;   // performance test
    std::array<QRadioButton*, 2> Option2{};
    QLineEdit* Text24 = nullptr;
    QPushButton* Command4 = nullptr;
    QCheckBox* Check2 = nullptr;
    QCheckBox* Check3 = nullptr;
    std::array<QLabel*, 16> Label1{};     // clutter rows, created as needed
    std::array<QLineEdit*, 16> Text1{};
    std::array<QLineEdit*, 16> Text2{};
    QLabel* Label4 = nullptr;
    QPushButton* Command6 = nullptr;   // defaults
    QPushButton* Command8 = nullptr;   // load
    QPushButton* Command9 = nullptr;   // save
    QPushButton* Command1 = nullptr;   // OK
    QPushButton* Command2 = nullptr;   // cancel

    // Window fields.
    int16_t NoData = 0;
    int32_t Points = 2001;
    QString ImgPath;
    QString LcvPattern;

    // The performance test's engine and clock (unset: the engine library's LRnew
    // and a monotonic clock).
    EngineTimingCall TimingEngine;
    EngineTimingClock TimingClock;

    // ---- public operations ----
    void updatelh();

    // ---- handlers ----
    void Form_Load();
    void Command5_Click(int k);
    void Option1_Click();
    void Combo1_Click(int i);
    void Command7_Click(int i);
    void Text8_Change();
    void Text3_Change();
    void Option2_Click(int k);
    void Command4_Click();
    void Command6_Click();
    void Command8_Click();
    void Command9_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();   // PerformanceTest

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Build();
    std::vector<ClutterRowText> RowTexts() const;
    void ShowRows(const std::vector<ClutterRowView>& rows);
};

// Elevation data parameters (the Options menu's data command): remembers the
// land-cover file, shows the window modal over owner, lays the main window out
// again (relayout), then refreshes the land cover, forced when the file changed.
void RunDataParametersCommand(QWidget* owner, const std::function<void()>& relayout);
// The window while it is open (tests answer it through this).
extern QPointer<frmData> DataParametersWindow;
// Called with the window once it is loaded, in place of running it modal (tests
// answer it there). A headless run without it does not show the window.
inline Hook<void(frmData*)> DataWindowOpenedHook{"DataWindowOpenedHook", HookNeed::TestSeam};
// RefreshLandCover as the data command calls it (tests record it; unset:
// RefreshLandCover).
inline Hook<void(bool force)> DataRefreshLandCover{"DataRefreshLandCover", HookNeed::TestSeam};
