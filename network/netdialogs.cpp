/*
 * Turns settings, the project tables and file names into what the project dialogs show, and
 * carries out the choices made in them. The tables (Nets, Units, RadioSystems and the NetMember
 * family) are shared globals numbered from 1, while list positions count from 0, so most of the
 * manager code converts between the two. ManagerFill builds the association lists that
 * ManagerLinkedSelection later reads, and ManagerEnlarge rebuilds the tables themselves.
 * SaveAllEntries fixes the order project, map, pictures, and SaveAllYes relies on that order.
 * Dialogs and writing are reached through callbacks, so no window is created here.
 */
#include "network/netdialogs.h"

#include "geo/coordtext.h"
#include "network/csvset.h"
#include "network/netmodel.h"
#include "network/settings_vars.h"
#include "platform/helpers.h"
#include "platform/numbertext.h"
#include "runtime/dialogs.h"
#include "runtime/feedback.h"
#include "runtime/interfacealive.h"
#include "runtime/operation.h"
#include "terrain/mapmodel.h"

#include <QDir>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <new>

// ---- CSV separator window ---------------------------------------------------

QString CsvSeparatorFromSetting(const QString& stored)
{
    // Only an exact ";" counts; an empty or unexpected setting falls back to the comma.
    return stored == QStringLiteral(";") ? QStringLiteral(";") : QStringLiteral(",");
}

// ---- New network dialog -----------------------------------------------------

int32_t NewNetStoredCount(const QString& stored)
{
    const double v = std::nearbyint(CsvNumber(stored));
    // Limited while still a double, because converting a value outside the int32 range is
    // undefined. "12.5" gives 12, "3" gives 5.
    const double limited = std::clamp(v, double(kNewNetLoadMinimum), 2147483647.0);
    return int32_t(limited);
}

int32_t NewNetEstimateBytes(int32_t nets, int32_t units, int32_t systems)
{
    // Widened first so that the products are formed in 64 bits; only the finished sum is narrowed.
    const int64_t n = nets, u = units, s = systems;
    // For 25 nets, 50 units and 25 systems: 25·454 + 3750 + 2100 + 25·2500 = 79700. The squared
    // unit count dominates, so doubling the units nearly quadruples the result.
    return int32_t(n * (7 * u + 104) + 75 * u + 84 * s + n * u * u);
}

QString NewNetEstimateText(int32_t nets, int32_t units, int32_t systems)
{
    // Thousands, not 1024s, divided as a double so that the rounding sees the fraction: 79700
    // gives 79.7 and then "80K".
    const double k = std::nearbyint(NewNetEstimateBytes(nets, units, systems) / 1000.0);
    return QString::number(qint64(k)) + QLatin1Char('K');
}

QString NewNetHomeText()
{
    // LastFinePositionText takes no position: it returns the text left by the latest formatting,
    // so both calls must come before it.
    FormatLon(HomePosition.lon);
    FormatLat(HomePosition.lat);
    return LastFinePositionText(QLocale()) + QLatin1Char(' ')
           + LocaleSigned(double(HomePosition.size), QStringLiteral("0.00")) + QStringLiteral(" Km");
}

void NewNetUseMap()
{
    // Changes the home record only; a line already obtained from NewNetHomeText has to be
    // requested again.
    HomePosition.lon = MapRecord.lon;
    HomePosition.lat = MapRecord.lat;
    HomePosition.size = MapRecord.size;
}

// ---- Network manager --------------------------------------------------------

QString ManagerOptionCaption(int mode)
{
    switch (mode) {
    case kManagerNets: return QStringLiteral("Мережа");
    case kManagerUnits: return QStringLiteral("Станція");
    default: return QStringLiteral("Система");
    }
}

