#include "platform/registry.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QtDebug>

namespace {
// QSettings reads "/" and "\\" in a key as group separators: such characters are
// stored %-escaped, so any key is one value of the section.
QString encodeKey(const QString& key)
{
    QString out = key;
    out.replace(QLatin1Char('%'), QLatin1String("%25"));
    out.replace(QLatin1Char('/'), QLatin1String("%2F"));
    out.replace(QLatin1Char('\\'), QLatin1String("%5C"));
    return out;
}
QString decodeKey(const QString& stored)
{
    QString out = stored;
    out.replace(QLatin1String("%2F"), QLatin1String("/"));
    out.replace(QLatin1String("%5C"), QLatin1String("\\"));
    out.replace(QLatin1String("%25"), QLatin1String("%"));
    return out;
}

// The stored spelling of key in group, matched without case; empty when absent.
QString storedKey(QSettings& s, const QString& key)
{
    const QString wanted = encodeKey(key);
    const QStringList keys = s.childKeys();
    for (const QString& k : keys)
        if (k.compare(wanted, Qt::CaseInsensitive) == 0)
            return k;
    return {};
}
}  // namespace

QString RegistryFilePath(const QString& app)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QLatin1Char('/') + app + QLatin1Char('/') + app + QStringLiteral(".ini");
}

QString RegistryGet(const QString& app, const QString& section, const QString& key,
                    const QString& def, bool* found)
{
    QSettings s(RegistryFilePath(app), QSettings::IniFormat);
    s.beginGroup(section);
    const QString k = storedKey(s, key);
    if (found)
        *found = !k.isEmpty();
    if (k.isEmpty())
        return def;
    return s.value(k).toString();
}

bool RegistrySet(const QString& app, const QString& section, const QString& key,
                 const QString& value)
{
    if (key.isEmpty())
        return false;
    const QString path = RegistryFilePath(app);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings s(path, QSettings::IniFormat);
    s.beginGroup(section);
    QString k = storedKey(s, key);
    const QString stored = encodeKey(key);
    if (!k.isEmpty() && k != stored)
        s.remove(k);  // one key whatever its case; the writer's spelling is kept
    s.setValue(stored, value);
    s.endGroup();
    s.sync();
    if (s.status() != QSettings::NoError) {
        qWarning().noquote() << "settings: could not write" << path;
        return false;
    }
    return true;
}

QList<QPair<QString, QString>> RegistryAll(const QString& app, const QString& section)
{
    QList<QPair<QString, QString>> out;
    QSettings s(RegistryFilePath(app), QSettings::IniFormat);
    s.beginGroup(section);
    const QStringList keys = s.childKeys();
    for (const QString& k : keys)
        out.append({decodeKey(k), s.value(k).toString()});
    return out;
}

void RegistryRemove(const QString& app, const QString& section, const QString& key)
{
    QSettings s(RegistryFilePath(app), QSettings::IniFormat);
    s.beginGroup(section);
    QString k = storedKey(s, key);
    while (!k.isEmpty()) {
        s.remove(k);
        k = storedKey(s, key);
    }
    s.endGroup();
    s.sync();
}
