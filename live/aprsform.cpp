/*
 * Carries the APRS window's values into AprsSettings and keeps the host history in the settings
 * store. LoadAprsHostHistory fills the list; ApplyAprsForm compares the entered pair with it,
 * shifts and saves the list when the pair is new, then loads it again. ConnectAprs runs last, once
 * the settings it may need are in place.
 */
#include "live/aprsform.h"

#include "live/aprs.h"
#include "network/netmodel.h"
#include "runtime/settings.h"

#include <cmath>

namespace {

// The host history lives in the program's settings store with the other APRS
// settings: the settings file when the program runs with one, else the registry.
QString Setting(const QString& key)
{
    return GetIniSetting(key, QString());
}

void Store(const QString& key, const QString& value)
{
    SaveIniSetting(key, value);
}

// A whole number, or nothing when the text is not one.
bool WholeNumber(const QString& text, qint32& value)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // A fraction is rounded, not refused: "14580.6" gives 14581. The range test must precede the
    // cast, as a larger value would not fit qint32.
    if (!ok || !std::isfinite(v) || std::fabs(v) > 2147483647.0)
        return false;
    value = qint32(std::lrint(v));
    return true;
}

}  // namespace

// With 10 units, a pending 4 is stored as 4, while 0 or 12 leaves the kept start.
qint16 PoolStartToStore(int pending, qint16 kept, int unitCount)
{
    return pending >= 1 && pending <= unitCount ? qint16(pending) : kept;
}

AprsHostHistory LoadAprsHostHistory()
{
    AprsHostHistory h;
    for (int n = 1; n <= 5; ++n) {
        qint32 port = 0;
        const QString host = Setting(QStringLiteral("AprsHost%1").arg(n));
        if (!WholeNumber(Setting(QStringLiteral("Aprsport%1").arg(n)), port))
            break;
        h.hosts[size_t(n - 1)] = host;
        h.ports[size_t(n - 1)] = port;
        h.loaded = n;
    }
    return h;
}

void ApplyAprsForm(const AprsFormValues& v, AprsHostHistory& history)
{
    // Bit 1 is APRS on, bit 2 is paths: both give 3, paths alone 2.
    AprsSettings.AprsMode = qint16((v.enabled ? 1 : 0) + (v.paths ? 2 : 0));
    AprsSettings.AprsLog = v.record ? 1 : 0;
    if (v.enabled) {
        AprsSettings.AprsHost = v.host.trimmed();
        qint32 port = 0;
        AprsSettings.AprsPort = WholeNumber(v.port, port) ? port : 0;
        AprsSettings.AprsMinUnit = PoolStartToStore(v.pendingMinUnit, AprsSettings.AprsMinUnit, Units.Upper());
        bool known = false;
        // A pair already listed keeps its place and nothing is rewritten.
        for (size_t k = 0; k < 5; ++k)
            known = known || (history.hosts[k] == AprsSettings.AprsHost && history.ports[k] == AprsSettings.AprsPort);
        if (!known) {
            // Runs from the back so that each pair is copied before it is overwritten.
            for (size_t k = 4; k > 0; --k) {
                history.hosts[k] = history.hosts[k - 1];
                history.ports[k] = history.ports[k - 1];
            }
            history.hosts[0] = AprsSettings.AprsHost;
            history.ports[0] = AprsSettings.AprsPort;
            for (int n = 1; n <= 5; ++n) {
                const QString host = history.hosts[size_t(n - 1)];
                Store(QStringLiteral("AprsHost%1").arg(n), host);
                Store(QStringLiteral("AprsPort%1").arg(n),
                      host.isEmpty() ? QStringLiteral("0") : QString::number(history.ports[size_t(n - 1)]));
            }
            history = LoadAprsHostHistory();
        }
    }
    AprsSettings.AprsServerFilter = v.filter.trimmed();
    ConnectAprs();
}
