/*
 * Works out what the radio link window shows and how it answers input, as plain values that the
 * caller applies. PlanLinkShown decides which parts suit the chosen units, and LinkPanelsShown
 * then takes the texts from LinkPanelsFor and empties those that need a computed path. Further
 * functions plan the S-meter, height steps, saved settings, lists, views and keys. None keeps
 * state between calls; those that need units, nets or systems read the shared tables at that
 * moment.
 */
#include "radio/linkwindow.h"

#include "network/netmodel.h"
#include "platform/numbertext.h"   // WithDecimalSeparator
#include "platform/numeric.h"
#include "radio/linkgeometry.h"
#include "radio/linkstate.h"
#include "runtime/settings.h"

#include <qnamespace.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

double Limited(double v)
{
    return std::clamp(v, kLinkHeightMin, kLinkHeightMax);
}

int SystemOf(int net, int unit)
{
    return NetMemberSystem.Get(net, unit, 0);
}

}  // namespace

// Rounds to at most the given number of decimals, halves to even, and prints without trailing
// zeros: 12.50 at two decimals reads 12.5.
QString LinkRnd(double x, int decimals, const QLocale& locale)
{
    // A value that is not finite skips the rounding and is printed as Qt names it.
    if (!std::isfinite(x))
        return WithDecimalSeparator(QString::number(x), locale);
    const double scale = std::pow(10.0, decimals);
    double r = RoundEven(x * scale) / scale;
    if (r == 0)
        r = 0;   // no "-0"
    char buf[64];
    // The shortest digits that read back as the same double; the fixed format keeps an exponent
    // out of the text.
    const auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed);
    QString text = QString::fromLatin1(buf, int(res.ptr - buf));
    return WithDecimalSeparator(text, locale);
}

QString LinkGeneralText(float v, const QLocale& locale)
{
    char buf[64];
    // Without a format std::to_chars takes the shorter of plain and exponent notation, so either
    // can arrive here and the exponent has to be rewritten.
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    QString text = QString::fromLatin1(buf, int(res.ptr - buf));
    const int e = text.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        // 1e-12 -> 1E-12, 1e+20 -> 1E+20
        QString mantissa = text.left(e);
        QString exponent = text.mid(e + 1);
        const QChar sign = exponent.startsWith(QLatin1Char('-')) ? QLatin1Char('-') : QLatin1Char('+');
        exponent.remove(0, exponent.startsWith(QLatin1Char('-')) || exponent.startsWith(QLatin1Char('+')) ? 1 : 0);
        // Leading zeros go only until two digits are left, so 1E-05 keeps its zero.
        while (exponent.size() > 2 && exponent.startsWith(QLatin1Char('0')))
            exponent.remove(0, 1);
        text = mantissa + QLatin1Char('E') + sign + exponent;
    }
    return WithDecimalSeparator(text, locale);
}

QString LinkPowerText(float watts, const QLocale& locale)
{
    // The same floor stands in the dBm and EIRP functions; there it keeps the logarithm finite for
    // a power of 0 or less.
    const float p = std::max(1e-12f, watts);
    // Exactly 1000 W still reads in W. From 0.001 W down the general form is used, because four
    // decimals would lose the digits: 0.0005 reads 5E-04W.
    if (p > 1000)
        return LinkRnd(double(p) / 1000, 4, locale) + QStringLiteral(" kW");
    if (p > 0.001f)
        return LinkRnd(p, 4, locale) + QStringLiteral(" W");
    return LinkGeneralText(p, locale) + QStringLiteral("W");
}

QString LinkPowerDbmText(float watts, const QLocale& locale)
{
    const float p = std::max(1e-12f, watts);
    // Adding 30 turns dB over 1 W into dBm: 25 W gives 13.98 + 30 = 43.98 dBm.
    return LinkRnd(10 * std::log10(double(p)) + 30, 2, locale) + QStringLiteral(" dBm");
}

