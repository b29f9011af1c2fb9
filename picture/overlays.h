// The controls that lie inside a picture window's drawing area above its
// pixels: the cursor cross, the selection, the link arrow, markers, unit icons
// and labels and the information label. They are not pixels of the picture: the
// view draws them over the image, so transfers and saves never take them.
#pragma once

#include <QFont>
#include <QImage>
#include <QString>
#include <cstdint>

struct OverlayLine {
    bool Visible = false;
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;  // pixels of the drawing area
    uint32_t BorderColor = 0;               // toolkit colour number
    int BorderWidth = 1;
};

struct OverlayShape {
    bool Visible = false;
    double Left = 0, Top = 0, Width = 0, Height = 0;
    int16_t Shape = 0;                      // 0 rectangle, 2 oval, 3 circle
    uint32_t BorderColor = 0;
    int BorderWidth = 1;
};

struct OverlayLabel {
    bool Visible = false;
    double Left = 0, Top = 0;
    QString Caption;
    QFont Font;
    uint32_t ForeColor = 0xFFFFFF;
    uint32_t BackColor = 0;
    bool Transparent = false;               // BackStyle 0
    bool Enabled = true;                    // takes mouse clicks
};

struct OverlayImage {
    bool Visible = false;
    double Left = 0, Top = 0;
    QImage Picture;
};
