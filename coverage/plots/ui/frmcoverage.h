// frmCoverage, "Покриття у полярних координатах": the dialog that sets up a polar
// coverage plot around one station and starts it. Every control writes into the
// coverage plot state (coverage/plots/coveragestate.h) as its handler says; Draw
// stores the rest, unloads the dialog and runs PolarCoverage. Control object names
// are those of the arrays ("Combo2(0)", "Check1(3)", "Option1(2)").
#pragma once

#include <QDialog>
#include <QImage>

#include <array>
#include <functional>
#include <vector>

class QGridLayout;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmCoverage : public QDialog {
    Q_OBJECT
public:
    explicit frmCoverage(QWidget* owner = nullptr);

    // The random numbers of the style preview, in [0, 1); unset: a uniform
    // generator. Tests inject their own.
    static std::function<double()> PreviewRandom;

    // Redraws the style preview from the control states.
    void DrawCov();

    // Units and net.
    QLabel *Label4 = nullptr, *Label5 = nullptr, *Label6 = nullptr;
    std::array<QComboBox*, 2> Combo2{};
    QComboBox* Combo3 = nullptr;
    // Link direction.
    QGroupBox* Frame6 = nullptr;
    std::array<QRadioButton*, 3> Option2{};
    // Radial range and sector.
    QGroupBox *Frame5 = nullptr, *Frame3 = nullptr;
    QLabel *Label2 = nullptr, *Label3 = nullptr, *Label7 = nullptr, *Label8 = nullptr, *Label9 = nullptr;
    QLineEdit *Text1 = nullptr, *Text2 = nullptr, *Text3 = nullptr, *Text5 = nullptr, *Text8 = nullptr;
    // Thresholds.
    QGroupBox* Frame1 = nullptr;
    std::array<QRadioButton*, 4> Option1{};
    QLabel *Label11 = nullptr, *Label12 = nullptr;
    QLineEdit *Text6 = nullptr, *Text7 = nullptr;
    QCheckBox *Check2 = nullptr, *Check5 = nullptr;
    // Plot style; index 0 of the arrays is unused.
    QGroupBox* Frame2 = nullptr;
    std::array<QCheckBox*, 5> Check1{};
    std::array<QPushButton*, 3> Command2{};
    QPushButton* Command4 = nullptr;
    QCheckBox *Check3 = nullptr, *Check10 = nullptr;
    QLabel* Picture1 = nullptr;
    // Antenna.
    QGroupBox* Frame4 = nullptr;
    QComboBox* Combo1 = nullptr;
    QLabel *Label1 = nullptr, *Label10 = nullptr;
    QLineEdit *Text4 = nullptr, *Text9 = nullptr;
    QCheckBox *Check8 = nullptr, *Check4 = nullptr, *Check6 = nullptr, *Check7 = nullptr;
    QPushButton* Command5 = nullptr;
    // Other options and buttons.
    QCheckBox *Check11 = nullptr, *Check9 = nullptr;
    QPushButton *Command1 = nullptr, *Command3 = nullptr;

    // The dialog's own fields.
    int CentralUnit = 0;
    int MobileUnit = 0;
    std::vector<int> CommonNets;
    int32_t ContourColorChoice = 0;
    int32_t FillColorChoice = 0;

    // The preview as last drawn (73 x 73).
    QImage PreviewImage() const;

    // The handlers, public so that tests can reach each step.
    void Command1_Click();   // Draw
    void Command2_Click(int index);
    void Command4_Click();
    void Command5_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildUnits(QGridLayout* top);
    void BuildDirection(QGridLayout* top);
    void BuildRadialRange(QGridLayout* top);
    void BuildSector(QGridLayout* top);
    void BuildThresholds(QGridLayout* top);
    void BuildPlotStyle(QGridLayout* top);
    void BuildAntenna(QGridLayout* top);
    void BuildOptions(QGridLayout* top);
    void ConnectHandlers();
    void Form_Load();
    void Combo2_Click();
    void Combo3_Click();
    void Combo1_Click();
    void Option1_Click(int index);
    void SetUpCentralAntenna();
    void UpdateControlStates();
    void SectorChanged();
    void RangeChanged();
    void ThresholdChanged();
    bool ContourBold() const;
    void SetContourBold(bool bold);

    QImage background_;
    QImage preview_;
    bool loading_ = true;
};
