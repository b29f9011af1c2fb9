// The overlay dialogs: distance rings (frmCircle) and coordinate grid
// (frmDrawGrid), which hand their drawing to the rings and grid drawings, and
// the distance scale legend (frmScale) and direction-finding bearings (frmFox),
// which paint on SourcePicture themselves. What they decide is
// tools/overlaytools.h.
#pragma once

#include "tools/ui/picturetooldialogs.h"   // PictureToolDialog, ColourSwatch

#include "picture/picdoc.h"   // PicDocRef
#include <array>

class PicDoc;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class frmCircle : public PictureToolDialog {
    Q_OBJECT
public:
    explicit frmCircle(QWidget* parent = nullptr);
    QGroupBox* Frame1 = nullptr;                // "Одиниця виміру"
    std::array<QRadioButton*, 6> Option1{};     // 1..5
    QGroupBox* Frame2 = nullptr;                // "Крок дистанції"
    std::array<QRadioButton*, 5> Option2{};     // 1..4
    QLineEdit* Text1 = nullptr;                 // free step
    QLabel* Label1 = nullptr;                   // "Максимально далеко"
    QLineEdit* Text2 = nullptr;                 // maximum
    QGroupBox* Frame3 = nullptr;                // "Центр"
    std::array<QRadioButton*, 3> Option3{};     // 1 cursor, 2 stations
    QListWidget* List1 = nullptr;               // the units, checkable
    QCheckBox* Check1 = nullptr;                // "Показати мітки"
    QCheckBox* Check2 = nullptr;                // "Прозоре"
    QCheckBox* Check3 = nullptr;                // " Кільця"
    QCheckBox* Check4 = nullptr;                // " Радіальні"
    ColourSwatch* Shape1 = nullptr;
    QPushButton* Command3 = nullptr;            // "Колір"
    QPushButton* Command1 = nullptr;            // "Малювати"
    QPushButton* Command2 = nullptr;            // "Скасувати"
    void UpdateColor();
    void Command1_Click();
    void Command3_Click();

private:
    void Option2_Click(int index);
    void Option3_Click(int index);
    static int Chosen(const QRadioButton* const* options, int first, int last);
};

class frmDrawGrid : public PictureToolDialog {
    Q_OBJECT
public:
    explicit frmDrawGrid(QWidget* parent = nullptr);
    QGroupBox* Frame1 = nullptr;                // "Стиль"
    std::array<QRadioButton*, 3> Option1{};     // lat/lon, QRA, UTM
    QGroupBox* Frame2 = nullptr;                // "Проміжок"
    std::array<QRadioButton*, 6> Option2{};     // 0..5
    QGroupBox* Frame3 = nullptr;                // "Інтервал"
    std::array<QRadioButton*, 12> Option3{};    // 8..11
    QLineEdit* Text1 = nullptr;                 // free interval, m
    QCheckBox* Check1 = nullptr;                // "Показати мітки"
    QCheckBox* Check2 = nullptr;                // "Прозорість"
    ColourSwatch* Shape1 = nullptr;
    QPushButton* Command3 = nullptr;            // "Колір"
    QPushButton* Command1 = nullptr;            // "Малювати"
    QPushButton* Command2 = nullptr;            // "Скасувати"
    void Command1_Click();

private:
    void Option1_Click(int index);
    void ShowTransparency();
    int style_ = -1;
};

class frmScale : public PictureToolDialog {
    Q_OBJECT
public:
    explicit frmScale(QWidget* parent = nullptr);
    QLineEdit* Text1 = nullptr;
    QGroupBox* Frame1 = nullptr;                // "Одиниця виміру"
    std::array<QRadioButton*, 6> Option1{};     // 1..5
    QGroupBox* Frame2 = nullptr;                // "Позиція"
    std::array<QRadioButton*, 5> Option2{};     // 1..4
    QPushButton* Command1 = nullptr;            // "Draw"
    QPushButton* Command2 = nullptr;            // "Cancel"
    double PixelsPerKm = 0;
    int LegendUnit = 0;
    int LegendCorner = 0;
    void Command1_Click();

private:
    PicDocRef picture_;
};

class frmFox : public PictureToolDialog {
    Q_OBJECT
public:
    explicit frmFox(QWidget* parent = nullptr);
    // Rows 1..6 are elements 0..5.
    std::array<QComboBox*, 6> Combo1{};
    std::array<QLineEdit*, 6> Text1{};          // bearing
    std::array<QLineEdit*, 6> Text2{};          // width
    std::array<QLineEdit*, 6> Text3{};          // range, km
    std::array<QCheckBox*, 6> Check1{};         // "Увімкнено"
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* Command1 = nullptr;            // "Малювати"
    QPushButton* Command2 = nullptr;            // "Скасувати"
    void Command1_Click();

protected:
    // Closing by any way leaves BearingsDrawn in RunLevel for the keep question.
    void done(int result) override;
};

void RegisterOverlayDialogs();
