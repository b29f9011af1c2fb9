// Station copy and paste through the clipboard, export to a station file and the
// import window, behind the buttons and keys of the unit properties window.
#include "editors/units/stationclip.h"
#include "editors/units/stationfiles.h"
#include "editors/units/ui/frmunit.h"
#include "editors/units/ui/frmunitex.h"
#include "editors/units/ui/unitwindows.h"
#include "editors/units/unithooks.h"
#include "network/netmodel.h"
#include "runtime/dialogs.h"
#include "runtime/settings.h"
#include "runtime/uitext/uitext.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>

// Reads the model and not the window's boxes, so the text holds what is stored for CurrentUnit;
// the window argument is not used.
void CopyStation(frmUnit*)
{
    if (!Units.InBounds(CurrentUnit))
        return;
    const UnitRecord& u = Units(CurrentUnit);
    QClipboard* clip = QGuiApplication::clipboard();
    clip->clear();
    clip->setText(stationclip::CopyText(u.lat, u.lon, u.elevation));
}

void PasteStation(frmUnit* w)
{
    if (!w)
        return;
    const QString text = QGuiApplication::clipboard()->text();
    // The text is read as a whole before anything is changed, so a refused one leaves the unit as
    // it was.
    const stationclip::PasteReading r = stationclip::ReadPaste(text);
    if (r.refused) {
        // Cut to 200 characters because the clipboard may hold a text of any length.
        MsgBoxU(QStringLiteral("Недійсне положення станції:") + QStringLiteral("\r\n") + text.left(200), 48);
        return;
    }
    stationclip::PasteSteps steps;
    // Longitude comes first here, while CopyText above takes the latitude first; both are plain
    // numbers, so a swap would compile.
    steps.setPosition = [](float lon, float lat) {
        if (UnitEditorHooks.SetUnitPosition)
            UnitEditorHooks.SetUnitPosition(lon, lat);
    };
    // Reads the model when it is called, not when the steps are set up, so an elevation stored by
    // an earlier setPosition is seen.
    steps.unitElevation = [] { return Units.InBounds(CurrentUnit) ? Units(CurrentUnit).elevation : 0.0f; };
    // The boxes' change handlers store the values (a box already showing the text
    // reports no change).
    steps.setName = [w](const QString& name) { w->Text1->setText(name); };
    steps.setElevation = [w](const QString& text) { w->Text2->setText(text); };
    steps.finish = [w] {
        QCoreApplication::processEvents();
        w->MarkModified();
        w->updatefields();
    };
    // The steps hold w by pointer and do nothing until they are called from here.
    stationclip::ApplyPaste(r, steps);
}

void ExportStationsOf(frmUnit* w)
{
    // The last path used is proposed; the default file name stands in until one has been saved.
    const stations::FileChoice c =
        stations::ChooseStationFile(GetIniSetting(QStringLiteral("UnitFile"), stations::kDefaultUnitFile));
    const QString path = ShowSaveDialog(w, c.proposedName, c.filters.value(0), stations::FurtherFilters(c),
                                        QStringLiteral("Експортувати станції"), c.defaultExtension);
    if (path.isEmpty())
        return;
    // Saved before the export runs, so the path is proposed again next time even if writing fails.
    SaveIniSetting(QStringLiteral("UnitFile"), path);
    // List rows count from 0 and units from 1, so selected rows 0 and 4 give units 1 and 5.
    // Without a window or a selection the list goes to ExportStations empty.
    std::vector<int> units;
    if (w)
        for (int i = 0; i < w->List1->count(); ++i)
            if (w->List1->item(i)->isSelected())
                units.push_back(i + 1);
    QString error;
    switch (stations::ExportStations(path, units, &error)) {
    case stations::ExportResult::Written: break;
    case stations::ExportResult::BadHeader: MsgBoxU(QStringLiteral("Недійсний файл станції"), 48); break;
    case stations::ExportResult::NotPlain: MsgBoxU(error, 48); break;
    case stations::ExportResult::Failed:
        MsgBoxU(QStringLiteral("Не вдається записати файл ") + path + QStringLiteral("\r\n") + error, 16);
        break;
    }
}

void ImportStations(frmUnit* w)
{
    frmUnitEx ex(w);
    if (UnitImportOpenedHook) {
        // The hook takes the place of the modal run. The window is a local object, destroyed on
        // return, so the hook must not keep the pointer.
        UnitImportOpenedHook(&ex);
        return;
    }
    ex.exec();
}

// A hook that is already set is kept, so a caller can put in its own action first, and a second
// call changes nothing.
void BindStationActions()
{
    if (!UnitCopyHook)
        UnitCopyHook = [](frmUnit* w) { CopyStation(w); };
    if (!UnitPasteHook)
        UnitPasteHook = [](frmUnit* w) { PasteStation(w); };
    if (!UnitExportHook)
        UnitExportHook = [](frmUnit* w) { ExportStationsOf(w); };
    if (!UnitImportHook)
        UnitImportHook = [](frmUnit* w) { ImportStations(w); };
}