LinkEirpTexts LinkEirp(float watts, double gainDbi, double lineLossDb, const QLocale& locale)
{
    const double p = std::max(1e-12f, watts);
    // Gain less line loss is the net factor in dB. 50 W with 8 dBi and 2 dB of loss is 6 dB up,
    // about 199.05 W.
    double e = p * std::pow(10.0, (gainDbi - lineLossDb) / 10);
    QString unit = QStringLiteral(" W");
    // The unit is chosen by the EIRP and shared by the ERP, so 1200 W reads 1.2 kW beside an ERP
    // of 0.73 kW.
    if (e >= 1000) {
        e /= 1000;
        unit = QStringLiteral(" kW");
    }
    return {QStringLiteral("EIRP=") + LinkRnd(e, 2, locale) + unit,
            QStringLiteral("ERP=") + LinkRnd(e * 0.60976, 2, locale) + unit};
}

QString LinkLineLossText(float systemLoss, float unitLoss, const QLocale& locale)
{
    const double d = double(unitLoss) - double(systemLoss);
    // The system's loss comes first and the member's deviation after it: 0.5 dB in the system and
    // 1.5 dB for the unit read "0.5 + 1 dB".
    QString text = LinkRnd(systemLoss, 2, locale);
    // The difference of two single-precision values: what shows as 0 at 3 decimals
    // is no difference.
    const double shown = RoundEven(d * 1000) / 1000;
    if (shown > 0)
        text += QStringLiteral(" + ") + LinkRnd(d, 3, locale);
    else if (shown < 0)
        text += QStringLiteral(" - ") + LinkRnd(-d, 3, locale);
    return text + QStringLiteral(" dB");
}

QString LinkThresholdMicrovoltText(float thresholdDbm, const QString& microvoltUnit, const QLocale& locale)
{
    // A threshold of -107 dBm is 1 microvolt, and each 20 dB more multiplies it by ten.
    return LinkRnd(std::pow(10.0, (double(thresholdDbm) + 107) / 20), 4, locale) + microvoltUnit;
}

QString LinkThresholdDbmText(float thresholdDbm, const QLocale& locale)
{
    return LinkRnd(thresholdDbm, 2, locale) + QStringLiteral(" dBm");
}

float LinkRequiredFieldStrength(float thresholdDbm, float lineLossDb, double gainDbi, double freqMHz)
{
    // A frequency of 0 or less drops this term, since it has no logarithm.
    const double f = freqMHz > 0 ? 20 * std::log10(freqMHz) : 0;
    // Line loss raises the field needed and antenna gain lowers it. For -107 dBm, 2 dB, 8 dBi and
    // 150 MHz the sum is -107 + 2 - 8 + 77.21 + 43.52 = 7.73.
    return float(double(thresholdDbm) + double(lineLossDb) - gainDbi + 77.21 + f);
}

QString LinkRequiredFieldText(float fieldStrength, const QString& microvoltUnit, const QLocale& locale)
{
    return LinkRnd(fieldStrength, 2, locale) + QStringLiteral(" dB") + microvoltUnit + QStringLiteral("/m");
}

