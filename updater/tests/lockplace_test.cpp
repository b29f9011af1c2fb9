// The program folder's lock place holds nothing but the lock: whatever else an
// install finds there is removed without being followed or opened, and the
// install runs.
#include "updater/tests/site_fixture.h"

#include "updater/install.h"

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace updatertest;

namespace {

class UpdaterLockPlace : public UpdaterSite {};

TEST_F(UpdaterLockPlace, WhatElseIsAtTheProgramFoldersLockPlaceGoesAndTheInstallRuns)
{
    const QString outside = scratchDir() + "/outside";
    Write(outside, "not ours\n");
    const struct {
        const char* what;
        std::function<bool(const QByteArray& at)> make;
    } cases[] = {
        {"a FIFO", [](const QByteArray& at) { return ::mkfifo(at.constData(), 0600) == 0; }},
        {"a socket", [](const QByteArray& at) { return ::mknod(at.constData(), S_IFSOCK | 0600, 0) == 0; }},
        {"a link to a file outside",
         [&](const QByteArray& at) { return ::symlink(QFile::encodeName(outside).constData(), at.constData()) == 0; }},
        {"a dangling link", [](const QByteArray& at) { return ::symlink("/nonexistent/x", at.constData()) == 0; }},
        {"an empty folder", [](const QByteArray& at) { return ::mkdir(at.constData(), 0700) == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const QByteArray at = QFile::encodeName(program + "/" + kFolderLockName);
        ASSERT_EQ(::unlink(at.constData()), 0);
        ASSERT_TRUE(c.make(at));
        EXPECT_EQ(InstallUpdateArchive(site + "/" + kArchive, program), InstallResult::Installed);
        EXPECT_EQ(readBytes(program + "/ovxukr"), QByteArray("new main program\n"));
        struct stat st {};
        ASSERT_EQ(::lstat(at.constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
    }
    EXPECT_EQ(readBytes(outside), QByteArray("not ours\n"));
}

}  // namespace
