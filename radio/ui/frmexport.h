// The path profile export options "Експортувати профіль шляху": where the link's
// file goes (the path viewer, the text editor, a KML viewer) and how many records
// it holds. OK answers the destination in RunLevel (1, 2, 3) and the count in
// ProfileExportPoints; Esc and the close box leave both as they were.
#pragma once

#include <QDialog>

#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmExport : public QDialog {
    Q_OBJECT
public:
    explicit frmExport(QWidget* owner = nullptr);

    int ExportDestination = 0;   // the destination button clicked + 1; 0 none

    QGroupBox *Frame1 = nullptr, *Frame2 = nullptr;
    std::array<QRadioButton*, 3> Option1{};
    std::array<QRadioButton*, 2> Option2{};
    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton* Command1 = nullptr;

    void Option1_Click(int index);
    void Option2_Click(int index);
    void Command1_Click();

private:
    void FormLoad();
};
