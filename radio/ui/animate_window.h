// The flight windows: frmAnimate, the animation window ("Анімація": the frame
// picture, the frame slider and the play/pause button), in which a flight is
// written (AnimateFlight) and played back (PlayFlightFrames); and frmObs, the
// observation parameters dialog ("Параметри": eye distance, flight speed and
// frames per second).
#pragma once

#include <QDialog>
#include <QWidget>

#include <cstdint>

class PictureBox;
class PictureBoxView;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

class frmAnimate : public QWidget {
    Q_OBJECT
public:
    explicit frmAnimate(QWidget* owner = nullptr);
    ~frmAnimate() override;
    PictureBox* Picture1 = nullptr;       // the frame, 320 x 200
    PictureBoxView* Picture1View = nullptr;
    QScrollBar* HScroll1 = nullptr;       // the frame slider
    QPushButton* Command1 = nullptr;      // "Пауза" / "Грати"

    void Command1_Click();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
};

class frmObs : public QDialog {
    Q_OBJECT
public:
    explicit frmObs(QWidget* owner = nullptr);
    QLineEdit* Text1 = nullptr;   // eye distance, m
    QLineEdit* Text2 = nullptr;   // frames per second
    QLineEdit* Text3 = nullptr;   // flight speed, m/s
    QPushButton* Command1 = nullptr;   // "Гаразд"
    QPushButton* Command2 = nullptr;   // "Скасувати"

    void Command1_Click();
    void Command2_Click();

protected:
    void reject() override;

private:
    float eye_ = 0, fps_ = 0, speed_ = 0;
    bool loading_ = true;
};

// Shows the animation window and writes a flight from unitA towards unitB
// through it; the window's controls are enabled again when it is still open.
void AnimateFlight(float viewAngle, std::int16_t unitA, std::int16_t unitB, std::int16_t net, bool stereo);
// Plays the flight frames of the frames folder in the animation window at
// framesPerSecond (held to 0.1 .. 10) until a key, a close or Stop ends it.
void PlayFlightFrames(double framesPerSecond);

// Registers "frmAnimate" and "frmObs" with the window registry.
void RegisterFlightWindows();