LinkPanelTexts LinkPanelsFor(int net, int unitA, int unitB, double pathGainA, double pathGainB, double freqMHz,
                             const std::array<QString, 3>& roleNames, const QString& microvoltUnit,
                             const QLocale& locale)
{
    LinkPanelTexts t;
    const int units[2] = {unitA, unitB};
    for (int side = 0; side < 2; ++side) {
        // The role is in the two low bits; the same value carries the 0x80 flag that
        // LinkSharedNets tests, so it must be masked off.
        const int role = NetMember.Get(net, units[side], 0) & 3;
        // Role numbers outside 0..2 leave the label as it was.
        t.roleKnown[size_t(side)] = role <= 2;
        if (role <= 2)
            t.role[size_t(side)] = roleNames[size_t(role)];
        t.system[size_t(side)] = SystemOf(net, units[side]);
    }
    const SystemRecord sA = RadioSystems.Get(t.system[0]);
    const SystemRecord sB = RadioSystems.Get(t.system[1]);

    // Transmitter.
    t.power = LinkPowerText(sA.TxPower, locale) ;
    t.powerDbm = LinkPowerDbmText(sA.TxPower, locale);
    const float lossA = UnitLineLoss(net, unitA);
    const LinkEirpTexts e = LinkEirp(sA.TxPower, pathGainA, lossA, locale);
    t.eirp = e.eirp;
    t.erp = e.erp;
    t.lossA = LinkLineLossText(sA.LineLoss, lossA, locale);

    // Heights and frequencies.
    t.heightA = LinkRnd(UnitAntennaHeight(net, unitA), 3, locale);
    t.heightB = LinkRnd(UnitAntennaHeight(net, unitB), 3, locale);
    const NetRecord n = Nets.Get(net);
    t.freqMin = LinkGeneralText(n.FreqMin, locale);
    t.freqMax = LinkGeneralText(n.FreqMax, locale);

    // Receiver.
    const float lossB = UnitLineLoss(net, unitB);
    t.lossB = LinkLineLossText(sB.LineLoss, lossB, locale);
    t.thresholdUv = LinkThresholdMicrovoltText(sB.RxThreshold, microvoltUnit, locale);
    t.thresholdDbm = LinkThresholdDbmText(sB.RxThreshold, locale);
    t.requiredField = LinkRequiredFieldStrength(sB.RxThreshold, lossB, pathGainB, freqMHz);
    t.field = LinkRequiredFieldText(t.requiredField, microvoltUnit, locale);
    return t;
}

LinkShownPlan PlanLinkShown(int net, int unitA, int unitB, int intervals)
{
    LinkShownPlan p;
    if (unitA < 1 || unitB < 1 || unitA == unitB)
        return p;
    // The profile needs only a computed path, the panels only a net, and the link figures both.
    // Net 0 with 200 intervals thus shows the profile alone.
    const bool computed = intervals > 1;
    p.panels = net > 0;
    p.linkFigures = p.panels && computed;
    p.profile = computed;
    return p;
}

LinkPanelTexts LinkPanelsShown(const LinkShownPlan& plan, int net, int unitA, int unitB, double pathGainA,
                               double pathGainB, double freqMHz, const std::array<QString, 3>& roleNames,
                               const QString& microvoltUnit, const QLocale& locale)
{
    if (!plan.panels)
        return {};
    LinkPanelTexts t =
        LinkPanelsFor(net, unitA, unitB, pathGainA, pathGainB, freqMHz, roleNames, microvoltUnit, locale);
    for (size_t side = 0; side < 2; ++side)
        if (!t.roleKnown[side])
            t.role[side].clear();
    if (!plan.linkFigures) {
        // No link: no gain toward the other end, so no radiated power and no
        // field strength either.
        t.eirp.clear();
        t.erp.clear();
        t.field.clear();
        t.requiredField = 0;
    }
    return t;
}

SMeterLook SMeterFor(float reading)
{
    SMeterLook s;
    const double r = RoundEven(double(reading));
    // Bounded before the conversion, because a float can lie far outside the range of int.
    s.reading = r > 1e6 ? 1000000 : r < -1e6 ? -1000000 : int(r);
    // Segments 1 to 9 stand for one S step each, and 10 to 12 for readings of 10, 20 and 30. A
    // reading of 20 lights the nine green ones and two red ones, with the caption S9+20.
    for (int i = 1; i <= 12; ++i) {
        bool lit;
        if (i <= 9)
            lit = i <= s.reading;
        else
            lit = s.reading >= (i - 9) * 10;
        if (i <= 9)
            s.segment[size_t(i - 1)] = lit ? 0x00FF00 : 0x008000;
        else
            s.segment[size_t(i - 1)] = lit ? 0xFF0000 : 0x800000;
    }
    s.captionColour = s.reading == 0 ? 0xFF0000 : 0x000000;
    if (s.reading >= 10)
        s.caption = QStringLiteral("S9+") + QString::number(s.reading);
    else
        s.caption = QStringLiteral("S") + QString::number(s.reading);   // "-" leads a negative number
    return s;
}

double LinkHeightButton(double v, bool up)
{
    // Doubling, rounding and halving lands on a half-metre grid, also from a value off it: 10.3
    // goes up to 11 and down to 10.
    return Limited(RoundEven(2 * (up ? v + 0.5 : v - 0.5)) / 2);
}

