// frmFresnel, "Покриття зони Френеля": the central and mobile units and a net of
// both, the clearance band with its colour and mode, the azimuth sector and the
// radial range. Draw stores them in the coverage plot state and PlotUnits, writes
// "FresnelMin" and "FresnelMax", unloads the dialog and runs FresnelCoverage;
// Cancel and Esc write nothing. Control names are those of the arrays ("Combo2(1)").
#pragma once

#include <QDialog>

#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmFresnel : public QDialog {
    Q_OBJECT
public:
    explicit frmFresnel(QWidget* owner = nullptr);

    std::array<QComboBox*, 2> Combo2{};
    QComboBox* Combo3 = nullptr;
    QGroupBox *Frame1 = nullptr, *Frame3 = nullptr, *Frame5 = nullptr;
    QLineEdit *Text1 = nullptr, *Text2 = nullptr, *Text3 = nullptr, *Text4 = nullptr, *Text5 = nullptr,
              *Text6 = nullptr;
    QLabel* Shape1 = nullptr;
    QCheckBox* Check1 = nullptr;
    QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr;

    int CentralUnit = 0, MobileUnit = 0;
    std::vector<int> CommonNets;   // the net behind each row of Combo3

    int32_t SwatchColour() const;
    void Command1_Click();   // Draw
    void Command2_Click();   // colour

private:
    void Combo2_Click();
    void CheckBand();
    void CheckDistances();
    void ShowSwatch(int32_t colour);
};
