// The claims of a set's saves where its folder cannot be locked: who makes each
// save under way, so that a save killed a moment ago holds the next one back no
// longer, while one under way in another instance still does.
#include "saving/saving.h"
#include "saving/shared.h"
#include "platform/plainfile.h"
#include "platform/processowner.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>


using namespace together;

namespace {

// A claim is a few short lines.
constexpr qint64 kMaxClaimBytes = 4096;
const char kClaimHead[] = "ovx saver 1";

QString ClaimPrefix(const QString& firstName)
{
    return QLatin1Char('.') + firstName + QLatin1Char('.') + QLatin1String(kTagSaver);
}

QByteArray ClaimBytes(const ProcessOwner& o)
{
    return QByteArray(kClaimHead) + "\nhost=" + o.host.toUtf8().toPercentEncoding() +
           "\nboot=" + o.boot.toUtf8().toPercentEncoding() + "\npidns=" + o.pidSpace.toUtf8().toPercentEncoding() +
           "\npid=" + QByteArray::number(o.pid) + "\nstart=" + QByteArray::number(o.startTicks) + '\n' + kEnd + '\n';
}

// The owner a claim names; an empty one (unknown) when the claim breaks its form.
ProcessOwner OwnerOf(const QByteArray& bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.size() != 8 || lines[0] != kClaimHead || lines[6] != kEnd || !lines[7].isEmpty())
        return {};
    ProcessOwner o;
    for (int i = 1; i < 6; ++i) {
        const qsizetype eq = lines[i].indexOf('=');
        const QByteArray key = lines[i].left(eq), value = lines[i].mid(eq + 1);
        const QString text = QString::fromUtf8(QByteArray::fromPercentEncoding(value));
        if (eq < 0)
            return {};
        if (key == "host")
            o.host = text;
        else if (key == "boot")
            o.boot = text;
        else if (key == "pidns")
            o.pidSpace = text;
        else if (key == "pid")
            o.pid = value.toLongLong();
        else if (key == "start")
            o.startTicks = value.toLongLong();
        else
            return {};
    }
    return o;
}

// A claim's bytes, read without waiting and never through a link: false when
// it is no plain file within the bound or cannot be read.
bool ReadClaim(const QString& path, QByteArray* bytes)
{
    QFile f;
    if (!OpenPlainFileNoWait(path, f, nullptr, LinkAtName::Refuse))
        return false;
    *bytes = f.read(kMaxClaimBytes + 1);
    return f.error() == QFileDevice::NoError && bytes->size() <= kMaxClaimBytes;
}

}  // namespace

bool together::IsSaverClaimName(const QString& name, const QString& firstName)
{
    if (!firstName.isEmpty())
        return IsPrefixAndRandomName(name, ClaimPrefix(firstName), kSaverRandomChars);
    const qsizetype tag = name.lastIndexOf(QLatin1Char('.') + QLatin1String(kTagSaver));
    return name.startsWith(QLatin1Char('.')) && tag > 0 &&
           IsPrefixAndRandomName(name, name.left(tag) + QLatin1Char('.') + QLatin1String(kTagSaver), kSaverRandomChars);
}

SaverClaim::SaverClaim(const QString& folder, const QString& firstName)
{
    const QByteArray bytes = ClaimBytes(ThisProcessOwner());
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = folder + QLatin1Char('/') + ClaimPrefix(firstName);
        for (int i = 0; i < kSaverRandomChars; ++i)
            name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)]);
        // Readable by the folder's others (their saves judge it), never through a link.
        err_ = WriteSyncedNewFile(name, bytes, int(NewFileMode() & 0644), false);
        if (err_ == EEXIST)
            continue;
        if (err_ == 0) {
            path_ = name;
            struct stat st {};
            if (::lstat(Native(name).constData(), &st) == 0)
                madeNs_ = NsOf(st.st_ctim);
        }
        return;
    }
}

SaverClaim::~SaverClaim()
{
    if (!path_.isEmpty())
        ::unlink(Native(path_).constData());
}

OtherSavers together::LookAtOtherSavers(const QString& folder, const QString& firstName, const QString& own,
                                        qint64 nowNs)
{
    OtherSavers others;
    const ProcessOwner self = ThisProcessOwner();
    const qint64 uptime = UptimeNs();
    // Every entry, told by its name: a member's name may hold a pattern's letters.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        if (!IsSaverClaimName(name, firstName) || path == own)
            continue;
        struct stat st {};
        QByteArray bytes;
        const bool read = ReadClaim(path, &bytes);
        const bool stamped = ::lstat(Native(path).constData(), &st) == 0;
        const ProcessOwner owner = read ? OwnerOf(bytes) : ProcessOwner{};
        const qint64 changedNs = stamped ? NsOf(st.st_ctim) : nowNs;
        bool gone = false;
        if (owner.known() && owner.sameMachine(self)) {
            gone = !ProcessRunsHere(owner, self);
            others.running = others.running || !gone;
            if (!gone)
                continue;
        } else if (owner.known() && owner.host == self.host && owner.boot != self.boot && uptime >= 0 &&
                   changedNs < nowNs - uptime) {
            gone = true;   // this machine's, made before its boot began
        } else if (!stamped && !read) {
            continue;   // gone meanwhile: its save ended
        } else if (nowNs - changedNs >= kForgottenClaimS * 1000000000LL) {
            gone = true;   // no save lasts that long: one cut short on a machine we cannot see
        } else {
            others.unseen << owner.host;
            continue;
        }
        if (gone && read) {
            others.gone << path;
            others.goneBytes << bytes;
        }
    }
    return others;
}

void together::RemoveGoneClaims(const OtherSavers& others)
{
    for (qsizetype i = 0; i < others.gone.size(); ++i) {
        const QByteArray& bytes = others.goneBytes.value(i);
        RemoveFileHolding(others.gone[i], bytes.size(),
                          together::Digest(bytes));
    }
}
