/*
 * Keeps snapshots of nets, member tables and systems, and converts between packed stored values
 * and what an editing page shows. Create must run first, since it sizes the arrays; TakeNet and
 * TakeSystem then fill them from the global model and Restore writes them back. Slot 0 carries one
 * net over another through CopyNet and PasteNet. The conversions keep no state, while
 * ChooseMemberRole and ApplyPatternRequest write straight into global data.
 */
#include "editors/nets/netedit.h"

#include "network/coveragesettings.h"
#include "picture/bitmaps.h"
#include "platform/helpers.h"
#include "platform/numeric.h"
#include "radio/linkgeometry.h"
#include "radio/linkstate.h"

#include <algorithm>
#include <cmath>

// ---- working copies ----

void NetWorkingCopies::Create()
{
    // Upper() is the highest index, so one more slot makes room for slot 0: 3 nets and 4 units
    // give 4 * 4 = 16 member entries.
    const int nets = Nets.Upper();
    units_ = std::max(0, Units.Upper());
    nets_.assign(size_t(nets + 1), NetRecord{});
    extraLoss_.assign(size_t(nets + 1), 0.0);
    members_.assign(size_t(nets + 1) * size_t(units_), NetMemberCopy{});
    const int systems = RadioSystems.Upper();
    systems_.assign(size_t(systems + 1), SystemRecord{});
    cableLoss_.assign(size_t(systems + 1), 0.0f);
    antenna_.assign(size_t(systems + 1), QString());
    // The assignments above also cleared slot 0, so an earlier copied net is gone.
    hasCopy_ = false;
}

NetMemberCopy& NetWorkingCopies::Member(int slot, int unit)
{
    // With 4 units, slot 2 and unit 3 give 2 * 4 + 2 = 10. Unit must be within 1..units_: at()
    // checks only the whole array, and a unit beyond the row would land in another slot.
    return members_.at(size_t(slot) * size_t(units_) + size_t(unit - 1));
}

const NetMemberCopy& NetWorkingCopies::MemberCopy(int slot, int unit) const
{
    return members_.at(size_t(slot) * size_t(units_) + size_t(unit - 1));
}

void NetWorkingCopies::TakeSystem(int s)
{
    // Both limits count: the copies keep the size they got in Create, whatever the model's size is
    // now.
    if (s < 1 || size_t(s) >= systems_.size() || !RadioSystems.InBounds(s))
        return;
    systems_[size_t(s)] = RadioSystems(s);
    cableLoss_[size_t(s)] = SystemCableLoss.Get(s);
    antenna_[size_t(s)] = SystemAntenna.Get(s);
}

namespace {

NetMemberCopy ModelMember(int net, int unit)
{
    // The values fill NetMemberCopy by position, so their order must match the order of its
    // fields.
    return {NetMember.Get(net, unit), NetMemberSystem.Get(net, unit), NetMemberHeight.Get(net, unit),
            NetMemberAzimuth.Get(net, unit), NetMemberTilt.Get(net, unit)};
}

// Each table is checked by itself, so a pair outside one of them skips that value and still stores
// the others.
void StoreMember(int net, int unit, const NetMemberCopy& m)
{
    if (NetMember.InBounds(net, unit))
        NetMember(net, unit) = m.member;
    if (NetMemberSystem.InBounds(net, unit))
        NetMemberSystem(net, unit) = m.system;
    if (NetMemberHeight.InBounds(net, unit))
        NetMemberHeight(net, unit) = m.height;
    if (NetMemberAzimuth.InBounds(net, unit))
        NetMemberAzimuth(net, unit) = m.azimuth;
    if (NetMemberTilt.InBounds(net, unit))
        NetMemberTilt(net, unit) = m.tilt;
}

}  // namespace

void NetWorkingCopies::TakeNet(int n)
{
    if (n < 1 || size_t(n) >= nets_.size() || !Nets.InBounds(n))
        return;
    nets_[size_t(n)] = Nets(n);
    extraLoss_[size_t(n)] = NetExtraLoss.Get(n);
    // Runs to units_, not to the current Units.Upper(), because the copies have no room for units
    // added after Create.
    for (int u = 1; u <= units_; ++u)
        Member(n, u) = ModelMember(n, u);
}

