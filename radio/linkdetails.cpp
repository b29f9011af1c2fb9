/*
 * Turns the results of a link computation into Ukrainian text that other modules read from two
 * shared arrays. LinkDetailsText picks a picture and runs ComputeLinkProfile into it;
 * WriteLinkDetails then formats what that run left in PropParams, LinkResults and PathProfile.
 * Called on its own, WriteLinkDetails describes whatever link those globals hold at that moment.
 * The KML export copies the finished lines into its description, so they have to be written for
 * the same link before it is exported.
 */
#include "radio/linkdetails.h"

#include "geo/geomag.h"
#include "network/netmodel.h"
#include "picture/picturebox.h"
#include "radio/linkgeometry.h"
#include "radio/linkprofile.h"
#include "radio/linkstate.h"
#include "platform/numbertext.h"
#include "runtime/uitext/uitext.h"

#include <algorithm>
#include <cmath>

std::array<QString, 4> LinkDetailsLines;
std::array<QString, 6> LinkLossItems;

namespace {

const QString kSep = QStringLiteral("\r\n ");
const QString kCrLf = QStringLiteral("\r\n");

class Numbers {
public:
    explicit Numbers(const QLocale& locale) : locale_(locale) {}

    // The value with the given decimals; "-" only when the shown value is not zero.
    QString Plain(double v, int decimals) const
    {
        // The sign is decided on the rounded text, not on the value. With one decimal -0.04 gives
        // the body "0.0", which has no digit other than 0, so the minus is dropped; -0.26 gives
        // "0.3" and becomes "-0.3". Signed would write "-0.0" for the first.
        const QString body = Magnitude(v, decimals);
        bool zero = true;
        for (QChar ch : body)
            if (ch.isDigit() && ch != u'0')
                zero = false;
        return (v < 0 && !zero ? QStringLiteral("-") : QString()) + body;
    }
    // "-" before the magnitude of any negative value.
    QString Signed(double v, int decimals) const { return (v < 0 ? QStringLiteral("-") : QString()) + Magnitude(v, decimals); }
    // An azimuth brought into 0..360 with two decimals and the degree sign.
    QString Azimuth(double azimuth) const
    {
        return AzimuthText(azimuth, locale_);
    }

private:
    // Latin digits and no grouping, whatever the locale writes.
    QString Magnitude(double v, int decimals) const
    {
        return LocalePattern(std::fabs(v), DigitsPattern(1, decimals), locale_);
    }
    QLocale locale_;
};

QString UnitName(int unit) { return Units.InBounds(unit) ? Units(unit).name.trimmed() : QString(); }

// " ( file при az ° elev° підсилення = gain dBi )", or nothing without a pattern file.
QString AntennaPart(const Numbers& num, int net, int unit, double azimuth, double elevation, double gain)
{
    // The pattern file hangs on the system the unit uses in this net, so it is found through the
    // membership table and can differ for the same unit in another net.
    const QString file = SystemAntenna.Get(NetMemberSystem.Get(net, unit, 0));
    if (file.isEmpty())
        return {};
    return QStringLiteral(" ( ") + file + QStringLiteral(" при ") + num.Signed(azimuth, 1) + QStringLiteral(" ") + DegreeSign
           + num.Signed(elevation, 2) + DegreeSign + QStringLiteral(" підсилення = ") + num.Signed(gain, 1)
           + QStringLiteral(" dBi )");
}

}  // namespace

