#include "runtime/wiring.h"

#include "runtime/commandindex.h"

#include <QtDebug>

QStringList UnassignedHooks(const std::vector<HookSlot>& hookSlots)
{
    QStringList out;
    for (const HookSlot& s : hookSlots)
        if (s.built && !(s.assigned && s.assigned()))
            out << s.feature + QStringLiteral(": hook ") + s.name + QStringLiteral(" is not assigned");
    return out;
}

QStringList UnhandledCommands(const QStringList& names, const QStringList& notBuiltYet)
{
    QStringList out;
    for (const QString& n : names) {
        if (n.isEmpty() || out.contains(n) || notBuiltYet.contains(n))
            continue;
        if (MainCommandHooks.find(n) == MainCommandHooks.end())
            out << n;
    }
    return out;
}

QStringList ToolbarCommandNames()
{
    QStringList names;
    for (int k = 0; k < 63; ++k) {   // 63 is Stop, which the main window runs itself
        const QString h = ToolbarCommandOf(k).handler;
        if (!h.isEmpty() && !names.contains(h))
            names << h;
    }
    return names;
}

bool WiringCheckWanted()
{
#ifndef NDEBUG
    return true;
#else
    return qEnvironmentVariableIntValue("OVX_CHECK_WIRING") == 1;
#endif
}

int ReportWiring(const QStringList& problems)
{
    for (const QString& p : problems)
        qWarning("wiring: %s", qPrintable(p));
    return int(problems.size());
}
