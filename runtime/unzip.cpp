#include "runtime/unzip.h"
#include "runtime/ziplibrary.h"

#include "platform/codepage.h"
#include "platform/promptsink.h"
#include "runtime/uitext/uitext.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <QtDebug>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

bool UnzipPasswordRefused = false;

namespace {

const QString kPasswordPrompt = QStringLiteral("Будь ласка, введіть пароль!");

// The member name as it may be used: its base name, or empty when the member must
// not be written because its name could reach outside the extraction folder.
QString SafeBaseName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String("."))
        return {};
    if (name.startsWith('/') || name.startsWith('\\'))
        return {};
    if (name.size() >= 2 && name[1] == ':' && name[0].isLetter())
        return {};
    QString unified = name;
    unified.replace('\\', '/');
    const QStringList parts = unified.split('/');
    for (const QString& p : parts)
        if (p == QLatin1String(".."))
            return {};
    const QString base = parts.last();
    if (base.isEmpty() || base == QLatin1String(".") || base.contains(QChar(0)))
        return {};
    return base;
}

bool IsFolderEntry(const QString& name)
{
    return name.endsWith('/') || name.endsWith('\\');
}

bool IsSymlink(zip_t* za, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attr) != 0)
        return false;
    if (opsys != ZIP_OPSYS_UNIX)
        return false;
    return S_ISLNK(mode_t(attr >> 16));
}

// Asks for the password of an encrypted archive. Empty when none is given; the
// first empty answer stops all further questions of this run.
QByteArray AskPassword(const UnzipFileOptions& options)
{
    if (UnzipPasswordRefused)
        return {};
    PromptRequest req;
    req.kind = PromptKind::Input;
    req.title = options.passwordTitle.isEmpty() ? AppTitle : options.passwordTitle;
    req.text = options.passwordPrompt.isEmpty() ? kPasswordPrompt : options.passwordPrompt;
    const PromptAnswer answer = Prompt(req);
    if (!answer.accepted || answer.text.isEmpty()) {
        UnzipPasswordRefused = true;
        return {};
    }
    return StringToCp1251(answer.text);
}

// Opens member index for reading, asking for a password when it is encrypted and
// the one known so far does not fit.
zip_file_t* OpenMember(zip_t* za, zip_uint64_t index, bool encrypted, QByteArray& password,
                       const UnzipFileOptions& options)
{
    if (!encrypted)
        return zip_fopen_index(za, index, 0);
    if (!password.isEmpty()) {
        if (zip_file_t* f = zip_fopen_index_encrypted(za, index, 0, password.constData()))
            return f;
    }
    password.fill('\0');
    password = AskPassword(options);
    if (password.isEmpty())
        return nullptr;
    return zip_fopen_index_encrypted(za, index, 0, password.constData());
}

// The fault a member read that failed shows: a wrong password is a refusal,
// anything else (its check sum, its compressed stream, a cut-off archive) damage.
UnzipFault ReadFault(zip_file_t* zf)
{
    const zip_error_t* error = zip_file_get_error(zf);
    const int code = error ? zip_error_code_zip(error) : ZIP_ER_INTERNAL;
    if (code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD)
        return UnzipFault::Refused;
    if (code == ZIP_ER_MEMORY)
        return UnzipFault::Unreadable;
    return UnzipFault::Damaged;
}

// Writes the open member to target, never more than cap bytes and never more
// than room bytes (when room is not negative: what the archive's total cap leaves),
// checked while it writes, so that a member is stopped at the cap, not after it.
// The target is replaced, never followed when it is a link; a failed write removes
// it. Answers None when written, else why not (report gets a write failure's
// reason); *written gets the bytes written.
UnzipFault WriteMember(zip_file_t* zf, const QString& target, qint64 cap, qint64 room, UnzipReport& report,
                       qint64* written)
{
    *written = 0;
    const QByteArray path = QFile::encodeName(target);
    const auto notWritten = [&](int err) {
        report.path = target;
        report.reason = QString::fromLocal8Bit(std::strerror(err));
        return UnzipFault::NotWritten;
    };
    struct stat st {};
    if (lstat(path.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return notWritten(EISDIR);
        if (unlink(path.constData()) != 0)
            return notWritten(errno);
    }
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return notWritten(errno);
    const qint64 limit = room >= 0 ? std::min(cap, room) : cap;
    UnzipFault fault = UnzipFault::None;
    qint64 total = 0;
    char buf[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(zf, buf, sizeof buf);
        if (n < 0) { fault = ReadFault(zf); break; }
        if (n == 0) break;
        total += n;
        if (total > limit) { fault = UnzipFault::Refused; break; }
        for (zip_int64_t done = 0; done < n;) {
            const ssize_t w = ::write(fd, buf + done, size_t(n - done));
            if (w <= 0) {
                fault = notWritten(w < 0 ? errno : ENOSPC);
                break;
            }
            done += w;
        }
        if (fault != UnzipFault::None) break;
    }
    if (::close(fd) != 0 && fault == UnzipFault::None)
        fault = notWritten(errno);
    if (fault != UnzipFault::None)
        unlink(path.constData());
    else
        *written = total;
    return fault;
}

// The Unix mode bits a member carries (0 when it carries none).
mode_t MemberModeBits(zip_t* za, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attr) != 0 || opsys != ZIP_OPSYS_UNIX)
        return 0;
    return mode_t(attr >> 16) & 07777;
}

} // namespace

