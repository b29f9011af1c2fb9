// frmPicPro, the picture drawing properties dialog: the drawing mode, the colour
// scale range, contrast, brightness, light azimuth, contour lines, cities and
// objects, the drawing font and background, the objects folder and the colours
// of the map picture. Its Draw button stores the choices into the current map and
// sets RunLevel to 1 for the command that opened it, which then draws. What it
// decides is in render/picpro.h.
#pragma once

#include "render/picpro.h"

#include <QDialog>
#include <QPointer>
#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmPicPro : public QDialog {
    Q_OBJECT
public:
    // Creating the dialog runs Form_Load (updatefields on the main window's
    // active window).
    explicit frmPicPro(QWidget* owner = nullptr);

    // ---- controls ----
    QGroupBox* Frame2 = nullptr;                 // "Режим малювання"
    std::array<QRadioButton*, 7> Option1{};
    QGroupBox* Frame1 = nullptr;                 // the value and contour boxes
    std::array<QCheckBox*, 4> Check1{};
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* Text1 = nullptr;                  // minx
    QLineEdit* Text2 = nullptr;                  // maxx
    QLineEdit* Text3 = nullptr;                  // con
    QLineEdit* Text4 = nullptr;                  // bri
    QLineEdit* Text5 = nullptr;                  // light
    QLineEdit* Text8 = nullptr;                  // contour interval
    QCheckBox* Check3 = nullptr;                 // "Показати міста"
    QCheckBox* Check6 = nullptr;                 // "Малювати об'єкти"
    QCheckBox* Check5 = nullptr;                 // "Прозорий"
    QPushButton* Command4 = nullptr;             // "Font"
    QPushButton* Command7 = nullptr;             // "Кольори..."
    QLabel* Label8 = nullptr;
    QLineEdit* Text7 = nullptr;                  // objects folder
    QPushButton* Command10 = nullptr;            // browse
    QLabel* Label1 = nullptr;                    // source and statistics
    QPushButton* Command2 = nullptr;             // "Малювати"
    QPushButton* Command3 = nullptr;             // "3D зображення"
    QPushButton* Command6 = nullptr;             // "Стерео"
    QPushButton* Command5 = nullptr;             // "Скасувати"

    // ---- public operation ----
    void updatefields();
    // The picture being edited (the active window when the dialog opened), or null.
    PicDoc* EditedPicture() const;

    // ---- handlers ----
    void Option1_Click(int index);
    void Check3_Click();
    void Check6_Click();
    void Check5_Click();
    void Command2_Click();    // Draw
    void Command3_Click();    // 3-D view
    void Command4_Click();    // font
    void Command5_Click();    // Cancel
    void Command6_Click();    // stereo view
    void Command7_Click();    // colours
    void Command10_Click();   // browse

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Build();
    void TextChanged(PicProField field, QLineEdit* box);
    PicProChoice Choice() const;
    void Unload();
    QPointer<QObject> window_;   // the edited window
};
