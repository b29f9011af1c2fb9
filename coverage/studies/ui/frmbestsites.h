// frmBestSites, "Знайти найкращі місця для центральної станції": the central unit,
// the net, net or route mode (then the mobile unit and the route file), the link
// direction, whole picture or selection, the coverage scale, the cell size, frames
// and the completion sound. Draw writes the seven settings keys, hides the dialog
// and runs FindBestSites; "Малювати маршрут" draws the route file on the picture.
// Control names are those of the arrays ("Option1(1)").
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
class QRadioButton;

class frmBestSites : public QDialog {
    Q_OBJECT
public:
    explicit frmBestSites(QWidget* owner = nullptr);

    std::array<QComboBox*, 2> Combo2{};
    QComboBox* Combo3 = nullptr;
    QLabel *Label1 = nullptr, *Label5 = nullptr;
    QGroupBox *Frame1 = nullptr, *Frame2 = nullptr, *Frame3 = nullptr, *Frame6 = nullptr;
    std::array<QRadioButton*, 2> Option1{};
    std::array<QRadioButton*, 3> Option2{};
    std::array<QRadioButton*, 2> Option3{};
    QLineEdit *Text1 = nullptr, *Text2 = nullptr, *Text3 = nullptr, *Text4 = nullptr;
    QCheckBox *Check1 = nullptr, *Check2 = nullptr, *Check6 = nullptr;
    QLabel* Shape1 = nullptr;
    QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr, *Command4 = nullptr,
                *Command5 = nullptr, *Command6 = nullptr;

    int CentralUnit = 0, MobileUnit = 0;
    std::vector<int> NetList;
    QString RoutePath;
    float MinCoverage = 90, MaxCoverage = 100;
    int RouteElevationChoice = 0, FramesChoice = 0, RouteMode = 0;

    int32_t SwatchColour() const;
    void Command1_Click();   // choose the route file
    void Command2_Click();   // colour scale
    void Command3_Click();   // Draw
    void Command5_Click();   // frame colour
    void Command6_Click();   // draw the route

private:
    void Combo2_Click();
    void Option1_Click(int index);
    void Check1_Click();
    void Text1_Change();
    void ShowSwatch(int32_t colour);
};
