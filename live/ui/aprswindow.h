// frmAPRS "Параметри APRS": the modal dialog of the APRS feed. It edits the APRS
// settings with a history of five host/port pairs, shows the heard stations beside
// the project's units, gives a heard station to a unit, chooses the first unit of
// the pool, clears the pool, and replays a station log.
#pragma once
#include "live/aprsform.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class frmAPRS : public QDialog {
    Q_OBJECT
public:
    explicit frmAPRS(QWidget* owner = nullptr);

    // Refills both lists, ticks the pool from AprsMinUnit, redraws the units.
    void update();

    QComboBox* Combo1 = nullptr;
    QLineEdit *Text1 = nullptr, *Text2 = nullptr;
    QCheckBox *Check1 = nullptr, *Check3 = nullptr, *Check4 = nullptr;
    QListWidget *List1 = nullptr, *List2 = nullptr;
    QLabel* Label5 = nullptr;
    QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr, *Command4 = nullptr,
                *Command5 = nullptr, *Command6 = nullptr, *Command7 = nullptr, *Command8 = nullptr;

    int PendingMinUnit = 0;   // AprsMinUnit, or the unit ticked first since
    AprsHostHistory History;

    void Command1_Click();  // "Застосувати"
    void Command2_Click();  // "->"
    void Command4_Click();  // "Очистити"
    void Command6_Click();  // "Прочитати"
    void Command7_Click();  // "R"
    void Command8_Click();  // the map's range filter
    void Check1_Click();
    void Combo1_Click(int position);
    void List1_Click();
    void List2_ItemCheck(QListWidgetItem* item);

private:
    void Build();
    void Form_Load();
    void LoadHostHistory();
    bool busy_ = false;
};
