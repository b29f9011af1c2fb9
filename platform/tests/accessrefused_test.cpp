// A refusal for want of access, in words: what shuts the user out is named as
// it is, whatever the user's groups and whatever the file's mode says.
#include "platform/accessrefused.h"
#include "testing/inchild.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What words says, run in a child as uid with groups (the first its primary).
std::string AsUserSays(uid_t uid, const std::vector<gid_t>& groups, const std::function<QString()>& words)
{
    return testsupport::InChildSays(
        [&] {
            return ::setgroups(groups.size() - 1, groups.data() + 1) == 0 && ::setgid(groups[0]) == 0 &&
                   ::setuid(uid) == 0;
        },
        [&] { return words().toStdString(); });
}

bool Make(const QString& path, mode_t mode, uid_t uid, gid_t gid, bool folder)
{
    const QByteArray p = QFile::encodeName(path);
    const bool made = folder ? ::mkdir(p.constData(), 0700) == 0 : QFile(path).open(QIODevice::WriteOnly);
    return made && ::chown(p.constData(), uid, gid) == 0 && ::chmod(p.constData(), mode) == 0;
}

// Marks the file immutable (chattr +i; or with mark, append only, +a), or takes
// the mark away: whether it could.
bool MarkImmutable(const QString& path, bool on, int mark = FS_IMMUTABLE_FL)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    const bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                      (flags = on ? flags | mark : flags & ~mark,
                       ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0)
        ::close(fd);
    return done;
}

}  // namespace

// Each case: who the user is, what stands in the way, and what the words must
// (and must not) say. A member of 300 groups is found in the 300th; another's
// file in a sticky folder is told as the sticky bit, and an immutable file as
// its mark, never as a mode to widen.
TEST(AccessRefusal, NamesWhatShutsTheUserOut)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as other users";
    const uid_t user = 65531, other = 65532;
    const gid_t own = 65531, team = 65530;
    std::vector<gid_t> many{own};
    for (gid_t g = 0; g < 300; ++g)
        many.push_back(64000 + g);
    QTemporaryDir top(QDir::tempPath() + "/accessrefused-XXXXXX");
    ASSERT_EQ(::chmod(QFile::encodeName(top.path()).constData(), 0755), 0);
    const QString d = top.path();
    // The 300th group's file, closed to writing: asked of the owner for the group.
    ASSERT_TRUE(Make(d + "/many", 0755, 0, 0, true));
    ASSERT_TRUE(Make(d + "/many/file", 0640, other, 64299, false));
    // A sticky team folder, another member's file in it open to the team.
    ASSERT_TRUE(Make(d + "/sticky", 03770, 0, team, true));
    ASSERT_TRUE(Make(d + "/sticky/file", 0660, other, team, false));
    // A file open to all, marked immutable (where the disk keeps the mark).
    ASSERT_TRUE(Make(d + "/marked", 0777, 0, 0, true));
    ASSERT_TRUE(Make(d + "/marked/file", 0666, user, own, false));
    const bool marked = MarkImmutable(d + "/marked/file", true);
    // An append-only file, and a folder marked immutable that the team may write.
    ASSERT_TRUE(Make(d + "/marked/appended", 0666, user, own, false));
    ASSERT_TRUE(Make(d + "/frozen", 0777, 0, 0, true));
    const bool appended = marked && MarkImmutable(d + "/marked/appended", true, FS_APPEND_FL);
    const bool frozen = marked && MarkImmutable(d + "/frozen", true);
    const struct {
        const char* what;
        std::vector<gid_t> groups;
        const char* path;
        int err;
        const char* says;      // a part of the words
        const char* saysNot;   // nothing of this
    } cases[] = {
        {"a member of 300 groups", many, "/many/file", EACCES, "Попросіть власника", "не належите"},
        {"a sticky folder", {own, team}, "/sticky/file", EPERM, "sticky", "chmod g+rw"},
        {"an immutable file", {own}, "/marked/file", EPERM, "chattr -i", "chmod"},
        {"an append-only file", {own}, "/marked/appended", EPERM, "chattr -a", "незмінне"},
        {"an immutable folder", {own}, "/frozen", EPERM, "chattr -i", "chmod"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.path).find("/marked") == 0 && !marked)
            continue;   // a disk that keeps no such marks
        const bool folder = std::string(c.path) == "/frozen";
        if (folder && !frozen)
            continue;
        const QString path = d + QString::fromLatin1(c.path);
        // A folder as a save that cannot make its files there names it.
        const std::string said = AsUserSays(user, c.groups, [&] {
            return folder ? FolderRefusalReason(path, c.err) : RefusalReason(path, c.err);
        });
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(said.find(c.saysNot), std::string::npos) << said;
    }
    if (marked)
        MarkImmutable(d + "/marked/file", false);
    if (appended)
        MarkImmutable(d + "/marked/appended", false, FS_APPEND_FL);
    if (frozen)
        MarkImmutable(d + "/frozen", false);
    if (marked)
        EXPECT_TRUE(appended && frozen);
}

// The sticky bit keeps a user out of another's entry unless the process holds
// the capability that passes it (CAP_FOWNER), whatever its uid: a process of an
// ordinary uid given the capability passes, one without it does not.
TEST(AccessRefusal, TheFileOwnerCapabilityPassesTheStickyBit)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a capability to another uid";
    struct stat folder {}, entry {};
    folder.st_mode = S_IFDIR | 01777;
    folder.st_uid = 0;
    entry.st_mode = S_IFREG | 0666;
    entry.st_uid = 65532;
    for (const bool capable : {false, true}) {
        SCOPED_TRACE(capable ? "with CAP_FOWNER" : "without");
        const std::string said = testsupport::InChildSays(
            [&] {
                if (::prctl(PR_SET_KEEPCAPS, 1) != 0 || ::setgid(65531) != 0 || ::setuid(65531) != 0)
                    return false;
                __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
                __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};
                data[CAP_TO_INDEX(CAP_FOWNER)].permitted = CAP_TO_MASK(CAP_FOWNER);
                if (capable)
                    data[CAP_TO_INDEX(CAP_FOWNER)].effective = CAP_TO_MASK(CAP_FOWNER);
                return ::syscall(SYS_capset, &header, data) == 0;
            },
            [&] { return std::string(StickyKeepsOut(folder, entry) ? "kept out" : "passes"); });
        EXPECT_EQ(said, capable ? "passes" : "kept out");
    }
}
