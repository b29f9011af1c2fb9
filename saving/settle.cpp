// The moves of a plan's files, forward or back, on every kind of file system.
//
// A file system is met as one of four kinds. The first refused call of a kind
// (renameat2's flags: EINVAL, ENOSYS, EOPNOTSUPP; link: EPERM, EOPNOTSUPP,
// ENOSYS) records the disk's row for the rest of the save (DiskRowScope, held
// by the whole save and by each settle): every later call of that kind answers
// the same refusal without being tried, so the flags are tried once a save and,
// where the disk gives no second names, a link once. Each step below then takes
// the move of its row. A link refused for one file alone (EMLINK: a member with
// as many names as it may have; EXDEV: a share's other disk) changes no row,
// and the next file is linked again: that old file is kept by its own
// fall-back, its place never empty (on a disk with the swap, the swap; on
// "links, no flags", a copy: the steps marked * below). Only where the record
// gives no old content (an update's of an earlier form) is it moved aside
// instead, as on the row "neither". A file in a place that can have no more
// names when a move over it wants its second name (an old file kept by its
// last one, a new file going back) is passed the same way: it has a name
// elsewhere, or goes with the rest, and the move goes over it just after a
// look that finds it there (marked + below).
//
//   kind                 | swap + links      | swap, no links    | links, no flags   | neither
//                        | (ext4, xfs, ...)  | (some FUSE disks) | (NFS, SMB-like)   | (exFAT, FAT)
//   ---------------------+-------------------+-------------------+-------------------+-------------------
//   keep the old file    | second name       | swap new and old, | second name       | old renamed to its
//   (forward: KeepOld)   | (kept)            | old renamed to    | (kept); *a copy   | kept name after a
//                        |                   | kept (no-replace) | made new, synced, | look: place empty
//                        |                   |                   | at the kept name  |
//   new over the kept    | swap new and      | (the swap above   | second name of    | (the place is
//   old (InstallOverKept)| place, check what | did it)           | what stands there,| empty: as "new
//                        | left              |                   | rename over,check;| where nothing was")
//                        |                   |                   | *+ a look (the    |
//                        |                   |                   | file copied, or   |
//                        |                   |                   | kept by its last  |
//                        |                   |                   | name), rename over|
//   new where nothing    | rename no-replace | rename no-replace | link, then the    | look, then plain
//   was (AddNew)         |                   |                   | new name taken to | rename
//                        |                   |                   | a private name    |
//   old back over the new| swap, check what  | swap, check what  | second name of    | new moved aside,
//   (PutBackOverNew)     | left              | left              | the new, rename   | place empty, old
//                        |                   |                   | over (*the copy   | renamed in
//                        |                   |                   | too), check; + a  |
//                        |                   |                   | look, rename over |
//   old back, never left | the kept name     | -                 | the kept name     | -
//   its place (PutBack)  | goes              |                   | goes; *the copy,  |
//                        |                   |                   | while it holds    |
//                        |                   |                   | what the place    |
//                        |                   |                   | holds             |
//   old back where       | rename no-replace | rename no-replace | link + private    | look, plain rename
//   nothing is           |                   |                   | take              |
//   a file added taken   | to its new name   | to its new name   | to its new name   | to its new name
//   out (TakeOut)        | (no-replace)      | (no-replace)      | (link + take)     | (look + rename)
//
// What the user is promised on each:
//   swap + links, swap without links: no member's place is ever empty; a file
//     another program puts in a member's place while it moves is never
//     replaced: it is kept under the place's undone name and told, and where
//     it came in place of the set's own file the set goes back whole.
//   links without flags: no place empty either; a file that comes in place of
//     one the set moved (a rename onto the second name made for it) makes the
//     set go back whole, that file kept under the undone name and told, never
//     "saved". Where a file goes over another by a rename once what stands
//     there has its second name (*+ or once a look finds there the very file
//     expected), a file put there in that very instant is replaced, as a plain
//     rename would: said once for the folder (TogetherSettled::plainRenames),
//     as on the row "neither". *A copy is known by its content alone (another
//     file, with no other name, of the content in the place), so that any
//     process settling the record finds it so; one cut short by a kill (a
//     file shorter than the old content the place holds, and its first
//     bytes) goes before the moves, which then run as if it had never been.
//   neither: the set whole old or whole new; a place is empty for a moment
//     when a kept old file moves aside, and a file put at the very target of
//     a plain rename in the instant after its look is replaced: both said
//     once for the folder (TogetherSettled::placeEmptied, plainRenames).
// On every kind: what is taken out of a place is kept under a name the message
// gives, visible; a refused mode change leaves a new file as it was written.
#include "saving/saving.h"
#include "saving/shared.h"
#include "platform/plainfile.h"