ManagerListCaptions ManagerAssociationCaptions(int mode)
{
    // The order has to match ManagerFill, which puts the first kind into list1 and the second into
    // list2.
    switch (mode) {
    case kManagerNets: return {ManagerOptionCaption(kManagerUnits), ManagerOptionCaption(kManagerSystems)};
    case kManagerUnits: return {ManagerOptionCaption(kManagerNets), ManagerOptionCaption(kManagerSystems)};
    default: return {ManagerOptionCaption(kManagerUnits), ManagerOptionCaption(kManagerNets)};
    }
}

QStringList ManagerMainList(int mode)
{
    // Unnamed entries stay in as empty strings, so position p is always number p + 1. Leaving them
    // out would shift every later selection.
    QStringList names;
    if (mode == kManagerNets)
        for (int n = 1; n <= Nets.Upper(); ++n)
            names << Nets(n).name.trimmed();
    else if (mode == kManagerUnits)
        for (int u = 1; u <= Units.Upper(); ++u)
            names << Units(u).name.trimmed();
    else
        for (int s = 1; s <= RadioSystems.Upper(); ++s)
            names << RadioSystems(s).name.trimmed();
    return names;
}

int ManagerInitialPosition(int mode, int lastSelection, int count)
{
    // Selections are 1-based with 0 for none, positions are 0-based. A remembered 7 in a list of 5
    // gives min(6, 4) = 4; an empty list gives 0, which is then no valid position.
    int b = lastSelection;
    if (b == 0)
        b = mode == kManagerNets ? CurrentNet : 0;
    return std::max(0, std::min(b - 1, count - 1));
}

namespace {

bool Member(int net, int unit)
{
    // Bit 0x80 of the membership byte alone says whether the unit belongs to the net; the other
    // bits are ignored here.
    return (NetMember.Get(net, unit) & 0x80) != 0;
}

// The systems marked in order, listed into list2 / ids2.
void ListMarkedSystems(const std::vector<bool>& marked, ManagerAssociations& a)
{
    // Slot 0 is unused, as systems count from 1. Going through the marks gives each system once,
    // in number order, however many members use it.
    for (int s = 1; s < int(marked.size()); ++s)
        if (marked[size_t(s)]) {
            a.list2 << RadioSystems(s).name.trimmed();
            a.ids2.push_back(s);
        }
}

} // namespace

ManagerAssociations ManagerFill(int mode, int sel)
{
    ManagerAssociations a;
    const QStringList main = ManagerMainList(mode);
    // value() answers an empty string for a position outside the list, so a sel of 0 gives empty
    // brackets rather than a failed access.
    a.frameCaption = QStringLiteral("Асоціації [") + main.value(sel - 1) + QLatin1Char(']');
    const int nNets = Nets.Upper(), nUnits = Units.Upper(), nSystems = RadioSystems.Upper();
    if (mode == kManagerNets || mode == kManagerUnits) {
        std::vector<bool> marked(size_t(nSystems) + 1, false);
        const int count = mode == kManagerNets ? nUnits : nNets;
        for (int i = 1; i <= count; ++i) {
            // One loop serves both modes: sel stays fixed as the net or the unit, and i runs over
            // the other kind.
            const int net = mode == kManagerNets ? sel : i;
            const int unit = mode == kManagerNets ? i : sel;
            if (!Member(net, unit))
                continue;
            a.list1 << (mode == kManagerNets ? Units(i).name.trimmed() : Nets(i).name.trimmed());
            const int s = NetMemberSystem(net, unit);
            // In these two modes ids1 holds the system of the membership, not the unit or net
            // number; ManagerLinkedSelection compares it with ids2. It is added even when out of
            // range, to keep ids1 in step with list1; such an entry matches nothing in list2.
            a.ids1.push_back(s);
            if (s >= 1 && s <= nSystems)   // a system number outside the systems is listed nowhere
                marked[size_t(s)] = true;
        }
        ListMarkedSystems(marked, a);
        // The matrix stays empty here, since matching system numbers is enough to link the lists.
        return a;
    }
    std::vector<bool> netMarked(size_t(nNets) + 1, false);
    for (int u = 1; u <= nUnits; ++u) {
        bool listed = false;
        for (int n = 1; n <= nNets; ++n) {
            if (!Member(n, u) || NetMemberSystem(n, u) != sel)
                continue;
            // A unit using the system in several nets is listed once, but the loop goes on so that
            // each of those nets is marked.
            if (!listed) {
                a.list1 << Units(u).name.trimmed();
                a.ids1.push_back(u);
                listed = true;
            }
            netMarked[size_t(n)] = true;
        }
    }
    for (int n = 1; n <= nNets; ++n)
        if (netMarked[size_t(n)]) {
            a.list2 << Nets(n).name.trimmed();
            a.ids2.push_back(n);
        }
    // Being in both lists does not mean being linked. If unit 3 uses the system in net 1 and unit
    // 5 uses it in net 2, the matrix is {1,0},{0,1}, so every pair is tested again.
    a.matrix.assign(a.ids1.size(), std::vector<uint8_t>(a.ids2.size(), 0));
    for (size_t i = 0; i < a.ids1.size(); ++i)
        for (size_t j = 0; j < a.ids2.size(); ++j)
            if (Member(a.ids2[j], a.ids1[i]) && NetMemberSystem(a.ids2[j], a.ids1[i]) == sel)
                a.matrix[i][j] = 1;
    return a;
}

