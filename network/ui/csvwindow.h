// frmCSV "Зберегти мережі (CSV)": the field separator of a CSV project set.
#pragma once

#include "network/ui/netwindows.h"

#include <array>

class QRadioButton;
class QPushButton;

class frmCSV : public NetDialog {
    Q_OBJECT
public:
    explicit frmCSV(QWidget* owner = nullptr);
    std::array<QRadioButton*, 2> Option1{};
    QPushButton* Command1 = nullptr;   // "Гаразд"
    QPushButton* Command2 = nullptr;   // "Скасувати"
    // "," or ";", or "" after Скасувати. Closing in any other way keeps the
    // separator last confirmed.
    QString CsvSeparator;

    void Form_Load();
    void Command1_Click();
    void Command2_Click();
};
