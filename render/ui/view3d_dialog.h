// frm3Dpic, the 3-D view dialog: the target point, the angles, the distance, the
// relief exaggeration, the perspective, the picture size and the height of the
// nets on 3-D pictures, with a wire preview of the map's box. It works on
// View3D directly; Cancel puts the saved block back. What it draws and shows
// without widgets is in render/view3d.h.
#pragma once

#include "render/view3d.h"

#include <QDialog>
#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class PictureBox;
class PictureBoxView;

class frm3Dpic : public QDialog {
    Q_OBJECT
public:
    // Creating the dialog loads it: the view of the new picture (the defaults) or
    // of the main window's active 3-D picture, the target at the picture's centre.
    explicit frm3Dpic(QWidget* owner = nullptr);
    ~frm3Dpic() override;

    // ---- controls ----
    PictureBox* Picture3 = nullptr;      // the preview surface
    PictureBoxView* Picture3View = nullptr;
    QScrollBar* HScroll1 = nullptr;      // TargetX
    QScrollBar* HScroll2 = nullptr;      // HorizontalAngle
    QScrollBar* HScroll3 = nullptr;      // RelativeDistance
    QScrollBar* HScroll4 = nullptr;      // ReliefExaggeration
    QScrollBar* HScroll5 = nullptr;      // Perspective
    QScrollBar* HScroll6 = nullptr;      // NetHeight
    QScrollBar* VScroll1 = nullptr;      // TargetY
    QScrollBar* VScroll2 = nullptr;      // VerticalAngle
    std::array<QLabel*, 6> Label1{};
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Text1 = nullptr;          // PictureWidth
    QLineEdit* Text2 = nullptr;          // PictureHeight
    QPushButton* Command1 = nullptr;     // "Малювати"
    QPushButton* Command2 = nullptr;     // "Скасувати"
    QPushButton* Command3 = nullptr;     // "За замовчуванням"
    QPushButton* Command4 = nullptr;     // "Показати мережі"

    // ---- public operation ----
    void updatectl();

    // ---- handlers ----
    void Command1_Click();   // draw
    void Command2_Click();   // cancel
    void Command3_Click();   // defaults
    void Command4_Click();   // show the nets

    // The block saved when the dialog loaded.
    const View3DBlock& SavedBlock() const { return saved_; }

protected:
    void reject() override;
    void showEvent(QShowEvent* e) override;

private:
    void Build();
    void Load();
    void ScrollChanged(QScrollBar* bar, int value);
    void SizeChanged(QLineEdit* box, bool width);
    void Preview();
    void Unload();

    bool filling_ = false;
    View3DBlock saved_{};
};

// Registers "frm3Dpic" with the window registry.
void RegisterView3DDialog();