std::vector<bool> ManagerLinkedSelection(const ManagerAssociations& a, int mode, bool fromFirst,
                                         const std::vector<int>& selected)
{
    const size_t other = fromFirst ? a.ids2.size() : a.ids1.size();
    std::vector<bool> out(other, false);
    // With none or several selected, every entry of the other list is deselected.
    if (selected.size() != 1)
        return out;
    const size_t p = size_t(selected[0]);
    for (size_t i = 0; i < other; ++i) {
        if (mode == kManagerSystems) {
            // Rows are list1 and columns list2, so the clicked position is the row or the column
            // depending on the list clicked.
            const size_t r = fromFirst ? p : i, c = fromFirst ? i : p;
            out[i] = r < a.matrix.size() && c < a.matrix[r].size() && a.matrix[r][c] == 1;
        } else if (fromFirst) {
            // Selects at most one entry, as ids2 holds each system once.
            out[i] = p < a.ids1.size() && a.ids2[i] == a.ids1[p];
        } else {
            // Can select several. With ids1 {4,2,4} and ids2 {2,4}, position 1 of list2 selects
            // entries 0 and 2 of list1.
            out[i] = p < a.ids2.size() && a.ids1[i] == a.ids2[p];
        }
    }
    return out;
}

int ManagerArrowMode(bool fromFirst, int selectedCount)
{
    if (selectedCount != 1)
        return 0;
    return fromFirst ? 1 : 2;
}

// The head ends at the tip of the shaft and starts 120 back along it. For a shaft from 300 to 900,
// mode 1 gives 780 to 900 and mode 2 gives 420 to 300.
ArrowLines ManagerArrow(int mode, double shaftX1, double shaftX2)
{
    ArrowLines l;
    if (mode < 1)
        return l;
    l.visible = true;
    if (mode == 1) {
        l.headFrom = shaftX2 - kArrowHeadLength;
        l.headTo = shaftX2;
    } else {
        l.headFrom = shaftX1 + kArrowHeadLength;
        l.headTo = shaftX1;
    }
    return l;
}

bool ManagerCanEnlarge(int newNets, int newUnits, int newSystems)
{
    // One larger count is enough; smaller ones do not block, because ManagerEnlarge raises them to
    // the current counts.
    return newNets > Nets.Upper() || newUnits > Units.Upper() || newSystems > RadioSystems.Upper();
}

namespace {

// Runs one copy step; a failing step does not stop the next.
template <typename F>
void Step(F&& f)
{
    // Failures are swallowed without a report, running out of memory included, so nothing thrown
    // in a step reaches the catch in ManagerEnlarge once the new tables exist.
    try {
        f();
    } catch (...) {
    }
}

} // namespace

