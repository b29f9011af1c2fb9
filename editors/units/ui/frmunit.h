// frmUnit: the unit properties window. Every edit goes straight into Units and its
// side arrays; a restore point undoes the edits of the current unit.
#pragma once

#include "editors/units/unitedit.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QScrollBar;

class frmUnit : public QDialog {
    Q_OBJECT
public:
    explicit frmUnit(QWidget* parent = nullptr);
    ~frmUnit() override;

    // ---- controls ----
    QListWidget* List1 = nullptr;
    QGroupBox* Frame1 = nullptr;   // position
    QGroupBox* Frame2 = nullptr;   // style
    QGroupBox* Frame3 = nullptr;   // name and elevation
    QGroupBox* Frame4 = nullptr;   // list operations
    QGroupBox* Frame5 = nullptr;   // search
    QLabel* Label1 = nullptr;      // locator
    QLabel* Label2 = nullptr;      // latitude and longitude
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;      // the sample label
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;      // icon text
    QLabel* Image1 = nullptr;      // the sample icon
    QLineEdit* Text1 = nullptr;    // name
    QLineEdit* Text2 = nullptr;    // elevation
    QLineEdit* Text3 = nullptr;    // search text
    QCheckBox* Check1 = nullptr;   // active
    QCheckBox* Check2 = nullptr;   // transparent
    QCheckBox* Check3 = nullptr;   // only units of shown nets
    QCheckBox* Check4 = nullptr;   // locked
    QCheckBox* Check5 = nullptr;   // no label
    QCheckBox* Check6 = nullptr;   // small font
    std::array<QRadioButton*, 3> Option1{};   // 0 centre, 1 right, 2 left
    QScrollBar* HScroll1 = nullptr;
    QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command4 = nullptr, *Command5 = nullptr,
                *Command6 = nullptr, *Command7 = nullptr, *Command8 = nullptr, *Command9 = nullptr,
                *Command10 = nullptr, *Command11 = nullptr, *Command12 = nullptr, *Command13 = nullptr,
                *Command14 = nullptr, *Command15 = nullptr, *Command16 = nullptr, *Command17 = nullptr,
                *Command18 = nullptr, *Command19 = nullptr, *Command20 = nullptr;

    // ---- the window's procedures ----
    void LoadStep();
    void updatefields();
    void drawlabel();
    void List1_Click();
    void ArrangeUnits(int mode);
    void ApplyStyle();       // Command16
    void Search();           // Command1
    void ClearUnits();       // Command12
    void RestoreUnit();      // Command7
    void PickBackColor();    // Command8
    void PickTextColor();    // Command9
    void EnterPosition();    // Command4
    void UnitToCursor();     // Command5
    void CursorToUnit();     // Command6
    void EditNote();         // Command19
    void ChooseIcon();       // Command20
    void OkClose();          // Command2
    void ShowSearch();       // F3, Ctrl+F
    // Closes the window because the program ends: nothing is drawn.
    void CloseWithProgram();

    // Sets the changed mark, which enables "Відновити станцію".
    void MarkModified();
    bool Loading() const { return loading_; }
    bool Modified() const { return modified_; }
    const unitedit::RestorePoint& Restore() const { return restore_; }

protected:
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildControls();
    bool loading_ = false;
    bool modified_ = false;
    bool endingWithProgram_ = false;
    bool closed_ = false;
    unitedit::RestorePoint restore_;
    QString frame2Caption_;
    bool frame2CaptionTaken_ = false;
    float dialogLon_ = 0, dialogLat_ = 0;   // start and result of the coordinate dialog
};
