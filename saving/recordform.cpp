#include "saving/together.h"
#include "saving/shared.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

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
    for (const auto& [hidden, as] : kept)
        said << QStringLiteral("Під прихованим іменем %1, яке збереження набору бере для себе, знайдено файл, якого "
                               "жодне збереження не залишало; його збережено як %2.")
                    .arg(hidden, as);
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
