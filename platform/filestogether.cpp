#include "platform/filestogether.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <QCryptographicHash>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// The forms of a record: the one written now, and those earlier versions wrote
// (a set's with full paths, a set's with names, an update's journal).
const char kHead[] = "ovx files together 3";
const char kHeadSetPaths[] = "ovx files together 1";
const char kHeadSetNames[] = "ovx files together 2";
const char kHeadJournal[] = "OVXFRESH-JOURNAL 1";
const char kEnd[] = "end";

// A record is never larger than this, nor of more members than its kind has:
// a set names a few files, an update at most what an archive holds.
constexpr qsizetype kMaxRecordBytes = 4 << 20;
constexpr size_t kMaxSetMembers = 64;
constexpr size_t kMaxUpdateMembers = 4096;
constexpr int kStageRandomChars = 6;
// Rounds of a lock try that met a lock file its holder took away.
constexpr int kLockFileRounds = 8;

// The hidden names a set's replacement makes beside a file: ".name.tag".
const char kTagNew[] = "ovx-new";
const char kTagKept[] = "ovx-old";
const char kTagRecord[] = "ovx-together";
const char kTagDraft[] = "ovx-together.new";
const char kTagAside[] = "ovx-together.refused";
// What an undo takes out of a member's place is kept as "name.ovx-undone".
const char kUndoneTag[] = ".ovx-undone";

QString Hidden(const QString& dir, const QString& name, const char* tag)
{
    return dir + QStringLiteral("/.") + name + QLatin1Char('.') + QLatin1String(tag);
}

