#include "runtime/commandindex.h"
#include "runtime/wiring.h"

#include <QDebug>

bool RunMainCommand(const QString& name, int index)
{
    const auto it = MainCommandHooks.find(name);
    if (it == MainCommandHooks.end() || !it->second) {
        qInfo().noquote() << QStringLiteral("command %1%2 is not available yet")
                                 .arg(name, index >= 0 ? QStringLiteral("(%1)").arg(index) : QString());
        return false;
    }
    it->second(index);
    return true;
}

ToolbarCommand ToolbarCommandOf(int k)
{
    static const char* const names[64] = {
        "mnuFileNewNet_Click", "mnuFileOpenNet_Click", "mnuFileSaveAll_Click",
        "mnuFileSaveNet_Click", "mnuFileNet_Click", "mnuFileUnit_Click",
        "mnuFileOpenMap_Click", "mnuFileSaveMap_Click", "mnuFileMap_Click",
        "mnuFileMapPrev_Click", "mnuFileMapNext_Click", "mnuFileNewPic_Click",
        "mnuFileOpenPic_Click", "mnuFileSavePic_Click", "mnuFilePic_Click",
        "mnuFilePrint_Click", "mnuEditCopy_Click", "mnuEditPaste_Click",
        "mnuEditPasteNew_Click", "mnuEditMerge_Click", "mnuGRll_Click",
        "mnuCircle_Click", "mnuObjects_Click", "mnuRot_Click",
        "mnuFlood_Click", "mnuStrat_Click", "mnuContour_Click",
        "mnuGrey_Click", "mnuShadow_Click", "mnuPicScale_Click",
        "mnuCorners_Click", "mnuFixmap_Click", "mnuFitMapUnits_Click",
        "", "mnuViewWorld_Click", "mnuPeak_Click",
        "mnuLow_Click", "mnuShowNet_Click", "mnuShowNet_Click",
        "mnuViewHideNet_Click", "mnuViewFlight_Click", "mnuViewFull_Click",
        "mnuRadioLink_Click", "mnuCov_Click", "mnuCov_Click",
        "mnuCov_Click", "mnuCov_Click", "mnuCov_Click",
        "mnuCov_Click", "mnuVisualCoverage_Click", "mnuHorizon_Click",
        "mnuFox_Click", "mnuHaat_Click", "mnuManager_Click",
        "mnuObject_Click", "mnuAntenna_Click", "mnuReport_Click",
        "mnuMonitor_Click", "mnuMetric_Click", "mnuGPS_Click",
        "mnuAPRS_Click", "mnuPreferences_Click", "mnuData_Click",
        "mnuStop_Click",
    };
    ToolbarCommand c;
    if (k < 0 || k > 63)
        return c;
    c.handler = QString::fromLatin1(names[k]);
    switch (k) {
    case 22: c.index = 5; break;
    case 37: c.index = 0; break;
    case 38: c.index = 1; break;
    case 43: c.index = 0; break;
    case 44: c.index = 1; break;
    case 45: c.index = 2; break;
    case 46: c.index = 3; break;
    case 47: c.index = 5; break;
    case 48: c.index = 6; break;
    default: break;
    }
    return c;
}

const QStringList& NotBuiltYetCommands()
{
    // Remove a name here when its window's Register<Folder>Commands fills it in.
    static const QStringList names = {
        QStringLiteral("mnuFileNewNet_Click"), QStringLiteral("mnuFileSaveAll_Click"),
        QStringLiteral("mnuFileNet_Click"), QStringLiteral("mnuFileUnit_Click"),
        QStringLiteral("mnuFileMap_Click"), QStringLiteral("mnuFileMapPrev_Click"),
        QStringLiteral("mnuFileMapNext_Click"), QStringLiteral("mnuFileOpenPic_Click"),
        QStringLiteral("mnuFilePic_Click"), QStringLiteral("mnuFilePrint_Click"),
        QStringLiteral("mnuEditCopy_Click"), QStringLiteral("mnuEditPaste_Click"),
        QStringLiteral("mnuEditPasteNew_Click"), QStringLiteral("mnuEditMerge_Click"),
        QStringLiteral("mnuGRll_Click"), QStringLiteral("mnuCircle_Click"),
        QStringLiteral("mnuObjects_Click"), QStringLiteral("mnuRot_Click"),
        QStringLiteral("mnuFlood_Click"), QStringLiteral("mnuStrat_Click"),
        QStringLiteral("mnuContour_Click"), QStringLiteral("mnuGrey_Click"),
        QStringLiteral("mnuShadow_Click"), QStringLiteral("mnuPicScale_Click"),
        QStringLiteral("mnuCorners_Click"), QStringLiteral("mnuFixmap_Click"),
        QStringLiteral("mnuFitMapUnits_Click"), QStringLiteral("mnuViewWorld_Click"),
        QStringLiteral("mnuPeak_Click"), QStringLiteral("mnuLow_Click"),
        QStringLiteral("mnuShowNet_Click"), QStringLiteral("mnuViewHideNet_Click"),
        QStringLiteral("mnuViewFlight_Click"), QStringLiteral("mnuViewFull_Click"),
        QStringLiteral("mnuRadioLink_Click"), QStringLiteral("mnuCov_Click"),
        QStringLiteral("mnuVisualCoverage_Click"), QStringLiteral("mnuHorizon_Click"),
        QStringLiteral("mnuFox_Click"), QStringLiteral("mnuHaat_Click"),
        QStringLiteral("mnuManager_Click"), QStringLiteral("mnuObject_Click"),
        QStringLiteral("mnuAntenna_Click"), QStringLiteral("mnuReport_Click"),
        QStringLiteral("mnuMonitor_Click"), QStringLiteral("mnuMetric_Click"),
        QStringLiteral("mnuGPS_Click"), QStringLiteral("mnuAPRS_Click"),
        QStringLiteral("mnuPreferences_Click"), QStringLiteral("mnuData_Click"),
    };
    return names;
}