namespace {
bool EnlargeWithCopies(int newNets, int newUnits, int newSystems, int oldNets, int oldUnits, int oldSystems,
                       const std::function<void()>& closeWindows);
}  // namespace

bool ManagerEnlarge(int newNets, int newUnits, int newSystems, const std::function<void()>& closeWindows)
{
    if (!ManagerCanEnlarge(newNets, newUnits, newSystems))
        return false;
    const int oldNets = Nets.Upper(), oldUnits = Units.Upper(), oldSystems = RadioSystems.Upper();
    // With 25 nets and 50 units, asking for 30 and 40 gives 30 and 50. Without this the copy back
    // would run past the new tables.
    newNets = std::max(newNets, oldNets);
    newUnits = std::max(newUnits, oldUnits);
    newSystems = std::max(newSystems, oldSystems);
    // The old tables are copied aside while the new ones are made, and drawing the
    // nets then makes the link cache: counts that memory cannot hold keep the old
    // tables and the open windows.
    const auto refuse = [&] {
        ReportNotEnoughMemory(NetCountsMemoryWhat(newNets, newUnits, newSystems));
        return false;
    };
    if (!NetTablesMemoryFits(ModelTableBytes(oldNets, oldUnits, oldSystems) +
                             ModelTableBytes(newNets, newUnits, newSystems) + LinkCacheBytes(newNets, newUnits)))
        return refuse();
    try {
        // A false answer means InitNetData could not make the new tables; refuse then shows the
        // message and supplies the false result.
        return EnlargeWithCopies(newNets, newUnits, newSystems, oldNets, oldUnits, oldSystems, closeWindows) ||
               refuse();
    } catch (const std::bad_alloc&) {
        // The copies are made before InitNetData, so running out of memory while copying leaves
        // the project tables untouched.
        return refuse();
    }
}

namespace {

// The copy of the old tables, the new tables, then the old contents over the new
// defaults; false (nothing changed) when the new tables could not be made.
bool EnlargeWithCopies(int newNets, int newUnits, int newSystems, int oldNets, int oldUnits, int oldSystems,
                       const std::function<void()>& closeWindows)
{
    // Plain auto makes copies; references would show the new tables after InitNetData and the old
    // contents would be gone. A table added to the project needs both a copy here and a copy step
    // below.
    auto nets = Nets;
    auto member = NetMember;
    auto memberSystem = NetMemberSystem;
    auto memberHeight = NetMemberHeight;
    auto extraLoss = NetExtraLoss;
    auto units = Units;
    auto icon = UnitIcon;
    auto note = UnitNote;
    auto selected = UnitSelected;
    auto antennaAzimuth = UnitAntennaAzimuth;
    auto antennaTilt = UnitAntennaTilt;
    auto antennaFile = UnitAntennaFile;
    auto identity = UnitIdentity;
    auto systems = RadioSystems;
    auto cableLoss = SystemCableLoss;
    auto systemAntenna = SystemAntenna;
    auto memberAzimuth = NetMemberAzimuth;
    auto memberTilt = NetMemberTilt;

    // Comes after all copies, and before closeWindows so that a refusal leaves the windows open.
    if (!InitNetData(newNets, newUnits, newSystems))
        return false;
    if (closeWindows)
        Step(closeWindows);

    // Runs to the old count only: added units keep what InitNetData gave them. Each field has its
    // own step, so a failure costs that field alone.
    for (int u = 1; u <= oldUnits; ++u) {
        Step([&] { Units(u) = units(u); });
        Step([&] { UnitIcon(u) = icon(u); });
        Step([&] { UnitNote(u) = note(u); });
        Step([&] { UnitSelected(u) = selected(u); });
        Step([&] { UnitAntennaAzimuth(u) = antennaAzimuth(u); });
        Step([&] { UnitAntennaTilt(u) = antennaTilt(u); });
        Step([&] { UnitAntennaFile(u) = antennaFile(u); });
        // The old units stay the units they were; only the added ones are new.
        Step([&] { UnitIdentity(u) = identity(u); });
    }
    for (int s = 1; s <= oldSystems; ++s) {
        Step([&] { RadioSystems(s) = systems(s); });
        Step([&] { SystemCableLoss(s) = cableLoss(s); });
        Step([&] { SystemAntenna(s) = systemAntenna(s); });
    }
    for (int n = 1; n <= oldNets; ++n) {
        Step([&] { Nets(n) = nets(n); });
        Step([&] { NetExtraLoss(n) = extraLoss(n); });
        // Memberships are stored per net and unit pair, so only old nets with old units are
        // restored; pairs with an added net or unit keep their new defaults.
        for (int u = 1; u <= oldUnits; ++u) {
            Step([&] { NetMember(n, u) = member(n, u); });
            Step([&] { NetMemberHeight(n, u) = memberHeight(n, u); });
            Step([&] { NetMemberSystem(n, u) = memberSystem(n, u); });
            Step([&] { NetMemberAzimuth(n, u) = memberAzimuth(n, u); });
            Step([&] { NetMemberTilt(n, u) = memberTilt(n, u); });
        }
    }
    return true;
}

}  // namespace