bool WriteLinkDetails(int n, int unitA, int unitB, int net, const DeclinationProvider& declination, const QLocale& locale)
{
    // 1. Without a profile the propagation model has not run for this link.
    if (n <= 1)
        return false;
    // 3. No net: nothing to describe.
    if (net < 1) {
        // Only the four lines are replaced here; LinkLossItems keeps the entries of the last link
        // described with a net.
        LinkDetailsLines = {QStringLiteral(" Неможливо показати деталі"), QString(), QString(), QString()};
        return true;
    }
    const Numbers num(locale);
    // Both names alias the shared state. Nothing from here to the end may run the propagation
    // model again, or the text would mix two runs.
    const PropParamsBlock& p = PropParams;
    const LinkResultsRecord& r = LinkResults;
    const QString nameA = UnitName(unitA), nameB = UnitName(unitB);

    // 4. The margin.
    const double margin = std::min(r.SystemGainAB, r.SystemGainBA) - p.PathLoss;

    // 5.-6. Distance, true and magnetic azimuth.
    QString line1 = QStringLiteral(" Відстань між ") + nameA + QStringLiteral(" і ") + nameB + QStringLiteral(" є ")
                    + num.Plain(r.Distance, 1) + QStringLiteral(" km (") + num.Plain(r.Distance * 0.6214, 1)
                    + QStringLiteral(" miles)") + kCrLf + QStringLiteral(" Істинний північний азимут = ")
                    + num.Azimuth(r.AzimuthAB);
    // Starting from the "none" value lets three cases end alike: no provider, a unit outside the
    // table and a provider that throws all leave out the magnetic azimuth. Declination counts east
    // as positive and is therefore subtracted: 5 degrees true with 8 degrees east gives -3, shown
    // as 357.
    double decl = kNoDeclination;
    if (declination && Units.InBounds(unitA)) {
        const UnitRecord& a = Units(unitA);
        try {
            decl = declination(a.lat, a.lon, a.elevation);
        } catch (...) {
            decl = kNoDeclination;
        }
    }
    if (decl < kNoDeclination)
        line1 += QStringLiteral(", Магнітний північний азимут = ") + num.Azimuth(r.AzimuthAB - decl);

    // 7. Relief.
    const QString line2 = QStringLiteral(" Перепад висот місцевості = ")
                          + num.Plain(double(r.MaxHeight) - double(r.MinHeight), 1) + QStringLiteral(" m");

    // 8.-9. Elevation angle; propagation mode and the worst clearance.
    line1 += QStringLiteral(", Кут місця = ") + num.Signed(r.ElevationAB, 4) + DegreeSign;
    QString line3 = QStringLiteral(" Режим поширення = ");
    if (p.LineOfSight != 0) {
        line3 += QStringLiteral("пряма видимість, мінімальний зазор ");
    } else {
        line3 += p.Scatter != 0 ? QStringLiteral("розкид") : QStringLiteral("дифракція");
        // Number of intervals times the step gives the path length. On 40000 m the limit is 36000:
        // horizon distances adding up to 30000 mean a double horizon, 38000 a single obstacle.
        const double length = PathProfile.Heights[1] * PathProfile.Heights[2];
        line3 += 0.9 * length > p.HorizonDistanceA + p.HorizonDistanceB ? QStringLiteral(", подвійний горизонт")
                                                                           : QStringLiteral(", одиночна перешкода");
        line3 += QStringLiteral(", ");
    }
    line3 += num.Plain(std::fabs(double(r.WorstClearance)), 1) + QStringLiteral("Ф1 на ")
             + num.Plain(r.WorstClearanceDistance, 1) + QStringLiteral("km");

    // 10.-11. Frequency and the loss items.
    QString line4 = QStringLiteral(" Середня частота ") + num.Plain(p.Frequency, 3) + QStringLiteral(" MHz") + kSep;
    // From mode 2 up the tag stays empty. A clearance of -0.4 with LineOfSight 1 gives TR in mode
    // 0 and TRI in mode 1; the same clearance without line of sight gives Mix, and -1 or lower
    // gives ITM.
    QString tag;
    if (p.PropagationMode < 2) {
        if (r.WorstClearance > -1 && p.LineOfSight == 1)
            tag = p.PropagationMode == 1 ? QStringLiteral(" TRI") : QStringLiteral(" TR");
        else if (r.WorstClearance > -1)
            tag = QStringLiteral(" Mix");
        else
            tag = QStringLiteral(" ITM");
    }
    // What remains of the total after the four named losses. A total of 140 with 110 free space,
    // 20 obstacle, 3 urban and 2 forest leaves 5; the remainder can be negative, hence Signed
    // below.
    const double statistics = p.PathLoss - p.UrbanLoss - p.ForestLoss - p.ObstacleLoss - p.FreeSpaceLoss;
    // Keep exactly one " = " in each item, because the profile read-out splits the text there.
    LinkLossItems[0] = QStringLiteral("Вільне місце = ") + num.Plain(p.FreeSpaceLoss, 1) + QStringLiteral(" dB");
    LinkLossItems[1] = QStringLiteral("Перешкода = ") + num.Signed(p.ObstacleLoss, 1) + QStringLiteral(" dB") + tag;
    LinkLossItems[2] = QStringLiteral("Місто = ") + num.Plain(p.UrbanLoss, 1) + QStringLiteral(" dB");
    LinkLossItems[3] = QStringLiteral("Ліс = ") + num.Plain(p.ForestLoss, 1) + QStringLiteral(" dB");
    LinkLossItems[4] = QStringLiteral("Статистика = ") + num.Signed(statistics, 1) + QStringLiteral(" dB");
    for (int i = 0; i < 5; ++i)
        line4 += LinkLossItems[size_t(i)] + (i < 4 ? QStringLiteral(", ") : kSep);

    // 12. The total loss.
    line4 += QStringLiteral("Загальне згасання при поширенні = ") + num.Plain(p.PathLoss, 1) + QStringLiteral(" dB");
    if (p.PropagationMode == 1)
        line4 += QStringLiteral(" (режим інтерференції (оптимістичний))");

    // 13.-14. The system gains each way with the antennas used.
    line4 += kSep + QStringLiteral("Виграш системи від ") + nameA + QStringLiteral(" до ") + nameB + QStringLiteral(" = ")
             + num.Signed(r.SystemGainAB, 1) + QStringLiteral(" dB")
             + AntennaPart(num, net, unitA, r.AzimuthAB, r.ElevationAB, r.PathGainA) + kSep;
    line4 += QStringLiteral("Підсилення системи від ") + nameB + QStringLiteral(" до ") + nameA + QStringLiteral(" = ")
             + num.Signed(r.SystemGainBA, 1) + QStringLiteral(" dB")
             + AntennaPart(num, net, unitB, r.AzimuthBA, r.ElevationBA, r.PathGainB) + kSep
             + QStringLiteral("Найгірший прийом ");

    // 15. The worst reception against the required level.
    const double rounded = std::nearbyint(margin);
    // The wording follows the margin rounded to whole dB, while the number shown keeps one
    // decimal. A margin of 0.4 or -0.4 rounds to zero and reads as meeting the level; -0.7 rounds
    // to -1 and reads as 0.7 dB below.
    if (rounded < 0)
        line4 += QStringLiteral("на ") + num.Plain(std::fabs(margin), 1) + QStringLiteral(" dB") + QStringLiteral(" нижче");
    else if (rounded > 0)
        line4 += QStringLiteral("на ") + num.Plain(std::fabs(margin), 1) + QStringLiteral(" dB") + QStringLiteral(" вище");
    else
        line4 += QStringLiteral("відповідає");
    line4 += QStringLiteral(" необхідний рівень сигналу") + kSep;

    // 16. The statistics percentages.
    const int v = p.VariabilityMode & 3;
    // The low two bits choose the percentages: 0 shows situations alone, 1 and 2 add time, and 3
    // adds both time and locations.
    if (v != 0)
        line4 += num.Plain(p.PctTime, 3) + QStringLiteral("% часу, ");
    if (v == 3)
        line4 += num.Plain(p.PctLocation, 3) + QStringLiteral("% місць, ");
    line4 += num.Plain(p.PctSituation, 3) + QStringLiteral("% ситуацій");

    // 17. A warning of the propagation model.
    if (p.WarningCode > 0)
        line4 += kSep + QStringLiteral("Увага") + QStringLiteral(" ") + QString::number(p.WarningCode);

    LinkDetailsLines = {line1, line2, line3, line4};
    return true;
}

