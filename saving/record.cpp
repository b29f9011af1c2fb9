// The record of a replacement: its one form (written, read back under its
// rules, and the forms earlier versions wrote), its writing, finding and
// removal, the list of files an update installed, and what a replacement cut
// short before its record leaves.
#include "saving/saving.h"
#include "platform/entrykind.h"
#include "saving/shared.h"

#include "platform/personnames.h"
#include "platform/plainfile.h"
#include "platform/writeplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace together;

namespace {

// The forms of a record: the one written now, and those earlier versions wrote
// (a set's with full paths, a set's with names, an update's journal).
const char kHead[] = "ovx files together 3";
const char kHeadSetPaths[] = "ovx files together 1";
const char kHeadSetNames[] = "ovx files together 2";
const char kHeadJournal[] = "OVXFRESH-JOURNAL 1";

// A record is never of more members than its kind has: a set names a few files,
// an update at most what an archive holds.
constexpr size_t kMaxSetMembers = 64;
constexpr size_t kMaxUpdateMembers = 4096;
constexpr int kStageRandomChars = 6;

bool IsDigest(const QByteArray& b)
{
    if (b.size() != 64)
        return false;
    for (char c : b)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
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
        name.startsWith(QLatin1String(kFolderLockName)) || name.contains(QLatin1String(kUndoneTag)))
        return false;
    for (const char* tag : {kTagNew, kTagKept, kTagRecord, kTagDraft})
        if (name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1Char('.') + QLatin1String(tag)))
            return false;
    if (name.startsWith(QLatin1Char('.')) && name.contains(QLatin1Char('.') + QLatin1String(kTagAside)))
        return false;   // a record set aside, under its name or a numbered one
    if (IsSaverClaimName(name))
        return false;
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

QString TogetherLeftoversKeptText(const QList<QPair<QString, QString>>& kept)
{
    QStringList said;
    for (const auto& [hidden, as] : kept) {
        // Told for what it is (a FIFO, a link, a folder as well as a file).
        struct stat st {};
        const mode_t mode = ::lstat(Native(as).constData(), &st) == 0 ? st.st_mode : mode_t(S_IFREG);
        said << QStringLiteral("Під прихованим іменем %1, яке збереження набору бере для себе, знайдено %3, %4 жодне "
                               "збереження не залишало; %5 збережено як %2.")
                    .arg(hidden, as, EntryKindText(mode),
                         EntryKindAgrees(mode, QStringLiteral("якого"), QStringLiteral("якої"), QStringLiteral("якого")),
                         EntryKindIt(mode));
    }
    return said.join(QLatin1Char(' '));
}

QString TogetherCollisionText(bool folderHeld)
{
    if (folderHeld)
        return QStringLiteral("Поки це збереження тримало теку набору заблокованою, файли набору змінила інша програма "
                              "(та, що не бере блокування теки): це збереження нічого не змінило. Перевірте файли "
                              "набору і збережіть його ще раз.");
    return QStringLiteral("Набір у цю саму мить зберігає інший примірник програми (теку не вдалося заблокувати, тож "
                          "збереження зустрілися): це збереження нічого не змінило. Збережіть набір ще раз.");
}

// ---- The record on the disk --------------------------------------------------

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

