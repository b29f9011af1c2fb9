// frmHorizon, "Візуальний горизонт": the observer (a unit or the cursor), the
// sensor and target heights and the angle scale; Draw computes the horizon and
// draws the 536 x 267 chart; a click or the arrow keys read one azimuth out;
// "Копіювати" puts the chart on the clipboard and "Експорт" writes the table.
// "AngleMin" and "AngleMax" are written on close as typed.
#pragma once

#include "coverage/plots/horizon.h"
#include "picture/overlays.h"

#include <QDialog>

class PictureBox;
class PictureBoxView;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmHorizon : public QDialog {
    Q_OBJECT
public:
    explicit frmHorizon(QWidget* owner = nullptr);
    ~frmHorizon() override;

    QGroupBox *Frame1 = nullptr, *Frame2 = nullptr, *Frame3 = nullptr;
    QComboBox* Combo1 = nullptr;
    QLabel *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr, *Label6 = nullptr,
           *Label7 = nullptr;
    QLineEdit *Text1 = nullptr, *Text2 = nullptr, *Text3 = nullptr, *Text4 = nullptr;
    QCheckBox* Check1 = nullptr;
    QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr;
    PictureBox* Picture1Box = nullptr;
    PictureBoxView* Picture1 = nullptr;
    OverlayLine Line1;

    // The window's fields.
    HorizonObserver Observer;
    HorizonResult Result;
    int ChartLeft = 0;
    bool ReadoutBusy = false;

    void Command1_Click();   // Draw
    void Command2_Click();   // copy the chart
    void Command3_Click();   // export
    // The read-out of a click at x in the chart's pixels.
    void Readout(double x);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Combo1_Click();
    void Check1_Click();
    bool ObserverIsUnit() const;
};