#include <QDir>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace together;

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
// digest, read without following a link; *file (when given) the status of the
// very file read.
bool Holds(const QString& path, qint64 size, const QByteArray& digest, struct stat* file = nullptr)
{
    struct stat st {};
    if (::lstat(Native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != size)
        return false;
    qint64 found = -1;
    QByteArray sum;
    return ContentOfFile(path, &found, &sum, file) && found == size && sum == digest;
}

// The size and digest of the regular file at path, and (file) the status of
// the very file read.
struct Content {
    qint64 size = -1;
    QByteArray digest;
    struct stat file {};
};
bool ContentAt(const QString& path, Content* c)
{
    return ContentOfFile(path, &c->size, &c->digest, &c->file);
}

// Whether the kept file is a copy of the file in the member's place: what a
// member whose old file could have no second name (EMLINK, EXDEV) keeps on a
// disk that cannot swap. Another regular file with no other name, of the very
// content in the place; *place and *kept (when given) the status of the very
// files read. Whatever made it so, either may go while the other stays:
// nothing is lost with it.
bool KeptIsCopy(const TogetherPlaces& p, struct stat* place = nullptr, struct stat* kept = nullptr)
{
    // A second name of the place's file, or a file with others, is read no further.
    struct stat looked {};
    if (::lstat(Native(p.kept).constData(), &looked) != 0 || !S_ISREG(looked.st_mode) || looked.st_nlink != 1 ||
        SameFile(p.kept, p.path))
        return false;
    Content k, at;
    if (!ContentAt(p.kept, &k) || !S_ISREG(k.file.st_mode) || k.file.st_nlink != 1 || !ContentAt(p.path, &at) ||
        (at.file.st_dev == k.file.st_dev && at.file.st_ino == k.file.st_ino) || at.size != k.size ||
        at.digest != k.digest)
        return false;
    if (place)
        *place = at.file;
    if (kept)
        *kept = k.file;
    return true;
}

// Whether the kept file is such a copy cut short (by a kill while it was
// written): a file with no other name, shorter than the old content the record
// gives, which the place holds, and its bytes the first ones of the place's.
// *kept (when given) the status of the very file read.
bool KeptCopyCutShort(const TogetherPlaces& p, const TogetherMember& m, struct stat* kept = nullptr)
{
    struct stat st {};
    if (m.oldSize < 0 || ::lstat(Native(p.kept).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_nlink != 1 || st.st_size >= m.oldSize || !Holds(p.path, m.oldSize, m.oldDigest))
        return false;
    QFile part(p.kept), whole(p.path);
    int err = 0;
    struct stat read {};
    if (!OpenPlainFileNoWait(p.kept, part, &err, LinkAtName::Refuse, &read) ||
        !OpenPlainFileNoWait(p.path, whole, &err, LinkAtName::Refuse) || read.st_size != st.st_size)
        return false;
    for (;;) {
        const QByteArray a = part.read(1 << 20);
        if (a.isEmpty())
            break;
        if (whole.read(a.size()) != a)
            return false;
    }
    if (part.error() != QFileDevice::NoError)
        return false;
    if (kept)
        *kept = read;
    return true;
}

// A copy of the old file cut short goes: its bytes are the place's, and the
// next step copies them whole again (or the old file stays where it is).
void DropKeptCopyCutShort(const TogetherPlaces& p, const TogetherMember& m)
{
    struct stat kept {};
    if (KeptCopyCutShort(p, m, &kept) && IsFileAt(p.kept, kept))
        ::unlink(Native(p.kept).constData());
}

// Removes the second names a move without the one-step swap made under a
// member's undone names and that a cut left: each only while it names a file
// that still has one of the member's own names (its place, its new or kept
// file), so that nothing is lost with it.
void ClearSecondNames(const TogetherPlaces& p)
{
    for (int n = 1; n <= kAsideNames; ++n) {
        const QString name = AsideName(p.undone, n);
        struct stat st {};
        if (::lstat(Native(name).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink < 2)
            continue;
        if (IsFileAt(p.path, st) || IsFileAt(p.kept, st) || IsFileAt(p.fresh, st))
            ::unlink(Native(name).constData());
    }
}

// The identity of what stands at path (its disk and inode, with the name),
// empty where nothing does: a turn-back puts back only a kept file this very
// settle kept, never another entry put at its kept name meanwhile.
QString IdentityAt(const QString& path)
{
    struct stat st {};
    if (::lstat(Native(path).constData(), &st) != 0)
        return {};
    return path + QStringLiteral("\n%1:%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
}

// One member with its places, and how it stands.
struct Placed {
    const TogetherMember& m;
    TogetherPlaces p;

    // The new content at a place: by its digest where the record gives it.
    bool NewAt(const QString& place) const { return NewAtFile(place, nullptr); }
    // The same, with (file) the status of the very file looked at.
    bool NewAtFile(const QString& place, struct stat* file) const
    {
        if (m.size >= 0)
            return Holds(place, m.size, m.digest, file);
        struct stat st {};
        if (::lstat(Native(place).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        if (file)
            *file = st;
        return true;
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
// ownNames: the names the file may have of this settle's making (its kept name,
// and a private one it was taken by).
QString KeptFileRefusal(const Placed& x, bool linkMayBe, nlink_t ownNames = 1)
{
    struct stat st {};
    if (::lstat(Native(x.p.kept).constData(), &st) != 0 || KeptCopyCutShort(x.p, x.m))
        return {};   // nothing, or a copy cut short that the settle drops
    if (!S_ISREG(st.st_mode) && !(linkMayBe && S_ISLNK(st.st_mode)))
        return QStringLiteral("не звичайний файл");
    if (S_ISREG(st.st_mode) && st.st_nlink > ownNames && !SameFile(x.p.kept, x.p.path))
        return QStringLiteral("має й інші імена (жорсткі посилання), можливо поза текою, тож його не повертають");
    // The old content, or the new one a put-back's swap leaves at the kept name.
    if (x.m.oldSize >= 0 && S_ISREG(st.st_mode) && !Holds(x.p.kept, x.m.oldSize, x.m.oldDigest) &&
        !(x.m.size >= 0 && Holds(x.p.kept, x.m.size, x.m.digest)))
        return QStringLiteral("не той файл, що було збережено");
    return {};
}


// ---- The calls every move is made of ------------------------------------------

// What is said of a member whose new file, written a moment ago, is gone.
QString NewFileGoneText(const QString& place)
{
    return QStringLiteral("новий файл для %1, щойно записаний цим збереженням, зник або змінився, перш ніж його "
                          "поставлено на місце (так буває, коли набір у ту саму мить зберігає інший примірник програми)")
        .arg(place);
}

// A plan's moves in one direction share these: each step told to the seams,
// the renames (no-replace, or over), second names, the swap, and the first
// failure kept for the caller to tell.
class Calls {
public:
    // keptHere: the kept old files this settle kept (IdentityAt: the name, and
    // the very file by its disk and inode), shared by its moves forward and back.
    Calls(const TogetherPlan& plan, const TogetherSeams& seams, TogetherSettled* out, bool own,
          QSet<QString>* keptHere)
        : plan_(plan), seams_(seams), out_(out), own_(own), keptHere_(keptHere)
    {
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

protected:
    // 0 or the errno of a step about to be taken.
    int Step(const char* step, const QString& path) const
    {
        return seams_.step ? seams_.step(QString::fromLatin1(step), path) : 0;
    }
    // A rename, over what is at to only when replace: 0 or the errno.
    int Move(const QString& from, const QString& to, bool replace) const
    {
        if (!seams_.rename) {
            if (!replace) {
                NoReplaceTold told;
                const int err = RenameNoReplace(from, to, &told);
                if (!told.met.isEmpty())
                    out_->displaced.append({told.met, told.kept});
                out_->plainRenames = out_->plainRenames || told.plainRename;
                return err;
            }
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
        return err == 0 || Failed(to, err, err == EEXIST ? OtherFileAt(to) : QString());
    }
    // What a move that met another file in its way says of it.
    static QString OtherFileAt(const QString& place)
    {
        return QStringLiteral("на місці %1 з'явився інший файл (його поставила інша програма чи інший примірник цієї); "
                              "його не замінено")
            .arg(place);
    }
    // A second name (errno set when false).
    bool Link(const QString& from, const QString& to) const
    {
        const QByteArray a = Native(from), b = Native(to);
        errno = 0;
        if (!seams_.link) {
            errno = LinkName(from, to);
            return errno == 0;
        }
        return seams_.link(a, b) == 0;
    }
    static bool CannotExchange(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }
    // Swaps the files at a and b in one step, so that neither name is ever
    // without a file: 0 or the errno (ENOSYS where the moves are the tests').
    int Exchange(const QString& a, const QString& b) const
    {
        if (seams_.rename)
            return ENOSYS;
        return RenameWith(a, b, RENAME_EXCHANGE);
    }
    bool Failed(const QString& place, int err, const QString& why = {})
    {
        if (out_->err == 0) {
            out_->failed = place;
            out_->err = err;
            out_->why = why;
            if (err == ENOENT && why.isEmpty())
                out_->why = QStringLiteral("файла %1 не стало посеред збереження (його прибрала чи перенесла інша "
                                           "програма або інший примірник цієї)")
                                .arg(place);
        }
        return false;
    }
    // Tells the test seam that a place was checked and is about to be moved.
    void Checked(const QString& place) const
    {
        if (seams_.checked)
            seams_.checked(place);
    }

    // What is at from (the member's place, unless given), kept under the place's
    // undone name (or a free numbered one): the name, or empty when it could not be.
    QString SetAside(const Placed& x, const QString& from = {})
    {
        // A hidden file whose very content is kept beside the place already
        // makes no second copy.
        if (!from.isEmpty() && from != x.p.path)
            if (const QString same = DropIfKeptAlready(from, x.p.undone); !same.isEmpty())
                return same;
        QString why;
        const QString aside = RenameToFreeName(from.isEmpty() ? x.p.path : from, x.p.undone, &why,
                                               [this](const QString& from, const QString& to) {
                                                   return Move(from, to, false);
                                               });
        if (aside.isEmpty())
            Failed(x.p.path, EEXIST, why);
        return aside;
    }
    // The file at from, which stood in a member's place, kept under the place's
    // undone name (or a free numbered one) and told.
    bool KeepDisplaced(const Placed& x, const QString& from)
    {
        const QString aside = SetAside(x, from);
        if (aside.isEmpty())
            return false;
        out_->displaced.append({x.p.path, aside});
        return true;
    }
    // Removes a second name made by ReplaceKeeping once the file it names is
    // confirmed to be the one expected (file).
    static void RemoveSecondName(const QString& second, const struct stat& file)
    {
        if (IsFileAt(second, file))
            ::unlink(Native(second).constData());
    }

    // Where two names cannot be exchanged: from goes over the member's place
    // only once what stands there has a second name (made by a link, which never
    // replaces, under the place's undone name or a free numbered one), so that
    // no file in the place is lost by the replace and the place is never empty.
    // The second name, or empty when the move was not made (told). Where the
    // disk gives second names but not to this file (EMLINK, EXDEV) and the
    // caller gives the file it expects there (expected: one that loses nothing
    // with its name in the place, kept by another or going with the rest),
    // from goes over it just after a look that finds it there, as any rename
    // over a kept place on this disk (the place's own name, *overLooked). Where
    // the file system gives no second name at all, what stands there is moved
    // aside first (ReplaceMovingAside).
    QString ReplaceKeeping(const Placed& x, const QString& from, const struct stat& expected, bool* overLooked)
    {
        ClearSecondNames(x.p);   // those of a move cut short before
        QString why;
        bool refused = false;
        int linkErr = 0;
        const QString second = RenameToFreeName(x.p.path, x.p.undone, &why, [&](const QString& a, const QString& b) {
            if (Link(a, b))
                return 0;
            linkErr = errno ? errno : EIO;
            refused = seams_.link == nullptr && LinksRefused(linkErr);
            return linkErr;
        });
        if (second.isEmpty() && refused && (linkErr == EMLINK || linkErr == EXDEV)) {
            if (!IsFileAt(x.p.path, expected)) {
                Failed(x.p.path, EEXIST, OtherFileAt(x.p.path));
                return {};
            }
            out_->plainRenames = true;
            if (!Rename(from, x.p.path, true))
                return {};
            *overLooked = true;
            return x.p.path;
        }
        if (second.isEmpty() && refused)
            return ReplaceMovingAside(x, from);
        if (second.isEmpty()) {
            Failed(x.p.path, EXDEV,
                   QStringLiteral("файлова система не міняє два файли місцями одним кроком і не дає файлу другого "
                                  "імені (%1), тож файл на місці %2 не замінено; набір залишено як є")
                       .arg(why, x.p.path));
            return {};
        }
        if (!Rename(from, x.p.path, true)) {
            struct stat st {};
            if (::lstat(Native(second).constData(), &st) == 0 && IsFileAt(x.p.path, st))
                ::unlink(Native(second).constData());   // a second name of the file still in place
            return {};
        }
        // A file put in the place in the instant between its second name and
        // this rename was replaced: said once for the folder.
        out_->plainRenames = true;
        return second;
    }

    // Where the file system neither swaps nor gives second names: what stands
    // in the place moves to the new file's name (its own, when free) or a free
    // undone name, never over anything, and from goes to the place, empty for
    // that moment. Where the place's file went, or empty when the move was not
    // made (told).
    QString ReplaceMovingAside(const Placed& x, const QString& from)
    {
        out_->placeEmptied = true;
        QString aside;
        if (!Exists(x.p.fresh) && Move(x.p.path, x.p.fresh, false) == 0) {
            aside = x.p.fresh;
        } else {
            QString why;
            aside = RenameToFreeName(x.p.path, x.p.undone, &why,
                                     [this](const QString& a, const QString& b) { return Move(a, b, false); });
            if (aside.isEmpty()) {
                Failed(x.p.path, EEXIST, why);
                return {};
            }
        }
        if (!Rename(from, x.p.path, false))
            return {};
        return aside;
    }

    const TogetherPlan& plan_;
    const TogetherSeams& seams_;
    TogetherSettled* out_;
    bool own_;
    QSet<QString>* keptHere_;
};

// ---- Going forward, a member at a time ------------------------------------------

class Forward : public Calls {
public:
    using Calls::Calls;

    // Every member's new file in place, in the record's order; a member moved
    // before is passed over. False at the first failure (told).
    bool Run(const std::vector<Placed>& members)
    {
        for (const Placed& x : members)
            if (!x.Installed() && !Member(x))
                return false;
        return true;
    }

private:
    bool Member(const Placed& x)
    {
        if (const int err = Step("finish", x.p.path); err != 0)
            return Failed(x.p.path, err);
        if (x.m.hasOld && Exists(x.p.path) && !Exists(x.p.kept)) {
            const OldKept kept = KeepOld(x);
            if (kept != OldKept::Failed && Exists(x.p.kept))
                keptHere_->insert(IdentityAt(x.p.kept));
            switch (kept) {
            case OldKept::Failed: return false;
            case OldKept::SwappedIn: return true;
            case OldKept::BySecondName:
            case OldKept::Copied:
            case OldKept::MovedAside: break;
            }
        }
        if (!GiveNewFileItsMode(x))
            return false;
        if (x.m.hasOld && Exists(x.p.path))
            return InstallOverKept(x);
        return AddNew(x);
    }

    // The row "keep the old file": the old file keeps its place while it gets
    // its second name. Where the file system has none (or this file can have
    // no more), the new file and the old one swap names in one step. Where it
    // cannot swap either: on a disk that gives second names, but not to this
    // file (EMLINK, EXDEV), the old file stays in its place and a copy of it
    // is kept (CopyOld); only where the disk gives none at all does the old
    // file move aside first (its place empty for that moment, and told).
    enum class OldKept { BySecondName, SwappedIn, Copied, MovedAside, Failed };
    OldKept KeepOld(const Placed& x)
    {
        if (Link(x.p.path, x.p.kept))
            return OldKept::BySecondName;
        const int linkErr = errno;
        if (!GiveNewFileItsMode(x, x.p.path))
            return OldKept::Failed;
        if (const int swapped = SwapInWithoutLink(x); swapped >= 0)
            return swapped == 0 ? OldKept::Failed : OldKept::SwappedIn;
        // The file's own refusal, not the disk's row; a record that gives the
        // old content, by which the copy is known for one.
        if ((linkErr == EMLINK || linkErr == EXDEV) && x.m.oldSize >= 0 && KindAt(x.p.path) == S_IFREG)
            return CopyOld(x) ? OldKept::Copied : OldKept::Failed;
        out_->placeEmptied = true;
        return Rename(x.p.path, x.p.kept, false) ? OldKept::MovedAside : OldKept::Failed;
    }

    // "Keep the old file" by a copy: made new and synced at the kept name
    // (never over anything) and checked to hold the content of the file in the
    // place, which never leaves it. One written into meanwhile leaves no copy:
    // the moves turn back, and the next look copies it again.
    bool CopyOld(const Placed& x)
    {
        if (const int err = CopyToNewFile(x.p.path, x.p.kept); err != 0)
            return Failed(x.p.kept, err);
        if (KeptIsCopy(x.p))
            return true;
        if (IsOwnLeftover(x.p.kept))
            ::unlink(Native(x.p.kept).constData());
        return Failed(x.p.path, EBUSY,
                      QStringLiteral("файл %1 змінився, поки з нього робили запасну копію (другого імені, яким його "
                                     "відкладають, він мати не може); його не замінено")
                          .arg(x.p.path));
    }

    // The row "new where nothing was" (or where the old file was moved aside).
    bool AddNew(const Placed& x) { return Rename(x.p.fresh, x.p.path, false); }

    // A set's new file waits owner-only (no one else may open it, and so no one
    // else may lock it); its final mode is given on the open file just before
    // its move into the place: that of the old file it replaces (kept by now),
    // else that of any new file. An update's files keep the modes the install
    // gave them, in a stage no one else may enter.
    bool GiveNewFileItsMode(const Placed& x, const QString& oldAt = {})
    {
        if (plan_.kind != TogetherKind::Set)
            return true;
        struct stat old {}, st {};
        const QString oldFile = oldAt.isEmpty() ? x.p.kept : oldAt;
        const mode_t mode = ::lstat(Native(oldFile).constData(), &old) == 0 && S_ISREG(old.st_mode)
                                ? old.st_mode & 07777
                                : NewFileModeIn(plan_.folder);
        const int fd = ::open(Native(x.p.fresh).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT)
            return Failed(x.p.path, ENOENT, NewFileGoneText(x.p.path));
        if (fd < 0)
            return Failed(x.p.fresh, errno);
        int err = ::fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : 0;
        if (err == 0 && st.st_uid == ::geteuid())
            GiveFolderGroup(fd, plan_.folder);
        if (err == 0 && (st.st_mode & 07777) != mode) {
            // Another member of a group folder finishing a save of the group's
            // (EPERM), or a file system without modes: the file keeps the mode
            // it was written with, owner-only or the group's.
            if (const int chmodErr = ChangeMode(fd, mode); !ModesRefused(chmodErr))
                err = chmodErr;
        }
        ::close(fd);
        return err == 0 || Failed(x.p.fresh, err);
    }

    // "Keep the old file" where the file system gives no second names: the new
    // file and the old one swap names in one step, so that the place is never
    // empty; the file that left the place is checked to be the one looked at
    // and goes to the kept name (written into meanwhile or not: going back it
    // is what returns, and the end keeps an edited one under a told name). One
    // put there in between is swapped back and the moves turn back. 1 done, 0
    // failed (told), -1 where the file system cannot swap either.
    int SwapInWithoutLink(const Placed& x)
    {
        struct stat looked {};
        if (::lstat(Native(x.p.path).constData(), &looked) != 0)
            return Failed(x.p.path, errno) ? 1 : 0;
        Checked(x.p.path);
        const int err = Exchange(x.p.fresh, x.p.path);
        if (CannotExchange(err))
            return -1;
        if (err != 0)
            return Failed(x.p.path, err) ? 1 : 0;
        if (!IsFileAt(x.p.fresh, looked)) {
            Exchange(x.p.fresh, x.p.path);
            return Failed(x.p.path, EEXIST, OtherFileAt(x.p.path)) ? 1 : 0;
        }
        if (EditedUpdateFile(x, x.p.fresh))
            return KeepDisplaced(x, x.p.fresh) ? 1 : 0;
        return Rename(x.p.fresh, x.p.kept, false) ? 1 : 0;
    }

    // An update's old file written into while it was kept (the install's stage,
    // and all in it, goes at the end): kept under a told name at once. A set's
    // stays at its kept name, for going back or for the end to keep and tell.
    bool EditedUpdateFile(const Placed& x, const QString& at) const
    {
        return plan_.kind == TogetherKind::Update && x.m.oldSize >= 0 && !Holds(at, x.m.oldSize, x.m.oldDigest);
    }

    // The row "new over the kept old": the new file takes the place of the old
    // one kept by its second name, and of nothing else: over anything else it
    // does not go, and the moves turn back.
    bool InstallOverKept(const Placed& x)
    {
        if (struct stat placed {}; KeptIsCopy(x.p, &placed))
            return InstallOverCopy(x, placed);
        if (!SameFile(x.p.path, x.p.kept))
            return Failed(x.p.path, EEXIST,
                          QStringLiteral("на місці %1 тепер інший файл, ніж той, що це збереження відклало як "
                                         "попередній (його поставила інша програма чи інший примірник цієї); його не "
                                         "замінено")
                              .arg(x.p.path));
        struct stat kept {};
        if (::lstat(Native(x.p.kept).constData(), &kept) != 0)
            return Failed(x.p.kept, errno);
        Checked(x.p.path);
        const int err = Exchange(x.p.fresh, x.p.path);
        if (err == 0)
            return SwappedOverKept(x, kept);
        if (!CannotExchange(err))
            return Failed(x.p.path, err);
        return RenamedOverKept(x, kept);
    }

    // The same where the old file is kept by a copy (CopyOld): the new file goes
    // over the place only while it holds the file looked at (placed), the one
    // whose content the copy keeps, by a rename over it just after a last look
    // (a file put there in that very instant would be replaced, as by every
    // rename over a kept place on a disk without the swap: said once for the
    // folder). Anything else there is not replaced, and the moves turn back.
    bool InstallOverCopy(const Placed& x, const struct stat& placed)
    {
        Checked(x.p.path);
        if (!IsFileAt(x.p.path, placed))
            return Failed(x.p.path, EEXIST, OtherFileAt(x.p.path));
        out_->plainRenames = true;
        return Rename(x.p.fresh, x.p.path, true);
    }

    // Swapped: the file that left the place is checked to be the one kept (its
    // second name then goes); one that came in between is swapped back into its
    // place, and the moves turn back.
    bool SwappedOverKept(const Placed& x, const struct stat& kept)
    {
        if (!IsFileAt(x.p.fresh, kept)) {
            Exchange(x.p.fresh, x.p.path);
            return Failed(x.p.path, EEXIST, OtherFileAt(x.p.path));
        }
        // The old file, still at its kept name (written into meanwhile or not:
        // going back it is what returns, and the end keeps an edited one under
        // a told name).
        if (EditedUpdateFile(x, x.p.fresh)) {
            if (KeepDisplaced(x, x.p.fresh))
                RemoveSecondName(x.p.kept, kept);
            return true;
        }
        ::unlink(Native(x.p.fresh).constData());
        return true;
    }

    // A file system that cannot exchange two names: the new file goes over the
    // place once what stands there has a second name; that is then checked to
    // be the old file kept. Anything else (a file that came in between) is kept
    // and told, and the moves turn back.
    bool RenamedOverKept(const Placed& x, const struct stat& kept)
    {
        bool overLooked = false;
        const QString second = ReplaceKeeping(x, x.p.fresh, kept, &overLooked);
        if (second.isEmpty())
            return false;
        if (overLooked)   // the old file, at its kept name
            return !EditedUpdateFile(x, x.p.kept) || KeepDisplaced(x, x.p.kept);
        if (!IsFileAt(second, kept)) {
            out_->displaced.append({x.p.path, second});
            return Failed(x.p.path, EEXIST, OtherFileAt(x.p.path));
        }
        // The old file, still at its kept name (written into meanwhile or not:
        // going back it is what returns, and the end keeps an edited one under
        // a told name).
        if (EditedUpdateFile(x, second)) {
            out_->displaced.append({x.p.path, second});
            RemoveSecondName(x.p.kept, kept);
            return true;
        }
        RemoveSecondName(second, kept);
        return true;
    }
};

// ---- Going back, last member first ----------------------------------------------

class Back : public Calls {
public:
    using Calls::Calls;

    // Every old file back, last member first; what cannot be put back is passed
    // over and counted afterwards.
    void Run(const std::vector<Placed>& members)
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

    // A set's member left after the moves back whose old file is gone (not
    // kept, and not in its place) while its place holds a file that is neither
    // its old nor its new content: a file written there after its put-back, or
    // after the kept file was lost. Nothing of the set's own is left to move:
    // that file stays where its writer put it, a copy of it is kept under the
    // place's undone name and told, and the member no longer holds the rest
    // back. KeepUnaccounted: false when the copy cannot be made.
    bool Unaccounted(const Placed& x) const
    {
        return plan_.kind == TogetherKind::Set && x.m.hasOld && x.m.size >= 0 && x.m.oldSize >= 0 &&
               !Exists(x.p.kept) && KindAt(x.p.path) == S_IFREG && !Holds(x.p.path, x.m.size, x.m.digest) &&
               !Holds(x.p.path, x.m.oldSize, x.m.oldDigest);
    }
    bool KeepUnaccounted(const Placed& x)
    {
        QString why;
        const QString copy = CopyToFreeName(x.p.path, x.p.undone, &why);
        if (copy.isEmpty())
            return Failed(x.p.path, EIO, why);
        out_->copied.append({x.p.path, copy});
        return true;
    }

private:
    // A member that replaced a file: its kept old file goes back by the row
    // of what stands in the place now.
    void PutBack(const Placed& x)
    {
        // A swap without second names cut short leaves the old file under the
        // new file's name: it is the kept one.
        if (!Exists(x.p.kept) && x.m.oldSize >= 0 && Holds(x.p.fresh, x.m.oldSize, x.m.oldDigest))
            Move(x.p.fresh, x.p.kept, false);
        if (!Exists(x.p.kept))
            return;   // the old file is lost: left
        if (SameFile(x.p.kept, x.p.path)) {
            ::unlink(Native(x.p.kept).constData());   // the old file never left its place
            return;
        }
        if (struct stat copy {}; KeptIsCopy(x.p, nullptr, &copy)) {
            // Kept by a copy, the old file never left its place either.
            if (IsFileAt(x.p.kept, copy))
                ::unlink(Native(x.p.kept).constData());
            return;
        }
        if (PutBackMade(x)) {
            out_->restored << x.m.name;
            return;
        }
        // What this settle itself kept a moment ago (the very file, by its disk
        // and inode) goes back as it is; anything else at the kept name, an own
        // save's too (another's folder or file put there), only when it is what
        // a replacement keeps.
        if (const QString why = KeptRefusedHere(x); !why.isEmpty()) {
            Failed(x.p.kept, EPERM, why);
            return;
        }
        if (!Exists(x.p.path)) {
            // The row "old back where nothing is".
            if (PutKeptIn(x))
                out_->restored << x.m.name;
            return;
        }
        // Over the new content the record gives, checked on the very file that
        // leaves the place; anything else there is kept first.
        struct stat checked {};
        if (!(x.m.size >= 0 && Holds(x.p.path, x.m.size, x.m.digest, &checked))) {
            if (KeepDisplaced(x, x.p.path) && PutKeptIn(x))
                out_->restored << x.m.name;
            return;
        }
        PutBackOverNew(x, checked);
    }

    // Why the file at the kept name (at, where it was taken to another name
    // too: ownNames 2) may not go back: empty when it is the very file this
    // settle kept, or what a replacement keeps.
    QString KeptRefusedHere(const Placed& x, const QString& at = {}, nlink_t ownNames = 1) const
    {
        Placed judged{x.m, x.p};
        if (!at.isEmpty())
            judged.p.kept = at;
        struct stat st {};
        if (::lstat(Native(judged.p.kept).constData(), &st) == 0 &&
            keptHere_->contains(x.p.kept + QStringLiteral("\n%1:%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino))))
            return {};
        return KeptFileRefusal(judged, plan_.kind == TogetherKind::Update, ownNames);
    }

    // The kept old file into its place, where nothing is now: the very file
    // judged, never one put at the kept name after the look. It is taken by a
    // private second name first, judged there, and that name goes into the
    // place; the kept name goes once it still names that file. A kill at any
    // point leaves the file under names the next look knows (a set's open
    // clears a private name that has another first). Where the disk gives no
    // second names, and for an update (whose kept files live in its stage,
    // where no private name is cleared), moved by its kept name just after
    // the look.
    bool PutKeptIn(const Placed& x)
    {
        Checked(x.p.kept);
        if (plan_.kind != TogetherKind::Set)
            return Rename(x.p.kept, x.p.path, false);
        int err = 0;
        const QString taken = LinkToPrivateName(x.p.kept, &err);
        if (taken.isEmpty()) {
            if (!LinksRefused(err) && err != EMLINK)
                return Failed(x.p.kept, err);
            return Rename(x.p.kept, x.p.path, false);
        }
        struct stat st {};
        if (::lstat(Native(taken).constData(), &st) != 0)
            return Failed(x.p.kept, errno);
        if (const QString why = KeptRefusedHere(x, taken, 2); !why.isEmpty()) {
            RemoveSecondName(taken, st);   // a file put at the kept name meanwhile: it stays there
            return Failed(x.p.kept, EPERM, why);
        }
        if (!Rename(taken, x.p.path, false)) {
            RemoveSecondName(taken, st);
            return false;
        }
        RemoveSecondName(x.p.kept, st);
        return true;
    }

    // The row "old back over the new": swapped where the file system can; the
    // kept name then holds what left the place: the file checked goes with the
    // rest, one that came in between is kept.
    void PutBackOverNew(const Placed& x, const struct stat& checked)
    {
        Checked(x.p.path);
        const int err = Exchange(x.p.kept, x.p.path);
        if (err == 0) {
            if (IsFileAt(x.p.kept, checked) && Holds(x.p.kept, x.m.size, x.m.digest))
                DropNewAtKept(x);
            else
                KeepDisplaced(x, x.p.kept);
            out_->restored << x.m.name;
            return;
        }
        if (!CannotExchange(err)) {
            Failed(x.p.path, err);
            return;
        }
        // A file system that cannot exchange two names: what stands in the place
        // gets a second name (or is moved aside) before the old file goes over
        // it, and is then checked there: the new content goes with the rest,
        // anything else (a file that came in between, or was written into the
        // one checked) is kept.
        bool overLooked = false;
        const QString second = ReplaceKeeping(x, x.p.kept, checked, &overLooked);
        if (second.isEmpty())
            return;
        out_->restored << x.m.name;
        if (overLooked)
            return;   // the new content checked, gone with the rest
        if (IsFileAt(second, checked) && Holds(second, x.m.size, x.m.digest)) {
            if (second != x.p.fresh)
                RemoveSecondName(second, checked);
        } else if (second == x.p.fresh) {
            KeepDisplaced(x, second);
        } else {
            out_->displaced.append({x.p.path, second});
        }
    }

    // A put-back made, with the new content the record gives left at the kept
    // name (a put-back cut short before it tidied up): only the swap leaves it
    // there, so the old file went back, and what is in the place now is that
    // file or what came after it (which stays, for the end to weigh).
    // True once the new content has gone with the rest.
    bool PutBackMade(const Placed& x)
    {
        if (x.m.size < 0 || x.m.oldSize < 0 || !Holds(x.p.kept, x.m.size, x.m.digest) ||
            SameFile(x.p.kept, x.p.path) || Holds(x.p.path, x.m.size, x.m.digest))
            return false;
        DropNewAtKept(x);
        return !Exists(x.p.kept);
    }

    // The new content, at the kept name after a swap, goes to the new file's
    // name (and with the rest), or away where that name is taken.
    void DropNewAtKept(const Placed& x)
    {
        if (Move(x.p.kept, x.p.fresh, false) != 0)
            ::unlink(Native(x.p.kept).constData());
    }

    // The row "a file added taken out".
    void TakeOut(const Placed& x)
    {
        struct stat checked {};
        if (own_ && x.NewAtFile(x.p.path, &checked)) {
            // This process's own new file, put there a moment ago, goes back to
            // its new name; the file that left the place is checked to be the one
            // looked at, still of the new content: one put there in between (or
            // written into it) is kept and told, never dropped with the new files.
            Checked(x.p.path);
            if (Rename(x.p.path, x.p.fresh, false) && !(IsFileAt(x.p.fresh, checked) && x.NewAt(x.p.fresh)))
                if (const QString aside = SetAside(x, x.p.fresh); !aside.isEmpty())
                    out_->keptAside.append({x.p.path, aside});
        } else if (Exists(x.p.path)) {
            // Whatever a record read back says of it, the file is kept, never removed.
            if (const QString aside = SetAside(x); !aside.isEmpty())
                out_->keptAside.append({x.p.path, aside});
        }
    }
};

}  // namespace

bool together::AllMembersInPlace(const TogetherPlan& plan)
{
    for (const Placed& x : PlacedMembers(plan))
        if (x.m.size < 0 || !x.Installed())
            return false;
    return true;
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
namespace {

// Whether each member not as before holds its new content in place with its
// old file gone (it cannot go back).
bool OnlyNewLeft(const std::vector<Placed>& members)
{
    for (const Placed& x : members)
        if (!x.AsBefore() && !(x.Installed() && !Exists(x.p.kept)))
            return false;
    return true;
}

// An own save's new file gone (or changed) before its move, where no step
// failed: said as what it is, for the member's place.
void NoteNewFileGone(const std::vector<Placed>& members, TogetherSettled* out)
{
    for (const Placed& x : members) {
        if (x.Installed() || x.NewAt(x.p.fresh))
            continue;
        out->failed = x.p.path;
        out->why = NewFileGoneText(x.p.path);
        return;
    }
}

// The new file of a member, when it holds the new content the record gives.
void DropNewFile(const Placed& x)
{
    struct stat st {};
    if (x.m.size >= 0 && Holds(x.p.fresh, x.m.size, x.m.digest, &st) && IsFileAt(x.p.fresh, st))
        ::unlink(Native(x.p.fresh).constData());
}

}  // namespace

TogetherSettled SettleTogether(const TogetherPlan& plan, TogetherWay way, const TogetherSeams& seams)
{
    const DiskRowScope row;
    TogetherSettled out;
    const bool own = way == TogetherWay::OwnEither;
    QSet<QString> keptHere;
    Forward forward(plan, seams, &out, own, &keptHere);
    Back back(plan, seams, &out, own, &keptHere);
    const std::vector<Placed> members = PlacedMembers(plan);
    for (const Placed& x : members)
        DropKeptCopyCutShort(x.p, x.m);
    const bool allNewAtHand = AllNewAtHand(members);
    if (way == TogetherWay::OwnEither && !allNewAtHand)
        NoteNewFileGone(members, &out);
    if (way != TogetherWay::Back && allNewAtHand && forward.Run(members)) {
        forward.Sync();
        if (plan.kind == TogetherKind::Update)
            NoteUpdateInstalled(plan);
        ClearTogether(plan, seams, &out.displaced);
        out.kind = TogetherSettled::Finished;
        return out;
    }
    back.Run(members);
    forward.Sync();
    // Members left whose files can no longer be accounted for no longer hold
    // the rest back, when they are the only ones left (else the record stays,
    // and nothing is copied again and again).
    bool onlyUnaccounted = true;
    for (const Placed& x : members)
        onlyUnaccounted = onlyUnaccounted && (x.AsBefore() || back.Unaccounted(x));
    QStringList restored;   // in the record's order
    for (const Placed& x : members) {
        const bool unaccounted = onlyUnaccounted && !x.AsBefore() && back.KeepUnaccounted(x);
        if (!x.AsBefore() && !unaccounted)
            out.left << x.m.name;
        if (!unaccounted && out.restored.contains(x.m.name))
            restored << x.m.name;
    }
    out.restored = restored;
    if (!out.left.isEmpty()) {
        // A set's own save whose moves could not all be undone, where each
        // member left holds its new content and its old file is gone: the set
        // ends whole new, when every new file is still at hand. (An update's
        // install tells its user that the next start finishes it.)
        const bool ownSave = way == TogetherWay::OwnEither && plan.kind == TogetherKind::Set;
        if (ownSave && OnlyNewLeft(members) && AllNewAtHand(members)) {
            if (forward.Run(members)) {
                forward.Sync();
                ClearTogether(plan, seams, &out.displaced);
                out.kind = TogetherSettled::Finished;
                out.left.clear();
                out.restored.clear();
                return out;
            }
            back.Run(members);
            forward.Sync();
        }
        // Else the new files not in place go, so that no later look finishes a
        // save its user was told had failed; the next look takes up the undo.
        if (ownSave)
            for (const Placed& x : members)
                if (!x.Installed())
                    DropNewFile(x);
        out.kind = TogetherSettled::Stuck;
        return out;
    }
    ClearTogether(plan, seams, &out.displaced);
    out.kind = TogetherSettled::Undone;
    return out;
}

namespace {

// Removes the file at path when it holds the content of the size and digest
// given (any regular file where the record gives none), or is the file at
// inPlace: checked on the very file, just before its removal.
void RemoveIfHolding(const QString& path, qint64 size, const QByteArray& digest, const QString& inPlace = {})
{
    struct stat st {};
    if (::lstat(Native(path).constData(), &st) != 0)
        return;
    const bool own = (!inPlace.isEmpty() && IsFileAt(inPlace, st)) ||
                     (size >= 0 ? Holds(path, size, digest, &st) : S_ISREG(st.st_mode));
    if (own && IsFileAt(path, st))
        ::unlink(Native(path).constData());
}

}  // namespace

void ClearTogether(const TogetherPlan& plan, const TogetherSeams& seams, QList<QPair<QString, QString>>* keptAside)
{
    const DiskRowScope row;
    const QString first = plan.members.empty() ? QString() : plan.members.front().name;
    if (seams.step)
        seams.step(QStringLiteral("clean"), TogetherRecordPath(plan.kind, plan.folder, first));
    bool byContent = true;
    for (const TogetherMember& m : plan.members)
        byContent = byContent && m.size >= 0;
    if (!byContent)
        RemoveTogetherRecord(plan);
    // Only what is confirmed to be the replacement's own goes: the new content at
    // the new file's name, the old content (or the file in place) at the kept
    // name, each checked on the very file removed. Anything else stays.
    for (const TogetherMember& m : plan.members) {
        const TogetherPlaces p = TogetherPlacesOf(plan, m.name);
        ClearSecondNames(p);
        // A swap cut short before its tidying leaves the old file under the new
        // file's name too: that name goes, the kept one is judged below.
        struct stat kept {};
        if (::lstat(Native(p.kept).constData(), &kept) == 0 && S_ISREG(kept.st_mode) && IsFileAt(p.fresh, kept))
            ::unlink(Native(p.fresh).constData());
        RemoveIfHolding(p.kept, m.oldSize, m.oldDigest, p.path);
        RemoveIfHolding(p.fresh, m.size, m.digest);
        if (plan.kind != TogetherKind::Set)
            continue;
        // The old file under the new file's name (a swap without second names
        // cut short) goes too. A hidden file left that is neither (the old file
        // written into after it left its place) is someone's work: it is kept
        // under the place's undone name and told, never left for a later save
        // to remove.
        if (m.oldSize >= 0)
            RemoveIfHolding(p.fresh, m.oldSize, m.oldDigest);
        for (const QString& hidden : {p.kept, p.fresh}) {
            if (KindAt(hidden) != S_IFREG)
                continue;
            QString why;
            const QString same = DropIfKeptAlready(hidden, p.undone);
            const QString aside = !same.isEmpty() ? same : RenameToFreeName(hidden, p.undone, &why);
            if (keptAside)
                keptAside->append({p.path, aside.isEmpty() ? hidden : aside});
        }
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

