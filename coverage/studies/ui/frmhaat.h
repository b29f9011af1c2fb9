// frmHaat, "Висота над середнім рельєфом": the centre (a unit or the cursor
// position) and the sampling of the HAAT report, with the USA and Europe presets.
// Generate writes the four settings keys, unloads the dialog and writes the
// report; Cancel and Esc write nothing.
#pragma once

#include <QDialog>

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmHaat : public QDialog {
    Q_OBJECT
public:
    explicit frmHaat(QWidget* owner = nullptr);

    QComboBox* Combo1 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr,
           *Label6 = nullptr;
    QLineEdit *Text1 = nullptr, *Text2 = nullptr, *Text3 = nullptr, *Text4 = nullptr, *Text5 = nullptr;
    QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr, *Command4 = nullptr;

    // The dialog's fields.
    float CentreLat = 0, CentreLon = 0, CentreGround = 0;
    float AntennaHeight = 0, AzimuthStep = 45, DistanceStep = 3.218688f, StartDistance = 3.218688f;
    int PointsPerRadial = 5;

    // Each sampling box set to its own trimmed text, all of it selected.
    void tselect();
    void Command1_Click();   // Generate
    void Command3_Click();   // USA preset
    void Command4_Click();   // Europe preset

protected:
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