// Writes back every slot from 1 up, taken or not, so each net and system must have been taken
// before; an untaken slot still holds the defaults from Create.
void NetWorkingCopies::Restore() const
{
    for (size_t s = 1; s < systems_.size(); ++s) {
        const int i = int(s);
        if (RadioSystems.InBounds(i))
            RadioSystems(i) = systems_[s];
        if (SystemCableLoss.InBounds(i))
            SystemCableLoss(i) = cableLoss_[s];
        if (SystemAntenna.InBounds(i))
            SystemAntenna(i) = antenna_[s];
    }
    for (size_t n = 1; n < nets_.size(); ++n) {
        const int i = int(n);
        if (Nets.InBounds(i))
            Nets(i) = nets_[n];
        if (NetExtraLoss.InBounds(i))
            NetExtraLoss(i) = extraLoss_[n];
        for (int u = 1; u <= units_; ++u)
            StoreMember(i, u, MemberCopy(i, u));
    }
}

void NetWorkingCopies::CopyNet(int net)
{
    // Before Create there is no slot 0 to copy into.
    if (!Nets.InBounds(net) || nets_.empty())
        return;
    nets_[0] = Nets(net);
    extraLoss_[0] = NetExtraLoss.Get(net);
    for (int u = 1; u <= units_; ++u)
        Member(0, u) = ModelMember(net, u);
    hasCopy_ = true;
}

void NetWorkingCopies::PasteNet(int net) const
{
    if (!Nets.InBounds(net) || nets_.empty())
        return;
    Nets(net) = nets_[0];
    if (NetExtraLoss.InBounds(net))
        NetExtraLoss(net) = extraLoss_[0];
    for (int u = 1; u <= units_; ++u)
        StoreMember(net, u, MemberCopy(0, u));
}

// ---- parameters ----

namespace {

int16_t Fit16(int value, int16_t old)
{
    return value < -32768 || value > 32767 ? old : int16_t(value);
}

}  // namespace

int16_t WithVariabilityMode(int16_t word, int mode)
{
    // The integer division drops the old mode: word 203 with mode 1 gives 200 + 1 = 201.
    return Fit16((word / 100) * 100 + mode, word);
}

int16_t WithExtraLossKind(int16_t word, int kind)
{
    // Word 203 with kind 1 gives 3 + 100 = 103; kind 328 would give 32803, which does not fit, so
    // the word stays 203.
    return Fit16(word % 100 + 100 * kind, word);
}

bool FrequencyInUsualBand(double mhz)
{
    return mhz >= 20 && mhz <= 20000;
}

int16_t RelayCountOf(double value)
{
    // Limiting comes before the cast, so a huge number cannot overflow 16 bits; 2.5 becomes 2 and
    // 3.5 becomes 4.
    return int16_t(RoundEven(std::clamp(value, 0.0, 20.0)));
}

// ---- style page ----

LineStyleView ShowLineStyle(const std::array<uint8_t, 3>& style)
{
    LineStyleView v;
    // The low seven bits hold the threshold plus 50 and bit 128 the draw flag: byte 188 is 60 +
    // 128, shown as 10 dB and drawn.
    for (int i = 0; i < 2; ++i)
        v.threshold[size_t(i)] = (style[size_t(i)] & 127) - 50;
    for (int i = 0; i < 3; ++i)
        v.draw[size_t(i)] = (style[size_t(i)] & 128) != 0;
    v.dark = (style[2] & 1) != 0;
    return v;
}

namespace {

int ThresholdByte(double db)
{
    const double v = db + 50;
    // clamp would let NaN through to the integer cast, so it is stored as 50, which means 0 dB.
    if (std::isnan(v))
        return 50;
    return int(std::clamp(RoundEven(v), 1.0, 99.0));
}

}  // namespace

std::array<uint8_t, 3> StoreLineStyle(double yellowDb, double greenDb, const std::array<bool, 3>& draw, bool dark)
{
    std::array<uint8_t, 3> s{};
    s[2] = 0;
    s[1] = uint8_t(ThresholdByte(greenDb));
    // Green is stored first because it is the upper limit for yellow: yellow 20 and green 10 give
    // bytes min(60, 70) = 60 and 60.
    s[0] = uint8_t(std::min<int>(s[1], ThresholdByte(yellowDb)));
    // The flags go in after the comparison above, which must see bare thresholds; these stay at 99
    // or less, so bit 128 is free.
    for (size_t i = 0; i < 3; ++i)
        if (draw[i])
            s[i] = uint8_t(s[i] | 128);
    if (dark)
        s[2] = uint8_t(s[2] | 1);
    return s;
}

