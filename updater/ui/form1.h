// The updater's one window "Оновлення Orvanta": the step text, the two built-in site
// options and the button row (Скасувати/Закінчити, < Попереднє, Далі >). It shows
// the wizard's state and forwards its buttons to the wizard.
#pragma once
#include "updater/wizard.h"

#include <QWidget>
#include <array>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class UpdaterForm : public QWidget {
    Q_OBJECT
public:
    explicit UpdaterForm(const UpdaterCommandLine& commandLine, QWidget* parent = nullptr);

    UpdaterWizard& wizard() { return wizard_; }
    QLabel* Label1 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    std::array<QRadioButton*, 2> Option1{};
    QPushButton* Command1 = nullptr;   // < Попереднє
    QPushButton* Command2 = nullptr;   // Далі >
    QPushButton* Command3 = nullptr;   // Скасувати / Закінчити

    // Shows the current step and carries it out.
    void DoStep() { wizard_.DoStep(); }
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Option1_Click(int index);

signals:
    // Finish or cancel while idle: the main program was started; the updater ends.
    void finished();

private:
    void Refresh();

    UpdaterWizard wizard_;
};
