// What the coverage dialogs share: the windows they open that belong to other
// subsystems (the antenna pattern viewer "frmAntenna", the colour scale editor
// "frmColors"), and the land-cover indicator they show in their corner.
#pragma once

#include <QList>
#include <QPixmap>
#include <QString>

#include <array>

class QWidget;

// Opens the antenna pattern viewer modally over owner for the central antenna
// (PatternFile turned to AntAzt and AntElv) with the view direction set before.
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