PropagationModeView ShowPropagationMode(int32_t mode)
{
    PropagationModeView v;
    // Any mode above 1 shows the same way and is stored again as 2; a negative mode shows as
    // option 0.
    if (mode > 1) {
        v.twoRay = false;
        v.option = 0;
        v.optionsEnabled = false;
    } else {
        v.twoRay = true;
        v.option = std::clamp(mode, 0, 1);
        v.optionsEnabled = true;
    }
    return v;
}

int32_t StorePropagationMode(bool twoRay, bool interference)
{
    if (!twoRay)
        return 2;
    return interference ? 1 : 0;
}

// ---- membership page ----

void ChooseMemberRole(int net, int unit, int role, bool setMaster)
{
    if (!Nets.InBounds(net))
        return;
    // Bit 128 marks membership and the low seven bits hold the role, so role 1 is stored as 129. A
    // negative role leaves the entry as it is.
    if (unit >= 1 && role >= 0 && NetMember.InBounds(net, unit))
        NetMember(net, unit) = uint8_t(0x80 | (role & 0x7F));
    if (role == 0 && (Nets(net).Topology & 1) && setMaster) {
        for (int i = 1; i <= Units.Upper(); ++i)
            if (i != unit && NetMember.InBounds(net, i))
                NetMember(net, i) = uint8_t(NetMember(net, i) | 1);
    }
}

float MemberHeightOf(double value)
{
    // Without this test NaN would come out as 99999, since min returns its first argument when the
    // comparison fails.
    if (std::isnan(value))
        return 0.5f;
    return float(std::max(0.5, std::min(99999.0, value)));
}

int16_t TenthsOf(double degrees)
{
    const double v = RoundEven(degrees * 10);
    // Written as a negated range so that NaN fails it too; 4000 degrees gives 40000, which does
    // not fit, and is stored as 0.
    if (!(v >= -32768 && v <= 32767))
        return 0;
    return int16_t(v);
}

QString TenthsText(int tenths)
{
    return RegionalGeneralNumber(tenths / 10.0, 12);
}

QString SingleText(float value)
{
    return RegionalGeneralNumber(double(value), 7);
}

QString DoubleText(double value)
{
    return RegionalGeneralNumber(value, 15);
}

PointedDirection PointedDirectionTexts(int net, int unit, int target)
{
    double az = -1, back = -1;
    UnitAzimuths(unit, target, az, back);
    // Catches both the preset -1 and NaN.
    if (!(az >= 0))
        az = 0;
    PointedDirection d;
    d.azimuth = LocalePattern(az, QStringLiteral("0.0"));
    d.elevation = LocaleSigned(UnitElevationAngle(net, unit, target), QStringLiteral("0.000000"));
    return d;
}

// ---- the pattern viewer request ----

NetPatternRequest MemberPatternRequest(int net, int unit)
{
    NetPatternRequest r;
    const int sys = NetMemberSystem.Get(net, unit);
    r.File = SystemAntenna.Get(sys);
    r.AntennaGain = RadioSystems.InBounds(sys) ? double(RadioSystems(sys).AntennaGain) : 0.0;
    const int a = NetMemberAzimuth.Get(net, unit);
    // An azimuth entry from 10000 up names a target unit instead of an angle: 10003 points at unit
    // 3, while 1234 is 123.4 degrees.
    if (a >= 10000) {
        const int k = a - 10000;
        double az = -1, back = -1;
        UnitAzimuths(unit, k, az, back);
        const double el = UnitElevationAngle(net, unit, k);
        r.Tilt = el;
        r.ViewAzimuth = az;
        r.ViewElevation = el;
        r.CoverageAzimuth = float(RoundEven(az * 10) / 10);
    } else {
        r.Tilt = NetMemberTilt.Get(net, unit) / 10.0;
        r.ViewAzimuth = -2;
        r.ViewElevation = 0;
        r.CoverageAzimuth = float(a / 10.0);
    }
    return r;
}

void ApplyPatternRequest(const NetPatternRequest& request)
{
    LinkResults.PathGainA = request.AntennaGain;
    CoverageSettings.AntennaAzimuth = request.CoverageAzimuth;
}

