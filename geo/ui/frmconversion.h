// frmConversion "Інструмент перетворення": converts a value between a non-metric
// unit and the metric one the dialogs use. Opened modally on a numeric box (Shift
// and a mouse release over it, through ShowUnitConverter), writing the metric
// result back on OK; or modeless from the main menu with its kind button.
#pragma once

#include <QDialog>
#include <QPointer>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmConversion : public QDialog {
    Q_OBJECT
public:
    explicit frmConversion(QWidget* parent = nullptr);

    QGroupBox* Frame1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Text1 = nullptr;      // non-metric value
    QLineEdit* Text2 = nullptr;      // metric value
    QPushButton* Command1 = nullptr; // "-->"
    QPushButton* Command2 = nullptr; // "<--"
    QPushButton* Command3 = nullptr; // "Величини"
    QPushButton* Command4 = nullptr; // "Гаразд"
    QPushButton* Command5 = nullptr; // "Скасувати"

    double Factor = 1;
    // The decimal separator of the figures: the served box's, else the user's.
    QChar Point = QLatin1Char('.');

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();

private:
    void LoadKind();   // load steps 4 and 5
    // The separator for a figure computed from what box shows: its own, when it
    // shows one (typed by hand), else the window's.
    QChar PointFor(const QLineEdit* box) const;
};

// The open converter, if any.
extern QPointer<frmConversion> ConverterWindow;

// Unloads an open converter and shows a new one modally on box, owned by the box's
// window (the hook ShowUnitConverter calls).
void ShowConverterOnBox(class QLineEdit* box);
// The main menu's converter: kind -1, modeless, owned by owner.
void ShowConverterFromMenu(QWidget* owner);

// Opens the converter on box with kind when a mouse button is released over the box
// with Shift as the only modifier. The filter lives as long as the box.
void BindUnitConverter(QLineEdit* box, int kind);