// ---- Save-all dialog --------------------------------------------------------

SaveAllList SaveAllEntries(const QString& labelCaption, const QString& netFile, const QString& mapFile,
                           bool mapModified, const std::vector<SaveAllPicture>& pictures)
{
    SaveAllList l;
    l.names << netFile << mapFile;
    for (const SaveAllPicture& p : pictures)
        l.names << p.fileName;
    // Whether each file is there, looked at on a worker while the window answers
    // (a file on a share that stopped answering holds no window); a look the
    // user stopped counts as missing, so that its file is offered for saving.
    const QStringList names = l.names;
    // One answer per name, in the same order. The fallback has the same length, so the indexing
    // below stays in range after a stopped look too.
    const std::vector<bool> there =
        LookWithInterfaceAlive<std::vector<bool>>(ChosenFileLookText(netFile), [names] {
            // Works on its own copy of the names, captured by value, and so shares no list with
            // the calling thread.
            std::vector<bool> found;
            for (const QString& name : names)
                found.push_back(FileExists(name));
            return found;
        }).value_or(std::vector<bool>(size_t(names.size()), false));
    for (qsizetype i = 0; i < l.names.size(); ++i) {
        // The test for i >= 2 must come first, as entries 0 and 1 have no picture behind them.
        const bool pictureNew = i >= 2 && pictures[size_t(i - 2)].isNew;
        l.selected.push_back(pictureNew || !there[size_t(i)] || i == 0 || (i == 1 && mapModified));
    }
    l.label = labelCaption + QLatin1Char(' ') + l.names[0];
    return l;
}

namespace {

// The file-name part of a path up to its first ".", with the folder in front;
// and the text after that "." ("net" when there is none).
void SplitAtFirstDot(const QString& path, QString* stem, QString* extension)
{
    const QString folder = FolderOfPath(path);
    const QString name = FileNameOfPath(path);
    // The first point of the file name decides, and points in folder names do not count:
    // "nets/plan.v2.csv" gives "nets/plan" and "v2.csv".
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    *stem = folder + (dot < 0 ? name : name.left(dot));
    *extension = dot < 0 ? QStringLiteral("net") : name.mid(dot + 1);
}

bool HasFolder(const QString& name)
{
    // A bare name equals its own file-name part; anything in front of that part makes the two
    // differ.
    return FileNameOfPath(name) != name.trimmed();
}

// Ends "Так" as "Скасувати" does: the caller keeps what is in memory.
bool Cancelled()
{
    // The true answer means the offer was ended, not that saving worked. Entries written before
    // this point stay written.
    RunLevel = 0;
    return true;
}

} // namespace

