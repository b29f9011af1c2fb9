#include "platform/savefile.h"
#include "platform/appendfile.h"
#include "platform/hookslot.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

Hook<int(const QString& path)> SaveFileFaultHook{"SaveFileFaultHook", HookNeed::TestSeam};

namespace {
// Flushes tried before a buffer that will not go out is given up.
constexpr int kFlushAttempts = 3;

QString reasonOf(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Flushes the buffer of a written file: empty when every byte went out,
// otherwise the reason it did not.
QString flushReason(QSaveFile& file)
{
    if (!file.isOpen())
        return file.errorString();
    // A flush that wrote a part of the buffer (the disk filled up, or a file-size
    // limit was met, within it) fails without the system's reason; the next one,
    // which can write nothing more, fails with it.
    if (file.error() != QFileDevice::NoError)
        return file.errorString();   // a write before already failed with its reason
    bool flushed = file.flush();
    for (int again = 0; !flushed && again < kFlushAttempts - 1; ++again) {
        file.unsetError();
        flushed = file.flush();
    }
    if (!flushed || file.error() != QFileDevice::NoError)
        return file.errorString();
    if (const int err = SaveFileFaultHook ? SaveFileFaultHook(file.fileName()) : 0; err != 0)
        return reasonOf(err);
    return {};
}

// Writes all bytes: empty when they all went out, otherwise the system's reason.
// A write that stops short (the disk filled up within the record) is said by the
// toolkit without a reason, so the rest is tried until a write fails and the
// system says why.
QString appendAll(QFileDevice& file, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        file.unsetError();
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n > 0) {
            done += n;
            continue;
        }
        // Nothing went out: a failed write carries the system's reason; one that
        // took nothing without an error is a full disk all the same.
        return file.error() != QFileDevice::NoError ? file.errorString() : reasonOf(ENOSPC);
    }
    return {};
}

void dropNewFile(QSaveFile& file)
{
    file.cancelWriting();
    file.commit();   // removes the new file; the old one stays
}
}  // namespace

bool CommitSaveFile(QSaveFile& file, QString* error)
{
    QString why = flushReason(file);
    if (!why.isEmpty()) {
        dropNewFile(file);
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
    // Written to the end or to the write the system refuses, so that a disk that
    // fills up (or a file-size limit met) within the bytes is named as such, not
    // left as a short write without a reason.
    QSaveFile file(path);
    QString why;
    if (!file.open(QIODevice::WriteOnly))
        why = file.errorString();
    else if (why = appendAll(file, bytes); !why.isEmpty())
        dropNewFile(file);
    else
        return CommitSaveFile(file, error);
    if (error)
        *error = why;
    return false;
}

bool ReplaceFileWholeWith(const QString& path, const std::function<bool(QIODevice& out)>& write, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (!write(file)) {
        const QString why = file.errorString();
        dropNewFile(file);
        if (error)
            *error = why;
        return false;
    }
    return CommitSaveFile(file, error);
}

bool CommitSaveFilesTogether(const std::vector<QSaveFile*>& files, QString* error)
{
    QString why;
    size_t failed = 0;
    for (; failed < files.size(); ++failed) {
        why = flushReason(*files[failed]);
        if (!why.isEmpty())
            break;
    }
    if (why.isEmpty()) {
        for (failed = 0; failed < files.size(); ++failed) {
            if (!files[failed]->commit()) {
                why = files[failed]->errorString();
                break;
            }
        }
    }
    if (why.isEmpty())
        return true;
    // A committed file (renamed, or failed and removed) is closed; the new
    // files still open are dropped.
    for (QSaveFile* f : files)
        if (f->isOpen())
            dropNewFile(*f);
    if (error)
        *error = files[failed]->fileName() + QStringLiteral("\r\n") + why;
    return false;
}

bool AppendFileWhole(const QString& path, const QByteArray& bytes, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const qint64 before = file.size();
    QString why;
    if (const int err = SaveFileFaultHook ? SaveFileFaultHook(path) : 0; err != 0)
        why = reasonOf(err);
    else
        why = appendAll(file, bytes);
    if (why.isEmpty())
        return true;
    file.unsetError();
    file.resize(before);   // no torn piece stays at the end
    if (error)
        *error = why;
    return false;
}
