// frmIcon: the icon chooser of the current unit. Every choice is stored at once.
#pragma once

#include "editors/units/icongrid.h"

#include <QDialog>

class QScrollBar;

class frmIcon : public QDialog {
    Q_OBJECT
public:
    explicit frmIcon(QWidget* parent = nullptr);
    QWidget* Picture1 = nullptr;   // the grid
    QScrollBar* VScroll1 = nullptr;
    icongrid::Layout grid;
    int n = 0;            // number of icon images
    int selected = 0;
    bool openMaximised = false;

    // Selects cell index and stores it as CurrentUnit's icon; other indexes are ignored.
    void mIcon(int index);
    // Lays the grid out for the present inner size.
    void LayOutGrid();
    void PressAt(double x, double y);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};
