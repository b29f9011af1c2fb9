// frmDMS "Координати": one position entered as degrees, minutes and seconds, as
// decimal degrees, or as the locator or grid reference of the selected grid; editing
// one form rewrites the other two. Shown modally; OK leaves the position in
// DialogLatLon and RunLevel 1.
#pragma once

#include <QDialog>
#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

class frmDMS : public QDialog {
    Q_OBJECT
public:
    explicit frmDMS(QWidget* parent = nullptr);

    // Controls.
    std::array<QLineEdit*, 6> Text1{};   // lon deg, min, sec; lat deg, min, sec
    QPushButton* Command1 = nullptr;     // longitude hemisphere
    QPushButton* Command2 = nullptr;     // latitude hemisphere
    std::array<QLineEdit*, 2> Text3{};   // decimal longitude, latitude
    QLineEdit* Text2 = nullptr;          // locator or grid reference
    QLabel* Label9 = nullptr;            // the grid's name
    QPushButton* Command3 = nullptr;     // "Гаразд"
    QPushButton* Command4 = nullptr;     // "Скасувати"

    // The dialog's position.
    float lon = 0;
    float lat = 0;

    void UpdateDms();
    void UpdateDec();
    void UpdateQra();
    void EnterDms();
    void EnterDec();
    void EnterQra();

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();

private:
    bool busy_ = false;
};

// Shows frmDMS modally over owner, starting from DialogLatLon. True when it was
// left with OK (RunLevel is then 1 and DialogLatLon holds the position; the caller
// sets RunLevel back to 0).
bool ShowCoordinateEntry(QWidget* owner);
