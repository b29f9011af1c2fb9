// The S-unit options "Опції S-Unit": the S9 level and the dB per S-unit below and
// from 30 MHz (SUnitParams), chosen from two presets or given as own values, with
// the scale S1 to S9+30 and the microvolts each step stands for. The window
// never touches the settings store; the presets and the table are in
// radio/patternplot.h.
#pragma once

#include <QDialog>

#include <array>
#include <map>

class PictureBox;
class PictureBoxView;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmSunit : public QDialog {
    Q_OBJECT
public:
    explicit frmSunit(QWidget* owner = nullptr);

    std::array<float, 5> Values{};   // the working copy, entries 1..4
    bool Busy = false;

    std::array<QRadioButton*, 3> Option2{};
    std::array<QRadioButton*, 2> Option1{};
    std::map<int, QLineEdit*> Text1;   // 1..4
    QLabel *Label2 = nullptr, *Label3 = nullptr;
    QGroupBox *Frame1 = nullptr, *Frame2 = nullptr;
    PictureBox* Picture1Box = nullptr;
    PictureBoxView* Picture1 = nullptr;
    std::map<int, QLabel*> Label5;     // 1..13 and 21..33
    QPushButton *Command1 = nullptr, *Command2 = nullptr;

    void Option2_Click(int index);
    void Option1_Click(int index);
    void Text1_Change(int index);
    void Command1_Click();
    void draw();
    void update();

private:
    void Build();
    void FormLoad();
    void PlaceLabel(QLabel* label, double x, double y, bool rightEdge);
};
