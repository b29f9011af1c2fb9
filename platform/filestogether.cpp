#include "platform/filestogether.h"

#include "platform/plainfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <QCryptographicHash>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <stdio.h>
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
// Rounds of a lock try whose place changed between a look and an open.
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

// Where a name must not replace anything, the numbered names tried after it
// ("name-2" up to this): past them the move is told as failed, never looped on.
constexpr int kAsideNames = 100;

// What to say when no name of an aside is free.
QString NoFreeName(const QString& base)
{
    return QStringLiteral("немає вільного імені %1 (до -%2)").arg(base).arg(kAsideNames);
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

int RenameNoReplace(const QString& from, const QString& to)
{
    const QByteArray a = Native(from), b = Native(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // A file system without it: a second name, which never replaces, then the first goes.
    if (::link(a.constData(), b.constData()) != 0)
        return errno;
    if (::unlink(a.constData()) != 0) {
        const int err = errno;
        ::unlink(b.constData());
        return err;
    }
    return 0;
}

QString RenameToFreeName(const QString& from, const QString& base, QString* why,
                         const std::function<int(const QString& from, const QString& to)>& move)
{
    for (int n = 1; n <= kAsideNames; ++n) {
        const QString to = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
        const int err = move ? move(from, to) : RenameNoReplace(from, to);
        if (err == 0)
            return to;
        if (err != EEXIST && err != ENOTEMPTY) {
            if (why)
                *why = QString::fromLocal8Bit(std::strerror(err));
            return {};
        }
    }
    if (why)
        *why = NoFreeName(base);
    return {};
}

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

std::vector<Placed> PlacedMembers(const TogetherPlan& plan)
{
    std::vector<Placed> members;
    for (const TogetherMember& m : plan.members)
        members.push_back({m, TogetherPlacesOf(plan, m.name)});
    return members;
}

// Forward when every new file is in place or whole at hand.
bool AllNewAtHand(const std::vector<Placed>& members)
{
    for (const Placed& x : members)
        if (!x.Installed() && !x.NewAt(x.p.fresh))
            return false;
    return true;
}

// Why a kept file read back from a record may not go back to its place, or
// nothing: only a regular file (or an update's link, which it replaces as a
// link) of the content the record gives, and of no other name. A second name may
// be outside the folder: put back, the member would be a file of someone else's.
QString KeptFileRefusal(const Placed& x, bool linkMayBe)
{
    struct stat st {};
    if (::lstat(Native(x.p.kept).constData(), &st) != 0)
        return {};
    if (!S_ISREG(st.st_mode) && !(linkMayBe && S_ISLNK(st.st_mode)))
        return QStringLiteral("не звичайний файл");
    if (S_ISREG(st.st_mode) && st.st_nlink > 1 && !SameFile(x.p.kept, x.p.path))
        return QStringLiteral("має й інші імена (жорсткі посилання), можливо поза текою, тож його не повертають");
    if (x.m.oldSize >= 0 && S_ISREG(st.st_mode) && !Holds(x.p.kept, x.m.oldSize, x.m.oldDigest))
        return QStringLiteral("не той файл, що було збережено");
    return {};
}


// The moves of a plan, each step told to the seams; the first failure is kept.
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
    // A rename, over what is at to only when replace: 0 or the errno.
    int Move(const QString& from, const QString& to, bool replace) const
    {
        if (!seams_.rename) {
            if (!replace)
                return RenameNoReplace(from, to);
            return std::rename(Native(from).constData(), Native(to).constData()) == 0 ? 0 : errno;
        }
        if (!replace && Exists(to))
            return EEXIST;
        errno = 0;
        return seams_.rename(Native(from), Native(to)) == 0 ? 0 : (errno ? errno : EIO);
    }
    bool Rename(const QString& from, const QString& to, bool replace)
    {
        const int err = Move(from, to, replace);
        return err == 0 || Failed(to, err);
    }
    // What is at place, kept under its undone name (or a free numbered one): the
    // name, or empty when it could not be.
    QString SetAside(const Placed& x)
    {
        QString why;
        const QString aside = RenameToFreeName(x.p.path, x.p.undone, &why,
                                               [this](const QString& from, const QString& to) {
                                                   return Move(from, to, false);
                                               });
        if (aside.isEmpty())
            Failed(x.p.path, EEXIST, why);
        return aside;
    }
    bool Link(const QString& from, const QString& to) const
    {
        const QByteArray a = Native(from), b = Native(to);
        return (seams_.link ? seams_.link(a, b) : ::link(a.constData(), b.constData())) == 0;
    }
    bool Failed(const QString& place, int err, const QString& why = {})
    {
        if (out_->err == 0) {
            out_->failed = place;
            out_->err = err;
            out_->why = why;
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
                !Rename(x.p.path, x.p.kept, false))
                return false;
            // The new file goes over the old one kept by its second name, or where
            // nothing is; over anything else it does not go, and the moves turn back.
            const bool overKept = x.m.hasOld && Exists(x.p.path) && SameFile(x.p.path, x.p.kept);
            if (!Rename(x.p.fresh, x.p.path, overKept))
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
            if (x.m.hasOld)
                PutBack(x);
            else
                TakeOut(x);
        }
    }

private:
    void PutBack(const Placed& x)
    {
        if (!Exists(x.p.kept))
            return;   // the old file is lost: left
        if (SameFile(x.p.kept, x.p.path)) {
            ::unlink(Native(x.p.kept).constData());   // the old file never left its place
            return;
        }
        if (const QString why = own_ ? QString() : KeptFileRefusal(x, plan_.kind == TogetherKind::Update);
            !why.isEmpty()) {
            Failed(x.p.kept, EPERM, why);
            return;
        }
        // Over the new content the record gives, or where nothing is; anything
        // else there is kept first.
        bool over = Exists(x.p.path);
        if (over && !(x.m.size >= 0 && Holds(x.p.path, x.m.size, x.m.digest))) {
            const QString aside = SetAside(x);
            if (aside.isEmpty())
                return;
            out_->displaced.append({x.p.path, aside});
            over = false;
        }
        if (Rename(x.p.kept, x.p.path, over))
            out_->restored << x.m.name;
    }

    void TakeOut(const Placed& x)
    {
        if (own_ && x.NewAt(x.p.path)) {
            Rename(x.p.path, x.p.fresh, false);   // this process's own new file, put there a moment ago
        } else if (Exists(x.p.path)) {
            // Whatever a record read back says of it, the file is kept, never removed.
            if (const QString aside = SetAside(x); !aside.isEmpty())
                out_->keptAside.append({x.p.path, aside});
        }
    }

    const TogetherPlan& plan_;
    const TogetherSeams& seams_;
    TogetherSettled* out_;
    bool own_;
};

}  // namespace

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
    // Going back, a kept file that is not what the replacement kept never goes
    // back: such a record is not obeyed at all.
    const std::vector<Placed> members = PlacedMembers(plan);
    if (!AllNewAtHand(members))
        for (const Placed& x : members)
            if (x.m.hasOld && !x.AsBefore())
                if (const QString why = KeptFileRefusal(x, plan.kind == TogetherKind::Update); !why.isEmpty())
                    return say(x.p.kept, why);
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

