#include "platform/registry.h"

#include "platform/filestamp.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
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
// (Writes only: a read goes through the index below.)
QString storedKey(QSettings& s, const QString& key)
{
    const QString wanted = encodeKey(key);
    const QStringList keys = s.childKeys();
    for (const QString& k : keys)
        if (k.compare(wanted, Qt::CaseInsensitive) == 0)
            return k;
    return {};
}

qint64 g_keyVisits = 0;

// The values of one section, found by their key in lower case.
struct SectionIndex {
    QHash<QString, QString> value;   // lower-case stored key -> value
};

// What was read of one settings file, valid while the file keeps its length and
// time of change; built once per load, kept up to date by our own writes.
struct FileIndex {
    FileStamp stamp;
    QHash<QString, SectionIndex> sections;   // built at the first lookup of each
};

QMutex g_indexLock;
QHash<QString, FileIndex> g_index;

// The index of path's section, rebuilt when the file changed under us.
SectionIndex& sectionIndex(const QString& path, const QString& section)
{
    const FileStamp stamp = StampOfFile(path);
    FileIndex& file = g_index[path];
    if (!(file.stamp == stamp)) {
        file = FileIndex();
        file.stamp = stamp;
    }
    auto it = file.sections.find(section);
    if (it != file.sections.end())
        return *it;
    SectionIndex index;
    QSettings s(path, QSettings::IniFormat);
    s.beginGroup(section);
    const QStringList keys = s.childKeys();
    index.value.reserve(keys.size());
    for (const QString& k : keys) {
        ++g_keyVisits;
        const QString lower = k.toLower();
        if (!index.value.contains(lower))   // the first of two spellings, as before
            index.value.insert(lower, s.value(k).toString());
    }
    return *file.sections.insert(section, std::move(index));
}

// Whether the index of path still describes the file on disk.
bool indexCurrent(const QString& path)
{
    const auto it = g_index.constFind(path);
    return it != g_index.constEnd() && it->stamp.exists && StampOfFile(path) == it->stamp;
}

// After a write of ours: the section index takes the change, and the file's new
// length and time are taken as the ones the index belongs to.
void noteWrite(const QString& path, const QString& section, const QString& key, const QString* value)
{
    FileIndex& file = g_index[path];
    file.stamp = StampOfFile(path);
    auto it = file.sections.find(section);
    if (it == file.sections.end())
        return;
    const QString lower = encodeKey(key).toLower();
    if (value)
        it->value.insert(lower, *value);
    else
        it->value.remove(lower);
}
}  // namespace

qint64 RegistryKeyVisits()
{
    QMutexLocker lock(&g_indexLock);
    return g_keyVisits;
}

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
    QMutexLocker lock(&g_indexLock);
    const SectionIndex& index = sectionIndex(RegistryFilePath(app), section);
    ++g_keyVisits;
    const auto it = index.value.constFind(encodeKey(key).toLower());
    if (found)
        *found = it != index.value.constEnd();
    return it != index.value.constEnd() ? *it : def;
}

bool RegistrySet(const QString& app, const QString& section, const QString& key,
                 const QString& value)
{
    if (key.isEmpty())
        return false;
    const QString path = RegistryFilePath(app);
    QDir().mkpath(QFileInfo(path).absolutePath());
    bool current;
    {
        QMutexLocker lock(&g_indexLock);
        current = indexCurrent(path);
    }
    QSettings s(path, QSettings::IniFormat);
    s.beginGroup(section);
    QString k = storedKey(s, key);
    const QString stored = encodeKey(key);
    if (!k.isEmpty() && k != stored)
        s.remove(k);  // one key whatever its case; the writer's spelling is kept
    s.setValue(stored, value);
    s.endGroup();
    s.sync();
    QMutexLocker lock(&g_indexLock);
    if (!current)
        g_index.remove(path);   // changed by someone else: read afresh next time
    if (s.status() != QSettings::NoError) {
        g_index.remove(path);
        qWarning().noquote() << "settings: could not write" << path;
        return false;
    }
    if (current)
        noteWrite(path, section, key, &value);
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
    const QString path = RegistryFilePath(app);
    bool current;
    {
        QMutexLocker lock(&g_indexLock);
        current = indexCurrent(path);
    }
    QSettings s(path, QSettings::IniFormat);
    s.beginGroup(section);
    QString k = storedKey(s, key);
    while (!k.isEmpty()) {
        s.remove(k);
        k = storedKey(s, key);
    }
    s.endGroup();
    s.sync();
    QMutexLocker lock(&g_indexLock);
    if (current)
        noteWrite(path, section, key, nullptr);
    else
        g_index.remove(path);
}
