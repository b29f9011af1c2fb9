// frmManager "Менеджер мережі": an overview of the nets, units and radio systems
// with what each is linked with, and the panel that enlarges the project.
#pragma once

#include "network/netdialogs.h"
#include "network/ui/netwindows.h"

#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

// The arrow between the two association lists (three lines, drawn here).
class ManagerArrowView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    ArrowLines lines;
    // Shaft ends in twips: x1 toward List1, x2 toward List2.
    double ShaftX1() const;
    double ShaftX2() const;

protected:
    void paintEvent(QPaintEvent*) override;
};

class frmManager : public NetDialog {
    Q_OBJECT
public:
    explicit frmManager(QWidget* owner = nullptr);

    std::array<QRadioButton*, 3> Option1{};
    QGroupBox* FrameMain = nullptr;    // caption: the chosen option
    QListWidget* List3 = nullptr;      // all nets, units or systems
    QGroupBox* FrameAssoc = nullptr;   // "Асоціації [item]"
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QListWidget* List1 = nullptr;
    QListWidget* List2 = nullptr;
    ManagerArrowView* Arrow = nullptr;
    std::array<QLineEdit*, 3> Text{};  // new counts: nets, units, systems
    QPushButton* Command1 = nullptr;   // "Застосувати"

    int16_t ManagerMode = 0;
    std::array<int16_t, 3> LastSelection{};
    ManagerAssociations Assoc;
    int16_t NewNetCount = 0, NewUnitCount = 0, NewSystemCount = 0;

    void Form_Load();
    void Option1_Click(int index);
    void List3_Click();
    void List1_Click();
    void List2_Click();
    void dArrow(int mode);
    void Text_Change();
    void Command1_Click();

private:
    void AssocClick(bool fromFirst);
    bool busy_ = false;
};