namespace {
int WriteInstalledList(const QString& folder, const QStringList& names);
}  // namespace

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
    if (plan.kind == TogetherKind::Update) {
        // A file an earlier install put here and that is gone now is added again:
        // the list of installed files no longer names it.
        QStringList installed = UpdateInstalledFiles(plan.folder);
        const qsizetype before = installed.size();
        for (const TogetherMember& m : plan.members)
            if (!m.hasOld)
                installed.removeAll(m.name);
        if (installed.size() != before)
            if (const int err = WriteInstalledList(plan.folder, installed); err != 0)
                return err;
    }
    int err = WriteSyncedNewFile(QFile::decodeName(draft), bytes);
    if (err != 0)
        return err;
    // Never over a record already there: that one is dealt with first.
    errno = 0;
    if (rename)
        err = rename(draft, record) == 0 ? 0 : (errno ? errno : EIO);
    else
        err = RenameNoReplace(QFile::decodeName(draft), QFile::decodeName(record));
    if (err != 0) {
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

namespace {

// How often a record that changes while it is read is read again before it is
// left for the next look.
constexpr int kRecordReads = 3;

bool SameStat(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// One read of a record through its open file.
struct RecordRead {
    enum Kind { Absent, Bytes, NotRegular, Failed, Changing } kind = Absent;
    QByteArray bytes;
    struct stat st {};   // the file read
    QString why;
};

// Reads the record whole, opened before anything is looked at and judged on the
// open file: nothing put in its place between a look and the open is read, and a
// FIFO or a device is never waited on. A record that changes while it is read
// (written in place, or replaced) is read again, never judged on a torn read.
RecordRead ReadRecordFile(const QString& path)
{
    RecordRead r;
    for (int round = 0; round < kRecordReads; ++round) {
        r = {};
        QFile f;
        int err = 0;
        if (!OpenPlainFileNoWait(path, f, &err, LinkAtName::Refuse, &r.st)) {
            r.kind = err == ENOENT ? RecordRead::Absent
                     : err == ELOOP || err == 0 ? RecordRead::NotRegular
                                                : RecordRead::Failed;
            if (err != 0)
                r.why = QString::fromLocal8Bit(std::strerror(err));
            return r;
        }
        r.bytes = f.read(kMaxRecordBytes + 1);
        if (f.error() != QFileDevice::NoError) {
            r.kind = RecordRead::Failed;
            r.why = f.errorString();
            return r;
        }
        struct stat after {}, named {};
        const bool same = ::fstat(f.handle(), &after) == 0 && SameStat(r.st, after) &&
                          ::lstat(Native(path).constData(), &named) == 0 && SameStat(r.st, named);
        f.close();
        r.kind = same ? RecordRead::Bytes : RecordRead::Changing;
        if (same)
            return r;
    }
    r.why = QStringLiteral("запис змінюється, поки його читають");
    return r;
}

// Sets the record read aside: the very file read (another put at its name since
// is not moved), under the aside name or a free numbered one, never over anything.
bool SetRecordAside(const QString& record, const struct stat& read, TogetherFound* found)
{
    const auto isRead = [&read](const QString& path) {
        struct stat now {};
        return ::lstat(Native(path).constData(), &now) == 0 && now.st_dev == read.st_dev && now.st_ino == read.st_ino;
    };
    bool another = false;
    const auto move = [&](const QString& from, const QString& to) {
        if (!isRead(from)) {
            another = true;   // another record is there now: it is for the next look
            return ESTALE;
        }
        if (const int err = RenameNoReplace(from, to); err != 0)
            return err;
        if (isRead(to))
            return 0;
        RenameNoReplace(to, from);   // replaced in between: the other one goes back
        another = true;
        return ESTALE;
    };
    QString why;
    const QString aside = RenameToFreeName(record, found->aside, &why, move);
    if (aside.isEmpty()) {
        found->asideWhy = another ? QStringLiteral("на його місці вже інший запис") : why;
        return false;
    }
    found->aside = aside;
    return true;
}

}  // namespace

namespace {

const char kInstalledHead[] = "ovx installed 1";

QString InstalledListPath(const QString& folder)
{
    return folder + QLatin1Char('/') + QLatin1String(kUpdateInstalledName);
}

int WriteInstalledList(const QString& folder, const QStringList& names)
{
    QByteArray bytes = QByteArray(kInstalledHead) + '\n';
    for (const QString& name : names)
        bytes += Native(name).toPercentEncoding() + '\n';
    bytes += QByteArray(kEnd) + '\n';
    const QString list = InstalledListPath(folder);
    const QString draft = list + QStringLiteral(".new");
    if (const int err = WriteSyncedNewFile(draft, bytes); err != 0)
        return err;
    if (std::rename(Native(draft).constData(), Native(list).constData()) != 0) {
        const int err = errno;
        ::unlink(Native(draft).constData());
        return err;
    }
    return SyncToDisk(folder) ? 0 : errno;
}

}  // namespace

QStringList UpdateInstalledFiles(const QString& folderIn)
{
    const QString folder = QDir::cleanPath(folderIn);
    const RecordRead read = ReadRecordFile(InstalledListPath(folder));
    if (read.kind != RecordRead::Bytes || read.bytes.size() > kMaxRecordBytes)
        return {};
    QList<QByteArray> lines = read.bytes.split('\n');
    if (lines.size() < 3 || lines.front() != kInstalledHead || !lines.back().isEmpty() ||
        lines[lines.size() - 2] != kEnd)
        return {};
    QStringList names;
    for (qsizetype i = 1; i + 2 < lines.size(); ++i)
        if (const QString name = NameField(lines[i]); IsTogetherMemberName(name))
            names << name;
    return names;
}

void NoteUpdateInstalled(const TogetherPlan& plan)
{
    QStringList names = UpdateInstalledFiles(plan.folder);
    for (const TogetherMember& m : plan.members)
        if (!names.contains(m.name))
            names << m.name;
    // Only what is in the folder now: a file gone is no longer the install's.
    QStringList there;
    for (const QString& name : names)
        if (KindAt(plan.folder + QLatin1Char('/') + name) != 0)
            there << name;
    there.sort();
    WriteInstalledList(plan.folder, there);
}

TogetherFound FindTogetherRecord(TogetherKind kind, const QString& folderIn, const QString& firstName,
                                 const QStringList& expected)
{
    const QString folder = QDir::cleanPath(folderIn);
    TogetherFound found;
    found.record = TogetherRecordPath(kind, folder, firstName);
    found.aside = TogetherAsidePath(kind, folder, firstName);
    const RecordRead read = ReadRecordFile(found.record);
    if (read.kind == RecordRead::Absent)
        return found;
    if (read.kind == RecordRead::Failed || read.kind == RecordRead::Changing) {
        // Unreadable now is not broken: the record stays for the next look.
        found.kind = TogetherFound::Unreadable;
        found.where = found.record;
        found.why = read.why;
        return found;
    }
    // What breaks a rule moves and deletes nothing: the record is set aside, so
    // that the next look does not meet it again.
    const auto refuse = [&](const QString& where, qint64 at, const QString& why) {
        found.kind = TogetherFound::Refused;
        found.where = where;
        found.damageAt = at;
        found.why = why;
        found.plan = {};
        if (read.kind == RecordRead::NotRegular) {
            // A link, a FIFO or a device in the record's place: moved aside as it is.
            QString asideWhy;
            const QString aside = RenameToFreeName(found.record, found.aside, &asideWhy);
            found.setAside = !aside.isEmpty();
            found.aside = found.setAside ? aside : found.aside;
            found.asideWhy = asideWhy;
        } else {
            found.setAside = SetRecordAside(found.record, read.st, &found);
        }
        SyncToDisk(folder);
        return found;
    };
    if (read.kind == RecordRead::NotRegular)
        return refuse(found.record, -1, QStringLiteral("запис не є звичайним файлом"));
    const TogetherRead decoded = DecodeTogetherRecord(read.bytes, kind, folder, firstName, expected);
    if (!decoded.ok)
        return refuse(found.record, decoded.damageAt, decoded.damage);
    if (kind == TogetherKind::Update) {
        // An update never adds a file an earlier install put in the folder.
        const QStringList installed = UpdateInstalledFiles(folder);
        for (const TogetherMember& m : decoded.plan.members)
            if (!m.hasOld && installed.contains(m.name))
                return refuse(found.record, -1, QStringLiteral("файл програми «%1» названо доданим оновленням").arg(m.name));
    }
    if (const QString bad = CheckTogetherPlaces(decoded.plan); !bad.isEmpty()) {
        const qsizetype colon = bad.lastIndexOf(QStringLiteral(": "));
        return refuse(bad.left(colon), -1, bad.mid(colon + 2));
    }
    found.kind = TogetherFound::Plan;
    found.plan = decoded.plan;
    return found;
}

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
    ::unlink(Native(folder + QLatin1Char('/') + QLatin1String(kUpdateInstalledName) + QStringLiteral(".new")).constData());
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
    QFile f;
    int err = 0;
    if (!OpenPlainFileNoWait(path, f, &err, LinkAtName::Refuse)) {
        errno = err != 0 ? err : EINVAL;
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
    const std::vector<Placed> members = PlacedMembers(plan);
    if (way != TogetherWay::Back && AllNewAtHand(members) && mover.Forward(members)) {
        mover.Sync();
        if (plan.kind == TogetherKind::Update)
            NoteUpdateInstalled(plan);
        ClearTogether(plan, seams);
        out.kind = TogetherSettled::Finished;
        return out;
    }
    mover.Back(members);
    mover.Sync();
    QStringList restored;   // in the record's order
    for (const Placed& x : members) {
        if (!x.AsBefore())
            out.left << x.m.name;
        if (out.restored.contains(x.m.name))
            restored << x.m.name;
    }
    out.restored = restored;
    if (!out.left.isEmpty()) {
        out.kind = TogetherSettled::Stuck;
        return out;
    }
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

// What is at a lock file's place instead of one, as the user would call it.
QString LockPlaceKind(mode_t mode)
{
    if (S_ISLNK(mode))
        return QStringLiteral("символьне посилання");
    if (S_ISDIR(mode))
        return QStringLiteral("тека");
    if (S_ISFIFO(mode))
        return QStringLiteral("канал (FIFO)");
    if (S_ISSOCK(mode))
        return QStringLiteral("сокет");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("пристрій");
    return QStringLiteral("не звичайний файл");
}

// Removes what was seen at a lock file's place, never following it: a folder
// only when empty. Only when the place still holds what was seen (a lock file
// made there meanwhile is never removed). 0, or the errno.
int ClearLockPlace(const QByteArray& path, const struct stat& seen)
{
    struct stat now {};
    if (::lstat(path.constData(), &now) != 0)
        return errno == ENOENT ? 0 : errno;
    if (now.st_dev != seen.st_dev || now.st_ino != seen.st_ino || S_ISREG(now.st_mode))
        return 0;   // looked at again on the next round
    const int r = S_ISDIR(now.st_mode) ? ::rmdir(path.constData()) : ::unlink(path.constData());
    return r == 0 || errno == ENOENT ? 0 : errno;
}

}  // namespace

LockFileTaken TakeLockFile(const QString& pathIn, int mode)
{
    LockFileTaken out;
    const QByteArray path = Native(pathIn);
    const auto cannot = [&out](const QString& why) {
        out.state = FolderLock::Try::CannotLock;
        out.reason = why;
        return out;
    };
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // A few rounds at most: each one more means the place changed between a look
    // and an open.
    for (int round = 0; round < kLockFileRounds; ++round) {
        struct stat seen {};
        if (::lstat(path.constData(), &seen) == 0 && !S_ISREG(seen.st_mode)) {
            // Nothing but a lock file belongs here: anything else goes, unopened.
            if (const int err = ClearLockPlace(path, seen); err != 0)
                return cannot(QStringLiteral("%1 — %2, а не файл блокування; прибрати не вдається (%3). "
                                             "Приберіть це і спробуйте знову")
                                  .arg(pathIn, LockPlaceKind(seen.st_mode),
                                       QString::fromLocal8Bit(std::strerror(err))));
            continue;
        }
        int fd = ::open(path.constData(), flags | O_CREAT | O_EXCL, 0600);
        if (fd >= 0)
            ::fchmod(fd, mode_t(mode));
        else if (errno == EEXIST)
            fd = ::open(path.constData(), flags);
        if (fd < 0) {
            const int err = errno;
            // Gone, or something else put there since the look: looked at again.
            if (err == ENOENT || err == ELOOP || err == EISDIR || err == ENXIO || err == EEXIST)
                continue;
            // A lock file of ours that we may not write (its mode changed) says
            // nothing of a holder: made writable again, it is tried again.
            struct stat st {};
            if (err == EACCES && ::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
                st.st_uid == ::geteuid() && ::chmod(path.constData(), mode_t(mode) | S_IRUSR | S_IWUSR) == 0)
                continue;
            return cannot(QString::fromLocal8Bit(std::strerror(err)));
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);   // swapped in after the look: removed on the next round
            continue;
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
            out.state = FolderLock::Try::Taken;
            out.fd = fd;
            return out;
        }
        ::close(fd);
        if (r == 0)
            continue;   // the file left its place meanwhile: the lock is taken on the one there
        if (err == EAGAIN || err == EACCES) {
            out.state = FolderLock::Try::Held;
            return out;
        }
        // A file system that cannot lock is no holder to wait for, and no lock either.
        return cannot(QString::fromLocal8Bit(std::strerror(err)));
    }
    out.state = FolderLock::Try::Held;
    return out;
}

FolderLock::~FolderLock()
{
    // The lock file stays: every process locks the same file, on a network file
    // system too (one that opened it before a removal would lock a file no
    // longer there, while another locks a new one).
    if (fd_ >= 0)
        ::close(fd_);
}

FolderLock::Try FolderLock::TryTake()
{
    if (state_ == Try::Taken)
        return state_;
    const auto cannot = [this](int err) {
        reason_ = QString::fromLocal8Bit(std::strerror(err));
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
    const LockFileTaken taken = TakeLockFile(folder_ + QLatin1Char('/') + QLatin1String(kFolderLockName), int(mode));
    fd_ = taken.fd;
    state_ = taken.state;
    reason_ = taken.reason;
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
