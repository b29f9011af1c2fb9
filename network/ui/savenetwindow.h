// frmSaveNet "Зберегти мережі": offered before the data in memory is dropped. It
// lists the project, the map and every picture window's file, preselects those
// that need saving and saves the selected ones on "Так". "Скасувати", Esc, the
// title bar's close and a cancelled file question set RunLevel to 0: the caller
// keeps the data. Only "Ні" drops it unsaved.
#pragma once

#include "network/netdialogs.h"
#include "network/ui/netwindows.h"
#include "picture/picdoc.h"

#include <QList>
#include <QPointer>

class QLabel;
class QListWidget;
class QPushButton;

class frmSaveNet : public NetDialog {
    Q_OBJECT
public:
    explicit frmSaveNet(QWidget* owner = nullptr);
    QLabel* Label1 = nullptr;
    QListWidget* List1 = nullptr;
    QPushButton* Command1 = nullptr;   // "Так"
    QPushButton* Command2 = nullptr;   // "Ні"
    QPushButton* Command3 = nullptr;   // "Скасувати"

    QStringList SaveFileNames;
    QList<PicDoc*> SavePictures;   // parallel to SaveFileNames from entry 2

    void Form_Load();
    void Command1_Click();
    void Command3_Click();
    // A headless run, where nobody can answer, goes on as "Ні" (a batch run
    // that ends is not held open by its own pictures).
    void Unanswered() override;

protected:
    void Closing(int result) override;
};