PictureBox& LinkPictureStandIn()
{
    // Built on the first call and never deleted, so the reference stays valid for the rest of the
    // program.
    static PictureBox* box = [] {
        auto* b = new PictureBox(QStringLiteral("Picture1"));
        b->Resize(600, 250);
        return b;
    }();
    return *box;
}

void LinkDetailsText(int16_t unitA, int16_t unitB, int16_t net)
{
    LinkDetailsText(unitA, unitB, net, MagneticDeclinationNow, QLocale::system());
}

void LinkDetailsText(int16_t unitA, int16_t unitB, int16_t net, const DeclinationProvider& declination,
                     const QLocale& locale)
{
    // An unset hook falls back to the offscreen picture, but a hook that answers null ends the
    // call before anything is computed.
    PictureBox* pic = LinkPictureHook ? LinkPictureHook() : &LinkPictureStandIn();
    if (pic == nullptr)
        return;
    // This has to come before the scale and the text, since both depend on its result. For n = 200
    // the scale below runs from -1 to 201, leaving half a percent of n free at either end of the
    // profile.
    const int16_t n = ComputeLinkProfile(*pic, unitA, unitB, net);
    // A profile of one interval ran no propagation model: its results belong to
    // the link before, so nothing is written (as without a profile).
    if (n <= 1)
        return;
    // 2. A horizontal scale in profile positions, for the read-out.
    pic->Scale(-0.005 * n, 0, -0.005 * n + 1.01 * n, pic->Height());
    WriteLinkDetails(n, unitA, unitB, net, declination, locale);
}
