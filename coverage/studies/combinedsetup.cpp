#include "coverage/studies/combinedsetup.h"

#include "coverage/plots/polarsetup.h"
#include "network/netmodel.h"
#include "radio/linkgeometry.h"

bool CombinedDrawAllowed(int mobile, int net, const std::vector<bool>& selected)
{
    if (mobile < 1 || net < 1 || (NetMember.Get(net, mobile) & 0x80) == 0)
        return false;
    for (size_t i = 0; i < selected.size(); ++i) {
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
