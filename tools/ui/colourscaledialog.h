// The colour scale editor frmColors "Кольори веселки": the colours, thresholds
// and legend corner of the scale chosen by LegendKind, loaded from and saved to
// colour files. What it decides is tools/colourscale.h.
#pragma once

#include "tools/ui/picturetooldialogs.h"   // PictureToolDialog, ColourSwatch

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct ColourScaleAnswer;
struct ColourScaleView;

class frmColors : public PictureToolDialog {
    Q_OBJECT
public:
    explicit frmColors(QWidget* parent = nullptr);
    int Kind() const { return kind_; }

    QLabel* Label1 = nullptr;                  // heading of the thresholds
    std::array<QLineEdit*, 11> Text1{};
    QLabel* Label8 = nullptr;                  // "< " and the first threshold
    QLabel* Label7 = nullptr;                  // "Колір"
    std::array<ColourSwatch*, 12> Shape1{};
    std::array<QPushButton*, 12> Command1{};   // "1" .. "12"
    QComboBox* Combo1 = nullptr;               // "3" .. "12", kind 1
    QGroupBox* Frame2 = nullptr;               // "Шкала"
    std::array<QRadioButton*, 2> Option2{};    // "Відносна", "Абсолютна"
    QCheckBox* Check4 = nullptr;               // "Пошарові кольори"
    QCheckBox* Check1 = nullptr;               // "Показати легенду"
    QGroupBox* Frame1 = nullptr;               // "Позиція"
    std::array<QRadioButton*, 5> Option1{};    // 1..4 (0 unused)
    QLabel* Label2 = nullptr;                  // file name
    QPushButton* Command4 = nullptr;           // "Завантажити"
    QPushButton* Command7 = nullptr;           // "Зберегти  "
    QPushButton* Command2 = nullptr;           // "Гаразд"
    QPushButton* Command3 = nullptr;           // "Скасувати"

    void Option2_Click(int index);
    void Combo1_Click();
    void Command4_Click();
    void Command7_Click();
    void Command2_Click();

private:
    void Fill(const ColourScaleView& view);
    ColourScaleAnswer Answer() const;
    int kind_ = 0;
    int scaleChoice_ = 0;
};

void RegisterColourScaleEditor();
