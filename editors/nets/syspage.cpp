/*
 * Moves one radio system between the shared system arrays and the text boxes that show it. Writing
 * a box runs its change handler, which reads the text back, clamps it and stores it in the
 * selected system; both showing a system and picking a library record rely on that path. Watts and
 * dBm, microvolts and dBm, and dBi and dBd are pairs of views on one stored value, so their
 * handlers share SystemFieldsBusy to stop a write to the partner box from coming back. The
 * handlers ask for the selected system themselves, so the selection must be right before a box is
 * written.
 */
#include "editors/nets/syspage.h"

#include "network/netmodel.h"
#include "platform/helpers.h"
#include "platform/numbertext.h"
#include "radio/kmlcoord.h"
#include "runtime/uitext/uitext.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace syspage {

namespace {

QLocale Regional()
{
    QLocale l;
    // Numbers are written without thousands marks, so 1500 goes into a box as "1500".
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
}

// A value clamped into a single's range, so a huge typed number stays finite.
float ToSingle(double v)
{
    // std::clamp passes NaN straight through, so it becomes 0 first; the bounds below lie just
    // inside the range of a single.
    if (std::isnan(v))
        return 0;
    return float(std::clamp(v, -3.4e38, 3.4e38));
}

}  // namespace

std::optional<double> BoxNumber(const QString& text)
{
    QString t = text.trimmed();
    bool ok = false;
    // The point form is tried first: in a region where "." groups thousands, "1.500" still reads
    // as 1.5 and not as 1500.
    double v = t.toDouble(&ok);
    if (!ok)
        v = Regional().toDouble(t, &ok);
    if (!ok) {
        CommaToPoint(t);
        v = t.toDouble(&ok);
    }
    // Qt also converts "inf" and "nan"; neither counts as a number here.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString PlainNumber(double v, int decimals)
{
    // The same shortest form as the coordinates of the exported files, with the
    // user's decimal point.
    return WithDecimalSeparator(KmlNumber(v, decimals), Regional());
}

QString SingleText(float v)
{
    double d = double(v);
    // -0.0 compares equal to 0 as well, so this drops its sign before the text is made.
    if (d == 0)
        d = 0;
    // Seven digits hide the widening to double: 0.1f becomes 0.10000000149 there and still shows
    // as 0.1.
    return RegionalGeneralNumber(d, 7);
}

QString DbmText(double dbm)
{
    if (!std::isfinite(dbm))
        dbm = 0;
    return LocalePattern(dbm, QStringLiteral("0.0"), Regional());   // no "-0.0"
}

double DbmFromWatts(double watts)
{
    // The floor keeps the logarithm finite: 0 W gives 10 * -12 + 30 = -90 dBm, while 10 W gives
    // 40.
    return 10.0 * std::log10(std::max(1e-12, watts)) + 30.0;
}

double WattsFromDbm(double dbm)
{
    return std::pow(10.0, (dbm - 30.0) / 10.0);
}

double MicrovoltsFromDbm(double dbm)
{
    return std::pow(10.0, (dbm + 107.0) / 20.0);
}

double DbmFromMicrovolts(double uv)
{
    // uv must be above 0; the handlers pass at least 0.0001, which gives -80 - 107 = -187 dBm.
    return 20.0 * std::log10(uv) - 107.0;
}

double RangeCheck(double lo, double hi, const Box& box, double keep)
{
    const std::optional<double> v = box.text ? BoxNumber(box.text()) : std::nullopt;
    // Only the colour and the answer change, the text stays as typed: with limits 0 and 500, "600"
    // turns the box red and yields 500.
    const bool bad = !v || std::isnan(*v) || *v < lo || *v > hi;
    if (box.setRed)
        box.setRed(bad);
    return !v || std::isnan(*v) ? keep : std::clamp(*v, lo, hi);
}

// ---------------------------------------------------------------- the page

int SystemsPage::System() const
{
    // 0 stands for no usable selection, and the change handlers return on it before they store
    // anything.
    const int s = selectedSystem ? selectedSystem() : 0;
    return RadioSystems.InBounds(s) ? s : 0;
}

void SystemsPage::Show(const Box& b, const QString& text)
{
    if (b.showText)
        b.showText(text.trimmed());
    else if (b.setText)
        b.setText(text.trimmed());
}

void SystemsPage::ShowSystem(int s)
{
    if (!RadioSystems.InBounds(s))
        return;
    // Taken as a copy, because each box shown below runs a handler that writes its rounded value
    // back into the array. Those handlers store into the selected system, not into s, so s must
    // already be the selected one.
    const SystemRecord sys = RadioSystems(s);
    const float cable = SystemCableLoss.Get(s);
    Show(Text10, sys.name.trimmed());
    Show(Text12, SingleText(sys.TxPower));
    Show(Text13, PlainNumber(MicrovoltsFromDbm(double(sys.RxThreshold)), 4));
    Show(Text14, SingleText(sys.LineLoss));
    Show(Text15, SingleText(sys.AntennaGain));
    Show(Text16, SingleText(sys.AntennaHeight));
    Show(Text19, SingleText(cable));
    // Entry 0, then every entry equal to the stored name; the last one stays.
    // Showing stores nothing: a pattern file the list does not hold (missing from
    // the antenna folder) keeps its name, though the list shows entry 0.
    const QString a = SystemAntenna.Get(s).toLower().trimmed();
    const QStringList entries = antennaEntries ? antennaEntries() : QStringList{};
    // -1 selects nothing when the list is empty.
    int chosen = entries.isEmpty() ? -1 : 0;
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].toLower().trimmed() == a)
            chosen = i;
    if (selectAntenna)
        selectAntenna(chosen);
}