bool UnzipDllPresent()
{
    return ZipLibraryLoaded();
}

namespace {

// The fault of an archive that zip_open refused.
UnzipFault OpenFault(int err)
{
    switch (err) {
    case ZIP_ER_NOENT:
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_MEMORY:
        return UnzipFault::Unreadable;
    default:
        return UnzipFault::Damaged;   // no zip, a cut-off one, an inconsistent one
    }
}

// Opens archive for reading; null with *fault set when it cannot be.
zip_t* OpenArchive(const QString& archive, UnzipFault* fault)
{
    if (!UnzipDllPresent()) {
        *fault = UnzipFault::NoLibrary;
        return nullptr;
    }
    // Opened without waiting and judged on the open file: a named pipe or a
    // device under the archive's name is never waited on.
    const int fd = ::open(QFile::encodeName(archive).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        *fault = UnzipFault::Unreadable;
        return nullptr;
    }
    int err = 0;
    zip_t* za = zip_fdopen(fd, 0, &err);   // takes the descriptor when it opens
    if (!za) {
        ::close(fd);
        *fault = OpenFault(err);
    }
    return za;
}

// One unpacking of an archive: what its steps share.
struct UnzipRun {
    const QString& archive;
    const UnzipFileOptions& options;
    qint64 memberCap;
    qint64 totalCap;
    UnzipReport& report;
    QString dir;                // the folder with its trailing "/"
    qint64 total = 0;           // bytes written so far
    QByteArray password;
    // Base names already written by this archive (without regard to case, as the
    // program finds its files): a later member of the same name is not written.
    QSet<QString> written;

    // The first fault met is the one reported.
    void Fault(UnzipFault f)
    {
        if (report.fault == UnzipFault::None)
            report.fault = f;
    }
};

// Opens the archive and makes the folder; null (the fault recorded, nothing left
// open) when the archive cannot be read, the folder cannot be made or the archive
// holds more entries than memberCountCap.
zip_t* BeginUnzip(UnzipRun& run, const QString& folder, qint64 memberCountCap, zip_int64_t* count)
{
    UnzipFault openFault = UnzipFault::None;
    zip_t* za = OpenArchive(run.archive, &openFault);
    if (!za) {
        run.Fault(openFault);
        return nullptr;
    }
    if (!QDir().mkpath(folder)) {
        run.report.path = folder;
        run.report.reason = QString::fromLocal8Bit(std::strerror(errno));
        run.Fault(UnzipFault::NotWritten);
        zip_discard(za);
        return nullptr;
    }
    run.dir = QDir(folder).absolutePath() + '/';
    *count = zip_get_num_entries(za, 0);
    if (memberCountCap >= 0 && *count > memberCountCap) {
        run.Fault(UnzipFault::Refused);
        zip_discard(za);
        return nullptr;
    }
    return za;
}

// What the rules make of member i before it is read.
enum class MemberStep { Write, PassOver, Refuse, Damaged };

// Whether member i is written (its base name in *base and whether it is encrypted
// in *encrypted), passed over (a folder entry, a member not wanted), or refused.
MemberStep ChooseMember(UnzipRun& run, zip_t* za, zip_uint64_t i, QString* base, bool* encrypted)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
        return MemberStep::Damaged;
    const QString name = QString::fromUtf8(st.name);
    if (IsFolderEntry(name) && !(st.valid & ZIP_STAT_SIZE && st.size > 0))
        return MemberStep::PassOver;
    *base = SafeBaseName(name);
    if (run.options.wanted && (base->isEmpty() || !run.options.wanted(*base)))
        return MemberStep::PassOver;
    if (base->isEmpty() || IsFolderEntry(name) || IsSymlink(za, i))
        return MemberStep::Refuse;
    if ((st.valid & ZIP_STAT_SIZE) && zip_int64_t(st.size) > run.memberCap)
        return MemberStep::Refuse;
    if (run.written.contains(base->toLower())) {
        qWarning().noquote() << "unzip:" << run.archive << "holds" << *base << "twice; the first is kept";
        return MemberStep::Refuse;
    }
    *encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    return MemberStep::Write;
}

// Gives a written member the mode bits it carries when the options ask for them.
void KeepModeBits(UnzipRun& run, zip_t* za, zip_uint64_t i, const QString& base)
{
    if (!run.options.keepModeBits)
        return;
    const mode_t mode = MemberModeBits(za, i) & 0777;
    if (mode != 0)
        ::chmod(QFile::encodeName(run.dir + base).constData(), mode & 0755);
    else if (run.options.withoutModeBits)
        run.options.withoutModeBits->append(base);
}

