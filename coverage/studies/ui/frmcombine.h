// frmCombine, "Комбіноване декартове радіопокриття": the dialog that sets up a
// combined coverage study (fixed stations of one net against one mobile unit)
// and hands it on to CombinedCoverage (Draw), DrawStationPatterns (Preview) and
// LoadCoverageData (Load data); its two settings buttons write and read a ".cov"
// file (coverage/studies/covfile.h). Every control writes into the shared state
// when it changes, except the mobile unit, the net and the station ticks (stored
// by Draw, Preview and Save settings) and the maximum range (Draw).
#pragma once

#include <QDialog>

#include <array>
#include <vector>

class QGridLayout;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class frmCombine : public QDialog {
    Q_OBJECT
public:
    explicit frmCombine(QWidget* owner = nullptr);

    QLabel *Label2 = nullptr, *Label3 = nullptr;
    QComboBox *Combo1 = nullptr, *Combo2 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QListWidget* List1 = nullptr;
    // The station panel.
    QGroupBox* Frame4 = nullptr;
    QComboBox* Combo3 = nullptr;
    QLabel *Label10 = nullptr, *Label1 = nullptr, *Label4 = nullptr, *Label7 = nullptr;
    QLineEdit *Text3 = nullptr, *Text6 = nullptr, *Text4 = nullptr;
    QCheckBox* Check3 = nullptr;
    QPushButton *Command6 = nullptr, *Command9 = nullptr;
    QLabel* Shape2 = nullptr;
    // The outline preview group.
    QGroupBox* Frame5 = nullptr;
    QCheckBox *Check7 = nullptr, *Check6 = nullptr;
    QPushButton* Command8 = nullptr;
    // The signal range.
    QGroupBox* Frame1 = nullptr;
    std::array<QRadioButton*, 4> Option1{};
    QLabel *Label11 = nullptr, *Label5 = nullptr, *Label8 = nullptr, *Label6 = nullptr;
    std::array<QLineEdit*, 2> Text1{};
    QLineEdit *Text7 = nullptr, *Text2 = nullptr;
    QCheckBox *Check13 = nullptr, *Check1 = nullptr, *Check10 = nullptr, *Check14 = nullptr, *Check16 = nullptr,
              *Check12 = nullptr;
    QPushButton* Command1 = nullptr;
    QLabel* Shape1 = nullptr;
    // Direction and area.
    QGroupBox *Frame6 = nullptr, *Frame3 = nullptr;
    std::array<QRadioButton*, 2> Option2{};
    std::array<QRadioButton*, 2> Option3{};
    // Study options.
    QCheckBox* Check9 = nullptr;
    QLineEdit* Text5 = nullptr;
    QCheckBox *Check8 = nullptr, *Check2 = nullptr, *Check15 = nullptr, *Check5 = nullptr, *Check4 = nullptr,
              *Check17 = nullptr, *Check11 = nullptr;
    QPushButton *Command2 = nullptr, *Command3 = nullptr, *Command4 = nullptr, *Command5 = nullptr,
                *Command7 = nullptr;

    // The handlers tests reach directly.
    void Command1_Click();   // colour
    void Command2_Click();   // Draw
    void Command4_Click();   // load settings
    void Command5_Click();   // save settings
    void Command6_Click();   // view directivity
    void Command7_Click();   // load data
    void Command8_Click();   // preview
    void Command9_Click();   // background colour
    void SelectAllStations();   // Ctrl+A

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool watched_ = false;   // the lists show names as they are (FillLists watches once)
    void BuildMobileAndNet(QGridLayout* top);
    void BuildStations(QGridLayout* top);
    void BuildSignalRange(QGridLayout* top);
    void BuildDirectionAndArea(QGridLayout* top);
    void BuildOptions(QGridLayout* top);
    void SetStartValues();
    void ConnectHandlers();
    void WatchKeys();
    void Form_Load();
    void FillLists();
    void UpdateDrawButton();
    void List1_Click();
    void Combo1_Click();
    void Combo2_Click();
    void Combo3_Click();
    void Option1_Click(int index);
    void Check16_Click();
    void SetFlag(int bit, bool on);
    int CurrentEntry() const;
    int ChosenNet() const;
    std::vector<bool> SelectedEntries() const;
    void StoreSelection();
    void ShowSwatch(QLabel* swatch, int32_t colour);
    int32_t SwatchColour(const QLabel* swatch) const;
    void ComputeLevelValues();

    bool inListClick_ = false;
};