void SystemsPage::Text10Changed()
{
    const int s = System();
    if (s < 1)
        return;
    // Stored before renameRows runs, since the rows show the stored name.
    RadioSystems(s).name = HeldName(Text10.text(), kSystemNameLength);
    if (renameRows)
        renameRows(s);
}

void SystemsPage::Text12Changed()
{
    const int s = System();
    if (s < 1 || SystemFieldsBusy)
        return;
    // Without the flag, writing the dBm box would run Text21Changed and turn the rounded level
    // back into watts: 25 W shows as "44.0", which would return as 25.1189 W.
    SystemFieldsBusy = true;
    const float before = RadioSystems(s).TxPower;
    // The clamped power is stored and the dBm text is made from it: "2000000" stores 1000000 W and
    // shows "90.0", with both boxes red.
    RadioSystems(s).TxPower = ToSingle(RangeCheck(0, 1000000, Text12, before));
    // A power that is no number leaves the stored power, and the dBm box, as they were.
    if (BoxNumber(Text12.text ? Text12.text() : QString()))
        Text21.setText(DbmText(DbmFromWatts(double(RadioSystems(s).TxPower))));
    if (Text21.setRed && Text12.red)
        Text21.setRed(Text12.red());
    SystemFieldsBusy = false;
}

void SystemsPage::Text21Changed()
{
    const int s = System();
    if (s < 1 || SystemFieldsBusy)
        return;
    SystemFieldsBusy = true;
    const std::optional<double> x = BoxNumber(Text21.text());
    if (!x) {
        // No number: red, and the power stays.
        if (Text21.setRed)
            Text21.setRed(true);
        SystemFieldsBusy = false;
        return;
    }
    // -90 dBm is the level DbmFromWatts gives for 0 W, so anything lower is written as 0. The
    // twelve decimals below are what -90 dBm itself needs: 0.000000000001 W.
    if (*x < -90)
        Text12.setText(QStringLiteral("0"));
    else
        Text12.setText(PlainNumber(WattsFromDbm(*x), 12));
    // Text12Changed returned at the busy flag when its box was written, so the power is read back
    // and stored here. 100 dBm is 10000000 W, stored as 1000000 and marked red in both boxes.
    RadioSystems(s).TxPower = ToSingle(RangeCheck(0, 1000000, Text12, RadioSystems(s).TxPower));
    if (Text21.setRed && Text12.red)
        Text21.setRed(Text12.red());
    SystemFieldsBusy = false;
}