// Unpacks member i under base. None when written; otherwise its fault, and
// *totalReached when it was stopped for the archive's total cap (nothing more is
// then written).
UnzipFault UnpackMember(UnzipRun& run, zip_t* za, zip_uint64_t i, const QString& base, bool encrypted,
                        bool* totalReached)
{
    zip_file_t* zf = OpenMember(za, i, encrypted, run.password, run.options);
    if (!zf)
        return encrypted ? UnzipFault::Refused : UnzipFault::Damaged;
    const qint64 room = run.totalCap >= 0 ? std::max<qint64>(0, run.totalCap - run.total) : -1;
    qint64 bytes = 0;
    const UnzipFault wrote = WriteMember(zf, run.dir + base, run.memberCap, room, run.report, &bytes);
    zip_fclose(zf);
    if (wrote == UnzipFault::None) {
        run.written.insert(base.toLower());
        KeepModeBits(run, za, i, base);
        run.total += bytes;
    } else if (wrote == UnzipFault::Refused && room >= 0 && room < run.memberCap) {
        // The member went past what the total cap left: it is removed and the
        // archive ends here.
        *totalReached = true;
    }
    return wrote;
}

bool UnzipFileWith(const QString& archive, const QString& folder, const UnzipFileOptions& options,
                   qint64 memberCap, qint64 memberCountCap, qint64 totalCap)
{
    UnzipReport local;
    UnzipRun run{archive, options, memberCap, totalCap, options.report ? *options.report : local, {}};
    run.report = UnzipReport{};
    zip_int64_t count = 0;
    zip_t* za = BeginUnzip(run, folder, memberCountCap, &count);
    if (!za)
        return false;
    bool all = count > 0 || options.wanted;
    // An archive of no member at all holds nothing to unpack: the answer false has
    // its fault, so that the caller's message says why.
    if (count == 0 && !options.wanted)
        run.Fault(UnzipFault::Damaged);
    for (zip_int64_t i = 0; i < count; ++i) {
        QString base;
        bool encrypted = false;
        const MemberStep step = ChooseMember(run, za, zip_uint64_t(i), &base, &encrypted);
        if (step == MemberStep::PassOver)
            continue;
        if (step != MemberStep::Write) {
            run.Fault(step == MemberStep::Damaged ? UnzipFault::Damaged : UnzipFault::Refused);
            all = false;
            continue;
        }
        bool totalReached = false;
        const UnzipFault wrote = UnpackMember(run, za, zip_uint64_t(i), base, encrypted, &totalReached);
        if (wrote != UnzipFault::None) {
            run.Fault(wrote);
            all = false;
        }
        if (totalReached)
            break;
    }
    zip_discard(za);
    run.password.fill('\0');   // the password leaves no copy behind in our memory
    return all;
}

} // namespace

bool UnzipFile(const QString& archive, const QString& folder, const UnzipFileOptions& options, qint64 memberCap,
               qint64 memberCountCap, qint64 totalCap)
{
    return UnzipFileWith(archive, folder, options, memberCap, memberCountCap, totalCap);
}

UnzipFileOptions OnlyMembersNamed(const QStringList& names, UnzipReport* report)
{
    UnzipFileOptions options;
    options.wanted = [names](const QString& base) { return names.contains(base, Qt::CaseInsensitive); };
    options.report = report;
    return options;
}

QStringList UnzipMemberNames(const QString& archive, UnzipFault* fault)
{
    UnzipFault why = UnzipFault::None;
    QStringList names;
    if (zip_t* za = OpenArchive(archive, &why)) {
        const zip_int64_t count = zip_get_num_entries(za, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
                continue;
            const QString name = QString::fromUtf8(st.name);
            const QString base = SafeBaseName(name);
            if (!IsFolderEntry(name) && !base.isEmpty())
                names << base;
        }
        zip_discard(za);
    }
    if (fault)
        *fault = why;
    return names;
}

bool UnzipFile(const QString& archive, const QString& folder, qint64 memberCap, qint64 memberCountCap,
               qint64 totalCap)
{
    return UnzipFileWith(archive, folder, UnzipFileOptions{}, memberCap, memberCountCap, totalCap);
}

QString UnzipFaultText(const QString& shown, const UnzipReport& report)
{
    switch (report.fault) {
    case UnzipFault::NoLibrary:
        return QStringLiteral("DLL UNZIP32 відсутня");
    case UnzipFault::Damaged:
        return QStringLiteral("Архів %1 пошкоджений.").arg(shown);
    case UnzipFault::Unreadable:
        return QStringLiteral("Не вдається прочитати файл %1.").arg(shown);
    case UnzipFault::NotWritten:
        return QStringLiteral("Не вдається записати файл ") + QDir::toNativeSeparators(report.path) +
               (report.reason.isEmpty() ? QString() : QStringLiteral("\r\n") + report.reason);
    case UnzipFault::None:
    case UnzipFault::Refused:
        break;
    }
    return QString();
}
