/*
 * Gathers the coverage plot's global state into one CombinedRun, decides from net membership
 * whether a draw may start, and fills the global per-unit antenna arrays from a net.
 * TakeNetAntennas writes the arrays that CombinedRunOfState reads, so a net's antennas reach a run
 * only when they are taken before it is built. CombinedDrawAllowed looks only at its arguments and
 * NetMember, not at UnitSelected.
 */
#include "coverage/studies/combinedsetup.h"

#include "coverage/plots/coveragestate.h"
#include "coverage/plots/polarsetup.h"
#include "coverage/plots/workpool.h"
#include "network/netmodel.h"
#include "network/netproject.h"   // CoverageFileName, CoverageTextName
#include "radio/linkgeometry.h"
#include "render/legend.h"
#include "render/settings_vars.h"
#include "runtime/settings.h"

#include <QFileInfo>

CombinedRun CombinedRunOfState()
{
    CombinedRun r;
    r.mobile = CombMobile;
    r.net = CombNet;
    // One entry more than there are units, so unit numbers index directly: 5 units give 6 entries,
    // and entry 0 stays 0.
    r.selected.assign(size_t(std::max(0, UnitSelected.Upper())) + 1, 0);
    r.antennas.resize(r.selected.size());
    for (int u = 1; u <= UnitSelected.Upper(); ++u) {
        // Copied whole, because bits 1 and 2 are separate marks; loading a coverage file sets 1 or
        // 3.
        r.selected[size_t(u)] = UnitSelected(u);
        r.antennas[size_t(u)] = {UnitAntennaFile.Get(u), UnitAntennaAzimuth.Get(u), UnitAntennaTilt.Get(u)};
    }
    r.cellSize = CombSize;
    r.useSelection = UseSelection != 0;
    r.flags = PlotFlags;
    r.lead = IntfSI;
    r.thresholdMode = CombThresholdMode;
    for (int i = 0; i < 8; ++i)
        r.thresholds[size_t(i)] = CombThresholds(i);
    r.fixedRole = CombFixedRole;
    r.netLineStyle = NetLineStyle;
    r.legendKind = LegendKind;
    r.legendPosition = CoverageLegendPosition;
    r.fillColour = FillColor;
    r.dMax = DMax;
    r.levels = RainbowLevels();
    r.palette = LevelPalette;
    // Without a coverage file name, framesRoot keeps its initial value.
    if (!CoverageFileName.isEmpty())
        r.framesRoot = QFileInfo(CoverageFileName).absolutePath();
    r.pictureExtension = GetIniSetting(QStringLiteral("PicExt"), QStringLiteral("bmp"));
    r.maxProfilePoints = MaxProfilePoints();
    r.threads = CoverageThreads();
    r.dataFileName = CoverageTextName;
    return r;
}

bool CombinedDrawAllowed(int mobile, int net, const std::vector<bool>& selected)
{
    // Bit 0x80 marks membership; the range tests come first, so 0 is never looked up.
    if (mobile < 1 || net < 1 || (NetMember.Get(net, mobile) & 0x80) == 0)
        return false;
    for (size_t i = 0; i < selected.size(); ++i) {
        // This list starts at unit 1, unlike CombinedRun's: selected[0] is unit 1.
        const int unit = int(i) + 1;
        if (selected[i] && unit != mobile && (NetMember.Get(net, unit) & 0x80) != 0)
            return true;
    }
    return false;
}

void TakeNetAntennas(int net)
{
    for (int k = 1; k <= Units.Upper(); ++k) {
        NetAntenna a;
        if (NetAntennaOf(net, k, false, a) && UnitAntennaFile.InBounds(k))
            UnitAntennaFile(k) = a.file;
        const int az = NetMemberAzimuth.Get(net, k);
        float azimuth = 0, tilt = 0;
        // 10003 aims at unit 3; smaller values are tenths of a degree, so 905 gives 90.5.
        if (az > 9999) {
            double ab = -1, ba = -1;
            UnitAzimuths(k, az - 10000, ab, ba);
            azimuth = float(ab);
            tilt = float(UnitElevationAngle(net, k, az - 10000));
        } else {
            azimuth = float(az / 10.0);
            tilt = float(NetMemberTilt.Get(net, k) / 10.0);
        }
        if (UnitAntennaAzimuth.InBounds(k))
            UnitAntennaAzimuth(k) = azimuth;
        if (UnitAntennaTilt.InBounds(k))
            UnitAntennaTilt(k) = tilt;
    }
}