void SystemsPage::Text13Changed()
{
    const int s = System();
    if (s < 1 || SystemFieldsBusy)
        return;
    SystemFieldsBusy = true;
    const double v = RangeCheck(0.0001, 2000, Text13, MicrovoltsFromDbm(double(RadioSystems(s).RxThreshold)));
    // The threshold is stored only for a real number; otherwise v is just the stored level turned
    // into microvolts and needs no trip back through the logarithm.
    if (BoxNumber(Text13.text ? Text13.text() : QString())) {
        RadioSystems(s).RxThreshold = ToSingle(DbmFromMicrovolts(v));
        Text22.setText(DbmText(double(RadioSystems(s).RxThreshold)));
    }
    if (Text22.setRed && Text13.red)
        Text22.setRed(Text13.red());
    SystemFieldsBusy = false;
}

void SystemsPage::Text22Changed()
{
    const int s = System();
    if (s < 1 || SystemFieldsBusy)
        return;
    SystemFieldsBusy = true;
    // A box without a number leaves the microvolt box as it is.
    if (const std::optional<double> x = BoxNumber(Text22.text()))
        Text13.setText(PlainNumber(MicrovoltsFromDbm(*x), 4));
    // The stored level comes from the microvolt text with its four decimals, not from the dBm
    // typed: -113 dBm writes "0.5012", which stores about -112.9998 and still shows as -113.0.
    const double v = RangeCheck(0.0001, 2000, Text13, MicrovoltsFromDbm(double(RadioSystems(s).RxThreshold)));
    if (BoxNumber(Text13.text ? Text13.text() : QString()))
        RadioSystems(s).RxThreshold = ToSingle(DbmFromMicrovolts(v));
    if (Text22.setRed && Text13.red)
        Text22.setRed(Text13.red());
    SystemFieldsBusy = false;
}

void SystemsPage::Text15Changed()
{
    const int s = System();
    if (s < 1 || SystemFieldsBusy)
        return;
    SystemFieldsBusy = true;
    // Stored first, so the dBd box follows the clamped gain: 9 dBi shows 6.85, and 120 dBi is held
    // at 100 and shows 97.85.
    RadioSystems(s).AntennaGain = ToSingle(RangeCheck(-50, 100, Text15, RadioSystems(s).AntennaGain));
    if (BoxNumber(Text15.text ? Text15.text() : QString()))
        Text23.setText(PlainNumber(double(RadioSystems(s).AntennaGain) - kDipoleGain, 2));
    if (Text23.setRed && Text15.red)
        Text23.setRed(Text15.red());
    SystemFieldsBusy = false;
}

void SystemsPage::Text23Changed()
{
    const int s = System();
    if (s < 1 || SystemFieldsBusy)
        return;
    SystemFieldsBusy = true;
    if (const std::optional<double> x = BoxNumber(Text23.text()))
        Text15.setText(PlainNumber(*x + kDipoleGain, 2));
    // Text15Changed was held off by the flag, so the gain is stored from the dBi box here: 6 dBd
    // wrote "8.15".
    RadioSystems(s).AntennaGain = ToSingle(RangeCheck(-50, 100, Text15, RadioSystems(s).AntennaGain));
    if (Text23.setRed && Text15.red)
        Text23.setRed(Text15.red());
    SystemFieldsBusy = false;
}

void SystemsPage::Text14Changed()
{
    const int s = System();
    if (s < 1)
        return;
    RadioSystems(s).LineLoss = ToSingle(RangeCheck(0, 500, Text14, RadioSystems(s).LineLoss));
}

void SystemsPage::Text16Changed()
{
    const int s = System();
    if (s < 1)
        return;
    // "0.2" stores 0.5 and turns the box red. The store comes before updateheight, which shows the
    // height again.
    RadioSystems(s).AntennaHeight = ToSingle(RangeCheck(0.5, 99999, Text16, RadioSystems(s).AntennaHeight));
    if (updateheight)
        updateheight();
}

void SystemsPage::Text19Changed()
{
    const int s = System();
    // The cable losses are an array of their own, so its bounds are checked apart from those of
    // RadioSystems.
    if (s < 1 || !SystemCableLoss.InBounds(s))
        return;
    SystemCableLoss(s) = ToSingle(RangeCheck(0, 1000, Text19, SystemCableLoss(s)));
    if (updateheight)
        updateheight();
}

