#include "network/netmodel.h"

#include <cstring>

OneBasedArray<UnitRecord> Units;
OneBasedArray<NetRecord> Nets;
OneBasedArray<SystemRecord> RadioSystems;

NetUnitTable<uint8_t> NetMember;
NetUnitTable<int16_t> NetMemberSystem;
NetUnitTable<float> NetMemberHeight;
NetUnitTable<int16_t> NetMemberAzimuth;
NetUnitTable<int16_t> NetMemberTilt;

OneBasedArray<uint8_t> UnitIcon;
OneBasedArray<QString> UnitNote;
OneBasedArray<int16_t> UnitSelected;
OneBasedArray<QString> UnitAntennaFile;
OneBasedArray<float> UnitAntennaAzimuth;
OneBasedArray<float> UnitAntennaTilt;
OneBasedArray<QString> SystemAntenna;
OneBasedArray<float> SystemCableLoss;
OneBasedArray<double> NetExtraLoss;

LinkCacheTable LinkCache;

int16_t CurrentUnit = 1;
int16_t CurrentNet = 1;
PlotUnitsRecord PlotUnits;
std::array<uint8_t, 3> NetLineStyle = {175, 181, 129};
bool NetModified = false;

PropParamsBlock PropParams = {};

void LinkCacheTable::Redim(int nNets, int nUnits)
{
    nNets_ = nNets < 1 ? 1 : nNets;
    nUnits_ = nUnits < 1 ? 1 : nUnits;
    cells_.assign(static_cast<size_t>(nNets_) * static_cast<size_t>(nUnits_) * static_cast<size_t>(nUnits_), 0);
}

QString FixedText(const QString& text, int length)
{
    if (text.size() >= length)
        return text.left(length);
    return text + QString(length - text.size(), QLatin1Char(' '));
}

namespace {

// The number as plain decimal, left-padded with spaces to width; never cut.
QString RightAligned(int number, int width)
{
    return QString::number(number).rightJustified(width, QLatin1Char(' '), false);
}

} // namespace

QString DefaultUnitName(int unit)
{
    return FixedText(QStringLiteral("Станція") + RightAligned(unit, 5), kUnitNameLength);
}

QString DefaultNetName(int net)
{
    return FixedText(QStringLiteral("Мережа") + RightAligned(net, 3), kNetNameLength);
}

QString DefaultSystemName(int system)
{
    return FixedText(QStringLiteral("Система") + RightAligned(system, 4), kSystemNameLength);
}

void InitNetData(int nNets, int nUnits, int nSystems)
{
    if (nNets < 1) nNets = 1;
    if (nUnits < 1) nUnits = 1;
    if (nSystems < 1) nSystems = 1;

    NetMember.Redim(nNets, nUnits);
    NetMemberSystem.Redim(nNets, nUnits);
    NetMemberHeight.Redim(nNets, nUnits);
    NetMemberAzimuth.Redim(nNets, nUnits);
    NetMemberTilt.Redim(nNets, nUnits);
    SystemAntenna.Redim(nSystems);
    Units.Redim(nUnits);
    UnitIcon.Redim(nUnits);
    UnitNote.Redim(nUnits);
    Nets.Redim(nNets);
    RadioSystems.Redim(nSystems);
    NetExtraLoss.Redim(nNets);
    UnitSelected.Redim(nUnits);
    UnitAntennaAzimuth.Redim(nUnits);
    UnitAntennaTilt.Redim(nUnits);
    UnitAntennaFile.Redim(nUnits);
    SystemCableLoss.Redim(nSystems);

    for (int i = 1; i <= nUnits; ++i) {
        UnitRecord& u = Units(i);
        u.name = DefaultUnitName(i);
        u.forecolor = kWhiteRgb;
        u.backcolor = 0;
        u.style = 0;
        u.flags = 1;
    }
    CurrentUnit = 1;
    for (int i = 1; i <= nSystems; ++i) {
        SystemRecord& s = RadioSystems(i);
        s.name = DefaultSystemName(i);
        s.TxPower = 10;
        s.RxThreshold = -107;
        s.LineLoss = 0.5f;
        s.AntennaGain = 2;
        s.AntennaHeight = 2;
    }
    for (int i = 1; i <= nNets; ++i) {
        Nets(i).name = DefaultNetName(i);
        for (int j = 1; j <= nUnits; ++j) {
            NetMember(i, j) = 0;
            NetMemberSystem(i, j) = 1;
        }
        SetNetDefaults(i);
    }
}

void SetNetDefaults(int net)
{
    if (!Nets.InBounds(net))
        return;
    NetRecord& n = Nets(net);
    n.Topology = 256;
    n.FreqMin = 144;
    n.FreqMax = 148;
    n.Polarization = 1;
    n.Permittivity = 15;
    n.Conductivity = 0.005f;
    n.Refractivity = 301;
    n.Climate = 5;
    n.VariabilityMode = 0;
    n.PctTime = 50;
    n.PctLocation = 50;
    n.PctSituation = 70;
}

int GetUnitIcon(int unit)
{
    if (!Units.InBounds(unit))
        return 0;
    UnitRecord& u = Units(unit);
    if (u.flags == -1)
        u.flags = 1;
    const int hi = (u.flags / 2) & 3;
    const int lo = UnitIcon.Get(unit, 0);
    if (lo == 255 && hi == 0)
        return 0;
    if (hi == 3 && lo == 255)
        return 256;
    return hi * 256 + lo + 1;
}

void EncodeIcon(int16_t& flags, uint8_t& iconByte, int icon)
{
    int hi = 0;
    int lo = 255;
    if (icon != 0) {
        const int c = icon - 1;
        hi = c / 256;
        lo = c % 256;
        if (hi == 0 && lo == 255)
            hi = 3;
    }
    // The enabled bit stays, bits 1-2 receive hi, all higher bits are cleared.
    flags = static_cast<int16_t>((flags & 1) + ((hi & 3) * 2));
    if (lo >= 0 && lo <= 255)
        iconByte = static_cast<uint8_t>(lo);
}

void SetUnitIcon(int unit, int icon)
{
    if (!Units.InBounds(unit))
        return;
    UnitRecord& u = Units(unit);
    const bool held = UnitIcon.InBounds(unit);
    uint8_t iconByte = held ? UnitIcon(unit) : 0;
    EncodeIcon(u.flags, iconByte, icon);
    if (held)
        UnitIcon(unit) = iconByte;
}
