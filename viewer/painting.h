// The painting of the path viewer's picture into an image: sky, terrain and earth,
// land-cover bars, the height grid, the ray, the Fresnel lines, the masts and the
// distance scale; and the captions of the labels lying on the picture.
#pragma once
#include "viewer/geometry.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>

// The line break inside the label captions: LF followed by CR.
QString ViewerLineBreak();
// The picture's small font and the labels' monospaced font.
QFont ViewerSmallFont();
QFont ViewerLabelFont();
// A caption as a label shows it: the LF CR pairs and lone CRs become line breaks.
QString DisplayCaption(const QString& caption);

QColor ViewerColour(quint32 rgb);
// The fill of a land-cover class's bar (class 0 has none).
QColor LandClassColour(int cls);
// The picture's background.
inline constexpr quint32 kViewerBackground = 0x808080;

// Captions of the labels: end A (end 0) or B, and the path label.
QString EndLabelCaption(const ViewerPath& path, const ProfileGeometry& g, int end);
QString PathLabelCaption(const ViewerPath& path, const ProfileGeometry& g);

struct PaintResult {
    bool drawn = false;      // at least three points: the profile was painted
    QStringList scaleTexts;  // the distance labels as printed, then " км"
    int gridLines = 0;       // height grid lines drawn
};

// Clears image to the grey background and paints the profile on it (DrawProfile's
// image part). g is computed for the image's size.
PaintResult PaintProfile(QImage& image, const ViewerPath& path, const ViewOptions& options, const ProfileGeometry& g);
