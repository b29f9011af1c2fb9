// frmInterference, "Перешкоди радіопокриття": the dialog that sets up the
// interference zone of two transmitters and a mobile receiver of one net and
// starts it. Every change and click handler writes its value into the coverage
// plot state at once; Draw stores the rest, writes the dialog's settings keys,
// unloads the dialog and runs InterferenceCoverage. Control object names are those
// of the arrays ("Combo1(2)", "Option1(3)", "Shape1(0)").
#pragma once

#include <QDialog>

#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmInterference : public QDialog {
    Q_OBJECT
public:
    explicit frmInterference(QWidget* owner = nullptr);

    // Transmitter 1 (wanted), transmitter 2 (interferer), mobile.
    QGroupBox *Frame2 = nullptr, *Frame5 = nullptr, *Frame6 = nullptr;
    std::array<QComboBox*, 3> Combo1{};
    QComboBox *Combo4 = nullptr, *Combo5 = nullptr, *Combo6 = nullptr;
    QLabel *Label1 = nullptr, *Label4 = nullptr, *Label5 = nullptr, *Label7 = nullptr, *Label9 = nullptr,
           *Label10 = nullptr, *Label12 = nullptr, *Label13 = nullptr, *Label16 = nullptr, *Label18 = nullptr,
           *Label20 = nullptr, *Label21 = nullptr, *Label22 = nullptr;
    QLineEdit *Text4 = nullptr, *Text5 = nullptr, *Text7 = nullptr, *Text8 = nullptr, *Text9 = nullptr,
              *Text10 = nullptr;
    QCheckBox *Check1 = nullptr, *Check2 = nullptr, *Check4 = nullptr, *Check6 = nullptr, *Check7 = nullptr,
              *Check8 = nullptr;
    QPushButton *Command4 = nullptr, *Command5 = nullptr;
    // Criteria.
    QGroupBox* Frame4 = nullptr;
    QLabel *Label2 = nullptr, *Label3 = nullptr, *Label6 = nullptr, *Label8 = nullptr, *Label11 = nullptr,
           *Label14 = nullptr, *Label15 = nullptr, *Label17 = nullptr, *Label19 = nullptr;
    QLineEdit *Text1 = nullptr, *Text2 = nullptr, *Text3 = nullptr, *Text6 = nullptr;
    std::array<QRadioButton*, 4> Option1{};
    QCheckBox* Check3 = nullptr;
    std::array<QFrame*, 3> Shape1{};
    std::array<QPushButton*, 3> Command1{};
    // Area and buttons.
    QGroupBox* Frame3 = nullptr;
    std::array<QRadioButton*, 2> Option3{};
    QPushButton *Command2 = nullptr, *Command3 = nullptr, *Command6 = nullptr;

    // The dialog's own fields.
    int WantedUnit = 0;
    int InterferingUnit = 0;
    int MobileUnit = 0;
    std::vector<int> CommonNets;

    // The fill colour of a colour box (0x00BBGGRR).
    int32_t ShapeColour(int index) const { return shapeColour_[size_t(index)]; }

    // The handlers, public so that tests can reach each step.
    void Command1_Click(int index);   // pick a colour
    void Command2_Click();            // Draw
    void Command4_Click();            // the viewer of transmitter 1's antenna
    void Command5_Click();            // the viewer of transmitter 2's antenna
    void Command6_Click();            // swap the transmitters

protected:
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void ConnectHandlers();
    void Form_Load();
    void Combo1_Click();
    void Combo6_Click();
    void ApplyNetAntennas();
    void ShowTransmitterAntennas();
    void ShowAntenna(int unit, QComboBox* list, QLineEdit* azimuth, QLineEdit* tilt);
    void PatternChosen(int k);
    void Check3_Click();
    void Check8_Click();
    void Option1_Click(int index);
    int SelectedUnitMode() const;
    void SetShapeColour(int index, int32_t colour);
    void OpenViewer(int unit, QLineEdit* azimuth, QLineEdit* tilt, QComboBox* list);

    std::array<int32_t, 3> shapeColour_{};
};