// One read of a record through its open file. NotRegular and Shut: st is
// what stands at the name (never opened, or refused to this user).
struct RecordRead {
    enum Kind { Absent, Bytes, NotRegular, Shut, Failed, Changing } kind = Absent;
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
        // Looked at first: what is no plain file is never opened (a FIFO of
        // someone else's that this user may not open is told as a FIFO, not as
        // a refused read), and then judged again on the open file.
        struct stat looked {};
        if (::lstat(Native(path).constData(), &looked) != 0) {
            r.kind = errno == ENOENT ? RecordRead::Absent : RecordRead::Failed;
            r.why = QString::fromLocal8Bit(std::strerror(errno));
            return r;
        }
        if (!S_ISREG(looked.st_mode)) {
            r.kind = RecordRead::NotRegular;
            r.st = looked;
            return r;
        }
        QFile f;
        int err = 0;
        if (!OpenPlainFileNoWait(path, f, &err, LinkAtName::Refuse, &r.st)) {
            if (err == ENOENT || (err != 0 && err != ELOOP && ::lstat(Native(path).constData(), &r.st) == 0 &&
                                  !(r.st.st_dev == looked.st_dev && r.st.st_ino == looked.st_ino))) {
                r.kind = RecordRead::Changing;   // replaced between the look and the open: looked at again
                continue;
            }
            r.kind = err == ELOOP || err == 0 ? RecordRead::NotRegular
                     : (err == EACCES || err == EPERM) ? RecordRead::Shut
                                                       : RecordRead::Failed;
            if (r.kind == RecordRead::Shut)
                r.st = looked;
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

// What stands at a record's name and is no record this user can read (st: its
// status): what it is, its owner, group and mode, and what to ask.
QString EntryAtRecordText(const QString& record, const struct stat& st)
{
    const bool shut = S_ISREG(st.st_mode);
    const QString owner = UserText(st.st_uid);
    const QString it = EntryKindIt(st.st_mode);
    const QString what =
        shut ? QStringLiteral("на місці запису збереження %1 стоїть файл, який вам не можна прочитати")
             : QStringLiteral("на місці запису збереження %1 стоїть %2, а не запис збереження").arg(record, EntryKindText(st.st_mode));
    const QString ask =
        st.st_uid == ::geteuid()
            ? QStringLiteral("приберіть %1").arg(it)
            : QStringLiteral("попросіть власника (%1) прибрати %2 (%3)").arg(owner, it, RemoveCommandText(record, st.st_mode));
    return (shut ? what.arg(record) : what) +
           QStringLiteral(" (власник — %1, група — %2, права — %3). Доки воно там, збереження набору не покладе поруч "
                          "свого запису; щоб зберігати набір знову, %4.")
               .arg(owner, GroupText(st.st_gid),
                    QString::number(st.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0')), ask);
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

namespace {

// The list of installed files as read: absent, read, or there and not readable
// as a list (why says so).
struct InstalledListRead {
    bool there = false;
    QStringList names;
    QString why;
};

InstalledListRead ReadInstalledList(const QString& folder)
{
    InstalledListRead out;
    const RecordRead read = ReadRecordFile(InstalledListPath(folder));
    if (read.kind == RecordRead::Absent)
        return out;
    out.there = true;
    if (read.kind != RecordRead::Bytes) {
        out.why = read.kind == RecordRead::NotRegular ? QStringLiteral("не звичайний файл") : read.why;
        return out;
    }
    QList<QByteArray> lines = read.bytes.split('\n');
    if (read.bytes.size() > kMaxRecordBytes || lines.size() < 3 || lines.front() != kInstalledHead ||
        !lines.back().isEmpty() || lines[lines.size() - 2] != kEnd) {
        out.why = QStringLiteral("пошкоджений або незнайомий вміст");
        return out;
    }
    for (qsizetype i = 1; i + 2 < lines.size(); ++i)
        if (const QString name = NameField(lines[i]); IsTogetherMemberName(name))
            out.names << name;
    return out;
}

}  // namespace

QStringList UpdateInstalledFiles(const QString& folderIn)
{
    return ReadInstalledList(QDir::cleanPath(folderIn)).names;
}

QString UpdateInstalledListProblem(const QString& folderIn)
{
    const QString folder = QDir::cleanPath(folderIn);
    const InstalledListRead read = ReadInstalledList(folder);
    return read.why.isEmpty() ? QString() : InstalledListPath(folder) + QStringLiteral(": ") + read.why;
}

void NoteUpdateInstalled(const TogetherPlan& plan)
{
    InstalledListRead read = ReadInstalledList(plan.folder);
    if (!read.why.isEmpty())
        return;   // never written over: what it named would be lost
    QStringList& names = read.names;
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
        // the list of installed files no longer names it. A list that cannot be
        // read is never written over: no record is written.
        InstalledListRead read = ReadInstalledList(plan.folder);
        if (!read.why.isEmpty())
            return EBADMSG;
        QStringList& installed = read.names;
        const qsizetype before = installed.size();
        for (const TogetherMember& m : plan.members)
            if (!m.hasOld)
                installed.removeAll(m.name);
        if (installed.size() != before)
            if (const int err = WriteInstalledList(plan.folder, installed); err != 0)
                return err;
    }
    int err = WriteSyncedNewFile(QFile::decodeName(draft), bytes,
                                 plan.kind == TogetherKind::Set ? GroupShareMode(plan.folder, int(NewFileModeIn(plan.folder))) : -1);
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

TogetherFound FindTogetherRecord(TogetherKind kind, const QString& folderIn, const QString& firstName,
                                 const QStringList& expected, bool lookOnly)
{
    const QString folder = QDir::cleanPath(folderIn);
    TogetherFound found;
    found.record = TogetherRecordPath(kind, folder, firstName);
    found.aside = TogetherAsidePath(kind, folder, firstName);
    const RecordRead read = ReadRecordFile(found.record);
    if (read.kind == RecordRead::Absent)
        return found;
    struct stat st = read.st;
    if (read.kind == RecordRead::Bytes || ::lstat(Native(found.record).constData(), &st) == 0)
        found.changedNs = std::max(NsOf(st.st_mtim), NsOf(st.st_ctim));
    if (read.kind == RecordRead::Shut) {
        // Closed to this user: no save of this user's can read it, nor tell
        // what it is; it stays, named with its owner.
        found.kind = TogetherFound::Unreadable;
        found.where = found.record;
        found.shut = true;
        found.why = EntryAtRecordText(found.record, read.st);
        return found;
    }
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
        if (lookOnly)
            return found;   // stays where it is, for a holder of the folder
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
        return refuse(found.record, -1, EntryAtRecordText(found.record, read.st));
    const TogetherRead decoded = DecodeTogetherRecord(read.bytes, kind, folder, firstName, expected);
    if (!decoded.ok)
        return refuse(found.record, decoded.damageAt, decoded.damage);
    if (kind == TogetherKind::Update) {
        // An update never adds a file an earlier install put in the folder. The
        // install that finished lists its files before its record goes: a record
        // whose every member already stands in place as its new file is that
        // install's own, and its settling moves nothing.
        const QStringList installed = UpdateInstalledFiles(folder);
        const auto listed = std::find_if(decoded.plan.members.cbegin(), decoded.plan.members.cend(),
                                         [&](const TogetherMember& m) { return !m.hasOld && installed.contains(m.name); });
        if (listed != decoded.plan.members.cend() && !AllMembersInPlace(decoded.plan))
            return refuse(found.record, -1,
                          QStringLiteral("файл програми «%1» названо доданим оновленням").arg(listed->name));
    }
    if (const QString bad = CheckTogetherPlaces(decoded.plan); !bad.isEmpty()) {
        const qsizetype colon = bad.lastIndexOf(QStringLiteral(": "));
        return refuse(bad.left(colon), -1, bad.mid(colon + 2));
    }
    found.kind = TogetherFound::Plan;
    found.plan = decoded.plan;
    return found;
}

namespace {

// A hidden name of the set's making with no record beside it: removed when it
// holds what a save of ours cut short wrote, this user's or, in a team's folder,
// another member's (a new file or a record's draft, whole or half-written:
// IsTeamLeftover; a kept old file is never that, as no save keeps one before
// its record), else kept as it is (a link, a FIFO as they are) under the
// visible base given and told in *kept (where it cannot be moved, or is a
// folder, it stays, and the save stops at it, naming it).
void ClearHiddenName(const QString& hidden, bool mayBeOurs, const QString& base, QList<QPair<QString, QString>>* kept,
                     const std::function<bool(const QString&)>& inUse)
{
    if (KindAt(hidden) == 0 || (inUse && inUse(hidden)))
        return;
    if (mayBeOurs && IsTeamLeftover(hidden)) {
        ::unlink(Native(hidden).constData());
        return;
    }
    if (KindAt(hidden) == S_IFDIR)
        return;
    if (const QString same = DropIfKeptAlready(hidden, base); !same.isEmpty()) {
        if (kept)
            kept->append({hidden, same});
        return;
    }
    QString why;
    if (const QString aside = RenameToFreeName(hidden, base, &why); !aside.isEmpty() && kept)
        kept->append({hidden, aside});
}

// The private names of moves without the flags that a cut left: an empty name
// made and not yet taken, or a second name of a file that has another, goes;
// a file taken whole under one (someone's, met in a place) is kept under the
// visible base and told.
void ClearPrivateNames(const QString& folder, const QString& base, QList<QPair<QString, QString>>* kept,
                       const std::function<bool(const QString&)>& inUse, bool secondNamesOnly = false)
{
    const QStringList found = QDir(folder).entryList({QLatin1String(kPrivatePrefix) + QLatin1Char('*')},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : found) {
        if (!IsPrefixAndRandomName(name, QLatin1String(kPrivatePrefix), kPrivateRandomChars))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        struct stat st {};
        if (::lstat(Native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            (inUse && inUse(path)))
            continue;
        if (st.st_nlink > 1 || st.st_size == 0) {
            ::unlink(Native(path).constData());
            continue;
        }
        if (secondNamesOnly)
            continue;
        QString why;
        if (const QString aside = RenameToFreeName(path, base, &why); !aside.isEmpty() && kept)
            kept->append({path, aside});
    }
}

}  // namespace

bool TogetherMovesLeft(const QString& folder, const QStringList& names)
{
    TogetherPlan plan;
    plan.folder = QDir::cleanPath(folder);
    for (const QString& name : names) {
        const TogetherPlaces p = TogetherPlacesOf(plan, name);
        if (KindAt(p.fresh) != 0 || KindAt(p.kept) != 0)
            return true;
    }
    return false;
}

void RemoveTogetherSecondPrivateNames(const QString& folder, const std::function<bool(const QString&)>& inUse)
{
    ClearPrivateNames(QDir::cleanPath(folder), {}, nullptr, inUse, true);
}

void RemoveTogetherLeftovers(TogetherKind kind, const QString& folderIn, const QStringList& names,
                             QList<QPair<QString, QString>>* kept, const std::function<bool(const QString&)>& inUse)
{
    const QString folder = QDir::cleanPath(folderIn);
    if (kind == TogetherKind::Set) {
        if (names.isEmpty())
            return;
        TogetherPlan plan;
        plan.folder = folder;
        const TogetherPlaces first = TogetherPlacesOf(plan, names.front());
        ClearHiddenName(TogetherDraftPath(kind, folder, names.front()), true, first.undone, kept, inUse);
        for (const QString& name : names) {
            const TogetherPlaces p = TogetherPlacesOf(plan, name);
            ClearHiddenName(p.fresh, true, p.undone, kept, inUse);
            ClearHiddenName(p.kept, false, p.undone, kept, inUse);
        }
        ClearPrivateNames(folder, first.undone, kept, inUse);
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