mode_t KindAt(const QString& path)
{
    struct stat st {};
    if (::lstat(Native(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & S_IFMT;
}

// name, or name-2, name-3, ... where nothing is.
QString FreeName(const QString& name)
{
    QString free = name;
    for (int n = 2; KindAt(free) != 0; ++n)
        free = name + QLatin1Char('-') + QString::number(n);
    return free;
}

bool IsDigest(const QByteArray& b)
{
    if (b.size() != 64)
        return false;
    for (char c : b)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

QString NameField(const QByteArray& b)
{
    return QFile::decodeName(QByteArray::fromPercentEncoding(b));
}

// A size and digest from two fields: both "-" (not recorded), or a size and a
// digest. False when they are neither.
bool SizeAndDigest(const QByteArray& sizeField, const QByteArray& digestField, qint64* size, QByteArray* digest)
{
    if (sizeField == "-" && digestField == "-") {
        *size = -1;
        digest->clear();
        return true;
    }
    bool ok = false;
    *size = sizeField.toLongLong(&ok);
    *digest = digestField;
    return ok && *size >= 0 && IsDigest(*digest);
}

QByteArray SizeField(qint64 size)
{
    return size < 0 ? QByteArray("-") : QByteArray::number(size);
}

}  // namespace

bool IsPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool IsPrefixAndRandomName(const QString& name, const QString& prefix, int randomChars)
{
    if (name.size() != prefix.size() + randomChars || !name.startsWith(prefix))
        return false;
    for (qsizetype i = prefix.size(); i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

bool IsUpdateStageName(const QString& name)
{
    return IsPrefixAndRandomName(name, QLatin1String(kUpdateStagePrefix), kStageRandomChars);
}

bool IsTogetherMemberName(const QString& name)
{
    if (!IsPlainFileName(name) || name.startsWith(QLatin1String(".ovxfresh-")) ||
        name == QLatin1String(kFolderLockName) || name.contains(QLatin1String(kUndoneTag)))
        return false;
    for (const char* tag : {kTagNew, kTagKept, kTagRecord, kTagDraft})
        if (name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1Char('.') + QLatin1String(tag)))
            return false;
    if (name.startsWith(QLatin1Char('.')) && name.contains(QLatin1Char('.') + QLatin1String(kTagAside)))
        return false;   // a record set aside, under its name or a numbered one
    return true;
}

bool IsProgramOwnFile(const QString& name)
{
    static const QStringList own = {QStringLiteral("ovxukr"),         QStringLiteral("ovxprofukr"),
                                    QStringLiteral("ovxfreshukr_"),   QStringLiteral("libovxeng32.so"),
                                    QStringLiteral("ovxpicdecode"),   QStringLiteral("ovx.ini")};
    return own.contains(name);
}

TogetherPlaces TogetherPlacesOf(const TogetherPlan& plan, const QString& name)
{
    const QString path = plan.folder + QLatin1Char('/') + name;
    const QString undone = path + QLatin1String(kUndoneTag);
    if (plan.kind == TogetherKind::Set)
        return {path, Hidden(plan.folder, name, kTagNew), Hidden(plan.folder, name, kTagKept), undone};
    const QString stage = plan.folder + QLatin1Char('/') + plan.stage;
    return {path, stage + QStringLiteral("/new/") + name, stage + QStringLiteral("/old/") + name, undone};
}

QString TogetherRecordPath(TogetherKind kind, const QString& folder, const QString& firstName)
{
    return kind == TogetherKind::Set ? Hidden(folder, firstName, kTagRecord)
                                     : folder + QLatin1Char('/') + QLatin1String(kUpdateJournalName);
}

QString TogetherDraftPath(TogetherKind kind, const QString& folder, const QString& firstName)
{
    return kind == TogetherKind::Set ? Hidden(folder, firstName, kTagDraft)
                                     : folder + QLatin1Char('/') + QLatin1String(kUpdateJournalDraftName);
}

QString TogetherAsidePath(TogetherKind kind, const QString& folder, const QString& firstName)
{
    return kind == TogetherKind::Set ? Hidden(folder, firstName, kTagAside)
                                     : folder + QLatin1Char('/') + QLatin1String(kUpdateJournalAsideName);
}

QByteArray EncodeTogetherRecord(const TogetherPlan& plan)
{
    QByteArray out = QByteArray(kHead) + '\n';
    out += plan.kind == TogetherKind::Set ? QByteArray("set\n")
                                          : "update " + Native(plan.stage).toPercentEncoding() + '\n';
    for (const TogetherMember& m : plan.members)
        out += Native(m.name).toPercentEncoding() + '\t' + SizeField(m.size) + '\t' +
               (m.size < 0 ? QByteArray("-") : m.digest) + '\t' + (m.hasOld ? "replace" : "add") + '\t' +
               SizeField(m.hasOld ? m.oldSize : -1) + '\t' +
               (m.hasOld && m.oldSize >= 0 ? m.oldDigest : QByteArray("-")) + '\n';
    out += QByteArray(kEnd) + '\n';
    return out;
}

namespace {

// The forms a record may be in (kHead and the earlier ones).
enum class RecordForm { Current, SetPaths, SetNames, Journal };

QString BadLine()
{
    return QStringLiteral("незрозумілий рядок");
}

// A member line of an update's journal: "replace name" or "add name".
QString ReadJournalMember(const QList<QByteArray>& f, TogetherMember* m)
{
    if (f.size() != 2 || (f[0] != "replace" && f[0] != "add"))
        return BadLine();
    m->name = NameField(f[1]);
    m->hasOld = f[0] == "replace";
    return {};
}

// A member line of the form written now: name, new size and digest, "replace" or
// "add", old size and digest. A set's gives the new content always.
QString ReadCurrentMember(const QList<QByteArray>& f, bool isSet, TogetherMember* m)
{
    if (f.size() != 6 || (f[3] != "replace" && f[3] != "add"))
        return BadLine();
    m->name = NameField(f[0]);
    m->hasOld = f[3] == "replace";
    if (!SizeAndDigest(f[1], f[2], &m->size, &m->digest) || !SizeAndDigest(f[4], f[5], &m->oldSize, &m->oldDigest) ||
        (!m->hasOld && m->oldSize >= 0) || (isSet && m->size < 0))
        return BadLine();
    return {};
}

// A member line of a set's record of names: name, new size and digest, old size
// and digest ("-" "-" when nothing was replaced).
QString ReadSetNamesMember(const QList<QByteArray>& f, TogetherMember* m)
{
    if (f.size() != 5)
        return BadLine();
    m->name = NameField(f[0]);
    m->hasOld = f[3] != "-" || f[4] != "-";
    if (!SizeAndDigest(f[1], f[2], &m->size, &m->digest) || m->size < 0 ||
        !SizeAndDigest(f[3], f[4], &m->oldSize, &m->oldDigest))
        return BadLine();
    return {};
}

// A member line of a set's record of full paths: the member, its new file, its
// kept file ("-" when none), new size and digest. Taken only where each path is
// one the set's own save makes in this folder.
QString ReadSetPathsMember(const QList<QByteArray>& f, const QString& folder, TogetherMember* m)
{
    if (f.size() != 5)
        return BadLine();
    const auto field = [](const QByteArray& b) { return QString::fromUtf8(QByteArray::fromPercentEncoding(b)); };
    const QString path = field(f[0]);
    m->name = QFileInfo(path).fileName();
    if (!IsTogetherMemberName(m->name) || QDir::cleanPath(path) != path ||
        QDir::cleanPath(QFileInfo(path).absolutePath()) != folder)
        return QStringLiteral("файл «%1» поза текою").arg(path);
    const QString fresh = field(f[1]);
    const QString kept = f[2] == "-" ? QString() : field(f[2]);
    if (fresh != Hidden(folder, m->name, kTagNew) || (!kept.isEmpty() && kept != Hidden(folder, m->name, kTagKept)))
        return QStringLiteral("запис називає чужі приховані файли");
    m->hasOld = !kept.isEmpty();
    if (!SizeAndDigest(f[3], f[4], &m->size, &m->digest) || m->size < 0)
        return BadLine();
    return {};
}

// A record read line by line into a plan: each line against the rules of its form,
// each member against those of the whole plan. Every step answers what is wrong
// with the line, or nothing.
class RecordLines {
public:
    RecordLines(TogetherPlan* plan, const QString& firstName, const QStringList& expected)
        : plan_(*plan), isSet_(plan->kind == TogetherKind::Set), firstName_(firstName), expected_(expected)
    {
    }

    QString Take(const QByteArray& line)
    {
        const int lineNo = lines_++;
        if (lineNo == 0)
            return Head(line);
        if (lineNo == 1 && (form_ == RecordForm::Current || form_ == RecordForm::Journal))
            return KindLine(line);
        if (line == kEnd) {
            ended_ = true;
            return {};
        }
        return Member(line);
    }
    bool ended() const { return ended_; }
    int lines() const { return lines_; }

private:
    // The first line: the form, of those a plan of this kind was ever written in.
    QString Head(const QByteArray& line)
    {
        if (line == kHead)
            form_ = RecordForm::Current;
        else if (isSet_ && line == kHeadSetPaths)
            form_ = RecordForm::SetPaths;
        else if (isSet_ && line == kHeadSetNames)
            form_ = RecordForm::SetNames;
        else if (!isSet_ && line == kHeadJournal)
            form_ = RecordForm::Journal;
        else
            return QStringLiteral("невідомий формат запису");
        return {};
    }

    // The second line: the kind, and an update's stage, a folder of the install's naming.
    QString KindLine(const QByteArray& line)
    {
        if (form_ == RecordForm::Current && isSet_)
            return line == "set" ? QString() : QStringLiteral("запис не набору файлів");
        const qsizetype blank = line.indexOf(' ');
        const QByteArray word = blank < 0 ? line : line.left(blank);
        const QString value = blank < 0 ? QString() : NameField(line.mid(blank + 1));
        if (word != (form_ == RecordForm::Current ? QByteArray("update") : QByteArray("stage")) ||
            !IsUpdateStageName(value))
            return QStringLiteral("немає теки підготовки");
        plan_.stage = value;
        return {};
    }

    QString Member(const QByteArray& line)
    {
        TogetherMember m;
        const QList<QByteArray> f = line.split(form_ == RecordForm::Journal ? ' ' : '\t');
        QString damage;
        switch (form_) {
        case RecordForm::Journal:
            damage = ReadJournalMember(f, &m);
            break;
        case RecordForm::Current:
            damage = ReadCurrentMember(f, isSet_, &m);
            break;
        case RecordForm::SetNames:
            damage = ReadSetNamesMember(f, &m);
            break;
        case RecordForm::SetPaths:
            damage = ReadSetPathsMember(f, plan_.folder, &m);
            break;
        }
        if (damage.isEmpty())
            damage = CheckMember(m);
        if (!damage.isEmpty())
            return damage;
        seen_.insert(m.name);
        plan_.members.push_back(m);
        return {};
    }

    // A member against the plan: a name it may replace, never a program's own file
    // added by an update, named once, within the kind's count, of this set.
    QString CheckMember(const TogetherMember& m) const
    {
        if (!IsTogetherMemberName(m.name))
            return QStringLiteral("файл «%1» поза текою або не з тих, що замінюються").arg(m.name);
        if (!isSet_ && !m.hasOld && IsProgramOwnFile(m.name))
            return QStringLiteral("файл програми «%1» названо доданим оновленням").arg(m.name);
        if (seen_.contains(m.name))
            return QStringLiteral("файл «%1» названо двічі").arg(m.name);
        if (plan_.members.size() >= (isSet_ ? kMaxSetMembers : kMaxUpdateMembers))
            return QStringLiteral("забагато файлів");
        if (isSet_ && plan_.members.empty() && m.name != firstName_)
            return QStringLiteral("запис не цього набору");
        if (!expected_.isEmpty() && !expected_.contains(m.name))
            return QStringLiteral("файл «%1» не належить до набору").arg(m.name);
        return {};
    }

    TogetherPlan& plan_;
    const bool isSet_;
    const QString& firstName_;
    const QStringList& expected_;
    RecordForm form_ = RecordForm::Current;
    int lines_ = 0;
    bool ended_ = false;
    QSet<QString> seen_;
};

}  // namespace

TogetherRead DecodeTogetherRecord(const QByteArray& bytes, TogetherKind kind, const QString& folderIn,
                                  const QString& firstName, const QStringList& expected)
{
    TogetherRead r;
    r.plan.kind = kind;
    r.plan.folder = QDir::cleanPath(folderIn);
    qint64 at = 0;
    const auto fail = [&r, &at](const QString& what) {
        r.ok = false;
        r.damageAt = at;
        r.damage = what;
        r.plan.members.clear();
        r.plan.stage.clear();
        return r;
    };
    if (bytes.size() > kMaxRecordBytes)
        return fail(QStringLiteral("завеликий запис"));
    RecordLines lines(&r.plan, firstName, expected);
    while (at < bytes.size()) {
        const qsizetype nl = bytes.indexOf('\n', at);
        if (nl < 0)
            return fail(QStringLiteral("рядок без кінця"));
        if (lines.ended())
            return fail(QStringLiteral("байти після кінця запису"));
        if (const QString damage = lines.Take(bytes.mid(at, nl - at)); !damage.isEmpty())
            return fail(damage);
        at = nl + 1;
    }
    if (!lines.ended())
        return fail(lines.lines() < 2 ? QStringLiteral("неповний запис") : QStringLiteral("немає кінця запису"));
    if (kind == TogetherKind::Set && r.plan.members.empty())
        return fail(QStringLiteral("запис неповний"));
    r.ok = true;
    return r;
}

QString CheckTogetherPlaces(const TogetherPlan& plan)
{
    const auto say = [](const QString& place, const QString& why) { return place + QStringLiteral(": ") + why; };
    if (plan.kind == TogetherKind::Update) {
        const QString stage = plan.folder + QLatin1Char('/') + plan.stage;
        for (const QString& d : {stage, stage + QStringLiteral("/new"), stage + QStringLiteral("/old")})
            if (const mode_t k = KindAt(d); k != 0 && k != S_IFDIR)
                return say(d, QStringLiteral("не тека, а посилання чи файл"));
    }
    for (const TogetherMember& m : plan.members) {
        const TogetherPlaces p = TogetherPlacesOf(plan, m.name);
        // An update replaces a link in the program folder as a link, by renames
        // alone; nothing else may be one.
        const bool linkMayBe = plan.kind == TogetherKind::Update;
        for (const QString& place : {p.path, p.fresh, p.kept})
            if (const mode_t k = KindAt(place);
                k != 0 && k != S_IFREG && !(linkMayBe && k == S_IFLNK && place != p.fresh))
                return say(place, QStringLiteral("не звичайний файл"));
    }
    return {};
}

int WriteSyncedNewFile(const QString& path, const QByteArray& bytes, int mode)
{
    const QByteArray name = Native(path);
    ::unlink(name.constData());
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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
    if (err == 0 && mode >= 0 && ::fchmod(fd, mode_t(mode)) != 0)
        err = errno;
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0)
        ::unlink(name.constData());
    return err;
}

bool SyncToDisk(const QString& path)
{
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    errno = err;
    return ok;
}

int WriteTogetherRecord(const TogetherPlan& plan,
                        const std::function<int(const QByteArray& from, const QByteArray& to)>& rename)
{
    const QString first = plan.members.empty() ? QString() : plan.members.front().name;
    const QByteArray draft = Native(TogetherDraftPath(plan.kind, plan.folder, first));
    const QByteArray record = Native(TogetherRecordPath(plan.kind, plan.folder, first));
    // Only a record its reader takes is written.
    const QByteArray bytes = EncodeTogetherRecord(plan);
    if (!DecodeTogetherRecord(bytes, plan.kind, plan.folder, first).ok)
        return EINVAL;
    int err = WriteSyncedNewFile(QFile::decodeName(draft), bytes);
    if (err != 0)
        return err;
    if ((rename ? rename(draft, record) : std::rename(draft.constData(), record.constData())) != 0) {
        err = errno ? errno : EIO;
        ::unlink(draft.constData());
        return err;
    }
    if (!SyncToDisk(plan.folder)) {
        err = errno;
        ::unlink(record.constData());
        return err;
    }
    return 0;
}

int RemoveTogetherRecord(const TogetherPlan& plan)
{
    const QString first = plan.members.empty() ? QString() : plan.members.front().name;
    if (!SyncToDisk(plan.folder))
        return errno;
    if (::unlink(Native(TogetherRecordPath(plan.kind, plan.folder, first)).constData()) != 0 && errno != ENOENT)
        return errno;
    return SyncToDisk(plan.folder) ? 0 : errno;
}

TogetherFound FindTogetherRecord(TogetherKind kind, const QString& folderIn, const QString& firstName,
                                 const QStringList& expected)
{
    const QString folder = QDir::cleanPath(folderIn);
    TogetherFound found;
    found.record = TogetherRecordPath(kind, folder, firstName);
    found.aside = TogetherAsidePath(kind, folder, firstName);
    // Opened before anything is looked at, and judged on the open file: nothing
    // put in its place between a look and the open is read, and a FIFO or a
    // device is never waited on.
    const int fd = ::open(Native(found.record).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int openErr = fd < 0 ? errno : 0;
    if (fd < 0 && openErr == ENOENT)
        return found;
    // What breaks a rule moves and deletes nothing: the record is set aside, so
    // that the next look does not meet it again.
    const auto refuse = [&](const QString& where, qint64 at, const QString& why) {
        found.kind = TogetherFound::Refused;
        found.where = where;
        found.damageAt = at;
        found.why = why;
        found.plan = {};
        // Never over another record set aside before, nor over whatever else
        // is at that name.
        found.aside = FreeName(found.aside);
        found.setAside = std::rename(Native(found.record).constData(), Native(found.aside).constData()) == 0;
        if (!found.setAside)
            found.asideWhy = QString::fromLocal8Bit(std::strerror(errno));
        SyncToDisk(folder);
        return found;
    };
    struct stat st {};
    const bool regular = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if ((fd < 0 && openErr == ELOOP) || (fd >= 0 && !regular)) {
        if (fd >= 0)
            ::close(fd);
        return refuse(found.record, -1, QStringLiteral("запис не є звичайним файлом"));
    }
    QFile f;
    if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const int err = openErr ? openErr : EIO;
        if (fd >= 0)
            ::close(fd);
        // Unreadable now is not broken: the record stays for the next look.
        found.kind = TogetherFound::Unreadable;
        found.where = found.record;
        found.why = QString::fromLocal8Bit(std::strerror(err));
        return found;
    }
    const QByteArray bytes = f.read(kMaxRecordBytes + 1);
    if (f.error() != QFileDevice::NoError) {
        found.kind = TogetherFound::Unreadable;
        found.where = found.record;
        found.why = f.errorString();
        return found;
    }
    f.close();
    const TogetherRead read = DecodeTogetherRecord(bytes, kind, folder, firstName, expected);
    if (!read.ok)
        return refuse(found.record, read.damageAt, read.damage);
    if (const QString bad = CheckTogetherPlaces(read.plan); !bad.isEmpty()) {
        const qsizetype colon = bad.lastIndexOf(QStringLiteral(": "));
        return refuse(bad.left(colon), -1, bad.mid(colon + 2));
    }
    found.kind = TogetherFound::Plan;
    found.plan = read.plan;
    return found;
}

namespace {

bool Exists(const QString& path)
{
    return KindAt(path) != 0;
}

bool SameFile(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    return ::lstat(Native(a).constData(), &sa) == 0 && ::lstat(Native(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Whether the regular file at path holds the content of the given size and
// digest, read without following a link.
bool Holds(const QString& path, qint64 size, const QByteArray& digest)
{
    struct stat st {};
    if (::lstat(Native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != size)
        return false;
    qint64 found = -1;
    QByteArray sum;
    return TogetherContentOf(path, &found, &sum) && found == size && sum == digest;
}

// One member with its places, and how it stands.
struct Placed {
    const TogetherMember& m;
    TogetherPlaces p;

    // The new content at a place: by its digest where the record gives it.
    bool NewAt(const QString& place) const
    {
        return m.size >= 0 ? Holds(place, m.size, m.digest) : KindAt(place) == S_IFREG;
    }
    bool Installed() const
    {
        if (m.size >= 0)
            return Holds(p.path, m.size, m.digest);
        return !Exists(p.fresh) && Exists(p.path) && (!m.hasOld || Exists(p.kept));
    }
    bool AsBefore() const
    {
        if (!m.hasOld)
            return m.size >= 0 ? !Holds(p.path, m.size, m.digest) : !Exists(p.path);
        if (Exists(p.kept))
            return false;
        return m.oldSize >= 0 ? Holds(p.path, m.oldSize, m.oldDigest) : Exists(p.path);
    }
};

class Mover {
public:
    Mover(const TogetherPlan& plan, const TogetherSeams& seams, TogetherSettled* out, bool own)
        : plan_(plan), seams_(seams), out_(out), own_(own)
    {
    }
    // 0 or the errno of a step about to be taken.
    int Step(const char* step, const QString& path) const
    {
        return seams_.step ? seams_.step(QString::fromLatin1(step), path) : 0;
    }
    bool Rename(const QString& from, const QString& to)
    {
        const QByteArray a = Native(from), b = Native(to);
        errno = 0;
        if ((seams_.rename ? seams_.rename(a, b) : std::rename(a.constData(), b.constData())) == 0)
            return true;
        return Failed(to, errno ? errno : EIO);
    }
    bool Link(const QString& from, const QString& to) const
    {
        const QByteArray a = Native(from), b = Native(to);
        return (seams_.link ? seams_.link(a, b) : ::link(a.constData(), b.constData())) == 0;
    }
    bool Failed(const QString& place, int err)
    {
        if (out_->err == 0) {
            out_->failed = place;
            out_->err = err;
        }
        return false;
    }
    void Sync() const
    {
        SyncToDisk(plan_.folder);
        if (plan_.kind == TogetherKind::Update) {
            const QString stage = plan_.folder + QLatin1Char('/') + plan_.stage;
            SyncToDisk(stage + QStringLiteral("/new"));
            SyncToDisk(stage + QStringLiteral("/old"));
        }
    }

    bool Forward(const std::vector<Placed>& members)
    {
        for (const Placed& x : members) {
            if (x.Installed())
                continue;   // moved before
            if (const int err = Step("finish", x.p.path); err != 0)
                return Failed(x.p.path, err);
            // The old file keeps its place while it gets its second name; only where
            // the file system has none does it move aside first.
            if (x.m.hasOld && Exists(x.p.path) && !Exists(x.p.kept) && !Link(x.p.path, x.p.kept) &&
                !Rename(x.p.path, x.p.kept))
                return false;
            if (!Rename(x.p.fresh, x.p.path))
                return false;
        }
        return true;
    }

    // Every old file back, last member first; what cannot be put back is passed
    // over and counted afterwards.
    void Back(const std::vector<Placed>& members)
    {
        for (auto it = members.crbegin(); it != members.crend(); ++it) {
            const Placed& x = *it;
            if (x.AsBefore())
                continue;
            if (const int err = Step("undo", x.p.path); err != 0) {
                Failed(x.p.path, err);
                continue;
            }
            if (x.m.hasOld) {
                if (!Exists(x.p.kept))
                    continue;   // the old file is lost: left
                if (SameFile(x.p.kept, x.p.path))
                    ::unlink(Native(x.p.kept).constData());   // the old file never left its place
                else
                    Rename(x.p.kept, x.p.path);
            } else if (own_ && x.NewAt(x.p.path)) {
                Rename(x.p.path, x.p.fresh);   // this process's own new file, put there a moment ago
            } else if (Exists(x.p.path)) {
                // Whatever a record read back says of it, the file is kept, never removed.
                const QString aside = FreeName(x.p.undone);
                if (Rename(x.p.path, aside))
                    out_->keptAside.append({x.p.path, aside});
            }
        }
    }

private:
    const TogetherPlan& plan_;
    const TogetherSeams& seams_;
    TogetherSettled* out_;
    bool own_;
};

}  // namespace

void RemoveTogetherLeftovers(TogetherKind kind, const QString& folderIn, const QStringList& names)
{
    const QString folder = QDir::cleanPath(folderIn);
    if (kind == TogetherKind::Set) {
        if (names.isEmpty())
            return;
        ::unlink(Native(TogetherDraftPath(kind, folder, names.front())).constData());
        TogetherPlan plan;
        plan.folder = folder;
        for (const QString& name : names) {
            const TogetherPlaces p = TogetherPlacesOf(plan, name);
            ::unlink(Native(p.fresh).constData());
            ::unlink(Native(p.kept).constData());
        }
        return;
    }
    if (!QDir(folder).entryList({QLatin1String(kUpdateJournalAsideName) + QLatin1Char('*')},
                                QDir::AllEntries | QDir::Hidden | QDir::System).isEmpty())
        return;
    ::unlink(Native(TogetherDraftPath(kind, folder)).constData());
    const QStringList stages =
        QDir(folder).entryList({QString::fromLatin1(kUpdateStagePrefix) + QLatin1Char('*')},
                               QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& stage : stages)
        if (IsUpdateStageName(stage))   // the install's own names only, never a folder of the user's
            QDir(folder + QLatin1Char('/') + stage).removeRecursively();
}

bool TogetherContentOf(const QString& path, qint64* size, QByteArray* digest)
{
    // Judged on the open file: a FIFO or a device in its place is refused at once.
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    QFile f;
    if (!regular || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        errno = regular ? EIO : EINVAL;
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 total = 0;
    for (;;) {
        const QByteArray chunk = f.read(1 << 20);
        if (chunk.isEmpty())
            break;
        total += chunk.size();
        hash.addData(chunk);
    }
    if (f.error() != QFileDevice::NoError) {
        errno = EIO;
        return false;
    }
    *size = total;
    *digest = hash.result().toHex();
    return true;
}

TogetherSettled SettleTogether(const TogetherPlan& plan, TogetherWay way, const TogetherSeams& seams)
{
    TogetherSettled out;
    Mover mover(plan, seams, &out, way == TogetherWay::OwnEither);
    std::vector<Placed> members;
    for (const TogetherMember& m : plan.members)
        members.push_back({m, TogetherPlacesOf(plan, m.name)});
    bool forward = way != TogetherWay::Back;
    for (const Placed& x : members)
        forward = forward && (x.Installed() || x.NewAt(x.p.fresh));
    if (forward && mover.Forward(members)) {
        mover.Sync();
        ClearTogether(plan, seams);
        out.kind = TogetherSettled::Finished;
        return out;
    }
    mover.Back(members);
    mover.Sync();
    for (const Placed& x : members)
        if (!x.AsBefore())
            out.left << x.m.name;
    if (!out.left.isEmpty()) {
        out.kind = TogetherSettled::Stuck;
        return out;
    }
    for (const Placed& x : members)
        if (x.m.hasOld)
            out.restored << x.m.name;
    ClearTogether(plan, seams);
    out.kind = TogetherSettled::Undone;
    return out;
}

void ClearTogether(const TogetherPlan& plan, const TogetherSeams& seams)
{
    const QString first = plan.members.empty() ? QString() : plan.members.front().name;
    if (seams.step)
        seams.step(QStringLiteral("clean"), TogetherRecordPath(plan.kind, plan.folder, first));
    bool byContent = true;
    for (const TogetherMember& m : plan.members)
        byContent = byContent && m.size >= 0;
    if (!byContent)
        RemoveTogetherRecord(plan);
    for (const TogetherMember& m : plan.members) {
        const TogetherPlaces p = TogetherPlacesOf(plan, m.name);
        ::unlink(Native(p.kept).constData());
        ::unlink(Native(p.fresh).constData());
    }
    if (plan.kind == TogetherKind::Update && IsUpdateStageName(plan.stage)) {
        const QString stage = plan.folder + QLatin1Char('/') + plan.stage;
        if (KindAt(stage) == S_IFDIR)
            QDir(stage).removeRecursively();
    }
    SyncToDisk(plan.folder);
    if (byContent)
        RemoveTogetherRecord(plan);
}

FolderLock::FolderLock(const QString& folder)
    : folder_(QDir::cleanPath(folder))
{
}

namespace {

bool SameOpenFile(int fd, const QByteArray& path)
{
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.constData(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

}  // namespace

FolderLock::~FolderLock()
{
    if (fd_ < 0)
        return;
    // The holder takes the lock file away before it lets go, so that no file is
    // left behind; whoever opened it meanwhile finds it gone once it has the
    // lock, and tries again on a new one.
    const QByteArray path = Native(folder_ + QLatin1Char('/') + QLatin1String(kFolderLockName));
    if (SameOpenFile(fd_, path))
        ::unlink(path.constData());
    ::close(fd_);
}

FolderLock::Try FolderLock::TryTake()
{
    if (state_ == Try::Taken)
        return state_;
    const auto cannot = [this](int err, const QString& why = {}) {
        reason_ = why.isEmpty() ? QString::fromLocal8Bit(std::strerror(err)) : why;
        state_ = Try::CannotLock;
        return state_;
    };
    const QByteArray dir = Native(folder_);
    struct stat folderStat {};
    if (::stat(dir.constData(), &folderStat) != 0)
        return cannot(errno);
    // Whoever may not write the folder can save nothing in it, and holds nothing
    // back from those who can.
    if (::faccessat(AT_FDCWD, dir.constData(), W_OK, AT_EACCESS) != 0)
        return cannot(errno);
    // Everyone who may write the folder may write its lock file, and no one else.
    const mode_t w = folderStat.st_mode;
    const mode_t mode = ((w & S_IWUSR) ? 0600 : 0) | ((w & S_IWGRP) ? 0060 : 0) | ((w & S_IWOTH) ? 0006 : 0);
    const QByteArray path = Native(folder_ + QLatin1Char('/') + QLatin1String(kFolderLockName));
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // A few rounds at most: each one more means another holder let go of a lock
    // file between this one's open and its lock.
    for (int round = 0; round < kLockFileRounds; ++round) {
        int fd = ::open(path.constData(), flags | O_CREAT | O_EXCL, 0600);
        if (fd >= 0)
            ::fchmod(fd, mode);
        else if (errno == EEXIST)
            fd = ::open(path.constData(), flags);
        if (fd < 0 && errno == ENOENT)
            continue;   // gone between the two opens
        if (fd < 0)
            return cannot(errno);
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return cannot(0, QStringLiteral("%1 не є звичайним файлом").arg(QLatin1String(kFolderLockName)));
        }
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        int r;
        do
            r = ::fcntl(fd, F_OFD_SETLK, &fl);
        while (r != 0 && errno == EINTR);
        const int err = errno;
        if (r == 0 && SameOpenFile(fd, path)) {
            fd_ = fd;
            state_ = Try::Taken;
            return state_;
        }
        ::close(fd);
        if (r == 0)
            continue;   // the file was taken away by the holder that let go: a new one
        if (err == EAGAIN || err == EACCES) {
            state_ = Try::Held;
            return state_;
        }
        // A file system that cannot lock is no holder to wait for, and no lock either.
        return cannot(err);
    }
    state_ = Try::Held;
    return state_;
}

FolderLock::Try WaitForFolderLock(FolderLock& lock, const std::function<bool()>& between)
{
    for (;;) {
        const FolderLock::Try t = lock.TryTake();
        if (t != FolderLock::Try::Held || !between || !between())
            return t;
    }
}
