// The "registry": per-user program settings in one INI file in the user's
// configuration folder ($XDG_CONFIG_HOME/<app>/<app>.ini), shared by the three
// programs. Keys are matched without regard to case: a write of "DrawFontBold"
// replaces a value stored as "DrawFontbold". A write changes the lines of its
// keys and nothing else: other sections, comments and lines that cannot be read
// stay byte for byte; the file is replaced whole (a new file renamed over it).
#pragma once
#include <QList>
#include <QPair>
#include <QString>

inline constexpr const char* kRegistryApp = "Orvanta";
inline constexpr const char* kRegistrySection = "Settings";

// The value of key in section of app, or def when there is none (*found tells which).
QString RegistryGet(const QString& app, const QString& section, const QString& key,
                    const QString& def, bool* found = nullptr);
// Stores value under key. False when the file could not be read or written, with
// the reason in *error; the file is then as it was.
bool RegistrySet(const QString& app, const QString& section, const QString& key,
                 const QString& value, QString* error = nullptr);
// Stores every pair (the last of two pairs of one key counts) in one rewrite of
// the file. False, the file as it was and the reason in *error, when the file
// could not be read or written.
bool RegistrySetMany(const QString& app, const QString& section, const QList<QPair<QString, QString>>& pairs,
                     QString* error = nullptr);
// All name/value pairs of a section, in the store's order.
QList<QPair<QString, QString>> RegistryAll(const QString& app, const QString& section);
// Removes key (any case). Used by tests and clean-up.
void RegistryRemove(const QString& app, const QString& section, const QString& key);
// The file that holds app's settings.
QString RegistryFilePath(const QString& app);
// The numbers of the lines of app's settings file that the reader cannot make out
// ("3-5, 9"): a damaged file, binary bytes. Writes keep such lines as they are,
// where they are; empty when every line reads.
QString RegistryUnreadableLines(const QString& app);

// Lookups answer from an index of the section built once per load of the file
// (and kept up to date by our writes), so a lookup costs the same whatever the
// number of keys. Tests: how many stored keys were visited so far, by building
// indexes (each key once) and by lookups (one each).
qint64 RegistryKeyVisits();
