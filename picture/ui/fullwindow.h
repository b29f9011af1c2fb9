// frmFull: the picture of the active picture window on the whole screen, on a grey
// background, without menus or scroll bars. The main window's "Повний екран"
// sizes its Picture1 to the picture, copies the picture into it and shows it; the
// window then moves the picture with the arrow keys and by dragging (the arithmetic
// is picture/fullview.h) and closes on any other key or a double click.
#pragma once

#include "picture/fullview.h"

#include <QWidget>

class PictureBox;
class PictureBoxView;

class frmFull : public QWidget {
    Q_OBJECT
public:
    // owner: the main window. The window deletes itself when closed.
    explicit frmFull(QWidget* owner = nullptr);

    // ---- controls ----
    PictureBox* Picture1 = nullptr;   // the copied picture, pixels
    PictureBoxView* Picture1View = nullptr;

    // ---- state ----
    FullViewPlacement View;
    int DragStartX = 0, DragStartY = 0;
    int DragLastX = 0, DragLastY = 0;

    // ---- events ----
    void Form_Activate();
    // keyCode as the picture windows know keys; shift: 1 Shift, 2 Ctrl, 4 Alt.
    void Form_KeyDown(int keyCode, int shift, bool modifierKey = false);
    void Picture1_DblClick();
    void Picture1_MouseDown(int x, int y);
    void Picture1_MouseMove(int x, int y);
    void Picture1_MouseUp(int x, int y);

    // The size of the screen the window covers.
    QSize ScreenSize() const;

protected:
    bool event(QEvent* e) override;
    void showEvent(class QShowEvent* e) override;
    void keyPressEvent(class QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Place();
};

// Registers the factory of "frmFull" with the window registry.
void RegisterFullWindow();
