/*
 * Turns a unit's position and elevation into clipboard text and reads pasted text back. ReadPaste
 * picks one of three private readers by what the text contains, and each fills a PasteReading
 * without touching any unit. ReadPaste then checks the position, so callers should take readings
 * from it before handing them to ApplyPaste. ApplyPaste makes the changes through the caller's
 * steps, in a fixed order.
 */
#include "editors/units/stationclip.h"

#include "editors/units/stationfiles.h"
#include "geo/angles.h"
#include "network/csvset.h"
#include "platform/helpers.h"
#include "platform/numbertext.h"


namespace stationclip {

namespace {

// Rounded to 12 decimals (the pattern "0.000000000000").
double Round12(double v)
{
    return QString::number(v, 'f', 12).toDouble();
}

PasteReading ReadPlacemark(const QString& text)
{
    PasteReading r;
    r.form = PasteForm::Placemark;
    // Tags are searched in the lower-cased copy but text is cut from the original, so the name
    // keeps its case.
    const QString lower = text.toLower();
    QString part = text;
    QString partLower = lower;
    const qsizetype open = lower.indexOf(QLatin1String("<placemark"));
    const qsizetype close = lower.indexOf(QLatin1String("/placemark"));
    if (open >= 0 && close > open) {
        part = text.mid(open, close - open);
        partLower = lower.mid(open, close - open);
    }
    // The text between a start tag taken to be `<tag>` and the "<" before "/tag".
    auto between = [&](const QString& tag) -> QString {
        const qsizetype s = partLower.indexOf(QLatin1Char('<') + tag);
        const qsizetype e = partLower.indexOf(QLatin1Char('/') + tag);
        if (s < 0 || e < 0)
            return {};
        // The 2 covers "<" and ">". In "<name>Post</name>" s is 0 and e is 11, so from is 6, to is
        // 10 and the four letters are taken.
        const qsizetype from = s + tag.size() + 2;
        const qsizetype to = e - 1;
        return to > from ? part.mid(from, to - from) : QString();
    };
    r.name = between(QStringLiteral("name"));
    const QString coords = between(QStringLiteral("coordinates"));
    QString lonText, latText, altText;
    const qsizetype c1 = coords.indexOf(QLatin1Char(','));
    if (c1 >= 0) {
        lonText = coords.left(c1);
        const QString rest = coords.mid(c1 + 1);
        const qsizetype c2 = rest.indexOf(QLatin1Char(','));
        if (c2 >= 0) {
            latText = rest.left(c2);
            altText = rest.mid(c2 + 1);
        } else {
            latText = rest;
        }
        // A placemark gives longitude first, the reverse of the comma and TAB forms.
        r.lon = Round12(stations::PointValue(lonText));
        r.lat = Round12(stations::PointValue(latText));
    }
    r.elevationText = LocaleSigned(stations::PointValue(altText), QStringLiteral("0.0"));
    // Set even when the coordinates held no comma: lon and lat then stay empty, so the position is
    // neither checked nor moved, but name and elevation still apply.
    r.apply = true;
    return r;
}

PasteReading ReadComma(const QString& text)
{
    PasteReading r;
    r.form = PasteForm::Comma;
    const QStringList v = text.split(QLatin1Char(','));
    // Decimal commas make too many fields: "50,45,30,52" splits into four and is left unapplied.
    if (v.size() != 2 && v.size() != 3)
        return r;
    r.lat = stations::PointValue(v[0]);
    r.lon = stations::PointValue(v[1]);
    r.elevationText = v.size() == 3 ? CsvRealText(stations::PointValue(v[2]), 15) : QStringLiteral("0");
    r.apply = true;
    return r;
}

PasteReading ReadTab(const QString& text)
{
    PasteReading r;
    r.form = PasteForm::Tab;
    QString fields[3];
    int index = 0;
    bool tab = false;
    for (QChar c : text) {
        if (c == QLatin1Char('\t')) {
            tab = true;
            // Collecting stops after the third field.
            if (++index > 2)
                break;
        } else if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
            // index is 0 to 2 here, since the third tab leaves the loop before fields[3] could be
            // touched.
            fields[index] += c;
        }
    }
    if (!tab)
        return r;
    r.lat = ReadRegionalNumber(fields[0]);
    r.lon = ReadRegionalNumber(fields[1]);
    r.elevationText = fields[2];
    r.apply = true;
    return r;
}

}  // namespace

QString CopyText(float lat, float lon, float elevation)
{
    // Seven digits hide the float's widening noise: 50.45f is about 50.4500008 as a double but is
    // written as 50.45.
    return CsvRealText(double(lat), 7) + QLatin1Char('\t') + CsvRealText(double(lon), 7) + QLatin1Char('\t')
           + CsvRealText(double(elevation), 7) + QStringLiteral("\r\n");
}

PasteReading ReadPaste(const QString& text)
{
    if (text.isEmpty())
        return {};
    PasteReading r;
    // Tested first because a placemark's coordinates usually hold "," and "." too.
    if (text.toLower().contains(QLatin1String("<placemark")))
        r = ReadPlacemark(text);
    else if (text.contains(QLatin1Char(',')) && text.contains(QLatin1Char('.')))
        r = ReadComma(text);
    else
        r = ReadTab(text);
    // Checked as the unit stores it (a float), so 1e300 does not pass as infinity.
    if (r.apply && r.lat && r.lon && !IsGeoPosition(float(*r.lat), float(*r.lon))) {
        r.apply = false;
        r.refused = true;
    }
    return r;
}

bool ApplyPaste(const PasteReading& r, const PasteSteps& steps)
{
    if (!r.apply)
        return false;
    // Must precede the unitElevation test below, which asks about the new place.
    if (r.lon && r.lat && steps.setPosition)
        steps.setPosition(float(*r.lon), float(*r.lat));
    // A placemark without a name also lands here, so its altitude is set unconditionally.
    if (r.name.isEmpty()) {
        if (steps.setElevation)
            steps.setElevation(r.elevationText.trimmed());
    } else {
        if (steps.setName)
            steps.setName(r.name);
        // The pasted altitude only where no elevation data answered at the new place.
        if (steps.unitElevation && steps.unitElevation() == 0 && steps.setElevation)
            steps.setElevation(r.elevationText.trimmed());
    }
    if (steps.finish)
        steps.finish();
    return true;
}

}  // namespace stationclip
