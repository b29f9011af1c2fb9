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

// Writes the open member to target, never more than cap bytes. The target is
// replaced, never followed when it is a link; a failed write removes it.
bool WriteMember(zip_file_t* zf, const QString& target, qint64 cap)
{
    const QByteArray path = QFile::encodeName(target);
    struct stat st {};
    if (lstat(path.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return false;
        if (unlink(path.constData()) != 0)
            return false;
    }
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = true;
    qint64 total = 0;
    char buf[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(zf, buf, sizeof buf);
        if (n < 0) { ok = false; break; }
        if (n == 0) break;
        total += n;
        if (total > cap) { ok = false; break; }
        for (zip_int64_t done = 0; done < n;) {
            const ssize_t w = ::write(fd, buf + done, size_t(n - done));
            if (w <= 0) { ok = false; break; }
            done += w;
        }
        if (!ok) break;
    }
    if (::close(fd) != 0)
        ok = false;
    if (!ok)
        unlink(path.constData());
    return ok;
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

bool UnzipFileWith(const QString& archive, const QString& folder, const UnzipFileOptions& options,
                   qint64 memberCap, qint64 memberCountCap, qint64 totalCap)
{
    if (!UnzipDllPresent())
        return false;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
    if (!za)
        return false;
    if (!QDir().mkpath(folder)) {
        zip_discard(za);
        return false;
    }
    const QString dir = QDir(folder).absolutePath() + '/';

    const zip_int64_t count = zip_get_num_entries(za, 0);
    if (memberCountCap >= 0 && count > memberCountCap) {
        zip_discard(za);
        return false;
    }
    bool all = count > 0;
    qint64 total = 0;
    QByteArray password;
    // Base names already written by this archive (without regard to case, as the
    // program finds its files): a later member of the same name is not written.
    QSet<QString> written;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            all = false;
            continue;
        }
        const QString name = QString::fromUtf8(st.name);
        if (IsFolderEntry(name) && !(st.valid & ZIP_STAT_SIZE && st.size > 0))
            continue;
        const QString base = SafeBaseName(name);
        if (base.isEmpty() || IsFolderEntry(name) || IsSymlink(za, zip_uint64_t(i))) {
            all = false;
            continue;
        }
        if ((st.valid & ZIP_STAT_SIZE) && zip_int64_t(st.size) > memberCap) {
            all = false;
            continue;
        }
        if (written.contains(base.toLower())) {
            qWarning().noquote() << "unzip:" << archive << "holds" << base << "twice; the first is kept";
            all = false;
            continue;
        }
        const bool encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        zip_file_t* zf = OpenMember(za, zip_uint64_t(i), encrypted, password, options);
        if (!zf) {
            all = false;
            continue;
        }
        if (WriteMember(zf, dir + base, memberCap)) {
            written.insert(base.toLower());
            if (options.keepModeBits) {
                const mode_t mode = MemberModeBits(za, zip_uint64_t(i)) & 0777;
                if (mode != 0)
                    ::chmod(QFile::encodeName(dir + base).constData(), mode & 0755);
                else if (options.withoutModeBits)
                    options.withoutModeBits->append(base);
            }
            total += QFileInfo(dir + base).size();
            if (totalCap >= 0 && total > totalCap) {
                QFile::remove(dir + base);
                zip_fclose(zf);
                all = false;
                break;
            }
        } else {
            all = false;
        }
        zip_fclose(zf);
    }
    zip_discard(za);
    password.fill('\0');   // the password leaves no copy behind in our memory
    return all;
}

} // namespace

bool UnzipFile(const QString& archive, const QString& folder, const UnzipFileOptions& options, qint64 memberCap)
{
    return UnzipFileWith(archive, folder, options, memberCap, -1, -1);
}

bool UnzipFile(const QString& archive, const QString& folder, qint64 memberCap, qint64 memberCountCap,
               qint64 totalCap)
{
    return UnzipFileWith(archive, folder, UnzipFileOptions{}, memberCap, memberCountCap, totalCap);
}
