// frmUnitTag: the note editor of the current unit.
#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

class frmUnitTag : public QDialog {
    Q_OBJECT
public:
    explicit frmUnitTag(QWidget* parent = nullptr);
    QPlainTextEdit* Text1 = nullptr;
    QPushButton* Command1 = nullptr;   // OK
    QPushButton* Command2 = nullptr;   // Cancel
    void Command1_Click();

private:
    QString note_;    // the note as opened
    QString shown_;   // the box's raw text as opened
};