double LinkHeightPage(double v, double step, bool up)
{
    // A step of 0, below 0 or NaN cannot be divided by, so the height stays and is only held to
    // its limits.
    if (!(step > 0))
        return Limited(v);
    // Lands on a multiple of the step: from 23 with a step of 10, up gives 30 and down gives 10.
    return Limited(RoundEven(v / step + (up ? 1 : -1)) * step);
}

double LinkHeightStep(bool shift, bool ctrl)
{
    if (shift && !ctrl)
        return 0.1;
    if (ctrl && !shift)
        return 10;
    // Neither key, or both together, give the plain step.
    return 1;
}

int LinkWindowEdge(int screen, int window, const QString& saved, int current)
{
    const std::optional<double> v = SettingNumber(saved);
    if (!v || !std::isfinite(*v))
        return current;
    // Limited first, so that the final conversion to int cannot overflow.
    const double wanted = std::clamp(RoundEven(*v), -2e9, 2e9);
    // The lower bound is applied last: a window larger than the screen starts at 0 instead of at a
    // negative position. A saved 1500 for an 800 wide window on a 1920 screen becomes 1120.
    return int(std::max(0.0, std::min(double(screen - window), wanted)));
}

int16_t LinkPatternOptionsFrom(const QString& text)
{
    const std::optional<double> v = SettingNumber(text);
    // The range is checked before rounding, so what passes fits int16_t; anything else means no
    // options.
    if (!v || !std::isfinite(*v) || *v < -32768 || *v > 32767)
        return 0;
    return int16_t(RoundEven(*v));
}

bool LinkShowCoordinatesFrom(const QString& text)
{
    return SettingBoolean(text.trimmed()).value_or(false);
}

QString LinkShowCoordinatesText(bool on)
{
    return SettingText(on);
}

LinkNetList LinkSharedNets(int unitA, int unitB, int plotNet)
{
    LinkNetList list;
    // Both units need flag bit 1, otherwise no net is searched and the list gets only its
    // placeholder.
    const bool placed = Units.InBounds(unitA) && Units.InBounds(unitB) && (Units(unitA).flags & 1) != 0 &&
                        (Units(unitB).flags & 1) != 0;
    if (placed) {
        for (int k = 1; k <= Nets.Upper(); ++k) {
            // Bit 0x80 has to be set for both units, so a net holding just one of them is passed
            // over.
            if ((NetMember.Get(k, unitA, 0) & 0x80) == 0 || (NetMember.Get(k, unitB, 0) & 0x80) == 0)
                continue;
            // Taken before the name is appended, so the current size is the position this net is
            // about to get.
            if (k == plotNet)
                list.selected = int(list.names.size());
            list.names << Nets(k).name.trimmed();
            list.nets.push_back(int16_t(k));
        }
    }
    // The placeholder keeps the list from being empty and maps to net 0, which PlanLinkShown
    // treats as no net. Names and nets stay the same length.
    if (list.names.isEmpty()) {
        list.names << kNoSharedNet;
        list.nets.push_back(0);
        list.selected = 0;
    }
    return list;
}

LinkListNames LinkListNamesNow(const std::vector<int16_t>& listedNets)
{
    LinkListNames names;
    // The tables are read from 1, so list position 0 is unit 1; a caller has to add 1 to get back
    // to the number. Systems follow the same rule.
    for (int u = 1; u <= Units.Upper(); ++u)
        names.units << Units(u).name.trimmed();
    for (int s = 1; s <= RadioSystems.Upper(); ++s)
        names.systems << RadioSystems(s).name.trimmed();
    for (const int16_t n : listedNets)
        names.nets << (Nets.InBounds(n) && n > 0 ? Nets(n).name.trimmed() : kNoSharedNet);
    return names;
}

