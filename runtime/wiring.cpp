/*
 * Compares what the program has bound at run time with what its features need, and turns each
 * mismatch into a line of text. WiringProblems joins the separate checks into one list, and
 * ReportWiring logs that list and returns its length. The slots and command handlers must be bound
 * before the checks run, since they read the registries as they stand at that moment.
 */
#include "runtime/wiring.h"

#include "platform/hookslot.h"
#include "runtime/commandindex.h"

#include <QtDebug>

const QStringList& NotBuiltYetHooks()
{
    // Kept in step with the program: a name leaves the list when its feature lands.
    static const QStringList names = {
        // The antenna pattern viewer.
        "NetEditorHooks.ShowPatternViewer", "ShowAntennaViewerHook",
        // The link window's other views, the route and interference plots.
        "UnitEditorHooks.ExtraUnitNumbers",
        // The map centre's read-out at start-up.
        "StartupHooks.showMapCentre",
    };
    return names;
}

QStringList UnassignedHooks()
{
    QStringList out;
    QStringList seen;
    for (const HookSlotInfo& s : RegisteredHookSlots()) {
        const QString name = QString::fromStdString(s.name);
        // The first registered slot of a name speaks for it; later slots of the same name are not
        // looked at.
        if (seen.contains(name))
            continue;
        seen << name;
        // The list is checked in both directions, so a landed feature cannot stay on it unnoticed.
        // An unassigned slot is reported only when its need is Required, which leaves test seams
        // out.
        const bool notBuilt = NotBuiltYetHooks().contains(name);
        if (notBuilt && s.assigned)
            out << QStringLiteral("hook %1 is on the not-built list but assigned").arg(name);
        else if (!notBuilt && s.need == HookNeed::Required && !s.assigned)
            out << QStringLiteral("%1: hook %2 is not assigned").arg(QString::fromStdString(s.owner), name);
    }
    return out;
}

QStringList UnhandledCommands(const QStringList& names, const QStringList& notBuiltYet)
{
    QStringList out;
    for (const QString& n : names) {
        // Checking out as well keeps a missing name given twice from being reported twice.
        if (n.isEmpty() || out.contains(n) || notBuiltYet.contains(n))
            continue;
        if (MainCommandHooks.find(n) == MainCommandHooks.end())
            out << n;
    }
    return out;
}

QStringList CommandsRegisteredTwice()
{
    QStringList out;
    for (const QString& n : MainCommandHooks.RegisteredTwice())
        out << QStringLiteral("command %1 is registered twice").arg(n);
    return out;
}

QStringList ToolbarCommandNames()
{
    QStringList names;
    for (int k = 0; k < 63; ++k) {   // 63 is Stop, which the main window runs itself
        const QString h = ToolbarCommandOf(k).handler;
        // Buttons may share a handler; its name keeps the place of the first one.
        if (!h.isEmpty() && !names.contains(h))
            names << h;
    }
    return names;
}

QStringList WiringProblems(const QStringList& commandNames)
{
    QStringList problems = UnassignedHooks();
    for (const QString& c : UnhandledCommands(commandNames, NotBuiltYetCommands()))
        problems << QStringLiteral("command %1 has no handler").arg(c);
    problems << CommandsRegisteredTwice();
    return problems;
}

bool WiringCheckWanted()
{
#ifndef NDEBUG
    return true;
#else
    // An unset or non-numeric variable reads as 0, so "yes" does not turn the check on.
    return qEnvironmentVariableIntValue("OVX_CHECK_WIRING") == 1;
#endif
}

int ReportWiring(const QStringList& problems)
{
    // Unbuilt features are logged as information and do not add to the returned count.
    if (!NotBuiltYetHooks().isEmpty())
        qInfo("wiring: hooks not built yet: %s", qPrintable(NotBuiltYetHooks().join(QStringLiteral(", "))));
    if (!NotBuiltYetCommands().isEmpty())
        qInfo("wiring: commands not built yet: %s", qPrintable(NotBuiltYetCommands().join(QStringLiteral(", "))));
    for (const QString& p : problems)
        qWarning("wiring: %s", qPrintable(p));
    return int(problems.size());
}
