// frmNewNet "Ініціалізація нової мережі": the numbers of nets, units and radio
// systems of a new network, with an estimate of the memory they need. It has no
// cancel: every way of closing re-creates the network tables with the counts
// (unless memory cannot hold them).
#pragma once

#include "network/ui/netwindows.h"

#include <array>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

class frmNewNet : public NetDialog {
    Q_OBJECT
public:
    explicit frmNewNet(QWidget* owner = nullptr);
    std::array<QLineEdit*, 3> Text{};   // Text1..Text3: nets, units, systems
    QLabel* Label5 = nullptr;           // the estimate
    QLabel* Label6 = nullptr;           // home position and size
    QPushButton* Command1 = nullptr;    // "Гаразд"
    QPushButton* Command2 = nullptr;    // "За замовчуванням"
    QPushButton* Command3 = nullptr;    // "Скористатися картою"
    int32_t NbNet = 0, NbUnit = 0, NbSystem = 0;
    // False when closing found counts that memory cannot hold: the message was
    // shown and the network tables stay as they were.
    bool Made = false;

    void Form_Load();
    void Text_Change(int i);
    void UpdateEstimate();
    void Command2_Click();
    void Command3_Click();

protected:
    void Closing(int result) override;
};
