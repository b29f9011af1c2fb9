// frmCoor "Параметри координат": the coordinate grid of the locator and grid texts,
// and the parts of the cursor read-out in the status bar ("Coor", "CursLabel").
#pragma once

#include <QDialog>
#include <array>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

class frmCoor : public QDialog {
    Q_OBJECT
public:
    explicit frmCoor(QWidget* parent = nullptr);

    std::array<QRadioButton*, 4> Option1{};   // "QRA", "UTM", "MGRS", "GEOSYS.DAT"
    std::array<QCheckBox*, 5> Check1{};       // read-out parts, bit 2^i
    QGroupBox* Frame1 = nullptr;              // the grid options
    QGroupBox* Frame2 = nullptr;              // the read-out parts
    QPushButton* Command1 = nullptr;          // "Застосувати"
    QPushButton* Command2 = nullptr;          // "Скасувати"

    QString ChosenGrid;   // caption of the chosen option

    void Option1_Click(int index);
    void Command1_Click();
    void Command2_Click();
};

// The caption of the main window's status bar item, or "" when there is none.
QString StatusBarItemCaption();
// Shows frmCoor modally over owner.
void ShowCoordinateSettings(QWidget* owner);
