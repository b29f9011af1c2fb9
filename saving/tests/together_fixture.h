// A replacement of files together cut short in a folder of its own, for the tests
// of the record and of the recoveries that read it back (a set's open, an update's
// start): the members main.csv and a.csv with their old content, a new file of each
// where the kind keeps new files, and the record of their replacement, beside a
// folder of the user's own that nothing may touch.
#pragma once
#include "saving/saving.h"
#include "testing/testsupport.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QString>
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace togethertest {

inline const QByteArray kPayload = "planted payload";
inline const QByteArray kOld = "old content";
inline constexpr char kStage[] = ".ovxfresh-stage-AbC123";

inline QByteArray Sha(const QByteArray& b)
{
    return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex();
}

// Everything under dir as it is, links not followed: a link by its target, a
// file by its content (but a lock file of a folder).
inline QMap<QString, QByteArray> Snapshot(const QString& dir)
{
    QMap<QString, QByteArray> out;
    const std::function<void(const QString&)> walk = [&](const QString& path) {
        for (const QFileInfo& fi : QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                            QDir::NoDotAndDotDot)) {
            const QString name = QDir(dir).relativeFilePath(fi.filePath());
            if (fi.fileName() == QLatin1String(kFolderLockName))
                continue;   // the folder's lock file, which holds nothing and stays
            if (fi.isSymLink())
                out.insert(name, "-> " + fi.symLinkTarget().toUtf8());
            else if (fi.isDir())
                walk(fi.filePath()), out.insert(name + "/", {});
            else
                out.insert(name, testsupport::readBytes(fi.filePath()));
        }
    };
    walk(dir);
    return out;
}

// One kind of replacement in its folder beside a folder of the user's own.
struct Folder {
    TogetherKind kind;
    QString root = testsupport::scratchDir() + "/together";
    QString dir = root + "/files";
    QString outside = root + "/outside";

    QString Record() const
    {
        return kind == TogetherKind::Set ? dir + "/.main.csv.ovx-together" : dir + "/.ovxfresh-journal";
    }
    QString Aside() const { return Record() + ".refused"; }
    QString Fresh(const QString& name) const
    {
        return kind == TogetherKind::Set ? dir + "/." + name + ".ovx-new" : dir + "/" + kStage + "/new/" + name;
    }
    QString Kept(const QString& name) const
    {
        return kind == TogetherKind::Set ? dir + "/." + name + ".ovx-old" : dir + "/" + kStage + "/old/" + name;
    }
    QByteArray KindLine() const { return kind == TogetherKind::Set ? "set" : QByteArray("update ") + kStage; }
    // A record in the one form, of the given kind line and member names.
    static QByteArray Bytes(const QByteArray& kindLine, const QList<QByteArray>& names)
    {
        QByteArray out = "ovx files together 3\n" + kindLine + '\n';
        for (const QByteArray& name : names)
            out += name.toPercentEncoding() + '\t' + QByteArray::number(kPayload.size()) + '\t' + Sha(kPayload) +
                   "\treplace\t" + QByteArray::number(kOld.size()) + '\t' + Sha(kOld) + '\n';
        return out + "end\n";
    }
    void Reset()
    {
        QDir(root).removeRecursively();
        QDir().mkpath(outside + "/new");
        QDir().mkpath(dir + "/" + kStage + "/new");
        QDir().mkpath(dir + "/" + kStage + "/old");
        ASSERT_TRUE(testsupport::writeBytes(outside + "/victim.txt", "the user's own file"));
        ASSERT_TRUE(testsupport::writeBytes(outside + "/.victim.txt.ovx-new", kPayload));
        ASSERT_TRUE(testsupport::writeBytes(outside + "/new/victim.txt", kPayload));
        for (const char* name : {"main.csv", "a.csv"}) {
            ASSERT_TRUE(testsupport::writeBytes(dir + "/" + name, kOld));
            ASSERT_TRUE(testsupport::writeBytes(Fresh(name), kPayload));
        }
        ASSERT_TRUE(testsupport::writeBytes(Record(), Bytes(KindLine(), {"main.csv", "a.csv"})));
    }
};

// A record of the one form, a member a line: name, new content, "add" or
// "replace", old content.
inline QByteArray RecordOf(const QByteArray& kindLine,
                           const QList<std::tuple<QByteArray, QByteArray, QByteArray>>& lines)
{
    QByteArray out = "ovx files together 3\n" + kindLine + '\n';
    for (const auto& [name, fresh, old] : lines)
        out += name + '\t' + QByteArray::number(fresh.size()) + '\t' + Sha(fresh) +
               (old.isNull() ? QByteArray("\tadd\t-\t-\n")
                             : "\treplace\t" + QByteArray::number(old.size()) + '\t' + Sha(old) + '\n');
    return out + "end\n";
}

}  // namespace togethertest
