// What the coverage dialogs share: the windows they open that belong to other
// subsystems (the antenna pattern viewer "frmAntenna", the colour scale editor
// "frmColors"), the land-cover indicator they show in their corner, and the
// controls of the central and the mobile station, their net and the central antenna.
#pragma once

#include <QList>
#include <QPixmap>
#include <QString>

#include <array>

class QComboBox;
class QGridLayout;
class QLabel;
class QWidget;

// Opens the antenna pattern viewer modally over owner for the central antenna
// (PatternFile turned to AntAzt and AntElv) with the view direction set before.
void OpenPatternViewer(QWidget* owner);
// Opens the colour scale editor modally, owned by owner; a non-empty caption
// becomes its title.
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

// The stations and their net: the captions "Центральна станція", "Мобільна
// станція" and "Мережа" (Label4, Label5, Label6) above the unit lists Combo2(0),
// Combo2(1) and the net list Combo3, side by side in a grid of their own; answers
// the grid for the caller to place.
QGridLayout* NewStationsAndNet(QWidget* parent, QLabel*& label4, QLabel*& label5, QLabel*& label6,
                               std::array<QComboBox*, 2>& combo2, QComboBox*& combo3);
// Fills both unit lists with the units' names, no entry chosen; their handlers do not run.
void FillUnitLists(const std::array<QComboBox*, 2>& lists);
// Fills the antenna list with the pattern files (its handler does not run), then
// chooses the first entry.
void FillAntennaChoice(QComboBox* list);
// Chooses the entry of a pattern file (lower case) in the antenna list: the first
// entry for none or the isotropic antenna, else the first entry of that name in
// any case; the choice stays when no entry has the name.
void ChooseAntennaEntry(QComboBox* list, const QString& lowerFile);
