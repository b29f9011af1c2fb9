// The "registry": per-user program settings in one INI file in the user's
// configuration folder ($XDG_CONFIG_HOME/<app>/<app>.ini), shared by the three
// programs. Keys are matched without regard to case: a write of "DrawFontBold"
// replaces a value stored as "DrawFontbold".
#pragma once
#include <QList>
#include <QPair>
#include <QString>

inline constexpr const char* kRegistryApp = "Orvanta";
inline constexpr const char* kRegistrySection = "Settings";

// The value of key in section of app, or def when there is none (*found tells which).
QString RegistryGet(const QString& app, const QString& section, const QString& key,
                    const QString& def, bool* found = nullptr);
// Stores value under key. False when the file could not be written.
bool RegistrySet(const QString& app, const QString& section, const QString& key,
                 const QString& value);
// All name/value pairs of a section, in the store's order.
QList<QPair<QString, QString>> RegistryAll(const QString& app, const QString& section);
// Removes key (any case). Used by tests and clean-up.
void RegistryRemove(const QString& app, const QString& section, const QString& key);
// The file that holds app's settings.
QString RegistryFilePath(const QString& app);

// Lookups answer from an index of the section built once per load of the file
// (and kept up to date by our writes), so a lookup costs the same whatever the
// number of keys. Tests: how many stored keys were visited so far, by building
// indexes (each key once) and by lookups (one each).
qint64 RegistryKeyVisits();
