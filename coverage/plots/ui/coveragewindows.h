// What the coverage dialogs share: the windows they open that belong to other
// subsystems (the antenna pattern viewer "frmAntenna", the colour scale editor
// "frmColors"), reached through the window registry, and the land-cover
// indicator they show in their corner.
//
// While the pattern viewer has no factory in the registry, opening it notes the state it
// would read (so a user sees the choice in the status bar and tests can check it)
// and reports it as not built yet.
#pragma once

#include <QList>
#include <QPixmap>
#include <QString>

#include <array>

class QWidget;

struct PatternViewerOpening {
    double viewAzimuth = 0;   // PatternViewAzimuth
    QString file;             // PatternFile
    float azimuth = 0;        // AntAzt
    float tilt = 0;           // AntElv
    double gain = 0;          // LinkResults.PathGainA (unit A's antenna gain)
};
// Every opening since the last clear (tests clear them).
inline QList<PatternViewerOpening> PatternViewerOpenings;

// Opens the antenna pattern viewer modally with the state as it is now.
void OpenPatternViewer(QWidget* owner);
// Opens the colour scale editor modally; a non-empty caption becomes its title.
void OpenColourScaleEditor(QWidget* owner, const QString& caption);

// A push button of a coverage dialog: its object name, its caption, and no
// default-button behaviour (Enter stays with the boxes).
class QPushButton;
QPushButton* NewDialogButton(QWidget* parent, const QString& name, const QString& caption);

// The main window's land-cover indicator pictures: 0 land cover in use, 1 not.
QPixmap LandIconPicture(int index);
// Puts the indicator into the dialog's top-left corner when "LandCoverIcon" is
// on; nothing otherwise.
void ShowLandIcon(QWidget* dialog);
