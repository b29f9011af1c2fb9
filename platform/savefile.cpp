#include "platform/savefile.h"
#include "platform/appendfile.h"
#include "platform/hookslot.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <optional>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Hook<int(const QString& path)> SaveFileFaultHook{"SaveFileFaultHook", HookNeed::TestSeam};
Hook<int(const QString& step, const QString& path)> FilesTogetherStepHook{"FilesTogetherStepHook",
                                                                           HookNeed::TestSeam};

namespace {
// Flushes tried before a buffer that will not go out is given up.
constexpr int kFlushAttempts = 3;

// The system's reason in the toolkit's words, as its own file errors give it.
QString reasonOf(int err)
{
    return qt_error_string(err);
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

void FailWritesPastFileSizeLimit()
{
    std::signal(SIGXFSZ, SIG_IGN);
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

// ---- Several files as one ----------------------------------------------------

namespace {

// The first line of a record of a replacement, and its last.
const char kRecordHead[] = "ovx files together 1";
const char kRecordEnd[] = "end";

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

int StepFault(const char* step, const QString& path)
{
    return FilesTogetherStepHook ? FilesTogetherStepHook(QString::fromLatin1(step), path) : 0;
}

// A hidden name beside path: ".name.tag".
QString Beside(const QString& path, const char* tag)
{
    const QFileInfo info(path);
    return info.path() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') + QLatin1String(tag);
}

QString RecordPathOf(const QString& firstPath)
{
    return Beside(firstPath, "ovx-together");
}

bool Exists(const QString& path)
{
    struct stat st {};
    return ::lstat(Native(path).constData(), &st) == 0;
}

void Remove(const QString& path)
{
    ::unlink(Native(path).constData());
}

int RenameOver(const QString& from, const QString& to)
{
    return ::rename(Native(from).constData(), Native(to).constData()) == 0 ? 0 : errno;
}

// Makes the names of a folder's entries durable; failures are of no consequence
// to the content and are passed over.
void SyncFolder(const QString& folder)
{
    const int fd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

void SyncFolders(const QSet<QString>& folders)
{
    for (const QString& f : folders)
        SyncFolder(f);
}

// Writes bytes as the whole of a new file at path and syncs it: 0, or the errno
// of the step that failed (the file is then removed).
int WriteSynced(const QString& path, const QByteArray& bytes, mode_t mode)
{
    const int fd = ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return errno;
    int err = 0;
    for (qsizetype done = 0; done < bytes.size() && err == 0;) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EINTR)
            err = errno;
        else if (n == 0)
            err = ENOSPC;
    }
    if (err == 0 && ::fchmod(fd, mode) != 0)
        err = errno;
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0)
        Remove(path);
    return err;
}

// The whole content of a file, or nothing.
std::optional<QByteArray> ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

QByteArray Digest(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// One file of a replacement, as its record holds it.
struct Member {
    QString path;
    QString fresh;   // the new content under its hidden name
    QString kept;    // the old content kept aside; empty when there was no old file
    qint64 size = 0;
    QByteArray digest;
};

QByteArray RecordBytes(const std::vector<Member>& members)
{
    QByteArray out = QByteArray(kRecordHead) + '\n';
    const auto field = [](const QString& s) { return s.toUtf8().toPercentEncoding(); };
    for (const Member& m : members)
        out += field(m.path) + '\t' + field(m.fresh) + '\t' + (m.kept.isEmpty() ? QByteArray("-") : field(m.kept)) +
               '\t' + QByteArray::number(m.size) + '\t' + m.digest + '\n';
    out += QByteArray(kRecordEnd) + '\n';
    return out;
}

std::optional<std::vector<Member>> ParseRecord(const QByteArray& bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    if (lines.size() < 3 || lines.first() != kRecordHead || !lines.last().isEmpty() ||
        lines[lines.size() - 2] != kRecordEnd)
        return std::nullopt;
    const auto field = [](const QByteArray& b) { return QString::fromUtf8(QByteArray::fromPercentEncoding(b)); };
    std::vector<Member> members;
    for (qsizetype i = 1; i < lines.size() - 2; ++i) {
        const QList<QByteArray> f = lines[i].split('\t');
        bool ok = false;
        if (f.size() != 5)
            return std::nullopt;
        Member m;
        m.path = field(f[0]);
        m.fresh = field(f[1]);
        m.kept = f[2] == "-" ? QString() : field(f[2]);
        m.size = f[3].toLongLong(&ok);
        m.digest = f[4];
        if (!ok || m.path.isEmpty() || m.fresh.isEmpty())
            return std::nullopt;
        members.push_back(m);
    }
    return members;
}

// Whether the file at path holds the new content of m.
bool HoldsNew(const Member& m, const QString& path)
{
    if (QFileInfo(path).size() != m.size)
        return false;
    const std::optional<QByteArray> bytes = ReadAll(path);
    return bytes && bytes->size() == m.size && Digest(*bytes) == m.digest;
}

QString NamesOf(const std::vector<Member>& members)
{
    QStringList names;
    for (const Member& m : members)
        names << m.path;
    return names.join(QStringLiteral("\r\n"));
}

// Puts the old files back over those already renamed (the first count members)
// and drops every new and kept file and the record. False when an old file could
// not be put back: the record then stays for the next look.
bool UndoRenames(const std::vector<Member>& members, size_t count, const QString& record)
{
    bool whole = true;
    for (size_t i = 0; i < members.size(); ++i) {
        const Member& m = members[i];
        if (i < count) {
            if (!m.kept.isEmpty())
                whole = RenameOver(m.kept, m.path) == 0 && whole;
            else
                Remove(m.path);
        }
        Remove(m.fresh);
    }
    QSet<QString> folders;
    for (const Member& m : members)
        folders.insert(QFileInfo(m.path).path());
    SyncFolders(folders);
    if (!whole)
        return false;
    for (const Member& m : members)
        if (!m.kept.isEmpty())
            Remove(m.kept);
    Remove(record);
    SyncFolders(folders);
    return true;
}

// The last step of a replacement: the kept old members go, then the record, so
// a record never outlives the files it names.
void DropKeptAndRecord(const std::vector<Member>& members, const QSet<QString>& folders, const QString& record)
{
    StepFault("clean", record);
    for (const Member& m : members)
        if (!m.kept.isEmpty())
            Remove(m.kept);
    SyncFolders(folders);
    Remove(record);
    SyncFolders(folders);
}

QString Failure(const QString& path, int err)
{
    return path + QStringLiteral("\r\n") + reasonOf(err);
}

}  // namespace

FilesTogetherRecovery RecoverFilesTogether(const QString& firstPath, QString* detail)
{
    const QString record = RecordPathOf(firstPath);
    if (!Exists(record))
        return FilesTogetherRecovery::None;
    const auto say = [detail](const QString& text) {
        if (detail)
            *detail = text;
    };
    const std::optional<QByteArray> bytes = ReadAll(record);
    const std::optional<std::vector<Member>> parsed = bytes ? ParseRecord(*bytes) : std::nullopt;
    if (!parsed) {
        say(record);
        return FilesTogetherRecovery::Stuck;
    }
    const std::vector<Member>& members = *parsed;
    QSet<QString> folders;
    for (const Member& m : members)
        folders.insert(QFileInfo(m.path).path());

    // Finished when every new file is whole, under its hidden name or already in place.
    bool forward = true;
    for (const Member& m : members)
        forward = forward && (HoldsNew(m, m.fresh) || HoldsNew(m, m.path));
    if (forward) {
        int err = 0;
        QString failed;
        for (const Member& m : members) {
            if (!Exists(m.fresh))
                continue;
            if (const int e = StepFault("rename", m.path); e != 0 || (err = RenameOver(m.fresh, m.path)) != 0) {
                err = e != 0 ? e : err;
                failed = m.path;
                break;
            }
        }
        SyncFolders(folders);
        if (err == 0) {
            DropKeptAndRecord(members, folders, record);
            say(NamesOf(members));
            return FilesTogetherRecovery::Finished;
        }
        say(Failure(failed, err));
        return FilesTogetherRecovery::Stuck;
    }
    // A new file is gone: the old files come back where they were kept.
    for (const Member& m : members)
        if (!m.kept.isEmpty() && !Exists(m.kept) && HoldsNew(m, m.path)) {
            say(m.path);
            return FilesTogetherRecovery::Stuck;
        }
    if (!UndoRenames(members, members.size(), record)) {
        say(NamesOf(members));
        return FilesTogetherRecovery::Stuck;
    }
    say(NamesOf(members));
    return FilesTogetherRecovery::Undone;
}

bool ReplaceFilesTogether(const std::vector<QString>& paths, const std::vector<QByteArray>& bytes, QString* error)
{
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (paths.empty() || paths.size() != bytes.size())
        return fail(reasonOf(EINVAL));
    // A replacement cut short before is settled first, so that its record never
    // speaks of the files of this one.
    QString stuck;
    if (RecoverFilesTogether(paths.front(), &stuck) == FilesTogetherRecovery::Stuck)
        return fail(stuck + QStringLiteral("\r\n") + reasonOf(EBUSY));

    const QString record = RecordPathOf(paths.front());
    std::vector<Member> members(paths.size());
    QSet<QString> folders;
    const auto dropNew = [&](size_t count) {
        for (size_t j = 0; j < count; ++j) {
            Remove(members[j].fresh);
            if (!members[j].kept.isEmpty())
                Remove(members[j].kept);
        }
    };

    // 1. Every new file whole and synced under its hidden name.
    for (size_t i = 0; i < paths.size(); ++i) {
        Member& m = members[i];
        m.path = paths[i];
        m.fresh = Beside(m.path, "ovx-new");
        m.size = bytes[i].size();
        m.digest = Digest(bytes[i]);
        folders.insert(QFileInfo(m.path).path());
        mode_t mode = 0666;
        struct stat st {};
        int err = 0;
        if (::stat(Native(m.path).constData(), &st) == 0) {
            if (!S_ISREG(st.st_mode))
                err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            mode = st.st_mode & 07777;
        }
        if (err == 0)
            err = StepFault("write", m.path);
        if (err == 0)
            err = WriteSynced(m.fresh, bytes[i], mode);
        if (err == 0 && SaveFileFaultHook)
            err = SaveFileFaultHook(m.path);
        if (err != 0) {
            Remove(m.fresh);
            dropNew(i);
            return fail(Failure(m.path, err));
        }
    }
    // 2. The old files kept aside: a second name of each, or a copy where the file
    // system has no second names.
    for (size_t i = 0; i < members.size(); ++i) {
        Member& m = members[i];
        if (!Exists(m.path))
            continue;
        m.kept = Beside(m.path, "ovx-old");
        Remove(m.kept);
        int err = StepFault("keep", m.path);
        if (err == 0 && ::link(Native(m.path).constData(), Native(m.kept).constData()) != 0) {
            const std::optional<QByteArray> old = ReadAll(m.path);
            err = old ? WriteSynced(m.kept, *old, 0600) : EIO;
        }
        if (err != 0) {
            dropNew(members.size());
            return fail(Failure(m.path, err));
        }
    }
    SyncFolders(folders);
    // 3. The record: from here on a replacement cut short is finished (or undone)
    // by the next look.
    {
        const QString written = record + QStringLiteral(".new");
        int err = StepFault("record", record);
        if (err == 0)
            err = WriteSynced(written, RecordBytes(members), 0666);
        if (err == 0)
            err = RenameOver(written, record);
        if (err != 0) {
            Remove(written);
            dropNew(members.size());
            return fail(Failure(record, err));
        }
        SyncFolder(QFileInfo(record).path());
    }
    // 4. The renames.
    for (size_t i = 0; i < members.size(); ++i) {
        const Member& m = members[i];
        int err = StepFault("rename", m.path);
        if (err == 0)
            err = RenameOver(m.fresh, m.path);
        if (err != 0) {
            const QString why = Failure(m.path, err);
            if (!UndoRenames(members, i, record))
                return fail(why + QStringLiteral("\r\n") + reasonOf(EIO));
            return fail(why);
        }
    }
    SyncFolders(folders);
    // 5. The kept old files and the record go.
    DropKeptAndRecord(members, folders, record);
    return true;
}
