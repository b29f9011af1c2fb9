#include "platform/writeplace.h"

#include "platform/personnames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace {

QString Shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Where the link at path leads, as written in it (made whole against the link's
// folder where it is relative); empty where it cannot be read.
QString LinkTarget(const QString& path)
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buf, sizeof buf);
    if (n <= 0 || size_t(n) >= sizeof buf)
        return {};
    const QString target = QFile::decodeName(QByteArray(buf, int(n)));
    if (target.startsWith(QLatin1Char('/')))
        return target;
    // Joined, never cleaned: a ".." after a folder link is the kernel's to resolve.
    return QFileInfo(path).absolutePath() + QLatin1Char('/') + target;
}

QString ForeignLinkText(const QString& link, const QString& target, uid_t owner)
{
    return QStringLiteral("%1 — символьне посилання користувача %2, що веде до %3. Через чуже посилання програма не "
                          "пише: записане потрапило б туди, куди його спрямував інший користувач (навіть у ваш "
                          "власний файл), тож нічого не записано і жоден файл не змінено. Приберіть посилання (чи "
                          "попросіть про це його власника, %2) або збережіть під іншою назвою.")
        .arg(Shown(link), UserText(owner), target.isEmpty() ? QStringLiteral("невідомо куди") : Shown(target));
}

QString NotAFileText(const QString& path, const struct stat& st)
{
    return QStringLiteral("на місці %1 стоїть %2 (власник — %3), а не файл, тож нічого не записано і жоден файл не "
                          "змінено. Приберіть те, що там стоїть (чи попросіть про це власника), або збережіть під "
                          "іншою назвою.")
        .arg(Shown(path), EntryKindText(st.st_mode), UserText(st.st_uid));
}

QString TooManyLinksText(const QString& path)
{
    return QStringLiteral("%1: понад %2 символьних посилань одне за одним, тож нічого не записано. Збережіть під "
                          "іншою назвою.")
        .arg(Shown(path))
        .arg(kMaxOwnLinks);
}

}  // namespace

bool WritePlace::ours() const
{
    return ok() && exists && st.st_uid == ::geteuid();
}

WritePlace LookAtWritePlace(const QString& path)
{
    WritePlace place;
    place.path = path;
    for (int links = 0;; ++links) {
        struct stat st {};
        // Nothing there (or a folder that cannot be looked into: the write
        // itself then says why).
        if (::lstat(QFile::encodeName(place.path).constData(), &st) != 0)
            return place;
        if (S_ISREG(st.st_mode)) {
            place.exists = true;
            place.st = st;
            return place;
        }
        if (!S_ISLNK(st.st_mode)) {
            place.refusal = NotAFileText(place.path, st);
            return place;
        }
        const QString target = LinkTarget(place.path);
        // Only the user's own links lead on: a link is owned by whoever made
        // it, and no one else can give one to this user.
        if (st.st_uid != ::geteuid()) {
            place.refusal = ForeignLinkText(place.path, target, st.st_uid);
            return place;
        }
        if (target.isEmpty()) {
            place.refusal = Shown(place.path) + QStringLiteral(": ") + qt_error_string(errno);
            return place;
        }
        if (links >= kMaxOwnLinks) {
            place.refusal = TooManyLinksText(path);
            return place;
        }
        place.path = target;
    }
}