void SaveAllProjectFilters(const QString& name, QString* filter1, QString* filter2, QString* defaultExtension)
{
    const QString description = QStringLiteral("Мережевий файл (NET)");
    const QString netFilter = description + QStringLiteral("|*.net");
    // Dropping the last four characters removes "NET)" and keeps the opening bracket for "CSV)".
    const QString csvFilter = description.left(description.size() - 4) + QStringLiteral("CSV)") + QStringLiteral("|*.csv");
    QString stem, extension;
    SplitAtFirstDot(name, &stem, &extension);
    // Compares everything after the first point, so "plan.v2.csv" is not taken as CSV and gets the
    // NET filter first.
    if (extension.compare(QStringLiteral("csv"), Qt::CaseInsensitive) == 0) {
        *filter1 = csvFilter;
        *filter2 = netFilter;
        *defaultExtension = QStringLiteral("csv");
    } else {
        *filter1 = netFilter;
        *filter2 = csvFilter;
        *defaultExtension = QStringLiteral("net");
    }
}

bool SaveAllYes(const QStringList& names, const std::vector<bool>& selected, const SaveAllServices& services)
{
    QString projectName = names.value(0);
    if (!HasFolder(projectName))
        projectName = QDir::currentPath() + QLatin1Char('/') + projectName.trimmed();
    for (qsizetype i = 0; i < names.size(); ++i) {
        // A selection list shorter than the names counts the rest as deselected.
        if (size_t(i) >= selected.size() || !selected[size_t(i)])
            continue;
        QString name = names[i];
        // Bare names go to the project's folder. As entry 0 is handled first, a new folder chosen
        // for the project already applies to the map and pictures.
        if (!HasFolder(name))
            name = FolderOfPath(projectName) + name.trimmed();
        const bool exists = FileExists(name);
        // The map and the pictures write only over their own file without a question.
        const bool asked = !exists || (i >= 1 && services.ownFile && !services.ownFile(int(i), name));
        // An existing project file is never asked about here; ownFile is consulted only from entry
        // 1 on.
        if (i == 0) {
            // Settles only the name; the project is written after the loop, so a cancel at the map
            // or a picture leaves its file as it was. A deselected project skips this question but
            // is still written.
            if (!exists) {
                QString stem, extension, f1, f2, def;
                SplitAtFirstDot(name, &stem, &extension);
                SaveAllProjectFilters(name, &f1, &f2, &def);
                name = services.askName ? services.askName(stem, f1, f2, QStringLiteral("Зберегти мережі"), def)
                                        : QString();
                if (!name.isEmpty())
                    projectName = name;   // written last
            }
        } else if (i == 1) {
            if (asked)
                name = services.askName ? services.askName(name, QStringLiteral("Файл карти (MAP)|*.map"), QString(),
                                                           QStringLiteral("Зберегти карту"), QStringLiteral("map"))
                                        : QString();
            // An empty name, from a cancelled dialog or an unset askName, skips the write and ends
            // the offer at the check below. An unset saveMap writes nothing and does not count as
            // a failure.
            if (!name.isEmpty() && services.saveMap && !services.saveMap(name))
                return Cancelled();
        } else {
            if (asked)
                name = services.askPictureName ? services.askPictureName(int(i - 2), name) : QString();
            if (!name.isEmpty() && services.savePicture && !services.savePicture(int(i - 2), name))
                return Cancelled();
        }
        if (name.isEmpty())
            return Cancelled();   // a cancelled file dialog cancels the whole offer
    }
    if (projectName.isEmpty())
        return Cancelled();
    // A cancelled separator window or a failed write: the project stays in memory.
    if (services.saveProject && !services.saveProject(projectName))
        return Cancelled();
    // False tells the caller that the offer ran to its end; RunLevel is not changed on this path.
    return false;
}