LinkAntennaDirection LinkAntennaDirectionOf(int net, int unit)
{
    LinkAntennaDirection d;
    const int a = NetMemberAzimuth.Get(net, unit, 0);
    // Values from 10000 on name a unit to point at: 10007 aims at unit 7, and both angles follow
    // from the two units' places. Smaller values are tenths of a degree, so 1235 is 123.5.
    if (a >= 10000) {
        const int k = a - 10000;
        // A target or own unit outside the table leaves the direction at its defaults.
        if (!Units.InBounds(k) || !Units.InBounds(unit))
            return d;
        double ab = -1, ba = -1;
        UnitAzimuths(unit, k, ab, ba);
        d.azimuth = ab;
        d.tilt = UnitElevationAngle(net, unit, k);
        return d;
    }
    d.azimuth = a / 10.0;
    d.tilt = NetMemberTilt.Get(net, unit, 0) / 10.0;
    return d;
}

LinkViewPlan PlanLinkView(int index, bool routeWindowOpen, bool showCoordinates)
{
    LinkViewPlan p;
    // While the route window is open, entries above 5 do nothing, and run stays unset to tell the
    // caller so.
    if (routeWindowOpen && index > 5)
        return p;
    p.run = true;
    // The toggle goes on as view 1 with the new setting, so the label follows at once. The setting
    // itself is passed by value; the caller has to store the change.
    if (index == 12) {
        p.toggleCoordinates = true;
        showCoordinates = !showCoordinates;
        index = 1;
    }
    p.showLabel2 = (index == 1 || index == 4) && showCoordinates;
    // Comes after the toggle has become index 1, so that entry is still prepared while the others
    // from 9 up only run.
    if (index >= 9)
        return p;
    p.prepare = true;
    // Other entries below 9 are prepared but leave the view at its default.
    if (index == 1 || index == 3 || index == 4 || index == 5 || index == 7)
        p.view = index;
    return p;
}

void LinkDetailsScale(int intervals, double& left, double& width)
{
    // Adds a margin of 5 % on each side: 200 intervals span -10 to 210, a width of 220. Fewer than
    // 100 intervals are scaled as 100.
    const double n = std::max(intervals, 100);
    width = 1.1 * n;
    left = -0.05 * n;
}

LinkKeyPlan PlanLinkKey(int key, bool shift, bool ctrl, bool alt, int runLevel, LinkFocus focus, bool sameUnits)
{
    LinkKeyPlan p;
    // Handled before the run level test, because it is the one key that must work during a run,
    // where it stops the run instead of closing.
    if (key == Qt::Key_Escape) {
        p.action = runLevel > 0 ? LinkKeyAction::Stop : LinkKeyAction::Close;
        return p;
    }
    if (runLevel != 0)
        return p;
    const bool ctrlAlone = ctrl && !shift && !alt;
    // Set before the focus test, so Ctrl alone still enables the picture keys while a list has the
    // focus.
    p.pictureKeys = ctrlAlone;
    if (focus == LinkFocus::List || sameUnits)
        return p;
    // Set even when the key turns out to have no action below.
    p.updateSides = true;
    if (ctrlAlone) {
        // Each bracket is accepted under two key codes.
        if (key == Qt::Key_P)
            p.action = LinkKeyAction::FocusPicture;
        else if (key == Qt::Key_T)
            p.action = LinkKeyAction::ToggleSide;
        else if (key == Qt::Key_BracketLeft || key == 219)
            p.action = LinkKeyAction::Side0;
        else if (key == Qt::Key_BracketRight || key == 221)
            p.action = LinkKeyAction::Side1;
    }
    if (p.action != LinkKeyAction::None)
        return p;
    // Paging works wherever the focus is outside the lists, while the arrows need the picture to
    // have it.
    if (key == Qt::Key_PageUp)
        p.action = LinkKeyAction::PageUp;
    else if (key == Qt::Key_PageDown)
        p.action = LinkKeyAction::PageDown;
    else if (focus == LinkFocus::Picture && key == Qt::Key_Left)
        p.action = LinkKeyAction::Left;
    else if (focus == LinkFocus::Picture && key == Qt::Key_Right)
        p.action = LinkKeyAction::Right;
    else if (focus == LinkFocus::Picture && key == Qt::Key_Up)
        p.action = LinkKeyAction::Up;
    return p;
}
