// The picture tool dialogs: flood (frmFlood), rotate (frmRotate), height band
// (frmStrat), shading (frmShadow) and contours (frmContour). Each collects its
// values, stores its settings and hands the work to the picture operation
// (CommandOps, commands/commandops.h), which asks its own keep question.
// What they decide is tools/picturetools.h.
#pragma once

#include <QDialog>
#include <QLabel>
#include <array>
#include <cstdint>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// A filled rectangle showing a colour (toolkit colour number).
class ColourSwatch : public QLabel {
    Q_OBJECT
public:
    explicit ColourSwatch(QWidget* parent = nullptr);
    uint32_t Colour() const { return colour_; }
    void SetColour(uint32_t colour);

private:
    uint32_t colour_ = 0;
};

// Common frame: the Shift-click unit converter on height boxes.
class PictureToolDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

protected:
    // A mouse button released over box with Shift alone opens the unit
    // converter on it for heights.
    void ConvertHeightsOn(QLineEdit* box);
    // The same with ConversionKind kind (0 distances, 1 heights, 2 angles).
    void ConvertOn(QLineEdit* box, int kind);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // "Колір": the swatch takes the chosen colour; a cancel keeps it.
    void PickSwatchColour(ColourSwatch* swatch);
};

class frmFlood : public PictureToolDialog {
    Q_OBJECT
public:
    explicit frmFlood(QWidget* parent = nullptr);
    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QCheckBox* Check1 = nullptr;         // "Під курсором"
    QGroupBox* Frame1 = nullptr;         // "Операція "
    std::array<QRadioButton*, 3> Mode{}; // replace, add, multiply
    ColourSwatch* Shape1 = nullptr;
    QPushButton* Command1 = nullptr;     // "Колір"
    QPushButton* Command2 = nullptr;     // "Малювати"
    int operation = 0;
    uint32_t Colour() const;
    void Command2_Click();
};

class frmRotate : public PictureToolDialog {
    Q_OBJECT
public:
    explicit frmRotate(QWidget* parent = nullptr);
    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;          // angle
    QLabel* Label2 = nullptr;
    QLineEdit* Text2 = nullptr;          // stretch
    QPushButton* Command1 = nullptr;     // "Малювати"
    QPushButton* Command2 = nullptr;     // "Скасувати"
    void Command1_Click();
};

class frmStrat : public PictureToolDialog {
    Q_OBJECT
public:
    explicit frmStrat(QWidget* parent = nullptr);
    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Text2 = nullptr;
    QCheckBox* Check1 = nullptr;         // "Суцільне"
    ColourSwatch* Shape1 = nullptr;
    QPushButton* Command1 = nullptr;     // "Колір"
    QPushButton* Command2 = nullptr;     // "Малювати"
    uint32_t Colour() const;
    void Command2_Click();
};

class frmShadow : public PictureToolDialog {
    Q_OBJECT
public:
    explicit frmShadow(QWidget* parent = nullptr);
    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;          // elevation angle
    QLabel* Label2 = nullptr;
    QLineEdit* Text2 = nullptr;          // reduction
    QPushButton* Command1 = nullptr;     // "Малювати"
    QPushButton* Command2 = nullptr;     // "Скасувати"
    void Command1_Click();
};

class frmContour : public PictureToolDialog {
    Q_OBJECT
public:
    explicit frmContour(QWidget* parent = nullptr);
    QLabel* Label1 = nullptr;            // bold: thick lines
    QLineEdit* Text1 = nullptr;
    ColourSwatch* Shape1 = nullptr;
    std::array<QRadioButton*, 2> Option1{};   // "Додати", "Декілька"
    QPushButton* Command1 = nullptr;     // "Малювати"
    QPushButton* Command2 = nullptr;     // "Колір"
    QPushButton* Command3 = nullptr;     // "За замовчуванням"
    QPushButton* Command4 = nullptr;     // "B"
    uint32_t Colour() const;
    bool Thick() const;
    void Command1_Click();
    void Command3_Click();
    void Command4_Click();
};

// Registers the five windows' factories.
void RegisterPictureToolDialogs();
