// The windows of the unit editors: the unit properties window, the note editor
// and the icon chooser, with what they need of the main window.
#pragma once
#include "platform/hookslot.h"

#include <QPixmap>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

class QWidget;
class frmUnit;
class frmIcon;
class frmUnitTag;
class frmUnitEx;

// The main window's unit icons (entry k - 1 is icon k); set by the program.
inline Hook<const std::vector<QPixmap>&()> UnitIconImagesHook{"UnitIconImagesHook"};
// The screen size in pixels the icon chooser sizes itself for. Unset: the primary screen.
inline Hook<QSize()> IconScreenSizeHook{"IconScreenSizeHook", HookNeed::TestSeam};
// The coordinate entry dialog, started from (lon, lat): on its OK it writes the
// entered position back and sets RunLevel to 1. Unset: nothing is asked.
inline Hook<void(QWidget* owner, float& lon, float& lat)> CoordinateDialogHook{"CoordinateDialogHook"};
// Station copy, paste, import and export of the unit window. Unset: nothing.
inline Hook<void(frmUnit*)> UnitCopyHook{"UnitCopyHook"};
inline Hook<void(frmUnit*)> UnitPasteHook{"UnitPasteHook"};
inline Hook<void(frmUnit*)> UnitImportHook{"UnitImportHook"};
inline Hook<void(frmUnit*)> UnitExportHook{"UnitExportHook"};
// Called with each window when it is filled, before it runs modally (tests drive it
// from here and close it).
inline Hook<void(frmUnit*)> UnitWindowOpenedHook{"UnitWindowOpenedHook", HookNeed::TestSeam};
inline Hook<void(frmUnitTag*)> UnitTagOpenedHook{"UnitTagOpenedHook", HookNeed::TestSeam};
inline Hook<void(frmIcon*)> IconWindowOpenedHook{"IconWindowOpenedHook", HookNeed::TestSeam};
inline Hook<void(frmUnitEx*)> UnitImportOpenedHook{"UnitImportOpenedHook", HookNeed::TestSeam};

// The unit icon images (empty when none are set).
const std::vector<QPixmap>& UnitIconImages();

// Shows the unit properties window modally for CurrentUnit.
void ShowUnitWindow(QWidget* owner);
// Puts the unit commands into the main window's command table.
void RegisterUnitEditorCommands();
// The unit editor's part of a program's binding: the unit commands and the unit
// icons of the main window.
void BindUnitEditor();
// Station copy, paste, export and import of the unit window (the hooks above).
void CopyStation(frmUnit* w);
void PasteStation(frmUnit* w);
void ExportStationsOf(frmUnit* w);
void ImportStations(frmUnit* w);
// Fills the copy, paste, export and import hooks that are unset.
void BindStationActions();