void SystemsPage::Combo4Chosen()
{
    const int s = System();
    if (s < 1 || !SystemAntenna.InBounds(s))
        return;
    const int i = antennaIndex ? antennaIndex() : -1;
    const QStringList entries = antennaEntries ? antennaEntries() : QStringList{};
    // An empty name leads back to entry 0 when ShowSystem looks it up, so the choice survives
    // being shown again.
    SystemAntenna(s) = i >= 1 && i < entries.size() ? entries[i] : QString();
}

void SystemsPage::ApplyRecord(const radiosys::Record& r)
{
    if (System() < 1)
        return;
    // The pick stops at the first line the file did not hold: what follows keeps the
    // system's own value, and the planner is told the record was incomplete.
    const auto incomplete = [&r] {
        MsgBoxU(QStringLiteral("Запис системи ") + r.name.trimmed() +
                    QStringLiteral(" у бібліотеці неповний: прочитано рядків ") + QString::number(r.lines) +
                    QStringLiteral(" з ") + QString::number(radiosys::kRecordLines) +
                    QStringLiteral(". Решта значень системи залишилася без змін."),
                48);
    };
    Box* const values[] = {&Text10, &Text12, &Text13, &Text14};
    const QString texts[] = {r.name.trimmed(), r.power, r.threshold, r.loss};
    for (int line = 1; line <= 4; ++line) {
        if (r.lines < line)
            return incomplete();
        values[line - 1]->setText(texts[line - 1]);
    }
    if (r.lines < 5)
        return incomplete();
    Text15.setText(r.gain);
    // The record's pattern file, or entry 0 ("omni.ant") when it names none. A pattern
    // file the list lacks (not installed here) stops the pick: the system keeps its
    // antenna, height and cable loss, and the planner is told which file is missing.
    const QStringList entries = antennaEntries ? antennaEntries() : QStringList{};
    int chosen = entries.isEmpty() ? -1 : 0;
    if (!r.antenna.isEmpty()) {
        // -2 marks a named file that was not found, apart from -1, which is an empty list with no
        // file named.
        chosen = -2;
        for (int i = 0; i < entries.size(); ++i)
            if (entries[i].compare(r.antenna, Qt::CaseInsensitive) == 0) {
                chosen = i;
                break;
            }
    }
    if (chosen == -2) {
        MsgBoxU(QStringLiteral("Файл антени ") + r.antenna.trimmed() +
                    QStringLiteral(" системи ") + r.name.trimmed() +
                    QStringLiteral(" не знайдено. Тип антени, висота і втрати в кабелі залишилися без змін."),
                48);
        return;
    }
    if (selectAntenna)
        selectAntenna(chosen);
    // selectAntenna does not run the choice handler, so the pattern name is stored by this call.
    Combo4Chosen();
    if (r.lines < 6)
        return incomplete();
    Text16.setText(r.height);
    Text19.setText(r.cableLoss);
}

radiosys::Record SystemsPage::Shown() const
{
    // Filled from the texts in the boxes, not from the stored values; lines keeps its default of a
    // full record.
    radiosys::Record r;
    r.name = Text10.text().trimmed();
    r.power = Text12.text().trimmed();
    r.threshold = Text13.text().trimmed();
    r.loss = Text14.text().trimmed();
    r.gain = Text15.text().trimmed();
    const QStringList entries = antennaEntries ? antennaEntries() : QStringList{};
    const int i = antennaIndex ? antennaIndex() : -1;
    // Entry 0 goes out under its own file name, though Combo4Chosen stores it as an empty one;
    // ApplyRecord can then find it by name.
    r.antenna = i >= 0 && i < entries.size() ? entries[i] : QString();
    r.height = Text16.text().trimmed();
    r.cableLoss = Text19.text().trimmed();
    return r;
}

ViewRequest SystemsPage::View() const
{
    ViewRequest v;
    const QStringList entries = antennaEntries ? antennaEntries() : QStringList{};
    const int i = antennaIndex ? antennaIndex() : -1;
    v.file = (i >= 0 && i < entries.size() ? entries[i] : QString()).toLower();
    // The gain is rounded to a tenth, 8.16 to 8.2; a box without a number leaves it unset.
    if (const std::optional<double> g = BoxNumber(Text15.text()))
        v.gain = std::round(*g * 10.0) / 10.0;
    return v;
}

}  // namespace syspage
