// frmVisual, "Візуальне покриття": the dialog that sets up a line-of-sight plot
// around an observer (a unit or the cursor position) and starts it. Its values
// live in the coverage plot state kept with the project; it has no settings keys.
// Draw stores them, unloads the dialog and runs VisualCoverage. Control object
// names are those of the arrays ("Check1(2)", "Option2(1)").
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmVisual : public QDialog {
    Q_OBJECT
public:
    explicit frmVisual(QWidget* owner = nullptr);

    QGroupBox *Frame1 = nullptr, *Frame2 = nullptr, *Frame3 = nullptr, *Frame4 = nullptr, *Frame5 = nullptr,
              *Frame6 = nullptr;
    QComboBox* Combo1 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr,
           *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr, *Label9 = nullptr;
    // Text1 .. Text9; index 0 unused.
    std::array<QLineEdit*, 10> Text{};
    std::array<QRadioButton*, 2> Option2{};
    // Index 0 unused.
    std::array<QCheckBox*, 4> Check1{};
    std::array<QPushButton*, 3> Command2{};
    QPushButton *Command4 = nullptr, *Apply = nullptr, *Cancel = nullptr;

    // The outline and fill colours held in the captions' text colours (0x00BBGGRR).
    int32_t CaptionColour(int index) const;
    bool OutlineBold() const;

    void Apply_Click();
    void Command2_Click(int index);
    void Command4_Click();

protected:
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void Check1_Click();
    void Option2_Click(int index);
    void SetCaptionColour(int index, int32_t colour);
};
