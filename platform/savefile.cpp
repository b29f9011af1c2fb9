#include "platform/savefile.h"
#include "platform/hookslot.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>

Hook<int(const QString& path)> SaveFileFaultHook{"SaveFileFaultHook", HookNeed::TestSeam};

namespace {
QString reasonOf(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}
}  // namespace

bool CommitSaveFile(QSaveFile& file, QString* error)
{
    QString why;
    if (!file.isOpen()) {
        why = file.errorString();
    } else if (!file.flush() || file.error() != QFileDevice::NoError) {
        why = file.errorString();
    } else if (const int err = SaveFileFaultHook ? SaveFileFaultHook(file.fileName()) : 0; err != 0) {
        why = reasonOf(err);
    }
    if (!why.isEmpty()) {
        file.cancelWriting();
        file.commit();   // removes the new file; the old one stays
    } else if (!file.commit()) {
        why = file.errorString();
    }
    if (why.isEmpty())
        return true;
    if (error)
        *error = why;
    return false;
}

bool ReplaceFileWhole(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        // The reason is the file's; the commit below only cancels.
        const QString why = file.errorString();
        file.cancelWriting();
        file.commit();
        if (error)
            *error = why;
        return false;
    }
    return CommitSaveFile(file, error);
}
