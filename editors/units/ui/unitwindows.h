// The windows of the unit editors: the unit properties window, the note editor
// and the icon chooser, with what they need of the main window.
#pragma once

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
inline std::function<const std::vector<QPixmap>&()> UnitIconImagesHook;
// The screen size in pixels the icon chooser sizes itself for. Unset: the primary screen.
inline std::function<QSize()> IconScreenSizeHook;
// The coordinate entry dialog, started from (lon, lat): on its OK it writes the
// entered position back and sets RunLevel to 1. Unset: nothing is asked.
inline std::function<void(QWidget* owner, float& lon, float& lat)> CoordinateDialogHook;
// Station copy, paste, import and export of the unit window. Unset: nothing.
inline std::function<void(frmUnit*)> UnitCopyHook;
inline std::function<void(frmUnit*)> UnitPasteHook;
inline std::function<void(frmUnit*)> UnitImportHook;
inline std::function<void(frmUnit*)> UnitExportHook;
// Called with each window when it is filled, before it runs modally (tests drive it
// from here and close it).
inline std::function<void(frmUnit*)> UnitWindowOpenedHook;
inline std::function<void(frmUnitTag*)> UnitTagOpenedHook;
inline std::function<void(frmIcon*)> IconWindowOpenedHook;
inline std::function<void(frmUnitEx*)> UnitImportOpenedHook;

// The unit icon images (empty when none are set).
const std::vector<QPixmap>& UnitIconImages();

// Shows the unit properties window modally for CurrentUnit.
void ShowUnitWindow(QWidget* owner);
// Puts the unit commands into the main window's command table.
void RegisterUnitEditorCommands();
// Station copy, paste, export and import of the unit window (the hooks above).
void CopyStation(frmUnit* w);
void PasteStation(frmUnit* w);
void ExportStationsOf(frmUnit* w);
void ImportStations(frmUnit* w);
// Fills the copy, paste, export and import hooks that are unset.
void BindStationActions();
