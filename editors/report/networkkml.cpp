#include "editors/report/networkkml.h"

#include "network/netmodel.h"
#include "platform/helpers.h"
#include "saving/saving.h"
#include "radio/kmlcoord.h"
#include "radio/linkstate.h"

#include <algorithm>
#include <vector>

namespace {

const QByteArray kLineEnd("\r\n");

// One line of the document: the bytes, then CR LF.
void Line(QByteArray& out, const QByteArray& text)
{
    out += text;
    out += kLineEnd;
}

QByteArray NameLine(const QString& name)
{
    return "<name>" + AnsiToUtf8(XmlEscape(name)) + "</name>";
}

// The name with leading and trailing blanks cut (blanks only; other white space stays).
QString TrimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

bool IsMember(int net, int unit) { return (NetMember.Get(net, unit) & 0x80) != 0; }

// Ground elevation plus the highest mast over the unit's nets, at least 2 m: the
// top of its highest antenna (a height given as an altitude stands at it).
float StationAltitude(int unit)
{
    float mast = 2.0f;
    for (int net = 1; net <= Nets.Upper(); ++net)
        if (IsMember(net, unit))
            mast = std::max(mast, float(UnitAntennaPlace(net, unit).aboveGround));
    return Units(unit).elevation + mast;
}

// The end of a link line: the top of the unit's antenna in the net.
QByteArray LinkEnd(int net, int unit)
{
    const UnitRecord& u = Units(unit);
    const float alt = float(UnitAntennaPlace(net, unit).aboveSea);
    return KmlCoord(double(u.lon), double(u.lat), double(alt)).toUtf8();
}

enum LinkClass { kRed = 0, kYellow = 1, kGreen = 2 };

// The colour (blue-green-red) of the link between units i < j of net, or empty when
// its class is switched off or its entry lies outside the link table.
QByteArray LinkColour(int net, int i, int j, int relayMode)
{
    if (!LinkCache.InBounds(net, i, j))
        return {};
    int cls = kYellow;
    if (relayMode == 1) {
        const unsigned v = LinkCache.Get(net, i, j);
        if (v >= 50)
            cls = kGreen;
        else if (v == 0)
            cls = kRed;
    } else {
        const unsigned v = LinkCache.Get(net, j, i);
        const unsigned t1 = NetLineStyle[0] & 0x7Fu;
        const unsigned t2 = NetLineStyle[1] & 0x7Fu;
        if (v >= t2)
            cls = kGreen;
        else if (v <= t1)
            cls = kRed;
    }
    if ((NetLineStyle[size_t(cls)] & 0x80) == 0)
        return {};
    static const char* const kColours[3] = {"0000FF", "00FFFF", "00FF00"};
    return QByteArray(kColours[cls]);
}

void NetFolder(QByteArray& out, int net, int relayMode)
{
    Line(out, "<Folder>");
    Line(out, NameLine(FixedText(Nets(net).name, kNetNameLength)));
    // The pairs i < j of placed members, in index order: the same pairs, in the same
    // order, as a loop over all units that skips the others.
    std::vector<int> members;
    for (int u = 1; u <= Units.Upper(); ++u)
        if (IsMember(net, u) && UnitIsPlaced(u))
            members.push_back(u);
    std::vector<QByteArray> ends;
    ends.reserve(members.size());
    for (int u : members)
        ends.push_back(LinkEnd(net, u));
    for (size_t a = 0; a + 1 < members.size(); ++a) {
        const int i = members[a];
        const bool iSubordinate = (NetMember.Get(net, i) & 0x7F) == 1;
        const QString nameI = TrimBlanks(FixedText(Units(i).name, kUnitNameLength));
        for (size_t b = a + 1; b < members.size(); ++b) {
            const int j = members[b];
            if (iSubordinate && (NetMember.Get(net, j) & 0x7F) == 1)
                continue;
            Line(out, "<Placemark>");
            Line(out, NameLine(nameI + QStringLiteral(" - ") + TrimBlanks(FixedText(Units(j).name, kUnitNameLength))));
            const QByteArray colour = LinkColour(net, i, j, relayMode);
            if (!colour.isEmpty()) {
                Line(out, "<Style><LineStyle><color>FF" + colour + "</color><width>5</width></LineStyle></Style>");
                Line(out, "<LineString>");
                Line(out, "<altitudeMode>absolute</altitudeMode>");
                Line(out, "<coordinates>");
                Line(out, ends[a]);
                Line(out, ends[b]);
                Line(out, "</coordinates>");
                Line(out, "</LineString>");
            }
            Line(out, "</Placemark>");
        }
    }
    Line(out, "</Folder>");
}

// A net gets a folder when it is shown and more than one unit has an entry in it.
bool NetHasFolder(int net)
{
    if (Nets(net).Topology <= 255)
        return false;
    int entries = 0;
    for (int u = 1; u <= Units.Upper() && entries < 2; ++u)
        if (NetMember.Get(net, u) != 0)
            ++entries;
    return entries > 1;
}

}  // namespace

bool UnitIsPlaced(int unit)
{
    if (!Units.InBounds(unit))
        return false;
    const UnitRecord& u = Units(unit);
    return u.flags != 0 && (u.lon != 0 || u.lat != 0);
}

QByteArray NetworkKmlBytes(int relayMode)
{
    QByteArray out;
    out.reserve(4096 + Units.Upper() * 300);
    Line(out, XmlHeaderUtf8() + "<kml xmlns=\"http://www.opengis.net/kml/2.2\">");
    Line(out, "<Document>");
    Line(out, "<Folder>");
    Line(out, NameLine(QStringLiteral("Станції")));
    for (int unit = 1; unit <= Units.Upper(); ++unit) {
        if (!UnitIsPlaced(unit))
            continue;
        const UnitRecord& u = Units(unit);
        Line(out, "<Placemark>");
        Line(out, NameLine(FixedText(u.name, kUnitNameLength)));
        Line(out, "<visibility>1</visibility>");
        Line(out, "<Point>");
        Line(out, "<extrude>1</extrude>");
        Line(out, "<altitudeMode>absolute</altitudeMode>");
        Line(out, "<coordinates>" + KmlCoord(double(u.lon), double(u.lat), double(StationAltitude(unit))).toUtf8()
                      + "</coordinates>");
        Line(out, "</Point>");
        Line(out, "</Placemark>");
    }
    Line(out, "</Folder>");
    Line(out, "<Folder>");
    Line(out, NameLine(QStringLiteral("Мережі")));
    for (int net = 1; net <= Nets.Upper(); ++net)
        if (NetHasFolder(net))
            NetFolder(out, net, relayMode);
    Line(out, "</Folder>");
    Line(out, "</Document>");
    Line(out, "</kml>");
    return out;
}

bool ExportKML(const QString& fileName, int relayMode, QString* error)
{
    if (fileName.isEmpty()) {
        if (error)
            *error = QString();
        return false;
    }
    return ReplaceFileWhole(fileName, NetworkKmlBytes(relayMode), error);
}
